// Image window routines in the least form their callers need until their
// own modules are written; each owner removes its entry here.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

// The canvas over the whole client area; scroll bars and rulers come with
// the layout.
HWND CreateImageCanvas(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    HWND canvas = CreateWindowEx(0, "CHILDIMAGECLASS", NULL, WS_CHILD | WS_VISIBLE, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, hwnd, NULL, GetModuleHandle(NULL), NULL);
    SetWindowLongPtr(hwnd, 4, (LONG_PTR)canvas);
    if (canvas)
        ShowWindow(canvas, SW_SHOW);
    return canvas;
}

// The canvas fills the client area.
void LayoutImageWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, int redraw)
{
    (void)message;
    (void)wParam;
    HWND canvas = (HWND)GetWindowLongPtr(hwnd, 4);
    if (canvas)
        MoveWindow(canvas, 0, 0, LOWORD(lParam), HIWORD(lParam), redraw);
}

// Without a view cache the rectangle is painted again by the canvas.
int FlushView(HWND canvas, IMAGEWINSTRUCT *image, HDC dc, const RECT *rect)
{
    (void)image;
    (void)dc;
    if (!canvas)
        return 0;
    RECT r = *rect;
    InvalidateRect(canvas, &r, FALSE);
    UpdateWindow(canvas);
    return 1;
}
