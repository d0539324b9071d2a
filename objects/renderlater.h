// Routines of the renderer's neighbours that are called here: gradient
// fills, bitmap fills, soft edges, outline view, selection feedback and
// the object repaint. Each does the least its callers need until its own
// module is written (see renderlater.cpp).
#ifndef PELLORA_OBJECTS_RENDERLATER_H
#define PELLORA_OBJECTS_RENDERLATER_H

#include "objects/object.h"

// Gradient fills: the mesh of ramp 0 (fill), 1 (edge) or 2 (transparency).
int PrepareRampFill(OBJSTRUCT *object, int ramp, const XFORMSTRUCT *transform, const INT *dataBox,
                    IMAGEWINSTRUCT *image);
// One row of a ramp into the colour row; 0 when it cannot be made.
int RampScanLine(int y, OBJSTYLESTRUCT *style, BYTE *row, const INT *rect, int bytesPerPixel,
                 int preview, int ramp);
// Bitmap fills: the object's bitmap rendered into the document's bitmap-fill
// rows for the update rectangle, moved by dx, dy device pixels.
int PrepareBitmapFill(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image,
                      INT dx, INT dy, int soft, int pen);
// Frees the document's bitmap-fill rows made for the screen.
void ReleaseBitmapFillRows(IMAGEWINSTRUCT *image);
// Soft edges: which = 1 fill, 0 pen.
int PolySoftEdge(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                 int subPathFill, IMAGEWINSTRUCT *image, int which);
int DrawObjectOutlineXor(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image);
void ToggleSelectionFeedback(IMAGEWINSTRUCT *image);
void DeselectAllObjects(IMAGEWINSTRUCT *image);
void InvalidateObjRect(const INT *rect, IMAGEWINSTRUCT *image);

// Of the image store: 1 when a key-up of Esc was among the keyboard
// messages of the window (0: of the thread) that it removed.
int EscapePressed(HWND window);

#endif
