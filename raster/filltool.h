// The fill tool's record and command, as far as other subsystems reach them.
#ifndef PELLORA_RASTER_FILLTOOL_H
#define PELLORA_RASTER_FILLTOOL_H

#include "win32.h"
#include "imagestore/records.h"

// The fill tool's per-window record; the image store reclaims the blocks
// of its mask image like any other image's.
struct FILLTOOLSTRUCT {
    LONG mode;
    LONG left, bottom, right, top;
    LONG width, height;
    BYTE seed[8];
    LONG transparency;
    DWORD flags;
    LONG bytesPerPixel;
    LONG channelValues;
    DWORD mergeFlags;
    LONG changedMinX, changedMinY, changedMaxX, changedMaxY;
    VIMAGESTRUCT mask;
    VIMAGESTRUCT *maskImage;  // &mask
    BYTE *imageRow;
    BYTE *maskRow;
    BYTE *fillRow;
};

int FillToolCommand(HWND hwnd, int operation);

#endif
