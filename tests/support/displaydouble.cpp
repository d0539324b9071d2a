// A test double of the display's view mapping (a plain zoom ratio, no
// tables), of grid snapping and of the active image window.
#include "displaydouble.h"

#include "imagestore/imagestore.h"

int SnapStep;
HWND ActiveImageWindow;

HWND GetActiveImageWindow(void)
{
    return ActiveImageWindow;
}

int ImagePointToView(IMAGEWINSTRUCT *image, const POINT *imagePoint, POINT *canvasPoint)
{
    canvasPoint->x = imagePoint->x * LOWORD(image->zoomX) / HIWORD(image->zoomX) + image->scrollOriginX;
    canvasPoint->y = imagePoint->y * LOWORD(image->zoomY) / HIWORD(image->zoomY) + image->scrollOriginY;
    return 1;
}

int ViewPointToImageEx(IMAGEWINSTRUCT *image, const POINT *canvasPoint, POINT *imagePoint)
{
    imagePoint->x = (canvasPoint->x - image->scrollOriginX) * HIWORD(image->zoomX) / LOWORD(image->zoomX);
    imagePoint->y = (canvasPoint->y - image->scrollOriginY) * HIWORD(image->zoomY) / LOWORD(image->zoomY);
    return 1;
}

int SnapPointToGrid(IMAGEWINSTRUCT *image, INT *x, INT *y)
{
    (void)image;
    if (SnapStep <= 0)
        return 0;
    *x = (*x + SnapStep / 2) / SnapStep * SnapStep;
    *y = (*y + SnapStep / 2) / SnapStep * SnapStep;
    return 1;
}
