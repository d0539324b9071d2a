// Virtual images: the tables of an image, and its rows, held in blocks of
// block memory, loaded from the source file through its driver, spilled to
// the spill file and read back. Rows are numbered from the bottom.
#include "imagestore/viprivate.h"
#include "imagestore/filedriver.h"
#include "display/display.h"
#include "objects/layers.h"
#include "shell/shell.h"

#include <errno.h>
#include <string.h>

IMAGEWINSTRUCT *ImageRecordOf(HWND hwnd)
{
    return hwnd ? (IMAGEWINSTRUCT *)GetWindowLongPtr(hwnd, 0) : NULL;
}

// Bytes of one block's rows: what a spill slot holds.
DWORD VIBlockBytes(const VIMAGESTRUCT *vi)
{
    return vi->rowsPerBlock * vi->rowBytes;
}

// ---- Sizes ----

// Rows are numbered by signed 32-bit row numbers, and the bytes of an
// image's blocks (what it takes of memory and of the spill file) are
// counted in 32 bits.
const ULONGLONG MaxVImageRows = 0x7FFFFFFF;
const ULONGLONG MaxVImageBlocks = 0xFFFFFFFF / VIBlockSize;

// Blocks of an image of that size, worked out in 64 bits; 0 for a size no
// virtual image holds.
static ULONGLONG VImageBlockCount(DWORD width, DWORD height, DWORD bytesPerPixel, DWORD *rowsPerBlock)
{
    ULONGLONG rowBytes = (ULONGLONG)width * bytesPerPixel;
    if (rowBytes == 0 || rowBytes > VIBlockSize || height == 0 || height > MaxVImageRows)
        return 0;
    *rowsPerBlock = VIBlockSize / (DWORD)rowBytes;
    ULONGLONG blocks = ((ULONGLONG)height + *rowsPerBlock - 1) / *rowsPerBlock;
    return blocks <= MaxVImageBlocks ? blocks : 0;
}

int CheckVImageSize(DWORD width, DWORD height, DWORD bytesPerPixel)
{
    DWORD rowsPerBlock;
    return VImageBlockCount(width, height, bytesPerPixel, &rowsPerBlock) ? ERR_OK : ERR_UNSUPPORTED;
}

int SizeVImage(VIMAGESTRUCT *vi, DWORD width, DWORD height, DWORD bytesPerPixel)
{
    DWORD rowsPerBlock = 0;
    ULONGLONG blocks = VImageBlockCount(width, height, bytesPerPixel, &rowsPerBlock);
    if (!blocks)
        return ERR_UNSUPPORTED;
    vi->width = width;
    vi->height = height;
    vi->bytesPerPixel = bytesPerPixel;
    vi->rowBytes = width * bytesPerPixel;
    vi->rowsPerBlock = rowsPerBlock;
    vi->blockCount = (DWORD)blocks;
    return ERR_OK;
}

// ---- Tables ----

static void FreeVImageTables(IMAGEWINSTRUCT *img)
{
    VIMAGESTRUCT *vi = &img->vimage;
    MemFree(img->xTable);
    MemFree(img->yTable);
    MemFree(vi->blocks);
    MemFree(vi->rowFlags);
    img->xTable = img->yTable = NULL;
    img->xTableCapacity = img->yTableCapacity = 0;
    vi->blocks = NULL;
    vi->rowFlags = NULL;
    FreeImagePalette(img);
    FreeViewCache(img);
    FreeProgressRecord(img);
    if (img->busyMutex) {
        if (!OnWin32s())
            CloseHandle(img->busyMutex);
        img->busyMutex = NULL;
    }
}

// Fills the virtual image from the record: the image spill file takes its
// spilled blocks.
static int FillVImage(IMAGEWINSTRUCT *img)
{
    VIMAGESTRUCT *vi = &img->vimage;
    int result = SizeVImage(vi, img->width, img->height, img->bytesPerPixel);
    if (result != ERR_OK)
        return result;
    vi->spillFileName = ImageSpillFile.path;
    vi->spillFileHandle = &ImageSpillFile.file;
    vi->slotBitmap = &ImageSpillSlotBitmap;
    vi->slotCount = ImageSpillSlotCount;
    return ERR_OK;
}

static void SetMaskSettings(IMAGEWINSTRUCT *img)
{
    bool building = tlsToolState && tlsToolState->currentTool == 2117;
    img->maskState = building ? MASK_BUILD : MASK_OFF;
    img->maskMode = MASK_NORMAL;
    img->overlayOpacity = 255;
    img->colorModel = (img->formatFlags & FMT_CMYK) ? MODEL_CMYK : MODEL_RGB;
}

static int MakeVImageTables(IMAGEWINSTRUCT *img)
{
    int result = FillVImage(img);
    if (result != ERR_OK)
        return result;
    img->windowFlags |= WIN_NOUNDO | WIN_NOREDO;
    SetMaskSettings(img);
    VIMAGESTRUCT *vi = &img->vimage;
    vi->rowFlags = (BYTE *)MemCalloc(vi->height, 1);
    vi->blocks = (VIBLOCKSTRUCT *)MemCalloc(vi->blockCount, sizeof(VIBLOCKSTRUCT));
    if (!vi->rowFlags || !vi->blocks)
        return ERR_NOMEMORY;
    DISPLAYSTRUCT *display = DisplayInfo;
    LONG across = display && display->screenWidth > 0 ? display->screenWidth : 1;
    LONG down = display && display->screenHeight > 0 ? display->screenHeight : 1;
    img->xTable = (WORD *)MemCalloc(across, sizeof(WORD));
    img->yTable = (WORD *)MemCalloc(down, sizeof(WORD));
    if (!img->xTable || !img->yTable)
        return ERR_NOMEMORY;
    img->xTableCapacity = across;
    img->yTableCapacity = down;
    if (display && display->bitsPerPixel <= 8 && !SetImagePaletteMode(img, 160, 0))
        return ERR_NOMEMORY;
    // The view cache is optional: without one the window paints from the rows.
    CreateViewCache(img);
    if (!AllocProgressRecord(img))
        return ERR_NOMEMORY;
    if (!OnWin32s()) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
        img->busyMutex = CreateMutex(&inherit, FALSE, NULL);
        if (!img->busyMutex)
            return ERR_NOMEMORY;
    }
    return ERR_OK;
}

// The image's layer list goes with its tables: made with one default layer
// (none when memory runs out) and freed with them.
int AllocVImageTables(IMAGEWINSTRUCT *img, int create)
{
    if (!create) {
        FreeVImageTables(img);
        LayerListInitFree(img, 0);
        return ERR_OK;
    }
    int result = MakeVImageTables(img);
    if (result == ERR_OK) {
        LayerListInitFree(img, 1);
        return ERR_OK;
    }
    if (result == ERR_NOMEMORY)
        MessageBoxF(NULL, NULL, MB_OK, "%s %s", "Out Of Memory", "Unable to Allocate Virtual Image Tables");
    FreeVImageTables(img);
    return result;
}

// ---- Source file and spill file transfers ----

// Opens the source again when it was closed; when the process has run out
// of file handles, closes another image's idle source and tries again.
int ReopenSource(IMAGEWINSTRUCT *img)
{
    int slot = FileDriverSlot(img);
    if (slot < 0)
        return ERR_UNSUPPORTED;
    for (;;) {
        errno = 0;
        SetLastError(0);
        int result = FileDriverTable.Reopen[slot](img);
        bool tooMany = errno == EMFILE || GetLastError() == ERROR_TOO_MANY_OPEN_FILES;
        if (result == ERR_SYSTEM && tooMany && CloseIdleSourceHandle(NULL))
            continue;
        return result;
    }
}

static int ReadRowFromSource(IMAGEWINSTRUCT *img, BYTE *buffer, int x0, int x1, int y)
{
    int slot = FileDriverSlot(img);
    return slot < 0 ? ERR_UNSUPPORTED : FileDriverTable.ReadRowSpan[slot](img, buffer, x0, x1, y);
}

static int WriteRowToSource(IMAGEWINSTRUCT *img, BYTE *buffer, int x0, int x1, int y)
{
    int slot = FileDriverSlot(img);
    return slot < 0 ? ERR_UNSUPPORTED : FileDriverTable.WriteRowSpan[slot](img, buffer, x0, x1, y);
}

static int EnsureSpillFileOpen(VIMAGESTRUCT *vi)
{
    if (*vi->spillFileHandle != INVALID_HANDLE_VALUE)
        return ERR_OK;
    *vi->spillFileHandle = CreateFile(vi->spillFileName, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    return *vi->spillFileHandle == INVALID_HANDLE_VALUE ? SaveLastError(ERR_SYSTEM) : ERR_OK;
}

// Reads bytes at an offset of the spill file; fewer bytes than asked for
// is an error, so a damaged or cut file never passes for pixels.
int ReadSpillBytes(VIMAGESTRUCT *vi, DWORD offset, BYTE *dest, DWORD bytes)
{
    int result = EnsureSpillFileOpen(vi);
    if (result != ERR_OK)
        return result;
    DiskActivityHook(NULL);
    HANDLE file = *vi->spillFileHandle;
    DWORD read = 0;
    if (SetFilePointer(file, (LONG)offset, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        result = SaveLastError(ERR_SYSTEM);
    else if (!ReadFile(file, dest, bytes, &read, NULL) || read != bytes)
        result = ERR_EOF;
    DiskActivityHook(NULL);
    return result;
}

static int WriteSpill(VIMAGESTRUCT *vi, DWORD offset, const BYTE *source, DWORD bytes)
{
    int result = EnsureSpillFileOpen(vi);
    if (result != ERR_OK)
        return result;
    DiskActivityHook(NULL);
    HANDLE file = *vi->spillFileHandle;
    DWORD written = 0;
    if (SetFilePointer(file, (LONG)offset, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !WriteFile(file, source, bytes, &written, NULL) || written != bytes)
        result = SaveLastError(ERR_SYSTEM);
    DiskActivityHook(NULL);
    return result;
}

// Reads a spilled block back into dest. The entry loses its spilled mark
// only when every byte came back; unless flags holds GVR_HOLDER the slot
// is released then.
int ReadSpilledBlock(VIMAGESTRUCT *vi, DWORD slotOffset, BYTE *dest, VIBLOCKSTRUCT *entry, DWORD flags)
{
    int result = ReadSpillBytes(vi, slotOffset, dest, VIBlockBytes(vi));
    if (result != ERR_OK)
        return result;
    if (!(flags & GVR_HOLDER))
        FreeSpillSlot(vi, slotOffset);
    entry->flags &= (BYTE)~VIBLOCK_SPILLED;
    return ERR_OK;
}

// Room for the file to grow to end bytes, checked before anything is
// written so that a full disk costs no stored row.
static int EnsureSpillRoom(VIMAGESTRUCT *vi, DWORD end)
{
    DWORD size = GetFileSize(*vi->spillFileHandle, NULL);
    if (size == INVALID_FILE_SIZE || end <= size)
        return ERR_OK;
    return CheckFreeDiskSpace(vi->spillFileName, end - size);
}

int SpillVIBlock(VIMAGESTRUCT *vi, DWORD blockIndex)
{
    VIBLOCKSTRUCT *entry = &vi->blocks[blockIndex];
    int result = EnsureSpillFileOpen(vi);
    if (result != ERR_OK)
        return result;
    LONG slot = AllocSpillSlot(vi);
    if (slot < 0)
        return ERR_SPILLFULL;
    DWORD offset = SpillSlotOffset((DWORD)slot);
    if (EnsureSpillRoom(vi, offset + VIBlockBytes(vi)) != ERR_OK) {
        FreeSpillSlot(vi, offset);
        return ERR_SPILLFULL;
    }
    // A failed write keeps its slot taken: part of it may be on disk.
    result = WriteSpill(vi, offset, entry->data, VIBlockBytes(vi));
    if (result != ERR_OK)
        return result;
    entry->handle = NULL;
    entry->spillOffset = offset;
    entry->flags |= VIBLOCK_SPILLED;
    return ERR_OK;
}

static DWORD RowsInBlock(const VIMAGESTRUCT *vi, DWORD blockIndex)
{
    DWORD first = blockIndex * vi->rowsPerBlock;
    DWORD rows = vi->height - first;
    return rows < vi->rowsPerBlock ? rows : vi->rowsPerBlock;
}

void DropVIBlock(VIMAGESTRUCT *vi, DWORD blockIndex)
{
    DWORD first = blockIndex * vi->rowsPerBlock;
    for (DWORD r = 0; r < RowsInBlock(vi, blockIndex); r++)
        vi->rowFlags[first + r] &= (BYTE)~VIROW_LOADED;
    VIBLOCKSTRUCT *entry = &vi->blocks[blockIndex];
    entry->handle = NULL;
    entry->data = NULL;
    entry->flags = 0;
}

// Writes the block's changed rows into the source file. A row already
// written straight into the file is dirty but not loaded: its pixels are
// not in the block and it is left alone.
int WriteBackVIBlock(IMAGEWINSTRUCT *img, DWORD blockIndex)
{
    VIMAGESTRUCT *vi = &img->vimage;
    if (ReopenSource(img) != ERR_OK)
        return ERR_SYSTEM;
    VIBLOCKSTRUCT *entry = &vi->blocks[blockIndex];
    DWORD first = blockIndex * vi->rowsPerBlock;
    for (DWORD r = 0; r < RowsInBlock(vi, blockIndex); r++) {
        BYTE *flags = &vi->rowFlags[first + r];
        if ((*flags & (VIROW_DIRTY | VIROW_LOADED)) == (VIROW_DIRTY | VIROW_LOADED)) {
            int result = WriteRowToSource(img, entry->data + r * vi->rowBytes, 0, (int)vi->width - 1,
                                          (int)(first + r));
            if (result != ERR_OK)
                return result;
        }
        *flags &= (BYTE)~VIROW_LOADED;
    }
    entry->handle = NULL;
    entry->data = NULL;
    entry->flags = 0;
    return ERR_OK;
}

// ---- Rows ----

void FillBackground(IMAGEWINSTRUCT *img, BYTE *buffer, DWORD count)
{
    BYTE pixel[8];
    DWORD bpp = img->bytesPerPixel ? img->bytesPerPixel : img->vimage.bytesPerPixel;
    if (bpp > sizeof pixel)
        bpp = sizeof pixel;
    const BYTE *colour = (const BYTE *)&img->background;
    if (img->colorModel == MODEL_CMYK) {
        memcpy(pixel, colour + 8, 5);
        pixel[4] = 0;
    } else {
        memcpy(pixel, colour, 8);
        pixel[3] = 0;
    }
    for (DWORD i = 0; i < count; i++)
        memcpy(buffer + i * bpp, pixel, bpp);
}

static bool SpanFits(const VIMAGESTRUCT *vi, int x0, int x1, int y)
{
    return vi->rowFlags && x0 >= 0 && x0 <= x1 && (DWORD)x1 < vi->width && y >= 0 && (DWORD)y < vi->height;
}

// Gives a block without memory its memory, reading it back when it was
// spilled; with GVR_HOLDER the thread's block holder is lent instead.
// On a failed read-back the memory goes and the block stays spilled.
int LoadVIBlock(HWND hwnd, VIMAGESTRUCT *vi, DWORD b, DWORD flags)
{
    VIBLOCKSTRUCT *entry = &vi->blocks[b];
    bool spilled = (entry->flags & VIBLOCK_SPILLED) != 0;
    DWORD offset = spilled ? entry->spillOffset : 0;
    if (flags & GVR_HOLDER) {
        if (SwapVIBlockHolder(hwnd, &tlsBlockHolder, entry, 1) != ERR_OK)
            return ERR_NOVIMEMORY;
        if (!spilled)
            return ERR_OK;
        int result = ReadSpilledBlock(vi, offset, entry->data, entry, GVR_HOLDER);
        if (result != ERR_OK)
            SwapVIBlockHolder(hwnd, &tlsBlockHolder, NULL, 1);
        return result;
    }
    void *handle;
    int result = GetVIBlockMemory(hwnd, b, &handle);
    if (result != ERR_OK)
        return result;
    if (spilled) {
        result = ReadSpilledBlock(vi, offset, (BYTE *)handle, entry, 0);
        if (result != ERR_OK) {
            FreeVIMemory(handle);
            return result;
        }
    }
    entry->handle = handle;
    entry->data = (BYTE *)handle;
    return ERR_OK;
}

static int GetRowLocked(HWND hwnd, IMAGEWINSTRUCT *img, BYTE *buffer, int x0, int x1, int y, DWORD flags)
{
    VIMAGESTRUCT *vi = &img->vimage;
    DWORD b = (DWORD)y / vi->rowsPerBlock;
    DWORD r = (DWORD)y % vi->rowsPerBlock;
    VIBLOCKSTRUCT *entry = &vi->blocks[b];
    BYTE *rowFlags = &vi->rowFlags[y];
    DWORD bpp = vi->bytesPerPixel;
    DWORD span = (DWORD)(x1 - x0 + 1) * bpp;
    DWORD within = r * vi->rowBytes + (DWORD)x0 * bpp;

    if (*rowFlags & VIROW_LOADED) {
        if (!entry->handle && (entry->flags & VIBLOCK_SPILLED)) {
            if (flags & GVR_SPILLED)
                return buffer ? ReadSpillBytes(vi, entry->spillOffset + within, buffer, span) : ERR_OK;
            int result = LoadVIBlock(hwnd, vi, b, flags);
            if (result != ERR_OK)
                return result;
        }
        if (entry->handle) {
            if (buffer)
                memcpy(buffer, entry->data + within, span);
            TouchVIBlock(entry);
            return ERR_OK;
        }
    }
    if (*rowFlags & VIROW_BLANK) {
        if (buffer)
            FillBackground(img, buffer, (DWORD)(x1 - x0 + 1));
        return ERR_OK;
    }
    int result = ReopenSource(img);
    if (result != ERR_OK)
        return result;
    if (flags & GVR_UNCACHED)
        return ReadRowFromSource(img, buffer, x0, x1, y);
    if (!entry->handle) {
        result = LoadVIBlock(hwnd, vi, b, flags);
        if (result != ERR_OK)
            return result;
    }
    BYTE *row = entry->data + r * vi->rowBytes;
    result = ReadRowFromSource(img, row, 0, (int)vi->width - 1, y);
    if (buffer)
        memcpy(buffer, entry->data + within, span);
    TouchVIBlock(entry);
    // A row whose read failed stays unloaded, so the next read asks the
    // file again instead of handing out what the block happened to hold.
    if (result == ERR_OK && !(flags & GVR_HOLDER))
        *rowFlags |= VIROW_LOADED;
    return result;
}

int (*VImageRowHook)(HWND hwnd, const BYTE *buffer, int y, DWORD flags, int put);

int GetVImageRow(HWND hwnd, BYTE *buffer, int x0, int x1, int y, DWORD flags)
{
    if (VImageRowHook) {
        int result = VImageRowHook(hwnd, buffer, y, flags, 0);
        if (result != ERR_OK)
            return result;
    }
    IMAGEWINSTRUCT *img = ImageRecordOf(hwnd);
    if (!img)
        return ERR_REPORTED;
    EnterCriticalSection(&ImageLock);
    int result = SpanFits(&img->vimage, x0, x1, y) ? GetRowLocked(hwnd, img, buffer, x0, x1, y, flags)
                                                  : ERR_REPORTED;
    LeaveCriticalSection(&ImageLock);
    return result;
}

// Rows written straight into the source file go from a copy when the
// driver may change the caller's buffer.
static int PutRowToSource(IMAGEWINSTRUCT *img, BYTE *buffer, int x0, int x1, int y, DWORD flags)
{
    if ((flags & PVR_NOSCREEN) && !(flags & PVR_KEEPBUFFER))
        return WriteRowToSource(img, buffer, x0, x1, y);
    DWORD span = (DWORD)(x1 - x0 + 1) * img->vimage.bytesPerPixel;
    BYTE *copy = tlsRowBuffer[1];
    BYTE *own = NULL;
    if (!copy) {
        own = copy = (BYTE *)MemAlloc(span);
        if (!copy)
            return ERR_NOMEMORY;
    }
    memcpy(copy, buffer, span);
    int result = WriteRowToSource(img, copy, x0, x1, y);
    MemFree(own);
    return result;
}

static int PutUnloadedRow(HWND hwnd, IMAGEWINSTRUCT *img, BYTE *buffer, int x0, int x1, int y, DWORD flags)
{
    VIMAGESTRUCT *vi = &img->vimage;
    DWORD b = (DWORD)y / vi->rowsPerBlock;
    DWORD r = (DWORD)y % vi->rowsPerBlock;
    VIBLOCKSTRUCT *entry = &vi->blocks[b];
    bool blank = (vi->rowFlags[y] & VIROW_BLANK) != 0;
    if (!blank) {
        int result = ReopenSource(img);
        if (result != ERR_OK)
            return result;
    }
    if (img->formatFlags & FMT_SPILLTOSOURCE)
        return PutRowToSource(img, buffer, x0, x1, y, flags);
    if (!entry->handle) {
        int result = LoadVIBlock(hwnd, vi, b, 0);
        if (result != ERR_OK)
            return result;
    }
    BYTE *row = entry->data + r * vi->rowBytes;
    if (blank) {
        FillBackground(img, row, vi->width);
    } else {
        int result = ReadRowFromSource(img, row, 0, (int)vi->width - 1, y);
        if (result != ERR_OK)
            return result;
    }
    memcpy(row + (DWORD)x0 * vi->bytesPerPixel, buffer, (DWORD)(x1 - x0 + 1) * vi->bytesPerPixel);
    vi->rowFlags[y] |= VIROW_LOADED;
    entry->flags |= VIBLOCK_DIRTY;
    TouchVIBlock(entry);
    return ERR_OK;
}

static int PutLoadedRow(HWND hwnd, IMAGEWINSTRUCT *img, BYTE *buffer, int x0, int x1, int y, DWORD flags)
{
    VIMAGESTRUCT *vi = &img->vimage;
    DWORD b = (DWORD)y / vi->rowsPerBlock;
    DWORD r = (DWORD)y % vi->rowsPerBlock;
    VIBLOCKSTRUCT *entry = &vi->blocks[b];
    DWORD span = (DWORD)(x1 - x0 + 1) * vi->bytesPerPixel;
    DWORD within = r * vi->rowBytes + (DWORD)x0 * vi->bytesPerPixel;
    if (!entry->handle) {
        if ((flags & PVR_TOSLOT) && (entry->flags & VIBLOCK_SPILLED)) {
            int result = WriteSpill(vi, entry->spillOffset + within, buffer, span);
            if (result == ERR_OK)
                entry->flags |= VIBLOCK_DIRTY;
            return result;
        }
        int result = LoadVIBlock(hwnd, vi, b, 0);
        if (result != ERR_OK)
            return result;
    }
    memcpy(entry->data + within, buffer, span);
    TouchVIBlock(entry);
    entry->flags |= VIBLOCK_DIRTY;
    return ERR_OK;
}

// Under ImageLock: a stored row is no longer blank, and unless the flags
// say otherwise it is dirty and the image modified.
static void MarkRowWritten(IMAGEWINSTRUCT *img, int y, DWORD flags)
{
    VIMAGESTRUCT *vi = &img->vimage;
    vi->rowFlags[y] &= (BYTE)~VIROW_BLANK;
    if (!(flags & PVR_NOTDIRTY)) {
        vi->rowFlags[y] |= VIROW_DIRTY;
        img->windowFlags |= WIN_MODIFIED;
    }
}

int PutVImageRow(HWND hwnd, BYTE *buffer, int x0, int x1, int y, DWORD flags)
{
    if (VImageRowHook) {
        int result = VImageRowHook(hwnd, buffer, y, flags, 1);
        if (result != ERR_OK)
            return result;
    }
    if (flags & PVR_SCREENONLY) {
        if (!(flags & PVR_NOSCREEN))
            RefreshViewRow(hwnd, buffer, x0, x1, y, 0);
        return ERR_OK;
    }
    IMAGEWINSTRUCT *img = ImageRecordOf(hwnd);
    if (!img)
        return ERR_REPORTED;
    EnterCriticalSection(&ImageLock);
    VIMAGESTRUCT *vi = &img->vimage;
    int result;
    if (!buffer || !SpanFits(vi, x0, x1, y))
        result = ERR_REPORTED;
    else if (vi->rowFlags[y] & VIROW_LOADED)
        result = PutLoadedRow(hwnd, img, buffer, x0, x1, y, flags);
    else
        result = PutUnloadedRow(hwnd, img, buffer, x0, x1, y, flags);
    if (result == ERR_OK)
        MarkRowWritten(img, y, flags);
    LeaveCriticalSection(&ImageLock);
    if (result == ERR_OK && !(flags & PVR_NOSCREEN))
        RefreshViewRow(hwnd, buffer, x0, x1, y, 0);
    return result;
}

// Rows reached in place. Only a row whose pixels are in a block in memory
// is lent; every other row (blank, unread, spilled, written straight to
// its source), a watched transfer and a write to the screen alone go
// through GetVImageRow and PutVImageRow, so the two ways leave the image
// alike.
BYTE *LockVImageRow(IMAGEWINSTRUCT *img, int x0, int x1, int y, DWORD writeFlags)
{
    if (VImageRowHook || (writeFlags & PVR_SCREENONLY) || !img)
        return NULL;
    EnterCriticalSection(&ImageLock);
    VIMAGESTRUCT *vi = &img->vimage;
    if (SpanFits(vi, x0, x1, y) && (vi->rowFlags[y] & VIROW_LOADED)) {
        VIBLOCKSTRUCT *entry = &vi->blocks[(DWORD)y / vi->rowsPerBlock];
        if (entry->handle) {
            TouchVIBlock(entry);
            return entry->data + ((DWORD)y % vi->rowsPerBlock) * vi->rowBytes + (DWORD)x0 * vi->bytesPerPixel;
        }
    }
    LeaveCriticalSection(&ImageLock);
    return NULL;
}

void UnlockVImageRow(HWND hwnd, IMAGEWINSTRUCT *img, const BYTE *row, int x0, int x1, int y, DWORD writeFlags)
{
    VIMAGESTRUCT *vi = &img->vimage;
    vi->blocks[(DWORD)y / vi->rowsPerBlock].flags |= VIBLOCK_DIRTY;
    MarkRowWritten(img, y, writeFlags);
    // Shown while the lock still keeps the block where it is.
    if (!(writeFlags & PVR_NOSCREEN))
        RefreshViewRow(hwnd, row, x0, x1, y, 0);
    LeaveCriticalSection(&ImageLock);
}

void MarkVImageClean(IMAGEWINSTRUCT *img)
{
    EnterCriticalSection(&ImageLock);
    VIMAGESTRUCT *vi = &img->vimage;
    for (DWORD b = 0; vi->blocks && b < vi->blockCount; b++)
        vi->blocks[b].flags &= (BYTE)~VIBLOCK_DIRTY;
    for (DWORD y = 0; vi->rowFlags && y < vi->height; y++)
        vi->rowFlags[y] &= (BYTE)~VIROW_DIRTY;
    img->windowFlags &= ~(DWORD)WIN_MODIFIED;
    LeaveCriticalSection(&ImageLock);
}

// Under ImageLock. A block lent to a thread's block holder shows the
// holder's memory, which is the holder's to free; the calling thread's own
// holder is given back first, so that it never points into a freed table.
static void FreeBlocks(VIMAGESTRUCT *vi, bool clearStamps)
{
    VIBLOCKSTRUCT *lent = tlsBlockHolder.lentTo;
    if (lent && vi->blocks && lent >= vi->blocks && lent < vi->blocks + vi->blockCount)
        SwapVIBlockHolder(NULL, &tlsBlockHolder, NULL, 0);
    for (DWORD b = 0; vi->blocks && b < vi->blockCount; b++) {
        VIBLOCKSTRUCT *entry = &vi->blocks[b];
        if (entry->handle && !(entry->flags & VIBLOCK_LENT))
            FreeVIMemory(entry->handle);
        else if (!entry->handle && (entry->flags & VIBLOCK_SPILLED))
            FreeSpillSlot(vi, entry->spillOffset);
        entry->handle = NULL;
        entry->data = NULL;
        entry->flags = 0;
        if (clearStamps)
            entry->stamp = 0;
    }
    if (vi->rowFlags)
        memset(vi->rowFlags, 0, vi->height);
}

void FreeImageBlocks(IMAGEWINSTRUCT *img)
{
    EnterCriticalSection(&ImageLock);
    FreeBlocks(&img->vimage, false);
    LeaveCriticalSection(&ImageLock);
}

void FreeVImageBlocks(VIMAGESTRUCT *vi)
{
    EnterCriticalSection(&ImageLock);
    FreeBlocks(vi, true);
    LeaveCriticalSection(&ImageLock);
}

int CloseIdleSourceHandle(HWND hwnd)
{
    (void)hwnd;
    EnterCriticalSection(&ImageLock);
    HWND *windows = NULL;
    int count = EnumImageWindows(&windows, 0, 1);
    int closed = 0;
    for (int i = 0; i < count && !closed; i++) {
        IMAGEWINSTRUCT *img = ImageRecordOf(windows[i]);
        if (!img)
            break;
        if (img->sourceHandle != INVALID_HANDLE_VALUE && img->sourceHandle != NULL) {
            CloseHandle(img->sourceHandle);
            img->sourceHandle = INVALID_HANDLE_VALUE;
            closed = 1;
        }
    }
    LeaveCriticalSection(&ImageLock);
    return closed;
}

int BinarySearchU16(WORD value, const WORD *table, int count, int *difference)
{
    int low = 0, high = count - 1, middle = 0;
    *difference = 0;
    while (low <= high) {
        middle = (low + high) / 2;
        *difference = (int)value - (int)table[middle];
        if (*difference == 0)
            break;
        if (*difference > 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return middle;
}

// ---- Showing a written span ----

// The canvas columns, first..last, that show image columns x0..x1.
static bool VisibleColumns(const IMAGEWINSTRUCT *img, int x0, int x1, int *first, int *last)
{
    const WORD *table = img->xTable + img->xTableFirst;
    *first = *last = -1;
    for (int c = 0; c < img->xTableLength; c++) {
        if (table[c] < x0 || table[c] > x1)
            continue;
        if (*first < 0)
            *first = c;
        *last = c;
    }
    return *first >= 0;
}

// Zoom tables are read under ImageLock: the display rebuilds them while
// tasks write rows.
void RefreshViewRow(HWND hwnd, const BYTE *buffer, int x0, int x1, int y, int unused)
{
    (void)unused;
    IMAGEWINSTRUCT *img = ImageRecordOf(hwnd);
    if (!img || !buffer)
        return;
    EnterCriticalSection(&ImageLock);
    int first, last, difference = 1;
    // A row on no line of the canvas costs one search of the line table.
    const WORD *lines = img->yTable ? img->yTable + img->yTableFirst : NULL;
    int line = lines && img->yTableLength > 0 ? BinarySearchU16((WORD)y, lines, img->yTableLength, &difference) : 0;
    if (difference != 0 || !img->xTable || img->xTableLength <= 0 || !VisibleColumns(img, x0, x1, &first, &last)) {
        LeaveCriticalSection(&ImageLock);
        return;
    }
    DWORD bpp = img->vimage.bytesPerPixel;
    int count = last - first + 1;
    BYTE *row = (BYTE *)MemAlloc((size_t)count * (bpp > 4 ? bpp : 4));
    if (row) {
        const WORD *columns = img->xTable + img->xTableFirst;
        for (int c = 0; c < count; c++)
            memcpy(row + c * bpp, buffer + (columns[first + c] - x0) * bpp, bpp);
        if (img->rowFilter)
            img->rowFilter(img, row, (DWORD)count);
        else if (bpp != 4)
            ConvertPixelRow(row, (DWORD)count, (int)bpp, PIXFMT_32BIT);
        if (img->maskState == MASK_BUILD)
            BlendMaskTintAlpha(row, (DWORD)count);
        while (line > 0 && lines[line - 1] == y)
            line--;
        for (; line < img->yTableLength && lines[line] == y; line++)
            PutViewRow(img, row, first, last, img->viewRect.bottom - line, 0);
        MemFree(row);
    }
    LeaveCriticalSection(&ImageLock);
}
