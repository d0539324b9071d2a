// The file-type table: one row per image file type the dialogs offer, the
// type codes, the capability bits and the lookups on them.
#ifndef PELLORA_IMAGESTORE_FILETYPES_H
#define PELLORA_IMAGESTORE_FILETYPES_H

#include "win32.h"

// One row of FileTypeTable; the same ten fields are a save's options.
struct FILETYPESTRUCT {
    const char *extensions;  // "TGA;*.BPX;*.MSK;*.PIX;*.VST": first without a dot
    LONG typeCode;           // FILETYPE_*
    DWORD bitsPerPixel;      // default when saving: 8, 16, 24, 32 or 40
    DWORD color;             // 0 grey, 1 colour, 2 CMYK
    DWORD compression;       // bit 0 compress, bit 1 LZW
    DWORD quality;           // JPEG quality 1..100, 0 where the format has none
    DWORD dither;            // 0 fixed, 1 diffusion
    void *plugin;            // plug-in record; always null
    const char *label;       // shown in the file dialogs' type list
    DWORD capability;        // FTCAP_*
};
typedef FILETYPESTRUCT SAVEOPTSTRUCT;

// Type codes: the row's code, the TYPE= value, the FileDriverTable slot.
enum {
    FILETYPE_UNKNOWN = -1,
    FILETYPE_TGA = 0,
    FILETYPE_TIF = 1,
    FILETYPE_PCX = 2,
    FILETYPE_BMP = 3,
    FILETYPE_JPG = 4,
    FILETYPE_GIF = 5,
    FILETYPE_PHOTOCD = 28,  // read only through the image-format library
    FILETYPE_PLUGIN = 100,  // 100..119: plug-in slots
};

// Capability bits of a row.
enum {
    FTCAP_LIBRARY = 0x001,   // read and written through the image-format library
    FTCAP_PLUGIN = 0x010,
    FTCAP_TGAROW = 0x020,    // no operation tests it
    FTCAP_DRIVER = 0x040,    // a driver of the program's own in FileDriverTable
    FTCAP_ALPHAMASK = 0x080,
    FTCAP_CMYK = 0x100,
    FTCAP_HIDDEN = 0x200,
};

// Operation masks the callers check a type against.
enum {
    FTOP_IMAGE = 81,      // open and export images
    FTOP_CLIPBOARD = 64,  // files of the program's clipboard
    FTOP_ALPHAMASK = 128,
    FTOP_BITMAP = 65,     // images read as bitmaps
};

// 26 rows and a closing row whose extension pointer is null. The save
// option fields double as each type's remembered options: written and
// copied out only under ToolStateLock.
extern FILETYPESTRUCT FileTypeTable[];
extern const int FileTypeCount;  // rows the file dialogs offer

int FindFileTypeByExtension(const char *extension);
int FindFileTypeByCode(LONG typeCode);
int FindFileTypeByName(const char *label);
const char *PathExtensionOf(const char *path);  // after the name's last ".", or ""
LONG GetFileTypeFromName(const char *path);
LONG GetFileTypeForOperation(const char *path, int row, DWORD mask);
int CheckFileTypeOperation(LONG typeCode, DWORD mask);
char *BuildFileFilter(const FILETYPESTRUCT *table, int *count, int *rows, DWORD excludeMask, DWORD includeMask);

#endif
