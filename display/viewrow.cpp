// Rows on their way to the screen: into the view cache and out of it,
// calibrated, and on palette displays as cube-palette indices. Rows go
// through the screen DIB section and one blit per batch. Everything here
// holds ImageLock: task threads put rows too (RefreshViewRow), and the
// record's paint DC, the DIB section and the palette selection are shared.
#include "display/viewcache.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

#include <string.h>

HDC GetOutputDC(IMAGEWINSTRUCT *img, HDC dc, bool *owned)
{
    *owned = false;
    if (!dc)
        dc = img->paintDC;
    if (!dc && img->canvas) {
        dc = GetDC(img->canvas);
        *owned = dc != nullptr;
    }
    return dc;
}

void ReleaseOutputDC(IMAGEWINSTRUCT *img, HDC dc, bool owned, bool selected)
{
    if (selected)
        SelectImagePalette(img, dc, 1);
    if (owned)
        ReleaseDC(img->canvas, dc);
}

BITMAPINFO *RowHeader(LONG width, LONG height, WORD bits)
{
    BITMAPINFO *h = GetDIBSectionHeader();
    memset(&h->bmiHeader, 0, sizeof h->bmiHeader);
    h->bmiHeader.biSize = 40;
    h->bmiHeader.biWidth = width;
    h->bmiHeader.biHeight = height;
    h->bmiHeader.biPlanes = 1;
    h->bmiHeader.biBitCount = bits;
    return h;
}

// Shows h cache rows from cache row first on, columns left .. left + w - 1,
// at canvas (left, top). Answers ZStretchDIBits' result, 0 after a blit.
static int ShowCacheRows(IMAGEWINSTRUCT *img, const VIEWCACHESTRUCT *c, HDC dc, int left, int top, int w, int h,
                         int first)
{
    HDC section;
    BYTE *bits;
    LONG sw, sh;
    int depth = GetScreenDIBSection(img, w, h, &section, &bits, &sw, &sh);
    if (!IsPaletteDisplay()) {
        if (depth != 32)
            return ZStretchDIBits(dc, left, top + h - 1, w, -h, left, first, w, h, c->pixels,
                                  RowHeader(c->width, c->height, 32), DIB_RGB_COLORS, SRCCOPY, 0);
        // The section is bottom-up: its top row is the last in memory.
        for (int i = 0; i < h; i++) {
            BYTE *row = c->pixels + ((size_t)(first + i) * c->width + left) * 4;
            const BYTE *shown = CalibrateBuffer(row, w, 4, 1);
            memcpy(bits + (size_t)(sh - 1 - i) * sw * 4, shown, (size_t)w * 4);
        }
    } else {
        const LONG stride = c->width + c->rowPad;
        if (depth != 8)
            return ZStretchDIBits(dc, left, top + h - 1, w, -h, left, first, w, h, c->palettePixels,
                                  RowHeader(c->width, c->height, 8), DIB_PAL_COLORS, SRCCOPY, 0);
        const LONG sectionStride = (sw + 3) & ~3;
        for (int i = 0; i < h; i++)
            memcpy(bits + (size_t)(sh - 1 - i) * sectionStride, c->palettePixels + (size_t)(first + i) * stride + left,
                   (size_t)w);
    }
    BitBlt(dc, left, top, w, h, section, 0, 0, SRCCOPY);
    GdiFlush();
    return 0;
}

// Re-dithers the whole cache when its palette pixels are stale.
static void RefreshPalettePixels(VIEWCACHESTRUCT *c)
{
    // A temporary cache's rows are dithered as they are stored.
    if (!IsPaletteDisplay() || !c->palettePixels || (c->state & VIEW_TEMP) ||
        !(c->state & (VIEW_PALSTALE | VIEW_PALSCROLLED)))
        return;
    DitherRowsToPalette(c->pixels, c->palettePixels, 4, 0, c->width, c->height, 0);
    c->state &= ~(VIEW_PALSTALE | VIEW_PALSCROLLED);
}

// Clips a canvas rectangle to the rows and columns of the cache.
static bool ClipToCache(const VIEWCACHESTRUCT *c, const RECT *rect, RECT *out, LONG rows)
{
    out->left = rect->left > 0 ? rect->left : 0;
    out->top = rect->top > 0 ? rect->top : 0;
    out->right = rect->right < c->width ? rect->right : c->width;
    out->bottom = rect->bottom < rows ? rect->bottom : rows;
    return out->left < out->right && out->top < out->bottom;
}

// Stores a row into cache row y; palette indices are dithered with the
// phase of canvas row phaseY (a temporary cache's rows stand for canvas
// rows of their band).
static int StoreRow(IMAGEWINSTRUCT *img, VIEWCACHESTRUCT *c, const BYTE *row, int x0, int x1, int y, int dither,
                    int phaseY)
{
    if (!c || !c->pixels || !row || x0 > x1 || !IsInViewCache(img, x0, y) || !IsInViewCache(img, x1, y))
        return 0;
    const int n = x1 - x0 + 1;
    memcpy(c->pixels + ((size_t)c->width * y + x0) * 4, row, (size_t)n * 4);
    if (IsPaletteDisplay() && c->palettePixels && dither)
        DitherRowsToPalette(row, c->palettePixels + (size_t)(c->width + c->rowPad) * y + x0, 4, x0, n, 1, phaseY);
    else
        c->state |= VIEW_PALSTALE;
    return 1;
}

int StoreViewRow(IMAGEWINSTRUCT *img, const BYTE *row, int x0, int x1, int y, int dither)
{
    EnterCriticalSection(&ImageLock);
    int stored = StoreRow(img, img ? img->viewCache : nullptr, row, x0, x1, y, dither, y);
    LeaveCriticalSection(&ImageLock);
    return stored;
}

// A row straight to the canvas, without the cache.
static void ShowRowDirect(HDC dc, const BYTE *row, int x0, int n, int y)
{
    if (!IsPaletteDisplay()) {
        BITMAPINFO header = {};
        header.bmiHeader = RowHeader(n, 1, 32)->bmiHeader;
        ZStretchDIBits(dc, x0, y, n, 1, 0, 0, n, 1, row, &header, DIB_RGB_COLORS, SRCCOPY, 0);
        return;
    }
    BYTE *indices = (BYTE *)MemAlloc((size_t)n + 4);
    if (!indices)
        return;
    DitherRowsToPalette(row, indices, 4, x0, n, 1, y);
    ZStretchDIBits(dc, x0, y, n, 1, 0, 0, n, 1, indices, RowHeader(n, 1, 8), DIB_PAL_COLORS, SRCCOPY, 0);
    MemFree(indices);
}

// A temporary cache holds one band: rows of another band, or not next to
// the last row, first show what is pending.
static int TempCacheRow(IMAGEWINSTRUCT *img, VIEWCACHESTRUCT *c, int y)
{
    int band, row = ViewCacheBandRow(c, y, &band);
    bool adjacent = y == c->lastRow || y == c->lastRow + 1 || y == c->lastRow - 1;
    if ((band != c->lastBand || !adjacent) && c->pendingRows) {
        RECT r = c->dirty;
        PaintViewCache(img->canvas, img, img->paintDC, &r);
        c->pendingRows = 0;
        SetRectEmpty(&c->dirty);
    }
    c->lastBand = band;
    c->lastRow = y;
    return row;
}

int PutViewRow(IMAGEWINSTRUCT *img, const BYTE *row, int x0, int x1, int y, int unused)
{
    (void)unused;
    if (!img || !row || x1 < x0)
        return 0;
    EnterCriticalSection(&ImageLock);
    VIEWCACHESTRUCT *c = img->viewCache;
    const int n = x1 - x0 + 1;
    if (c && c->pixels) {
        const bool temp = (c->state & VIEW_TEMP) != 0;
        int cacheRow = temp ? TempCacheRow(img, c, y) : y;
        if (StoreRow(img, c, row, x0, x1, cacheRow, 1, y)) {
            if (c->state & VIEW_BATCH) {
                c->pendingRows++;
                RECT one = {x0, y, x1 + 1, y + 1};
                if (IsRectZero(&c->dirty))
                    c->dirty = one;
                else
                    UnionRect(&c->dirty, &c->dirty, &one);
                if (((c->state & VIEW_FLUSHLIMIT) && c->pendingRows >= c->flushLimit) ||
                    (temp && c->pendingRows >= c->height)) {
                    RECT r = c->dirty;
                    FlushView(img->canvas, img, img->paintDC, &r);
                    c->pendingRows = 0;
                    SetRectEmpty(&c->dirty);
                }
                LeaveCriticalSection(&ImageLock);
                return 1;
            }
            // Not in a batch: this row goes to the screen at once.
            bool owned;
            HDC dc = GetOutputDC(img, nullptr, &owned);
            if (dc) {
                HDC kept = img->paintDC;
                img->paintDC = dc;
                bool selected = SelectImagePalette(img, dc, 0) >= 0;
                ShowCacheRows(img, c, dc, x0, y, n, 1, cacheRow);
                ReleaseOutputDC(img, dc, owned, selected);
                img->paintDC = kept;
            }
            LeaveCriticalSection(&ImageLock);
            return dc != nullptr;
        }
        // A row outside the cache is drawn as it is.
    }
    bool owned;
    HDC dc = GetOutputDC(img, nullptr, &owned);
    if (dc) {
        bool selected = IsPaletteDisplay() && SelectImagePalette(img, dc, 0) >= 0;
        ShowRowDirect(dc, row, x0, n, y);
        ReleaseOutputDC(img, dc, owned, selected);
    }
    LeaveCriticalSection(&ImageLock);
    return dc != nullptr;
}

// No cache: the rectangle's rows read from the image through a batch.
static int FlushFromImage(IMAGEWINSTRUCT *img, HDC dc, const RECT *rect)
{
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (w <= 0 || h <= 0)
        return 0;
    BYTE *buffer = (BYTE *)MemAlloc((size_t)w * 4);
    if (!buffer)
        return h;
    SetViewBatch(img, BATCH_BEGIN | BATCH_LIMIT, nullptr, RowsPerBand, 0);
    int done = 0;
    for (int y = rect->top; y < rect->bottom && GetViewRow(img, buffer, rect->left, rect->right - 1, y, 0); y++) {
        PutViewRow(img, buffer, rect->left, rect->right - 1, y, 0);
        done++;
    }
    SetViewBatch(img, BATCH_END, dc, 0, 0);
    MemFree(buffer);
    return h - done;
}

// The rows of a cache (or band) from cache row first on, at the rectangle.
static int ShowCacheRect(HWND canvas, IMAGEWINSTRUCT *img, VIEWCACHESTRUCT *c, HDC dc, const RECT *r, int first)
{
    (void)canvas;
    bool owned;
    dc = GetOutputDC(img, dc, &owned);
    if (!dc)
        return 0;
    bool selected = SelectImagePalette(img, dc, 0) >= 0;
    RefreshPalettePixels(c);
    int result = ShowCacheRows(img, c, dc, r->left, r->top, r->right - r->left, r->bottom - r->top, first);
    ReleaseOutputDC(img, dc, owned, selected);
    return result;
}

int PaintViewCache(HWND canvas, IMAGEWINSTRUCT *img, HDC dc, const RECT *rect)
{
    if (!img || !rect)
        return 0;
    EnterCriticalSection(&ImageLock);
    VIEWCACHESTRUCT *c = img->viewCache;
    int result = 0;
    if (c && c->pixels) {
        int band, first = ViewCacheBandRow(c, rect->top, &band);
        RECT r = *rect;
        // Within the band: at most the rows from the first one down.
        if (r.bottom - r.top > c->height - first)
            r.bottom = r.top + c->height - first;
        RECT across = {r.left, 0, r.right, 1};
        RECT clipped;
        if (ClipToCache(c, &across, &clipped, 1) && r.bottom > r.top) {
            r.left = clipped.left;
            r.right = clipped.right;
            result = ShowCacheRect(canvas, img, c, dc, &r, first);
        }
    }
    LeaveCriticalSection(&ImageLock);
    return result;
}

int FlushView(HWND canvas, IMAGEWINSTRUCT *img, HDC dc, const RECT *rect)
{
    if (!img || !rect)
        return 0;
    EnterCriticalSection(&ImageLock);
    VIEWCACHESTRUCT *c = img->viewCache;
    int result = 0;
    RECT r;
    if (!c || !c->pixels) {
        result = FlushFromImage(img, dc, rect);
    } else if (c->state & VIEW_TEMP) {
        r = c->dirty;
        result = PaintViewCache(canvas, img, dc, &r);
    } else if (ClipToCache(c, rect, &r, c->height)) {
        result = ShowCacheRect(canvas, img, c, dc, &r, r.top);
    }
    LeaveCriticalSection(&ImageLock);
    return result;
}
