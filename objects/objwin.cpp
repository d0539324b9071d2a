// The object layer's entry of an image window and the text tool's typing
// state.
#include "objects/objects.h"

#include "imagestore/records.h"
#include "objects/objdisp.h"
#include "objects/object.h"
#include "objects/objselect.h"
#include "objects/objtool.h"
#include "objects/objxform.h"
#include "objects/objxor.h"
#include "resources/commands.h"
#include "shell/shell.h"

// Until the text tool exists no text is ever typed.
int TextTypingActive = 0;

static int IsObjectToolId(unsigned id)
{
    return id == TOOL_OVAL || id == TOOL_RECT || id == TOOL_TEXT || id == TOOL_PICK || id == TOOL_NODES ||
           id == TOOL_DRAW;
}

// The selection commands: select all when objects exist, the others when
// any is selected. 0 when the command is not one of them.
static int SelectionCommand(IMAGEWINSTRUCT *record, unsigned id)
{
    const int any = record && record->objDoc && record->objDoc->objects.head;
    switch (id) {
    case IDM_EDIT_SELECTALL:
        if (any)
            SelectAllObjects(record);
        return 1;
    case IDM_EDIT_DESELECTALL:
    case IDM_OBJ_DEACTIVATE:
        if (any && SelectedCount > 0)
            DeselectAllObjects(record);
        return 1;
    case IDM_EDIT_SELECTNEXT:
    case IDM_EDIT_SELECTPREV:
        if (any && SelectedCount > 0)
            (id == IDM_EDIT_SELECTNEXT ? SelectNextObject : SelectPrevObject)(record);
        return 1;
    }
    return 0;
}

// The canvas's device context set up for exclusive-or over the paint
// rectangle while the objects and the tool's feedback are drawn again.
static void PaintObjects(HWND canvas, IMAGEWINSTRUCT *record, const PAINTSTRUCT *paint)
{
    const RECT &r = paint->rcPaint;
    OBJDOCSTRUCT *doc = record->objDoc;
    HDC dc = GetDC(canvas);
    if (!dc)
        return;
    const int rop = SetROP2(dc, R2_XORPEN);
    HGDIOBJ pen = SelectObject(dc, SharedXorPen());
    HRGN clip = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    SelectClipRgn(dc, clip);
    doc->xorDC = dc;
    INT area[4] = {r.left, r.top, r.right - 1, r.bottom - 1};
    RedrawObjectsInRect(area, record);
    if (record->stateFlags & STATE_ACTIVE) {
        if (CurrentObjectTool == TOOL_DRAW)
            DrawStrokeXor(StrokeNodes, StrokeNodeCount, area, record);
        ObjToolMessage(canvas, WM_PAINT, 0, (LPARAM)paint);
    }
    doc->xorDC = nullptr;
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    if (pen)
        SelectObject(dc, pen);
    SetROP2(dc, rop);
    ReleaseDC(canvas, dc);
}

static int IsToolInput(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_TIMER:
        return 1;
    }
    return 0;
}

// Least form until the object tools exist: hands the input of the active
// window to the object tools, carries out only the tool choices and the
// selection commands, names each command it is given in a trace line, and
// draws the objects and the tool's feedback over the canvas's paint
// rectangle (lParam: the paint record).
LRESULT ObjectWindowMessage(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam)
{
    IMAGEWINSTRUCT *record = canvas ? (IMAGEWINSTRUCT *)GetWindowLongPtr(canvas, 0) : nullptr;
    if (record && record->objDoc)
        SetObjectViewMapping(record);
    if (message == WM_COMMAND) {
        const unsigned id = LOWORD(wParam);
        // A pending stroke of the draw tool is finished before the command.
        if (CurrentObjectTool == TOOL_DRAW) {
            if (id == TOOL_DRAW)
                return 0;
            if (StrokeNodeCount > 1 && record && record->objDoc)
                CreateObjectFromStroke(StrokeNodes, StrokeNodeCount, TOOL_DRAW, record);
            StrokeNodeCount = 0;
        }
        const int selection = SelectionCommand(record, id);
        const int tool = !selection && IsObjectToolId(id);
        if (tool) {
            CurrentObjectTool = (int)id;
            StrokeNodeCount = 0;
        }
        DebugTrace("ObjectWindowMessage %u: %s", id, selection ? "selection" : tool ? "tool" : "not built");
        return selection ? 0 : 1;
    }
    if (!record || !record->objDoc)
        return 1;
    if (IsToolInput(message) || (message == UM_CANCELPENDING && CurrentObjectTool == TOOL_DRAW))
        return record->stateFlags & STATE_ACTIVE ? ObjToolMessage(canvas, message, wParam, lParam) : 1;
    const PAINTSTRUCT *paint = (const PAINTSTRUCT *)lParam;
    if (message != WM_PAINT || record->objDoc->renderingIntoImage || !paint || IsRectEmpty(&paint->rcPaint))
        return 1;
    PaintObjects(canvas, record, paint);
    return 1;
}
