// Object subsystem helpers.
#include <stdio.h>

#include "objects/objmisc.h"

#include "imagestore/imagestore.h"
#include "objects/objxform.h"
#include "display/display.h"
#include "shell/shell.h"

// Out of memory with the place of the failed allocation as its detail.
int ReportObjOutOfMemory(const char *module, int line)
{
    char detail[MAX_PATH + 32];
    snprintf(detail, sizeof detail, "File: '%s', Line: %d", module, line);
    return ReportError(-3, detail);
}

void UnionObjRect(INT *a, const INT *b)
{
    if (b[0] < a[0])
        a[0] = b[0];
    if (b[1] < a[1])
        a[1] = b[1];
    if (b[2] > a[2])
        a[2] = b[2];
    if (b[3] > a[3])
        a[3] = b[3];
}

int HasObjects(IMAGEWINSTRUCT *image)
{
    return image && image->objDoc && image->objDoc->objects.head ? 1 : 0;
}

// Inclusive rectangles: two that share one column meet in that column.
int IntersectObjRect(const INT *a, const INT *b, INT *out)
{
    INT x1 = max(a[0], b[0]), y1 = max(a[1], b[1]);
    INT x2 = min(a[2], b[2]), y2 = min(a[3], b[3]);
    if (x1 > x2 || y1 > y2)
        return 0;
    out[0] = x1;
    out[1] = y1;
    out[2] = x2;
    out[3] = y2;
    return 1;
}

// The grid record's spacing in its current unit, per axis: the record is 29
// signed 32-bit words, the unit fifth (31405 pixels, 31406 inches, 31407
// millimetres, 31408 points) and the spacing of each unit from the sixth on.
static bool GridSpacingIsZero(const void *grid, int axis)
{
    const INT *g = (const INT *)grid;
    const INT unit = g[4];
    if (unit < 31405 || unit > 31408)
        return false;
    return g[5 + 2 * (unit - 31405) + axis] == 0;
}

// Snaps a point in object units through the image's grid and guides; an
// axis without grid lines keeps its value.
int SnapObjectPoint(INT *x, INT *y, IMAGEWINSTRUCT *image)
{
    const INT givenX = *x, givenY = *y;
    INT px = givenX, py = givenY;
    UnitsToPixels(image, &px, &py);
    const int snapped = SnapPointToGrid(image, &px, &py);
    if (snapped) {
        PixelsToUnits(image, &px, &py);
        *x = px;
        *y = py;
    }
    if (image->grid) {
        if (GridSpacingIsZero(image->grid, 0))
            *x = givenX;
        if (GridSpacingIsZero(image->grid, 1))
            *y = givenY;
    }
    return snapped;
}
