// The object tools' dispatcher and the rectangle and oval tools: a
// rubber-band box drawn with exclusive-or while the button is down, made
// into a styled object of the active layer at button up. User-interface
// thread only; the working state is program-wide.
#include "objects/objtool.h"

#include <string.h>

#include "imagestore/records.h"
#include "objects/layers.h"
#include "objects/objattr.h"
#include "objects/objdisp.h"
#include "objects/object.h"
#include "objects/objselect.h"
#include "objects/objxform.h"
#include "objects/objxor.h"
#include "shell/shell.h"
#include "shell/toolstate.h"

int ToolDragActive, ToolConstrain, ToolDragMode;

static int RectCapture;          // the rectangle and oval tools hold the mouse
static INT StatusAnchor[2];      // image pixels of the press

static IMAGEWINSTRUCT *ToolRecord(HWND canvas)
{
    IMAGEWINSTRUCT *image = canvas ? (IMAGEWINSTRUCT *)GetWindowLongPtr(canvas, 0) : nullptr;
    return image && image->objDoc ? image : nullptr;
}

static void SetNodePoint(NODESTRUCT *n, INT x, INT y)
{
    n->x = n->inX = n->outX = x;
    n->y = n->inY = n->outY = y;
}

static void OrderedBox(const NODESTRUCT *a, const NODESTRUCT *b, INT *box)
{
    box[0] = a->x < b->x ? a->x : b->x, box[2] = a->x < b->x ? b->x : a->x;
    box[1] = a->y < b->y ? a->y : b->y, box[3] = a->y < b->y ? b->y : a->y;
}

static long long Abs(long long v)
{
    return v < 0 ? -v : v;
}

// Node 2 becomes node 1 with the shorter side of the box grown to the
// longer one towards the pointer (a square or circle).
static void ConstrainCorner(NODESTRUCT *nodes)
{
    nodes[2] = nodes[1];
    const long long dx = Abs((long long)nodes[0].x - nodes[1].x), dy = Abs((long long)nodes[0].y - nodes[1].y);
    if (dy < dx)
        nodes[2].y = (INT)(nodes[0].y < nodes[1].y ? nodes[0].y + dx : nodes[0].y - dx);
    else
        nodes[2].x = (INT)(nodes[0].x < nodes[1].x ? nodes[0].x + dy : nodes[0].x - dy);
}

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
        OBJSTRUCT *o = NewObject();
        if (o && InitRectObjectData(o, box)) {
            o->type = OBJ_OVAL;
            ComputeObjectBounds(o, o->xform, image);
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
    GdiFlush();
}

// The new object takes the thread's tool state: edge, fill and its flat
// transparency, softness and shadow.
static int StyleNewObject(OBJSTRUCT *o, IMAGEWINSTRUCT *image)
{
    TOOLSTATESTRUCT *t = tlsToolState;
    if (!t)
        return 1;
    t->edge.color = t->secondaryColor;
    SetEdgeAttr(o, t->edge.values, image, &t->secondaryColor, 0);
    int r = SetFillAttr(o, &t->fillRamp, NewFillMode, t->transparency);
    if (r != 1)
        return r;
    INT soft = (INT)t->softness, unused = 0;
    PixelsToUnits(image, &soft, &unused);
    o->style->fillSoftness = soft;
    SetShadowAttr(o, t->shadow, image);
    return 1;
}

int CreateObjectFromStroke(NODESTRUCT *nodes, int count, int tool, IMAGEWINSTRUCT *image)
{
    (void)count;
    if (tool != TOOL_RECT && tool != TOOL_OVAL)
        return 1;
    OBJSTRUCT *o = NewObject();
    if (!o)
        return 0;
    SetObjectLayerId(o, ActiveLayerId(image));
    INT box[4];
    OrderedBox(&nodes[0], &nodes[1], box);
    if (!InitRectObjectData(o, box)) {
        FreeObject(o);
        return 0;
    }
    const int styled = StyleNewObject(o, image);
    if (styled != 1) {
        FreeObject(o);
        return styled;
    }
    o->type = tool == TOOL_OVAL ? OBJ_OVAL : OBJ_RECT;
    ComputeObjectBounds(o, o->xform, image);
    const INT margin = GetObjectMargin(o, image);
    INT damage[4] = {box[0] - margin, box[1] - margin, box[2] + margin, box[3] + margin};
    if (!SaveObjectUndo(damage, image)) {
        FreeObject(o);
        return 0;
    }
    DeselectAllObjects(image);
    ObjListAppend(&image->objDoc->objects, o);
    ObjectsNop(image);
    LAYERLISTSTRUCT *layers = image->layers;
    LAYERSTRUCT *layer = nullptr;
    for (int i = 0; layers && layers->layers && i < layers->count; i++)
        if (layers->layers[i].id == o->layerId)
            layer = &layers->layers[i];
    const DWORD both = LAYER_VISIBLE | LAYER_EDITABLE;
    if (layer && (layer->flags & both) != both) {
        layer->flags |= both;
        RefreshLayersList(image);
        RedrawObjectView(image);
    } else if (image->objDoc->outlineView) {
        RenderObjectTree(o, o->xform, image);
    } else {
        RedrawObjectArea(damage, image);
    }
    o->selected = 1;
    CurrentObject = o;
    SelectedCount = 1;
    UpdateSelectionBounds(0, image);
    ToggleSelectionFeedback(image);
    return 1;
}

static void MouseUnits(IMAGEWINSTRUCT *image, LPARAM lParam, INT *x, INT *y)
{
    *x = (short)LOWORD(lParam);
    *y = (short)HIWORD(lParam);
    WindowToUnits(image, x, y);
}

// Shows the box from the press to the pointer in image pixels.
static void ShowStatusBox(IMAGEWINSTRUCT *image, INT ux, INT uy)
{
    UnitsToPixels(image, &ux, &uy);
    StatusShowRect(image, StatusAnchor[0] < ux ? StatusAnchor[0] : ux, StatusAnchor[1] < uy ? StatusAnchor[1] : uy,
                   StatusAnchor[0] < ux ? ux : StatusAnchor[0], StatusAnchor[1] < uy ? uy : StatusAnchor[1]);
}

LRESULT ObjRectToolMessage(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam)
{
    IMAGEWINSTRUCT *image = ToolRecord(canvas);
    if (!image)
        return 1;
    const int tool = CurrentObjectTool;
    INT ux, uy;
    switch (message) {
    case WM_LBUTTONDOWN:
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
        const int dragging = ToolDragActive && StrokeNodeCount >= 1;
        MouseUnits(image, lParam, &ux, &uy);
        if (ToolDragActive)
            ShowStatusBox(image, ux, uy);
        const int ctrl = (wParam & MK_CONTROL) != 0;
        if (ctrl != ToolConstrain) {
            if (dragging)
                ToggleToolDragFeedback(StrokeNodes, 1, tool, image);
            ToolConstrain = ctrl;
            if (!dragging)
                break;
            ToggleToolDragFeedback(StrokeNodes, 1, tool, image);
        }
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
            ToggleToolDragFeedback(StrokeNodes, 1, tool, image);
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

LRESULT ObjToolMessage(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (CurrentObjectTool) {
    case TOOL_OVAL:
    case TOOL_RECT:
        return ObjRectToolMessage(canvas, message, wParam, lParam);
    }
    return 1;
}
