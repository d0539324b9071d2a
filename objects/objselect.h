// The object selection of a document and its undo copy.
#ifndef PELLORA_OBJECTS_OBJSELECT_H
#define PELLORA_OBJECTS_OBJSELECT_H

#include "objects/objects.h"

struct IMAGEWINSTRUCT;

// Recounts the selection and rebuilds the selection boxes.
void UpdateSelectionBounds(int accumulate, IMAGEWINSTRUCT *image);
// Draws or erases the selection boxes of the document (exclusive-or).
void ToggleSelectionFeedback(IMAGEWINSTRUCT *image);
// Every object of the document loses its selection.
void DeselectAllObjects(IMAGEWINSTRUCT *image);
// The select-all, next and previous commands: only objects on a visible,
// editable layer are selected.
void SelectAllObjects(IMAGEWINSTRUCT *image);
void SelectNextObject(IMAGEWINSTRUCT *image);
void SelectPrevObject(IMAGEWINSTRUCT *image);
// The pick tool's selection at button up from its press and release points
// (object units): a click when they lie within the find radius, else a
// rubber band; Replace deselects first, Toggle inverts what it finds.
void PickSelectReplace(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image);
void PickSelectToggle(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image);
void ClickSelectReplace(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image);
void ClickSelectToggle(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image);
void RubberBandSelectReplace(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image);
void RubberBandSelectToggle(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image);
// A hook consulted before a click selects; handles nothing (0).
int ObjEventAlias(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image);
// The undo copy of the objects before an edit of the damage rectangle
// (object units); 0 on failure.
int SaveObjectUndo(const INT *damage, IMAGEWINSTRUCT *image);
// The undo copy of the whole object space and the layer list; 0 on failure.
int SaveObjectUndoAll(IMAGEWINSTRUCT *image);

#endif
