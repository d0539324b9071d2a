// The rows of bitmap fills and pens, made from the bitmap-fill table's
// images for the area being drawn.
#include "objects/bitmapfill.h"

#include "imagestore/records.h"
#include "objects/object.h"

// Least form until bitmap fills are drawn: no rows are prepared, so a
// bitmap fill or pen is transparent.
int PrepareBitmapFill(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image,
                      INT dx, INT dy, int soft, int pen)
{
    (void)object;
    (void)transform;
    (void)dx;
    (void)dy;
    (void)soft;
    (void)pen;
    image->objDoc->bitmapFillSource = nullptr;
    return 1;
}

// Least form until bitmap fills are drawn: no rows are ever prepared, so
// there is nothing to free.
void ReleaseBitmapFillRows(IMAGEWINSTRUCT *image)
{
    image->objDoc->bitmapFillSource = nullptr;
}
