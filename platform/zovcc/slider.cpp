// "Sliderbar Class": a horizontal track with a thumb over a whole-number
// range. Dragging holds the capture and shows the value in the partner
// edit box as it goes; the change is reported with 1001 when it ends
// (button up, or each key step). The track takes the colour of 1424.
#include "zovcc/zovcc_private.h"

#include <stdlib.h>

namespace {

// One record per window. The range, step, value and colour sit in v, which the zcc value helpers
// work on.
struct Slider {
    zcc::Value v;
    bool dragging;
    // Compared at the end of the drag, so dragging away and back again reports nothing.
    double atPress;  // the value when the drag began
};

// Odd, so the thumb has a true centre pixel with 4 on each side.
const int ThumbWidth = 9;

// The span the thumb's centre runs along.
void Track(HWND hwnd, int *left, int *right)
{
    // A client width of 100 gives 5 to 94; the thumb then covers pixels 1 to 9 at the left end and
    // 90 to 98 at the right, one pixel inside each edge.
    RECT rc;
    GetClientRect(hwnd, &rc);
    *left = ThumbWidth / 2 + 1;
    *right = rc.right - ThumbWidth / 2 - 2;
    // Too narrow for a thumb's travel: the span shrinks to one point, which ValueAt tests for
    // before dividing.
    if (*right < *left)
        *right = *left;
}

int ThumbX(HWND hwnd, const Slider *s)
{
    int left, right;
    Track(hwnd, &left, &right);
    double span = s->v.max - s->v.min;
    if (span <= 0)
        return left;
    // Rounded to the nearest pixel. On the track 5 to 94 with range 0 to 10, value 3 gives 3 x 89
    // / 10 = 26.7, so 27, and the centre is at 32.
    return left + (int)((s->v.value - s->v.min) * (right - left) / span + 0.5);
}

// The reverse of ThumbX: on that same track, x = 32 gives about 3.03, which a step of 1 rounds to
// 3.
double ValueAt(HWND hwnd, const Slider *s, int x)
{
    int left, right;
    Track(hwnd, &left, &right);
    if (right == left)
        return s->v.min;
    double raw = s->v.min + (double)(x - left) * (s->v.max - s->v.min) / (right - left);
    // Onto the step grid from the minimum.
    double steps = (raw - s->v.min) / s->v.step;
    // The cast drops the fraction, so half a step is added away from zero first. Positions left of
    // the track give negative steps, which the clamp then deals with.
    return zcc::ClampValue(&s->v, s->v.min + (double)(long)(steps + (steps < 0 ? -0.5 : 0.5)) * s->v.step);
}

void Paint(HWND hwnd, Slider *s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const zcc::Brushes &br = zcc::GetBrushes();
    RECT rc;
    GetClientRect(hwnd, &rc);
    bool enabled = IsWindowEnabled(hwnd);
    FillRect(dc, &rc, br.face);
    int left, right;
    Track(hwnd, &left, &right);
    int mid = rc.bottom / 2;
    // A coloured track is taller to show its colour: 24 pixels of height give a half of 6, while
    // the plain track keeps 3.
    int half = s->v.hasColor ? (rc.bottom / 4 < 3 ? 3 : rc.bottom / 4) : 3;
    // Reaches half a thumb beyond the centre's span at both ends, so the thumb stays over the
    // track at its limits.
    RECT track = {left - ThumbWidth / 2, mid - half, right + ThumbWidth / 2 + 1, mid + half};
    zcc::Frame3D(dc, track, true);
    RECT inner = track;
    InflateRect(&inner, -2, -2);
    if (s->v.hasColor && enabled) {
        // Made for this one fill, so it has to be deleted again here.
        HBRUSH c = CreateSolidBrush(s->v.color);
        FillRect(dc, &inner, c);
        DeleteObject(c);
    } else {
        FillRect(dc, &inner, enabled ? br.window : br.face);
    }
    int x = ThumbX(hwnd, s);
    RECT thumb = {x - ThumbWidth / 2, 1, x - ThumbWidth / 2 + ThumbWidth, rc.bottom - 1};
    FillRect(dc, &thumb, br.face);
    FrameRect(dc, &thumb, br.dark);
    RECT tin = thumb;
    InflateRect(&tin, -1, -1);
    zcc::Frame3D(dc, tin, false);
    if (!enabled) {
        RECT line = {x, 4, x + 1, rc.bottom - 4};
        FillRect(dc, &line, br.shadow);
    }
    if (GetFocus() == hwnd) {
        RECT f = rc;
        DrawFocusRect(dc, &f);
    }
    EndPaint(hwnd, &ps);
}

// Moves to value; true when it moved.
bool MoveTo(HWND hwnd, Slider *s, double value)
{
    value = zcc::ClampValue(&s->v, value);
    // An unchanged value skips the partner and the redraw. MoveTo itself never notifies; the
    // callers decide when to report.
    if (value == s->v.value)
        return false;
    s->v.value = value;
    zcc::ShowInPartner(hwnd, &s->v);
    InvalidateRect(hwnd, NULL, TRUE);
    return true;
}

void EndDrag(HWND hwnd, Slider *s)
{
    if (!s->dragging)
        return;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight away; otherwise that
    // case would report the same change a second time.
    s->dragging = false;
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (s->v.value != s->atPress)
        zcc::Notify(hwnd, CCN_CHANGED);
}

LRESULT CALLBACK SliderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Slider *s = zcc::Record<Slider>(hwnd);
    if (!s && msg != WM_NCCREATE)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    LRESULT result;
    // The three spin messages are held back from the shared handler, so a slider cannot be
    // switched to decimals through them.
    if (s && msg != CCM_SPIN_WHOLE && msg != CCM_SPIN_DECIMAL && msg != CCM_SPIN_DECIMALS &&
        zcc::ValueMessage(hwnd, &s->v, msg, wParam, lParam, &result))
        return result;
    switch (msg) {
    case WM_NCCREATE: {
        s = (Slider *)calloc(1, sizeof(Slider));
        if (!s)
            return FALSE;
        const CREATESTRUCT *cs = (const CREATESTRUCT *)lParam;
        zcc::ParseValueText(&s->v, cs->lpszName);
        // Set after the text is parsed and before the clamp, so the clamp already sees a
        // whole-number slider. The value starts at the minimum.
        s->v.decimal = false;
        s->v.decimals = 0;
        s->v.min = zcc::ClampValue(&s->v, s->v.min);
        s->v.value = s->v.min;
        SetWindowLongPtr(hwnd, 0, (LONG_PTR)s);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_CREATE:
        // Posted, not done at once: a dialog creates its controls one after another, and the
        // partner may not exist yet.
        PostMessage(hwnd, zcc::MsgShowPartner, 0, 0);
        return 0;
    case zcc::MsgShowPartner:
        zcc::ShowInPartner(hwnd, &s->v);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtr(hwnd, 0, 0);
        free(s);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        Paint(hwnd, s);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_ENABLE:
        // Disabling during a drag ends it and reports the value reached so far.
        if (!wParam)
            EndDrag(hwnd, s);
        InvalidateRect(hwnd, NULL, TRUE);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, NULL, TRUE);
        return 0;
    case WM_GETDLGCODE:
        // Without this a dialog would use the arrow keys to move between its controls.
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        s->dragging = true;
        // Taken before MoveTo, because the press itself already moves the thumb to the mouse.
        s->atPress = s->v.value;
        SetCapture(hwnd);
        MoveTo(hwnd, s, ValueAt(hwnd, s, (short)LOWORD(lParam)));
        return 0;
    case WM_MOUSEMOVE:
        if (s->dragging)
            MoveTo(hwnd, s, ValueAt(hwnd, s, (short)LOWORD(lParam)));
        return 0;
    case WM_LBUTTONUP:
        EndDrag(hwnd, s);
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the capture: the drag ends as in EndDrag, keeping the value, but
        // with no capture left to release.
        if ((HWND)lParam != hwnd && s->dragging) {
            s->dragging = false;
            if (s->v.value != s->atPress)
                zcc::Notify(hwnd, CCN_CHANGED);
        }
        return 0;
    case WM_KEYDOWN: {
        if (s->dragging)
            return 0;
        // A tenth of the range, but at least one step: 0 to 100 pages by 10, while 0 to 5 with
        // step 1 would give 0.5 and pages by 1.
        double page = (s->v.max - s->v.min) / 10;
        if (page < s->v.step)
            page = s->v.step;
        double to;
        switch (wParam) {
        case VK_RIGHT: case VK_UP: to = s->v.value + s->v.step; break;
        case VK_LEFT: case VK_DOWN: to = s->v.value - s->v.step; break;
        case VK_PRIOR: to = s->v.value + page; break;
        case VK_NEXT: to = s->v.value - page; break;
        case VK_HOME: to = s->v.min; break;
        case VK_END: to = s->v.max; break;
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
        }
        // At the end of the range MoveTo returns false, so a key held there sends no further
        // messages.
        if (MoveTo(hwnd, s, to))
            zcc::Notify(hwnd, CCN_CHANGED);
        return 0;
    }
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace

namespace zcc {

bool RegisterSliderbar()
{
    WNDCLASS wc = {};
    // Without CS_DBLCLKS a quick second press arrives as an ordinary WM_LBUTTONDOWN and starts a
    // new drag.
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = SliderProc;
    wc.cbWndExtra = sizeof(void *);
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.lpszClassName = CC_SLIDERBAR_CLASS;
    return RegisterClass(&wc) != 0;
}

} // namespace zcc
