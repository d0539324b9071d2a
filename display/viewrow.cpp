// Rows on their way to the screen. Until the view cache and the screen
// output exist, a canvas has no device context to take them.
#include "display/display.h"


int PutViewRow(IMAGEWINSTRUCT *img, const BYTE *row, int x0, int x1, int y, int unused)
{
    (void)img;
    (void)row;
    (void)x0;
    (void)x1;
    (void)y;
    (void)unused;
    return 0;
}
