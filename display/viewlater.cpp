// The least form of the paint's neighbours still to come, weak so that
// their own modules replace them: the fill tool's mask rows.
#include "display/display.h"

// Without fill masks no pixel is marked.
__attribute__((weak)) int GetFillMaskRowAlpha(HWND canvas, BYTE *pixels, int x0, int x1, int y)
{
    (void)canvas;
    (void)pixels;
    (void)x0;
    (void)x1;
    (void)y;
    return 0;
}
