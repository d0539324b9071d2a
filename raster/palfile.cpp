// Palette files: a TGA header with a colour map of 256 entries and no
// image. "PAL" entries are whole 16-byte records, "COL" entries the
// records' blue, green, red and alpha.
#include "raster/palette.h"

#include <string.h>
#include <strings.h>

#include "imagestore/imagestore.h"
#include "imagestore/tga.h"
#include "resources/commands.h"
#include "shell/queue.h"
#include "shell/shell.h"

#define PalEntryBits 128
#define ColEntryBits 32

static bool EndsWithCol(const char *path)
{
    const char *dot = strrchr(path, '.');
    const char *slash = strrchr(path, '\\');
    const char *fslash = strrchr(path, '/');
    if (!dot || (slash && slash > dot) || (fslash && fslash > dot))
        return false;
    return strcasecmp(dot, ".COL") == 0;
}

static void PutWord(BYTE *p, WORD v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}

static bool WriteAll(HANDLE file, const void *bytes, DWORD count)
{
    DWORD written = 0;
    return WriteFile(file, bytes, count, &written, nullptr) && written == count;
}

int WritePaletteFile(const char *path, const COLORSTRUCT *palette, int kind)
{
    const bool col = kind == PALFILE_COL || EndsWithCol(path);
    const BYTE entryBits = col ? ColEntryBits : PalEntryBits;
    const UINT entryBytes = entryBits / 8;
    BYTE *block = nullptr;
    const BYTE *entries = (const BYTE *)palette;
    if (col) {
        block = (BYTE *)MemCalloc(PaletteEntries, sizeof(COLORSTRUCT));
        if (!block) {
            ReportError(ERR_NOMEMORY, nullptr);
            return ERR_REPORTED;
        }
        for (int k = 0; k < PaletteEntries; k++)
            memcpy(block + 4 * k, &palette[k], 4);
        entries = block;
    }
    // Written beside the file and renamed over it once complete, so a
    // failed save keeps the palette that was there.
    SAFEFILESTRUCT safe;
    HANDLE file = CreateSafeFile(&safe, path, GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE) {
        MemFree(block);
        return -1;
    }
    BYTE header[TgaHeaderSize] = {};
    header[1] = 1;  // a colour map
    PutWord(header + 5, PaletteEntries);
    header[7] = entryBits;
    int result = 0;
    const UINT mapBytes = PaletteEntries * entryBytes;
    if (!WriteAll(file, header, TgaHeaderSize) || !WriteAll(file, entries, mapBytes))
        result = -3;
    if (!CloseHandle(file) && result == 0)
        result = -3;
    MemFree(block);
    if (result != 0) {
        // The write's error stays the one reported.
        DWORD error = GetLastError();
        DiscardSafeFile(&safe);
        SetLastError(error);
        return result;
    }
    return CommitSafeFile(&safe) == ERR_OK ? 0 : -1;
}

// Source pixel formats of entries narrower than four bytes.
static int NarrowEntryFormat(UINT bytes)
{
    return bytes == 1 ? 1 : bytes == 2 ? 2 : 3;
}

// The entries are read into a copy, so a short or refused file leaves the
// palette as it was.
int ReadPaletteFile(const char *path, COLORSTRUCT *palette)
{
    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR)
        return -1;
    TGAHEADERSTRUCT header = {};
    // A device or a FIFO in the file's place holds no palette.
    if (GetFileType((HANDLE)(INT_PTR)file) != FILE_TYPE_DISK ||
        !TgaReadHeaderAt((HANDLE)(INT_PTR)file, &header, nullptr)) {
        _lclose(file);
        return -2;
    }
    UINT n = header.mapLength;
    if (n > PaletteEntries)
        n = PaletteEntries;
    UINT b = ((UINT)header.mapEntryBits + 7) / 8;
    // Entries of 0 bits carry no colour.
    if (b > sizeof(COLORSTRUCT) || b == 0) {
        _lclose(file);
        return -2;
    }
    COLORSTRUCT *copy = (COLORSTRUCT *)MemAlloc(sizeof(COLORSTRUCT) * PaletteEntries);
    if (!copy) {
        _lclose(file);
        return ERR_NOMEMORY;
    }
    memcpy(copy, palette, sizeof(COLORSTRUCT) * PaletteEntries);
    BYTE *bytes = (BYTE *)copy;
    const UINT want = n * b;
    const UINT got = want ? _lread(file, bytes, want) : 0;
    _lclose(file);
    if (got != want) {
        MemFree(copy);
        return -2;
    }
    if (b < 4 && n) {
        ConvertPixelRow(bytes, n, NarrowEntryFormat(b), 4);
        bytes[3] = 0;
        for (UINT k = 1; k < n; k++)
            bytes[4 * k + 3] = 255;
        b = 4;
    }
    if (b < sizeof(COLORSTRUCT)) {
        // From the last entry down, so the widening runs in place.
        for (UINT k = n; k-- > 0;) {
            BYTE pixel[4];
            memcpy(pixel, bytes + (size_t)k * b, 4);
            memcpy(&copy[k], pixel, 4);
            ConvertColorRecord(&copy[k], COLOR_FROM_RGB);
        }
    }
    memcpy(palette, copy, sizeof(COLORSTRUCT) * PaletteEntries);
    MemFree(copy);
    return 0;
}

// Kept between the dialogs, so a save offers the form chosen last.
static DWORD PaletteFilterIndex = 1;
static const char PaletteFilters[] =
    "Full Palette (*.PAL)\0*.pal\0RGB Palette (*.COL)\0*.col\0All Files (*.*)\0*.*\0";

int LoadSavePaletteFile(HWND owner, COLORSTRUCT *palette, int save)
{
    TOOLSTATESTRUCT *t = tlsToolState;
    if (!t)
        return 2;
    char *name = t->fileNames[ToolFilePalette];
    int answer = FileDialog(owner, name, PaletteFilePath, "PAL", save,
                            save ? "Save Color Palette" : "Load Color Palette", PaletteFilters,
                            &PaletteFilterIndex);
    if (answer != 1)
        return answer;
    const int result = save ? WritePaletteFile(name, palette, (int)PaletteFilterIndex)
                            : ReadPaletteFile(name, palette);
    if (result != 0)
        SaveLastError(ERR_SYSTEM);
    QUEUESTRUCT *q = tlsQueue;
    if (q && (q->flags & QUEUE_RECORDING))
        RecordQueueCommand(owner, q, nullptr, IDM_PALETTE_RELOAD, 3);
    if (result == 0)
        return 1;
    // Out of memory for the "COL" form has been reported already; a read
    // out of memory for its copy of the palette is reported as that.
    if (result != ERR_REPORTED)
        ReportError(!save && result == ERR_NOMEMORY ? ERR_NOMEMORY : ERR_SYSTEM, name);
    return 2;
}
