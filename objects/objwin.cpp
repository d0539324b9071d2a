// The object layer's entry of an image window and the text tool's typing
// state.
#include "objects/objects.h"

#include "imagestore/records.h"
#include "objects/objdisp.h"
#include "objects/object.h"
#include "objects/objselect.h"
#include "resources/commands.h"
#include "shell/shell.h"

// Until the text tool exists no text is ever typed.
int TextTypingActive = 0;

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

// Least form until the object tools exist: takes no input, carries out
// only the selection commands, names each command it is given in a trace
// line, and draws the objects over the canvas's paint rectangle (lParam:
// the paint record).
LRESULT ObjectWindowMessage(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam)
{
    IMAGEWINSTRUCT *record = canvas ? (IMAGEWINSTRUCT *)GetWindowLongPtr(canvas, 0) : nullptr;
    if (message == WM_COMMAND) {
        const unsigned id = LOWORD(wParam);
        const int done = SelectionCommand(record, id);
        DebugTrace("ObjectWindowMessage %u: %s", id, done ? "selection" : "not built");
        if (done)
            return 0;
    }
    const PAINTSTRUCT *paint = (const PAINTSTRUCT *)lParam;
    if (message != WM_PAINT || !record || !record->objDoc || record->objDoc->renderingIntoImage || !paint ||
        IsRectEmpty(&paint->rcPaint))
        return 1;
    const RECT &r = paint->rcPaint;
    INT area[4] = {r.left, r.top, r.right - 1, r.bottom - 1};
    RedrawObjectsInRect(area, record);
    return 1;
}
