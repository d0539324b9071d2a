// The fill, pen and shadow passes of one object over its outline polygons.
#ifndef PELLORA_OBJECTS_POLY_H
#define PELLORA_OBJECTS_POLY_H

#include "objects/object.h"

// Renders one object's passes over its polygon list (object space). The
// prepared flag is set when a text object has prepared its fill for all its
// glyphs. Answers 1 on success, 0 on failure or cancel.
int PolyRenderObject(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                     int subPathUnion, IMAGEWINSTRUCT *image, OBJSTRUCT *object, int prepared,
                     const XFORMSTRUCT *transform);

#endif
