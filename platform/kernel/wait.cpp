// Waits over threads, processes, mutexes, semaphores and events. Every
// signal state lives under one dispatcher lock, and every change wakes
// every waiter, which then looks again: simple, and the program has few
// threads.
#include "kernel/kernel_private.h"

#include <chrono>

std::mutex &DispatchMutex()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

std::condition_variable &DispatchCondition()
{
    static std::condition_variable *c = new std::condition_variable;
    return *c;
}

void DispatchNotify()
{
    DispatchCondition().notify_all();
}

static DWORD WaitOn(const KRef *objs, size_t count, bool waitAll, DWORD ms)
{
    KThread *self = CurrentThread();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    DispatchLock d;
    for (;;) {
        if (waitAll) {
            bool all = true;
            for (size_t i = 0; i < count; i++)
                all = all && objs[i]->IsSignalled(self);
            if (all) {
                bool abandoned = false;
                for (size_t i = 0; i < count; i++)
                    abandoned = objs[i]->Acquire(self) || abandoned;
                DispatchNotify();
                return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
            }
        } else {
            for (size_t i = 0; i < count; i++) {
                if (objs[i]->IsSignalled(self)) {
                    bool abandoned = objs[i]->Acquire(self);
                    DispatchNotify();
                    return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + (DWORD)i;
                }
            }
        }
        if (ms == 0)
            return WAIT_TIMEOUT;
        if (ms == INFINITE)
            DispatchCondition().wait(d.lock);
        else if (DispatchCondition().wait_until(d.lock, deadline) == std::cv_status::timeout) {
            ms = 0;  // one last look, then time out
        }
    }
}

// The object behind a handle that a wait can use, or null with the error set.
static KRef Waitable(HANDLE h)
{
    KRef o = h == PSEUDO_THREAD ? KRef(CurrentThreadRef()) : HandleGet(h);
    if (o && !o->Waitable()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return o;
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE *lpHandles, BOOL bWaitAll,
                                    DWORD dwMilliseconds)
{
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    KRef objs[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < nCount; i++) {
        objs[i] = Waitable(lpHandles[i]);
        if (!objs[i])
            return WAIT_FAILED;
    }
    return WaitOn(objs, nCount, bWaitAll != FALSE, dwMilliseconds);
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    KRef obj = Waitable(hHandle);
    if (!obj)
        return WAIT_FAILED;
    return WaitOn(&obj, 1, false, dwMilliseconds);
}
