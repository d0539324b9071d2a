// Services of the display and the common dialogs that raster/ and objects/
// call, declared here with their owners' signatures until the owners'
// headers (display/display.h, imagestore/imagestore.h) carry them.
#ifndef PELLORA_RASTER_PENDING_H
#define PELLORA_RASTER_PENDING_H

#include "win32.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

// The view mapping of an image window without y flip (display/viewmap.cpp
// holds their least form until the image windows bring theirs), through its zoom
// tables: 1 inside them, 0 when extrapolated.
int ImagePointToView(IMAGEWINSTRUCT *image, const POINT *imagePoint, POINT *canvasPoint);
int ViewPointToImageEx(IMAGEWINSTRUCT *image, const POINT *canvasPoint, POINT *imagePoint);

// Moves an image point to the nearest grid intersection or guide when
// snapping is on: non-zero when it moved the point.
int SnapPointToGrid(IMAGEWINSTRUCT *image, INT *x, INT *y);

// The active MDI child when it is an image window, else null.
HWND GetActiveImageWindow(void);

// The Windows colour dialog with the program's template: the colour in the
// program's order (blue in the low byte, then green, then red) in and out;
// 1 when one was chosen, 0 when cancelled or failed (failures reported).
int ChooseColorDialog(HWND owner, DWORD *color);

#endif
