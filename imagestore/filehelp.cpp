// File helpers: the free-space check and preallocation before a file
// grows.
#include "imagestore/imagestore.h"
#include "shell/shell.h"

#include <string.h>

BOOL PreallocateFiles = FALSE;

// -12 when the drive of path has fewer free bytes than byteCount rounded
// up to whole clusters. The product is taken in 64 bits: large drives
// must not wrap to "full".
int CheckFreeDiskSpace(const char *path, DWORD byteCount)
{
    char folder[MAX_PATH];
    strncpy(folder, path, sizeof folder - 1);
    folder[sizeof folder - 1] = 0;
    char *slash = strrchr(folder, '\\');
    char *other = strrchr(folder, '/');
    if (other > slash)
        slash = other;
    if (slash)
        slash[1] = 0;
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (!GetDiskFreeSpace(slash ? folder : NULL, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return ERR_OK;
    ULONGLONG cluster = (ULONGLONG)sectorsPerCluster * bytesPerSector;
    if (cluster == 0)
        return ERR_OK;
    ULONGLONG needed = (byteCount + cluster - 1) / cluster * cluster;
    return (ULONGLONG)freeClusters * cluster < needed ? ERR_DISKFULL : ERR_OK;
}

int PreallocateFile(const char *path, HANDLE file, DWORD byteCount)
{
    if (!PreallocateFiles)
        return CheckFreeDiskSpace(path, byteCount);
    DWORD position = SetFilePointer(file, 0, NULL, FILE_CURRENT);
    if (position == INVALID_SET_FILE_POINTER)
        return SaveLastError(ERR_SYSTEM);
    BYTE zero = 0;
    DWORD written = 0;
    if (byteCount == 0)
        return ERR_OK;
    if (SetFilePointer(file, (LONG)(position + byteCount - 1), NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !WriteFile(file, &zero, 1, &written, NULL) || written != 1 ||
        SetFilePointer(file, (LONG)position, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(file))
        return SaveLastError(ERR_SYSTEM);
    return ERR_OK;
}
