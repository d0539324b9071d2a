// Painting and the view cache in the least form the image windows need
// until the view cache is written: no window keeps a cache, and a paint
// fills the update area with the image's canvas colour. They are weak, so
// that the owner's definitions take their place; each owner removes its
// entry here.
#include "display/display.h"
#include "imagestore/records.h"
#include "shell/settings.h"

#define WEAK __attribute__((weak))

WEAK int ViewCacheMode = CACHE_ALL;
WEAK int PaintAllWindows = 1;

WEAK void PaintImageWindow(HWND canvas, PAINTSTRUCT *paint)
{
    IMAGEWINSTRUCT *record = (IMAGEWINSTRUCT *)GetWindowLongPtr(canvas, 0);
    if (!record || !paint)
        return;
    HDC dc = paint->hdc;
    const COLORSTRUCT &c = record->background;
    HBRUSH brush = CreateSolidBrush(RGB(c.red, c.green, c.blue));
    FillRect(dc, &paint->rcPaint, brush);
    DeleteObject(brush);
}

WEAK int CreateViewCache(IMAGEWINSTRUCT *)
{
    return 0;
}

WEAK int RecreateViewCache(IMAGEWINSTRUCT *)
{
    return 0;
}

WEAK void FreeViewCache(IMAGEWINSTRUCT *) {}

WEAK int InvalidateView(IMAGEWINSTRUCT *)
{
    return 0;
}

WEAK int ScrollView(IMAGEWINSTRUCT *, int, int, int)
{
    return 0;
}

// Without a view cache the rectangle is painted again by the canvas.
WEAK int FlushView(HWND canvas, IMAGEWINSTRUCT *image, HDC dc, const RECT *rect)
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
