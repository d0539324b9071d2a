// Palette files, the display calibration and the densitometer as start-up
// and exit reach them.
#include "raster/raster.h"
#include "shell/shell.h"
#include "shell/services.h"
#include "imagestore/tga.h"

#include <string.h>

// A palette file is a TGA file that holds only a 256-entry colour map of
// blue, green, red entries. The palette is replaced only when the whole
// map was read, so a short file leaves it as it was.
int ReadPaletteFile(const char *path, COLORSTRUCT *palette)
{
    HANDLE f = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return -1;
    BYTE header[18];
    DWORD got = 0;
    if (!ReadFile(f, header, sizeof header, &got, NULL) || got != sizeof header) {
        CloseHandle(f);
        return -2;
    }
    DWORD skip = header[0];
    int entryBits = header[7];
    int entryBytes = entryBits == 32 ? 4 : 3;
    BYTE table[256 * sizeof(COLORSTRUCT)];
    BYTE entries[256 * 4];
    SetFilePointer(f, (LONG)(sizeof header + skip), NULL, FILE_BEGIN);
    bool ok = ReadFile(f, entries, (DWORD)(256 * entryBytes), &got, NULL) && got == (DWORD)(256 * entryBytes);
    CloseHandle(f);
    if (!ok)
        return -2;
    for (int k = 0; k < 256; k++)
        memcpy(table + 3 * k, entries + entryBytes * k, 3);
    RGBTableToColorRecords(table);
    memcpy(palette, table, sizeof table);
    return 0;
}

void InitDisplayCalibration(int) {}
int DensitometerShow(void) { return 1; }
void DensitometerDestroy(void) {}
