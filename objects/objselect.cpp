// The object selection of a document and its undo copy.
#include "objects/objselect.h"

#include "imagestore/records.h"
#include "objects/object.h"

// Least form until the selection boxes exist: only recounts the selection;
// the current object becomes the last selected one in document order.
void UpdateSelectionBounds(int accumulate, IMAGEWINSTRUCT *image)
{
    (void)accumulate;
    SelectedCount = 0;
    CurrentObject = nullptr;
    if (!image->objDoc)
        return;
    for (OBJSTRUCT *o = image->objDoc->objects.head; o; o = o->next)
        if (o->selected) {
            SelectedCount++;
            CurrentObject = o;
        }
}

// Least form until the selection boxes exist: draws nothing.
void ToggleSelectionFeedback(IMAGEWINSTRUCT *image)
{
    (void)image;
}

void DeselectAllObjects(IMAGEWINSTRUCT *image)
{
    for (OBJSTRUCT *o = image->objDoc->objects.head; o; o = o->next)
        o->selected = 0;
    SelectedCount = 0;
    CurrentObject = nullptr;
}

// Least form until object undo exists: takes no copy and succeeds.
int SaveObjectUndoAll(IMAGEWINSTRUCT *image)
{
    (void)image;
    return 1;
}
