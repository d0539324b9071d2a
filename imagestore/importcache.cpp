// The images of bitmap objects, as far as the reclaim of block memory
// sees them, and which reader a file opens through. The table is empty
// until import images are made.
#include "imagestore/imagestore.h"
#include "imagestore/filetypes.h"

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
