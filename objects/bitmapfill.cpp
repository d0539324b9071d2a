// The bitmap-fill table. Images are read (which may wait for the image
// library or ask the user about a missing file) before ImageLock is taken;
// only the table itself changes under the lock.
#include <string.h>

#include "objects/bitmapfill.h"

#include "imagestore/imagestore.h"
#include "shell/shell.h"

BITMAPFILLSTRUCT *BitmapFills;
int BitmapFillCount;

// What reading the image gave: with load, a cache handle and its size;
// without, only the size.
struct BitmapRead {
    INT handle, width, height, option1, option2;
};

static int ReadBitmap(const char *path, IMAGEWINSTRUCT *image, int load, INT option1, INT option2,
                      BitmapRead *out)
{
    out->handle = 0;
    out->width = out->height = 0;
    out->option1 = option1;
    out->option2 = option2;
    if (load) {
        LONG o1 = option1, o2 = option2;
        int w = 0, h = 0;
        const int handle = LoadImportImage(image, path, 0, &w, &h, &o1, &o2);
        if (handle < 1)
            return handle - 1;
        *out = {handle, w, h, (INT)o1, (INT)o2};
        return 0;
    }
    IMAGEWINSTRUCT *probe = nullptr;
    if (OpenImportImage(image, &probe, path, 0, option1, option2) < 1)
        return -1;
    if (probe) {
        out->width = (INT)probe->width;
        out->height = (INT)probe->height;
        CloseImportImageFile(probe);
    }
    return 0;
}

static void StoreEntry(BITMAPFILLSTRUCT *entry, const char *path, const BitmapRead &read,
                       DWORD temporary)
{
    entry->temporary = temporary;
    entry->handle = read.handle;
    entry->width = read.width;
    entry->height = read.height;
    entry->option1 = read.option1;
    entry->option2 = read.option2;
    if (path != entry->path) {
        strncpy(entry->path, path, MAX_PATH - 1);
        entry->path[MAX_PATH - 1] = 0;
    }
}

static int FindBitmapFill(const char *path)
{
    for (int i = 0; i < BitmapFillCount; i++)
        if (strcmp(BitmapFills[i].path, path) == 0)
            return i;
    return -1;
}

// A table one entry larger with the new entry at its end; -1 when it
// cannot be allocated (the table stays as it was). Under ImageLock.
static int AppendEntry(const char *path, const BitmapRead &read, DWORD temporary)
{
    BITMAPFILLSTRUCT *table =
        (BITMAPFILLSTRUCT *)MemCalloc((size_t)BitmapFillCount + 1, sizeof(BITMAPFILLSTRUCT));
    if (!table)
        return -1;
    if (BitmapFillCount)
        memcpy(table, BitmapFills, (size_t)BitmapFillCount * sizeof(BITMAPFILLSTRUCT));
    StoreEntry(&table[BitmapFillCount], path, read, temporary);
    MemFree(BitmapFills);
    BitmapFills = table;
    return BitmapFillCount++;
}

int AddBitmapFill(const char *path, IMAGEWINSTRUCT *image, int reload, int load, INT option1,
                  INT option2, DWORD temporary)
{
    if (!path || !path[0])
        return -1;
    EnterCriticalSection(&ImageLock);
    int index = FindBitmapFill(path);
    LeaveCriticalSection(&ImageLock);
    if (index >= 0 && !reload)
        return index;

    BitmapRead read;
    const int result = ReadBitmap(path, image, reload ? 1 : load, option1, option2, &read);
    if (result < 0)
        return result;

    EnterCriticalSection(&ImageLock);
    index = FindBitmapFill(path);
    INT released = 0;
    if (index >= 0 && reload) {
        released = BitmapFills[index].handle;
        StoreEntry(&BitmapFills[index], path, read, temporary);
    } else if (index < 0) {
        index = AppendEntry(path, read, temporary);
    } else {
        released = read.handle;  // another thread added it meanwhile: keep theirs
    }
    LeaveCriticalSection(&ImageLock);
    if (released > 0)
        ReleaseImportImage(released);
    return index;
}

int GetBitmapFill(int index, BITMAPFILLSTRUCT *entry)
{
    int ok = 0;
    EnterCriticalSection(&ImageLock);
    if (index >= 0 && index < BitmapFillCount) {
        *entry = BitmapFills[index];
        ok = 1;
    }
    LeaveCriticalSection(&ImageLock);
    return ok;
}

