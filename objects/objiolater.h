// Routines of other modules that the objects file code and the bitmap-fill
// table call, in the least form their callers need until their own modules
// are written (see objiolater.cpp). Each owner replaces its entries here.
#ifndef PELLORA_OBJECTS_OBJIOLATER_H
#define PELLORA_OBJECTS_OBJIOLATER_H

#include "objects/objects.h"

struct IMAGEWINSTRUCT;

// Settings: embed the bitmap files of bitmap fills in objects files.
extern int SaveBitmapsWithObjects;

// The import-image cache: reads an image file at screen resolution and
// answers its handle (1 or more), or a value below 1 on failure.
int LoadImportImage(IMAGEWINSTRUCT *image, const char *path, int zero, int *width, int *height,
                    LONG *option1, LONG *option2);
// Opens an image file only to learn its size, into a temporary record
// (null when the cache gives none); 1 or more on success.
int OpenImportImage(IMAGEWINSTRUCT *image, IMAGEWINSTRUCT **record, const char *path, int zero,
                    LONG option1, LONG option2);
void CloseImportImageFile(IMAGEWINSTRUCT *record);
void ReleaseImportImage(INT handle);

// Objects windows: a new one of the given size and canvas colour (set 1:
// also the new-image size and colour of the thread); null when none made.
IMAGEWINSTRUCT *NewObjectsWindow(DWORD width, DWORD height, const COLORSTRUCT *colour, int set);
// The image centre in object units.
void ImageCentreToObject(INT *x, INT *y, IMAGEWINSTRUCT *image);
// Layers: make = 1 gives the record a list of the default layer (0 when
// out of memory), make = 0 frees it.
int LayerListInitFree(IMAGEWINSTRUCT *image, int make);
void RefreshLayersList(IMAGEWINSTRUCT *image);
// The undo copy of the whole object space and the layer list; 0 on failure.
int SaveObjectUndoAll(IMAGEWINSTRUCT *image);
// Recounts the selection and rebuilds the selection boxes.
void UpdateSelectionBounds(int accumulate, IMAGEWINSTRUCT *image);

#endif
