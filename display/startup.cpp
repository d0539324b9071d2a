// The image window procedures and the display's start-up calls in the form
// start-up needs: an image window whose canvas paints the canvas colour,
// closes on request and frees its record.
#include "display/display.h"
#include "shell/shell.h"
#include "shell/services.h"
#include "imagestore/imagestore.h"

void LoadSaveDefaultGuides(int) {}
void InitGridGuideDefaults(void) {}
void DefaultCaptionFont(void) {}
void UpdateImageCursor(IMAGEWINSTRUCT *, int) {}

LRESULT CALLBACK ImageChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        SetWindowLongPtr(hwnd, 0, 0);
        CreateImageCanvas(hwnd);
        break;
    case WM_SIZE:
        LayoutImageWindow(hwnd, WM_SIZE, wParam, lParam, TRUE);
        break;
    case WM_ERASEBKGND:
        // The canvas covers the client area; an erase painted after the
        // canvas would hide it.
        if (GetWindowLongPtr(hwnd, 4))
            return 1;
        break;
    }
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

// The canvas shows its image's canvas colour, agrees to close and frees
// the record with itself.
LRESULT CALLBACK ImageCanvasWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_QUERYENDSESSION:
        return 1;
    case WM_DESTROY:
        DestroyImageRecord(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        IMAGEWINSTRUCT *record = (IMAGEWINSTRUCT *)GetWindowLongPtr(hwnd, 0);
        const COLORSTRUCT &c = record ? record->background : NewImageCanvasColor;
        HBRUSH brush = CreateSolidBrush(RGB(c.red, c.green, c.blue));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}
