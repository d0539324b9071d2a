// The two spill files: 18 zero bytes, then slots of VIBlockSize bytes that
// hold spilled blocks, with a bitmap of the slots in use. Made at start-up
// in the layer's private temporary folder and deleted at shutdown.
#include "imagestore/imagestore.h"
#include "shell/shell.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

// Creates, sizes and deletes the image and clipboard spill files, and hands out their block-sized
// slots. Opening a file also makes its slot bitmap, and closing it frees the bitmap, so slots can
// be had only between the two. Allocation finds a clear bit and returns a slot number,
// SpillSlotOffset turns that into a file position, and freeing works back from the position to the
// bit. The bitmaps are shared by the images that use a file, so slot calls need ImageLock.
static const DWORD SpillHeaderBytes = 18;

// INVALID_HANDLE_VALUE is the mark of a file that is not open; opening and closing both test it.
SPILLFILESTRUCT ImageSpillFile = {"", INVALID_HANDLE_VALUE, TRUE, VIBlockSize, 0x7FFFFFFF};
SPILLFILESTRUCT ClipboardSpillFile = {"", INVALID_HANDLE_VALUE, TRUE, VIBlockSize, 0x7FFFFFFF};
DWORD ImageSpillSlotCount, ClipboardSpillSlotCount;
BYTE *ImageSpillSlotBitmap, *ClipboardSpillSlotBitmap;

// The texts and formats of one spill file's failure boxes.
struct SPILLTEXTS {
    // Serves as the file name, with .TMP added, and stands in for the path in messages shown
    // before a path exists.
    const char *baseName;
    // Each format is given exactly two strings, in the order noted, so a changed text must keep
    // both %s.
    const char *pathFormat;    // error text, path
    const char *sizeFormat;    // error text, size text
    const char *sizeText;
    const char *memoryFormat;  // "Out Of Memory", memory text
    const char *memoryText;
};

static const SPILLTEXTS ImageSpillTexts = {
    "XAJSPILL", "%s '%s'", "%s\n%s", "Minimum Image Spill File Size is Too Large",
    "%s\n%s", "Unable to Allocate Image Spill File Status Array",
};
static const SPILLTEXTS ClipboardSpillTexts = {
    "XAJCLIPB", "%s %s", "%s %s", "Minimum Clipboard Spill File Size is Too Large",
    "%s %s", "Unable to Allocate Clipboard Spill File Status Array",
};

// Slot 0 starts at byte 18 and slot 2 at 18 + 2 * VIBlockSize. No slot has offset 0, and
// FreeSpillSlot relies on this to ignore offsets below the header.
DWORD SpillSlotOffset(DWORD slot)
{
    return SpillHeaderBytes + slot * VIBlockSize;
}

static HANDLE OpenExisting(const char *path)
{
    // Share mode 0 keeps others from opening the file while this handle is open.
    return CreateFile(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
}

// A file left by an earlier run is replaced, never opened: the new one is
// made exclusively, so no planted link is followed.
static int CreateSpillFile(SPILLFILESTRUCT *spill)
{
    DeleteFile(spill->path);
    HANDLE file = CreateFile(spill->path, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_NEW,
                             FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return SaveLastError(ERR_SYSTEM);
    BYTE zeros[SpillHeaderBytes] = {0};
    DWORD written = 0;
    if (!WriteFile(file, zeros, sizeof zeros, &written, NULL) || written != sizeof zeros) {
        // The error is saved before the handle is closed, since CloseHandle could replace it.
        SaveLastError(0);
        CloseHandle(file);
        return ERR_SYSTEM;
    }
    // Moving the pointer and setting the end there gives the file its initial size without writing
    // the bytes between.
    bool sized = SetFilePointer(file, (LONG)spill->initialSize, NULL, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                 SetEndOfFile(file);
    if (!sized)
        SaveLastError(0);
    // A failure to size gets a code of its own, ERR_REPORTED, by which OpenSpill shows the size
    // message instead of the path message.
    if (!CloseHandle(file) || !sized)
        return ERR_REPORTED;
    // The creating handle had to be closed first: it was opened without sharing, so a second open
    // would have been refused.
    spill->file = OpenExisting(spill->path);
    if (spill->file == INVALID_HANDLE_VALUE)
        return SaveLastError(ERR_SYSTEM);
    return ERR_OK;
}

// Does nothing if the file is already open, so slots in use survive a second call. Each failure
// shows its own message box before the code is returned.
static int OpenSpill(SPILLFILESTRUCT *spill, DWORD *slotCount, BYTE **bitmap, const SPILLTEXTS *texts)
{
    if (spill->file != INVALID_HANDLE_VALUE)
        return ERR_OK;
    char folder[259];
    DWORD length = GetTempPath(sizeof folder, folder);
    // GetTempPath returns 0 on failure and the needed size when the buffer is too small, so both
    // ends are tested before folder is used.
    if (length == 0 || length >= sizeof folder) {
        // GetTempPath leaves the cause of a folder it could not make.
        int cause = length == 0 ? errno : ENAMETOOLONG;
        MessageBoxF(NULL, NULL, MB_OK, texts->pathFormat, strerror(cause), texts->baseName);
        return SaveLastError(ERR_SYSTEM);
    }
    // The folder may or may not end in a separator; one is added only where it is missing, and
    // either slash counts.
    const char *separator = (folder[length - 1] == '\\' || folder[length - 1] == '/') ? "" : "\\";
    if (snprintf(spill->path, sizeof spill->path, "%s%s%s.TMP", folder, separator, texts->baseName) >=
        (int)sizeof spill->path) {
        MessageBoxF(NULL, NULL, MB_OK, texts->pathFormat, strerror(ENAMETOOLONG), texts->baseName);
        return ERR_SYSTEM;
    }
    int result = CreateSpillFile(spill);
    if (result == ERR_SYSTEM) {
        MessageBoxF(NULL, NULL, MB_OK, texts->pathFormat, strerror(errno), spill->path);
        return result;
    }
    if (result == ERR_REPORTED) {
        MessageBoxF(NULL, NULL, MB_OK, texts->sizeFormat, strerror(errno), texts->sizeText);
        return result;
    }
    // The limit is raised to the initial size if it is lower, then divided into whole slots. The
    // bitmap has one bit a slot, rounded up to bytes: 12 slots need (12 + 7) / 8 = 2 bytes, all
    // clear, so every slot starts free.
    if (spill->maximumSize < spill->initialSize)
        spill->maximumSize = spill->initialSize;
    *slotCount = spill->maximumSize / VIBlockSize;
    *bitmap = (BYTE *)MemCalloc((*slotCount + 7) / 8, 1);
    if (!*bitmap) {
        MessageBoxF(NULL, NULL, MB_OK, texts->memoryFormat, "Out Of Memory", texts->memoryText);
        // Without a bitmap the file is of no use, so it is closed, marked as not open and deleted;
        // a later call can then start afresh.
        CloseHandle(spill->file);
        spill->file = INVALID_HANDLE_VALUE;
        DeleteFile(spill->path);
        return ERR_NOMEMORY;
    }
    return ERR_OK;
}

static void CloseSpill(SPILLFILESTRUCT *spill, BYTE **bitmap)
{
    // Closing twice, or without an open, is harmless: the handle is tested here and reset below,
    // and the bitmap pointer is cleared with it.
    if (spill->file != INVALID_HANDLE_VALUE) {
        CloseHandle(spill->file);
        if (spill->deleteAtExit)
            DeleteFile(spill->path);
        MemFree(*bitmap);
    }
    *bitmap = NULL;
    spill->file = INVALID_HANDLE_VALUE;
}

int OpenSpillFile(void)
{
    return OpenSpill(&ImageSpillFile, &ImageSpillSlotCount, &ImageSpillSlotBitmap, &ImageSpillTexts);
}

int OpenClipboardSpillFile(void)
{
    return OpenSpill(&ClipboardSpillFile, &ClipboardSpillSlotCount, &ClipboardSpillSlotBitmap,
                     &ClipboardSpillTexts);
}

void CloseSpillFile(void)
{
    CloseSpill(&ImageSpillFile, &ImageSpillSlotBitmap);
}

void CloseClipboardSpillFile(void)
{
    CloseSpill(&ClipboardSpillFile, &ClipboardSpillSlotBitmap);
}

// Under ImageLock. Slot n is bit 0x80 >> (n mod 8) of byte n / 8.
LONG AllocSpillSlot(VIMAGESTRUCT *vi)
{
    // slotBitmap points to the pointer, not to the bytes, so a bitmap freed and cleared on closing
    // is seen here as null and no slot is given.
    BYTE *bitmap = vi->slotBitmap ? *vi->slotBitmap : NULL;
    if (!bitmap)
        return -1;
    for (DWORD slot = 0; slot < vi->slotCount; slot++) {
        // A full byte is passed over at once: 7 is added here and 1 by the loop. The test applies
        // only when all 8 slots lie below slotCount; a shorter last byte is searched bit by bit.
        if (slot % 8 == 0 && bitmap[slot / 8] == 0xFF && slot + 8 <= vi->slotCount) {
            slot += 7;
            continue;
        }
        // Slot 10 is byte 1, bit 0x80 >> 2 = 0x20. The lowest free slot wins, which keeps the used
        // part of the file short.
        BYTE bit = (BYTE)(0x80 >> (slot % 8));
        if (!(bitmap[slot / 8] & bit)) {
            bitmap[slot / 8] |= bit;
            return (LONG)slot;
        }
    }
    return -1;
}

// Under ImageLock.
void FreeSpillSlot(VIMAGESTRUCT *vi, DWORD slotOffset)
{
    BYTE *bitmap = vi->slotBitmap ? *vi->slotBitmap : NULL;
    if (!bitmap || slotOffset < SpillHeaderBytes)
        return;
    // The division drops the remainder, so an offset anywhere inside a slot frees that slot.
    // Clearing a bit that is already clear changes nothing, and a slot past the end is ignored.
    DWORD slot = (slotOffset - SpillHeaderBytes) / VIBlockSize;
    if (slot < vi->slotCount)
        bitmap[slot / 8] &= (BYTE) ~(0x80 >> (slot % 8));
}
