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
// The fill and tone-mask tools' canvas input; 0 when it took the message.
LRESULT FillToolProc(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
// 1 when the record has a fill-tool record and its fill overlay is on.
int IsFillMaskActive(IMAGEWINSTRUCT *record);
// Sets the last byte of each span pixel to 255 where the fill mask of the
// image row is set and to 0 elsewhere.
int GetFillMaskRowAlpha(HWND canvas, BYTE *pixels, int x0, int x1, int y);

#endif
