// The images of bitmap objects, as far as the reclaim of block memory
// sees them. The table is empty until import images are made.

#include "imagestore/imagestore.h"

static LONG NextImportHandle;

static bool FileOpens(const char *path)
{
    FILE *f = CrtFopen(path, "rb");
    if (!f)
        return false;
    fclose(f);
    return true;
}

// Least form until the cache reads images: only checks that the file can
// be opened, and hands out handles that hold nothing (size 0 x 0).
int LoadImportImage(IMAGEWINSTRUCT *image, const char *path, int zero, int *width, int *height,
                    LONG *option1, LONG *option2)
{
    (void)image;
    (void)zero;
    (void)option1;
    (void)option2;
    if (!FileOpens(path))
        return 0;
    *width = *height = 0;
    return (int)InterlockedIncrement(&NextImportHandle);
}

// Least form until the cache reads images: only checks that the file can
// be opened, and gives no record.
int OpenImportImage(IMAGEWINSTRUCT *image, IMAGEWINSTRUCT **record, const char *path, int zero,
                    LONG option1, LONG option2)
{
    (void)image;
    (void)zero;
    (void)option1;
    (void)option2;
    *record = nullptr;
    return FileOpens(path) ? 1 : 0;
}

// Least form until the cache reads images: no record is ever opened.
void CloseImportImageFile(IMAGEWINSTRUCT *record)
{
    (void)record;
}

// Least form until the cache reads images: the handles hold nothing.
void ReleaseImportImage(INT handle)
{
    (void)handle;
}

LONG FindImportLRUBlock(VIMAGESTRUCT **vi, DWORD *lowest)
{
    (void)lowest;
    *vi = NULL;
    return -1;
}

void ClearImportImageStamps(void)
{
}
