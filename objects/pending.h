// What objects/ uses of the shell's settings, declared here until the
// shell's own header carries it.
#ifndef PELLORA_OBJECTS_PENDING_H
#define PELLORA_OBJECTS_PENDING_H

#include "raster/pending.h"

// Settings file key: 1 shows objects with all their attributes, 0 as
// outlines (default 1).
extern int ObjectEditMode;

#endif
