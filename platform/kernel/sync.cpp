// Locks: recursive critical sections, mutexes (owner, recursion,
// abandonment), semaphores and events, and named objects. A named object
// is shared inside the process through a table of names; across
// processes its existence is a lock file in the user's runtime folder
// held with flock by the process that created it, so that a second
// process creating the same name sees ERROR_ALREADY_EXISTS and a crashed
// process never leaves the name taken. Counts are not shared between
// processes.
#include "kernel/kernel_private.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>

// ------------------------------------------------------ critical sections

static_assert(sizeof(pthread_mutex_t) <= sizeof(((CRITICAL_SECTION *)0)->opaque),
              "CRITICAL_SECTION has room for the lock");

// Critical sections are recursive pthread mutexes kept inside the caller's own structure, apart
// from the handle table. Mutexes, semaphores and events are KObjects reached through handles:
// CreateNamed and OpenNamed find or build them under namesLock, and IsSignalled and Acquire say
// whether a thread may take one and what taking it changes. Calls that change an object's state do
// so under the dispatcher lock, and those that may free a waiter follow with DispatchNotify. The
// interlocked functions stand alone as sequentially consistent atomics.
static pthread_mutex_t *CsLock(LPCRITICAL_SECTION cs)
{
    return reinterpret_cast<pthread_mutex_t *>(cs->opaque);
}

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(CsLock(cs), &attr);
    pthread_mutexattr_destroy(&attr);
    // A non-null impl marks the section as initialised; DeleteCriticalSection goes by it.
    cs->impl = CsLock(cs);
    cs->RecursionCount = 0;
    cs->OwningThread = 0;
}

// Clearing impl makes a second delete do nothing. Entering and leaving do not look at impl, so
// they must not follow a delete.
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs)
{
    if (cs->impl) {
        pthread_mutex_destroy(CsLock(cs));
        cs->impl = nullptr;
    }
}

// The count and owner are written only after the lock is taken, so the lock itself guards them.
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutex_lock(CsLock(cs));
    cs->RecursionCount++;
    cs->OwningThread = GetCurrentThreadId();
}

// The lock is recursive, so a try by the owning thread succeeds and needs its own
// LeaveCriticalSection.
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs)
{
    if (pthread_mutex_trylock(CsLock(cs)) != 0)
        return FALSE;
    cs->RecursionCount++;
    cs->OwningThread = GetCurrentThreadId();
    return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    // The bookkeeping comes before the unlock, since another thread may enter and write these
    // fields right after it. After two enters, the first leave takes the count from 2 to 1 and
    // keeps the owner; the second clears it.
    if (--cs->RecursionCount == 0)
        cs->OwningThread = 0;
    pthread_mutex_unlock(CsLock(cs));
}

// ---------------------------------------------------------- the objects

bool KMutex::Acquire(KThread *t)
{
    // A nested acquire only counts: the mutex is already in the thread's owned list and must stand
    // there once.
    if (owner == t) {
        recursion++;
        return false;
    }
    owner = t;
    recursion = 1;
    bool was = abandoned;
    abandoned = false;
    // The list holds a strong reference, so an owned mutex outlives its last handle until it is
    // released or abandoned.
    t->owned.push_back(std::static_pointer_cast<KMutex>(shared_from_this()));
    // The abandoned mark is reported to one new owner and is cleared by then.
    return was;
}

// EndThread calls this under the dispatcher lock and notifies afterwards, so waiters see the
// mutexes free and marked together.
void AbandonMutexes(KThread *t)
{
    for (auto &m : t->owned) {
        m->owner = nullptr;
        m->recursion = 0;
        m->abandoned = true;
    }
    t->owned.clear();
}

namespace {

// Acquire takes one count without checking, so it may only follow a true IsSignalled under the
// same hold of the dispatcher lock.
struct KSemaphore : KObject {
    KSemaphore() : KObject(KindSemaphore) {}
    bool IsSignalled(KThread *) const override { return count > 0; }
    bool Acquire(KThread *) override
    {
        count--;
        return false;
    }
    bool Waitable() const override { return true; }
    LONG count = 0;  // dispatcher lock
    LONG maximum = 1;
};

// An auto-reset event is cleared by the thread that acquires it, so one set lets one thread
// through; a manual one stays set until it is reset.
struct KEvent : KObject {
    KEvent() : KObject(KindEvent) {}
    bool IsSignalled(KThread *) const override { return signalled; }
    bool Acquire(KThread *) override
    {
        if (!manual)
            signalled = false;
        return false;
    }
    bool Waitable() const override { return true; }
    bool manual = false;
    bool signalled = false;  // dispatcher lock
};

// A named object's claim on its name across processes.
struct NameClaim {
    int fd = -1;
    ~NameClaim()
    {
        if (fd >= 0)
            close(fd);  // releases the flock
    }
};


std::mutex namesLock;
// The table holds weak references, so a name does not keep its object alive and an entry may
// outlast it. The map is never destroyed, which keeps it usable while the process exits.
std::map<std::string, std::weak_ptr<KObject>> &Names()
{
    static auto *names = new std::map<std::string, std::weak_ptr<KObject>>;
    return *names;
}

// The lock file of a name: characters outside [A-Za-z0-9._-] are written
// as %XX, so a name can never leave the folder.
std::string LockFileFor(const std::string &name)
{
    std::string folder = PlatformRuntimeFolder();
    if (folder.empty())
        return "";
    std::string file = folder + "obj-";
    // The % sign is escaped too, so two names never share a file: "App 1%" gives
    // "obj-App%201%25.lock". Reading c as unsigned keeps bytes above 127 to two hex digits.
    for (unsigned char c : name) {
        if (isalnum(c) || c == '.' || c == '_' || c == '-')
            file += (char)c;
        else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            file += hex;
        }
    }
    return file + ".lock";
}

// Claims name for this process. Answers false when another process holds
// it (the object exists there).
bool ClaimName(const std::string &name, std::shared_ptr<NameClaim> *claim)
{
    std::string file = LockFileFor(name);
    if (file.empty())
        return true;
    // A flock belongs to the open file, so a descriptor inherited across exec would keep the name
    // taken; O_CLOEXEC prevents that.
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;  // no way to tell: the object is new here
    // The lock is the claim, not the file: a leftover file nobody has locked can be claimed again.
    // LOCK_NB matters because the caller holds namesLock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    auto c = std::make_shared<NameClaim>();
    c->fd = fd;
    *claim = c;
    return true;
}

// Creates or opens a named object. make builds a new one; an existing one
// of another kind fails with ERROR_INVALID_HANDLE.
template <class Make>
HANDLE CreateNamed(LPCSTR name, KObjectKind kind, Make make)
{
    // An unnamed object touches neither the table nor a lock file.
    if (!name || !*name) {
        HANDLE h = HandleInsert(make());
        if (h)
            SetLastError(ERROR_SUCCESS);
        return h;
    }
    // Held from the lookup to the insertion, so two threads creating the same name end up with one
    // object.
    KernelLock g(namesLock);
    auto &names = Names();
    auto it = names.find(name);
    if (it != names.end()) {
        if (KRef existing = it->second.lock()) {
            if (existing->kind != kind) {
                SetLastError(ERROR_INVALID_HANDLE);
                return NULL;
            }
            // make is not run here, so the caller's initial values have no effect on an existing
            // object.
            HANDLE h = HandleInsert(existing);
            if (h)
                SetLastError(ERROR_ALREADY_EXISTS);
            return h;
        }
        names.erase(it);
    }
    std::shared_ptr<NameClaim> claim;
    // When another process holds the name, a separate local object is still made; only the last
    // error tells the caller.
    bool fresh = ClaimName(name, &claim);
    KRef obj = make();
    // The claim lives in the object, so the name is given up when the object goes.
    obj->nameClaim = claim;
    HANDLE h = HandleInsert(obj);
    // Checked before the name enters the table, so a failed insertion leaves no entry behind.
    if (!h)
        return NULL;
    names[name] = obj;
    SetLastError(fresh ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return h;
}

// Looks only in this process's table: an object that exists in another process alone is not found.
// An entry whose object has gone counts as absent.
HANDLE OpenNamed(LPCSTR name, KObjectKind kind)
{
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    KernelLock g(namesLock);
    auto it = Names().find(name);
    KRef existing = it == Names().end() ? nullptr : it->second.lock();
    if (!existing) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return NULL;
    }
    if (existing->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    return HandleInsert(existing);
}

} // namespace

// ---------------------------------------------------------------- mutexes

HANDLE WINAPI CreateMutex(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName)
{
    bool created = false;
    HANDLE h = CreateNamed(lpName, KindMutex, [&] {
        created = true;
        return std::make_shared<KMutex>();
    });
    // created is true only if make ran, so opening an existing mutex does not ask for ownership.
    // The wait may change the last error, which still has to tell new from existing, so it is put
    // back.
    if (h && created && bInitialOwner) {
        DWORD error = GetLastError();
        WaitForSingleObject(h, 0);
        SetLastError(error);
    }
    return h;
}

HANDLE WINAPI OpenMutex(DWORD, BOOL, LPCSTR lpName)
{
    return OpenNamed(lpName, KindMutex);
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex)
{
    auto m = std::static_pointer_cast<KMutex>(HandleGetKind(hMutex, KindMutex));
    if (!m)
        return FALSE;
    KThread *self = CurrentThread();
    std::shared_ptr<KMutex> drop;  // released after the dispatcher lock
    DispatchLock d;
    if (m->owner != self) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // Three acquires need three releases; only the last frees the mutex and wakes waiters.
    if (--m->recursion == 0) {
        m->owner = nullptr;
        // The entry must go along with the ownership, or this thread's end would mark as abandoned
        // a mutex that someone else may hold by then.
        auto &owned = self->owned;
        for (auto it = owned.begin(); it != owned.end(); ++it) {
            if (it->get() == m.get()) {
                drop = std::move(*it);
                owned.erase(it);
                break;
            }
        }
        DispatchNotify();
    }
    d.lock.unlock();
    return TRUE;
}

// ------------------------------------------------------------- semaphores

HANDLE WINAPI CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName)
{
    // Checked before the name is looked up, so bad counts fail even when the semaphore exists.
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    return CreateNamed(lpName, KindSemaphore, [&] {
        auto s = std::make_shared<KSemaphore>();
        s->count = lInitialCount;
        s->maximum = lMaximumCount;
        return s;
    });
}

HANDLE WINAPI OpenSemaphore(DWORD, BOOL, LPCSTR lpName)
{
    return OpenNamed(lpName, KindSemaphore);
}

BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount)
{
    auto s = std::static_pointer_cast<KSemaphore>(HandleGetKind(hSemaphore, KindSemaphore));
    if (!s)
        return FALSE;
    DispatchLock d;
    // Subtracting avoids the overflow that count + lReleaseCount could have. With maximum 5 and
    // count 3, releasing 2 works; releasing 3 fails and adds nothing.
    if (lReleaseCount <= 0 || lReleaseCount > s->maximum - s->count) {
        SetLastError(lReleaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    if (lpPreviousCount)
        *lpPreviousCount = s->count;
    s->count += lReleaseCount;
    DispatchNotify();
    return TRUE;
}

// ----------------------------------------------------------------- events

HANDLE WINAPI CreateEvent(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName)
{
    return CreateNamed(lpName, KindEvent, [&] {
        auto e = std::make_shared<KEvent>();
        e->manual = bManualReset != FALSE;
        e->signalled = bInitialState != FALSE;
        return e;
    });
}

HANDLE WINAPI OpenEvent(DWORD, BOOL, LPCSTR lpName)
{
    return OpenNamed(lpName, KindEvent);
}

// how is 0 to reset, 1 to set and 2 to pulse. A reset does not notify, as it can free no waiter.
static BOOL ChangeEvent(HANDLE hEvent, int how)
{
    auto e = std::static_pointer_cast<KEvent>(HandleGetKind(hEvent, KindEvent));
    if (!e)
        return FALSE;
    DispatchLock d;
    if (how == 0) {
        e->signalled = false;
        return TRUE;
    }
    e->signalled = true;
    DispatchNotify();
    if (how == 2) {
        // A pulse frees the threads waiting now: let them look while the
        // event is set, then reset it.
        d.lock.unlock();
        sched_yield();
        d.lock.lock();
        e->signalled = false;
    }
    return TRUE;
}

BOOL WINAPI SetEvent(HANDLE hEvent)
{
    return ChangeEvent(hEvent, 1);
}

BOOL WINAPI ResetEvent(HANDLE hEvent)
{
    return ChangeEvent(hEvent, 0);
}

BOOL WINAPI PulseEvent(HANDLE hEvent)
{
    return ChangeEvent(hEvent, 2);
}

// ------------------------------------------------------------ interlocked

LONG WINAPI InterlockedIncrement(LONG volatile *p)
{
    // Answers the new value, as the decrement does; the exchange functions answer the old one.
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}

LONG WINAPI InterlockedDecrement(LONG volatile *p)
{
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}

LONG WINAPI InterlockedExchange(LONG volatile *p, LONG v)
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}

LONG WINAPI InterlockedExchangeAdd(LONG volatile *p, LONG v)
{
    // With *p at 5 and v at 3, *p becomes 8 and the answer is 5.
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}

LONG WINAPI InterlockedCompareExchange(LONG volatile *p, LONG exchange, LONG comparand)
{
    // On a mismatch the builtin stores the current value in comparand; on a match comparand
    // already equals the old value. Either way it holds what *p was before the call.
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
