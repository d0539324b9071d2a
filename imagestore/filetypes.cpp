// The file-type table, its lookups, the capability check and the filter
// string of the file dialogs.
#include "imagestore/filetypes.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

#include <string.h>

#ifndef MB_ICONEXCLAMATION
#define MB_ICONEXCLAMATION 0x00000030L
#endif

// The extensions pointer is not null, so the lookups walk past these slots. All twenty share one
// type code, so a lookup by code answers the first, row 6.
#define PLUGIN_ROW {"", FILETYPE_PLUGIN, 0, 0, 0, 0, 0, nullptr, "", FTCAP_PLUGIN}

// A row's index is not its type code: BMP is row 0 with code 3. Lookups answer the first matching
// row, so the order decides between several matches.
FILETYPESTRUCT FileTypeTable[] = {
    {"BMP", FILETYPE_BMP, 24, 1, 0, 0, 0, nullptr, "Windows Bitmap (*.BMP)", FTCAP_LIBRARY},
    {"GIF", FILETYPE_GIF, 8, 1, 0, 0, 0, nullptr, "CompuServe (*.GIF)", FTCAP_LIBRARY},
    {"JPG", FILETYPE_JPG, 24, 1, 0, 50, 0, nullptr, "JPEG (*.JPG)", FTCAP_LIBRARY},
    {"PCX", FILETYPE_PCX, 24, 1, 0, 0, 0, nullptr, "ZSoft (*.PCX)", FTCAP_LIBRARY},
    {"TGA;*.BPX;*.MSK;*.PIX;*.VST", FILETYPE_TGA, 32, 1, 0, 0, 0, nullptr, "Targa (*.TGA)",
     FTCAP_TGAROW | FTCAP_DRIVER | FTCAP_ALPHAMASK},
    {"TIF", FILETYPE_TIF, 24, 1, 0, 0, 0, nullptr, "Tiff (*.TIF)", FTCAP_DRIVER | FTCAP_ALPHAMASK | FTCAP_CMYK},
    PLUGIN_ROW, PLUGIN_ROW, PLUGIN_ROW, PLUGIN_ROW, PLUGIN_ROW,
    PLUGIN_ROW, PLUGIN_ROW, PLUGIN_ROW, PLUGIN_ROW, PLUGIN_ROW,
    PLUGIN_ROW, PLUGIN_ROW, PLUGIN_ROW, PLUGIN_ROW, PLUGIN_ROW,
    PLUGIN_ROW, PLUGIN_ROW, PLUGIN_ROW, PLUGIN_ROW, PLUGIN_ROW,
    {nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0},
};

const int FileTypeCount = 6;

// The argument matches a pattern when it is a case-insensitive prefix of
// it; patterns are the start of the list and the text after each ".".
int FindFileTypeByExtension(const char *extension)
{
    while (*extension == '.')
        extension++;
    // A length of 0 makes strnicmp report a match at once, so an empty extension answers row 0.
    size_t length = strlen(extension);
    for (int row = 0; FileTypeTable[row].extensions; row++) {
        for (const char *pattern = FileTypeTable[row].extensions; pattern; pattern = strchr(pattern, '.')) {
            // Without this step strchr would find the same dot for ever. "msk" is tried against
            // "TGA;...", "BPX;..." and "MSK;...", and answers row 4; "tiff" is longer than "TIF"
            // and fails.
            if (*pattern == '.')
                pattern++;
            if (strnicmp(pattern, extension, length) == 0)
                return row;
        }
    }
    return -1;
}

int FindFileTypeByCode(LONG typeCode)
{
    for (int row = 0; FileTypeTable[row].extensions; row++)
        if (FileTypeTable[row].typeCode == typeCode)
            return row;
    return -1;
}

int FindFileTypeByName(const char *label)
{
    for (int row = 0; FileTypeTable[row].extensions; row++)
        if (stricmp(FileTypeTable[row].label, label) == 0)
            return row;
    return -1;
}

// The extension is what follows the last "." of the file name part.
const char *PathExtensionOf(const char *path)
{
    const char *name = path;
    // The colon covers names such as "C:picture". A dot in a folder does not count:
    // "old.dir\picture" gives the empty text at the path's end.
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    const char *dot = strrchr(name, '.');
    return dot ? dot + 1 : name + strlen(name);
}

LONG GetFileTypeFromName(const char *path)
{
    int row = FindFileTypeByExtension(PathExtensionOf(path));
    return row < 0 ? FILETYPE_TGA : FileTypeTable[row].typeCode;
}

static void ShowUnsupportedType(int row)
{
    MessageBoxF(NULL, NULL, MB_ICONEXCLAMATION, "This File Type:\n%s\nIs Not Supported For This Operation.",
                FileTypeTable[row].label);
}

LONG GetFileTypeForOperation(const char *path, int row, DWORD mask)
{
    // Row -1 takes the type from the path; otherwise row must be a valid table index and the path
    // is unused.
    LONG code = row == -1 ? GetFileTypeFromName(path) : FileTypeTable[row].typeCode;
    int found = FindFileTypeByCode(code);
    if (found >= 0 && (FileTypeTable[found].capability & mask) == 0) {
        ShowUnsupportedType(found);
        return -1;
    }
    return code;
}

int CheckFileTypeOperation(LONG typeCode, DWORD mask)
{
    // An unknown type or a code without a row is refused without a box, since there is no row
    // whose label could be shown.
    if (typeCode == FILETYPE_UNKNOWN)
        return 0;
    int row = FindFileTypeByCode(typeCode);
    if (row < 0)
        return 0;
    if (FileTypeTable[row].capability & mask)
        return 1;
    ShowUnsupportedType(row);
    return 0;
}

static bool OffersRow(const FILETYPESTRUCT *type, DWORD excludeMask, DWORD includeMask)
{
    // An excluded bit outweighs the included ones, and an include mask of 0 offers no row.
    return !(type->capability & (FTCAP_HIDDEN | excludeMask)) && (type->capability & includeMask);
}

static char *AppendText(char *out, const char *text)
{
    size_t length = strlen(text);
    // The ending zero is not copied: callers rely on the zero-filled block for it and add 1 to
    // step over it.
    memcpy(out, text, length);
    return out + length;
}

static int PatternCount(const char *extensions)
{
    int count = 1;
    for (const char *p = extensions; *p; p++)
        count += *p == ';';
    return count;
}

// Entries of "label\0*.list\0", then "All Images" with the patterns of
// every listed row (at most 39 patterns and 260 characters), then "All
// Files (*.*)", ending with an empty text. The caller frees the block.
char *BuildFileFilter(const FILETYPESTRUCT *table, int *count, int *rows, DWORD excludeMask, DWORD includeMask)
{
    const char allImages[] = "All Images", allFiles[] = "All Files (*.*)";
    size_t size = 0;
    // A row's extensions go in twice. The 3 is "*." and the closing zero in its own entry, then
    // "*." and a separator or the closing zero in the combined one. TIF takes 12 + 1 + 2 * 6 = 25
    // bytes.
    for (int i = 0; i < *count; i++)
        if (OffersRow(&table[i], excludeMask, includeMask))
            size += strlen(table[i].label) + 1 + 2 * (strlen(table[i].extensions) + 3);
    size += strlen(allImages) + 1 + strlen(allFiles) + 1 + 5;
    char *filter = (char *)MemCalloc(size, 1);
    if (!filter)
        return nullptr;

    char *out = filter;
    // rows maps an entry's position to its table row: with only TGA and TIF offered it gets 4 and
    // 5, and count becomes 2.
    int entries = 0;
    for (int i = 0; i < *count; i++) {
        if (!OffersRow(&table[i], excludeMask, includeMask))
            continue;
        out = AppendText(out, table[i].label) + 1;
        out = AppendText(AppendText(out, "*."), table[i].extensions) + 1;
        if (rows)
            rows[entries++] = i;
    }
    out = AppendText(out, allImages) + 1;
    int patterns = 0;
    size_t characters = 0;
    bool first = true;
    for (int i = 0; i < *count; i++) {
        if (!OffersRow(&table[i], excludeMask, includeMask))
            continue;
        patterns += PatternCount(table[i].extensions);
        characters += strlen(table[i].extensions) + 3;
        // Tested before writing, so the row that breaks a limit and those after it are left out
        // here but keep their own entries. All six formats make 10 patterns and 60 characters.
        if (patterns > 39 || characters > 260)
            break;
        if (!first)
            *out++ = ';';
        first = false;
        out = AppendText(AppendText(out, "*."), table[i].extensions);
    }
    out++;
    out = AppendText(out, allFiles) + 1;
    out = AppendText(out, "*.*") + 1;
    *count = rows ? entries : 0;
    return filter;
}
