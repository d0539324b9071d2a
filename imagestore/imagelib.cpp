// Access to the image-format library for the formats without a driver of
// the program's own. Until the library's reader is wired in, no file is
// described through it and no page is selected.
#include "imagestore/imagestore.h"

// Non-zero when the file should be read through the library at that page.
int SelectImagePage(const char *path, IMAGEWINSTRUCT *img, int page)
{
    (void)path;
    (void)img;
    (void)page;
    return 0;
}

int GetLibraryImageInfo(const char *path, IMAGEINFOSTRUCT *info)
{
    (void)path;
    (void)info;
    return -1;
}

// The library's mutex is made with its first use.
void CloseImageLibraryMutex(void) {}
