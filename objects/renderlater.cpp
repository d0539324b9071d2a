// The least behaviour of the renderer's neighbours until their modules are
// written:
// - gradient meshes are never made, so every gradient row is one that
//   cannot be made: the anti-aliased fill shows it opaque mid grey and the
//   aliased fill keeps the solid colour row;
// - bitmap fills prepare no rows, so a bitmap fill or pen is transparent;
// - a soft fill or pen is drawn hard;
// - the outline view and the selection feedback draw nothing, and
//   deselecting clears the selected flags and the selection count;
// - the object repaint invalidates the canvas rectangle.
// EscapePressed is the image store's; it is defined weak here so that the
// store's own takes its place.
#include "objects/renderlater.h"

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/poly.h"

int PrepareRampFill(OBJSTRUCT *object, int ramp, const XFORMSTRUCT *transform, const INT *dataBox,
                    IMAGEWINSTRUCT *image)
{
    (void)object;
    (void)ramp;
    (void)transform;
    (void)dataBox;
    (void)image;
    return 1;
}

int RampScanLine(int y, OBJSTYLESTRUCT *style, BYTE *row, const INT *rect, int bytesPerPixel,
                 int preview, int ramp)
{
    (void)y;
    (void)style;
    (void)row;
    (void)rect;
    (void)bytesPerPixel;
    (void)preview;
    (void)ramp;
    return 0;
}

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

int PolySoftEdge(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                 int subPathFill, IMAGEWINSTRUCT *image, int which)
{
    INT *softness = which ? &style->fillSoftness : &style->edgeSoftness;
    const INT saved = *softness, savedFill = style->fillSoftness;
    INT *other = which ? &style->edgeFill.kind : &style->interiorFill.kind;
    const INT otherKind = *other;
    *softness = 0;
    style->fillSoftness = 0;
    *other = FILL_NONE;  // the pass draws only its own part
    INT kept[4] = {box[0], box[1], box[2], box[3]};
    const int result = PolyRender(polys, style, antiAlias, box, POLY_WHOLE, subPathFill, image);
    for (int i = 0; i < 4; i++)
        box[i] = kept[i];
    *other = otherKind;
    style->fillSoftness = savedFill;
    *softness = saved;
    return result;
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
