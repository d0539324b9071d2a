// Temporary names: GetTempPath answers the private per-user folder;
// GetTempFileName makes names that do not repeat in the process and
// creates the file exclusively, never through a planted link.
#include "kernel/kernel_private.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

DWORD WINAPI GetTempPath(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::string folder = PlatformTempFolder();
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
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
