// Input: routing the driver's mouse and key events to windows, the
// messages made of them, capture, focus and activation, key state and
// cursors.
//
// An event is routed when it happens (to the capture window, the window
// under the mouse, or the focus) and waits in the owner thread's queue; the
// owner thread turns it into a message when it retrieves it, asking the
// window for its hit-test code, mouse activation and cursor on the way.
#include "driver/driver.h"
#include "user/resource.h"
#include "user/user.h"

#include <algorithm>
#include <vector>
#include <string.h>

namespace user {

// These three, like the cursor, key and click state below, belong to the whole process and not to
// one thread, and are read and written under UserLock. Messages about a change go out after the
// lock is dropped, so a handle read earlier has to be looked up again with WndLocked or IsWindow
// before it is relied on.
HWND g_active = nullptr;
HWND g_focus = nullptr;
HWND g_capture = nullptr;

static POINT g_cursorPos = {0, 0};
static BYTE g_asyncKeys[256];      // down bit 0x8000 kept as 0x80, toggles 0x01
static BYTE g_asyncPressed[256];   // pressed since the last GetAsyncKeyState
static UINT g_doubleClickTime = 500;
static HCURSOR g_cursor = nullptr;
static int g_cursorShow = 0;

// The last button press that may still become the first half of a double click. ConvertMouse fills
// it and resets it; message 0 matches no button press, so a fresh LastClick pairs with nothing.
struct LastClick {
    UINT message = 0;
    HWND hwnd = nullptr;
    int hit = 0;
    DWORD time = 0;
    POINT pt = {0, 0};
};
static LastClick g_lastClick;

void GetCursorPosLocked(POINT *pt)
{
    *pt = g_cursorPos;
}

static WPARAM MouseKeysLocked()
{
    WPARAM mk = 0;
    if (g_asyncKeys[VK_LBUTTON] & 0x80) mk |= MK_LBUTTON;
    if (g_asyncKeys[VK_RBUTTON] & 0x80) mk |= MK_RBUTTON;
    if (g_asyncKeys[VK_MBUTTON] & 0x80) mk |= MK_MBUTTON;
    if (g_asyncKeys[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
    if (g_asyncKeys[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
    return mk;
}

// The toggle flips only on the step from up to down, so the repeated downs of a held key leave it
// alone. From 0x00, a press gives 0x81, a repeat keeps 0x81, a release gives 0x01, and the next
// press gives 0x80.
static void PressAsyncLocked(int vk, bool down)
{
    if (down) {
        if (!(g_asyncKeys[vk] & 0x80))
            g_asyncKeys[vk] ^= 0x01;
        g_asyncKeys[vk] |= 0x80;
        g_asyncPressed[vk] = 1;
    } else {
        g_asyncKeys[vk] &= (BYTE)~0x80;
    }
}

// Forgets a window in the input state without sending any message. Clearing g_lastClick as well
// keeps a press on the dead window from pairing with a later one.
void WindowGoneLocked(Wnd *w)
{
    if (g_active == w->hwnd)
        g_active = nullptr;
    if (g_focus == w->hwnd)
        g_focus = nullptr;
    if (g_capture == w->hwnd)
        g_capture = nullptr;
    if (g_lastClick.hwnd == w->hwnd)
        g_lastClick = LastClick();
}

// ---------------------------------------------------------------- cursors

static const int SystemCursorIds[] = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642,
                                      32643, 32644, 32645, 32646, 32648, 32649, 32650, 32651};
// System cursor handles are this base plus the id, so id 32512 (0x7F00) becomes 0x7C007F00.
// Program cursors start at the next base, beyond the 0xFFFF span that CursorIdOf accepts, so the
// two kinds can't be confused.
static const uintptr_t CursorBase = 0x7C000000;
static const uintptr_t ProgramCursorBase = 0x7D000000;
// Allocated and never deleted, so no static destructor takes the images away while the process
// exits. SetCursor relies on entries staying put.
static std::unordered_map<HCURSOR, CursorImage> &g_cursorImages = *new std::unordered_map<HCURSOR, CursorImage>;

// Reads a monochrome cursor resource: a 4-byte hot spot, a bitmap header, the colour table, then
// the XOR mask and the AND mask. Returns false, leaving out untouched, when the format is another
// one or the data is too short. The colour table is stepped over and not read: a set XOR bit
// counts as light.
bool DecodeCursorResource(const BYTE *data, DWORD size, CursorImage *out)
{
    // This test comes first so that the header fields below lie inside the data and size - 4 can't
    // wrap.
    if (!data || size < 4 + 40)
        return false;
    const BYTE *h = data + 4;
    DWORD hsize = RcDword(h);
    LONG w = (LONG)RcDword(h + 4), h2 = (LONG)RcDword(h + 8);
    WORD bits = RcWord(h + 14);
    // The header's height covers both masks stacked, so it must be even and may reach 512 for an
    // image of 256 rows.
    if (hsize < 40 || hsize > size - 4 || bits != 1 || w <= 0 || w > 256 || h2 <= 0 || h2 > 512 || (h2 & 1))
        return false;
    int ht = (int)h2 / 2;
    // Mask rows are padded to 4 bytes in the resource, while the output rows further down are
    // padded only to whole bytes: a width of 9 takes 4 bytes here and 2 there.
    size_t stride = ((size_t)w + 31) / 32 * 4;
    size_t colours = RcDword(h + 32) ? RcDword(h + 32) : 2;
    if (colours > 2)
        return false;
    // For a 32 by 32 cursor with a 40-byte header and two colours, the XOR mask starts at 4 + 40 +
    // 8 = 52, the AND mask at 52 + 128 = 180, and the data must hold at least 308 bytes.
    size_t xorAt = 4 + hsize + colours * 4, andAt = xorAt + stride * (size_t)ht;
    if (andAt + stride * (size_t)ht > size)
        return false;
    out->width = (int)w;
    out->height = ht;
    // A hot spot outside the image is pulled back to its last column or row.
    out->hotX = std::min<int>(RcWord(data), (int)w - 1);
    out->hotY = std::min<int>(RcWord(data + 2), ht - 1);
    size_t row = ((size_t)w + 7) / 8;
    out->shape.assign(row * (size_t)ht, 0);
    out->light.assign(row * (size_t)ht, 0);
    for (int y = 0; y < ht; y++) {
        const BYTE *x = data + xorAt + stride * (size_t)(ht - 1 - y); // rows are bottom-up
        const BYTE *a = data + andAt + stride * (size_t)(ht - 1 - y);
        for (int i = 0; i < (int)w; i++) {
            // The source keeps the leftmost pixel in the highest bit of a byte; shape and light
            // keep it in the lowest, hence 7 - i % 8 here and i % 8 when writing.
            bool xorBit = (x[i / 8] >> (7 - i % 8)) & 1, andBit = (a[i / 8] >> (7 - i % 8)) & 1;
            // AND 1 with XOR 0 is see-through; an inverting pixel shows white.
            if (!andBit || xorBit)
                out->shape[(size_t)y * row + (size_t)i / 8] |= (unsigned char)(1 << (i % 8));
            if (xorBit)
                out->light[(size_t)y * row + (size_t)i / 8] |= (unsigned char)(1 << (i % 8));
        }
    }
    return true;
}

HCURSOR SystemCursor(int id)
{
    for (int s : SystemCursorIds)
        if (s == id)
            return (HCURSOR)(CursorBase + (uintptr_t)id);
    return nullptr;
}

// Gives the id back from a system cursor handle. Null, and any handle outside the system range
// such as a program cursor's, give 0.
int CursorIdOf(HCURSOR cursor)
{
    uintptr_t v = (uintptr_t)cursor;
    if (v > CursorBase && v <= CursorBase + 0xFFFF)
        return (int)(v - CursorBase);
    return 0;
}

// ---------------------------------------------------------------- routing

// The thread that took the last button press: events over no window go
// there, for the capture it may be about to take.
static DWORD g_pressThread = 0;

// Picks the queue for a mouse event and sets its target window. A live capture window wins over
// the one under the point. Over no window or the desktop the target is null: a press is dropped,
// while a move or release goes to the thread of the last press, where ConvertMouse can still
// redirect it to a capture taken in the meantime.
static Queue *RouteMouseLocked(POINT pt, HWND *target, bool press)
{
    Wnd *w = nullptr;
    if (g_capture)
        w = WndLocked(g_capture);
    if (!w)
        w = WindowFromPointLocked(pt);
    if (!w || w == g_desktop) {
        *target = nullptr;
        return press ? nullptr : QueueOfThreadLocked(g_pressThread, false);
    }
    *target = w->hwnd;
    if (press)
        g_pressThread = w->tid;
    return w->queue;
}

} // namespace user

using namespace user;

void UserMouseInput(UINT message, int x, int y)
{
    UserStart();
    Guard g(UserLock());
    g_cursorPos = {x, y};
    switch (message) {
    case WM_LBUTTONDOWN: PressAsyncLocked(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: PressAsyncLocked(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: PressAsyncLocked(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: PressAsyncLocked(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: PressAsyncLocked(VK_MBUTTON, true); break;
    case WM_MBUTTONUP: PressAsyncLocked(VK_MBUTTON, false); break;
    }
    RawInput in;
    in.message = message;
    in.pt = {x, y};
    in.time = NowMs();
    in.mk = MouseKeysLocked();
    bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
    Queue *q = RouteMouseLocked(in.pt, &in.target, press);
    if (q)
        PostInputLocked(q, in);
}

// The driver's entry for key events. The key tables are updated even when no window is there to
// receive the event. A vk of 0 leaves the tables alone, but the event is still posted with its ch.
void UserKeyInput(UINT vk, bool down, BYTE ch, bool extended)
{
    UserStart();
    Guard g(UserLock());
    vk &= 0xFF;
    RawInput in;
    in.message = down ? WM_KEYDOWN : WM_KEYUP;
    in.vk = vk;
    in.ch = ch;
    in.extended = extended;
    // Has to be read before PressAsyncLocked runs; afterwards each press would look like a repeat.
    in.wasDown = (g_asyncKeys[vk] & 0x80) != 0;
    in.time = NowMs();
    in.pt = g_cursorPos;
    if (vk) {
        PressAsyncLocked((int)vk, down);
        // The driver's plain Shift, Ctrl or Alt also sets the left-hand key, so a query for either
        // code agrees.
        if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
            int side = vk == VK_SHIFT ? VK_LSHIFT : vk == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
            PressAsyncLocked(side, down);
        }
    }
    // The release of Alt has just cleared its bit, so the second test is what still marks that
    // event as an Alt key.
    in.alt = (g_asyncKeys[VK_MENU] & 0x80) != 0 || (vk == VK_MENU && !down);
    in.ctrl = (g_asyncKeys[VK_CONTROL] & 0x80) != 0;
    in.scan = MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    // Keys go to the focus window, or to the active window when nothing has the focus; ConvertKey
    // then makes system key messages of them.
    Wnd *w = WndLocked(g_focus);
    if (!w)
        w = WndLocked(g_active);
    if (!w)
        return;
    in.target = w->hwnd;
    PostInputLocked(w->queue, in);
}

// The driver reports that a surface got the focus. Activation sends messages, so it is not done
// here: a UM_RAWACTIVATE event is queued, and ConvertInput activates the window on its owner
// thread. A surface whose window is already active queues nothing.
void UserFocusInput(Surface *s)
{
    Guard g(UserLock());
    for (Wnd *t : g_desktop->children) {
        if (t->surface == s) {
            if (g_active == t->hwnd)
                return;
            RawInput in;
            in.message = UM_RAWACTIVATE;
            in.target = t->hwnd;
            in.time = NowMs();
            PostInputLocked(t->queue, in);
            return;
        }
    }
}

namespace user {

static bool IsButtonDown(UINT m)
{
    return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN;
}

// Turns a mouse event into its message for the owner thread. False: eaten.
static bool ConvertMouse(Queue *q, RawInput &in)
{
    // The lock is held only for short lookups and never across SendMessageA. Window procedures run
    // in between and may destroy windows, which is why hwnd is looked up again after each round of
    // messages.
    HWND hwnd = in.target;
    bool captured;
    {
        Guard g(UserLock());
        // Events that waited while this thread took the capture go to the
        // capture window, as they would had they come a moment later.
        if (Wnd *c = WndLocked(g_capture))
            if (c->queue == q)
                hwnd = g_capture;
        if (!WndLocked(hwnd))
            return false;
        // With the capture, hit testing, mouse activation and WM_SETCURSOR are all skipped, and
        // the event counts as a client one wherever the mouse is.
        captured = g_capture == hwnd;
    }
    int hit = HTCLIENT;
    if (!captured) {
        hit = (int)SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM((SHORT)in.pt.x, (SHORT)in.pt.y));
        // A transparent window hands the event to its parent.
        while (hit == HTTRANSPARENT) {
            HWND parent = GetAncestor(hwnd, GA_PARENT);
            if (!parent || parent == GetDesktopWindow())
                return false;
            hwnd = parent;
            hit = (int)SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM((SHORT)in.pt.x, (SHORT)in.pt.y));
        }
        bool disabled;
        {
            Guard g(UserLock());
            Wnd *w = WndLocked(hwnd);
            if (!w)
                return false;
            Wnd *top = TopLevelOf(w);
            // A disabled top-level window blocks its children too. The event is not dropped at
            // once: HTERROR skips activation, but WM_SETCURSOR still goes out with that code
            // before the event is eaten.
            disabled = (w->style & WS_DISABLED) || (top && (top->style & WS_DISABLED));
        }
        if (disabled)
            hit = HTERROR;
        if (IsButtonDown(in.message) && hit != HTERROR) {
            HWND top = GetAncestor(hwnd, GA_ROOT);
            bool child = top != hwnd;
            HWND active = GetActiveWindow();
            // A child is asked even when its top-level window is already active, since it may
            // still want to eat the click. An answer of 0 counts as MA_ACTIVATE.
            if (child || top != active) {
                LRESULT ma = SendMessageA(hwnd, WM_MOUSEACTIVATE, (WPARAM)top, MAKELPARAM(hit, in.message));
                if ((ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) && top != active)
                    ActivateWindow(top, WA_CLICKACTIVE);
                if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT)
                    return false;
            }
        }
        SendMessageA(hwnd, WM_SETCURSOR, (WPARAM)hwnd, MAKELPARAM(hit, in.message));
        if (hit == HTERROR)
            return false;
    }
    UINT msg = in.message;
    bool client = hit == HTCLIENT;
    if (IsButtonDown(msg)) {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return false;
        // Client presses become double clicks only for classes with CS_DBLCLKS; non-client ones
        // need no class style.
        bool dblAllowed = !client || (w->cls->style & CS_DBLCLKS);
        // With a metric of 4, dx is 3 and the test below is strict, so the second press may lie up
        // to 2 pixels away on either side.
        int dx = GetSystemMetrics(SM_CXDOUBLECLK) / 2 + 1, dy = GetSystemMetrics(SM_CYDOUBLECLK) / 2 + 1;
        // Both presses must be of the same button in the same window, and both in the client area
        // or both outside it. The unsigned time difference stays right when the millisecond
        // counter wraps.
        bool isDouble = dblAllowed && g_lastClick.message == msg && g_lastClick.hwnd == hwnd &&
                        (g_lastClick.hit == HTCLIENT) == client && in.time - g_lastClick.time <= g_doubleClickTime &&
                        std::abs(in.pt.x - g_lastClick.pt.x) < dx && std::abs(in.pt.y - g_lastClick.pt.y) < dy;
        if (isDouble) {
            // The same step of 2 fits all three buttons: 0x201 becomes 0x203, 0x204 becomes 0x206
            // and 0x207 becomes 0x209.
            msg = msg + (WM_LBUTTONDBLCLK - WM_LBUTTONDOWN);
            // Forgetting the click makes a third quick press a plain one that can start a new
            // pair.
            g_lastClick = LastClick();
        } else {
            g_lastClick.message = msg;
            g_lastClick.hwnd = hwnd;
            g_lastClick.hit = hit;
            g_lastClick.time = in.time;
            g_lastClick.pt = in.pt;
        }
    }
    MSG m = {};
    m.hwnd = hwnd;
    m.time = in.time;
    m.pt = in.pt;
    if (client) {
        POINT o;
        {
            Guard g(UserLock());
            Wnd *w = WndLocked(hwnd);
            if (!w)
                return false;
            o = ClientOriginLocked(w);
        }
        m.message = msg;
        m.wParam = in.mk;
        // Client coordinates go negative when a captured mouse is left of or above the client
        // area; the SHORT casts keep the sign in 16 bits, so -3 travels as 0xFFFD.
        m.lParam = MAKELPARAM((SHORT)(in.pt.x - o.x), (SHORT)(in.pt.y - o.y));
        if (IsButtonDown(in.message)) {
            // Ancestors learn of a press in a child window.
            HWND child = hwnd;
            // Climbs one parent at a time, stopping at a window that is not a child, has
            // WS_EX_NOPARENTNOTIFY or sits on the desktop. Each parent gets the point in its own
            // client coordinates. It is told in.message and not msg, so a double click is
            // announced as a button press.
            for (;;) {
                HWND parent;
                {
                    Guard g(UserLock());
                    Wnd *c = WndLocked(child);
                    if (!c || !(c->style & WS_CHILD) || (c->exStyle & WS_EX_NOPARENTNOTIFY) || c->parent == g_desktop)
                        break;
                    parent = c->parent->hwnd;
                }
                POINT pp = in.pt;
                ScreenToClient(parent, &pp);
                SendMessageA(parent, WM_PARENTNOTIFY, in.message, MAKELPARAM((SHORT)pp.x, (SHORT)pp.y));
                child = parent;
            }
        }
    } else {
        // Non-client messages lie 0x160 below the client ones: WM_LBUTTONDOWN 0x201 becomes
        // WM_NCLBUTTONDOWN 0xA1. They carry the hit code and screen coordinates in place of key
        // flags and client coordinates.
        m.message = msg - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
        m.wParam = (WPARAM)hit;
        m.lParam = MAKELPARAM((SHORT)in.pt.x, (SHORT)in.pt.y);
    }
    // The window and hit code stored are the final ones, after capture, transparency and disabling
    // had their say, and may differ from what routing chose.
    in.msg = m;
    in.target = hwnd;
    in.hit = hit;
    (void)q;
    return true;
}

// Builds the key message for the window chosen at routing time. False, so the key is eaten, when
// that window is gone or it or its top-level window is disabled.
static bool ConvertKey(Queue *q, RawInput &in)
{
    HWND hwnd;
    bool sys;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(in.target);
        if (!w)
            return false;
        Wnd *top = TopLevelOf(w);
        if ((w->style & WS_DISABLED) || (top && (top->style & WS_DISABLED)))
            return false;
        hwnd = w->hwnd;
        // Alt with Ctrl held makes ordinary key messages, while F10 and Alt itself make system
        // ones. The focus is tested at retrieval, so a key queued before the focus went away also
        // becomes a system key.
        sys = (in.alt && !in.ctrl) || in.vk == VK_F10 || in.vk == VK_MENU || g_focus == nullptr;
    }
    bool down = in.message == WM_KEYDOWN;
    MSG m = {};
    m.hwnd = hwnd;
    m.message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    m.wParam = in.vk;
    // Packs a repeat count of 1, the scan code, and the state bits. For the A key (scan 0x1E) a
    // first press gives 0x001E0001, a held repeat 0x401E0001 and the release 0xC01E0001.
    DWORD lp = 1 | ((in.scan & 0xFF) << 16);
    if (in.extended)
        lp |= 1u << 24;
    if (in.alt && !in.ctrl)
        lp |= 1u << 29;
    if (!down || in.wasDown)
        lp |= 1u << 30;
    if (!down)
        lp |= 1u << 31;
    m.lParam = (LPARAM)lp;
    m.time = in.time;
    m.pt = in.pt;
    in.msg = m;
    (void)q;
    return true;
}

// Runs on the owner thread for an event taken from its queue. True means in.msg holds a message to
// deliver; false means the event is used up, which is always so for an activation request.
bool ConvertInput(Queue *q, RawInput &in)
{
    if (in.message == UM_RAWACTIVATE) {
        if (IsWindow(in.target) && IsWindowEnabled(in.target))
            ActivateWindow(in.target, WA_ACTIVE);
        return false;
    }
    if (in.message == WM_KEYDOWN || in.message == WM_KEYUP)
        return ConvertKey(q, in);
    return ConvertMouse(q, in);
}

// ---------------------------------------------------------------- activation

void ActivateWindow(HWND hwnd, int how)
{
    // Works in two stages: the new state and window order are settled under the lock, then the
    // messages go out without it. Handlers that call GetActiveWindow therefore already see the new
    // window. A null hwnd, or one that names no window, just deactivates the old one.
    HWND old;
    std::vector<Surface *> raised; // bottom to top: the window, then the ones it owns
    Surface *focused = nullptr;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (w && w->foreign) {
            // Another instance's window: the display's window manager raises it.
            unsigned long id = w->foreign;
            g.unlock();
            if (Driver()->activateForeign)
                Driver()->activateForeign(id);
            return;
        }
        if (w)
            w = TopLevelOf(w);
        // From here on hwnd is the top-level window, whichever child was passed in. Activating a
        // disabled window changes nothing.
        hwnd = w ? w->hwnd : nullptr;
        if (w && (w->style & WS_DISABLED))
            return;
        old = g_active;
        if (old == hwnd)
            return;
        g_active = hwnd;
        if (w) {
            if (w->owner)
                w->owner->lastActivePopup = hwnd;
            if (w->style & WS_VISIBLE) {
                InsertChildLocked(g_desktop, w, HWND_TOP);
                RaiseOwnedLocked(w);
                focused = w->surface;
                const auto &v = g_desktop->children;
                for (auto it = v.rbegin(); it != v.rend(); ++it) {
                    Wnd *t = *it;
                    Wnd *o = t;
                    // Follows the owners up from t; reaching w means t is w itself or owned by it,
                    // directly or through others. A dialog of a dialog of w is thus raised too.
                    while (o && o != w)
                        o = o->owner;
                    if (o && t->surface && (t->style & WS_VISIBLE)) {
                        // The reference keeps the surface alive while the old window's handlers
                        // run; the raising loop below releases each one.
                        SurfaceAddRefLocked(t->surface);
                        raised.push_back(t->surface);
                    }
                }
            }
        }
    }
    if (old && IsWindow(old)) {
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), (LPARAM)hwnd);
        // If the focus was in the window being left, it is remembered in focusChild and taken
        // away. g_focus is cleared only if it is still f, so a focus set by another thread in
        // between survives.
        HWND f = GetFocus();
        if (f && (f == old || IsChild(old, f))) {
            {
                Guard g(UserLock());
                if (Wnd *o = WndLocked(old))
                    o->focusChild = f;
                if (g_focus == f)
                    g_focus = nullptr;
            }
            SendMessageA(f, WM_KILLFOCUS, 0, 0);
        }
    }
    // Nothing was collected in raised in this case, so no surface reference is lost by leaving
    // here.
    if (!hwnd)
        return;
    for (Surface *s : raised) {
        // Goes bottom to top, so each surface lands above the one before and owned windows end up
        // over w. Only w's own surface is passed as the focused one.
        Driver()->surfaceRaise(s, s == focused);
        SurfaceRelease(s);
    }
    SendMessageA(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(hwnd) ? 1 : 0), (LPARAM)old);
}

void ActivateWindowIfTopLevel(HWND hwnd)
{
    bool top;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        top = w && IsTopLevel(w);
    }
    if (top)
        ActivateWindow(hwnd, WA_ACTIVE);
}

} // namespace user

// Null is allowed and leaves no window active; a handle that is no window returns null and changes
// nothing.
HWND WINAPI SetActiveWindow(HWND hwnd)
{
    UserStart();
    HWND old = GetActiveWindow();
    if (hwnd && !IsWindow(hwnd))
        return nullptr;
    ActivateWindow(hwnd, WA_ACTIVE);
    return old;
}

HWND WINAPI GetActiveWindow(void)
{
    Guard g(UserLock());
    return g_active;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return FALSE;
    ActivateWindow(hwnd, WA_ACTIVE);
    return TRUE;
}

HWND WINAPI GetForegroundWindow(void)
{
    return GetActiveWindow();
}

// Activates the window's top-level window first, then moves the focus, sending WM_KILLFOCUS before
// WM_SETFOCUS. With null it only takes the focus away.
HWND WINAPI SetFocus(HWND hwnd)
{
    UserStart();
    HWND old;
    if (!hwnd) {
        {
            Guard g(UserLock());
            old = g_focus;
            g_focus = nullptr;
        }
        if (old && IsWindow(old))
            SendMessageA(old, WM_KILLFOCUS, 0, 0);
        return old;
    }
    HWND top = GetAncestor(hwnd, GA_ROOT);
    if (!top)
        return nullptr;
    {
        Guard g(UserLock());
        Wnd *t = WndLocked(top);
        if (t && t->foreign) {
            // A window of another instance is just handed on for raising; the focus kept here
            // doesn't move.
            g.unlock();
            ActivateWindow(top, WA_ACTIVE);
            return nullptr;
        }
    }
    if (top != GetActiveWindow())
        ActivateWindow(top, WA_ACTIVE);
    {
        // Activation has sent messages, so the window is checked again and the old focus is read
        // only now. If a handler already put the focus on hwnd, there is nothing left to send.
        Guard g(UserLock());
        if (!WndLocked(hwnd))
            return nullptr;
        old = g_focus;
        if (old == hwnd)
            return old;
        g_focus = hwnd;
        if (Wnd *t = WndLocked(top))
            t->focusChild = hwnd;
    }
    if (old && IsWindow(old))
        SendMessageA(old, WM_KILLFOCUS, (WPARAM)hwnd, 0);
    // A WM_KILLFOCUS handler may have moved the focus elsewhere; WM_SETFOCUS goes out only if hwnd
    // still has it.
    if (GetFocus() == hwnd)
        SendMessageA(hwnd, WM_SETFOCUS, (WPARAM)old, 0);
    return old;
}

HWND WINAPI GetFocus(void)
{
    Guard g(UserLock());
    return g_focus;
}

// A handle that names no window leaves the present capture alone. The loser is told only when the
// capture really changes windows, and after g_capture is updated, so GetCapture in its handler
// gives the new one.
HWND WINAPI SetCapture(HWND hwnd)
{
    UserStart();
    HWND old;
    {
        Guard g(UserLock());
        if (!WndLocked(hwnd))
            return nullptr;
        old = g_capture;
        g_capture = hwnd;
    }
    if (old && old != hwnd)
        SendMessageA(old, WM_CAPTURECHANGED, 0, (LPARAM)hwnd);
    return old;
}

BOOL WINAPI ReleaseCapture(void)
{
    HWND old;
    {
        Guard g(UserLock());
        old = g_capture;
        g_capture = nullptr;
    }
    if (old)
        SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND WINAPI GetCapture(void)
{
    Guard g(UserLock());
    return g_capture;
}

// ---------------------------------------------------------------- key state

SHORT WINAPI GetKeyState(int vk)
{
    Queue *q = CurrentQueue();
    Guard g(UserLock());
    vk &= 0xFF;
    BYTE s = q->keys[vk];
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
        int l = vk == VK_SHIFT ? VK_LSHIFT : vk == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
        // The right-hand code is the left one plus 1 for Shift, Ctrl and Alt alike, so the plain
        // key counts as down when either side is.
        s |= q->keys[l] | q->keys[l + 1];
    }
    return (SHORT)(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

// Reading clears the pressed mark, and that mark is shared, so a call on one thread hides the
// press from the others. The low bit is this mark and not the toggle.
SHORT WINAPI GetAsyncKeyState(int vk)
{
    UserStart();
    Guard g(UserLock());
    vk &= 0xFF;
    SHORT r = (SHORT)(((g_asyncKeys[vk] & 0x80) ? 0x8000 : 0) | (g_asyncPressed[vk] ? 1 : 0));
    g_asyncPressed[vk] = 0;
    return r;
}

BOOL WINAPI GetKeyboardState(PBYTE keyState)
{
    if (!keyState)
        return FALSE;
    Queue *q = CurrentQueue();
    Guard g(UserLock());
    memcpy(keyState, q->keys, 256);
    return TRUE;
}

BOOL WINAPI SetKeyboardState(PBYTE keyState)
{
    if (!keyState)
        return FALSE;
    Queue *q = CurrentQueue();
    Guard g(UserLock());
    memcpy(q->keys, keyState, 256);
    return TRUE;
}

// Scan codes of the standard keyboard (set 1), by virtual key.
static UINT ScanOf(UINT vk)
{
    static const char row1[] = "1234567890";
    static const char qrow[] = "QWERTYUIOP";
    static const char arow[] = "ASDFGHJKL";
    static const char zrow[] = "ZXCVBNM";
    // The digit row starts at scan 2 and ends with 0: '1' gives 2, '9' gives 10 and '0' gives 11.
    if (vk >= '0' && vk <= '9')
        return (UINT)(strchr(row1, (int)vk) - row1) + 2;
    if (vk >= 'A' && vk <= 'Z') {
        if (const char *p = strchr(qrow, (int)vk)) return (UINT)(p - qrow) + 0x10;
        if (const char *p = strchr(arow, (int)vk)) return (UINT)(p - arow) + 0x1E;
        if (const char *p = strchr(zrow, (int)vk)) return (UINT)(p - zrow) + 0x2C;
    }
    if (vk >= VK_F1 && vk <= VK_F10)
        return vk - VK_F1 + 0x3B;
    switch (vk) {
    case VK_ESCAPE: return 0x01;
    case VK_OEM_MINUS: return 0x0C;
    case VK_OEM_PLUS: return 0x0D;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_OEM_4: return 0x1A;
    case VK_OEM_6: return 0x1B;
    case VK_RETURN: return 0x1C;
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: return 0x1D;
    case VK_OEM_1: return 0x27;
    case VK_OEM_7: return 0x28;
    case VK_OEM_3: return 0x29;
    case VK_SHIFT: case VK_LSHIFT: return 0x2A;
    case VK_OEM_5: return 0x2B;
    case VK_OEM_COMMA: return 0x33;
    case VK_OEM_PERIOD: return 0x34;
    case VK_OEM_2: return 0x35;
    case VK_RSHIFT: return 0x36;
    case VK_MULTIPLY: return 0x37;
    case VK_MENU: case VK_LMENU: case VK_RMENU: return 0x38;
    case VK_SPACE: return 0x39;
    case VK_CAPITAL: return 0x3A;
    case VK_NUMLOCK: return 0x45;
    case VK_SCROLL: return 0x46;
    case VK_HOME: case VK_NUMPAD7: return 0x47;
    case VK_UP: case VK_NUMPAD8: return 0x48;
    case VK_PRIOR: case VK_NUMPAD9: return 0x49;
    case VK_SUBTRACT: return 0x4A;
    case VK_LEFT: case VK_NUMPAD4: return 0x4B;
    case VK_CLEAR: case VK_NUMPAD5: return 0x4C;
    case VK_RIGHT: case VK_NUMPAD6: return 0x4D;
    case VK_ADD: return 0x4E;
    case VK_END: case VK_NUMPAD1: return 0x4F;
    case VK_DOWN: case VK_NUMPAD2: return 0x50;
    case VK_NEXT: case VK_NUMPAD3: return 0x51;
    case VK_INSERT: case VK_NUMPAD0: return 0x52;
    case VK_DELETE: case VK_DECIMAL: return 0x53;
    case VK_F11: return 0x57;
    case VK_F12: return 0x58;
    case VK_DIVIDE: return 0x35;
    }
    return 0;
}

UINT WINAPI MapVirtualKeyA(UINT code, UINT mapType)
{
    switch (mapType) {
    case MAPVK_VK_TO_VSC:
        return ScanOf(code);
    case MAPVK_VSC_TO_VK:
        // Several keys can share a scan code and the lowest virtual key wins: 0x2A gives VK_SHIFT
        // rather than VK_LSHIFT, and 0x48 gives VK_UP rather than VK_NUMPAD8.
        for (UINT vk = 1; vk < 256; vk++)
            if (ScanOf(vk) == code)
                return vk;
        return 0;
    case MAPVK_VK_TO_CHAR: {
        BYTE keys[256] = {};
        WORD ch = 0;
        return ToAscii(code, 0, keys, &ch, 0) == 1 ? ch : 0;
    }
    }
    return 0;
}

// The characters of the United States layout.
int WINAPI ToAscii(UINT vk, UINT, const BYTE *keys, LPWORD chars, UINT)
{
    if (!keys || !chars)
        return 0;
    bool shift = (keys[VK_SHIFT] | keys[VK_LSHIFT] | keys[VK_RSHIFT]) & 0x80;
    bool ctrl = (keys[VK_CONTROL] | keys[VK_LCONTROL] | keys[VK_RCONTROL]) & 0x80;
    bool caps = keys[VK_CAPITAL] & 0x01;
    int c = 0;
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl)
            c = (int)(vk - 'A' + 1);
        else
            c = (shift != caps) ? (int)vk : (int)(vk - 'A' + 'a');
    } else if (vk >= '0' && vk <= '9') {
        static const char shifted[] = ")!@#$%^&*(";
        c = shift ? shifted[vk - '0'] : (int)vk;
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        c = (int)(vk - VK_NUMPAD0 + '0');
    } else {
        struct { UINT vk; char plain, shifted; } oem[] = {
            {VK_OEM_1, ';', ':'}, {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'},
            {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'}, {VK_OEM_3, '`', '~'}, {VK_OEM_4, '[', '{'},
            {VK_OEM_5, '\\', '|'}, {VK_OEM_6, ']', '}'}, {VK_OEM_7, '\'', '"'}, {VK_MULTIPLY, '*', '*'},
            {VK_ADD, '+', '+'}, {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'}, {VK_DIVIDE, '/', '/'},
        };
        for (auto &o : oem)
            if (o.vk == vk)
                c = shift ? o.shifted : o.plain;
        switch (vk) {
        case VK_SPACE: c = ' '; break;
        case VK_RETURN: c = ctrl ? 10 : 13; break;
        case VK_BACK: c = ctrl ? 127 : 8; break;
        // A result of 0 means no character, so Ctrl+Tab returns 0 below.
        case VK_TAB: c = ctrl ? 0 : 9; break;
        case VK_ESCAPE: c = 27; break;
        }
    }
    if (!c)
        return 0;
    *chars = (WORD)c;
    return 1;
}

// ---------------------------------------------------------------- cursor

BOOL WINAPI GetCursorPos(LPPOINT pt)
{
    if (!pt)
        return FALSE;
    UserStart();
    Guard g(UserLock());
    *pt = g_cursorPos;
    return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y)
{
    UserStart();
    // Keeps the point on the screen: on a 640-wide screen an x of 700 becomes 639.
    x = std::max(0, std::min(x, g_screenWidth - 1));
    y = std::max(0, std::min(y, g_screenHeight - 1));
    Driver()->setCursorPos(x, y);
    // Feeds the move through the normal input path, which stores g_cursorPos and lets the window
    // now under the mouse get its WM_MOUSEMOVE.
    UserMouseInput(WM_MOUSEMOVE, x, y);
    return TRUE;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR name)
{
    if (!name)
        return nullptr;
    if (!hInstance && IS_INTRESOURCE(name))
        return SystemCursor((int)(ULONG_PTR)name);
    // A cursor of the program's resources: one handle per resource, the same
    // on every load. The displays show it as the arrow for now.
    const RcEntry *e = RcFind(MAKEINTRESOURCE(12) /* RT_GROUP_CURSOR */, name);
    if (!e)
        return IS_INTRESOURCE(name) ? SystemCursor((int)(ULONG_PTR)name) : nullptr;
    static std::unordered_map<const RcEntry *, HCURSOR> &made = *new std::unordered_map<const RcEntry *, HCURSOR>;
    // The group's first image (the .cur file's first) is the one shown.
    CursorImage img;
    bool decoded = false;
    // The group is a 6-byte header with the image count at offset 4, then 14-byte entries with the
    // RT_CURSOR id in their last two bytes.
    if (e->size >= 6 + 14 && RcWord(e->data + 4) > 0) {
        WORD id = RcWord(e->data + 6 + 12);
        if (const RcEntry *c = RcFind(MAKEINTRESOURCE(1) /* RT_CURSOR */, MAKEINTRESOURCE(id)))
            decoded = DecodeCursorResource(c->data, c->size, &img);
    }
    Guard g(UserLock());
    HCURSOR &h = made[e];
    if (!h) {
        // made[e] has already added the entry, so its size is at least 1: the first handle is
        // 0x7D000010 and the second 0x7D000020. A cursor that couldn't be decoded still gets its
        // handle, and SetCursor shows the arrow for it.
        h = (HCURSOR)(ProgramCursorBase + 0x10 * made.size());
        if (decoded)
            g_cursorImages[h] = img;
    }
    return h;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor)
{
    UserStart();
    HCURSOR old;
    {
        Guard g(UserLock());
        old = g_cursor;
        g_cursor = cursor;
    }
    if (cursor != old) {
        int id = CursorIdOf(cursor);
        // The pointer is used after the lock is dropped. That holds because an unordered_map keeps
        // its elements in place when others are added.
        const CursorImage *img = nullptr;
        if (!id && cursor) {
            Guard g(UserLock());
            auto it = g_cursorImages.find(cursor);
            if (it != g_cursorImages.end())
                img = &it->second; // never erased: the images live as long as the process
        }
        if (img && Driver()->setCursorImage)
            Driver()->setCursorImage(img);
        else
            Driver()->setCursor(cursor ? (id ? id : 32512) : 0);
    }
    return old;
}

HCURSOR WINAPI GetCursor(void)
{
    Guard g(UserLock());
    return g_cursor;
}

int WINAPI ShowCursor(BOOL show)
{
    Guard g(UserLock());
    g_cursorShow += show ? 1 : -1;
    return g_cursorShow;
}

// Frees nothing, since handles and images are shared by later loads. It reports failure for null
// and for system cursors.
BOOL WINAPI DestroyCursor(HCURSOR cursor)
{
    return CursorIdOf(cursor) == 0 && cursor != nullptr;
}

BOOL WINAPI ClipCursor(const RECT *)
{
    return TRUE;
}

UINT WINAPI GetDoubleClickTime(void)
{
    Guard g(UserLock());
    return g_doubleClickTime;
}

// Zero brings back the default of 500 milliseconds.
BOOL WINAPI SetDoubleClickTime(UINT ms)
{
    Guard g(UserLock());
    g_doubleClickTime = ms ? ms : 500;
    return TRUE;
}

BOOL WINAPI DragDetect(HWND hwnd, POINT pt)
{
    (void)hwnd;
    (void)pt;
    return FALSE;
}
