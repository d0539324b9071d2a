// What the view cache's modules share inside display/: the cache records
// of viewcache.cpp, the row output of viewrow.cpp and the paint.
#ifndef PELLORA_DISPLAY_VIEWCACHE_H
#define PELLORA_DISPLAY_VIEWCACHE_H

#include "display/display.h"

// Displays of 8 bits or less show cube-palette indices.
inline bool IsPaletteDisplay(void)
{
    return DisplayInfo && DisplayInfo->bitsPerPixel <= 8;
}

// The cache when it is a full one with pixels, else null. Under ImageLock.
VIEWCACHESTRUCT *FullViewCache(IMAGEWINSTRUCT *img);

// The DC to draw a record's rows with: the given one, the record's paint
// DC, or the canvas's own (then *owned is set). ReleaseOutputDC selects the
// previous palette back when selected is set and gives an owned DC back.
HDC GetOutputDC(IMAGEWINSTRUCT *img, HDC dc, bool *owned);
void ReleaseOutputDC(IMAGEWINSTRUCT *img, HDC dc, bool owned, bool selected);

// The shared DIB-section header block filled for rows of width x height
// (bottom-up) at bits per pixel; its colour table holds the indices 0..255
// for DIB_PAL_COLORS. Under ImageLock.
BITMAPINFO *RowHeader(LONG width, LONG height, WORD bits);

#endif
