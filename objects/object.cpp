// Object records, styles and documents: making, copying and freeing them.
// Every allocation failure is reported as out of memory with this module's
// name and the line that identifies its place.
#include <string.h>

#include "objects/object.h"

#include "imagestore/imagestore.h"
#include "objects/objtext.h"
#include "display/display.h"
#include "shell/shell.h"

// Builds, copies and frees the vector objects of an image window together with their styles and
// documents. Lists own their objects, and containers and text lines own further lists, so copying,
// freeing and searching recurse through the same nesting. A new record is given its type and data
// before anything can fail, which lets one free routine clean up a half-made copy. The variables
// below are shared program-wide, and freeing a document resets the selection only after searching
// that document's still intact lists.
OBJSTRUCT *CurrentObject;
int SelectedCount;
OBJLISTSTRUCT ObjectClipboard;
int CurrentObjectTool;
int NewFillMode;
int TextTyping;
// GrowStrokeNodes replaces this buffer when it grows, so a pointer into it must not be kept across
// that call.
NODESTRUCT *StrokeNodes;
int StrokeNodeCapacity;
int StrokeNodeCount;
int CurveDepth = 6;

static const char Module[] = "object";

OBJDOCSTRUCT *NewObjectDoc(void)
{
    OBJDOCSTRUCT *doc = (OBJDOCSTRUCT *)MemCalloc(1, sizeof(OBJDOCSTRUCT));
    if (!doc) {
        ReportObjOutOfMemory(Module, 129);
        return nullptr;
    }
    // Edit mode 0 starts the document in outline view; every other mode starts it with outlines
    // off. The rest of the record relies on being zeroed, which makes both object lists empty.
    doc->outlineView = ObjectEditMode == 0 ? 1 : 0;
    return doc;
}

// True when the object is in the list or held, at any depth, by one of its
// containers or text lines.
static bool ListHolds(const OBJLISTSTRUCT *list, const OBJSTRUCT *object);

// Identity is by address, not by content. The type tells what data points to, so the two must
// agree before the casts here; rectangles, ovals and paths hold no objects and end the search.
static bool ObjectHolds(const OBJSTRUCT *o, const OBJSTRUCT *object)
{
    if (o == object)
        return true;
    if (!o->data)
        return false;
    if (o->type == OBJ_COMPOUND || o->type == OBJ_GROUP || o->type == OBJ_CROPPED)
        return ListHolds((const OBJLISTSTRUCT *)o->data, object);
    if (o->type == OBJ_TEXT) {
        const TEXTOBJSTRUCT *text = (const TEXTOBJSTRUCT *)o->data;
        // The line array is tested in the loop condition, so a text object whose lines are null is
        // simply treated as holding nothing.
        for (int i = 0; text->lines && i < text->lineCount; i++)
            if (ListHolds(&text->lines[i].glyphs, object))
                return true;
    }
    return false;
}

static bool ListHolds(const OBJLISTSTRUCT *list, const OBJSTRUCT *object)
{
    for (const OBJSTRUCT *o = list->head; o; o = o->next)
        if (ObjectHolds(o, object))
            return true;
    return false;
}

// The selection is that of the active window: it is reset only when the
// current object belongs to the document being freed.
void FreeObjectDoc(IMAGEWINSTRUCT *image)
{
    OBJDOCSTRUCT *doc = image->objDoc;
    if (!doc)
        return;
    // The search walks live objects, so it has to come before the lists are freed. The undo list
    // is searched too, because its copies are separate objects that CurrentObject might point at.
    if (CurrentObject &&
        (ListHolds(&doc->objects, CurrentObject) || ListHolds(&doc->undoObjects, CurrentObject))) {
        SelectedCount = 0;
        CurrentObject = nullptr;
    }
    FreeObjList(&doc->objects);
    FreeObjList(&doc->undoObjects);
    MemFree(doc);
    // With the pointer cleared, a second call for the same window returns at the top instead of
    // freeing the lists again.
    image->objDoc = nullptr;
}

// Gives back an object with its own transform and default style, or null with everything allocated
// so far released. Type data, outline cache and links stay null, so the result can go straight to
// FreeObject or ObjListAppend.
OBJSTRUCT *NewObject(void)
{
    OBJSTRUCT *object = (OBJSTRUCT *)MemCalloc(1, sizeof(OBJSTRUCT));
    if (!object) {
        ReportObjOutOfMemory(Module, 197);
        return nullptr;
    }
    object->xform = (XFORMSTRUCT *)MemCalloc(1, sizeof(XFORMSTRUCT));
    if (!object->xform) {
        MemFree(object);
        ReportObjOutOfMemory(Module, 204);
        return nullptr;
    }
    object->style = (OBJSTYLESTRUCT *)MemAlloc(sizeof(OBJSTYLESTRUCT));
    if (!object->style) {
        MemFree(object->xform);
        MemFree(object);
        ReportObjOutOfMemory(Module, 212);
        return nullptr;
    }
    // The style block comes from MemAlloc and holds no usable values until this call.
    // FreeObjectStyle must not see it earlier, because it would free whatever the three stop
    // pointers contained.
    InitObjectStyle(object->style);
    object->box[0] = BoxNotComputed;
    return object;
}

static void SetColor(COLORSTRUCT *color, BYTE blue, BYTE green, BYTE red, BYTE alpha)
{
    color->blue = blue;
    color->green = green;
    color->red = red;
    color->alpha = alpha;
    // Only the RGB part was set by hand; the conversion fills the record's other colour models
    // from it, so it has to come last.
    ConvertColorRecord(color, COLOR_FROM_RGB);
}

void InitObjectStyle(OBJSTYLESTRUCT *style)
{
    // Clearing the whole record also nulls the three stop tables, so this is for a new style or
    // one whose tables are already freed; otherwise the tables would be lost.
    memset(style, 0, sizeof *style);
    style->edgeOverFill = 1;
    style->shadowCast = 1;
    style->shadowOffset = 5;
    // Angles are in tenths of a degree, so 450 is 45 degrees.
    style->shadowAngle = 450;
    style->shadowSoftness = 3;
    style->shadowTransparency = 255;
    SetColor(&style->shadowColor, 0, 0, 0, 255);
    style->edgeTransparency = 255;
    style->nibShape = 2;
    style->nibWidth = 1;
    style->nibHeight = 1;
    SetColor(&style->edgeColor, 255, 255, 255, 255);
    // A solid ramp means one flat opacity, which is then taken from flatTransparency, here fully
    // opaque at 255.
    style->transparencyRamp.kind = FILL_SOLID;
    style->edgeFill.kind = FILL_SOLID;
    // Zero is a usable index into the bitmap-fill table, so "no bitmap" needs -1 and cannot be
    // left to the memset.
    style->edgeFill.bitmapIndex = -1;
    style->flatTransparency = 255;
    style->interiorFill.kind = FILL_SOLID;
    SetColor(&style->interiorFill.keys[0].color, 128, 128, 128, 255);
    style->interiorFill.bitmapIndex = -1;
}

static bool HasStopTable(int kind)
{
    return kind == FILL_CIRCULAR || kind == FILL_LINEAR;
}

// A copy of a stop table for the kinds that have one, null for the others.
static bool CopyStops(COLORSTRUCT **destination, const COLORSTRUCT *source, int kind, int line)
{
    *destination = nullptr;
    if (!HasStopTable(kind) || !source)
        return true;
    // The table has its full fixed size whatever stopCount says, so a copy can later be given more
    // stops without being reallocated.
    COLORSTRUCT *table = (COLORSTRUCT *)MemAlloc(RampStopCount * sizeof(COLORSTRUCT));
    if (!table) {
        ReportObjOutOfMemory(Module, line);
        return false;
    }
    memcpy(table, source, RampStopCount * sizeof(COLORSTRUCT));
    *destination = table;
    return true;
}

int CopyObjectStyle(OBJSTYLESTRUCT *destination, const OBJSTYLESTRUCT *source)
{
    *destination = *source;
    // The assignment above made both styles point at the same tables. Clearing all three before
    // the first allocation means that a failure part way leaves only tables the copy owns, and
    // freeing the copy cannot touch the source. The destination's former tables are not freed, so
    // it must not own any on entry.
    destination->interiorFill.stops = nullptr;
    destination->edgeFill.stops = nullptr;
    destination->transparencyRamp.stops = nullptr;
    if (!CopyStops(&destination->interiorFill.stops, source->interiorFill.stops,
                   source->interiorFill.kind, 272))
        return 0;
    if (!CopyStops(&destination->edgeFill.stops, source->edgeFill.stops, source->edgeFill.kind, 291))
        return 0;
    if (!CopyStops(&destination->transparencyRamp.stops, source->transparencyRamp.stops,
                   source->transparencyRamp.kind, 304))
        return 0;
    return 1;
}

void FreeStyleTables(OBJSTYLESTRUCT *style)
{
    // The tables are freed without looking at the fill kind, so one left over from an earlier kind
    // is released as well.
    MemFree(style->interiorFill.stops);
    MemFree(style->edgeFill.stops);
    MemFree(style->transparencyRamp.stops);
    style->interiorFill.stops = style->edgeFill.stops = style->transparencyRamp.stops = nullptr;
}

void FreeObjectStyle(OBJSTYLESTRUCT *style)
{
    if (!style)
        return;
    FreeStyleTables(style);
    MemFree(style);
}

// The standard data rectangle, mapped by the transform onto the given one.
int InitRectObjectData(OBJSTRUCT *object, const INT *rect)
{
    INT *data = (INT *)MemAlloc(4 * sizeof(INT));
    if (!data) {
        ReportObjOutOfMemory(Module, 597);
        return 0;
    }
    // Every rectangle and oval made here has the same square data, and its real place and size
    // live in the transform alone.
    data[0] = data[1] = -StandardDataExtent;
    data[2] = data[3] = StandardDataExtent;
    object->data = data;
    XFORMSTRUCT *xf = object->xform;
    InitXform(xf, data[0], data[1], data[2], data[3]);
    // The differences and sums are taken in 64 bits so that far-apart corners do not overflow
    // midway. A rectangle of 100, 50, 300, 150 gives a size of 200 by 100 and a translation to its
    // centre, 200, 100. Corners in reverse order give a negative size, which flips the object.
    xf->curWidth = (INT)((long long)rect[2] - rect[0]);
    xf->curHeight = (INT)((long long)rect[3] - rect[1]);
    xf->transX = (INT)(((long long)rect[0] + rect[2]) >> 1);
    xf->transY = (INT)(((long long)rect[1] + rect[3]) >> 1);
    return 1;
}

void FreePathData(PATHSTRUCT *path)
{
    if (!path)
        return;
    MemFree(path->nodes);
    MemFree(path);
}

void FreeObjectData(OBJSTRUCT *object)
{
    // Paths own a node array besides their record. For containers and text this releases only the
    // top record, so FreeObject has to free the objects and lines below it first.
    if (object->type == OBJ_CLOSEDPATH || object->type == OBJ_OPENPATH)
        FreePathData((PATHSTRUCT *)object->data);
    else
        MemFree(object->data);
    object->data = nullptr;
}

void FreePolyCache(POLYSTRUCT *polys)
{
    if (!polys)
        return;
    // The null point pointer ends the array; count is not consulted, so a list without that last
    // entry would be overrun.
    for (POLYSTRUCT *p = polys; p->points; p++)
        MemFree(p->points);
    MemFree(polys);
}

static bool IsContainer(int type)
{
    return type == OBJ_COMPOUND || type == OBJ_GROUP || type == OBJ_CROPPED;
}

// Frees the object and everything below it but does not touch its neighbours, so an object still
// linked in a list must be unlinked first unless the whole list is going, as in FreeObjList.
void FreeObject(OBJSTRUCT *object)
{
    if (!object)
        return;
    if (IsContainer(object->type) && object->data) {
        FreeObjList((OBJLISTSTRUCT *)object->data);
        FreeObjectData(object);
    } else if (object->type == OBJ_TEXT && object->data) {
        TEXTOBJSTRUCT *text = (TEXTOBJSTRUCT *)object->data;
        // Glyph lists sit inside the line array, so they are emptied before the array is released.
        if (text->lines)
            for (int i = 0; i < text->lineCount; i++)
                FreeObjList(&text->lines[i].glyphs);
        MemFree(text->lines);
        FreeObjectData(object);
    } else {
        FreeObjectData(object);
    }
    MemFree(object->xform);
    FreeObjectStyle(object->style);
    FreePolyCache(object->polys);
    MemFree(object);
}

void ObjListAppend(OBJLISTSTRUCT *list, OBJSTRUCT *object)
{
    // Only prev is set; next is left as it is. The object must arrive with a null next, as new and
    // unlinked objects have, or the list would run on past its tail.
    object->prev = list->tail;
    if (list->tail)
        list->tail->next = object;
    else
        list->head = object;
    list->tail = object;
}

void ObjListUnlink(OBJLISTSTRUCT *list, OBJSTRUCT *object)
{
    // The comparisons with head and tail make the call harmless for an object that is in no list:
    // with null links and no match, the list stays unchanged.
    if (object->prev)
        object->prev->next = object->next;
    else if (list->head == object)
        list->head = object->next;
    if (object->next)
        object->next->prev = object->prev;
    else if (list->tail == object)
        list->tail = object->prev;
    object->prev = object->next = nullptr;
}

void FreeObjList(OBJLISTSTRUCT *list)
{
    OBJSTRUCT *object = list->head;
    while (object) {
        // The link is read before the object is freed, since it lives inside that object.
        OBJSTRUCT *next = object->next;
        FreeObject(object);
        object = next;
    }
    // The list record itself belongs to the caller and is left empty and ready for use.
    list->head = list->tail = nullptr;
}

// Duplicates every object of a list in order into an empty list, each
// original and its copy given the layer id. On failure the copies made so
// far stay in the destination for the caller to free.
static bool DuplicateList(OBJLISTSTRUCT *destination, const OBJLISTSTRUCT *source, int layerId)
{
    for (OBJSTRUCT *child = source->head; child; child = child->next) {
        // The id is set on the original before it is duplicated, because DuplicateObject hands its
        // source's id down to nested lists. Done the other way round, grandchildren would receive
        // the old layer.
        child->layerId = layerId;
        OBJSTRUCT *copy = DuplicateObject(child);
        if (!copy)
            return false;
        copy->layerId = layerId;
        copy->next = nullptr;
        ObjListAppend(destination, copy);
    }
    return true;
}

static bool DuplicatePath(OBJSTRUCT *copy, const PATHSTRUCT *path)
{
    PATHSTRUCT *p = (PATHSTRUCT *)MemCalloc(1, sizeof(PATHSTRUCT));
    if (!p) {
        ReportObjOutOfMemory(Module, 352);
        return false;
    }
    // The record is attached before the nodes are allocated, so a failure below is cleaned up when
    // DuplicateObject frees the copy. The count stays 0 until the nodes are really there.
    copy->data = p;
    if (!path || path->count <= 0)
        return true;
    p->nodes = (NODESTRUCT *)MemAlloc((size_t)path->count * sizeof(NODESTRUCT));
    if (!p->nodes) {
        ReportObjOutOfMemory(Module, 359);
        return false;
    }
    memcpy(p->nodes, path->nodes, (size_t)path->count * sizeof(NODESTRUCT));
    p->count = path->count;
    return true;
}

static bool DuplicateText(OBJSTRUCT *copy, const TEXTOBJSTRUCT *text, int layerId)
{
    TEXTOBJSTRUCT *t = (TEXTOBJSTRUCT *)MemAlloc(sizeof(TEXTOBJSTRUCT));
    if (!t) {
        ReportObjOutOfMemory(Module, 372);
        return false;
    }
    *t = *text;
    // The structure copy also took the source's line pointer. It is cleared before the record is
    // attached, or a failed copy would free the lines of the original.
    t->lines = nullptr;
    copy->data = t;
    if (text->lineCount <= 0 || !text->lines) {
        t->lineCount = 0;
        return true;
    }
    t->lines = (TEXTLINESTRUCT *)MemAlloc((size_t)text->lineCount * sizeof(TEXTLINESTRUCT));
    if (!t->lines) {
        t->lineCount = 0;
        ReportObjOutOfMemory(Module, 381);
        return false;
    }
    // The lines start empty, so that a failure frees only the copied glyphs.
    for (int i = 0; i < text->lineCount; i++) {
        t->lines[i] = text->lines[i];
        t->lines[i].glyphs.head = t->lines[i].glyphs.tail = nullptr;
    }
    for (int i = 0; i < text->lineCount; i++)
        if (!DuplicateList(&t->lines[i].glyphs, &text->lines[i].glyphs, layerId))
            return false;
    return true;
}

static bool DuplicateContainer(OBJSTRUCT *copy, const OBJLISTSTRUCT *children, int layerId)
{
    OBJLISTSTRUCT *list = (OBJLISTSTRUCT *)MemCalloc(1, sizeof(OBJLISTSTRUCT));
    if (!list) {
        ReportObjOutOfMemory(Module, 426);
        return false;
    }
    copy->data = list;
    // A container without data is copied as one with an empty list, so the copy's data is not
    // null.
    return !children || DuplicateList(list, children, layerId);
}

// Makes a deep copy that shares no memory with the source. The selected mark, the outline cache
// and the list links are left out, so the copy starts unselected and in no list. It returns null
// on failure.
OBJSTRUCT *DuplicateObject(const OBJSTRUCT *object)
{
    OBJSTRUCT *copy = NewObject();
    if (!copy)
        return nullptr;
    // The type is set before any data is attached, because FreeObject uses it on the failure path
    // to decide how to release that data.
    copy->type = object->type;
    copy->glyphChar = object->glyphChar;
    memcpy(copy->glyphBox, object->glyphBox, sizeof copy->glyphBox);
    copy->flags = object->flags;
    copy->layerId = object->layerId;

    bool ok = true;
    switch (object->type) {
    case OBJ_CLOSEDPATH:
    case OBJ_OPENPATH:
        ok = DuplicatePath(copy, (const PATHSTRUCT *)object->data);
        break;
    case OBJ_TEXT:
        ok = !object->data || DuplicateText(copy, (const TEXTOBJSTRUCT *)object->data, object->layerId);
        break;
    case OBJ_RECT:
    case OBJ_OVAL: {
        static const INT standard[4] = {-StandardDataExtent, -StandardDataExtent,
                                        StandardDataExtent, StandardDataExtent};
        ok = InitRectObjectData(copy, object->data ? (const INT *)object->data : standard);
        break;
    }
    // Every type without a case of its own is taken to hold an object list, so a new type with
    // other data needs its own case here.
    default:
        ok = DuplicateContainer(copy, (const OBJLISTSTRUCT *)object->data, object->layerId);
        break;
    }
    // On success or failure the style's stop pointers are the copy's own, so the single FreeObject
    // below is enough for both kinds of failure.
    if (ok)
        ok = CopyObjectStyle(copy->style, object->style);
    if (!ok) {
        FreeObject(copy);
        return nullptr;
    }
    *copy->xform = *object->xform;
    // Measured boxes are carried over because geometry and transform are the same; a source still
    // marked BoxNotComputed passes that mark on.
    memcpy(copy->box, object->box, sizeof copy->box);
    memcpy(copy->dataBox, object->dataBox, sizeof copy->dataBox);
    return copy;
}

int GrowStrokeNodes(int count)
{
    if (count <= StrokeNodeCapacity)
        return 1;
    // Growth is rounded up to whole blocks of 256 nodes. From a capacity of 256, a request for 300
    // needs 44 more, which becomes 256 and gives 512.
    const int extra = ((count - StrokeNodeCapacity) + 255) / 256 * 256;
    const int capacity = StrokeNodeCapacity + extra;
    NODESTRUCT *nodes = (NODESTRUCT *)MemAlloc((size_t)capacity * sizeof(NODESTRUCT));
    // Nothing has been replaced yet, so on failure the old buffer, its capacity and its nodes
    // remain valid.
    if (!nodes) {
        ReportObjOutOfMemory(Module, 174);
        return 0;
    }
    // The whole old capacity is copied, not just StrokeNodeCount nodes, so entries written but not
    // yet counted survive the move.
    if (StrokeNodes)
        memcpy(nodes, StrokeNodes, (size_t)StrokeNodeCapacity * sizeof(NODESTRUCT));
    MemFree(StrokeNodes);
    StrokeNodes = nodes;
    StrokeNodeCapacity = capacity;
    return 1;
}
