// The images of bitmap objects, as far as the reclaim of block memory
// sees them, and which reader a file opens through. The table is empty
// until import images are made.

#include "imagestore/imagestore.h"
#include "imagestore/filetypes.h"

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

// 0: the program's own driver reads the file; 1: the image-format library;
// 1025: the library, for a file of several pages. TIFF files below 8 bits
// per pixel or with a colour map go to the library, which reads them.
int UseImageLibrary(const char *path, LONG typeCode, int pageFlag)
{
    int row = FindFileTypeByCode(typeCode);
    if (row < 0)
        return 0;
    int answer = (FileTypeTable[row].capability & FTCAP_LIBRARY) ? 1 : 0;
    if (typeCode == FILETYPE_TIF) {
        IMAGEINFOSTRUCT info = {};
        if (ReadImageFileInfo(path, typeCode, &info) == 0)
            answer = info.bitsPerPixel < 8 || (info.formatFlags & FMT_COLORMAPPED) ? 1 : 0;
    }
    if (pageFlag && typeCode != FILETYPE_PHOTOCD && SelectImagePage(path, NULL, 0) != 0)
        answer = 1025;
    return answer;
}
