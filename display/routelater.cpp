// The least behaviour of the image windows' neighbours until their modules
// are written:
// - the object layer takes no input and draws the objects over a paint
//   rectangle; no text is typed;
// - the colour pick, fill and CMYK sample tools take nothing;
// - no guides, rulers or densitometer exist, so they take no mouse input
//   and draw nothing;
// - the tool cursor is the arrow; status panes show nothing;
// - the objects file dialog is cancelled.
// The busy test and the active image are complete. They are weak, so that
// an owner's definition takes their place.
#include "display/routelater.h"

#include "display/display.h"
#include "imagestore/records.h"
#include "raster/filltool.h"
#include "objects/objdisp.h"
#include "objects/objects.h"
#include "shell/shell.h"

#define WEAK __attribute__((weak))

WEAK int TextTypingActive = 0;
WEAK BYTE DensitometerOptions[16];

// The objects are drawn over the canvas's paint rectangle (lParam: the
// paint record).
WEAK LRESULT ObjectWindowMessage(HWND canvas, UINT message, WPARAM, LPARAM lParam)
{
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

WEAK int HasObjects(IMAGEWINSTRUCT *record)
{
    return record && record->objDoc && record->objDoc->objects.head ? 1 : 0;
}

WEAK LRESULT EyedropperClick(HWND, UINT, WPARAM, LPARAM)
{
    return 1;
}

WEAK LRESULT FillToolProc(HWND, UINT, WPARAM, LPARAM)
{
    return 1;
}

WEAK LRESULT CMYKSamplePick(HWND, UINT, WPARAM, LPARAM)
{
    return 1;
}

WEAK int IsFillMaskActive(IMAGEWINSTRUCT *record)
{
    return record && record->fillTool && (record->stateFlags & STATE_FILLOVERLAY) ? 1 : 0;
}

WEAK void DensitometerUpdate(IMAGEWINSTRUCT *, void *, LPARAM) {}

WEAK void BrushToolNotify(HWND, int) {}

WEAK LRESULT GuideMouseMsg(HWND, UINT, WPARAM, LPARAM, int)
{
    return 1;
}

WEAK void CreateRulerWindows(HWND) {}

WEAK int LayoutRulers(HWND, int)
{
    return 1;
}

WEAK void RedrawRulers(IMAGEWINSTRUCT *, int) {}

WEAK void DrawRulerCursorMarks(IMAGEWINSTRUCT *, HDC, const POINT *, int) {}

// Another thread holds the mutex: the owner itself takes it again and
// gets 0, so a task never sees its own image as busy.
WEAK int IsMutexBusy(HANDLE mutex)
{
    if (!mutex)
        return 0;
    switch (WaitForSingleObject(mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
        ReleaseMutex(mutex);
        return 0;
    case WAIT_TIMEOUT:
        return 1;
    default:
        return 0;
    }
}

WEAK HCURSOR SetToolCursor(int)
{
    return SetCursor(LoadCursor(NULL, IDC_ARROW));
}

WEAK int StatusPaneText(HWND, int, const char *, ...)
{
    return 0;
}

WEAK IMAGEWINSTRUCT *GetActiveImage(void)
{
    HWND window = GetActiveImageWindow();
    return window ? (IMAGEWINSTRUCT *)GetWindowLongPtr(window, 0) : nullptr;
}

WEAK int ObjectFileDialog(char *, int)
{
    return 2;
}

WEAK int WarningFlags = 214;
