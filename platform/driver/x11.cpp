// The x11 driver: one undecorated X window per top-level window, showing
// its surface; mouse, keys and focus from the X server into the window
// manager; the system cursors. The layer places its windows itself, so the
// window manager of the display is asked for no decorations.
//
// Threads: one event thread reads the display and flushes dirty surfaces
// every few milliseconds; other threads make, place and flush windows.
// Xlib is initialised for threads, and no X call is made while the window
// manager's lock is needed by the event thread (it calls into the window
// manager only between X calls). A window's mapped state is kept under its
// own lock, which is held across the map request so that the state and the
// server agree when two threads place the same window.
#include "driver/driver.h"
#include "driver/x11.h"
#include "w32user.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <thread>
#include <unistd.h>
#include <string>
#include <unordered_map>

namespace x11 {
Display *g_dpy = nullptr;
Window g_root = 0;
Window g_helper = 0;
} // namespace x11

using namespace x11;

namespace {

int g_screen = 0;
Visual *g_visual = nullptr;
int g_depth = 24;
Atom g_wmDelete, g_wmProtocols, g_motifHints, g_netWmName, g_utf8, g_marker, g_wndClass, g_pid, g_netActive;

struct XSurf {
    Window win = 0;
    GC gc = nullptr;
    std::mutex lock; // guards mapped
    bool mapped = false;
};

bool Mapped(XSurf *xs)
{
    std::lock_guard<std::mutex> g(xs->lock);
    return xs->mapped;
}

// Never destroyed: the event thread runs until the process is gone.
std::mutex &g_mapLock = *new std::mutex; // guards g_surfaces and g_cursor
std::unordered_map<Window, Surface *> &g_surfaces = *new std::unordered_map<Window, Surface *>;
Cursor g_cursor = 0;

std::mutex &g_markLock = *new std::mutex;
std::condition_variable &g_markCv = *new std::condition_variable;
long g_markSent = 0, g_markSeen = 0;

// XTest, loaded when present, so that script input goes through the server.
int (*XTestFakeMotion)(Display *, int, int, int, unsigned long) = nullptr;
int (*XTestFakeButton)(Display *, unsigned int, Bool, unsigned long) = nullptr;
int (*XTestFakeKey)(Display *, unsigned int, Bool, unsigned long) = nullptr;

// Keys the script holds down through XTest, by key code. The server repeats
// a key held past its delay; injected input does not repeat (as under the
// headless driver), so the event thread drops those repeats. The script's
// thread sets a code before faking its press; the event thread clears it
// when the release arrives. g_keyDown is the event thread's own.
std::atomic<bool> g_scriptHeld[256];
bool g_keyDown[256];

int IgnoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

XSurf *Of(Surface *s)
{
    return s ? (XSurf *)s->driverData : nullptr;
}

// ---- keys ----

struct KeyMap {
    KeySym sym;
    UINT vk;
    bool extended;
};

const KeyMap Keys[] = {
    {XK_BackSpace, 0x08, false}, {XK_Tab, 0x09, false}, {XK_ISO_Left_Tab, 0x09, false}, {XK_Return, 0x0D, false},
    {XK_Escape, 0x1B, false}, {XK_space, 0x20, false}, {XK_Prior, 0x21, true}, {XK_Next, 0x22, true},
    {XK_End, 0x23, true}, {XK_Home, 0x24, true}, {XK_Left, 0x25, true}, {XK_Up, 0x26, true},
    {XK_Right, 0x27, true}, {XK_Down, 0x28, true}, {XK_Insert, 0x2D, true}, {XK_Delete, 0x2E, true},
    {XK_Shift_L, 0x10, false}, {XK_Shift_R, 0x10, false}, {XK_Control_L, 0x11, false}, {XK_Control_R, 0x11, true},
    {XK_Alt_L, 0x12, false}, {XK_Alt_R, 0x12, true}, {XK_Meta_L, 0x12, false}, {XK_Pause, 0x13, false},
    {XK_Caps_Lock, 0x14, false}, {XK_Num_Lock, 0x90, false}, {XK_Scroll_Lock, 0x91, false},
    {XK_KP_0, 0x60, false}, {XK_KP_1, 0x61, false}, {XK_KP_2, 0x62, false}, {XK_KP_3, 0x63, false},
    {XK_KP_4, 0x64, false}, {XK_KP_5, 0x65, false}, {XK_KP_6, 0x66, false}, {XK_KP_7, 0x67, false},
    {XK_KP_8, 0x68, false}, {XK_KP_9, 0x69, false}, {XK_KP_Multiply, 0x6A, false}, {XK_KP_Add, 0x6B, false},
    {XK_KP_Subtract, 0x6D, false}, {XK_KP_Decimal, 0x6E, false}, {XK_KP_Divide, 0x6F, true},
    {XK_KP_Enter, 0x0D, true}, {XK_KP_Home, 0x24, false}, {XK_KP_End, 0x23, false}, {XK_KP_Up, 0x26, false},
    {XK_KP_Down, 0x28, false}, {XK_KP_Left, 0x25, false}, {XK_KP_Right, 0x27, false}, {XK_KP_Prior, 0x21, false},
    {XK_KP_Next, 0x22, false}, {XK_KP_Insert, 0x2D, false}, {XK_KP_Delete, 0x2E, false}, {XK_KP_Begin, 0x0C, false},
    {XK_semicolon, 0xBA, false}, {XK_equal, 0xBB, false}, {XK_comma, 0xBC, false}, {XK_minus, 0xBD, false},
    {XK_period, 0xBE, false}, {XK_slash, 0xBF, false}, {XK_grave, 0xC0, false}, {XK_bracketleft, 0xDB, false},
    {XK_backslash, 0xDC, false}, {XK_bracketright, 0xDD, false}, {XK_apostrophe, 0xDE, false},
};

UINT VkOf(KeySym sym, bool *extended)
{
    *extended = false;
    if (sym >= XK_a && sym <= XK_z)
        return (UINT)(sym - XK_a + 'A');
    if (sym >= XK_A && sym <= XK_Z)
        return (UINT)(sym - XK_A + 'A');
    if (sym >= XK_0 && sym <= XK_9)
        return (UINT)(sym - XK_0 + '0');
    if (sym >= XK_F1 && sym <= XK_F24)
        return (UINT)(sym - XK_F1 + 0x70);
    for (const KeyMap &k : Keys)
        if (k.sym == sym) {
            *extended = k.extended;
            return k.vk;
        }
    return 0;
}

KeySym SymOf(UINT vk, BYTE ch)
{
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    if (vk >= 0x70 && vk <= 0x87)
        return XK_F1 + (vk - 0x70);
    for (const KeyMap &k : Keys)
        if (k.vk == vk && !(vk == 0x0D && k.extended))
            return k.sym;
    if (ch >= 0x20)
        return (KeySym)ch; // Latin-1 keysyms are the characters' codes
    return NoSymbol;
}

// ---- events ----

void HandleEvent(XEvent &ev)
{
    // s only names the window's surface once the map lock is let go: it
    // may be destroyed by then, so it is compared, never read.
    Surface *s = nullptr;
    HWND owner = nullptr;
    {
        std::lock_guard<std::mutex> g(g_mapLock);
        auto it = g_surfaces.find(ev.xany.window);
        if (it != g_surfaces.end()) {
            s = it->second;
            owner = s->owner;
        }
    }
    if (SelectionEvent(ev, s))
        return;
    switch (ev.type) {
    case Expose: {
        // Marked for the flush that follows the events rather than drawn
        // here: the surface may go away as soon as the map lock is let go.
        RECT r = {ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height};
        std::lock_guard<std::mutex> g(g_mapLock);
        auto it = g_surfaces.find(ev.xany.window);
        if (it != g_surfaces.end())
            SurfaceAddDirty(it->second, &r);
        break;
    }
    case ButtonPress:
    case ButtonRelease: {
        bool down = ev.type == ButtonPress;
        UINT msg = 0;
        switch (ev.xbutton.button) {
        case Button1: msg = down ? 0x0201 : 0x0202; break; // WM_LBUTTON...
        case Button2: msg = down ? 0x0207 : 0x0208; break; // WM_MBUTTON...
        case Button3: msg = down ? 0x0204 : 0x0205; break; // WM_RBUTTON...
        }
        if (msg)
            UserMouseInput(msg, ev.xbutton.x_root, ev.xbutton.y_root);
        break;
    }
    case MotionNotify:
        UserMouseInput(0x0200, ev.xmotion.x_root, ev.xmotion.y_root);
        break;
    case KeyPress:
    case KeyRelease: {
        unsigned code = ev.xkey.keycode & 0xFF;
        bool held = g_keyDown[code];
        g_keyDown[code] = ev.type == KeyPress;
        if (ev.type == KeyRelease)
            g_scriptHeld[code] = false;
        else if (held && g_scriptHeld[code])
            break; // the server's repeat of a key the script holds
        char buf[8];
        KeySym sym = NoSymbol;
        int n = XLookupString(&ev.xkey, buf, sizeof buf, &sym, nullptr);
        bool ext;
        UINT vk = VkOf(sym, &ext);
        BYTE ch = n == 1 ? (BYTE)buf[0] : 0;
        if (vk || ch)
            UserKeyInput(vk, ev.type == KeyPress, ev.type == KeyPress ? ch : 0, ext);
        break;
    }
    case FocusIn:
        if (s && ev.xfocus.mode == NotifyNormal)
            UserFocusInput(s);
        break;
    case ClientMessage:
        if (ev.xclient.window == g_helper && ev.xclient.message_type == g_marker) {
            std::lock_guard<std::mutex> g(g_markLock);
            g_markSeen = ev.xclient.data.l[0];
            g_markCv.notify_all();
        } else if (owner && (Atom)ev.xclient.data.l[0] == g_wmDelete) {
            // The display's window manager asks to close: as the close box would.
            PostMessageA(owner, 0x0112 /* WM_SYSCOMMAND */, 0xF060 /* SC_CLOSE */, 0);
        }
        break;
    }
}

void EventThread()
{
    int fd = ConnectionNumber(g_dpy);
    for (;;) {
        while (XPending(g_dpy)) {
            XEvent ev;
            XNextEvent(g_dpy, &ev);
            HandleEvent(ev);
        }
        UserFlushAll();
        SelectionsTick();
        struct pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, 15);
    }
}

// Waits until the event thread has handled every event the server made
// before this call, so that injected input has reached the window manager.
void SyncWithEvents()
{
    long n;
    {
        std::lock_guard<std::mutex> g(g_markLock);
        n = ++g_markSent;
    }
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = g_helper;
    ev.xclient.message_type = g_marker;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = n;
    XSendEvent(g_dpy, g_helper, False, NoEventMask, &ev);
    XFlush(g_dpy);
    std::unique_lock<std::mutex> g(g_markLock);
    g_markCv.wait_for(g, std::chrono::seconds(5), [&] { return g_markSeen >= n; });
}

// ---- the driver ----

bool X11Open(int *width, int *height, int *bits)
{
    XInitThreads();
    g_dpy = XOpenDisplay(nullptr);
    if (!g_dpy)
        return false;
    XSetErrorHandler(IgnoreErrors);
    // Held keys repeat as presses alone, as on Windows (no release between),
    // so that the repeat count and the previous-state bit come out right.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(g_dpy, True, &detectable);
    g_screen = DefaultScreen(g_dpy);
    g_root = RootWindow(g_dpy, g_screen);
    g_depth = DefaultDepth(g_dpy, g_screen);
    g_visual = DefaultVisual(g_dpy, g_screen);
    if (g_depth < 24 || g_visual->c_class != TrueColor || g_visual->red_mask != 0xFF0000 ||
        g_visual->green_mask != 0xFF00 || g_visual->blue_mask != 0xFF) {
        fprintf(stderr, "pellora: the x11 driver needs a 24-bit TrueColor display\n");
        XCloseDisplay(g_dpy);
        g_dpy = nullptr;
        return false;
    }
    *width = DisplayWidth(g_dpy, g_screen);
    *height = DisplayHeight(g_dpy, g_screen);
    *bits = 32;
    g_wmDelete = XInternAtom(g_dpy, "WM_DELETE_WINDOW", False);
    g_wmProtocols = XInternAtom(g_dpy, "WM_PROTOCOLS", False);
    g_motifHints = XInternAtom(g_dpy, "_MOTIF_WM_HINTS", False);
    g_netWmName = XInternAtom(g_dpy, "_NET_WM_NAME", False);
    g_utf8 = XInternAtom(g_dpy, "UTF8_STRING", False);
    g_marker = XInternAtom(g_dpy, "_PELLORA_SYNC", False);
    g_wndClass = XInternAtom(g_dpy, "_PELLORA_WNDCLASS", False);
    g_pid = XInternAtom(g_dpy, "_NET_WM_PID", False);
    g_netActive = XInternAtom(g_dpy, "_NET_ACTIVE_WINDOW", False);
    g_helper = XCreateSimpleWindow(g_dpy, g_root, -10, -10, 1, 1, 0, 0, 0);
    SelectionsOpen();
    if (void *xt = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL)) {
        XTestFakeMotion = (decltype(XTestFakeMotion))dlsym(xt, "XTestFakeMotionEvent");
        XTestFakeButton = (decltype(XTestFakeButton))dlsym(xt, "XTestFakeButtonEvent");
        XTestFakeKey = (decltype(XTestFakeKey))dlsym(xt, "XTestFakeKeyEvent");
        int ev, err, major, minor;
        Bool (*query)(Display *, int *, int *, int *, int *) =
            (decltype(query))dlsym(xt, "XTestQueryExtension");
        if (!query || !query(g_dpy, &ev, &err, &major, &minor))
            XTestFakeMotion = nullptr;
    }
    XFlush(g_dpy);
    std::thread(EventThread).detach();
    return true;
}

void X11Created(Surface *s, int x, int y)
{
    XSurf *xs = new XSurf;
    XSetWindowAttributes a = {};
    a.background_pixel = 0;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
    a.bit_gravity = NorthWestGravity;
    xs->win = XCreateWindow(g_dpy, g_root, x, y, (unsigned)s->width, (unsigned)s->height, 0, g_depth, InputOutput,
                            g_visual, CWBackPixel | CWEventMask | CWBitGravity, &a);
    xs->gc = XCreateGC(g_dpy, xs->win, 0, nullptr);
    s->driverData = xs;
    // No decorations: the layer draws frames and captions itself.
    long hints[5] = {2 /* decorations */, 0, 0, 0, 0};
    XChangeProperty(g_dpy, xs->win, g_motifHints, g_motifHints, 32, PropModeReplace, (unsigned char *)hints, 5);
    XSetWMProtocols(g_dpy, xs->win, &g_wmDelete, 1);
    DndAware(xs->win);
    XClassHint ch = {(char *)"pellora", (char *)"Pellora"};
    XSetClassHint(g_dpy, xs->win, &ch);
    XSizeHints sh = {};
    sh.flags = USPosition | USSize;
    sh.x = x;
    sh.y = y;
    sh.width = s->width;
    sh.height = s->height;
    XSetWMNormalHints(g_dpy, xs->win, &sh);
    {
        std::lock_guard<std::mutex> g(g_mapLock);
        g_surfaces[xs->win] = s;
        if (g_cursor)
            XDefineCursor(g_dpy, xs->win, g_cursor);
    }
    XFlush(g_dpy);
}

void X11Configure(Surface *s, int x, int y, int w, int h, bool visible)
{
    XSurf *xs = Of(s);
    if (!xs)
        return;
    {
        std::lock_guard<std::mutex> g(xs->lock);
        XMoveResizeWindow(g_dpy, xs->win, x, y, (unsigned)(w > 0 ? w : 1), (unsigned)(h > 0 ? h : 1));
        if (visible && !xs->mapped)
            XMapWindow(g_dpy, xs->win);
        else if (!visible && xs->mapped)
            XUnmapWindow(g_dpy, xs->win);
        xs->mapped = visible;
        XFlush(g_dpy);
    }
    if (visible) {
        RECT all = {0, 0, w, h};
        SurfaceAddDirty(s, &all);
    }
}

void X11Destroyed(Surface *s)
{
    XSurf *xs = Of(s);
    if (!xs)
        return;
    {
        std::lock_guard<std::mutex> g(g_mapLock);
        g_surfaces.erase(xs->win);
    }
    XFreeGC(g_dpy, xs->gc);
    XDestroyWindow(g_dpy, xs->win);
    XFlush(g_dpy);
    s->driverData = nullptr;
    delete xs;
}

void X11Raise(Surface *s, bool focus)
{
    XSurf *xs = Of(s);
    if (!xs)
        return;
    XRaiseWindow(g_dpy, xs->win);
    if (focus && Mapped(xs))
        XSetInputFocus(g_dpy, xs->win, RevertToParent, CurrentTime);
    XFlush(g_dpy);
}

void X11Title(Surface *s, const char *title)
{
    XSurf *xs = Of(s);
    if (!xs || !title)
        return;
    XStoreName(g_dpy, xs->win, title); // Latin-1, which code page 1252 extends
    std::string utf8;
    for (const unsigned char *p = (const unsigned char *)title; *p; p++) {
        if (*p < 0x80) {
            utf8 += (char)*p;
        } else {
            utf8 += (char)(0xC0 | (*p >> 6));
            utf8 += (char)(0x80 | (*p & 0x3F));
        }
    }
    XChangeProperty(g_dpy, xs->win, g_netWmName, g_utf8, 8, PropModeReplace, (const unsigned char *)utf8.data(),
                    (int)utf8.size());
    XFlush(g_dpy);
}

void X11Flush(Surface *s, const RECT *rc)
{
    XSurf *xs = Of(s);
    if (!xs || !Mapped(xs))
        return;
    std::lock_guard<std::recursive_mutex> sl(s->lock);
    int l = rc->left < 0 ? 0 : rc->left, t = rc->top < 0 ? 0 : rc->top;
    int r = rc->right > s->width ? s->width : rc->right, b = rc->bottom > s->height ? s->height : rc->bottom;
    if (r <= l || b <= t)
        return;
    XImage *img = XCreateImage(g_dpy, g_visual, (unsigned)g_depth, ZPixmap, 0, (char *)s->bits, (unsigned)s->width,
                               (unsigned)s->height, 32, s->stride);
    if (!img)
        return;
    img->byte_order = LSBFirst;
    XPutImage(g_dpy, xs->win, xs->gc, img, l, t, l, t, (unsigned)(r - l), (unsigned)(b - t));
    img->data = nullptr; // the pixels are the surface's
    XDestroyImage(img);
    XFlush(g_dpy);
}

void DefineEverywhere(Cursor c);

void X11SetCursor(int idc)
{
    unsigned shape = XC_left_ptr;
    switch (idc) {
    case 0: shape = XC_left_ptr; break;
    case 32513: shape = XC_xterm; break;
    case 32514: shape = XC_watch; break;
    case 32515: shape = XC_crosshair; break;
    case 32516: shape = XC_sb_up_arrow; break;
    case 32640: case 32646: shape = XC_fleur; break;
    case 32642: shape = XC_bottom_right_corner; break;
    case 32643: shape = XC_bottom_left_corner; break;
    case 32644: shape = XC_sb_h_double_arrow; break;
    case 32645: shape = XC_sb_v_double_arrow; break;
    case 32648: shape = XC_X_cursor; break;
    case 32649: shape = XC_hand2; break;
    case 32650: shape = XC_watch; break;
    case 32651: shape = XC_question_arrow; break;
    }
    static std::unordered_map<unsigned, Cursor> &cache = *new std::unordered_map<unsigned, Cursor>;
    std::lock_guard<std::mutex> g(g_mapLock);
    Cursor &c = cache[shape];
    if (!c)
        c = XCreateFontCursor(g_dpy, shape);
    DefineEverywhere(c);
}

void DefineEverywhere(Cursor c)
{
    g_cursor = c;
    for (auto &kv : g_surfaces)
        XDefineCursor(g_dpy, kv.first, c);
    XFlush(g_dpy);
}

// A program cursor: made once per image, white and black over a mask.
void X11SetCursorImage(const CursorImage *img)
{
    static std::unordered_map<const CursorImage *, Cursor> &made = *new std::unordered_map<const CursorImage *, Cursor>;
    std::lock_guard<std::mutex> g(g_mapLock);
    Cursor &c = made[img];
    if (!c) {
        Pixmap light = XCreateBitmapFromData(g_dpy, g_root, (const char *)img->light.data(), (unsigned)img->width,
                                             (unsigned)img->height);
        Pixmap shape = XCreateBitmapFromData(g_dpy, g_root, (const char *)img->shape.data(), (unsigned)img->width,
                                             (unsigned)img->height);
        XColor white = {}, black = {};
        white.red = white.green = white.blue = 0xFFFF;
        white.flags = black.flags = DoRed | DoGreen | DoBlue;
        c = XCreatePixmapCursor(g_dpy, light, shape, &white, &black, (unsigned)img->hotX, (unsigned)img->hotY);
        XFreePixmap(g_dpy, light);
        XFreePixmap(g_dpy, shape);
    }
    DefineEverywhere(c);
}

void X11SetCursorPos(int x, int y)
{
    XWarpPointer(g_dpy, None, g_root, 0, 0, 0, 0, x, y);
    XFlush(g_dpy);
}

void X11InjectMouse(UINT message, int x, int y)
{
    if (!XTestFakeMotion) {
        UserMouseInput(message, x, y);
        return;
    }
    XTestFakeMotion(g_dpy, g_screen, x, y, 0);
    unsigned button = 0;
    bool down = false;
    switch (message) {
    case 0x0201: button = Button1; down = true; break;
    case 0x0202: button = Button1; break;
    case 0x0204: button = Button3; down = true; break;
    case 0x0205: button = Button3; break;
    case 0x0207: button = Button2; down = true; break;
    case 0x0208: button = Button2; break;
    }
    if (button)
        XTestFakeButton(g_dpy, button, down ? True : False, 0);
    SyncWithEvents();
}

void X11InjectKey(UINT vk, bool down, BYTE ch)
{
    KeySym sym = SymOf(vk, ch);
    KeyCode code = sym != NoSymbol ? XKeysymToKeycode(g_dpy, sym) : 0;
    if (!XTestFakeKey || !code) {
        bool ext = false;
        if (sym != NoSymbol)
            VkOf(sym, &ext);
        UserKeyInput(vk, down, down ? ch : 0, ext);
        return;
    }
    if (down)
        g_scriptHeld[code] = true;
    XTestFakeKey(g_dpy, code, down ? True : False, 0);
    SyncWithEvents();
}

// The Win32 class of a top-level window and the process it belongs to,
// for the FindWindow of a second instance.
void X11Class(Surface *s, const char *className)
{
    XSurf *xs = Of(s);
    if (!xs || !className)
        return;
    XChangeProperty(g_dpy, xs->win, g_wndClass, XA_STRING, 8, PropModeReplace, (const unsigned char *)className,
                    (int)strlen(className));
    long pid = (long)getpid();
    XChangeProperty(g_dpy, xs->win, g_pid, XA_CARDINAL, 32, PropModeReplace, (unsigned char *)&pid, 1);
    XFlush(g_dpy);
}

std::string StringProperty(Window w, Atom prop)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    std::string out;
    if (XGetWindowProperty(g_dpy, w, prop, 0, 1024, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
            Success &&
        data) {
        if (format == 8)
            out.assign((const char *)data, n);
        XFree(data);
    }
    return out;
}

long PidOf(Window w)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(g_dpy, w, g_pid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data) {
        if (n == 1 && format == 32)
            pid = *(long *)data;
        XFree(data);
    }
    return pid;
}

unsigned long X11FindForeign(const char *className, const char *title, std::string *foundTitle)
{
    Window rootRet, parent, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(g_dpy, g_root, &rootRet, &parent, &kids, &n))
        return 0;
    unsigned long found = 0;
    for (unsigned int i = n; i-- > 0 && !found;) {
        std::string cls = StringProperty(kids[i], g_wndClass);
        if (cls.empty() || PidOf(kids[i]) == (long)getpid())
            continue;
        if (className && strcasecmp(cls.c_str(), className) != 0)
            continue;
        char *name = nullptr;
        std::string t;
        if (XFetchName(g_dpy, kids[i], &name) && name) {
            t = name;
            XFree(name);
        }
        if (title && strcasecmp(t.c_str(), title) != 0)
            continue;
        found = kids[i];
        *foundTitle = t;
    }
    if (kids)
        XFree(kids);
    return found;
}

void X11ActivateForeign(unsigned long id)
{
    // Through the display's window manager where there is one, and
    // directly where there is none.
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = (Window)id;
    ev.xclient.message_type = g_netActive;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1;
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(g_dpy, g_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XMapRaised(g_dpy, (Window)id);
    XSetInputFocus(g_dpy, (Window)id, RevertToParent, CurrentTime);
    XFlush(g_dpy);
}

} // namespace

const DisplayDriver X11Driver = {
    "x11",          X11Open,        X11Created,      X11Configure,   X11Destroyed,   X11Raise,
    X11Title,       X11Flush,       X11SetCursor,    X11SetCursorPos, X11InjectMouse, X11InjectKey,
    X11Class,       X11FindForeign, X11ActivateForeign, X11SetCursorImage,
    ClipOwn,        ClipForeign,    ClipFetch,
};
