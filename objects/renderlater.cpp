// The least behaviour of the renderer's neighbours until their modules are
// written:
// - bitmap fills prepare no rows, so a bitmap fill or pen is transparent;
// - the outline view and the selection feedback draw nothing, and
//   deselecting clears the selected flags and the selection count;
// - the object repaint invalidates the canvas rectangle.
// EscapePressed is the image store's; it is defined weak here so that the
// store's own takes its place.
#include "objects/renderlater.h"

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/poly.h"

int PrepareBitmapFill(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image,
                      INT dx, INT dy, int soft, int pen)
{
    (void)object;
    (void)transform;
    (void)dx;
    (void)dy;
    (void)soft;
    (void)pen;
    image->objDoc->bitmapFillSource = nullptr;
    return 1;
}

// No rows are ever prepared, so there is nothing to free.
void ReleaseBitmapFillRows(IMAGEWINSTRUCT *image)
{
    image->objDoc->bitmapFillSource = nullptr;
}

int DrawObjectOutlineXor(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image)
{
    (void)object;
    (void)transform;
    (void)image;
    return 1;
}

void ToggleSelectionFeedback(IMAGEWINSTRUCT *image)
{
    (void)image;
}

// Every object of the document loses its selection.
void DeselectAllObjects(IMAGEWINSTRUCT *image)
{
    for (OBJSTRUCT *o = image->objDoc->objects.head; o; o = o->next)
        o->selected = 0;
    SelectedCount = 0;
    CurrentObject = nullptr;
}

// The canvas repaints the rectangle (right and bottom inclusive) from the
// image when its paint comes.
void InvalidateObjRect(const INT *rect, IMAGEWINSTRUCT *image)
{
    if (!image->canvas)
        return;
    RECT r = {rect[0], rect[1], rect[2] + 1, rect[3] + 1};
    InvalidateRect(image->canvas, &r, FALSE);
}

// One keyboard message of the window (or of the thread, for null) is
// removed per call.
__attribute__((weak)) int EscapePressed(HWND window)
{
    MSG msg;
    if (!PeekMessageA(&msg, window, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
        return 0;
    return msg.message == WM_KEYUP && msg.wParam == VK_ESCAPE;
}
