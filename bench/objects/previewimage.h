// The renderer benchmarks' canvas: a window-less square draw-mode image of
// side pixels whose document maps the view one to one, drawn into a white
// preview buffer, each pass shown only at the end.
#ifndef PELLORA_BENCH_PREVIEWIMAGE_H
#define PELLORA_BENCH_PREVIEWIMAGE_H

#include <string.h>

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/objrow.h"
#include "objects/objxform.h"
#include "objects/poly.h"

inline void BeginPreviewImage(IMAGEWINSTRUCT *rec, int side)
{
    memset(rec, 0, sizeof *rec);
    rec->width = rec->height = (DWORD)side;
    rec->bytesPerPixel = 4;
    rec->zoomX = rec->zoomY = (DWORD)MAKELONG(1, 1);
    rec->viewRect = {0, 0, side - 1, side - 1};
    rec->stateFlags = STATE_DRAWMODE;
    rec->objDoc = NewObjectDoc();
    SetObjectViewMapping(rec);
    BeginWhitePreviewRows(rec);
    ShowObjectsAsRendered = 0;
}

inline void EndPreviewImage(IMAGEWINSTRUCT *rec)
{
    DiscardPreviewRows();
    FreeObjectDoc(rec);
}

#endif
