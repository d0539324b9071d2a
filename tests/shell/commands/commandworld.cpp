#include "commandworld.h"
#include "display/display.h"
#include "driver/driver.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

TOOLSTATESTRUCT UiToolState;
std::string WorldFolder;
static HWND DebugMonitor, DebugListBox;

static LRESULT CALLBACK DebugMonitorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_USER + 4096)
        return 0;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

struct CommandWorld : ::testing::Environment {
    void SetUp() override
    {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/commands-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        WorldFolder = name.data();
        setenv("TMPDIR", WorldFolder.c_str(), 1);
        InitializeCriticalSection(&ImageLock);
        ASSERT_TRUE(InitDisplay());
        ASSERT_GT(InitVIMemory(), 0u);
        ASSERT_EQ(OpenSpillFile(), 0);
        UiToolState = MakeBuiltinToolState();
        tlsToolState = &UiToolState;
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
        WNDCLASS wc = {};
        wc.lpfnWndProc = FrameWndProc;
        wc.cbWndExtra = 16;
        wc.lpszClassName = "FRAMECLASS";
        ASSERT_TRUE(RegisterClass(&wc));
        hwndFrame = CreateWindowEx(0, "FRAMECLASS", "Command Test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700,
                                   NULL, NULL, NULL, NULL);
        ASSERT_TRUE(hwndFrame && hwndMDIClient);
        hAccelTable = LoadAccelerators(hInst, "XAJWIN_ACCELERATORS");
        ASSERT_TRUE(hAccelTable);
        FreshDrawMenu();
        SetForegroundWindow(hwndFrame);
        Pump();
        DebugConnect();
        TakeTraces();
    }
    void TearDown() override
    {
        CloseAllImages();
        DestroyWindow(DebugMonitor);
        CloseSpillFile();
        std::string cleanup = "rm -rf '" + WorldFolder + "'";
        if (system(cleanup.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << WorldFolder;
    }
};

::testing::Environment *const world = ::testing::AddGlobalTestEnvironment(new CommandWorld);

void Pump()
{
    MSG m;
    while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) {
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
    static int count;
    std::string path = WorldFolder + "/script" + std::to_string(++count);
    std::string done = path + ".done";
    std::ofstream script(path);
    for (const std::string &l : lines)
        script << l << "\n";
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
        WaitMessage();
        Pump();
    }
    KillTimer(NULL, timer);
    unsetenv("PELLORA_SCRIPT");
    ASSERT_EQ(stat(done.c_str(), &st), 0) << "the script did not finish";
    Pump();
}
