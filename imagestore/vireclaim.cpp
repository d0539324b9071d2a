// Least-recently-used reclaim of block memory across every virtual image
// of the program, the allocation loop behind it, the wait-and-shrink
// allocation of large work buffers, and each thread's block holder.
#include "imagestore/viprivate.h"
#include "display/display.h"
#include "raster/filltool.h"
#include "shell/shell.h"

DWORD VILRUCounter = 1;
thread_local VIBLOCKHOLDER tlsBlockHolder;

// Why the last reclaim freed nothing: ERR_SPILLFULL when its candidate
// found no room in the spill file, else ERR_NOVIMEMORY. Under ImageLock.
static int LastReclaimFailure = ERR_NOVIMEMORY;

static void ClearStamps(VIMAGESTRUCT *vi)
{
    for (DWORD b = 0; vi && vi->blocks && b < vi->blockCount; b++)
        vi->blocks[b].stamp = 0;
}

static void ResetLRUCounter(void)
{
    MessageBoxF(NULL, NULL, MB_OK, "%s", "LRU Counter Overflow");
    VILRUCounter = 1;
    HWND *windows = NULL;
    int count = EnumImageWindows(&windows, 0, 1);
    for (int i = 0; i < count; i++) {
        IMAGEWINSTRUCT *img = ImageRecordOf(windows[i]);
        if (!img)
            continue;
        ClearStamps(&img->vimage);
        if (img->fillTool)
            ClearStamps(img->fillTool->maskImage);
    }
    ClearImportImageStamps();
    ClearStamps(ClipboardImage.vimage);
}

void TouchVIBlock(VIBLOCKSTRUCT *entry)
{
    if (entry->stamp >= VILRUCounter)
        return;
    if (++VILRUCounter == 0) {
        ResetLRUCounter();
        entry->stamp = 0;
        return;
    }
    entry->stamp = VILRUCounter;
}

struct RECLAIMCANDIDATE {
    VIMAGESTRUCT *vi;
    IMAGEWINSTRUCT *img;  // the image's record, or null for masks, clipboard and import images
    DWORD block;
};

// A block in memory with a stamp below the lowest so far becomes the
// candidate; among equal stamps the first met wins. A block lent to a
// holder is never taken: its memory is the holder's.
static void ScanBlocks(VIMAGESTRUCT *vi, IMAGEWINSTRUCT *img, DWORD *lowest, RECLAIMCANDIDATE *candidate,
                       RECLAIMCANDIDATE *fallback)
{
    for (DWORD b = 0; vi && vi->blocks && b < vi->blockCount; b++) {
        VIBLOCKSTRUCT *entry = &vi->blocks[b];
        if (!entry->handle || (entry->flags & VIBLOCK_LENT))
            continue;
        if (entry->stamp < *lowest) {
            *lowest = entry->stamp;
            *candidate = {vi, img, b};
        } else if (fallback && !candidate->vi) {
            *fallback = {vi, img, b};
        }
    }
}

static bool FindCandidate(HWND hwnd, DWORD flags, RECLAIMCANDIDATE *candidate)
{
    DWORD lowest = VILRUCounter;
    RECLAIMCANDIDATE fallback = {NULL, NULL, 0};
    *candidate = fallback;
    IMAGEWINSTRUCT *own = ImageRecordOf(hwnd);
    if (own) {
        HWND *windows = NULL;
        int count = EnumImageWindows(&windows, 0, 1);
        for (int i = 0; i < count; i++) {
            IMAGEWINSTRUCT *img = ImageRecordOf(windows[i]);
            if (!img)
                continue;
            if (img->fillTool)
                ScanBlocks(img->fillTool->maskImage, NULL, &lowest, candidate, NULL);
            if (!(img == own && (flags & RECLAIM_SPAREOWN)))
                ScanBlocks(&img->vimage, img, &lowest, candidate, &fallback);
        }
    }
    if (!(flags & RECLAIM_SPARECLIPBOARD))
        ScanBlocks(ClipboardImage.vimage, NULL, &lowest, candidate, NULL);
    VIMAGESTRUCT *import = NULL;
    LONG block = FindImportLRUBlock(&import, &lowest);
    if (block >= 0)
        *candidate = {import, NULL, (DWORD)block};
    if (!candidate->vi)
        *candidate = fallback;
    return candidate->vi != NULL;
}

// Moves the candidate out of memory: dirty blocks and blocks of sources
// that cannot be read again are written back or spilled, clean ones are
// dropped and read again on demand.
static int EvictBlock(const RECLAIMCANDIDATE *candidate)
{
    VIMAGESTRUCT *vi = candidate->vi;
    IMAGEWINSTRUCT *img = candidate->img;
    if (!img)
        return SpillVIBlock(vi, candidate->block);
    bool keep = (vi->blocks[candidate->block].flags & VIBLOCK_DIRTY) ||
                (img->formatFlags & (FMT_NOREREAD | FMT_KEEPROWS));
    if (!keep) {
        DropVIBlock(vi, candidate->block);
        return ERR_OK;
    }
    if (img->formatFlags & FMT_SPILLTOSOURCE)
        return WriteBackVIBlock(img, candidate->block);
    return SpillVIBlock(vi, candidate->block);
}

int ReclaimVIMemory(HWND hwnd, DWORD blockIndex, DWORD flags)
{
    (void)blockIndex;
    EnterCriticalSection(&ImageLock);
    RECLAIMCANDIDATE candidate;
    int freed = 1;
    LastReclaimFailure = ERR_NOVIMEMORY;
    if (FindCandidate(hwnd, flags, &candidate)) {
        void *handle = candidate.vi->blocks[candidate.block].handle;
        int result = EvictBlock(&candidate);
        if (result == ERR_OK) {
            FreeVIMemory(handle);
            freed = 0;
        } else if (result == ERR_SPILLFULL) {
            LastReclaimFailure = ERR_SPILLFULL;
        }
    }
    LeaveCriticalSection(&ImageLock);
    return freed;
}

// One block of VIBlockSize bytes, reclaiming the least recently used
// block after each failure until nothing more can be freed. Under
// ImageLock.
int GetVIBlockMemory(HWND hwnd, DWORD blockIndex, void **handle)
{
    for (;;) {
        *handle = AllocVIMemory(VIBlockSize, NULL, VIREQ_BLOCK);
        if (*handle)
            return ERR_OK;
        if (ReclaimVIMemory(hwnd, blockIndex, 0) != 0)
            return LastReclaimFailure;
    }
}

void *AllocVIBlockWait(HWND hwnd, DWORD *size, void **handle, DWORD fallbackSize, DWORD request)
{
    EnterCriticalSection(&ImageLock);
    DWORD spare = RECLAIM_SPAREOWN;
    DWORD next = fallbackSize;
    int tries = 0, steps = 0;
    bool shown = false;
    void *block = NULL;
    while (*size != 0) {
        block = AllocVIMemory(*size, handle, request);
        if (block)
            break;
        if (!shown) {
            StatusText(hwnd, "Allocating Memory Block...");
            Progress(hwnd, 5);
            shown = true;
        } else if (++steps == 5) {
            Progress(hwnd, 0);
            Progress(hwnd, 5);
            steps = 0;
        } else {
            Progress(hwnd, -1);
        }
        if (tries < 2 && ReclaimVIMemory(hwnd, 0, spare) == 0)
            continue;
        if (next != 0 || tries != 0)
            *size = next;
        next /= 2;
        tries++;
        spare = 0;
    }
    if (shown) {
        Progress(hwnd, 0);
        StatusText(hwnd, "");
    }
    LeaveCriticalSection(&ImageLock);
    return block;
}

int SwapVIBlockHolder(HWND hwnd, VIBLOCKHOLDER *holder, VIBLOCKSTRUCT *entry, int mode)
{
    EnterCriticalSection(&ImageLock);
    if (mode == 1 && !holder->handle) {
        void *memory;
        while (!(memory = AllocVIMemory(VIBlockSize, NULL, VIREQ_BLOCK)) && ReclaimVIMemory(hwnd, 0, 0) == 0) {
        }
        if (!memory) {
            if (entry)
                entry->handle = NULL;
            LeaveCriticalSection(&ImageLock);
            return ERR_NOVIMEMORY;
        }
        holder->handle = memory;
        holder->data = (BYTE *)memory;
    }
    if (holder->lentTo) {
        DWORD stamp = holder->lentTo->stamp;
        *holder->lentTo = holder->saved;
        holder->lentTo->stamp = stamp;
        holder->lentTo = NULL;
    }
    if (mode == 1 && entry) {
        holder->saved = *entry;
        entry->handle = holder->handle;
        entry->data = holder->data;
        entry->flags |= VIBLOCK_LENT;
        holder->lentTo = entry;
    }
    if (mode == 0) {
        FreeVIMemory(holder->handle);
        holder->handle = NULL;
        holder->data = NULL;
    }
    LeaveCriticalSection(&ImageLock);
    return ERR_OK;
}
