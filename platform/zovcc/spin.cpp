// "Spin Button Class": up and down arrows that step a value, whole or
// decimal, within its range. Each step sends 1001; letting go of an arrow
// sends 1002; a held arrow repeats. Without a partner edit box a spin wide
// enough shows its own value beside the arrows.
#include "zovcc/zovcc_private.h"

#include <stdlib.h>

namespace {

// Both delays use this one timer id: a press arms it for 400 ms, and the WM_TIMER handler then
// sets it again for 60 ms, so a short click gives one step and only a longer hold repeats.
const UINT_PTR RepeatTimer = 1;
const UINT RepeatFirstMs = 400, RepeatNextMs = 60;

// Lives zeroed in window long 0 from WM_NCCREATE to WM_NCDESTROY. While held is not 0 the repeat
// timer runs; the code that clears held also kills the timer.
struct Spin {
    zcc::Value v;
    int held;  // +1 up arrow, -1 down arrow, 0 none
    bool hot;  // the mouse is over the held arrow
};

// The arrows' strip and, when the spin shows its own value, the field.
void Layout(HWND hwnd, const Spin *s, RECT *arrows, RECT *field)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    *arrows = rc;
    SetRectEmpty(field);
    // The strip is three quarters of the height, at least 12 pixels. A client 20 high gives 15, so
    // the field appears from a width of 31 on.
    int strip = rc.bottom * 3 / 4 < 12 ? 12 : rc.bottom * 3 / 4;
    if (!s->v.partner && rc.right >= strip + 16) {
        *field = rc;
        field->right = rc.right - strip;
        arrows->left = field->right;
    }
}

void ArrowRects(const RECT &arrows, RECT *up, RECT *down)
{
    *up = arrows;
    *down = arrows;
    // PtInRect leaves out the bottom edge, so the two halves share no row: with a height of 21,
    // rows 0 to 9 are up and 10 to 20 are down.
    up->bottom = (arrows.top + arrows.bottom) / 2;
    down->top = up->bottom;
}

// Row i is 2i + 1 pixels wide, counted from the tip. In a 16 by 12 rectangle half and rows are
// both 4, giving rows of 1, 3, 5 and 7 pixels; an up arrow grows downwards from its tip, a down
// arrow upwards.
void Triangle(HDC dc, const RECT &r, bool up, COLORREF colour)
{
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    int half = (r.right - r.left) / 4;
    int rows = (r.bottom - r.top) / 3;
    if (half > rows)
        half = rows;
    if (half < 1)
        half = 1;
    HBRUSH br = CreateSolidBrush(colour);
    for (int i = 0; i < half; i++) {
        int y = up ? cy - half / 2 + i : cy + half / 2 - i;
        RECT line = {cx - i, y, cx + i + 1, y + 1};
        FillRect(dc, &line, br);
    }
    DeleteObject(br);
}

void Paint(HWND hwnd, Spin *s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const zcc::Brushes &br = zcc::GetBrushes();
    bool enabled = IsWindowEnabled(hwnd);
    RECT arrows, field, up, down;
    Layout(hwnd, s, &arrows, &field);
    ArrowRects(arrows, &up, &down);
    COLORREF glyph = !enabled ? GetSysColor(COLOR_GRAYTEXT) : s->v.hasColor ? s->v.color : GetSysColor(COLOR_BTNTEXT);
    for (int i = 0; i < 2; i++) {
        RECT r = i == 0 ? up : down;
        // An arrow looks pressed only while the mouse is over it; dragging off raises it again
        // although held keeps its direction.
        bool pressed = s->held == (i == 0 ? 1 : -1) && s->hot;
        FillRect(dc, &r, br.face);
        zcc::Frame3D(dc, r, pressed);
        if (pressed)
            OffsetRect(&r, 1, 1);
        Triangle(dc, r, i == 0, glyph);
    }
    if (!IsRectEmpty(&field)) {
        FillRect(dc, &field, enabled ? br.window : br.face);
        zcc::Frame3D(dc, field, true);
        char text[64];
        zcc::FormatValue(&s->v, s->v.value, text, sizeof text);
        HGDIOBJ oldFont = SelectObject(dc, zcc::ControlFont(hwnd));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        RECT t = field;
        InflateRect(&t, -3, 0);
        DrawText(dc, text, -1, &t, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        // The font belongs to the parent or is a stock object, so it is only taken out of the dc
        // and not deleted.
        SelectObject(dc, oldFont);
    }
    if (GetFocus() == hwnd) {
        RECT f = IsRectEmpty(&field) ? arrows : field;
        InflateRect(&f, -2, -2);
        DrawFocusRect(dc, &f);
    }
    EndPaint(hwnd, &ps);
}

// One step up (+1) or down (-1), times n; 1001 when the value moved.
void Step(HWND hwnd, Spin *s, int dir, int n)
{
    // At the end of the range the clamp gives back the old value, so nothing is redrawn or sent:
    // at 100 of 100, ten steps of 1 make 110, clamped to 100.
    double next = zcc::ClampValue(&s->v, s->v.value + dir * n * s->v.step);
    if (next == s->v.value)
        return;
    s->v.value = next;
    // The value and the partner's text are both new before the parent hears of the change, so a
    // handler that asks with CCM_GETVALUE gets the new value.
    zcc::ShowInPartner(hwnd, &s->v);
    InvalidateRect(hwnd, NULL, TRUE);
    // The parent's handler runs inside this call and may destroy the spin, which frees the record;
    // keep it last and do not use s after it.
    zcc::Notify(hwnd, CCN_CHANGED);
}

int ArrowAt(HWND hwnd, const Spin *s, LPARAM lParam)
{
    RECT arrows, field, up, down;
    Layout(hwnd, s, &arrows, &field);
    ArrowRects(arrows, &up, &down);
    // With the capture held, the mouse can be left of or above the client area. The casts to short
    // keep the sign; without them -5 would read as 65531.
    POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    if (PtInRect(&up, pt))
        return 1;
    if (PtInRect(&down, pt))
        return -1;
    return 0;
}

void Release(HWND hwnd, Spin *s)
{
    if (!s->held)
        return;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once. That handler tests
    // held, so with the old order CCN_RELEASED would go out twice.
    s->held = 0;
    KillTimer(hwnd, RepeatTimer);
    InvalidateRect(hwnd, NULL, TRUE);
    if (GetCapture() == hwnd)
        ReleaseCapture();
    zcc::Notify(hwnd, CCN_RELEASED);
}

LRESULT CALLBACK SpinProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Spin *s = zcc::Record<Spin>(hwnd);
    // Windows sends some messages before WM_NCCREATE, when no record exists yet, and the record is
    // gone again after WM_NCDESTROY.
    if (!s && msg != WM_NCCREATE)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    LRESULT result;
    if (s && zcc::ValueMessage(hwnd, &s->v, msg, wParam, lParam, &result))
        return result;
    switch (msg) {
    case WM_NCCREATE: {
        s = (Spin *)calloc(1, sizeof(Spin));
        if (!s)
            return FALSE;
        const CREATESTRUCT *cs = (const CREATESTRUCT *)lParam;
        zcc::ParseValueText(&s->v, cs->lpszName);
        DWORD mode = (DWORD)cs->style & 3;
        // Without a style bit the text decides: "0 1 0.25" makes a decimal spin with 2 decimals,
        // "0 10 1" a whole one. A decimal spin whose text has no point still shows one decimal.
        s->v.decimal = mode == CCSS_DECIMAL || (mode == 0 && s->v.decimals > 0);
        if (!s->v.decimal)
            s->v.decimals = 0;
        else if (s->v.decimals == 0)
            s->v.decimals = 1;
        SetWindowLongPtr(hwnd, 0, (LONG_PTR)s);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_CREATE:
        PostMessage(hwnd, zcc::MsgShowPartner, 0, 0);
        return 0;
    case zcc::MsgShowPartner:
        zcc::ShowInPartner(hwnd, &s->v);
        return 0;
    case WM_NCDESTROY:
        // Cleared before the free, so that a later message finds no record instead of a freed one.
        SetWindowLongPtr(hwnd, 0, 0);
        free(s);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        Paint(hwnd, s);
        return 0;
    case WM_ERASEBKGND:
        // Paint fills both arrows and the field, which together cover the client area; erasing
        // first would only flicker.
        return 1;
    case WM_ENABLE:
        // Letting go here also stops the timer, so a spin disabled in mid-press does not go on
        // stepping.
        if (!wParam)
            Release(hwnd, s);
        InvalidateRect(hwnd, NULL, TRUE);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, NULL, TRUE);
        return 0;
    case WM_GETDLGCODE:
        // Without this a dialog would take the arrow keys to move the focus and WM_KEYDOWN would
        // not see them.
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second of two quick presses arrives as a double click; it must step like
    // the first.
    case WM_LBUTTONDBLCLK: {
        if (GetWindowLong(hwnd, GWL_STYLE) & WS_TABSTOP)
            SetFocus(hwnd);
        int dir = ArrowAt(hwnd, s, lParam);
        if (!dir)
            return 0;
        // The hold is set up in full before Step, because Step notifies the parent: if the parent
        // disables the spin there, Release finds the timer and capture to undo.
        s->held = dir;
        s->hot = true;
        SetCapture(hwnd);
        SetTimer(hwnd, RepeatTimer, RepeatFirstMs, NULL);
        InvalidateRect(hwnd, NULL, TRUE);
        Step(hwnd, s, dir, 1);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->held) {
            bool hot = ArrowAt(hwnd, s, lParam) == s->held;
            if (hot != s->hot) {
                s->hot = hot;
                InvalidateRect(hwnd, NULL, TRUE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        Release(hwnd, s);
        return 0;
    case WM_CAPTURECHANGED:
        if ((HWND)lParam != hwnd && s->held) {
            s->held = 0;  // capture taken away: the arrow is let go
            KillTimer(hwnd, RepeatTimer);
            InvalidateRect(hwnd, NULL, TRUE);
            zcc::Notify(hwnd, CCN_RELEASED);
        }
        return 0;
    case WM_TIMER:
        if (wParam == RepeatTimer) {
            // KillTimer does not remove a WM_TIMER already in the queue, so one may still come
            // after the release.
            if (!s->held) {
                KillTimer(hwnd, RepeatTimer);
                return 0;
            }
            // Setting the same id replaces the running timer. It comes before Step so that a
            // release inside the notification has the last word.
            SetTimer(hwnd, RepeatTimer, RepeatNextMs, NULL);
            if (s->hot)
                Step(hwnd, s, s->held, 1);
        }
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_UP: case VK_RIGHT: Step(hwnd, s, 1, 1); break;
        case VK_DOWN: case VK_LEFT: Step(hwnd, s, -1, 1); break;
        case VK_PRIOR: Step(hwnd, s, 1, 10); break;
        case VK_NEXT: Step(hwnd, s, -1, 10); break;
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
        }
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace

namespace zcc {

bool RegisterSpinButton()
{
    WNDCLASS wc = {};
    // CS_GLOBALCLASS lets dialog templates of other modules use the class. The redraw styles
    // repaint everything on a resize, since Layout derives the arrows and field from the client
    // size.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = SpinProc;
    wc.cbWndExtra = sizeof(void *);
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.lpszClassName = CC_SPINBUTTON_CLASS;
    return RegisterClass(&wc) != 0;
}

} // namespace zcc
