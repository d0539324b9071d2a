// Exclusive-or feedback primitives. They run on the user-interface thread.
#include "objects/objxor.h"

#include "imagestore/imagestore.h"

static HPEN XorPen;

// The shell's system-colour objects bring the pen of this colour; until
// they do, the primitives make their own once.
HPEN SharedXorPen(void)
{
    if (!XorPen)
        XorPen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    return XorPen;
}

// Draws on the document's exclusive-or device context while the window
// paints its overlay; otherwise on the canvas's own, set up for the line.
void XorLine(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image, int pattern)
{
    (void)pattern;
    OBJDOCSTRUCT *doc = image->objDoc;
    if (doc && doc->xorDC) {
        MoveToEx(doc->xorDC, x1, y1, nullptr);
        LineTo(doc->xorDC, x2, y2);
        return;
    }
    HDC dc = GetDC(image->canvas);
    if (!dc)
        return;
    SetROP2(dc, R2_XORPEN);
    HGDIOBJ old = SelectObject(dc, SharedXorPen());
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(image->canvas, dc);
}
