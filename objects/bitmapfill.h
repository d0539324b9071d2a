// The bitmap-fill table: one entry per distinct bitmap file path, shared
// by every window and thread. Styles refer to entries by index; entries
// are never removed.
#ifndef PELLORA_OBJECTS_BITMAPFILL_H
#define PELLORA_OBJECTS_BITMAPFILL_H

#include "objects/objects.h"

struct IMAGEWINSTRUCT;

typedef struct tagBITMAPFILLSTRUCT {
    DWORD temporary;   // 1: a bitmap extracted from an objects file into a temporary folder
    INT handle;        // import-image cache handle; 0 while not read
    INT width, height; // pixels
    INT option1;       // first load option (the file type code)
    INT option2;       // second load option (the page)
    char path[MAX_PATH];
} BITMAPFILLSTRUCT;

// The table and its entry count. Grown (replaced by a larger copy) only
// under ImageLock; read entries through GetBitmapFill.
extern BITMAPFILLSTRUCT *BitmapFills;
extern int BitmapFillCount;

// Finds or adds the entry for a path: its index, or a negative value when
// the path is empty (-1), the image cannot be read (the reader's result
// minus 1) or the table cannot grow (-1).
int AddBitmapFill(const char *path, IMAGEWINSTRUCT *image, int reload, int load, INT option1,
                  INT option2, DWORD temporary);
// A copy of entry index, taken under ImageLock; 0 when there is no such
// entry.
int GetBitmapFill(int index, BITMAPFILLSTRUCT *entry);

// The object's bitmap rendered into the document's bitmap-fill rows for the
// update rectangle, moved by dx, dy device pixels.
int PrepareBitmapFill(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image,
                      INT dx, INT dy, int soft, int pen);
// Frees the document's bitmap-fill rows made for the screen.
void ReleaseBitmapFillRows(IMAGEWINSTRUCT *image);

#endif
