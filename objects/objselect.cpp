// The object selection of a document and its undo copy, and what the
// command rules ask of them and of the object clipboard.
#include "objects/objselect.h"

#include "imagestore/records.h"
#include "objects/object.h"
#include "objects/objects.h"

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

static int CountSelected(IMAGEWINSTRUCT *image, OBJSTRUCT **first)
{
    int count = 0;
    *first = NULL;
    if (!image || !image->objDoc)
        return 0;
    for (OBJSTRUCT *o = image->objDoc->objects.head; o; o = o->next)
        if (o->selected) {
            if (!count)
                *first = o;
            count++;
        }
    return count;
}

int HasSelection(IMAGEWINSTRUCT *image)
{
    OBJSTRUCT *first;
    return CountSelected(image, &first) > 0;
}

int HasMultiSelection(IMAGEWINSTRUCT *image)
{
    OBJSTRUCT *first;
    return CountSelected(image, &first) > 1;
}

int HasSingleSelection(IMAGEWINSTRUCT *image)
{
    OBJSTRUCT *first;
    return CountSelected(image, &first) == 1;
}

// Whether a selected object is of the type.
static int SelectedOfType(IMAGEWINSTRUCT *image, BYTE type)
{
    if (!image || !image->objDoc)
        return 0;
    for (OBJSTRUCT *o = image->objDoc->objects.head; o; o = o->next)
        if (o->selected && o->type == type)
            return 1;
    return 0;
}

int IsTextSelected(IMAGEWINSTRUCT *image)
{
    return SelectedOfType(image, OBJ_TEXT);
}

int IsGroupSelected(IMAGEWINSTRUCT *image)
{
    return SelectedOfType(image, OBJ_GROUP);
}

int IsCompoundSelected(IMAGEWINSTRUCT *image)
{
    return SelectedOfType(image, OBJ_COMPOUND);
}

int IsCroppedSelected(IMAGEWINSTRUCT *image)
{
    return SelectedOfType(image, OBJ_CROPPED);
}

// Two or more selected objects, the front one cropping the others; the
// crop command itself decides which objects it takes.
int CanCropSelection(IMAGEWINSTRUCT *image)
{
    return HasMultiSelection(image);
}

int HasObjectUndo(IMAGEWINSTRUCT *image)
{
    return image && image->objDoc && image->objDoc->undoAvailable;
}

int HasObjectClipboard(IMAGEWINSTRUCT *)
{
    return ObjectClipboard.head != NULL;
}
