// The render tree: which objects are drawn and in what order (layers bottom
// to top, objects in list order, shadows cast on the background first),
// culling by the area being redrawn, dispatch by type, transforms composed
// down through containers, and the extra passes of compound paths, cropped
// objects and text; the layer helpers.
#ifndef PELLORA_OBJECTS_OBJDISP_H
#define PELLORA_OBJECTS_OBJDISP_H

#include "objects/object.h"

int RedrawObjects(IMAGEWINSTRUCT *image, int quiet);
void RedrawObjectsInRect(const INT *rect, IMAGEWINSTRUCT *image);
void RedrawObjectArea(const INT *rect, IMAGEWINSTRUCT *image);
// The objects redrawn over the whole view rectangle of the window.
void RedrawObjectView(IMAGEWINSTRUCT *image);
int RenderObjectTree(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image);
int ComputeObjectBounds(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image);
void ComputeSelectedBounds(IMAGEWINSTRUCT *image);
void FreePolygonCaches(OBJSTRUCT *object);
// The object's outline drawn with the exclusive-or pen (the outline view).
int DrawObjectOutlineXor(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image);
// The canvas repaints the rectangle (window pixels, right and bottom
// inclusive) from the image when its paint comes.
void InvalidateObjRect(const INT *rect, IMAGEWINSTRUCT *image);

int RenderRectangle(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image);
int RenderOval(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image);
int RenderClosedPath(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image);
int RenderOpenPath(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image);
int RenderTextObject(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image);
int RenderCompound(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image);
int RenderGroup(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image);
int RenderCropped(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image);
int RenderTextGlyphs(OBJSTRUCT *text, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image, int pen);
int RenderCroppedPass(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image,
                      int pass);

int IsLayerVisible(IMAGEWINSTRUCT *image, INT id);
int IsLayerEditable(IMAGEWINSTRUCT *image, INT id);
INT ActiveLayerId(const IMAGEWINSTRUCT *image);
INT FirstEditableLayerId(IMAGEWINSTRUCT *image);
INT LastEditableLayerId(IMAGEWINSTRUCT *image);
INT FirstUsedLayerId(IMAGEWINSTRUCT *image);
void DeselectOnLockedLayers(IMAGEWINSTRUCT *image);
void SetObjectLayerId(OBJSTRUCT *object, INT id);
void ObjectsNop(IMAGEWINSTRUCT *image);

#endif
