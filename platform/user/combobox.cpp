// The COMBOBOX class: drop-down lists, drop-downs with an edit field and
// simple combo boxes, owner-drawn fixed items, the CB_ messages and the
// CBN_ notifications. The dropped list is a pop-up window of the class
// "ComboLBox" that the combo box paints and tracks itself.
#include "user/controls.h"
#include "win32.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace ctl {

namespace {

// WM_COMMAND recognises the edit by its window handle, not by this number.
const int kEditId = 1001;

using Entry = ListItem;

// One of these belongs to each combo box. It is created in WM_NCCREATE, kept in the window's extra
// bytes at offset 0 and deleted in WM_NCDESTROY.
struct Combo {
    HFONT font = nullptr;
    std::vector<Entry> items;
    // The chosen item, or -1 for none. While the list is down the keys and mouse move hot instead,
    // and CloseUp copies hot here only when the choice is accepted.
    int cur = -1;
    int hot = -1;          // item under the mouse while dropped
    // The first item shown in the dropped list, set by DropDown so that the current item is in
    // view.
    int top = 0;
    int itemHeight = 0;
    int fieldHeight = 0;
    int droppedHeight = 0; // the list's height from the creation size
    bool focus = false;
    // Null for CBS_DROPDOWNLIST, which paints its own field. The other two kinds have an edit
    // child.
    HWND edit = nullptr;
    HWND list = nullptr;   // while dropped
    // Set by the press that opens the list, so that dragging to an item and letting go there
    // chooses it.
    bool tracking = false;
    bool extendedUI = false;
};

DWORD Style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }
// The low two style bits hold the kind as a number, not as flags: CBS_SIMPLE is 1, CBS_DROPDOWN 2
// and CBS_DROPDOWNLIST 3. Compare the result; do not test single bits.
UINT Kind(HWND h) { return Style(h) & 3; }
bool OwnerDraw(HWND h) { return (Style(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
// An owner-drawn box without CBS_HASSTRINGS stores only a data value for each item, which changes
// how Insert and CB_GETLBTEXT treat lParam.
bool HasStrings(HWND h) { return !OwnerDraw(h) || (Style(h) & CBS_HASSTRINGS); }

int ButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

// Draws one item, either in the field or as a row of the list. An index of -1 is allowed and
// stands for an empty field: the owner then gets itemID 0xFFFFFFFF with data 0, and the built-in
// drawing leaves out the text. The caller selects the font.
void DrawItem(HWND h, Combo *c, HDC dc, int i, RECT r, bool selected, bool field)
{
    if (OwnerDraw(h)) {
        DRAWITEMSTRUCT dis;
        memset(&dis, 0, sizeof dis);
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = (UINT)GetDlgCtrlID(h);
        dis.itemID = (UINT)i;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (selected ? ODS_SELECTED : 0) | (field ? ODS_COMBOBOXEDIT : 0) | (field && c->focus ? ODS_FOCUS : 0) |
                        ((Style(h) & WS_DISABLED) ? ODS_DISABLED : 0);
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = i >= 0 && i < (int)c->items.size() ? c->items[i].data : 0;
        SendMessageA(GetParent(h), WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
        return;
    }
    COLORREF old = GetTextColor(dc);
    if (selected) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (Style(h) & WS_DISABLED) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    if (i >= 0 && i < (int)c->items.size()) {
        RECT t = r;
        t.left += 2;
        DrawText(dc, c->items[i].text.c_str(), (int)c->items[i].text.size(), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    SetTextColor(dc, old);
}

void PaintField(HWND h, HDC dc)
{
    Combo *c = State<Combo>(h);
    RECT rc;
    GetClientRect(h, &rc);
    RECT field = {0, 0, rc.right, c->fieldHeight};
    HBRUSH parentBr = ParentBrush(h, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &rc, parentBr);
    HBRUSH br = ParentBrush(h, dc, WM_CTLCOLOREDIT);
    RECT inner = field;
    FillRect(dc, &inner, br);
    DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT);
    InflateRect(&inner, -2, -2);
    if (Kind(h) != CBS_SIMPLE) {
        RECT b = {inner.right - ButtonWidth(), inner.top, inner.right, inner.bottom};
        FillRect(dc, &b, GetSysColorBrush(COLOR_BTNFACE));
        RECT e = b;
        if (c->list)
            FrameRect(dc, &e, GetSysColorBrush(COLOR_BTNSHADOW));
        else
            DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
        // The arrow: a small triangle pointing down.
        int cx = (b.left + b.right) / 2 + (c->list ? 1 : 0), cy = (b.top + b.bottom) / 2 - 1 + (c->list ? 1 : 0);
        COLORREF ac = GetSysColor((Style(h) & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
        // Four rows of 7, 5, 3 and 1 pixels, each one pixel shorter at both ends than the row
        // above.
        for (int k = 0; k < 4; k++)
            for (int x = cx - 3 + k; x <= cx + 3 - k; x++)
                SetPixelV(dc, x, cy + k, ac);
        // What remains of inner is the text area, so the item below cannot run under the button.
        inner.right = b.left;
    }
    // The other kinds show their text in the edit child, which covers this area. While the list is
    // down the highlight and focus frame are left off here, as the list marks the hot item
    // instead.
    if (Kind(h) == CBS_DROPDOWNLIST) {
        HGDIOBJ old = SelectObject(dc, DrawFont(c->font));
        SetBkMode(dc, TRANSPARENT);
        RECT item = inner;
        InflateRect(&item, -1, -1);
        DrawItem(h, c, dc, c->cur, item, c->focus && !c->list, true);
        if (c->focus && !c->list)
            DrawFocusRect(dc, &item);
        SelectObject(dc, old);
    }
}

// Two windows take part: h is the combo box that owns the items and scroll position, list is the
// pop-up that is measured and painted.
void PaintList(HWND h, HWND list, HDC dc)
{
    Combo *c = State<Combo>(h);
    RECT rc;
    GetClientRect(list, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ old = SelectObject(dc, DrawFont(c->font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    for (int i = c->top; i < (int)c->items.size(); i++) {
        RECT r = {0, (i - c->top) * c->itemHeight, rc.right, (i - c->top + 1) * c->itemHeight};
        if (r.top >= rc.bottom)
            break;
        DrawItem(h, c, dc, i, r, i == c->hot, false);
    }
    SelectObject(dc, old);
}

LRESULT CALLBACK ListWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // DropDown stores the combo box's handle here only after the window is created, so it is still
    // zero for messages sent during creation.
    HWND combo = (HWND)GetWindowLongPtrA(h, 0);
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (combo && IsWindow(combo))
            PaintList(combo, h, dc);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_MOUSEACTIVATE:
        // The list must not become active, or the combo box would lose the focus and close it.
        // Mouse input goes to the combo box, which holds the capture while the list is down.
        return MA_NOACTIVATE;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

void SetText(HWND h, Combo *c)
{
    (void)h;
    if (c->edit)
        SetWindowTextA(c->edit, c->cur >= 0 && c->cur < (int)c->items.size() ? c->items[c->cur].text.c_str() : "");
}

// Ends the dropped state by accepting the hot item or by cancelling. It does nothing when no list
// is down, so callers need not check first.
void CloseUp(HWND h, Combo *c, bool accept)
{
    if (!c->list)
        return;
    HWND list = c->list;
    // The handle is cleared before the window goes and the capture is released. ReleaseCapture
    // sends WM_CAPTURECHANGED, whose handler would otherwise call back in here and cancel the
    // choice being accepted.
    c->list = nullptr;
    DestroyWindow(list);
    if (GetCapture() == h)
        ReleaseCapture();
    // This has to be worked out before cur is overwritten. Accepting the item that was already
    // current sends no CBN_SELCHANGE.
    bool changed = accept && c->hot >= 0 && c->hot != c->cur;
    if (accept && c->hot >= 0) {
        c->cur = c->hot;
        SetText(h, c);
    }
    InvalidateRect(h, NULL, FALSE);
    // The notifications come after cur and the edit text are updated, so a parent that asks for
    // the selection in its handler gets the new one.
    Notify(h, CBN_CLOSEUP);
    if (changed)
        Notify(h, CBN_SELCHANGE);
    Notify(h, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
}

void DropDown(HWND h, Combo *c)
{
    if (c->list || Kind(h) == CBS_SIMPLE)
        return;
    // The parent hears of this before the items are counted, so it can fill the list in reply and
    // still get a list of the right height.
    Notify(h, CBN_DROPDOWN);
    RECT wr;
    GetWindowRect(h, &wr);
    int n = std::max(1, (int)c->items.size());
    // The list is as tall as its items, up to the creation height less the field, plus 2 for the
    // border. With rows of 16, a field of 22 and a creation height of 120, three items give 48 + 2
    // = 50 and ten give 98 + 2 = 100.
    int height = std::min(n * c->itemHeight, std::max(c->itemHeight, c->droppedHeight - c->fieldHeight)) + 2;
    int y = wr.top + c->fieldHeight;
    // A list that would run off the bottom of the screen opens above the field instead.
    if (y + height > GetSystemMetrics(SM_CYSCREEN))
        y = wr.top - height;
    c->hot = c->cur;
    c->top = 0;
    // Only whole rows count. In a list 100 high with rows of 16 that is 98 / 16 = 6, so with item
    // 8 current, top becomes 8 - 6 + 1 = 3 and the item is the last full row.
    int vis = std::max(1, (height - 2) / std::max(1, c->itemHeight));
    if (c->cur >= vis)
        c->top = c->cur - vis + 1;
    HWND list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "ComboLBox", "", WS_POPUP | WS_BORDER, wr.left, y,
                                wr.right - wr.left, height, h, NULL, NULL, NULL);
    if (!list)
        return;
    // The link has to be in place before the window is shown, because UpdateWindow paints it at
    // once and ListWndProc needs the combo box for that.
    SetWindowLongPtrA(list, 0, (LONG_PTR)h);
    c->list = list;
    ShowWindow(list, SW_SHOWNA);
    UpdateWindow(list);
    // With the capture here, clicks anywhere reach ComboProc, so a press outside the list can
    // close it.
    SetCapture(h);
    InvalidateRect(h, NULL, FALSE);
}

// Takes a screen point and gives the item under it, -2 outside the list, or -1 for a spot with no
// item or when no list is down. Callers treat both negative values alike.
int ListItemAt(Combo *c, POINT screen)
{
    if (!c->list)
        return -1;
    RECT lr;
    GetWindowRect(c->list, &lr);
    if (!PtInRect(&lr, screen))
        return -2;
    // The 1 taken off is the top border. With top 3 and rows of 16, a point 40 below the window's
    // top gives 3 + 39 / 16 = 5.
    int i = c->top + (screen.y - lr.top - 1) / std::max(1, c->itemHeight);
    return i >= 0 && i < (int)c->items.size() ? i : -1;
}

void SelectKey(HWND h, Combo *c, int to)
{
    int n = (int)c->items.size();
    if (n == 0)
        return;
    // Clamping lets callers pass one step beyond either end. With nothing selected, Up asks for -2
    // and lands on item 0.
    to = std::max(0, std::min(to, n - 1));
    // While the list is down a key only moves the highlight. cur stays put and the parent is told
    // nothing until CloseUp accepts.
    if (c->list) {
        c->hot = to;
        InvalidateRect(c->list, NULL, FALSE);
        return;
    }
    if (to != c->cur) {
        c->cur = to;
        SetText(h, c);
        InvalidateRect(h, NULL, FALSE);
        Notify(h, CBN_SELCHANGE);
    }
}

int Insert(HWND h, Combo *c, int at, LPARAM lParam)
{
    at = InsertItem(c->items, at, lParam, HasStrings(h), (Style(h) & CBS_SORT) != 0);
    // An item put at or before the current one pushes it down, so the index follows: with cur 2,
    // an insertion at 1 makes it 3 and the same item stays selected.
    if (c->cur >= at)
        c->cur++;
    return at;
}

int Find(Combo *c, int after, LPCSTR s, bool exact)
{
    return FindItem(c->items, after, s, exact);
}

// Works out the row and field heights and fits the window and edit child to them. It runs at
// creation and whenever the font changes.
void Layout(HWND h, Combo *c)
{
    c->itemHeight = LineHeight(c->font);
    if (OwnerDraw(h)) {
        MEASUREITEMSTRUCT mis;
        memset(&mis, 0, sizeof mis);
        mis.CtlType = ODT_COMBOBOX;
        mis.CtlID = (UINT)GetDlgCtrlID(h);
        mis.itemID = 0;
        mis.itemHeight = (UINT)c->itemHeight;
        SendMessageA(GetParent(h), WM_MEASUREITEM, mis.CtlID, (LPARAM)&mis);
        // The owner is offered the font's line height as a starting value, and an answer of zero
        // keeps it.
        if (mis.itemHeight > 0)
            c->itemHeight = (int)mis.itemHeight;
    }
    c->fieldHeight = c->itemHeight + 6;
    RECT wr;
    GetWindowRect(h, &wr);
    // Except for the simple kind, the window is cut down to its field, since the height given at
    // creation is meant for the dropped list. That height stays in droppedHeight.
    if (Kind(h) != CBS_SIMPLE && wr.bottom - wr.top != c->fieldHeight)
        SetWindowPos(h, NULL, 0, 0, wr.right - wr.left, c->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (c->edit) {
        RECT rc;
        GetClientRect(h, &rc);
        // The 3-pixel margin on each side matches the 6 added to fieldHeight, so the edit is
        // exactly one item high. Where there is a button, its width is kept free.
        MoveWindow(c->edit, 3, 3, rc.right - 6 - (Kind(h) == CBS_SIMPLE ? 0 : ButtonWidth()), c->fieldHeight - 6, TRUE);
    }
}

LRESULT CALLBACK ComboProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Combo *c = State<Combo>(h);
    // Messages can arrive before WM_NCCREATE has made the state and after WM_NCDESTROY has removed
    // it. They get the default handling.
    if (!c && msg != WM_NCCREATE)
        return DefWindowProcA(h, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE:
        c = new (std::nothrow) Combo;
        if (!c)
            return FALSE;
        SetWindowLongPtrA(h, 0, (LONG_PTR)c);
        // This has to be saved now, because Layout shrinks the window in WM_CREATE and the
        // requested height is then gone.
        c->droppedHeight = ((LPCREATESTRUCT)lParam)->cy;
        // Scroll-bar styles belong to the dropped list, not to the field.
        SetWindowLongA(h, GWL_STYLE, GetWindowLongA(h, GWL_STYLE) & ~(WS_VSCROLL | WS_HSCROLL));
        return DefWindowProcA(h, msg, wParam, lParam);
    case WM_CREATE:
        if (Kind(h) != CBS_DROPDOWNLIST) {
            // The 10 by 10 size is only a start; the Layout call below puts the edit in its place.
            c->edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 10, 10, h,
                                      (HMENU)(UINT_PTR)kEditId, NULL, NULL);
        }
        Layout(h, c);
        return 0;
    case WM_NCDESTROY:
        if (c->list)
            DestroyWindow(c->list);
        // The pointer is cleared before the delete, so any message that still arrives finds no
        // state and falls to the default at the top.
        SetWindowLongPtrA(h, 0, 0);
        delete c;
        return DefWindowProcA(h, msg, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintWith(h, PaintField);
        return 0;
    case WM_SETFONT:
        c->font = (HFONT)wParam;
        if (c->edit)
            SendMessageA(c->edit, WM_SETFONT, wParam, lParam);
        Layout(h, c);
        if (LOWORD(lParam))
            InvalidateRect(h, NULL, TRUE);
        return 0;
    case WM_GETFONT:
        return (LRESULT)c->font;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        LPMSG m = (LPMSG)lParam;
        // While the list is down, Enter and Escape must close it. Asking for the message keeps a
        // dialog from taking them for its default and cancel buttons.
        if (c->list && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETFOCUS:
        if (c->edit) {
            // Moving the focus on to the edit sends this window a WM_KILLFOCUS that names the
            // edit, and that handler ignores it. Otherwise the parent would hear of a lost focus
            // just before the gained one.
            SetFocus(c->edit);
            SendMessageA(c->edit, EM_SETSEL, 0, -1);
        }
        c->focus = true;
        InvalidateRect(h, NULL, FALSE);
        Notify(h, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS: {
        HWND to = (HWND)wParam;
        if (to && to == c->edit)
            return 0;
        CloseUp(h, c, false);
        c->focus = false;
        InvalidateRect(h, NULL, FALSE);
        Notify(h, CBN_KILLFOCUS);
        return 0;
    }
    case WM_COMMAND:
        // The second test matters when there is no edit: a command with a zero lParam would equal
        // the null handle. The edit's notifications are passed on to the parent under their CBN_
        // names.
        if ((HWND)lParam == c->edit && c->edit) {
            if (HIWORD(wParam) == EN_CHANGE)
                Notify(h, CBN_EDITCHANGE);
            else if (HIWORD(wParam) == EN_UPDATE)
                Notify(h, CBN_EDITUPDATE);
            else if (HIWORD(wParam) == EN_KILLFOCUS && GetFocus() != h) {
                c->focus = false;
                Notify(h, CBN_KILLFOCUS);
            }
        }
        return 0;
    case WM_ENABLE:
        if (c->edit)
            EnableWindow(c->edit, wParam != 0);
        InvalidateRect(h, NULL, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // With the list down the click settles it: on an item it accepts, anywhere else it
        // cancels. The point is converted first because the capture delivers it relative to the
        // combo box.
        if (c->list) {
            POINT s = p;
            ClientToScreen(h, &s);
            int i = ListItemAt(c, s);
            if (i >= 0) {
                c->hot = i;
                CloseUp(h, c, true);
            } else {
                CloseUp(h, c, false);
            }
            return 0;
        }
        SetFocus(h);
        RECT rc;
        GetClientRect(h, &rc);
        // A drop-down list opens from anywhere in its field, a drop-down only from its button,
        // where the extra 2 is the sunken edge.
        if (Kind(h) == CBS_DROPDOWNLIST || (Kind(h) == CBS_DROPDOWN && p.x >= rc.right - ButtonWidth() - 2)) {
            DropDown(h, c);
            c->tracking = true;
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (c->list) {
            POINT s = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(h, &s);
            int i = ListItemAt(c, s);
            // A pointer that leaves the list keeps the last hot item, and the list is repainted
            // only when the item changes.
            if (i >= 0 && i != c->hot) {
                c->hot = i;
                InvalidateRect(c->list, NULL, FALSE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        // A release over an item ends a press-and-drag choice. After a plain click on the field
        // the release is outside the list, so the list stays open and the next press decides.
        if (c->list && c->tracking) {
            c->tracking = false;
            POINT s = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(h, &s);
            int i = ListItemAt(c, s);
            if (i >= 0) {
                c->hot = i;
                CloseUp(h, c, true);
            }
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Another window has taken the mouse, so the choice is cancelled. When CloseUp itself
        // releases the capture, list is already null and this does nothing.
        if (c->list && (HWND)lParam != h)
            CloseUp(h, c, false);
        return 0;
    case WM_KEYDOWN: {
        // Steps count from the highlight while the list is down and from the selection otherwise.
        // With neither set the base is -1, so Down goes to item 0.
        int base = c->list ? c->hot : c->cur;
        switch (wParam) {
        case VK_F4:
            c->list ? CloseUp(h, c, true) : DropDown(h, c);
            return 0;
        case VK_UP: case VK_LEFT: SelectKey(h, c, base - 1); return 0;
        case VK_DOWN: case VK_RIGHT:
            if (GetKeyState(VK_MENU) < 0 && !c->list) {
                DropDown(h, c);
                return 0;
            }
            SelectKey(h, c, base + 1);
            return 0;
        case VK_HOME: SelectKey(h, c, 0); return 0;
        case VK_END: SelectKey(h, c, (int)c->items.size() - 1); return 0;
        case VK_RETURN: CloseUp(h, c, true); return 0;
        case VK_ESCAPE: CloseUp(h, c, false); return 0;
        }
        return 0;
    }
    case WM_SYSKEYDOWN:
        // With Alt held, the arrow keys arrive as system keys and open the list or accept from it.
        // Other system keys go on to the default handling, which menus depend on.
        if ((wParam == VK_DOWN || wParam == VK_UP) && Kind(h) != CBS_SIMPLE) {
            c->list ? CloseUp(h, c, true) : DropDown(h, c);
            return 0;
        }
        break;
    case WM_CHAR: {
        if (Kind(h) != CBS_DROPDOWNLIST)
            return 0;
        char s[2] = {(char)wParam, 0};
        // The typed character becomes a one-letter prefix, and the search is given the current or
        // hot item as its starting point.
        int i = Find(c, c->list ? c->hot : c->cur, s, false);
        if (i >= 0)
            SelectKey(h, c, i);
        return 0;
    }
    case WM_SETTEXT:
        if (c->edit)
            return SendMessageA(c->edit, WM_SETTEXT, wParam, lParam);
        break;
    case WM_GETTEXT:
        if (c->edit)
            return SendMessageA(c->edit, WM_GETTEXT, wParam, lParam);
        if (wParam > 0 && lParam) {
            std::string t = c->cur >= 0 ? c->items[c->cur].text : std::string();
            // One byte is kept for the NUL: a buffer of 5 takes "Hell" from "Hello", and the count
            // returned leaves the NUL out.
            size_t n = std::min(t.size(), (size_t)wParam - 1);
            memcpy((char *)lParam, t.data(), n);
            ((char *)lParam)[n] = 0;
            return (LRESULT)n;
        }
        return 0;
    case WM_GETTEXTLENGTH:
        if (c->edit)
            return SendMessageA(c->edit, WM_GETTEXTLENGTH, 0, 0);
        return c->cur >= 0 ? (LRESULT)c->items[c->cur].text.size() : 0;
    case CB_ADDSTRING:
        return Insert(h, c, -1, lParam);
    case CB_INSERTSTRING:
        return Insert(h, c, (int)wParam == -1 ? (int)c->items.size() : (int)wParam, lParam);
    case CB_DELETESTRING: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)c->items.size())
            return CB_ERR;
        c->items.erase(c->items.begin() + i);
        // Deleting the current item leaves nothing selected. Deleting an earlier one moves the
        // index down, so with cur 3 and item 1 removed it becomes 2.
        if (c->cur == i)
            c->cur = -1;
        else if (c->cur > i)
            c->cur--;
        InvalidateRect(h, NULL, FALSE);
        return (LRESULT)c->items.size();
    }
    case CB_RESETCONTENT:
        c->items.clear();
        c->cur = -1;
        SetText(h, c);
        InvalidateRect(h, NULL, FALSE);
        return CB_OKAY;
    case CB_GETCOUNT:
        return (LRESULT)c->items.size();
    case CB_GETCURSEL:
        return c->cur;
    case CB_SETCURSEL:
        // Any index out of range, -1 included, clears the selection and returns CB_ERR, so that
        // answer is normal when a program clears it on purpose. No CBN_SELCHANGE is sent for a
        // selection made by message.
        if ((int)wParam < 0 || (int)wParam >= (int)c->items.size()) {
            c->cur = -1;
            SetText(h, c);
            InvalidateRect(h, NULL, FALSE);
            return CB_ERR;
        }
        c->cur = (int)wParam;
        SetText(h, c);
        InvalidateRect(h, NULL, FALSE);
        return c->cur;
    case CB_GETLBTEXT: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)c->items.size() || !lParam)
            return CB_ERR;
        // Without strings the caller receives the item's data value, so its buffer must hold a
        // ULONG_PTR. With strings it must hold the length from CB_GETLBTEXTLEN and a NUL.
        if (!HasStrings(h)) {
            *(ULONG_PTR *)lParam = c->items[i].data;
            return sizeof(ULONG_PTR);
        }
        strcpy((char *)lParam, c->items[i].text.c_str());
        return (LRESULT)c->items[i].text.size();
    }
    case CB_GETLBTEXTLEN: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)c->items.size())
            return CB_ERR;
        return (LRESULT)c->items[i].text.size();
    }
    case CB_GETITEMDATA: {
        int i = (int)wParam;
        return i >= 0 && i < (int)c->items.size() ? (LRESULT)c->items[i].data : CB_ERR;
    }
    case CB_SETITEMDATA: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)c->items.size())
            return CB_ERR;
        c->items[i].data = (ULONG_PTR)lParam;
        return CB_OKAY;
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return Find(c, (int)wParam, (LPCSTR)lParam, msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        int i = Find(c, (int)wParam, (LPCSTR)lParam, false);
        if (i >= 0) {
            c->cur = i;
            SetText(h, c);
            InvalidateRect(h, NULL, FALSE);
        }
        return i;
    }
    case CB_SHOWDROPDOWN:
        wParam ? DropDown(h, c) : CloseUp(h, c, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return c->list != nullptr;
    case CB_GETDROPPEDCONTROLRECT:
        if (lParam) {
            RECT *r = (RECT *)lParam;
            GetWindowRect(h, r);
            // This is the rectangle as it would be with the list down: the window's own, stretched
            // to the creation height, whether or not the list is open.
            r->bottom = r->top + std::max(c->droppedHeight, c->fieldHeight);
        }
        return CB_OKAY;
    case CB_GETITEMHEIGHT:
        // Index -1 asks for the field, given without the 6 pixels of margin that Layout adds.
        return (int)wParam == -1 ? c->fieldHeight - 6 : c->itemHeight;
    case CB_SETITEMHEIGHT:
        // This lasts until the next Layout, which a WM_SETFONT brings about and which measures the
        // height afresh.
        if ((int)wParam != -1)
            c->itemHeight = (int)lParam;
        return CB_OKAY;
    case CB_SETEXTENDEDUI:
        c->extendedUI = wParam != 0;
        return CB_OKAY;
    case CB_GETEXTENDEDUI:
        return c->extendedUI;
    case CB_LIMITTEXT:
        if (c->edit)
            SendMessageA(c->edit, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_GETEDITSEL:
        return c->edit ? SendMessageA(c->edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
        // Both ends are packed as 16-bit values. The cast through short turns 0xFFFF into -1,
        // which EM_SETSEL takes as no selection for the start and as the end of the text for the
        // end.
        return c->edit ? (SendMessageA(c->edit, EM_SETSEL, (WPARAM)(short)LOWORD(lParam), (LPARAM)(short)HIWORD(lParam)), TRUE) : CB_ERR;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

} // namespace

void RegisterComboBox()
{
    // CS_DBLCLKS makes a second quick press arrive as WM_LBUTTONDBLCLK, which ComboProc handles
    // like a first one. Both classes must be registered before a combo box is used, since DropDown
    // creates its list by class name.
    RegisterControl("COMBOBOX", ComboProc, CS_DBLCLKS, LoadCursorA(NULL, IDC_ARROW));
    RegisterControl("ComboLBox", ListWndProc, CS_SAVEBITS, LoadCursorA(NULL, IDC_ARROW));
}

} // namespace ctl
