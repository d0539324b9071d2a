// The path from image rows to the canvas that the object renderer uses: the
// displayed rows read back (from the view cache, or built from the image
// rows through the zoom tables), the grid and guides around the objects,
// and buffers drawn onto the canvas, calibrated and on palette displays
// dithered. Grid and guide records are not built yet: no grid or guide is
// ever shown.
#include "display/viewcache.h"

#include <string.h>

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/pixbuf.h"
#include "shell/shell.h"

static DWORD RowBytesPerPixel(const IMAGEWINSTRUCT *img)
{
    DWORD n = img->vimage.bytesPerPixel ? img->vimage.bytesPerPixel : img->bytesPerPixel;
    return n ? n : 4;
}

// Rows of other formats reach the screen as 4-byte pixels: through the
// record's row filter (CMYK), else converted.
static void ToScreenPixels(IMAGEWINSTRUCT *img, BYTE *row, DWORD count)
{
    DWORD n = RowBytesPerPixel(img);
    if (img->rowFilter)
        img->rowFilter(img, row, count);
    else if (n != 4)
        ConvertPixelRow(row, count, (int)n, PIXFMT_32BIT);
}

int RenderViewRowFromImage(HWND canvas, const BYTE *span, BYTE **out, int ix0, int ix1, int imageRow)
{
    IMAGEWINSTRUCT *img = canvas ? (IMAGEWINSTRUCT *)GetWindowLongPtr(canvas, 0) : nullptr;
    *out = nullptr;
    if (!img || !span || !img->xTable || !img->yTable || img->xTableLength <= 0 || img->yTableLength <= 0)
        return -1;
    EnterCriticalSection(&ImageLock);
    const WORD *lines = img->yTable + img->yTableFirst, *columns = img->xTable + img->xTableFirst;
    int difference, first = 0;
    BinarySearchU16((WORD)imageRow, lines, img->yTableLength, &difference);
    while (first < img->xTableLength && columns[first] < ix0)
        first++;
    if (difference != 0 || imageRow < 0 || first == img->xTableLength || columns[first] > ix1) {
        LeaveCriticalSection(&ImageLock);
        return -1;
    }
    int last = first;
    while (last + 1 < img->xTableLength && columns[last + 1] <= ix1)
        last++;
    const DWORD n = RowBytesPerPixel(img), count = (DWORD)(last - first + 1);
    BYTE *row = (BYTE *)MemAlloc((size_t)count * (n > 4 ? n : 4));
    if (row) {
        for (DWORD i = 0; i < count; i++)
            memcpy(row + i * n, span + (size_t)(columns[first + i] - ix0) * n, n);
        ToScreenPixels(img, row, count);
        if (img->maskState == MASK_BUILD)
            BlendMaskTintAlpha(row, count);
    }
    LeaveCriticalSection(&ImageLock);
    *out = row;
    return row ? first : -1;
}

// Canvas row y built from the image: columns outside the view show the
// background colour.
static int ViewRowFromImage(IMAGEWINSTRUCT *img, BYTE *buffer, int x0, int x1, int y)
{
    const int line = img->viewRect.bottom - y;
    if (!img->xTable || !img->yTable || line < 0 || line >= img->yTableLength || img->xTableLength <= 0)
        return 0;
    const WORD *columns = img->xTable + img->xTableFirst;
    const int c0 = x0 > 0 ? x0 : 0, c1 = x1 < img->xTableLength - 1 ? x1 : img->xTableLength - 1;
    const int row = img->yTable[img->yTableFirst + line];
    const BYTE *bg = (const BYTE *)&img->background;
    for (int x = x0; x <= x1; x++)
        memcpy(buffer + (size_t)(x - x0) * 4, bg, 4);
    if (c0 > c1)
        return 1;
    const int ix0 = columns[c0], ix1 = columns[c1];
    const DWORD n = RowBytesPerPixel(img);
    BYTE *span = (BYTE *)MemAlloc((size_t)(ix1 - ix0 + 1) * (n > 4 ? n : 4));
    if (!span)
        return 0;
    BYTE *pixels = nullptr;
    int first = -1;
    if (GetVImageRow(img->canvas, span, ix0, ix1, row, GVR_UNCACHED | GVR_SPILLED | PVR_SCREENONLY) == 0)
        first = RenderViewRowFromImage(img->canvas, span, &pixels, ix0, ix1, row);
    if (first >= 0)
        memcpy(buffer + (size_t)(c0 - x0) * 4, pixels + (size_t)(c0 - first) * 4, (size_t)(c1 - c0 + 1) * 4);
    MemFree(pixels);
    MemFree(span);
    return first >= 0;
}

int GetViewRow(IMAGEWINSTRUCT *image, BYTE *buffer, int x0, int x1, int y, int unused)
{
    (void)unused;
    if (!image || !buffer || x1 < x0)
        return 0;
    EnterCriticalSection(&ImageLock);
    const VIEWCACHESTRUCT *c = FullViewCache(image);
    int done;
    if (c) {
        done = x0 >= 0 && x1 < c->width && y >= 0 && y < c->height;
        if (done)
            memcpy(buffer, c->pixels + ((size_t)c->width * y + x0) * 4, (size_t)(x1 - x0 + 1) * 4);
    } else {
        done = ViewRowFromImage(image, buffer, x0, x1, y);
    }
    LeaveCriticalSection(&ImageLock);
    return done;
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
    BYTE *scratch = (BYTE *)MemAlloc(stride);
    if (!scratch)
        return;
    for (int top = 0, bottom = buffer->height - 1; top < bottom; top++, bottom--) {
        BYTE *a = buffer->pixels + stride * top, *b = buffer->pixels + stride * bottom;
        memcpy(scratch, a, stride);
        memcpy(a, b, stride);
        memcpy(b, scratch, stride);
    }
    MemFree(scratch);
}

void DrawGridAndGuides(IMAGEWINSTRUCT *image, const RECT *clip)
{
    (void)image;
    (void)clip;
}

// Palette displays: the source rows of the buffer as cube indices, each
// dithered with the phase of the screen position it is drawn at, as the
// view cache's rows are. With flag 4 the indices overwrite the pixels.
static BYTE *DitherFrameProxy(IMAGEWINSTRUCT *image, const BYTE *pixels, LONG w, LONG h, const RECT *source,
                              const RECT *destination, int rows, DWORD flags)
{
    const LONG stride = w + (4 - w % 4) % 4;
    BYTE *indices = (BYTE *)pixels;
    if (!(flags & 4)) {
        DWORD size = (DWORD)(stride * h);
        void *handle = nullptr;
        indices = (BYTE *)AllocVIBlockWait(image->canvas, &size, &handle, size, VIREQ_BLOCK | VIREQ_FALLBACK);
        if (!indices)
            return nullptr;
    }
    // In place the indices of a row never pass the pixels still to be read.
    for (LONG r = source->top > 0 ? source->top : 0; r < h && r < source->top + rows; r++) {
        LONG k = r - source->top;
        LONG y = (flags & 1) ? destination->top + k : destination->bottom - 1 - k;
        DitherRowsToPalette(pixels + (size_t)r * w * 4, indices + (size_t)r * stride, 4,
                            destination->left - source->left, w, 1, y);
    }
    return indices;
}

int DrawFrameProxy(IMAGEWINSTRUCT *image, const BYTE *pixels, SIZE size, const RECT *source,
                   const RECT *destination, DWORD flags)
{
    if (!image || !pixels || !source || !destination)
        return 0;
    EnterCriticalSection(&ImageLock);
    bool owned;
    HDC dc = GetOutputDC(image, nullptr, &owned);
    if (!dc) {
        LeaveCriticalSection(&ImageLock);
        return 0;
    }
    const LONG bw = size.cx < 0 ? -size.cx : size.cx, bh = size.cy < 0 ? -size.cy : size.cy;
    int w = destination->right - destination->left, h = destination->bottom - destination->top;
    w = w < 0 ? -w : w;
    h = h < 0 ? -h : h;
    int left = destination->left, top = destination->top, dw = w, dh = h;
    if (flags & 1) {
        dh = -h;
        top = destination->bottom - 1;
    }
    if (flags & 2) {
        dw = -w;
        left = destination->right - 1;
    }
    bool selected = SelectImagePalette(image, dc, 0) >= 0;
    const BYTE *bits = pixels;
    BYTE *indices = nullptr;
    if (IsPaletteDisplay()) {
        indices = DitherFrameProxy(image, pixels, bw, bh, source, destination, h, flags);
        bits = indices;
    }
    int rows = 0;
    if (bits) {
        BITMAPINFO *header = RowHeader(bw, bh, (WORD)(indices ? 8 : 32));
        rows = ZStretchDIBits(dc, left, top, dw, dh, source->left, source->top, w, h, bits, header,
                              indices ? DIB_PAL_COLORS : DIB_RGB_COLORS, SRCCOPY, 0);
    }
    if (indices && indices != pixels)
        FreeVIMemory(indices);
    ReleaseOutputDC(image, dc, owned, selected);
    LeaveCriticalSection(&ImageLock);
    return rows;
}
