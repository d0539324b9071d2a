// The rulers and guides of image windows.
#include "display/display.h"

// Least form until guides exist: they take no mouse input.
LRESULT GuideMouseMsg(HWND, UINT, WPARAM, LPARAM, int)
{
    return 1;
}

// Least forms until rulers exist: none is made, laid out or drawn.
void CreateRulerWindows(HWND) {}

int LayoutRulers(HWND, int)
{
    return 1;
}

void RedrawRulers(IMAGEWINSTRUCT *, int) {}

void DrawRulerCursorMarks(IMAGEWINSTRUCT *, HDC, const POINT *, int) {}
