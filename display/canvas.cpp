// The canvas ("CHILDIMAGECLASS"): the one entry of mouse and key input on
// an image. It paints, scrolls and hands every other input message to the
// calling thread's current tool; it guards the close of its window and
// frees the image record with itself. User-interface thread.
#include "display/display.h"
#include "raster/filltool.h"
#include "imagestore/imagestore.h"
#include "objects/objects.h"
#include "raster/rowops.h"
#include "resources/commands.h"
#include "resources/messages.h"
#include "shell/shell.h"

#include <string.h>

// Tools and overlay modes share one number range, because PaintTool answers either kind and its
// callers switch on the result.
enum {
    TOOL_SCROLL = 2101,
    TOOL_PICKCOLOR = 2102,
    TOOL_ZOOM = 2103,
    TOOL_BRUSH = 2104,
    TOOL_FILL = 2105,
    TOOL_TONEMASK = 2117,
    OVERLAY_CMYKSAMPLE = 29000,
};

// The cursor step of the arrow keys in pixels: 1 or KeyRepeatTimes, toggled by Insert in
// NudgeCursorByKey.
int NudgeStep = 1;

// A thread without tool state has tool 0, which matches no case in RouteCanvasInput, so its input
// ends in DefWindowProc.
static int CurrentTool(void)
{
    return tlsToolState ? tlsToolState->currentTool : 0;
}

// The overlay mode when one takes over painting, else the tool.
static int PaintTool(void)
{
    if (!tlsToolState)
        return 0;
    return tlsToolState->overlayMode ? tlsToolState->overlayMode : tlsToolState->currentTool;
}

// The tools whose input goes straight to ImageRoutes.objectMessage. Tool 2120 is not among them,
// because the guides are offered its input first.
static bool IsObjectTool(int tool)
{
    return tool == 2106 || tool == 2108 || tool == 2109 || tool == 2121 || tool == 2122;
}

// The initialisers go by position, so their order must follow the fields of IMAGEROUTESSTRUCT.
// This file calls these handlers through the table, so an entry that is replaced takes effect from
// the next call.
IMAGEROUTESSTRUCT ImageRoutes = {ObjectWindowMessage, EyedropperClick, FillToolProc,
                                 GuideMouseMsg,       SetToolCursor,   StatusPaneText,
                                 ObjectFileDialog};

// Answers 0 when the tool has consumed the message; on any other value OnKey and OnInput pass it
// on to DefWindowProc. An unknown tool therefore answers 1.
LRESULT RouteCanvasInput(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam)
{
    int tool = CurrentTool();
    switch (tool) {
    case TOOL_SCROLL:
        return ScrollToolProc(canvas, message, wParam, lParam);
    case TOOL_PICKCOLOR:
        return ImageRoutes.eyedropper(canvas, message, wParam, lParam);
    case TOOL_ZOOM:
        return ZoomToolProc(canvas, message, wParam, lParam);
    case TOOL_BRUSH:
        return BrushToolProc(canvas, message, wParam, lParam);
    case TOOL_FILL:
    case TOOL_TONEMASK:
        return ImageRoutes.fillTool(canvas, message, wParam, lParam);
    case 2120:
        // Nonzero means that the guides did not want the message, which then goes on to the object
        // handler below.
        if (ImageRoutes.guideMouse(canvas, message, wParam, lParam, 0) == 0)
            return 0;
        break;
    default:
        if (!IsObjectTool(tool))
            return 1;
        break;
    }
    LRESULT r = ImageRoutes.objectMessage(canvas, message, wParam, lParam);
    // The toolbar is refreshed when a button or key is released, not on each mouse move.
    if (message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_KEYUP)
        UpdateToolbarButtons((IMAGEWINSTRUCT *)GetWindowLongPtr(canvas, 0));
    return r;
}

// Goes by PaintTool, not CurrentTool: while an overlay mode is set, the tool beneath it is not
// told. The tools' answers are dropped.
LRESULT NotifyPaintTools(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam)
{
    int tool = PaintTool();
    if (tool == TOOL_BRUSH)
        BrushToolProc(canvas, message, wParam, lParam);
    else if (tool == TOOL_FILL || tool == TOOL_TONEMASK)
        ImageRoutes.fillTool(canvas, message, wParam, lParam);
    return 0;
}

static bool KeyDown(int vk)
{
    // The high bit tells whether the key is down at this moment; the other bits are ignored.
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

// Reads where the cursor is now, not where a message says it was. The point may lie outside the
// canvas and be negative.
static POINT CursorInCanvas(HWND canvas)
{
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(canvas, &p);
    return p;
}

// Answers 1 when the key has moved the cursor, which ends its handling in OnKey. With 0 the key
// goes on to the tool; that includes Insert, although it has changed the step.
int NudgeCursorByKey(IMAGEWINSTRUCT *record, UINT key)
{
    if (!record || IsImageBusy(record) || TextTypingActive)
        return 0;
    HWND canvas = record->canvas;
    POINT p = CursorInCanvas(canvas);
    int step = NudgeStep;
    WPARAM flags = 0;
    if (KeyDown(VK_SHIFT)) {
        // Shift picks the other step for this one key: KeyRepeatTimes when the step is 1,
        // otherwise 1.
        step = NudgeStep == 1 ? KeyRepeatTimes : 1;
        flags |= MK_SHIFT;
    }
    // 33 is VK_PRIOR and 105 is VK_NUMPAD9, the lowest and highest keys of the switch below.
    if (key < 33 || key > 105)
        return 0;
    int dx = 0, dy = 0;
    switch (key) {
    case VK_PRIOR: case VK_NUMPAD9: dx = step; dy = -step; break;
    case VK_NEXT: case VK_NUMPAD3: dx = step; dy = step; break;
    case VK_END: case VK_NUMPAD1: dx = -step; dy = step; break;
    case VK_HOME: case VK_NUMPAD7: dx = -step; dy = -step; break;
    case VK_LEFT: case VK_NUMPAD4: dx = -step; break;
    case VK_UP: case VK_NUMPAD8: dy = -step; break;
    case VK_RIGHT: case VK_NUMPAD6: dx = step; break;
    case VK_DOWN: case VK_NUMPAD2: dy = step; break;
    case VK_INSERT: case VK_NUMPAD0:
        NudgeStep = NudgeStep == 1 ? KeyRepeatTimes : 1;
        return 0;
    default:
        return 0;
    }
    p.x += dx;
    p.y += dy;
    if (KeyDown(VK_CONTROL))
        flags |= MK_CONTROL;
    // The tool sees the point unclamped; the cursor stays on the canvas.
    SendMessage(canvas, WM_MOUSEMOVE, flags, MAKELPARAM(p.x, p.y));
    RECT client;
    GetClientRect(canvas, &client);
    // The right and bottom edges are exclusive: on a canvas 800 wide, 805 becomes 799. The lower
    // bounds are tested last, so an empty client area gives 0 rather than -1.
    if (p.x >= client.right)
        p.x = client.right - 1;
    if (p.x < client.left)
        p.x = client.left;
    if (p.y >= client.bottom)
        p.y = client.bottom - 1;
    if (p.y < client.top)
        p.y = client.top;
    ClientToScreen(canvas, &p);
    SetCursorPos(p.x, p.y);
    return 1;
}

// Answers 1 when the window may close and 0 when it must stay. The user is asked only when there
// are objects, they have been modified and the warning is switched on; otherwise the window closes
// without a question.
int QuerySaveObjectsOnClose(IMAGEWINSTRUCT *record)
{
    if (!record || !record->objDoc)
        return 1;
    if (!HasObjects(record) || !(record->stateFlags & STATE_OBJMODIFIED) || !(WarningFlags & WARN_UNSAVEDOBJS))
        return 1;
    int answer = MessageBoxF(hwndFrame, GetObjectsFileName(record), MB_YESNOCANCEL, "%s",
                             MessageText(MSG_OBJECTSCHANGED));
    if (answer == IDCANCEL)
        return 0;
    // Cancel has already returned, so what is left besides Yes, such as No, closes without saving.
    if (answer != IDYES)
        return 1;
    OBJDOCSTRUCT *doc = record->objDoc;
    // Objects that were never saved need a name first. The dialog fills the thread's own name
    // buffer, and the document takes the name only once the dialog has answered 1. Without tool
    // state, or with the dialog given up, the window stays open.
    if (!doc->fileName[0]) {
        char *name = tlsToolState ? tlsToolState->fileNames[ToolFileObjects] : NULL;
        if (!name || ImageRoutes.objectFileDialog(name, IDM_FILE_SAVEOBJSAS) != 1)
            return 0;
        snprintf(doc->fileName, sizeof doc->fileName, "%s", name);
    }
    StatusText(record->canvas, MessageText(MSG_SAVINGOBJECTS), GetObjectsFileName(record));
    LRESULT r = ImageRoutes.objectMessage(record->canvas, WM_COMMAND, IDM_FILE_SAVEOBJS, 0);
    StatusText(record->canvas, "");
    // The save command answers 0 on success. Any other value keeps the window open, so a failed
    // save does not lose the objects.
    return r == 0 ? 1 : 0;
}

// 1 when the window may close. A window whose task has been started but
// has not yet taken the busy mutex is busy too: the task is about to use
// the record.
static int CloseGuard(IMAGEWINSTRUCT *record)
{
    if (!record)
        return 1;
    if (IsImageBusy(record) || ImageTaskThread(record))
        return 0;
    int overlay = tlsToolState ? tlsToolState->overlayMode : 0;
    // A frame, a paste or a fill mask still in progress is cancelled first. SendMessage returns
    // only when the frame has handled the command, so the steps below run after it.
    if (overlay == OVERLAY_FRAME || overlay == OVERLAY_PASTE || IsFillMaskActive(record))
        SendMessage(hwndFrame, WM_COMMAND, IDM_EDIT_CANCEL, 0);
    // No image is ever linked to another, so none holds this one open.
    record->stateFlags &= ~(DWORD)STATE_LINKEDBUSY;
    // A window whose queue is playing closes without the question about its objects.
    if (record->queue && (record->queue->flags & QUEUE_PLAYING))
        return 1;
    return QuerySaveObjectsOnClose(record);
}

// Runs after the image and its objects, so the tool's marks land on top of both. The PAINTSTRUCT
// travels in lParam, and its hdc is the one chosen by OnPaint.
static void PaintHook(HWND canvas, WPARAM wParam, PAINTSTRUCT *ps)
{
    switch (PaintTool()) {
    case TOOL_BRUSH:
        BrushToolProc(canvas, WM_PAINT, wParam, (LPARAM)ps);
        break;
    case TOOL_FILL:
    case TOOL_TONEMASK:
        ImageRoutes.fillTool(canvas, WM_PAINT, wParam, (LPARAM)ps);
        break;
    case OVERLAY_CMYKSAMPLE:
        CMYKSamplePick(canvas, WM_PAINT, wParam, (LPARAM)ps);
        break;
    default:  // 2700, 30700 and 31800 paint nothing of their own
        break;
    }
}

// Keeps a single bounding rectangle: (0,0,10,10) joined with (20,20,30,30) becomes (0,0,30,30),
// gap included.
static void UnitePending(IMAGEWINSTRUCT *record, const RECT *r)
{
    if (IsRectEmpty(&record->pendingPaint))
        record->pendingPaint = *r;
    else if (!IsRectEmpty(r))
        UnionRect(&record->pendingPaint, &record->pendingPaint, r);
}

static LRESULT OnPaint(HWND canvas, IMAGEWINSTRUCT *record, WPARAM wParam, LPARAM lParam)
{
    if (!record)
        return DefWindowProc(canvas, WM_PAINT, wParam, lParam);
    HWND window = GetParent(canvas);
    bool active = GetActiveImageWindow() == window;
    PAINTSTRUCT ps;
    // Begin and end come together only to fetch the update rectangle and validate the window.
    // Every early return below relies on this: an area left invalid would bring WM_PAINT again and
    // again.
    BeginPaint(canvas, &ps);
    EndPaint(canvas, &ps);
    // An inactive window only notes the area it owes in pendingPaint, unless PaintAllWindows is
    // set.
    if (!active && !PaintAllWindows) {
        UnitePending(record, &ps.rcPaint);
        return 0;
    }
    if (record->windowFlags & WIN_LAYOUT)
        return 0;
    HDC dc = record->paintDC;
    // Set only when the DC was fetched here; the record's paintDC is borrowed and must not be
    // released.
    bool own = false;
    if (!dc) {
        dc = GetDC(canvas);
        own = true;
    }
    if (!dc)
        return 0;
    // The hdc from BeginPaint ended with EndPaint, so the handlers below must be given this one.
    ps.hdc = dc;
    PaintImageWindow(canvas, &ps);
    // While a task holds the image its objects and tool marks are left out, unless the record has
    // a queue. The tool's marks also need the active window.
    if (!IsImageBusy(record) || record->queue) {
        ImageRoutes.objectMessage(canvas, WM_PAINT, wParam, (LPARAM)&ps);
        if (active)
            PaintHook(canvas, wParam, &ps);
    }
    if (own)
        ReleaseDC(canvas, dc);
    return 0;
}

static LRESULT OnSetCursor(HWND canvas, IMAGEWINSTRUCT *record, WPARAM wParam, LPARAM lParam)
{
    if (IsImageBusy(record)) {
        SetCursor(LoadCursor(NULL, IDC_WAIT));
        // A nonzero answer tells Windows that the cursor is set and stops further handling.
        return 1;
    }
    HWND window = GetParent(canvas);
    // The keyboard focus is compared with the parent image window, not the canvas. Borders,
    // unfocused windows and minimised ones get the default cursor.
    if (LOWORD(lParam) != HTCLIENT || GetFocus() != window || IsIconic(window))
        return DefWindowProc(canvas, WM_SETCURSOR, wParam, lParam);
    int tool = CurrentTool();
    if (record && (tool == TOOL_FILL || tool == TOOL_TONEMASK))
        ImageRoutes.fillTool(canvas, WM_SETCURSOR, wParam, lParam);
    else
        ImageRoutes.toolCursor(tool);
    return 0;
}

// Tab and numeric 5 press and release the left button where the cursor is
// (one press however long the key is held).
static bool KeyAsButton(HWND canvas, IMAGEWINSTRUCT *record, UINT msg, WPARAM key, LPARAM lParam)
{
    if (key != VK_TAB && key != VK_NUMPAD5)
        return false;
    if (!record || IsImageBusy(record) || TextTypingActive)
        return false;
    // Bit 30 is set when the key was already down, which marks an auto-repeat. It answers false
    // and goes on as an ordinary key.
    if (msg == WM_KEYDOWN && (lParam & (1 << 30)))
        return false;
    POINT p = CursorInCanvas(canvas);
    if (msg == WM_KEYDOWN) {
        WPARAM flags = (KeyDown(VK_SHIFT) ? MK_SHIFT : 0) | (KeyDown(VK_CONTROL) ? MK_CONTROL : 0);
        // Sent to the canvas itself, so the press takes the same path through OnInput to the tool
        // as one from the mouse.
        SendMessage(canvas, WM_LBUTTONDOWN, flags, MAKELPARAM(p.x, p.y));
    } else {
        SendMessage(canvas, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    return true;
}

// The order matters: a key that stands for the button is taken first, then one that moves the
// cursor, and only what is left reaches the tool. Shift, Ctrl and Alt refresh the cursor and still
// go on.
static LRESULT OnKey(HWND canvas, IMAGEWINSTRUCT *record, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (KeyAsButton(canvas, record, msg, wParam, lParam))
        return 0;
    if (wParam == VK_SHIFT || wParam == VK_CONTROL || wParam == VK_MENU)
        UpdateImageCursor(record, 1);
    if (msg == WM_KEYDOWN && NudgeCursorByKey(record, (UINT)wParam))
        return 0;
    if (RouteCanvasInput(canvas, msg, wParam, lParam) == 0)
        return 0;
    return DefWindowProc(canvas, msg, wParam, lParam);
}

static LRESULT OnInput(HWND canvas, IMAGEWINSTRUCT *record, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // While a task works on the image, no input reaches the tool, which could otherwise change the
    // record under it.
    if (!record || IsImageBusy(record))
        return DefWindowProc(canvas, msg, wParam, lParam);
    if (RouteCanvasInput(canvas, msg, wParam, lParam) == 0)
        return 0;
    return DefWindowProc(canvas, msg, wParam, lParam);
}

LRESULT CALLBACK ImageCanvasWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    // The window's extra bytes hold the record. It is null until one is stored after WM_CREATE and
    // again after WM_DESTROY, so handlers may be called without a record.
    IMAGEWINSTRUCT *record = (IMAGEWINSTRUCT *)GetWindowLongPtr(hwnd, 0);
    switch (msg) {
    case WM_CREATE:
        ValidateRect(hwnd, NULL);
        SetWindowLongPtr(hwnd, 0, 0);
        ShowScrollBar(hwnd, SB_BOTH, FALSE);
        return 0;
    case WM_DESTROY:
        if (!record)
            return 0;
        DestroyImageRecord(hwnd);
        // Cleared right after the record is freed, since messages such as WM_NCDESTROY still
        // arrive and would otherwise find a dangling pointer.
        SetWindowLongPtr(hwnd, 0, 0);
        return 0;
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
        // WM_CLOSE only answers here, 1 for yes and 0 for no, and does not destroy the window;
        // that is left to whoever sent it.
        return CloseGuard(record);
    case WM_PAINT:
        return OnPaint(hwnd, record, wParam, lParam);
    case WM_NCHITTEST: {
        // The default answer comes first and only HTCLIENT is replaced. With HTMENU the press
        // arrives as a non-client message, not as WM_LBUTTONDOWN.
        LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
        HWND active = (HWND)SendMessage(hwndMDIClient, WM_MDIGETACTIVE, 0, 0);
        // A click that activates the window does not reach the tool.
        if (KeyDown(VK_LBUTTON) && active != GetParent(hwnd) && r == HTCLIENT)
            return HTMENU;
        return r;
    }
    case WM_SETCURSOR:
        return OnSetCursor(hwnd, record, wParam, lParam);
    case WM_HSCROLL:
    case WM_VSCROLL:
        // Vertical positions run from 0 down: the thumb's word is signed.
        if (ScrollImageView(hwnd, msg, LOWORD(wParam), (short)HIWORD(wParam)) > 0)
            RedrawRulers(record, msg == WM_HSCROLL ? 4 : 8);
        return 0;
    case WM_MOUSEMOVE: {
        if (DensitometerVisible)
            DensitometerUpdate(record, DensitometerOptions, lParam);
        // The coordinates are signed: a point 3 pixels left of the canvas arrives as 0xFFFD and
        // must be read as -3. The 12 below is 4 + 8, the values that WM_HSCROLL and WM_VSCROLL
        // pass for their rulers.
        POINT p = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        DrawRulerCursorMarks(record, NULL, &p, 12);
        return OnInput(hwnd, record, msg, wParam, lParam);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_CHAR:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        return OnInput(hwnd, record, msg, wParam, lParam);
    case WM_KEYDOWN:
    case WM_KEYUP:
        return OnKey(hwnd, record, msg, wParam, lParam);
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Called by the frame on UM_REFRESHTOOLS (keysOnly 0) and by the canvas
// when Shift, Ctrl or Alt goes down or up (1).
void UpdateImageCursor(IMAGEWINSTRUCT *record, int keysOnly)
{
    if (!record || !record->canvas)
        return;
    HWND canvas = record->canvas, window = GetParent(canvas);
    // Without the focus, or when minimised, the cursor is left as it is.
    if (GetFocus() != window || IsIconic(canvas))
        return;
    POINT p;
    GetCursorPos(&p);
    if (!IsImageBusy(record)) {
        POINT c = p;
        ScreenToClient(canvas, &c);
        RECT client;
        GetClientRect(canvas, &client);
        int tool = CurrentTool();
        if (PtInRect(&client, c)) {
            if (tool == TOOL_FILL || tool == TOOL_TONEMASK)
                ImageRoutes.fillTool(canvas, WM_SETCURSOR, 0, 0);
            else
                ImageRoutes.toolCursor(tool);
        } else if (!keysOnly) {
            // Only a full refresh sets the arrow; a modifier key pressed while the pointer is
            // elsewhere changes nothing.
            SetCursor(LoadCursor(NULL, IDC_ARROW));
        }
    } else if (!keysOnly) {
        // A busy image shows the wait cursor over the whole client area of its parent window, not
        // just over the canvas.
        POINT c = p;
        ScreenToClient(window, &c);
        RECT client;
        GetClientRect(window, &client);
        if (PtInRect(&client, c))
            SetCursor(LoadCursor(NULL, IDC_WAIT));
    }
}
