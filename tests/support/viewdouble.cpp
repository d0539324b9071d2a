// A test double of the display routines the object renderer calls.
#include "viewdouble.h"

#include <string.h>

#include "display/display.h"
#include "imagestore/records.h"
#include "objects/pixbuf.h"
#include "imagestore/imagestore.h"

// Stands between the object renderer and a screen held in memory. GetViewRow feeds it rows from
// the image's canvas, and DrawFrameProxy copies its buffers into Screen, which ResetScreen must
// size first. The grid, guide and flip routines do nothing, so they add no pixels of their own.
ViewScreen Screen;

void ResetScreen(int width, int height)
{
    Screen.width = width;
    Screen.height = height;
    Screen.pixels.assign((size_t)width * height * 4, 0);
    Screen.draws = 0;
}

int GetViewRow(IMAGEWINSTRUCT *image, BYTE *buffer, int x0, int x1, int y, int unused)
{
    (void)unused;
    std::vector<BYTE> row((size_t)image->width * 4);
    // View rows count from the top and store rows from the bottom: with viewRect.bottom at 9, view
    // row 0 is store row 9. The store answers 0 for success, this routine 1.
    if (GetVImageRow(image->canvas, row.data(), 0, (int)image->width - 1, image->viewRect.bottom - y, 0))
        return 0;
    memcpy(buffer, &row[(size_t)x0 * 4], (size_t)(x1 - x0 + 1) * 4);
    return 1;
}

int IsGridOrGuidesBelow(IMAGEWINSTRUCT *image)
{
    (void)image;
    return 0;
}

void DrawGridAndGuidesIntoImage(PIXBUFSTRUCT *buffer, IMAGEWINSTRUCT *image)
{
    (void)buffer;
    (void)image;
}

void FlipBufferVertical(PIXBUFSTRUCT *buffer)
{
    (void)buffer;
}

void DrawGridAndGuides(IMAGEWINSTRUCT *image, const RECT *clip)
{
    (void)image;
    (void)clip;
}

int DrawFrameProxy(IMAGEWINSTRUCT *image, const BYTE *pixels, SIZE size, const RECT *source,
                   const RECT *destination, DWORD flags)
{
    (void)image;
    (void)flags;
    Screen.draws++;
    // Copies 1:1 from the source corner to the destination corner; the destination's right and
    // bottom are not used. Pixels that fall outside Screen are skipped.
    for (int y = source->top, dy = destination->top; y < source->bottom; y++, dy++)
        for (int x = source->left, dx = destination->left; x < source->right; x++, dx++)
            if (dx >= 0 && dy >= 0 && dx < Screen.width && dy < Screen.height && x < size.cx && y < size.cy)
                memcpy(&Screen.pixels[((size_t)dy * Screen.width + dx) * 4],
                       pixels + ((size_t)y * size.cx + x) * 4, 4);
    return source->bottom - source->top;
}

// Window titles come from the image store, which these tests leave out.
const char *GetImageWindowTitle(HWND hwnd)
{
    (void)hwnd;
    return "";
}
