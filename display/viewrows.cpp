// The path from image rows to the canvas that the object renderer uses: the
// displayed rows read back, the grid and guides around the objects, and the
// buffer drawn onto the canvas. The view cache, zoom tables, grid and guide
// records are not built yet: rows are read from the image through the zoom
// ratio, no grid or guide is ever shown, and buffers go to the canvas
// without display calibration or dithering.
#include "display/display.h"

#include <string.h>

#include <vector>

#include "imagestore/records.h"
#include "objects/pixbuf.h"
#include "raster/pending.h"

// Zoom ratios: screen pixels in the low word, image pixels in the high.
static int MapToImage(long long v, DWORD zoom)
{
    const int num = LOWORD(zoom), den = HIWORD(zoom);
    if (num <= 0 || den <= 0)
        return (int)v;
    long long q = v * den;
    return (int)(q >= 0 ? q / num : -((-q + num - 1) / num));
}

int GetViewRow(IMAGEWINSTRUCT *image, BYTE *buffer, int x0, int x1, int y, int unused)
{
    (void)unused;
    if (!image || !buffer || x1 < x0)
        return 0;
    const int w = (int)image->width, h = (int)image->height;
    const int n = (int)image->bytesPerPixel;
    if (w <= 0 || h <= 0 || n < 1 || n > 5)
        return 0;
    const int iy = MapToImage((long long)image->viewRect.bottom - y - image->scrollOriginY, image->zoomY);
    std::vector<BYTE> row((size_t)w * 5, 0);
    const bool inside = iy >= 0 && iy < h;
    if (inside && GetVImageRow(image->canvas, row.data(), 0, w - 1, iy, 0) != 0)
        return 0;
    // CMYK rows go to the screen through the image's row filter.
    if (inside && image->rowFilter)
        image->rowFilter(image, row.data(), (DWORD)w);
    else if (inside && n != 4)
        ConvertPixelRow(row.data(), (DWORD)w, n, 4);
    const BYTE *bg = (const BYTE *)&image->background;
    for (int x = x0; x <= x1; x++) {
        BYTE *out = buffer + (size_t)(x - x0) * 4;
        const int ix = MapToImage((long long)x - image->scrollOriginX, image->zoomX);
        if (inside && ix >= 0 && ix < w)
            memcpy(out, &row[(size_t)ix * 4], 4);
        else
            memcpy(out, bg, 4);
    }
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
    const size_t stride = (size_t)buffer->stride;
    std::vector<BYTE> scratch(stride);
    for (int top = 0, bottom = buffer->height - 1; top < bottom; top++, bottom--) {
        BYTE *a = buffer->pixels + stride * top, *b = buffer->pixels + stride * bottom;
        memcpy(scratch.data(), a, stride);
        memcpy(a, b, stride);
        memcpy(b, scratch.data(), stride);
    }
}

void DrawGridAndGuides(IMAGEWINSTRUCT *image, const RECT *clip)
{
    (void)image;
    (void)clip;
}

// Flag 1: the buffer's rows run top down.
int DrawFrameProxy(IMAGEWINSTRUCT *image, const BYTE *pixels, SIZE size, const RECT *source,
                   const RECT *destination, DWORD flags)
{
    if (!image || !image->canvas || !pixels)
        return 0;
    HDC dc = GetDC(image->canvas);
    if (!dc)
        return 0;
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = (flags & 1) ? -size.cy : size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int rows = StretchDIBits(dc, destination->left, destination->top,
                                   destination->right - destination->left,
                                   destination->bottom - destination->top, source->left,
                                   source->top, source->right - source->left,
                                   source->bottom - source->top, pixels, &info, DIB_RGB_COLORS,
                                   SRCCOPY);
    ReleaseDC(image->canvas, dc);
    return rows > 0 ? rows : 0;
}
