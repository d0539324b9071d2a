// Background tasks on real image windows: a task runs on its own thread
// under the image's busy mutex while the user-interface thread goes on,
// tasks on one image queue behind its mutex, completions come back to the
// user-interface thread, and on Win32s everything runs in place.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "resources/commands.h"
#include "shell/shell.h"
#include "support/frameworld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

::testing::Environment *const world =
    ::testing::AddGlobalTestEnvironment(new FrameWorld("tasks", "Task Test"));

void Pump()
{
    MSG m;
    while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

// Pumps the user-interface thread's messages until done() or ten seconds.
template <class F>
bool PumpUntil(F done)
{
    for (int i = 0; i < 10000; i++) {
        Pump();
        if (done())
            return true;
        Sleep(1);
    }
    return false;
}

struct Image {
    HWND child = nullptr, canvas = nullptr;
    IMAGEWINSTRUCT *r = nullptr;
    Image(LONG width, LONG height)
    {
        NEWIMAGESTRUCT n = MakeBuiltinToolState().newImage;
        n.width = width;
        n.height = height;
        child = NewVImage(hwndFrame, &n, 1);
        canvas = child ? (HWND)GetWindowLongPtr(child, 4) : nullptr;
        r = child ? (IMAGEWINSTRUCT *)GetWindowLongPtr(child, 0) : nullptr;
        Pump();
    }
    ~Image()
    {
        if (child && IsWindow(child))
            SendMessage(hwndMDIClient, WM_MDIDESTROY, (WPARAM)child, 0);
        Pump();
    }
};

// What a test task saw and did; parameters[0] of the task points here.
struct TaskRun {
    HANDLE gate = nullptr;           // set: the task may go on past its first row
    std::atomic<int> rows{0};        // rows done
    std::atomic<bool> started{false}, done{false};
    DWORD thread = 0, doneThread = 0;
    int busyOwnImage = -1;
    BYTE primaryRed = 0;
    bool rowBuffers = false;
    bool knownToImage = false;       // the image named this thread as its task
    std::vector<int> *order = nullptr;  // routine starts and ends, under ImageLock
    int tag = 0;
};

TaskRun *RunOf(TASKSTRUCT *task)
{
    return (TaskRun *)task->parameters[0];
}

void Mark(TaskRun *run, int what)
{
    if (!run->order)
        return;
    EnterCriticalSection(&ImageLock);
    run->order->push_back(run->tag * 10 + what);
    LeaveCriticalSection(&ImageLock);
}

// Writes every row of its image's 640 rows, waiting at the gate after the first.
int RowTask(TASKSTRUCT *task)
{
    TaskRun *run = RunOf(task);
    run->thread = GetCurrentThreadId();
    run->busyOwnImage = task->image ? IsMutexBusy(task->image->busyMutex) : -1;
    if (task->image) {
        EnterCriticalSection(&ImageLock);
        run->knownToImage = task->image->taskThread && task->image->taskThreadId == GetCurrentThreadId();
        LeaveCriticalSection(&ImageLock);
    }
    run->primaryRed = tlsToolState ? tlsToolState->primaryColor.red : 0;
    run->rowBuffers = tlsRowBuffer[0] && tlsRowBuffer[1];
    Mark(run, 1);
    run->started = true;
    for (int y = 0; y < 640; y++) {
        if (run->rowBuffers)
            memset(tlsRowBuffer[0], y & 0xFF, 5 * 640);
        run->rows = y + 1;
        if (y == 0 && run->gate)
            WaitForSingleObject(run->gate, INFINITE);
    }
    Mark(run, 2);
    return 7;
}

void Completed(TASKSTRUCT *task)
{
    TaskRun *run = RunOf(task);
    run->doneThread = GetCurrentThreadId();
    EXPECT_EQ(task->result, 7);
    run->done = true;
    MemFree(task);
}

TASKSTRUCT *NewTask(Image &image, TaskRun &run, TASKDONEPROC completion = Completed)
{
    TASKSTRUCT *task = (TASKSTRUCT *)MemCalloc(1, sizeof(TASKSTRUCT));
    task->routine = RowTask;
    task->window = image.child;
    task->image = image.r;
    task->parameters[0] = (LONG_PTR)&run;
    task->completion = completion;
    return task;
}

HANDLE Start(Image &image, TASKSTRUCT *task)
{
    return StartTask(image.child, NULL, 0, TaskWorkerProc, task, 0, NULL);
}

}  // namespace

TEST(Task, RunsOnItsOwnThreadWhileTheUserGoesOn)
{
    Image image(640, 640), other(400, 400);
    ASSERT_TRUE(image.r && other.r && image.r->busyMutex);
    POINT centre = {0, 0};
    ZoomImageWindow(other.canvas, IDM_VIEW_1TO1, -1, &centre);
    SetWindowPos(other.child, NULL, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    ASSERT_TRUE(other.r->windowFlags & WIN_VSCROLL);

    UiToolState.primaryColor.red = 11;
    TaskRun run;
    run.gate = CreateEvent(NULL, TRUE, FALSE, NULL);
    DWORD id = 0;
    HANDLE thread = StartTask(image.child, NULL, 0, TaskWorkerProc, NewTask(image, run), 0, &id);
    ASSERT_TRUE(thread);
    EXPECT_EQ(ImageTaskThread(image.r), thread);
    EXPECT_EQ(image.r->taskThreadId, id);
    // The task keeps the colour it started with.
    EnterCriticalSection(&ToolStateLock);
    UiToolState.primaryColor.red = 99;
    LeaveCriticalSection(&ToolStateLock);
    ASSERT_TRUE(PumpUntil([&] { return run.started.load(); }));

    // The image is busy, and the user-interface thread still scrolls another image.
    EXPECT_EQ(IsMutexBusy(image.r->busyMutex), 1);
    LONG before = other.r->scrollOriginY;
    SendMessage(other.canvas, WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_NE(other.r->scrollOriginY, before);
    EXPECT_EQ(run.rows.load(), 1);

    SetEvent(run.gate);
    ASSERT_TRUE(PumpUntil([&] { return run.done.load(); }));
    EXPECT_EQ(run.rows.load(), 640);
    EXPECT_NE(run.thread, GetCurrentThreadId());
    EXPECT_EQ(run.doneThread, GetCurrentThreadId());
    EXPECT_EQ(run.busyOwnImage, 0);
    EXPECT_EQ(run.primaryRed, 11);
    EXPECT_TRUE(run.rowBuffers);
    EXPECT_TRUE(run.knownToImage);
    EXPECT_EQ(ImageTaskThread(image.r), nullptr);
    EXPECT_EQ(image.r->taskThreadId, 0u);
    EXPECT_EQ(IsMutexBusy(image.r->busyMutex), 0);
    CloseHandle(run.gate);
}

// A task that ends at once must still leave its image with no thread.
TEST(Task, AShortTaskLeavesNoThreadBehind)
{
    Image image(64, 64);
    for (int i = 0; i < 40; i++) {
        TaskRun run;
        TASKSTRUCT *task = NewTask(image, run, nullptr);  // the worker frees it
        ASSERT_TRUE(Start(image, task));
        // The worker closes its own handle as it ends, possibly before
        // StartTask's caller could look at it: wait for the image instead.
        const DWORD start = GetTickCount();
        while ((ImageTaskThread(image.r) || run.rows.load() < 640) && GetTickCount() - start < 10000)
            Sleep(1);
        EXPECT_EQ(ImageTaskThread(image.r), nullptr);
        EXPECT_EQ(image.r->taskThreadId, 0u);
        EXPECT_EQ(run.rows.load(), 640);
        EXPECT_TRUE(run.knownToImage);
    }
    Pump();
}

// Tasks on one image run one after the other; tasks on other images at once.
TEST(Task, TasksOnOneImageWaitForItsMutex)
{
    Image a(640, 640), b(320, 320), c(320, 320);
    std::vector<int> order;
    TaskRun first, second, onB, onC;
    first.gate = CreateEvent(NULL, TRUE, FALSE, NULL);
    TaskRun *runs[] = {&first, &second, &onB, &onC};
    for (int i = 0; i < 4; i++) {
        runs[i]->order = &order;
        runs[i]->tag = i + 1;
    }
    ASSERT_TRUE(Start(a, NewTask(a, first)));
    ASSERT_TRUE(PumpUntil([&] { return first.started.load(); }));
    ASSERT_TRUE(Start(a, NewTask(a, second)));
    ASSERT_TRUE(Start(b, NewTask(b, onB)));
    ASSERT_TRUE(Start(c, NewTask(c, onC)));
    // The other images' tasks finish while the first still holds its image.
    ASSERT_TRUE(PumpUntil([&] { return onB.done && onC.done; }));
    EXPECT_FALSE(second.started.load());
    SetEvent(first.gate);
    ASSERT_TRUE(PumpUntil([&] { return first.done && second.done; }));
    auto at = [&](int v) { return std::find(order.begin(), order.end(), v) - order.begin(); };
    EXPECT_LT(at(12), at(21));  // the second began after the first ended
    EXPECT_EQ(ImageTaskThread(a.r), nullptr);
    EXPECT_EQ(IsMutexBusy(a.r->busyMutex), 0);
    CloseHandle(first.gate);
}

TEST(Task, OnWin32sRunsInPlaceBeforeStartTaskReturns)
{
    Image image(64, 64);
    TaskRun run;
    IsWin32s = TRUE;
    HANDLE thread = Start(image, NewTask(image, run));
    IsWin32s = FALSE;
    EXPECT_EQ(thread, nullptr);
    EXPECT_TRUE(run.done.load());
    EXPECT_EQ(run.thread, GetCurrentThreadId());
    EXPECT_EQ(run.doneThread, GetCurrentThreadId());
    EXPECT_EQ(run.rows.load(), 640);
}

namespace {
void CloseImage(TASKSTRUCT *task)
{
    RunOf(task)->done = true;
    SendMessage(hwndMDIClient, WM_MDIDESTROY, (WPARAM)task->window, 0);
    MemFree(task);
}
}  // namespace

// With the refresh after the completion, a completion that closes the
// image leaves a refresh naming a record that is gone.
TEST(Task, ARefreshAfterTheImageClosedTouchesNothing)
{
    Image image(64, 64);
    TaskRun run;
    TASKSTRUCT *task = NewTask(image, run, CloseImage);
    task->flags = TASK_REFRESHLAST;
    ASSERT_TRUE(Start(image, task));
    ASSERT_TRUE(PumpUntil([&] { return run.done.load(); }));
    EXPECT_FALSE(IsWindow(image.child));
    Sleep(50);
    Pump();
}

TEST(Task, PriorityStepsStopAtTheirEnds)
{
    HANDLE self = GetCurrentThread();
    struct Case {
        int from, step, to;
    } cases[] = {
        {THREAD_PRIORITY_NORMAL, -1, THREAD_PRIORITY_BELOW_NORMAL},
        {THREAD_PRIORITY_LOWEST, -1, THREAD_PRIORITY_IDLE},
        {THREAD_PRIORITY_IDLE, -1, THREAD_PRIORITY_IDLE},
        {THREAD_PRIORITY_IDLE, 1, THREAD_PRIORITY_LOWEST},
        {THREAD_PRIORITY_NORMAL, 1, THREAD_PRIORITY_NORMAL},
        {THREAD_PRIORITY_HIGHEST, 1, THREAD_PRIORITY_BELOW_NORMAL},  // off the ladder: THREAD=
        {THREAD_PRIORITY_NORMAL, 0, THREAD_PRIORITY_BELOW_NORMAL},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(SetThreadPriority(self, c.from));
        EXPECT_EQ(ChangeTaskPriority(self, c.step), 1);
        EXPECT_EQ(GetThreadPriority(self), c.to) << c.from << " " << c.step;
    }
    SetThreadPriority(self, THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(ChangeTaskPriority(NULL, 1), 0);
}

namespace {

TEST(TaskLine, PriorityPercentAndText)
{
    struct {
        int priority;
        LONG done, total;
        int queue;
        const char *want;
    } cases[] = {
        {THREAD_PRIORITY_BELOW_NORMAL, 37, 200, 0, " (3) 18% Rows"},
        {THREAD_PRIORITY_NORMAL, 5, 0, 0, " (4) 0% Rows"},
        {THREAD_PRIORITY_IDLE, 200, 200, 1, " Q-(1) 100% Rows"},
        {THREAD_PRIORITY_LOWEST, 1, 3, 0, " (2) 33% Rows"},
        {THREAD_PRIORITY_HIGHEST, 0, 10, 0, " (3) 0% Rows"},
    };
    for (auto &c : cases) {
        PROGRESSSTRUCT p = {};
        strcpy(p.text, "Rows");
        p.done = c.done;
        p.total = c.total;
        char out[64];
        FormatTaskLine(out, sizeof out, c.priority, &p, c.queue);
        EXPECT_STREQ(out, c.want);
    }
}

std::atomic<int> SlowRows{0};

// Walks the rows of a 640 x 640 image through the poll points until Esc.
int SlowTask(TASKSTRUCT *task)
{
    Progress(task->window, 640);
    for (int y = 0; y < 640; y++) {
        if (EscapePressed(NULL))
            return -1;
        Progress(task->window, -1);
        SlowRows = y + 1;
        Sleep(5);
    }
    Progress(task->window, 0);
    return 0;
}

void Click(int id)
{
    HWND bar = FindWindowEx(hwndTaskManager, NULL, "TM Toolbar Class", NULL);
    SendMessage(bar, WM_COMMAND, MAKEWPARAM(id, 1000), (LPARAM)GetDlgItem(bar, id));
}

TEST(TaskManager, ListsSuspendsResumesAndKillsATask)
{
    if (!hwndTaskManager)
        ShowTaskManager();
    ASSERT_TRUE(PumpUntil([] { return hwndTaskManager != nullptr; }));
    SendMessage(hwndFrame, WM_COMMAND, IDM_SHOW_TASKMAN, 0);
    Pump();
    EXPECT_TRUE(IsWindowVisible(hwndTaskManager));
    HWND list = FindWindowEx(hwndTaskManager, NULL, "LISTBOX", NULL);
    ASSERT_TRUE(list);

    Image image(640, 640);
    ASSERT_TRUE(image.r);
    std::atomic<bool> done{false};
    TASKSTRUCT *task = (TASKSTRUCT *)MemCalloc(1, sizeof(TASKSTRUCT));
    task->routine = SlowTask;
    task->window = image.child;
    task->image = image.r;
    task->parameters[0] = (LONG_PTR)&done;
    task->completion = [](TASKSTRUCT *t) {
        EXPECT_EQ(t->result, -1);
        ((std::atomic<bool> *)t->parameters[0])->store(true);
        MemFree(t);
    };
    SlowRows = 0;
    ASSERT_TRUE(StartTask(image.child, NULL, 0, TaskWorkerProc, task, 0, NULL));
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ((HWND)SendMessage(list, LB_GETITEMDATA, 0, 0), image.child);
    SendMessage(list, LB_SETCURSEL, 0, 0);
    ASSERT_TRUE(PumpUntil([] { return SlowRows > 2; }));

    Click(7001);
    EXPECT_TRUE(image.r->stateFlags & STATE_SUSPENDED);
    Sleep(50);
    int held = SlowRows;
    Sleep(200);
    EXPECT_EQ(SlowRows, held);

    Click(7002);
    EXPECT_FALSE(image.r->stateFlags & STATE_SUSPENDED);
    ASSERT_TRUE(PumpUntil([&] { return SlowRows > held + 2; }));

    // Killed while suspended: it is resumed, then cancelled at its next poll.
    Click(7001);
    Sleep(50);
    Click(7000);
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    EXPECT_LT(SlowRows, 640);
    EXPECT_FALSE(image.r->stateFlags & STATE_SUSPENDED);
    EXPECT_TRUE(PumpUntil([&] { return SendMessage(list, LB_GETCOUNT, 0, 0) == 0; }));
    EXPECT_EQ(IsMutexBusy(image.r->busyMutex), 0);
    EXPECT_EQ(ImageTaskThread(image.r), nullptr);
    EXPECT_EQ(image.r->width, 640u);

    SendMessage(hwndFrame, WM_COMMAND, IDM_SHOW_TASKMAN, 0);
    Pump();
    EXPECT_FALSE(IsWindowVisible(hwndTaskManager));
    QuitTaskManager();
    EXPECT_EQ(hwndTaskManager, nullptr);
}

}  // namespace
