// The render tree and redraw. Pass flags, collect lists and the crop mask
// are the calling thread's render state; a window's objects are rendered
// by one thread at a time, so the document is not locked.
#include "objects/objdisp.h"

#include <string.h>


#include "display/display.h"
#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/layers.h"
#include "objects/objattr.h"
#include "objects/objcurv.h"
#include "objects/objmisc.h"
#include "objects/objrow.h"
#include "objects/objtext.h"
#include "objects/objxform.h"
#include "objects/objxor.h"
#include "objects/poly.h"
#include "objects/bitmapfill.h"
#include "objects/gradfill.h"
#include "objects/objselect.h"
#include "objects/renderstate.h"
#include "shell/shell.h"

// Draws a document by walking its layers and, inside each, the object list, sending each object to
// a routine for its type; containers call back into the same dispatch with a composed transform.
// Leaf shapes become a polygon cache that the polygon stage renders. The same walk measures
// objects when the thread's bounds flag is set, so drawing and bounds share one path. Passes are
// steered by flags in the render state and by temporary edits to styles and to the document's
// update rectangle, each put back after use. Render routines answer 0 on failure and 1 otherwise,
// also when nothing was drawn.
static const char Module[] = "objdisp";

// ---- Layers ----

static const LAYERSTRUCT *FindLayer(const IMAGEWINSTRUCT *image, INT id)
{
    const LAYERLISTSTRUCT *list = image->layers;
    if (!list || !list->layers)
        return nullptr;
    for (int i = 0; i < list->count; i++)
        if (list->layers[i].id == id)
            return &list->layers[i];
    return nullptr;
}

// An id that matches no layer counts as hidden. The same lookup makes IsLayerEditable answer 0 for
// it.
int IsLayerVisible(IMAGEWINSTRUCT *image, INT id)
{
    const LAYERSTRUCT *layer = FindLayer(image, id);
    return layer && (layer->flags & LAYER_VISIBLE) ? 1 : 0;
}

int IsLayerEditable(IMAGEWINSTRUCT *image, INT id)
{
    const LAYERSTRUCT *layer = FindLayer(image, id);
    // Both bits must be set, so a hidden layer is not editable even if its own editable bit is on.
    const DWORD both = LAYER_VISIBLE | LAYER_EDITABLE;
    return layer && (layer->flags & both) == both ? 1 : 0;
}

INT ActiveLayerId(const IMAGEWINSTRUCT *image)
{
    const LAYERLISTSTRUCT *list = image->layers;
    if (!list || !list->layers || list->activeIndex < 0 || list->activeIndex >= list->count)
        return 1;  // the default layer's
    return list->layers[list->activeIndex].id;
}

// Index 0 is the topmost layer, since WalkLayers draws from the last index down to 0. This answers
// the uppermost editable layer, or -1 when there is none; LastEditableLayerId searches from the
// bottom.
INT FirstEditableLayerId(IMAGEWINSTRUCT *image)
{
    const LAYERLISTSTRUCT *list = image->layers;
    for (int i = 0; list && list->layers && i < list->count; i++)
        if (IsLayerEditable(image, list->layers[i].id))
            return list->layers[i].id;
    return -1;
}

INT LastEditableLayerId(IMAGEWINSTRUCT *image)
{
    const LAYERLISTSTRUCT *list = image->layers;
    for (int i = list && list->layers ? list->count - 1 : -1; i >= 0; i--)
        if (IsLayerEditable(image, list->layers[i].id))
            return list->layers[i].id;
    return -1;
}

// The topmost layer that holds an object; the document holds at least one.
INT FirstUsedLayerId(IMAGEWINSTRUCT *image)
{
    // Layers form the outer loop, so the answer follows layer order and not the order of the
    // objects.
    const LAYERLISTSTRUCT *list = image->layers;
    for (int i = 0; list && list->layers && i < list->count; i++)
        for (const OBJSTRUCT *o = image->objDoc->objects.head; o; o = o->next)
            if (o->layerId == list->layers[i].id)
                return o->layerId;
    // Reached when no object's layer id is in the layer list. The first object's id is then
    // answered as it stands, or -1 for an empty document.
    const OBJSTRUCT *first = image->objDoc->objects.head;
    return first ? first->layerId : -1;
}

// One selected object on a layer that is hidden or locked clears the whole selection, not just
// that object. The walk can stop there, since nothing selected is left to check.
void DeselectOnLockedLayers(IMAGEWINSTRUCT *image)
{
    for (const OBJSTRUCT *o = image->objDoc->objects.head; o; o = o->next)
        if (o->selected && !IsLayerEditable(image, o->layerId)) {
            DeselectAllObjects(image);
            return;
        }
}

static OBJLISTSTRUCT *Children(const OBJSTRUCT *o)
{
    // Only for these three types does data point to an object list. Text keeps its glyphs in
    // per-line lists instead, which is why the recursive walkers below handle OBJ_TEXT separately.
    if (o->type == OBJ_COMPOUND || o->type == OBJ_GROUP || o->type == OBJ_CROPPED)
        return (OBJLISTSTRUCT *)o->data;
    return nullptr;
}

// A container and all it holds must carry the same layer id, so the change goes down through
// children and text glyphs.
void SetObjectLayerId(OBJSTRUCT *object, INT id)
{
    object->layerId = id;
    if (OBJLISTSTRUCT *children = Children(object))
        for (OBJSTRUCT *c = children->head; c; c = c->next)
            SetObjectLayerId(c, id);
    if (object->type == OBJ_TEXT && object->data) {
        TEXTOBJSTRUCT *text = (TEXTOBJSTRUCT *)object->data;
        for (int i = 0; text->lines && i < text->lineCount; i++)
            for (OBJSTRUCT *g = text->lines[i].glyphs.head; g; g = g->next)
                SetObjectLayerId(g, id);
    }
}

void RedrawObjectView(IMAGEWINSTRUCT *image)
{
    // The view rectangle is already in window pixels and needs no conversion, unlike the rectangle
    // given to RedrawObjectArea. RedrawObjectsInRect clips it to the current update rectangle.
    const RECT &v = image->viewRect;
    const INT area[4] = {v.left, v.top, v.right, v.bottom};
    RedrawObjectsInRect(area, image);
}

void ObjectsNop(IMAGEWINSTRUCT *image)
{
    (void)image;
}

// ---- Boxes and caches ----

static void UniteBox(INT *box, const INT *other, bool *first)
{
    // The first child's box replaces whatever the parent held, so an old, larger box does not
    // survive into the new union. A parent with no children never gets here and keeps its box.
    if (*first) {
        memcpy(box, other, 4 * sizeof(INT));
        *first = false;
        return;
    }
    UnionObjRect(box, other);
}

void FreePolygonCaches(OBJSTRUCT *object)
{
    FreePolyCache(object->polys);
    // Cleared at once, because RenderLeaf and later calls here free whatever this pointer holds.
    object->polys = nullptr;
    if (OBJLISTSTRUCT *children = Children(object))
        for (OBJSTRUCT *c = children->head; c; c = c->next)
            FreePolygonCaches(c);
    if (object->type == OBJ_TEXT && object->data) {
        TEXTOBJSTRUCT *text = (TEXTOBJSTRUCT *)object->data;
        for (int i = 0; text->lines && i < text->lineCount; i++)
            for (OBJSTRUCT *g = text->lines[i].glyphs.head; g; g = g->next)
                FreePolygonCaches(g);
    }
}

// A container whose children do not fit its type (read from a damaged
// file) draws nothing: a cropped object needs exactly two children, and a
// compound path only rectangles, ovals and paths.
static bool ChildrenFit(const OBJSTRUCT *o)
{
    const OBJLISTSTRUCT *children = Children(o);
    if (o->type == OBJ_CROPPED)
        return children && children->head && children->head->next && !children->head->next->next;
    // The comparison relies on the order of the type constants: the simple shapes must stay at or
    // below OBJ_OPENPATH and the container and text types above it.
    if (o->type == OBJ_COMPOUND && children)
        for (const OBJSTRUCT *c = children->head; c; c = c->next)
            if (c->type > OBJ_OPENPATH)
                return false;
    return true;
}

// ---- The tree ----

static bool Culled(OBJSTRUCT *o, IMAGEWINSTRUCT *image)
{
    const RENDERSTATESTRUCT *rs = GetRenderState();
    // Culling is off where a skipped object would spoil the result: a bounds pass has to measure
    // everything, a compound path needs the outline of every child, and a box not yet computed
    // says nothing about position.
    if (rs->boundsPass || rs->collectNesting > 0 || o->box[0] == BoxNotComputed)
        return false;
    // The margin is the extra reach beyond the box; it is in object units like the box and has to
    // be scaled to pixels before the two are combined.
    INT mx = GetObjectMargin(o, image), my = mx;
    UnitsToWindowSize(image, &mx, &my);
    INT x1 = o->box[0], y1 = o->box[1], x2 = o->box[2], y2 = o->box[3];
    UnitsToWindow(image, &x1, &y1);
    UnitsToWindow(image, &x2, &y2);
    // The conversion to window pixels can turn the vertical axis over, so top and bottom are put
    // in order before the test.
    if (y1 > y2)
        {
        const INT t = y1;
        y1 = y2;
        y2 = t;
    }
    const INT *u = image->objDoc->updateRect;
    // Sums are made in 64 bits so that large coordinates cannot overflow. The tests are strict, so
    // an object that just touches the area is drawn: with u[2] = 100 and mx = 2, x1 = 102 gives
    // 100 and is kept, x1 = 103 gives 101 and is culled.
    return (long long)x2 + mx < u[0] || (long long)y2 + my < u[1] || (long long)x1 - mx > u[2] ||
           (long long)y1 - my > u[3];
}

int RenderObjectTree(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image)
{
    // A culled object counts as success, so the walk goes on to the next one. Children come
    // through here too and are culled one by one, even when their container was let through.
    if (Culled(object, image))
        return 1;
    switch (object->type) {
    case OBJ_RECT: return RenderRectangle(object, transform, image);
    case OBJ_OVAL: return RenderOval(object, transform, image);
    case OBJ_CLOSEDPATH: return RenderClosedPath(object, transform, image);
    case OBJ_OPENPATH: return RenderOpenPath(object, transform, image);
    case OBJ_TEXT: return RenderTextObject(object, transform, image);
    case OBJ_COMPOUND: return RenderCompound(object, transform, image);
    case OBJ_GROUP: return RenderGroup(object, transform, image);
    case OBJ_CROPPED: return RenderCropped(object, transform, image);
    default: return 1;
    }
}

static int ComposeChild(XFORMSTRUCT *out, const XFORMSTRUCT *outer, OBJSTRUCT *child)
{
    // A child without a transform of its own takes the outer one unchanged. Otherwise the two are
    // composed, outer first in the argument order, so nested containers accumulate their
    // transforms on the way down.
    if (child->xform)
        ComposeXform(out, outer, child->xform);
    else
        *out = *outer;
    return 1;
}

static int RenderChild(OBJSTRUCT *child, const XFORMSTRUCT *outer, IMAGEWINSTRUCT *image)
{
    XFORMSTRUCT composed;
    ComposeChild(&composed, outer, child);
    return RenderObjectTree(child, &composed, image);
}

// Leaves: a fresh polygon cache of one outline, handed on to the polygon
// stage, which transforms, culls and renders it.
enum LeafKind { LEAF_RECT, LEAF_OVAL, LEAF_CLOSED, LEAF_OPEN };

static int RenderLeaf(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image,
                      LeafKind kind)
{
    // Indexed by LeafKind, so the entries must stay in the order of that enum. The number is only
    // passed on to the out-of-memory report.
    static const int cacheLines[] = {899, 1019, 979, 939};
    // The outline view draws the curves directly and builds no polygons. A bounds pass still takes
    // the polygon route below, even in the outline view.
    if (image->objDoc->outlineView && !GetRenderState()->boundsPass)
        return DrawObjectOutlineXor(object, transform, image);
    if (kind == LEAF_OPEN)
        object->style->interiorFill.kind = FILL_NONE;  // an open path is never filled
    // The old cache goes before the node count is checked, so a path that has become too short
    // does not keep the polygons of its former shape.
    FreePolyCache(object->polys);
    object->polys = nullptr;
    if (kind == LEAF_CLOSED || kind == LEAF_OPEN) {
        // A path of fewer than two nodes draws nothing, and that is success.
        const PATHSTRUCT *path = (const PATHSTRUCT *)object->data;
        if (!path || !path->nodes || path->count < 2)
            return 1;
    }
    // Two zeroed entries: the first receives the outline, the second stays zero and ends the list,
    // in the same form as the pair built in RenderCompound.
    POLYSTRUCT *cache = (POLYSTRUCT *)MemCalloc(2, sizeof(POLYSTRUCT));
    if (!cache)
        return ReportObjOutOfMemory(Module, cacheLines[kind]), 0;
    int ok = 0;
    switch (kind) {
    case LEAF_RECT: ok = RectToPolygon((const INT *)object->data, cache); break;
    case LEAF_OVAL: ok = EllipseToPolygon((const INT *)object->data, cache); break;
    case LEAF_CLOSED:
    case LEAF_OPEN:
        ok = PathToPolygon((const PATHSTRUCT *)object->data, cache, kind == LEAF_CLOSED, image);
        if (!ok)
            ReportObjOutOfMemory(Module, kind == LEAF_CLOSED ? 987 : 947);
        break;
    }
    if (!ok) {
        // The cache is not attached to the object yet, so it has to be freed here;
        // FreePolygonCaches could not reach it.
        FreePolyCache(cache);
        return 0;
    }
    // From here the object owns the cache, until the next RenderLeaf or FreePolygonCaches releases
    // it.
    object->polys = cache;
    return RenderObjectPolygons(object, transform, image);
}

int RenderRectangle(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image)
{
    // A shape without data is skipped as a success. Paths have no such test in their wrappers
    // because RenderLeaf checks theirs together with the node count.
    return object->data ? RenderLeaf(object, transform, image, LEAF_RECT) : 1;
}

int RenderOval(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image)
{
    return object->data ? RenderLeaf(object, transform, image, LEAF_OVAL) : 1;
}

int RenderClosedPath(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image)
{
    return RenderLeaf(object, transform, image, LEAF_CLOSED);
}

int RenderOpenPath(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image)
{
    return RenderLeaf(object, transform, image, LEAF_OPEN);
}

int RenderGroup(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image)
{
    OBJLISTSTRUCT *children = Children(object);
    bool first = true;
    // Children are drawn in list order, so later ones lie on top. The first failure ends the group
    // at once, leaving its box as the union of the children done so far.
    for (OBJSTRUCT *c = children ? children->head : nullptr; c; c = c->next) {
        if (!RenderChild(c, transform, image))
            return 0;
        UniteBox(object->box, c->box, &first);
    }
    return 1;
}

static void FreeCollectLists(void)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    MemFree(rs->closedList);
    MemFree(rs->openList);
    rs->closedList = rs->openList = nullptr;
    rs->closedCount = rs->openCount = 0;
}

// Makes the two zeroed lists in the thread's render state that collect outlines while
// collectNesting is above zero. A line number of 0 means that the failure is not reported. If the
// second allocation fails, the first list is released too, so the caller gets both lists or
// neither.
static int MakeCollectLists(int closedLine, int openLine)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    rs->closedList = (POLYSTRUCT *)MemCalloc(CollectListSize, sizeof(POLYSTRUCT));
    if (!rs->closedList) {
        if (closedLine)
            ReportObjOutOfMemory(Module, closedLine);
        return 0;
    }
    rs->openList = (POLYSTRUCT *)MemCalloc(CollectListSize, sizeof(POLYSTRUCT));
    if (!rs->openList) {
        FreeCollectLists();
        if (openLine)
            ReportObjOutOfMemory(Module, openLine);
        return 0;
    }
    rs->closedCount = rs->openCount = 0;
    return 1;
}

// All children's closed outlines are filled and stroked as one polygon
// list; open ones are only stroked, each on its own.
int RenderCompound(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    OBJDOCSTRUCT *doc = image->objDoc;
    if (!ChildrenFit(object))
        return 1;
    // Only the outermost level makes, draws and frees the lists. ComputeObjectBounds sets the
    // nesting to 1 beforehand, so a compound path measured there uses the lists already made and
    // returns before the drawing part.
    const bool outermost = rs->collectNesting == 0;
    if (outermost && !MakeCollectLists(782, 791))
        return 0;
    rs->collectNesting++;
    int ok = 1;
    bool first = true;
    OBJLISTSTRUCT *children = Children(object);
    for (OBJSTRUCT *c = children ? children->head : nullptr; c && ok; c = c->next) {
        ok = RenderChild(c, transform, image);
        if (ok)
            UniteBox(object->box, c->box, &first);
    }
    // Lowered before any return, also after a failed child; a count left above zero would turn off
    // culling and keep later compound paths from drawing.
    rs->collectNesting--;
    if (!outermost)
        return ok;
    int result = ok;
    if (ok && !doc->outlineView) {
        OBJSTYLESTRUCT *style = object->style;
        INT box[4];
        // A working copy, refilled before each call, so that nothing a call does to it can reach
        // the document's update rectangle or the next call.
        memcpy(box, doc->updateRect, sizeof box);
        result = PolyRenderObject(rs->closedList, style, doc->antiAliasPass, box,
                                  (object->flags & OBJF_UNION) ? 1 : 0, image, object,
                                  rs->fillPrepared, transform);
        // Open outlines share the style of the closed ones, so the fill is switched off for them
        // and put back after the loop.
        const INT fillKind = style->interiorFill.kind;
        style->interiorFill.kind = FILL_NONE;
        for (int i = 0; i < rs->openCount; i++) {
            // A one-outline list with its zero terminator, made from a shallow copy: the points
            // still belong to the collected entry.
            POLYSTRUCT one[2] = {rs->openList[i], {0, nullptr}};
            memcpy(box, doc->updateRect, sizeof box);
            result = PolyRenderObject(one, style, doc->antiAliasPass, box, 0, image, object,
                                      rs->fillPrepared, transform);
        }
        style->interiorFill.kind = fillKind;
    }
    // Runs after a failed child as well. The lists are per thread, so they must be gone before
    // another compound path makes its own.
    FreeCollectLists();
    FreePolygonCaches(object);
    return result != 0;
}

int RenderCroppedPass(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image,
                      int pass)
{
    (void)pass;
    RENDERSTATESTRUCT *rs = GetRenderState();
    OBJLISTSTRUCT *children = Children(object);
    // The order of the two children is their meaning: the first is the content, the second the
    // shape that crops it. ChildrenFit has to be checked before this call, since neither pointer
    // is tested here.
    OBJSTRUCT *cropped = children->head, *shape = cropped->next;
    if (!NewCropMask(image))
        return 0;
    // The mask is built first by rendering the shape with maskBuild set, and only then is the
    // content rendered through it. Each flag is cleared before the result is looked at, so a
    // failure does not leave later objects drawing into or through a mask.
    rs->maskBuild = 1;
    int ok = RenderChild(shape, transform, image);
    rs->maskBuild = 0;
    if (!ok) {
        FreeCropMask(image);
        return 0;
    }
    rs->maskDraw = 1;
    // With OBJF_DRILL set the mask works the other way round, so the shape cuts its area out of
    // the content instead of keeping it.
    rs->maskInverse = (object->flags & OBJF_DRILL) ? 1 : 0;
    ok = RenderChild(cropped, transform, image);
    rs->maskInverse = 0;
    rs->maskDraw = 0;
    FreeCropMask(image);
    if (!ok)
        return 0;
    memcpy(object->box, shape->box, sizeof object->box);
    UnionObjRect(object->box, cropped->box);
    return 1;
}

// A shadow cast on the objects below is drawn through the mask in a pass of
// its own, with both children marked as casting on the background.
int RenderCropped(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    if (!ChildrenFit(object))
        return 1;
    OBJSTYLESTRUCT *style = object->style;
    // One pass is enough during a shadow pass, without a shadow, or when the shadow falls on the
    // background, which WalkLayers handles in its own earlier walk. Only a shadow cast on the
    // objects below needs the two passes that follow.
    if (rs->shadowPass || !style->shadowOn || style->shadowCast != 0)
        return RenderCroppedPass(object, transform, image, 0);
    OBJLISTSTRUCT *children = Children(object);
    OBJSTRUCT *a = children->head, *b = a->next;
    rs->shadowPass = 1;
    // RenderTextObject draws its shadow only when shadowCast and shadowPass agree. With both set,
    // a text child casts its shadow in the first pass; in the second, shadowPass is 0 while the
    // mark is still 1, so the shadow is not drawn again.
    a->style->shadowCast = b->style->shadowCast = 1;
    int result = RenderCroppedPass(object, transform, image, 1);
    rs->shadowPass = 0;
    if (!result) {
        a->style->shadowCast = b->style->shadowCast = 0;
        return 0;
    }
    style->shadowOn = 0;
    result = RenderCroppedPass(object, transform, image, 2);
    style->shadowOn = 1;
    a->style->shadowCast = b->style->shadowCast = 0;
    return result;
}

// A key-down or key-up of Esc waits in the thread's queue; it is left there
// for the redraw to see.
static bool EscapeWaiting(void)
{
    // The range filter picks key messages for any window of this thread, and only the first one
    // waiting is examined.
    MSG msg;
    return PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_NOREMOVE) && msg.wParam == VK_ESCAPE;
}

static bool EmptyCompound(const OBJSTRUCT *g)
{
    const OBJLISTSTRUCT *children = Children(g);
    return g->type == OBJ_COMPOUND && (!children || !children->head);
}

int RenderTextGlyphs(OBJSTRUCT *text, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image, int pen)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    OBJDOCSTRUCT *doc = image->objDoc;
    OBJSTYLESTRUCT *style = text->style;
    const bool drawing = !rs->boundsPass && !doc->outlineView;
    bool madeBitmap = false;
    // The fill is prepared once from the whole text's data box, so a gradient or bitmap runs
    // across the text instead of starting again in each glyph. In a shadow pass this is skipped:
    // TextShadows has already prepared the bitmap, shifted by the shadow offset.
    if (!rs->shadowPass) {
        const int kind = pen ? style->edgeFill.kind : style->interiorFill.kind;
        int ok = 1;
        if (drawing && IsGradientKind(kind))
            ok = PrepareRampFill(text, pen, transform, text->dataBox, image);
        else if (drawing && kind == FILL_BITMAP) {
            ok = PrepareBitmapFill(text, transform, image, 0, 0, 1, pen) && rs->renderError == 0;
            madeBitmap = ok;
        }
        if (ok && !pen && style->transparencyRamp.kind != FILL_SOLID)
            ok = PrepareRampFill(text, 2, transform, text->dataBox, image);
        if (!ok)
            return 0;
    }
    // Passed on to the polygon stage to say that the fill is ready. It must be cleared again
    // below, or the next object would be drawn with this text's fill.
    rs->fillPrepared = 1;
    int result = 1;
    bool first = true;
    TEXTOBJSTRUCT *data = (TEXTOBJSTRUCT *)text->data;
    const bool watch = !TextTyping && !doc->outlineView;
    bool stopped = false;
    for (int i = 0; data && data->lines && i < data->lineCount && result && !stopped; i++) {
        for (OBJSTRUCT *g = data->lines[i].glyphs.head; g && result; g = g->next) {
            if (watch && EscapeWaiting()) {
                // The result stays 1, so stopping is not taken for a failed render. The key is
                // still in the queue, and WalkLayers ends the redraw when it checks before the
                // next object.
                stopped = true;  // the redraw sees the key and ends
                break;
            }
            // Spaces and glyphs without outlines are passed over, so they add nothing to the
            // text's box either.
            if (g->glyphChar == ' ' || EmptyCompound(g))
                continue;
            OBJSTYLESTRUCT *own = g->style;
            // Each glyph borrows the text's style for the call, which is how the changes made by
            // TextPass and TextShadows reach all glyphs. The glyph's own pointer is put back
            // before the result is tested, so a failure cannot leave two owners of one style.
            g->style = style;
            result = RenderChild(g, transform, image);
            g->style = own;
            if (result)
                UniteBox(text->box, g->box, &first);
        }
    }
    if (madeBitmap && !doc->renderingIntoImage)
        ReleaseBitmapFillRows(image);
    rs->fillPrepared = 0;
    return result;
}

static int TextShadows(OBJSTRUCT *text, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    OBJDOCSTRUCT *doc = image->objDoc;
    OBJSTYLESTRUCT *style = text->style;
    // Both values are saved because this runs in the background shadow pass as well as in the
    // ordinary one, and each must continue as it was.
    const int savedPass = rs->shadowPass;
    const BYTE savedCast = style->shadowCast;
    rs->shadowPass = 1;
    style->shadowCast = 1;
    bool madeBitmap = false;
    int result = 1;
    // A bitmap fill has to move with the shadow, so the offset is turned by the shadow angle,
    // scaled to device size and given to the preparation. Other fills need no such step here.
    if (style->interiorFill.kind == FILL_BITMAP && style->interiorFill.bitmapBits) {
        INT dx = 0, dy = 0;
        RotateVector(style->shadowAngle, style->shadowOffset, &dx, &dy);
        UnitsToDeviceSize(image, &dx, &dy);
        if (!doc->renderingIntoImage)
            dy = -dy;
        // The offset is quartered in the anti-aliasing pass: 40 becomes 10, and fractions are
        // dropped.
        if (doc->antiAliasPass) {
            dx >>= 2;
            dy >>= 2;
        }
        result = PrepareBitmapFill(text, transform, image, dx, dy, 0, 0) && rs->renderError == 0;
        madeBitmap = result != 0;
    }
    if (result)
        result = RenderTextGlyphs(text, transform, image, 0);
    rs->shadowPass = savedPass;
    style->shadowCast = savedCast;
    if (madeBitmap && !doc->renderingIntoImage)
        ReleaseBitmapFillRows(image);
    return result;
}

// One pass over the glyphs with the other part and the shadow switched off.
static int TextPass(OBJSTRUCT *text, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image, int pen)
{
    // With the other part set to FILL_NONE, one walk over the glyphs gives only fills or only
    // edges. The shadow is off because TextShadows has drawn it already. All values return to the
    // style whatever the result.
    OBJSTYLESTRUCT *style = text->style;
    INT *other = pen ? &style->interiorFill.kind : &style->edgeFill.kind;
    const INT kind = *other;
    const BYTE shadow = style->shadowOn;
    *other = FILL_NONE;
    style->shadowOn = 0;
    const int result = RenderTextGlyphs(text, transform, image, pen);
    *other = kind;
    style->shadowOn = shadow;
    return result;
}

// Glyph shadows first, then all fills, then all edges (or the edges first
// when they lie under the fill), so that no glyph's fill covers another
// glyph's edge or shadow.
int RenderTextObject(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    OBJDOCSTRUCT *doc = image->objDoc;
    OBJSTYLESTRUCT *style = object->style;
    const bool drawing = !rs->boundsPass && !doc->outlineView;
    // A shadow on the background is drawn during the shadow pass, one on the objects below during
    // the ordinary pass just before the text itself. The comparison lets exactly one of the two
    // passes draw it.
    if (drawing && style->shadowOn && (style->shadowCast != 0) == (rs->shadowPass != 0))
        if (!TextShadows(object, transform, image))
            return 0;
    if (rs->shadowPass)
        return 1;
    if (style->edgeOverFill) {
        if (!TextPass(object, transform, image, 0))
            return 0;
        // When measuring or in the outline view the edge pass is left out, since the fill pass
        // alone already visits every glyph.
        return drawing ? TextPass(object, transform, image, 1) : 1;
    }
    if (drawing && !TextPass(object, transform, image, 1))
        return 0;
    return TextPass(object, transform, image, 0);
}

// ---- Bounds ----

int ComputeObjectBounds(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    // The bounds flag and a nesting of 1 both switch culling off, and the nesting makes compound
    // paths collect into the lists made here instead of drawing. The measured boxes stay in the
    // object and its children; lists and polygon caches are released before returning.
    rs->boundsPass = 1;
    rs->collectNesting = 1;
    if (!MakeCollectLists(0, 0)) {
        rs->boundsPass = 0;
        rs->collectNesting = 0;
        return 0;
    }
    const int result = RenderObjectTree(object, transform, image);
    rs->collectNesting = 0;
    rs->boundsPass = 0;
    FreeCollectLists();
    FreePolygonCaches(object);
    return result != 0;
}

void ComputeSelectedBounds(IMAGEWINSTRUCT *image)
{
    (void)image;
    // Goes backwards from CurrentObject along prev, so it covers that object and the ones before
    // it. The first failure ends the loop and leaves the remaining boxes as they were.
    for (OBJSTRUCT *o = CurrentObject; o; o = o->prev)
        if (o->selected && !ComputeObjectBounds(o, o->xform, image))
            return;
}

// ---- Redraw ----

// Why a walk over the layers ended early.
struct RedrawEnd {
    // Set together with either a code or the failed flag. Both loops of WalkLayers test it, and
    // RedrawObjects uses it to skip the second walk.
    bool ended;
    int code;        // -1 Esc, or the render error
    bool failed;     // an object's render answered 0
    int failLine;    // reported as out of memory when set
};

// One pass over the visible layers, bottom to top, each layer's objects in
// list order; in the shadow pass only objects that cast a shadow on the
// background.
static void WalkLayers(IMAGEWINSTRUCT *image, bool shadows, bool clearError, RedrawEnd *end)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    OBJDOCSTRUCT *doc = image->objDoc;
    const LAYERLISTSTRUCT *list = image->layers;
    const bool watch = !TextTyping && !doc->outlineView;
    // The last list entry is the bottom layer, so counting down paints upwards. An object whose
    // layer id is not in the list is never visited.
    for (int li = list && list->layers ? list->count - 1 : -1; li >= 0 && !end->ended; li--) {
        const INT id = list->layers[li].id;
        if (!IsLayerVisible(image, id))
            continue;
        for (OBJSTRUCT *o = doc->objects.head; o && !end->ended; o = o->next) {
            if (o->layerId != id)
                continue;
            if (shadows && !(o->style && o->style->shadowOn && o->style->shadowCast))
                continue;
            if (watch && EscapePressed(nullptr)) {
                end->ended = true;
                end->code = -1;
                break;
            }
            // Cleared for each object, so that an error found afterwards belongs to the object
            // just rendered.
            rs->renderError = 0;
            const int ok = RenderObjectTree(o, o->xform, image);
            // A render error takes precedence over the plain 0 answer. While text is being typed
            // or in the outline view the error code is not consulted, but an object that answers 0
            // still ends the walk.
            if (watch && rs->renderError) {
                end->ended = true;
                end->code = rs->renderError;
                if (clearError)
                    rs->renderError = 0;
            } else if (!ok) {
                end->ended = true;
                end->failed = true;
            }
        }
    }
}

// The wait cursor while objects are drawn; answers the cursor to restore.
static HCURSOR WaitCursor(void)
{
    return SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

int RedrawObjects(IMAGEWINSTRUCT *image, int quiet)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    OBJDOCSTRUCT *doc = image->objDoc;
    if (!doc->objects.head) {
        InvalidateObjRect(doc->updateRect, image);
        const INT *u = doc->updateRect;
        // The update rectangle includes its right and bottom pixels while a RECT excludes them,
        // hence the 1 added: 0 to 99 becomes 0 to 100.
        RECT r = {u[0], u[1], u[2] + 1, u[3] + 1};
        DrawGridAndGuides(image, &r);
        return 1;
    }
    if (!doc->renderingIntoImage) {
        if (!BeginPreviewRows(image))
            return 0;
        ShowPreviewRows(image, nullptr);
    }
    HCURSOR old = quiet ? nullptr : WaitCursor();
    RedrawEnd end = {false, 0, false, 0};
    // Background shadows of all layers are drawn before any object, so none of them falls on an
    // object in a lower layer. The outline view has no shadows and skips this walk.
    if (!doc->outlineView) {
        rs->shadowPass = 1;
        WalkLayers(image, true, false, &end);
        rs->shadowPass = 0;
    }
    if (!end.ended)
        WalkLayers(image, false, false, &end);
    EndPreviewRows(image);
    if (!quiet)
        SetCursor(old);
    // Stopping with Esc while drawing to the window is the user's wish and gives no message; when
    // rendering into an image it is reported, as is any other code.
    if (end.code != 0 && !(end.code == -1 && !doc->renderingIntoImage))
        ReportError(end.code, nullptr);
    return end.ended ? 0 : 1;
}

void RedrawObjectsInRect(const INT *rect, IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    OBJDOCSTRUCT *doc = image->objDoc;
    INT old[4], area[4];
    memcpy(old, doc->updateRect, sizeof old);
    // The update rectangle is the area that culling tests against, so it is narrowed to the
    // overlap for this redraw. From here each way out must restore it, or later redraws would stay
    // clipped to this area.
    if (!IntersectObjRect(rect, old, area))
        return;
    memcpy(doc->updateRect, area, sizeof area);
    if (!doc->renderingIntoImage && !BeginPreviewRows(image)) {
        memcpy(doc->updateRect, old, sizeof old);
        return;
    }
    HCURSOR cursor = WaitCursor();
    RedrawEnd end = {false, 0, false, 0};
    rs->shadowPass = 1;
    WalkLayers(image, true, true, &end);
    rs->shadowPass = 0;
    if (end.failed)
        ReportObjOutOfMemory(Module, 1575);
    if (!end.ended) {
        WalkLayers(image, false, true, &end);
        if (end.failed)
            ReportObjOutOfMemory(Module, 1610);
    }
    EndPreviewRows(image);
    SetCursor(cursor);
    // Comes after the preview rows are finished, so the selection marks go on top of the newly
    // drawn objects.
    if ((image->stateFlags & STATE_ACTIVE) && SelectedCount > 0)
        ToggleSelectionFeedback(image);
    memcpy(doc->updateRect, old, sizeof old);
}

void RedrawObjectArea(const INT *rect, IMAGEWINSTRUCT *image)
{
    OBJDOCSTRUCT *doc = image->objDoc;
    INT a[4] = {rect[0], rect[1], rect[2], rect[3]};
    UnitsToWindow(image, &a[0], &a[1]);
    UnitsToWindow(image, &a[2], &a[3]);
    // The vertical axis can turn over in the conversion, so each pair is sorted: {10, 80, 50, 20}
    // becomes {10, 20, 50, 80}.
    for (int i = 0; i < 2; i++)
        if (a[i] > a[i + 2]) {
            const INT t = a[i];
            a[i] = a[i + 2];
            a[i + 2] = t;
        }
    INT old[4], area[4];
    memcpy(old, doc->updateRect, sizeof old);
    if (!IntersectObjRect(a, old, area))
        return;
    memcpy(doc->updateRect, area, sizeof area);
    RedrawObjects(image, 0);
    memcpy(doc->updateRect, old, sizeof old);
}

// The exact Bezier outline through the transform: the segments from node
// to node, closed for every type but the open path.
int DrawObjectOutlineXor(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image)
{
    double sine, cosine;
    AngleSinCos(transform->angle, &sine, &cosine);
    int count = 0;
    NODESTRUCT *n;
    if (object->type == OBJ_RECT)
        n = RectToNodes((const INT *)object->data, &count);
    else if (object->type == OBJ_OVAL)
        n = OvalToNodes((const INT *)object->data, &count);
    else if ((object->type == OBJ_CLOSEDPATH || object->type == OBJ_OPENPATH) && object->data &&
             ((const PATHSTRUCT *)object->data)->count > 0)
        n = CopyPathNodes((const PATHSTRUCT *)object->data, &count);
    else
        return 1;
    if (!n)
        return 0;
    // Moving the nodes and both handles is enough for an exact curve, because a Bezier curve under
    // such a transform is the curve of its transformed control points. The sine and cosine are
    // computed once for all points.
    for (int i = 0; i < count; i++) {
        XformPoint(transform, &n[i].x, &n[i].y, sine, cosine);
        XformPoint(transform, &n[i].inX, &n[i].inY, sine, cosine);
        XformPoint(transform, &n[i].outX, &n[i].outY, sine, cosine);
    }
    // Four nodes give four segments when closed, the last wrapping from node 3 to (3 + 1) % 4 = 0,
    // and three when open. Each segment leaves by the first node's out handle and arrives by the
    // second's in handle.
    const int segments = object->type == OBJ_OPENPATH ? count - 1 : count;
    for (int i = 0; i < segments; i++) {
        const NODESTRUCT &a = n[i], &b = n[(i + 1) % count];
        DrawBezierXor(a.x, a.y, a.outX, a.outY, b.inX, b.inY, b.x, b.y, XOR_SOLID, image);
    }
    MemFree(n);
    return 1;
}

void InvalidateObjRect(const INT *rect, IMAGEWINSTRUCT *image)
{
    if (!image->canvas)
        return;
    // Inclusive edges become the exclusive ones Windows expects: 10 to 19 becomes 10 to 20, ten
    // pixels wide. FALSE keeps the background from being erased first.
    RECT r = {rect[0], rect[1], rect[2] + 1, rect[3] + 1};
    InvalidateRect(image->canvas, &r, FALSE);
}
