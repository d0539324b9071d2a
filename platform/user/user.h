// The window manager's records and helpers, private to platform/user and
// platform/driver: windows, classes, per-thread queues and the lock that
// guards them.
//
// Locking: one lock, UserLock(), guards every record here. It is never held
// while a window procedure, hook, timer or enumeration callback runs, nor
// while GDI is called (GDI may call back into the window manager), nor
// while a driver call can block. Functions named ...Locked expect it held.
#ifndef PELLORA_USER_USER_H
#define PELLORA_USER_USER_H

#include "layer.h"
#include "surface.h"
#include "w32gdi.h"
#include "w32kernel.h"
#include "w32types.h"
#include "w32user.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct CursorImage;

namespace user {

std::mutex &UserLock();

// Holds UserLock(); a thread is never suspended while it holds it.
struct Guard : PlatformNoSuspend, std::unique_lock<std::mutex> {
    explicit Guard(std::mutex &m) : std::unique_lock<std::mutex>(m) {}
};

struct Queue;

struct WndClass {
    ATOM atom = 0;
    std::string name;        // compared exactly, as the program's class tests expect
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    LPCSTR menuName = nullptr; // an integer resource id or menuNameText
    std::string menuNameText;
    std::vector<LONG_PTR> extra; // one slot per byte offset, see Wnd::extra
    bool system = false;         // built into the layer: never unregistered
    int windows = 0;             // live windows of the class
};

struct ScrollBar {
    int min = 0;
    int max = 100;
    int pos = 0;
    UINT page = 0;
    int trackPos = 0;
    bool visible = false;  // shown in the non-client area
    UINT disabled = 0;     // ESB_ flags
};

struct Wnd {
    HWND hwnd = nullptr;
    WndClass *cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    Wnd *parent = nullptr;          // the desktop for top-level windows
    Wnd *owner = nullptr;
    std::vector<Wnd *> children;    // z-order, topmost first
    RECT rect = {0, 0, 0, 0};       // window rectangle in the parent's client coordinates
    RECT client = {0, 0, 0, 0};     // client rectangle relative to the window's top-left
    UINT_PTR id = 0;                // control id of a child window
    HMENU menu = nullptr;           // menu bar of a top-level window
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    // Window longs: each byte offset below cbWndExtra is its own
    // pointer-sized slot, so that offsets 0 and 4 never overlap.
    std::vector<LONG_PTR> extra;
    std::vector<std::pair<std::string, HANDLE>> props;
    DWORD tid = 0;                  // owning thread
    Queue *queue = nullptr;

    // painting, in client coordinates
    RECT update = {0, 0, 0, 0};
    bool erase = false;
    bool internalPaint = false;
    bool ncDirty = false;           // the frame needs WM_NCPAINT
    bool redraw = true;             // WM_SETREDRAW

    Surface *surface = nullptr;     // top-level windows only

    ScrollBar hscroll, vscroll;
    RECT normalRect = {0, 0, 0, 0}; // restored placement while minimised or maximised
    bool hasNormalRect = false;
    bool created = false;           // WM_CREATE answered
    bool destroying = false;
    bool sizeSent = false;          // WM_SIZE and WM_MOVE have been sent once
    HWND lastActivePopup = nullptr;
    HWND focusChild = nullptr;      // focus to restore when a top-level is activated again
    bool ncActive = false;          // caption drawn active (WM_NCACTIVATE)
    // Another process's top-level window that FindWindow found on the
    // display: outside the tree, without queue or procedure; it can only be
    // asked for its text and class, and raised.
    unsigned long foreign = 0;
};

// A raw input event waiting in a thread's queue; it becomes a window
// message when the thread retrieves it.
struct RawInput {
    UINT message = 0;      // WM_MOUSEMOVE, WM_[LRM]BUTTON{DOWN,UP}, WM_KEYDOWN, WM_KEYUP
    POINT pt = {0, 0};     // screen coordinates
    HWND target = nullptr; // the window the event was routed to
    UINT vk = 0;
    UINT scan = 0;
    bool extended = false;
    BYTE ch = 0;           // cp1252 character the driver typed, 0 to derive it
    DWORD time = 0;
    bool converted = false;
    MSG msg = {};          // the message made of it once converted
    int hit = HTCLIENT;
    WPARAM mk = 0;         // MK_ flags when the event happened
    bool alt = false;      // Alt held (keys)
    bool ctrl = false;
    bool wasDown = false;  // the key was already down (auto-repeat)
    uint64_t seq = 0;
};

// A raw event that asks the owner thread to activate target (the display
// server gave it the focus).
#define UM_RAWACTIVATE 0xFFFF0001u

struct SentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;      // result is ready (or the receiver has gone)
    bool replied = false;   // ReplyMessage answered early
    bool notify = false;    // nobody waits for the result
    Queue *sender = nullptr;
};

struct Queue {
    DWORD tid = 0;
    std::condition_variable cv;           // waits on UserLock()
    std::deque<MSG> posted;
    std::deque<RawInput> input;
    std::deque<std::shared_ptr<SentMessage>> sent;   // sent to this thread's windows by others
    std::vector<std::shared_ptr<SentMessage>> receiving; // being handled now, innermost last
    bool quit = false;
    int quitCode = 0;
    bool waiting = false;   // blocked with nothing to retrieve
    bool started = false;   // the thread itself has made a user call
    DWORD msgTime = 0;
    POINT msgPos = {0, 0};
    LPARAM extraInfo = 0;
    BYTE keys[256] = {};    // GetKeyState: as of the last key or mouse message retrieved
    MSG lastKey = {};       // TranslateMessage finds the driver's character here
    BYTE lastKeyChar = 0;
    int modalLoops = 0;
    bool pumps = false;     // has retrieved messages: counted for idle
};

// ---- globals (under UserLock) ----
extern std::unordered_map<HWND, Wnd *> &g_windows;
extern Wnd *g_desktop;
extern HWND g_active;
extern HWND g_focus;
extern HWND g_capture;
extern int g_screenWidth;
extern int g_screenHeight;
extern int g_screenBits;

// Starts the layer's window manager and driver once; every entry point
// calls it (cheap after the first time).
void UserStart();
bool UserStarting(); // this thread is inside UserStart

DWORD CurrentTid();
DWORD NowMs();

// The calling thread's queue, made on first use. Call without the lock.
Queue *CurrentQueue();
Queue *CurrentQueueLocked();
Queue *QueueOfThreadLocked(DWORD tid, bool create);
void WakeLocked(Queue *q);

Wnd *WndLocked(HWND hwnd);   // null for a handle that is not (or no longer) a window
bool IsTopLevel(const Wnd *w);
Wnd *TopLevelOf(Wnd *w);
bool IsDescendantLocked(const Wnd *ancestor, const Wnd *w);
bool IsVisibleLocked(const Wnd *w);  // visible with every ancestor
POINT WindowOriginLocked(const Wnd *w); // screen position of the window's top-left
POINT ClientOriginLocked(const Wnd *w); // screen position of the client's top-left
RECT ScreenRectLocked(const Wnd *w);

void UserCreateDesktopLocked();
void UserDestroyThreadWindowsLocked(DWORD tid);

// Window creation helpers shared with the rest of the area.
void UnlinkLocked(Wnd *w);
void InsertChildLocked(Wnd *parent, Wnd *child, HWND after);
void RaiseOwnedLocked(Wnd *w);

// ---- messages (message.cpp) ----
LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostInputLocked(Queue *q, const RawInput &in);
bool InModalLoop();

// ---- painting (paint.cpp) ----
void InvalidateLocked(Wnd *w, const RECT *clientRect, bool erase, bool children);
void InvalidateWindowAreaLocked(Wnd *w); // whole window and frame, with children
void ExposeParentLocked(Wnd *w, const RECT &oldRectInParent);
Wnd *FindPaintLocked(Queue *q, HWND filter);
bool SendNcPaintIfNeeded(HWND hwnd);
void PaintIconic(HWND hwnd);
void FlushThreadSurfaces(Queue *q);
void SurfaceResizeLocked(Wnd *top);
void SurfaceRelease(Surface *s);   // drops one reference; frees at zero
void SurfaceReleaseLocked(Surface *s);
void SurfaceAddRefLocked(Surface *s);
Surface *MakeSurfaceLocked(Wnd *top);
// The rectangles of w's area (client or whole window) that a DC may draw
// into, in surface coordinates.
std::vector<RECT> VisibleRectsLocked(Wnd *w, bool client, bool clipChildren);
// Kept GetDC and GetWindowDC DCs follow their windows' new places and
// clips; called after windows move, size, show or hide (not under UserLock).
void RefreshWindowDCs();
void FillSurfaceRects(Surface *s, const std::vector<RECT> &rects, COLORREF color);
bool FillDCRect(HDC hdc, const RECT *rc, COLORREF color);
void UserConfigureSurface(HWND hwnd);

// ---- geometry (winpos.cpp) ----
void SendSizeMove(HWND hwnd);
BOOL SetWindowPosInternal(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
void GetMinMax(HWND hwnd, MINMAXINFO *mmi);

// ---- non-client area (nonclient.cpp) ----
struct FrameMetrics {
    int frameX, frameY;  // border or frame width
    int caption;         // caption height, 0 without one
    int menu;            // menu bar height
    int hscroll, vscroll;
};
FrameMetrics FrameOf(DWORD style, DWORD exStyle, bool hasMenu, bool hs, bool vs);
RECT CalcClientLocked(const Wnd *w, int width, int height); // client rect relative to the window's top-left
LRESULT NcHitTest(HWND hwnd, POINT screen);
void NcPaint(HWND hwnd, bool active);
LRESULT NcButtonDown(HWND hwnd, UINT msg, WPARAM hit, LPARAM lParam);
LRESULT SysCommand(HWND hwnd, WPARAM cmd, LPARAM lParam);

// ---- input (input.cpp) ----
bool ConvertInput(Queue *q, RawInput &in); // false: the event is eaten
void ActivateWindow(HWND hwnd, int how);
void ActivateWindowIfTopLevel(HWND hwnd);
Wnd *WindowFromPointLocked(POINT pt);
void WindowGoneLocked(Wnd *w);             // focus, capture and activation forget w
HCURSOR SystemCursor(int id);
// Reads a cursor resource (RT_CURSOR: hot spot, then a 1-bit DIB of the
// colour and the mask); false for other depths or a damaged one.
bool DecodeCursorResource(const BYTE *data, DWORD size, ::CursorImage *out);
void GetCursorPosLocked(POINT *pt);
int CursorIdOf(HCURSOR cursor);

// ---- timers and hooks ----
bool NextTimerLocked(Queue *q, HWND filter, bool remove, MSG *msg);
long NextTimerDueLocked(Queue *q);  // ms until the next timer of q, -1 for none
void KillWindowTimersLocked(HWND hwnd);
void KillThreadTimersLocked(DWORD tid);
bool TimerProcValidLocked(HWND hwnd, UINT_PTR id, LPARAM proc);
LRESULT CallHooks(int idHook, int code, WPARAM wParam, LPARAM lParam, bool *called);
void RemoveThreadHooksLocked(DWORD tid);

// ---- scroll bars (scroll.cpp) ----
void ScrollBarRects(const Wnd *w, int bar, RECT *whole, RECT *thumb);
LRESULT TrackScrollBar(HWND hwnd, int bar, POINT screen);

// ---- system colours (sysparams.cpp) ----
COLORREF SysColor(int index);
// Fills rc of hdc with a GDI brush; false when it cannot.
bool UserFillRectWithBrush(HDC hdc, const RECT *rc, HBRUSH brush);

// ---- idle (for the script runner) ----
// True when every queue is empty and every thread with a queue waits for messages.
bool IsIdleLocked();
extern std::condition_variable &g_idleCv;

} // namespace user

#endif
