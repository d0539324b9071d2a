// Menus on screen: the menu bar drawn in a window's non-client area,
// pop-up menu windows, the modal menu loop for the mouse and the keyboard
// (with the message-filter hook), TrackPopupMenu, the system menu, the
// window calls GetMenu, SetMenu and DrawMenuBar, and TranslateAccelerator.
#include "user/accel.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/menu.h"
#include "user/user.h"
#include "win32.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <map>

namespace menu {

namespace {

// The Win32 class name for menu windows. PopupProc is registered under it by RegisterPopupClass
// before OpenPopup creates the first window.
const char kPopupClass[] = "#32768";
const int kBarPad = 6;      // pixels either side of a bar item's text
const int kCheckWidth = 16; // room for a check mark left of a pop-up item
const int kSepHeight = 9;

// Snapshot fills this by position in a braced list, so the field order here and the order there
// must change together. The text is a copy and stays valid when the menu is edited or destroyed
// meanwhile.
struct ItemView {
    UINT flags;
    UINT_PTR id;
    HMENU sub;
    std::string text;
    HBITMAP bitmap;
    RECT rect;
};

// A copy of a menu's items, taken under the menu lock, for drawing and
// hit-testing without it.
std::vector<ItemView> Snapshot(HMENU h)
{
    std::vector<ItemView> v;
    Guard g(MenuLock());
    Menu *m = Get(h);
    // A dead handle gives an empty list, which callers see as a menu without items. Indexes kept
    // from an earlier snapshot therefore need a range check against the new one.
    if (!m)
        return v;
    for (auto &it : m->items)
        v.push_back({it.flags, it.id, it.sub, it.text, it.bitmap, it.rect});
    return v;
}

// Writes a finished layout back to the menu so that later snapshots, hit tests and GetMenuItemRect
// see it. Items are matched by index, and the loop stops at the shorter list because the menu may
// have gained or lost items since the snapshot was taken.
void StoreRects(HMENU h, const std::vector<ItemView> &v)
{
    Guard g(MenuLock());
    Menu *m = Get(h);
    if (!m)
        return;
    for (size_t i = 0; i < v.size() && i < m->items.size(); i++)
        m->items[i].rect = v[i].rect;
}

// The part before the tab: "&Open\tCtrl+O" gives "&Open". Text without a tab is returned whole.
std::string Label(const std::string &t)
{
    size_t tab = t.find('\t');
    return tab == std::string::npos ? t : t.substr(0, tab);
}

// The part after the tab: "&Open\tCtrl+O" gives "Ctrl+O". Without a tab it is empty, and
// LayoutPopup then reserves no accelerator column for it.
std::string AccelText(const std::string &t)
{
    size_t tab = t.find('\t');
    return tab == std::string::npos ? std::string() : t.substr(tab + 1);
}

// DT_CALCRECT measures without drawing. Prefix handling stays on, so the "&" of a mnemonic adds no
// width. The menu font must already be selected into dc, or the result will not fit the text as
// drawn.
int TextW(HDC dc, const std::string &s)
{
    RECT r = {0, 0, 0, 0};
    DrawText(dc, s.c_str(), (int)s.size(), &r, DT_SINGLELINE | DT_CALCRECT);
    return r.right - r.left;
}

HFONT MenuFont()
{
    return dlg::DefaultFont();
}

// ---- the bar ----

bool BarRect(HWND hwnd, RECT *bar)
{
    RECT wr;
    if (!GetWindowRect(hwnd, &wr))
        return false;
    // The client origin gives the left border and the top of the client area, and the bar is the
    // SM_CYMENU strip just above it. With the window at (100,100), 300 wide, the client at
    // (104,142) and a menu height of 19, the bar is {4, 23, 296, 42} in window coordinates. The
    // right border is taken to be as wide as the left.
    POINT org = {0, 0};
    ClientToScreen(hwnd, &org);
    int cy = GetSystemMetrics(SM_CYMENU);
    int left = org.x - wr.left, top = org.y - wr.top;
    *bar = {left, top - cy, (wr.right - wr.left) - left, top};
    return true;
}

// Places the items in one row in window coordinates and stores the result in the menu as well as
// in v. Items before the first MF_HELP run from the left; that item and those after it are pushed
// to the right end.
void LayoutBar(HWND hwnd, HMENU h, std::vector<ItemView> &v, const RECT &bar)
{
    HDC dc = GetDC(NULL);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    int x = bar.left;
    int right = bar.right;
    // Items after a MF_HELP item sit at the right end, in order.
    size_t helpAt = v.size();
    for (size_t i = 0; i < v.size(); i++)
        if (v[i].flags & MF_HELP) {
            helpAt = i;
            break;
        }
    // Bitmap items take the width of a caption button and their text is not measured.
    auto width = [&](const ItemView &it) {
        if (it.flags & MF_BITMAP)
            return GetSystemMetrics(SM_CXSIZE) + 2;
        return TextW(dc, Label(it.text)) + 2 * kBarPad;
    };
    for (size_t i = 0; i < helpAt; i++) {
        int w = width(v[i]);
        v[i].rect = {x, bar.top, x + w, bar.bottom};
        x += w;
    }
    int total = 0;
    for (size_t i = helpAt; i < v.size(); i++)
        total += width(v[i]);
    // With the left items ending at 120, the bar at 400 and 50 pixels of help items, they start at
    // 350. If the bar ends at 150 the sum gives 100, so the maximum keeps them at 120 and they
    // follow the others instead of covering them.
    int rx = std::max(x, right - total);
    for (size_t i = helpAt; i < v.size(); i++) {
        int w = width(v[i]);
        v[i].rect = {rx, bar.top, rx + w, bar.bottom};
        rx += w;
    }
    SelectObject(dc, old);
    ReleaseDC(NULL, dc);
    StoreRects(h, v);
    (void)hwnd;
}

// Draws the buttons of a bar item from the HBMMENU_ constant alone; no real bitmap is read. A
// value that is not close, minimize or restore falls to the last branch and gets the window glyph.
void DrawGlyph(HDC dc, RECT r, HBITMAP which, bool pushed)
{
    RECT b = r;
    InflateRect(&b, -1, -2);
    FillRect(dc, &b, GetSysColorBrush(COLOR_BTNFACE));
    if (pushed)
        FrameRect(dc, &b, GetSysColorBrush(COLOR_BTNSHADOW));
    else
        DrawEdge(dc, &b, EDGE_RAISED, BF_RECT);
    COLORREF c = GetSysColor(COLOR_BTNTEXT);
    int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    if (which == HBMMENU_MBAR_CLOSE) {
        // Two crossing diagonals over seven rows, each doubled one pixel to the right to make the
        // strokes thicker.
        for (int k = -3; k <= 3; k++) {
            SetPixelV(dc, cx + k, cy + k, c);
            SetPixelV(dc, cx + k + 1, cy + k, c);
            SetPixelV(dc, cx + k, cy - k, c);
            SetPixelV(dc, cx + k + 1, cy - k, c);
        }
    } else if (which == HBMMENU_MBAR_MINIMIZE) {
        RECT l = {cx - 3, cy + 2, cx + 3, cy + 4};
        FillRect(dc, &l, GetSysColorBrush(COLOR_BTNTEXT));
    } else if (which == HBMMENU_MBAR_RESTORE) {
        RECT a = {cx - 1, cy - 4, cx + 5, cy + 1}, b2 = {cx - 4, cy - 1, cx + 2, cy + 4};
        FrameRect(dc, &a, GetSysColorBrush(COLOR_BTNTEXT));
        // The front window is filled before it is framed so that the back window's outline does
        // not show through it.
        FillRect(dc, &b2, GetSysColorBrush(COLOR_BTNFACE));
        FrameRect(dc, &b2, GetSysColorBrush(COLOR_BTNTEXT));
    } else {
        // The child's system menu: a small window glyph.
        RECT w = {cx - 5, cy - 4, cx + 5, cy + 4};
        FillRect(dc, &w, GetSysColorBrush(COLOR_WINDOW));
        FrameRect(dc, &w, GetSysColorBrush(COLOR_BTNTEXT));
        RECT t = {cx - 5, cy - 4, cx + 5, cy - 2};
        FillRect(dc, &t, GetSysColorBrush(COLOR_ACTIVECAPTION));
    }
}

// A selected item has a raised edge while its pop-up is closed and a sunken one with the label
// shifted by a pixel while it is open. Bitmap items show the selection through DrawGlyph and
// ignore the open state.
void DrawBarItem(HDC dc, const ItemView &it, bool selected, bool open)
{
    RECT r = it.rect;
    if (it.flags & MF_BITMAP) {
        DrawGlyph(dc, r, it.bitmap, selected);
        return;
    }
    FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
    if (selected) {
        RECT e = r;
        if (open) {
            DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_RECT);
        } else {
            DrawEdge(dc, &e, BDR_RAISEDINNER, BF_RECT);
        }
    }
    bool gray = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    std::string label = Label(it.text);
    RECT t = r;
    if (selected && open)
        OffsetRect(&t, 1, 1);
    SetBkMode(dc, TRANSPARENT);
    // Grayed text is drawn twice, first in the highlight colour one pixel down and right, which
    // gives the embossed look. An item that is MF_DISABLED but not MF_GRAYED gets the gray colour
    // without the emboss.
    if (it.flags & MF_GRAYED) {
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        RECT s = t;
        OffsetRect(&s, 1, 1);
        DrawText(dc, label.c_str(), (int)label.size(), &s, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SetTextColor(dc, GetSysColor(gray ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    DrawText(dc, label.c_str(), (int)label.size(), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// ---- pop-up windows ----

struct PopupView {
    // Null from WM_NCCREATE until OpenPopup fills it in, which happens before the window is shown.
    HMENU menu = nullptr;
    // Mirrors Level::selected for painting; SetPopupSel keeps the two in step.
    int selected = -1;
};

// Lays the items out in the pop-up's client coordinates with a 3-pixel border, stores the
// rectangles in the menu and returns the window size. OpenPopup and TrackPopupMenu both use it,
// the latter to know the size before it picks a position.
void LayoutPopup(HMENU h, std::vector<ItemView> &v, SIZE *size)
{
    HDC dc = GetDC(NULL);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    TEXTMETRIC tm;
    memset(&tm, 0, sizeof tm);
    GetTextMetrics(dc, &tm);
    int itemH = std::max((int)tm.tmHeight + 4, GetSystemMetrics(SM_CYMENU) - 1);
    int labelW = 0, accelW = 0;
    for (auto &it : v) {
        if (it.flags & MF_SEPARATOR)
            continue;
        labelW = std::max(labelW, TextW(dc, Label(it.text)));
        accelW = std::max(accelW, TextW(dc, AccelText(it.text)));
    }
    // All columns share the width of the widest label and accelerator. A label of 80 and an
    // accelerator of 40 give 16 + 80 + 52 + 16 + 4 = 168; with no accelerator in the menu it is
    // 116. The second kCheckWidth leaves room for the sub-menu arrow.
    int colW = kCheckWidth + labelW + (accelW ? accelW + 2 * kBarPad : 0) + kCheckWidth + 4;
    // Columns start at MF_MENUBREAK or MF_MENUBARBREAK items.
    int x = 3, y = 3, maxY = 3, cols = 1;
    for (auto &it : v) {
        // The y test ignores a break on the first item, which would otherwise leave an empty
        // column. MF_MENUBARBREAK adds 4 pixels, the gap in which PaintPopup draws the dividing
        // line.
        if ((it.flags & (MF_MENUBREAK | MF_MENUBARBREAK)) && y > 3) {
            x += colW + ((it.flags & MF_MENUBARBREAK) ? 4 : 0);
            y = 3;
            cols++;
        }
        int hgt = (it.flags & MF_SEPARATOR) ? kSepHeight : itemH;
        it.rect = {x, y, x + colW, y + hgt};
        y += hgt;
        maxY = std::max(maxY, y);
    }
    size->cx = x + colW + 3;
    size->cy = maxY + 3;
    (void)cols;
    SelectObject(dc, old);
    ReleaseDC(NULL, dc);
    StoreRects(h, v);
}

void PaintPopup(HWND hwnd, HDC dc, PopupView *pv)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_MENU));
    RECT e = rc;
    DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
    // The items are read afresh for each paint, with the rectangles stored by LayoutPopup, and no
    // lock is held during the drawing.
    std::vector<ItemView> v = Snapshot(pv->menu);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < v.size(); i++) {
        const ItemView &it = v[i];
        RECT r = it.rect;
        // An item still in the first column has no gap to its left, so its break flag draws no
        // line.
        if ((it.flags & MF_MENUBARBREAK) && r.left > 3) {
            RECT line = {r.left - 3, 3, r.left - 1, rc.bottom - 3};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
        }
        if (it.flags & MF_SEPARATOR) {
            RECT s = {r.left + 1, (r.top + r.bottom) / 2 - 1, r.right - 1, (r.top + r.bottom) / 2 + 1};
            DrawEdge(dc, &s, EDGE_ETCHED, BF_TOP);
            continue;
        }
        bool sel = (int)i == pv->selected;
        bool gray = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        if (sel)
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        COLORREF fg = GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : gray ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
        RECT t = {r.left + kCheckWidth, r.top, r.right - kCheckWidth, r.bottom};
        std::string label = Label(it.text), acc = AccelText(it.text);
        // On the highlight bar the embossed copy is left out and the item is drawn once in the
        // highlight text colour.
        if ((it.flags & MF_GRAYED) && !sel) {
            SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
            RECT s = t;
            OffsetRect(&s, 1, 1);
            DrawText(dc, label.c_str(), (int)label.size(), &s, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            DrawText(dc, acc.c_str(), (int)acc.size(), &s, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        }
        SetTextColor(dc, fg);
        DrawText(dc, label.c_str(), (int)label.size(), &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (!acc.empty())
            DrawText(dc, acc.c_str(), (int)acc.size(), &t, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        int cy = (r.top + r.bottom) / 2;
        if (it.flags & MF_CHECKED) {
            if (it.flags & MFT_RADIOCHECK) {
                // The limit of 5 drops the four corners of the 5 by 5 square, where 4 + 4 = 8, and
                // keeps points such as (2,1), so the dot looks round.
                for (int dy = -2; dy <= 2; dy++)
                    for (int dx = -2; dx <= 2; dx++)
                        if (dx * dx + dy * dy <= 5)
                            SetPixelV(dc, r.left + 8 + dx, cy + dy, fg);
            } else {
                // The stroke goes down for two steps and up for four; each point is drawn two
                // pixels high.
                static const int pts[7][2] = {{0, 2}, {1, 3}, {2, 4}, {3, 3}, {4, 2}, {5, 1}, {6, 0}};
                for (auto &p : pts)
                    for (int k = 0; k < 2; k++)
                        SetPixelV(dc, r.left + 5 + p[0], cy - 3 + p[1] + k, fg);
            }
        }
        if (it.sub) {
            int ax = r.right - 8;
            // Columns of 7, 5, 3 and 1 pixels form a triangle that points right.
            for (int k = 0; k < 4; k++)
                for (int dy = -3 + k; dy <= 3 - k; dy++)
                    SetPixelV(dc, ax + k, cy + dy, fg);
        }
    }
    SelectObject(dc, old);
}

// Owns the PopupView of a pop-up window: allocated in WM_NCCREATE, kept in the window's extra
// bytes at offset 0 and freed in WM_NCDESTROY. Mouse and keyboard are not handled here, because
// Run takes those messages before they are dispatched.
LRESULT CALLBACK PopupProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    PopupView *pv = (PopupView *)GetWindowLongPtrA(h, 0);
    switch (msg) {
    case WM_NCCREATE:
        pv = new (std::nothrow) PopupView;
        // Returning FALSE from WM_NCCREATE makes the window creation fail, and OpenPopup then
        // returns without adding a level.
        if (!pv)
            return FALSE;
        SetWindowLongPtrA(h, 0, (LONG_PTR)pv);
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrA(h, 0, 0);
        delete pv;
        break;
    // The owner stays the active window while its menu is open; SW_SHOWNA in OpenPopup serves the
    // same end.
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    // PaintPopup fills the whole client area itself, so erasing first would add flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (pv)
            PaintPopup(h, dc, pv);
        EndPaint(h, &ps);
        return 0;
    }
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

void RegisterPopupClass()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ctl::RegisterControl(kPopupClass, PopupProc, CS_SAVEBITS, LoadCursorA(NULL, IDC_ARROW));
}

// ---- the loop ----

struct Level {
    HMENU menu;
    HWND wnd;
    // -1 while nothing is highlighted. Change it through SetPopupSel, which also updates the
    // window and tells the owner.
    int selected;
};

// State of one modal menu, living on the stack of the function that starts it. The caller sets the
// owner and bar and sends the opening messages, Run feeds input to Mouse, Key and Char until done
// is set, and Finish then posts the command. Choose records the choice; nothing is sent to the
// owner as a command while the loop runs.
struct Loop {
    HWND owner = nullptr;
    HMENU bar = nullptr;        // null for TrackPopupMenu
    int barSel = -1;
    bool barOpen = false;       // the selected bar item's pop-up is shown
    std::vector<Level> levels;  // open pop-ups, outermost first
    // Looked at between messages, so a handler that sets it still runs to its end.
    bool done = false;
    UINT_PTR chosen = 0;
    // Kept apart from chosen because 0 is a possible item id and cannot stand for "nothing
    // chosen".
    bool chose = false;
    HMENU chosenMenu = nullptr;
    // False for TPM_NONOTIFY, which suppresses the menu messages to the owner but not the final
    // command.
    bool notify = true;
    HMENU system = nullptr;     // the system menu when it is the tracked one
};

// Decides where the highlight may land. Grayed items pass, so they can be highlighted; Enabled
// decides whether an item may be opened or chosen.
bool Selectable(const ItemView &it)
{
    return !(it.flags & MF_SEPARATOR);
}

bool Enabled(const ItemView &it)
{
    return !(it.flags & (MF_GRAYED | MF_DISABLED));
}

void SendSelect(Loop &L, HMENU m, int pos)
{
    if (!L.notify)
        return;
    // A null menu with flags 0xFFFF is the Win32 signal that the menu has closed. The same is sent
    // when a selection is cleared.
    if (!m || pos < 0) {
        SendMessageA(L.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        return;
    }
    std::vector<ItemView> v = Snapshot(m);
    if (pos >= (int)v.size())
        return;
    const ItemView &it = v[pos];
    // The flags travel in the high word of wParam, hence the 16-bit mask. The records are kept
    // without MF_POPUP, so it is added back here from the sub-menu handle.
    UINT flags = (it.flags & 0xFFFF) | (it.sub ? MF_POPUP : 0) | MF_HILITE | (m == L.system ? MF_SYSMENU : 0);
    // For an item with a pop-up WM_MENUSELECT carries the position, for others the command id.
    WORD item = it.sub ? (WORD)pos : (WORD)it.id;
    SendMessageA(L.owner, WM_MENUSELECT, MAKEWPARAM(item, flags), (LPARAM)m);
}

// Closes pop-ups from the innermost outwards until depth are left; 0 closes all. The inner block
// releases the menu lock before DestroyWindow, which runs window procedures.
void CloseFrom(Loop &L, size_t depth)
{
    while (L.levels.size() > depth) {
        {
            Guard g(MenuLock());
            if (Menu *m = Get(L.levels.back().menu))
                m->shownIn = nullptr;
        }
        DestroyWindow(L.levels.back().wnd);
        L.levels.pop_back();
    }
}

void RedrawBar(Loop &L)
{
    if (L.bar)
        PaintBar(L.owner, nullptr, nullptr);
}

// Opens sub as a pop-up at screen (x, y), after WM_INITMENUPOPUP.
void OpenPopup(Loop &L, HMENU sub, int posInParent, int x, int y, bool system)
{
    // The owner may add, remove or gray items in reply, so this must come before the snapshot and
    // the layout. It may also destroy the menu, hence the check that follows.
    if (L.notify)
        SendMessageA(L.owner, WM_INITMENUPOPUP, (WPARAM)sub, MAKELPARAM(posInParent, system ? 1 : 0));
    if (!IsMenu(sub))
        return;
    RegisterPopupClass();
    std::vector<ItemView> v = Snapshot(sub);
    SIZE sz;
    LayoutPopup(sub, v, &sz);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Moves the pop-up back onto the screen: 120 wide at x = 750 on an 800-pixel screen opens at
    // 680. One that is larger than the screen starts at 0.
    if (x + sz.cx > sw)
        x = std::max(0, (int)(sw - sz.cx));
    if (y + sz.cy > sh)
        y = std::max(0, (int)(sh - sz.cy));
    HWND w = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPopupClass, "", WS_POPUP, x, y, sz.cx, sz.cy, L.owner, NULL, NULL, NULL);
    if (!w)
        return;
    // The view needs its menu before ShowWindow and UpdateWindow, otherwise the first paint has no
    // items.
    PopupView *pv = (PopupView *)GetWindowLongPtrA(w, 0);
    if (pv)
        pv->menu = sub;
    {
        Guard g(MenuLock());
        if (Menu *m = Get(sub))
            m->shownIn = w;
    }
    L.levels.push_back({sub, w, -1});
    ShowWindow(w, SW_SHOWNA);
    UpdateWindow(w);
}

void SetPopupSel(Loop &L, size_t level, int sel)
{
    Level &lv = L.levels[level];
    // Moving the mouse within the same item stops here, without another repaint or WM_MENUSELECT.
    if (lv.selected == sel)
        return;
    lv.selected = sel;
    PopupView *pv = (PopupView *)GetWindowLongPtrA(lv.wnd, 0);
    if (pv)
        pv->selected = sel;
    InvalidateRect(lv.wnd, NULL, FALSE);
    UpdateWindow(lv.wnd);
    SendSelect(L, lv.menu, sel);
}

// Makes bar item i the current one, replacing whatever was open. An index out of range, such as
// the -1 from Step, leaves the bar with no pop-up. A disabled item or one without a pop-up is
// highlighted but leaves barOpen false. It reads the stored rectangles, so the bar must have been
// laid out before.
void OpenBarItem(Loop &L, int i)
{
    CloseFrom(L, 0);
    L.barSel = i;
    L.barOpen = false;
    std::vector<ItemView> v = Snapshot(L.bar);
    if (i < 0 || i >= (int)v.size()) {
        RedrawBar(L);
        return;
    }
    SendSelect(L, L.bar, i);
    if (v[i].sub && Enabled(v[i])) {
        RECT wr;
        GetWindowRect(L.owner, &wr);
        L.barOpen = true;
        // barOpen is set before the redraw so that the item is drawn sunken by the time its pop-up
        // appears.
        RedrawBar(L);
        OpenPopup(L, v[i].sub, i, wr.left + v[i].rect.left, wr.top + v[i].rect.bottom, v[i].bitmap == HBMMENU_SYSTEM);
    } else {
        RedrawBar(L);
    }
}

// Opens the pop-up of the item selected at this level, overlapping its parent by 3 pixels. It does
// nothing if there is no selection, no sub-menu or the item is disabled, so callers compare the
// number of levels afterwards to learn whether one opened.
void OpenSubOf(Loop &L, size_t level)
{
    Level &lv = L.levels[level];
    std::vector<ItemView> v = Snapshot(lv.menu);
    if (lv.selected < 0 || lv.selected >= (int)v.size() || !v[lv.selected].sub || !Enabled(v[lv.selected]))
        return;
    CloseFrom(L, level + 1);
    RECT wr;
    GetWindowRect(lv.wnd, &wr);
    OpenPopup(L, v[lv.selected].sub, lv.selected, wr.left + v[lv.selected].rect.right - 3, wr.top + v[lv.selected].rect.top - 3, false);
}

void Choose(Loop &L, HMENU m, const ItemView &it)
{
    // A disabled item leaves done unset, so clicking it keeps the menu open.
    if (!Enabled(it))
        return;
    L.chosen = it.id;
    L.chose = true;
    L.chosenMenu = m;
    L.done = true;
}

// Where a screen point falls: a pop-up level and item, or a bar item.
struct Hit {
    int level = -1;  // -1: not on a pop-up
    int item = -1;
    int barItem = -1;
    bool onBar = false;
};

Hit HitTest(Loop &L, POINT s)
{
    Hit h;
    // Innermost first, because a sub-menu overlaps its parent and the one on top must win.
    for (int lv = (int)L.levels.size() - 1; lv >= 0; lv--) {
        RECT wr;
        GetWindowRect(L.levels[lv].wnd, &wr);
        if (!PtInRect(&wr, s))
            continue;
        h.level = lv;
        std::vector<ItemView> v = Snapshot(L.levels[lv].menu);
        POINT c = {s.x - wr.left, s.y - wr.top};
        // A separator leaves item at -1 with level set, so a click on it counts as inside the menu
        // and does not close it.
        for (size_t i = 0; i < v.size(); i++)
            if (PtInRect(&v[i].rect, c) && Selectable(v[i]))
                h.item = (int)i;
        return h;
    }
    if (L.bar) {
        RECT wr;
        GetWindowRect(L.owner, &wr);
        RECT bar;
        BarRect(L.owner, &bar);
        // From window to screen coordinates, to compare with the point; the items below are tested
        // in window coordinates instead.
        OffsetRect(&bar, wr.left, wr.top);
        if (PtInRect(&bar, s)) {
            h.onBar = true;
            std::vector<ItemView> v = Snapshot(L.bar);
            POINT c = {s.x - wr.left, s.y - wr.top};
            for (size_t i = 0; i < v.size(); i++)
                if (PtInRect(&v[i].rect, c))
                    h.barItem = (int)i;
        }
    }
    return h;
}

// The mouse side of the loop. Pressing opens bar items and releasing chooses, so both click-click
// and press-drag-release work. A press outside the menus ends the loop and is not passed on.
void Mouse(Loop &L, const MSG &msg)
{
    Hit h = HitTest(L, msg.pt);
    switch (msg.message) {
    case WM_MOUSEMOVE:
        if (h.level >= 0) {
            if (h.item >= 0) {
                // Pop-ups deeper than the one under the pointer close before the selection moves,
                // since they belong to an earlier item.
                CloseFrom(L, (size_t)h.level + 1);
                SetPopupSel(L, (size_t)h.level, h.item);
                OpenSubOf(L, (size_t)h.level);
            }
        } else if (h.barItem >= 0 && h.barItem != L.barSel && (L.barOpen || (GetKeyState(VK_LBUTTON) < 0))) {
            OpenBarItem(L, h.barItem);
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
        if (h.level >= 0)
            break;
        if (h.barItem >= 0) {
            if (h.barItem == L.barSel && L.barOpen && msg.message == WM_LBUTTONDOWN) {
                L.done = true; // a second click on the open item closes it
                break;
            }
            OpenBarItem(L, h.barItem);
            break;
        }
        L.done = true;
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_NCLBUTTONUP:
        if (h.level >= 0 && h.item >= 0) {
            std::vector<ItemView> v = Snapshot(L.levels[h.level].menu);
            // Releasing on an item that has a sub-menu chooses nothing, and the menu stays open.
            if (!v[h.item].sub)
                Choose(L, L.levels[h.level].menu, v[h.item]);
        } else if (h.barItem >= 0 && h.barItem == L.barSel && !L.barOpen) {
            std::vector<ItemView> v = Snapshot(L.bar);
            if (!v[h.barItem].sub)
                Choose(L, L.bar, v[h.barItem]);
        }
        break;
    }
}

// The next selectable position in direction dir, wrapping round: with 3 items, 2 going forward
// gives 0 and 0 going back gives 2. A negative from starts at the first or last item. The double
// modulo keeps the index positive for dir = -1. The result is -1 for a menu that is empty or holds
// nothing but separators.
int Step(const std::vector<ItemView> &v, int from, int dir)
{
    int n = (int)v.size();
    if (n == 0)
        return -1;
    int i = from;
    for (int k = 0; k < n; k++) {
        i = from < 0 && k == 0 ? (dir > 0 ? 0 : n - 1) : ((i + dir) % n + n) % n;
        if (Selectable(v[i]))
            return i;
    }
    return -1;
}

void Key(Loop &L, WPARAM vk)
{
    int depth = (int)L.levels.size();
    std::vector<ItemView> bar = L.bar ? Snapshot(L.bar) : std::vector<ItemView>();
    switch (vk) {
    case VK_ESCAPE:
        // Escape goes back one step at a time: sub-menu, then the bar with its item still
        // highlighted, then out. Without a bar, closing the last pop-up ends the loop, as there is
        // nothing left to go back to.
        if (depth > 1 || (depth == 1 && !L.bar)) {
            if (!L.bar && depth == 1) {
                L.done = true;
                return;
            }
            CloseFrom(L, (size_t)depth - 1);
        } else if (depth == 1) {
            CloseFrom(L, 0);
            L.barOpen = false;
            RedrawBar(L);
        } else {
            L.done = true;
        }
        return;
    case VK_MENU:
    case VK_F10:
        L.done = true;
        return;
    case VK_LEFT:
    case VK_RIGHT: {
        if (vk == VK_RIGHT && depth > 0) {
            // A reference into L.levels, which opening another pop-up can reallocate. Do not use
            // it after OpenSubOf.
            Level &lv = L.levels.back();
            std::vector<ItemView> v = Snapshot(lv.menu);
            if (lv.selected >= 0 && v[lv.selected].sub) {
                OpenSubOf(L, (size_t)depth - 1);
                // The level count grows if the sub-menu really opened; its first selectable item
                // is then highlighted.
                if ((int)L.levels.size() > depth)
                    SetPopupSel(L, (size_t)depth, Step(Snapshot(L.levels.back().menu), -1, 1));
                return;
            }
        }
        if (vk == VK_LEFT && depth > 1) {
            CloseFrom(L, (size_t)depth - 1);
            return;
        }
        if (!L.bar)
            return;
        bool wasOpen = L.barOpen;
        int next = Step(bar, L.barSel, vk == VK_RIGHT ? 1 : -1);
        // With a pop-up open, the neighbour opens too. After landing on a plain item barOpen is
        // false, and further arrows move the highlight without opening anything.
        if (wasOpen) {
            OpenBarItem(L, next);
            if (!L.levels.empty())
                SetPopupSel(L, 0, Step(Snapshot(L.levels[0].menu), -1, 1));
        } else {
            L.barSel = next;
            SendSelect(L, L.bar, next);
            RedrawBar(L);
        }
        return;
    }
    case VK_UP:
    case VK_DOWN:
        if (depth == 0) {
            if (L.bar && L.barSel >= 0) {
                OpenBarItem(L, L.barSel);
                if (!L.levels.empty())
                    SetPopupSel(L, 0, Step(Snapshot(L.levels[0].menu), -1, 1));
            }
            return;
        }
        SetPopupSel(L, (size_t)depth - 1, Step(Snapshot(L.levels.back().menu), L.levels.back().selected, vk == VK_DOWN ? 1 : -1));
        return;
    case VK_RETURN:
        if (depth > 0) {
            Level &lv = L.levels.back();
            std::vector<ItemView> v = Snapshot(lv.menu);
            if (lv.selected < 0)
                return;
            if (v[lv.selected].sub) {
                OpenSubOf(L, (size_t)depth - 1);
                if ((int)L.levels.size() > depth)
                    SetPopupSel(L, (size_t)depth, Step(Snapshot(L.levels.back().menu), -1, 1));
            } else {
                Choose(L, lv.menu, v[lv.selected]);
            }
        } else if (L.bar && L.barSel >= 0) {
            if (bar[L.barSel].sub) {
                OpenBarItem(L, L.barSel);
                if (!L.levels.empty())
                    SetPopupSel(L, 0, Step(Snapshot(L.levels[0].menu), -1, 1));
            } else {
                Choose(L, L.bar, bar[L.barSel]);
            }
        }
        return;
    }
}

// A typed character: the item with that mnemonic in the innermost menu.
void Char(Loop &L, WPARAM ch)
{
    // Mnemonic answers in upper case, so the typed character is raised to match. The first item
    // with the letter wins; later items sharing it are not reached this way.
    char up = (char)toupper((int)(unsigned char)ch);
    int depth = (int)L.levels.size();
    HMENU m = depth ? L.levels.back().menu : L.bar;
    if (!m)
        return;
    std::vector<ItemView> v = Snapshot(m);
    for (size_t i = 0; i < v.size(); i++) {
        if (!Selectable(v[i]) || Mnemonic(v[i].text) != up)
            continue;
        if (depth == 0) {
            OpenBarItem(L, (int)i);
            // Choose checks for a disabled item, so here the item is highlighted and the loop goes
            // on.
            if (!v[i].sub)
                Choose(L, L.bar, v[i]);
            else if (!L.levels.empty())
                SetPopupSel(L, 0, Step(Snapshot(L.levels[0].menu), -1, 1));
            return;
        }
        SetPopupSel(L, (size_t)depth - 1, (int)i);
        if (v[i].sub) {
            OpenSubOf(L, (size_t)depth - 1);
            if ((int)L.levels.size() > depth)
                SetPopupSel(L, (size_t)depth, Step(Snapshot(L.levels.back().menu), -1, 1));
        } else {
            Choose(L, m, v[i]);
        }
        return;
    }
    MessageBeep(0);
}

Loop *g_loop = nullptr; // the running loop of this process (menus are modal)

// Takes messages from the queue until done, WM_QUIT or loss of capture, then closes the pop-ups,
// releases the capture and tells the owner the menu has ended. Callers also run it with done
// already set, to get that cleanup without reading a message.
void Run(Loop &L)
{
    Loop *outer = g_loop;
    g_loop = &L;
    // With the capture, moves and clicks outside the owner reach this thread too, so a click
    // elsewhere can close the menu.
    SetCapture(L.owner);
    while (!L.done) {
        MSG msg;
        if (!PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            // Posted again so that the program's own message loop also sees the quit; here it ends
            // the menu without a choice.
            PostQuitMessage((int)msg.wParam);
            break;
        }
        if (CallMsgFilterA(&msg, MSGF_MENU))
            continue;
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
            Mouse(L, msg);
            continue;
        }
        if (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK) {
            Mouse(L, msg);
            continue;
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            // Queues the WM_CHAR or WM_SYSCHAR that later comes round to Char. Without it
            // mnemonics would not work.
            TranslateMessage(&msg);
            if (msg.wParam == VK_ESCAPE || msg.wParam == VK_MENU || msg.wParam == VK_F10 || msg.wParam == VK_LEFT ||
                msg.wParam == VK_RIGHT || msg.wParam == VK_UP || msg.wParam == VK_DOWN || msg.wParam == VK_RETURN)
                Key(L, msg.wParam);
            continue;
        }
        if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
            // Leaves out the space and control characters such as Enter and Escape, which have
            // been handled as key presses.
            if (msg.wParam > ' ')
                Char(L, msg.wParam);
            continue;
        }
        if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP)
            continue;
        DispatchMessageA(&msg);
        // A dispatched message may have made another window take the capture. The menu would no
        // longer get the mouse, so it closes.
        if (GetCapture() != L.owner)
            break;
    }
    CloseFrom(L, 0);
    if (GetCapture() == L.owner)
        ReleaseCapture();
    // Restored before RedrawBar, since PaintBar looks at g_loop to find the highlighted item.
    g_loop = outer;
    L.barSel = -1;
    L.barOpen = false;
    RedrawBar(L);
    if (L.notify) {
        SendSelect(L, nullptr, -1);
        SendMessageA(L.owner, WM_EXITMENULOOP, L.bar ? FALSE : TRUE, 0);
    }
}

HWND SystemMenuWindow(HMENU m);

// A choice from a window's system menu is that window's WM_SYSCOMMAND (a
// maximised MDI child's menu sits in the frame's bar); any other choice is
// the owner's WM_COMMAND.
void Finish(Loop &L)
{
    // Call after Run. The command is posted, not sent, so its handler runs after the menu has gone
    // and the tracking function has returned.
    if (!L.chose)
        return;
    HWND sysWnd = SystemMenuWindow(L.chosenMenu);
    if (sysWnd)
        PostMessageA(sysWnd, WM_SYSCOMMAND, L.chosen, 0);
    else
        PostMessageA(L.owner, WM_COMMAND, MAKEWPARAM(L.chosen, 0), 0);
}

// Sends the opening messages. Take the bar's snapshot after this call, because the owner may
// change the menu in WM_INITMENU.
void Enter(Loop &L)
{
    SendMessageA(L.owner, WM_ENTERMENULOOP, L.bar ? FALSE : TRUE, 0);
    SendMessageA(L.owner, WM_INITMENU, (WPARAM)(L.bar ? L.bar : L.levels.empty() ? nullptr : L.levels[0].menu), 0);
}

std::map<HWND, HMENU> g_system; // system menus made by GetSystemMenu

// Reverse lookup in the map GetSystemMenu fills. Null means the menu is not a system menu, by
// which Finish picks WM_COMMAND.
HWND SystemMenuWindow(HMENU m)
{
    for (auto &e : g_system)
        if (e.second == m)
            return e.first;
    return nullptr;
}

} // namespace

// The bar is one row at any width, matching LayoutBar, which does not wrap items.
int BarHeight(HWND hwnd, int width)
{
    (void)width;
    return GetMenu(hwnd) ? GetSystemMetrics(SM_CYMENU) : 0;
}

// Lays the bar out again at each paint, so changed items get new rectangles. A null DC or
// rectangle means the function finds its own, as RedrawBar and DrawMenuBar ask; a DC passed in is
// not released here.
void PaintBar(HWND hwnd, HDC windowDC, const RECT *barIn)
{
    HMENU m = GetMenu(hwnd);
    if (!m || (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
        return;
    RECT bar;
    if (barIn)
        bar = *barIn;
    else if (!BarRect(hwnd, &bar))
        return;
    HDC dc = windowDC ? windowDC : GetWindowDC(hwnd);
    std::vector<ItemView> v = Snapshot(m);
    LayoutBar(hwnd, m, v, bar);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    RECT fill = bar;
    FillRect(dc, &fill, GetSysColorBrush(COLOR_MENU));
    // The highlight applies when the running loop belongs to this window and this menu; other
    // windows painted meanwhile show none.
    int sel = g_loop && g_loop->owner == hwnd && g_loop->bar == m ? g_loop->barSel : -1;
    bool open = sel >= 0 && g_loop->barOpen;
    for (size_t i = 0; i < v.size(); i++)
        DrawBarItem(dc, v[i], (int)i == sel, open);
    SelectObject(dc, old);
    if (!windowDC)
        ReleaseDC(hwnd, dc);
}

void TrackBarMouse(HWND hwnd, POINT screen)
{
    HMENU m = GetMenu(hwnd);
    if (!m || g_loop)
        return;
    Loop L;
    L.owner = hwnd;
    L.bar = m;
    Enter(L);
    RECT bar;
    BarRect(hwnd, &bar);
    std::vector<ItemView> v = Snapshot(m);
    LayoutBar(hwnd, m, v, bar);
    RECT wr;
    GetWindowRect(hwnd, &wr);
    POINT c = {screen.x - wr.left, screen.y - wr.top};
    // The click that started tracking opens its item here, before Run. The matching release
    // arrives inside the loop and chooses the item if it has no pop-up.
    for (size_t i = 0; i < v.size(); i++)
        if (PtInRect(&v[i].rect, c)) {
            OpenBarItem(L, (int)i);
            break;
        }
    Run(L);
    Finish(L);
}

void TrackBarKey(HWND hwnd, UINT ch)
{
    if (g_loop)
        return;
    Loop L;
    L.owner = hwnd;
    if (ch == ' ') {
        // Alt+Space: the window's system menu.
        HMENU sys = GetSystemMenu(hwnd, FALSE);
        if (!sys)
            return;
        // L.bar stays null on this path, so the arrows do not move into a menu bar and Escape ends
        // the loop at once. SendSelect uses this field to add MF_SYSMENU.
        L.system = sys;
        Enter(L);
        RECT wr;
        GetWindowRect(hwnd, &wr);
        OpenPopup(L, sys, 0, wr.left, wr.top + GetSystemMetrics(SM_CYCAPTION), true);
        if (!L.levels.empty())
            SetPopupSel(L, 0, Step(Snapshot(sys), -1, 1));
        Run(L);
        Finish(L);
        return;
    }
    HMENU m = GetMenu(hwnd);
    if (!m || (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
        return;
    L.bar = m;
    Enter(L);
    RECT bar;
    BarRect(hwnd, &bar);
    std::vector<ItemView> v = Snapshot(m);
    LayoutBar(hwnd, m, v, bar);
    if (ch) {
        Char(L, ch);
        // The character may have chosen a plain item already. Run then reads no messages and does
        // the closing work before the command is posted.
        if (L.done) {
            Run(L);
            Finish(L);
            return;
        }
        // No bar item has this mnemonic. WM_ENTERMENULOOP has been sent, so Run is still needed to
        // send the matching exit.
        if (L.barSel < 0) {
            L.done = true;
            Run(L);
            return;
        }
    } else {
        // Alt alone highlights the first item without opening its pop-up.
        L.barSel = Step(v, -1, 1);
        SendSelect(L, m, L.barSel);
        RedrawBar(L);
    }
    Run(L);
    Finish(L);
}

} // namespace menu

using namespace menu;

HMENU WINAPI GetMenu(HWND hwnd)
{
    user::Guard g(user::UserLock());
    user::Wnd *w = user::WndLocked(hwnd);
    // For a child window the menu argument of CreateWindow is a control id, so no menu is reported
    // for one.
    return w && !(w->style & WS_CHILD) ? w->menu : NULL;
}

BOOL WINAPI SetMenu(HWND hwnd, HMENU hMenu)
{
    {
        user::Guard g(user::UserLock());
        user::Wnd *w = user::WndLocked(hwnd);
        if (!w || (w->style & WS_CHILD))
            return FALSE;
        w->menu = hMenu;
    }
    // The user lock is released before the menu lock is taken; the two are not nested.
    if (hMenu) {
        Guard g(MenuLock());
        if (Menu *m = Get(hMenu))
            m->owner = hwnd;
    }
    // SWP_FRAMECHANGED has the frame recalculated, because the client area grows or shrinks when a
    // bar goes or comes.
    SetWindowPos(hwnd, NULL, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL WINAPI DrawMenuBar(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return FALSE;
    PaintBar(hwnd, nullptr, nullptr);
    return TRUE;
}

HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL bRevert)
{
    if (!IsWindow(hwnd))
        return NULL;
    auto it = g_system.find(hwnd);
    // Reverting drops the stored menu and returns NULL; the next call without it builds the
    // default menu again.
    if (bRevert) {
        if (it != g_system.end()) {
            DestroyMenu(it->second);
            g_system.erase(it);
        }
        return NULL;
    }
    // The program may have destroyed the menu itself, so a stored handle is used while it is still
    // live and rebuilt otherwise.
    if (it != g_system.end() && IsMenu(it->second))
        return it->second;
    HMENU m = CreatePopupMenu();
    DWORD st = (DWORD)GetWindowLongA(hwnd, GWL_STYLE);
    AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
    // Graying follows the window style at the moment the menu is built.
    AppendMenu(m, MF_STRING | ((st & WS_THICKFRAME) ? 0 : MF_GRAYED), SC_SIZE, "&Size");
    AppendMenu(m, MF_STRING | ((st & WS_MINIMIZEBOX) ? 0 : MF_GRAYED), SC_MINIMIZE, "Mi&nimize");
    AppendMenu(m, MF_STRING | ((st & WS_MAXIMIZEBOX) ? 0 : MF_GRAYED), SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(m, MF_SEPARATOR, 0, NULL);
    AppendMenu(m, MF_STRING, SC_CLOSE, (st & WS_CHILD) ? "&Close\tCtrl+F4" : "&Close\tAlt+F4");
    {
        Guard g(MenuLock());
        if (Menu *mm = Get(m))
            mm->system = true;
    }
    g_system[hwnd] = m;
    return m;
}

BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hwnd, const RECT *prcRect)
{
    (void)nReserved;
    (void)prcRect;
    if (!IsMenu(hMenu) || !IsWindow(hwnd) || g_loop)
        return FALSE;
    Loop L;
    L.owner = hwnd;
    L.notify = !(uFlags & TPM_NONOTIFY);
    if (L.notify)
        SendMessageA(hwnd, WM_ENTERMENULOOP, TRUE, 0);
    if (L.notify)
        SendMessageA(hwnd, WM_INITMENU, (WPARAM)hMenu, 0);
    // The pop-up's size decides the alignment.
    std::vector<ItemView> v = Snapshot(hMenu);
    SIZE sz;
    LayoutPopup(hMenu, v, &sz);
    // For x = 200 and a width of 120, centring gives 140 and right alignment 80. Left and top
    // alignment need no change. OpenPopup may still shift the result to fit the screen.
    if (uFlags & TPM_CENTERALIGN)
        x -= sz.cx / 2;
    else if (uFlags & TPM_RIGHTALIGN)
        x -= sz.cx;
    if (uFlags & TPM_VCENTERALIGN)
        y -= sz.cy / 2;
    else if (uFlags & TPM_BOTTOMALIGN)
        y -= sz.cy;
    OpenPopup(L, hMenu, 0, x, y, false);
    Run(L);
    // The id is handed back in place of a posted command, and 0 means nothing was chosen. Without
    // this flag the result is TRUE even if the user cancelled.
    if (uFlags & TPM_RETURNCMD)
        return L.chose ? (BOOL)L.chosen : 0;
    Finish(L);
    return TRUE;
}

BOOL WINAPI GetMenuItemRect(HWND hWnd, HMENU hMenu, UINT uItem, LPRECT lprcItem)
{
    if (!lprcItem)
        return FALSE;
    RECT r;
    HWND shown;
    {
        // The rectangle and window are copied under the lock and converted after it is released.
        // Before the menu's first layout the stored rectangle is all zeros.
        Guard g(MenuLock());
        Menu *m = Get(hMenu);
        if (!m || uItem >= m->items.size())
            return FALSE;
        r = m->items[uItem].rect;
        shown = m->shownIn;
    }
    RECT wr;
    if (shown) {
        // Pop-up items are laid out in the pop-up's client area.
        POINT o = {0, 0};
        ClientToScreen(shown, &o);
        OffsetRect(&r, o.x, o.y);
    } else if (hWnd && GetMenu(hWnd) == hMenu && GetWindowRect(hWnd, &wr)) {
        OffsetRect(&r, wr.left, wr.top);
    } else {
        return FALSE;
    }
    *lprcItem = r;
    return TRUE;
}

BOOL WINAPI EndMenu(void)
{
    // Sets a flag and returns; the loop does its own closing when it next looks at it.
    if (g_loop)
        g_loop->done = true;
    return TRUE;
}

// The first table entry that matches decides, and the result is TRUE once one does, even if its
// command is disabled, so the caller does not process the key further.
BOOL WINAPI TranslateAccelerator(HWND hwnd, HACCEL hAccTable, LPMSG msg)
{
    if (!msg || !hwnd)
        return FALSE;
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key && !chr)
        return FALSE;
    std::vector<ACCEL> table;
    if (!AccelEntries(hAccTable, &table))
        return FALSE;
    // The SYS messages are sent for keys pressed with Alt, so they count as Alt without asking for
    // the key's state.
    BYTE mods = (GetKeyState(VK_SHIFT) < 0 ? FSHIFT : 0) | (GetKeyState(VK_CONTROL) < 0 ? FCONTROL : 0) |
                ((msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR || GetKeyState(VK_MENU) < 0) ? FALT : 0);
    for (const ACCEL &a : table) {
        bool match;
        if (a.fVirt & FVIRTKEY)
            match = key && a.key == (WORD)msg->wParam && (a.fVirt & (FSHIFT | FCONTROL | FALT)) == mods;
        else
            match = chr && a.key == (WORD)msg->wParam && ((a.fVirt & FALT) != 0) == ((mods & FALT) != 0);
        if (!match)
            continue;
        // A command that is a menu item: the menu is brought up to date
        // first, and a disabled item eats the key without a command.
        HMENU m = GetMenu(hwnd);
        bool found = false, enabled = true;
        // For a minimized window, or while a window has the capture, the menu is not consulted and
        // the command goes out as enabled.
        if (m && !IsIconic(hwnd) && !GetCapture()) {
            int pos = -1;
            HMENU owner = nullptr;
            {
                Guard g(MenuLock());
                Menu *om = nullptr;
                Item *it = Find(Get(m), a.cmd, MF_BYCOMMAND, &om, &pos);
                if (it) {
                    found = true;
                    // Only the handle leaves the locked block. The item pointer could go stale
                    // once the owner's handlers run.
                    owner = om ? om->handle : nullptr;
                }
            }
            if (found) {
                SendMessageA(hwnd, WM_INITMENU, (WPARAM)m, 0);
                // The pop-up holding the item, found from the bar.
                int barPos = -1;
                int n = GetMenuItemCount(m);
                for (int i = 0; i < n; i++) {
                    HMENU sub = GetSubMenu(m, i);
                    if (sub == owner) {
                        barPos = i;
                        break;
                    }
                }
                if (owner && owner != m)
                    SendMessageA(hwnd, WM_INITMENUPOPUP, (WPARAM)owner, MAKELPARAM(barPos >= 0 ? barPos : 0, 0));
                // Read after the owner has had its chance to update the menu. 0xFFFFFFFF means the
                // item was removed by then, which counts as disabled.
                UINT st = GetMenuState(m, a.cmd, MF_BYCOMMAND);
                enabled = st != 0xFFFFFFFFu && !(st & (MF_GRAYED | MF_DISABLED));
            }
        }
        // The 1 in the high word tells an accelerator from a menu choice, which has 0 there.
        if (enabled)
            SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return TRUE;
    }
    return FALSE;
}
