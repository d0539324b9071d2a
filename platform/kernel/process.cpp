// Processes: CreateProcess over posix_spawn with an argument vector split
// from the command line by the Windows rules, never through a shell;
// process handles are waitable and carry the exit code.
#include "kernel/kernel_private.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char **environ;

namespace {

struct KProcess : KObject {
    KProcess() : KObject(KindProcess) {}
    // Another program's process (OpenProcess) is not waited for: it has
    // ended once no process of its number is left.
    bool IsSignalled(KThread *) const override { return ended || (foreign && kill(pid, 0) != 0 && errno == ESRCH); }
    bool Waitable() const override { return true; }
    pid_t pid = 0;
    bool ended = false;  // dispatcher lock
    DWORD exitCode = STILL_ACTIVE;
    bool terminated = false;
    DWORD terminateCode = 0;
    bool foreign = false;
};

void WaitForExit(std::shared_ptr<KProcess> p)
{
    int status = 0;
    while (waitpid(p->pid, &status, 0) < 0 && errno == EINTR) {
    }
    DispatchLock d;
    if (p->terminated)
        p->exitCode = p->terminateCode;
    else if (WIFEXITED(status))
        p->exitCode = (DWORD)WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        p->exitCode = 128u + (DWORD)WTERMSIG(status);
    else
        p->exitCode = 1;
    p->ended = true;
    DispatchNotify();
}

} // namespace

// The command line split into arguments as Windows programs split it:
// white space separates; quotes group; 2n backslashes before a quote
// give n backslashes and the quote toggles, 2n+1 give n and a literal
// quote; other backslashes are literal. The first argument (the program)
// only knows quotes.
std::vector<std::string> KernelSplitCommandLine(const char *line)
{
    std::vector<std::string> args;
    const char *p = line;
    while (*p == ' ' || *p == '\t')
        p++;
    if (!*p)
        return args;
    std::string first;
    bool quoted = false;
    for (; *p && (quoted || (*p != ' ' && *p != '\t')); p++) {
        if (*p == '"')
            quoted = !quoted;
        else
            first += *p;
    }
    args.push_back(first);
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p)
            break;
        std::string arg;
        quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t n = 0;
                while (*p == '\\') {
                    n++;
                    p++;
                }
                if (*p == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        p++;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    p++;
                }
            } else {
                arg += *p++;
            }
        }
        args.push_back(arg);
    }
    return args;
}

// The program to start: a path (resolved by the path policy, ".exe"
// dropped when only the name without it exists), or a bare name looked
// for in the program folder and then along PATH.
static std::string ProgramPath(const std::string &program, bool *search)
{
    *search = false;
    if (program.find_first_of("/\\") != std::string::npos) {
        std::string p = PlatformResolvePath(program.c_str());
        if (access(p.c_str(), F_OK) != 0 && p.size() > 4 && strcasecmp(p.c_str() + p.size() - 4, ".exe") == 0) {
            std::string bare = PlatformResolvePath(program.substr(0, program.size() - 4).c_str());
            if (access(bare.c_str(), F_OK) == 0)
                return bare;
        }
        return p;
    }
    std::string name = PlatformCp1252ToUtf8(program.c_str());
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0)
        name.resize(name.size() - 4);
    std::string local = PlatformProgramFolder() + name;
    if (access(local.c_str(), X_OK) == 0)
        return local;
    *search = true;
    return name;
}

BOOL WINAPI CreateProcess(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                          LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                          LPSTARTUPINFO, LPPROCESS_INFORMATION lpProcessInformation)
{
    PlatformEnsureStarted();
    std::vector<std::string> args = KernelSplitCommandLine(lpCommandLine ? lpCommandLine : lpApplicationName ? lpApplicationName : "");
    if (args.empty() && !lpApplicationName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string program = lpApplicationName ? lpApplicationName : args[0];
    if (args.empty())
        args.push_back(program);
    bool search;
    std::string path = ProgramPath(program, &search);

    std::vector<std::string> utf8;
    for (const std::string &a : args)
        utf8.push_back(PlatformCp1252ToUtf8(a.c_str()));
    std::vector<char *> argv;
    for (std::string &a : utf8)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    std::vector<char *> envp;
    if (lpEnvironment) {
        for (char *e = (char *)lpEnvironment; *e; e += strlen(e) + 1)
            envp.push_back(e);
        envp.push_back(nullptr);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string dir;
    if (lpCurrentDirectory) {
        dir = PlatformResolvePath(lpCurrentDirectory);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and no blocked signals.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid;
    char **env = lpEnvironment ? envp.data() : environ;
    int err = search ? posix_spawnp(&pid, path.c_str(), &actions, &attr, argv.data(), env)
                     : posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        SetErrorForErrno(err, path);
        return FALSE;
    }

    auto proc = std::make_shared<KProcess>();
    proc->pid = pid;
    std::thread(WaitForExit, proc).detach();
    HANDLE hProcess = HandleInsert(proc);
    HANDLE hThread = HandleInsert(proc);  // signals with the process
    if (lpProcessInformation) {
        lpProcessInformation->hProcess = hProcess;
        lpProcessInformation->hThread = hThread;
        lpProcessInformation->dwProcessId = (DWORD)pid;
        lpProcessInformation->dwThreadId = (DWORD)pid;
    } else {
        CloseHandle(hProcess);
        CloseHandle(hThread);
    }
    return TRUE;
}

// A handle of any running process, for telling whether it still runs:
// its exit code stays STILL_ACTIVE until it ends and is 0 after (the code
// of a process this one did not start cannot be known), and a wait on it
// sees the end when the wait is woken or times out.
HANDLE WINAPI OpenProcess(DWORD, BOOL, DWORD dwProcessId)
{
    if (dwProcessId == 0 || dwProcessId > (DWORD)INT32_MAX ||
        (kill((pid_t)dwProcessId, 0) != 0 && errno == ESRCH)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    auto p = std::make_shared<KProcess>();
    p->pid = (pid_t)dwProcessId;
    p->foreign = true;
    return HandleInsert(p);
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode)
{
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hProcess == PSEUDO_PROCESS) {
        *lpExitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto p = std::static_pointer_cast<KProcess>(HandleGetKind(hProcess, KindProcess));
    if (!p)
        return FALSE;
    DispatchLock d;
    *lpExitCode = p->foreign && p->IsSignalled(nullptr) ? 0 : p->exitCode;
    return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode)
{
    if (hProcess == PSEUDO_PROCESS)
        _exit((int)uExitCode);
    auto p = std::static_pointer_cast<KProcess>(HandleGetKind(hProcess, KindProcess));
    if (!p)
        return FALSE;
    DispatchLock d;
    if (p->ended) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    p->terminated = true;
    p->terminateCode = uExitCode;
    kill(p->pid, SIGKILL);
    return TRUE;
}

void WINAPI ExitProcess(UINT uExitCode)
{
    exit((int)uExitCode);
}
