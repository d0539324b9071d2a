// The object tools' dispatcher, the rectangle and oval tools (a rubber-band
// box drawn with exclusive-or while the button is down, made into a styled
// object of the active layer at button up) and the draw tool (a freehand or
// Bezier stroke built node by node, made into a path when it is finished).
// User-interface thread only; the working state is program-wide.
#include "objects/objtool.h"

#include <string.h>

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/layers.h"
#include "objects/objattr.h"
#include "objects/objcurv.h"
#include "objects/objdisp.h"
#include "objects/object.h"
#include "objects/objselect.h"
#include "objects/objxform.h"
#include "objects/objxor.h"
#include "shell/settings.h"
#include "shell/frame.h"
#include "shell/shell.h"
#include "shell/toolstate.h"

// Mouse messages move through three stages here: a press fills StrokeNodes, moves update the
// feedback, and a release or finishing key hands the nodes to CreateObjectFromStroke. The feedback
// is exclusive-or, so drawing the same thing twice removes it. Every change to a node, a count or
// ToolConstrain that the feedback reads must therefore come between an erasing call and a drawing
// call. StrokeNodeCount counts the placed nodes; the slot after them holds the floating node under
// the pointer. ToolDragActive is set by a press and cleared by its release.
int ToolDragActive, ToolConstrain, ToolDragMode;
// Set when a Bezier press lands on the first node; the drag feedback then shapes node 0 as well,
// and the release finishes the stroke.
int StrokeClosing;
INT StrokePressPoint[2];
// Window pixels, unlike the other points here: the freehand spacing test compares it with the raw
// mouse position.
POINT FreehandLastPoint;
// Object units, kept unsnapped. The band is erased by drawing it again to this point, so it may
// change only while the band is hidden.
INT RubberEnd[2];
int RubberShown;
// Nonzero while the timer runs that watches for the pointer leaving the canvas.
UINT_PTR RubberLeaveTimer;

static int RectCapture;          // the rectangle and oval tools hold the mouse
static INT StatusAnchor[2];      // image pixels of the press

// Null without a canvas, an image or an object document, so the handlers can use image->objDoc
// without testing it again.
static IMAGEWINSTRUCT *ToolRecord(HWND canvas)
{
    IMAGEWINSTRUCT *image = canvas ? (IMAGEWINSTRUCT *)GetWindowLongPtr(canvas, 0) : nullptr;
    return image && image->objDoc ? image : nullptr;
}

// With both controls on the node, its segments leave and arrive straight until a drag pulls the
// handles out.
static void SetNodePoint(NODESTRUCT *n, INT x, INT y)
{
    n->x = n->inX = n->outX = x;
    n->y = n->inY = n->outY = y;
}

// Corners in either order give left, top, right, bottom: (30,5) and (10,20) become {10,5,30,20}.
static void OrderedBox(const NODESTRUCT *a, const NODESTRUCT *b, INT *box)
{
    box[0] = a->x < b->x ? a->x : b->x, box[2] = a->x < b->x ? b->x : a->x;
    box[1] = a->y < b->y ? a->y : b->y, box[3] = a->y < b->y ? b->y : a->y;
}

// Works in 64 bits because the difference of two INT coordinates can exceed an INT.
static long long Abs(long long v)
{
    return v < 0 ? -v : v;
}

// Node 2 becomes node 1 with the shorter side of the box grown to the
// longer one towards the pointer (a square or circle).
static void ConstrainCorner(NODESTRUCT *nodes)
{
    // With the press at (100,100) and the pointer at (160,80), dx is 60 and dy is 20, so y takes
    // the longer side: node 2 becomes (160,40). Node 1 keeps the real pointer, so releasing Ctrl
    // brings the free box back.
    nodes[2] = nodes[1];
    const long long dx = Abs((long long)nodes[0].x - nodes[1].x), dy = Abs((long long)nodes[0].y - nodes[1].y);
    if (dy < dx)
        nodes[2].y = (INT)(nodes[0].y < nodes[1].y ? nodes[0].y + dx : nodes[0].y - dx);
    else
        nodes[2].x = (INT)(nodes[0].x < nodes[1].x ? nodes[0].x + dy : nodes[0].x - dy);
}

// Draws or erases the drag box, depending on whether it is already on screen. Needs room for three
// nodes with the rectangle and oval tools, since it rewrites node 2 on each call; the release
// handler later reads that node as the final corner.
void ToggleToolDragFeedback(NODESTRUCT *nodes, int count, int tool, IMAGEWINSTRUCT *image)
{
    (void)count;
    INT box[4];
    const int shaped = tool == TOOL_RECT || tool == TOOL_OVAL;
    if (shaped) {
        if (ToolConstrain)
            ConstrainCorner(nodes);
        else
            nodes[2] = nodes[1];
        OrderedBox(&nodes[0], &nodes[2], box);
    } else {
        OrderedBox(&nodes[0], &nodes[1], box);
    }
    if (tool == TOOL_OVAL) {
        // The oval has no direct exclusive-or primitive here, so a temporary object is rendered as
        // an outline. It never enters the document's list and is freed below, also when its data
        // could not be made.
        OBJSTRUCT *o = NewObject();
        if (o && InitRectObjectData(o, box)) {
            o->type = OBJ_OVAL;
            ComputeObjectBounds(o, o->xform, image);
            // The outline view is forced for this one rendering and put back, so the user's own
            // view mode survives the drag.
            const INT outline = image->objDoc->outlineView;
            image->objDoc->outlineView = 1;
            RenderObjectTree(o, o->xform, image);
            image->objDoc->outlineView = outline;
        }
        if (o)
            FreeObject(o);
    } else {
        UnitsToWindow(image, &box[0], &box[1]);
        UnitsToWindow(image, &box[2], &box[3]);
        XorRect(box[0], box[1], box[2], box[3], image);
    }
    // GDI may batch drawing calls; flushing puts the feedback on screen at once, in step with the
    // mouse.
    GdiFlush();
}

static int BezierMode(void)
{
    return ObjectDrawMode != 0;
}

// Both window distances between two object-unit points below the find radius.
static int WithinFindRadius(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image)
{
    // The distance is taken in object units and then scaled to window pixels, so the radius feels
    // the same at any zoom. Both directions must be below it; a distance equal to the radius is
    // already outside.
    INT dx = (INT)Abs((long long)x2 - x1), dy = (INT)Abs((long long)y2 - y1);
    UnitsToWindowSize(image, &dx, &dy);
    return Abs(dx) < ObjectMinFindRadius && Abs(dy) < ObjectMinFindRadius;
}

// The segment from node a (control: its out) to node b (control: its in).
static void StrokeSegment(const NODESTRUCT *a, const NODESTRUCT *b, IMAGEWINSTRUCT *image)
{
    DrawBezierXor(a->x, a->y, a->outX, a->outY, b->inX, b->inY, b->x, b->y, XOR_SOLID, image);
}

static void UnitsLine(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image)
{
    // The coordinates are converted in the by-value parameters, which leaves the caller's nodes in
    // object units.
    UnitsToWindow(image, &x1, &y1);
    UnitsToWindow(image, &x2, &y2);
    XorLine(x1, y1, x2, y2, image);
}

void DrawRubberSegment(NODESTRUCT *nodes, int count, const INT *point, IMAGEWINSTRUCT *image)
{
    // Snapping works on copies, so the caller's point stays raw and a second call with it traces
    // the same curve and erases it. The end has no handle yet, so its control is the end point
    // itself.
    INT x = point[0], y = point[1];
    SnapObjectPoint(&x, &y, image);
    if (count < 1)
        return;
    const NODESTRUCT *last = &nodes[count - 1];
    DrawBezierXor(last->x, last->y, last->outX, last->outY, x, y, x, y, XOR_SOLID, image);
}

// Toggles the whole stroke inside the clip. The document's update rectangle is narrowed for the
// drawing and restored afterwards: {0,0,100,100} with a clip of {50,20,200,80} draws within
// {50,20,100,80}. Without an overlap it returns before the rectangle is touched.
void DrawStrokeXor(NODESTRUCT *nodes, int count, const INT *clip, IMAGEWINSTRUCT *image)
{
    INT *update = image->objDoc->updateRect;
    INT old[4];
    memcpy(old, update, sizeof old);
    INT meet[4] = {max(old[0], clip[0]), max(old[1], clip[1]), min(old[2], clip[2]), min(old[3], clip[3])};
    if (meet[0] > meet[2] || meet[1] > meet[3])
        return;
    memcpy(update, meet, sizeof meet);
    for (int i = 0; i + 1 < count; i++)
        StrokeSegment(&nodes[i], &nodes[i + 1], image);
    memcpy(update, old, sizeof old);
}

// Compares the floating node, at index count, with node 0, so that slot must be filled beforehand.
// The point is snapped in a copy.
int TestCloseStroke(NODESTRUCT *nodes, int count, IMAGEWINSTRUCT *image)
{
    if (count < 2)
        return 0;
    INT x = nodes[count].x, y = nodes[count].y;
    SnapObjectPoint(&x, &y, image);
    if (!WithinFindRadius(x, y, nodes[0].x, nodes[0].y, image))
        return 0;
    // Toggles the first segment, because DrawDragNodeXor draws it again with the new handles of
    // node 0 once the stroke is closing.
    StrokeSegment(&nodes[0], &nodes[1], image);
    return 1;
}

static void HandleLine(const NODESTRUCT *node, IMAGEWINSTRUCT *image)
{
    UnitsLine(node->inX, node->inY, node->outX, node->outY, image);
}

// The handles of the node just placed follow the pointer: its out-control
// at the floating node and its in-control mirrored through it, both on the
// node while the pointer stays near the press.
void DrawDragNodeXor(NODESTRUCT *nodes, int count, const INT *press, IMAGEWINSTRUCT *image)
{
    // For a node at (50,50) and a floating node at (70,60), the out-control becomes (70,60) and
    // the in-control (30,40). The controls are rewritten on each call, so an erasing call needs
    // the same floating node as the call that drew.
    NODESTRUCT *last = &nodes[count - 1];
    const NODESTRUCT *floating = &nodes[count];
    // Gives the last node exactly the first node's position; InitStrokePathData recognises a
    // closed path by equal coordinates, not by nearness.
    if (StrokeClosing)
        last->x = nodes[0].x, last->y = nodes[0].y;
    INT dx = floating->x - last->x, dy = floating->y - last->y;
    // Measured from the press rather than from the node, so a plain click near the first node
    // closes the stroke without pulling out small handles.
    if (WithinFindRadius(floating->x, floating->y, press[0], press[1], image))
        dx = dy = 0;
    last->outX = last->x + dx, last->outY = last->y + dy;
    last->inX = last->x - dx, last->inY = last->y - dy;
    HandleLine(last, image);
    if (count < 2)
        return;
    // Node 0 takes the same controls because the duplicate last node is dropped when the path is
    // made; the closing segment then arrives through node 0's in-control.
    if (StrokeClosing) {
        nodes[0].outX = last->outX, nodes[0].outY = last->outY;
        nodes[0].inX = last->inX, nodes[0].inY = last->inY;
        StrokeSegment(&nodes[0], &nodes[1], image);
    }
    // A freehand segment was already drawn by the press; toggling it here would erase it.
    if (BezierMode())
        StrokeSegment(&nodes[count - 2], last, image);
}

void DrawTangentLine(NODESTRUCT *nodes, int count, const INT *press, IMAGEWINSTRUCT *image)
{
    (void)press;
    // Toggles the handle line from the stored controls without recomputing them, so the release
    // can remove the line and leave the segment standing.
    NODESTRUCT *last = &nodes[count - 1];
    if (StrokeClosing)
        last->x = nodes[0].x, last->y = nodes[0].y;
    HandleLine(last, image);
}

void DragNodeTangent(NODESTRUCT *nodes, int count, const INT *press, IMAGEWINSTRUCT *image)
{
    if (count < 1)
        return;
    // Applies to the press alone, which calls here before it sets ToolDragActive. During the drag
    // the floating node follows the raw pointer.
    if (BezierMode() && !ToolDragActive) {
        SnapObjectPoint(&nodes[count - 1].x, &nodes[count - 1].y, image);
        SnapObjectPoint(&nodes[count].x, &nodes[count].y, image);
    }
    DrawDragNodeXor(nodes, count, press, image);
    GdiFlush();
}

// The new object takes the thread's tool state: edge, fill and its flat
// transparency, softness and shadow.
static int StyleNewObject(OBJSTRUCT *o, IMAGEWINSTRUCT *image)
{
    // A thread without tool state leaves the object as NewObject made it and still counts as
    // success.
    TOOLSTATESTRUCT *t = tlsToolState;
    if (!t)
        return 1;
    // The edge is drawn in the secondary colour, so that is copied in before the edge values are
    // passed on.
    t->edge.color = t->secondaryColor;
    SetEdgeAttr(o, t->edge.values, image, &t->secondaryColor, 0);
    // A result other than 1 goes back unchanged; CreateObjectFromStroke frees the object and
    // returns the same code.
    int r = SetFillAttr(o, &t->fillRamp, NewFillMode, t->transparency);
    if (r != 1)
        return r;
    // Softness is held in pixels and stored in object units. The conversion takes a pair, so the
    // second value is a dummy.
    INT soft = (INT)t->softness, unused = 0;
    PixelsToUnits(image, &soft, &unused);
    o->style->fillSoftness = soft;
    SetShadowAttr(o, t->shadow, image);
    return 1;
}

// The path of a finished stroke: closed when its last point is the first,
// each node flagged straight on the side whose control lies on it.
static int InitStrokePathData(OBJSTRUCT *o, const NODESTRUCT *nodes, int count, int *closed)
{
    *closed = nodes[count - 1].x == nodes[0].x && nodes[count - 1].y == nodes[0].y;
    // Nodes A, B, C, A become a closed path of three. A stroke of two nodes keeps both, even when
    // they coincide.
    if (*closed && count > 2)
        count--;
    PATHSTRUCT *path = (PATHSTRUCT *)MemCalloc(1, sizeof(PATHSTRUCT));
    NODESTRUCT *copy = path ? (NODESTRUCT *)MemCalloc((size_t)count, sizeof(NODESTRUCT)) : nullptr;
    // Null when either allocation failed, so one exit serves both.
    if (!copy) {
        MemFree(path);
        ReportObjOutOfMemory("objdraw", __LINE__);
        return 0;
    }
    // Covers the node positions alone, not the curves between them; the caller sets the transform
    // again from the computed data box.
    INT box[4] = {nodes[0].x, nodes[0].y, nodes[0].x, nodes[0].y};
    for (int i = 0; i < count; i++) {
        const NODESTRUCT &n = nodes[i];
        copy[i] = n;
        copy[i].flags = (n.inX == n.x && n.inY == n.y ? NODE_INSTRAIGHT : 0) |
                        (n.outX == n.x && n.outY == n.y ? NODE_OUTSTRAIGHT : 0);
        box[0] = min(box[0], n.x), box[1] = min(box[1], n.y);
        box[2] = max(box[2], n.x), box[3] = max(box[3], n.y);
    }
    path->nodes = copy;
    path->count = count;
    o->data = path;
    InitXform(o->xform, box[0], box[1], box[2], box[3]);
    return 1;
}

// Returns 1 when the object was made or there was nothing to make, 0 on failure, or the code of a
// failed fill. The object is built and styled completely before the document changes, so each
// failure only has to free it. For the rectangle and oval, nodes 0 and 1 are the corners and count
// is not used.
int CreateObjectFromStroke(NODESTRUCT *nodes, int count, int tool, IMAGEWINSTRUCT *image)
{
    const int draw = tool == TOOL_DRAW;
    if (draw && count < 2)
        return 1;
    if (!draw && tool != TOOL_RECT && tool != TOOL_OVAL)
        return 1;
    OBJSTRUCT *o = NewObject();
    if (!o)
        return 0;
    SetObjectLayerId(o, ActiveLayerId(image));
    INT box[4];
    int closed = 0;
    if (draw) {
        // Takes the exclusive-or stroke off the screen before the real object is drawn. Passing
        // the update rectangle as its own clip leaves the area unchanged.
        DrawStrokeXor(nodes, count, image->objDoc->updateRect, image);
        if (!InitStrokePathData(o, nodes, count, &closed)) {
            FreeObject(o);
            return 0;
        }
    } else {
        OrderedBox(&nodes[0], &nodes[1], box);
        if (!InitRectObjectData(o, box)) {
            FreeObject(o);
            return 0;
        }
    }
    const int styled = StyleNewObject(o, image);
    if (styled != 1) {
        FreeObject(o);
        return styled;
    }
    o->type = draw ? (closed ? OBJ_CLOSEDPATH : OBJ_OPENPATH) : tool == TOOL_OVAL ? OBJ_OVAL : OBJ_RECT;
    ComputeObjectBounds(o, o->xform, image);
    // Replaces the transform made from the bare nodes with one from the computed data box. For a
    // stroke, box is first filled here, and the damage below depends on it.
    if (draw) {
        InitXform(o->xform, o->dataBox[0], o->dataBox[1], o->dataBox[2], o->dataBox[3]);
        memcpy(box, o->dataBox, sizeof box);
    }
    // A box of {10,10,50,40} with a margin of 3 gives the damage {7,7,53,43}.
    const INT margin = GetObjectMargin(o, image);
    INT damage[4] = {box[0] - margin, box[1] - margin, box[2] + margin, box[3] + margin};
    // Comes before the selection and the list change, so a failure leaves both as they were.
    if (!SaveObjectUndo(damage, image)) {
        FreeObject(o);
        return 0;
    }
    DeselectAllObjects(image);
    // Appending at the tail puts the object on top; click selection searches from that end.
    ObjListAppend(&image->objDoc->objects, o);
    ObjectsNop(image);
    LAYERLISTSTRUCT *layers = image->layers;
    LAYERSTRUCT *layer = nullptr;
    for (int i = 0; layers && layers->layers && i < layers->count; i++)
        if (layers->layers[i].id == o->layerId)
            layer = &layers->layers[i];
    const DWORD both = LAYER_VISIBLE | LAYER_EDITABLE;
    // A new object on a hidden or locked layer would be invisible or could not be selected, so the
    // layer is opened. Its other objects may appear with it, hence the redraw of the whole view;
    // otherwise drawing the object or its damage is enough.
    if (layer && (layer->flags & both) != both) {
        layer->flags |= both;
        RefreshLayersList(image);
        RedrawObjectView(image);
    } else if (image->objDoc->outlineView) {
        RenderObjectTree(o, o->xform, image);
    } else {
        RedrawObjectArea(damage, image);
    }
    // Must follow the append and precede UpdateSelectionBounds, which recounts by walking the list
    // for selected flags.
    o->selected = 1;
    CurrentObject = o;
    SelectedCount = 1;
    UpdateSelectionBounds(0, image);
    ToggleSelectionFeedback(image);
    return 1;
}

// The casts to short keep the sign: with the mouse captured, a pointer left of or above the canvas
// gives negative coordinates, such as 0xFFFB for -5.
static void MouseUnits(IMAGEWINSTRUCT *image, LPARAM lParam, INT *x, INT *y)
{
    *x = (short)LOWORD(lParam);
    *y = (short)HIWORD(lParam);
    WindowToUnits(image, x, y);
}

// Shows the box from the press to the pointer in image pixels.
static void ShowStatusBox(IMAGEWINSTRUCT *image, INT ux, INT uy)
{
    // Each axis is sorted against the anchor on its own, so dragging up or left still reports the
    // smaller coordinates first.
    UnitsToPixels(image, &ux, &uy);
    StatusShowRect(image, StatusAnchor[0] < ux ? StatusAnchor[0] : ux, StatusAnchor[1] < uy ? StatusAnchor[1] : uy,
                   StatusAnchor[0] < ux ? ux : StatusAnchor[0], StatusAnchor[1] < uy ? uy : StatusAnchor[1]);
}

// Node 0 is the press, node 1 the snapped pointer and node 2 the corner that counts under Ctrl.
// StrokeNodeCount stays 1 during the drag and returns to 0 at release.
LRESULT ObjRectToolMessage(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam)
{
    IMAGEWINSTRUCT *image = ToolRecord(canvas);
    if (!image)
        return 1;
    const int tool = CurrentObjectTool;
    INT ux, uy;
    switch (message) {
    case WM_LBUTTONDOWN:
        // Capture keeps the moves and the release coming when the pointer leaves the canvas.
        SetCapture(canvas);
        RectCapture = 1;
        MouseUnits(image, lParam, &ux, &uy);
        StatusAnchor[0] = ux, StatusAnchor[1] = uy;
        UnitsToPixels(image, &StatusAnchor[0], &StatusAnchor[1]);
        StatusShowRect(image, StatusAnchor[0], StatusAnchor[1], StatusAnchor[0], StatusAnchor[1]);
        ToolConstrain = (wParam & MK_CONTROL) != 0;
        if (StrokeNodeCount)
            break;
        if (GrowStrokeNodes(3)) {
            SnapObjectPoint(&ux, &uy, image);
            SetNodePoint(&StrokeNodes[0], ux, uy);
            SetNodePoint(&StrokeNodes[1], ux, uy);
            StrokeNodeCount = 1;
            ToggleToolDragFeedback(StrokeNodes, 1, tool, image);
        }
        ToolDragActive = 1;
        break;
    case WM_MOUSEMOVE: {
        // ToolDragActive is set even if the nodes could not be allocated, so the node count is
        // tested too.
        const int dragging = ToolDragActive && StrokeNodeCount >= 1;
        MouseUnits(image, lParam, &ux, &uy);
        if (ToolDragActive)
            ShowStatusBox(image, ux, uy);
        const int ctrl = (wParam & MK_CONTROL) != 0;
        // The box on screen was drawn under the old Ctrl state and must be erased under it before
        // the flag changes. This also reshapes the box when the pointer has not moved.
        if (ctrl != ToolConstrain) {
            if (dragging)
                ToggleToolDragFeedback(StrokeNodes, 1, tool, image);
            ToolConstrain = ctrl;
            if (!dragging)
                break;
            ToggleToolDragFeedback(StrokeNodes, 1, tool, image);
        }
        // The raw pointer is compared with the snapped node; where snapping moves the point, the
        // box is just erased and drawn again in the same place.
        if (!dragging || (ux == StrokeNodes[1].x && uy == StrokeNodes[1].y))
            break;
        ToggleToolDragFeedback(StrokeNodes, 1, tool, image);
        SnapObjectPoint(&ux, &uy, image);
        SetNodePoint(&StrokeNodes[1], ux, uy);
        ToggleToolDragFeedback(StrokeNodes, 1, tool, image);
        break;
    }
    case WM_LBUTTONUP:
        if (!RectCapture)
            break;
        ReleaseCapture();
        RectCapture = 0;
        if (StrokeNodeCount) {
            StatusText(canvas, "");
            // Erases the box and also brings node 2 up to date for the next step.
            ToggleToolDragFeedback(StrokeNodes, 1, tool, image);
            // Under Ctrl this takes the square corner. Without Ctrl node 2 is a copy of node 1, so
            // a bitmap fill alone changes nothing here.
            if (ToolConstrain || NewFillMode == FILLMODE_BITMAP)
                StrokeNodes[1] = StrokeNodes[2];
            CreateObjectFromStroke(StrokeNodes, 1, tool, image);
            StrokeNodeCount = 0;
        }
        ToolConstrain = 0;
        ToolDragActive = 0;
        break;
    case WM_PAINT:
        if (ToolDragActive && StrokeNodeCount)
            ToggleToolDragFeedback(StrokeNodes, 1, tool, image);
        break;
    }
    return 1;
}

// Also keeps space and the right button from finishing a stroke while the left button is down.
static int DrawCapture;  // the draw tool holds the mouse
#define RUBBER_TIMER 2104

// The rubber band drawn or erased exactly as it was drawn first: the
// rubber segment in Bezier mode, else the straight line from the last node.
static void ToggleRubber(IMAGEWINSTRUCT *image)
{
    // The band starts at the last placed node, so it must be hidden before StrokeNodeCount
    // changes.
    if (BezierMode())
        DrawRubberSegment(StrokeNodes, StrokeNodeCount, RubberEnd, image);
    else if (StrokeNodeCount >= 1)
        UnitsLine(StrokeNodes[StrokeNodeCount - 1].x, StrokeNodes[StrokeNodeCount - 1].y, RubberEnd[0], RubberEnd[1],
                  image);
}

// Clearing the flag makes a repeated call harmless; a second toggle would draw the band again.
static void HideRubber(IMAGEWINSTRUCT *image)
{
    if (RubberShown)
        ToggleRubber(image);
    RubberShown = 0;
}

static void StopRubberTimer(HWND canvas)
{
    if (!RubberLeaveTimer)
        return;
    KillTimer(canvas, RUBBER_TIMER);
    RubberLeaveTimer = 0;
}

// Callers hide the rubber band first; the stroke's own segments are erased while the object is
// made. Resetting the count lets the next press start a new stroke.
static void FinishStroke(IMAGEWINSTRUCT *image)
{
    CreateObjectFromStroke(StrokeNodes, StrokeNodeCount, TOOL_DRAW, image);
    StrokeNodeCount = 0;
}

// Freehand: the release or press is near the first node in the window.
static int NearFirstNode(IMAGEWINSTRUCT *image, LPARAM lParam)
{
    // Compares in window pixels with the unsnapped mouse position, so closing needs the same
    // nearness on screen at any zoom.
    INT x = StrokeNodes[0].x, y = StrokeNodes[0].y;
    UnitsToWindow(image, &x, &y);
    return Abs((long long)(short)LOWORD(lParam) - x) < ObjectMinFindRadius &&
           Abs((long long)(short)HIWORD(lParam) - y) < ObjectMinFindRadius;
}

// Freehand: the last node joined to the first, then the path made.
static void CloseFreehand(IMAGEWINSTRUCT *image)
{
    HideRubber(image);
    const int n = StrokeNodeCount;
    // The closing line is drawn first because CreateObjectFromStroke toggles every segment, this
    // one included; without it that pass would leave the line on screen.
    UnitsLine(StrokeNodes[n - 1].x, StrokeNodes[n - 1].y, StrokeNodes[0].x, StrokeNodes[0].y, image);
    // An exact copy makes the path count as closed. The slot exists because nodes are added after
    // growing the array to three beyond the old count.
    StrokeNodes[n] = StrokeNodes[0];
    StrokeNodeCount = n + 1;
    FinishStroke(image);
}

// Places a node and starts its drag. The old band is hidden before the count grows, the new node
// and its floating twin are set next, and ToolDragActive comes last so that DragNodeTangent still
// snaps a Bezier press.
static void DrawToolPress(HWND canvas, IMAGEWINSTRUCT *image, WPARAM wParam, LPARAM lParam)
{
    SetCapture(canvas);
    DrawCapture = 1;
    ToolConstrain = (wParam & MK_CONTROL) != 0;
    StopRubberTimer(canvas);
    const int bezier = BezierMode();
    INT ux, uy;
    MouseUnits(image, lParam, &ux, &uy);
    if (bezier)
        SnapObjectPoint(&ux, &uy, image);
    if (SelectedCount > 0)
        DeselectAllObjects(image);
    // What the rubber band showed becomes the new segment, drawn to the
    // press point itself.
    if (StrokeNodeCount)
        HideRubber(image);
    else
        RubberShown = 0;  // no stroke, no band of its own to erase
    if (!bezier) {
        FreehandLastPoint.x = (short)LOWORD(lParam), FreehandLastPoint.y = (short)HIWORD(lParam);
        RubberEnd[0] = ux, RubberEnd[1] = uy;
    }
    const int n = StrokeNodeCount;
    // Leaves room for the new node at n and the floating node at n + 1. On failure the existing
    // stroke is kept as it was.
    if (!GrowStrokeNodes(n + 3)) {
        ToolDragActive = 1;
        return;
    }
    StrokePressPoint[0] = ux, StrokePressPoint[1] = uy;
    SetNodePoint(&StrokeNodes[n], ux, uy);
    SetNodePoint(&StrokeNodes[n + 1], ux, uy);
    if (!n) {
        StrokeNodeCount = 1;
        StrokeClosing = 0;
    } else if (bezier) {
        StrokeNodeCount = n + 1;
        // The count already includes the new node, so the test reads the floating node at n + 1,
        // which also sits on the press point.
        StrokeClosing = TestCloseStroke(StrokeNodes, n + 1, image);
    } else if (NearFirstNode(image, lParam)) {
        // With two or more nodes the press closes the path. With a single node nothing is added,
        // and the drag continues from that node.
        if (n > 1) {
            CloseFreehand(image);
            ToolDragActive = 1;
            return;
        }
    } else {
        StrokeNodeCount = n + 1;
        UnitsLine(StrokeNodes[n - 1].x, StrokeNodes[n - 1].y, ux, uy, image);
    }
    DragNodeTangent(StrokeNodes, StrokeNodeCount, StrokePressPoint, image);
    ToolDragActive = 1;
}

static void DrawToolMove(HWND canvas, IMAGEWINSTRUCT *image, WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    // While a band is shown without capture, a timer checks whether the pointer has left, since no
    // further moves arrive once it has.
    if (!RubberLeaveTimer && !GetCapture() && RubberShown)
        RubberLeaveTimer = SetTimer(canvas, RUBBER_TIMER, 100, nullptr);
    const int n = StrokeNodeCount;
    if (n < 1)
        return;
    INT ux, uy;
    MouseUnits(image, lParam, &ux, &uy);
    if (ToolDragActive) {
        if (BezierMode()) {
            if (ux == StrokeNodes[n].x && uy == StrokeNodes[n].y)
                return;
            // The first call erases with the old floating node, the second draws with the new one.
            DragNodeTangent(StrokeNodes, n, StrokePressPoint, image);
            SetNodePoint(&StrokeNodes[n], ux, uy);
            DragNodeTangent(StrokeNodes, n, StrokePressPoint, image);
            return;
        }
        const INT wx = (short)LOWORD(lParam), wy = (short)HIWORD(lParam);
        // A node is added once either axis exceeds the minimum distance, which keeps slow movement
        // from piling up nodes.
        if (Abs((long long)wx - FreehandLastPoint.x) <= ObjectMinNodeDistance &&
            Abs((long long)wy - FreehandLastPoint.y) <= ObjectMinNodeDistance)
            return;
        // On failure the last point is unchanged, so the next move tries again.
        if (!GrowStrokeNodes(n + 3))
            return;
        SetNodePoint(&StrokeNodes[n], ux, uy);
        UnitsLine(StrokeNodes[n - 1].x, StrokeNodes[n - 1].y, ux, uy, image);
        FreehandLastPoint.x = wx, FreehandLastPoint.y = wy;
        RubberEnd[0] = ux, RubberEnd[1] = uy;
        StrokeNodeCount = n + 1;
        return;
    }
    // No button is down: the floating node and the band follow the pointer, and the placed nodes
    // stay as they are.
    HideRubber(image);
    if (GrowStrokeNodes(n + 3))
        SetNodePoint(&StrokeNodes[n], ux, uy);
    RubberEnd[0] = ux, RubberEnd[1] = uy;
    ToggleRubber(image);
    RubberShown = 1;
}

static void DrawToolRelease(IMAGEWINSTRUCT *image, LPARAM lParam)
{
    if (!DrawCapture)
        return;
    ReleaseCapture();
    DrawCapture = 0;
    if (StrokeNodeCount) {
        // In Bezier mode the handle line goes and the segment stays; then the stroke is finished
        // if closing, or a band starts from the new node. A freehand stroke closes when released
        // near its start and otherwise stays open for another press.
        if (BezierMode()) {
            DrawTangentLine(StrokeNodes, StrokeNodeCount, StrokePressPoint, image);
            if (StrokeClosing) {
                FinishStroke(image);
            } else {
                MouseUnits(image, lParam, &RubberEnd[0], &RubberEnd[1]);
                ToggleRubber(image);
                RubberShown = 1;
            }
        } else if (StrokeNodeCount >= 2 && NearFirstNode(image, lParam)) {
            CloseFreehand(image);
        }
    }
    ToolConstrain = 0;
    ToolDragActive = 0;
    ToolDragMode = 0;
}

static void DrawToolTimer(HWND canvas, IMAGEWINSTRUCT *image)
{
    POINT at;
    GetCursorPos(&at);
    ScreenToClient(canvas, &at);
    // ChildWindowFromPoint returns the canvas itself while the pointer is over it and not over a
    // child window. Elsewhere the band is removed and the timer stopped; the next move over the
    // canvas shows the band again.
    if (ChildWindowFromPoint(canvas, at) == canvas)
        return;
    if (StrokeNodeCount)
        HideRubber(image);
    RubberShown = 0;
    StopRubberTimer(canvas);
}

LRESULT ObjDrawToolMessage(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam)
{
    IMAGEWINSTRUCT *image = ToolRecord(canvas);
    if (!image)
        return 1;
    switch (message) {
    case WM_LBUTTONDOWN:
        DrawToolPress(canvas, image, wParam, lParam);
        break;
    case WM_MOUSEMOVE:
        DrawToolMove(canvas, image, wParam, lParam);
        break;
    case WM_LBUTTONUP:
        DrawToolRelease(image, lParam);
        break;
    case WM_TIMER:
        if (RubberLeaveTimer)
            DrawToolTimer(canvas, image);
        break;
    case WM_CHAR:
        // Both keys keep the stroke and make it a path. Escape also works while the button is
        // down, space only after the release.
        if (StrokeNodeCount && (wParam == VK_ESCAPE || (wParam == ' ' && !DrawCapture))) {
            HideRubber(image);
            FinishStroke(image);
        }
        break;
    case WM_RBUTTONDOWN:
        if (StrokeNodeCount && !DrawCapture) {
            HideRubber(image);
            FinishStroke(image);
        }
        break;
    // Removes the band but keeps the nodes, so the stroke can go on with the next move or press.
    case UM_CANCELPENDING:
        HideRubber(image);
        break;
    case WM_PAINT:
        // The repainted stroke already holds the segments the node feedback
        // shows; only the handle line is drawn again, its controls kept.
        if (StrokeNodeCount && ToolDragActive)
            DrawTangentLine(StrokeNodes, StrokeNodeCount, StrokePressPoint, image);
        else if (StrokeNodeCount && RubberShown)
            ToggleRubber(image);
        break;
    }
    return 1;
}

// The tool is looked up for each message; a tool not listed here gets 1, the same answer the
// handlers give.
LRESULT ObjToolMessage(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (CurrentObjectTool) {
    case TOOL_OVAL:
    case TOOL_RECT:
        return ObjRectToolMessage(canvas, message, wParam, lParam);
    case TOOL_DRAW:
        return ObjDrawToolMessage(canvas, message, wParam, lParam);
    }
    return 1;
}
