// The multiple-document interface: the "MDICLIENT" class, its WM_MDI*
// messages and its scroll bars over the children, DefFrameProc,
// DefMDIChildProc, TranslateMDISysAccel, the window list at the end of the
// window menu, and a maximised child's system menu and buttons in the
// frame's menu bar.
#include "user/controls.h"
#include "user/dialog.h"
#include "user/menu.h"
#include "user/user.h"
#include "win32.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

const int kMaxListed = 9;

// State of one MDI client window, kept in g_clients and guarded by g_lock. A child's position in
// children is also its command ID less firstId, which RefreshList, Forget and DefFrameProc all
// depend on.
struct Client {
    HMENU windowMenu = nullptr;
    UINT firstId = 0;
    std::vector<HWND> children; // creation order: their window-menu numbers
    HWND active = nullptr;
    bool maximized = false;     // the active child is maximised
    bool barButtons = false;    // the frame's bar holds the child's buttons
    // Remembered because WM_MDISETMENU can give the frame another menu; the buttons have to come
    // out of the menu they went into.
    HMENU barMenu = nullptr;    // the frame menu they were put into
    int cascade = 0;            // next default position step
    // The window's own style bits change as bars are shown and hidden, so the original wish is
    // stored here.
    bool hbar = false, vbar = false; // the scroll bars its style asked for
    // Blocks re-entry into UpdateScrollBars. Setting a bar resizes the client and scrolling moves
    // children, and both lead back there through WM_SIZE and WM_MOVE.
    bool scrolling = false;     // its bars are being set or its children moved
};

// Recursive because some menu calls are made with it held and may send messages whose handlers
// lock it again on the same thread. Code that shows, moves or activates windows releases it first.
std::recursive_mutex g_lock;
std::map<HWND, Client> g_clients;
std::map<HWND, HWND> g_titles; // iconic child -> its icon title

const char kTitleClass[] = "#32772";

// The icon title: a child of the MDI client under the iconic child, owned
// by it (so that walks over the client's children can skip it).
void ShowIconTitle(HWND client, HWND child)
{
    HWND title;
    {
        // The lock covers only the lookup, as creating, moving and showing the title below all
        // send messages.
        std::lock_guard<std::recursive_mutex> g(g_lock);
        auto it = g_titles.find(child);
        title = it == g_titles.end() ? nullptr : it->second;
    }
    char text[200];
    GetWindowTextA(child, text, sizeof text);
    RECT r;
    GetWindowRect(child, &r);
    POINT tl = {r.left, r.bottom};
    // GetWindowRect answers in screen coordinates, while a child window is placed in those of its
    // parent.
    ScreenToClient(client, &tl);
    int h = ctl::LineHeight(nullptr) + 2, w = r.right - r.left;
    if (!title) {
        title = CreateWindowExA(0, kTitleClass, text, WS_CHILD | WS_CLIPSIBLINGS, tl.x, tl.y, w, h, client, NULL, NULL, NULL);
        if (!title)
            return;
        {
            // The owner is set straight on the window records, under the user lock, which is let
            // go before g_lock is taken so that the two are not nested here.
            user::Guard g(user::UserLock());
            user::Wnd *t = user::WndLocked(title), *o = user::WndLocked(child);
            if (t && o)
                t->owner = o;
        }
        std::lock_guard<std::recursive_mutex> g(g_lock);
        g_titles[child] = title;
    } else {
        SetWindowTextA(title, text);
        MoveWindow(title, tl.x, tl.y, w, h, TRUE);
    }
    ShowWindow(title, SW_SHOWNA);
}

// Does nothing for a child without a title, so DefMDIChildProc can call it on every WM_SIZE that
// is not a minimise. The entry leaves the map before the window is destroyed, so no lookup can
// find a dying title.
void HideIconTitle(HWND child)
{
    HWND title = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        auto it = g_titles.find(child);
        if (it != g_titles.end()) {
            title = it->second;
            g_titles.erase(it);
        }
    }
    if (title)
        DestroyWindow(title);
}

LRESULT CALLBACK TitleProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_NCHITTEST:
        // Lets mouse clicks pass through to the window beneath, so the title never takes part in
        // input.
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_APPWORKSPACE));
        char text[200];
        int n = GetWindowTextA(h, text, sizeof text);
        HGDIOBJ old = SelectObject(dc, dlg::DefaultFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOW));
        DrawText(dc, text, n, &rc, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, old);
        EndPaint(h, &ps);
        return 0;
    }
    }
    return DefWindowProcA(h, m, w, l);
}

// The caller must hold g_lock, and go on holding it while using the pointer: WM_NCDESTROY erases
// the entry it points into.
Client *ClientOf(HWND client)
{
    auto it = g_clients.find(client);
    return it == g_clients.end() ? nullptr : &it->second;
}

// Returns null when the parent is not a registered client. DefMDIChildProc then falls back on
// default handling for most messages.
HWND ClientOfChild(HWND child)
{
    HWND p = GetParent(child);
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return p && ClientOf(p) ? p : nullptr;
}

HWND Frame(HWND client)
{
    return GetParent(client);
}

void UpdateScrollBars(HWND client);

// Removes the child's buttons from the frame's bar.
void RemoveButtons(HWND client, Client *c)
{
    if (!c->barButtons)
        return;
    c->barButtons = false;
    HMENU bar = c->barMenu;
    // The application may have destroyed the menu in the meantime, in which case there is nothing
    // to take out.
    if (!IsMenu(bar))
        return;
    int n = GetMenuItemCount(bar);
    // Runs backwards, since each removal shifts the positions after it.
    for (int i = n - 1; i >= 0; i--) {
        UINT id = GetMenuItemID(bar, i);
        if (id == SC_MINIMIZE || id == SC_RESTORE || id == SC_CLOSE) {
            // The bitmap test spares items of the application's own that use the same command IDs
            // with a text label.
            if (GetMenuState(bar, i, MF_BYPOSITION) & MF_BITMAP)
                RemoveMenu(bar, i, MF_BYPOSITION);
        }
    }
    if (GetMenuItemCount(bar) > 0 && (GetMenuState(bar, 0, MF_BYPOSITION) & MF_BITMAP))
        RemoveMenu(bar, 0, MF_BYPOSITION); // the system menu stays the child's
    DrawMenuBar(Frame(client));
}

void AddButtons(HWND client, Client *c, HWND child)
{
    HWND frame = Frame(client);
    HMENU bar = GetMenu(frame);
    // A frame without a menu bar gets no buttons, and barButtons stays false so that a later menu
    // can still receive them.
    if (!bar || c->barButtons)
        return;
    c->barButtons = true;
    c->barMenu = bar;
    HMENU sys = GetSystemMenu(child, FALSE);
    InsertMenu(bar, 0, MF_BYPOSITION | MF_POPUP | MF_BITMAP, (UINT_PTR)sys, (LPCSTR)HBMMENU_SYSTEM);
    // MF_HELP pushes this item and the ones after it to the right end of the bar.
    AppendMenu(bar, MF_BITMAP | MF_HELP, SC_MINIMIZE, (LPCSTR)HBMMENU_MBAR_MINIMIZE);
    AppendMenu(bar, MF_BITMAP, SC_RESTORE, (LPCSTR)HBMMENU_MBAR_RESTORE);
    AppendMenu(bar, MF_BITMAP, SC_CLOSE, (LPCSTR)HBMMENU_MBAR_CLOSE);
    DrawMenuBar(frame);
}

// Rebuilds the window list: a separator and "&n Title" for each child,
// the active one checked.
void RefreshList(HWND client)
{
    HMENU menu;
    UINT first;
    std::vector<HWND> kids;
    HWND active;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Client *c = ClientOf(client);
        if (!c || !c->windowMenu)
            return;
        menu = c->windowMenu;
        first = c->firstId;
        // Works on a copy, because the menu and window calls that follow are made without the
        // lock.
        kids = c->children;
        active = c->active;
    }
    if (!IsMenu(menu))
        return;
    // The old list is recognised by its ID range alone, so the application must keep its own
    // commands in the window menu out of the range that starts at firstId.
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; i--) {
        UINT id = GetMenuItemID(menu, i);
        if (id >= first && id <= first + kMaxListed)
            DeleteMenu(menu, i, MF_BYPOSITION);
    }
    int n = GetMenuItemCount(menu);
    // The separator that led the old list goes with it.
    if (n > 0 && (GetMenuState(menu, n - 1, MF_BYPOSITION) & MF_SEPARATOR) && GetMenuItemID(menu, n - 1) == 0) {
        DeleteMenu(menu, n - 1, MF_BYPOSITION);
    }
    int listed = 0;
    for (size_t i = 0; i < kids.size() && listed < kMaxListed; i++) {
        HWND k = kids[i];
        if (!IsWindow(k) || !IsWindowVisible(k))
            continue;
        if (listed == 0 && GetMenuItemCount(menu) > 0)
            AppendMenu(menu, MF_SEPARATOR, 0, NULL);
        char title[200], item[220];
        GetWindowTextA(k, title, sizeof title);
        snprintf(item, sizeof item, "&%d %s", listed + 1, title);
        // The label counts listed children, while the ID uses the position among all children.
        // With the second of three hidden, the third is shown as "&2" but gets first + 2, from
        // which DefFrameProc finds the right window.
        AppendMenu(menu, MF_STRING | (k == active ? MF_CHECKED : 0), first + (UINT)i, item);
        listed++;
    }
}

void SetId(HWND child, UINT id)
{
    SetWindowLongPtrA(child, GWLP_ID, (LONG_PTR)id);
}

// The rectangle whose client part fills the MDI client exactly, so the child's caption and borders
// fall outside and are clipped. With borders of 4 and a caption of 19, a 400 by 300 area gives -4,
// -23, 404, 304.
RECT MaxRect(HWND client, HWND child)
{
    RECT rc;
    GetClientRect(client, &rc);
    AdjustWindowRectEx(&rc, (DWORD)GetWindowLongA(child, GWL_STYLE) & ~WS_MAXIMIZE, FALSE, (DWORD)GetWindowLongA(child, GWL_EXSTYLE));
    return rc;
}

// Makes a child the active one: the old child is told first, then the new one is raised, told and
// given the focus, and the window list is rebuilt.
void Activate(HWND client, HWND child)
{
    HWND old;
    bool wasMax;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Client *c = ClientOf(client);
        if (!c)
            return;
        old = c->active;
        wasMax = c->maximized;
        if (old == child)
            return;
        // Set before any message goes out. SetFocus below brings WM_SETFOCUS to the child, and
        // DefMDIChildProc then sees it as already active and does not come back here.
        c->active = child;
    }
    if (old && IsWindow(old)) {
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(old, WM_MDIACTIVATE, (WPARAM)old, (LPARAM)child);
    }
    if (child) {
        if (wasMax && old && IsWindow(old) && old != child) {
            // The maximised state passes to the newly active child.
            ShowWindow(child, SW_SHOWMAXIMIZED);
            ShowWindow(old, SW_SHOWNOACTIVATE);
            ShowWindow(old, SW_RESTORE);
            std::lock_guard<std::recursive_mutex> g(g_lock);
            if (Client *c = ClientOf(client))
                c->maximized = true;
        }
        SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessageA(child, WM_NCACTIVATE, TRUE, 0);
        SendMessageA(child, WM_MDIACTIVATE, (WPARAM)old, (LPARAM)child);
        HWND f = GetFocus();
        // Focus that already lies in the child or one of its controls is left alone, so clicking a
        // control in an inactive child does not lose it to the child window.
        if (!f || (f != child && !IsChild(child, f)))
            SetFocus(child);
    }
    RefreshList(client);
}

void Maximize(HWND client, HWND child)
{
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Client *c = ClientOf(client);
        if (!c)
            return;
        // Recorded before the window changes size, so that the UpdateScrollBars calls set off by
        // the resize already know that no bars are wanted.
        c->maximized = true;
        AddButtons(client, c, child);
    }
    // Has to come before MaxRect: removing the bars enlarges the client area that the child must
    // fill.
    UpdateScrollBars(client);
    ShowWindow(child, SW_SHOWMAXIMIZED);
    RECT r = MaxRect(client, child);
    SetWindowPos(child, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
}

void Restore(HWND client, HWND child)
{
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Client *c = ClientOf(client);
        if (!c)
            return;
        // Restoring a child that is not active leaves the state and the buttons of the active one
        // in place.
        if (child == c->active) {
            c->maximized = false;
            RemoveButtons(client, c);
        }
    }
    ShowWindow(child, SW_RESTORE);
    // Comes after ShowWindow because it measures the child's restored rectangle.
    UpdateScrollBars(client);
}

// The client's scroll bars show only while a child reaches past its client
// area; their ranges span the children and the area, which is at position
// 0. A maximised child fills the area and takes the bars away.
void UpdateScrollBars(HWND client)
{
    bool hbar, vbar, maximized;
    std::vector<HWND> kids;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Client *c = ClientOf(client);
        // A client created without scroll bar styles stops here, as does a nested call while bars
        // are being set or children moved.
        if (!c || (!c->hbar && !c->vbar) || c->scrolling)
            return;
        c->scrolling = true;
        hbar = c->hbar;
        vbar = c->vbar;
        maximized = c->maximized;
        kids = c->children;
    }
    RECT all = {0, 0, 0, 0};
    bool any = false;
    for (HWND k : kids) {
        if (!IsWindow(k) || !IsWindowVisible(k))
            continue;
        RECT r;
        GetWindowRect(k, &r);
        MapWindowPoints(NULL, client, (POINT *)&r, 2);
        if (!any)
            all = r;
        else
            UnionRect(&all, &all, &r);
        any = true;
    }
    // The area without the bars; each bar shown takes its width from it,
    // which may make the other one needed.
    RECT rc;
    GetClientRect(client, &rc);
    DWORD style = (DWORD)GetWindowLongA(client, GWL_STYLE);
    int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    // The client rectangle excludes bars now on show, so their size is added back to get the full
    // area.
    int fullW = rc.right + ((style & WS_VSCROLL) ? cx : 0), fullH = rc.bottom + ((style & WS_HSCROLL) ? cy : 0);
    bool needH = false, needV = false;
    int w = fullW, h = fullH;
    // The second pass handles one bar causing the other. In an area of 400 by 300 with bars of 16,
    // a child reaching 410 across and 290 down first needs only the horizontal bar; that leaves a
    // height of 284, so the next pass adds the vertical one.
    for (int i = 0; i < 2 && any && !maximized; i++) {
        needH = hbar && (all.left < 0 || all.right > w);
        needV = vbar && (all.top < 0 || all.bottom > h);
        w = fullW - (needV ? cx : 0);
        h = fullH - (needH ? cy : 0);
    }
    SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    if (hbar) {
        si.nMin = needH ? std::min<int>(all.left, 0) : 0;
        // The maximum is inclusive, hence the -1. For a right edge of 410 and a width of 384 it is
        // 409, and the last position is 409 - 384 + 1 = 26, just enough to bring that edge into
        // view. The position is reset to 0 because the children themselves have moved.
        si.nMax = needH ? std::max<int>(all.right, w) - 1 : 0;
        si.nPage = needH ? (UINT)std::max(w, 1) : 0;
        SetScrollInfo(client, SB_HORZ, &si, TRUE);
    }
    if (vbar) {
        si.nMin = needV ? std::min<int>(all.top, 0) : 0;
        si.nMax = needV ? std::max<int>(all.bottom, h) - 1 : 0;
        si.nPage = needV ? (UINT)std::max(h, 1) : 0;
        SetScrollInfo(client, SB_VERT, &si, TRUE);
    }
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (Client *c = ClientOf(client))
        c->scrolling = false;
}

// A scroll bar's request: the children move by the change of position.
void Scroll(HWND client, int bar, int code)
{
    // All positions here are relative to the area as it stands, so nMin is negative when children
    // lie off to the left or top.
    SCROLLINFO si = {sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(client, bar, &si))
        return;
    if (code == SB_ENDSCROLL) {
        UpdateScrollBars(client);
        return;
    }
    int line = ctl::LineHeight(nullptr), page = std::max(1, (int)si.nPage);
    // The highest reachable position, which leaves a full page in view; without this, scrolling
    // could run on into empty space.
    int last = std::max(si.nMin, si.nMax - page + 1), pos = si.nPos;
    switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = last; break;
    default: return;
    }
    pos = std::max(si.nMin, std::min(pos, last));
    int delta = pos - si.nPos;
    if (!delta)
        return;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        // Moving the children sends each a WM_MOVE, and without the flag each would recompute the
        // ranges halfway through the scroll.
        if (Client *c = ClientOf(client))
            c->scrolling = true;
    }
    // Content moves against the position: a position that grows by 20 shifts the children by -20.
    ScrollWindowEx(client, bar == SB_HORZ ? -delta : 0, bar == SB_VERT ? -delta : 0, NULL, NULL, NULL, NULL,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    // Stores the new position, which the next SB_THUMBTRACK uses to work out its own change. The
    // ranges are recomputed from 0 at SB_ENDSCROLL.
    SetScrollPos(client, bar, pos, TRUE);
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        if (Client *c = ClientOf(client))
            c->scrolling = false;
    }
    // While the thumb is dragged the range stays put under it.
    if (code != SB_THUMBTRACK)
        UpdateScrollBars(client);
}

HWND Create(HWND client, const MDICREATESTRUCT *cs)
{
    if (!cs)
        return NULL;
    UINT id;
    bool maxNow;
    int step;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Client *c = ClientOf(client);
        if (!c)
            return NULL;
        // The ID follows from the child's coming position in the list, so it matches once the
        // child is appended below.
        id = c->firstId + (UINT)c->children.size();
        maxNow = c->maximized;
        // Default positions step down and right, starting over after eight children.
        step = c->cascade++ % 8;
    }
    DWORD style = cs->style;
    // Unless the client has MDIS_ALLCHILDSTYLES, each child gets the usual frame whatever style
    // was asked for.
    if (!(GetWindowLongA(client, GWL_STYLE) & MDIS_ALLCHILDSTYLES))
        style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    style |= WS_CHILD | WS_CLIPSIBLINGS;
    bool maximize = (style & WS_MAXIMIZE) || maxNow;
    // The child is created hidden and in normal size. It is shown or maximised only once it stands
    // in children, so that the code those steps set off finds it there.
    style &= ~(WS_MAXIMIZE | WS_VISIBLE);
    RECT rc;
    GetClientRect(client, &rc);
    int cap = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    int x = cs->x == (int)CW_USEDEFAULT ? step * cap : cs->x, y = cs->y == (int)CW_USEDEFAULT ? step * cap : cs->y;
    // Each default applies by itself: with only the width left open, an 800 pixel wide client
    // gives 600 and the caller's height is kept.
    int w = cs->cx == (int)CW_USEDEFAULT ? rc.right * 3 / 4 : cs->cx, h = cs->cy == (int)CW_USEDEFAULT ? rc.bottom * 3 / 4 : cs->cy;
    // The MDICREATESTRUCT is passed on as the creation parameter, so the child's WM_CREATE can
    // reach its fields.
    HWND child = CreateWindowExA(WS_EX_MDICHILD, cs->szClass, cs->szTitle ? cs->szTitle : "", style, x, y, w, h, client,
                                 (HMENU)(UINT_PTR)id, (HINSTANCE)cs->hOwner, (LPVOID)cs);
    if (!child)
        return NULL;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        if (Client *c = ClientOf(client))
            c->children.push_back(child);
    }
    {
        if (maximize)
            Maximize(client, child);
        else
            ShowWindow(child, SW_SHOW);
        Activate(client, child);
    }
    RefreshList(client);
    UpdateScrollBars(client);
    return child;
}

// Forgets a child that is going away, activating the next one.
void Forget(HWND client, HWND child)
{
    HWND next = nullptr;
    bool wasActive;
    UINT first = 0;
    std::vector<HWND> renumber;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Client *c = ClientOf(client);
        if (!c)
            return;
        auto it = std::find(c->children.begin(), c->children.end(), child);
        // Makes a second call harmless. WM_MDIDESTROY calls this and then destroys the window,
        // whose WM_DESTROY comes here again through DefMDIChildProc.
        if (it == c->children.end())
            return;
        c->children.erase(it);
        wasActive = c->active == child;
        if (wasActive) {
            c->active = nullptr;
            if (c->maximized && c->children.empty()) {
                c->maximized = false;
                RemoveButtons(client, c);
            }
        }
        first = c->firstId;
        renumber = c->children;
    }
    // Closes the gap in the IDs: after the second of three goes, the third takes over its ID.
    // DefFrameProc would otherwise pick the wrong child from a menu command.
    for (size_t i = 0; i < renumber.size(); i++)
        SetId(renumber[i], first + (UINT)i);
    if (wasActive) {
        // Walks the children from the top of the Z order, so the one that was highest after the
        // closed child is chosen. The check against the list leaves out icon titles, which are
        // children of the client too.
        for (HWND k = GetWindow(client, GW_CHILD); k; k = GetWindow(k, GW_HWNDNEXT))
            if (k != child && IsWindowVisible(k) && std::find(renumber.begin(), renumber.end(), k) != renumber.end()) {
                next = k;
                break;
            }
        if (next)
            Activate(client, next);
    }
    RefreshList(client);
    UpdateScrollBars(client);
}

std::vector<HWND> Arrangeable(HWND client, bool iconic)
{
    std::vector<HWND> v;
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Client *c = ClientOf(client);
    if (!c)
        return v;
    for (HWND k : c->children)
        if (IsWindowVisible(k) && (IsIconic(k) != 0) == iconic)
            v.push_back(k);
    return v;
}

void RestoreMaximized(HWND client)
{
    HWND active = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Client *c = ClientOf(client);
        if (c && c->maximized)
            active = c->active;
    }
    if (active)
        Restore(client, active);
}

void Tile(HWND client, bool horizontal)
{
    // Run first, as a maximised child has to get back its normal state, and the client its buttons
    // and bars, before new places are worked out.
    RestoreMaximized(client);
    std::vector<HWND> v = Arrangeable(client, false);
    if (v.empty())
        return;
    RECT rc;
    GetClientRect(client, &rc);
    int n = (int)v.size();
    // Uses a grid that is nearly square. Five children give 3 columns and 2 rows, leaving one cell
    // of the six over.
    int cols = horizontal ? 1 : (int)std::ceil(std::sqrt((double)n));
    int rows = (n + cols - 1) / cols;
    int i = 0;
    for (int col = 0; col < cols; col++) {
        // The last columns take one row less to make up for the unused cells: five children are
        // spread as 2, 2 and 1. Each column divides the full height by its own count, which is at
        // least 1, so no hole is left.
        int inCol = rows - (col < cols - (cols * rows - n) ? 0 : 1);
        for (int r = 0; r < inCol && i < n; r++, i++) {
            int w = rc.right / cols, h = rc.bottom / inCol;
            MoveWindow(v[i], col * w, r * h, w, h, TRUE);
        }
    }
}

void Cascade(HWND client)
{
    RestoreMaximized(client);
    std::vector<HWND> v = Arrangeable(client, false);
    RECT rc;
    GetClientRect(client, &rc);
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    int n = (int)v.size();
    // The active child ends on top: it is arranged last.
    for (int i = 0; i < n; i++) {
        HWND k = v[n - 1 - i];
        // The lower limits keep windows usable in a small client: three quarters of 120 would be
        // 90, so 100 is used.
        MoveWindow(k, i * step, i * step, std::max(100, (int)rc.right * 3 / 4), std::max(60, (int)rc.bottom * 3 / 4), TRUE);
    }
}

void IconArrange(HWND client)
{
    std::vector<HWND> v = Arrangeable(client, true);
    RECT rc;
    GetClientRect(client, &rc);
    int w = GetSystemMetrics(SM_CXMINIMIZED), h = GetSystemMetrics(SM_CYMINIMIZED);
    // Fallback sizes for metrics that are missing; a width of zero would put all the icons in one
    // place.
    if (w <= 0)
        w = 160;
    if (h <= 0)
        h = 24;
    int x = 0, y = rc.bottom - h;
    for (HWND k : v) {
        SetWindowPos(k, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        x += w;
        // Starts a new row above when the next icon would not fit. With a width of 160 in a client
        // of 500, three go in a row, as a fourth would end at 640.
        if (x + w > rc.right) {
            x = 0;
            y -= h;
        }
    }
}

// Picks by Z order rather than by age, and returns NULL when fewer than two children are visible,
// as there is nothing to change to.
HWND Next(HWND client, HWND from, bool previous)
{
    std::vector<HWND> z;
    std::vector<HWND> kids;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Client *c = ClientOf(client);
        if (!c)
            return NULL;
        kids = c->children;
        if (!from)
            from = c->active;
    }
    for (HWND k = GetWindow(client, GW_CHILD); k; k = GetWindow(k, GW_HWNDNEXT))
        if (std::find(kids.begin(), kids.end(), k) != kids.end() && IsWindowVisible(k))
            z.push_back(k);
    if (z.size() < 2)
        return NULL;
    auto it = std::find(z.begin(), z.end(), from);
    if (it == z.end())
        return z.front();
    // The back of the order is the child most recently left, because WM_MDINEXT sends that one to
    // the bottom. From A, B, C a step forward gives B, C, A, and stepping back finds A again.
    if (previous)
        return z.back();
    return (it + 1 == z.end()) ? z.front() : *(it + 1);
}

LRESULT CALLBACK ClientProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        LPCREATESTRUCT cs = (LPCREATESTRUCT)lParam;
        const CLIENTCREATESTRUCT *ccs = (const CLIENTCREATESTRUCT *)cs->lpCreateParams;
        DWORD style = (DWORD)GetWindowLongA(h, GWL_STYLE);
        {
            std::lock_guard<std::recursive_mutex> g(g_lock);
            Client &c = g_clients[h];
            // Without creation data there is no window menu, and RefreshList then returns early.
            if (ccs) {
                c.windowMenu = ccs->hWindowMenu;
                c.firstId = ccs->idFirstChild;
            }
            c.hbar = (style & WS_HSCROLL) != 0;
            c.vbar = (style & WS_VSCROLL) != 0;
        }
        // No child reaches past the area yet.
        if (style & (WS_HSCROLL | WS_VSCROLL))
            ShowScrollBar(h, SB_BOTH, FALSE);
        return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        Scroll(h, msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam));
        return 0;
    case WM_NCDESTROY: {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        // Left until WM_NCDESTROY, which comes after the children are gone, so their own calls to
        // Forget still find the client.
        g_clients.erase(h);
        break;
    }
    case WM_MDICREATE:
        return (LRESULT)Create(h, (const MDICREATESTRUCT *)lParam);
    case WM_MDIDESTROY: {
        HWND child = (HWND)wParam;
        if (!IsWindow(child) || GetParent(child) != h)
            return 0;
        // Comes before DestroyWindow, so the next child is already active and the IDs are
        // renumbered by the time the window disappears.
        Forget(h, child);
        DestroyWindow(child);
        return 0;
    }
    case WM_MDIACTIVATE: {
        HWND child = (HWND)wParam;
        if (IsWindow(child) && GetParent(child) == h) {
            if (IsIconic(child))
                ShowWindow(child, SW_RESTORE);
            Activate(h, child);
        }
        return 0;
    }
    case WM_MDIGETACTIVE: {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        Client *c = ClientOf(h);
        // The caller may pass no pointer; DefFrameProc and DefMDIChildProc do so when they need
        // just the window.
        if (lParam)
            *(BOOL *)lParam = c && c->maximized && c->active;
        return c ? (LRESULT)c->active : 0;
    }
    case WM_MDIMAXIMIZE: {
        HWND child = (HWND)wParam;
        if (IsWindow(child) && GetParent(child) == h) {
            // Has to precede Maximize, since Restore takes the buttons away only for the child
            // recorded as active.
            Activate(h, child);
            Maximize(h, child);
        }
        return 0;
    }
    case WM_MDIRESTORE: {
        HWND child = (HWND)wParam;
        if (IsWindow(child) && GetParent(child) == h)
            Restore(h, child);
        return 0;
    }
    case WM_MDINEXT: {
        HWND from = (HWND)wParam;
        HWND cur = nullptr;
        {
            std::lock_guard<std::recursive_mutex> g(g_lock);
            if (Client *c = ClientOf(h))
                cur = c->active;
        }
        HWND next = Next(h, from, lParam != 0);
        if (next) {
            Activate(h, next);
            // The one left goes to the back, so that repeating cycles them all.
            if (!lParam && cur && cur != next)
                SetWindowPos(cur, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        return 0;
    }
    case WM_MDITILE:
        Tile(h, (wParam & MDITILE_HORIZONTAL) != 0);
        return TRUE;
    case WM_MDICASCADE:
        Cascade(h);
        return TRUE;
    case WM_MDIICONARRANGE:
        IconArrange(h);
        return 0;
    case WM_MDISETMENU: {
        HWND frame = Frame(h);
        HMENU old = GetMenu(frame);
        HMENU newWindow = (HMENU)lParam;
        HWND active = nullptr;
        bool max = false;
        {
            std::lock_guard<std::recursive_mutex> g(g_lock);
            Client *c = ClientOf(h);
            if (!c)
                return 0;
            // The buttons come out of the old bar before it is replaced, so the application gets
            // its menu back as it was.
            if (wParam)
                RemoveButtons(h, c);
            if (newWindow && newWindow != c->windowMenu) {
                // Take the list off the old window menu.
                HMENU prev = c->windowMenu;
                UINT first = c->firstId;
                if (IsMenu(prev))
                    for (int i = GetMenuItemCount(prev) - 1; i >= 0; i--) {
                        UINT id = GetMenuItemID(prev, i);
                        if (id >= first && id <= first + kMaxListed)
                            DeleteMenu(prev, i, MF_BYPOSITION);
                    }
                c->windowMenu = newWindow;
            }
            active = c->active;
            max = c->maximized;
        }
        if (wParam && (HMENU)wParam != old)
            SetMenu(frame, (HMENU)wParam);
        // Can only follow SetMenu, because AddButtons puts the buttons into whatever menu the
        // frame has at that moment.
        if (wParam && max && active) {
            std::lock_guard<std::recursive_mutex> g(g_lock);
            if (Client *c = ClientOf(h))
                AddButtons(h, c, active);
        }
        RefreshList(h);
        return (LRESULT)old;
    }
    case WM_MDIREFRESHMENU:
        RefreshList(h);
        DrawMenuBar(Frame(h));
        return (LRESULT)GetMenu(Frame(h));
    case WM_SIZE: {
        HWND active = nullptr;
        {
            std::lock_guard<std::recursive_mutex> g(g_lock);
            Client *c = ClientOf(h);
            if (c && c->maximized)
                active = c->active;
        }
        if (active) {
            // A maximised child does not follow the client by itself, so it is fitted to each new
            // size.
            RECT r = MaxRect(h, active);
            SetWindowPos(active, NULL, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        UpdateScrollBars(h);
        break;
    }
    case WM_SETFOCUS: {
        HWND active = nullptr;
        {
            std::lock_guard<std::recursive_mutex> g(g_lock);
            if (Client *c = ClientOf(h))
                active = c->active;
        }
        // The client keeps the focus only when there is no active child or that child is an icon.
        if (active && !IsIconic(active))
            SetFocus(active);
        return 0;
    }
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(h, &rc);
        FillRect((HDC)wParam, &rc, GetSysColorBrush(COLOR_APPWORKSPACE));
        return 1;
    }
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

} // namespace

void RegisterMdiClient()
{
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    // CS_GLOBALCLASS lets any module create these windows, not just the one that registered them.
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = ClientProc;
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = "MDICLIENT";
    RegisterClassA(&wc);
    wc.lpfnWndProc = TitleProc;
    // No background brush is needed, as TitleProc fills its whole area while painting.
    wc.hbrBackground = NULL;
    wc.lpszClassName = kTitleClass;
    RegisterClassA(&wc);
}

LRESULT WINAPI DefFrameProc(HWND hWnd, HWND hWndMDIClient, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_COMMAND: {
        if (!hWndMDIClient)
            break;
        UINT id = LOWORD(wParam);
        HWND active = (HWND)SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0, 0);
        // Commands from 0xF000 up are system commands, which here come from the maximised child's
        // buttons in the frame's bar. They go to the active child as WM_SYSCOMMAND.
        if (id >= 0xF000 && active) {
            SendMessageA(active, WM_SYSCOMMAND, id, lParam);
            return 0;
        }
        HWND target = nullptr;
        {
            std::lock_guard<std::recursive_mutex> g(g_lock);
            Client *c = ClientOf(hWndMDIClient);
            // Reverses the numbering of RefreshList. The ID is checked against the present number
            // of children before it becomes an index.
            if (c && id >= c->firstId && id < c->firstId + c->children.size())
                target = c->children[id - c->firstId];
        }
        if (target) {
            SendMessageA(hWndMDIClient, WM_MDIACTIVATE, (WPARAM)target, 0);
            return 0;
        }
        break;
    }
    case WM_SIZE:
        if (hWndMDIClient) {
            RECT rc;
            GetClientRect(hWnd, &rc);
            // Gives the client the frame's entire client area. A frame that needs room for a
            // toolbar has to place the client itself and not pass WM_SIZE on.
            MoveWindow(hWndMDIClient, 0, 0, rc.right, rc.bottom, TRUE);
        }
        return 0;
    case WM_SETFOCUS:
        if (hWndMDIClient)
            SetFocus(hWndMDIClient);
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

LRESULT WINAPI DefMDIChildProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    HWND client = ClientOfChild(hWnd);
    switch (uMsg) {
    case WM_SETFOCUS:
    case WM_CHILDACTIVATE:
        if (client) {
            HWND active = (HWND)SendMessageA(client, WM_MDIGETACTIVE, 0, 0);
            // The test stops a loop, as Activate sets the focus and so brings another WM_SETFOCUS.
            if (active != hWnd)
                Activate(client, hWnd);
        }
        break;
    case WM_MOUSEACTIVATE:
        if (client) {
            HWND active = (HWND)SendMessageA(client, WM_MDIGETACTIVE, 0, 0);
            if (active != hWnd)
                Activate(client, hWnd);
        }
        return MA_ACTIVATE;
    case WM_CLOSE:
        if (client) {
            // Goes through the client so that another child is activated before this one is
            // destroyed. A child that wants to refuse closing handles WM_CLOSE without passing it
            // on.
            SendMessageA(client, WM_MDIDESTROY, (WPARAM)hWnd, 0);
            return 0;
        }
        break;
    case WM_DESTROY:
        HideIconTitle(hWnd);
        // Covers a child destroyed directly, without WM_MDIDESTROY; otherwise this call finds
        // nothing to do.
        if (client)
            Forget(client, hWnd);
        break;
    case WM_SIZE:
        if (client) {
            if (wParam == SIZE_MINIMIZED)
                ShowIconTitle(client, hWnd);
            else
                HideIconTitle(hWnd);
            UpdateScrollBars(client);
        }
        break;
    case WM_MOVE:
        if (client && IsIconic(hWnd))
            ShowIconTitle(client, hWnd);
        if (client)
            UpdateScrollBars(client);
        break;
    case WM_SETTEXT: {
        // The default handler stores the new text first, because RefreshList reads the title back
        // from the window.
        LRESULT r = DefWindowProcA(hWnd, uMsg, wParam, lParam);
        if (client)
            RefreshList(client);
        return r;
    }
    case WM_GETMINMAXINFO: {
        LRESULT r = DefWindowProcA(hWnd, uMsg, wParam, lParam);
        if (client) {
            MINMAXINFO *mmi = (MINMAXINFO *)lParam;
            RECT m = MaxRect(client, hWnd);
            mmi->ptMaxPosition = {m.left, m.top};
            mmi->ptMaxSize = {m.right - m.left, m.bottom - m.top};
            // The maximised size includes the borders outside the client, so it may exceed the
            // default tracking limit, which would then cut it down.
            mmi->ptMaxTrackSize.x = std::max(mmi->ptMaxTrackSize.x, mmi->ptMaxSize.x);
            mmi->ptMaxTrackSize.y = std::max(mmi->ptMaxTrackSize.y, mmi->ptMaxSize.y);
        }
        return r;
    }
    case WM_SYSCOMMAND:
        if (!client)
            break;
        // The low four bits of the command are used by the system, so they are masked off before
        // comparing.
        switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE:
            SendMessageA(client, WM_MDIMAXIMIZE, (WPARAM)hWnd, 0);
            return 0;
        case SC_RESTORE:
            // An icon is not zoomed, so restoring one falls through to the default handler.
            if (IsZoomed(hWnd)) {
                SendMessageA(client, WM_MDIRESTORE, (WPARAM)hWnd, 0);
                return 0;
            }
            break;
        case SC_CLOSE:
            SendMessageA(hWnd, WM_CLOSE, 0, 0);
            return 0;
        case SC_NEXTWINDOW:
            SendMessageA(client, WM_MDINEXT, 0, 0);
            return 0;
        case SC_PREVWINDOW:
            SendMessageA(client, WM_MDINEXT, 0, 1);
            return 0;
        case SC_MINIMIZE: {
            bool wasMax = IsZoomed(hWnd);
            // Leaves the maximised state through the client first, which takes the buttons out of
            // the frame's bar before the child becomes an icon.
            if (wasMax)
                SendMessageA(client, WM_MDIRESTORE, (WPARAM)hWnd, 0);
            ShowWindow(hWnd, SW_MINIMIZE);
            HWND next = Next(client, hWnd, false);
            if (next)
                Activate(client, next);
            return 0;
        }
        case SC_KEYMENU:
        case SC_MOUSEMENU:
            // The frame owns the menu bar.
            SendMessageA(Frame(client), uMsg, wParam, lParam);
            return 0;
        }
        break;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

BOOL WINAPI TranslateMDISysAccel(HWND hWndClient, LPMSG lpMsg)
{
    if (!lpMsg || !hWndClient || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN))
        return FALSE;
    // GetKeyState is negative while the key is down, so this turns away everything typed without
    // Ctrl.
    if (GetKeyState(VK_CONTROL) >= 0)
        return FALSE;
    HWND active = (HWND)SendMessageA(hWndClient, WM_MDIGETACTIVE, 0, 0);
    if (!active || !IsWindowEnabled(active))
        return FALSE;
    WPARAM cmd;
    switch (lpMsg->wParam) {
    case VK_F4: cmd = SC_CLOSE; break;
    case VK_F6:
    case VK_TAB: cmd = GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW; break;
    default: return FALSE;
    }
    // Sent to the child and not to the client, so the child's own procedure can step in before
    // DefMDIChildProc acts. After TRUE the caller should not dispatch the message as well.
    SendMessageA(active, WM_SYSCOMMAND, cmd, 0);
    return TRUE;
}

HWND WINAPI CreateMDIWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                            HWND hWndParent, HINSTANCE hInstance, LPARAM lParam)
{
    // Living on the stack is enough, since SendMessageA returns only after the child has been
    // created.
    MDICREATESTRUCT cs = {lpClassName, lpWindowName, (HANDLE)hInstance, X, Y, nWidth, nHeight, dwStyle, lParam};
    return (HWND)SendMessageA(hWndParent, WM_MDICREATE, 0, (LPARAM)&cs);
}

UINT WINAPI ArrangeIconicWindows(HWND hWnd)
{
    // For a window that is not an MDI client, Arrangeable finds no entry and nothing is moved.
    IconArrange(hWnd);
    return 0;
}
