// Image windows in process under a frame of their own: the canvas layout,
// scrolling by bar, key and tool, the zoom tool, input routed by the
// current tool, keys as the left button, the cursor, activation, the close
// prompt for unsaved objects, the drawing menu, the busy image's rules and
// phantom windows.
#include "display/display.h"
#include "driver/driver.h"
#include "imagestore/imagestore.h"
#include "objects/object.h"
#include "objects/objects.h"
#include "resources/commands.h"
#include "shell/shell.h"
#include "support/frameworld.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

::testing::Environment *const world =
    ::testing::AddGlobalTestEnvironment(new FrameWorld("imagewin", "Image Window Test"));

void Pump()
{
    MSG m;
    while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

IMAGEWINSTRUCT *RecordOf(HWND hwnd)
{
    return hwnd ? (IMAGEWINSTRUCT *)GetWindowLongPtr(hwnd, 0) : nullptr;
}

// A new image window of the given size, shown and painted.
struct Window {
    HWND child = nullptr, canvas = nullptr;
    IMAGEWINSTRUCT *r = nullptr;
    Window(LONG width, LONG height)
    {
        NEWIMAGESTRUCT n = MakeBuiltinToolState().newImage;
        n.width = width;
        n.height = height;
        UiToolState.canvasColor.red = 200;
        UiToolState.canvasColor.green = 64;
        UiToolState.canvasColor.blue = 32;
        child = NewVImage(hwndFrame, &n, 1);
        canvas = child ? (HWND)GetWindowLongPtr(child, 4) : nullptr;
        r = RecordOf(child);
        Pump();
    }
    ~Window()
    {
        if (child && IsWindow(child))
            SendMessage(hwndMDIClient, WM_MDIDESTROY, (WPARAM)child, 0);
        Pump();
    }
    // Sizes the image window's client area.
    void Client(int w, int h)
    {
        RECT wr, cr;
        GetWindowRect(child, &wr);
        GetClientRect(child, &cr);
        SetWindowPos(child, NULL, 0, 0, w + (wr.right - wr.left - cr.right), h + (wr.bottom - wr.top - cr.bottom),
                     SWP_NOMOVE | SWP_NOZORDER);
        Pump();
    }
    RECT CanvasClient()
    {
        RECT c;
        GetClientRect(canvas, &c);
        return c;
    }
};

}  // namespace

TEST(ImageWindow, CanvasShowsTheCanvasColour)
{
    Window w(300, 200);
    ASSERT_TRUE(w.child && w.canvas && w.r);
    RECT c = w.CanvasClient();
    EXPECT_EQ(c.right, 300);
    EXPECT_EQ(c.bottom, 200);
    HDC dc = GetDC(w.canvas);
    EXPECT_EQ(GetPixel(dc, 150, 100), RGB(200, 64, 32));
    ReleaseDC(w.canvas, dc);
}

namespace {

// The tools of other subsystems, as the canvas reaches them: each call is
// noted, and each answers what the test asks.
std::vector<std::string> Calls;
LRESULT ObjectAnswer = 0, GuideAnswer = 1;

void Note(const char *who, UINT message)
{
    if (message == WM_LBUTTONDOWN)
        Calls.push_back(who);
}

// Every message the object layer is given but paints.
struct Sent {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Sent> ObjectMessages;
LRESULT SaveAnswer = 0;  // what saving the objects answers
std::string SavedName;   // the document's objects file when it was saved

}  // namespace

static LRESULT FakeObjectMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Note("object", message);
    if (message != WM_PAINT)
        ObjectMessages.push_back({window, message, wParam, lParam});
    if (message == WM_COMMAND && wParam == IDM_FILE_SAVEOBJS) {
        IMAGEWINSTRUCT *r = (IMAGEWINSTRUCT *)GetWindowLongPtr(window, 0);
        SavedName = r && r->objDoc ? r->objDoc->fileName : "";
        return SaveAnswer;
    }
    return ObjectAnswer;
}

static LRESULT FakeEyedropper(HWND, UINT message, WPARAM, LPARAM)
{
    Note("eyedropper", message);
    return 0;
}

static LRESULT FakeFillTool(HWND, UINT message, WPARAM, LPARAM)
{
    Note("fill", message);
    if (message == WM_SETCURSOR)
        SetCursor(LoadCursor(NULL, IDC_HAND));
    return 1;
}

// Every other tool shows the cross.
static HCURSOR FakeToolCursor(int)
{
    return SetCursor(LoadCursor(NULL, IDC_CROSS));
}

static LRESULT FakeGuideMouse(HWND, UINT message, WPARAM, LPARAM, int)
{
    Note("guide", message);
    return GuideAnswer;
}

namespace {

// A point of the canvas in screen coordinates.
POINT OnScreen(HWND canvas, int x, int y)
{
    POINT p = {x, y};
    ClientToScreen(canvas, &p);
    return p;
}

void ClickAt(HWND canvas, int x, int y, UINT down = WM_LBUTTONDOWN, UINT up = WM_LBUTTONUP)
{
    POINT p = OnScreen(canvas, x, y);
    UserMouseInput(WM_MOUSEMOVE, p.x, p.y);
    UserMouseInput(down, p.x, p.y);
    Pump();
    UserMouseInput(up, p.x, p.y);
    Pump();
}

void KeyPress(UINT vk)
{
    UserKeyInput(vk, true, 0, false);
    Pump();
    UserKeyInput(vk, false, 0, false);
    Pump();
}

// Holds a mutex on a thread of its own until released.
struct Holder {
    HANDLE mutex;
    HANDLE release = CreateEvent(NULL, TRUE, FALSE, NULL);
    HANDLE taken = CreateEvent(NULL, TRUE, FALSE, NULL);
    DWORD threadId = 0;
    UINT key = 0;  // the key posted to the thread, read when it is released
    std::thread t;
    explicit Holder(HANDLE m) : mutex(m)
    {
        t = std::thread([this] {
            threadId = GetCurrentThreadId();
            MSG m;
            PeekMessage(&m, NULL, 0, 0, PM_NOREMOVE);  // a queue for posted keys
            WaitForSingleObject(mutex, INFINITE);
            SetEvent(taken);
            WaitForSingleObject(release, INFINITE);
            key = PeekMessage(&m, NULL, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE) ? (UINT)m.wParam : 0;
            ReleaseMutex(mutex);
        });
        WaitForSingleObject(taken, INFINITE);
    }
    void ExpectKey(UINT vk)
    {
        SetEvent(release);
        t.join();
        EXPECT_EQ(key, vk);
    }
    ~Holder()
    {
        SetEvent(release);
        if (t.joinable())
            t.join();
        CloseHandle(release);
        CloseHandle(taken);
    }
};

}  // namespace

TEST(ImageWindow, InputGoesToTheCurrentToolsProcedure)
{
    Window w(200, 150);
    struct Case {
        LONG tool;
        LRESULT guide;
        std::vector<std::string> reached;
    } cases[] = {
        {2102, 1, {"eyedropper"}},
        {2105, 1, {"fill"}},
        {2117, 1, {"fill"}},
        {2106, 1, {"object"}},
        {2108, 1, {"object"}},
        {2109, 1, {"object"}},
        {2121, 1, {"object"}},
        {2122, 1, {"object"}},
        {2120, 1, {"guide", "object"}},  // the guides decline, the objects take it
        {2120, 0, {"guide"}},
        {2104, 1, {}},                   // the brush takes nothing
        {2107, 1, {}},                   // not a tool
        {2150, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool);
        UiToolState.currentTool = c.tool;
        GuideAnswer = c.guide;
        Calls.clear();
        SendMessage(w.canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        EXPECT_EQ(Calls, c.reached);
    }
    // What the tool answers decides whether the default procedure runs.
    UiToolState.currentTool = 2106;
    ObjectAnswer = 0;
    EXPECT_EQ(RouteCanvasInput(w.canvas, WM_LBUTTONDOWN, 0, 0), 0);
    ObjectAnswer = 1;
    EXPECT_EQ(RouteCanvasInput(w.canvas, WM_LBUTTONDOWN, 0, 0), 1);
    ObjectAnswer = 0;
    UiToolState.currentTool = 2107;
    EXPECT_EQ(RouteCanvasInput(w.canvas, WM_LBUTTONDOWN, 0, 0), 1);
    UiToolState.currentTool = 2120;
}

TEST(ImageWindow, SmallImageIsCentredWithABorderAndNoBars)
{
    Window w(100, 80);
    w.Client(300, 200);
    RECT c = w.CanvasClient();
    EXPECT_EQ(c.right, 100);
    EXPECT_EQ(c.bottom, 80);
    EXPECT_TRUE(GetWindowLong(w.canvas, GWL_STYLE) & WS_BORDER);
    EXPECT_EQ(w.r->windowFlags & (WIN_HSCROLL | WIN_VSCROLL), 0u);
    RECT wr;
    GetWindowRect(w.canvas, &wr);
    POINT at = {wr.left, wr.top};
    ScreenToClient(w.child, &at);
    EXPECT_EQ(at.x, (300 - 100) / 2);
    EXPECT_EQ(at.y, (200 - 80) / 2);
}

// A 400 x 300 image at 1:1 in a client of 200 x 150: both bars show and
// take their room from the view.
struct Scrolled : ::testing::Test {
    Window w{400, 300};
    LONG vw = 0, vh = 0;
    void SetUp() override
    {
        ASSERT_TRUE(w.r);
        POINT centre = {0, 0};
        ZoomImageWindow(w.canvas, IDM_VIEW_1TO1, -1, &centre);
        w.Client(200, 150);
        vw = w.r->viewRect.right + 1;
        vh = w.r->viewRect.bottom + 1;
    }
};

TEST_F(Scrolled, BarsTakeTheirRoomAndTheCanvasClientIsTheView)
{
    int cxv = GetSystemMetrics(SM_CXVSCROLL), cyh = GetSystemMetrics(SM_CYHSCROLL);
    EXPECT_EQ(w.r->zoomX, (DWORD)MAKELONG(1, 1));
    EXPECT_EQ(vw, 200 - cxv);
    EXPECT_EQ(vh, 150 - cyh);
    EXPECT_EQ(w.r->windowFlags & (WIN_HSCROLL | WIN_VSCROLL), (DWORD)(WIN_HSCROLL | WIN_VSCROLL));
    RECT c = w.CanvasClient();
    EXPECT_EQ(c.right, vw);
    EXPECT_EQ(c.bottom, vh);
    int lo, hi;
    GetScrollRange(w.canvas, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, vh - 300);
    EXPECT_EQ(hi, 0);
    GetScrollRange(w.canvas, SB_HORZ, &lo, &hi);
    EXPECT_EQ(hi, 400 - vw);
}

TEST_F(Scrolled, BarCodesMoveTheViewByTheirSteps)
{
    int saved = ScrollStep;
    ScrollStep = 8;
    struct Case {
        UINT message;
        int code, position;
        LONG originX, originY;  // after the step, from the bottom-left corner
    } cases[] = {
        {WM_HSCROLL, SB_LINERIGHT, 0, -(vw / 8), 0},
        {WM_HSCROLL, SB_PAGERIGHT, 0, -(vw / 8) - vw, 0},
        {WM_HSCROLL, SB_PAGERIGHT, 0, -(400 - vw), 0},  // stops at the image's right edge
        {WM_HSCROLL, SB_THUMBTRACK, 5, -(400 - vw), 0},  // nothing until the thumb is let go
        {WM_HSCROLL, SB_THUMBPOSITION, 30, -30, 0},
        {WM_HSCROLL, SB_LINELEFT, 0, -30 + vw / 8, 0},
        {WM_HSCROLL, SB_PAGELEFT, 0, 0, 0},             // stops at the first column
        {WM_VSCROLL, SB_LINEUP, 0, 0, -(vh / 8)},        // up shows higher rows
        {WM_VSCROLL, SB_PAGEUP, 0, 0, -(vh / 8) - vh},
        {WM_VSCROLL, SB_PAGEUP, 0, 0, -(300 - vh)},      // stops at the image's top row
        {WM_VSCROLL, SB_THUMBPOSITION, -40, 0, -40},
        {WM_VSCROLL, SB_PAGEDOWN, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.message == WM_HSCROLL ? "h " : "v ") << c.code);
        SendMessage(w.canvas, c.message, MAKEWPARAM(c.code, (WORD)(short)c.position), 0);
        EXPECT_EQ(w.r->scrollOriginX, c.originX);
        EXPECT_EQ(w.r->scrollOriginY, c.originY);
        EXPECT_EQ(w.r->scaledExtentX - w.r->scrollOriginX, 399);
        EXPECT_EQ(GetScrollPos(w.canvas, SB_HORZ), -c.originX);
        EXPECT_EQ(GetScrollPos(w.canvas, SB_VERT), c.originY);
        // The tables follow: view column 0 shows the first column in view.
        EXPECT_EQ(w.r->xTable[0], -c.originX);
        EXPECT_EQ(w.r->yTable[0], -c.originY);
    }
    ScrollStep = saved;
}

TEST_F(Scrolled, ClickOnTheBarsArrowScrollsALine)
{
    int saved = ScrollStep;
    ScrollStep = 4;
    RECT wr;
    GetWindowRect(w.canvas, &wr);
    int cxv = GetSystemMetrics(SM_CXVSCROLL);
    // The right arrow at the right end of the horizontal bar.
    POINT p = {wr.right - cxv - cxv / 2 - 1, wr.bottom - GetSystemMetrics(SM_CYHSCROLL) / 2 - 1};
    UserMouseInput(WM_MOUSEMOVE, p.x, p.y);
    UserMouseInput(WM_LBUTTONDOWN, p.x, p.y);
    UserMouseInput(WM_LBUTTONUP, p.x, p.y);
    Pump();
    EXPECT_EQ(w.r->scrollOriginX, -(vw / 4));
    ScrollStep = saved;
}

TEST_F(Scrolled, ScrollToolDragMovesTheViewInsideTheImage)
{
    UiToolState.currentTool = 2101;
    POINT a = OnScreen(w.canvas, 100, 60), b = OnScreen(w.canvas, 70, 80);
    UserMouseInput(WM_MOUSEMOVE, a.x, a.y);
    UserMouseInput(WM_LBUTTONDOWN, a.x, a.y);
    Pump();
    UserMouseInput(WM_MOUSEMOVE, b.x, b.y);  // left by 30, down by 20
    Pump();
    EXPECT_EQ(w.r->scrollOriginX, -30);  // the image follows the mouse left and down
    EXPECT_EQ(w.r->scrollOriginY, -20);
    EXPECT_EQ(w.r->xTable[0], 30);
    EXPECT_EQ(w.r->yTable[0], 20);
    // A drag right past the first column moves only back to it.
    POINT c = OnScreen(w.canvas, 170, 80);
    UserMouseInput(WM_MOUSEMOVE, c.x, c.y);
    Pump();
    EXPECT_EQ(w.r->scrollOriginX, 0);
    UserMouseInput(WM_LBUTTONUP, b.x, b.y);
    Pump();
    EXPECT_EQ(GetCapture(), nullptr);
    UiToolState.currentTool = 2120;
}

TEST_F(Scrolled, CursorKeysNudgeTheCursorByTheStep)
{
    SetFocus(w.child);
    Pump();
    POINT start = OnScreen(w.canvas, 50, 50);
    struct Case {
        UINT key;
        bool shift;
        int dx, dy;
    } cases[] = {
        {VK_RIGHT, false, 1, 0},
        {VK_NUMPAD8, false, 0, -1},
        {VK_PRIOR, false, 1, -1},
        {VK_RIGHT, true, KeyRepeatTimes, 0},  // Shift with a step of 1 moves by the repeat count
        {VK_F2, false, 0, 0},                 // not a cursor key
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key);
        SetCursorPos(start.x, start.y);
        if (c.shift)
            UserKeyInput(VK_SHIFT, true, 0, false);
        KeyPress(c.key);
        if (c.shift)
            UserKeyInput(VK_SHIFT, false, 0, false);
        Pump();
        POINT p;
        GetCursorPos(&p);
        EXPECT_EQ(p.x - start.x, c.dx);
        EXPECT_EQ(p.y - start.y, c.dy);
    }
    KeyPress(VK_INSERT);  // the step becomes the repeat count, and Shift now moves by 1
    EXPECT_EQ(NudgeStep, KeyRepeatTimes);
    SetCursorPos(start.x, start.y);
    KeyPress(VK_DOWN);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.y - start.y, KeyRepeatTimes);
    KeyPress(VK_INSERT);
    EXPECT_EQ(NudgeStep, 1);
    // The cursor stays on the canvas.
    POINT corner = OnScreen(w.canvas, 0, 0);
    SetCursorPos(corner.x, corner.y);
    KeyPress(VK_LEFT);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, corner.x);
}

TEST(ImageWindow, ZoomToolStepsInOutAndToTheBand)
{
    Window w(640, 480);  // 1:2 is the smallest zoom the menu keeps
    ASSERT_TRUE(w.r);
    POINT centre = {0, 0};
    ZoomImageWindow(w.canvas, IDM_VIEW_1TO1, -1, &centre);
    int one = ZoomIndex;
    EXPECT_EQ(ZoomList[one], (DWORD)MAKELONG(1, 1));
    UiToolState.currentTool = 2103;
    POINT topLeft = {0, 0}, first;
    WindowPointToImage(w.r, &topLeft, &first);
    LONG x0 = first.x, y0 = first.y;
    ClickAt(w.canvas, 400, 300);
    EXPECT_EQ(w.r->zoomX, (DWORD)MAKELONG(2, 1));
    char title[128];
    GetWindowText(w.child, title, sizeof title);
    EXPECT_NE(strstr(title, "(2:1)"), nullptr) << title;
    // The clicked image pixel moves to the centre of the view, give or take
    // the room the scroll bars then take from it.
    POINT image;
    POINT mid = {(w.r->viewRect.right + 1) / 2, (w.r->viewRect.bottom + 1) / 2};
    WindowPointToImage(w.r, &mid, &image);
    int bar = GetSystemMetrics(SM_CXVSCROLL) / 4 + 1;
    EXPECT_NEAR(image.x, x0 + 400, bar);
    EXPECT_NEAR(image.y, y0 - 300, bar);
    ClickAt(w.canvas, 20, 20, WM_RBUTTONDOWN, WM_RBUTTONUP);
    EXPECT_EQ(ZoomIndex, one);
    UserKeyInput(VK_SHIFT, true, 0, false);
    Pump();
    ClickAt(w.canvas, 20, 20);
    UserKeyInput(VK_SHIFT, false, 0, false);
    EXPECT_EQ(w.r->zoomX, (DWORD)MAKELONG(1, 2));
    ClickAt(w.canvas, 20, 20, WM_RBUTTONDOWN, WM_RBUTTONUP);  // the list's end: nothing
    EXPECT_EQ(w.r->zoomX, (DWORD)MAKELONG(1, 2));
    // A band over a quarter of the view zooms in until it fills the view.
    ZoomImageWindow(w.canvas, IDM_VIEW_1TO1, -1, &centre);
    LONG vw = w.r->viewRect.right + 1;
    POINT a = OnScreen(w.canvas, 10, 10), b = OnScreen(w.canvas, 10 + vw / 2, 10 + vw / 4);
    UserMouseInput(WM_MOUSEMOVE, a.x, a.y);
    UserMouseInput(WM_LBUTTONDOWN, a.x, a.y);
    Pump();
    UserMouseInput(WM_MOUSEMOVE, a.x + 1, a.y + 1);  // the band starts at the first move
    UserMouseInput(WM_MOUSEMOVE, b.x, b.y);
    Pump();
    UserMouseInput(WM_LBUTTONUP, b.x, b.y);
    Pump();
    EXPECT_EQ(w.r->zoomX, (DWORD)MAKELONG(2, 1));
    EXPECT_EQ(GetCapture(), nullptr);
    UiToolState.currentTool = 2120;
}

TEST(ImageWindow, BusyImageRefusesActivationMaximiseInputAndClose)
{
    Window w(200, 150);
    ASSERT_TRUE(w.r && w.r->busyMutex);
    UiToolState.currentTool = 2106;
    {
        Holder task(w.r->busyMutex);
        EXPECT_TRUE(IsImageBusy(w.r));
        EXPECT_EQ(SendMessage(w.child, WM_SETCURSOR, (WPARAM)w.child, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 1);
        EXPECT_EQ(GetCursor(), LoadCursor(NULL, IDC_WAIT));
        SendMessage(w.child, WM_SETCURSOR, (WPARAM)w.child, MAKELPARAM(HTCAPTION, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), LoadCursor(NULL, IDC_APPSTARTING));
        EXPECT_EQ(SendMessage(w.child, WM_MOUSEACTIVATE, (WPARAM)hwndFrame, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
                  MA_NOACTIVATE);
        EXPECT_NE(SendMessage(w.child, WM_MOUSEACTIVATE, (WPARAM)hwndFrame, MAKELPARAM(HTCAPTION, WM_LBUTTONDOWN)),
                  MA_NOACTIVATE);
        SendMessage(w.child, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        EXPECT_FALSE(IsZoomed(w.child));
        Calls.clear();
        SendMessage(w.canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        EXPECT_TRUE(Calls.empty()) << "input to a busy image reaches no tool";
        SendMessage(w.child, WM_CLOSE, 0, 0);
        EXPECT_TRUE(IsWindow(w.child));
        EXPECT_EQ(AnyImageWindowBusy(NULL), 1);
        // Keys typed into the window go to the task's thread.
        w.r->taskThreadId = task.threadId;
        SendMessage(w.child, WM_KEYDOWN, VK_ESCAPE, 0);
        w.r->taskThreadId = 0;
        task.ExpectKey(VK_ESCAPE);
    }
    EXPECT_FALSE(IsImageBusy(w.r));
    EXPECT_EQ(AnyImageWindowBusy(NULL), 0);
    Calls.clear();
    SendMessage(w.canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(Calls, std::vector<std::string>{"object"});
    UiToolState.currentTool = 2120;
}

// A task that has been started but has not yet taken the mutex is about to
// use the record: the window must stay.
TEST(ImageWindow, WindowWithAStartedTaskStaysOpen)
{
    Window w(120, 90);
    ASSERT_TRUE(w.r);
    w.r->taskThread = GetCurrentThread();
    EXPECT_EQ(SendMessage(w.canvas, WM_QUERYENDSESSION, 0, 0), 0);
    SendMessage(w.child, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(w.child));
    w.r->taskThread = NULL;
    SendMessage(w.child, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(IsWindow(w.child));
}

TEST(ImageWindow, PhantomWindowsAreHiddenAndNotImageWindows)
{
    Window w(120, 90);
    int before = EnumImageWindows(nullptr, 0, 1);
    HWND phantom = CreatePhantomWindow(hwndFrame);
    ASSERT_NE(phantom, nullptr);
    IMAGEWINSTRUCT *r = RecordOf(phantom);
    ASSERT_NE(r, nullptr);
    HWND canvas = (HWND)GetWindowLongPtr(phantom, 4);
    EXPECT_EQ(RecordOf(canvas), r);
    EXPECT_EQ(r->canvas, canvas);
    EXPECT_TRUE(r->stateFlags & STATE_PHANTOM);
    EXPECT_NE(r->progress, nullptr);
    EXPECT_NE(r->busyMutex, nullptr);
    EXPECT_FALSE(IsWindowVisible(phantom));
    EXPECT_FALSE(IsWindowEnabled(phantom));
    EXPECT_EQ(EnumImageWindows(nullptr, 0, 1), before);
    {
        Holder task(r->busyMutex);
        EXPECT_EQ(AnyImageWindowBusy(NULL), 0) << "a phantom's work keeps no image window busy";
    }
    DestroyWindow(phantom);
    EXPECT_FALSE(IsWindow(canvas));
}

TEST(ImageWindow, AnyImageWindowBusyLeavesOutTheQueuesOwnImage)
{
    Window a(100, 80), b(100, 80);
    ASSERT_TRUE(a.r && b.r);
    EXPECT_EQ(AnyImageWindowBusy(NULL), 0);
    Holder task(b.r->busyMutex);
    EXPECT_EQ(AnyImageWindowBusy(NULL), 1);
    EXPECT_EQ(AnyImageWindowBusy(b.r), 1) << "without a queue its own image counts";
    QUEUESTRUCT queue = {};
    b.r->queue = &queue;
    EXPECT_EQ(AnyImageWindowBusy(b.r), 0);
    EXPECT_EQ(AnyImageWindowBusy(a.r), 1);
    b.r->queue = NULL;
}

namespace {

std::string PaneText;  // status pane 1
int DialogAnswer = 2, DialogCommand = 0;
const char *DialogName = "";

std::vector<Sent> CommandsTo(HWND window)
{
    std::vector<Sent> out;
    for (const Sent &s : ObjectMessages)
        if (s.window == window && s.message == WM_COMMAND)
            out.push_back(s);
    return out;
}

bool Saw(HWND window, WPARAM command)
{
    for (const Sent &s : CommandsTo(window))
        if (s.wParam == command)
            return true;
    return false;
}

}  // namespace

static int FakeStatusPane(HWND, int pane, const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (pane == 1)
        PaneText = text;
    return 1;
}

static int FakeObjectFileDialog(char *fileName, int command)
{
    DialogCommand = command;
    if (DialogAnswer == 1)
        snprintf(fileName, MAX_PATH, "%s", DialogName);
    return DialogAnswer;
}

namespace {

// The message box as it was shown, read on its own thread by a timer
// inside its modal loop, which then presses the button asked for.
struct BoxSeen {
    std::string title, text;
    bool yesNoCancel = false;
};
BoxSeen Box;
int BoxButton = IDCANCEL;

void CALLBACK AnswerBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = NULL;
    for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h && !box; h = GetWindow(h, GW_HWNDNEXT)) {
        char cls[32];
        if (GetClassName(h, cls, sizeof cls) && strcmp(cls, "#32770") == 0 && IsWindowVisible(h))
            box = h;
    }
    if (!box)
        return;
    KillTimer(NULL, timer);
    char buffer[512];
    GetWindowText(box, buffer, sizeof buffer);
    Box.title = buffer;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[32];
        GetClassName(c, cls, sizeof cls);
        if (strcasecmp(cls, "STATIC") == 0 && GetWindowText(c, buffer, sizeof buffer) > 0)
            Box.text = buffer;
    }
    Box.yesNoCancel = GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO) && GetDlgItem(box, IDCANCEL);
    PostMessage(box, WM_COMMAND, MAKEWPARAM(BoxButton, BN_CLICKED), (LPARAM)GetDlgItem(box, BoxButton));
}

}  // namespace

// Closing a window whose objects changed since they were saved asks first;
// the window goes or stays by the answer and by how the save went.
TEST(ImageWindow, UnsavedObjectsAreOfferedForSavingOnClose)
{
    struct Case {
        const char *what;
        bool objects, modified, warn;
        const char *fileName;  // the document's objects file
        int button;            // 0: no box is expected
        int dialog;            // the objects file dialog's answer
        LRESULT save;          // the object layer's answer to the save
        bool closes;
        const char *savedAs;   // the document's file name after the save, or null for no save
    } cases[] = {
        {"not modified", true, false, true, "", 0, 2, 0, true, nullptr},
        {"no objects", false, true, true, "", 0, 2, 0, true, nullptr},
        {"warning off", true, true, false, "", 0, 2, 0, true, nullptr},
        {"cancel", true, true, true, "kept.zob", IDCANCEL, 2, 0, false, nullptr},
        {"no", true, true, true, "kept.zob", IDNO, 2, 0, true, nullptr},
        {"yes, named", true, true, true, "kept.zob", IDYES, 2, 0, true, "kept.zob"},
        {"yes, save fails", true, true, true, "kept.zob", IDYES, 2, 1, false, "kept.zob"},
        {"yes, unnamed, dialog cancelled", true, true, true, "", IDYES, 2, 0, false, nullptr},
        {"yes, unnamed, named in the dialog", true, true, true, "", IDYES, 1, 0, true, "chosen.zob"},
    };
    int savedWarnings = WarningFlags;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Window w(120, 90);
        ASSERT_TRUE(w.r && w.r->objDoc);
        OBJDOCSTRUCT *doc = w.r->objDoc;
        if (c.objects)
            doc->objects.head = doc->objects.tail = NewObject();
        snprintf(doc->fileName, sizeof doc->fileName, "%s", c.fileName);
        if (c.modified)
            w.r->stateFlags |= STATE_OBJMODIFIED;
        WarningFlags = c.warn ? savedWarnings | WARN_UNSAVEDOBJS : savedWarnings & ~WARN_UNSAVEDOBJS;
        Box = BoxSeen();
        BoxButton = c.button;
        DialogAnswer = c.dialog;
        DialogName = "chosen.zob";
        DialogCommand = 0;
        SaveAnswer = c.save;
        ObjectMessages.clear();
        SavedName.clear();
        UINT_PTR timer = SetTimer(NULL, 0, 10, AnswerBox);
        SendMessage(w.child, WM_CLOSE, 0, 0);
        KillTimer(NULL, timer);
        Pump();
        EXPECT_EQ(!IsWindow(w.child), c.closes);
        if (c.button) {
            EXPECT_EQ(Box.title, c.fileName[0] ? c.fileName : "(untitled)");
            EXPECT_EQ(Box.text, "Objects Have Changed Since Last Save\nSave Objects Now?");
            EXPECT_TRUE(Box.yesNoCancel);
        } else {
            EXPECT_EQ(Box.title, "") << "no box";
        }
        EXPECT_EQ(DialogCommand, c.button == IDYES && !c.fileName[0] ? IDM_FILE_SAVEOBJSAS : 0);
        EXPECT_EQ(Saw(w.canvas, IDM_FILE_SAVEOBJS), c.savedAs != nullptr);
        if (c.savedAs) {
            EXPECT_EQ(SavedName, c.savedAs);
        }
    }
    WarningFlags = savedWarnings;
    SaveAnswer = 0;
}

namespace {

// The View > Select item of the current zoom, as the menu shows it.
std::string SelectedZoomItem()
{
    HMENU select = GetSubMenu(GetSubMenu(GetMenu(hwndFrame), 2), 2);
    char text[32] = "";
    GetMenuString(select, IDM_VIEW_SELECT + ZoomIndex, text, sizeof text, MF_BYCOMMAND);
    return text;
}

void Activate(HWND child)
{
    SendMessage(hwndMDIClient, WM_MDIACTIVATE, (WPARAM)child, 0);
    Pump();
}

}  // namespace

// Activation hands the zoom menu, the active flag, the view cache (by
// CACHE=) and the status text to the window; deactivation takes them back.
TEST(ImageWindow, ActivationMovesZoomMenuCacheAndStatusToTheWindow)
{
    HMENU menu = LoadMenu(GetModuleHandle(NULL), "DRAWMENU");
    ASSERT_NE(menu, nullptr);
    SetMenu(hwndFrame, menu);
    ViewCacheThreshold = 0;
    Window a(640, 480), b(200, 150);
    ASSERT_TRUE(a.r && b.r && a.r->progress && b.r->progress);
    POINT centre = {0, 0};
    ZoomImageWindow(a.canvas, IDM_VIEW_1TO1, -1, &centre);
    ZoomImageWindow(a.canvas, IDM_VIEW_ZOOMIN, -1, &centre);
    ASSERT_EQ(a.r->zoomX, (DWORD)MAKELONG(2, 1));
    snprintf(a.r->progress->text, sizeof a.r->progress->text, "Rendering 50%%...");
    b.r->progress->text[0] = 0;
    struct Case {
        int cacheMode;
        bool deactivatedKeepsCache, activatedHasCache;
    } cases[] = {
        {CACHE_TOP, false, true},
        {CACHE_ALL, true, true},
        {CACHE_NONE, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "CACHE= " << c.cacheMode);
        ViewCacheMode = c.cacheMode;
        Activate(a.child);
        Activate(b.child);
        EXPECT_EQ(a.r->viewCache != nullptr, c.deactivatedKeepsCache);
        ObjectMessages.clear();
        Activate(a.child);
        EXPECT_TRUE(a.r->stateFlags & STATE_ACTIVE);
        EXPECT_FALSE(b.r->stateFlags & STATE_ACTIVE);
        EXPECT_EQ(a.r->viewCache != nullptr, c.activatedHasCache);
        EXPECT_EQ(b.r->viewCache != nullptr, c.deactivatedKeepsCache);
        EXPECT_EQ(ZoomList[ZoomIndex], a.r->zoomX);
        EXPECT_EQ(SelectedZoomItem(), "2:1");
        EXPECT_EQ(PaneText, "Rendering 50%...");  // the kept text, as it stands
        EXPECT_TRUE(Saw(b.canvas, 6186)) << "the object layer lets go of the old window";
        EXPECT_TRUE(Saw(a.canvas, 6187)) << "and takes the new one";
        EXPECT_EQ(GetFocus(), a.child);
        Activate(b.child);
        EXPECT_FALSE(a.r->stateFlags & STATE_ACTIVE);
        EXPECT_TRUE(b.r->stateFlags & STATE_ACTIVE);
        EXPECT_EQ(a.r->viewCache != nullptr, c.deactivatedKeepsCache);
        EXPECT_EQ(ZoomList[ZoomIndex], b.r->zoomX);
        EXPECT_EQ(SelectedZoomItem(), "PAGE");
        EXPECT_EQ(PaneText, "");
    }
    // A click on the caption of the window behind activates it the same way.
    RECT wr;
    GetWindowRect(a.child, &wr);
    POINT caption = {wr.left + 40, wr.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2};
    UserMouseInput(WM_MOUSEMOVE, caption.x, caption.y);
    UserMouseInput(WM_LBUTTONDOWN, caption.x, caption.y);
    UserMouseInput(WM_LBUTTONUP, caption.x, caption.y);
    Pump();
    EXPECT_EQ((HWND)SendMessage(hwndMDIClient, WM_MDIGETACTIVE, 0, 0), a.child);
    EXPECT_TRUE(a.r->stateFlags & STATE_ACTIVE);
    EXPECT_FALSE(b.r->stateFlags & STATE_ACTIVE);
    EXPECT_EQ(SelectedZoomItem(), "2:1");
    EXPECT_EQ(PaneText, "Rendering 50%...");
}

// Tab and numeric 5 press the left button where the cursor is, once
// however long the key is held, with Shift and Ctrl as the mouse flags.
TEST(ImageWindow, TabAndKeypadFivePressTheLeftButton)
{
    Window w(200, 150);
    ASSERT_TRUE(w.r);
    UiToolState.currentTool = 2106;  // the object layer sees what the tool gets
    SetFocus(w.child);
    POINT at = OnScreen(w.canvas, 40, 30);
    SetCursorPos(at.x, at.y);
    Pump();
    const LPARAM here = MAKELPARAM(40, 30);
    struct Case {
        UINT key, modifier;
        bool typing;
        std::vector<std::pair<UINT, WPARAM>> seen;  // the buttons and the key as the tool sees them
    } cases[] = {
        // The repeat presses nothing: it goes on to the tool as a key.
        {VK_TAB, 0, false, {{WM_LBUTTONDOWN, 0}, {WM_KEYDOWN, VK_TAB}, {WM_LBUTTONUP, 0}}},
        {VK_NUMPAD5, VK_SHIFT, false, {{WM_LBUTTONDOWN, MK_SHIFT}, {WM_KEYDOWN, VK_NUMPAD5}, {WM_LBUTTONUP, 0}}},
        {VK_TAB, VK_CONTROL, false, {{WM_LBUTTONDOWN, MK_CONTROL}, {WM_KEYDOWN, VK_TAB}, {WM_LBUTTONUP, 0}}},
        {VK_TAB, 0, true, {{WM_KEYDOWN, VK_TAB}, {WM_KEYDOWN, VK_TAB}, {WM_KEYUP, VK_TAB}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " with " << c.modifier);
        TextTypingActive = c.typing;
        if (c.modifier)
            UserKeyInput(c.modifier, true, 0, false);
        Pump();
        ObjectMessages.clear();
        UserKeyInput(c.key, true, 0, false);
        UserKeyInput(c.key, true, 0, false);  // held
        Pump();
        UserKeyInput(c.key, false, 0, false);
        Pump();
        if (c.modifier)
            UserKeyInput(c.modifier, false, 0, false);
        Pump();
        std::vector<std::pair<UINT, WPARAM>> seen;
        for (const Sent &s : ObjectMessages) {
            bool button = s.message == WM_LBUTTONDOWN || s.message == WM_LBUTTONUP;
            bool key = (s.message == WM_KEYDOWN || s.message == WM_KEYUP) && s.wParam == c.key;
            if (button) {
                EXPECT_EQ(s.lParam, here);
            }
            if (button || key)
                seen.push_back({s.message, s.wParam});
        }
        EXPECT_EQ(seen, c.seen);
    }
    TextTypingActive = 0;
    UiToolState.currentTool = 2120;
}

// The cursor for the tool under it on the canvas, the arrow beside the
// canvas, the wait cursor anywhere in a busy image's window; a change of
// Shift, Ctrl or Alt alone (keys only) touches only the cursor over the
// canvas of an image that is free.
TEST(ImageWindow, ImageCursorFollowsToolPositionAndBusyImage)
{
    Window w(120, 90);
    ASSERT_TRUE(w.r && w.r->busyMutex);
    w.Client(300, 220);
    SetFocus(w.child);
    Pump();
    POINT canvas = OnScreen(w.canvas, 60, 45), beside = {5, 5}, outside = {-20, -20};
    ClientToScreen(w.child, &beside);
    ClientToScreen(w.child, &outside);
    HCURSOR cross = LoadCursor(NULL, IDC_CROSS), hand = LoadCursor(NULL, IDC_HAND),
            arrow = LoadCursor(NULL, IDC_ARROW), wait = LoadCursor(NULL, IDC_WAIT),
            before = LoadCursor(NULL, IDC_IBEAM);
    struct Case {
        const char *what;
        LONG tool;
        bool busy;
        POINT at;
        int keysOnly;
        HCURSOR expected;
    } cases[] = {
        {"object tool on the canvas", 2106, false, canvas, 0, cross},
        {"keys only on the canvas", 2106, false, canvas, 1, cross},
        {"fill tool on the canvas", 2105, false, canvas, 1, hand},
        {"tone mask on the canvas", 2117, false, canvas, 0, hand},
        {"beside the canvas", 2106, false, beside, 0, arrow},
        {"keys only beside the canvas", 2106, false, beside, 1, before},
        {"busy on the canvas", 2106, true, canvas, 0, wait},
        {"busy beside the canvas", 2106, true, beside, 0, wait},
        {"busy outside the window", 2106, true, outside, 0, before},
        {"busy, keys only", 2106, true, canvas, 1, before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiToolState.currentTool = c.tool;
        std::unique_ptr<Holder> task(c.busy ? new Holder(w.r->busyMutex) : nullptr);
        SetCursorPos(c.at.x, c.at.y);
        Pump();
        SetCursor(before);
        UpdateImageCursor(w.r, c.keysOnly);
        EXPECT_EQ(GetCursor(), c.expected);
    }
    // Nothing while another image window has the focus.
    Window other(60, 40);
    ASSERT_EQ(GetFocus(), other.child);
    UiToolState.currentTool = 2106;
    SetCursorPos(canvas.x, canvas.y);
    Pump();
    SetCursor(before);
    UpdateImageCursor(w.r, 0);
    EXPECT_EQ(GetCursor(), before);
    UiToolState.currentTool = 2120;
}

namespace {

HMENU CaptionMenu;  // what the toolbox's caption bar was given

LRESULT CALLBACK CaptionBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == 1229)
        CaptionMenu = (HMENU)lParam;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

// The drawing menu goes back on the frame with the image windows listed in
// its window menu; in full screen the toolbox's caption bar gets it too.
TEST(ImageWindow, SetImageMenuInstallsTheDrawingMenu)
{
    Window w(100, 80);
    ASSERT_TRUE(w.child);
    hDrawMenu = LoadMenu(GetModuleHandle(NULL), "DRAWMENU");
    ASSERT_NE(hDrawMenu, nullptr);
    HMENU other = CreateMenu();
    SetMenu(hwndFrame, other);
    WNDCLASS wc = {};
    wc.lpfnWndProc = CaptionBarProc;
    wc.lpszClassName = "TestCaptionBar";
    ASSERT_TRUE(RegisterClass(&wc));
    hwndToolbox = CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 50, 50, hwndFrame, NULL, NULL, NULL);
    CreateWindowEx(0, "TestCaptionBar", "", WS_CHILD, 0, 0, 50, 13, hwndToolbox, (HMENU)2199, NULL, NULL);
    for (int full : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "full screen " << full);
        FullScreenView = full;
        CaptionMenu = NULL;
        SetMenu(hwndFrame, other);
        SetImageMenu(1);
        EXPECT_EQ(GetMenu(hwndFrame), hDrawMenu);
        char title[128], item[160] = "";
        GetWindowText(w.child, title, sizeof title);
        GetMenuString(GetSubMenu(hDrawMenu, 6), IDM_FIRSTCHILD, item, sizeof item, MF_BYCOMMAND);
        EXPECT_NE(strstr(item, title), nullptr) << item;
        EXPECT_EQ(CaptionMenu, full ? hDrawMenu : NULL);
    }
    FullScreenView = 0;
    DestroyWindow(hwndToolbox);
    hwndToolbox = NULL;
}

// A band under 10 canvas pixels across or down asks for one step: in, or
// out with Shift; past either end of the list it asks for nothing.
TEST(ImageWindow, SmallBandZoomsOneStep)
{
    Window w(640, 480);
    ASSERT_TRUE(w.r);
    POINT centre = {0, 0};
    ZoomImageWindow(w.canvas, IDM_VIEW_1TO1, -1, &centre);
    const int one = ZoomIndex, last = ZoomCount - 1;
    ASSERT_GT(one, 0);
    ASSERT_LT(one, last);
    struct Case {
        int index;
        LONG width, height;
        bool shift;
        int expected;
    } cases[] = {
        {one, 9, 50, false, one - 1},
        {one, 50, 9, true, one + 1},
        {one, 0, 0, false, one - 1},
        {0, 5, 5, false, -1},
        {last, 5, 5, true, -1},
        {0, 5, 5, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << ", " << c.width << " x " << c.height
                                        << (c.shift ? " with Shift" : ""));
        ZoomIndex = c.index;
        UserKeyInput(VK_SHIFT, c.shift, 0, false);
        Pump();
        RECT band = {20, 20, 20 + c.width, 20 + c.height};
        EXPECT_EQ(ZoomToRect(w.canvas, &band), c.expected);
    }
    UserKeyInput(VK_SHIFT, false, 0, false);
    Pump();
    RECT band = {0, 0, 5, 5};
    EXPECT_EQ(ZoomToRect(NULL, &band), -1);

    // Dragged with the zoom tool, with Shift: one step out about the band.
    ZoomIndex = one;  // the image is still at 1:1
    UiToolState.currentTool = 2103;
    POINT a = OnScreen(w.canvas, 30, 30);
    UserKeyInput(VK_SHIFT, true, 0, false);
    UserMouseInput(WM_MOUSEMOVE, a.x, a.y);
    UserMouseInput(WM_LBUTTONDOWN, a.x, a.y);
    Pump();
    UserMouseInput(WM_MOUSEMOVE, a.x + 1, a.y + 1);  // the band starts here
    UserMouseInput(WM_MOUSEMOVE, a.x + 6, a.y + 4);
    Pump();
    UserMouseInput(WM_LBUTTONUP, a.x + 6, a.y + 4);
    Pump();
    UserKeyInput(VK_SHIFT, false, 0, false);
    Pump();
    EXPECT_EQ(ZoomIndex, one + 1);
    EXPECT_EQ(w.r->zoomX, ZoomList[one + 1]);
    UiToolState.currentTool = 2120;
}

namespace {

// The recording tools above take the place of the program's own for every
// test of this program.
const bool RoutesRecorded = [] {
    ImageRoutes.objectMessage = FakeObjectMessage;
    ImageRoutes.eyedropper = FakeEyedropper;
    ImageRoutes.fillTool = FakeFillTool;
    ImageRoutes.guideMouse = FakeGuideMouse;
    ImageRoutes.toolCursor = FakeToolCursor;
    ImageRoutes.statusPane = FakeStatusPane;
    ImageRoutes.objectFileDialog = FakeObjectFileDialog;
    return true;
}();

}  // namespace
