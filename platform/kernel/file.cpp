// Files: CreateFile and the calls on file handles, attributes (the
// archive bit is kept by the layer), deleting, moving and copying files,
// folders and the current folder, OpenFile and the 16-bit file calls,
// free space and drive types. Sharing modes are accepted and not
// enforced; FILE_FLAG_NO_BUFFERING is accepted and ignored.
#include "kernel/kernel_private.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <set>

// Carries out Win32 file calls on Linux descriptors. CreateFile resolves the name, opens it and
// wraps the descriptor in a KFile, whose handle the other calls turn back into a shared KFile;
// holding that pointer keeps the descriptor open until the call ends. When the last owner lets go,
// the destructor closes an owned descriptor and then unlinks the file if deletion on close was
// asked for. The calls on names work without a handle, and the 16-bit calls are thin layers over
// the Win32 ones.
KFile::~KFile()
{
    if (own && fd >= 0)
        close(fd);
    if (deleteOnClose && !path.empty())
        unlink(path.c_str());
}

// Gives null when the lookup finds no file. Callers then return failure without setting an error
// of their own, so what the lookup left as last error stands. The cast is unchecked and relies on
// KindFile being used for KFile objects alone.
std::shared_ptr<KFile> FileFromHandle(HANDLE h)
{
    return std::static_pointer_cast<KFile>(HandleGetKind(h, KindFile));
}

// ---------------------------------------------------------- archive bit

// A file carries the archive attribute unless it was cleared through
// SetFileAttributes; the cleared state is the extended attribute below,
// or, where the file system has none, a note kept for the process.
static const char NoArchiveName[] = "user.pellora.noarchive";
static std::mutex noArchiveLock;
// Keyed by device and inode, so a note follows its file through a rename. The set is allocated
// once and never destroyed, so it can still be used while static objects are torn down at exit.
// Hold noArchiveLock while using it.
static std::set<std::pair<dev_t, ino_t>> &NoArchive()
{
    static auto *s = new std::set<std::pair<dev_t, ino_t>>;
    return *s;
}

static bool ArchiveCleared(const std::string &path, const struct stat &st)
{
    // A null buffer of size 0 asks just for the attribute's length, so an answer from 0 up means
    // it exists. An error, whether the attribute is missing or unsupported, leads on to the note
    // kept in the process.
    if (getxattr(path.c_str(), NoArchiveName, nullptr, 0) >= 0)
        return true;
    KernelLock g(noArchiveLock);
    return NoArchive().count({st.st_dev, st.st_ino}) != 0;
}

// Turning the bit on removes both traces, since either alone would make ArchiveCleared answer
// true; a failed removal is ignored, as the attribute is often absent. fd is -1 when the caller
// has just a path.
static void SetArchive(const std::string &path, int fd, const struct stat &st, bool on)
{
    if (on) {
        if (fd >= 0)
            fremovexattr(fd, NoArchiveName);
        else
            removexattr(path.c_str(), NoArchiveName);
        KernelLock g(noArchiveLock);
        NoArchive().erase({st.st_dev, st.st_ino});
    } else if (setxattr(path.c_str(), NoArchiveName, "1", 1, 0) != 0) {
        KernelLock g(noArchiveLock);
        NoArchive().insert({st.st_dev, st.st_ino});
    }
}

void MarkArchive(KFile *f)
{
    // The flag lets the rest run once per KFile, so a long run of writes pays for the extra system
    // calls just at the first one.
    if (f->archived.exchange(true))
        return;
    struct stat st;
    if (fstat(f->fd, &st) == 0)
        SetArchive(f->path, f->fd, st, true);
}

static DWORD AttributesOf(const std::string &path, const struct stat &st)
{
    DWORD a = 0;
    if (S_ISDIR(st.st_mode))
        a |= FILE_ATTRIBUTE_DIRECTORY;
    // Read-only means that nobody has a write bit, not that this process may not write: a file
    // with 0644 is not read-only even for a user who can merely read it.
    if ((st.st_mode & 0222) == 0)
        a |= FILE_ATTRIBUTE_READONLY;
    size_t slash = path.rfind('/');
    const char *name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    if (name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
        a |= FILE_ATTRIBUTE_HIDDEN;
    if (!S_ISDIR(st.st_mode) && !ArchiveCleared(path, st))
        a |= FILE_ATTRIBUTE_ARCHIVE;
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

DWORD KernelAttributesOf(const std::string &path, const struct stat &st)
{
    return AttributesOf(path, st);
}

DWORD WINAPI GetFileAttributes(LPCSTR lpFileName)
{
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string p = PlatformResolvePath(lpFileName);
    struct stat st;
    if (stat(p.c_str(), &st) != 0) {
        SetErrorForErrno(errno, p);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(p, st);
}

// Just the read-only and archive bits have an effect; others, hidden among them, are accepted and
// ignored. For a file, leaving the archive bit out of attrs clears it.
BOOL WINAPI SetFileAttributes(LPCSTR lpFileName, DWORD attrs)
{
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string p = PlatformResolvePath(lpFileName);
    struct stat st;
    if (stat(p.c_str(), &st) != 0) {
        SetErrorForErrno(errno, p);
        return FALSE;
    }
    mode_t mode = st.st_mode & 07777;
    // Going read-only drops the write bits of owner, group and others; coming back restores the
    // owner's alone, so 0664 becomes 0444 and then 0644. A mode that still has some write bit is
    // left as it is.
    if (attrs & FILE_ATTRIBUTE_READONLY)
        mode &= ~0222;
    else if ((mode & 0222) == 0)
        mode |= S_IWUSR;
    if (mode != (st.st_mode & 07777) && chmod(p.c_str(), mode) != 0) {
        SetErrorForErrno(errno, p);
        return FALSE;
    }
    if (!S_ISDIR(st.st_mode))
        SetArchive(p, -1, st, (attrs & FILE_ATTRIBUTE_ARCHIVE) != 0);
    return TRUE;
}

// ------------------------------------------------------------ CreateFile

int KernelOpen(const char *linuxPath, int flags, mode_t mode)
{
    // Without O_NONBLOCK, opening a FIFO could wait for its other end. The flag serves the open
    // alone and is taken off afterwards, so later reads and writes block as usual, unless the
    // caller asked for it. A failed open leaves its errno for the caller.
    int fd = open(linuxPath, flags | O_NONBLOCK, mode);
    if (fd >= 0 && !(flags & O_NONBLOCK)) {
        int now = fcntl(fd, F_GETFL);
        if (now != -1)
            fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
    }
    return fd;
}

HANDLE WINAPI CreateFile(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                         DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    if (!lpFileName || !*lpFileName) {
        SetLastError(lpFileName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Just the generic rights are looked at. With neither of them the KFile allows no transfers,
    // but queries such as GetFileSize still work on the handle.
    bool read = (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
    bool write = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    switch (dwCreationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if ((flags & (O_CREAT | O_TRUNC)) && !write) {
        // Creating or truncating needs write access on Linux; Windows
        // allows it for a handle without it. Open for writing, keep the
        // handle's rights as asked.
        flags = (flags & ~(O_RDONLY | O_WRONLY | O_RDWR)) | O_RDWR;
    }
    if (dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH)
        flags |= O_DSYNC;
    // The mode of a newly created file, before the umask; an existing file keeps its own. A file
    // created with 0444 can still be written through this descriptor, since Linux checks the mode
    // at later opens.
    mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    std::string p = PlatformResolvePath(lpFileName);
    // Files in the private temporary folder (spill files, mapped blocks)
    // are the user's alone and are never reached through a link.
    std::string temp = PlatformTempFolder();
    if (!temp.empty() && p.compare(0, temp.size(), temp) == 0) {
        // If the last part of the name is a symbolic link, the open now fails with ELOOP. The mask
        // leaves just the owner's bits: 0666 becomes 0600 and 0444 becomes 0400.
        flags |= O_NOFOLLOW;
        mode &= 0600;
    }
    struct stat before;
    // Must come before the open, which may create the file. The answer decides on the archive bit
    // and the final last error, and lets folders be refused, which Linux would open for reading.
    bool existed = stat(p.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int fd = KernelOpen(p.c_str(), flags, mode);
    if (fd < 0) {
        // The general table would turn EEXIST into ERROR_ALREADY_EXISTS; a refused CREATE_NEW is
        // reported as ERROR_FILE_EXISTS instead.
        if (errno == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else
            SetErrorForErrno(errno, p);
        return INVALID_HANDLE_VALUE;
    }
    if (dwFlagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    else if (dwFlagsAndAttributes & FILE_FLAG_RANDOM_ACCESS)
        posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);

    auto f = std::make_shared<KFile>();
    f->fd = fd;
    f->path = p;
    // These keep the rights as asked, even where the descriptor was opened wider for creating;
    // Transfer checks them, not the descriptor.
    f->readable = read;
    f->writable = write;
    f->deleteOnClose = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    if (!existed || (flags & O_TRUNC))
        MarkArchive(f.get());
    // If no handle can be made, f is the only owner and its destructor closes the descriptor on
    // return.
    HANDLE h = HandleInsert(f);
    if (!h)
        return INVALID_HANDLE_VALUE;
    // Set last, because earlier steps may have changed it. A success with ERROR_ALREADY_EXISTS is
    // how the caller learns that CREATE_ALWAYS or OPEN_ALWAYS met an existing file.
    SetLastError(existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// ------------------------------------------------------- file handles

// Moves up to n bytes between buffer and the file (at the position of an
// OVERLAPPED record when one is given, else at the file pointer). A read
// stops early at the end of the file; a write that moves nothing counts
// as a full disk. Answers FALSE with the last error set on failure; done
// always holds what was moved.
static BOOL Transfer(HANDLE hFile, char *buffer, DWORD n, LPDWORD lpDone, LPOVERLAPPED lpOverlapped, bool writing)
{
    if (lpDone)
        *lpDone = 0;
    auto f = FileFromHandle(hFile);
    if (!f)
        return FALSE;
    if (!(writing ? f->writable : f->readable)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // -1 stands for the file pointer. OffsetHigh 1 with Offset 0 gives 4294967296; the cast before
    // the shift keeps the high half from being lost. pread and pwrite leave the file pointer where
    // it is.
    off_t at = lpOverlapped ? (off_t)(((ULONGLONG)lpOverlapped->OffsetHigh << 32) | lpOverlapped->Offset) : -1;
    DWORD done = 0;
    while (done < n) {
        char *p = buffer + done;
        size_t left = n - done;
        ssize_t r = writing ? (at >= 0 ? pwrite(f->fd, p, left, at + done) : write(f->fd, p, left))
                            : (at >= 0 ? pread(f->fd, p, left, at + done) : read(f->fd, p, left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (r == 0 && writing)) {
            if (lpDone)
                *lpDone = done;
            SetErrorForErrno(r < 0 ? errno : ENOSPC, f->path);
            return FALSE;
        }
        if (r == 0)
            break;
        done += (DWORD)r;
    }
    if (lpDone)
        *lpDone = done;
    // The standard streams have own false and no path, so they are left out.
    if (writing && f->own)
        MarkArchive(f.get());
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD n, LPDWORD lpRead, LPOVERLAPPED lpOverlapped)
{
    return Transfer(hFile, static_cast<char *>(lpBuffer), n, lpRead, lpOverlapped, false);
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD n, LPDWORD lpWritten, LPOVERLAPPED lpOverlapped)
{
    // The buffer is only read: Transfer writes through it only when reading.
    return Transfer(hFile, const_cast<char *>(static_cast<const char *>(lpBuffer)), n, lpWritten, lpOverlapped, true);
}

static bool Seek(KFile *f, LONGLONG distance, DWORD method, LONGLONG *result)
{
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    off_t r = lseek(f->fd, (off_t)distance, whence);
    if (r < 0) {
        // whence is already known to be valid, so EINVAL points to the position, as when it falls
        // before the start. A pipe gives ESPIPE, which the table turns into ERROR_SEEK.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : PlatformErrorFromErrno(errno));
        return false;
    }
    *result = (LONGLONG)r;
    return true;
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistance, PLONG lpDistanceHigh, DWORD dwMoveMethod)
{
    auto f = FileFromHandle(hFile);
    if (!f)
        return INVALID_SET_FILE_POINTER;
    // The low half goes through DWORD so that its sign does not spill into the high half: high 0
    // with low -1 means 4294967295. Without a high half lDistance is signed, and -1 moves one byte
    // back.
    LONGLONG distance = lpDistanceHigh ? (LONGLONG)(((ULONGLONG)(DWORD)*lpDistanceHigh << 32) | (DWORD)lDistance)
                                       : (LONGLONG)lDistance;
    LONGLONG r;
    if (!Seek(f.get(), distance, dwMoveMethod, &r))
        return INVALID_SET_FILE_POINTER;
    if (lpDistanceHigh)
        *lpDistanceHigh = (LONG)(r >> 32);
    // 0xFFFFFFFF can be a genuine low half as well as INVALID_SET_FILE_POINTER, so success clears
    // the last error for callers that must tell them apart.
    SetLastError(NO_ERROR);
    return (DWORD)r;
}

BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER distance, PLARGE_INTEGER lpNew, DWORD dwMoveMethod)
{
    auto f = FileFromHandle(hFile);
    if (!f)
        return FALSE;
    LONGLONG r;
    if (!Seek(f.get(), distance.QuadPart, dwMoveMethod, &r))
        return FALSE;
    if (lpNew)
        lpNew->QuadPart = r;
    return TRUE;
}

BOOL WINAPI SetEndOfFile(HANDLE hFile)
{
    auto f = FileFromHandle(hFile);
    if (!f)
        return FALSE;
    // Cuts the file at the file pointer, or extends it with zero bytes when the pointer is past
    // the end.
    off_t at = lseek(f->fd, 0, SEEK_CUR);
    if (at < 0 || ftruncate(f->fd, at) != 0) {
        SetErrorForErrno(errno, f->path);
        return FALSE;
    }
    MarkArchive(f.get());
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpHigh)
{
    auto f = FileFromHandle(hFile);
    struct stat st;
    if (!f || fstat(f->fd, &st) != 0) {
        if (f)
            PlatformSetLastErrorFromErrno(errno);
        return INVALID_FILE_SIZE;
    }
    if (lpHigh)
        *lpHigh = (DWORD)((ULONGLONG)st.st_size >> 32);
    // A file of 5 GiB gives high 1 and low 1073741824. Clearing the error matters where the low
    // half happens to equal INVALID_FILE_SIZE.
    SetLastError(NO_ERROR);
    return (DWORD)st.st_size;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpSize)
{
    auto f = FileFromHandle(hFile);
    struct stat st;
    if (!f || fstat(f->fd, &st) != 0) {
        if (f)
            PlatformSetLastErrorFromErrno(errno);
        return FALSE;
    }
    lpSize->QuadPart = st.st_size;
    return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile)
{
    auto f = FileFromHandle(hFile);
    if (!f)
        return FALSE;
    // fsync answers EINVAL or EROFS for a descriptor that does not support synchronising, such as
    // a pipe; there is nothing to flush then, so the call succeeds.
    if (fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS) {
        PlatformSetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetFileType(HANDLE hFile)
{
    auto f = FileFromHandle(hFile);
    struct stat st;
    if (!f || fstat(f->fd, &st) != 0)
        return FILE_TYPE_UNKNOWN;
    if (S_ISREG(st.st_mode))
        return FILE_TYPE_DISK;
    if (S_ISCHR(st.st_mode))
        return FILE_TYPE_CHAR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

HANDLE WINAPI GetStdHandle(DWORD nStdHandle)
{
    int fd = nStdHandle == STD_INPUT_HANDLE ? 0 : nStdHandle == STD_OUTPUT_HANDLE ? 1 : nStdHandle == STD_ERROR_HANDLE ? 2 : -1;
    if (fd < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    static std::mutex lock;
    static HANDLE handles[3];
    KernelLock g(lock);
    // One handle per stream is made at first use and handed out again. If HandleInsert gives none,
    // the slot stays empty and the next call tries again.
    if (!handles[fd]) {
        auto f = std::make_shared<KFile>();
        f->fd = fd;
        // Descriptors 0, 1 and 2 belong to the whole process; the end of this KFile must not close
        // them.
        f->own = false;
        f->readable = fd == 0;
        f->writable = fd != 0;
        handles[fd] = HandleInsert(f);
    }
    return handles[fd];
}

BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreation, LPFILETIME lpAccess, LPFILETIME lpWrite)
{
    auto f = FileFromHandle(hFile);
    struct stat st;
    if (!f || fstat(f->fd, &st) != 0) {
        if (f)
            PlatformSetLastErrorFromErrno(errno);
        return FALSE;
    }
    // Linux keeps no creation time everywhere: the older of the change and
    // write times stands in for it.
    const struct timespec &born = st.st_ctim.tv_sec < st.st_mtim.tv_sec ? st.st_ctim : st.st_mtim;
    if (lpCreation)
        *lpCreation = ToFileTime(FileTimeFromUnix(born.tv_sec, born.tv_nsec));
    if (lpAccess)
        *lpAccess = ToFileTime(FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec));
    if (lpWrite)
        *lpWrite = ToFileTime(FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    return TRUE;
}

static struct timespec ToTimespec(const FILETIME *ft)
{
    struct timespec ts;
    if (!ft) {
        ts.tv_sec = 0;
        // futimens leaves a time marked UTIME_OMIT unchanged, which is what a null pointer asks
        // for.
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    long long rel = (long long)FromFileTime(ft) - (long long)FileTimeFromUnix(0, 0);
    ts.tv_sec = (time_t)(rel / 10000000LL);
    ts.tv_nsec = (long)(rel % 10000000LL) * 100;
    // Division rounds towards zero, so a time before 1970 leaves a negative remainder. One unit of
    // 100 ns before gives 0 seconds and -100 ns, which becomes -1 second and 999999900 ns;
    // futimens rejects a negative nanosecond count.
    if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1000000000L;
        ts.tv_sec--;
    }
    return ts;
}

BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME *, const FILETIME *lpAccess, const FILETIME *lpWrite)
{
    auto f = FileFromHandle(hFile);
    if (!f)
        return FALSE;
    struct timespec times[2] = {ToTimespec(lpAccess), ToTimespec(lpWrite)};
    if (futimens(f->fd, times) != 0) {
        PlatformSetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

// ------------------------------------------------ deleting, moving, copying

BOOL WINAPI DeleteFile(LPCSTR lpFileName)
{
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string p = PlatformResolvePath(lpFileName);
    struct stat st;
    // lstat looks at a link itself, so a link can be deleted even when its target is missing,
    // read-only or a folder; unlink does not follow it either.
    if (lstat(p.c_str(), &st) != 0) {
        SetErrorForErrno(errno, p);
        return FALSE;
    }
    // Directories and read-only files are refused, as on Windows.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)) {
        // Linux would let a read-only file go, since unlinking depends on the rights of the
        // folder, so the refusal has to be made here.
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(p.c_str()) != 0) {
        SetErrorForErrno(errno, p);
        return FALSE;
    }
    return TRUE;
}

// Copies the regular file from to to (created exclusively when
// exclusive), keeping its mode and last-write time. A partly written
// target is removed.
static bool CopyContents(const std::string &from, const std::string &to, bool exclusive)
{
    // KernelOpen keeps a FIFO from blocking here, before the check for a regular file turns it
    // away.
    int in = KernelOpen(from.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (in < 0) {
        SetErrorForErrno(errno, from);
        return false;
    }
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC), 0666);
    if (out < 0) {
        int e = errno;
        close(in);
        if (e == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else
            SetErrorForErrno(e, to);
        return false;
    }
    std::vector<char> buf(1 << 16);
    bool ok = true;
    int err = 0;
    for (;;) {
        ssize_t r = read(in, buf.data(), buf.size());
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            ok = r == 0;
            err = errno;
            break;
        }
        // write may take fewer bytes than it was given, so the rest of the block is offered again.
        for (ssize_t done = 0; done < r && ok;) {
            ssize_t w = write(out, buf.data() + done, (size_t)(r - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                err = w < 0 ? errno : ENOSPC;
            } else
                done += w;
        }
        if (!ok)
            break;
    }
    if (ok) {
        // The times are set after the last write, which would itself change them. A failure of
        // either call does not fail the copy.
        fchmod(out, st.st_mode & 07777);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
    }
    close(in);
    // Some file systems report a failed write only at close, so its result counts as well. err was
    // saved earlier, so closing cannot overwrite the first failure.
    if (close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(to.c_str());
        SetErrorForErrno(err, to);
    }
    return ok;
}

BOOL WINAPI CopyFile(LPCSTR lpExisting, LPCSTR lpNew, BOOL bFailIfExists)
{
    if (!lpExisting || !lpNew) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string from = PlatformResolvePath(lpExisting);
    std::string to = PlatformResolvePath(lpNew);
    struct stat a, b;
    // Device and inode are compared, so two spellings or hard links of one file are caught.
    // Otherwise opening the target with O_TRUNC would empty the source before it was read.
    if (stat(from.c_str(), &a) == 0 && stat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
        SetLastError(bFailIfExists ? ERROR_FILE_EXISTS : ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (!CopyContents(from, to, bFailIfExists != FALSE))
        return FALSE;
    struct stat st;
    if (stat(to.c_str(), &st) == 0)
        SetArchive(to, -1, st, true);
    return TRUE;
}

// The target of a rename: resolved like any path, except that a name
// matching the source itself without case keeps its new spelling (a
// rename that only changes case).
static std::string RenameTarget(const std::string &from, LPCSTR newName)
{
    std::string to = PlatformResolvePath(newName);
    struct stat a, b;
    // With the source "/d/readme.txt" and the new name "README.TXT", resolving leads back to the
    // source; the last part as typed then gives "/d/README.TXT". Without this step the file would
    // be renamed to its own old name.
    if (stat(from.c_str(), &a) == 0 && stat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
        std::string written = PlatformCp1252ToUtf8(newName);
        for (char &c : written)
            if (c == '\\')
                c = '/';
        size_t slash = written.rfind('/');
        std::string last = slash == std::string::npos ? written : written.substr(slash + 1);
        size_t toSlash = to.rfind('/');
        to = (toSlash == std::string::npos ? "" : to.substr(0, toSlash + 1)) + last;
    }
    return to;
}

BOOL WINAPI MoveFileEx(LPCSTR lpExisting, LPCSTR lpNew, DWORD dwFlags)
{
    if (!lpExisting || !lpNew) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string from = PlatformResolvePath(lpExisting);
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) {
        SetErrorForErrno(errno, from);
        return FALSE;
    }
    std::string to = RenameTarget(from, lpNew);
    bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
    struct stat target;
    // True when the target name already reaches the source, as on a file system that ignores case.
    // Such a target must not count as existing, and RENAME_NOREPLACE, which would refuse it, is
    // skipped below.
    bool same = stat(to.c_str(), &target) == 0 && target.st_dev == st.st_dev && target.st_ino == st.st_ino;
    bool exists = !same && lstat(to.c_str(), &target) == 0;
    if (!replace && exists) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // A read-only file is never replaced, and a replaced one keeps its
    // mode: the new contents take the old file's place, not its rights.
    bool replacing = exists && S_ISREG(target.st_mode);
    if (replacing && (target.st_mode & 0222) == 0) {
        errno = EACCES;  // as a refused rename leaves it, for the C run-time's texts
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto keepMode = [&] {
        if (replacing)
            chmod(to.c_str(), target.st_mode & 07777);
    };
    int r;
#ifdef SYS_renameat2
    if (!replace && !same) {
        // Refuses in one step a target that appeared after the check above. A file system without
        // the flag gives EINVAL and a kernel without the call ENOSYS; the plain rename then relies
        // on the earlier check.
        r = (int)syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1 /* RENAME_NOREPLACE */);
        if (r != 0 && (errno == EINVAL || errno == ENOSYS))
            r = rename(from.c_str(), to.c_str());
    } else
#endif
        r = rename(from.c_str(), to.c_str());
    if (r == 0) {
        keepMode();
        return TRUE;
    }
    if (errno == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // rename cannot cross file systems. Folders and links are not copied and end in
    // ERROR_NOT_SAME_DEVICE.
    if (errno == EXDEV && S_ISREG(st.st_mode)) {
        // Another file system: copy, then remove the original.
        if (!CopyContents(from, to, !replace))
            return FALSE;
        unlink(from.c_str());
        keepMode();
        return TRUE;
    }
    // The source was found above, so ENOENT is taken to concern the target; its path then yields
    // ERROR_PATH_NOT_FOUND when the target's folder is missing.
    SetErrorForErrno(errno, errno == ENOENT ? to : from);
    return FALSE;
}

BOOL WINAPI MoveFile(LPCSTR lpExisting, LPCSTR lpNew)
{
    // Without MOVEFILE_REPLACE_EXISTING an existing target is refused.
    return MoveFileEx(lpExisting, lpNew, MOVEFILE_COPY_ALLOWED);
}

// --------------------------------------------------------------- folders

BOOL WINAPI CreateDirectory(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    if (!lpPathName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string p = PlatformResolvePath(lpPathName);
    if (mkdir(p.c_str(), 0777) != 0) {
        // For mkdir, ENOENT means that a parent folder is missing, so it is reported as a missing
        // path.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : PlatformErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI RemoveDirectory(LPCSTR lpPathName)
{
    if (!lpPathName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string p = PlatformResolvePath(lpPathName);
    if (rmdir(p.c_str()) != 0) {
        int e = errno;
        SetLastError(e == ENOTEMPTY || e == EEXIST ? ERROR_DIR_NOT_EMPTY : e == ENOTDIR ? ERROR_DIRECTORY
                                                                                        : PlatformErrorFromErrno(e));
        // Replaces the error just set, so that a missing folder and a missing parent are told
        // apart.
        if (e == ENOENT)
            SetErrorForErrno(e, p);
        return FALSE;
    }
    return TRUE;
}

// Copies text into a caller's buffer the Win32 way: the length without
// the terminator when it fits, else the size needed with it.
static DWORD CopyOut(const std::string &text, DWORD size, LPSTR buffer)
{
    // With "/tmp", a size of 5 copies the text and returns 4, while a size of 4 leaves the buffer
    // alone and returns 5. A result below size therefore means success.
    if (!buffer || text.size() + 1 > size)
        return (DWORD)text.size() + 1;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return (DWORD)text.size();
}

DWORD KernelCopyOut(const std::string &text, DWORD size, LPSTR buffer)
{
    return CopyOut(text, size, buffer);
}

DWORD WINAPI GetCurrentDirectory(DWORD nBufferLength, LPSTR lpBuffer)
{
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) {
        PlatformSetLastErrorFromErrno(errno);
        return 0;
    }
    return CopyOut(PlatformUtf8ToCp1252(cwd), nBufferLength, lpBuffer);
}

BOOL WINAPI SetCurrentDirectory(LPCSTR lpPathName)
{
    if (!lpPathName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string p = PlatformResolvePath(lpPathName);
    // The current folder belongs to the whole process, so relative names used by other threads
    // change their meaning too.
    if (chdir(p.c_str()) != 0) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : PlatformErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetFullPathName(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR *lpFilePart)
{
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string full = KernelFullPath(lpFileName);
    if (full.empty()) {
        PlatformSetLastErrorFromErrno(errno);
        return 0;
    }
    DWORD r = CopyOut(full, nBufferLength, lpBuffer);
    // r is below nBufferLength just when the text was copied. The file part points into the
    // caller's buffer and is null for a path ending in a slash; when nothing was copied it is left
    // unset.
    if (lpFilePart && r < nBufferLength && lpBuffer) {
        char *slash = strrchr(lpBuffer, '/');
        *lpFilePart = slash && slash[1] ? slash + 1 : NULL;
    }
    return r;
}

// ---------------------------------------------------------------- OpenFile

HFILE WINAPI OpenFile(LPCSTR lpFileName, LPOFSTRUCT ofs, UINT style)
{
    if (!lpFileName || !ofs) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    memset(ofs, 0, sizeof *ofs);
    ofs->cBytes = (BYTE)sizeof *ofs;
    ofs->fFixedDisk = 1;
    std::string full = KernelFullPath(lpFileName);
    // Filled in before the file is touched, so the caller has the full name even when a later step
    // fails; a name too long for the field is cut.
    snprintf(ofs->szPathName, sizeof ofs->szPathName, "%s", full.c_str());
    // OF_PARSE, OF_DELETE and OF_EXIST answer with 0 or 1 on success, not with a handle to be
    // closed.
    if (style & OF_PARSE)
        return 0;
    if (style & OF_DELETE) {
        if (!DeleteFile(lpFileName)) {
            ofs->nErrCode = (WORD)GetLastError();
            return HFILE_ERROR;
        }
        return 1;
    }
    DWORD access;
    switch (style & 3) {
    case OF_WRITE: access = GENERIC_WRITE; break;
    case OF_READWRITE: access = GENERIC_READ | GENERIC_WRITE; break;
    default: access = GENERIC_READ; break;
    }
    if (style & OF_CREATE)
        access |= GENERIC_WRITE;
    HANDLE h = CreateFile(lpFileName, access, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                          (style & OF_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        ofs->nErrCode = (WORD)GetLastError();
        return HFILE_ERROR;
    }
    if (style & OF_EXIST) {
        CloseHandle(h);
        return 1;
    }
    // An HFILE is an int, so the handle's value must fit in one; the 16-bit calls widen it back
    // through INT_PTR.
    return (HFILE)(INT_PTR)h;
}

HFILE WINAPI _lopen(LPCSTR lpPathName, int iReadWrite)
{
    OFSTRUCT ofs;
    return OpenFile(lpPathName, &ofs, (UINT)(iReadWrite & 3));
}

HFILE WINAPI _lcreat(LPCSTR lpPathName, int iAttribute)
{
    // Bit 0 of iAttribute makes the new file read-only, yet the returned handle can write to it;
    // other attribute bits are ignored.
    HANDLE h = CreateFile(lpPathName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                          CREATE_ALWAYS, (iAttribute & 1) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL, NULL);
    return h == INVALID_HANDLE_VALUE ? HFILE_ERROR : (HFILE)(INT_PTR)h;
}

HFILE WINAPI _lclose(HFILE hFile)
{
    return CloseHandle((HANDLE)(INT_PTR)hFile) ? 0 : HFILE_ERROR;
}

UINT WINAPI _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes)
{
    DWORD done = 0;
    if (!ReadFile((HANDLE)(INT_PTR)hFile, lpBuffer, uBytes, &done, NULL))
        return (UINT)HFILE_ERROR;
    // Fewer bytes than asked for, or 0, mean the end of the file, not an error.
    return done;
}

UINT WINAPI _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes)
{
    DWORD done = 0;
    if (uBytes == 0) {
        // A write of 0 bytes truncates at the current position.
        return SetEndOfFile((HANDLE)(INT_PTR)hFile) ? 0 : (UINT)HFILE_ERROR;
    }
    if (!WriteFile((HANDLE)(INT_PTR)hFile, lpBuffer, uBytes, &done, NULL))
        return (UINT)HFILE_ERROR;
    return done;
}

LONG WINAPI _llseek(HFILE hFile, LONG lOffset, int iOrigin)
{
    DWORD r = SetFilePointer((HANDLE)(INT_PTR)hFile, lOffset, NULL, (DWORD)iOrigin);
    // SetFilePointer clears the last error on success, so a position whose low half is 0xFFFFFFFF
    // is not taken for a failure.
    return r == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR ? HFILE_ERROR : (LONG)r;
}

// ---------------------------------------------------- disks and drives

// The figures are chosen so that their product, the free bytes, fits in
// a signed 32-bit number: 4 KiB clusters, at most 2 GiB - 1 free.
BOOL WINAPI GetDiskFreeSpace(LPCSTR lpRoot, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                             LPDWORD lpFreeClusters, LPDWORD lpTotalClusters)
{
    std::string p = lpRoot ? PlatformResolvePath(lpRoot) : std::string(".");
    if (p.empty())
        p = "/";
    struct statvfs vfs;
    if (statvfs(p.c_str(), &vfs) != 0) {
        SetErrorForErrno(errno, p);
        return FALSE;
    }
    const ULONGLONG bytesPerSector = 512, sectorsPerCluster = 8, cluster = bytesPerSector * sectorsPerCluster;
    // 2147483647 / 4096 gives 524287 clusters, which make 2147479552 bytes, still positive as a
    // signed 32-bit number. A disk with 1 GiB free reports 262144 clusters.
    const ULONGLONG limit = 0x7FFFFFFFull / cluster;
    ULONGLONG freeClusters = (ULONGLONG)vfs.f_bavail * vfs.f_frsize / cluster;
    ULONGLONG totalClusters = (ULONGLONG)vfs.f_blocks * vfs.f_frsize / cluster;
    if (lpSectorsPerCluster)
        *lpSectorsPerCluster = (DWORD)sectorsPerCluster;
    if (lpBytesPerSector)
        *lpBytesPerSector = (DWORD)bytesPerSector;
    if (lpFreeClusters)
        *lpFreeClusters = (DWORD)std::min(freeClusters, limit);
    if (lpTotalClusters)
        *lpTotalClusters = (DWORD)std::min(totalClusters, limit);
    return TRUE;
}

// Every folder is on a fixed disk.
UINT WINAPI GetDriveType(LPCSTR lpRoot)
{
    if (!lpRoot)
        return DRIVE_FIXED;
    std::string p = PlatformResolvePath(lpRoot);
    struct stat st;
    // An empty resolved path skips the check and counts as a fixed disk; any other must name an
    // existing folder.
    if (!p.empty() && (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        return DRIVE_NO_ROOT_DIR;
    return DRIVE_FIXED;
}
