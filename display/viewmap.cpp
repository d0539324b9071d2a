// The view mapping between image pixels and canvas points through the zoom
// tables (extrapolated by the zoom ratio outside them; tables are read
// under ImageLock), and grid snapping, switched off until grids and guides
// exist.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

static int Num(DWORD zoom)
{
    return LOWORD(zoom) ? LOWORD(zoom) : 1;
}

static int Den(DWORD zoom)
{
    return HIWORD(zoom) ? HIWORD(zoom) : 1;
}

// Canvas coordinate of an image coordinate along one axis: the first view
// position whose table entry is not below it, or extrapolated by the zoom
// ratio (rounded) outside the table. Answers 1 from the table.
static int ImageToViewAxis(const WORD *table, LONG first, LONG count, LONG edge, DWORD zoom, LONG origin, LONG v,
                           LONG *out)
{
    if (table && count > 0 && first >= 0) {
        const WORD *t = table + first;
        if (v >= t[0] && v <= t[count - 1]) {
            LONG lo = 0, hi = count - 1;
            while (lo < hi) {
                LONG mid = (lo + hi) / 2;
                if (t[mid] < v)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            *out = edge + lo;
            return 1;
        }
    }
    long long num = Num(zoom), den = Den(zoom);
    *out = (LONG)(origin + (num * v + den / 2) / den);
    return 0;
}

static int ViewToImageAxis(const WORD *table, LONG first, LONG count, LONG edge, DWORD zoom, LONG origin, LONG v,
                           LONG *out)
{
    LONG i = v - edge;
    if (table && i >= 0 && i < count && first >= 0) {
        *out = table[first + i];
        return 1;
    }
    long long num = Num(zoom), den = Den(zoom);
    *out = (LONG)((num / 2 + den * ((long long)v - origin)) / num);
    return 0;
}

// Image pixel to canvas point, without y flip.
int ImagePointToView(IMAGEWINSTRUCT *image, const POINT *imagePoint, POINT *canvasPoint)
{
    EnterCriticalSection(&ImageLock);
    int x = ImageToViewAxis(image->xTable, image->xTableFirst, image->xTableLength, image->viewRect.left,
                            image->zoomX, image->scrollOriginX, imagePoint->x, &canvasPoint->x);
    int y = ImageToViewAxis(image->yTable, image->yTableFirst, image->yTableLength, image->viewRect.top,
                            image->zoomY, image->scrollOriginY, imagePoint->y, &canvasPoint->y);
    LeaveCriticalSection(&ImageLock);
    return x && y;
}

// Canvas point to image pixel, without y flip.
int ViewPointToImageEx(IMAGEWINSTRUCT *image, const POINT *canvasPoint, POINT *imagePoint)
{
    EnterCriticalSection(&ImageLock);
    int x = ViewToImageAxis(image->xTable, image->xTableFirst, image->xTableLength, image->viewRect.left,
                            image->zoomX, image->scrollOriginX, canvasPoint->x, &imagePoint->x);
    int y = ViewToImageAxis(image->yTable, image->yTableFirst, image->yTableLength, image->viewRect.top,
                            image->zoomY, image->scrollOriginY, canvasPoint->y, &imagePoint->y);
    LeaveCriticalSection(&ImageLock);
    return x && y;
}

int (*SnapPointHook)(IMAGEWINSTRUCT *image, INT *x, INT *y);

// Snapping is off while no window has a grid or guides.
int SnapPointToGrid(IMAGEWINSTRUCT *image, INT *x, INT *y)
{
    if (SnapPointHook)
        return SnapPointHook(image, x, y);
    (void)image;
    (void)x;
    (void)y;
    return 0;
}

// Canvas y grows downward, view lines upward from the view's bottom line.
static LONG FlipY(IMAGEWINSTRUCT *image, LONG y)
{
    return image->viewRect.bottom - y;
}

POINT *ViewPointToImage(IMAGEWINSTRUCT *image, const POINT *flipped, POINT *imagePoint)
{
    const RECT &v = image->viewRect;
    if (flipped->x < v.left || flipped->x > v.right || flipped->y < v.top || flipped->y > v.bottom)
        return nullptr;
    return ViewPointToImageEx(image, flipped, imagePoint) ? imagePoint : nullptr;
}

int ImagePointToWindowEx(IMAGEWINSTRUCT *image, const POINT *imagePoint, POINT *canvasPoint)
{
    int inside = ImagePointToView(image, imagePoint, canvasPoint);
    canvasPoint->y = FlipY(image, canvasPoint->y);
    return inside;
}

POINT *ImagePointToWindow(IMAGEWINSTRUCT *image, const POINT *imagePoint, POINT *canvasPoint)
{
    return ImagePointToWindowEx(image, imagePoint, canvasPoint) ? canvasPoint : nullptr;
}

int WindowPointToImage(IMAGEWINSTRUCT *image, const POINT *canvasPoint, POINT *imagePoint)
{
    POINT flipped = {canvasPoint->x, FlipY(image, canvasPoint->y)};
    return ViewPointToImageEx(image, &flipped, imagePoint);
}

// Right and bottom exclusive in; all inclusive out, y upward.
int WindowRectToImage(IMAGEWINSTRUCT *image, const RECT *canvasRect, RECT *imageRect)
{
    POINT a = {canvasRect->left, canvasRect->bottom - 1}, b = {canvasRect->right - 1, canvasRect->top};
    POINT ia, ib;
    int inside = WindowPointToImage(image, &a, &ia);
    inside &= WindowPointToImage(image, &b, &ib);
    *imageRect = {ia.x, ia.y, ib.x, ib.y};
    return inside;
}
