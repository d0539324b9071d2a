// Temporary folders and names. GetTempPath answers a folder of the
// process's own inside the user's private folder; GetTempFileName makes
// names that do not repeat in the process and creates the file
// exclusively, never through a planted link.
#include "kernel/kernel_private.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// ------------------------------------------------------------- folders

// Each process keeps its temporary files (spill files, mapped blocks,
// print jobs) in a folder "<pid>" of its own inside the user's folder, so
// two instances never meet on a name. The folder goes when the process
// exits; the folders of processes that ended without that (killed,
// crashed) go when the next process makes its own. A fallback user
// folder (when the usual one is taken by someone else) is the process's
// alone, "pellora-<uid>-<pid>-XXXXXX", and is removed the same ways.

static int RemoveEntry(const char *path, const struct stat *, int, struct FTW *)
{
    remove(path);
    return 0;
}

// Removes dir and all below it, following no link and leaving its file
// system for none.
static void RemoveTree(const std::string &dir)
{
    nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

static bool ProcessAlive(long pid)
{
    return kill((pid_t)pid, 0) == 0 || errno == EPERM;
}

// A process holds a shared lock on its folders while it runs, so that one
// whose number means nothing here (another pid namespace sharing TMPDIR)
// still keeps them.
static void HoldFolder(const std::string &dir)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        flock(fd, LOCK_SH);  // kept open for the life of the process
}

static bool FolderHeld(const std::string &dir)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
}

// The process number a name starts with ("1234", "1234-x7Q2bc"), or 0.
static long LeadingPid(const char *name)
{
    char *stop = nullptr;
    long pid = strtol(name, &stop, 10);
    return name[0] >= '1' && name[0] <= '9' && stop && (*stop == 0 || *stop == '-') && pid > 0 ? pid : 0;
}

// Folders of ended processes in parent, named prefix + pid (+ "-" and
// more): only real folders of this user that nobody holds, never the
// caller's own.
static void RemoveEndedFolders(const std::string &parent, const std::string &prefix)
{
    DIR *d = opendir(parent.c_str());
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        if (strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        long pid = LeadingPid(e->d_name + prefix.size());
        if (pid == 0 || pid == (long)getpid() || ProcessAlive(pid))
            continue;
        std::string path = parent + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && !FolderHeld(path))
            RemoveTree(path);
    }
    closedir(d);
}

// Set once while the folders are made; read at exit.
static pid_t folderOwner;
static std::string *processFolder, *fallbackFolder;
static int folderError;  // errno of a folder that could not be made

static void RemoveFoldersAtExit()
{
    if (getpid() != folderOwner)
        return;  // a forked child ending: the folders are its parent's
    if (processFolder)
        RemoveTree(*processFolder);
    if (fallbackFolder)
        RemoveTree(*fallbackFolder);
}

// A new folder "<stem>-XXXXXX" of mode 0700; empty when none can be made.
static std::string MakeFreshFolder(const std::string &stem)
{
    std::string pattern = stem + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        folderError = errno;
        return "";
    }
    return buf.data();
}

static std::string MakeUserTempFolder()
{
    const char *tmp = getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    folderOwner = getpid();
    atexit(RemoveFoldersAtExit);
    std::string name = "pellora-" + std::to_string((unsigned long)geteuid());
    RemoveEndedFolders(base, name + "-");
    std::string dir = base + "/" + name;
    if (KernelPrivateFolder(dir))
        return dir + "/";
    // Taken by someone else: a fresh folder of our own.
    std::string fresh = MakeFreshFolder(dir + "-" + std::to_string((long)getpid()));
    if (fresh.empty())
        return "";
    fallbackFolder = new std::string(fresh);
    HoldFolder(fresh);
    return fresh + "/";
}

std::string KernelUserTempFolder()
{
    static const std::string *folder = new std::string(MakeUserTempFolder());
    return *folder;
}

static std::string MakeProcessFolder()
{
    std::string user = KernelUserTempFolder();
    if (user.empty())
        return "";
    user.pop_back();
    RemoveEndedFolders(user, "");
    // One of this number already there was left by an ended process that
    // had it before, unless a process of another pid namespace holds it.
    std::string dir = user + "/" + std::to_string((long)getpid());
    if (FolderHeld(dir)) {
        dir = MakeFreshFolder(dir);
        if (dir.empty())
            return "";
    } else {
        RemoveTree(dir);
        if (!KernelPrivateFolder(dir)) {
            folderError = errno;
            return "";
        }
    }
    HoldFolder(dir);
    processFolder = new std::string(dir);
    return dir + "/";
}

std::string PlatformTempFolder()
{
    static const std::string *folder = new std::string(MakeProcessFolder());
    return *folder;
}

DWORD WINAPI GetTempPath(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::string folder = PlatformTempFolder();
    if (folder.empty()) {
        // The cause stays the C run-time's error number too, for the
        // texts that name it.
        errno = folderError ? folderError : ENOENT;
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : PlatformErrorFromErrno(errno));
        return 0;
    }
    return KernelCopyOut(PlatformUtf8ToCp1252(folder.c_str()), nBufferLength, lpBuffer);
}

// The next number to try, shared by all threads; it starts from the
// process id and the clock so that two processes rarely try the same
// names, and O_EXCL settles the rest.
static std::atomic<unsigned> nextUnique{0};

static unsigned NextUnique()
{
    static std::once_flag once;
    std::call_once(once, [] { nextUnique.store(((unsigned)getpid() * 7919u + (unsigned)time(nullptr)) & 0xFFFF); });
    unsigned u;
    do
        u = nextUnique.fetch_add(1) & 0xFFFF;
    while (u == 0);
    return u;
}

UINT WINAPI GetTempFileName(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName)
{
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string folder = lpPathName;
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += folder.find('\\') != std::string::npos ? '\\' : '/';
    std::string prefix = lpPrefixString ? std::string(lpPrefixString).substr(0, 3) : "";
    auto nameFor = [&](unsigned u) {
        char hex[16];
        snprintf(hex, sizeof hex, "%X", u & 0xFFFF);
        return folder + prefix + hex + ".TMP";
    };
    if (uUnique != 0) {
        std::string name = nameFor(uUnique);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        memcpy(lpTempFileName, name.c_str(), name.size() + 1);
        return uUnique & 0xFFFF;
    }
    std::string dir = PlatformResolvePath(folder.c_str());
    for (int tries = 0; tries < 0x10000; tries++) {
        unsigned u = NextUnique();
        std::string name = nameFor(u);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        std::string linuxName = dir + PlatformCp1252ToUtf8(name.substr(folder.size()).c_str());
        int fd = open(linuxName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            memcpy(lpTempFileName, name.c_str(), name.size() + 1);
            return u;
        }
        if (errno != EEXIST) {
            SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_DIRECTORY : PlatformErrorFromErrno(errno));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
