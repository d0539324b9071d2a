// Zoom tables, the fit to the initial view and the scrolling steps.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "shell/settings.h"
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct View : ::testing::Test {
    IMAGEWINSTRUCT r = {};
    std::vector<WORD> xt = std::vector<WORD>(2048), yt = std::vector<WORD>(2048);
    static void SetUpTestSuite() { InitializeCriticalSection(&ImageLock); }
    static void TearDownTestSuite() { DeleteCriticalSection(&ImageLock); }
    void Image(DWORD w, DWORD h)
    {
        r.width = w;
        r.height = h;
        r.pixelAspect = r.aspectBase = 100;
        r.xTable = xt.data();
        r.yTable = yt.data();
        r.xTableCapacity = (LONG)xt.size();
        r.yTableCapacity = (LONG)yt.size();
    }
    // A zoom n:d over a view of vw x vh with the scaled image at origin.
    void Zoom(DWORD ratio, LONG vw, LONG vh, LONG ox = 0, LONG oy = 0)
    {
        r.zoomX = r.zoomY = ratio;
        r.zoomFit = MAKELONG(7, 1000);  // not the fit
        r.viewRect = {0, 0, vw - 1, vh - 1};
        r.scrollOriginX = ox;
        r.scrollOriginY = oy;
        LONG n = LOWORD(ratio), d = HIWORD(ratio);
        r.scaledExtentX = ox + ((LONG)r.width * n + d / 2) / d - 1;
        r.scaledExtentY = oy + ((LONG)r.height * n + d / 2) / d - 1;
        BuildZoomTables(&r);
    }
};

}  // namespace

TEST_F(View, EachViewColumnShowsTheImagePixelOfItsRatio)
{
    struct Case {
        DWORD ratio;
        LONG column;
        WORD pixel;
    } cases[] = {
        {MAKELONG(1, 1), 5, 5},       {MAKELONG(2, 1), 5, 3},  {MAKELONG(2, 1), 4, 2},
        {MAKELONG(8, 1), 15, 2},      {MAKELONG(8, 1), 3, 0},  {MAKELONG(8, 1), 4, 1},
        {MAKELONG(1, 2), 5, 10},      {MAKELONG(1, 512), 1, 512},
    };
    Image(640, 640);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << LOWORD(c.ratio) << ":" << HIWORD(c.ratio) << " column " << c.column);
        Zoom(c.ratio, 200, 100);
        EXPECT_EQ(xt[c.column], c.pixel);
        EXPECT_EQ(yt[c.column], c.pixel);
    }
    // At 1:512 the 640 columns scale to one view column; with the image's
    // edge in view it shows the last column.
    Zoom(MAKELONG(1, 512), 1, 1);
    EXPECT_EQ(r.scaledExtentX, 0);
    EXPECT_EQ(xt[0], 639);
    EXPECT_EQ(yt[0], 639);
    EXPECT_EQ(r.xTableLength, 1);
    EXPECT_EQ(r.windowFlags & 0x100, 0x100u);
}

TEST_F(View, ScrolledTablesStartAtTheViewsFirstColumn)
{
    Image(100, 100);
    Zoom(MAKELONG(2, 1), 50, 50, -30, -10);  // scrolled right by 30, up by 10
    EXPECT_EQ(xt[0], 15);
    EXPECT_EQ(yt[0], 5);
    EXPECT_EQ(r.xTableFirst, 0);
}

TEST_F(View, FitToTheInitialViewKeepsTheAspect)
{
    LONG w = 400, h = 400;
    FitViewToAspect(800, 400, &w, &h, 1.0, 1.0, nullptr, nullptr);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 200);
    w = 400, h = 100;
    FitViewToAspect(800, 400, &w, &h, 1.0, 1.0, nullptr, nullptr);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    // Image aspect 2 against a square screen: the width is halved.
    w = 1000, h = 100;
    double sx = 0, sy = 0;
    FitViewToAspect(100, 100, &w, &h, 1.0, 2.0, &sx, &sy);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 100);
    EXPECT_DOUBLE_EQ(sx, 2.0);
    EXPECT_DOUBLE_EQ(sy, 1.0);
}

TEST_F(View, InitialViewSizeWithoutRoomStillDividesSafely)
{
    // No MDI client: no room at all; the view is kept at one pixel.
    Image(640, 480);
    GetInitialViewSize(&r, 1);
    EXPECT_EQ(r.fitViewWidth, 1);
    EXPECT_GE(r.fitViewHeight, 1);
    EXPECT_EQ(r.zoomX, r.zoomFit);
    EXPECT_EQ(r.zoomFit, (DWORD)MAKELONG(1, 640));
    EXPECT_EQ(r.viewRect.right, 0);
}

TEST(ZoomTables, GrowToAViewWiderThanTheScreen)
{
    // A window larger than the screen: the tables were made for the
    // screen and must grow to the view, not be written past.
    InitializeCriticalSection(&ImageLock);
    IMAGEWINSTRUCT r = {};
    r.width = r.height = 640;
    r.pixelAspect = r.aspectBase = 100;
    r.xTableCapacity = r.yTableCapacity = 16;
    r.xTable = (WORD *)MemCalloc(16, sizeof(WORD));
    r.yTable = (WORD *)MemCalloc(16, sizeof(WORD));
    r.zoomX = r.zoomY = MAKELONG(8, 1);
    r.zoomFit = MAKELONG(7, 1000);
    r.viewRect = {0, 0, 2999, 1999};
    r.scaledExtentX = r.scaledExtentY = 640 * 8 - 1;
    BuildZoomTables(&r);
    EXPECT_EQ(r.xTableCapacity, 3000);
    EXPECT_EQ(r.yTableCapacity, 2000);
    EXPECT_EQ(r.xTableLength, 3000);
    EXPECT_EQ(r.xTable[2999], 375);  // (2999 + 4) / 8
    EXPECT_EQ(r.yTable[1999], 250);           // (1999 + 4) / 8
    MemFree(r.xTable);
    MemFree(r.yTable);
    DeleteCriticalSection(&ImageLock);
}

TEST_F(View, FitZoomUsesTheFitViewSize)
{
    Image(300, 300);
    r.zoomFit = r.zoomX = MAKELONG(200, 300);
    r.fitViewWidth = r.fitViewHeight = 200;
    r.viewRect = {0, 0, 199, 199};
    r.scaledExtentX = r.scaledExtentY = 199;
    BuildZoomTables(&r);
    EXPECT_EQ(xt[1], 2);  // (300 * 1 + 100) / 200
    EXPECT_EQ(xt[199], 299);
    EXPECT_EQ(r.windowFlags & 0x100, 0u);  // 200:300 is not an integer zoom
}

TEST_F(View, ScrollStepsAndTheirClamps)
{
    Image(400, 400);
    Zoom(MAKELONG(1, 1), 100, 80);
    int saved = ScrollStep;
    ScrollStep = 8;
    EXPECT_EQ(ScrollAmount(&r, 0, SB_LINEDOWN, 0), 12);   // 100 / 8
    EXPECT_EQ(ScrollAmount(&r, 0, SB_PAGEDOWN, 0), 100);
    EXPECT_EQ(ScrollAmount(&r, 0, SB_LINEUP, 0), 0);      // already at the left
    EXPECT_EQ(ScrollAmount(&r, 1, SB_LINEDOWN, 0), 0);    // already at the bottom
    EXPECT_EQ(ScrollAmount(&r, 1, SB_LINEUP, 0), 10);     // 80 / 8 upward
    EXPECT_EQ(ScrollAmount(&r, 0, SB_THUMBPOSITION, 500), 300);  // up to the right edge
    EXPECT_EQ(ScrollAmount(&r, 0, SB_THUMBTRACK, 50), 0);
    r.scrollOriginX = -5;
    EXPECT_EQ(ScrollAmount(&r, 0, SB_PAGEUP, 0), -5);
    ScrollStep = 0;  // a step of 0 does not divide by zero
    EXPECT_EQ(ScrollAmount(&r, 0, SB_LINEDOWN, 0), 100);
    ScrollStep = saved;
}

TEST_F(View, TablesAreRebuiltUnderTheImageLock)
{
    Image(100, 100);
    Zoom(MAKELONG(1, 1), 50, 50);
    std::atomic<int> holding{0};
    std::atomic<int> released{0};
    std::thread task([&] {
        EnterCriticalSection(&ImageLock);
        holding = 1;
        Sleep(50);
        released = 1;
        LeaveCriticalSection(&ImageLock);
    });
    while (!holding)
        Sleep(1);
    r.zoomX = r.zoomY = MAKELONG(2, 1);
    BuildZoomTables(&r);
    EXPECT_EQ(released.load(), 1);  // waited for the reader to finish
    EXPECT_EQ(xt[3], 2);
    task.join();
}

TEST_F(View, PointsMapThroughTheTablesAndBeyondThem)
{
    Image(100, 100);
    Zoom(MAKELONG(2, 1), 50, 50, -20, 0);  // view column 0 shows image column 10
    POINT img, view;
    POINT p = {7, 7};
    EXPECT_EQ(ViewPointToImageEx(&r, &p, &img), 1);
    EXPECT_EQ(img.x, 14);  // (20 + 7 + 1) / 2
    EXPECT_EQ(img.x, xt[7]);
    // Back: the first view column that shows image column 14.
    EXPECT_EQ(ImagePointToView(&r, &img, &view), 1);
    EXPECT_EQ(view.x, 7);
    // Outside the view: extrapolated by the ratio, answered 0.
    POINT left = {2, 0};
    EXPECT_EQ(ImagePointToView(&r, &left, &view), 0);
    EXPECT_EQ(view.x, -20 + 4);
    POINT beyond = {60, 0};
    EXPECT_EQ(ViewPointToImageEx(&r, &beyond, &img), 0);
    EXPECT_EQ(img.x, (1 + 1 * (60 + 20)) / 2);
}

TEST_F(View, ZoomListTakesTheFitZoom)
{
    struct Case {
        DWORD width, height, fit;
        int count;       // entries after insertion and trimming
        int fitIndex;    // where the fit zoom stands
    } cases[] = {
        {640, 640, MAKELONG(1, 2), 6, 4},      // 1:2 replaces its equal; 1:4 .. 1:512 are too small
        {640, 640, MAKELONG(300, 640), 7, 5},  // inserted between 1:2 and 1:3
        {100, 100, MAKELONG(2, 1), 4, 2},      // 2:1 replaces its equal
        {4000, 4000, MAKELONG(1, 7), 12, 8},   // between 1:6 and 1:8; down to 1:16 (250 pixels)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " fit " << LOWORD(c.fit) << ":" << HIWORD(c.fit));
        Image(c.width, c.height);
        r.zoomFit = r.zoomX = c.fit;
        BuildZoomList(&r);
        EXPECT_EQ(ZoomCount, c.count);
        EXPECT_EQ(ZoomList[c.fitIndex], c.fit);
        int highest = 0;
        EXPECT_EQ(GetZoomIndex(&highest), c.fitIndex);
        EXPECT_EQ(highest, c.count - 1);
    }
    Image(640, 640);
    r.zoomFit = MAKELONG(1, 2);
    r.zoomX = MAKELONG(8, 1);
    BuildZoomList(&r);
    EXPECT_EQ(ZoomList[0], (DWORD)MAKELONG(8, 1));
    EXPECT_EQ(ZoomList[3], (DWORD)MAKELONG(1, 1));
    EXPECT_EQ(ZoomIndex, 0);
}
