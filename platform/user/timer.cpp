// Timers: WM_TIMER is made when a thread's queue is otherwise empty and a
// timer of the thread is due; a timer that fell behind gives one message,
// not one per missed period.
#include "user/user.h"

#include <algorithm>

namespace user {

// Keeps all timers of all threads in one list and turns a due one into a WM_TIMER message when a
// thread's queue asks for it. SetTimer adds or restarts an entry and wakes the queue, so that the
// thread can work out its wait again; NextTimerDueLocked gives that wait and NextTimerLocked makes
// the message. Nothing fires by itself, and the list may only be touched under UserLock().
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    DWORD tid;
    UINT elapse;     // ms
    TIMERPROC proc;
    DWORD due;       // NowMs() when it next fires
};

static std::vector<Timer> &g_timers = *new std::vector<Timer>;
static UINT_PTR g_nextThreadTimerId = 0x7FF0;

static long Until(DWORD due, DWORD now)
{
    // The signed difference survives the wrap of the millisecond counter: due 5 with now
    // 0xFFFFFFFB gives 10 ms left. It holds while the two lie less than 2^31 ms apart.
    long d = (long)(int32_t)(due - now);
    return d < 0 ? 0 : d;
}

bool NextTimerLocked(Queue *q, HWND filter, bool remove, MSG *msg)
{
    DWORD now = NowMs();
    Wnd *f = filter && filter != (HWND)-1 ? WndLocked(filter) : nullptr;
    for (Timer &t : g_timers) {
        if (t.tid != q->tid || Until(t.due, now) > 0)
            continue;
        // A filter of -1 asks for thread messages only, so timers that belong to a window are
        // passed over.
        if (filter == (HWND)-1 && t.hwnd)
            continue;
        // With a window filter, timers of that window and of its descendants qualify.
        if (f && t.hwnd != filter && !IsDescendantLocked(f, WndLocked(t.hwnd)))
            continue;
        *msg = {t.hwnd, WM_TIMER, t.id, (LPARAM)t.proc, now, {0, 0}};
        GetCursorPosLocked(&msg->pt);
        // Counted from now, not from the old due time: with a period of 100, due at 1000 and
        // fetched at 1350, it is next due at 1450. A peek without removal leaves the timer due.
        if (remove)
            t.due = now + t.elapse;
        return true;
    }
    return false;
}

long NextTimerDueLocked(Queue *q)
{
    DWORD now = NowMs();
    long best = -1;
    for (const Timer &t : g_timers)
        if (t.tid == q->tid) {
            long d = Until(t.due, now);
            if (best < 0 || d < best)
                best = d;
        }
    return best;
}

void KillWindowTimersLocked(HWND hwnd)
{
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(), [&](const Timer &t) { return t.hwnd == hwnd; }),
                   g_timers.end());
}

void KillThreadTimersLocked(DWORD tid)
{
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(), [&](const Timer &t) { return t.tid == tid; }),
                   g_timers.end());
}

bool TimerProcValidLocked(HWND hwnd, UINT_PTR id, LPARAM proc)
{
    for (const Timer &t : g_timers)
        if (t.hwnd == hwnd && t.id == id && (LPARAM)t.proc == proc)
            return true;
    return false;
}

} // namespace user

using namespace user;

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    Queue *q = CurrentQueue();
    Guard g(UserLock());
    if (hwnd) {
        Wnd *w = WndLocked(hwnd);
        if (!w || w->tid != q->tid)
            return 0;
    }
    // Periods under 10 ms are raised to 10, which also keeps a zero period from being due all the
    // time.
    elapse = std::max<UINT>(elapse, 10);
    if (!hwnd) {
        bool known = false;
        for (const Timer &t : g_timers)
            if (!t.hwnd && t.id == id && t.tid == q->tid)
                known = true;
        // Without a window, the caller's id counts only if it names a live timer of this thread,
        // which is then restarted; otherwise a new id replaces it.
        if (!known)
            id = ++g_nextThreadTimerId;
    }
    DWORD due = NowMs() + elapse;
    for (Timer &t : g_timers) {
        if (t.hwnd == hwnd && t.id == id && t.tid == q->tid) {
            t.elapse = elapse;
            t.proc = proc;
            t.due = due;
            WakeLocked(q);
            // Zero would mean failure, so a window timer with id 0 reports 1, while its record
            // keeps id 0.
            return hwnd ? (id ? id : 1) : id;
        }
    }
    g_timers.push_back({hwnd, id, q->tid, elapse, proc, due});
    WakeLocked(q);
    return hwnd ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id)
{
    DWORD tid = CurrentTid();
    Guard g(UserLock());
    for (auto it = g_timers.begin(); it != g_timers.end(); ++it) {
        // Thread timers must also match the calling thread.
        if (it->hwnd == hwnd && it->id == id && (hwnd || it->tid == tid)) {
            g_timers.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}
