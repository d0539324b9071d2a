// "Bitmap Button Class": a push button showing a bitmap resource (named by
// its text, or sent with 1124) or a label. A latching button stays pushed
// after a click (1000) and comes back up on the next (1002); a button
// without style bits releases itself after its 1000; an auto-repeat button
// sends 1003 on the press and again while it is held.
#include "zovcc/zovcc_private.h"

#include <stdlib.h>
#include <string.h>

namespace {

// One timer per button serves both the mouse and the space bar. SetTimer with the same id replaces
// the running one.
const UINT_PTR RepeatTimer = 1;
// The first wait is longer, so a short click on an auto-repeat button sends a single 1003. Held
// for 600 ms it sends at 0, 400, 480 and 560.
const UINT RepeatFirstMs = 400, RepeatNextMs = 80;

// One record per window, allocated zeroed in WM_NCCREATE and freed in WM_NCDESTROY.
struct Button {
    HBITMAP bitmap;
    bool ownBitmap;   // loaded from a resource: deleted with the button
    bool pushed;      // the latched state (BM_GETSTATE)
    bool tracking;    // the left button went down on it and is held
    bool hot;         // while tracking: the mouse is over it
    bool keyDown;     // the space bar is held on it
    HINSTANCE instance;
};

// Decides what a press and a finished click do; worked out from the style each time and not
// stored.
enum Kind { Momentary, Latch, Repeat };

Kind KindOf(HWND hwnd)
{
    // Only the low word holds the class's own styles. A button with just WS_CHILD, WS_VISIBLE and
    // WS_TABSTOP has a low word of 0 and so counts as Momentary.
    DWORD style = (DWORD)GetWindowLong(hwnd, GWL_STYLE) & 0xFFFF;
    if (style & CCBS_AUTOREPEAT)
        return Repeat;
    return style == 0 ? Momentary : Latch;
}

// Frees the bitmap only when the button loaded it; one sent by message stays the sender's to
// delete. Both fields are reset, so a second call does nothing.
void DropBitmap(Button *b)
{
    if (b->bitmap && b->ownBitmap)
        DeleteObject(b->bitmap);
    b->bitmap = NULL;
    b->ownBitmap = false;
}

// The text names a bitmap resource to show; otherwise it is the label.
void TakeText(HWND hwnd, Button *b, const char *text)
{
    DropBitmap(b);
    if (text && *text) {
        HBITMAP bmp = LoadBitmap(b->instance, text);
        if (!bmp && b->instance)
            bmp = LoadBitmap(NULL, text);
        if (bmp) {
            b->bitmap = bmp;
            b->ownBitmap = true;
        }
    }
    // Redrawn even when no bitmap was found, since the label has changed as well.
    InvalidateRect(hwnd, NULL, TRUE);
}

void Paint(HWND hwnd, Button *b)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    const zcc::Brushes &br = zcc::GetBrushes();
    // The three reasons to look pushed are kept apart, so sliding the mouse off a held button
    // lifts it without losing the latched state.
    bool down = b->pushed || (b->tracking && b->hot) || b->keyDown;
    bool enabled = IsWindowEnabled(hwnd);
    FillRect(dc, &rc, br.face);
    FrameRect(dc, &rc, br.dark);
    RECT in = rc;
    InflateRect(&in, -1, -1);
    zcc::Frame3D(dc, in, down);
    int shift = down ? 1 : 0;
    if (b->bitmap) {
        BITMAP bm;
        if (GetObject(b->bitmap, sizeof bm, &bm)) {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, b->bitmap);
            // Centred, and moved one pixel right and down while pushed: a 16-pixel picture in a
            // 40-pixel button starts at x 12, or 13 when down. A picture larger than the button
            // gets a negative origin and is cut by the clip below.
            int x = (rc.right - bm.bmWidth) / 2 + shift, y = (rc.bottom - bm.bmHeight) / 2 + shift;
            // Inside the frame only.
            IntersectClipRect(dc, 3, 3, rc.right - 3, rc.bottom - 3);
            BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            // The bitmap must be out of the memory DC before the DC is deleted, or a later
            // DeleteObject on it would fail.
            SelectObject(mem, old);
            DeleteDC(mem);
            if (!enabled) {
                // Greyed: every other pixel of the picture takes the face colour.
                COLORREF face = GetSysColor(COLOR_BTNFACE);
                // The starting column follows the row's parity: row 0 covers columns 0, 2, 4 and
                // row 1 covers 1, 3, 5, which gives a checkerboard and not stripes.
                for (int yy = 0; yy < bm.bmHeight; yy++)
                    for (int xx = (yy & 1); xx < bm.bmWidth; xx += 2)
                        SetPixel(dc, x + xx, y + yy, face);
            }
            SelectClipRgn(dc, NULL);
        }
    } else {
        char text[256];
        GetWindowText(hwnd, text, sizeof text);
        HGDIOBJ oldFont = SelectObject(dc, zcc::ControlFont(hwnd));
        SetBkMode(dc, TRANSPARENT);
        RECT t = rc;
        OffsetRect(&t, shift, shift);
        // Disabled text is drawn twice, first a light copy one pixel down and right, then the grey
        // text over it. The order gives the engraved look.
        if (!enabled) {
            SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
            RECT t1 = t;
            OffsetRect(&t1, 1, 1);
            DrawText(dc, text, -1, &t1, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        } else {
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        }
        DrawText(dc, text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, oldFont);
    }
    if (GetFocus() == hwnd) {
        RECT f = rc;
        InflateRect(&f, -4, -4);
        DrawFocusRect(dc, &f);
    }
    EndPaint(hwnd, &ps);
}

// A click completed on the button.
void Clicked(HWND hwnd, Button *b)
{
    switch (KindOf(hwnd)) {
    case Repeat:
        break;  // its 1003s went out while it was held
    case Momentary:
        // The parent may destroy the button while handling this, which frees b; hence the IsWindow
        // test before b is touched again.
        zcc::Notify(hwnd, CCN_CLICKED);
        if (IsWindow(hwnd)) {
            b->pushed = false;
            InvalidateRect(hwnd, NULL, TRUE);
        }
        break;
    case Latch:
        // The state flips before the message goes out, so a parent asking BM_GETSTATE in its
        // handler gets the new state. Nothing uses b after Notify.
        b->pushed = !b->pushed;
        InvalidateRect(hwnd, NULL, TRUE);
        zcc::Notify(hwnd, b->pushed ? CCN_CLICKED : CCN_RELEASED);
        break;
    }
}

// Starts a mouse press. The capture brings the button-up here even if the mouse has left the
// button, and the timer is running before the first 1003 is sent.
void Press(HWND hwnd, Button *b)
{
    if (GetWindowLong(hwnd, GWL_STYLE) & WS_TABSTOP)
        SetFocus(hwnd);
    SetCapture(hwnd);
    b->tracking = true;
    b->hot = true;
    InvalidateRect(hwnd, NULL, TRUE);
    if (KindOf(hwnd) == Repeat) {
        SetTimer(hwnd, RepeatTimer, RepeatFirstMs, NULL);
        zcc::Notify(hwnd, CCN_ACTIVATED);
    }
}

// Ends the press without clicking; the button-up handler decides on the click, while a lost
// capture simply cancels it.
void EndTracking(HWND hwnd, Button *b)
{
    b->tracking = false;
    KillTimer(hwnd, RepeatTimer);
    InvalidateRect(hwnd, NULL, TRUE);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Button *b = zcc::Record<Button>(hwnd);
    // Messages can arrive before WM_NCCREATE has stored the record and after WM_NCDESTROY has
    // cleared it; those get default handling.
    if (!b && msg != WM_NCCREATE)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE: {
        b = (Button *)calloc(1, sizeof(Button));
        if (!b)
            return FALSE;
        const CREATESTRUCT *cs = (const CREATESTRUCT *)lParam;
        b->instance = cs->hInstance;
        // Stored before DefWindowProc, so messages sent from inside it already find the record.
        SetWindowLongPtr(hwnd, 0, (LONG_PTR)b);
        LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
        TakeText(hwnd, b, cs->lpszName);
        return r;
    }
    case WM_NCDESTROY:
        DropBitmap(b);
        SetWindowLongPtr(hwnd, 0, 0);
        free(b);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        Paint(hwnd, b);
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the whole client area, so erasing first would only add flicker.
        return 1;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The key-up will go to another window, so the press is dropped without a click. A running
        // repeat timer stops itself at its next tick.
        if (msg == WM_KILLFOCUS)
            b->keyDown = false;
        InvalidateRect(hwnd, NULL, TRUE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_BUTTON;
    case CCM_BUTTON_SETBITMAP:
        // DropBitmap leaves ownBitmap false, so the bitmap taken here is only borrowed and must
        // outlive its use by the button.
        DropBitmap(b);
        b->bitmap = (HBITMAP)lParam;
        InvalidateRect(hwnd, NULL, TRUE);
        return 0;
    case CCM_BUTTON_PUSH:
    case CCM_BUTTON_RELEASE:
        // Sets the latched state without notifying the parent, and redraws only on a real change.
        if (b->pushed != (msg == CCM_BUTTON_PUSH)) {
            b->pushed = msg == CCM_BUTTON_PUSH;
            InvalidateRect(hwnd, NULL, TRUE);
        }
        return 0;
    case CCM_DISABLE:
    case CCM_ENABLE:
        EnableWindow(hwnd, msg == CCM_ENABLE);
        return 0;
    case CCM_BUTTON_SETTEXT: {
        const char *text = (const char *)lParam;
        // Goes straight to DefWindowProc, not through the WM_SETTEXT case, which would load the
        // bitmap a second time.
        DefWindowProc(hwnd, WM_SETTEXT, 0, (LPARAM)(text ? text : ""));
        TakeText(hwnd, b, text);
        return 0;
    }
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
        TakeText(hwnd, b, (const char *)lParam);
        return r;
    }
    case BM_GETSTATE:
        return b->pushed ? BST_PUSHED : 0;
    case WM_LBUTTONDOWN:
        Press(hwnd, b);
        return 0;
    // With CS_DBLCLKS the second press of a quick pair arrives here in place of WM_LBUTTONDOWN.
    // Auto-repeat treats it as a press; for the others tracking stays off, so the following
    // button-up makes no second click.
    case WM_LBUTTONDBLCLK:
        if (KindOf(hwnd) == Repeat)
            Press(hwnd, b);
        else
            zcc::Notify(hwnd, CCN_DOUBLECLICKED);
        return 0;
    case WM_MOUSEMOVE:
        if (b->tracking) {
            RECT rc;
            GetClientRect(hwnd, &rc);
            // The casts keep the sign: under capture, x = -5 arrives as 65531 and must become -5
            // again.
            POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
            bool hot = PtInRect(&rc, pt) != FALSE;
            if (hot != b->hot) {
                b->hot = hot;
                InvalidateRect(hwnd, NULL, TRUE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (b->tracking) {
            bool hot = b->hot;
            // Tracking ends before the capture is released, because ReleaseCapture sends
            // WM_CAPTURECHANGED at once and that case must find nothing to cancel. Clicked comes
            // last, as its message may destroy the button.
            EndTracking(hwnd, b);
            if (GetCapture() == hwnd)
                ReleaseCapture();
            if (hot)
                Clicked(hwnd, b);
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (b->tracking && (HWND)lParam != hwnd)
            EndTracking(hwnd, b);
        return 0;
    case WM_TIMER:
        if (wParam == RepeatTimer) {
            if (!b->tracking && !b->keyDown) {
                KillTimer(hwnd, RepeatTimer);
            } else {
                // Replaces the first long wait with the short one. The timer runs on while the
                // mouse is off the button, but sends nothing until it returns.
                SetTimer(hwnd, RepeatTimer, RepeatNextMs, NULL);
                if (b->keyDown || b->hot)
                    zcc::Notify(hwnd, CCN_ACTIVATED);
            }
        }
        return 0;
    case WM_KEYDOWN:
        // Windows repeats WM_KEYDOWN for a held key; the keyDown test lets only the first through.
        // Space is also ignored during a mouse press.
        if (wParam == VK_SPACE && !b->keyDown && !b->tracking) {
            b->keyDown = true;
            InvalidateRect(hwnd, NULL, TRUE);
            if (KindOf(hwnd) == Repeat) {
                SetTimer(hwnd, RepeatTimer, RepeatFirstMs, NULL);
                zcc::Notify(hwnd, CCN_ACTIVATED);
            }
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && b->keyDown) {
            b->keyDown = false;
            KillTimer(hwnd, RepeatTimer);
            InvalidateRect(hwnd, NULL, TRUE);
            Clicked(hwnd, b);
        }
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace

namespace zcc {

bool RegisterBitmapButton()
{
    WNDCLASS wc = {};
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ButtonProc;
    // Room for the pointer to the Button record, kept at offset 0.
    wc.cbWndExtra = sizeof(void *);
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.lpszClassName = CC_BITMAPBUTTON_CLASS;
    return RegisterClass(&wc) != 0;
}

} // namespace zcc
