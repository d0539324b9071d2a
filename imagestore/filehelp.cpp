// File helpers: the free-space check and preallocation before a file
// grows, the file wrappers, safe saves, row reversal, the Esc test and
// file information for the dialogs.
#include "imagestore/imagestore.h"
#include "imagestore/filetypes.h"
#include "imagestore/tga.h"
#include "imagestore/tiff.h"
#include "shell/shell.h"

#include <stdio.h>
#include <string.h>

// Wraps the Win32 file calls for the image drivers and builds small services on top of them.
// FileOpen and its companions pass on handles, positions and byte counts, while the helpers above
// them turn failures into result codes through SaveLastError. Opening an image source records in
// the image whether it is read-only, and reopening relies on that record. ReadImageFileInfo picks
// the reader that fills in a file's information by type code. The global settings here steer some
// of these steps; this one chooses between testing for space by writing and merely asking for the
// free space.
BOOL PreallocateFiles = FALSE;

// -12 when the drive of path has fewer free bytes than byteCount rounded
// up to whole clusters. The product is taken in 64 bits: large drives
// must not wrap to "full".
int CheckFreeDiskSpace(const char *path, DWORD byteCount)
{
    // Cuts the path after its last separator, so "C:\a\b.tga" asks about "C:\a\". A bare file name
    // has no separator and asks about the current drive.
    char folder[MAX_PATH];
    strncpy(folder, path, sizeof folder - 1);
    folder[sizeof folder - 1] = 0;
    char *slash = strrchr(folder, '\\');
    char *other = strrchr(folder, '/');
    // Paths may mix both kinds of separator; the later one ends the folder.
    if (other > slash)
        slash = other;
    if (slash)
        slash[1] = 0;
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    // A drive that cannot be queried counts as having room, so the check never blocks a save
    // merely because it got no answer.
    if (!GetDiskFreeSpace(slash ? folder : NULL, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return ERR_OK;
    ULONGLONG cluster = (ULONGLONG)sectorsPerCluster * bytesPerSector;
    if (cluster == 0)
        return ERR_OK;
    // Rounds up to whole clusters: with clusters of 4096 bytes, 5000 bytes need 8192.
    ULONGLONG needed = (byteCount + cluster - 1) / cluster * cluster;
    return (ULONGLONG)freeClusters * cluster < needed ? ERR_DISKFULL : ERR_OK;
}

// With PreallocateFiles off this only compares free space. With it on, one byte written at the far
// end makes the system extend the file, which fails if there is no room. The pointer then returns
// and the file is ended there: from position 18 with 1000 bytes, the byte goes to 1017 and the
// file ends at 18 again. Whatever lay beyond the starting position is lost.
int PreallocateFile(const char *path, HANDLE file, DWORD byteCount)
{
    if (!PreallocateFiles)
        return CheckFreeDiskSpace(path, byteCount);
    DWORD position = SetFilePointer(file, 0, NULL, FILE_CURRENT);
    if (position == INVALID_SET_FILE_POINTER)
        return SaveLastError(ERR_SYSTEM);
    BYTE zero = 0;
    DWORD written = 0;
    // Zero bytes would put the probe one byte before the current position.
    if (byteCount == 0)
        return ERR_OK;
    if (SetFilePointer(file, (LONG)(position + byteCount - 1), NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !WriteFile(file, &zero, 1, &written, NULL) || written != 1 ||
        SetFilePointer(file, (LONG)position, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(file))
        return SaveLastError(ERR_SYSTEM);
    return ERR_OK;
}

// ---- Settings the file drivers read ----

DWORD DefaultResolutionX = 300, DefaultResolutionY = 300;
WORD TgaPixelAspect = 100;
BOOL TifSquarePixels = TRUE;

// ---- File wrappers ----

HANDLE FileOpen(const char *path, DWORD mode, DWORD share)
{
    // Later tests override earlier ones; mode 0 is a plain read of an existing file.
    DWORD access = GENERIC_READ;
    if (mode & FOPEN_WRITE)
        access = GENERIC_WRITE;
    if (mode & FOPEN_READWRITE)
        access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    // FOPEN_CREATE wins over FOPEN_TRUNCATE. Truncation also needs FOPEN_WRITE, as Windows refuses
    // TRUNCATE_EXISTING without write access; without it the file is opened with its contents
    // kept.
    if (mode & FOPEN_CREATE)
        disposition = CREATE_ALWAYS;
    else if ((mode & FOPEN_TRUNCATE) && (mode & FOPEN_WRITE))
        disposition = TRUNCATE_EXISTING;
    DWORD shareMode = ((share & FSHARE_READ) ? FILE_SHARE_READ : 0) | ((share & FSHARE_WRITE) ? FILE_SHARE_WRITE : 0);
    DWORD attributes = FILE_FLAG_SEQUENTIAL_SCAN;
    if (access != GENERIC_READ && FileWriteThrough)
        attributes |= FILE_FLAG_WRITE_THROUGH;
    return CreateFile(path, access, shareMode, NULL, disposition, attributes, NULL);
}

// Takes the Win32 access, disposition and share values themselves, not the FOPEN and FSHARE flags.
// Files open for writing are written through here whatever FileWriteThrough says.
HANDLE FileCreate(const char *path, DWORD access, DWORD disposition, DWORD share)
{
    DWORD attributes = FILE_FLAG_SEQUENTIAL_SCAN;
    if (access & GENERIC_WRITE)
        attributes |= FILE_FLAG_WRITE_THROUGH;
    return CreateFile(path, access, share, NULL, disposition, attributes, NULL);
}

// Accepts both NULL and the handle of a failed open, so cleanup code can call it without testing.
void FileClose(HANDLE file)
{
    if (file != INVALID_HANDLE_VALUE && file != NULL)
        CloseHandle(file);
}

// Failure shows only as 0, so callers compare the result with count, which catches short writes
// too.
DWORD FileWrite(HANDLE file, const void *buffer, DWORD count)
{
    DWORD written = 0;
    if (!WriteFile(file, buffer, count, &written, NULL))
        return 0;
    return written;
}

// Gives 0 at the end of the file as well as on failure, and a short count when fewer bytes remain.
DWORD FileRead(HANDLE file, void *buffer, DWORD count)
{
    DWORD read = 0;
    if (!ReadFile(file, buffer, count, &read, NULL))
        return 0;
    return read;
}

// Origins 0, 1 and 2 mean start, current position and end, as in fseek; other values count as the
// start. Answers the new position, or INVALID_SET_FILE_POINTER on failure.
DWORD FileSeek(HANDLE file, LONG offset, int origin)
{
    static const DWORD methods[3] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    return SetFilePointer(file, offset, NULL, methods[origin >= 0 && origin <= 2 ? origin : 0]);
}

DWORD FileTell(HANDLE file)
{
    return SetFilePointer(file, 0, NULL, FILE_CURRENT);
}

// ---- Shared by the program's own drivers ----

// Read and write unless readOnly; a file that cannot be written is
// opened for reading and the image marked read-only, never written back.
HANDLE OpenImageSource(IMAGEWINSTRUCT *img, const char *path, bool readOnly)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!readOnly)
        file = FileOpen(path, FOPEN_READWRITE, FSHARE_READ);
    if (file == INVALID_HANDLE_VALUE) {
        file = FileOpen(path, 0, FSHARE_READ);
        // Set before the result is known: if this open fails too, the image is already marked and
        // the caller gets INVALID_HANDLE_VALUE.
        img->formatFlags |= FMT_READONLY | FMT_NOWRITEBACK;
    }
    return file;
}

// Follows the flag left by the first open, so a file that could not be written then is not tried
// for writing again. A failing read-write open is not repeated as read-only here.
HANDLE ReopenImageSource(IMAGEWINSTRUCT *img)
{
    return (img->formatFlags & FMT_READONLY) ? FileOpen(img->sourcePath, 0, FSHARE_READ)
                                            : FileOpen(img->sourcePath, FOPEN_READWRITE, FSHARE_READ);
}

// Leaves the file pointer just after the written bytes. A short write is an error.
int WriteFileAt(HANDLE file, DWORD position, const BYTE *bytes, DWORD count)
{
    if (FileSeek(file, (LONG)position, 0) == INVALID_SET_FILE_POINTER || FileWrite(file, bytes, count) != count)
        return SaveLastError(ERR_SYSTEM);
    return ERR_OK;
}

// Looks only at the file's attribute; when that cannot be read, info stays unchanged.
void AddReadOnlyFlag(const char *path, IMAGEINFOSTRUCT *info)
{
    DWORD attributes = GetFileAttributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        info->formatFlags |= FMT_READONLY | FMT_NOWRITEBACK;
}

// ---- Rows, keys and file information ----

void CopyRowsReversed(void *destination, const void *source, DWORD count, DWORD itemSize)
{
    // Reverses the order of the items, not the bytes within them: of three items, the first lands
    // third. Source and destination must be the same buffer or not overlap at all, since only an
    // exact match takes the swapping path.
    BYTE *to = (BYTE *)destination;
    const BYTE *from = (const BYTE *)source;
    if (to != from) {
        for (DWORD i = 0; i < count; i++)
            memcpy(to + (count - 1 - i) * itemSize, from + i * itemSize, itemSize);
        return;
    }
    BYTE swap[64];
    // Swaps from both ends inward; with an odd count the middle item stays. Items larger than the
    // swap buffer go in pieces, 150 bytes as 64, 64 and 22.
    for (DWORD i = 0; i < count / 2; i++) {
        BYTE *a = to + i * itemSize, *b = to + (count - 1 - i) * itemSize;
        for (DWORD done = 0; done < itemSize; done += sizeof swap) {
            DWORD n = itemSize - done < sizeof swap ? itemSize - done : (DWORD)sizeof swap;
            memcpy(swap, a + done, n);
            memcpy(a + done, b + done, n);
            memcpy(b + done, swap, n);
        }
    }
}

// Size, and the last-write time in local time as "month/day/year
// (hour:minute:second)".
void GetFileDateSize(HANDLE file, char *dateText, DWORD *size)
{
    if (size)
        *size = GetFileSize(file, NULL);
    if (!dateText)
        return;
    FILETIME written, local;
    SYSTEMTIME time;
    // The text stays empty if any of the time calls fails.
    dateText[0] = 0;
    if (GetFileTime(file, NULL, NULL, &written) && FileTimeToLocalFileTime(&written, &local) &&
        FileTimeToSystemTime(&local, &time))
    {
        char text[80];
        snprintf(text, sizeof text, "%d/%d/%d (%d:%d:%d)", time.wMonth, time.wDay, time.wYear, time.wHour,
                 time.wMinute, time.wSecond);
        // Writes at most 31 characters and a terminator, so dateText needs room for 32 bytes.
        size_t length = strlen(text) < 31 ? strlen(text) : 31;
        memcpy(dateText, text, length);
        dateText[length] = 0;
    }
}

// Only paths that begin with a drive letter can answer true; relative and network paths give
// false. Testing the first character keeps the second test inside an empty string.
static bool OnRemovableDrive(const char *path)
{
    if (!path[0] || path[1] != ':')
        return false;
    char root[4] = {path[0], ':', '\\', 0};
    return GetDriveType(root) == DRIVE_REMOVABLE;
}

// A typeCode of -1 means the type is found from the extension. A type missing from the table
// answers -1 before info is touched.
int ReadImageFileInfo(const char *path, LONG typeCode, IMAGEINFOSTRUCT *info)
{
    int row = typeCode != -1 ? FindFileTypeByCode(typeCode) : FindFileTypeByExtension(PathExtensionOf(path));
    if (row < 0 || row >= FileTypeCount)
        return -1;
    LONG code = FileTypeTable[row].typeCode;
    info->typeCode = code;
    // If the wanted TIFF page cannot be selected, the library reader takes over. info->typeCode
    // was stored beforehand and still says TIFF.
    if (code == FILETYPE_TIF && info->page >= 1 && SelectImagePage(path, NULL, 0) != 0)
        code = FILETYPE_UNKNOWN;
    int result;
    if (code == FILETYPE_TGA)
        result = GetTgaFileInfo(path, info);
    else if (code == FILETYPE_TIF)
        result = GetTifFileInfo(path, info);
    else if (code == FILETYPE_UNKNOWN || code < FILETYPE_PLUGIN)
        result = GetLibraryImageInfo(path, info);
    else
        result = -1;
    // Added whatever the result, so the flag can be set even when reading the information failed.
    if (OnRemovableDrive(path))
        info->formatFlags |= FMT_NOREREAD;
    return result;
}
