// Last error per thread, Win32 error numbers from errno, their texts for
// FormatMessage, the version the layer reports, error modes and the
// debugging output.
#include "kernel/kernel_private.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

// Keeps one last-error number for each thread and translates Linux failures into it: a failed call
// hands over its errno, and where a missing file matters also its path, and the Win32 number is
// picked from both. FormatMessage turns such a number back into text through a fixed table. The
// version calls draw their answers from one environment variable, so they agree with each other.
// The error mode, unlike the last error, is shared by the whole process.
static thread_local DWORD lastError = 0;

DWORD WINAPI GetLastError(void)
{
    return lastError;
}

void WINAPI SetLastError(DWORD dwErrCode)
{
    lastError = dwErrCode;
}

// Several errno values share one Win32 number, so the mapping cannot be reversed. A value not
// listed, such as EIO, becomes ERROR_GEN_FAILURE. On Linux EWOULDBLOCK equals EAGAIN and ENOTSUP
// equals EOPNOTSUPP, so adding either as a case would not compile.
DWORD PlatformErrorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    // Linux reports ENOENT for a missing file and a missing folder alike; callers that know the
    // path use SetErrorForErrno to tell them apart.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY: return ERROR_BUSY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case ESPIPE: return ERROR_SEEK;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    case EINTR: return ERROR_OPERATION_ABORTED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    default: return ERROR_GEN_FAILURE;
    }
}

void PlatformSetLastErrorFromErrno(int err)
{
    SetLastError(PlatformErrorFromErrno(err));
}

// Decides which of two Win32 errors fits a path that was not found, by asking whether its parent
// is a folder. For "/a/b/c.txt" it checks "/a/b": if that is a folder, just the file is missing,
// else the path is. A bare name lies in the current folder and needs no check.
DWORD ErrorForMissing(const std::string &linuxPath)
{
    std::string parent = linuxPath;
    // Trailing slashes go first, or "/a/b/" would give "/a/b" itself as the parent instead of
    // "/a". The size test keeps "/" from becoming empty.
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    size_t slash = parent.rfind('/');
    if (slash == std::string::npos)
        return ERROR_FILE_NOT_FOUND;
    // For "/x" the slash is at 0 and substr would give an empty string, so the root is named
    // outright.
    parent = slash == 0 ? "/" : parent.substr(0, slash);
    struct stat st;
    return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// err comes in by value because the stat in ErrorForMissing may change errno. The path counts for
// ENOENT alone and must be the resolved Linux path, not the caller's own spelling.
void SetErrorForErrno(int err, const std::string &linuxPath)
{
    SetLastError(err == ENOENT ? ErrorForMissing(linuxPath) : PlatformErrorFromErrno(err));
}

// ------------------------------------------------------------ the texts

static const struct {
    // The rows may stand in any order, but a code should appear once: the search does not stop at
    // a match, so a later row would win.
    DWORD code;
    const char *text;
} MessageTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_INVALID_BLOCK, "The storage control block address is invalid."},
    {ERROR_BAD_ENVIRONMENT, "The environment is incorrect."},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_ACCESS, "The access code is invalid."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_CURRENT_DIRECTORY, "The directory cannot be removed."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_SEEK, "The drive cannot locate a specific area or track on the disk."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION, "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_OPEN_FAILED, "The system cannot open the device or file specified."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_NOT_LOCKED, "The segment is already unlocked."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, "The program is not a valid application."},
    {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
    {ERROR_TOO_MANY_POSTS, "Too many posts were made to a semaphore."},
    {ERROR_MR_MID_NOT_FOUND, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
    {ERROR_INVALID_ADDRESS, "Attempt to access invalid address."},
    {ERROR_OPERATION_ABORTED, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_IO_PENDING, "Overlapped I/O operation is in progress."},
    {ERROR_NOACCESS, "Invalid access to memory location."},
    {ERROR_FILE_INVALID, "The volume for a file has been externally altered so that the opened file is no longer valid."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_NOT_ENOUGH_QUOTA, "Not enough quota is available to process this command."},
};

// Returns the length without the terminator, or 0 with the last error set. The language and the
// argument list are ignored. If both source flags are set, the system table is used and the string
// is not tried as a fallback.
DWORD WINAPI FormatMessage(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD, LPSTR lpBuffer,
                           DWORD nSize, va_list *)
{
    const char *text = nullptr;
    if (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) {
        for (const auto &m : MessageTexts)
            if (m.code == dwMessageId)
                text = m.text;
    } else if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
        text = static_cast<const char *>(lpSource);
    }
    if (!text) {
        // No text under either source flag, also because lpSource is null, gives
        // ERROR_MR_MID_NOT_FOUND; a call with neither flag is a bad parameter.
        SetLastError(dwFlags & (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_STRING)
                         ? ERROR_MR_MID_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return 0;
    }
    // System texts end with CR LF, as the system's own do. Inserts are
    // left as written (the callers ask FORMAT_MESSAGE_IGNORE_INSERTS).
    std::string s = text;
    if (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM)
        s += "\r\n";
    if (!lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With this flag lpBuffer is really the address of a char pointer, which receives the new
    // block, and nSize is just the block's minimum size. The block comes from LocalAlloc and
    // belongs to the caller, who releases it with LocalFree.
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        size_t size = std::max<size_t>(s.size() + 1, nSize);
        char *p = static_cast<char *>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, size));
        if (!p) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        memcpy(p, s.c_str(), s.size() + 1);
        *reinterpret_cast<char **>(lpBuffer) = p;
        return (DWORD)s.size();
    }
    // A text is not cut to fit. "Access is denied." has 17 characters, 19 with CR LF, so nSize
    // must be at least 20 and the call returns 19.
    if (s.size() + 1 > nSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(lpBuffer, s.c_str(), s.size() + 1);
    return (DWORD)s.size();
}

// ------------------------------------------------------------- versions

// PELLORA_WINVER: nt (the default: Windows NT 4.0), 95 or win32s.
static int ReportedPlatform()
{
    // Looked up on each call and compared without case; a missing or unknown value means NT.
    const char *v = getenv("PELLORA_WINVER");
    if (v && strcasecmp(v, "95") == 0)
        return VER_PLATFORM_WIN32_WINDOWS;
    if (v && strcasecmp(v, "win32s") == 0)
        return VER_PLATFORM_WIN32s;
    return VER_PLATFORM_WIN32_NT;
}

DWORD WINAPI GetVersion(void)
{
    // The low byte is the major version and the next byte the minor one: 0x0A03 is 3.10. The high
    // word holds the build, 0x0565 being 1381, and its top bit is set for the platforms other than
    // NT.
    switch (ReportedPlatform()) {
    case VER_PLATFORM_WIN32_WINDOWS: return 0xC3B60004u;  // 4.0, build 950, not NT
    case VER_PLATFORM_WIN32s: return 0x80000A03u;         // 3.10, Win32s
    default: return 0x05650004u;                          // 4.0, build 1381, NT
    }
}

BOOL WINAPI GetVersionEx(LPOSVERSIONINFO info)
{
    // The caller must fill in the size first. A larger structure is accepted, and just the fields
    // set below are written.
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFO)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    DWORD v = GetVersion();
    info->dwMajorVersion = LOBYTE(LOWORD(v));
    info->dwMinorVersion = HIBYTE(LOWORD(v));
    // With the top bit set the high word is not a plain build number. Win32s therefore reports 0,
    // and 95 gets its 950 below.
    info->dwBuildNumber = (v & 0x80000000u) ? 0 : HIWORD(v);
    info->dwPlatformId = (DWORD)ReportedPlatform();
    if (info->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        info->dwBuildNumber = 950;
    info->szCSDVersion[0] = 0;
    return TRUE;
}

static std::atomic<UINT> errorMode{0};

UINT WINAPI SetErrorMode(UINT uMode)
{
    // The exchange stores the new mode and fetches the old one in one step, so no other thread's
    // change can slip in between.
    return errorMode.exchange(uMode);
}

// Debug output goes to standard error when PELLORA_DEBUG is set.
void WINAPI OutputDebugString(LPCSTR lpOutputString)
{
    // The environment is looked up once, at the first call; later changes to the variable have no
    // effect.
    static const bool enabled = getenv("PELLORA_DEBUG") != nullptr;
    if (enabled && lpOutputString)
        fputs(lpOutputString, stderr);
}

// No speaker to drive: the terminal's bell where standard error is one.
BOOL WINAPI Beep(DWORD, DWORD)
{
    // The terminal test keeps a stray byte out of a redirected error stream. Frequency, duration
    // and the result of the write are ignored, and the call reports success either way.
    if (isatty(2))
        (void)!write(2, "\a", 1);
    return TRUE;
}
