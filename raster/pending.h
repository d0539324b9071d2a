// Services of the image store and the shell that raster/ and objects/ call,
// declared here with the owners' signatures until the owners' headers
// (imagestore/imagestore.h, shell/shell.h) carry them.
#ifndef PELLORA_RASTER_PENDING_H
#define PELLORA_RASTER_PENDING_H

#include "win32.h"

// Hue 0..1535 (-1 for a grey), lightness and saturation 0..255.
void RGBtoHLS(int red, int green, int blue, int *hue, int *lightness, int *saturation);
void HLStoRGB(int *red, int *green, int *blue, int hue, int lightness, int saturation);

// Converts a row in place between pixel format codes; answers the row's bytes.
DWORD ConvertPixelRow(BYTE *row, DWORD width, int source, int target);

// Rows of the image in window long 0 of the window; row 0 is the bottom row.
int GetVImageRow(HWND hwnd, BYTE *buffer, int x0, int x1, int y, DWORD flags);
int PutVImageRow(HWND hwnd, BYTE *buffer, int x0, int x1, int y, DWORD flags);

// Window long 0 of an image window or its canvas holds its IMAGEWINSTRUCT.
LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index);

struct IMAGEWINSTRUCT;

// The view mapping of an image window without y flip, through its zoom
// tables: 1 inside them, 0 when extrapolated.
int ImagePointToView(IMAGEWINSTRUCT *image, const POINT *imagePoint, POINT *canvasPoint);
int ViewPointToImageEx(IMAGEWINSTRUCT *image, const POINT *canvasPoint, POINT *imagePoint);

// Moves an image point to the nearest grid intersection or guide when
// snapping is on: non-zero when it moved the point.
int SnapPointToGrid(IMAGEWINSTRUCT *image, INT *x, INT *y);

// Shows the text of a result code and answers the code.
int ReportError(int code, const char *title);
// Keeps the calling thread's last system error for a later -2 report.
int SaveLastError(int code);

#endif
