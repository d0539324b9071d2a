// Global and local memory. Every block has a small header before its
// data. A fixed block's handle is its data pointer, as on Windows; a
// moveable block's handle is an entry of the handle table, and
// GlobalLock answers its data (which never actually moves).
#include "kernel/kernel_private.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <unordered_set>

namespace {

// Serves the Global and Local memory calls from the C heap. A handle is looked up as a moveable
// block through MoveableOf, or as a fixed one through HeaderOf, which accepts only addresses
// present in the Blocks set. A block therefore enters that set when it is allocated and must leave
// it before its memory is freed or reallocated. A moveable block belongs to its KGlobal, whose
// destructor frees it, while a fixed block is freed directly by GlobalFree. GlobalMemoryStatus
// stands apart and takes its figures from /proc/meminfo.
const DWORD BlockMagic = 0x474D454Du;

// The alignment pads the header to a multiple of 16, so the data after it is as well aligned as
// the header itself. With 8-byte pointers, 24 bytes of fields take up 32.
struct alignas(16) BlockHeader {
    DWORD magic;
    UINT flags;
    SIZE_T size;      // bytes asked for
    HGLOBAL handle;   // the moveable block's handle, or null when fixed
};

struct KGlobal : KObject {
    KGlobal() : KObject(KindGlobal) {}
    ~KGlobal() override;
    BlockHeader *header = nullptr;
    // Raised by GlobalLock and lowered by GlobalUnlock, never below zero.
    std::atomic<int> locks{0};
};

BYTE *DataOf(BlockHeader *h)
{
    return reinterpret_cast<BYTE *>(h + 1);
}

// Every live block's data address, so that a stale or foreign value is
// refused instead of being read through.
std::mutex blocksLock;
// Never deleted, so a KGlobal destroyed during program exit can still call Track.
std::unordered_set<const void *> &Blocks()
{
    static auto *blocks = new std::unordered_set<const void *>;
    return *blocks;
}

// Membership is tested before stepping back to the header, as the bytes in front of an unknown
// pointer may not be readable. Only the exact start of the data matches; a pointer into the middle
// of a block is refused.
BlockHeader *HeaderOf(const void *data)
{
    {
        KernelLock g(blocksLock);
        if (!Blocks().count(data))
            return nullptr;
    }
    BlockHeader *h = reinterpret_cast<BlockHeader *>(const_cast<void *>(data)) - 1;
    return h->magic == BlockMagic ? h : nullptr;
}

void Track(BlockHeader *h, BlockHeader *old)
{
    KernelLock g(blocksLock);
    if (old)
        Blocks().erase(DataOf(old));
    if (h)
        Blocks().insert(DataOf(h));
}

BlockHeader *NewBlock(SIZE_T bytes, UINT flags)
{
    // A request for 0 bytes still gets one data byte, so its data address lies inside the
    // allocation. A huge request wraps the sum to less than bytes, which the next test catches.
    size_t total = sizeof(BlockHeader) + std::max<SIZE_T>(bytes, 1);
    if (total < bytes)
        return nullptr;
    BlockHeader *h = static_cast<BlockHeader *>((flags & GMEM_ZEROINIT) ? calloc(1, total) : malloc(total));
    if (!h)
        return nullptr;
    h->magic = BlockMagic;
    h->flags = flags;
    h->size = bytes;
    h->handle = nullptr;
    Track(h, nullptr);
    return h;
}

KGlobal::~KGlobal()
{
    if (header) {
        // Untracked before the free: afterwards another thread may be given the same address, and
        // its new entry would be the one erased.
        Track(nullptr, header);
        free(header);
    }
}

// The moveable block behind hMem, without disturbing the last error.
std::shared_ptr<KGlobal> MoveableOf(HGLOBAL hMem)
{
    // A fixed block's pointer is an ordinary miss here, and the caller goes on to try it with
    // HeaderOf, so the failed lookup must leave no error behind.
    DWORD error = GetLastError();
    auto g = std::static_pointer_cast<KGlobal>(HandleGetKind(hMem, KindGlobal));
    SetLastError(error);
    return g;
}

} // namespace

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    BlockHeader *h = NewBlock(dwBytes, uFlags);
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    if (!(uFlags & GMEM_MOVEABLE))
        return DataOf(h);
    auto g = std::make_shared<KGlobal>();
    g->header = h;
    HANDLE handle = HandleInsert(g);
    if (!handle)
        return NULL;  // the record frees the block
    // Lets GlobalHandle get from the data back to the handle. In a fixed block this field stays
    // null, which is how the two kinds are told apart.
    h->handle = handle;
    return handle;
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem)
{
    if (!hMem) {
        SetLastError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    if (auto g = MoveableOf(hMem)) {
        g->locks++;
        return DataOf(g->header);
    }
    return HeaderOf(hMem) ? hMem : NULL;
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem)
{
    if (auto g = MoveableOf(hMem)) {
        int before = g->locks.load();
        // A failed exchange reloads before, so racing unlocks cannot take the count below zero.
        // Afterwards before holds the count prior to this call: 2 returns TRUE, 1 returns FALSE
        // with NO_ERROR, and 0 returns FALSE with ERROR_NOT_LOCKED.
        while (before > 0 && !g->locks.compare_exchange_weak(before, before - 1)) {
        }
        if (before <= 0) {
            SetLastError(ERROR_NOT_LOCKED);
            return FALSE;
        }
        if (before == 1)
            SetLastError(NO_ERROR);
        return before > 1;
    }
    return FALSE;
}

SIZE_T WINAPI GlobalSize(HGLOBAL hMem)
{
    if (auto g = MoveableOf(hMem))
        return g->header->size;
    BlockHeader *h = hMem ? HeaderOf(hMem) : nullptr;
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return h->size;
}

UINT WINAPI GlobalFlags(HGLOBAL hMem)
{
    if (auto g = MoveableOf(hMem))
        return (UINT)std::min(g->locks.load(), (int)GMEM_LOCKCOUNT) | (g->header->flags & GMEM_DDESHARE);
    BlockHeader *h = hMem ? HeaderOf(hMem) : nullptr;
    return h ? (h->flags & GMEM_DDESHARE) : GMEM_INVALID_HANDLE;
}

HGLOBAL WINAPI GlobalHandle(LPCVOID pMem)
{
    BlockHeader *h = pMem ? HeaderOf(pMem) : nullptr;
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    return h->handle ? h->handle : const_cast<LPVOID>(pMem);
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    auto g = MoveableOf(hMem);
    BlockHeader *old = g ? g->header : hMem ? HeaderOf(hMem) : nullptr;
    if (!old) {
        SetLastError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    // Only the GMEM_DDESHARE bit changes here; dwBytes is ignored and the block stays where it is.
    if (uFlags & GMEM_MODIFY) {
        old->flags = (old->flags & ~GMEM_DDESHARE) | (uFlags & GMEM_DDESHARE);
        return hMem;
    }
    size_t total = sizeof(BlockHeader) + std::max<SIZE_T>(dwBytes, 1);
    if (total < dwBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    SIZE_T before = old->size;
    // Taken out first, since realloc may release the old address to another thread. If realloc
    // fails the old block is still intact, so it is tracked again.
    Track(nullptr, old);
    BlockHeader *h = static_cast<BlockHeader *>(realloc(old, total));
    if (!h) {
        Track(old, nullptr);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    Track(h, nullptr);
    // realloc leaves the added bytes undefined. Growing from 100 to 160 bytes clears the last 60.
    if ((uFlags & GMEM_ZEROINIT) && dwBytes > before)
        memset(DataOf(h) + before, 0, dwBytes - before);
    h->size = dwBytes;
    // A moveable block keeps its handle, so its record must follow the new address. A fixed
    // block's handle is the address, so the caller has to go on with the returned value.
    if (g) {
        g->header = h;
        return hMem;
    }
    return DataOf(h);
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem)
{
    if (!hMem)
        return NULL;
    // Closing the handle drops the table's reference; the block is freed when the last reference
    // to its KGlobal goes.
    if (MoveableOf(hMem))
        return CloseHandle(hMem) ? NULL : hMem;
    BlockHeader *h = HeaderOf(hMem);
    // A set handle means this is the data pointer of a moveable block. Freeing it here would leave
    // its KGlobal to free it a second time.
    if (!h || h->handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    h->magic = 0;
    Track(nullptr, h);
    free(h);
    return NULL;
}

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes)
{
    // The LMEM_ flags for moveable and zeroed memory have the same values as their GMEM_
    // counterparts, so they pass through unchanged.
    return GlobalAlloc(uFlags, uBytes);
}

HLOCAL WINAPI LocalFree(HLOCAL hMem)
{
    return GlobalFree(hMem);
}

LPVOID WINAPI LocalLock(HLOCAL hMem)
{
    return GlobalLock(hMem);
}

BOOL WINAPI LocalUnlock(HLOCAL hMem)
{
    return GlobalUnlock(hMem);
}

// ---------------------------------------------------------- memory status

static ULONGLONG MemInfo(const char *text, const char *key)
{
    // The number after the key is read past its padding and ends at the unit: "MemTotal: 16384 kB"
    // gives 16777216. A missing key gives 0.
    const char *p = strstr(text, key);
    if (!p)
        return 0;
    return strtoull(p + strlen(key), nullptr, 10) * 1024ull;  // the file counts KiB
}

void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer)
{
    // Starts empty, so if the file cannot be opened every figure read from it is 0.
    char text[8192] = "";
    if (FILE *f = fopen("/proc/meminfo", "re")) {
        size_t n = fread(text, 1, sizeof text - 1, f);
        text[n] = 0;
        fclose(f);
    }
    ULONGLONG total = MemInfo(text, "MemTotal:");
    ULONGLONG avail = MemInfo(text, "MemAvailable:");
    // Older kernels do not report MemAvailable.
    if (!avail)
        avail = MemInfo(text, "MemFree:");
    ULONGLONG swapTotal = MemInfo(text, "SwapTotal:");
    ULONGLONG swapFree = MemInfo(text, "SwapFree:");
    const ULONGLONG limit = 0x7FFFFFFFull;
    // Caps each figure at 2 GiB less one byte, which stays positive in a signed 32-bit integer.
    auto clamp = [&](ULONGLONG v) { return (SIZE_T)std::min(v, limit); };
    lpBuffer->dwLength = sizeof *lpBuffer;
    // Computed from the uncapped figures: 4 GiB available of 16 gives 100 - 25 = 75. The inner
    // limit keeps the unsigned subtraction from wrapping, and a total of 0 skips the division.
    lpBuffer->dwMemoryLoad = total ? (DWORD)(100 - std::min<ULONGLONG>(100, avail * 100 / total)) : 0;
    lpBuffer->dwTotalPhys = clamp(total);
    lpBuffer->dwAvailPhys = clamp(avail);
    lpBuffer->dwTotalPageFile = clamp(total + swapTotal);
    lpBuffer->dwAvailPageFile = clamp(avail + swapFree);
    lpBuffer->dwTotalVirtual = clamp(limit);
    lpBuffer->dwAvailVirtual = clamp(avail + swapFree);
}
