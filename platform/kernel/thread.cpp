// Threads: CreateThread over pthreads, the per-thread record, exit codes,
// priorities, suspension, thread-local storage and thread-exit hooks.
//
// SuspendThread is real: a signal whose handler parks the thread in
// sigsuspend until its suspend count is back to 0. A thread inside one of
// the kernel's own locks (a KernelSection) is not parked there: the
// handler notes the request and the thread parks itself when it leaves
// the outermost section, so no kernel lock is ever held by a parked
// thread.
#include "kernel/kernel_private.h"

#include <errno.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

#define TLS_INITIAL_EXEC __attribute__((tls_model("initial-exec")))

static __thread KThread *tlsSelf TLS_INITIAL_EXEC;
static __thread std::shared_ptr<KThread> *tlsSelfRef TLS_INITIAL_EXEC;  // owns the record
static __thread volatile int tlsKernelDepth TLS_INITIAL_EXEC;  // read by the signal handler
static __thread volatile sig_atomic_t tlsSuspendPending TLS_INITIAL_EXEC;

static int SigSuspend()
{
    return SIGRTMIN + 2;
}

static int SigResume()
{
    return SIGRTMIN + 3;
}

// ------------------------------------------------------------ sections

static void EnterSection()
{
    tlsKernelDepth++;
}

static void Park(KThread *t);

// Parks the calling thread outside the signal handler: the suspension
// signals are blocked meanwhile, as they are inside the handler.
static void ParkNow(KThread *t)
{
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SigSuspend());
    sigaddset(&block, SigResume());
    pthread_sigmask(SIG_BLOCK, &block, &old);
    Park(t);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The outermost end parks a suspension that arrived meanwhile.
static void LeaveSection()
{
    if (--tlsKernelDepth == 0 && tlsSuspendPending) {
        tlsSuspendPending = 0;
        KThread *t = tlsSelf;
        if (t && t->suspendCount.load() > 0)
            ParkNow(t);
    }
}

KernelSection::KernelSection()
{
    EnterSection();
}

KernelSection::~KernelSection()
{
    LeaveSection();
}

PlatformNoSuspend::PlatformNoSuspend()
{
    EnterSection();
}

PlatformNoSuspend::~PlatformNoSuspend()
{
    LeaveSection();
}

// ------------------------------------------------------------- signals

static void Park(KThread *t)
{
    sigset_t wait;
    pthread_sigmask(SIG_SETMASK, nullptr, &wait);
    sigdelset(&wait, SigResume());
    while (t->suspendCount.load() > 0) {
        // Each look that finds the count still up confirms the parking to
        // a SuspendThread that may be waiting for it.
        t->acks++;
        sigsuspend(&wait);
    }
}

static void OnSuspendSignal(int)
{
    int saved = errno;
    KThread *t = tlsSelf;
    if (t) {
        if (tlsKernelDepth > 0) {
            tlsSuspendPending = 1;
            t->acks++;
        } else {
            Park(t);
        }
    }
    errno = saved;
}

static void OnResumeSignal(int)
{
}

void KernelStartSignals()
{
    struct sigaction sa = {};
    sa.sa_handler = OnSuspendSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SigResume());
    sigaction(SigSuspend(), &sa, nullptr);
    struct sigaction ra = {};
    ra.sa_handler = OnResumeSignal;
    ra.sa_flags = SA_RESTART;
    sigemptyset(&ra.sa_mask);
    sigaction(SigResume(), &ra, nullptr);
}

// ------------------------------------------------------- exit hooks

namespace {

struct HookList {
    std::mutex lock;
    std::vector<void (*)()> hooks;
};

HookList &Hooks()
{
    static HookList *h = new HookList;
    return *h;
}

std::atomic<DWORD> nextThreadId{4};

DWORD NewThreadId()
{
    return nextThreadId.fetch_add(4);
}

// Live threads by id.
std::mutex liveLock;
std::unordered_map<DWORD, std::weak_ptr<KThread>> &Live()
{
    static auto *live = new std::unordered_map<DWORD, std::weak_ptr<KThread>>;
    return *live;
}

void AddLive(const std::shared_ptr<KThread> &t)
{
    KernelLock g(liveLock);
    Live()[t->id] = t;
}

void RemoveLive(DWORD id)
{
    KernelLock g(liveLock);
    Live().erase(id);
}

pid_t LinuxTid()
{
    return (pid_t)syscall(SYS_gettid);
}

std::atomic<int> baseNice{0};

} // namespace

void PlatformAddThreadExitHook(void (*fn)())
{
    if (!fn)
        return;
    HookList &h = Hooks();
    KernelLock g(h.lock);
    h.hooks.push_back(fn);
}

static void RunExitHooks()
{
    std::vector<void (*)()> hooks;
    {
        HookList &h = Hooks();
        KernelLock g(h.lock);
        hooks = h.hooks;
    }
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        (*it)();
}

// Ends thread t (the calling thread): hooks, exit code, abandoned
// mutexes, the handle signals.
static void EndThread(KThread *t, DWORD code)
{
    {
        DispatchLock d;
        if (t->ended)
            return;
    }
    if (!t->isMain)
        RunExitHooks();
    RemoveLive(t->id);  // before the handle signals, so a waiter never sees it alive
    {
        DispatchLock d;
        t->exitCode = code;
        t->ended = true;
        AbandonMutexes(t);
        DispatchNotify();
    }
    KernelLock g(t->suspendLock);
    t->gone.store(true);
}

// --------------------------------------------------- the thread record

static pthread_key_t threadKey;
static pthread_once_t threadKeyOnce = PTHREAD_ONCE_INIT;

static void OnThreadKeyEnd(void *p)
{
    // Runs after the thread's C++ thread_local destructors.
    std::shared_ptr<KThread> *ref = static_cast<std::shared_ptr<KThread> *>(p);
    EndThread(ref->get(), 0);
    tlsSelf = nullptr;
    tlsSelfRef = nullptr;
    delete ref;
}

static void MakeThreadKey()
{
    pthread_key_create(&threadKey, OnThreadKeyEnd);
}

static void Attach(const std::shared_ptr<KThread> &t)
{
    pthread_once(&threadKeyOnce, MakeThreadKey);
    tlsSelfRef = new std::shared_ptr<KThread>(t);
    pthread_setspecific(threadKey, tlsSelfRef);
    tlsSelf = t.get();
}

std::shared_ptr<KThread> CurrentThreadRef()
{
    if (tlsSelfRef)
        return *tlsSelfRef;
    auto t = std::make_shared<KThread>();
    t->id = NewThreadId();
    t->pthread = pthread_self();
    t->tid.store(LinuxTid());
    t->adopted = true;
    t->isMain = t->tid.load() == getpid();
    t->running = true;
    Attach(t);
    AddLive(t);
    return t;
}

KThread *CurrentThread()
{
    if (tlsSelf)
        return tlsSelf;
    return CurrentThreadRef().get();
}

std::shared_ptr<KThread> ThreadFromHandle(HANDLE h)
{
    if (h == PSEUDO_THREAD)
        return CurrentThreadRef();
    return std::static_pointer_cast<KThread>(HandleGetKind(h, KindThread));
}

// ------------------------------------------------------------ priorities

static int NiceFor(int priority)
{
    int offset;
    switch (priority) {
    case THREAD_PRIORITY_IDLE: offset = 19; break;
    case THREAD_PRIORITY_LOWEST: offset = 8; break;
    case THREAD_PRIORITY_BELOW_NORMAL: offset = 4; break;
    case THREAD_PRIORITY_ABOVE_NORMAL: offset = -4; break;
    case THREAD_PRIORITY_HIGHEST: offset = -8; break;
    case THREAD_PRIORITY_TIME_CRITICAL: offset = -19; break;
    default: offset = 0; break;
    }
    return std::min(19, std::max(-20, baseNice + offset));
}

// Applied as far as an unprivileged process may: raising a thread's nice
// value always works, lowering it may be refused, and that is ignored.
static void ApplyPriority(KThread *t)
{
    pid_t tid = t->tid.load();
    if (tid != 0 && !t->gone.load())  // an ended thread's id may belong to another thread by now
        setpriority(PRIO_PROCESS, (id_t)tid, NiceFor(t->priority.load()));
}

BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority)
{
    PlatformEnsureStarted();
    if (nPriority != THREAD_PRIORITY_IDLE && nPriority != THREAD_PRIORITY_TIME_CRITICAL &&
        (nPriority < THREAD_PRIORITY_LOWEST || nPriority > THREAD_PRIORITY_HIGHEST)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<KThread> t = ThreadFromHandle(hThread);
    if (!t)
        return FALSE;
    t->priority.store(nPriority);
    ApplyPriority(t.get());
    return TRUE;
}

int WINAPI GetThreadPriority(HANDLE hThread)
{
    std::shared_ptr<KThread> t = ThreadFromHandle(hThread);
    if (!t)
        return THREAD_PRIORITY_ERROR_RETURN;
    return t->priority.load();
}

// --------------------------------------------------------------- threads

// Threads made running by CreateThread that have not reached their start
// routine yet: between the two the new thread may sleep in the run-time's
// own locks, and an idle test must not take the program for idle then.
static std::atomic<int> g_threadsStarting{0};

int PlatformThreadsStarting()
{
    return g_threadsStarting.load();
}

static void *ThreadMain(void *arg)
{
    std::shared_ptr<KThread> t = *static_cast<std::shared_ptr<KThread> *>(arg);
    delete static_cast<std::shared_ptr<KThread> *>(arg);
    Attach(t);
    t->tid.store(LinuxTid());
    ApplyPriority(t.get());
    {
        DispatchLock d;
        while (t->suspendCount.load() > 0)
            DispatchCondition().wait(d.lock);
        t->running = true;
    }
    if (t->countedStarting)
        g_threadsStarting.fetch_sub(1);
    DWORD code = t->start(t->param);
    EndThread(t.get(), code);
    return nullptr;
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId)
{
    PlatformEnsureStarted();
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    auto t = std::make_shared<KThread>();
    t->id = NewThreadId();
    t->start = lpStartAddress;
    t->param = lpParameter;
    if (dwCreationFlags & CREATE_SUSPENDED)
        t->suspendCount.store(1);
    HANDLE h = HandleInsert(t);
    if (!h)
        return NULL;
    AddLive(t);

    // The stack size asked for is a minimum: smaller requests get the
    // default stack, as on Windows where the size is only the first commit.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t defaultSize = 0;
    pthread_attr_getstacksize(&attr, &defaultSize);
    if (dwStackSize > defaultSize)
        pthread_attr_setstacksize(&attr, dwStackSize);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto *arg = new std::shared_ptr<KThread>(t);
    t->countedStarting = !(dwCreationFlags & CREATE_SUSPENDED);
    if (t->countedStarting)
        g_threadsStarting.fetch_add(1);
    int err = pthread_create(&t->pthread, &attr, ThreadMain, arg);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        if (t->countedStarting)
            g_threadsStarting.fetch_sub(1);
        delete arg;
        RemoveLive(t->id);
        CloseHandle(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    if (lpThreadId)
        *lpThreadId = t->id;
    return h;
}

void WINAPI ExitThread(DWORD dwExitCode)
{
    EndThread(CurrentThread(), dwExitCode);
    pthread_exit(nullptr);
}

HANDLE WINAPI GetCurrentThread(void)
{
    return PSEUDO_THREAD;
}

DWORD WINAPI GetCurrentThreadId(void)
{
    return CurrentThread()->id;
}

HANDLE WINAPI GetCurrentProcess(void)
{
    return PSEUDO_PROCESS;
}

DWORD WINAPI GetCurrentProcessId(void)
{
    return (DWORD)getpid();
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode)
{
    std::shared_ptr<KThread> t = ThreadFromHandle(hThread);
    if (!t)
        return FALSE;
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DispatchLock d;
    *lpExitCode = t->exitCode;
    return TRUE;
}

// ------------------------------------------------------------ suspension

DWORD WINAPI SuspendThread(HANDLE hThread)
{
    PlatformEnsureStarted();
    std::shared_ptr<KThread> t = ThreadFromHandle(hThread);
    if (!t)
        return (DWORD)-1;
    bool self = t.get() == CurrentThread();
    DWORD previous;
    {
        KernelLock g(t->suspendLock);
        previous = (DWORD)t->suspendCount.fetch_add(1);
        if (previous != 0 || t->gone.load())
            return previous;
        bool running;
        {
            DispatchLock d;
            running = t->running;
        }
        if (!running)
            return previous;  // still held at its start
        unsigned seen = t->acks.load();
        pthread_kill(self ? pthread_self() : t->pthread, SigSuspend());
        if (!self) {
            // Wait until the thread has taken the signal (it is parked, or
            // parks on leaving the kernel), so that it runs none of its own
            // code after this returns.
            struct timespec pause = {0, 20000};
            for (int i = 0; i < 50000 && t->acks.load() == seen && !t->gone.load(); i++)
                nanosleep(&pause, nullptr);
        }
    }
    return previous;
}

DWORD WINAPI ResumeThread(HANDLE hThread)
{
    std::shared_ptr<KThread> t = ThreadFromHandle(hThread);
    if (!t)
        return (DWORD)-1;
    KernelLock g(t->suspendLock);
    int previous = t->suspendCount.load();
    if (previous == 0)
        return 0;
    t->suspendCount.store(previous - 1);
    if (previous == 1) {
        bool running;
        {
            DispatchLock d;
            running = t->running;
            if (!running)
                DispatchNotify();
        }
        if (running && !t->gone.load())
            pthread_kill(t->pthread, SigResume());
    }
    return (DWORD)previous;
}

// ----------------------------------------------------------------- sleep

void WINAPI Sleep(DWORD dwMilliseconds)
{
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        for (;;)
            pause();
    }
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += dwMilliseconds / 1000;
    until.tv_nsec += (long)(dwMilliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec++;
        until.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// ------------------------------------------------ thread-local storage

namespace {

const DWORD TlsSlots = 128;

struct TlsValue {
    void *value;
    unsigned generation;
};

std::mutex tlsLock;
bool tlsUsed[TlsSlots];
std::atomic<unsigned> tlsGeneration[TlsSlots];

} // namespace

static __thread TlsValue tlsValues[TlsSlots] TLS_INITIAL_EXEC;

DWORD WINAPI TlsAlloc(void)
{
    KernelLock g(tlsLock);
    for (DWORD i = 0; i < TlsSlots; i++) {
        if (!tlsUsed[i]) {
            tlsUsed[i] = true;
            return i;
        }
    }
    SetLastError(ERROR_NO_MORE_ITEMS);
    return TLS_OUT_OF_INDEXES;
}

static bool TlsValid(DWORD index)
{
    KernelLock g(tlsLock);
    return index < TlsSlots && tlsUsed[index];
}

BOOL WINAPI TlsFree(DWORD dwTlsIndex)
{
    KernelLock g(tlsLock);
    if (dwTlsIndex >= TlsSlots || !tlsUsed[dwTlsIndex]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    tlsUsed[dwTlsIndex] = false;
    tlsGeneration[dwTlsIndex]++;  // every thread's value reads as null again
    return TRUE;
}

LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex)
{
    if (!TlsValid(dwTlsIndex)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    SetLastError(ERROR_SUCCESS);
    const TlsValue &v = tlsValues[dwTlsIndex];
    return v.generation == tlsGeneration[dwTlsIndex].load() ? v.value : NULL;
}

BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue)
{
    if (!TlsValid(dwTlsIndex)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    tlsValues[dwTlsIndex].value = lpTlsValue;
    tlsValues[dwTlsIndex].generation = tlsGeneration[dwTlsIndex].load();
    return TRUE;
}

// Reads the process's nice value once, as the base of thread priorities.
void KernelStartPriorities()
{
    errno = 0;
    int n = getpriority(PRIO_PROCESS, 0);
    baseNice.store(errno == 0 ? n : 0);
}

bool PlatformThreadAlive(DWORD id)
{
    KernelLock g(liveLock);
    auto it = Live().find(id);
    return it != Live().end() && !it->second.expired();
}
