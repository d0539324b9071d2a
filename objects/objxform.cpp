// Transforms, angles and object units. Coordinate arithmetic runs in
// extended precision; results are truncated toward zero, and "rounded"
// values have one half added first.
#include <math.h>
#include <string.h>

#include "objects/objxform.h"

#include "imagestore/imagestore.h"
#include "display/display.h"
#include "shell/shell.h"

// Converts between object units, image pixels, window points and the device grid, and applies,
// inverts and composes the transforms of objects. Results pass through a saturating conversion to
// INT, while plain sums wrap to 32 bits. The two mapping setters store scale fractions and origins
// in the image's objDoc, and the coordinate conversions read them, so a mapping must be set before
// any conversion. Transforms hold sizes, skew, angle and translation about a centre; callers
// compute the sine and cosine once and pass them in for each point. Two in-place row resamplers
// stand apart from this.
INT TruncToInt(long double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0L)
        return 2147483647;
    if (v <= -2147483648.0L)
        return (INT)-2147483647 - 1;
    return (INT)v;
}

// Adds the half before a truncation toward zero, so 2.5 gives 3 while -2.7 gives -2.
INT RoundToInt(long double v)
{
    return TruncToInt(v + 0.5L);
}

// a x b / c, with a term divided by a zero size counting as 0.
static INT MulDivTrunc(long double a, long double b, long double c)
{
    return c == 0 ? 0 : TruncToInt(a * b / c);
}

// Keeps the low 32 bits of a sum formed in 64 bits, so overflow wraps instead of being undefined
// signed arithmetic. TruncToInt differs in that it clamps to the INT limits.
static INT Wrap32(long long v)
{
    return (INT)(uint32_t)v;
}

// Starts a transform that changes nothing: the current size equals the reference size, with no
// skew, angle or translation. The corners must come in ascending order to keep their size.
void InitXform(XFORMSTRUCT *xform, INT x1, INT y1, INT x2, INT y2)
{
    // The 64-bit sum cannot overflow, and the shift rounds downward: corners -3 and 0 give the
    // centre -2.
    xform->centreX = (INT)(((long long)x1 + x2) >> 1);
    xform->centreY = (INT)(((long long)y1 + y2) >> 1);
    long long w = (long long)x2 - x1, h = (long long)y2 - y1;
    // An empty or reversed box gets size 1, so the reference sizes can serve as divisors.
    xform->refWidth = w > 0 ? (INT)min(w, 2147483647LL) : 1;
    xform->refHeight = h > 0 ? (INT)min(h, 2147483647LL) : 1;
    xform->curWidth = xform->refWidth;
    xform->curHeight = xform->refHeight;
    xform->skew = 0;
    xform->angle = 0;
    xform->transX = xform->transY = 0;
}

// Rotation works in whole degrees: the tenth is dropped, then the remainder
// by 360 keeps the sign of the angle.
void AngleSinCos(INT angle, double *sine, double *cosine)
{
    // Angle 0 leaves both outputs untouched, so the caller must preset them to 0 and 1 or never
    // read them.
    if (angle == 0)
        return;
    // Angles are in tenths of a degree: 455 becomes 45 degrees and -455 becomes -45.
    const int degrees = (angle / 10) % 360;
    const double radians = degrees * 6.2831854 * (1.0 / 360.0);
    *cosine = cos(radians);
    *sine = sin(radians);
}

// The angle serves only as a test for no rotation; the turn itself comes from sine and cosine,
// which must belong to it. A positive angle turns the positive y axis toward positive x. Both
// results are truncated, so repeated turns lose precision.
void RotatePoint(INT angle, INT *x, INT *y, double sine, double cosine)
{
    if (angle == 0)
        return;
    // Both coordinates are saved first, because the second result needs the old x after it has
    // been overwritten.
    const long double px = *x, py = *y;
    *x = TruncToInt(px * cosine + py * sine);
    *y = TruncToInt(-px * sine + py * cosine);
}

// Turns a vector that points along positive y; angle 0 gives (0, length).
void RotateVector(INT angle, INT length, INT *x, INT *y)
{
    double sine = 0, cosine = 1;
    AngleSinCos(angle, &sine, &cosine);
    *x = 0;
    *y = length;
    RotatePoint(angle, x, y, sine, cosine);
}

// Works relative to the centre in a fixed order: skew, scale, rotate, then translate and add the
// centre back. InverseXformPoint and the composition code depend on this order.
void XformPoint(const XFORMSTRUCT *xf, INT *x, INT *y, double sine, double cosine)
{
    INT px = Wrap32((long long)*x - xf->centreX);
    INT py = Wrap32((long long)*y - xf->centreY);
    // Skew is the sideways shift over one full reference height, applied before scaling. With skew
    // 50 and height 200, a point 100 above the centre moves 25.
    if (xf->skew != 0 && xf->refHeight != 0)
        px = Wrap32((long long)px + MulDivTrunc(py, xf->skew, xf->refHeight));
    if (xf->curWidth != xf->refWidth && xf->refWidth != 0)
        px = MulDivTrunc(px, xf->curWidth, xf->refWidth);
    if (xf->curHeight != xf->refHeight && xf->refHeight != 0)
        py = MulDivTrunc(py, xf->curHeight, xf->refHeight);
    RotatePoint(xf->angle, &px, &py, sine, cosine);
    *x = Wrap32((long long)px + xf->transX + xf->centreX);
    *y = Wrap32((long long)py + xf->transY + xf->centreY);
}

// Undoes the steps of XformPoint in reverse order. Pass the same sine and cosine as for the
// forward direction, since the sine is negated here. Truncation on both ways means that a round
// trip may miss the start slightly.
void InverseXformPoint(const XFORMSTRUCT *xf, INT *x, INT *y, double sine, double cosine)
{
    INT px = Wrap32((long long)*x - ((long long)xf->transX + xf->centreX));
    INT py = Wrap32((long long)*y - ((long long)xf->transY + xf->centreY));
    RotatePoint(xf->angle, &px, &py, -sine, cosine);
    // A current size of 0 cannot be inverted; MulDivTrunc then puts the coordinate on the centre.
    if (xf->curWidth != xf->refWidth && xf->refWidth != 0)
        px = MulDivTrunc(px, xf->refWidth, xf->curWidth);
    if (xf->curHeight != xf->refHeight && xf->refHeight != 0)
        py = MulDivTrunc(py, xf->refHeight, xf->curHeight);
    if (xf->skew != 0 && xf->refHeight != 0)
        px = Wrap32((long long)px + MulDivTrunc(py, -(long double)xf->skew, xf->refHeight));
    *x = Wrap32((long long)px + xf->centreX);
    *y = Wrap32((long long)py + xf->centreY);
}

// Presets the values for no rotation, which AngleSinCos leaves alone at angle 0.
static void SinCosOf(INT angle, double *sine, double *cosine)
{
    *sine = 0;
    *cosine = 1;
    AngleSinCos(angle, sine, cosine);
}

// out takes the inner transform with the inner object's placed centre
// carried through the outer transform.
static void CopyWithTranslation(XFORMSTRUCT *out, const XFORMSTRUCT *outer, const XFORMSTRUCT *inner)
{
    double sine, cosine;
    SinCosOf(outer->angle, &sine, &cosine);
    INT px = Wrap32((long long)inner->transX + inner->centreX);
    INT py = Wrap32((long long)inner->transY + inner->centreY);
    XformPoint(outer, &px, &py, sine, cosine);
    *out = *inner;
    // XformPoint will add the inner centre again, so it is taken off here. Centre 100 moved by 20
    // lies at 120; an outer shift of 30 gives 150, and the new translation is 50.
    out->transX = Wrap32((long long)px - inner->centreX);
    out->transY = Wrap32((long long)py - inner->centreY);
}

static float SizeRatio(INT numerator, INT denominator)
{
    return denominator == 0 ? 0.0f : (float)numerator / (float)denominator;
}

// Carries three corners of the inner reference box through both transforms and reads angle, width,
// height and skew back from the resulting parallelogram. This covers cases where uneven scaling or
// skew of a turned object shears it.
static void ComposeGeneral(XFORMSTRUCT *out, const XFORMSTRUCT *outer, const XFORMSTRUCT *inner)
{
    double innerSin, innerCos, outerSin, outerCos;
    SinCosOf(inner->angle, &innerSin, &innerCos);
    SinCosOf(outer->angle, &outerSin, &outerCos);
    const INT hw = inner->refWidth >> 1, hh = inner->refHeight >> 1;
    // With y pointing up, a is the lower left corner, b the lower right and c the upper left; the
    // fourth follows from these.
    INT ax = Wrap32((long long)inner->centreX - hw), ay = Wrap32((long long)inner->centreY - hh);
    INT bx = Wrap32((long long)inner->centreX + hw), by = ay;
    INT cx = ax, cy = Wrap32((long long)inner->centreY + hh);
    INT *pts[3][2] = {{&ax, &ay}, {&bx, &by}, {&cx, &cy}};
    for (auto &p : pts) {
        XformPoint(inner, p[0], p[1], innerSin, innerCos);
        XformPoint(outer, p[0], p[1], outerSin, outerCos);
    }
    CopyWithTranslation(out, outer, inner);
    out->refWidth = inner->refWidth;
    out->refHeight = inner->refHeight;
    // A level lower edge has no slope to measure, so the angles are added. An edge shrunk to a
    // point also comes here, which keeps 0/0 out of the division below.
    if (ay == by) {
        out->angle = Wrap32(((long long)inner->angle + outer->angle) % 3600);
    } else {
        const long double t = (long double)(by - (long long)ay) / (long double)(bx - (long long)ax);
        // The slope angle is cut to whole degrees and stored in tenths: 30.7 degrees gives 300. A
        // vertical edge divides to infinity, for which atanl gives a quarter turn.
        const INT a = TruncToInt(atanl(t) * 57.29578L) * 10;
        double sine, cosine;
        SinCosOf(a, &sine, &cosine);
        // The points are taken relative to a and turned until the edge ab lies flat, so that width
        // and height can be read along the axes. That is why a becomes the origin afterwards.
        bx = Wrap32((long long)bx - ax);
        by = Wrap32((long long)by - ay);
        cx = Wrap32((long long)cx - ax);
        cy = Wrap32((long long)cy - ay);
        RotatePoint(a, &bx, &by, sine, cosine);
        RotatePoint(a, &cx, &cy, sine, cosine);
        ax = ay = 0;
        // The measured slope runs opposite to the direction in which RotatePoint turns for a
        // positive angle, hence the sign.
        out->angle = -a;
    }
    out->curWidth = out->angle == 1800 ? Wrap32((long long)ax - bx) : Wrap32((long long)bx - ax);
    out->curHeight = Wrap32((long long)cy - ay);
    // Width is the divisor for the skew, so zero needs its own case. Otherwise the offset of c is
    // brought back to the unscaled width, as XformPoint skews before it scales: offset 30 with
    // widths 100 and 200 gives 15.
    if (out->curWidth == 0)
        out->skew = 1;
    else
        out->skew = TruncToInt((float)((long long)cx - ax) * (float)inner->refWidth /
                               (float)out->curWidth);
}

// Makes one transform that acts like inner followed by outer, trying the exact cases before the
// measured one. The result must not share storage with outer, which is still read after out has
// been written. The inner angle may be reduced in place.
void ComposeXform(XFORMSTRUCT *out, const XFORMSTRUCT *outer, XFORMSTRUCT *inner)
{
    // An outer transform that only moves and turns leaves the inner sizes and skew as they are.
    if (outer->curWidth == outer->refWidth && outer->curHeight == outer->refHeight &&
        outer->skew == 0) {
        CopyWithTranslation(out, outer, inner);
        out->angle = Wrap32((long long)inner->angle + outer->angle);
        return;
    }
    float r1, r2;
    // The height decides which way round both ratios are taken, so that growth and shrinking are
    // compared on a like scale.
    if (outer->curHeight > outer->refHeight) {
        r1 = SizeRatio(outer->curHeight, outer->refHeight);
        r2 = SizeRatio(outer->curWidth, outer->refWidth);
    } else {
        r1 = SizeRatio(outer->refHeight, outer->curHeight);
        r2 = SizeRatio(outer->refWidth, outer->curWidth);
    }
    // Nearly even scaling commutes with rotation, so sizes multiply and angles add. Going from 200
    // to 300 high and 100 to 150 wide gives 1.5 twice.
    if (fabsf(r2 - r1) < 0.01f && outer->skew == 0) {
        CopyWithTranslation(out, outer, inner);
        out->curWidth = MulDivTrunc(inner->curWidth, outer->curWidth, outer->refWidth);
        out->curHeight = MulDivTrunc(inner->curHeight, outer->curHeight, outer->refHeight);
        out->angle = Wrap32((long long)inner->angle + outer->angle);
        return;
    }
    inner->angle %= 3600;
    const INT a = inner->angle;
    // At quarter turns the inner box still lies along the outer axes, so uneven scaling causes no
    // shear. Negative angles stay negative after the remainder, so -900 takes the general path.
    if ((a == 0 || a == 900 || a == 1800 || a == 2700) && inner->skew == 0 && outer->skew == 0) {
        CopyWithTranslation(out, outer, inner);
        out->angle = Wrap32((long long)inner->angle + outer->angle);
        if (a == 0 || a == 1800) {
            out->curWidth = MulDivTrunc(inner->curWidth, outer->curWidth, outer->refWidth);
            out->curHeight = MulDivTrunc(inner->curHeight, outer->curHeight, outer->refHeight);
        } else {
            // On its side, the inner height lies along the outer width. An inner height of 80
            // under an outer width going from 100 to 200 becomes 160.
            out->curHeight = MulDivTrunc(inner->curHeight, outer->curWidth, outer->refWidth);
            out->curWidth = MulDivTrunc(inner->curWidth, outer->curHeight, outer->refHeight);
        }
        return;
    }
    ComposeGeneral(out, outer, inner);
}

// In place, left to right: every target pixel takes the source pixel under
// the accumulator, which advances by step (+1 on each carry of the 8-bit
// fraction).
void ShrinkRowNearest(BYTE *row, int width, int count, int step, int fraction, int bytesPerPixel)
{
    // A pixel size below 1 stands for four bytes.
    const int n = bytesPerPixel < 1 ? 4 : bytesPerPixel;
    if (count < 1 || width < 1)
        return;
    long long source = 0;
    int acc = fraction;
    for (int i = 0; i < count; i++) {
        // Reading stays at or ahead of writing when step is at least 1 and count does not exceed
        // width. Step 2 with fraction 128 takes pixels 0, 2, 5, 7 and 10.
        memmove(row + (size_t)i * n, row + (size_t)source * n, n);
        if (acc >= 256) {
            acc -= 256;
            source += step + 1;
        } else {
            source += step;
        }
        // Past the end, the last pixel is repeated instead of reading beyond the row.
        if (source > width - 1)
            source = width - 1;
        if (source < 0)
            source = 0;
        acc += fraction;
    }
}

// In place, right to left, so that the row can grow: each source pixel is
// repeated repeat times (+1 on each carry of the fraction).
void StretchRowNearest(BYTE *row, int width, int count, int repeat, int fraction,
                       int bytesPerPixel)
{
    const int n = bytesPerPixel < 1 ? 4 : bytesPerPixel;
    if (count < 1 || width < 1)
        return;
    // The buffer must hold count pixels, and repeat must be at least 1, because the counter is
    // tested for zero after being lowered. With repeat 2 and fraction 128 the pixels from the
    // right appear 2, 3, 2 and 3 times.
    int source = width - 1, target = count - 1, counter = repeat, acc = fraction;
    for (int i = 0; i < count; i++) {
        memmove(row + (size_t)target * n, row + (size_t)source * n, n);
        target--;
        if (--counter == 0) {
            acc += fraction;
            if (acc >= 256) {
                acc -= 256;
                counter = repeat + 1;
            } else {
                counter = repeat;
            }
            // Once the leftmost pixel is reached, it fills whatever targets remain.
            if (source > 0)
                source--;
        }
    }
}

// Follows the image whose mapping was set last; an image without a horizontal resolution gives
// 300.
int TextResolution = 300;

static inline bool DirectMapping(const IMAGEWINSTRUCT *img)
{
    return img->stateFlags & STATE_DRAWMODE;
}

// The zoom ratios: screen pixels in the low word, image pixels in the high.
static inline int ZoomNum(DWORD zoom)
{
    return LOWORD(zoom);
}

static inline int ZoomDen(DWORD zoom)
{
    return HIWORD(zoom);
}

// Units per pixel in 20.12 fixed point: 32,768 units over the longer side.
static INT UnitsPerPixel(const IMAGEWINSTRUCT *img)
{
    DWORD side = img->width > img->height ? img->width : img->height;
    // 1 << 27 is 32,768 times 4,096. A longer side of 1,024 pixels gives 131,072, which is 32
    // units per pixel; a side of 0 counts as 1.
    return (INT)((1u << 27) / (side ? side : 1));
}

static void SetMapping(IMAGEWINSTRUCT *img, int xNum, int xDen, int yNum, int yDen)
{
    OBJDOCSTRUCT *doc = img->objDoc;
    TextResolution = img->resolutionX ? (int)img->resolutionX : 300;
    doc->unitsPerPixel = UnitsPerPixel(img);
    doc->wholeUnitsPerPixel = doc->unitsPerPixel >> 12;
    // Each axis becomes one fraction from units to window pixels. At zoom 2:1 and 32 units per
    // pixel it is 8,192 / 131,072, so 160 units make 10 pixels.
    doc->baseXNum = Wrap32((long long)xNum << 12);
    doc->baseYNum = Wrap32((long long)yNum << 12);
    doc->baseXDen = Wrap32((long long)xDen * doc->unitsPerPixel);
    doc->baseYDen = Wrap32((long long)yDen * doc->unitsPerPixel);
    // Both branches derive the device values from the base fractions and the view origin, so these
    // must be in place first.
    if (doc->antiAliasPass)
        BeginSupersample(img);
    else
        EndSupersample(img);
}

void SetObjectViewMapping(IMAGEWINSTRUCT *img)
{
    OBJDOCSTRUCT *doc = img->objDoc;
    // During a render into the image the mapping stays as SetRenderViewMapping left it.
    if (!doc || doc->renderingIntoImage)
        return;
    doc->updateRect[0] = img->viewRect.left;
    doc->updateRect[1] = img->viewRect.top;
    doc->updateRect[2] = img->viewRect.right;
    doc->updateRect[3] = img->viewRect.bottom;
    doc->viewOriginX = img->scrollOriginX;
    doc->viewOriginY = img->scrollOriginY;
    SetMapping(img, ZoomNum(img->zoomX), ZoomDen(img->zoomX), ZoomNum(img->zoomY), ZoomDen(img->zoomY));
}

void SetRenderViewMapping(IMAGEWINSTRUCT *img)
{
    OBJDOCSTRUCT *doc = img->objDoc;
    if (!doc)
        return;
    doc->updateRect[0] = 0;
    doc->updateRect[1] = 0;
    // The update rectangle includes its last column and row.
    doc->updateRect[2] = (INT)img->width - 1;
    doc->updateRect[3] = (INT)img->height - 1;
    doc->viewOriginX = doc->viewOriginY = 0;
    SetMapping(img, 1, 1, 1, 1);
}

// A quarter of the denominator makes device coordinates four times finer. Starting from the base
// values means that repeated calls do not add up.
void BeginSupersample(IMAGEWINSTRUCT *img)
{
    OBJDOCSTRUCT *doc = img->objDoc;
    doc->antiAliasPass = 1;
    doc->curXDen = doc->baseXDen >> 2;
    doc->curYDen = doc->baseYDen >> 2;
    doc->deviceOriginX = Wrap32((long long)doc->viewOriginX * 4);
    doc->deviceOriginY = Wrap32((long long)doc->viewOriginY * 4);
}

void EndSupersample(IMAGEWINSTRUCT *img)
{
    OBJDOCSTRUCT *doc = img->objDoc;
    doc->antiAliasPass = 0;
    doc->curXDen = doc->baseXDen;
    doc->curYDen = doc->baseYDen;
    doc->deviceOriginX = doc->viewOriginX;
    doc->deviceOriginY = doc->viewOriginY;
}

void PixelsToUnits(const IMAGEWINSTRUCT *img, INT *x, INT *y)
{
    const long double u = img->objDoc->unitsPerPixel;
    *x = RoundToInt(*x * u * (1.0L / 4096));
    *y = RoundToInt(*y * u * (1.0L / 4096));
}

void UnitsToPixels(const IMAGEWINSTRUCT *img, INT *x, INT *y)
{
    const long double u = img->objDoc->unitsPerPixel;
    *x = u == 0 ? 0 : RoundToInt(*x * 4096.0L / u);
    *y = u == 0 ? 0 : RoundToInt(*y * 4096.0L / u);
}

// numerator x v / denominator, rounded; a zero denominator gives 0.
static INT Scale(long double numerator, long double v, long double denominator)
{
    return denominator == 0 ? 0 : RoundToInt(numerator * v / denominator);
}

// Sizes take only the scale, with neither origin nor row reversal; the same holds for the two
// functions below.
void UnitsToWindowSize(const IMAGEWINSTRUCT *img, INT *w, INT *h)
{
    const OBJDOCSTRUCT *doc = img->objDoc;
    *w = Scale(doc->baseXNum, *w, doc->baseXDen);
    *h = Scale(doc->baseYNum, *h, doc->baseYDen);
}

void WindowToUnitsSize(const IMAGEWINSTRUCT *img, INT *w, INT *h)
{
    const OBJDOCSTRUCT *doc = img->objDoc;
    *w = Scale(doc->baseXDen, *w, doc->baseXNum);
    *h = Scale(doc->baseYDen, *h, doc->baseYNum);
}

void UnitsToDeviceSize(const IMAGEWINSTRUCT *img, INT *w, INT *h)
{
    const OBJDOCSTRUCT *doc = img->objDoc;
    *w = Scale(doc->baseXNum, *w, doc->curXDen);
    *h = Scale(doc->baseYNum, *h, doc->curYDen);
}

// Object y points up, window y down: rows are turned against the view's
// bottom line.
void UnitsToWindow(IMAGEWINSTRUCT *img, INT *x, INT *y)
{
    const OBJDOCSTRUCT *doc = img->objDoc;
    if (!DirectMapping(img)) {
        UnitsToPixels(img, x, y);
        ImageToWindow(img, x, y);
        return;
    }
    *x = Wrap32((long long)Scale(doc->baseXNum, *x, doc->baseXDen) + doc->viewOriginX);
    *y = Wrap32((long long)Scale(doc->baseYNum, *y, doc->baseYDen) + doc->viewOriginY);
    // Rows stay counted from the bottom while rendering into the image.
    if (!doc->renderingIntoImage)
        *y = Wrap32((long long)img->viewRect.bottom - *y);
}

void WindowToUnits(IMAGEWINSTRUCT *img, INT *x, INT *y)
{
    const OBJDOCSTRUCT *doc = img->objDoc;
    if (!DirectMapping(img)) {
        WindowToImage(img, x, y);
        PixelsToUnits(img, x, y);
        return;
    }
    // Inverts the steps of UnitsToWindow in reverse: first the row reversal, then the origin, then
    // the scale.
    const long long wy = (long long)img->viewRect.bottom - *y;
    *x = Scale(doc->baseXDen, (long double)*x - doc->viewOriginX, doc->baseXNum);
    *y = Scale(doc->baseYDen, (long double)wy - doc->viewOriginY, doc->baseYNum);
}

// The device grid the rasteriser fills: four times finer while
// supersampling. Into the image, device rows count up from the bottom row
// like the image's own rows.
void UnitsToDevice(IMAGEWINSTRUCT *img, INT *x, INT *y)
{
    const OBJDOCSTRUCT *doc = img->objDoc;
    if (!DirectMapping(img)) {
        // Multiplying before the conversion to pixels keeps the quarter-pixel positions that
        // rounding would otherwise drop.
        if (doc->antiAliasPass) {
            *x = Wrap32((long long)*x * 4);
            *y = Wrap32((long long)*y * 4);
        }
        UnitsToPixels(img, x, y);
        return;
    }
    *x = Wrap32((long long)Scale(doc->baseXNum, *x, doc->curXDen) + doc->deviceOriginX);
    *y = Wrap32((long long)Scale(doc->baseYNum, *y, doc->curYDen) + doc->deviceOriginY);
    if (doc->antiAliasPass) {
        // Rows are already four times finer here, so the bottom line is multiplied to match.
        if (!doc->renderingIntoImage)
            *y = Wrap32(4LL * img->viewRect.bottom - *y);
    } else {
        *y = Wrap32((long long)img->viewRect.bottom - *y);
    }
}

// Reverses the row before asking the view for the image point, and passes on that call's result.
int WindowToImage(IMAGEWINSTRUCT *img, INT *x, INT *y)
{
    POINT canvas = {*x, Wrap32((long long)img->viewRect.bottom - *y)}, image = {0, 0};
    int inside = ViewPointToImageEx(img, &canvas, &image);
    *x = image.x;
    *y = image.y;
    return inside;
}

void ImageToWindow(IMAGEWINSTRUCT *img, INT *x, INT *y)
{
    const int xNum = ZoomNum(img->zoomX), xDen = ZoomDen(img->zoomX);
    const int yNum = ZoomNum(img->zoomY), yDen = ZoomDen(img->zoomY);
    // When either axis is enlarged, the point is scaled here: at 3:1, pixel 10 lands 30 past the
    // origin. Other zooms go through the view's own conversion, and both paths then share the row
    // reversal.
    if ((xDen < xNum || yDen < yNum) && xDen > 0 && yDen > 0) {
        const OBJDOCSTRUCT *doc = img->objDoc;
        *x = Wrap32((long long)*x * xNum / xDen + doc->viewOriginX);
        *y = Wrap32((long long)*y * yNum / yDen + doc->viewOriginY);
    } else {
        POINT image = {*x, *y}, canvas = {0, 0};
        ImagePointToView(img, &image, &canvas);
        *x = canvas.x;
        *y = canvas.y;
    }
    *y = Wrap32((long long)img->viewRect.bottom - *y);
}

void ImageCentreToObject(INT *x, INT *y, IMAGEWINSTRUCT *image)
{
    *x = (INT)(image->width >> 1);
    *y = (INT)(image->height >> 1);
    // Needs unitsPerPixel from an earlier mapping call. An image 1,024 pixels wide and no taller
    // has its centre at x 16,384.
    PixelsToUnits(image, x, y);
}
