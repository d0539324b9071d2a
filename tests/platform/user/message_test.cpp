// Queues, send and post within and across threads, filters, timers.
#include "usertest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// A worker thread with a window of its own and a message loop.
struct Worker {
    std::thread thread;
    // Published last by the new thread: a non-null value tells the constructor that window, queue
    // and tid are all ready.
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<DWORD> tid{0};
    std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> proc;

    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        // The window's extra bytes hold the Worker pointer. They are zero until SetWindowLongPtr
        // runs, so messages sent during creation take the default path below.
        Worker *self = (Worker *)GetWindowLongPtr(h, 0);
        if (self && self->proc && m >= WM_USER)
            return self->proc(h, m, w, l);
        return DefWindowProc(h, m, w, l);
    }

    explicit Worker(std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> p) : proc(std::move(p))
    {
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc = {};
            wc.lpfnWndProc = Proc;
            wc.cbWndExtra = 8;
            wc.lpszClassName = "WorkerWindow";
            RegisterClass(&wc);
            registered = true;
        }
        // The thread starts in the constructor body, when proc and the atomics are already
        // initialised, so the lambda can use this at once.
        thread = std::thread([this] {
            HWND h = CreateWindowEx(0, "WorkerWindow", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
            SetWindowLongPtr(h, 0, (LONG_PTR)this);
            MSG m;
            PeekMessage(&m, NULL, 0, 0, PM_NOREMOVE);
            // tid must be stored before hwnd: the constructor returns as soon as it sees hwnd set,
            // and the destructor posts to tid.
            tid = GetWindowThreadProcessId(h, NULL);
            hwnd = h;
            // GetMessage returns 0 on WM_QUIT, which ends the loop and the thread. Messages sent
            // from other threads are run inside GetMessage itself, without reaching
            // DispatchMessage.
            while (GetMessage(&m, NULL, 0, 0))
                DispatchMessage(&m);
        });
        while (!hwnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Worker()
    {
        // The quit has to be posted before the join, otherwise the loop would go on waiting and
        // join would not return.
        PostThreadMessage(tid, WM_QUIT, 0, 0);
        thread.join();
    }
};

// Runs f on a thread of its own while this thread pumps its messages.
template <typename F>
static void WhilePumping(F f)
{
    // f may send to windows of the calling thread, and such a send completes when that thread
    // looks for messages. A plain join would block both threads, so this one polls done instead.
    std::atomic<bool> done{false};
    std::thread t([&] {
        f();
        done = true;
    });
    MSG m;
    while (!done) {
        while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE))
            DispatchMessage(&m);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    t.join();
    // done can turn true after the last PeekMessage, so one more Pump takes messages that f left
    // in that gap.
    Pump();
}

TEST(UserMessage, CrossThreadSendReturnsResultAndReentersWithoutDeadlock)
{
    HWND ui = MakeTop("ui", WS_POPUP);
    DWORD uiThread = GetWindowThreadProcessId(ui, NULL);
    std::atomic<DWORD> handledOn{0};
    Worker worker([&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_USER + 2) {
            // The worker is itself waiting in SendMessage: this must still run.
            return (LRESULT)w * 10;
        }
        if (m == WM_USER + 3)
            return SendMessage(ui, WM_USER + 1, 4, 0);
        return 0;
    });
    HWND workerWnd = worker.hwnd;
    g_handlers[ui] = [&](HWND, UINT m, WPARAM w, LPARAM, bool *handled) -> LRESULT {
        if (m == WM_USER + 1) {
            *handled = true;
            handledOn = GetWindowThreadProcessId(ui, NULL);
            // Re-entrant: the UI thread sends back to the waiting worker's window.
            return SendMessage(workerWnd, WM_USER + 2, w + 1, 0) + 1;
        }
        return 0;
    };
    // From a third thread through the worker to the UI and back.
    LRESULT r = 0;
    // With w = 4 the UI handler sends 5 to the worker, which returns 50; the handler adds 1 and
    // the worker passes 51 back as its own result. WhilePumping keeps the UI thread able to answer
    // meanwhile.
    WhilePumping([&] { r = SendMessage(workerWnd, WM_USER + 3, 0, 0); });
    EXPECT_EQ(r, 51) << "(4 + 1) * 10 + 1";
    EXPECT_EQ(handledOn, uiThread) << "ran on the window's own thread";

    // A worker thread's send to a UI window returns the procedure's result.
    r = 0;
    // This time the helper thread sends straight to ui with w = 1, giving (1 + 1) * 10 + 1 = 21.
    WhilePumping([&] { r = SendMessage(ui, WM_USER + 1, 1, 0); });
    EXPECT_EQ(r, 21);
    DestroyWindow(ui);
}

TEST(UserMessage, SendTimeoutReplyAndInSendMessage)
{
    HWND ui = MakeTop("timeouts", WS_POPUP);
    std::atomic<bool> inSend{false};
    g_handlers[ui] = [&](HWND, UINT m, WPARAM, LPARAM, bool *handled) -> LRESULT {
        if (m == WM_USER + 5) {
            *handled = true;
            // InSendMessage is nonzero while handling a message sent from another thread; a send
            // from the same thread would give zero.
            inSend = InSendMessage() != 0;
            ReplyMessage(33);
            return 44; // too late: the sender has its answer
        }
        return 0;
    };
    EXPECT_FALSE(InSendMessage());
    LRESULT r = 0;
    WhilePumping([&] { r = SendMessage(ui, WM_USER + 5, 0, 0); });
    EXPECT_EQ(r, 33);
    EXPECT_TRUE(inSend);

    // Nobody pumps the UI thread: the send times out.
    DWORD_PTR result = 1;
    // ok and result both start at 1, so the zeros checked below must come from the failed call.
    LRESULT ok = 1;
    std::thread t([&] { ok = SendMessageTimeout(ui, WM_USER + 5, 0, 0, SMTO_NORMAL, 50, &result); });
    // Joining directly, unlike WhilePumping, keeps this thread from taking messages, so the 50 ms
    // run out.
    t.join();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(result, 0u);
    Pump(); // the abandoned message must not be delivered to a gone sender
    DestroyWindow(ui);
}

TEST(UserMessage, PostedMessagesKeepOrderAndPaintWaitsForAnEmptyQueue)
{
    HWND w = MakeTop("order", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    Pump();
    g_seen.clear();
    // Invalidated before the posts, so a paint queued in plain arrival order would come out first
    // and be caught below.
    InvalidateRect(w, NULL, TRUE);
    for (int i = 0; i < 5; i++)
        PostMessage(w, WM_USER + 10, i, 0);
    RECT r = {0, 0, 10, 10};
    InvalidateRect(w, &r, FALSE);
    Pump();
    std::vector<WPARAM> order;
    int paints = 0;
    bool paintBeforeLast = false;
    for (auto &s : g_seen) {
        if (s.hwnd != w)
            continue;
        if (s.msg == WM_USER + 10)
            order.push_back(s.wParam);
        if (s.msg == WM_PAINT) {
            paints++;
            paintBeforeLast = order.size() < 5;
        }
    }
    EXPECT_EQ(order, (std::vector<WPARAM>{0, 1, 2, 3, 4}));
    EXPECT_EQ(paints, 1) << "two invalidations, one WM_PAINT";
    EXPECT_FALSE(paintBeforeLast) << "WM_PAINT only once the posted messages are gone";
    DestroyWindow(w);
}

TEST(UserMessage, PeekFiltersByRangeAndWindowWithDescendants)
{
    HWND top = MakeTop("peek", WS_OVERLAPPEDWINDOW);
    HWND child = MakeChild(top, 1, 0, 0, 20, 20);
    HWND grand = MakeChild(child, 2, 0, 0, 5, 5);
    HWND other = MakeTop("other", WS_POPUP);
    Pump();
    // Posted first but outside top's tree, so the filtered peeks have to step over it. The WM_USER
    // to grand is skipped too, as it falls outside the key range.
    PostMessage(other, WM_KEYDOWN, 'A', 0);
    PostMessage(grand, WM_USER, 0, 0);
    PostMessage(grand, WM_KEYDOWN, 'B', 0);
    MSG m;
    EXPECT_TRUE(PeekMessage(&m, top, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    EXPECT_EQ(m.hwnd, grand) << "a window filter takes its descendants";
    EXPECT_EQ(m.wParam, (WPARAM)'B');
    EXPECT_TRUE(PeekMessage(&m, top, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) << "PM_NOREMOVE left it";
    EXPECT_FALSE(PeekMessage(&m, top, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_TRUE(PeekMessage(&m, NULL, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ(m.hwnd, other);
    // Two zeros switch off range filtering, which brings out the WM_USER that the key filters left
    // queued.
    EXPECT_TRUE(PeekMessage(&m, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_USER);

    PostThreadMessage(GetWindowThreadProcessId(top, NULL), WM_USER + 7, 0, 0);
    EXPECT_TRUE(PeekMessage(&m, (HWND)-1, 0, 0, PM_REMOVE)) << "(HWND)-1 takes thread messages";
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.message, (UINT)WM_USER + 7);
    DestroyWindow(top);
    DestroyWindow(other);
}

TEST(UserMessage, QuitEndsGetMessageWithItsCode)
{
    PostMessage(NULL, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG m;
    EXPECT_TRUE(GetMessage(&m, NULL, 0, 0)) << "posted messages come before WM_QUIT";
    EXPECT_FALSE(GetMessage(&m, NULL, 0, 0));
    EXPECT_EQ(m.message, (UINT)WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    // The quit state was used up by the GetMessage that reported it.
    EXPECT_FALSE(PeekMessage(&m, NULL, 0, 0, PM_REMOVE));

    HWND w = MakeTop("quit", WS_POPUP);
    g_seen.clear();
    EXPECT_EQ(SendMessage(w, WM_QUIT, 0, 0), 0);
    EXPECT_EQ(Count(w, WM_QUIT), 1) << "sent, WM_QUIT is an ordinary window message";
    DestroyWindow(w);
}

TEST(UserMessage, PostThreadMessageReachesAThreadWithoutWindows)
{
    std::atomic<DWORD> tid{0};
    std::atomic<UINT> got{0};
    std::thread t([&] {
        MSG m;
        // The peek creates the thread's queue, and tid is published after it, because posting to a
        // thread without a queue fails.
        PeekMessage(&m, NULL, 0, 0, PM_NOREMOVE);
        tid = (DWORD)GetCurrentThreadId();
        GetMessage(&m, NULL, 0, 0);
        got = m.message;
    });
    while (!tid)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(PostThreadMessage(tid, WM_USER + 9, 0, 0));
    t.join();
    EXPECT_EQ(got, (UINT)WM_USER + 9);
    EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0, WM_USER, 0, 0)) << "no such thread";
}

TEST(UserMessage, ThreadWindowsDieWithTheThread)
{
    HWND h = nullptr;
    // The window belongs to t, and the system destroys a thread's windows when the thread ends,
    // which leaves h a stale handle.
    std::thread t([&] { h = MakeTop("short-lived", WS_POPUP); });
    t.join();
    ASSERT_TRUE(h);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(DestroyWindow(h));
}

TEST(UserMessage, DestroyFromAnotherThreadIsRefused)
{
    HWND w = MakeTop("mine", WS_POPUP);
    BOOL r = TRUE;
    std::thread t([&] { r = DestroyWindow(w); });
    t.join();
    EXPECT_FALSE(r);
    EXPECT_TRUE(IsWindow(w));
    DestroyWindow(w);
}

// A global, because a lambda with captures cannot convert to a plain timer procedure.
static int g_timerCalls = 0;

TEST(UserMessage, TimersCoalesceAndCallbacksRunWithoutWindow)
{
    HWND w = MakeTop("timer", WS_POPUP);
    EXPECT_EQ(SetTimer(w, 105, 50, NULL), 105u);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    g_seen.clear();
    Pump();
    // Eight periods missed: one WM_TIMER (a second only when the pump
    // itself outlasts a period on a loaded machine).
    EXPECT_GE(Count(w, WM_TIMER), 1);
    EXPECT_LE(Count(w, WM_TIMER), 2) << "missed periods coalesce";
    for (auto &s : g_seen) {
        if (s.msg == WM_TIMER) {
            EXPECT_EQ(s.wParam, 105u);
        }
    }
    EXPECT_TRUE(KillTimer(w, 105));
    EXPECT_FALSE(KillTimer(w, 105));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    g_seen.clear();
    Pump();
    EXPECT_EQ(Count(w, WM_TIMER), 0);

    g_timerCalls = 0;
    // Without a window the system picks the id, so the returned one is needed for KillTimer. The
    // callback runs from DispatchMessage with a null window.
    UINT_PTR id = SetTimer(NULL, 0, 10, [](HWND h, UINT m, UINT_PTR, DWORD) {
        if (!h && m == WM_TIMER)
            g_timerCalls++;
    });
    ASSERT_NE(id, 0u);
    // The deadline turns a timer that does not fire into a failed expectation rather than an
    // endless loop.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    MSG m;
    while (g_timerCalls < 2 && std::chrono::steady_clock::now() < until) {
        if (PeekMessage(&m, NULL, 0, 0, PM_REMOVE))
            DispatchMessage(&m);
    }
    EXPECT_GE(g_timerCalls, 2);
    EXPECT_TRUE(KillTimer(NULL, id));
    // A forged WM_TIMER with a procedure that is no timer's is not called.
    PostMessage(w, WM_TIMER, 1, (LPARAM)(void *)&g_timerCalls);
    Pump();
    DestroyWindow(w);
}

TEST(UserMessage, TranslateMessagePostsCharactersNext)
{
    HWND w = MakeTop("keys", WS_POPUP);
    MSG down = {w, WM_KEYDOWN, 'A', 0x001E0001, 0, {0, 0}};
    TranslateMessage(&down);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_CHAR);
    // The virtual key 'A' is the same with or without Shift; with Shift up it yields the lowercase
    // letter.
    EXPECT_EQ(m.wParam, (WPARAM)'a');
    EXPECT_EQ(m.lParam, 0x001E0001);
    MSG esc = {w, WM_KEYDOWN, VK_ESCAPE, 0x00010001, 0, {0, 0}};
    TranslateMessage(&esc);
    ASSERT_TRUE(PeekMessage(&m, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 27u);
    MSG f1 = {w, WM_KEYDOWN, VK_F1, 0, 0, {0, 0}};
    TranslateMessage(&f1);
    EXPECT_FALSE(PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) << "F1 types nothing";
    DestroyWindow(w);
}
