// The status bar on a real frame: texts into the message pane and the
// window's kept copy, the progress pane's two modes and when it draws,
// and tasks on several images writing both at once.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <string>

namespace {

// Opens real image windows on the frame, drives the status bar through its calls, and checks both
// the pixels on the bar and the text and counters kept in each image's progress record. A Shown
// object sets up the bar and one image and takes both away again at the end of the test. Windows
// are drawn and torn down through messages, so the tests pump the queue at those points. The last
// test also starts worker tasks that write the bar while this thread writes and pumps.
void PumpFor(DWORD ms)
{
    DWORD start = GetTickCount();
    // The queue is emptied at least once, even for 0 ms, and the unsigned difference stays right
    // when the tick count wraps.
    do {
        MSG m;
        while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        Sleep(1);
    } while (GetTickCount() - start < ms);
}

struct Shown {
    HWND child = nullptr;
    IMAGEWINSTRUCT *r = nullptr;
    HWND bar = nullptr;
    explicit Shown(LONG size = 64)
    {
        // The flag only states the wish; ShowStatusBar acts on it. Both must come before
        // GetDlgItem, which finds no bar 2020 while it is hidden.
        StatusWindowVisible = 1;
        ShowStatusBar();
        bar = GetDlgItem(hwndFrame, 2020);
        NEWIMAGESTRUCT n = MakeBuiltinToolState().newImage;
        n.width = n.height = size;
        child = NewVImage(hwndFrame, &n, 1);
        // Stays null when the window could not be made, which is why tests assert s.r before using
        // it.
        r = child ? (IMAGEWINSTRUCT *)GetWindowLongPtr(child, 0) : nullptr;
        PumpFor(1);
    }
    ~Shown()
    {
        if (child && IsWindow(child))
            SendMessage(hwndMDIClient, WM_MDIDESTROY, (WPARAM)child, 0);
        StatusWindowVisible = 0;  // the bar goes with the test
        ShowStatusBar();
        PumpFor(1);
    }
    COLORREF Pixel(int x, int y)
    {
        HDC dc = GetDC(bar);
        COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(bar, dc);
        return c;
    }
    // Whether any pixel of the message pane is in the text colour.
    bool PaneHasText()
    {
        HDC dc = GetDC(bar);
        bool found = false;
        // These bounds lie inside the message pane, whose corner is at 72,2 and which is 16 rows
        // high, so nothing drawn in the progress pane to its left counts as text.
        for (int y = 3; y < 18 && !found; y++)
            for (int x = 74; x < 266 && !found; x++)
                found = GetPixel(dc, x, y) == GetSysColor(COLOR_BTNTEXT);
        ReleaseDC(bar, dc);
        return found;
    }
};

}  // namespace

TEST(StatusBar, TextIsShownAndKeptCutTo63Characters)
{
    Shown s;
    ASSERT_TRUE(s.bar && s.r);
    EXPECT_FALSE(s.PaneHasText());
    std::string longer(100, 'W');
    // The result is the length of the formatted text, not of the kept copy: 100 here, with 63
    // kept.
    EXPECT_EQ(StatusText(s.child, "%s", longer.c_str()), 100);
    EXPECT_TRUE(s.PaneHasText());
    ASSERT_TRUE(s.r->progress);
    EXPECT_EQ(std::string(s.r->progress->text), longer.substr(0, 63));
    // A text far past any buffer is cut, never overrun.
    std::string huge(5000, 'x');
    // Formatting itself stops at 1023 characters, so the result no longer gives the full length of
    // over 5000.
    EXPECT_EQ(StatusText(s.child, "Saving '%s' %s...", huge.c_str(), "now"), 1023);
    EXPECT_EQ(strlen(s.r->progress->text), 63u);
    EXPECT_EQ(StatusText(s.child, NULL), 0);
    EXPECT_EQ(StatusText(s.child, ""), 0);  // an empty text clears the pane
    EXPECT_FALSE(s.PaneHasText());
    EXPECT_EQ(s.r->progress->text[0], 0);
}

TEST(StatusBar, HiddenBarShowsNothingAndKeepsTheOldText)
{
    Shown s;
    StatusText(s.child, "kept");
    StatusWindowVisible = 0;
    ShowStatusBar();
    EXPECT_EQ(GetDlgItem(hwndFrame, 2020), nullptr);
    // With no bar the call is dropped whole: it returns 0 instead of 4, and the kept copy is not
    // touched.
    EXPECT_EQ(StatusText(s.child, "lost"), 0);
    EXPECT_STREQ(s.r->progress->text, "kept");
    Progress(s.child, 30);
    EXPECT_EQ(s.r->progress->total, 0);  // the task manager shows 0%
    StatusWindowVisible = 1;
    ShowStatusBar();
    EXPECT_NE(GetDlgItem(hwndFrame, 2020), nullptr);
}

// The rectangle readout in the unit of the rulers the image shows, read
// back from the image's kept copy of the message pane.
TEST(StatusBar, RectangleReadoutInTheRulerUnit)
{
    enum { PIXELS = 31505, INCHES = 31506, MM = 31507, POINTS = 31508 };
    struct Case {
        const char *what;
        bool shown;               // the rulers-shown window flag
        // The origin is in pixels and is subtracted from both corners. With top set, row 30 of 100
        // becomes 99 - 30 - 20 = 49, shown as 0.49 at 100 dpi, and row 80 becomes -1, shown as
        // -0.01.
        LONG unit, dpi, top, originX, originY;
        INT x1, y1, x2, y2;
        // Siz counts both end pixels: 61 - 12 + 1 = 50 and 80 - 30 + 1 = 51. At 127 dpi a pixel is
        // 25.4 / 127 = 0.2 mm, so column 12 reads 2.4 and the width 10.0.
        const char *text;
    } cases[] = {
        {"no rulers, corners swapped", false, INCHES, 100, 0, 0, 0, 61, 80, 12, 30, "Llc=12,30 Urc=61,80 Siz=50,51"},
        {"one pixel", false, PIXELS, 100, 0, 0, 0, 5, 5, 5, 5, "Llc=5,5 Urc=5,5 Siz=1,1"},
        {"pixels from an origin", true, PIXELS, 100, 0, 2, 10, 12, 30, 61, 80, "Llc=10,20 Urc=59,70 Siz=50,51"},
        {"inches", true, INCHES, 100, 0, 0, 0, 12, 30, 61, 80, "Llc=0.12,0.30 Urc=0.61,0.80 Siz=0.50,0.51"},
        {"millimetres", true, MM, 127, 0, 0, 0, 12, 30, 61, 80, "Llc=2.4,6.0 Urc=12.2,16.0 Siz=10.0,10.2"},
        {"points", true, POINTS, 144, 0, 0, 0, 12, 30, 61, 80, "Llc=6.0,15.0 Urc=30.5,40.0 Siz=25.0,25.5"},
        // Rows counted down from the top of a 100-row image, less the origin.
        {"inches, origin at top", true, INCHES, 100, 1, 10, 20, 12, 30, 61, 80,
         "Llc=0.02,0.49 Urc=0.51,-0.01 Siz=0.50,0.51"},
        {"rulers hidden", false, MM, 127, 1, 10, 20, 12, 30, 61, 80, "Llc=12,30 Urc=61,80 Siz=50,51"},
    };
    Shown s(100);
    ASSERT_TRUE(s.bar && s.r);
    RULERSTRUCT rulers = {};
    rulers.state = RULERS_ON;
    s.r->rulers = &rulers;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rulers.values[0] = c.top;
        rulers.values[2] = c.unit;
        rulers.values[13] = c.originX;
        rulers.values[14] = c.originY;
        s.r->resolutionX = s.r->resolutionY = c.dpi;
        // Set or cleared for every case, so none depends on the one before. With the flag off,
        // unit, top and origin are ignored and plain pixels are shown.
        s.r->windowFlags = c.shown ? s.r->windowFlags | WIN_RULERS : s.r->windowFlags & ~WIN_RULERS;
        StatusShowRect(s.r, c.x1, c.y1, c.x2, c.y2);
        ASSERT_TRUE(s.r->progress);
        EXPECT_STREQ(s.r->progress->text, c.text);
    }
    // The ruler record is a local that is destroyed before s, so the image must let go of it
    // before the window is closed.
    s.r->rulers = NULL;
    s.r->windowFlags &= ~WIN_RULERS;
    EXPECT_TRUE(s.PaneHasText());
}

TEST(StatusBar, PaneUnderAScreenPoint)
{
    Shown s;
    POINT p = {100, 10};
    ClientToScreen(s.bar, &p);
    POINT inMessage = p;
    RECT r = {};
    EXPECT_EQ(StatusPaneFromPoint(&inMessage, &r), 2022);
    POINT corner = {72, 2};
    ClientToScreen(s.bar, &corner);
    // The rectangle comes back in screen coordinates, hence the converted corner.
    EXPECT_EQ(r.left, corner.x);
    EXPECT_EQ(r.top, corner.y);
    EXPECT_EQ(r.bottom - r.top, 16);
    POINT inProgress = {20, 10};
    ClientToScreen(s.bar, &inProgress);
    EXPECT_EQ(StatusPaneFromPoint(&inProgress, NULL), 2021);
    POINT between = {71, 10};  // the gap between the two panes
    ClientToScreen(s.bar, &between);
    RECT untouched = {1, 2, 3, 4};
    EXPECT_EQ(StatusPaneFromPoint(&between, &untouched), 0);
    // The point is converted in place to the bar's own coordinates even when no pane is hit, while
    // the rectangle is left alone.
    EXPECT_EQ(between.x, 71);
    EXPECT_EQ(untouched.left, 1);
    EXPECT_EQ(untouched.bottom, 4);
}

TEST(StatusBar, ProgressCountsStepsOrPixelsByItsLength)
{
    Shown s;
    struct Case {
        int steps;
        // In mode 0, reload is the pixels taken per advance: 60 / 30 = 2, and 60 / 7 = 8, so 7
        // advances leave 60 - 56 = 4. In mode 1 it is a countdown that must run out first: 600 /
        // 60 = 10 gives a pixel on every 11th advance, and 60 steps give one on every 2nd.
        LONG mode, reload;
        int advances;
        LONG remaining;  // after that many advances; the bar is 60 pixels
    } cases[] = {
        {30, 0, 2, 1, 58},
        {30, 0, 2, 30, 0},
        {600, 1, 10, 10, 60},  // a pixel every 11 advances
        {600, 1, 10, 11, 59},
        {600, 1, 10, 22, 58},
        {60, 1, 1, 2, 59},
        {7, 0, 8, 7, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << " steps, " << c.advances << " advances");
        Progress(s.child, c.steps);
        PROGRESSSTRUCT *p = s.r->progress;
        ASSERT_TRUE(p);
        EXPECT_EQ(p->mode, c.mode);
        EXPECT_EQ(p->reload, c.reload);
        EXPECT_EQ(p->total, c.steps);
        for (int i = 0; i < c.advances; i++)
            Progress(s.child, -1);
        EXPECT_EQ(p->remaining, c.remaining);
        EXPECT_EQ(p->done, c.advances);
        // A positive count starts the bar, -1 advances it and 0 ends it, clearing the counters but
        // keeping the record.
        Progress(s.child, 0);
        EXPECT_EQ(p->done, 0);
        EXPECT_EQ(p->total, 0);
        EXPECT_EQ(p->remaining, 0);
    }
}

TEST(StatusBar, ProgressDrawsAfterAQuarterSecondForTheActiveWindowOnly)
{
    // The window made last is the active one, so front is the one allowed to draw.
    Shown back, front;
    const COLORREF dark = RGB(64, 64, 64), light = RGB(192, 192, 192);
    ASSERT_EQ(GetActiveImage(), front.r);
    Progress(front.child, 30);
    Progress(front.child, -1);
    EXPECT_EQ(front.Pixel(12, 10), light);  // too soon
    // Started before the sleep, so its quarter second has passed as well and only its being
    // inactive can keep the bar light.
    Progress(back.child, 30);
    Sleep(260);
    Progress(back.child, -1);
    EXPECT_EQ(front.Pixel(12, 10), light);  // not the active window
    Progress(front.child, -1);
    EXPECT_EQ(front.Pixel(12, 10), dark);
    EXPECT_EQ(front.Pixel(66, 10), light);  // 4 of 60 pixels done
    Progress(front.child, 0);
    EXPECT_EQ(front.Pixel(12, 10), light);
    Progress(back.child, 0);
}

namespace {

struct Writer {
    std::atomic<bool> done{false};
};

int WritingTask(TASKSTRUCT *task)
{
    StatusText(task->window, "Working %d,", (int)task->parameters[1]);
    Progress(task->window, 640);
    for (int y = 0; y < 640; y++) {
        Progress(task->window, -1);
        // Texts go out at rows 0, 64 and so on up to 576, the last multiple of 64 below 640; the
        // final check relies on that one.
        if (y % 64 == 0)
            StatusText(task->window, "Row %d", y);
    }
    Progress(task->window, 0);
    return 0;
}

// The flag is reached through the task's own parameters, so it has to be set before the task is
// freed.
void WriterDone(TASKSTRUCT *task)
{
    ((Writer *)task->parameters[0])->done = true;
    MemFree(task);
}

}  // namespace

// Several tasks on several images write the bar while the user-interface
// thread writes it too.
TEST(StatusBar, TasksOnSeveralImagesWriteTheBarAtOnce)
{
    Shown a(640), b(320), c(320);
    Shown *images[] = {&a, &b, &c};
    Writer writers[3];
    for (int i = 0; i < 3; i++) {
        TASKSTRUCT *task = (TASKSTRUCT *)MemCalloc(1, sizeof(TASKSTRUCT));
        task->routine = WritingTask;
        task->window = images[i]->child;
        task->image = images[i]->r;
        task->parameters[0] = (LONG_PTR)&writers[i];
        task->parameters[1] = i;
        task->completion = WriterDone;
        ASSERT_TRUE(StartTask(images[i]->child, NULL, 0, TaskWorkerProc, task, 0, NULL));
    }
    // Each turn lasts about a millisecond or more, which gives the tasks some ten seconds before
    // the test gives up.
    for (int n = 0; n < 10000 && !(writers[0].done && writers[1].done && writers[2].done); n++) {
        StatusPaneText(hwndFrame, 1, "user %d", n);
        PumpFor(1);
    }
    for (Writer &w : writers)
        EXPECT_TRUE(w.done.load());
    // Neither the other images' tasks nor the "user" texts may replace this image's own kept copy.
    EXPECT_STREQ(a.r->progress->text, "Row 576");
}
