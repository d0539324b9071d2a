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
// The undo copy of the whole object space and the layer list; 0 on failure.
int SaveObjectUndoAll(IMAGEWINSTRUCT *image);

#endif
