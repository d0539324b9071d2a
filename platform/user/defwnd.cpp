// DefWindowProc: the default answer to every message.
#include "driver/driver.h"
#include "user/user.h"

#include <algorithm>
#include <string.h>

using namespace user;

// Gives the default answer to window messages, reading or changing the window record under the
// user lock and looking the handle up afresh each time, since the window may be gone. Some answers
// lead to further messages: position changes become WM_MOVE and WM_SIZE, menu and close keys
// become WM_SYSCOMMAND for the root window, and cursor, wheel and mouse activation messages climb
// from child to parent. New text is stored here first, then handed to the driver as a title if the
// window is top level and has a surface.
static LRESULT SetText(HWND hwnd, LPCSTR text)
{
    Surface *s = nullptr;
    bool caption = false;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return FALSE;
        // Null and small integer resource ids can't be read as strings, so both are stored as
        // empty text.
        w->text = text && !IS_INTRESOURCE(text) ? text : "";
        if (IsTopLevel(w) && w->surface) {
            s = w->surface;
            // This reference keeps the surface alive once the lock is dropped; SurfaceRelease
            // below gives it back.
            SurfaceAddRefLocked(s);
        }
        caption = (w->style & WS_CAPTION) == WS_CAPTION;
        // Only marks the caption as stale; the WM_SETTEXT case asks for the repaint afterwards.
        if (caption)
            w->ncDirty = true;
        WakeLocked(w->queue);
    }
    if (s) {
        char title[512];
        // The driver gets at most 511 characters, while the window keeps its full text.
        GetWindowTextA(hwnd, title, sizeof title);
        Driver()->surfaceTitle(s, title);
        SurfaceRelease(s);
    }
    return TRUE;
}

static LRESULT EraseBackground(HWND hwnd, HDC hdc)
{
    HBRUSH brush;
    RECT rc;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return 0;
        brush = w->cls->background;
        // The client rectangle is shifted to start at 0,0, as the DC's coordinates do.
        rc = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    }
    if (!brush || !hdc)
        return 0;
    return UserFillRectWithBrush(hdc, &rc, brush) ? 1 : 0;
}

static LRESULT SetCursorDefault(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // The cast to SHORT restores negative hit codes: HTERROR, -2, arrives as 0xFFFE in the low
    // word.
    int hit = (SHORT)LOWORD(lParam);
    UINT mouseMsg = HIWORD(lParam);
    HWND parent = nullptr;
    HCURSOR classCursor = nullptr;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return FALSE;
        if ((w->style & WS_CHILD) && w->parent != g_desktop)
            parent = w->parent->hwnd;
        classCursor = w->cls->cursor;
    }
    // The parent may claim the cursor first. If it passes the message on to this default, its own
    // parent is asked before it, so the outermost window decides first.
    if (parent && SendMessageA(parent, WM_SETCURSOR, wParam, lParam))
        return TRUE;
    if (hit == HTERROR) {
        // Only a button press brings the window's last active popup forward; mere movement just
        // sets the arrow.
        if (mouseMsg == WM_LBUTTONDOWN || mouseMsg == WM_RBUTTONDOWN || mouseMsg == WM_MBUTTONDOWN) {
            HWND popup = GetLastActivePopup(hwnd);
            if (popup && popup != hwnd)
                SetActiveWindow(popup);
        }
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        return FALSE;
    }
    // Hit codes without a case below, such as the caption, keep the arrow.
    LPCSTR id = IDC_ARROW;
    switch (hit) {
    case HTCLIENT:
        if (classCursor) {
            SetCursor(classCursor);
            return TRUE;
        }
        // A class without a cursor leaves the cursor alone in its client area.
        return FALSE;
    case HTLEFT: case HTRIGHT: id = IDC_SIZEWE; break;
    case HTTOP: case HTBOTTOM: id = IDC_SIZENS; break;
    case HTTOPLEFT: case HTBOTTOMRIGHT: id = IDC_SIZENWSE; break;
    case HTTOPRIGHT: case HTBOTTOMLEFT: id = IDC_SIZENESW; break;
    }
    SetCursor(LoadCursorA(nullptr, id));
    return TRUE;
}

// Alt went down with no other key since: its release opens the menu bar.
static thread_local bool t_altAlone = false;

// Cases that go on to paint or send messages close the lock's scope first, because those calls can
// run other window procedures. A message with no case answers 0.
LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCREATE: {
        CREATESTRUCT *cs = (CREATESTRUCT *)lParam;
        // SetText takes the user lock itself, so it runs before the guard below.
        if (cs && cs->lpszName)
            SetText(hwnd, cs->lpszName);
        Guard g(UserLock());
        if (Wnd *w = WndLocked(hwnd)) {
            w->hscroll.visible = (w->style & WS_HSCROLL) != 0;
            w->vscroll.visible = (w->style & WS_VSCROLL) != 0;
        }
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        RECT *r = (RECT *)lParam;
        if (!r)
            return 0;
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return 0;
        // The result is relative to the window's corner, so the origin is added back: a window at
        // 100,50 whose client starts at 4,23 gets a client corner of 104,73.
        RECT c = CalcClientLocked(w, r->right - r->left, r->bottom - r->top);
        *r = {r->left + c.left, r->top + c.top, r->left + c.right, r->top + c.bottom};
        return 0;
    }
    case WM_NCHITTEST:
        return NcHitTest(hwnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT: {
        bool active;
        {
            Guard g(UserLock());
            Wnd *w = WndLocked(hwnd);
            if (!w)
                return 0;
            active = w->ncActive;
        }
        NcPaint(hwnd, active);
        return 0;
    }
    case WM_NCACTIVATE: {
        {
            Guard g(UserLock());
            Wnd *w = WndLocked(hwnd);
            if (!w)
                return TRUE;
            w->ncActive = wParam != 0;
        }
        NcPaint(hwnd, wParam != 0);
        return TRUE;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        return NcButtonDown(hwnd, msg, wParam, lParam);
    case WM_SETCURSOR:
        return SetCursorDefault(hwnd, wParam, lParam);
    case WM_MOUSEACTIVATE: {
        HWND parent = nullptr;
        {
            Guard g(UserLock());
            Wnd *w = WndLocked(hwnd);
            if (w && (w->style & WS_CHILD) && w->parent != g_desktop)
                parent = w->parent->hwnd;
        }
        if (parent) {
            // Any nonzero answer from the parent wins, so a parent can refuse activation on behalf
            // of its children.
            LRESULT r = SendMessageA(parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r)
                return r;
        }
        return MA_ACTIVATE;
    }
    case WM_ACTIVATE:
        // The high word is nonzero for a minimized window, which is activated without taking the
        // focus.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
            SetFocus(hwnd);
        return 0;
    case WM_SETTEXT:
        SetText(hwnd, (LPCSTR)lParam);
        SendNcPaintIfNeeded(hwnd);
        return TRUE;
    case WM_GETTEXT: {
        char *out = (char *)lParam;
        if (!out || wParam == 0)
            return 0;
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w) {
            out[0] = 0;
            return 0;
        }
        // wParam counts the terminator: a size of 5 copies "Unti" from "Untitled" and returns 4. A
        // size of 0 was turned away above, since subtracting 1 would wrap to a huge count.
        size_t n = std::min(w->text.size(), (size_t)wParam - 1);
        memcpy(out, w->text.data(), n);
        out[n] = 0;
        return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH: {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        return w ? (LRESULT)w->text.size() : 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND:
        return EraseBackground(hwnd, (HDC)wParam);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty paint validates the update region; without it WM_PAINT would keep coming.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_WINDOWPOSCHANGING: {
        WINDOWPOS *wp = (WINDOWPOS *)lParam;
        DWORD style = (DWORD)GetWindowLongA(hwnd, GWL_STYLE);
        // Size limits apply to windows with a sizing frame and to those that are neither popup nor
        // child, unless minimized or maximized.
        if (wp && !(wp->flags & SWP_NOSIZE) && !(style & (WS_MINIMIZE | WS_MAXIMIZE)) &&
            ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD)))) {
            MINMAXINFO mmi;
            GetMinMax(hwnd, &mmi);
            // The minimum is applied last and wins a conflict: with a minimum of 120 and a maximum
            // of 100, a width of 200 ends as 120.
            wp->cx = std::max<int>(mmi.ptMinTrackSize.x, std::min<int>(wp->cx, mmi.ptMaxTrackSize.x));
            wp->cy = std::max<int>(mmi.ptMinTrackSize.y, std::min<int>(wp->cy, mmi.ptMaxTrackSize.y));
        }
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        WINDOWPOS *wp = (WINDOWPOS *)lParam;
        RECT c, r;
        DWORD style;
        {
            Guard g(UserLock());
            Wnd *w = WndLocked(hwnd);
            // Until the window is marked created, no WM_MOVE or WM_SIZE is sent from here.
            if (!w || !w->created || !wp)
                return 0;
            c = w->client;
            r = w->rect;
            style = w->style;
        }
        // WM_MOVE reports the client corner: a window at 300,200 with its client at 4,23 gives
        // 304,223. WM_SIZE below uses the same copies, so a WM_MOVE handler that resizes the
        // window doesn't change what it reports.
        if (!(wp->flags & SWP_NOMOVE))
            SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(r.left + c.left, r.top + c.top));
        if (!(wp->flags & SWP_NOSIZE)) {
            WPARAM code = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
            SendMessageA(hwnd, WM_SIZE, code, MAKELPARAM(c.right - c.left, c.bottom - c.top));
        }
        return 0;
    }
    case WM_SYSCOMMAND:
        return SysCommand(hwnd, wParam, lParam);
    case WM_SYSKEYDOWN:
        // Alt pressed and released alone, or F10, enters the menu bar.
        t_altAlone = wParam == VK_MENU && !(lParam & (1 << 30));
        // Bit 29 says Alt is held. Bit 30, tested above, marks a repeat, so holding Alt down until
        // it repeats clears the flag, as does any other key that arrives here.
        if (wParam == VK_F4 && (lParam & (1 << 29))) {
            // Keys go to the focused window, often a child, but closing and the menu bar belong to
            // its root.
            HWND top = GetAncestor(hwnd, GA_ROOT);
            SendMessageA(top ? top : hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else if (wParam == VK_F10) {
            HWND top = GetAncestor(hwnd, GA_ROOT);
            SendMessageA(top ? top : hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    case WM_SYSKEYUP:
    case WM_KEYUP:
        if (wParam == VK_MENU && t_altAlone) {
            // Cleared before sending, so key messages handled during the command don't see the old
            // flag.
            t_altAlone = false;
            HWND top = GetAncestor(hwnd, GA_ROOT);
            SendMessageA(top ? top : hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    case WM_KEYDOWN:
        t_altAlone = false;
        if (wParam == VK_F10) {
            HWND top = GetAncestor(hwnd, GA_ROOT);
            SendMessageA(top ? top : hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    case WM_SYSCHAR:
        if (lParam & (1 << 29)) {
            HWND top = GetAncestor(hwnd, GA_ROOT);
            // The typed character goes along as lParam, so Alt+F can open the matching menu; the
            // other SC_KEYMENU sends pass 0 and name no item.
            SendMessageA(top ? top : hwnd, WM_SYSCOMMAND, SC_KEYMENU, (LPARAM)wParam);
        }
        return 0;
    case WM_CANCELMODE:
        // Capture held by another window is left alone.
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    case WM_SETREDRAW: {
        Guard g(UserLock());
        if (Wnd *w = WndLocked(hwnd))
            w->redraw = wParam != 0;
        return 0;
    }
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
        return TRUE;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
        // Tells the list box that the key wasn't handled and it should take its own default
        // action.
        return -1;
    case WM_GETICON: {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        return w ? (LRESULT)w->cls->icon : 0;
    }
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        // The answer is a brush, so ParentBrush uses its own fallback only when a parent's
        // procedure returns 0 without coming here.
        return (LRESULT)GetSysColorBrush(msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX ? COLOR_WINDOW
                                                                                              : COLOR_BTNFACE);
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU: {
        HWND parent = nullptr;
        {
            Guard g(UserLock());
            Wnd *w = WndLocked(hwnd);
            if (w && (w->style & WS_CHILD) && w->parent != g_desktop)
                parent = w->parent->hwnd;
        }
        // The climb ends at a window whose parent is the desktop, or that isn't a child, where the
        // answer is 0.
        if (parent)
            return SendMessageA(parent, msg, wParam, lParam);
        return 0;
    }
    }
    return 0;
}
