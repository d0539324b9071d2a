// Object attributes: the style fields of objects read and set as a whole.
#ifndef PELLORA_OBJECTS_OBJATTR_H
#define PELLORA_OBJECTS_OBJATTR_H

#include "objects/object.h"

// How far an object's drawing may reach beyond its outline, in object units.
INT GetObjectMargin(const OBJSTRUCT *object, const IMAGEWINSTRUCT *image);

#endif
