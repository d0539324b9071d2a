// Threads: handles that signal at the end and survive duplication,
// suspension that really stops a thread, priorities, thread-local
// storage, exit hooks and the handle table's generations.
#include "win32.h"
#include "layer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include <errno.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Brings threads into a known state, acts on them through handles or ids, and compares what the
// layer reports with what the threads did. Some workers are held at an event called gate until the
// test sets it; others spin on counters that show whether they are running. Results come back
// through exit codes, a structure passed by address or atomics at namespace scope. Those atomics
// are shared between tests, so each test sets the ones it depends on before it creates its thread,
// and no two of these tests may overlap in one process.
TEST(Thread, HandleSignalsAtTheEndAndADuplicateStillWaitsAfterTheOriginalIsClosed)
{
    HANDLE gate = CreateEvent(NULL, TRUE, FALSE, NULL);
    DWORD id = 0;
    HANDLE t = CreateThread(NULL, 0, [](LPVOID p) -> DWORD {
        WaitForSingleObject((HANDLE)p, INFINITE);
        return 42;
    }, gate, 0, &id);
    ASSERT_NE(t, (HANDLE)NULL);
    EXPECT_NE(id, 0u);
    HANDLE dup = NULL;
    // Duplicated while the original is still open; from then on the thread object lives through
    // either handle.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), t, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_TRUE(CloseHandle(t));
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_FAILED);  // the closed handle is dead
    EXPECT_EQ(WaitForSingleObject(dup, 0), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(dup, &code));
    // A running thread has no exit code yet; the call succeeds and reports STILL_ACTIVE, so
    // success alone does not mean the thread has ended.
    EXPECT_EQ(code, STILL_ACTIVE);
    SetEvent(gate);
    EXPECT_EQ(WaitForSingleObject(dup, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(dup, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(WaitForSingleObject(dup, 0), WAIT_OBJECT_0);  // stays signalled
    CloseHandle(dup);
    CloseHandle(gate);
}

TEST(Thread, PseudoHandleDuplicatesToARealHandleOfTheCallingThread)
{
    struct Out {
        HANDLE real = NULL;
        DWORD id = 0;
    } out;
    HANDLE t = CreateThread(NULL, 0, [](LPVOID p) -> DWORD {
        Out *o = static_cast<Out *>(p);
        o->id = GetCurrentThreadId();
        // GetCurrentThread answers a pseudo-handle that means whichever thread uses it. The
        // duplication must therefore run inside the worker; done by the test's thread, it would
        // name that thread instead.
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &o->real,
                        THREAD_ALL_ACCESS, TRUE, 0);
        return 5;
    }, &out, 0, NULL);
    WaitForSingleObject(t, INFINITE);
    ASSERT_NE(out.real, (HANDLE)NULL);
    EXPECT_NE(out.real, GetCurrentThread());
    EXPECT_NE(out.id, GetCurrentThreadId());
    // The real handle still refers to the worker from outside and after its end, and gives its
    // exit code.
    EXPECT_EQ(WaitForSingleObject(out.real, 0), WAIT_OBJECT_0);
    DWORD code;
    GetExitCodeThread(out.real, &code);
    EXPECT_EQ(code, 5u);
    CloseHandle(out.real);
    CloseHandle(t);
}

namespace {
// A count that stands still is the evidence that a thread is suspended; stop is the only way out
// of the loops that use it.
std::atomic<long> progress;
std::atomic<bool> stop;

// The loop makes no layer calls, so a suspension has to interrupt it from outside rather than wait
// for it to reach a wait or a handle call.
DWORD WINAPI Spin(LPVOID)
{
    while (!stop.load())
        progress++;
    return 0;
}
} // namespace

TEST(Thread, SuspendedThreadMakesNoProgressUntilResumed)
{
    progress = 0;
    stop = false;
    HANDLE t = CreateThread(NULL, 0, Spin, NULL, 0, NULL);
    // Makes sure the thread is really running before it is suspended, so that a standstill later
    // cannot be a slow start.
    while (progress.load() < 1000)
        Sleep(1);
    EXPECT_EQ(SuspendThread(t), 0u);
    // Read straight after SuspendThread returns: the thread has to be stopped by then, not merely
    // asked to stop.
    long at = progress.load();
    Sleep(100);
    EXPECT_EQ(progress.load(), at);
    // Both calls answer the count from before. It goes 0, 1, 2 by two suspensions, then the
    // resumes answer 2 and 1, and only the one that brings it to 0 lets the thread run.
    EXPECT_EQ(SuspendThread(t), 1u);  // counts
    EXPECT_EQ(ResumeThread(t), 2u);
    Sleep(50);
    EXPECT_EQ(progress.load(), at);   // still suspended once
    EXPECT_EQ(ResumeThread(t), 1u);
    while (progress.load() == at)
        Sleep(1);
    stop = true;
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    CloseHandle(t);
}

TEST(Thread, CreatedSuspendedRunsOnlyAfterResume)
{
    progress = 0;
    stop = false;
    HANDLE t = CreateThread(NULL, 0, Spin, NULL, CREATE_SUSPENDED, NULL);
    Sleep(50);
    EXPECT_EQ(progress.load(), 0);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    // Answers 1 because a thread created suspended starts with one suspension already counted.
    EXPECT_EQ(ResumeThread(t), 1u);
    while (progress.load() == 0)
        Sleep(1);
    stop = true;
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
}

TEST(Thread, SuspendingAThreadInsideAWaitDoesNotBlockTheKernel)
{
    HANDLE gate = CreateEvent(NULL, TRUE, FALSE, NULL);
    HANDLE t = CreateThread(NULL, 0, [](LPVOID p) -> DWORD {
        WaitForSingleObject((HANDLE)p, INFINITE);
        return 1;
    }, gate, 0, NULL);
    // Gives the thread time to get into its wait, so that the suspension finds it there.
    Sleep(20);
    SuspendThread(t);
    // The wait is now satisfied, but the suspended thread must not run on to its end.
    SetEvent(gate);
    // Other threads keep using waits and handles while it is suspended.
    HANDLE e = CreateEvent(NULL, FALSE, TRUE, NULL);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    CloseHandle(e);
    EXPECT_EQ(WaitForSingleObject(t, 100), WAIT_TIMEOUT);  // parked on its way out of the wait
    ResumeThread(t);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    CloseHandle(t);
    CloseHandle(gate);
}

// What is read back is the value that was set, even where Linux did not grant it; IDLE and LOWEST
// must stay distinct as well.
TEST(Thread, PrioritiesReadBackExactlyAsSet)
{
    HANDLE gate = CreateEvent(NULL, TRUE, FALSE, NULL);
    HANDLE t = CreateThread(NULL, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject((HANDLE)p, INFINITE); },
                            gate, 0, NULL);
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
    // Lowering and raising again: the raise may be refused by Linux
    // without privileges, and never fails for it.
    for (int p : {THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST,
                  THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_NORMAL}) {
        EXPECT_TRUE(SetThreadPriority(t, p));
        EXPECT_EQ(GetThreadPriority(t), p);
    }
    // 7 is not one of the accepted levels and is refused.
    EXPECT_FALSE(SetThreadPriority(t, 7));
    SetEvent(gate);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    CloseHandle(gate);
}

TEST(Thread, TlsValuesArePerThreadAndFreedSlotsReadNull)
{
    DWORD slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    int mine;
    EXPECT_TRUE(TlsSetValue(slot, &mine));
    HANDLE t = CreateThread(NULL, 0, [](LPVOID p) -> DWORD {
        // The slot number travels inside the pointer itself, so no memory has to be kept alive for
        // it.
        DWORD s = (DWORD)(UINT_PTR)p;
        if (TlsGetValue(s) != NULL)
            return 1;
        int theirs;
        TlsSetValue(s, &theirs);
        // The exit code tells the failures apart: 1 means another thread's value showed through, 2
        // that the thread's own value was not read back.
        return TlsGetValue(s) == &theirs ? 0 : 2;
    }, (LPVOID)(UINT_PTR)slot, 0, NULL);
    WaitForSingleObject(t, INFINITE);
    DWORD code;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(t);
    EXPECT_EQ(TlsGetValue(slot), &mine);
    EXPECT_TRUE(TlsFree(slot));
    // This may be the very slot just freed, where the old address of mine would show if freeing or
    // allocating did not clear it.
    DWORD again = TlsAlloc();
    EXPECT_EQ(TlsGetValue(again), (LPVOID)NULL);
    TlsFree(again);
}

namespace {
std::atomic<int> hookRuns;
// One copy for each thread, and only the worker sets its copy, so the hook finds it true only when
// it runs on the worker itself.
thread_local bool inWorker;
std::atomic<bool> hookSawWorker;
void CountHook()
{
    hookRuns++;
    if (inWorker)
        hookSawWorker = true;
}
} // namespace

TEST(Thread, ExitHooksRunInTheEndingThreadBeforeItsHandleSignals)
{
    PlatformAddThreadExitHook(CountHook);
    hookRuns = 0;
    HANDLE t = CreateThread(NULL, 0, [](LPVOID) -> DWORD {
        inWorker = true;
        return 0;
    }, NULL, 0, NULL);
    WaitForSingleObject(t, INFINITE);
    // Checked straight after the wait with no pause: the hook must have finished before the handle
    // signals, or this could still read 0.
    EXPECT_EQ(hookRuns.load(), 1);
    EXPECT_TRUE(hookSawWorker.load());
    CloseHandle(t);
}

TEST(Handles, ClosedHandlesStayDeadAfterTheirSlotsAreReused)
{
    std::set<HANDLE> closed;
    // Each handle is closed before the next is made, so a table that reuses slots has every chance
    // to. The values must differ even then.
    for (int i = 0; i < 50; i++) {
        HANDLE e = CreateEvent(NULL, FALSE, FALSE, NULL);
        EXPECT_EQ(closed.count(e), 0u);  // never handed out again soon
        closed.insert(e);
        CloseHandle(e);
    }
    // The live event may sit in a slot that one of the dead handles once named; closing those must
    // fail without touching it.
    HANDLE live = CreateEvent(NULL, FALSE, TRUE, NULL);
    for (HANDLE h : closed) {
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(WaitForSingleObject(live, 0), WAIT_OBJECT_0);
    CloseHandle(live);
    // Handles fit an HFILE.
    EXPECT_LT((UINT_PTR)live, (UINT_PTR)1 << 31);
}

TEST(Thread, ThreadsTheLayerDidNotStartAbandonTheirMutexesToo)
{
    HANDLE m = CreateMutex(NULL, FALSE, NULL);
    // This thread comes from std::thread, not CreateThread, and ends owning the mutex. Once join
    // returns, the layer must already know that the owner is gone.
    std::thread([m] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); }).join();
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
    ReleaseMutex(m);
    CloseHandle(m);
}

TEST(Thread, ExitThreadEndsWithItsCodeAndRunsTheHooks)
{
    PlatformAddThreadExitHook(CountHook);
    hookRuns = 0;
    HANDLE t = CreateThread(NULL, 0, [](LPVOID) -> DWORD {
        // Does not return, so the exit code is 17 and never the 1 below.
        ExitThread(17);
        return 1;
    }, NULL, 0, NULL);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    DWORD code;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 17u);
    // At least one, not exactly one: an earlier test in the same process may have added the same
    // hook already.
    EXPECT_GE(hookRuns.load(), 1);
    CloseHandle(t);
}

TEST(Thread, ALowerPriorityReachesTheLinuxThread)
{
    HANDLE t = CreateThread(NULL, 0, [](LPVOID) -> DWORD {
        errno = 0;
        // Linux keeps a nice value for each thread, so asking by thread id reads this one alone.
        // Larger numbers mean lower priority.
        int before = getpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid));
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
        int after = getpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid));
        // 19 is the lowest priority Linux has, so a thread that began there cannot go lower and
        // still passes.
        return after > before || after == 19 ? 0 : 1;
    }, NULL, 0, NULL);
    WaitForSingleObject(t, INFINITE);
    DWORD code;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(t);
}

namespace {
std::atomic<long> inside, outside;
std::atomic<bool> release;
DWORD WINAPI GuardedSpin(LPVOID)
{
    {
        // Suspension is held off while this object lives. The inner braces end its life before the
        // second loop, so the first counter grows only under the guard and the second only after
        // it.
        PlatformNoSuspend guard;
        while (!release.load())
            inside++;
    }
    while (!stop.load())
        outside++;
    return 0;
}
} // namespace

TEST(Thread, SuspensionWaitsForTheLayersOwnLocksToBeLeft)
{
    inside = outside = 0;
    release = stop = false;
    HANDLE t = CreateThread(NULL, 0, GuardedSpin, NULL, 0, NULL);
    while (inside.load() < 1000)
        Sleep(1);
    // Returns although the thread is still inside the guard; the suspension is pending and takes
    // effect when the guard is left.
    SuspendThread(t);
    long at = inside.load();
    while (inside.load() == at)  // still running inside the guard
        Sleep(1);
    // Opens the way out of the guarded loop. The thread must stop at the guard's end, before it
    // can add even once to the second counter.
    release = true;
    Sleep(100);
    EXPECT_EQ(outside.load(), 0);  // parked as it left the guard
    ResumeThread(t);
    while (outside.load() == 0)
        Sleep(1);
    stop = true;
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
}

TEST(Thread, LiveThreadIdsAreKnownUntilTheThreadEnds)
{
    DWORD id = 0;
    HANDLE gate = CreateEvent(NULL, TRUE, FALSE, NULL);
    HANDLE t = CreateThread(NULL, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject((HANDLE)p, INFINITE); },
                            gate, 0, &id);
    // The id has to be known as soon as CreateThread returns, whether or not the thread has begun
    // to run.
    EXPECT_TRUE(PlatformThreadAlive(id));
    EXPECT_TRUE(PlatformThreadAlive(GetCurrentThreadId()));
    SetEvent(gate);
    WaitForSingleObject(t, INFINITE);
    // Once the handle has signalled, the id no longer counts as alive, even with the handle still
    // open. 0 is never a live id.
    EXPECT_FALSE(PlatformThreadAlive(id));
    EXPECT_FALSE(PlatformThreadAlive(0));
    CloseHandle(t);
    CloseHandle(gate);
}

namespace {
std::atomic<long> kernelCalls;
// Creates, waits on and closes an event without pause, so a suspension is likely to land in the
// middle of a layer call.
DWORD WINAPI BusyInKernel(LPVOID)
{
    while (!stop.load()) {
        HANDLE e = CreateEvent(NULL, FALSE, TRUE, NULL);
        WaitForSingleObject(e, 0);
        CloseHandle(e);
        kernelCalls++;
    }
    return 0;
}
} // namespace

TEST(Thread, RepeatedSuspensionOfAThreadBusyInTheKernelNeverLeavesALockHeld)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds asynchronous signals back while the target is
    // inside its interceptors, which is nearly always for this thread, so
    // the suspension lands late and the counts do not hold. The normal and
    // AddressSanitizer builds run it.
    GTEST_SKIP() << "suspension signals are delayed under ThreadSanitizer";
#endif
    kernelCalls = 0;
    stop = false;
    HANDLE t = CreateThread(NULL, 0, BusyInKernel, NULL, 0, NULL);
    while (kernelCalls.load() < 10)
        Sleep(1);
    for (int i = 0; i < 100; i++) {
        // The earlier count must be 0 in every round; anything else means a resume was lost or
        // counted twice.
        ASSERT_EQ(SuspendThread(t), 0u);
        long at = kernelCalls.load();
        // This thread's own kernel calls go on while the other is parked.
        HANDLE e = CreateEvent(NULL, TRUE, TRUE, NULL);
        // If the other thread were parked while it held a lock these calls need, this thread would
        // block here.
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
        CloseHandle(e);
        Sleep(1);
        EXPECT_LE(kernelCalls.load(), at + 1);  // at most the call it was finishing
        ASSERT_EQ(ResumeThread(t), 1u);
    }
    stop = true;
    // The limit lets a thread that never came back fail the test instead of hanging it.
    EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    EXPECT_GT(kernelCalls.load(), 0);
    CloseHandle(t);
}
