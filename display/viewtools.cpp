// The zoom tool (a click zooms one step about the point, a drag zooms to
// the rubber band) and the scroll tool (a drag moves the view). Their drag
// state is the user-interface thread's.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "resources/commands.h"
#include "shell/shell.h"

#include <string.h>

// Turns mouse messages on a canvas into zooms and scrolls. Each tool has one entry procedure,
// which answers 0 for a message it used and 1 for one that changed nothing. The button press fills
// the tool's static drag record, the moves work from it and the release ends the drag, so moves
// and releases without a press before them are turned away. The zoom tool only draws on the screen
// until the release and zooms then; the scroll tool shifts the view at every move.
enum { CMD_ZOOMSELECT = 6205 };

// Valid from press to release and all zero in between. The zeros carry meaning: last at (0,0) with
// no band drawn says that the start corner has not been taken yet.
static struct {
    bool dragging, bandDrawn;
    POINT start, end, last;
    HDC dc;
    bool ownDC;
    int oldRop;
    IMAGEWINSTRUCT *record;
} ZoomDrag;

// The release clears only dragging; record and last keep old values until the next press sets
// them.
static struct {
    bool dragging;
    IMAGEWINSTRUCT *record;
    POINT last;
} ScrollDrag;

// The casts to short keep the sign. With the mouse captured, a point left of the canvas arrives as
// 0xFFFB, which must read as -5 and not 65531.
static POINT PointOf(LPARAM lParam)
{
    POINT p = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    return p;
}

// Relies on the R2_NOTXORPEN mode set at the press: drawing the same rectangle a second time
// restores the pixels, so one routine both shows and erases the band. The null brush leaves the
// inside alone.
static void DrawBand(void)
{
    HGDIOBJ brush = SelectObject(ZoomDrag.dc, GetStockObject(NULL_BRUSH));
    Rectangle(ZoomDrag.dc, ZoomDrag.start.x, ZoomDrag.start.y, ZoomDrag.end.x, ZoomDrag.end.y);
    SelectObject(ZoomDrag.dc, brush);
}

static LRESULT ZoomButtonDown(HWND canvas)
{
    IMAGEWINSTRUCT *record = (IMAGEWINSTRUCT *)GetWindowLongPtr(canvas, 0);
    HDC dc = record ? record->paintDC : NULL;
    bool own = false;
    if (!dc) {
        dc = GetDC(canvas);
        own = true;
    }
    if (!dc)
        return 0;
    memset(&ZoomDrag, 0, sizeof ZoomDrag);
    ZoomDrag.dc = dc;
    ZoomDrag.ownDC = own;
    ZoomDrag.record = record;
    ZoomDrag.oldRop = SetROP2(dc, R2_NOTXORPEN);
    // Capture brings in the moves and the release even when they happen outside the canvas.
    SetCapture(canvas);
    ZoomDrag.dragging = true;
    return 0;
}

// The band starts at the first move, not at the press.
static LRESULT ZoomMouseMove(HWND canvas, LPARAM lParam)
{
    POINT p = PointOf(lParam);
    if (p.x == ZoomDrag.last.x && p.y == ZoomDrag.last.y)
        return 1;
    // The first move only sets the start corner. Nothing is drawn, so a release straight after it
    // still counts as a click.
    if (!ZoomDrag.bandDrawn && ZoomDrag.last.x == 0 && ZoomDrag.last.y == 0) {
        ZoomDrag.start = ZoomDrag.last = p;
        return 0;
    }
    RECT client;
    GetClientRect(canvas, &client);
    // The moving corner stays within the client area: in a canvas 400 wide, x = 450 becomes 400.
    p.x = p.x < 0 ? 0 : (p.x > client.right ? client.right : p.x);
    p.y = p.y < 0 ? 0 : (p.y > client.bottom ? client.bottom : p.y);
    ZoomDrag.last = p;
    // The old band must be erased while end still holds its old corner; once end has changed, the
    // second drawing would no longer match the first.
    if (ZoomDrag.bandDrawn)
        DrawBand();
    ZoomDrag.end = ZoomDrag.last;
    DrawBand();
    ZoomDrag.bandDrawn = true;
    return 0;
}

static LRESULT ZoomButtonUp(HWND canvas, WPARAM wParam, LPARAM lParam)
{
    const POINT &s = ZoomDrag.start, &e = ZoomDrag.end;
    if (ZoomDrag.bandDrawn && (s.x || s.y || e.x || e.y)) {
        // Erases the band before the zoom changes what lies under it.
        DrawBand();
        // A drag may run in any direction, so the corners are sorted: start (200,50) and end
        // (80,120) give left 80, top 50, right 200, bottom 120, with the centre at (140,85).
        RECT r = {s.x < e.x ? s.x : e.x, s.y < e.y ? s.y : e.y, s.x < e.x ? e.x : s.x, s.y < e.y ? e.y : s.y};
        int index = ZoomToRect(canvas, &r);
        if (index != -1) {
            POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            ZoomImageWindow(canvas, CMD_ZOOMSELECT, index, &centre);
        }
    } else if (!ZoomDrag.bandDrawn) {
        // No band means a click: one step in about the release point, or out with Shift held.
        POINT p = PointOf(lParam);
        ZoomImageWindow(canvas, (wParam & MK_SHIFT) ? IDM_VIEW_ZOOMOUT : IDM_VIEW_ZOOMIN, -1, &p);
    }
    ReleaseCapture();
    // The DC may be the record's own paintDC, which outlives the drag, so its drawing mode is put
    // back. Only a DC obtained by the press is released.
    SetROP2(ZoomDrag.dc, ZoomDrag.oldRop);
    if (ZoomDrag.ownDC)
        ReleaseDC(canvas, ZoomDrag.dc);
    memset(&ZoomDrag, 0, sizeof ZoomDrag);
    return 0;
}

LRESULT ZoomToolProc(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
        return ZoomButtonDown(canvas);
    case WM_MOUSEMOVE:
        if (ZoomDrag.dragging && (wParam & MK_LBUTTON))
            return ZoomMouseMove(canvas, lParam);
        return 1;
    case WM_LBUTTONUP:
        return ZoomDrag.dragging ? ZoomButtonUp(canvas, wParam, lParam) : 1;
    case WM_RBUTTONDOWN: {
        POINT p = PointOf(lParam);
        ZoomImageWindow(canvas, IDM_VIEW_ZOOMOUT, -1, &p);
        return 0;
    }
    default:
        return 1;
    }
}

static LRESULT ScrollMouseMove(HWND canvas, WPARAM wParam, LPARAM lParam)
{
    IMAGEWINSTRUCT *r = ScrollDrag.record;
    POINT p = PointOf(lParam);
    LONG dx, dy;
    // Shift allows only sideways movement, Ctrl only up and down. The locked axis keeps its old
    // last coordinate, so when the key is let go the next move takes in the whole distance
    // travelled on that axis meanwhile.
    if (wParam & MK_SHIFT) {
        dx = ScrollDrag.last.x - p.x;
        dy = 0;
        p.y = ScrollDrag.last.y;
    } else {
        dy = p.y - ScrollDrag.last.y;
        if (wParam & MK_CONTROL) {
            p.x = ScrollDrag.last.x;
            dx = 0;
        } else {
            dx = ScrollDrag.last.x - p.x;
        }
    }
    EnterCriticalSection(&ImageLock);
    dx = ClampScrollAmount(r, 0, dx);
    dy = ClampScrollAmount(r, 1, dy);
    if (dx || dy) {
        // Origin and extent move by the same amount, so the scaled size stays as it was. Dragging
        // 10 pixels to the right gives dx = -10 and raises both X values by 10.
        r->scrollOriginX -= dx;
        r->scaledExtentX -= dx;
        r->scrollOriginY -= dy;
        r->scaledExtentY -= dy;
    }
    LeaveCriticalSection(&ImageLock);
    // Leaves last unchanged, so the next move is measured from the point of the last real scroll.
    if (!dx && !dy)
        return 1;
    SetScrollPos(canvas, SB_HORZ, -r->scrollOriginX, TRUE);
    SetScrollPos(canvas, SB_VERT, r->scrollOriginY, TRUE);
    // The tables are rebuilt from the new origins before the view and the window are shifted. Both
    // shifts take the same (-dx, dy), which keeps the stored view in step with the screen.
    BuildZoomTables(r);
    ScrollView(r, -dx, dy, 0);
    ScrollWindowEx(canvas, -dx, dy, NULL, NULL, NULL, NULL, SW_INVALIDATE);
    RedrawRulers(r, 12);
    ScrollDrag.last = p;
    return 0;
}

LRESULT ScrollToolProc(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN: {
        IMAGEWINSTRUCT *record = (IMAGEWINSTRUCT *)GetWindowLongPtr(canvas, 0);
        if (!record)
            return 1;
        ScrollDrag.record = record;
        SetCapture(canvas);
        ScrollDrag.dragging = true;
        ScrollDrag.last = PointOf(lParam);
        return 0;
    }
    case WM_LBUTTONUP:
        if (!ScrollDrag.dragging)
            return 1;
        ReleaseCapture();
        ScrollDrag.dragging = false;
        return 0;
    case WM_MOUSEMOVE:
        if (ScrollDrag.dragging && (wParam & MK_LBUTTON))
            return ScrollMouseMove(canvas, wParam, lParam);
        return 1;
    default:
        return 1;
    }
}
