// The fill, pen and shadow passes of one object. The scan converter that
// draws them comes with the renderer; until then an object's passes draw
// nothing and succeed.
#include "objects/poly.h"

int PolyRenderObject(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                     int subPathUnion, IMAGEWINSTRUCT *image, OBJSTRUCT *object, int prepared,
                     const XFORMSTRUCT *transform)
{
    (void)polys;
    (void)style;
    (void)antiAlias;
    (void)box;
    (void)subPathUnion;
    (void)image;
    (void)object;
    (void)prepared;
    (void)transform;
    return 1;
}
