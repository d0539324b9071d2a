// The canvas inside its image window: the view size, centring, border,
// scroll bars and clip region; the zoom commands and the zoom to a
// rectangle. Geometry and tables change under ImageLock, since tasks read
// them to refresh rows. User-interface thread.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "resources/commands.h"
#include "shell/shell.h"

enum { CMD_ZOOMSELECT = 6205, TOOL_BRUSH = 2104 };

int UpdateHScrollBar(HWND canvas, IMAGEWINSTRUCT *r)
{
    LONG scaled = r->scaledExtentX - r->scrollOriginX + 1;
    LONG view = r->viewRect.right - r->viewRect.left + 1;
    if (!FullScreenView && (r->scrollOriginX != 0 || scaled > view)) {
        r->windowFlags |= WIN_HSCROLL;
        SetScrollRange(canvas, SB_HORZ, 0, scaled - view, FALSE);
        SetScrollPos(canvas, SB_HORZ, -r->scrollOriginX, TRUE);
        ShowScrollBar(canvas, SB_HORZ, TRUE);
        return 1;
    }
    if (r->windowFlags & WIN_HSCROLL) {
        r->windowFlags &= ~(DWORD)WIN_HSCROLL;
        ShowScrollBar(canvas, SB_HORZ, FALSE);
    }
    return 0;
}

// Vertical positions are 0 and below: 0 shows the image's bottom, the
// range's minimum its top.
int UpdateVScrollBar(HWND canvas, IMAGEWINSTRUCT *r)
{
    LONG scaled = r->scaledExtentY - r->scrollOriginY + 1;
    LONG view = r->viewRect.bottom - r->viewRect.top + 1;
    if (!FullScreenView && (r->scrollOriginY != 0 || scaled > view)) {
        r->windowFlags |= WIN_VSCROLL;
        SetScrollRange(canvas, SB_VERT, view - scaled, 0, FALSE);
        SetScrollPos(canvas, SB_VERT, r->scrollOriginY, TRUE);
        ShowScrollBar(canvas, SB_VERT, TRUE);
        return 1;
    }
    r->windowFlags &= ~(DWORD)WIN_VSCROLL;
    ShowScrollBar(canvas, SB_VERT, FALSE);
    return 0;
}

// The view's far edge along one axis: the room of the client, or the whole
// scaled image when it is smaller; the scaled image is then pulled back so
// that it covers the view and does not start right of its first column.
static LONG FitAxis(LONG room, LONG *origin, LONG *extent)
{
    LONG scaled = *extent - *origin + 1;
    LONG edge = scaled > room ? room - 1 : scaled - 1;
    while (*extent < edge) {
        (*origin)++;
        (*extent)++;
    }
    while (*origin > 0) {
        (*origin)--;
        (*extent)--;
    }
    return edge < 0 ? 0 : edge;
}

struct LAYOUT {
    LONG cw, ch;          // the image window's client size less the rulers
    int hbar, vbar;       // the bars shown
};

// A shown bar takes room from the view when the view leaves too little
// beside it; the other bar may then be needed.
static void MakeRoomForVBar(HWND canvas, IMAGEWINSTRUCT *r, LAYOUT *l)
{
    int cxv = GetSystemMetrics(SM_CXVSCROLL);
    LONG room = l->cw - (r->viewRect.right + 1);
    if (!l->vbar || room < 0 || cxv <= room)
        return;
    r->viewRect.right -= cxv - room;
    if (r->viewRect.right < r->viewRect.left)
        r->viewRect.right = r->viewRect.left;
    l->hbar = UpdateHScrollBar(canvas, r);
}

static void MakeRoomForHBar(HWND canvas, IMAGEWINSTRUCT *r, LAYOUT *l)
{
    int cyh = GetSystemMetrics(SM_CYHSCROLL);
    LONG room = l->ch - (r->viewRect.bottom + 1);
    if (!l->hbar || room < 0 || cyh <= room)
        return;
    r->viewRect.bottom -= cyh - room;
    if (r->viewRect.bottom < r->viewRect.top)
        r->viewRect.bottom = r->viewRect.top;
    l->vbar = UpdateVScrollBar(canvas, r);
}

void LayoutImageWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, int redraw)
{
    (void)message;
    (void)wParam;
    IMAGEWINSTRUCT *r = (IMAGEWINSTRUCT *)GetWindowLongPtr(hwnd, 0);
    HWND canvas = (HWND)GetWindowLongPtr(hwnd, 4);
    bool rulers = RulerState == 31501;
    if (!r || !canvas) {
        if (rulers)
            LayoutRulers(hwnd, 15);
        return;
    }
    // The ruler windows do not exist yet: they take no room.
    const LONG ix = 0, iy = 0;
    LAYOUT l = {(LONG)LOWORD(lParam) - ix, (LONG)HIWORD(lParam) - iy, 0, 0};

    EnterCriticalSection(&ImageLock);
    r->viewRect.left = r->viewRect.top = 0;
    r->viewRect.right = FitAxis(l.cw, &r->scrollOriginX, &r->scaledExtentX);
    r->windowFlags |= WIN_LAYOUT;
    l.hbar = UpdateHScrollBar(canvas, r);
    r->viewRect.bottom = FitAxis(l.ch, &r->scrollOriginY, &r->scaledExtentY);
    l.vbar = UpdateVScrollBar(canvas, r);
    MakeRoomForVBar(canvas, r, &l);
    MakeRoomForHBar(canvas, r, &l);
    if (l.vbar)
        MakeRoomForVBar(canvas, r, &l);
    LONG vw = r->viewRect.right + 1, vh = r->viewRect.bottom + 1;
    LeaveCriticalSection(&ImageLock);

    LONG style = GetWindowLong(canvas, GWL_STYLE);
    LONG bw = 0, bh = 0;
    if (!FullScreenView && l.cw - 2 > vw && l.ch - 2 > vh) {
        style |= WS_BORDER;
        bw = 2 * GetSystemMetrics(SM_CXBORDER);
        bh = 2 * GetSystemMetrics(SM_CYBORDER);
    } else {
        style &= ~WS_BORDER;
    }
    SetWindowLong(canvas, GWL_STYLE, style);
    int cxv = l.vbar ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    int cyh = l.hbar ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    LONG x = (l.cw - cxv - vw) / 2, y = (l.ch - cyh - vh) / 2;
    if (x < 0 || l.hbar)
        x = 0;
    if (y < 0 || l.vbar)
        y = 0;
    x += ix;
    y += iy;

    if (r->clipRegion)
        DeleteObject(r->clipRegion);
    r->clipRegion = CreateRectRgn(0, 0, vw, vh);
    BuildZoomTables(r);
    MoveWindow(canvas, x, y, vw + bw + cxv, vh + bh + cyh, FALSE);
    RecreateViewCache(r);
    r->windowFlags &= ~(DWORD)WIN_LAYOUT;
    if (rulers)
        LayoutRulers(hwnd, 15);
    if (redraw)
        RedrawWindow(hwnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW);
    if (rulers)
        LayoutRulers(hwnd, 23);
}

static int ListIndexOf(DWORD zoom)
{
    for (int i = 0; i < ZoomCount; i++)
        if (ZoomList[i] == zoom)
            return i;
    return -1;
}

// The new x zoom for a command; false when the zoom stays as it is.
static bool ChooseZoom(IMAGEWINSTRUCT *r, int command, int index)
{
    int i;
    switch (command) {
    case IDM_VIEW_PAGE:
        if (r->zoomX == r->zoomFit)
            return false;
        r->zoomX = r->zoomFit;
        if ((i = ListIndexOf(r->zoomX)) >= 0)
            ZoomIndex = i;
        return true;
    case IDM_VIEW_1TO1:
        if (r->zoomX == (DWORD)MAKELONG(1, 1))
            return false;
        r->zoomX = MAKELONG(1, 1);
        if ((i = ListIndexOf(r->zoomX)) >= 0)
            ZoomIndex = i;
        return true;
    case CMD_ZOOMSELECT:
        if (index == ZoomIndex || index < 0 || index >= ZoomCount)
            return false;
        ZoomIndex = index;
        break;
    case IDM_VIEW_ZOOMIN:
        if (ZoomIndex <= 0)
            return false;
        ZoomIndex--;
        break;
    case IDM_VIEW_ZOOMOUT:
        if (ZoomIndex >= ZoomCount - 1)
            return false;
        ZoomIndex++;
        break;
    default:
        return true;
    }
    r->zoomX = ZoomList[ZoomIndex];
    return true;
}

// The x zoom corrected by the image's pixel aspect over the screen's, in
// 16-bit terms: the reductions the zoom list keeps (down to 1:3 of a 640
// image) and 8:1 stay within them for aspects up to 200.
static DWORD AspectZoom(DWORD zoom, LONG pixelAspect, LONG screenAspect)
{
    return MAKELONG((WORD)(LOWORD(zoom) * pixelAspect), (WORD)(HIWORD(zoom) * screenAspect));
}

// The image point under the given position moves to the centre of the
// view; the layout then pulls the image back to the view's edges.
static void RecentreScaled(IMAGEWINSTRUCT *r, POINT p)
{
    LONG w0 = r->scaledExtentX - r->scrollOriginX + 1, h0 = r->scaledExtentY - r->scrollOriginY + 1;
    if (r->zoomX == r->zoomFit) {
        r->zoomY = MAKELONG(r->fitViewHeight, r->height);
        r->scrollOriginX = r->scrollOriginY = 0;
        r->scaledExtentX = r->fitViewWidth - 1;
        r->scaledExtentY = r->fitViewHeight - 1;
        return;
    }
    r->zoomY = r->zoomX;
    if (Correct1To1 || r->zoomX != (DWORD)MAKELONG(1, 1))
        r->zoomY = AspectZoom(r->zoomX, r->pixelAspect, GetScreenAspect());
    DWORD nx = LOWORD(r->zoomX), dx = HIWORD(r->zoomX), ny = LOWORD(r->zoomY), dy = HIWORD(r->zoomY);
    LONG w = (LONG)((r->width * nx + dx / 2) / dx), h = (LONG)((r->height * ny + dy / 2) / dy);
    long long px = p.x - r->scrollOriginX, py = p.y - r->scrollOriginY;
    LONG sx = w0 > 0 ? (LONG)((w0 / 2 + w * px) / w0) : 0;
    LONG sy = h0 > 0 ? (LONG)((h0 / 2 + h * py) / h0) : 0;
    LONG hx = (r->viewRect.right - r->viewRect.left + 1) / 2, hy = (r->viewRect.bottom - r->viewRect.top + 1) / 2;
    r->scrollOriginX = hx - sx;
    r->scrollOriginY = hy - sy;
    r->scaledExtentX = r->scrollOriginX + w - 1;
    r->scaledExtentY = r->scrollOriginY + h - 1;
}

void ZoomImageWindow(HWND canvas, int command, int index, POINT *point)
{
    IMAGEWINSTRUCT *r = canvas ? (IMAGEWINSTRUCT *)GetWindowLongPtr(canvas, 0) : NULL;
    if (!r)
        return;
    RECT client;
    GetClientRect(canvas, &client);
    point->y = client.bottom - point->y;
    EnterCriticalSection(&ImageLock);
    bool changed = ChooseZoom(r, command, index);
    if (changed)
        RecentreScaled(r, *point);
    LeaveCriticalSection(&ImageLock);
    if (!changed)
        return;
    HWND window = GetParent(canvas);
    SetWindowText(window, GetImageWindowTitle(window));
    SetRectEmpty(&r->pendingPaint);
    GetClientRect(window, &client);
    LayoutImageWindow(window, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom), 1);
    RedrawWindow(canvas, NULL, NULL, RDW_INVALIDATE | RDW_NOERASE | RDW_UPDATENOW);
    if (tlsToolState && tlsToolState->currentTool == TOOL_BRUSH)
        BrushToolNotify(canvas, 8);
    UpdateToolbarButtons(r);
}

// Image pixels the rectangle covers along one axis. A magnifying zoom
// counts them as the canvas pixels over the ratio, as a reducing one does.
static LONG ExtentInImage(DWORD zoom, LONG length)
{
    LONG num = LOWORD(zoom), den = HIWORD(zoom);
    LONG q = num ? den / num : 0;
    if (q)
        return q * length;
    return num ? length * den / num : 0;
}

int ZoomToRect(HWND canvas, const RECT *rect)
{
    IMAGEWINSTRUCT *r = canvas ? (IMAGEWINSTRUCT *)GetWindowLongPtr(canvas, 0) : NULL;
    if (!r)
        return -1;
    LONG w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (w < 10 || h < 10) {
        int i = GetKeyState(VK_SHIFT) < 0 ? ZoomIndex + 1 : ZoomIndex - 1;
        return i >= 0 && i < ZoomCount ? i : -1;
    }
    if (!LOWORD(r->zoomX) || !HIWORD(r->zoomX) || !LOWORD(r->zoomY) || !HIWORD(r->zoomY))
        return -1;
    LONG across = ExtentInImage(r->zoomX, w), down = ExtentInImage(r->zoomY, h);
    int current = -1;
    for (int i = 0; i < 20; i++)
        if (ZoomList[i] == r->zoomX) {
            current = i;
            break;
        }
    if (current < 0)
        return -1;
    LONG vw = r->viewRect.right - r->viewRect.left + 1, vh = r->viewRect.bottom - r->viewRect.top + 1;
    for (int k = current - 1; k >= 0; k--) {
        LONG num = LOWORD(ZoomList[k]), den = HIWORD(ZoomList[k]);
        if (den && ((across / den) * num >= vw || (down / den) * num >= vh))
            return k == 0 ? 0 : k + 1;
    }
    return 0;
}
