// Image windows and display: what other subsystems call.
#ifndef PELLORA_DISPLAY_H
#define PELLORA_DISPLAY_H

#include "win32.h"
#include "imagestore/records.h"

struct tagPIXBUFSTRUCT;

// Copies the displayed pixels x0..x1 of canvas row y (4 bytes each) into the
// buffer; answers 1 when the buffer holds them, 0 on failure.
int GetViewRow(IMAGEWINSTRUCT *image, BYTE *buffer, int x0, int x1, int y, int unused);
// 1 when the grid or the guides are shown below the objects.
int IsGridOrGuidesBelow(IMAGEWINSTRUCT *image);
// Draws the grid and guides that lie below the objects into the buffer,
// whose x1, y1, x2, y2 give the image area it stands for.
void DrawGridAndGuidesIntoImage(struct tagPIXBUFSTRUCT *buffer, IMAGEWINSTRUCT *image);
// Reverses the order of the buffer's rows in place.
void FlipBufferVertical(struct tagPIXBUFSTRUCT *buffer);
// Draws the grid and guides that lie above the objects over the canvas,
// within the rectangle (right and bottom exclusive; null for all of it).
void DrawGridAndGuides(IMAGEWINSTRUCT *image, const RECT *clip);
// Draws the source part of a buffer of 32-bit pixels (size.cx x size.cy)
// at the destination rectangle of the canvas; flag 1: the rows run top
// down. Answers the rows drawn, 0 on failure.
int DrawFrameProxy(IMAGEWINSTRUCT *image, const BYTE *pixels, SIZE size, const RECT *source,
                   const RECT *destination, DWORD flags);

// Image pixel to canvas point and back, without y flip, through the zoom
// tables (extrapolated outside them): 1 inside, 0 when extrapolated.
int ImagePointToView(IMAGEWINSTRUCT *image, const POINT *imagePoint, POINT *canvasPoint);
int ViewPointToImageEx(IMAGEWINSTRUCT *image, const POINT *canvasPoint, POINT *imagePoint);
// Moves an image point to the nearest grid intersection or guide when
// snapping is on: non-zero when it moved the point; 0 when snapping is off.
int SnapPointToGrid(IMAGEWINSTRUCT *image, INT *x, INT *y);
// The active MDI child when it is an image window, else null.
HWND GetActiveImageWindow(void);

// Screen capabilities, built once at start-up.
struct DISPLAYSTRUCT {
    LONG bytesPerPixel;
    LONG bitsPerPixel;
    LONG screenWidth, screenHeight;
    LONG dibWidth, dibHeight;  // the same, read by the DIB-section code
    LONG aspect;               // screen pixel aspect, percent
    BYTE *rowBuffer;           // screen width x 4 bytes
    LONG flags;
    LONG paletteSize;
    LONG reservedEntries;
    LONG colorResolution;
};
extern DISPLAYSTRUCT *DisplayInfo;  // null until the display is set up

// The image windows (MDI children of class "CHILDCLASS" with a record), or
// with mode 0 frees the kept list; answers the count, -1 without a list.
int EnumImageWindows(HWND **list, int unused, int mode);
// Shows 4-byte pixels x0..x1 on canvas row y; 1 when handled.
int PutViewRow(IMAGEWINSTRUCT *img, const BYTE *row, int x0, int x1, int y, int unused);

// Error diffusion for the file writers. CubeBuildLevels allocates the
// error buffer (count x 6 bytes, zeroed; the caller frees it with MemFree)
// and builds the tables for levels values per channel: 0 or -3.
// CubeDiffuseRow diffuses one row in place (the fourth channel is left).
int CubeBuildLevels(BYTE **errorBuffer, DWORD count, WORD *quantTable, int levels);
void CubeDiffuseRow(BYTE *row, BYTE *errorBuffer, DWORD count, WORD *quantTable, int channels);

#endif
