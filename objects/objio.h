// Objects files: reading a document into a window (replacing or merging),
// into a new window, writing all or the selected objects, the bitmaps
// embedded in objects files and their temporary folder.
#ifndef PELLORA_OBJECTS_OBJIO_H
#define PELLORA_OBJECTS_OBJIO_H

#include "objects/object.h"

// The version every objects file is written in; 1 to this one are read.
#define ObjectsFileVersion 13
// Deepest nesting of child and glyph lists read from a file.
#define MaxObjectNesting 256

// The window that the last read went into: the new window after opening
// into a new window; null when the header was refused.
extern IMAGEWINSTRUCT *ObjectsFileLastImage;

// Every failure is reported here and leaves the window's objects and
// layers as they were. merge 1 appends the file's objects, selected;
// newWindow 1 reads into a new window (merge 0).
void ReadObjectsFile(const char *path, IMAGEWINSTRUCT *image, int merge, int newWindow);
// 0 on success, -4 after a reported failure (the old file is kept whole),
// 0 without doing anything when there is no window or document.
int WriteObjectsFile(const char *path, IMAGEWINSTRUCT *image, int selectedOnly);
// Moves the objects of the list from first on so that the centre of their
// common box lies on the image centre; rect gets the moved box.
void RecentreObjects(IMAGEWINSTRUCT *image, OBJSTRUCT *first, INT *rect);
// At exit: the bitmaps this thread extracted from objects files, and their
// folders when nothing else is left in them.
void RemoveObjectTempFiles(void);
// RENDER:OBJECTS: does nothing.
int ObjFeatureStub(const char *path, IMAGEWINSTRUCT *image);

#endif
