// Internals shared by the kernel's files: kernel objects, the handle
// table, the dispatcher lock that every wait and signal goes through, and
// the per-thread record.
#ifndef PELLORA_KERNEL_PRIVATE_H
#define PELLORA_KERNEL_PRIVATE_H

#include "win32.h"
#include "layer.h"

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum KObjectKind {
    KindThread = 1,
    KindProcess,
    KindMutex,
    KindSemaphore,
    KindEvent,
    KindFile,
    KindMapping,
    KindFind,
    KindGlobal,
};

struct KThread;

// A kernel object. Handles hold it through shared_ptr; its destructor
// must not take the dispatcher lock (the last reference may drop there).
struct KObject : std::enable_shared_from_this<KObject> {
    explicit KObject(KObjectKind k) : kind(k) {}
    virtual ~KObject() = default;
    // Waitable objects: called with the dispatcher lock held.
    virtual bool IsSignalled(KThread *) const { return false; }
    // Takes the object for a satisfied wait; answers true when that wait
    // finds it abandoned. Dispatcher lock held.
    virtual bool Acquire(KThread *) { return false; }
    virtual bool Waitable() const { return false; }
    const KObjectKind kind;
    std::shared_ptr<void> nameClaim;  // a named object's hold on its name
};
typedef std::shared_ptr<KObject> KRef;

// --- handles (handle.cpp) ---
HANDLE HandleInsert(KRef obj);
KRef HandleGet(HANDLE h);                     // null (and ERROR_INVALID_HANDLE) when not live
KRef HandleGetKind(HANDLE h, KObjectKind k);  // null unless live and of kind k
bool HandleRemove(HANDLE h, KRef *removed);

#define PSEUDO_PROCESS ((HANDLE)(LONG_PTR)-1)
#define PSEUDO_THREAD ((HANDLE)(LONG_PTR)-2)

// --- the dispatcher (wait.cpp) ---
// One lock and one condition for every signal state, so that waits on
// several objects see one consistent picture. Take it through
// DispatchLock only: that also defers a SuspendThread arriving meanwhile,
// so that no thread is ever parked while holding a kernel lock.
std::mutex &DispatchMutex();
void DispatchNotify();  // after any change of signal state, lock held
std::condition_variable &DispatchCondition();

// Marks the calling thread as inside the kernel's own locks for its
// lifetime: a suspension that arrives meanwhile takes effect when the
// outermost section ends.
struct KernelSection {
    KernelSection();
    ~KernelSection();
    KernelSection(const KernelSection &) = delete;
    KernelSection &operator=(const KernelSection &) = delete;
};

// Any other lock of the kernel, held with suspension deferred likewise.
struct KernelLock {
    KernelSection section;
    std::lock_guard<std::mutex> guard;
    explicit KernelLock(std::mutex &m) : guard(m) {}
};

struct DispatchLock {
    KernelSection section;
    std::unique_lock<std::mutex> lock;
    DispatchLock() : lock(DispatchMutex()) {}
};

// --- threads (thread.cpp) ---
struct KMutex;

struct KThread : KObject {
    KThread() : KObject(KindThread) {}
    bool IsSignalled(KThread *) const override { return ended; }
    bool Waitable() const override { return true; }

    DWORD id = 0;
    pthread_t pthread{};
    std::atomic<pid_t> tid{0};        // Linux thread id, for priorities; 0 before it runs
    bool adopted = false;             // not made by CreateThread
    bool isMain = false;              // the process's first thread
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID param = nullptr;
    std::atomic<int> priority{THREAD_PRIORITY_NORMAL};

    // Dispatcher lock:
    bool ended = false;
    bool running = false;             // past its initial suspension
    bool countedStarting = false;     // counted in the threads still starting
    DWORD exitCode = STILL_ACTIVE;
    std::vector<std::shared_ptr<KMutex>> owned;

    // Suspension: the count is changed under suspendLock; the flags are
    // read by the signal handler.
    std::mutex suspendLock;
    std::atomic<int> suspendCount{0};
    std::atomic<unsigned> acks{0};    // suspension signals taken (parked, or parking on leaving the kernel)
    std::atomic<bool> gone{false};    // the thread has finished running code
};

// The calling thread's record, made on first use for threads the layer
// did not start (the main thread included).
KThread *CurrentThread();
std::shared_ptr<KThread> CurrentThreadRef();
std::shared_ptr<KThread> ThreadFromHandle(HANDLE h);  // pseudo handle accepted

// --- locks (sync.cpp) ---
struct KMutex : KObject {
    KMutex() : KObject(KindMutex) {}
    bool IsSignalled(KThread *t) const override { return owner == nullptr || owner == t; }
    bool Acquire(KThread *t) override;
    bool Waitable() const override { return true; }
    KThread *owner = nullptr;  // dispatcher lock
    int recursion = 0;
    bool abandoned = false;
};
// Called when thread t ends, dispatcher lock held: its mutexes become
// free and abandoned.
void AbandonMutexes(KThread *t);

// --- files (file.cpp) ---
struct KFile : KObject {
    KFile() : KObject(KindFile) {}
    ~KFile() override;
    int fd = -1;
    bool own = true;            // the standard streams are not closed
    std::string path;           // the Linux path it was opened by
    bool deleteOnClose = false;
    bool readable = false;
    bool writable = false;
    std::atomic<bool> archived{false};  // the archive mark was set since opening
};
std::shared_ptr<KFile> FileFromHandle(HANDLE h);
// A write through the layer sets the file's archive attribute again.
void MarkArchive(KFile *f);
// open(2) that never waits for the other end of a pipe, as opening a file
// on Windows never does: a FIFO without a writer opens at once and reads
// as ended. The descriptor blocks as usual once open.
int KernelOpen(const char *linuxPath, int flags, mode_t mode);
// The Win32 attributes of the file at a Linux path with its stat record.
DWORD KernelAttributesOf(const std::string &path, const struct stat &st);
// Text into a caller's buffer: the length without the terminator when it
// fits, else the size needed with it.
DWORD KernelCopyOut(const std::string &text, DWORD size, LPSTR buffer);

// --- start-up and errors ---
void KernelStartSignals();           // thread.cpp, from PlatformEnsureStarted
void KernelStartPriorities();
DWORD ErrorForMissing(const std::string &linuxPath);  // FILE_NOT_FOUND or PATH_NOT_FOUND
void SetErrorForErrno(int err, const std::string &linuxPath);

// An absolute Win32 path ("/" separators, code page 1252) with "." and
// ".." removed; relative paths start at the current folder.
std::string KernelFullPath(const char *path);

// path.cpp: makes dir a folder private to the user (mode 0700, owned by
// the user, never a link); false when it cannot be. temp.cpp: the
// private per-user folder under TMPDIR, with a trailing "/", shared by
// the user's processes (lock files go there when there is no runtime
// folder); empty when it cannot be made.
bool KernelPrivateFolder(const std::string &dir);
std::string KernelUserTempFolder();

// A command line split into arguments by the Windows rules.
std::vector<std::string> KernelSplitCommandLine(const char *line);

// Time: 100 ns units since 1601 for a Linux time.
ULONGLONG FileTimeFromUnix(long long sec, long nsec);
FILETIME ToFileTime(ULONGLONG t);
ULONGLONG FromFileTime(const FILETIME *ft);

#endif
