// Per-thread message queues: posting, sending within and across threads,
// retrieval with filters, translation and dispatch.
//
// A thread's queue is made on its first call into the window manager (or
// when a message is posted to it) and removed when the thread ends. A
// message sent to another thread's window waits in that thread's `sent`
// list until the thread retrieves messages, sends a message itself or runs
// a modal loop; the sender blocks meanwhile and keeps handling messages
// sent to its own windows, so two threads sending to each other never
// deadlock.
#include "driver/driver.h"
#include "user/user.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace user {

// The mutex is allocated once and not freed, so a thread that ends while static destructors run
// can still lock it. It is not recursive: code that holds it must let go before running a window
// procedure, a hook or anything else that may lock again.
std::mutex &UserLock()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

// Notified when a thread is about to wait for messages and when a queue goes away, since either
// can make IsIdleLocked turn true.
std::condition_variable &g_idleCv = *new std::condition_variable;
// Owns the queues, keyed by thread id. QueueOfThreadLocked adds an entry and ThreadExitLocked
// deletes it; both need UserLock.
static std::unordered_map<DWORD, Queue *> &g_queues = *new std::unordered_map<DWORD, Queue *>;


DWORD CurrentTid()
{
    static thread_local DWORD tid = GetCurrentThreadId();
    return tid;
}

DWORD NowMs()
{
    using namespace std::chrono;
    // The start lies 1000 ms back, so the first call answers about 1000 rather than 0; PeekCore
    // takes a message time of 0 as unset. The DWORD wraps after about 49.7 days, so compare times
    // by their difference.
    static const steady_clock::time_point start = steady_clock::now() - milliseconds(1000);
    return (DWORD)duration_cast<milliseconds>(steady_clock::now() - start).count();
}

static void ThreadEnded();

// Set as the last step of the start-up, so a thread that sees true may rely on every step in
// UserStart having returned.
std::atomic<bool> g_started{false};
// True only on the thread that runs the start-up, and only while it runs; other threads read
// false.
static thread_local bool t_starting = false;

bool UserStarting()
{
    return t_starting;
}

// Threads that arrive during the start-up block in call_once until it is done. The thread running
// it must not come back in here, because call_once would then wait for itself. The lock is held
// only to create the desktop and is free again when ScriptStart runs.
void UserStart()
{
    if (g_started)
        return;
    static std::once_flag once;
    std::call_once(once, [] {
        t_starting = true;
        PlatformEnsureStarted();
        PlatformAddThreadExitHook(ThreadEnded);
        DriverStart();
        {
            Guard g(UserLock());
            UserCreateDesktopLocked();
        }
        ScriptStart();
        t_starting = false;
        g_started = true;
    });
}

static void ThreadExitLocked(Queue *q);

// Ends the thread's part in the window manager when it exits: from the
// kernel's thread-exit hook (before the thread's handle signals), or from
// this guard for threads the kernel does not end itself.
struct ThreadExitGuard {
    Queue *queue = nullptr;
    ~ThreadExitGuard();
};
static thread_local ThreadExitGuard t_exit;
static thread_local Queue *t_queue = nullptr;

// Both ends look only at t_queue (a plain pointer): the kernel's hook runs
// after the thread's C++ thread_local destructors, when touching t_exit
// would register a destructor that never runs.
ThreadExitGuard::~ThreadExitGuard()
{
    // t_queue is cleared after the clean-up, so whichever of the two exits runs second finds null
    // and the queue is deleted only once.
    if (!t_queue)
        return;
    Guard g(UserLock());
    ThreadExitLocked(t_queue);
    t_queue = nullptr;
}

static void ThreadEnded()
{
    if (!t_queue)
        return;
    Guard g(UserLock());
    ThreadExitLocked(t_queue);
    t_queue = nullptr;
}

// Set once the process's first thread has a queue, and once it retrieves
// messages.
static bool g_mainQueued, g_mainPumps;

// Needs UserLock. Answers null when the thread has no queue and create is false, or when the
// allocation fails. A queue made for another thread is only entered in the map; its owner picks it
// up in CurrentQueueLocked.
Queue *QueueOfThreadLocked(DWORD tid, bool create)
{
    auto it = g_queues.find(tid);
    if (it != g_queues.end())
        return it->second;
    if (!create)
        return nullptr;
    Queue *q = new (std::nothrow) Queue;
    if (!q)
        return nullptr;
    q->tid = tid;
    g_queues[tid] = q;
    // On Linux the process's first thread is the one whose kernel id equals the process id. The
    // tid test keeps a queue made on behalf of another thread from counting as the caller's.
    if (tid == GetCurrentThreadId() && syscall(SYS_gettid) == getpid())
        g_mainQueued = true;
    return q;
}

// Looks the queue up by id before making one, so messages posted before the thread's first call
// are kept. Later calls take t_queue and skip the map.
Queue *CurrentQueueLocked()
{
    if (t_queue)
        return t_queue;
    Queue *q = QueueOfThreadLocked(CurrentTid(), true);
    q->started = true;
    t_queue = q;
    // Touching t_exit is what gets its destructor registered for this thread; the destructor
    // itself reads t_queue and not this field.
    t_exit.queue = q;
    return q;
}

// Call it without the lock, which the first call on a thread takes itself. The pointer stays good
// after the lock is released, because a queue is deleted only by its own thread as that thread
// ends.
Queue *CurrentQueue()
{
    if (t_queue)
        return t_queue;
    UserStart();
    Guard g(UserLock());
    return CurrentQueueLocked();
}

// Posts, sent messages and finished replies share one condition variable, so a waiter must check
// its own condition again after each wake. Null is allowed: a notify message or an abandoned send
// has no sender.
void WakeLocked(Queue *q)
{
    if (q)
        q->cv.notify_all();
}

// Windows, timers and hooks go first, while the queue is still whole and in the map. Then the
// senders waiting on this thread are released, as nobody is left to answer them, and only then is
// the queue deleted. No pointer to q may be used afterwards.
static void ThreadExitLocked(Queue *q)
{
    UserDestroyThreadWindowsLocked(q->tid);
    KillThreadTimersLocked(q->tid);
    RemoveThreadHooksLocked(q->tid);
    for (auto &sm : q->sent) {
        sm->done = true;
        WakeLocked(sm->sender);
    }
    q->sent.clear();
    // A thread can end inside a window procedure that is handling a sent message, so senders of
    // half-handled messages must be released too.
    for (auto &sm : q->receiving) {
        sm->done = true;
        WakeLocked(sm->sender);
    }
    // Messages this thread sent and gave up on must not wake a dead queue.
    for (auto &kv : g_queues) {
        for (auto &sm : kv.second->sent)
            if (sm->sender == q)
                sm->sender = nullptr;
        for (auto &sm : kv.second->receiving)
            if (sm->sender == q)
                sm->sender = nullptr;
    }
    g_queues.erase(q->tid);
    delete q;
    // This may have been the last queue that kept IsIdleLocked false.
    g_idleCv.notify_all();
}

LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

static bool ThreadExists(DWORD tid)
{
    return PlatformThreadAlive(tid);
}

// Runs one message sent by another thread. Called without the lock.
static void HandleSent(Queue *q, const std::shared_ptr<SentMessage> &sm)
{
    WNDPROC proc = nullptr;
    {
        Guard g(UserLock());
        // While the procedure runs, sm stays in `receiving`, where InSendMessage and ReplyMessage
        // look for it. If the procedure handles another sent message meanwhile, that one goes
        // behind it, so the innermost is at the back.
        q->receiving.push_back(sm);
        // The procedure is looked up now and not when the message was sent. If the window has gone
        // in between, proc stays null and the sender gets 0.
        if (Wnd *w = WndLocked(sm->hwnd))
            proc = w->proc;
    }
    LRESULT r = proc ? CallProc(proc, sm->hwnd, sm->msg, sm->wParam, sm->lParam) : 0;
    Guard g(UserLock());
    q->receiving.erase(std::find(q->receiving.begin(), q->receiving.end(), sm));
    // ReplyMessage has already handed over a result and woken the sender, so the procedure's own
    // return value is dropped.
    if (!sm->replied) {
        sm->result = r;
        sm->done = true;
        WakeLocked(sm->sender);
    }
}

// Handles the messages other threads have sent to this one; true when
// there was one.
static bool DrainSentOnce(Queue *q, Guard &g)
{
    // The lock is held on entry and on return but not while the procedure runs. After true, the
    // caller must read the queue again, since anything in it may have changed.
    if (q->sent.empty())
        return false;
    auto sm = q->sent.front();
    // Taken off the list before the lock is released, so a nested drain inside the procedure gets
    // the next message and not this one again.
    q->sent.pop_front();
    g.unlock();
    HandleSent(q, sm);
    g.lock();
    return true;
}

// Waits for the reply to sm, handling messages sent to this thread
// meanwhile. Answers false on time-out (timeoutMs INFINITE: never).
static bool WaitReply(Queue *q, const std::shared_ptr<SentMessage> &sm, DWORD timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Guard g(UserLock());
    while (!sm->done) {
        // Handling a message here can run past the deadline; the time is checked only when there
        // is nothing left to handle.
        if (DrainSentOnce(q, g))
            continue;
        if (timeoutMs == INFINITE) {
            q->cv.wait(g);
        } else if (q->cv.wait_until(g, deadline) == std::cv_status::timeout && !sm->done) {
            // Timed out: take the message back if the receiver has not begun it. If it has, sm is
            // no longer in a `sent` list; the receiver's shared pointer keeps it alive, and with
            // the sender cleared its end wakes nobody.
            for (auto &kv : g_queues) {
                auto &v = kv.second->sent;
                v.erase(std::remove(v.begin(), v.end(), sm), v.end());
            }
            sm->sender = nullptr;
            return false;
        }
    }
    return true;
}

// A window of the calling thread has its procedure called directly, with no queue and no time-out.
// For another thread's window the message is queued and the caller waits, unless notify is set. On
// false (no such window, a foreign one, or a time-out) *result is left as it was.
static bool SendInternal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT *result,
                         bool notify)
{
    Queue *q = CurrentQueue();
    std::shared_ptr<SentMessage> sm;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w || w->foreign)
            return false;
        if (w->tid != q->tid) {
            sm = std::make_shared<SentMessage>();
            sm->hwnd = hwnd;
            sm->msg = msg;
            sm->wParam = wParam;
            sm->lParam = lParam;
            sm->notify = notify;
            // Nobody waits for a notify message, so there is no sender to wake; the list's shared
            // pointer is what keeps it alive.
            sm->sender = notify ? nullptr : q;
            w->queue->sent.push_back(sm);
            WakeLocked(w->queue);
            if (notify)
                return true;
        } else {
            // Copied under the lock, because w may be destroyed as soon as the lock is released.
            WNDPROC proc = w->proc;
            g.unlock();
            LRESULT r = CallProc(proc, hwnd, msg, wParam, lParam);
            if (result)
                *result = r;
            return true;
        }
    }
    if (!WaitReply(q, sm, timeoutMs))
        return false;
    if (result)
        *result = sm->result;
    return true;
}

// Copies the handles so that the caller can post or send with the lock free. A window destroyed
// before its turn is caught by the handle look-up there.
static std::vector<HWND> TopLevelsForBroadcast()
{
    std::vector<HWND> v;
    Guard g(UserLock());
    for (Wnd *t : g_desktop->children)
        v.push_back(t->hwnd);
    return v;
}

// ---- retrieval ----

static bool RangeIncludes(UINT min, UINT max, UINT msg)
{
    // Zero for both means no filter. Otherwise both ends count: 0x100 to 0x108 takes 0x108 but not
    // 0x109. With min above max nothing matches.
    if (min == 0 && max == 0)
        return true;
    return msg >= min && msg <= max;
}

static bool WindowMatchesLocked(HWND filter, HWND hwnd)
{
    if (!filter)
        return true;
    // The filter -1 picks messages that have no window, such as those from PostThreadMessageA.
    if (filter == (HWND)-1)
        return hwnd == nullptr;
    if (hwnd == filter)
        return true;
    return IsDescendantLocked(WndLocked(filter), WndLocked(hwnd));
}

// Numbers each queued event so that TakeInput can find it again after it has released the lock,
// when indexes, iterators and references may be stale.
static std::atomic<uint64_t> g_inputSeq{1};

void PostInputLocked(Queue *q, const RawInput &in)
{
    // Mouse moves coalesce with a move still waiting at the end of the queue.
    if (in.message == WM_MOUSEMOVE && !q->input.empty()) {
        RawInput &last = q->input.back();
        // Only a move not yet converted may be overwritten, and only with the same target and the
        // same `mk`. Moves to x 10, 11 and 12 in a row leave one event at x 12, which keeps its
        // place and number; a button press in between starts a new one.
        if (last.message == WM_MOUSEMOVE && !last.converted && last.target == in.target && last.mk == in.mk) {
            last.pt = in.pt;
            last.time = in.time;
            WakeLocked(q);
            return;
        }
    }
    q->input.push_back(in);
    q->input.back().seq = g_inputSeq++;
    WakeLocked(q);
}

// Bit 0x80 means down and bit 0x01 flips on each fresh press. From 0x00 a press gives 0x81,
// auto-repeat leaves 0x81, release gives 0x01 and the next press 0x80. TakeInput calls this when a
// message is removed, so the state follows what the thread has retrieved, not what has been
// queued.
static void UpdateKeyStateLocked(Queue *q, const MSG &m)
{
    auto press = [&](int vk, bool down) {
        if (down) {
            if (!(q->keys[vk] & 0x80))
                q->keys[vk] ^= 0x01;
            q->keys[vk] |= 0x80;
        } else {
            q->keys[vk] &= (BYTE)~0x80;
        }
    };
    switch (m.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_KEYUP: case WM_SYSKEYUP: {
        bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
        press((int)(m.wParam & 0xFF), down);
        break;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK: press(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: case WM_NCLBUTTONUP: press(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_NCRBUTTONDOWN: case WM_NCRBUTTONDBLCLK: press(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: case WM_NCRBUTTONUP: press(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_NCMBUTTONDOWN: case WM_NCMBUTTONDBLCLK: press(VK_MBUTTON, true); break;
    case WM_MBUTTONUP: case WM_NCMBUTTONUP: press(VK_MBUTTON, false); break;
    }
}

static bool IsMouseMessage(UINT m)
{
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

// Looks for an input message; converts raw events in order on the way.
// Answers 1 with *out filled, 0 for none; -1 when the queue changed
// (the caller starts over).
static int TakeInput(Queue *q, Guard &g, MSG *out, HWND filter, UINT min, UINT max, UINT flags)
{
    for (size_t i = 0; i < q->input.size(); i++) {
        RawInput &in = q->input[i];
        if (!in.converted) {
            // ConvertInput runs without the lock, so it works on a copy. The event is then found
            // again by its number, as it may have moved or gone.
            RawInput copy = in;
            uint64_t seq = in.seq;
            g.unlock();
            bool keep = ConvertInput(q, copy);
            g.lock();
            auto it = std::find_if(q->input.begin(), q->input.end(), [&](const RawInput &r) { return r.seq == seq; });
            if (it != q->input.end()) {
                if (keep) {
                    *it = copy;
                    it->converted = true;
                } else {
                    q->input.erase(it);
                }
            }
            // Start over even on success: sent or posted messages that came in while the lock was
            // free must be looked at first. A kept event is marked converted, so it does not come
            // through here twice.
            return -1;
        }
        if (!RangeIncludes(min, max, in.msg.message) || !WindowMatchesLocked(filter, in.msg.hwnd))
            continue;
        MSG m = in.msg;
        uint64_t seq = in.seq;
        int hit = in.hit;
        BYTE ch = in.ch;
        bool remove = flags & PM_REMOVE;
        // Removed before the hooks run, so a hook that retrieves messages itself cannot be given
        // the same event again.
        if (remove)
            q->input.erase(q->input.begin() + (long)i);
        g.unlock();
        LRESULT eaten = 0;
        if (IsMouseMessage(m.message)) {
            MOUSEHOOKSTRUCT mh = {m.pt, m.hwnd, (UINT)hit, 0};
            eaten = CallHooks(WH_MOUSE, remove ? HC_ACTION : HC_NOREMOVE, m.message, (LPARAM)&mh, nullptr);
        } else if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) {
            eaten = CallHooks(WH_KEYBOARD, remove ? HC_ACTION : HC_NOREMOVE, m.wParam, m.lParam, nullptr);
        }
        g.lock();
        // A nonzero answer from a hook discards the message, even for a peek that was not to
        // remove it. If it was removed above, the search simply finds nothing.
        if (eaten) {
            auto it = std::find_if(q->input.begin(), q->input.end(), [&](const RawInput &r) { return r.seq == seq; });
            if (it != q->input.end())
                q->input.erase(it);
            return -1;
        }
        if (remove)
            UpdateKeyStateLocked(q, m);
        // Kept for TranslateMessage, which compares its message with lastKey to decide whether
        // this character belongs to it.
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            q->lastKey = m;
            q->lastKeyChar = ch;
        }
        *out = m;
        return 1;
    }
    return 0;
}

// The heart of GetMessage, PeekMessage and WaitMessage. wait: block until
// a message comes. retrieve false: only wait, take nothing.
static bool PeekCore(MSG *out, HWND filter, UINT min, UINT max, UINT flags, bool wait, bool retrieve)
{
    Queue *q = CurrentQueue();
    bool flushed = false;
    Guard g(UserLock());
    // Sources are tried in a fixed order: sent messages, posted ones, input, quit, paint, timers.
    // A step that releases the lock goes back to the top, so newly arrived work of higher rank is
    // not passed over.
    for (;;) {
        if (DrainSentOnce(q, g))
            continue;
        MSG m = {};
        bool found = false;
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (RangeIncludes(min, max, it->message) && WindowMatchesLocked(filter, it->hwnd)) {
                m = *it;
                if (retrieve && (flags & PM_REMOVE))
                    q->posted.erase(it);
                found = true;
                break;
            }
        }
        if (!found) {
            int r = TakeInput(q, g, &m, filter, min, max, retrieve ? flags : PM_NOREMOVE);
            if (r < 0)
                continue;
            found = r > 0;
        }
        // Quit is a flag and not a queued message, so it shows up only when no posted message or
        // input matches the filters. A filter on a real window hides it.
        if (!found && q->quit && RangeIncludes(min, max, WM_QUIT) && (!filter || filter == (HWND)-1)) {
            m.hwnd = nullptr;
            m.message = WM_QUIT;
            m.wParam = (WPARAM)q->quitCode;
            m.time = NowMs();
            if (retrieve && (flags & PM_REMOVE))
                q->quit = false;
            found = true;
        }
        if (!found && RangeIncludes(min, max, WM_PAINT)) {
            Wnd *w = FindPaintLocked(q, filter);
            if (w && !w->internalPaint && IsRectEmpty(&w->update) && w->ncDirty) {
                // Only the frame is out of date: paint it without a WM_PAINT.
                HWND h = w->hwnd;
                g.unlock();
                SendNcPaintIfNeeded(h);
                g.lock();
                continue;
            }
            if (w && (w->style & WS_MINIMIZE) && w->cls->icon) {
                // A minimised window with a class icon shows the icon; its
                // procedure gets no WM_PAINT.
                HWND h = w->hwnd;
                g.unlock();
                PaintIconic(h);
                g.lock();
                continue;
            }
            // WM_PAINT is made up from the window's state. Nothing is removed here even with
            // PM_REMOVE, so it comes again until FindPaintLocked stops finding the window.
            if (w) {
                m.hwnd = w->hwnd;
                m.message = WM_PAINT;
                m.time = NowMs();
                found = true;
            }
        }
        if (!found && RangeIncludes(min, max, WM_TIMER))
            found = NextTimerLocked(q, filter, retrieve && (flags & PM_REMOVE), &m);
        if (found) {
            if (!retrieve)
                return true;
            if (!m.time)
                m.time = NowMs();
            *out = m;
            q->msgTime = m.time;
            q->msgPos = m.pt;
            return true;
        }
        if (!wait)
            return false;
        // Flush once before each wait, with the lock released, then search again because a message
        // may have come in meanwhile. A peek that does not wait has already returned and flushes
        // nothing.
        if (!flushed) {
            g.unlock();
            FlushThreadSurfaces(q);
            g.lock();
            flushed = true;
            continue;
        }
        // Negative means there is no timer to wait for; otherwise it is the wait in milliseconds,
        // and the loop then picks the timer up.
        long due = NextTimerDueLocked(q);
        // Set under the lock that the wait releases, so a thread woken through g_idleCv finds this
        // one already marked as waiting.
        q->waiting = true;
        g_idleCv.notify_all();
        if (due < 0)
            q->cv.wait(g);
        else
            q->cv.wait_for(g, std::chrono::milliseconds(due));
        q->waiting = false;
        flushed = false;
    }
}


bool IsIdleLocked()
{
    // At least one thread must have reached its message loop, and the
    // process's first thread too once it has windows: a thread of its own
    // that pumps early (a tool window's) leaves the program still starting.
    bool pumping = false;
    for (auto &kv : g_queues)
        pumping |= kv.second->pumps;
    if (!pumping || (g_mainQueued && !g_mainPumps))
        return false;
    for (auto &kv : g_queues) {
        Queue *q = kv.second;
        // Pending work counts for any thread, even one that does not retrieve messages; the tests
        // further down are only for those that do.
        if (!q->sent.empty() || !q->posted.empty() || !q->input.empty() || !q->receiving.empty())
            return false;
        if (!q->pumps)
            continue;
        if (!q->waiting || q->quit)
            return false;
        if (FindPaintLocked(q, nullptr))
            return false;
        // A timer that is due counts as work although the thread is still marked as waiting: it
        // just has not woken yet.
        if (NextTimerDueLocked(q) == 0)
            return false;
    }
    return true;
}

// The calling thread retrieves messages: from now on it counts for idle.
static void MarkPumping()
{
    // Each thread needs marking only once; later calls skip the lock and the system call.
    static thread_local bool marked = false;
    if (marked)
        return;
    Queue *q = CurrentQueue();
    Guard g(UserLock());
    q->pumps = true;
    if (syscall(SYS_gettid) == getpid())
        g_mainPumps = true;
    marked = true;
}

bool InModalLoop()
{
    Guard g(UserLock());
    Queue *q = CurrentQueueLocked();
    return q->modalLoops > 0;
}

} // namespace user

using namespace user;

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg)
        return -1;
    MarkPumping();
    // With wait set, PeekCore comes back only with a message, so its answer is not needed. The
    // result is 0 for WM_QUIT, which ends the usual message loop.
    PeekCore(msg, hwnd, filterMin, filterMax, PM_REMOVE, true, true);
    return msg->message != WM_QUIT;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg)
{
    if (!msg)
        return FALSE;
    MarkPumping();
    return PeekCore(msg, hwnd, filterMin, filterMax, removeMsg, false, true);
}

BOOL WINAPI WaitMessage(void)
{
    MarkPumping();
    MSG m;
    // With retrieve false m is not written and the message found stays where it is.
    PeekCore(&m, nullptr, 0, 0, PM_NOREMOVE, true, false);
    return TRUE;
}

DWORD WINAPI GetQueueStatus(UINT flags)
{
    Queue *q = CurrentQueue();
    Guard g(UserLock());
    DWORD s = 0;
    if (!q->posted.empty())
        s |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (!q->sent.empty())
        s |= QS_SENDMESSAGE;
    for (auto &in : q->input)
        s |= in.message == WM_MOUSEMOVE ? QS_MOUSEMOVE : (in.message == WM_KEYDOWN || in.message == WM_KEYUP) ? QS_KEY : QS_MOUSEBUTTON;
    if (FindPaintLocked(q, nullptr))
        s |= QS_PAINT;
    if (NextTimerDueLocked(q) == 0)
        s |= QS_TIMER;
    s &= flags;
    // The same bits go into both words: with only QS_PAINT (0x20) present the answer is
    // 0x00200020.
    return (s << 16) | s;
}

BOOL WINAPI GetInputState(void)
{
    return (GetQueueStatus(QS_INPUT) & 0xFFFF) != 0;
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd)
        return PostThreadMessageA(CurrentTid(), msg, wParam, lParam);
    if (hwnd == HWND_BROADCAST) {
        for (HWND h : TopLevelsForBroadcast())
            PostMessageA(h, msg, wParam, lParam);
        return TRUE;
    }
    UserStart();
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w || w == g_desktop || w->foreign)
        return FALSE;
    MSG m = {hwnd, msg, wParam, lParam, NowMs(), {0, 0}};
    GetCursorPosLocked(&m.pt);
    w->queue->posted.push_back(m);
    WakeLocked(w->queue);
    return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    UserStart();
    Guard g(UserLock());
    Queue *q = QueueOfThreadLocked(threadId, false);
    if (!q) {
        // A live thread without a queue gets one here, so the message waits for its first call
        // into the window manager.
        if (!ThreadExists(threadId))
            return FALSE; // ERROR_INVALID_THREAD_ID
        q = QueueOfThreadLocked(threadId, true);
        if (!q)
            return FALSE;
    }
    MSG m = {nullptr, msg, wParam, lParam, NowMs(), {0, 0}};
    GetCursorPosLocked(&m.pt);
    q->posted.push_back(m);
    WakeLocked(q);
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode)
{
    Queue *q = CurrentQueue();
    Guard g(UserLock());
    // No wake is needed, as the flag belongs to the calling thread. A second call before the quit
    // is retrieved just replaces the exit code.
    q->quit = true;
    q->quitCode = exitCode;
}

LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == HWND_BROADCAST) {
        for (HWND h : TopLevelsForBroadcast())
            SendMessageA(h, msg, wParam, lParam);
        return 0;
    }
    LRESULT r = 0;
    SendInternal(hwnd, msg, wParam, lParam, INFINITE, &r, false);
    return r;
}

LRESULT WINAPI SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeout,
                                   PDWORD_PTR result)
{
    LRESULT r = 0;
    bool ok = SendInternal(hwnd, msg, wParam, lParam, timeout, &r, false);
    // A time-out and a missing window look the same to the caller: false, with *result set to 0.
    if (result)
        *result = ok ? (DWORD_PTR)r : 0;
    return ok;
}

BOOL WINAPI SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == HWND_BROADCAST) {
        for (HWND h : TopLevelsForBroadcast())
            SendNotifyMessageA(h, msg, wParam, lParam);
        return TRUE;
    }
    return SendInternal(hwnd, msg, wParam, lParam, INFINITE, nullptr, true);
}

BOOL WINAPI InSendMessage(void)
{
    Queue *q = CurrentQueue();
    Guard g(UserLock());
    return !q->receiving.empty();
}

DWORD WINAPI InSendMessageEx(LPVOID)
{
    Queue *q = CurrentQueue();
    Guard g(UserLock());
    if (q->receiving.empty())
        return ISMEX_NOSEND;
    auto &sm = q->receiving.back();
    DWORD r = sm->notify ? ISMEX_NOTIFY : ISMEX_SEND;
    if (sm->replied)
        r |= ISMEX_REPLIED;
    return r;
}

BOOL WINAPI ReplyMessage(LRESULT result)
{
    Queue *q = CurrentQueue();
    Guard g(UserLock());
    if (q->receiving.empty())
        return FALSE;
    auto &sm = q->receiving.back();
    // A message can be answered once, and a notify message not at all. The sender goes on at once
    // while the procedure here keeps running.
    if (sm->replied || sm->notify)
        return FALSE;
    sm->result = result;
    sm->replied = true;
    sm->done = true;
    WakeLocked(sm->sender);
    return TRUE;
}

DWORD WINAPI GetMessagePos(void)
{
    Queue *q = CurrentQueue();
    Guard g(UserLock());
    // Each coordinate is cut to 16 signed bits: x -5, y 10 gives 0x000AFFFB.
    return (DWORD)MAKELONG((SHORT)q->msgPos.x, (SHORT)q->msgPos.y);
}

LONG WINAPI GetMessageTime(void)
{
    Queue *q = CurrentQueue();
    Guard g(UserLock());
    return (LONG)q->msgTime;
}

LPARAM WINAPI GetMessageExtraInfo(void)
{
    Queue *q = CurrentQueue();
    Guard g(UserLock());
    return q->extraInfo;
}

BOOL WINAPI TranslateMessage(const MSG *msg)
{
    if (!msg)
        return FALSE;
    // A key release posts nothing but still answers TRUE; other messages that are not keys answer
    // FALSE.
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)
        return msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
    Queue *q = CurrentQueue();
    BYTE ch = 0;
    BYTE keys[256];
    {
        Guard g(UserLock());
        const MSG &k = q->lastKey;
        // The stored character is used only if msg is the very key message last retrieved. For one
        // the program built or changed, ToAscii works it out from a copy of the key state, outside
        // the lock.
        if (k.message == msg->message && k.wParam == msg->wParam && k.lParam == msg->lParam && k.time == msg->time &&
            q->lastKeyChar)
            ch = q->lastKeyChar;
        memcpy(keys, q->keys, sizeof keys);
    }
    if (!ch) {
        WORD out = 0;
        if (ToAscii((UINT)msg->wParam, (msg->lParam >> 16) & 0xFF, keys, &out, 0) == 1)
            ch = (BYTE)out;
    }
    if (!ch)
        return TRUE;
    UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    Guard g(UserLock());
    MSG m = {msg->hwnd, charMsg, ch, msg->lParam, msg->time, msg->pt};
    // Put at the front so that the character is retrieved before messages posted earlier, directly
    // after its key.
    q->posted.push_front(m);
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG *msg)
{
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        bool valid;
        {
            Guard g(UserLock());
            // lParam is about to be called as a function, so the timer code must first confirm
            // that it belongs to this window and timer id. The call itself is made without the
            // lock.
            valid = TimerProcValidLocked(msg->hwnd, msg->wParam, msg->lParam);
        }
        if (valid)
            ((TIMERPROC)msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, NowMs());
        return 0;
    }
    WNDPROC proc;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(msg->hwnd);
        if (!w)
            return 0;
        proc = w->proc;
    }
    return CallProc(proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return CallProc(proc, hwnd, msg, wParam, lParam);
}

BOOL WINAPI CallMsgFilterA(LPMSG msg, int code)
{
    return CallHooks(WH_MSGFILTER, code, 0, (LPARAM)msg, nullptr) != 0;
}
