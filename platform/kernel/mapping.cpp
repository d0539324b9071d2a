// File mappings over mmap: a mapping of a file is shared with the file
// (writes through a view reach it); a mapping without a file is memory
// of its own. Views keep their mapping, and a mapping keeps its file,
// alive after their handles are closed.
#include "kernel/kernel_private.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>

namespace {

// Win32 file mappings built on mmap. CreateFileMapping settles the descriptor, size and write
// permission in a KMapping; MapViewOfFile maps a range of it and records the result in a table
// keyed by view address. UnmapViewOfFile and FlushViewOfFile are given an address and no handle,
// so that table is how they recover the length and the real start of the mmap. The table is shared
// by all threads and is touched only under viewsLock.
struct KMapping : KObject {
    KMapping() : KObject(KindMapping) {}
    std::shared_ptr<KFile> file;  // null for memory without a file
    int fd = -1;                  // the file's, or an anonymous memory file
    // Set for a memory file's descriptor only. One borrowed from a KFile stays open when the
    // mapping goes, as the file may still be in use.
    bool ownFd = false;
    ULONGLONG size = 0;
    bool writable = false;
    ~KMapping() override
    {
        if (ownFd && fd >= 0)
            close(fd);
    }
};

struct View {
    size_t length;
    size_t pageOffset;  // bytes between the mmap start and the view's address
    std::shared_ptr<KMapping> mapping;
};

std::mutex viewsLock;
// Ordered by address because FlushViewOfFile searches for the view around a pointer. The map is
// never deleted, so it stays usable while static destructors run.
std::map<const BYTE *, View> &Views()
{
    static auto *views = new std::map<const BYTE *, View>;
    return *views;
}

} // namespace

HANDLE WINAPI CreateFileMapping(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD dwMaximumSizeHigh,
                                DWORD dwMaximumSizeLow, LPCSTR)
{
    auto m = std::make_shared<KMapping>();
    DWORD protect = flProtect & 0xFF;
    m->writable = protect == PAGE_READWRITE || protect == PAGE_WRITECOPY;
    ULONGLONG size = ((ULONGLONG)dwMaximumSizeHigh << 32) | dwMaximumSizeLow;
    if (hFile == INVALID_HANDLE_VALUE) {
        if (size == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return NULL;
        }
        // A memory file gives this case a real descriptor too, so MapViewOfFile needs one path
        // only and several views of one mapping see the same bytes.
        m->fd = memfd_create("pellora-mapping", MFD_CLOEXEC);
        if (m->fd < 0 || ftruncate(m->fd, (off_t)size) != 0) {
            PlatformSetLastErrorFromErrno(errno);
            return NULL;
        }
        m->ownFd = true;
    } else {
        m->file = FileFromHandle(hFile);
        if (!m->file)
            return NULL;
        if (m->writable && !m->file->writable) {
            SetLastError(ERROR_ACCESS_DENIED);
            return NULL;
        }
        m->fd = m->file->fd;
        struct stat st;
        if (fstat(m->fd, &st) != 0) {
            PlatformSetLastErrorFromErrno(errno);
            return NULL;
        }
        // Zero asks for the file's present length. An empty file is refused, since it leaves
        // nothing to map.
        if (size == 0) {
            if (st.st_size == 0) {
                SetLastError(ERROR_FILE_INVALID);
                return NULL;
            }
            size = (ULONGLONG)st.st_size;
        } else if (size > (ULONGLONG)st.st_size) {
            // A mapping larger than its file grows the file, as Windows does.
            if (!m->writable) {
                SetLastError(ERROR_ACCESS_DENIED);
                return NULL;
            }
            // The file has to grow now: touching a mapped page that lies wholly past the end of
            // the file raises SIGBUS.
            if (ftruncate(m->fd, (off_t)size) != 0) {
                SetErrorForErrno(errno, m->file->path);
                return NULL;
            }
            MarkArchive(m->file.get());
        }
    }
    m->size = size;
    HANDLE h = HandleInsert(m);
    // Win32 callers read the last error even after success, to detect ERROR_ALREADY_EXISTS, so an
    // older value must not linger.
    if (h)
        SetLastError(ERROR_SUCCESS);
    return h;
}

LPVOID WINAPI MapViewOfFile(HANDLE hMapping, DWORD dwDesiredAccess, DWORD dwOffsetHigh, DWORD dwOffsetLow,
                            SIZE_T dwBytes)
{
    auto m = std::static_pointer_cast<KMapping>(HandleGetKind(hMapping, KindMapping));
    if (!m)
        return NULL;
    ULONGLONG offset = ((ULONGLONG)dwOffsetHigh << 32) | dwOffsetLow;
    bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    // Compared whole, not as a bit: FILE_MAP_ALL_ACCESS contains the FILE_MAP_COPY bit and would
    // otherwise yield a private view whose writes never reach the file.
    bool copy = dwDesiredAccess == FILE_MAP_COPY;
    if ((write && !m->writable) || offset > m->size) {
        SetLastError(write && !m->writable ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
        return NULL;
    }
    // The check of offset against size above keeps this subtraction from wrapping. With a size of
    // 10000, an offset of 8192 and dwBytes 0, the view is 1808 bytes long.
    size_t length = dwBytes ? dwBytes : (size_t)(m->size - offset);
    if (length == 0 || offset + length > m->size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    // mmap accepts page-aligned offsets only, so the mapping starts earlier and the view points
    // into it. With 4096-byte pages, offset 5000 maps from 4096 and the view begins 904 bytes in.
    size_t pageOffset = (size_t)(offset % page);
    int prot = PROT_READ | (write || copy ? PROT_WRITE : 0);
    void *base = mmap(nullptr, length + pageOffset, prot, copy ? MAP_PRIVATE : MAP_SHARED, m->fd,
                      (off_t)(offset - pageOffset));
    if (base == MAP_FAILED) {
        PlatformSetLastErrorFromErrno(errno);
        return NULL;
    }
    // Marked when the view is made, because later writes are plain memory stores that no call here
    // sees.
    if (write && m->file)
        MarkArchive(m->file.get());
    BYTE *view = (BYTE *)base + pageOffset;
    KernelLock g(viewsLock);
    Views()[view] = View{length, pageOffset, m};
    return view;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress)
{
    View v;
    {
        KernelLock g(viewsLock);
        auto it = Views().find((const BYTE *)lpBaseAddress);
        if (it == Views().end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        v = it->second;
        // Erased before munmap: once the range is released, another thread's mmap may get the same
        // address, and a later erase would drop that new view's entry.
        Views().erase(it);
    }
    munmap((BYTE *)lpBaseAddress - v.pageOffset, v.length + v.pageOffset);
    return TRUE;
}

BOOL WINAPI FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwBytes)
{
    const BYTE *p = (const BYTE *)lpBaseAddress;
    KernelLock g(viewsLock);
    auto &views = Views();
    // The first view starting beyond p; the one before it is the only view that can contain p.
    // Getting begin() means the table is empty or p lies below every view.
    auto it = views.upper_bound(p);
    if (it == views.begin()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    --it;
    const BYTE *start = it->first;
    if (p >= start + it->second.length) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    // msync needs a page-aligned start, so p is rounded down and the length grows by the same
    // distance. The lock stays held throughout, which keeps UnmapViewOfFile from releasing the
    // range meanwhile.
    const BYTE *from = (const BYTE *)((UINT_PTR)p & ~(UINT_PTR)(page - 1));
    size_t length = dwBytes ? dwBytes : (size_t)(start + it->second.length - p);
    if (msync((void *)from, length + (size_t)(p - from), MS_SYNC) != 0) {
        PlatformSetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}
