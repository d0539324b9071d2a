// Image windows in process under a frame of their own: the canvas layout,
// scrolling by bar, key and tool, the zoom tool, input routed by the
// current tool, the busy image's rules and phantom windows.
#include "display/display.h"
#include "display/routelater.h"
#include "driver/driver.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TOOLSTATESTRUCT UiToolState;
std::string Folder;

struct ImageWindowWorld : ::testing::Environment {
    void SetUp() override
    {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/imagewin-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        Folder = name.data();
        setenv("TMPDIR", Folder.c_str(), 1);
        InitializeCriticalSection(&ImageLock);
        ASSERT_TRUE(InitDisplay());
        ASSERT_GT(InitVIMemory(), 0u);
        ASSERT_EQ(OpenSpillFile(), 0);
        UiToolState = MakeBuiltinToolState();
        tlsToolState = &UiToolState;
        WNDCLASS wc = {};
        wc.lpfnWndProc = FrameWndProc;
        wc.cbWndExtra = 16;
        wc.lpszClassName = "FRAMECLASS";
        ASSERT_TRUE(RegisterClass(&wc));
        hwndFrame = CreateWindowEx(0, "FRAMECLASS", "Image Window Test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                   900, 700, NULL, NULL, NULL, NULL);
        ASSERT_TRUE(hwndFrame && hwndMDIClient);
    }
    void TearDown() override
    {
        CloseSpillFile();
        std::string cleanup = "rm -rf '" + Folder + "'";
        if (system(cleanup.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << Folder;
    }
};

::testing::Environment *const world = ::testing::AddGlobalTestEnvironment(new ImageWindowWorld);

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
