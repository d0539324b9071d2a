// Window classes, window creation and destruction, the window tree, window
// text, window longs and properties.
#include "user/dialog.h"
#include "user/user.h"
#include "driver/driver.h"

#include <algorithm>
#include <strings.h>
#include <string.h>
#include <unistd.h>

namespace user {

// Keeps the tables of window classes, atoms and windows, and carries a window through creation,
// lookup and destruction. A handle leads through one map to a heap record, and records point at
// each other with raw parent, child and owner pointers, so they are read and changed under
// UserLock(). Messages and enumeration callbacks run with the lock released, and code that goes on
// after one looks its handle up again, because the record may have been freed meanwhile. Creation
// enters the record first and then sends its messages; destruction sends the messages and frees
// children before their parent.
std::unordered_map<HWND, Wnd *> &g_windows = *new std::unordered_map<HWND, Wnd *>;
Wnd *g_desktop = nullptr;

// Classes and registered messages share one atom table, as Win32's do, so
// that a name always answers the same number. Names compare without case.
static std::vector<WndClass *> &g_classes = *new std::vector<WndClass *>;
static std::vector<std::string> &g_atoms = *new std::vector<std::string>;
static const ATOM FirstAtom = 0xC000;

// Handles are never reused: each window gets the next value of this
// counter, so a stale handle never names a later window.
static uintptr_t g_nextHandle = 0x10000;

// The program's main window, which the script's "quit" closes: the first
// unowned overlapped window made. Pop-ups (a splash, a tool window) come
// and go around it and are never the main window.
HWND g_mainWindow = nullptr;

// The atom is the name's position in the list plus FirstAtom, so the third name gets 0xC002.
// Entries must never be removed or reordered, or numbers already handed out would change their
// meaning.
static ATOM AtomForLocked(const char *name, bool create)
{
    for (size_t i = 0; i < g_atoms.size(); i++)
        if (strcasecmp(g_atoms[i].c_str(), name) == 0)
            return (ATOM)(FirstAtom + i);
    // At most 0x3FFF names fit, which makes 0xFFFE the highest atom and keeps the sum within 16
    // bits. A full table answers 0, as an unknown name does when create is false.
    if (!create || g_atoms.size() >= 0x3FFF)
        return 0;
    g_atoms.push_back(name);
    return (ATOM)(FirstAtom + g_atoms.size() - 1);
}

static WndClass *FindClassLocked(LPCSTR name)
{
    if (!name)
        return nullptr;
    for (WndClass *c : g_classes) {
        // A class can be named by string or by its atom passed in place of the pointer; only a
        // real string may be given to strcasecmp.
        if (IS_INTRESOURCE(name) ? c->atom == (ATOM)(ULONG_PTR)name : strcasecmp(c->name.c_str(), name) == 0)
            return c;
    }
    return nullptr;
}

// Every handle from outside goes through here. The pointer returned is good only until the lock is
// released.
Wnd *WndLocked(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    auto it = g_windows.find(hwnd);
    return it == g_windows.end() ? nullptr : it->second;
}

bool IsTopLevel(const Wnd *w)
{
    return w && w->parent == g_desktop;
}

// Climbs until the parent is the desktop. A record without a parent is returned as it is; the
// desktop itself and null give null.
Wnd *TopLevelOf(Wnd *w)
{
    while (w && w->parent && w->parent != g_desktop)
        w = w->parent;
    return w == g_desktop ? nullptr : w;
}

// The walk starts at the parent, so a window does not count as its own descendant.
bool IsDescendantLocked(const Wnd *ancestor, const Wnd *w)
{
    if (!ancestor || !w)
        return false;
    for (const Wnd *p = w->parent; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

bool IsVisibleLocked(const Wnd *w)
{
    // Another process's window has no parent, so the walk below would never reach the desktop and
    // would call it hidden.
    if (w && w->foreign)
        return true;
    for (; w && w != g_desktop; w = w->parent)
        if (!(w->style & WS_VISIBLE))
            return false;
    // Only a chain that ends at the desktop counts, so a record outside the tree is not visible.
    return w == g_desktop;
}

POINT WindowOriginLocked(const Wnd *w)
{
    POINT pt = {0, 0};
    for (; w && w != g_desktop; w = w->parent) {
        pt.x += w->rect.left;
        pt.y += w->rect.top;
        // A child's rectangle is relative to its parent's client area, so the parent's client
        // offset is added as well. For a child at (10, 10) in a top-level window at (100, 50)
        // whose client starts at (4, 23), the result is (114, 83).
        if (w->parent && w->parent != g_desktop) {
            pt.x += w->parent->client.left;
            pt.y += w->parent->client.top;
        }
    }
    return pt;
}

POINT ClientOriginLocked(const Wnd *w)
{
    POINT pt = WindowOriginLocked(w);
    if (w && w != g_desktop) {
        pt.x += w->client.left;
        pt.y += w->client.top;
    }
    return pt;
}

RECT ScreenRectLocked(const Wnd *w)
{
    POINT o = WindowOriginLocked(w);
    // Only the origin is converted; width and height are the same in either coordinate system.
    RECT r = {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    return r;
}

void UnlinkLocked(Wnd *w)
{
    if (!w->parent)
        return;
    auto &v = w->parent->children;
    // Takes w out of the parent's list only; w->parent still points at the old parent afterwards.
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
}

// Puts child into parent's z-order: after a sibling, at the top, at the
// bottom. Top-level windows keep WS_EX_TOPMOST ones above the others.
void InsertChildLocked(Wnd *parent, Wnd *child, HWND after)
{
    auto &v = parent->children;
    // Removed first, so that a window already in this list is moved and not entered twice, and so
    // that the positions below are counted without it.
    v.erase(std::remove(v.begin(), v.end(), child), v.end());
    child->parent = parent;
    size_t pos = 0;
    if (after == HWND_BOTTOM) {
        pos = v.size();
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        pos = 0;
    } else {
        Wnd *a = WndLocked(after);
        auto it = std::find(v.begin(), v.end(), a);
        // Just behind the given sibling. A handle that is not in this list falls back to the top.
        pos = it == v.end() ? 0 : (size_t)(it - v.begin()) + 1;
    }
    // The topmost windows form an unbroken run at the front of the desktop's list, and the
    // position is clamped to keep it so. With two topmost windows among three, a normal window
    // asked to the top lands at 2, and a topmost one asked to the bottom moves from 3 to 2.
    if (parent == g_desktop) {
        size_t topmost = 0;
        while (topmost < v.size() && (v[topmost]->exStyle & WS_EX_TOPMOST))
            topmost++;
        if (child->exStyle & WS_EX_TOPMOST)
            pos = std::min(pos, topmost);
        else
            pos = std::max(pos, topmost);
    }
    v.insert(v.begin() + (long)pos, child);
}

static void RegisterDesktopLocked()
{
    WndClass *c = new WndClass;
    c->name = "#32769";
    c->atom = AtomForLocked(c->name.c_str(), true);
    c->proc = DefWindowProcA;
    // Keeps UnregisterClassA from deleting the class under the desktop.
    c->system = true;
    g_classes.push_back(c);
    Wnd *d = new Wnd;
    // The counter is raised before use, so the first handle given out is 0x10010.
    d->hwnd = (HWND)(g_nextHandle += 0x10);
    d->cls = c;
    d->proc = DefWindowProcA;
    d->style = WS_VISIBLE | WS_CLIPCHILDREN | WS_POPUP;
    // Copies the screen size as it is at this moment. Client and window rectangle are equal, so
    // top-level coordinates are screen coordinates.
    d->rect = {0, 0, g_screenWidth, g_screenHeight};
    d->client = d->rect;
    g_windows[d->hwnd] = d;
    g_desktop = d;
}

void UserCreateDesktopLocked()
{
    // A second call does nothing, so g_desktop stays the same record once made.
    if (!g_desktop)
        RegisterDesktopLocked();
}

ATOM AtomLocked(const char *name, bool create)
{
    return AtomForLocked(name, create);
}

static ATOM RegisterClassCommon(const WNDCLASSEX *wc)
{
    // The class needs a real, non-empty name; a number in place of the string is refused by the
    // next test.
    if (!wc || !wc->lpszClassName || (!IS_INTRESOURCE(wc->lpszClassName) && !*wc->lpszClassName))
        return 0;
    if (IS_INTRESOURCE(wc->lpszClassName))
        return 0;
    UserStart();
    Guard g(UserLock());
    // The instance handle plays no part: a name already used by any class, built-in ones included,
    // is refused, whatever its case.
    if (FindClassLocked(wc->lpszClassName))
        return 0; // ERROR_CLASS_ALREADY_EXISTS
    WndClass *c = new (std::nothrow) WndClass;
    if (!c)
        return 0;
    c->name = wc->lpszClassName;
    c->atom = AtomForLocked(wc->lpszClassName, true);
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    // A negative size would become a huge one in the cast to size_t below, so it counts as zero.
    c->cbClsExtra = std::max(0, wc->cbClsExtra);
    c->cbWndExtra = std::max(0, wc->cbWndExtra);
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->iconSmall = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    // A string is copied, so the caller's buffer may go away after the call, and menuName points
    // into the class's own copy. An integer resource id is kept as the pointer value it came in.
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) {
        c->menuNameText = wc->lpszMenuName;
        c->menuName = c->menuNameText.c_str();
    } else {
        c->menuName = wc->lpszMenuName;
    }
    // One zeroed slot per byte, so 8 extra bytes give 8 pointer-sized slots, addressed by byte
    // offset.
    c->extra.assign((size_t)c->cbClsExtra, 0);
    g_classes.push_back(c);
    return c->atom;
}

} // namespace user

using namespace user;

ATOM WINAPI RegisterClassA(const WNDCLASS *wc)
{
    if (!wc)
        return 0;
    // Goes through the extended form; iconSmall stays null because the older structure has no
    // field for it.
    WNDCLASSEX ex = {};
    ex.cbSize = sizeof ex;
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassCommon(&ex);
}

ATOM WINAPI RegisterClassExA(const WNDCLASSEX *wc)
{
    return RegisterClassCommon(wc);
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE)
{
    UserStart();
    Guard g(UserLock());
    WndClass *c = FindClassLocked(className);
    // Windows hold a plain pointer to their class, so it may only be deleted when its count of
    // live windows is zero. The name keeps its atom, and registering it again gives the same
    // number.
    if (!c || c->system || c->windows > 0)
        return FALSE;
    g_classes.erase(std::remove(g_classes.begin(), g_classes.end(), c), g_classes.end());
    delete c;
    return TRUE;
}

BOOL WINAPI GetClassInfoExA(HINSTANCE, LPCSTR className, LPWNDCLASSEX wc)
{
    UserStart();
    Guard g(UserLock());
    WndClass *c = FindClassLocked(className);
    if (!c || !wc)
        return FALSE;
    // The size field is not written. The menu and class name pointers filled in below may point
    // into the class record, so they last only until the class is unregistered.
    wc->style = c->style;
    wc->lpfnWndProc = c->proc;
    wc->cbClsExtra = c->cbClsExtra;
    wc->cbWndExtra = c->cbWndExtra;
    wc->hInstance = c->instance;
    wc->hIcon = c->icon;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->background;
    wc->lpszMenuName = c->menuName;
    wc->lpszClassName = c->name.c_str();
    wc->hIconSm = c->iconSmall;
    return TRUE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE inst, LPCSTR className, LPWNDCLASS wc)
{
    WNDCLASSEX ex = {};
    // Null is refused before the call, since the extended version only gets to see the local
    // structure.
    if (!wc || !GetClassInfoExA(inst, className, &ex))
        return FALSE;
    wc->style = ex.style;
    wc->lpfnWndProc = ex.lpfnWndProc;
    wc->cbClsExtra = ex.cbClsExtra;
    wc->cbWndExtra = ex.cbWndExtra;
    wc->hInstance = ex.hInstance;
    wc->hIcon = ex.hIcon;
    wc->hCursor = ex.hCursor;
    wc->hbrBackground = ex.hbrBackground;
    wc->lpszMenuName = ex.lpszMenuName;
    wc->lpszClassName = ex.lpszClassName;
    return TRUE;
}

int WINAPI GetClassNameA(HWND hwnd, LPSTR name, int maxCount)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w || !name || maxCount <= 0)
        return 0;
    // Room is kept for the terminator: with maxCount 5, "Button" is cut to "Butt" and the result
    // is 4.
    int n = (int)std::min<size_t>(w->cls->name.size(), (size_t)maxCount - 1);
    memcpy(name, w->cls->name.data(), (size_t)n);
    name[n] = 0;
    return n;
}

ULONG_PTR WINAPI GetClassLongPtrA(HWND hwnd, int index)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w)
        return 0;
    WndClass *c = w->cls;
    switch (index) {
    case GCL_MENUNAME: return (ULONG_PTR)c->menuName;
    case GCL_HBRBACKGROUND: return (ULONG_PTR)c->background;
    case GCL_HCURSOR: return (ULONG_PTR)c->cursor;
    case GCL_HICON: return (ULONG_PTR)c->icon;
    case GCL_HICONSM: return (ULONG_PTR)c->iconSmall;
    case GCL_HMODULE: return (ULONG_PTR)c->instance;
    case GCL_CBWNDEXTRA: return (ULONG_PTR)c->cbWndExtra;
    case GCL_CBCLSEXTRA: return (ULONG_PTR)c->cbClsExtra;
    case GCL_WNDPROC: return (ULONG_PTR)c->proc;
    case GCL_STYLE: return c->style;
    case GCW_ATOM: return c->atom;
    }
    // The offset must leave room for 4 bytes, as if the slots were packed: with 8 extra bytes, 0
    // to 4 are accepted and 5 gives 0.
    if (index >= 0 && index + 4 <= c->cbClsExtra)
        return (ULONG_PTR)c->extra[(size_t)index];
    return 0;
}

ULONG_PTR WINAPI SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w)
        return 0;
    WndClass *c = w->cls;
    ULONG_PTR old = 0;
    // Fewer indices can be set than read; one without a case here that is no valid extra offset
    // changes nothing and returns 0.
    switch (index) {
    case GCL_HBRBACKGROUND: old = (ULONG_PTR)c->background; c->background = (HBRUSH)value; return old;
    case GCL_HCURSOR: old = (ULONG_PTR)c->cursor; c->cursor = (HCURSOR)value; return old;
    case GCL_HICON: old = (ULONG_PTR)c->icon; c->icon = (HICON)value; return old;
    case GCL_HICONSM: old = (ULONG_PTR)c->iconSmall; c->iconSmall = (HICON)value; return old;
    // Reaches only windows made later, because each window copied the procedure when it was
    // created.
    case GCL_WNDPROC: old = (ULONG_PTR)c->proc; c->proc = (WNDPROC)value; return old;
    case GCL_STYLE: old = c->style; c->style = (UINT)value; return old;
    }
    if (index >= 0 && index + 4 <= c->cbClsExtra) {
        old = (ULONG_PTR)c->extra[(size_t)index];
        c->extra[(size_t)index] = value;
    }
    return old;
}

DWORD WINAPI GetClassLongA(HWND hwnd, int index)
{
    // Keeps the low 32 bits, so on a 64-bit build a handle or procedure has to be read through the
    // pointer-sized call.
    return (DWORD)GetClassLongPtrA(hwnd, index);
}

DWORD WINAPI SetClassLongA(HWND hwnd, int index, LONG value)
{
    return (DWORD)SetClassLongPtrA(hwnd, index, value);
}

WORD WINAPI GetClassWord(HWND hwnd, int index)
{
    return (WORD)GetClassLongPtrA(hwnd, index);
}

// ---------------------------------------------------------------- creation

static void DefaultPlacement(bool overlapped, int &x, int &y, int &w, int &h)
{
    // Shared by all threads, and so only to be used under UserLock(), as CreateWindowExA does.
    static int cascade = 0;
    if (overlapped && x == CW_USEDEFAULT) {
        // With the fixed metrics the step is 19 + 4 = 23. Windows start at (0, 0), (23, 23) and so
        // on to (161, 161), and the ninth is back at (0, 0). The y passed in is ignored once x is
        // CW_USEDEFAULT.
        int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
        x = y = step * (cascade % 8);
        cascade++;
    } else if (x == CW_USEDEFAULT) {
        x = y = 0;
    }
    if (overlapped && w == CW_USEDEFAULT) {
        // Three quarters of the screen, 768 by 576 on the default one. As with the position, the
        // default width decides for the height too.
        w = g_screenWidth * 3 / 4;
        h = g_screenHeight * 3 / 4;
    } else if (w == CW_USEDEFAULT) {
        w = h = 0;
    }
}

// Frees the record of a window whose WM_NCDESTROY has been sent.
static void FreeWindowLocked(Wnd *w)
{
    // Runs over a copy, because each child freed takes itself out of w->children.
    for (Wnd *c : std::vector<Wnd *>(w->children))
        FreeWindowLocked(c);
    UnlinkLocked(w);
    // Owned windows outlive this record here, so their owner pointers are cleared before they
    // would dangle.
    for (auto &kv : g_windows)
        if (kv.second->owner == w)
            kv.second->owner = nullptr;
    // Both calls identify the window by its record or handle, so they come before the map entry
    // and the record go.
    WindowGoneLocked(w);
    KillWindowTimersLocked(w->hwnd);
    g_windows.erase(w->hwnd);
    if (w->cls)
        w->cls->windows--;
    if (g_mainWindow == w->hwnd)
        g_mainWindow = nullptr;
    Surface *s = w->surface;
    // Detached before the delete and released after it, so the reference is dropped when no window
    // record points at the surface any more.
    w->surface = nullptr;
    delete w;
    if (s)
        SurfaceReleaseLocked(s);
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parentHwnd, HMENU menu, HINSTANCE hInstance, LPVOID param)
{
    dlg::RegisterClasses(); // the built-in control, dialog and MDI classes
    // Both this and the class registration come before the lock is taken; CurrentQueue must not be
    // called with it held.
    Queue *q = CurrentQueue();
    Wnd *w = nullptr;
    {
        Guard g(UserLock());
        WndClass *cls = FindClassLocked(className);
        if (!cls)
            return nullptr; // ERROR_CANNOT_FIND_WND_CLASS
        Wnd *parent = g_desktop;
        Wnd *owner = nullptr;
        // The same argument means two things: for WS_CHILD it is the parent and must exist,
        // otherwise it names the owner and the window goes under the desktop.
        if (style & WS_CHILD) {
            parent = WndLocked(parentHwnd);
            if (!parent || parentHwnd == HWND_MESSAGE)
                return nullptr;
        } else if (parentHwnd && parentHwnd != HWND_MESSAGE && parentHwnd != g_desktop->hwnd) {
            // A top-level window "owned" by the desktop has no owner.
            owner = TopLevelOf(WndLocked(parentHwnd));
            // An unknown owner handle fails the creation. A valid one may be a child window, in
            // which case its top-level window has become the owner.
            if (!owner)
                return nullptr;
        }
        // Overlapped is the absence of the other two styles, not a bit of its own. Such a window
        // gets a caption even when the caller did not ask for one.
        bool overlapped = !(style & (WS_CHILD | WS_POPUP));
        if (overlapped)
            style |= WS_CAPTION | WS_CLIPSIBLINGS;
        DefaultPlacement(overlapped, x, y, width, height);
        w = new (std::nothrow) Wnd;
        if (!w)
            return nullptr;
        w->hwnd = (HWND)(g_nextHandle += 0x10);
        w->cls = cls;
        w->proc = cls->proc;
        // The window stays hidden until the end of creation, when ShowWindow shows it; the visible
        // bit is still read from the local style there.
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        w->owner = owner;
        w->instance = hInstance;
        // The menu argument carries the control id for a child and a menu handle for the rest.
        if (style & WS_CHILD)
            w->id = (UINT_PTR)menu;
        else
            w->menu = menu;
        w->extra.assign((size_t)cls->cbWndExtra, 0);
        w->tid = q->tid;
        w->queue = q;
        // A negative size makes an empty rectangle, never one with right less than left.
        w->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
        w->client = CalcClientLocked(w, width, height);
        // From here on the class cannot be unregistered. FreeWindowLocked takes the count down
        // again.
        cls->windows++;
        g_windows[w->hwnd] = w;
        // The record is complete and in the tree before the first message, so its procedure can
        // already use the handle.
        InsertChildLocked(parent, w, HWND_TOP);
        if (overlapped && !owner && IsTopLevel(w) && !g_mainWindow)
            g_mainWindow = w->hwnd;
    }
    HWND hwnd = w->hwnd;

    CREATESTRUCT cs = {};
    cs.lpCreateParams = param;
    cs.hInstance = hInstance;
    cs.hMenu = menu;
    cs.hwndParent = parentHwnd;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = (LONG)style;
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;

    // Sizing limits apply to windows with a sizing frame and to overlapped ones. GetMinMax is
    // called without the lock, and the record is looked up afresh afterwards.
    if ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) {
        MINMAXINFO mmi;
        GetMinMax(hwnd, &mmi);
        if (!(style & WS_MAXIMIZE)) {
            // The minimum is applied last, so it wins if the two limits contradict each other. A
            // window created maximized keeps the size it was given.
            cs.cx = std::max<int>(mmi.ptMinTrackSize.x, std::min<int>(cs.cx, mmi.ptMaxTrackSize.x));
            cs.cy = std::max<int>(mmi.ptMinTrackSize.y, std::min<int>(cs.cy, mmi.ptMaxTrackSize.y));
        }
        Guard g(UserLock());
        if (Wnd *ww = WndLocked(hwnd)) {
            ww->rect.right = ww->rect.left + cs.cx;
            ww->rect.bottom = ww->rect.top + cs.cy;
            ww->client = CalcClientLocked(ww, cs.cx, cs.cy);
        }
    }

    // A zero answer cancels the creation. DestroyWindow then takes down the record that is already
    // in the tree.
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, (LPARAM)&cs)) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    {
        RECT r;
        {
            Guard g(UserLock());
            Wnd *ww = WndLocked(hwnd);
            if (!ww)
                return nullptr;
            r = ww->rect;
        }
        NCCALCSIZE_PARAMS p = {};
        p.rgrc[0] = r;
        SendMessageA(hwnd, WM_NCCALCSIZE, FALSE, (LPARAM)&p.rgrc[0]);
        Guard g(UserLock());
        Wnd *ww = WndLocked(hwnd);
        if (!ww)
            return nullptr;
        // The answer comes back in the parent's coordinates and is stored relative to the window.
        // For a window at {100, 50, 500, 350} and an answer of {104, 73, 496, 346}, the client
        // becomes {4, 23, 396, 296}.
        ww->client = {p.rgrc[0].left - r.left, p.rgrc[0].top - r.top, p.rgrc[0].right - r.left,
                      p.rgrc[0].bottom - r.top};
        // Children get no surface of their own. It is made before WM_CREATE, so a top-level window
        // has one when that handler runs.
        if (IsTopLevel(ww))
            MakeSurfaceLocked(ww);
    }
    if (SendMessageA(hwnd, WM_CREATE, 0, (LPARAM)&cs) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    {
        Guard g(UserLock());
        Wnd *ww = WndLocked(hwnd);
        // The WM_CREATE handler may have destroyed the window itself, and then there is no handle
        // to return.
        if (!ww)
            return nullptr;
        ww->created = true;
    }
    SendSizeMove(hwnd);

    if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY)) {
        // The notice climbs from parent to parent and ends after the first window that is not a
        // child or has WS_EX_NOPARENTNOTIFY. The lock is taken only after each message, to find
        // the next parent.
        for (HWND p = parentHwnd; p;) {
            SendMessageA(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, (WORD)(UINT_PTR)menu), (LPARAM)hwnd);
            Guard g(UserLock());
            Wnd *pw = WndLocked(p);
            if (!pw || !(pw->style & WS_CHILD) || (pw->exStyle & WS_EX_NOPARENTNOTIFY))
                break;
            p = pw->parent->hwnd;
        }
    }
    if (!IsWindow(hwnd))
        return nullptr;
    if (style & WS_VISIBLE) {
        int cmd = (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW;
        // The state bits come off the record first, so ShowWindow starts from a window not yet
        // maximized or minimized. If both were asked for, maximized wins.
        if (style & (WS_MAXIMIZE | WS_MINIMIZE)) {
            Guard g(UserLock());
            if (Wnd *ww = WndLocked(hwnd))
                ww->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        }
        ShowWindow(hwnd, cmd);
    }
    // Showing sends messages as well, so the window is checked once more before its handle is
    // returned.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// ---------------------------------------------------------------- destruction

static void SendDestroyTree(HWND hwnd)
{
    // Parents hear WM_DESTROY before their children. The list of children is taken afterwards, so
    // those the handler destroyed itself are not visited.
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> kids;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return;
        for (Wnd *c : w->children) {
            // Marked under the same lock that lists them, so a handler calling DestroyWindow on
            // one of them gets TRUE and no second round of messages.
            c->destroying = true;
            kids.push_back(c->hwnd);
        }
    }
    for (HWND c : kids)
        SendDestroyTree(c);
}

static void SendNcDestroyTree(HWND hwnd)
{
    std::vector<HWND> kids;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return;
        for (Wnd *c : w->children)
            kids.push_back(c->hwnd);
    }
    // The reverse of WM_DESTROY: children get WM_NCDESTROY and are freed before the parent gets
    // its own, the last message sent to it here.
    for (HWND c : kids)
        SendNcDestroyTree(c);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    Guard g(UserLock());
    // The procedure runs without the lock, so the record is looked up again and freed only if it
    // is still there.
    if (Wnd *w = WndLocked(hwnd))
        FreeWindowLocked(w);
}

BOOL WINAPI DestroyWindow(HWND hwnd)
{
    Queue *q = CurrentQueue();
    HWND parent = nullptr;
    bool notify = false;
    UINT_PTR id = 0;
    std::vector<HWND> owned;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w || w == g_desktop)
            return FALSE;
        if (w->tid != q->tid)
            return FALSE; // ERROR_ACCESS_DENIED: a window dies on its own thread
        // A window already being destroyed is reported as success, so a call from within its own
        // WM_DESTROY handler does not start over.
        if (w->destroying)
            return TRUE;
        w->destroying = true;
        if ((w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY)) {
            notify = true;
            parent = w->parent->hwnd;
            id = w->id;
        }
        // Gathered as handles, because the destruction below changes the map and runs without the
        // lock. Only direct, top-level ones of this thread are listed; each one's own owned
        // windows follow through the recursion.
        for (auto &kv : g_windows)
            if (kv.second->owner == w && IsTopLevel(kv.second) && kv.second->tid == q->tid)
                owned.push_back(kv.first);
    }
    if (notify)
        SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, (WORD)id), (LPARAM)hwnd);
    for (HWND o : owned)
        DestroyWindow(o);
    // Hidden after the owned windows are gone and before WM_DESTROY, so the handlers run for a
    // window no longer on the screen.
    SetWindowPosInternal(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                             SWP_NOSENDCHANGING);
    SendDestroyTree(hwnd);
    SendNcDestroyTree(hwnd);
    return TRUE;
}

// Frees every window of a thread that ends, without messages: the thread
// can no longer run their procedures.
void user::UserDestroyThreadWindowsLocked(DWORD tid)
{
    for (;;) {
        Wnd *victim = nullptr;
        for (auto &kv : g_windows) {
            Wnd *w = kv.second;
            // Picks a window whose parent is the desktop, is missing or belongs to another thread.
            // Children of the same thread are left to FreeWindowLocked, which frees them with
            // their parent.
            if (w != g_desktop && w->tid == tid && !(w->parent && w->parent != g_desktop && w->parent->tid == tid)) {
                victim = w;
                break;
            }
        }
        // Each round frees records and changes the map, so the search starts from the beginning
        // until nothing of the thread is left.
        if (!victim)
            break;
        if (IsTopLevel(victim) || IsVisibleLocked(victim->parent)) {
            RECT r = victim->rect;
            Wnd *p = victim->parent;
            victim->style &= ~WS_VISIBLE;
            // A parent that lives on needs the uncovered area painted again; the rectangle is
            // passed in the parent's coordinates.
            if (p != g_desktop)
                ExposeParentLocked(victim, r);
        }
        FreeWindowLocked(victim);
    }
}

// ---------------------------------------------------------------- the tree

BOOL WINAPI IsWindow(HWND hwnd)
{
    Guard g(UserLock());
    return WndLocked(hwnd) != nullptr;
}

BOOL WINAPI IsChild(HWND parent, HWND hwnd)
{
    Guard g(UserLock());
    Wnd *p = WndLocked(parent);
    Wnd *w = WndLocked(hwnd);
    if (!p || !w)
        return FALSE;
    // The climb stops at the first window without WS_CHILD, so neither an owned window nor a
    // top-level one counts as a child of anything.
    for (; w && (w->style & WS_CHILD); w = w->parent)
        if (w->parent == p)
            return TRUE;
    return FALSE;
}

HWND WINAPI GetParent(HWND hwnd)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w || w == g_desktop)
        return nullptr;
    // For a child this is the parent. For other windows it is the owner or null, never the
    // desktop.
    if (w->style & WS_CHILD)
        return w->parent->hwnd;
    return w->owner ? w->owner->hwnd : nullptr;
}

HWND WINAPI SetParent(HWND child, HWND newParent)
{
    UserStart();
    HWND old;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(child);
        Wnd *p = newParent ? WndLocked(newParent) : g_desktop;
        // A window cannot go under itself or one of its descendants: that would close a loop in
        // the parent chain, and the walks up the tree would not end.
        if (!w || !p || w == g_desktop || p == w || IsDescendantLocked(w, p))
            return nullptr;
        old = w->parent->hwnd;
        bool vis = IsVisibleLocked(w);
        RECT r = w->rect;
        if (vis && w->parent != g_desktop)
            ExposeParentLocked(w, r);
        InsertChildLocked(p, w, HWND_TOP);
        // A window that becomes top-level for the first time needs a surface; one it already has
        // is kept.
        if (p == g_desktop && !w->surface)
            MakeSurfaceLocked(w);
        if (vis)
            InvalidateWindowAreaLocked(w);
    }
    return old;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w || w == g_desktop)
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        // Unlike GetParent, this gives the desktop for a top-level window and never the owner.
        return w->parent ? w->parent->hwnd : nullptr;
    case GA_ROOT:
        return TopLevelOf(w)->hwnd;
    case GA_ROOTOWNER: {
        Wnd *t = TopLevelOf(w);
        // Owners are set through TopLevelOf, so each step lands on a top-level window and no climb
        // through parents is needed in between.
        while (t->owner)
            t = t->owner;
        return t->hwnd;
    }
    }
    return nullptr;
}

HWND WINAPI GetWindow(HWND hwnd, UINT cmd)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w)
        return nullptr;
    if (cmd == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front()->hwnd;
    if (cmd == GW_OWNER)
        return w->owner ? w->owner->hwnd : nullptr;
    if (cmd == GW_ENABLEDPOPUP) {
        // The desktop's children run from the top down, so this finds the uppermost popup that is
        // visible and enabled, or null if there is none.
        for (Wnd *t : g_desktop->children)
            if (t->owner == w && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED))
                return t->hwnd;
        return nullptr;
    }
    // The desktop and windows of other processes have no parent, and so no siblings to step
    // through.
    if (!w->parent)
        return nullptr;
    auto &v = w->parent->children;
    auto it = std::find(v.begin(), v.end(), w);
    // First and last may be the window itself; next goes down the z-order and previous goes up,
    // with null at either end.
    switch (cmd) {
    case GW_HWNDFIRST: return v.front()->hwnd;
    case GW_HWNDLAST: return v.back()->hwnd;
    case GW_HWNDNEXT: return (it + 1) < v.end() ? (*(it + 1))->hwnd : nullptr;
    case GW_HWNDPREV: return it > v.begin() ? (*(it - 1))->hwnd : nullptr;
    }
    return nullptr;
}

HWND WINAPI GetTopWindow(HWND hwnd)
{
    UserStart();
    return GetWindow(hwnd ? hwnd : GetDesktopWindow(), GW_CHILD);
}

HWND WINAPI GetDesktopWindow(void)
{
    UserStart();
    Guard g(UserLock());
    return g_desktop->hwnd;
}

HWND WINAPI GetLastActivePopup(HWND hwnd)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w)
        return nullptr;
    Wnd *p = WndLocked(w->lastActivePopup);
    // The remembered popup may be destroyed or hidden by now, and then the window itself is the
    // answer.
    return p && (p->style & WS_VISIBLE) ? p->hwnd : hwnd;
}

static void CollectDescendantsLocked(Wnd *w, std::vector<HWND> &out)
{
    for (Wnd *c : w->children) {
        // A window comes before its own descendants, and siblings come in z-order.
        out.push_back(c->hwnd);
        CollectDescendantsLocked(c, out);
    }
}

// Calls proc for each window of the list that still exists when its turn
// comes; the callbacks may destroy windows.
static BOOL EnumList(const std::vector<HWND> &list, WNDENUMPROC proc, LPARAM lParam)
{
    for (HWND h : list) {
        // Each check takes and releases the lock, so the callback runs without it and may create
        // or destroy windows. Windows made after the list was taken are not visited.
        if (!IsWindow(h))
            continue;
        if (!proc(h, lParam))
            return FALSE;
    }
    return TRUE;
}

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    UserStart();
    std::vector<HWND> list;
    {
        Guard g(UserLock());
        Wnd *p = parent ? WndLocked(parent) : g_desktop;
        if (!p || !proc)
            return FALSE;
        CollectDescendantsLocked(p, list);
    }
    // Stopping early is not passed on here: the result is TRUE even if the callback returned
    // FALSE, whereas EnumWindows hands that FALSE back.
    EnumList(list, proc, lParam);
    return TRUE;
}

BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lParam)
{
    UserStart();
    std::vector<HWND> list;
    {
        Guard g(UserLock());
        for (Wnd *t : g_desktop->children)
            list.push_back(t->hwnd);
    }
    // A missing callback gives FALSE without walking the list.
    return proc ? EnumList(list, proc, lParam) : FALSE;
}

BOOL WINAPI EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam)
{
    UserStart();
    std::vector<HWND> list;
    {
        Guard g(UserLock());
        for (Wnd *t : g_desktop->children)
            if (t->tid == threadId)
                list.push_back(t->hwnd);
    }
    return proc ? EnumList(list, proc, lParam) : FALSE;
}

static bool ClassMatches(const Wnd *w, LPCSTR className)
{
    // No class name matches every class. A number in place of the string is compared with the
    // class atom.
    if (!className)
        return true;
    if (IS_INTRESOURCE(className))
        return w->cls->atom == (ATOM)(ULONG_PTR)className;
    return strcasecmp(w->cls->name.c_str(), className) == 0;
}

HWND WINAPI FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName)
{
    UserStart();
    Guard g(UserLock());
    Wnd *p = parent ? WndLocked(parent) : g_desktop;
    if (!p)
        return nullptr;
    bool started = childAfter == nullptr;
    for (Wnd *c : p->children) {
        if (!started) {
            // The search begins with the sibling behind childAfter. If that handle is not a direct
            // child of the parent, nothing is ever compared and the result is null.
            started = c->hwnd == childAfter;
            continue;
        }
        // A null window name matches any text, while an empty one matches only windows without
        // text.
        if (ClassMatches(c, className) && (!windowName || strcasecmp(c->text.c_str(), windowName) == 0))
            return c->hwnd;
    }
    return nullptr;
}

// Another process's top-level window, by its id on the display: the same
// record each time it is found.
static HWND ForeignWindow(unsigned long id, const char *className, const std::string &title)
{
    static std::unordered_map<unsigned long, HWND> &known = *new std::unordered_map<unsigned long, HWND>;
    Guard g(UserLock());
    auto it = known.find(id);
    // The id may be known while its record is gone; then a new record with a new handle takes its
    // place in the table.
    if (it != known.end())
        if (Wnd *w = WndLocked(it->second)) {
            w->text = title;
            return w->hwnd;
        }
    WndClass *c = new (std::nothrow) WndClass;
    Wnd *w = new (std::nothrow) Wnd;
    if (!c || !w) {
        delete c;
        delete w;
        return nullptr;
    }
    // This class belongs to the one window and is not entered in g_classes, so it cannot be found
    // by name or used to create windows.
    c->name = className ? className : "";
    w->hwnd = (HWND)(g_nextHandle += 0x10);
    w->cls = c;
    w->style = WS_OVERLAPPED | WS_VISIBLE;
    w->text = title;
    w->foreign = id;
    // Entered in the handle map but given no parent, so WndLocked finds it while enumeration and
    // tree searches do not.
    g_windows[w->hwnd] = w;
    known[id] = w->hwnd;
    return w->hwnd;
}

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName)
{
    HWND own = FindWindowExA(nullptr, nullptr, className, windowName);
    if (own)
        return own;
    // Under x11 another running instance is found on the display too.
    const DisplayDriver *d = Driver();
    // The driver may offer no such search, and a class given as an atom has no name to look for on
    // the display.
    if (!d->findForeign || (className && IS_INTRESOURCE(className)))
        return nullptr;
    std::string title;
    unsigned long id = d->findForeign(className, windowName, &title);
    return id ? ForeignWindow(id, className, title) : nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    return w && (w->style & WS_CHILD) ? (int)w->id : 0;
}

HWND WINAPI GetDlgItem(HWND dialog, int id)
{
    Guard g(UserLock());
    Wnd *d = WndLocked(dialog);
    if (!d)
        return nullptr;
    // Looks at direct children only, from the top of the z-order, so the uppermost one wins if an
    // id occurs twice.
    for (Wnd *c : d->children)
        if ((int)c->id == id)
            return c->hwnd;
    return nullptr;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w)
        return 0;
    if (processId)
        *processId = (DWORD)getpid();
    return w->tid;
}

// ---------------------------------------------------------------- text

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text)
{
    // A null text becomes an empty one, so the procedure is handed a real string.
    return (BOOL)SendMessageA(hwnd, WM_SETTEXT, 0, (LPARAM)(text ? text : ""));
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR text, int maxCount)
{
    if (!text || maxCount <= 0)
        return 0;
    // Set first, so that a failed call leaves the caller with an empty string.
    text[0] = 0;
    DWORD tid = CurrentTid();
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return 0;
        if (w->tid != tid) {
            // Another thread's window: its text is read directly, as
            // Win32 does, so that a busy thread cannot block the caller.
            int n = (int)std::min<size_t>(w->text.size(), (size_t)maxCount - 1);
            memcpy(text, w->text.data(), (size_t)n);
            text[n] = 0;
            return n;
        }
    }
    // The caller's own windows are asked by message, after the lock is released, so a procedure
    // that keeps its own text can answer.
    return (int)SendMessageA(hwnd, WM_GETTEXT, (WPARAM)maxCount, (LPARAM)text);
}

int WINAPI GetWindowTextLengthA(HWND hwnd)
{
    DWORD tid = CurrentTid();
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return 0;
        if (w->tid != tid)
            return (int)w->text.size();
    }
    return (int)SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0);
}

// ---------------------------------------------------------------- window longs

static bool ExtraIndexValid(const Wnd *w, int index)
{
    // Offsets count in bytes although each has a full slot: with 8 extra bytes, 0 to 4 are valid
    // if LONG has 4. A negative index that is no known GWL_ value is refused here.
    return index >= 0 && (size_t)index + sizeof(LONG) <= w->extra.size();
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GWL_WNDPROC: return (LONG_PTR)w->proc;
    case GWL_HINSTANCE: return (LONG_PTR)w->instance;
    case GWL_HWNDPARENT:
        if (w->style & WS_CHILD)
            return (LONG_PTR)w->parent->hwnd;
        return (LONG_PTR)(w->owner ? w->owner->hwnd : nullptr);
    case GWL_STYLE: return (LONG_PTR)w->style;
    case GWL_EXSTYLE: return (LONG_PTR)w->exStyle;
    case GWL_USERDATA: return w->userData;
    case GWL_ID: return (LONG_PTR)w->id;
    }
    if (ExtraIndexValid(w, index))
        return w->extra[(size_t)index];
    return 0; // ERROR_INVALID_INDEX
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    // Styles are handled apart because messages go out before and after the change, and the lock
    // has to be free for both.
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        STYLESTRUCT ss;
        {
            Guard g(UserLock());
            Wnd *w = WndLocked(hwnd);
            if (!w)
                return 0;
            ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
            ss.styleNew = (DWORD)value;
        }
        // The handler gets the address of ss and may change styleNew; what it leaves there is what
        // gets stored.
        SendMessageA(hwnd, WM_STYLECHANGING, (WPARAM)index, (LPARAM)&ss);
        {
            Guard g(UserLock());
            Wnd *w = WndLocked(hwnd);
            if (!w)
                return 0;
            // Style changes apply silently: the frame follows only on
            // SetWindowPos with SWP_FRAMECHANGED, as in Win32.
            if (index == GWL_STYLE)
                w->style = ss.styleNew;
            else
                w->exStyle = ss.styleNew;
        }
        SendMessageA(hwnd, WM_STYLECHANGED, (WPARAM)index, (LPARAM)&ss);
        return (LONG_PTR)ss.styleOld;
    }
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w)
        return 0;
    LONG_PTR old = 0;
    switch (index) {
    case GWL_WNDPROC: old = (LONG_PTR)w->proc; w->proc = (WNDPROC)value; return old;
    case GWL_HINSTANCE: old = (LONG_PTR)w->instance; w->instance = (HINSTANCE)value; return old;
    case GWL_USERDATA: old = w->userData; w->userData = value; return old;
    case GWL_ID: old = (LONG_PTR)w->id; w->id = (UINT_PTR)value; return old;
    case GWL_HWNDPARENT: {
        old = (LONG_PTR)(w->owner ? w->owner->hwnd : nullptr);
        // Changes the owner, not the parent, and does nothing for a child window. Zero, the
        // desktop or an unknown handle clears the owner; a child's handle is replaced by its
        // top-level window.
        if (!(w->style & WS_CHILD))
            w->owner = TopLevelOf(WndLocked((HWND)value));
        return old;
    }
    }
    if (ExtraIndexValid(w, index)) {
        old = w->extra[(size_t)index];
        w->extra[(size_t)index] = value;
    }
    return old;
}

LONG WINAPI GetWindowLongA(HWND hwnd, int index)
{
    return (LONG)GetWindowLongPtrA(hwnd, index);
}

LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value)
{
    // A style passes through DWORD so that a set top bit, as in WS_POPUP, is not spread into the
    // upper half of a wider LONG_PTR. Other values keep their sign.
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return (LONG)SetWindowLongPtrA(hwnd, index, (LONG_PTR)(DWORD)value);
    return (LONG)SetWindowLongPtrA(hwnd, index, value);
}

WORD WINAPI GetWindowWord(HWND hwnd, int index)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    // A word needs only 2 bytes of room, so with 4 extra bytes the offsets 0 to 2 are valid.
    if (!w || index < 0 || (size_t)index + 2 > w->extra.size())
        return 0;
    return (WORD)w->extra[(size_t)index];
}

WORD WINAPI SetWindowWord(HWND hwnd, int index, WORD value)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w || index < 0 || (size_t)index + 2 > w->extra.size())
        return 0;
    WORD old = (WORD)w->extra[(size_t)index];
    // Replaces the whole slot, not just its low 16 bits, so a long stored at the same offset is
    // lost.
    w->extra[(size_t)index] = value;
    return old;
}

// ---------------------------------------------------------------- properties

static std::string PropKey(LPCSTR name)
{
    // Integer names become text, so 5 is stored as "#5", the same key the string "#5" gives. The
    // longest, "#65535", fits the buffer easily.
    if (IS_INTRESOURCE(name)) {
        char buf[16];
        snprintf(buf, sizeof buf, "#%u", (unsigned)(ULONG_PTR)name);
        return buf;
    }
    std::string s(name);
    // Folded to lower case once here, so the searches can compare keys exactly.
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

BOOL WINAPI SetPropA(HWND hwnd, LPCSTR name, HANDLE data)
{
    if (!name)
        return FALSE;
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w)
        return FALSE;
    std::string k = PropKey(name);
    // Names are unique per window: setting one again replaces the value and leaves whatever the
    // old handle stood for to the caller.
    for (auto &p : w->props)
        if (p.first == k) {
            p.second = data;
            return TRUE;
        }
    w->props.emplace_back(k, data);
    return TRUE;
}

HANDLE WINAPI GetPropA(HWND hwnd, LPCSTR name)
{
    if (!name)
        return nullptr;
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w)
        return nullptr;
    std::string k = PropKey(name);
    for (auto &p : w->props)
        if (p.first == k)
            return p.second;
    // A property set to null and one that is missing look the same to the caller.
    return nullptr;
}

HANDLE WINAPI RemovePropA(HWND hwnd, LPCSTR name)
{
    if (!name)
        return nullptr;
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w)
        return nullptr;
    std::string k = PropKey(name);
    for (auto it = w->props.begin(); it != w->props.end(); ++it)
        if (it->first == k) {
            HANDLE h = it->second;
            // Only the entry goes; the handle is returned and its object stays the caller's to
            // release.
            w->props.erase(it);
            return h;
        }
    return nullptr;
}

UINT WINAPI RegisterWindowMessageA(LPCSTR name)
{
    if (!name || !*name)
        return 0;
    UserStart();
    Guard g(UserLock());
    // The same name gives the same number for as long as the program runs, and a name also used by
    // a class shares its atom. A full table gives 0.
    return AtomForLocked(name, true);
}
