// The LISTBOX class: single- and multiple-selection lists of strings or
// item data, sorted or not, owner-drawn with fixed heights, with tab
// stops, a vertical scroll bar and the LBN_ notifications; DlgDirList and
// DlgDirSelectEx over it.
#include "user/controls.h"
#include "user/dialog.h"
#include "win32.h"

#include <cstring>
#include <strings.h>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <dirent.h>
#include <fnmatch.h>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace ctl {

namespace {

using Entry = ListItem;

// State of one list window, fetched with State<List>. The index top is the first row shown, and
// SetTop clamps it so that the last page stays full. The index cur is -1 while nothing is chosen,
// so code that uses it as a subscript has to check it first.
struct List {
    HFONT font = nullptr;
    std::vector<Entry> items;
    // In single mode cur alone says what is selected and the items' selected flags are not
    // consulted. In multiple mode the flags hold the selection and cur only marks the focused row,
    // which may itself be unselected.
    int cur = -1;        // selection (single) or caret (multiple)
    int top = 0;
    int itemHeight = 0;
    bool focus = false;
    bool tracking = false;
    // Kept unscaled, so a change of font needs no conversion here: TabbedText turns them into
    // pixels on each draw. An empty vector means a stop every 32 units.
    std::vector<int> tabs; // in dialog units
    int hExtent = 0;
};

DWORD Style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }
bool Multi(HWND h) { return (Style(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
// An owner-drawn list without LBS_HASSTRINGS holds bare item data. This test decides how the
// lParam of an insertion is read and what LB_GETTEXT and LB_GETTEXTLEN answer.
bool HasStrings(HWND h) { return !(Style(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (Style(h) & LBS_HASSTRINGS); }

// Counts whole rows only: a client height of 100 with rows of 16 gives 6, though Paint also draws
// the cut-off seventh. The result is at least 1, so paging and scrolling sums never work with an
// empty page.
int Visible(HWND h, List *l)
{
    RECT rc;
    GetClientRect(h, &rc);
    return std::max(1, (int)(rc.bottom / std::max(1, l->itemHeight)));
}

// The range ends at the last useful top index, not at the item count: 20 items with 6 visible give
// 0 to 14. Call it after a change to the items, the row height or the client size.
void UpdateScroll(HWND h, List *l)
{
    if (!(Style(h) & WS_VSCROLL))
        return;
    int vis = Visible(h, l);
    int n = (int)l->items.size();
    SetScrollRange(h, SB_VERT, 0, std::max(0, n - vis), FALSE);
    SetScrollPos(h, SB_VERT, l->top, TRUE);
}

// Clamps top and repaints only when it really moved. The scroll bar is refreshed either way,
// because callers also come here after the item count changed while top stayed the same.
void SetTop(HWND h, List *l, int top)
{
    int maxTop = std::max(0, (int)l->items.size() - Visible(h, l));
    top = std::max(0, std::min(top, maxTop));
    if (top != l->top) {
        l->top = top;
        InvalidateRect(h, NULL, TRUE);
    }
    UpdateScroll(h, l);
}

// Scrolls by the least amount that shows the whole row. With top 0 and 6 rows visible, row 9 gives
// top 4, which makes it the bottom row; a row above top becomes the top row.
void EnsureVisible(HWND h, List *l, int i)
{
    if (i < 0)
        return;
    int vis = Visible(h, l);
    if (i < l->top)
        SetTop(h, l, i);
    else if (i >= l->top + vis)
        SetTop(h, l, i - vis + 1);
}

// Sets one height for all rows. The font's line height is the starting value, and an owner-drawn
// list lets its parent replace it through WM_MEASUREITEM. Since this runs on creation and on
// WM_SETFONT, a new font discards a height set with LB_SETITEMHEIGHT.
void Measure(HWND h, List *l)
{
    l->itemHeight = LineHeight(l->font);
    if (Style(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
        MEASUREITEMSTRUCT mis;
        memset(&mis, 0, sizeof mis);
        mis.CtlType = ODT_LISTBOX;
        mis.CtlID = (UINT)GetDlgCtrlID(h);
        mis.itemHeight = (UINT)l->itemHeight;
        RECT rc;
        GetClientRect(h, &rc);
        mis.itemWidth = (UINT)rc.right;
        SendMessageA(GetParent(h), WM_MEASUREITEM, mis.CtlID, (LPARAM)&mis);
        // The parent may zero the field, and a zero height would place all the rows on top of each
        // other, so the font's height is kept then.
        if (mis.itemHeight > 0)
            l->itemHeight = (int)mis.itemHeight;
    }
}

// Text with tab stops: every "\t" moves to the next stop.
void TabbedText(HDC dc, int x, int y, const std::string &s, const List *l, bool useTabs, int baseX)
{
    if (!useTabs || s.find('\t') == std::string::npos) {
        TextOut(dc, x, y, s.c_str(), (int)s.size());
        return;
    }
    size_t start = 0;
    int stop = 0, pos = x;
    for (;;) {
        size_t tab = s.find('\t', start);
        std::string seg = s.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        TextOut(dc, pos, y, seg.c_str(), (int)seg.size());
        if (tab == std::string::npos)
            return;
        int end = pos + TextWidth(dc, seg.c_str(), (int)seg.size());
        int next;
        // Skips the stops that the text has already passed. With no stops set and baseX 8, they
        // lie at 64, 128 and 192 pixels from x; a segment ending at 70 skips the first and goes on
        // at 128. The limit of 64 ends the search when stops stop increasing.
        do {
            // Past the last stop that was set, more follow every 32 units: with stops 20 and 50
            // the third one is at 82.
            int du = stop < (int)l->tabs.size() ? l->tabs[stop] : (l->tabs.empty() ? (stop + 1) * 32 : l->tabs.back() + (stop - (int)l->tabs.size() + 1) * 32);
            next = x + du * baseX / 4;
            stop++;
        } while (next <= end && stop < 64);
        pos = next;
        start = tab + 1;
    }
}

void PaintItem(HWND h, HDC dc, List *l, int i, const RECT &r)
{
    Entry &e = l->items[i];
    bool sel = Multi(h) ? e.selected : i == l->cur;
    // An owner-drawn row is left entirely to the parent, which gets selection, focus and disabled
    // state as flags. Nothing is drawn here afterwards, not even the focus rectangle.
    if (Style(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
        DRAWITEMSTRUCT dis;
        memset(&dis, 0, sizeof dis);
        dis.CtlType = ODT_LISTBOX;
        dis.CtlID = (UINT)GetDlgCtrlID(h);
        dis.itemID = (UINT)i;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (sel ? ODS_SELECTED : 0) | (l->focus && i == l->cur ? ODS_FOCUS : 0) |
                        ((Style(h) & WS_DISABLED) ? ODS_DISABLED : 0);
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = e.data;
        SendMessageA(GetParent(h), WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
        return;
    }
    COLORREF oldText = GetTextColor(dc);
    if (sel) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (Style(h) & WS_DISABLED) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    int baseX = 6, baseY = 13; // tab stops are in dialog units of the list's font
    if (Style(h) & LBS_USETABSTOPS)
        dlg::FontBaseUnits(DrawFont(l->font), &baseX, &baseY);
    TabbedText(dc, r.left + 2, r.top, e.text, l, (Style(h) & LBS_USETABSTOPS) != 0, baseX);
    SetTextColor(dc, oldText);
    if (l->focus && i == l->cur)
        DrawFocusRect(dc, &r);
}

void Paint(HWND h, HDC dc)
{
    List *l = State<List>(h);
    RECT rc;
    GetClientRect(h, &rc);
    HBRUSH br = ParentBrush(h, dc, WM_CTLCOLORLISTBOX);
    FillRect(dc, &rc, br);
    HGDIOBJ old = SelectObject(dc, DrawFont(l->font));
    SetBkMode(dc, TRANSPARENT);
    for (int i = l->top; i < (int)l->items.size(); i++) {
        RECT r = {0, (i - l->top) * l->itemHeight, rc.right, (i - l->top + 1) * l->itemHeight};
        // Stops at the first row that starts below the client area, so a row that is only partly
        // visible is still drawn.
        if (r.top >= rc.bottom)
            break;
        PaintItem(h, dc, l, i, r);
    }
    // An empty list has no row to carry the focus rectangle, so it is drawn where the first row
    // would be.
    if (l->focus && l->items.empty()) {
        RECT r = {0, 0, rc.right, l->itemHeight};
        DrawFocusRect(dc, &r);
    }
    SelectObject(dc, old);
}

int Insert(HWND h, List *l, int at, LPARAM lParam)
{
    at = InsertItem(l->items, at, lParam, HasStrings(h), (Style(h) & LBS_SORT) != 0);
    // Inserting at or before the selected row pushes it down by one, and cur has to follow to stay
    // on the same item. This relies on the index returned by InsertItem, not on the one asked for.
    if (!Multi(h) && l->cur >= at)
        l->cur++;
    UpdateScroll(h, l);
    InvalidateRect(h, NULL, TRUE);
    return at;
}

int Find(List *l, int after, LPCSTR s, bool exact)
{
    return FindItem(l->items, after, s, exact);
}

// The path for selection by the user. In multiple mode it toggles the item and moves the caret to
// it; in single mode it moves the selection. An index out of range is ignored, so callers may pass
// a cur of -1.
void Select(HWND h, List *l, int i, bool notify)
{
    if (i < 0 || i >= (int)l->items.size())
        return;
    if (Multi(h)) {
        l->items[i].selected = !l->items[i].selected;
        l->cur = i;
    } else {
        // Choosing the selected item again does nothing, so a drag within one row does not send
        // LBN_SELCHANGE for each mouse move.
        if (i == l->cur)
            return;
        l->cur = i;
    }
    EnsureVisible(h, l, i);
    InvalidateRect(h, NULL, TRUE);
    if (notify && (Style(h) & LBS_NOTIFY))
        Notify(h, LBN_SELCHANGE);
}

int ItemAt(HWND h, List *l, int y)
{
    (void)h;
    // A captured mouse can report a position above the client area. Division would round small
    // negative values to row 0, so they are turned away first.
    if (y < 0)
        return -1;
    int i = l->top + y / std::max(1, l->itemHeight);
    return i < (int)l->items.size() ? i : -1;
}

LRESULT CALLBACK ListProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    List *l = State<List>(h);
    LRESULT life;
    if (Lifetime<List>(h, msg, wParam, lParam, &life))
        return life;
    // Cases below use l without checking it, so a message that finds no state has to leave here.
    if (!l)
        return DefWindowProcA(h, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        Measure(h, l);
        UpdateScroll(h, l);
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so erasing beforehand would only add flicker.
        return 1;
    case WM_PAINT:
        PaintWith(h, Paint);
        return 0;
    case WM_SETFONT:
        l->font = (HFONT)wParam;
        Measure(h, l);
        UpdateScroll(h, l);
        if (LOWORD(lParam))
            InvalidateRect(h, NULL, TRUE);
        return 0;
    case WM_GETFONT:
        return (LRESULT)l->font;
    case WM_SIZE:
        UpdateScroll(h, l);
        return 0;
    case WM_GETDLGCODE:
        // Claims arrows and characters, which a dialog would otherwise use to move between its
        // controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        l->focus = true;
        InvalidateRect(h, NULL, FALSE);
        if (Style(h) & LBS_NOTIFY)
            Notify(h, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        l->focus = false;
        InvalidateRect(h, NULL, FALSE);
        if (Style(h) & LBS_NOTIFY)
            Notify(h, LBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        InvalidateRect(h, NULL, TRUE);
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(h);
        int i = ItemAt(h, l, GET_Y_LPARAM(lParam));
        if (i >= 0)
            Select(h, l, i, true);
        // Only a single-selection list follows the drag. In multiple mode each move would toggle
        // items through Select.
        l->tracking = !Multi(h);
        if (l->tracking)
            SetCapture(h);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (l->tracking) {
            // The capture lets the pointer go below the client area. ItemAt then yields a row past
            // the visible ones, and Select scrolls it into view.
            int i = ItemAt(h, l, GET_Y_LPARAM(lParam));
            if (i >= 0)
                Select(h, l, i, true);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (l->tracking) {
            // Cleared before ReleaseCapture, which itself causes WM_CAPTURECHANGED; that message
            // then finds nothing left to do.
            l->tracking = false;
            if (msg == WM_LBUTTONUP)
                ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        if (Style(h) & LBS_NOTIFY)
            Notify(h, LBN_DBLCLK);
        return 0;
    case WM_KEYDOWN: {
        int n = (int)l->items.size(), vis = Visible(h, l), to = l->cur;
        switch (wParam) {
        case VK_UP: to = l->cur - 1; break;
        case VK_DOWN: to = l->cur + 1; break;
        // Paging moves by one row less than a page, so a row of context remains: with 10 visible,
        // VK_NEXT takes row 3 to row 12.
        case VK_PRIOR: to = l->cur - vis + 1; break;
        case VK_NEXT: to = l->cur + vis - 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        case VK_SPACE:
            if (Multi(h))
                Select(h, l, l->cur, true);
            return 0;
        default: return 0;
        }
        if (n == 0)
            return 0;
        // The clamp also covers a list with nothing chosen: from -1, VK_DOWN gives 0 and VK_UP
        // gives -2, which becomes 0. The empty list had to return earlier, since n - 1 would be
        // -1.
        to = std::max(0, std::min(to, n - 1));
        // Arrows in multiple mode move just the caret and send no notification; VK_SPACE is what
        // toggles the item under it.
        if (Multi(h)) {
            l->cur = to;
            EnsureVisible(h, l, to);
            InvalidateRect(h, NULL, TRUE);
        } else {
            Select(h, l, to, true);
        }
        return 0;
    }
    case WM_CHAR: {
        char s[2] = {(char)wParam, 0};
        int i = Find(l, l->cur, s, false);
        if (i >= 0 && !Multi(h))
            Select(h, l, i, true);
        return 0;
    }
    case WM_VSCROLL: {
        int vis = Visible(h, l);
        switch (LOWORD(wParam)) {
        case SB_LINEUP: SetTop(h, l, l->top - 1); break;
        case SB_LINEDOWN: SetTop(h, l, l->top + 1); break;
        case SB_PAGEUP: SetTop(h, l, l->top - vis); break;
        case SB_PAGEDOWN: SetTop(h, l, l->top + vis); break;
        case SB_THUMBTRACK: case SB_THUMBPOSITION: SetTop(h, l, HIWORD(wParam)); break;
        case SB_TOP: SetTop(h, l, 0); break;
        case SB_BOTTOM: SetTop(h, l, (int)l->items.size()); break;
        }
        return 0;
    }
    case LB_ADDSTRING:
        return Insert(h, l, -1, lParam);
    case LB_INSERTSTRING:
        return Insert(h, l, (int)wParam == -1 ? (int)l->items.size() : (int)wParam, lParam) ;
    case LB_DELETESTRING: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)l->items.size())
            return LB_ERR;
        // The parent is told before the erase, while the item's data is still there, so that it
        // can release what the data refers to.
        if (Style(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
            DELETEITEMSTRUCT dis;
            memset(&dis, 0, sizeof dis);
            dis.CtlType = ODT_LISTBOX;
            dis.CtlID = (UINT)GetDlgCtrlID(h);
            dis.itemID = (UINT)i;
            dis.hwndItem = h;
            dis.itemData = l->items[i].data;
            SendMessageA(GetParent(h), WM_DELETEITEM, dis.CtlID, (LPARAM)&dis);
        }
        l->items.erase(l->items.begin() + i);
        // Keeps cur on the same item after the gap closes. Deleting row 2 turns a cur of 5 into 4,
        // while deleting the chosen row itself leaves nothing chosen.
        if (l->cur == i)
            l->cur = -1;
        else if (l->cur > i)
            l->cur--;
        // Looks redundant but clamps top again, as the shorter list may now allow less scrolling.
        SetTop(h, l, l->top);
        InvalidateRect(h, NULL, TRUE);
        return (LRESULT)l->items.size();
    }
    case LB_RESETCONTENT:
        l->items.clear();
        l->cur = -1;
        l->top = 0;
        UpdateScroll(h, l);
        InvalidateRect(h, NULL, TRUE);
        return 0;
    case LB_GETCOUNT:
        return (LRESULT)l->items.size();
    case LB_GETCURSEL:
        if (Multi(h))
            return l->cur;
        return l->cur;
    case LB_SETCURSEL:
        if (Multi(h))
            return LB_ERR;
        // An index of -1 is the way to clear the selection, so LB_ERR is returned even though the
        // request was carried out.
        if ((int)wParam < 0 || (int)wParam >= (int)l->items.size()) {
            l->cur = -1;
            InvalidateRect(h, NULL, TRUE);
            return LB_ERR;
        }
        // Set directly and not through Select, so a selection made by the program sends no
        // LBN_SELCHANGE.
        l->cur = (int)wParam;
        EnsureVisible(h, l, l->cur);
        InvalidateRect(h, NULL, TRUE);
        return l->cur;
    case LB_GETSEL: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)l->items.size())
            return LB_ERR;
        return Multi(h) ? l->items[i].selected : i == l->cur;
    }
    case LB_SETSEL: {
        if (!Multi(h))
            return LB_ERR;
        int i = (int)lParam;
        // An index of -1 applies the new state to all items. The caret stays where it is.
        for (int k = 0; k < (int)l->items.size(); k++)
            if (i == -1 || k == i)
                l->items[k].selected = wParam != 0;
        InvalidateRect(h, NULL, TRUE);
        return 0;
    }
    case LB_GETSELCOUNT: {
        if (!Multi(h))
            return LB_ERR;
        return std::count_if(l->items.begin(), l->items.end(), [](const Entry &e) { return e.selected; });
    }
    case LB_GETSELITEMS: {
        if (!Multi(h))
            return LB_ERR;
        int n = 0;
        // Stops at the capacity given in wParam, so the caller's array is not overrun, and returns
        // how many indices were written.
        for (int k = 0; k < (int)l->items.size() && n < (int)wParam; k++)
            if (l->items[k].selected)
                ((int *)lParam)[n++] = k;
        return n;
    }
    case LB_GETTEXT: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)l->items.size())
            return LB_ERR;
        if (!HasStrings(h)) {
            *(ULONG_PTR *)lParam = l->items[i].data;
            return sizeof(ULONG_PTR);
        }
        strcpy((char *)lParam, l->items[i].text.c_str());
        return (LRESULT)l->items[i].text.size();
    }
    case LB_GETTEXTLEN: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)l->items.size())
            return LB_ERR;
        // The length leaves out the terminating null, which LB_GETTEXT does write; the caller's
        // buffer needs one byte more.
        return HasStrings(h) ? (LRESULT)l->items[i].text.size() : (LRESULT)sizeof(ULONG_PTR);
    }
    case LB_GETITEMDATA: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)l->items.size())
            return LB_ERR;
        return (LRESULT)l->items[i].data;
    }
    case LB_SETITEMDATA: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)l->items.size())
            return LB_ERR;
        l->items[i].data = (ULONG_PTR)lParam;
        return 0;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return Find(l, (int)wParam, (LPCSTR)lParam, msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        int i = Find(l, (int)wParam, (LPCSTR)lParam, false);
        if (i >= 0 && !Multi(h)) {
            l->cur = i;
            EnsureVisible(h, l, i);
            InvalidateRect(h, NULL, TRUE);
        }
        return i;
    }
    case LB_GETTOPINDEX:
        return l->top;
    case LB_SETTOPINDEX:
        SetTop(h, l, (int)wParam);
        return 0;
    case LB_GETITEMHEIGHT:
        return l->itemHeight;
    case LB_SETITEMHEIGHT:
        if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255)
            return LB_ERR;
        l->itemHeight = LOWORD(lParam);
        UpdateScroll(h, l);
        InvalidateRect(h, NULL, TRUE);
        return 0;
    case LB_GETITEMRECT: {
        int i = (int)wParam;
        // Index 0 is accepted even for an empty list, which gives callers the place of the first
        // row.
        if (i < 0 || (i >= (int)l->items.size() && i != 0) || !lParam)
            return LB_ERR;
        RECT rc;
        GetClientRect(h, &rc);
        RECT *r = (RECT *)lParam;
        *r = {0, (i - l->top) * l->itemHeight, rc.right, (i - l->top + 1) * l->itemHeight};
        return 0;
    }
    case LB_SETTABSTOPS:
        l->tabs.assign((int *)lParam, (int *)lParam + (lParam ? (int)wParam : 0));
        // A single value is a spacing, not one stop: 40 becomes 40, 80, 120 and so on up to 1280.
        if (wParam == 1 && lParam) {
            int step = l->tabs[0];
            l->tabs.clear();
            for (int k = 1; k <= 32; k++)
                l->tabs.push_back(step * k);
        }
        InvalidateRect(h, NULL, TRUE);
        return TRUE;
    case LB_SETHORIZONTALEXTENT:
        l->hExtent = (int)wParam;
        return 0;
    case LB_GETHORIZONTALEXTENT:
        return l->hExtent;
    case LB_SETCARETINDEX:
        if ((int)wParam < 0 || (int)wParam >= (int)l->items.size())
            return LB_ERR;
        l->cur = (int)wParam;
        EnsureVisible(h, l, l->cur);
        InvalidateRect(h, NULL, TRUE);
        return 0;
    case LB_GETCARETINDEX:
        return l->cur;
    case LB_DIR: {
        // lParam: a path with wildcards, as "*.tga" or "dir/*.*".
        std::string spec = lParam ? (LPCSTR)lParam : "*";
        for (auto &c : spec)
            if (c == '\\')
                c = '/';
        size_t slash = spec.find_last_of('/');
        std::string dir = slash == std::string::npos ? "." : spec.substr(0, slash);
        std::string pattern = slash == std::string::npos ? spec : spec.substr(slash + 1);
        // Under DOS rules "*.*" matches every name, but fnmatch would demand a dot and miss names
        // such as "README".
        if (pattern == "*.*")
            pattern = "*";
        DIR *d = opendir(dir.empty() ? "/" : dir.c_str());
        if (!d)
            return LB_ERR;
        std::vector<std::string> names;
        while (dirent *de = readdir(d)) {
            std::string name = de->d_name;
            if (name == ".")
                continue;
            struct stat st;
            bool isDir = stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            // Directories go in with brackets whatever the pattern says, and ".." is among them so
            // that the user can go up. DlgDirSelectEx recognises them by these brackets.
            if (isDir) {
                if (wParam & DDL_DIRECTORY)
                    names.push_back("[" + name + "]");
            } else if (!(wParam & DDL_EXCLUSIVE) && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
                names.push_back(name);
            }
        }
        closedir(d);
        // Sorted here without regard to case, because readdir gives no useful order and a list
        // without LBS_SORT shows the names as they are inserted.
        std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        int last = LB_ERR;
        for (auto &n : names)
            last = Insert(h, l, (Style(h) & LBS_SORT) ? -1 : (int)l->items.size(), (LPARAM)n.c_str());
        return last;
    }
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

} // namespace

void RegisterListBox()
{
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all; without it the second press
    // would be a plain WM_LBUTTONDOWN and LBN_DBLCLK would never be sent.
    RegisterControl("LISTBOX", ListProc, CS_DBLCLKS, LoadCursorA(NULL, IDC_ARROW));
}

} // namespace ctl

int WINAPI DlgDirList(HWND hDlg, LPSTR lpPathSpec, int nIDListBox, int nIDStaticPath, UINT uFileType)
{
    HWND list = nIDListBox ? GetDlgItem(hDlg, nIDListBox) : NULL;
    std::string spec = lpPathSpec && *lpPathSpec ? lpPathSpec : "*";
    if (list) {
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        // LB_DIR answers LB_ERR for an unreadable directory and also when no name was added. That
        // counts as failure only if directories were not asked for.
        if (SendMessageA(list, LB_DIR, uFileType & ~DDL_POSTMSGS, (LPARAM)spec.c_str()) == LB_ERR && !(uFileType & DDL_DIRECTORY))
            return 0;
    }
    if (nIDStaticPath) {
        char cwd[MAX_PATH];
        std::string path = spec;
        size_t slash = path.find_last_of("/\\");
        path = slash == std::string::npos ? (getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".")) : path.substr(0, slash);
        SetDlgItemText(hDlg, nIDStaticPath, path.c_str());
    }
    return 1;
}

BOOL WINAPI DlgDirSelectEx(HWND hDlg, LPSTR lpString, int chCount, int nIDListBox)
{
    HWND list = GetDlgItem(hDlg, nIDListBox);
    if (!list || !lpString || chCount <= 0)
        return FALSE;
    int i = (int)SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (i < 0)
        return FALSE;
    int len = (int)SendMessageA(list, LB_GETTEXTLEN, i, 0);
    // Sized without the terminator: the null that LB_GETTEXT copies lands on the string's own
    // closing null.
    std::string s(len > 0 ? len : 0, '\0');
    SendMessageA(list, LB_GETTEXT, i, (LPARAM)&s[0]);
    bool dir = s.size() >= 2 && s.front() == '[' && s.back() == ']';
    // Turns "[sub]" into "sub/", so the caller can append a pattern and list that directory next.
    if (dir)
        s = s.substr(1, s.size() - 2) + "/";
    snprintf(lpString, chCount, "%s", s.c_str());
    return dir;
}
