// The view cache of an image window: a copy of its visible canvas pixels
// (and their palette indices on palette displays), so that exposing,
// activating and scrolling a window does not read the image again. The
// records and their states; rows go in and out in viewrow.cpp. Every cache
// operation holds ImageLock.
#include "display/viewcache.h"
#include "imagestore/imagestore.h"
#include "objects/objects.h"
#include "shell/shell.h"

#include <string.h>

int ViewCacheMode = CACHE_ALL;
int ViewCacheThreshold;
int PaintAllWindows = 1;

// Cache memory comes from the image memory budget, waiting for blocks to
// be reclaimed when it is short.
static BYTE *AllocCacheMemory(IMAGEWINSTRUCT *img, DWORD size)
{
    void *handle = nullptr;
    return (BYTE *)AllocVIBlockWait(img->canvas, &size, &handle, 0, VIREQ_BLOCK | VIREQ_ZERO);
}

static void FreeCacheRecord(VIEWCACHESTRUCT *cache)
{
    if (!cache)
        return;
    FreeVIMemory(cache->palettePixels);
    FreeVIMemory(cache->pixels);
    MemFree(cache);
}

void FreeViewCache(IMAGEWINSTRUCT *img)
{
    if (!img)
        return;
    EnterCriticalSection(&ImageLock);
    FreeCacheRecord(img->viewCache);
    img->viewCache = nullptr;
    LeaveCriticalSection(&ImageLock);
}

VIEWCACHESTRUCT *FullViewCache(IMAGEWINSTRUCT *img)
{
    VIEWCACHESTRUCT *c = img ? img->viewCache : nullptr;
    return c && !(c->state & VIEW_TEMP) && c->pixels ? c : nullptr;
}

// Bytes of the image's pixels by the file's depth.
static unsigned long long ImageBytes(const IMAGEWINSTRUCT *img)
{
    unsigned long long n = (unsigned long long)img->width * img->height;
    switch (img->fileBitsPerPixel) {
    case 1: return n / 8;
    case 4: return n / 2;
    default: return img->fileBitsPerPixel / 8 * n;
    }
}

// The pixels and, on palette displays, the palette pixels of w x h.
static int AllocCachePixels(IMAGEWINSTRUCT *img, VIEWCACHESTRUCT *c, LONG w, LONG h)
{
    c->width = w;
    c->height = h;
    c->bytesPerPixel = 4;
    if (IsPaletteDisplay()) {
        c->rowPad = (4 - w % 4) % 4;
        c->palettePixels = AllocCacheMemory(img, (DWORD)((w + c->rowPad) * h));
        if (!c->palettePixels)
            return 0;
    }
    c->pixels = AllocCacheMemory(img, (DWORD)(w * h * 4));
    return c->pixels != nullptr;
}

// The canvas client size, or the fit view size before there is a canvas.
static void CacheSize(IMAGEWINSTRUCT *img, LONG *w, LONG *h)
{
    RECT client = {0, 0, 0, 0};
    if (img->canvas && GetClientRect(img->canvas, &client)) {
        *w = client.right;
        *h = client.bottom;
    } else {
        *w = img->fitViewWidth;
        *h = img->fitViewHeight;
    }
}

int CreateViewCache(IMAGEWINSTRUCT *img)
{
    if (!img || ViewCacheMode == CACHE_NONE)
        return 0;
    EnterCriticalSection(&ImageLock);
    FreeCacheRecord(img->viewCache);
    img->viewCache = nullptr;
    LONG w, h;
    CacheSize(img, &w, &h);
    // Each cache row is written straight into the screen DIB section.
    HDC dc;
    BYTE *bits;
    LONG sw, sh;
    if (w > 0 && h > 0)
        GetScreenDIBSection(img, w, h, &dc, &bits, &sw, &sh);
    unsigned long long cacheBytes = (unsigned long long)(w > 0 ? w : 0) * (h > 0 ? h : 0) *
                                    (IsPaletteDisplay() ? 5 : 4);
    unsigned long long a = ImageBytes(img) / 100, b = cacheBytes / 100;
    bool refused = w <= 0 || h <= 0 || cacheBytes > 0x7FFFFFFF ||
                   (ViewCacheThreshold != 0 && a * 100 / (unsigned)ViewCacheThreshold < b);
    VIEWCACHESTRUCT *c = refused ? nullptr : (VIEWCACHESTRUCT *)MemCalloc(1, sizeof(VIEWCACHESTRUCT));
    if (c && !AllocCachePixels(img, c, w, h)) {
        FreeCacheRecord(c);
        c = nullptr;
    }
    if (c)
        c->state = VIEW_REPAINT;
    img->viewCache = c;
    LeaveCriticalSection(&ImageLock);
    return c != nullptr;
}

int RecreateViewCache(IMAGEWINSTRUCT *img)
{
    FreeViewCache(img);
    return CreateViewCache(img);
}

int CreateTempViewCache(IMAGEWINSTRUCT *img, int rows)
{
    RECT client = {0, 0, 0, 0};
    if (!img || !img->canvas || rows < 1 || !GetClientRect(img->canvas, &client) || client.right <= 0)
        return 0;
    EnterCriticalSection(&ImageLock);
    FreeCacheRecord(img->viewCache);
    img->viewCache = nullptr;
    HDC dc;
    BYTE *bits;
    LONG sw, sh;
    GetScreenDIBSection(img, client.right, rows, &dc, &bits, &sw, &sh);
    VIEWCACHESTRUCT *c = (VIEWCACHESTRUCT *)MemCalloc(1, sizeof(VIEWCACHESTRUCT));
    if (c && !AllocCachePixels(img, c, client.right, rows)) {
        FreeCacheRecord(c);
        c = nullptr;
    }
    if (c)
        c->state = VIEW_REPAINT | VIEW_TEMP;
    img->viewCache = c;
    LeaveCriticalSection(&ImageLock);
    return c != nullptr;
}

int ViewCacheBandRow(const VIEWCACHESTRUCT *cache, int y, int *band)
{
    if (y < 1 || cache->height <= 0) {
        *band = 0;
        return 0;
    }
    *band = y / cache->height;
    return y % cache->height;
}

int IsInViewCache(IMAGEWINSTRUCT *img, int x, int y)
{
    EnterCriticalSection(&ImageLock);
    const VIEWCACHESTRUCT *c = img ? img->viewCache : nullptr;
    int in = c && x >= 0 && x < c->width && y >= 0 && y < c->height;
    LeaveCriticalSection(&ImageLock);
    return in;
}

int SetViewState(IMAGEWINSTRUCT *img, DWORD request)
{
    EnterCriticalSection(&ImageLock);
    VIEWCACHESTRUCT *c = img ? img->viewCache : nullptr;
    int answer = -1;
    if (c && !(c->state & VIEW_TEMP)) {
        if (request & 0x200)
            c->state = (c->state | VIEW_DIRTY) & ~VIEW_REPAINT;
        if (request & 0x800)
            c->state = (c->state | VIEW_REPAINT) & ~VIEW_DIRTY;
        if (request & 0x400)
            c->state = (c->state | VIEW_DIRTY) & ~VIEW_REPAINT;
        if (request & 0x1000)
            c->state &= ~(VIEW_REPAINT | VIEW_DIRTY | VIEW_PALSTALE);
        if (c->pixels) {
            if (c->state & VIEW_REPAINT) {
                c->state |= VIEW_PALSTALE;
                answer = 2048;
            } else {
                answer = (c->state & VIEW_DIRTY) ? 512 : 0;
            }
        }
    }
    LeaveCriticalSection(&ImageLock);
    return answer;
}

int InvalidateView(IMAGEWINSTRUCT *img)
{
    EnterCriticalSection(&ImageLock);
    int had = img && img->viewCache;
    if (had)
        SetViewState(img, 0x800);
    LeaveCriticalSection(&ImageLock);
    return had;
}

// Moves h rows of n pixels (bytes each) by dx, dy within rows of stride
// bytes, as ScrollWindowEx moves the window's pixels.
static void MoveRows(BYTE *base, LONG stride, LONG width, LONG height, int bytes, int dx, int dy)
{
    LONG rows = height - (dy < 0 ? -dy : dy), n = width - (dx < 0 ? -dx : dx);
    LONG from = dy < 0 ? -dy : 0, to = dy > 0 ? dy : 0;
    LONG fromX = dx < 0 ? -dx : 0, toX = dx > 0 ? dx : 0;
    // Downward the rows go from the bottom up, so that none is overwritten
    // before it has moved.
    for (LONG i = 0; i < rows; i++) {
        LONG k = dy > 0 ? rows - 1 - i : i;
        memmove(base + (to + k) * stride + toX * bytes, base + (from + k) * stride + fromX * bytes,
                (size_t)n * bytes);
    }
}

int ScrollView(IMAGEWINSTRUCT *img, int dx, int dy, int unused)
{
    (void)unused;
    EnterCriticalSection(&ImageLock);
    VIEWCACHESTRUCT *c = FullViewCache(img);
    int moved = 0;
    if (c && (dx || dy)) {
        SetViewState(img, 0x200);
        c->state |= VIEW_PALSTALE | VIEW_PALSCROLLED;
        if ((dy < 0 ? -dy : dy) <= c->height && (dx < 0 ? -dx : dx) <= c->width) {
            MoveRows(c->pixels, c->width * 4, c->width, c->height, 4, dx, dy);
            moved = 1;
        }
    }
    LeaveCriticalSection(&ImageLock);
    return moved;
}

// While the window's objects are rendered into its image rows, rows are
// shown one at a time.
static bool RenderingIntoImage(IMAGEWINSTRUCT *img)
{
    return img->objDoc && img->objDoc->renderingIntoImage;
}

int SetViewBatch(IMAGEWINSTRUCT *img, int options, HDC dc, int count, int unused)
{
    (void)unused;
    if (!img)
        return 0;
    if (!DisplayInfo && !InitDisplay())
        return 0;
    EnterCriticalSection(&ImageLock);
    int done = 0;
    VIEWCACHESTRUCT *c = img->viewCache;
    if ((options & BATCH_END) && c) {
        if ((c->state & VIEW_BATCH) && c->pendingRows) {
            RECT r = c->dirty;
            FlushView(img->canvas, img, dc, &r);
        }
        // Ended even with nothing pending, so that later rows (a task's)
        // are shown as they come instead of waiting for a batch's flush.
        c->state &= ~(VIEW_BATCH | VIEW_KEEPTEMP);
        c->pendingRows = 0;
        SetRectEmpty(&c->dirty);
        if ((c->state & VIEW_TEMP) && !(options & BATCH_KEEP)) {
            FreeCacheRecord(c);
            img->viewCache = nullptr;
        }
        done = 1;
    }
    if (options & BATCH_BEGIN) {
        if (!img->viewCache && !CreateTempViewCache(img, RenderingIntoImage(img) || count < 1 ? 1 : count)) {
            LeaveCriticalSection(&ImageLock);
            return done;
        }
        c = img->viewCache;
        c->state |= VIEW_BATCH;
        if (options & BATCH_KEEP)
            c->state |= VIEW_KEEPTEMP;
        else
            c->state &= ~VIEW_KEEPTEMP;
        c->pendingRows = 0;
        if (options & BATCH_LIMIT) {
            c->flushLimit = count;
            c->state |= VIEW_FLUSHLIMIT;
        } else {
            c->flushLimit = 0;
            c->state &= ~VIEW_FLUSHLIMIT;
        }
        SetRectEmpty(&c->dirty);
        done = 1;
    }
    LeaveCriticalSection(&ImageLock);
    return done;
}
