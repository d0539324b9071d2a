// WM_PAINT of an image window's canvas: a clean view cache is shown as it
// is; otherwise the update area is read from the image rows through the
// zoom tables in batches of ROWS= lines, with Space for fast reads and Esc
// to stop (the rest shows a checkerboard and stays pending). A task holding
// the image keeps the paint pending: the user-interface thread never waits
// for the image's busy mutex.
#include "display/viewcache.h"
#include "raster/filltool.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

#include <string.h>

// The part of the view to paint: columns x0..x1 and lines y0..y1 (counted
// upward from the view's bottom line), all inclusive.
struct PaintArea {
    int x0, x1, y0, y1;
    int H;  // view bottom - view top: canvas row of line l is H - l
};

static bool AreaOfRect(const IMAGEWINSTRUCT *img, const RECT *r, bool whole, PaintArea *a)
{
    a->H = img->viewRect.bottom - img->viewRect.top;
    if (whole) {
        a->x0 = 0;
        a->x1 = img->viewRect.right - img->viewRect.left;
        a->y0 = 0;
        a->y1 = a->H;
    } else {
        a->x0 = r->left;
        a->x1 = r->right - 1;
        a->y0 = a->H - r->bottom + 1;
        a->y1 = a->H - r->top;
    }
    // Only what the zoom tables cover can be read.
    if (a->x0 < 0)
        a->x0 = 0;
    if (a->x1 > img->xTableLength - 1)
        a->x1 = img->xTableLength - 1;
    if (a->y0 < 0)
        a->y0 = 0;
    if (a->y1 > img->yTableLength - 1)
        a->y1 = img->yTableLength - 1;
    return img->xTable && img->yTable && a->x0 <= a->x1 && a->y0 <= a->y1;
}

// The update rectangle with the pending one united in, clamped to the
// canvas client area; the pending rectangle is emptied.
static void TakeUpdateRect(HWND canvas, IMAGEWINSTRUCT *img, PAINTSTRUCT *paint, RECT *r)
{
    EnterCriticalSection(&ImageLock);
    if (!IsRectZero(&img->pendingPaint)) {
        if (IsRectEmpty(&paint->rcPaint))
            paint->rcPaint = img->pendingPaint;
        else
            UnionRect(&paint->rcPaint, &paint->rcPaint, &img->pendingPaint);
        SetRectEmpty(&img->pendingPaint);
    }
    LeaveCriticalSection(&ImageLock);
    RECT client = {0, 0, 0, 0};
    GetClientRect(canvas, &client);
    if (!IntersectRect(r, &paint->rcPaint, &client))
        SetRectEmpty(r);
}

static void KeepPending(IMAGEWINSTRUCT *img, const RECT *r)
{
    EnterCriticalSection(&ImageLock);
    if (IsRectZero(&img->pendingPaint))
        img->pendingPaint = *r;
    else
        UnionRect(&img->pendingPaint, &img->pendingPaint, r);
    LeaveCriticalSection(&ImageLock);
}

// One key message meant for the image windows, taken and not dispatched;
// answers the key of a WM_KEYUP, else 0.
static WPARAM TakeKeyUp(HWND canvas)
{
    MSG msg;
    if (!PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE))
        return 0;
    HWND child = GetParent(canvas);
    bool ours = msg.hwnd == canvas || msg.hwnd == child || (child && IsChild(child, msg.hwnd)) ||
                (hwndMDIClient && (msg.hwnd == hwndMDIClient || IsChild(hwndMDIClient, msg.hwnd)));
    if (!ours || !PeekMessage(&msg, msg.hwnd, msg.message, msg.message, PM_REMOVE))
        return 0;
    return msg.message == WM_KEYUP ? msg.wParam : 0;
}

// Stopped with Esc: the lines not yet painted stay pending and show the
// checkerboard.
static void StopPaint(IMAGEWINSTRUCT *img, HDC dc, const PaintArea &a, int row, bool upward)
{
    RECT rest = {a.x0, upward ? a.H - a.y1 : row, a.x1 + 1, upward ? row + 1 : a.H - a.y0 + 1};
    KeepPending(img, &rest);
    HBITMAP pattern = LoadBitmap(nullptr, "BMP_CHKRBRD");
    HBRUSH brush = pattern ? CreatePatternBrush(pattern) : nullptr;
    if (brush && dc)
        FillRect(dc, &rest, brush);
    if (brush)
        DeleteObject(brush);
    if (pattern)
        DeleteObject(pattern);
}

// The canvas pixels of one line from the span of image columns fx..lx.
static void BuildPaintRow(IMAGEWINSTRUCT *img, const BYTE *span, BYTE *row, const PaintArea &a, int fx, DWORD n)
{
    const WORD *columns = img->xTable + img->xTableFirst;
    const DWORD count = (DWORD)(a.x1 - a.x0 + 1);
    if (n == 4) {
        DWORD *out = (DWORD *)row;
        const DWORD *in = (const DWORD *)span;
        for (DWORD i = 0; i < count; i++)
            out[i] = in[columns[a.x0 + i] - fx];
    } else {
        for (DWORD i = 0; i < count; i++)
            memcpy(row + i * n, span + (size_t)(columns[a.x0 + i] - fx) * n, n);
    }
    if (img->rowFilter)
        img->rowFilter(img, row, count);
    else if (n != 4)
        ConvertPixelRow(row, count, (int)n, PIXFMT_32BIT);
    if (img->maskState == MASK_BUILD)
        BlendMaskTintAlpha(row, count);
    else if (img->stateFlags & STATE_FILLOVERLAY)
        BlendMaskTintFixed(row, count);
}

// Reads the area's lines from the image and puts them into the view;
// answers a result code, *escaped when Esc stopped it.
static int PaintLines(HWND canvas, IMAGEWINSTRUCT *img, HDC dc, const PaintArea &a, DWORD flags, bool *escaped)
{
    const WORD *columns = img->xTable + img->xTableFirst, *lines = img->yTable + img->yTableFirst;
    const int fx = columns[a.x0], lx = columns[a.x1];
    const DWORD n = img->vimage.bytesPerPixel ? img->vimage.bytesPerPixel : 4, wide = n > 4 ? n : 4;
    BYTE *span = (BYTE *)MemAlloc((size_t)(lx - fx + 1) * wide);
    BYTE *row = (BYTE *)MemAlloc((size_t)(a.x1 - a.x0 + 1) * wide);
    int result = span && row ? ERR_OK : ERR_NOMEMORY;
    // Rows stored top-down in their file are read from the top line down.
    const bool upward = !(img->formatFlags & FMT_TOPDOWN);
    int previous = -1;
    WPARAM key = 0;
    for (int k = 0; result == ERR_OK && k <= a.y1 - a.y0; k++) {
        const int line = upward ? a.y0 + k : a.y1 - k;
        const int canvasRow = a.H - line;
        WPARAM up = TakeKeyUp(canvas);
        if (up == VK_SPACE)
            flags |= GVR_UNCACHED | GVR_SPILLED;
        if (up)
            key = up;
        if (key == VK_ESCAPE) {
            StopPaint(img, dc, a, canvasRow, upward);
            *escaped = true;
            break;
        }
        const int imageRow = lines[line];
        if (imageRow != previous) {
            result = GetVImageRow(canvas, span, fx, lx, imageRow, flags);
            if (result != ERR_OK)
                break;
            if (img->stateFlags & STATE_FILLOVERLAY)
                GetFillMaskRowAlpha(canvas, span, fx, lx, imageRow);
            BuildPaintRow(img, span, row, a, fx, n);
            previous = imageRow;
        }
        PutViewRow(img, row, a.x0, a.x1, canvasRow, 0);
    }
    MemFree(span);
    MemFree(row);
    return result;
}

// Reads bypass the block cache when the rows wanted do not fit the image
// memory budget, except at 1:1.
static DWORD ReadFlags(const IMAGEWINSTRUCT *img, const PaintArea &a)
{
    const WORD *lines = img->yTable + img->yTableFirst;
    unsigned long long wanted = (unsigned long long)(lines[a.y1] - lines[a.y0] + 1) * img->vimage.rowBytes;
    bool oneToOne = img->zoomX == MAKELONG(1, 1) && img->zoomY == MAKELONG(1, 1);
    DWORD flags = PVR_SCREENONLY;
    if (wanted > ImageMemoryBudget && !oneToOne)
        flags |= GVR_UNCACHED | GVR_SPILLED;
    return flags;
}

void PaintImageWindow(HWND canvas, PAINTSTRUCT *paint)
{
    IMAGEWINSTRUCT *img = canvas ? (IMAGEWINSTRUCT *)GetWindowLongPtr(canvas, 0) : nullptr;
    if (!img || !paint)
        return;
    RECT r;
    TakeUpdateRect(canvas, img, paint, &r);
    int state = SetViewState(img, 0);
    if (state == 0) {
        FlushView(canvas, img, paint->hdc, &r);
        paint->rcPaint = r;
        return;
    }
    // One try of the busy mutex: a task holding it keeps the paint for
    // later. An image worked on by its own queue paints without it.
    HANDLE mutex = img->queue ? nullptr : img->busyMutex;
    if (mutex) {
        DWORD got = WaitForSingleObject(mutex, 0);
        if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
            KeepPending(img, &r);
            return;
        }
    }
    EnterCriticalSection(&ImageLock);
    HDC kept = img->paintDC;
    img->paintDC = paint->hdc;
    PaintArea a;
    bool inView = AreaOfRect(img, &r, state == 2048, &a);
    LeaveCriticalSection(&ImageLock);
    int result = ERR_OK;
    bool escaped = false;
    if (inView) {
        SetViewBatch(img, BATCH_BEGIN | BATCH_LIMIT, paint->hdc, RowsPerBand, 0);
        result = PaintLines(canvas, img, paint->hdc, a, ReadFlags(img, a), &escaped);
        // A paint that did not finish leaves the cache dirty.
        SetViewState(img, escaped || result != ERR_OK ? 0x400 : 0x1000);
        SetViewBatch(img, BATCH_END, paint->hdc, 0, 0);
    }
    EnterCriticalSection(&ImageLock);
    img->paintDC = kept;
    LeaveCriticalSection(&ImageLock);
    if (result != ERR_OK)
        ReportError(result, nullptr);
    if (mutex)
        ReleaseMutex(mutex);
    // A repaint due drew the whole view: what is drawn over the paint (the
    // objects, the tools) must cover all of it.
    paint->rcPaint = r;
    if (inView) {
        RECT drawn = {a.x0, a.H - a.y1, a.x1 + 1, a.H - a.y0 + 1};
        UnionRect(&paint->rcPaint, &drawn, &r);
    }
}
