// The view mapping between image pixels and canvas points, and grid
// snapping, in the least form the drawing objects need until the image
// windows bring their zoom tables, grids and guides: the plain zoom ratio
// of each axis with the scroll origin, and snapping switched off.
#include "display/display.h"
#include "imagestore/imagestore.h"

static int Num(DWORD zoom)
{
    return LOWORD(zoom) ? LOWORD(zoom) : 1;
}

static int Den(DWORD zoom)
{
    return HIWORD(zoom) ? HIWORD(zoom) : 1;
}

// Image pixel to canvas point, without y flip.
int ImagePointToView(IMAGEWINSTRUCT *image, const POINT *imagePoint, POINT *canvasPoint)
{
    canvasPoint->x = (LONG)((long long)imagePoint->x * Num(image->zoomX) / Den(image->zoomX) + image->scrollOriginX);
    canvasPoint->y = (LONG)((long long)imagePoint->y * Num(image->zoomY) / Den(image->zoomY) + image->scrollOriginY);
    return 1;
}

// Canvas point to image pixel, without y flip.
int ViewPointToImageEx(IMAGEWINSTRUCT *image, const POINT *canvasPoint, POINT *imagePoint)
{
    imagePoint->x = (LONG)(((long long)canvasPoint->x - image->scrollOriginX) * Den(image->zoomX) / Num(image->zoomX));
    imagePoint->y = (LONG)(((long long)canvasPoint->y - image->scrollOriginY) * Den(image->zoomY) / Num(image->zoomY));
    return 1;
}

// Snapping is off while no window has a grid or guides.
int SnapPointToGrid(IMAGEWINSTRUCT *image, INT *x, INT *y)
{
    (void)image;
    (void)x;
    (void)y;
    return 0;
}
