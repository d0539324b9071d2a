// The SCROLLBAR class: horizontal and vertical scroll-bar controls that
// send WM_HSCROLL and WM_VSCROLL to their parent with their own handle.
#include "user/controls.h"
#include "win32.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <new>

namespace ctl {

namespace {

// State of one control. The parent owns the scrolling: mouse and keys send it messages but never
// change pos, which moves when an SBM_ message sets a position or range.
struct Bar {
    int min = 0, max = 100, pos = 0;
    // 0 means no page; the thumb is then as long as an arrow where the track allows it.
    UINT page = 0;
    int trackPos = 0;
    int part = 0;        // 0 none, 1 first arrow, 2 page before, 3 thumb, 4 page after, 5 last arrow
    int grab = 0;        // mouse offset into the thumb, pixels
    UINT disabled = 0;
};

bool Vert(HWND h) { return (GetWindowLongA(h, GWL_STYLE) & SBS_VERT) != 0; }

// Lengths along the bar: arrow size, track, thumb start and size.
void Geometry(HWND h, Bar *b, int *arrow, int *len, int *thumbAt, int *thumb)
{
    RECT rc;
    GetClientRect(h, &rc);
    // A bar too short for two square arrows splits its length between them: 20 along and 16 across
    // give arrows of 10 and no track.
    int along = Vert(h) ? rc.bottom : rc.right, across = Vert(h) ? rc.right : rc.bottom;
    *arrow = std::min(across, along / 2);
    *len = std::max(0, along - 2 * *arrow);
    // The number of positions, both ends included: 0 to 99 is 100, so a track of 200 with page 10
    // gets a thumb of 20.
    int range = b->max - b->min + 1;
    *thumb = b->page ? std::max(8, (int)((long long)*len * b->page / std::max(1, range))) : std::min(*arrow, *len);
    *thumb = std::min(*thumb, *len);
    int span = b->max - b->min - (b->page ? (int)b->page - 1 : 0);
    int room = *len - *thumb;
    // During a drag the thumb follows trackPos. With room 180, span 90 and p 45 it starts 90
    // pixels into the track.
    int p = (b->part == 3 ? b->trackPos : b->pos) - b->min;
    *thumbAt = *arrow + (span > 0 ? (int)((long long)room * p / span) : 0);
}

void Box(HDC dc, RECT r, bool pushed)
{
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (pushed)
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    else
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

void Arrow(HDC dc, RECT r, int dir, bool enabled)
{
    // dir: 0 up, 1 down, 2 left, 3 right
    COLORREF c = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Draws a triangle in rows of 7, 5, 3 and 1 pixels, k counting from the base to the tip. For
    // an upward arrow a runs from 1 to -2, so the tip is above the centre.
    for (int k = 0; k < 4; k++)
        for (int t = -3 + k; t <= 3 - k; t++) {
            int a = dir == 0 || dir == 2 ? 1 - k : -2 + k; // the tip is the narrow end
            if (dir < 2)
                SetPixelV(dc, cx + t, cy + a, c);
            else
                SetPixelV(dc, cx + a, cy + t, c);
        }
}

void Paint(HWND h, HDC dc)
{
    Bar *b = State<Bar>(h);
    RECT rc;
    GetClientRect(h, &rc);
    int arrow, len, at, thumb;
    Geometry(h, b, &arrow, &len, &at, &thumb);
    bool v = Vert(h), enabled = IsWindowEnabled(h) && b->max > b->min;
    auto span = [&](int from, int to) {
        return v ? RECT{0, from, rc.right, to} : RECT{from, 0, to, rc.bottom};
    };
    HBRUSH track = ParentBrush(h, dc, WM_CTLCOLORSCROLLBAR);
    (void)track;
    RECT t = span(arrow, arrow + len);
    FillRect(dc, &t, GetSysColorBrush(COLOR_SCROLLBAR));
    RECT a1 = span(0, arrow), a2 = span(arrow + len, arrow * 2 + len);
    Box(dc, a1, b->part == 1);
    Box(dc, a2, b->part == 5);
    Arrow(dc, a1, v ? 0 : 2, enabled);
    Arrow(dc, a2, v ? 1 : 3, enabled);
    if (enabled && len > 0) {
        RECT th = span(at, at + thumb);
        Box(dc, th, false);
    }
}

void Send(HWND h, int code, int pos)
{
    HWND parent = GetParent(h);
    // MAKEWPARAM keeps 16 bits of pos; a parent with larger ranges can read the full value with
    // SBM_GETSCROLLINFO. The handle in lParam tells this control from a window's own scroll bar.
    if (parent)
        SendMessageA(parent, Vert(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), (LPARAM)h);
}

int Clamp(Bar *b, int pos)
{
    int maxPos = b->max - (b->page ? (int)b->page - 1 : 0);
    // The inner max keeps the upper limit from falling below min when the page exceeds the range:
    // 0 to 10 with page 50 gives -39, raised to 0.
    return std::max(b->min, std::min(pos, std::max(b->min, maxPos)));
}

LRESULT CALLBACK ScrollProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Bar *b = State<Bar>(h);
    LRESULT life;
    if (Lifetime<Bar>(h, msg, wParam, lParam, &life))
        return life;
    if (!b)
        return DefWindowProcA(h, msg, wParam, lParam);
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintWith(h, Paint);
        return 0;
    case WM_ENABLE:
        InvalidateRect(h, NULL, FALSE);
        return 0;
    case WM_LBUTTONDOWN: {
        if (b->max <= b->min)
            return 0;
        int arrow, len, at, thumb;
        Geometry(h, b, &arrow, &len, &at, &thumb);
        // Tested from the ends inward. With arrow 16, track 200 and a thumb of 20 at 106, a click
        // at 50 pages up, one at 130 pages down, and one at 110 grabs the thumb with an offset of
        // 4.
        int p = Vert(h) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
        if (p < arrow) {
            b->part = 1;
            Send(h, SB_LINEUP, 0);
        } else if (p >= arrow + len) {
            b->part = 5;
            Send(h, SB_LINEDOWN, 0);
        } else if (p < at) {
            b->part = 2;
            Send(h, SB_PAGEUP, 0);
        } else if (p >= at + thumb) {
            b->part = 4;
            Send(h, SB_PAGEDOWN, 0);
        } else {
            // Starting trackPos at pos keeps the thumb in place, since Geometry reads trackPos
            // once part is 3.
            b->part = 3;
            b->grab = p - at;
            b->trackPos = b->pos;
        }
        // With the capture, moves and the release still arrive when the mouse leaves the control.
        SetCapture(h);
        InvalidateRect(h, NULL, FALSE);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (b->part == 3) {
            int arrow, len, at, thumb;
            Geometry(h, b, &arrow, &len, &at, &thumb);
            // Undoes the sum in Geometry: the mouse at 110, less grab 4 and arrow 16, is 90 into
            // the track, and 90 * 90 / 180 gives position 45. Room is at least 1 to avoid dividing
            // by zero.
            int p = (Vert(h) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam)) - b->grab - arrow;
            int room = std::max(1, len - thumb);
            int span = b->max - b->min - (b->page ? (int)b->page - 1 : 0);
            int pos = Clamp(b, b->min + (int)((long long)std::max(0, std::min(p, room)) * span / room));
            if (pos != b->trackPos) {
                // Stored before sending, so a parent that asks for SIF_TRACKPOS in its handler
                // gets the new value.
                b->trackPos = pos;
                Send(h, SB_THUMBTRACK, pos);
                InvalidateRect(h, NULL, FALSE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (b->part) {
            // Part is still 3 while SB_THUMBPOSITION is sent, so SIF_TRACKPOS still answers the
            // dragged position. Afterwards the thumb is drawn from pos again and jumps back unless
            // the parent has set it.
            if (b->part == 3)
                Send(h, SB_THUMBPOSITION, b->trackPos);
            b->part = 0;
            ReleaseCapture();
            Send(h, SB_ENDSCROLL, 0);
            InvalidateRect(h, NULL, FALSE);
        }
        return 0;
    case WM_CAPTURECHANGED:
        b->part = 0;
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_UP: case VK_LEFT: Send(h, SB_LINEUP, 0); break;
        case VK_DOWN: case VK_RIGHT: Send(h, SB_LINEDOWN, 0); break;
        case VK_PRIOR: Send(h, SB_PAGEUP, 0); break;
        case VK_NEXT: Send(h, SB_PAGEDOWN, 0); break;
        case VK_HOME: Send(h, SB_TOP, 0); break;
        case VK_END: Send(h, SB_BOTTOM, 0); break;
        default: return 0;
        }
        Send(h, SB_ENDSCROLL, 0);
        return 0;
    case SBM_SETPOS: {
        int old = b->pos;
        b->pos = Clamp(b, (int)wParam);
        if (lParam)
            InvalidateRect(h, NULL, FALSE);
        return old;
    }
    case SBM_GETPOS:
        return b->pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        b->min = (int)wParam;
        b->max = (int)lParam;
        int old = b->pos;
        // A new range can leave pos outside it; the answer is the position before this clamp.
        b->pos = Clamp(b, b->pos);
        if (msg == SBM_SETRANGEREDRAW)
            InvalidateRect(h, NULL, FALSE);
        return old;
    }
    case SBM_GETRANGE:
        if (wParam)
            *(int *)wParam = b->min;
        if (lParam)
            *(int *)lParam = b->max;
        return 0;
    case SBM_ENABLE_ARROWS:
        b->disabled = (UINT)wParam;
        InvalidateRect(h, NULL, FALSE);
        return TRUE;
    case SBM_SETSCROLLINFO: {
        SCROLLINFO *si = (SCROLLINFO *)lParam;
        if (!si)
            return 0;
        if (si->fMask & SIF_RANGE) {
            b->min = si->nMin;
            b->max = si->nMax;
        }
        if (si->fMask & SIF_PAGE)
            b->page = si->nPage;
        if (si->fMask & SIF_POS)
            b->pos = si->nPos;
        // Clamped once at the end, when range, page and position are all in place: 0 to 100 with
        // page 10 and position 95 gives 91.
        b->pos = Clamp(b, b->pos);
        if (wParam)
            InvalidateRect(h, NULL, FALSE);
        return b->pos;
    }
    case SBM_GETSCROLLINFO: {
        SCROLLINFO *si = (SCROLLINFO *)lParam;
        if (!si)
            return FALSE;
        if (si->fMask & SIF_RANGE) {
            si->nMin = b->min;
            si->nMax = b->max;
        }
        if (si->fMask & SIF_PAGE)
            si->nPage = b->page;
        if (si->fMask & SIF_POS)
            si->nPos = b->pos;
        // Outside a drag trackPos may be stale, so pos is given instead.
        if (si->fMask & SIF_TRACKPOS)
            si->nTrackPos = b->part == 3 ? b->trackPos : b->pos;
        return TRUE;
    }
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

} // namespace

void RegisterScrollBar()
{
    RegisterControl("SCROLLBAR", ScrollProc, CS_DBLCLKS, LoadCursorA(NULL, IDC_ARROW));
}

} // namespace ctl
