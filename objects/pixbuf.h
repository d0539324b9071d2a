// Pixel buffers: a plain block of pixels in memory that is not an image (the
// renderer's preview rows while the grid is drawn under the objects, the
// style dialogs' small previews, the palette and calibration pictures), and
// the primitives that draw into it. No primitive clips: callers keep their
// coordinates inside the buffer.
#ifndef PELLORA_OBJECTS_PIXBUF_H
#define PELLORA_OBJECTS_PIXBUF_H

#include "win32.h"

// Raster operations of BufPutPixel; any other value copies.
#define BUFROP_AND 1
#define BUFROP_OR 2
#define BUFROP_XOR 3
#define BUFROP_COPY 0

typedef struct tagPIXBUFSTRUCT {
    INT width;          // pixels per row
    INT height;         // rows
    INT x1, y1, x2, y2; // the area (inclusive) of the image or window the buffer stands for
    INT reserved[2];    // 0 in every buffer made
    INT bytesPerPixel;  // 4 in every buffer the renderer makes
    INT stride;         // width x bytes per pixel as made; not read by the primitives
    BYTE *pixels;       // row 0; owned by the buffer's maker
} PIXBUFSTRUCT;

void BufPixelAddress(const PIXBUFSTRUCT *buffer, int x, int y, BYTE **address);
void BufPutPixel(PIXBUFSTRUCT *buffer, const BYTE *value, int x, int y, int reserved, int rop);
void BufDrawLine(PIXBUFSTRUCT *buffer, const BYTE *value, int x1, int y1, int x2, int y2,
                 int reserved, int rop);
void BufCopySpan(PIXBUFSTRUCT *buffer, const BYTE *source, int x1, int x2, int y);
void BufFillRect(PIXBUFSTRUCT *buffer, const BYTE *value, int x1, int y1, int x2, int y2);
void BufGetPixel(const PIXBUFSTRUCT *buffer, int x, int y, BYTE *value);

// The pixel walk of BufDrawLine: calls visit for every pixel from (x1, y1)
// to (x2, y2), both ends included, always from the upper end down.
typedef void (*LINEVISITPROC)(int x, int y, void *context);
void WalkLinePixels(int x1, int y1, int x2, int y2, LINEVISITPROC visit, void *context);

#endif
