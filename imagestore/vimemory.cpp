// Block memory of the image store: a budget of physical memory measured
// once at start-up, blocks with a VIMEMSTRUCT header from the heap or
// global memory within it, and blocks backed by a temporary file mapping
// beyond it.
#include <unordered_set>

#include "imagestore/viprivate.h"
#include "shell/shell.h"

#include <string.h>

LONG HeapAvailBytes;
DWORD ImageMemoryBudget;
LONG MAXMEM = 50;
BOOL ImageMemoryFromTotal = 1;
const DWORD VISpareBlocks = 4;

// Every block handed out and not yet freed, by its handle. FreeVIMemory
// refuses any other address before it reads a header. Under ImageLock.
static std::unordered_set<const void *> LiveBlocks;

static const LONGLONG MaxBudgetBytes = 0x7FFFFFFF;

bool OnWin32s(void)
{
    DWORD version = GetVersion();
    return (version & 0x80000000u) && (version & 0xFF) < 4;
}

// Physical memory figures do not move on this system, so nothing is
// compacted first as Win32s once needed.
// Physical memory to budget from, in bytes, at most 2,147,483,647.
DWORD GetVIMemory(void)
{
    MEMORYSTATUS status;
    memset(&status, 0, sizeof status);
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    ULONGLONG measured = (ULONGLONG)status.dwAvailPhys;
    if (ImageMemoryFromTotal || measured == 0)
        measured = (ULONGLONG)status.dwTotalPhys;
    if (measured > (ULONGLONG)MaxBudgetBytes)
        measured = (ULONGLONG)MaxBudgetBytes;
    return (DWORD)measured;
}

DWORD InitVIMemory(void)
{
    LONGLONG measured = GetVIMemory();
    DebugTrace("GetVIMemory() = %d", (int)measured);
    LONGLONG budget = measured;
    if (MAXMEM >= 1 && MAXMEM <= 99)
        budget = (measured / 100) * MAXMEM;
    DebugTrace("After shrink HeapAvailBytes = %d", (int)budget);
    LONGLONG unit = VIBlockSize + sizeof(VIMEMSTRUCT);
    budget -= budget % unit;
    DebugTrace("VIBlockSize = %d", (int)unit);
    DebugTrace("After round HeapAvailBytes = %d", (int)budget);
    DebugTrace("Memory: Available=%d, We will use=%d", (int)measured, (int)budget);
    EnterCriticalSection(&ImageLock);
    HeapAvailBytes = (LONG)budget;
    LeaveCriticalSection(&ImageLock);
    return (DWORD)budget;
}

LONG GetHeapAvailBytes(void)
{
    return HeapAvailBytes;
}

// Block-sized requests may use the budget to the last block; others leave
// VISpareBlocks blocks for row data. Sums in 64 bits so that no request
// size wraps the test.
static bool FitsBudget(DWORD userSize)
{
    LONGLONG need = (LONGLONG)userSize + sizeof(VIMEMSTRUCT);
    if (userSize != VIBlockSize)
        need += (LONGLONG)VISpareBlocks * VIBlockSize;
    return (LONGLONG)HeapAvailBytes >= need;
}

// Writes the header and enters the block in LiveBlocks; null when the
// entry cannot be made (the caller then releases the memory).
static void *HandOut(BYTE *start, VIMEMSTRUCT *header)
{
    header->base = start;
    memcpy(start, header, sizeof *header);
    BYTE *user = start + sizeof(VIMEMSTRUCT);
    try {
        LiveBlocks.insert(user);
    } catch (...) {
        return NULL;
    }
    return user;
}

static void *AllocBudgetBlock(VIMEMSTRUCT *header, DWORD request)
{
    if (!FitsBudget(header->userSize))
        return NULL;
    size_t total = (size_t)header->userSize + sizeof(VIMEMSTRUCT);
    BYTE *start;
    if (request & VIREQ_HEAP) {
        start = (BYTE *)MemAlloc(total);
        header->kind = VIMEM_HEAP;
    } else {
        start = (BYTE *)GlobalAlloc(0, total);
        header->kind = VIMEM_GLOBAL;
    }
    if (!start)
        return NULL;
    void *user = HandOut(start, header);
    if (!user) {
        if (header->kind == VIMEM_HEAP)
            MemFree(start);
        else
            GlobalFree(start);
        return NULL;
    }
    HeapAvailBytes -= (LONG)header->userSize;
    if (request & VIREQ_ZERO)
        memset(user, 0, header->userSize);
    return user;
}

// A block in a temporary file of its own, mapped whole; it starts zeroed
// and does not touch the budget. The file goes when its handle closes.
static void *AllocMappedBlock(VIMEMSTRUCT *header)
{
    char folder[258];
    DWORD length = GetTempPath(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder)
        return NULL;
    if (!GetTempFileName(folder, "ZOV", 0, header->tempFileName))
        return NULL;
    HANDLE file = CreateFile(header->tempFileName, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                             FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING | FILE_FLAG_DELETE_ON_CLOSE, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        DebugTrace("AllocVIMemory() failed at point 1, GetLastError()=%d", (int)GetLastError());
        DeleteFile(header->tempFileName);
        return NULL;
    }
    DWORD total = header->userSize + (DWORD)sizeof(VIMEMSTRUCT);
    HANDLE mapping = CreateFileMapping(file, NULL, PAGE_READWRITE | SEC_COMMIT | SEC_NOCACHE, 0, total, NULL);
    if (!mapping) {
        DebugTrace("AllocVIMemory() failed at point 2, GetLastError()=%d", (int)GetLastError());
        CloseHandle(file);
        return NULL;
    }
    BYTE *view = (BYTE *)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view) {
        DebugTrace("AllocVIMemory() failed at point 3, GetLastError()=%d", (int)GetLastError());
        CloseHandle(mapping);
        CloseHandle(file);
        return NULL;
    }
    header->kind = VIMEM_MAPPED;
    header->file = file;
    header->mapping = mapping;
    void *user = HandOut(view, header);
    if (!user) {
        UnmapViewOfFile(view);
        CloseHandle(mapping);
        CloseHandle(file);
        return NULL;
    }
    DebugTrace("Memory allocated via FMO");
    return user;
}

void *AllocVIMemory(DWORD userSize, void **handle, DWORD request)
{
    if (handle)
        *handle = NULL;
    if (userSize == 0)
        return NULL;
    EnterCriticalSection(&ImageLock);
    VIMEMSTRUCT header;
    memset(&header, 0, sizeof header);
    header.headerSize = sizeof(VIMEMSTRUCT);
    header.userSize = userSize;
    if (request & VIREQ_BLOCK)
        request = (request & ~(DWORD)VIREQ_BLOCK) | VIREQ_HEAP;
    void *user = NULL;
    if (request & (VIREQ_HEAP | VIREQ_GLOBAL))
        user = AllocBudgetBlock(&header, request);
    bool budgeted = (request & (VIREQ_HEAP | VIREQ_GLOBAL)) != 0;
    if (!user && ((request & VIREQ_MAPPED) || (budgeted && (request & VIREQ_FALLBACK))))
        user = AllocMappedBlock(&header);
    LeaveCriticalSection(&ImageLock);
    if (handle)
        *handle = user;
    return user;
}

BOOL FreeVIMemory(void *handle)
{
    if (!handle)
        return FALSE;
    EnterCriticalSection(&ImageLock);
    if (LiveBlocks.find(handle) == LiveBlocks.end()) {
        DebugTrace("FreeVIMemory() except=%08x", 0xC0000005u);
        LeaveCriticalSection(&ImageLock);
        return FALSE;
    }
    VIMEMSTRUCT header;
    memcpy(&header, (BYTE *)handle - sizeof(VIMEMSTRUCT), sizeof header);
    if (header.headerSize != sizeof(VIMEMSTRUCT)) {
        DebugTrace("FreeVIMemory(): VIMEMSTRUCT size mismatch.");
        LeaveCriticalSection(&ImageLock);
        return FALSE;
    }
    LiveBlocks.erase(handle);
    switch (header.kind) {
    case VIMEM_HEAP:
        HeapAvailBytes += (LONG)header.userSize;
        MemFree(header.base);
        break;
    case VIMEM_GLOBAL:
        HeapAvailBytes += (LONG)header.userSize;
        GlobalFree(header.base);
        break;
    case VIMEM_MAPPED:
        UnmapViewOfFile(header.base);
        CloseHandle(header.mapping);
        CloseHandle(header.file);
        if (OnWin32s())
            DeleteFile(header.tempFileName);
        DebugTrace("FreeVIMemory(): 'UnmapViewOfFile()/CloseHandle()' called");
        break;
    }
    LeaveCriticalSection(&ImageLock);
    return TRUE;
}
