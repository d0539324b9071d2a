// Mutexes, semaphores, events, critical sections and waits, as the
// program's busy checks and task threads rely on them.
#include "win32.h"
#include "layer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include <unistd.h>

namespace {

// Runs fn on a thread made by CreateThread and waits for it to end;
// answers its exit code.
template <class Fn>
DWORD RunOnThread(Fn fn)
{
    // CreateThread takes a plain function and one pointer, which a capturing lambda cannot be, so
    // Start gets the callable back from the pointer. The box lives on this stack frame and stays
    // valid because the function waits without limit before it returns.
    struct Box {
        Fn fn;
        static DWORD WINAPI Start(LPVOID p) { return static_cast<Box *>(p)->fn(); }
    } box{fn};
    HANDLE h = CreateThread(NULL, 0, Box::Start, &box, 0, NULL);
    EXPECT_NE(h, (HANDLE)NULL);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    // The exit code is final only after the wait above, and it must be read before the handle is
    // closed.
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    CloseHandle(h);
    return code;
}

} // namespace

// Ownership is counted per thread: two waits by the owner need two releases, and a third release
// is refused.
TEST(Mutex, OwnerTakesItAgainAndMustReleaseAsOftenAsTaken)
{
    HANDLE m = CreateMutex(NULL, FALSE, NULL);
    ASSERT_NE(m, (HANDLE)NULL);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursion
    // The probe has to run on another thread, since the owner's own wait would succeed by
    // recursion. The zero time-out makes it a question and not a wait.
    auto busyElsewhere = [m] { return WaitForSingleObject(m, 0); };
    EXPECT_EQ(RunOnThread(busyElsewhere), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(RunOnThread(busyElsewhere), WAIT_TIMEOUT);  // still held once
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));  // not held any more
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_OWNER);
    CloseHandle(m);
}

TEST(Mutex, ReleaseByAnotherThreadIsRefusedAndChangesNothing)
{
    // TRUE makes the creating thread the owner at once, with no wait needed.
    HANDLE m = CreateMutex(NULL, TRUE, NULL);
    DWORD refused = RunOnThread([m] {
        BOOL ok = ReleaseMutex(m);
        // The last error belongs to the thread that failed, so it is read there and carried out as
        // the exit code. 0 would mean the release was wrongly accepted.
        return ok ? 0u : GetLastError();
    });
    EXPECT_EQ(refused, (DWORD)ERROR_NOT_OWNER);
    // Still ours: another thread still finds it busy.
    EXPECT_EQ(RunOnThread([m] { return WaitForSingleObject(m, 0); }), WAIT_TIMEOUT);
    // The real owner's release still works, so the refused one did not use up its count.
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST(Mutex, OwnerEndingAbandonsItAndTheNextWaitTakesItOnce)
{
    HANDLE m = CreateMutex(NULL, FALSE, NULL);
    // The callable takes the mutex and returns without releasing it, so its thread ends as the
    // owner.
    EXPECT_EQ(RunOnThread([m] { return WaitForSingleObject(m, INFINITE); }), WAIT_OBJECT_0);
    // The thread ended holding it.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    // The warning is given once; after a normal release the mutex behaves like any free one.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // plain free now
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST(Mutex, ZeroTimeOutOnAHeldMutexAnswersAtOnce)
{
    HANDLE m = CreateMutex(NULL, TRUE, NULL);
    DWORD result = RunOnThread([m] {
        auto start = std::chrono::steady_clock::now();
        DWORD r = WaitForSingleObject(m, 0);
        // Generous: only a wait that blocked would take this long.
        return std::chrono::steady_clock::now() - start < std::chrono::seconds(2) ? r : WAIT_FAILED;
    });
    EXPECT_EQ(result, WAIT_TIMEOUT);
    ReleaseMutex(m);
    CloseHandle(m);
}

TEST(Mutex, AWaiterGetsItWhenTheOwnerReleases)
{
    HANDLE m = CreateMutex(NULL, TRUE, NULL);
    HANDLE taken = CreateEvent(NULL, TRUE, FALSE, NULL);
    // Both handles go to the thread by address, so this local must outlive it; the endless wait on
    // the thread below sees to that.
    struct Args {
        HANDLE m, taken;
    } args{m, taken};
    HANDLE t = CreateThread(NULL, 0, [](LPVOID p) -> DWORD {
        Args *a = static_cast<Args *>(p);
        // The limit turns a lost wake-up into a WAIT_TIMEOUT exit code instead of a test that
        // hangs.
        DWORD r = WaitForSingleObject(a->m, 5000);
        SetEvent(a->taken);
        ReleaseMutex(a->m);
        return r;
    }, &args, 0, NULL);
    // The event is set only after the thread's wait on the mutex returns, so a time-out here shows
    // it had not got past the held mutex.
    EXPECT_EQ(WaitForSingleObject(taken, 50), WAIT_TIMEOUT);
    ReleaseMutex(m);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    DWORD code;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, WAIT_OBJECT_0);
    CloseHandle(t);
    CloseHandle(taken);
    CloseHandle(m);
}

TEST(Wait, AnyAnswersTheIndexOfTheSignalledHandleAllWaitsForEvery)
{
    HANDLE e[3];
    for (HANDLE &h : e)
        h = CreateEvent(NULL, TRUE, FALSE, NULL);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(e[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, INFINITE), WAIT_OBJECT_0 + 2);
    SetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, INFINITE), WAIT_OBJECT_0 + 1);  // lowest index first
    // Two of the three are set, which is not enough for a wait on all; it runs out its 20 ms.
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 20), WAIT_TIMEOUT);
    SetEvent(e[0]);
    // With every event set, a wait on all answers WAIT_OBJECT_0 itself, with no index in it.
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_OBJECT_0);
    for (HANDLE h : e)
        CloseHandle(h);
}

TEST(Wait, AnyOverThreadHandlesAnswersTheThreadThatEnded)
{
    HANDLE gate = CreateEvent(NULL, TRUE, FALSE, NULL);
    auto waiter = [](LPVOID p) -> DWORD { return WaitForSingleObject((HANDLE)p, INFINITE); };
    auto quick = [](LPVOID) -> DWORD { return 9; };
    // The first thread cannot end until the gate is set, so only the second can satisfy the wait,
    // and index 1 is the one right answer.
    HANDLE threads[2] = {CreateThread(NULL, 0, waiter, gate, 0, NULL), CreateThread(NULL, 0, quick, NULL, 0, NULL)};
    EXPECT_EQ(WaitForMultipleObjects(2, threads, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    SetEvent(gate);
    // The second thread's handle is still signalled from before, so this waits only for the first
    // to leave the gate.
    EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    for (HANDLE h : threads)
        CloseHandle(h);
    CloseHandle(gate);
}

TEST(Wait, BadHandlesFail)
{
    HANDLE e = CreateEvent(NULL, FALSE, FALSE, NULL);
    CloseHandle(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(NULL, 0), WAIT_FAILED);
    // A count of zero is refused outright.
    EXPECT_EQ(WaitForMultipleObjects(0, &e, FALSE, 0), WAIT_FAILED);
}

TEST(Semaphore, CountsAndRefusesTooManyReleases)
{
    // Starts at its maximum of 2, so two waits pass and the third finds the count at 0.
    HANDLE s = CreateSemaphore(NULL, 2, 2, NULL);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    // Both units go back in one call, and the count from before the release, 0, is reported.
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 0);
    // The count is back at 2, its maximum, so even one more unit is refused.
    EXPECT_FALSE(ReleaseSemaphore(s, 1, NULL));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_TOO_MANY_POSTS);
    CloseHandle(s);
    // An initial count above the maximum, 3 against 2, makes no semaphore at all.
    EXPECT_EQ(CreateSemaphore(NULL, 3, 2, NULL), (HANDLE)NULL);
}

TEST(Event, AutoResetFreesOneWaitManualStaysSet)
{
    // The third argument sets the starting state and the second chooses the kind. Both events here
    // start signalled, but the first wait on the auto-reset one consumes the signal.
    HANDLE autoEvent = CreateEvent(NULL, FALSE, TRUE, NULL);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    HANDLE manual = CreateEvent(NULL, TRUE, TRUE, NULL);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    CloseHandle(autoEvent);
    CloseHandle(manual);
}

TEST(NamedObjects, SameNameInOneProcessIsOneObject)
{
    // Creation succeeds whether or not the name exists, so the last error is the only sign of
    // which happened. It must be set to ERROR_SUCCESS for a new object, not left at an older
    // value.
    HANDLE a = CreateEvent(NULL, TRUE, FALSE, "pellora-test-event-one-object");
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    HANDLE b = CreateEvent(NULL, TRUE, FALSE, "pellora-test-event-one-object");
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    // Two handles of different value lead to one object: setting it through one frees a wait on
    // the other, and each needs its own close.
    EXPECT_NE(a, b);
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    // Another kind under the same name is refused.
    EXPECT_EQ(CreateMutex(NULL, FALSE, "pellora-test-event-one-object"), (HANDLE)NULL);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    CloseHandle(a);
    CloseHandle(b);
    // Gone with its last handle.
    EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, "pellora-test-event-one-object"), (HANDLE)NULL);
    // Removes the lock file under the object's name in the layer's runtime folder. The result is
    // ignored, so a file already gone is no failure.
    unlink((PlatformRuntimeFolder() + "obj-pellora-test-event-one-object.lock").c_str());
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    // Static, so that the lambda below can reach it without a capture.
    static CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    auto tryElsewhere = [] {
        if (!TryEnterCriticalSection(&cs))
            return 0u;
        // A successful try must be undone here, or the section would stay held by a thread that
        // has ended when it is deleted below.
        LeaveCriticalSection(&cs);
        return 1u;
    };
    EXPECT_EQ(RunOnThread(tryElsewhere), 0u);
    LeaveCriticalSection(&cs);
    // Entered twice and left once, so it is still closed to others.
    EXPECT_EQ(RunOnThread(tryElsewhere), 0u);
    LeaveCriticalSection(&cs);
    EXPECT_EQ(RunOnThread(tryElsewhere), 1u);
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, KeepsCountersConsistentUnderContention)
{
    static CRITICAL_SECTION cs;
    // A plain long, not an atomic: the critical section is all that keeps increments from being
    // lost.
    static long counter;
    InitializeCriticalSection(&cs);
    counter = 0;
    auto work = [](LPVOID) -> DWORD {
        for (int i = 0; i < 20000; i++) {
            EnterCriticalSection(&cs);
            counter++;
            LeaveCriticalSection(&cs);
        }
        return 0;
    };
    HANDLE t[4];
    for (HANDLE &h : t)
        h = CreateThread(NULL, 0, work, NULL, 0, NULL);
    EXPECT_EQ(WaitForMultipleObjects(4, t, TRUE, INFINITE), WAIT_OBJECT_0);
    // Four threads of 20000 steps give 80000. The wait for all of them comes first, so the counter
    // is no longer changing when it is read.
    EXPECT_EQ(counter, 80000);
    for (HANDLE h : t)
        CloseHandle(h);
    DeleteCriticalSection(&cs);
}
