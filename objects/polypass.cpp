// The fill, pen and shadow passes of one object: which passes run and in
// which order, the pass's own values put into the style's fill fields for
// the time of the pass (and always put back), and the solid and bitmap
// colour rows the scan converter asks for.
#include <string.h>

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/objxform.h"
#include "objects/poly.h"
#include "objects/polyedge.h"
#include "objects/bitmapfill.h"
#include "objects/gradfill.h"
#include "objects/polysoft.h"
#include "objects/renderstate.h"
#include "raster/cmyk.h"
#include "raster/raster.h"


// Draws one object as an ordered series of scan-converter passes: an optional shadow, then fill
// and pen. PolyRenderObject decides on the shadow and hands the rest to PolyRenderFillAndPen,
// which calls PolyFillObject and PolyPenObject. A pass prepares its bitmap or gradient, borrows
// style fields, runs PolyRender or PolySoftEdge and puts the fields and the box back, because all
// passes share them. The row builders fill colour rows indexed from pixel column 0, with alpha in
// the last byte of each pixel. A pass that returns 0 stops the ones after it.
void PolyFillRow32(DWORD value, BYTE *row, int last)
{
    for (int i = 0; i <= last; i++)
        memcpy(row + (size_t)i * 4, &value, 4);
}

void PolySolidColorRow(const INT *box, int opacity, const COLORSTRUCT *color, BYTE *row,
                       int antiAlias, IMAGEWINSTRUCT *image)
{
    // The box is inclusive, so n is the last pixel column to write. With anti-aliasing it is in
    // quarter pixels: box[2] = 43 gives column 10.
    const int n = antiAlias ? box[2] >> 2 : box[2];
    const BYTE *c = (const BYTE *)color;
    if (image->bytesPerPixel < 5) {
        const DWORD pixel = c[0] | (DWORD)c[1] << 8 | (DWORD)c[2] << 16 | (DWORD)(BYTE)opacity << 24;
        PolyFillRow32(pixel, row, n);
        return;
    }
    // A deep image that is not itself the target still gets 4-byte pixels, so the colour bytes
    // from offset 8 are converted to RGB first. The conversion works on a copy and leaves the
    // style's colour alone.
    if (!image->objDoc->renderingIntoImage) {
        BYTE cmyk[5] = {c[8], c[9], c[10], c[11], c[12]};
        ConvertCMYKRow(GetActiveCMYKCal(), cmyk, 1, 5, CMYK_TO_RGB);
        const DWORD pixel = cmyk[0] | (DWORD)cmyk[1] << 8 | (DWORD)cmyk[2] << 16 | (DWORD)(BYTE)opacity << 24;
        PolyFillRow32(pixel, row, n);
        return;
    }
    // Rendering into a deep image keeps its layout: bpp - 1 colour bytes from offset 8, then the
    // opacity. At 5 bytes that is four colour bytes and the alpha.
    const int bpp = (int)image->bytesPerPixel;
    for (int i = 0; i <= n; i++) {
        BYTE *p = row + (size_t)i * bpp;
        memcpy(p, c + 8, (size_t)bpp - 1);
        p[bpp - 1] = (BYTE)opacity;
    }
}

// Rows outside the prepared bitmap are transparent.
void PolyBitmapFillRow(int y, const INT *rect, BYTE *row, OBJSTYLESTRUCT *style,
                       IMAGEWINSTRUCT *image)
{
    const OBJDOCSTRUCT *doc = image->objDoc;
    const int p = PolyPixelBytes(image);
    const INT *br = doc->bitmapFillRect;
    if (!doc->bitmapFillSource || y < br[1] || y > br[3]) {
        // A negative rect[2] counts as 0, so that the size cannot wrap round to a huge value.
        memset(row, 0, ((size_t)(rect[2] < 0 ? 0 : rect[2]) + 1) * p);
        return;
    }
    // Prepared rows follow each other without gaps and br is inclusive on both sides. Source pixel
    // 0 belongs to column br[0], so the copies leave the columns to its left untouched.
    BYTE *source = doc->bitmapFillSource + (size_t)(y - br[1]) * (br[2] - br[0] + 1) * p;
    BYTE *target = row + (size_t)br[0] * p;
    // Clipped on the right to rect: a bitmap over columns 10..50 with rect[2] = 29 gives 20
    // pixels.
    const int count = (br[2] < rect[2] ? br[2] : rect[2]) - br[0] + 1;
    if (count <= 0)
        return;
    const bool ownAlpha = style->interiorFill.bitmapBits != 0;
    const bool ramp = style->transparencyRamp.kind != FILL_SOLID;
    // A shadow needs just the bitmap's alpha. The colour bytes are overwritten in the prepared
    // rows themselves, which no longer hold the picture afterwards.
    if (GetRenderState()->objectShadow) {
        const BYTE *c = (const BYTE *)&style->shadowColor;
        for (int i = 0; i < count; i++)
            memcpy(source + (size_t)i * p, p == 4 ? c : c + 8, (size_t)p - 1);
    }
    if (!ramp && style->flatTransparency == 255) {
        memcpy(target, source, (size_t)count * p);
        return;
    }
    // The bitmap has no alpha of its own, so the last byte is replaced by the ramp or the flat
    // opacity. The copy has to come first, or it would overwrite that alpha.
    if (!ownAlpha) {
        memcpy(target, source, (size_t)count * p);
        if (ramp)
            RampScanLine(y, style, row, rect, p, !doc->renderingIntoImage, 2);
        else
            for (int i = 0; i < count; i++)
                target[(size_t)i * p + p - 1] = (BYTE)style->flatTransparency;
        return;
    }
    // Here the ramp comes first: its alpha is read out of the row before the pixel is copied over
    // it, and the two are multiplied. Alpha 128 under ramp alpha 128 gives 128 * 128 >> 8 = 64.
    if (ramp) {
        RampScanLine(y, style, row, rect, p, !doc->renderingIntoImage, 2);
        for (int i = 0; i < count; i++) {
            BYTE *t = target + (size_t)i * p;
            const BYTE *s = source + (size_t)i * p;
            const int rampAlpha = t[p - 1];
            memcpy(t, s, (size_t)p - 1);
            t[p - 1] = (BYTE)((s[p - 1] * rampAlpha) >> 8);
        }
        return;
    }
    memcpy(target, source, (size_t)count * p);
    for (int i = 0; i < count; i++) {
        BYTE *a = target + (size_t)i * p + p - 1;
        *a = (BYTE)((*a * style->flatTransparency) >> 8);
    }
}

// The render calls may change the box they are given, so a pass saves it and puts it back before
// the next pass runs.
static void RestoreBox(INT *box, const INT *saved)
{
    memcpy(box, saved, 4 * sizeof(INT));
}

// Fills the interior with the pen switched off. A shadow pass skips the preparation just as
// prepared does, because RenderObjectShadow has already made what it needs. Returns 1 when there
// is nothing to fill, so that the caller goes on to the pen.
int PolyFillObject(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                   int subPathUnion, IMAGEWINSTRUCT *image, OBJSTRUCT *object, int prepared,
                   const XFORMSTRUCT *transform)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    const int kind = style->interiorFill.kind;
    if (kind == FILL_NONE)
        return 1;
    const INT softness = style->fillSoftness;
    bool madeBitmap = false;
    if (!prepared && !rs->objectShadow) {
        int ok = 1;
        if (IsGradientKind(kind)) {
            ok = PrepareRampFill(object, 0, transform, object ? object->dataBox : nullptr, image);
        } else if (kind == FILL_BITMAP) {
            ok = PrepareBitmapFill(object, transform, image, 0, 0, 1, 0) && rs->renderError == 0;
            madeBitmap = ok;
            // A bitmap with its own alpha is drawn by PolyRender and not by the soft pass. The
            // saved softness goes back on both ways out below.
            if (style->interiorFill.bitmapBits)
                style->fillSoftness = 0;
        }
        // The ramp is prepared for solid, gradient and bitmap fills alike. If it fails after the
        // bitmap was made, the branch below has to release the bitmap rows as well.
        if (ok && style->transparencyRamp.kind != FILL_SOLID)
            ok = PrepareRampFill(object, 2, transform, object ? object->dataBox : nullptr, image);
        if (!ok) {
            style->fillSoftness = softness;
            if (madeBitmap && !image->objDoc->renderingIntoImage)
                ReleaseBitmapFillRows(image);
            return 0;
        }
    }
    INT saved[4];
    memcpy(saved, box, sizeof saved);
    int result;
    if (style->fillSoftness != 0) {
        result = PolySoftEdge(polys, style, antiAlias, box, subPathUnion, image, 1);
    } else {
        // PolyRender draws whatever kinds are set, so the pen's kind is blanked for the call.
        // PolySoftEdge blanks the other kind itself.
        const INT pen = style->edgeFill.kind;
        style->edgeFill.kind = FILL_NONE;
        result = PolyRender(polys, style, antiAlias, box, POLY_WHOLE, subPathUnion, image);
        style->edgeFill.kind = pen;
    }
    RestoreBox(box, saved);
    style->fillSoftness = softness;
    if (madeBitmap && !image->objDoc->renderingIntoImage)
        ReleaseBitmapFillRows(image);
    return result;
}

int PolyPenObject(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                  int subPathUnion, IMAGEWINSTRUCT *image, OBJSTRUCT *object, int prepared,
                  const XFORMSTRUCT *transform)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    const int kind = style->edgeFill.kind;
    if (kind == FILL_NONE || rs->objectShadow)
        return 1;
    bool madeBitmap = false;
    if (!prepared) {
        int ok = 1;
        if (kind == FILL_BITMAP) {
            ok = PrepareBitmapFill(object, transform, image, 0, 0, 1, 1) && rs->renderError == 0;
            madeBitmap = ok;
        } else if (IsGradientKind(kind)) {
            ok = PrepareRampFill(object, 1, transform, object ? object->dataBox : nullptr, image);
        }
        if (!ok)
            return 0;
    }
    // Borrowing starts after the last early return, so a failed preparation has nothing to put
    // back. PolyBitmapFillRow reads flatTransparency, which must therefore hold the edge's opacity
    // while the pen is drawn.
    const INT flat = style->flatTransparency, softness = style->fillSoftness;
    const DWORD bits = style->interiorFill.bitmapBits;
    style->flatTransparency = style->edgeTransparency;
    style->fillSoftness = style->edgeSoftness;
    // With bitmapBits at 0, PolyBitmapFillRow treats the pen's bitmap as one without its own
    // alpha.
    style->interiorFill.bitmapBits = 0;
    INT saved[4];
    memcpy(saved, box, sizeof saved);
    int result;
    if (style->edgeSoftness != 0) {
        result = PolySoftEdge(polys, style, antiAlias, box, subPathUnion, image, 0);
    } else {
        const INT fill = style->interiorFill.kind;
        style->interiorFill.kind = FILL_NONE;
        result = PolyRender(polys, style, antiAlias, box, POLY_WHOLE, subPathUnion, image);
        style->interiorFill.kind = fill;
    }
    RestoreBox(box, saved);
    style->flatTransparency = flat;
    style->fillSoftness = softness;
    style->interiorFill.bitmapBits = bits;
    if (madeBitmap && !image->objDoc->renderingIntoImage)
        ReleaseBitmapFillRows(image);
    return result;
}

int PolyRenderFillAndPen(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                         int subPathUnion, IMAGEWINSTRUCT *image, OBJSTRUCT *object, int prepared,
                         const XFORMSTRUCT *transform)
{
    const bool pen = style->edgeFill.kind != FILL_NONE && !GetRenderState()->objectShadow;
    const bool fill = style->interiorFill.kind != FILL_NONE;
    int result = 1;
    // The later pass covers the earlier one, so edgeOverFill decides which of them ends up on top.
    if (style->edgeOverFill) {
        if (fill)
            result = PolyFillObject(polys, style, antiAlias, box, subPathUnion, image, object, prepared, transform);
        if (result && pen)
            result = PolyPenObject(polys, style, antiAlias, box, subPathUnion, image, object, prepared, transform);
    } else {
        if (pen)
            result = PolyPenObject(polys, style, antiAlias, box, subPathUnion, image, object, prepared, transform);
        if (result && fill)
            result = PolyFillObject(polys, style, antiAlias, box, subPathUnion, image, object, prepared, transform);
    }
    return result;
}

// The style fields a shadow pass borrows, saved and put back on every way out.
struct ShadowSaved {
    INT penKind, flat, softness, fillKind, rampKind;
    // The first key's colour is the one colour a shadow overwrites, so the other keys need no
    // copy.
    COLORSTRUCT solid;
};

static void SaveForShadow(const OBJSTYLESTRUCT *s, ShadowSaved *k)
{
    k->penKind = s->edgeFill.kind;
    k->flat = s->flatTransparency;
    k->softness = s->fillSoftness;
    k->fillKind = s->interiorFill.kind;
    k->rampKind = s->transparencyRamp.kind;
    k->solid = s->interiorFill.keys[0].color;
}

static void RestoreAfterShadow(OBJSTYLESTRUCT *s, const ShadowSaved *k)
{
    s->edgeFill.kind = k->penKind;
    s->flatTransparency = k->flat;
    s->fillSoftness = k->softness;
    s->interiorFill.kind = k->fillKind;
    s->transparencyRamp.kind = k->rampKind;
    s->interiorFill.keys[0].color = k->solid;
}

// Every shadow has the outline of the filled shape in the shadow's colour,
// opacity and softness; a bitmap with its own alpha casts the bitmap's shape.
static int RenderObjectShadow(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                              int subPathUnion, IMAGEWINSTRUCT *image, OBJSTRUCT *object,
                              int prepared, const XFORMSTRUCT *transform, const INT *savedBox)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    OBJDOCSTRUCT *doc = image->objDoc;
    ShadowSaved k;
    SaveForShadow(style, &k);
    style->edgeFill.kind = FILL_NONE;
    style->fillSoftness = style->shadowSoftness;
    style->flatTransparency = style->shadowTransparency;
    style->transparencyRamp.kind = FILL_SOLID;
    const bool bitmapAlpha = k.fillKind == FILL_BITMAP && style->interiorFill.bitmapBits != 0;
    bool madeBitmap = false;
    // Gradients and bitmaps without alpha also become one solid colour here, so they need no
    // preparation for the shadow.
    if (!bitmapAlpha) {
        style->interiorFill.kind = FILL_SOLID;
        style->interiorFill.keys[0].color = style->shadowColor;
    } else if (!prepared) {
        // The bitmap is prepared at the shadow's place. The offset is turned by the shadow's
        // angle, scaled to device units, flipped unless rendering into an image, and brought from
        // quarter to whole pixels when anti-aliasing: 12 becomes 3.
        INT dx = 0, dy = 0;
        RotateVector(style->shadowAngle, style->shadowOffset, &dx, &dy);
        UnitsToDeviceSize(image, &dx, &dy);
        if (!doc->renderingIntoImage)
            dy = -dy;
        if (antiAlias) {
            dx >>= 2;
            dy >>= 2;
        }
        if (!PrepareBitmapFill(object, transform, image, dx, dy, 0, 0) || rs->renderError) {
            RestoreAfterShadow(style, &k);
            return 0;
        }
        madeBitmap = true;
        style->fillSoftness = 0;
    } else {
        style->fillSoftness = 0;
    }
    // While set, this flag makes the fill skip its preparation, holds back the pen and gives
    // bitmap rows the shadow's colour. It has to be cleared before the object's own passes run.
    rs->objectShadow = 1;
    const int result = PolyRenderFillAndPen(polys, style, antiAlias, box, subPathUnion, image, object,
                                            prepared, transform);
    rs->objectShadow = 0;
    RestoreBox(box, savedBox);
    if (madeBitmap && !doc->renderingIntoImage)
        ReleaseBitmapFillRows(image);
    RestoreAfterShadow(style, &k);
    return result;
}

int PolyRenderObject(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                     int subPathUnion, IMAGEWINSTRUCT *image, OBJSTRUCT *object, int prepared,
                     const XFORMSTRUCT *transform)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    OBJDOCSTRUCT *doc = image->objDoc;
    if (doc->outlineView)
        return 1;
    INT saved[4];
    memcpy(saved, box, sizeof saved);
    const bool openPath = object && object->type == OBJ_OPENPATH;
    const bool castOnBackground = style->shadowCast != 0;
    int result = 1;
    // A shadow with shadowCast set is drawn in the shadow round, any other in the normal round
    // just before its object, so no shadow is drawn in both. Objects without an interior and open
    // paths cast none.
    if (style->shadowOn && style->interiorFill.kind != FILL_NONE && !openPath &&
        castOnBackground == (rs->shadowPass != 0))
        result = RenderObjectShadow(polys, style, antiAlias, box, subPathUnion, image, object,
                                    prepared, transform, saved);
    // The shadow round ends here; the object itself is left to the normal round.
    if (rs->shadowPass)
        return result;
    if (result)
        result = PolyRenderFillAndPen(polys, style, antiAlias, box, subPathUnion, image, object,
                                      prepared, transform);
    RestoreBox(box, saved);
    return result;
}
