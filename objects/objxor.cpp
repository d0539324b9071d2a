// Exclusive-or feedback primitives. They run on the user-interface thread.
#include "objects/objxor.h"

#include "imagestore/imagestore.h"
#include "objects/objxform.h"
#include "shell/settings.h"

static HPEN XorPen;

// The shell's system-colour objects bring the pen of this colour; until
// they do, the primitives make their own once.
HPEN SharedXorPen(void)
{
    if (!XorPen)
        XorPen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    return XorPen;
}

// A patterned line: the pixels of the line (the end pixel left out) whose
// bit of the 32-bit pattern is set, counted from the start.
static void PatternLine(HDC dc, INT x1, INT y1, INT x2, INT y2, DWORD pattern)
{
    long long dx = (long long)x2 - x1, dy = (long long)y2 - y1;
    const long long steps = max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    for (long long k = 0; k < steps; k++) {
        if (!((pattern >> (k & 31)) & 1))
            continue;
        const int x = (int)(x1 + (dx * k + (dx >= 0 ? steps / 2 : -steps / 2)) / steps);
        const int y = (int)(y1 + (dy * k + (dy >= 0 ? steps / 2 : -steps / 2)) / steps);
        MoveToEx(dc, x, y, nullptr);
        LineTo(dc, x + 1, y);
    }
}

static void DrawLine(HDC dc, INT x1, INT y1, INT x2, INT y2, int pattern)
{
    if (pattern == XOR_SOLID) {
        MoveToEx(dc, x1, y1, nullptr);
        LineTo(dc, x2, y2);
    } else {
        PatternLine(dc, x1, y1, x2, y2, (DWORD)pattern);
    }
}

// Draws on the document's exclusive-or device context while the window
// paints its overlay; otherwise on the canvas's own, set up for the line.
void XorLine(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image, int pattern)
{
    OBJDOCSTRUCT *doc = image->objDoc;
    if (doc && doc->xorDC) {
        DrawLine(doc->xorDC, x1, y1, x2, y2, pattern);
        return;
    }
    HDC dc = GetDC(image->canvas);
    if (!dc)
        return;
    SetROP2(dc, R2_XORPEN);
    HGDIOBJ old = SelectObject(dc, SharedXorPen());
    DrawLine(dc, x1, y1, x2, y2, pattern);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(image->canvas, dc);
}

// The radius of node markers and handles in window pixels.
static INT MarkerRadius(void)
{
    return ObjectNodeMarkerRadius;
}

// The left and top corner pixel is drawn twice and cancels; the right and
// bottom corner pixel is not drawn.
void XorRect(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image)
{
    XorLine(x1, y1, x1, y2, image);
    XorLine(x2, y1, x2, y2, image);
    XorLine(x1, y2, x2, y2, image);
    XorLine(x1, y1, x2, y1, image);
}

void XorRect2(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image)
{
    XorRect(x1, y1, x2, y2, image);
}

void XorHandleBox(INT x, INT y, IMAGEWINSTRUCT *image)
{
    const INT r = MarkerRadius();
    XorRect(x - r, y - r, x + r, y + r, image);
}

void XorNodeBox(INT x, INT y, IMAGEWINSTRUCT *image)
{
    XorHandleBox(x, y, image);
}

void XorLargeNodeBox(INT x, INT y, IMAGEWINSTRUCT *image)
{
    const INT r = MarkerRadius() + 2;
    XorRect(x - r, y - r, x + r, y + r, image);
}

void XorSmallBox(INT x, INT y, IMAGEWINSTRUCT *image)
{
    XorRect(x - 1, y - 1, x + 1, y + 1, image);
}

// Seven rows, the outer pairs shortened by one pixel each side per row.
void XorRoundMarker(INT x, INT y, IMAGEWINSTRUCT *image)
{
    const INT r = MarkerRadius();
    for (INT d = -1; d <= 1; d++)
        XorLine(x - r, y + d, x + r, y + d, image);
    for (INT k = 1; k <= 2; k++) {
        XorLine(x - r + k, y - 2 - (k - 1), x + r - k, y - 2 - (k - 1), image);
        XorLine(x - r + k, y + 2 + (k - 1), x + r - k, y + 2 + (k - 1), image);
    }
}

// A filled square of rows around the window point of (ux, uy).
static void FilledBox(INT ux, INT uy, INT half, IMAGEWINSTRUCT *image)
{
    UnitsToWindow(image, &ux, &uy);
    for (INT y = uy - half; y <= uy + half; y++)
        XorLine(ux - half, y, ux + half, y, image);
}

void XorLargeFilledNodeBox(INT ux, INT uy, IMAGEWINSTRUCT *image)
{
    FilledBox(ux, uy, MarkerRadius() + 2, image);
}

void XorFilledNodeBox(INT ux, INT uy, IMAGEWINSTRUCT *image)
{
    FilledBox(ux, uy, MarkerRadius(), image);
}
