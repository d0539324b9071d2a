// The object layer's entry of an image window and the text tool's typing
// state.
#include "objects/objects.h"

#include "imagestore/records.h"
#include "objects/objdisp.h"
#include "objects/object.h"
#include "shell/shell.h"

// Until the text tool exists no text is ever typed.
int TextTypingActive = 0;

// Least form until the object tools exist: takes no input, names each
// command it is given in a trace line, and draws the objects over the
// canvas's paint rectangle (lParam: the paint record).
LRESULT ObjectWindowMessage(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        DebugTrace("ObjectWindowMessage %u: not built", (unsigned)LOWORD(wParam));
    IMAGEWINSTRUCT *record = canvas ? (IMAGEWINSTRUCT *)GetWindowLongPtr(canvas, 0) : nullptr;
    const PAINTSTRUCT *paint = (const PAINTSTRUCT *)lParam;
    if (message != WM_PAINT || !record || !record->objDoc || record->objDoc->renderingIntoImage || !paint ||
        IsRectEmpty(&paint->rcPaint))
        return 1;
    const RECT &r = paint->rcPaint;
    INT area[4] = {r.left, r.top, r.right - 1, r.bottom - 1};
    RedrawObjectsInRect(area, record);
    return 1;
}
