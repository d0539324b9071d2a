// Object attributes: the style fields of objects read and set as a whole.
#ifndef PELLORA_OBJECTS_OBJATTR_H
#define PELLORA_OBJECTS_OBJATTR_H

#include "objects/object.h"

struct RAMPSTRUCT;

// How far an object's drawing may reach beyond its outline, in object units.
INT GetObjectMargin(const OBJSTRUCT *object, const IMAGEWINSTRUCT *image);
// The edge of the edge parameters (the toolbox's seven values) in the
// colour; the interior fill from the ramp by the fill mode with the flat
// transparency; the shadow from its parameters. 1 on success.
int SetEdgeAttr(OBJSTRUCT *object, const LONG *parameters, IMAGEWINSTRUCT *image, const COLORSTRUCT *color,
                int colorOnly);
int SetFillAttr(OBJSTRUCT *object, const RAMPSTRUCT *ramp, int mode, LONG transparency);
void SetShadowAttr(OBJSTRUCT *object, const BYTE *shadow, IMAGEWINSTRUCT *image);

#endif
