// The image window procedures and the display's start-up calls in the form
// start-up needs: an image window that paints its canvas and closes on
// request.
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
    case WM_SIZE: {
        HWND canvas = (HWND)GetWindowLongPtr(hwnd, 4);
        if (canvas)
            MoveWindow(canvas, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        break;
    }
    case WM_DESTROY: {
        IMAGEWINSTRUCT *record = (IMAGEWINSTRUCT *)GetWindowLongPtr(hwnd, 0);
        SetWindowLongPtr(hwnd, 0, 0);
        MemFree(record);
        break;
    }
    }
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

// The canvas shows the new image's canvas colour and agrees to close.
LRESULT CALLBACK ImageCanvasWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_QUERYENDSESSION:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        const COLORSTRUCT &c = NewImageCanvasColor;
        HBRUSH brush = CreateSolidBrush(RGB(c.red, c.green, c.blue));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}
