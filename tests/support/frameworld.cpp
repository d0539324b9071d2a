// The program as far as image windows need it: see frameworld.h.
#include "frameworld.h"

#include <stdlib.h>

#include <vector>

#include "display/display.h"
#include "imagestore/imagestore.h"

// Builds the surroundings that image windows need, and takes part of them down again. SetUp goes
// in order: TMPDIR is pointed at a new folder before the spill file is opened, and the tool state
// is in place before the frame is created. TearDown closes the spill file first and then removes
// the folder with all it holds.
TOOLSTATESTRUCT UiToolState;
std::string Folder;

void FrameWorld::SetUp()
{
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/" + name + "-XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    // mkdtemp writes the final name over the six X's, so it needs a writable buffer that ends in a
    // zero.
    folder.push_back(0);
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    Folder = folder.data();
    setenv("TMPDIR", Folder.c_str(), 1);
    if (sink)
        MessageBoxSink = sink;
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
    hwndFrame = CreateWindowEx(0, "FRAMECLASS", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700, NULL,
                               NULL, NULL, NULL);
    ASSERT_TRUE(hwndFrame && hwndMDIClient);
}

void FrameWorld::TearDown()
{
    // The frame outlives the tests; a status bar a test showed goes now.
    StatusWindowVisible = 0;
    ShowStatusBar();
    CloseSpillFile();
    std::string cleanup = "rm -rf '" + Folder + "'";
    if (system(cleanup.c_str()) != 0)
        ADD_FAILURE() << "could not remove " << Folder;
}
