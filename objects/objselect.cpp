// The object selection of a document and its undo copy, and what the
// command rules ask of them and of the object clipboard.
#include "objects/objselect.h"

#include "imagestore/records.h"
#include "objects/object.h"
#include "objects/objdisp.h"
#include "objects/objects.h"
#include "objects/objxform.h"
#include "shell/settings.h"

#include <stdlib.h>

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
    if (SelectedCount <= 0 || !image->objDoc)
        return;
    ToggleSelectionFeedback(image);
    for (OBJSTRUCT *o = image->objDoc->objects.head; o; o = o->next)
        o->selected = 0;
    SelectedCount = 0;
    CurrentObject = nullptr;
}

static int Selectable(IMAGEWINSTRUCT *image, const OBJSTRUCT *o)
{
    return IsLayerEditable(image, o->layerId);
}

void SelectAllObjects(IMAGEWINSTRUCT *image)
{
    if (!image->objDoc || !image->objDoc->objects.head)
        return;
    DeselectAllObjects(image);
    for (OBJSTRUCT *o = image->objDoc->objects.head; o; o = o->next)
        if (Selectable(image, o)) {
            o->selected = 1;
            SelectedCount++;
            CurrentObject = o;
        }
    UpdateSelectionBounds(0, image);
    ToggleSelectionFeedback(image);
}

// Steps from the current object towards the tail (next) or the head,
// wrapping, to the first selectable object; it becomes the only one.
static void SelectStep(IMAGEWINSTRUCT *image, int next)
{
    OBJLISTSTRUCT *list = image->objDoc ? &image->objDoc->objects : nullptr;
    if (!list || !list->head || list->head == list->tail)
        return;
    OBJSTRUCT *start = CurrentObject ? CurrentObject : (next ? list->tail : list->head);
    DeselectAllObjects(image);
    OBJSTRUCT *o = start;
    do {
        o = next ? (o->next ? o->next : list->head) : (o->prev ? o->prev : list->tail);
    } while (o != start && !Selectable(image, o));
    o->selected = 1;
    SelectedCount = 1;
    CurrentObject = o;
    UpdateSelectionBounds(0, image);
    ToggleSelectionFeedback(image);
    SyncToolboxFillButton(image);
}

void SelectNextObject(IMAGEWINSTRUCT *image)
{
    SelectStep(image, 1);
}

void SelectPrevObject(IMAGEWINSTRUCT *image)
{
    SelectStep(image, 0);
}

// Nothing is handled by an event alias.
int ObjEventAlias(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image)
{
    (void)x1, (void)y1, (void)x2, (void)y2, (void)image;
    return 0;
}

// The span of the press and release points, smaller coordinates first.
static void DragRect(INT x1, INT y1, INT x2, INT y2, INT *r)
{
    r[0] = x1 < x2 ? x1 : x2, r[2] = x1 < x2 ? x2 : x1;
    r[1] = y1 < y2 ? y1 : y2, r[3] = y1 < y2 ? y2 : y1;
}

static const INT *Bounds(OBJSTRUCT *o, IMAGEWINSTRUCT *image)
{
    if (o->box[0] == BoxNotComputed)
        ComputeObjectBounds(o, o->xform, image);
    return o->box;
}

// The topmost selectable object whose bounds grown by the find radius hold
// the whole drag rectangle.
static OBJSTRUCT *ClickHit(const INT *r, IMAGEWINSTRUCT *image)
{
    INT rx = ObjectMinFindRadius, ry = ObjectMinFindRadius;
    WindowToUnitsSize(image, &rx, &ry);
    for (OBJSTRUCT *o = image->objDoc->objects.tail; o; o = o->prev) {
        if (!Selectable(image, o))
            continue;
        const INT *b = Bounds(o, image);
        if ((long long)b[0] - rx <= r[0] && (long long)b[2] + rx >= r[2] && (long long)b[1] - ry <= r[1] &&
            (long long)b[3] + ry >= r[3])
            return o;
    }
    return nullptr;
}

static int Inside(OBJSTRUCT *o, const INT *r, IMAGEWINSTRUCT *image)
{
    if (!Selectable(image, o))
        return 0;
    const INT *b = Bounds(o, image);
    return b[0] >= r[0] && b[2] <= r[2] && b[1] >= r[1] && b[3] <= r[3];
}

// Counts the selection from the tail; the current object is the topmost.
static void RecountFromTail(IMAGEWINSTRUCT *image)
{
    SelectedCount = 0;
    CurrentObject = nullptr;
    for (OBJSTRUCT *o = image->objDoc->objects.tail; o; o = o->prev)
        if (o->selected) {
            if (!SelectedCount)
                CurrentObject = o;
            SelectedCount++;
        }
}

void ClickSelectReplace(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image)
{
    INT r[4];
    DragRect(x1, y1, x2, y2, r);
    OBJSTRUCT *hit = ClickHit(r, image);
    if (!hit)
        return;
    DeselectAllObjects(image);
    hit->selected = 1;
    SelectedCount = 1;
    CurrentObject = hit;
    UpdateSelectionBounds(0, image);
    ToggleSelectionFeedback(image);
}

void ClickSelectToggle(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image)
{
    INT r[4];
    DragRect(x1, y1, x2, y2, r);
    OBJSTRUCT *hit = ClickHit(r, image);
    if (hit) {
        if (SelectedCount > 0)
            ToggleSelectionFeedback(image);
        hit->selected = !hit->selected;
    }
    RecountFromTail(image);
    if (SelectedCount > 0) {
        UpdateSelectionBounds(0, image);
        if (hit)
            ToggleSelectionFeedback(image);
    }
}

void RubberBandSelectReplace(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image)
{
    INT r[4];
    DragRect(x1, y1, x2, y2, r);
    int found = 0;
    for (OBJSTRUCT *o = image->objDoc->objects.tail; o; o = o->prev) {
        if (!Inside(o, r, image))
            continue;
        if (!found) {
            DeselectAllObjects(image);
            CurrentObject = o;
        }
        o->selected = 1;
        SelectedCount++;
        found = 1;
    }
    if (found) {
        UpdateSelectionBounds(0, image);
        ToggleSelectionFeedback(image);
    }
}

void RubberBandSelectToggle(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image)
{
    INT r[4];
    DragRect(x1, y1, x2, y2, r);
    int inverted = 0;
    for (OBJSTRUCT *o = image->objDoc->objects.tail; o; o = o->prev) {
        if (!Inside(o, r, image))
            continue;
        if (!inverted && SelectedCount > 0)
            ToggleSelectionFeedback(image);
        o->selected = !o->selected;
        inverted = 1;
    }
    RecountFromTail(image);
    if (SelectedCount > 0 && inverted) {
        UpdateSelectionBounds(0, image);
        ToggleSelectionFeedback(image);
    }
}

// Whether the press and release lie closer than the find radius in both
// directions (window pixels): a click, not a drag.
static int IsClick(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image)
{
    UnitsToWindow(image, &x1, &y1);
    UnitsToWindow(image, &x2, &y2);
    return llabs((long long)x2 - x1) < ObjectMinFindRadius && llabs((long long)y2 - y1) < ObjectMinFindRadius;
}

void PickSelectReplace(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image)
{
    DeselectAllObjects(image);
    if (IsClick(x1, y1, x2, y2, image)) {
        if (!ObjEventAlias(x1, y1, x2, y2, image))
            ClickSelectReplace(x1, y1, x2, y2, image);
    } else {
        RubberBandSelectReplace(x1, y1, x2, y2, image);
    }
    SyncToolboxFillButton(image);
}

void PickSelectToggle(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image)
{
    if (IsClick(x1, y1, x2, y2, image))
        ClickSelectToggle(x1, y1, x2, y2, image);
    else
        RubberBandSelectToggle(x1, y1, x2, y2, image);
    SyncToolboxFillButton(image);
}

// Least form until object undo exists: takes no copy and succeeds.
int SaveObjectUndo(const INT *damage, IMAGEWINSTRUCT *image)
{
    (void)damage, (void)image;
    return 1;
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
