/*
 * Sets up one frame window for the whole test program and gives the tests the means to open
 * images, pump messages, run input scripts and read traces. The environment registered here builds
 * the frame before the first test and takes it down after the last, so windows, menus and trace
 * lines outlast a single test. Trace lines gather in the list box of a debug window, and
 * TakeTraces empties it as it reads. RunScript writes a script file, starts it and calls Pump on
 * the same thread until the script has ended.
 */
#include "commandworld.h"
#include "support/frameworld.h"
#include "display/display.h"
#include "driver/driver.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

std::string WorldFolder;
static HWND DebugMonitor, DebugListBox;

static LRESULT CALLBACK DebugMonitorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_USER + 4096)
        return 0;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

struct CommandWorld : FrameWorld {
    CommandWorld() : FrameWorld("commands", "Command Test") {}
    void SetUp() override
    {
        FrameWorld::SetUp();
        // A fatal failure inside the base SetUp returns from that function alone, so it has to be
        // looked for here before its frame is used.
        if (::testing::Test::HasFatalFailure())
            return;
        WorldFolder = Folder;
        UndoPreference = 0;  // as start-up leaves it
        hInst = GetModuleHandle(NULL);
        WNDCLASS debug = {};
        debug.lpfnWndProc = DebugMonitorProc;
        debug.lpszClassName = "Zov Debug Class";
        ASSERT_TRUE(RegisterClass(&debug));
        DebugMonitor = CreateWindowEx(0, "Zov Debug Class", "Zov Debugging Window", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                      100, NULL, NULL, NULL, NULL);
        DebugListBox = CreateWindowEx(0, "LISTBOX", "", WS_CHILD, 0, 0, 100, 100, DebugMonitor, NULL, NULL, NULL);
        ASSERT_TRUE(DebugListBox);
        hAccelTable = LoadAccelerators(hInst, "XAJWIN_ACCELERATORS");
        ASSERT_TRUE(hAccelTable);
        FreshDrawMenu();
        SetForegroundWindow(hwndFrame);
        Pump();
        DebugConnect();
        // Drops the lines written during start-up, so that the first test begins with an empty
        // list.
        TakeTraces();
    }
    void TearDown() override
    {
        CloseAllImages();
        DestroyWindow(DebugMonitor);
        FrameWorld::TearDown();
    }
};

::testing::Environment *const world = ::testing::AddGlobalTestEnvironment(new CommandWorld);

void Pump()
{
    MSG m;
    while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) {
        // A key press taken as an accelerator has already become a command; dispatching it too
        // would deliver it twice.
        if (TranslateAccelerator(hwndFrame, hAccelTable, &m))
            continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

IMAGEWINSTRUCT *RecordOf(HWND window)
{
    return window ? (IMAGEWINSTRUCT *)GetWindowLongPtr(window, 0) : nullptr;
}

HWND NewImage(LONG width, LONG height)
{
    NEWIMAGESTRUCT n = MakeBuiltinToolState().newImage;
    n.width = width;
    n.height = height;
    HWND child = NewVImage(hwndFrame, &n, 1);
    Pump();
    return child;
}

void CloseAllImages()
{
    HWND child;
    // Destroying a child changes the list, so the first child is fetched anew until none is left.
    while ((child = GetWindow(hwndMDIClient, GW_CHILD)) != NULL) {
        SendMessage(hwndMDIClient, WM_MDIDESTROY, (WPARAM)child, 0);
        Pump();
    }
}

void FreshDrawMenu()
{
    HMENU old = hDrawMenu;
    hDrawMenu = LoadMenu(hInst, "DRAWMENU");
    ASSERT_TRUE(hDrawMenu);
    SetImageMenu(1);
    // The old menu goes last, once the new one is installed.
    if (old)
        DestroyMenu(old);
    Pump();
}

std::vector<std::string> TakeTraces()
{
    std::vector<std::string> lines;
    int n = (int)SendMessage(DebugListBox, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char text[512] = {};
        SendMessage(DebugListBox, LB_GETTEXT, i, (LPARAM)text);
        // "NNNN [MM:SS] text"
        const char *body = strstr(text, "] ");
        lines.push_back(body ? body + 2 : text);
    }
    SendMessage(DebugListBox, LB_RESETCONTENT, 0, 0);
    return lines;
}

void RunScript(const std::vector<std::string> &lines)
{
    // A new number for each run keeps the end mark of an earlier script from being taken for this
    // one's.
    static int count;
    std::string path = WorldFolder + "/script" + std::to_string(++count);
    std::string done = path + ".done";
    std::ofstream script(path);
    for (const std::string &l : lines)
        script << l << "\n";
    // The added last line names the file whose appearance tells the loop below that all lines
    // before it were run.
    script << "menu " << done << "\n";
    script.close();
    setenv("PELLORA_SCRIPT", path.c_str(), 1);
    ScriptStart();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // This thread waits for messages as the program's loop does; a timer
    // wakes it to look for the end of the script.
    UINT_PTR timer = SetTimer(NULL, 0, 100, NULL);
    struct stat st;
    while (stat(done.c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline) {
        // Blocks until a message arrives, so the deadline is also looked at only after a wake-up.
        WaitMessage();
        Pump();
    }
    KillTimer(NULL, timer);
    unsetenv("PELLORA_SCRIPT");
    ASSERT_EQ(stat(done.c_str(), &st), 0) << "the script did not finish";
    Pump();
}
