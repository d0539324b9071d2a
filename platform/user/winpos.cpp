// Window geometry and state: placement, z-order, showing, minimising and
// maximising, coordinate mapping, enabling.
#include "driver/driver.h"
#include "user/user.h"

#include <algorithm>

namespace user {

// Minimised is tested first, so a style that carries both bits reports SIZE_MINIMIZED.
static int StateSizeCode(DWORD style)
{
    if (style & WS_MINIMIZE)
        return SIZE_MINIMIZED;
    if (style & WS_MAXIMIZE)
        return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}

// Copies the geometry under the lock and sends both messages after the guard's scope has ended, so
// the window procedure does not run with the user lock held. The order is WM_SIZE first, then
// WM_MOVE. A handle that no longer resolves sends nothing.
void SendSizeMove(HWND hwnd)
{
    RECT c, r;
    DWORD style;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return;
        c = w->client;
        r = w->rect;
        style = w->style;
        w->sizeSent = true;
    }
    SendMessageA(hwnd, WM_SIZE, StateSizeCode(style), MAKELPARAM(c.right - c.left, c.bottom - c.top));
    // The client rectangle is relative to the window's top-left corner, so WM_MOVE needs the sum.
    // A window at 100,50 whose client starts at 4,23 reports 104,73, in parent coordinates.
    SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(r.left + c.left, r.top + c.top));
}

// Fills in defaults from the parent's client size and the system metrics, then lets the window
// change them through WM_GETMINMAXINFO. The caller must not hold the user lock, because a message
// is sent. If the handle does not resolve, *mmi is left as it was, so callers initialise it first.
void GetMinMax(HWND hwnd, MINMAXINFO *mmi)
{
    RECT parent;
    DWORD style, ex;
    bool menu;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return;
        Wnd *p = w->parent;
        parent = {0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
        style = w->style;
        ex = w->exStyle;
        menu = w->menu != nullptr;
    }
    FrameMetrics f = FrameOf(style, ex, menu, false, false);
    int fw = f.frameX, fh = f.frameY;
    mmi->ptReserved = {0, 0};
    // A maximised window is larger than its parent's client area by one frame width on each side,
    // which puts the borders just outside it. With an 800x600 parent and a frame of 4, the size is
    // 808x608 at -4,-4.
    mmi->ptMaxSize = {parent.right + 2 * fw, parent.bottom + 2 * fh};
    mmi->ptMaxPosition = {-fw, -fh};
    mmi->ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi->ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    SendMessageA(hwnd, WM_GETMINMAXINFO, 0, (LPARAM)mmi);
}

// Keeps owned top-level windows above their owners after w moved up.
void RaiseOwnedLocked(Wnd *w)
{
    // The owned windows are collected first because the loop below reorders g_desktop->children,
    // which must not happen while that list is being walked.
    std::vector<Wnd *> owned;
    for (Wnd *t : g_desktop->children)
        if (t->owner == w)
            owned.push_back(t);
    HWND after = nullptr;
    // The list runs from top to bottom, and walking it backwards keeps the owned windows in their
    // relative order. If A is above B and both lie below w, B goes to the top first and A then
    // lands above it.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        auto &v = g_desktop->children;
        auto pos = std::find(v.begin(), v.end(), w);
        auto me = std::find(v.begin(), v.end(), *it);
        // A larger index means lower in the z-order, so an owned window already above its owner
        // stays put. Both positions are looked up afresh on each pass since an earlier insertion
        // may have shifted them.
        if (me > pos) {
            InsertChildLocked(g_desktop, *it, HWND_TOP);
            // HWND_TOP may place it above unrelated windows; that is what
            // activating the owner does anyway.
        }
        (void)after;
        // The recursion runs even when this window did not move, because windows it owns may still
        // lie below it.
        RaiseOwnedLocked(*it);
    }
}

// A visible, enabled owner wins, even a minimised one. Otherwise the highest visible, enabled
// top-level window is taken, passing over minimised and tool windows. Returns null when nothing
// qualifies.
static HWND NextActivationCandidateLocked(Wnd *leaving)
{
    if (leaving->owner && (leaving->owner->style & WS_VISIBLE) && !(leaving->owner->style & WS_DISABLED))
        return leaving->owner->hwnd;
    for (Wnd *t : g_desktop->children)
        if (t != leaving && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) && !(t->style & WS_MINIMIZE) &&
            !(t->exStyle & WS_EX_TOOLWINDOW))
            return t->hwnd;
    return nullptr;
}

// Works in steps that alternate between locked state changes and unlocked messages. The window is
// looked up again after each message that precedes a state change, because a handler may have
// destroyed it; the call then returns FALSE. Activation is only noted under the lock and carried
// out at the end. Callers must not hold the user lock.
BOOL SetWindowPosInternal(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags)
{
    WINDOWPOS wp = {hwnd, after, x, y, cx, cy, flags};
    RECT oldRect;
    DWORD style;
    bool topLevel;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w || w == g_desktop || w->foreign)
            return FALSE;
        oldRect = w->rect;
        style = w->style;
        topLevel = IsTopLevel(w);
        // The new rectangle is later built from wp without looking at SWP_NOMOVE or SWP_NOSIZE, so
        // filling in the current values is what makes these flags hold. It also gives the
        // WM_WINDOWPOSCHANGING handler real numbers.
        if (flags & SWP_NOMOVE) {
            wp.x = oldRect.left;
            wp.y = oldRect.top;
        }
        if (flags & SWP_NOSIZE) {
            wp.cx = oldRect.right - oldRect.left;
            wp.cy = oldRect.bottom - oldRect.top;
        }
        // A request to show a visible window or hide a hidden one is dropped here, so the later
        // tests see these flags as real changes and do not activate or notify for nothing.
        if ((flags & SWP_SHOWWINDOW) && (style & WS_VISIBLE))
            wp.flags &= ~SWP_SHOWWINDOW;
        if ((flags & SWP_HIDEWINDOW) && !(style & WS_VISIBLE))
            wp.flags &= ~SWP_HIDEWINDOW;
    }
    if (!(flags & SWP_NOSENDCHANGING))
        SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, (LPARAM)&wp);
    // The handler may have edited wp, so sizes are clamped after the message. A width of -5
    // becomes 0, which keeps right from falling below left.
    wp.cx = std::max(0, wp.cx);
    wp.cy = std::max(0, wp.cy);
    RECT newRect = {wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    bool sized = newRect.right - newRect.left != oldRect.right - oldRect.left ||
                 newRect.bottom - newRect.top != oldRect.bottom - oldRect.top;
    bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;

    RECT oldClient, newClient;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return FALSE;
        oldClient = w->client;
    }
    // The client area is worked out again only for a new size or a changed frame. A plain move
    // keeps the old one, which stays valid because it is relative to the window.
    if (sized || (wp.flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS p = {};
        // All three rectangles go out in parent coordinates: new window, old window, old client.
        // The handler replaces the first with the new client area.
        p.rgrc[0] = newRect;
        p.rgrc[1] = oldRect;
        p.rgrc[2] = {oldRect.left + oldClient.left, oldRect.top + oldClient.top, oldRect.left + oldClient.right,
                     oldRect.top + oldClient.bottom};
        p.lppos = &wp;
        SendMessageA(hwnd, WM_NCCALCSIZE, TRUE, (LPARAM)&p);
        // Turns the answer back into window-relative form. For a window at 100,50, a returned left
        // and top of 104,73 are stored as 4,23.
        newClient = {p.rgrc[0].left - newRect.left, p.rgrc[0].top - newRect.top, p.rgrc[0].right - newRect.left,
                     p.rgrc[0].bottom - newRect.top};
    } else {
        newClient = oldClient;
    }

    bool activate = false, deactivate = false;
    HWND nextActive = nullptr;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return FALSE;
        // Visibility is read before the style bits change, so that it can be compared with
        // nowVisible further down.
        bool wasVisible = IsVisibleLocked(w);
        // A visible child that moves, resizes or hides uncovers part of its parent, so the old
        // rectangle is passed on for repainting. Top-level windows are left out, as their parent
        // is the desktop.
        if (wasVisible && w->parent != g_desktop && (moved || sized || (wp.flags & SWP_HIDEWINDOW)) &&
            !(wp.flags & SWP_NOREDRAW))
            ExposeParentLocked(w, oldRect);
        w->rect = newRect;
        w->client = newClient;
        if (wp.flags & SWP_SHOWWINDOW)
            w->style |= WS_VISIBLE;
        if (wp.flags & SWP_HIDEWINDOW)
            w->style &= ~WS_VISIBLE;
        if (!(wp.flags & SWP_NOZORDER)) {
            // HWND_TOPMOST and HWND_NOTOPMOST change the lasting style bit before the window is
            // inserted; other values leave the bit alone.
            if (after == HWND_TOPMOST)
                w->exStyle |= WS_EX_TOPMOST;
            else if (after == HWND_NOTOPMOST)
                w->exStyle &= ~WS_EX_TOPMOST;
            InsertChildLocked(w->parent, w, after);
            // Owned windows follow only when the window goes to the top of its group, not when it
            // is placed behind a particular window.
            if (topLevel && (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST))
                RaiseOwnedLocked(w);
        }
        bool nowVisible = IsVisibleLocked(w);
        if (nowVisible && !(wp.flags & SWP_NOREDRAW)) {
            if (!wasVisible || (wp.flags & SWP_FRAMECHANGED)) {
                InvalidateWindowAreaLocked(w);
            } else if (sized) {
                w->ncDirty = true;
                int ow = oldClient.right - oldClient.left, oh = oldClient.bottom - oldClient.top;
                int nw = newClient.right - newClient.left, nh = newClient.bottom - newClient.top;
                // Children are repainted in full on any resize. A top-level window is repainted in
                // full only if its class asks for it in the direction that changed, or if the
                // client origin shifted. Otherwise only the newly gained strips are invalidated.
                bool all = !topLevel || ((w->cls->style & CS_HREDRAW) && ow != nw) ||
                           ((w->cls->style & CS_VREDRAW) && oh != nh) || oldClient.left != newClient.left ||
                           oldClient.top != newClient.top;
                if (all) {
                    InvalidateWindowAreaLocked(w);
                } else {
                    // Growing from 200x100 to 250x130 invalidates x 200 to 250 over the full new
                    // height, then y 100 to 130 over the full new width. Shrinking adds no strip.
                    if (nw > ow) {
                        RECT r = {ow, 0, nw, nh};
                        InvalidateLocked(w, &r, true, true);
                    }
                    if (nh > oh) {
                        RECT r = {0, oh, nw, nh};
                        InvalidateLocked(w, &r, true, true);
                    }
                    WakeLocked(w->queue);
                }
            } else if (moved && !topLevel) {
                // Only children are repainted after a plain move; for a top-level window that
                // merely moves, nothing is invalidated.
                InvalidateWindowAreaLocked(w);
            }
        }
        if (topLevel && (wp.flags & SWP_SHOWWINDOW) && !(wp.flags & SWP_NOACTIVATE))
            activate = true;
        // The successor is chosen while the lock is still held, but ActivateWindow is called only
        // after it is released.
        if ((wp.flags & SWP_HIDEWINDOW) && g_active == hwnd) {
            deactivate = true;
            nextActive = NextActivationCandidateLocked(w);
        }
        // Hiding a child that holds the focus, or contains the window that does, clears the focus.
        // For a top-level window g_focus is left alone here.
        if ((wp.flags & SWP_HIDEWINDOW) && g_focus) {
            Wnd *f = WndLocked(g_focus);
            if (f == w || IsDescendantLocked(w, f)) {
                if (!topLevel)
                    g_focus = nullptr;
            }
        }
        // The flags are rewritten to report what really happened, since the receiver of
        // WM_WINDOWPOSCHANGED reads them to tell whether the window moved or was sized.
        if (!moved)
            wp.flags |= SWP_NOMOVE;
        if (!sized)
            wp.flags |= SWP_NOSIZE;
        // A change of the client area alone also counts. If a frame change makes the client
        // smaller while the outer size stays the same, SWP_NOSIZE is cleared again.
        if (newClient.right - newClient.left != oldClient.right - oldClient.left ||
            newClient.bottom - newClient.top != oldClient.bottom - oldClient.top)
            wp.flags &= ~SWP_NOSIZE;
        if (newClient.left != oldClient.left || newClient.top != oldClient.top)
            wp.flags &= ~SWP_NOMOVE;
    }
    if (topLevel)
        UserConfigureSurface(hwnd);
    RefreshWindowDCs();
    if (deactivate) {
        if (nextActive)
            ActivateWindow(nextActive, WA_ACTIVE);
        else
            ActivateWindow(nullptr, WA_INACTIVE);
    }
    if (activate)
        ActivateWindow(hwnd, WA_ACTIVE);
    // The message is left out only when the caller passed SWP_NOSENDCHANGING and nothing moved,
    // resized, appeared, disappeared or changed its frame.
    if (!(wp.flags & SWP_NOSENDCHANGING) || moved || sized ||
        (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)))
        SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, (LPARAM)&wp);
    return TRUE;
}

} // namespace user

using namespace user;

BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    UserStart();
    return SetWindowPosInternal(hwnd, insertAfter, x, y, cx, cy, flags);
}

// Leaves z-order and activation alone. With repaint FALSE, SWP_NOREDRAW also suppresses the
// invalidation of both the window and the parent area it uncovers.
BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// SetWindowPosInternal activates only along with SWP_SHOWWINDOW, so these flags raise the window
// without asking for activation.
BOOL WINAPI BringWindowToTop(HWND hwnd)
{
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Where a minimised window goes: a slot along the bottom of its parent.
static RECT IconSlotLocked(Wnd *w)
{
    Wnd *p = w->parent;
    int pw = p->client.right - p->client.left, ph = p->client.bottom - p->client.top;
    int cw = GetSystemMetrics(SM_CXMINIMIZED), ch = GetSystemMetrics(SM_CYMINIMIZED);
    int n = 0;
    // Other minimised siblings are counted whether visible or not; the count picks the slot.
    for (Wnd *s : p->children)
        if (s != w && (s->style & WS_MINIMIZE))
            n++;
    // At least one slot per row, so the remainder and division below never divide by zero when the
    // parent is narrower than a slot.
    int perRow = std::max(1, pw / cw);
    // Slots fill from the left and rows stack upwards. With an 800x600 parent, 160x24 slots and
    // six others, perRow is 5, so the window goes to x 160, y 552.
    int x = (n % perRow) * cw, y = ph - ch * (1 + n / perRow);
    return {x, y, x + cw, y + ch};
}

// The pop-up windows hear that another top-level window was maximised
// (SIZE_MAXHIDE) or restored from it (SIZE_MAXSHOW).
static void TellPopupsOfZoom(HWND zoomed, WPARAM code)
{
    // Handles and sizes are gathered under the lock and the messages sent after it. Handles are
    // kept instead of Wnd pointers because a handler may destroy a window later in the list.
    std::vector<std::pair<HWND, LPARAM>> popups;
    {
        Guard g(UserLock());
        for (Wnd *t : g_desktop->children)
            if (t->hwnd != zoomed && (t->style & WS_POPUP) && (t->style & WS_VISIBLE))
                popups.push_back({t->hwnd, MAKELPARAM(t->client.right - t->client.left, t->client.bottom - t->client.top)});
    }
    for (auto &p : popups)
        SendMessageA(p.first, WM_SIZE, code, p.second);
}

// Returns whether the window was visible before, not whether the call succeeded. The command is
// turned into a target state, a rectangle and SWP flags, and SetWindowPosInternal does the rest.
BOOL WINAPI ShowWindow(HWND hwnd, int cmd)
{
    UserStart();
    bool wasVisible;
    DWORD style;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w || w == g_desktop)
            return FALSE;
        if (w->foreign) {
            // Another instance's window: showing it raises it.
            unsigned long id = w->foreign;
            // The id is copied first because w may only be used under the lock, which is released
            // before the driver is called. Hide and minimise commands do nothing for such a
            // window.
            g.unlock();
            if (cmd != SW_HIDE && cmd != SW_MINIMIZE && cmd != SW_SHOWMINNOACTIVE && Driver()->activateForeign)
                Driver()->activateForeign(id);
            return TRUE;
        }
        wasVisible = (w->style & WS_VISIBLE) != 0;
        style = w->style;
    }
    if (cmd == SW_SHOWDEFAULT)
        cmd = SW_SHOWNORMAL;
    // By default nothing moves. The position and size flags are removed below only if the
    // minimised or maximised state changes.
    UINT swp = SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;
    RECT target = {0, 0, 0, 0};
    bool place = false;
    // Starts from the current state, so SW_SHOW, SW_SHOWNA and unknown commands keep a window
    // minimised or maximised.
    DWORD newState = style & (WS_MINIMIZE | WS_MAXIMIZE);
    switch (cmd) {
    case SW_HIDE:
        if (!wasVisible)
            return FALSE;
        // The window is told while it is still visible. Its minimised or maximised bits are kept
        // for the next time it is shown.
        SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPosInternal(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        newState = WS_MINIMIZE;
        if (cmd != SW_SHOWMINIMIZED)
            swp |= SWP_NOACTIVATE;
        break;
    case SW_SHOWMAXIMIZED:
        newState = WS_MAXIMIZE;
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWNOACTIVATE:
        if (cmd == SW_SHOWNOACTIVATE)
            swp |= SWP_NOACTIVATE;
        newState = 0;
        break;
    case SW_SHOWNA:
        swp |= SWP_NOACTIVATE;
        break;
    case SW_SHOW:
    default:
        break;
    }
    // With this flag, SW_SHOW on a visible child goes on to SetWindowPosInternal instead of
    // returning early after ActivateWindowIfTopLevel.
    if (cmd == SW_SHOWNA || ((style & WS_CHILD) && cmd != SW_SHOWMAXIMIZED && cmd != SW_RESTORE && cmd != SW_SHOWNORMAL))
        swp |= SWP_NOACTIVATE;
    if (newState != (style & (WS_MINIMIZE | WS_MAXIMIZE))) {
        MINMAXINFO mmi = {};
        // Asked before the lock is taken, because GetMinMax sends a message.
        if (newState == WS_MAXIMIZE)
            GetMinMax(hwnd, &mmi);
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return FALSE;
        // The normal rectangle is saved only when leaving the normal state. A window maximised
        // from 10,10 and then minimised therefore keeps its original rectangle, not the maximised
        // one.
        if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
            w->normalRect = w->rect;
            w->hasNormalRect = true;
        }
        // The style is updated before SetWindowPosInternal runs, so WM_NCCALCSIZE handlers already
        // see the new state.
        w->style = (w->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | newState;
        if (newState == WS_MAXIMIZE)
            target = {mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                      mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
        else if (newState == WS_MINIMIZE)
            target = IconSlotLocked(w);
        else
            target = w->hasNormalRect ? w->normalRect : w->rect;
        place = true;
        // SWP_FRAMECHANGED forces the client area to be recalculated even if the target has the
        // same size as before.
        swp = (swp & ~(SWP_NOMOVE | SWP_NOSIZE)) | SWP_FRAMECHANGED;
        // Minimising the active window with these two commands passes activation to the highest
        // visible, enabled window that is not minimised, or to none. The lock is released first,
        // so w must not be used after that.
        if (newState == WS_MINIMIZE && g_active == hwnd && (cmd == SW_MINIMIZE || cmd == SW_SHOWMINNOACTIVE)) {
            HWND next = nullptr;
            for (Wnd *t : g_desktop->children)
                if (t != w && (t->style & WS_VISIBLE) && !(t->style & (WS_DISABLED | WS_MINIMIZE)))
                    { next = t->hwnd; break; }
            g.unlock();
            ActivateWindow(next, WA_ACTIVE);
        }
    }
    if (!wasVisible) {
        SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
        swp |= SWP_SHOWWINDOW;
    }
    // Already visible and no change of state: activation is all that is left to do.
    if (!place && wasVisible && !(swp & SWP_NOACTIVATE)) {
        ActivateWindowIfTopLevel(hwnd);
        return TRUE;
    }
    // Without a state change target is all zeros, which does no harm because SWP_NOMOVE and
    // SWP_NOSIZE make the callee use the current rectangle.
    SetWindowPosInternal(hwnd, nullptr, target.left, target.top, target.right - target.left,
                         target.bottom - target.top, swp);
    // Here style is the state before the call, so this covers both entering and leaving the
    // maximised state. Going from maximised to minimised sends SIZE_MAXSHOW; going from normal to
    // minimised sends nothing.
    if (place && !(style & WS_CHILD) && ((newState | style) & WS_MAXIMIZE))
        TellPopupsOfZoom(hwnd, newState == WS_MAXIMIZE ? SIZE_MAXHIDE : SIZE_MAXSHOW);
    return wasVisible;
}

// The result is in screen coordinates even for a child, whose stored rect is relative to its
// parent.
BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect)
{
    UserStart();
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w || !rect)
        return FALSE;
    *rect = ScreenRectLocked(w);
    return TRUE;
}

// The stored client rectangle is an offset within the window, so it is shifted to start at 0,0;
// right and bottom are then the width and height.
BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect)
{
    UserStart();
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w || !rect)
        return FALSE;
    *rect = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return TRUE;
}

// Grows a wanted client rectangle to the window rectangle around it. Caption and menu add to the
// top only: with a frame of 4, a caption of 19 and no menu, 0,0,200,100 becomes -4,-23,204,104.
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!rect)
        return FALSE;
    FrameMetrics f = FrameOf(style, exStyle, menu != 0, false, false);
    rect->left -= f.frameX;
    rect->right += f.frameX;
    rect->top -= f.frameY + f.caption + f.menu;
    rect->bottom += f.frameY;
    return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu)
{
    return AdjustWindowRectEx(rect, style, menu, 0);
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT pt)
{
    UserStart();
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w || !pt)
        return FALSE;
    POINT o = ClientOriginLocked(w);
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT pt)
{
    UserStart();
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w || !pt)
        return FALSE;
    POINT o = ClientOriginLocked(w);
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

// A null handle stands for the screen. All points shift by the difference of the two client
// origins: from origin 100,50 to origin 30,20, the point 5,5 becomes 75,35.
int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    UserStart();
    Guard g(UserLock());
    Wnd *a = from ? WndLocked(from) : g_desktop;
    Wnd *b = to ? WndLocked(to) : g_desktop;
    if (!a || !b)
        return 0;
    POINT oa = a == g_desktop ? POINT{0, 0} : ClientOriginLocked(a);
    POINT ob = b == g_desktop ? POINT{0, 0} : ClientOriginLocked(b);
    int dx = oa.x - ob.x, dy = oa.y - ob.y;
    for (UINT i = 0; points && i < count; i++) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The shift is packed as two 16-bit halves, x in the low one. Zero can mean failure or simply
    // equal origins.
    return MAKELONG((WORD)(SHORT)dx, (WORD)(SHORT)dy);
}

namespace user {
// The deepest visible window under pt (screen coordinates); disabled child
// windows let the click through to their parent.
Wnd *WindowFromPointLocked(POINT pt)
{
    // Walks down one level at a time, with found holding the deepest window accepted so far. It
    // stays null when the point is over no top-level window.
    Wnd *found = nullptr;
    Wnd *level = g_desktop;
    for (;;) {
        Wnd *hit = nullptr;
        // Children are listed from top to bottom, so the first hit is the one in front. Right and
        // bottom edges are exclusive, so adjoining windows never both claim a point.
        for (Wnd *c : level->children) {
            if (!(c->style & WS_VISIBLE))
                continue;
            RECT r = ScreenRectLocked(c);
            if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) {
                hit = c;
                break;
            }
        }
        if (!hit)
            break;
        // Stopping here leaves found at the parent; siblings beneath the disabled child are not
        // tried. A disabled top-level window is still returned.
        if (hit != TopLevelOf(hit) && (hit->style & WS_DISABLED))
            break;
        found = hit;
        POINT co = ClientOriginLocked(hit);
        RECT cr = {co.x, co.y, co.x + hit->client.right - hit->client.left, co.y + hit->client.bottom - hit->client.top};
        // A point on the frame or caption belongs to this window itself, so its children are
        // searched only within the client area.
        if (!(pt.x >= cr.left && pt.x < cr.right && pt.y >= cr.top && pt.y < cr.bottom))
            break;
        level = hit;
    }
    return found;
}
} // namespace user

HWND WINAPI WindowFromPoint(POINT pt)
{
    UserStart();
    Guard g(UserLock());
    Wnd *w = WindowFromPointLocked(pt);
    return w ? w->hwnd : nullptr;
}

// Takes pt in the parent's client coordinates and looks at direct children only. A point outside
// the client area gives null; one inside it that hits no child gives the parent.
HWND WINAPI ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags)
{
    Guard g(UserLock());
    Wnd *p = WndLocked(parent);
    if (!p)
        return nullptr;
    RECT cr = {0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
    if (!(pt.x >= cr.left && pt.x < cr.right && pt.y >= cr.top && pt.y < cr.bottom))
        return nullptr;
    for (Wnd *c : p->children) {
        // A skipped child does not end the search, so a sibling beneath it can still be found.
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE))
            continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED))
            continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT))
            continue;
        if (pt.x >= c->rect.left && pt.x < c->rect.right && pt.y >= c->rect.top && pt.y < c->rect.bottom)
            return c->hwnd;
    }
    return parent;
}

HWND WINAPI ChildWindowFromPoint(HWND parent, POINT pt)
{
    return ChildWindowFromPointEx(parent, pt, CWP_ALL);
}

BOOL WINAPI IsIconic(HWND hwnd)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    return w && (w->style & WS_MINIMIZE);
}

BOOL WINAPI IsZoomed(HWND hwnd)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    return w && (w->style & WS_MAXIMIZE);
}

BOOL WINAPI IsWindowVisible(HWND hwnd)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    return w && IsVisibleLocked(w);
}

// Looks at the window's own bit only; a disabled parent does not count.
BOOL WINAPI IsWindowEnabled(HWND hwnd)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    return w && !(w->style & WS_DISABLED);
}

// Returns whether the window was disabled before the call, so a result of FALSE can also mean that
// it was enabled.
BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable)
{
    bool wasDisabled, loseFocus = false;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Already in the wanted state: for example, disabled with enable FALSE compares true with
        // true. No message is sent then.
        if (wasDisabled == !enable)
            return wasDisabled;
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
            Wnd *f = WndLocked(g_focus);
            // Focus is lost if it lies in the window or in any descendant, whereas capture is
            // dropped only if this very window holds it.
            loseFocus = f && (f == w || IsDescendantLocked(w, f));
            if (g_capture == hwnd)
                g_capture = nullptr;
        }
    }
    // Moving the focus comes after the lock is released and before WM_ENABLE is sent.
    if (loseFocus)
        SetFocus(nullptr);
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL WINAPI OpenIcon(HWND hwnd)
{
    ShowWindow(hwnd, SW_SHOWNORMAL);
    return TRUE;
}

// Minimises the window and does not destroy it. The result is TRUE whatever ShowWindow returned.
BOOL WINAPI CloseWindow(HWND hwnd)
{
    ShowWindow(hwnd, SW_MINIMIZE);
    return TRUE;
}

BOOL WINAPI GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT *wp)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w || !wp)
        return FALSE;
    wp->flags = 0;
    // Minimised takes precedence over maximised. A hidden window still reports one of these three
    // states, as visibility is not consulted.
    wp->showCmd = (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    wp->ptMinPosition = {-1, -1};
    wp->ptMaxPosition = {-1, -1};
    // While minimised or maximised, the saved rectangle is reported, so the caller learns where a
    // restore would put the window. Without a saved one, the current rectangle is used.
    wp->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) && w->hasNormalRect ? w->normalRect : w->rect;
    return TRUE;
}
