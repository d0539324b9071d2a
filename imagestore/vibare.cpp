// Windowless virtual images on the clipboard spill file: the clipboard
// image and the import images. Every row is written before it is read.
#include "imagestore/viprivate.h"
#include "shell/shell.h"

#include <string.h>

// Sizes an image, ties it to the shared clipboard spill file and copies spans of pixels between
// callers' buffers and its blocks. Creation has to succeed before any row call, because the span
// check refuses an image without rowFlags. The put and get calls then turn a row number into a
// block and an offset, loading the block when needed, and hold ImageLock from the check to the end
// of the copy.
int InitClipboardVImage(VIMAGESTRUCT *vi, DWORD size[2], int create)
{
    // Nulling both pointers makes later row calls fail the span check; the out-of-memory path
    // below reuses this branch to undo a half-made pair.
    if (!create) {
        MemFree(vi->rowFlags);
        MemFree(vi->blocks);
        vi->rowFlags = NULL;
        vi->blocks = NULL;
        return ERR_OK;
    }
    if (vi->bytesPerPixel == 0)
        vi->bytesPerPixel = 4;
    int result = SizeVImage(vi, size[0], size[1], vi->bytesPerPixel);
    if (result != ERR_OK)
        return result;
    vi->spillFileName = ClipboardSpillFile.path;
    vi->spillFileHandle = &ClipboardSpillFile.file;
    vi->slotBitmap = &ClipboardSpillSlotBitmap;
    vi->slotCount = ClipboardSpillSlotCount;
    vi->rowFlags = (BYTE *)MemCalloc(vi->height, 1);
    vi->blocks = (VIBLOCKSTRUCT *)MemCalloc(vi->blockCount, sizeof(VIBLOCKSTRUCT));
    if (!vi->rowFlags || !vi->blocks) {
        InitClipboardVImage(vi, size, 0);
        return ERR_NOMEMORY;
    }
    return ERR_OK;
}

// Both ends are inclusive: with width 100, x1 = 99 passes and 100 fails. The sign tests come first
// so the casts to DWORD cannot wrap.
static bool BareSpanFits(const VIMAGESTRUCT *vi, int x0, int x1, int y)
{
    return vi->rowFlags && x0 >= 0 && x0 <= x1 && (DWORD)x1 < vi->width && y >= 0 && (DWORD)y < vi->height;
}

int PutBareVImageRow(HWND hwnd, VIMAGESTRUCT *vi, BYTE *buffer, int x0, int x1, int y)
{
    EnterCriticalSection(&ImageLock);
    if (!buffer || !BareSpanFits(vi, x0, x1, y)) {
        LeaveCriticalSection(&ImageLock);
        return ERR_REPORTED;
    }
    DWORD b = (DWORD)y / vi->rowsPerBlock;
    VIBLOCKSTRUCT *entry = &vi->blocks[b];
    int result = entry->handle ? ERR_OK : LoadVIBlock(hwnd, vi, b, 0);
    if (result == ERR_OK) {
        BYTE *row = entry->data + ((DWORD)y % vi->rowsPerBlock) * vi->rowBytes;
        // A span may cover only part of the row, so a blank row is zeroed whole first; otherwise
        // pixels outside the span would keep old block bytes.
        if (vi->rowFlags[y] & VIROW_BLANK)
            memset(row, 0, vi->rowBytes);
        memcpy(row + (DWORD)x0 * vi->bytesPerPixel, buffer, (DWORD)(x1 - x0 + 1) * vi->bytesPerPixel);
        entry->flags |= VIBLOCK_DIRTY;
        vi->rowFlags[y] = (BYTE)((vi->rowFlags[y] | VIROW_DIRTY) & ~VIROW_BLANK);
        TouchVIBlock(entry);
    }
    LeaveCriticalSection(&ImageLock);
    return result;
}

int GetBareVImageRow(HWND hwnd, VIMAGESTRUCT *vi, BYTE *buffer, int x0, int x1, int y, DWORD flags)
{
    EnterCriticalSection(&ImageLock);
    if (!BareSpanFits(vi, x0, x1, y)) {
        LeaveCriticalSection(&ImageLock);
        return ERR_REPORTED;
    }
    DWORD b = (DWORD)y / vi->rowsPerBlock;
    VIBLOCKSTRUCT *entry = &vi->blocks[b];
    DWORD span = (DWORD)(x1 - x0 + 1) * vi->bytesPerPixel;
    // With 16 rows per block, 400 row bytes and 4 bytes per pixel, y = 35 and x0 = 10 give block 2
    // and offset 3 * 400 + 40 = 1240.
    DWORD within = ((DWORD)y % vi->rowsPerBlock) * vi->rowBytes + (DWORD)x0 * vi->bytesPerPixel;
    int result = ERR_OK;
    if (!entry->handle && (entry->flags & VIBLOCK_SPILLED)) {
        if (flags & (GVR_SPILLED | GVR_HOLDER)) {
            // Straight from the slot: the block is not cached.
            if (buffer)
                result = ReadSpillBytes(vi, entry->spillOffset + within, buffer, span);
            LeaveCriticalSection(&ImageLock);
            return result;
        }
        result = LoadVIBlock(hwnd, vi, b, 0);
    }
    if (result == ERR_OK && entry->handle) {
        if (buffer)
            memcpy(buffer, entry->data + within, span);
        TouchVIBlock(entry);
    } else if (result == ERR_OK && buffer) {
        // Neither in memory nor spilled, the block has no pixels to give, so the span reads as
        // zeros and no memory is allocated.
        memset(buffer, 0, span);
    }
    LeaveCriticalSection(&ImageLock);
    return result;
}
