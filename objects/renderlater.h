// Routines of the renderer's neighbours that are called here: bitmap
// fills, outline view, selection feedback and
// the object repaint. Each does the least its callers need until its own
// module is written (see renderlater.cpp).
#ifndef PELLORA_OBJECTS_RENDERLATER_H
#define PELLORA_OBJECTS_RENDERLATER_H

#include "objects/gradfill.h"
#include "objects/object.h"
#include "objects/polysoft.h"

// Bitmap fills: the object's bitmap rendered into the document's bitmap-fill
// rows for the update rectangle, moved by dx, dy device pixels.
int PrepareBitmapFill(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image,
                      INT dx, INT dy, int soft, int pen);
// Frees the document's bitmap-fill rows made for the screen.
void ReleaseBitmapFillRows(IMAGEWINSTRUCT *image);
int DrawObjectOutlineXor(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image);
void ToggleSelectionFeedback(IMAGEWINSTRUCT *image);
void DeselectAllObjects(IMAGEWINSTRUCT *image);
void InvalidateObjRect(const INT *rect, IMAGEWINSTRUCT *image);

// Of the image store: 1 when a key-up of Esc was among the keyboard
// messages of the window (0: of the thread) that it removed.
int EscapePressed(HWND window);

#endif
