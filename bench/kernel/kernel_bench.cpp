// The kernel's hot paths, each beside a reference measured in the same
// run: the busy check on an image's mutex (a wait with time-out 0 and a
// release), critical sections, the tick count, and opening a file by a
// name whose case differs from the file's.
#include "win32.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <string>

// The mutex is created unowned and only this thread uses it, so the wait with time-out 0 takes it
// at once and measures the uncontended path.
static void BusyCheck(benchmark::State &state)
{
    HANDLE m = CreateMutex(NULL, FALSE, NULL);
    for (auto _ : state) {
        DWORD r = WaitForSingleObject(m, 0);
        benchmark::DoNotOptimize(r);
        // Gives back the ownership the wait has just taken. A Windows mutex counts repeated waits
        // by its owner, so without this the count would grow with each iteration.
        ReleaseMutex(m);
    }
    CloseHandle(m);
}
BENCHMARK(BusyCheck);

static void BusyCheckReference_StdTryLock(benchmark::State &state)
{
    // Recursive, because a Windows mutex can also be taken again by the thread that owns it;
    // try_lock stands for the wait with time-out 0.
    std::recursive_mutex m;
    for (auto _ : state) {
        bool r = m.try_lock();
        benchmark::DoNotOptimize(r);
        m.unlock();
    }
}
BENCHMARK(BusyCheckReference_StdTryLock);

static void CriticalSection(benchmark::State &state)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    for (auto _ : state) {
        EnterCriticalSection(&cs);
        // The second entry takes the path for a section the thread already owns. Each entry needs
        // its own leave, hence the two below.
        EnterCriticalSection(&cs);
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
    }
    DeleteCriticalSection(&cs);
}
BENCHMARK(CriticalSection);

static void CriticalSectionReference_PthreadRecursive(benchmark::State &state)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // The default mutex type does not allow the owner to lock again, so the nested lock in the
    // loop needs the recursive type.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_t m;
    pthread_mutex_init(&m, &attr);
    for (auto _ : state) {
        pthread_mutex_lock(&m);
        pthread_mutex_lock(&m);
        pthread_mutex_unlock(&m);
        pthread_mutex_unlock(&m);
    }
    pthread_mutex_destroy(&m);
}
BENCHMARK(CriticalSectionReference_PthreadRecursive);

static void TickCount(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GetTickCount());
}
BENCHMARK(TickCount);

static void TickCountReference_ClockGettime(benchmark::State &state)
{
    struct timespec ts;
    for (auto _ : state) {
        clock_gettime(CLOCK_MONOTONIC, &ts);
        benchmark::DoNotOptimize(ts);
    }
}
BENCHMARK(TickCountReference_ClockGettime);

static std::string BenchFolder()
{
    static std::string dir = [] {
        // A writable array, since mkdtemp replaces the six X's in place and the name is then read
        // from it.
        char pattern[] = "/tmp/pellora-bench-XXXXXX";
        std::string d = mkdtemp(pattern) ? pattern : "/tmp";
        mkdir((d + "/colors").c_str(), 0755);
        close(open((d + "/colors/default.pal").c_str(), O_CREAT | O_WRONLY, 0644));
        // Static because atexit takes a plain function, which a capturing lambda cannot become. It
        // is built before the handler is registered, so it still exists when the handler runs.
        static std::string removeAtExit = "rm -rf '" + d + "'";
        atexit([] {
            if (system(removeAtExit.c_str()) != 0) {
            }
        });
        return d;
    }();
    return dir;
}

static void OpenByOtherCase(benchmark::State &state)
{
    // Only the part below the bench folder differs in case and separator from what BenchFolder
    // created. The string is built before the loop and is not timed.
    std::string path = BenchFolder() + "\\COLORS\\Default.PAL";
    for (auto _ : state) {
        HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        CloseHandle(h);
    }
}
BENCHMARK(OpenByOtherCase);

static void OpenByOtherCaseReference_OpenExact(benchmark::State &state)
{
    std::string path = BenchFolder() + "/colors/default.pal";
    for (auto _ : state)
        close(open(path.c_str(), O_RDONLY));
}
BENCHMARK(OpenByOtherCaseReference_OpenExact);

BENCHMARK_MAIN();
