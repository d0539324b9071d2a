// The BUTTON class: push and default push buttons, check boxes, radio
// buttons (plain and automatic), three-state boxes, group boxes and
// owner-drawn buttons, in the 3-D look.
#include "user/controls.h"
#include "win32.h"

#include <strings.h>
#include <cstring>
#include <new>

namespace ctl {

namespace {

// Runs one window class whose behaviour depends on the type bits of the window style, read afresh
// when needed rather than stored here. ButtonProc turns mouse and keyboard input into changes of
// the pushed state through SetPushed, and hands a completed press to Click, which updates the
// check by sending BM_SETCHECK to the window before it notifies. Painting works from this state
// and the style alone, so a handler shows a change by invalidating the window.
struct Button {
    HFONT font = nullptr;
    UINT check = BST_UNCHECKED;
    // During a mouse press this follows whether the pointer is inside, so it also decides at
    // release whether the press counts.
    bool pushed = false;
    bool focus = false;
    // A mouse press began here and has not ended; pushed may be false meanwhile, with the pointer
    // dragged off.
    bool tracking = false;
    // Lets a key-up count only when its key-down came here too.
    bool spaceDown = false;
    HANDLE image = nullptr;
};

UINT Type(HWND h)
{
    return (UINT)GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK;
}

bool IsCheck(UINT t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool IsRadio(UINT t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }
// Owner-drawn buttons are not included: Paint hands them to the parent before it asks.
bool IsPush(UINT t) { return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_PUSHBOX || t == BS_USERBUTTON; }

void DrawTextIn(HDC dc, HWND h, RECT rc, UINT flags, bool enabled)
{
    char text[512];
    int n = GetWindowTextA(h, text, sizeof text);
    if (n <= 0)
        return;
    SetBkMode(dc, TRANSPARENT);
    if (!enabled) {
        // Disabled text: etched, a highlight offset under the grey.
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        RECT r2 = rc;
        OffsetRect(&r2, 1, 1);
        DrawText(dc, text, n, &r2, flags);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    DrawText(dc, text, n, &rc, flags);
}

void CheckMark(HDC dc, int x, int y, COLORREF c)
{
    // A 7x7 tick, three pixels thick, as the classic check box draws it.
    static const int pts[7][2] = {{0, 2}, {1, 3}, {2, 4}, {3, 3}, {4, 2}, {5, 1}, {6, 0}};
    // Each point is the top of a three-pixel column: {2, 4} fills rows 4 to 6, so the mark is 7
    // pixels high in all.
    for (auto &p : pts)
        for (int k = 0; k < 3; k++)
            SetPixelV(dc, x + p[0], y + p[1] + k, c);
}

void Paint(HWND h, HDC dc)
{
    Button *b = State<Button>(h);
    UINT type = Type(h);
    DWORD style = (DWORD)GetWindowLongA(h, GWL_STYLE);
    bool enabled = !(style & WS_DISABLED);
    RECT rc;
    GetClientRect(h, &rc);
    // Selected before the types part ways, so an owner drawing the button gets its font too. Both
    // ways out of Paint must put the old font back.
    HGDIOBJ oldFont = SelectObject(dc, DrawFont(b->font));
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis;
        memset(&dis, 0, sizeof dis);
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = (UINT)GetDlgCtrlID(h);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (b->pushed ? ODS_SELECTED : 0) | (b->focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = rc;
        SendMessageA(GetParent(h), WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
        SelectObject(dc, oldFont);
        return;
    }
    if (IsPush(type)) {
        HBRUSH br = ParentBrush(h, dc, WM_CTLCOLORBTN);
        (void)br;
        FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        RECT r = rc;
        // The black frame takes one pixel on each side; the edge, text and focus rectangle are
        // laid out inside what is left.
        if (type == BS_DEFPUSHBUTTON || (b->focus && type != BS_PUSHBOX)) {
            FrameRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
            InflateRect(&r, -1, -1);
        }
        if (b->pushed) {
            FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        } else {
            DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
        }
        // Only the text shifts when pressed; the focus rectangle is still measured from r.
        RECT t = r;
        if (b->pushed)
            OffsetRect(&t, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextIn(dc, h, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE, enabled);
        if (b->focus) {
            RECT f = r;
            InflateRect(&f, -3, -3);
            DrawFocusRect(dc, &f);
        }
    } else if (type == BS_GROUPBOX) {
        HBRUSH br = ParentBrush(h, dc, WM_CTLCOLORSTATIC);
        int lh = LineHeight(b->font);
        RECT frame = rc;
        // With a line height of 16 the frame starts 8 pixels down, so its top edge runs behind the
        // middle of the caption.
        frame.top += lh / 2;
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        char text[256];
        int n = GetWindowTextA(h, text, sizeof text);
        if (n > 0) {
            RECT tr = {rc.left + 8, rc.top, rc.right - 8, rc.top + lh};
            // DT_CALCRECT shrinks this copy to the caption's width, so the fill clears just that
            // stretch of the frame, plus 2 pixels on each side. tr stays whole for the drawing.
            RECT calc = tr;
            DrawText(dc, text, n, &calc, DT_SINGLELINE | DT_CALCRECT);
            calc.left -= 2;
            calc.right += 2;
            calc.top = tr.top;
            calc.bottom = tr.bottom;
            FillRect(dc, &calc, br);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            DrawTextIn(dc, h, tr, DT_LEFT | DT_SINGLELINE | DT_TOP, enabled);
        }
    } else {
        HBRUSH br = ParentBrush(h, dc, WM_CTLCOLORSTATIC);
        FillRect(dc, &rc, br);
        const int box = 13;
        bool leftText = (style & BS_LEFTTEXT) != 0;
        // Centres the box vertically: in a client area 20 high, by is (20 - 13) / 2 = 3 and the
        // box covers rows 3 to 15.
        int by = (rc.top + rc.bottom - box) / 2;
        int bx = leftText ? rc.right - box : rc.left;
        RECT boxRc = {bx, by, bx + box, by + box};
        COLORREF face = GetSysColor(b->pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
        if (IsRadio(type)) {
            HBRUSH fill = CreateSolidBrush(face);
            HGDIOBJ ob = SelectObject(dc, fill);
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
            HGDIOBJ op = SelectObject(dc, pen);
            Ellipse(dc, boxRc.left, boxRc.top, boxRc.right - 1, boxRc.bottom - 1);
            // A pen or brush must be out of the DC before it is deleted, so the old object goes
            // back first.
            SelectObject(dc, op);
            DeleteObject(pen);
            SelectObject(dc, ob);
            DeleteObject(fill);
            if (b->check) {
                HBRUSH dot = CreateSolidBrush(GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
                ob = SelectObject(dc, dot);
                HGDIOBJ np = SelectObject(dc, GetStockObject(NULL_PEN));
                Ellipse(dc, boxRc.left + 4, boxRc.top + 4, boxRc.left + 9, boxRc.top + 9);
                SelectObject(dc, np);
                SelectObject(dc, ob);
                DeleteObject(dot);
            }
        } else {
            HBRUSH fill = CreateSolidBrush(face);
            FillRect(dc, &boxRc, fill);
            DeleteObject(fill);
            RECT e = boxRc;
            DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
            if (b->check == BST_CHECKED)
                CheckMark(dc, boxRc.left + 3, boxRc.top + 3, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
            else if (b->check == BST_INDETERMINATE)
                CheckMark(dc, boxRc.left + 3, boxRc.top + 3, GetSysColor(COLOR_BTNSHADOW));
        }
        RECT tr = rc;
        if (leftText)
            tr.right = bx - 4;
        else
            tr.left = bx + box + 4;
        UINT flags = (style & BS_MULTILINE) ? DT_WORDBREAK | DT_VCENTER : DT_SINGLELINE | DT_VCENTER;
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextIn(dc, h, tr, flags | DT_LEFT, enabled);
        if (b->focus) {
            // The focus rectangle surrounds the text, not the whole row, so the text is measured
            // with the flags it was drawn with. A height of 16 in a client area of 20 gives a top
            // of 1 and a bottom of 19.
            char text[256];
            int n = GetWindowTextA(h, text, sizeof text);
            RECT calc = tr;
            DrawText(dc, text, n, &calc, flags | DT_CALCRECT);
            int th = calc.bottom - calc.top;
            RECT f = {tr.left - 1, (rc.top + rc.bottom - th) / 2 - 1, calc.right + 1, (rc.top + rc.bottom + th) / 2 + 1};
            DrawFocusRect(dc, &f);
        }
    }
    SelectObject(dc, oldFont);
}

// Unchecks the other automatic radio buttons of the group.
void UncheckGroup(HWND h)
{
    HWND parent = GetParent(h);
    if (!parent)
        return;
    HWND start = h;
    // Walks back to the nearest sibling with WS_GROUP, which may be h itself, or to the first
    // sibling when none has it.
    while (!(GetWindowLongA(start, GWL_STYLE) & WS_GROUP)) {
        HWND prev = GetWindow(start, GW_HWNDPREV);
        if (!prev)
            break;
        start = prev;
    }
    // The next WS_GROUP sibling ends the group; the test against start keeps the group's own first
    // window from ending it at once. With A (WS_GROUP), B, C and D (WS_GROUP), a click on C starts
    // at A, unchecks A and B and stops at D.
    for (HWND c = start; c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (c != start && (GetWindowLongA(c, GWL_STYLE) & WS_GROUP))
            break;
        if (c != h && Type(c) == BS_AUTORADIOBUTTON)
            SendMessageA(c, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// Only the automatic types change their own check; for the others the receiver of BN_CLICKED has
// to do it. The check is set before the notification, so a handler that asks for it gets the new
// value. Nothing uses b after Notify, whose receiver may destroy the window.
void Click(HWND h)
{
    Button *b = State<Button>(h);
    switch (Type(h)) {
    case BS_AUTOCHECKBOX:
        SendMessageA(h, BM_SETCHECK, b->check ? BST_UNCHECKED : BST_CHECKED, 0);
        break;
    case BS_AUTO3STATE:
        // Steps through unchecked (0), checked (1) and indeterminate (2); from 2, (2 + 1) % 3
        // leads back to 0.
        SendMessageA(h, BM_SETCHECK, (b->check + 1) % 3, 0);
        break;
    case BS_AUTORADIOBUTTON:
        SendMessageA(h, BM_SETCHECK, BST_CHECKED, 0);
        UncheckGroup(h);
        break;
    }
    Notify(h, BN_CLICKED);
}

void SetPushed(HWND h, bool pushed)
{
    Button *b = State<Button>(h);
    // Repaints on a real change only, so mouse moves that stay on one side of the border cause no
    // painting.
    if (b->pushed != pushed) {
        b->pushed = pushed;
        InvalidateRect(h, NULL, FALSE);
    }
}

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Button *b = State<Button>(h);
    LRESULT life;
    if (Lifetime<Button>(h, msg, wParam, lParam, &life))
        return life;
    // The cases below use b without a test, so a window without state must leave here.
    if (!b)
        return DefWindowProcA(h, msg, wParam, lParam);
    switch (msg) {
    case WM_NCHITTEST:
        // Lets the mouse through to the sibling controls that lie inside the frame.
        if (Type(h) == BS_GROUPBOX)
            return HTTRANSPARENT;
        break;
    case WM_ERASEBKGND:
        // Claims the erase as done without painting, so the background does not flash before Paint
        // draws.
        return 1;
    case WM_PAINT:
        PaintWith(h, Paint);
        return 0;
    case WM_SETFONT:
        b->font = (HFONT)wParam;
        if (LOWORD(lParam))
            InvalidateRect(h, NULL, TRUE);
        return 0;
    case WM_GETFONT:
        return (LRESULT)b->font;
    case WM_GETDLGCODE:
        // The dialog manager reads these codes to find the default push button and to tell radio
        // buttons apart; a group box answers as static so that it is not treated as a button.
        switch (Type(h)) {
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON: case BS_PUSHBOX: case BS_USERBUTTON: case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
        }
    case WM_SETTEXT:
    case WM_ENABLE: {
        // Default handling comes first, so the repaint finds the new text already stored.
        LRESULT r = DefWindowProcA(h, msg, wParam, lParam);
        InvalidateRect(h, NULL, TRUE);
        return r;
    }
    case WM_SETFOCUS:
        b->focus = true;
        InvalidateRect(h, NULL, FALSE);
        if (GetWindowLongA(h, GWL_STYLE) & BS_NOTIFY)
            Notify(h, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        b->focus = false;
        // Losing the focus abandons a press by the space bar: the later key-up finds this clear
        // and makes no click.
        b->spaceDown = false;
        SetPushed(h, false);
        InvalidateRect(h, NULL, FALSE);
        if (GetWindowLongA(h, GWL_STYLE) & BS_NOTIFY)
            Notify(h, BN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDBLCLK: {
        UINT t = Type(h);
        // These buttons report the double click and start no press, so the release that follows
        // does nothing. The rest fall through and take it as a second press, so two fast clicks on
        // a push button or automatic check box both count.
        if (IsRadio(t) || t == BS_OWNERDRAW || (GetWindowLongA(h, GWL_STYLE) & BS_NOTIFY)) {
            Notify(h, BN_DOUBLECLICKED);
            return 0;
        }
    }
    /* fall through */
    case WM_LBUTTONDOWN:
        if (Type(h) == BS_GROUPBOX)
            return 0;
        // Capture keeps moves and the release coming here while the pointer is outside, which lets
        // the user drag off the button to cancel.
        SetCapture(h);
        SetFocus(h);
        b->tracking = true;
        SetPushed(h, true);
        return 0;
    case WM_MOUSEMOVE:
        if (b->tracking) {
            RECT rc;
            GetClientRect(h, &rc);
            POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            SetPushed(h, PtInRect(&rc, p) != 0);
        }
        return 0;
    case WM_LBUTTONUP:
        if (b->tracking) {
            // Saved first because SetPushed clears it. tracking must be cleared before
            // ReleaseCapture, which sends WM_CAPTURECHANGED back to this procedure.
            bool inside = b->pushed;
            b->tracking = false;
            SetPushed(h, false);
            ReleaseCapture();
            if (inside)
                Click(h);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Reached with tracking set when something else takes the capture in mid-press; the press
        // ends without a click.
        if (b->tracking) {
            b->tracking = false;
            SetPushed(h, false);
        }
        return 0;
    case WM_KEYDOWN:
        // Bit 30 of lParam is set when the key was already down, so auto-repeat does not start
        // another press.
        if (wParam == VK_SPACE && !(lParam & 0x40000000)) {
            b->spaceDown = true;
            SetPushed(h, true);
            return 0;
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_SPACE && b->spaceDown) {
            b->spaceDown = false;
            SetPushed(h, false);
            Click(h);
            return 0;
        }
        break;
    case WM_CHAR:
        return 0;
    case BM_CLICK:
        if (IsWindowEnabled(h) && Type(h) != BS_GROUPBOX) {
            if (IsRadio(Type(h)) || IsCheck(Type(h)))
                SetFocus(h);
            Click(h);
        }
        return 0;
    case BM_GETCHECK:
        return IsCheck(Type(h)) || IsRadio(Type(h)) ? b->check : 0;
    case BM_SETCHECK: {
        UINT t = Type(h);
        if (!IsCheck(t) && !IsRadio(t))
            return 0;
        UINT v = (UINT)wParam;
        // Values that the type cannot hold become checked: 2 sent to a BS_AUTOCHECKBOX is stored
        // as 1, and so is 7 sent to a three-state box.
        if (v > BST_INDETERMINATE || (v == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE))
            v = v ? BST_CHECKED : BST_UNCHECKED;
        if (IsRadio(t)) {
            // The checked radio button is where Tab enters its group.
            LONG st = GetWindowLongA(h, GWL_STYLE);
            SetWindowLongA(h, GWL_STYLE, v ? (st | WS_TABSTOP) : (st & ~WS_TABSTOP));
        }
        if (b->check != v) {
            b->check = v;
            InvalidateRect(h, NULL, FALSE);
        }
        return 0;
    }
    case BM_GETSTATE:
        // The check value fits in the two low bits, below BST_PUSHED (4) and BST_FOCUS (8):
        // checked, pressed and focused gives 1 | 4 | 8 = 13.
        return b->check | (b->pushed ? BST_PUSHED : 0) | (b->focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
        SetPushed(h, wParam != 0);
        return 0;
    case BM_SETSTYLE: {
        LONG st = GetWindowLongA(h, GWL_STYLE);
        // Replaces just the low 16 bits, where the BS_ styles are; WS_GROUP, WS_TABSTOP and the
        // other window styles above them are kept.
        SetWindowLongA(h, GWL_STYLE, (st & ~0xFFFF) | (LONG)(wParam & 0xFFFF));
        if (LOWORD(lParam))
            InvalidateRect(h, NULL, TRUE);
        return 0;
    }
    case BM_GETIMAGE:
        return (LRESULT)b->image;
    case BM_SETIMAGE: {
        // The previous handle goes back to the sender; this case deletes neither image.
        HANDLE old = b->image;
        b->image = (HANDLE)lParam;
        InvalidateRect(h, NULL, TRUE);
        return (LRESULT)old;
    }
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

} // namespace

void RegisterButton()
{
    // Without CS_DBLCLKS the system would send no WM_LBUTTONDBLCLK, and BN_DOUBLECLICKED would not
    // be reported.
    RegisterControl("BUTTON", ButtonProc, CS_DBLCLKS, LoadCursorA(NULL, IDC_ARROW));
}

} // namespace ctl
