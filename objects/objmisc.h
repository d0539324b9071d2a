// Object subsystem helpers: the out-of-memory report with its source place,
// rectangle helpers and the grid snapping of object points.
#ifndef PELLORA_OBJECTS_OBJMISC_H
#define PELLORA_OBJECTS_OBJMISC_H

#include "objects/objects.h"

void UnionObjRect(INT *a, const INT *b);

#endif
