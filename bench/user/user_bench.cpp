// The window manager's hot paths, each beside a reference measured in the
// same run: a posted message through the queue, a send within the thread,
// a send to another thread's window (the round trip a task makes for every
// status line), and a mouse move from the driver to the procedure.
#include "win32.h"
#include "driver/driver.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Answers WM_USER with its wParam plus one, so a message sent with 1 must come back as 2.
// DefWindowProc answers WM_USER with 0, so a 2 proves that the message came through here with its
// parameter intact.
static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_USER)
        return (LRESULT)w + 1;
    return DefWindowProc(h, m, w, l);
}

// The window belongs to the thread that calls this, and only that thread can take its messages or
// destroy it. The default style leaves it hidden, so it needs no painting. The registered flag has
// no lock: SendCrossThread calls this from a second thread, but its own thread only waits
// meanwhile.
static HWND MakeWindow(DWORD style = WS_POPUP)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc = {};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "BenchWindow";
        RegisterClass(&wc);
        registered = true;
    }
    return CreateWindow("BenchWindow", "", style, 0, 0, 200, 200, NULL, NULL, NULL, NULL);
}

// Each benchmark checks that the procedure answered (1 + 1) every time.
static void PostAndPeek(benchmark::State &state)
{
    HWND w = MakeWindow();
    MSG m;
    for (auto _ : state) {
        PostMessage(w, WM_USER, 1, 0);
        // The peek takes whatever comes first in the thread's queue, so this holds only while
        // nothing but the posted message is waiting. Each round removes what it posted and the
        // queue does not grow.
        if (!PeekMessage(&m, NULL, 0, 0, PM_REMOVE) || DispatchMessage(&m) != 2) {
            state.SkipWithError("the posted message did not reach the procedure");
            break;
        }
    }
    DestroyWindow(w);
}
BENCHMARK(PostAndPeek);

// The floor for a posted message: the same MSG goes through a deque under two uncontended locks,
// then straight to Proc. The push comes before the pop in each round, so front() never meets an
// empty deque.
static void PostAndPeekReference_LockedDeque(benchmark::State &state)
{
    HWND w = MakeWindow();
    std::mutex lock;
    std::deque<MSG> q;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> g(lock);
            q.push_back(MSG{w, WM_USER, 1, 0, 0, {0, 0}});
        }
        MSG m;
        {
            std::lock_guard<std::mutex> g(lock);
            m = q.front();
            q.pop_front();
        }
        if (Proc(m.hwnd, m.message, m.wParam, m.lParam) != 2) {
            state.SkipWithError("the procedure did not answer");
            break;
        }
    }
    DestroyWindow(w);
}
BENCHMARK(PostAndPeekReference_LockedDeque);

static void SendSameThread(benchmark::State &state)
{
    HWND w = MakeWindow();
    for (auto _ : state)
        if (SendMessage(w, WM_USER, 1, 0) != 2) {
            state.SkipWithError("the sent message did not reach the procedure");
            break;
        }
    DestroyWindow(w);
}
BENCHMARK(SendSameThread);

static void SendSameThreadReference_DirectCall(benchmark::State &state)
{
    HWND w = MakeWindow();
    WNDPROC p = Proc;
    // Hides the pointer's value from the optimiser, which could otherwise inline Proc and leave no
    // call to measure.
    benchmark::DoNotOptimize(p);
    for (auto _ : state)
        if (p(w, WM_USER, 1, 0) != 2) {
            state.SkipWithError("the procedure did not answer");
            break;
        }
    DestroyWindow(w);
}
BENCHMARK(SendSameThreadReference_DirectCall);

static void SendCrossThread(benchmark::State &state)
{
    std::atomic<HWND> target{nullptr};
    std::atomic<DWORD> tid{0};
    std::thread t([&] {
        HWND w = MakeWindow();
        MSG m;
        // Makes sure this thread has a message queue before its id is published, because
        // PostThreadMessage fails for a thread without one.
        PeekMessage(&m, NULL, 0, 0, PM_NOREMOVE);
        tid = GetWindowThreadProcessId(w, NULL);
        // Stored last: the measuring thread spins on target alone, so once it sees the window, tid
        // is set too.
        target = w;
        // Sent messages are delivered to Proc inside GetMessage and do not come back from it; the
        // loop body runs for posted ones. WM_QUIT makes GetMessage answer 0 and ends the loop.
        while (GetMessage(&m, NULL, 0, 0))
            DispatchMessage(&m);
        DestroyWindow(w);
    });
    while (!target)
        std::this_thread::yield();
    for (auto _ : state)
        if (SendMessage(target, WM_USER, 1, 0) != 2) {
            state.SkipWithError("the sent message did not reach the other thread's procedure");
            break;
        }
    // Also reached after a failed send, so the other thread ends and the join returns in either
    // case.
    PostThreadMessage(tid, WM_QUIT, 0, 0);
    t.join();
}
// Much of the round trip is spent in the other thread, which the CPU time of this one would not
// show; hence wall time.
BENCHMARK(SendCrossThread)->UseRealTime();

static void SendCrossThreadReference_ConditionPingPong(benchmark::State &state)
{
    std::mutex lock;
    std::condition_variable cv;
    int turn = 0; // 1: request waiting, 2: reply ready, 3: stop
    std::thread t([&] {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            // The predicate is tested before sleeping, so a request made before this thread first
            // gets here is not lost.
            cv.wait(g, [&] { return turn == 1 || turn == 3; });
            if (turn == 3)
                return;
            turn = 2;
            cv.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> g(lock);
        turn = 1;
        cv.notify_all();
        cv.wait(g, [&] { return turn == 2; });
    }
    {
        // Changed under the lock, so the stop cannot slip in between the other thread's test of
        // turn and its sleep.
        std::lock_guard<std::mutex> g(lock);
        turn = 3;
    }
    cv.notify_all();
    t.join();
}
BENCHMARK(SendCrossThreadReference_ConditionPingPong)->UseRealTime();

static void MouseMoveToProcedure(benchmark::State &state)
{
    HWND w = MakeWindow(WS_POPUP | WS_VISIBLE);
    MSG m;
    // Clears what creating and showing the window queued, so that the first round does not pay for
    // it.
    while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE))
        DispatchMessage(&m);
    int x = 10;
    for (auto _ : state) {
        UserMouseInput(WM_MOUSEMOVE, x, 10);
        // Alternates between 10 and 11, so each input differs in position from the one before;
        // both points lie inside the 200 by 200 window.
        x = x == 10 ? 11 : 10;
        while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE))
            DispatchMessage(&m);
    }
    DestroyWindow(w);
}
BENCHMARK(MouseMoveToProcedure);

// A menu bar's labels measured through a screen DC, as the bar is laid out
// at start-up, with two large windows on the screen; beside the same text
// measured through a memory DC, which has no screen to compose.
static void MeasureText(benchmark::State &state, HDC dc)
{
    static const char *const labels[] = {"&File", "&Edit", "&View", "&Object", "&Image", "&Window", "&Help"};
    for (auto _ : state)
        for (const char *label : labels) {
            // DT_CALCRECT draws nothing and writes the text's extent back into the rectangle, so
            // it is emptied for each label. With left at 0, right is the width.
            RECT r = {0, 0, 0, 0};
            DrawText(dc, label, -1, &r, DT_SINGLELINE | DT_CALCRECT);
            if (r.right <= 0) {
                state.SkipWithError("DrawText measured nothing");
                return;
            }
        }
}

static void MeasureTextOnScreenDC(benchmark::State &state)
{
    // The second window covers 100 to 900 across and 100 to 700 down, wholly within the 1024 by
    // 768 of the first, so the two overlap.
    HWND a = MakeWindow(WS_POPUP | WS_VISIBLE), b = MakeWindow(WS_POPUP | WS_VISIBLE);
    SetWindowPos(a, NULL, 0, 0, 1024, 768, SWP_NOZORDER);
    SetWindowPos(b, NULL, 100, 100, 800, 600, SWP_NOZORDER);
    HDC dc = GetDC(NULL);
    MeasureText(state, dc);
    ReleaseDC(NULL, dc);
    DestroyWindow(a);
    DestroyWindow(b);
}
BENCHMARK(MeasureTextOnScreenDC);

static void MeasureTextReference_MemoryDC(benchmark::State &state)
{
    HDC dc = CreateCompatibleDC(NULL);
    MeasureText(state, dc);
    DeleteDC(dc);
}
BENCHMARK(MeasureTextReference_MemoryDC);

BENCHMARK_MAIN();
