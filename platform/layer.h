// Services of the kernel area to the other areas of the layer, private to
// the layer: program code never includes it.
#ifndef PELLORA_LAYER_H
#define PELLORA_LAYER_H

#include "w32types.h"

#include <string>

// Starts the layer once (signal handlers for SuspendThread, the built-in
// module table, settings read from the environment). Every area calls it
// on the entries that need the layer running; calls after the first cost
// one atomic load. Safe from any thread, and from inside the start-up
// itself (a nested call returns at once).
void PlatformEnsureStarted();

// Registers fn to run in every thread made by CreateThread (and in every
// other thread the layer knows, except the main thread) when it ends,
// before its handle signals. Hooks run in the reverse order of
// registration. Use it to free the layer's per-thread state (message
// queues, DC caches). Safe from any thread; there is no removal.
void PlatformAddThreadExitHook(void (*fn)());

// While a thread holds one or more of these, a SuspendThread of it takes
// effect only when the last one ends. Hold one around the layer's own
// locks (surfaces, DC tables, message queues), so that a suspended task
// never holds them: on Windows those live in the system, where a thread
// is never suspended half-way. Cheap: a thread-local count.
struct PlatformNoSuspend {
    PlatformNoSuspend();
    ~PlatformNoSuspend();
    PlatformNoSuspend(const PlatformNoSuspend &) = delete;
    PlatformNoSuspend &operator=(const PlatformNoSuspend &) = delete;
};

// Whether id (GetCurrentThreadId of some thread) names a thread that has
// not ended; threads the layer has not met yet are unknown to it.
bool PlatformThreadAlive(DWORD id);

// How many threads made by CreateThread are running but have not reached
// their start routine yet (the script's idle test counts them as busy).
int PlatformThreadsStarting();

// The Win32 error number for an errno value (ENOENT -> ERROR_FILE_NOT_FOUND,
// EACCES -> ERROR_ACCESS_DENIED, ENOSPC -> ERROR_DISK_FULL, ...), and the
// same stored as the calling thread's last error.
DWORD PlatformErrorFromErrno(int err);
void PlatformSetLastErrorFromErrno(int err);

// The path policy, in one place. A Win32 path (code page 1252, "\" or "/",
// an optional drive letter, which is dropped) becomes the Linux path to
// use (UTF-8): as written when it exists so, otherwise resolved part by
// part without regard to ASCII case. Parts that do not exist keep their
// spelling, so the result also names a file about to be created.
std::string PlatformResolvePath(const char *path);

// A file name against a Windows wildcard pattern: "*" and "?" without
// regard to ASCII case, "*.*" matching every name, "NAME.*" also "NAME".
bool PlatformWildcardMatch(const char *pattern, const char *name);

// Code page 1252 and UTF-8, for file names and other text at the edges.
std::string PlatformCp1252ToUtf8(const char *text);
std::string PlatformUtf8ToCp1252(const char *text);

// The folder of the executable, with a trailing "/".
std::string PlatformProgramFolder();

// The process's own folder for temporary and spill files, inside the
// private per-user folder (both mode 0700, owned by the user, never a
// link), with a trailing "/"; removed at exit, or by the next process
// to start after a crash. And the user's runtime folder for lock files
// (XDG_RUNTIME_DIR/pellora, or the private per-user folder). Empty when
// neither can be made.
std::string PlatformTempFolder();
std::string PlatformRuntimeFolder();

#endif
