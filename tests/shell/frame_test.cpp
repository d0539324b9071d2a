// The frame's services in process: the maximised height, dialog placement,
// the saved frame rectangle, and close-all with a window that refuses.
#include "shell/shell.h"
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "shell/shellsvc.h"

#include <gtest/gtest.h>

#include <vector>

LRESULT CALLBACK ImageChildWndProc(HWND, UINT, WPARAM, LPARAM);

namespace {

HWND TestFrame()
{
    static HWND frame;
    if (frame)
        return frame;
    // The frame's thread has its tool state, as the program's does.
    static TOOLSTATESTRUCT tools = MakeBuiltinToolState();
    tlsToolState = &tools;
    EXPECT_TRUE(InitDisplay());
    WNDCLASS wc = {};
    wc.lpfnWndProc = FrameWndProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = "FRAMECLASS";
    EXPECT_TRUE(RegisterClass(&wc));
    frame = CreateWindowEx(0, "FRAMECLASS", "Frame Test", WS_OVERLAPPEDWINDOW, 10, 10, 600, 400, NULL, NULL,
                           NULL, NULL);
    hwndFrame = frame;
    return frame;
}

TEST(Frame, MaximisedHeightCoversTheFrameBorderAndTheExtraHeight)
{
    HWND frame = TestFrame();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(hwndMDIClient);
    int f = GetSystemMetrics(SM_CYFRAME);
    int h = DisplayInfo->screenHeight;
    for (int extra : {0, 40}) {
        ExtraFrameHeight = extra;
        MINMAXINFO mm = {};
        mm.ptMaxSize.x = 1234;
        SendMessage(frame, WM_GETMINMAXINFO, 0, (LPARAM)&mm);
        EXPECT_EQ(mm.ptMaxSize.y, h + 2 * f + extra);
        EXPECT_EQ(mm.ptMaxTrackSize.y, h + 2 * f + extra);
        EXPECT_EQ(mm.ptMaxPosition.y, -f - extra);
        EXPECT_EQ(mm.ptMaxSize.x, 1234);  // widths left alone
    }
    ExtraFrameHeight = 0;
}

TEST(Frame, DialogsOffTheScreenAreCentredAndTheRectangleRewritten)
{
    HWND w = CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, NULL, NULL, NULL, NULL);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    int c = GetSystemMetrics(SM_CYCAPTION);
    RECT fits = {50, 60, 250, 160};
    PlaceDialogOnScreen(w, &fits);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 60);
    RECT cases[] = {{50, 60, 50, 160}, {sw - 2 * c, 60, sw - 2 * c + 200, 160}, {10, sh - c, 210, sh - c + 100}};
    for (RECT rect : cases) {
        PlaceDialogOnScreen(w, &rect);
        GetWindowRect(w, &r);
        EXPECT_EQ(r.left, (sw - 200) / 2);
        EXPECT_EQ(r.top, (sh - 100) / 2);
        EXPECT_EQ(rect.left, r.left);
        EXPECT_EQ(rect.right - rect.left, 200);
    }
    DestroyWindow(w);
}

TEST(Frame, SavedFrameRectangleIsUsedOnlyWhenItFitsTheScreen)
{
    TestFrame();
    int sw = DisplayInfo->screenWidth, sh = DisplayInfo->screenHeight;
    struct { int saved[4]; bool used; } cases[] = {
        {{-1, -1, -1, -1}, false},
        {{10, 20, 410, 320}, true},
        {{10, 20, sw + 1, 320}, false},
        {{0, 0, sw, sh}, true},
        {{100, 100, 100, 300}, false},
    };
    for (const auto &c : cases) {
        int frame[4] = {1, 2, 3, 4};
        RestoreFrameRect(c.saved, frame);
        if (c.used) {
            EXPECT_EQ(frame[0], c.saved[0]);
            EXPECT_EQ(frame[2], c.saved[2] - c.saved[0]);
            EXPECT_EQ(frame[3], c.saved[3] - c.saved[1]);
        } else {
            EXPECT_EQ(frame[0], 1);
            EXPECT_EQ(frame[3], 4);
        }
    }
}

// A canvas that refuses to close when its window long 8 says so.
LRESULT CALLBACK TestCanvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_QUERYENDSESSION)
        return GetWindowLongPtr(hwnd, 8) ? 0 : 1;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST(Frame, CloseAllStopsAtTheFirstRefusalAndKeepsTheFrame)
{
    TestFrame();
    WNDCLASS wc = {};
    wc.lpfnWndProc = TestCanvasProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = "TESTCANVAS";
    RegisterClass(&wc);
    std::vector<HWND> windows;
    for (int i = 0; i < 3; i++) {
        MDICREATESTRUCT mcs = {};
        mcs.szClass = "CHILDCLASS";
        mcs.szTitle = "image";
        mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
        mcs.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        HWND child = (HWND)SendMessage(hwndMDIClient, WM_MDICREATE, 0, (LPARAM)&mcs);
        ASSERT_TRUE(child);
        HWND canvas = CreateWindowEx(0, "TESTCANVAS", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, child, NULL, NULL, NULL);
        SetWindowLongPtr(canvas, 8, i == 1);  // the second has unsaved objects and the answer is Cancel
        SetWindowLongPtr(child, 4, (LONG_PTR)canvas);
        windows.push_back(child);
    }
    // Enumeration runs in z-order, the newest first: put the refusing
    // window second from the top.
    SendMessage(hwndFrame, WM_CLOSE, 0, 0);
    int left = 0;
    for (HWND w : windows)
        left += IsWindow(w) ? 1 : 0;
    EXPECT_EQ(left, 2);
    EXPECT_TRUE(IsWindow(windows[1]));
    EXPECT_TRUE(IsWindow(hwndFrame));
    // A canvas is never destroyed on its own: each kept window has its own.
    for (HWND w : windows) {
        if (IsWindow(w)) {
            EXPECT_TRUE(IsWindow((HWND)GetWindowLongPtr(w, 4)));
        }
    }
    for (HWND w : windows)
        if (IsWindow(w))
            SendMessage(hwndMDIClient, WM_MDIDESTROY, (WPARAM)w, 0);
}

} // namespace

// The help file is opened at its contents by the frame's message, under
// the path the settings give it.
TEST(Frame, HelpContentsOpensTheProgramsHelpFile)
{
    TestFrame();
    snprintf(HelpFile, sizeof HelpFile, "%s", "/opt/pellora/ZW.HLP");
    ShellClearRecords();
    SendMessage(hwndFrame, UM_HELPCONTENTS, 0, 0);
    std::vector<HelpRequest> asked = ShellHelpRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].command, (UINT)HELP_CONTENTS);
    EXPECT_EQ(asked[0].file, "/opt/pellora/ZW.HLP");
}
