// The soft-edge pass: the scan converter (or the pen sweep) runs row by
// row into a ring of 2w + 1 coverage rows; each output row is the mean of
// the (2w + 1) x (2w + 1) coverage about it, kept as running column sums
// so the cost per pixel does not grow with the radius.
#include "objects/polysoft.h"

#include <string.h>

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/gradfill.h"
#include "objects/objrow.h"
#include "objects/objxform.h"
#include "objects/poly.h"
#include "objects/polyedge.h"
#include "objects/renderstate.h"

// Softens the edge of a fill or a stroke by averaging its coverage before the colour is applied.
// PolySoftEdge widens the box by the radius, starts PolyRender in row mode and points
// softCoverageRow at a ring row for each call that is to be kept. PolyBoxFilterRow averages the
// ring, SoftColorRow builds the colours, ApplySoftAlpha joins the two and WriteObjectSpan sends
// the result on. The document's soft fields and the style's kinds steer PolyRender meanwhile, so
// EndSoftPass has to close every pass once it has begun.
static const char Module[] = "poly";


void PolyBoxFilterRow(BYTE *out, BYTE **ring, BYTE **order, DWORD *sums, int outputWidth,
                      int oldest, int firstRow, int n)
{
    // An output pixel needs n input columns, so 8 output pixels with n = 5 read 12 columns.
    const int M = outputWidth + n - 1;
    for (int i = 0; i < n; i++)
        order[i] = ring[(oldest + i) % n];
    // sums must be zero before the first call, which adds the whole window. Later calls find n - 1
    // rows still summed and add just the newest.
    if (firstRow) {
        for (int i = 0; i < n; i++)
            for (int c = 0; c < M; c++)
                sums[c] += order[i][c];
    } else {
        for (int c = 0; c < M; c++)
            sums[c] += order[n - 1][c];
    }
    const DWORD area = (DWORD)n * (DWORD)n;
    DWORD s = 0;
    for (int c = 0; c < n; c++)
        s += sums[c];
    // With n = 3 and two of the three columns fully covered, s is 6 * 255 = 1530, and 1530 / 9 =
    // 170.
    out[0] = (BYTE)(s / area);
    for (int c = 1; c < outputWidth; c++) {
        s = s - sums[c - 1] + sums[c + n - 1];
        out[c] = (BYTE)(s / area);
    }
    // The oldest row is taken out now, while its bytes still exist; the caller overwrites that
    // slot for the next row.
    for (int c = 0; c < M; c++)
        sums[c] -= order[0][c];
}

// The working storage of one pass; everything zeroed when made.
struct SOFTBUFFERS {
    DWORD *sums;
    // ring points at fixed rows inside ringBytes. order is filled anew by each filter call, from
    // the oldest row to the newest.
    BYTE **ring, **order;
    BYTE *ringBytes;
    BYTE *colorRow, *filtered;
};

static void FreeSoftBuffers(SOFTBUFFERS *b)
{
    MemFree(b->filtered);
    MemFree(b->colorRow);
    MemFree(b->ringBytes);
    MemFree(b->order);
    MemFree(b->ring);
    MemFree(b->sums);
    memset(b, 0, sizeof *b);
}

// The colour row of output row y over the caller's box (whole pixels).
static void SoftColorRow(int y, OBJSTYLESTRUCT *style, int which, int kind, const INT *box,
                         BYTE *row, IMAGEWINSTRUCT *image)
{
    const int n = PolyPixelBytes(image);
    const int preview = !image->objDoc->renderingIntoImage;
    // A shadow uses the shadow's colour and opacity, whatever which and kind say. The box is in
    // whole pixels, so the solid rows here are asked for with antiAlias 0.
    if (GetRenderState()->objectShadow) {
        if (style->interiorFill.kind == FILL_BITMAP)
            PolyBitmapFillRow(y, box, row, style, image);
        else
            PolySolidColorRow(box, style->shadowTransparency, &style->shadowColor, row, 0, image);
        return;
    }
    const bool alphaRamp = which && style->transparencyRamp.kind != FILL_SOLID;
    if (kind == FILL_BITMAP) {
        PolyBitmapFillRow(y, box, row, style, image);
    } else if (kind == FILL_SOLID) {
        // With a transparency ramp no solid colour is written here: it is still in the row from
        // before PolySoftEdge's loop, because ApplySoftAlpha changes nothing but the alpha.
        if (!which)
            PolySolidColorRow(box, style->edgeTransparency, &style->edgeColor, row, 0, image);
        else if (alphaRamp)
            RampScanLine(y, style, row, box, n, preview, RAMP_TRANSPARENCY);
        else
            PolySolidColorRow(box, style->flatTransparency, &style->interiorFill.keys[0].color, row,
                              0, image);
    } else if (!which) {
        // The opacity goes in before the gradient, and again for each row, because ApplySoftAlpha
        // has multiplied it in place.
        PolySolidColorRow(box, style->edgeTransparency, &style->edgeColor, row, 0, image);
        RampScanLine(y, style, row, box, n, preview, RAMP_EDGE);
    } else {
        if (alphaRamp)
            RampScanLine(y, style, row, box, n, preview, RAMP_TRANSPARENCY);
        else
            PolySolidColorRow(box, style->flatTransparency, &style->interiorFill.keys[0].color, row,
                              0, image);
        RampScanLine(y, style, row, box, n, preview, RAMP_FILL);
    }
}

// The filtered coverage multiplies the row's alpha.
static void ApplySoftAlpha(BYTE *row, const BYTE *filtered, int lo, int hi, int bytes)
{
    for (int x = lo; x <= hi; x++) {
        const int f = filtered[x - lo];
        BYTE *a = row + (size_t)x * bytes + bytes - 1;
        // 255 must leave the alpha whole, as the shift would turn 255 into 254. A value of 128 on
        // alpha 200 gives 200 * 128 >> 8 = 100.
        if (f == 0)
            *a = 0;
        else if (f != 255)
            *a = (BYTE)((*a * f) >> 8);
    }
}

struct SOFTSAVED {
    INT box[4];
    INT penKind, fillKind;
};

static int EndSoftPass(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                       int subPathFill, IMAGEWINSTRUCT *image, const SOFTSAVED *saved)
{
    OBJDOCSTRUCT *doc = image->objDoc;
    doc->softCoverageRow = nullptr;
    // The end call has to run while the kinds and softPass still describe this pass, since
    // PolyStroke returns at once when the pen's kind is FILL_NONE. They are put back afterwards.
    const int result = PolyRender(polys, style, antiAlias, box, POLY_ENDROWS, subPathFill, image);
    memcpy(box, saved->box, sizeof saved->box);
    style->edgeFill.kind = saved->penKind;
    style->interiorFill.kind = saved->fillKind;
    doc->softPass = 0;
    return result;
}

int PolySoftEdge(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                 int subPathFill, IMAGEWINSTRUCT *image, int which)
{
    OBJDOCSTRUCT *doc = image->objDoc;
    RENDERSTATESTRUCT *rs = GetRenderState();
    const int kind = which ? style->interiorFill.kind : style->edgeFill.kind;
    const int opacity = which ? style->flatTransparency : style->edgeTransparency;
    if (kind == FILL_NONE || opacity == 0)
        return 1;
    INT w = which ? style->fillSoftness : style->edgeSoftness, h = w;
    UnitsToDeviceSize(image, &w, &h);
    // Anti-aliased device units are quarter pixels, while the filter counts its radius in whole
    // pixels.
    if (antiAlias)
        w /= 4;
    if (w < 0)
        w = -w;
    doc->softWidth = w;
    doc->softAntiAlias = antiAlias;
    doc->softCoverageRow = nullptr;
    doc->softPass = 1;

    SOFTSAVED saved;
    memcpy(saved.box, box, sizeof saved.box);
    saved.penKind = style->edgeFill.kind;
    saved.fillKind = style->interiorFill.kind;
    // Coverage up to w pixels outside the box still spreads into it, so the scan gets a wider box.
    // caller keeps the original as the limit for writing.
    const INT caller[4] = {box[0], box[1], box[2], box[3]};
    box[0] -= w;
    box[1] -= w;
    box[2] += w;
    box[3] += w;
    if (which)
        style->edgeFill.kind = FILL_NONE;
    else
        style->interiorFill.kind = FILL_NONE;

    const int begun = PolyRender(polys, style, antiAlias, box, POLY_BEGINROWS, subPathFill, image);
    if (begun == 0 || begun == 2)
        return EndSoftPass(polys, style, antiAlias, box, subPathFill, image, &saved);
    INT scanBox[4];  // the box as the scan keeps it (quarter pixels while anti-aliasing)
    memcpy(scanBox, box, sizeof scanBox);
    // A pen starts above the box to fill its histories. Those rows are run off here with no
    // coverage row set, so that the ring begins at the box's first line.
    if (!which)
        while (rs->scanY < scanBox[1])
            if (!PolyRender(polys, style, antiAlias, box, POLY_NEXTROW, subPathFill, image))
                return EndSoftPass(polys, style, antiAlias, box, subPathFill, image, &saved);

    const int n = 2 * w + 1;
    const INT *outer = doc->softOuter, *inner = doc->softInner;
    const int outerWidth = outer[2] - outer[0] + 1;
    // The output is w smaller than outer on each side. An outer width of 20 with w = 3 leaves 14
    // columns, for which the filter reads 14 + 6 = 20 again.
    const int top = outer[1] + w, bottom = outer[3] - w;
    const int lo = outer[0] + w, right = outer[2] - w;
    const int hi = right < caller[2] ? right : caller[2];
    const int outputWidth = right - lo + 1;
    SOFTBUFFERS b = {};
    if (outerWidth <= 0 || outputWidth <= 0 || bottom < top)
        return EndSoftPass(polys, style, antiAlias, box, subPathFill, image, &saved);

    int failLine = 0;
    const size_t rowBytes = (size_t)outerWidth + 1;
    if (!(b.sums = (DWORD *)MemCalloc(rowBytes, sizeof(DWORD))))
        failLine = 3852;
    else if (!(b.ring = (BYTE **)MemCalloc((size_t)n, sizeof(BYTE *))))
        failLine = 3865;
    else if (!(b.order = (BYTE **)MemCalloc((size_t)n, sizeof(BYTE *))))
        failLine = 3880;
    else if (!(b.ringBytes = (BYTE *)MemCalloc((size_t)n, rowBytes)))
        failLine = 3903;
    if (failLine) {
        FreeSoftBuffers(&b);
        ReportObjOutOfMemory(Module, failLine);
        EndSoftPass(polys, style, antiAlias, box, subPathFill, image, &saved);
        return 0;
    }
    for (int i = 0; i < n; i++)
        b.ring[i] = b.ringBytes + (size_t)i * rowBytes;

    // The first 2w rows of the ring, for the outer rows top .. top + 2w - 1.
    for (int i = 0; i < 2 * w; i++) {
        // Slot i takes row outer[1] + i, and row top + w is left to the main loop. Rows outside
        // inner stay zero and do not advance the scan.
        const int row = outer[1] + i;
        if (row < inner[1] || row > inner[3])
            continue;
        doc->softCoverageRow = b.ring[i];
        // PolyRender may change the box, so it is given the scan's own values again before each
        // row.
        memcpy(box, scanBox, sizeof scanBox);
        if (!PolyRender(polys, style, antiAlias, box, POLY_NEXTROW, subPathFill, image)) {
            FreeSoftBuffers(&b);
            ReportObjOutOfMemory(Module, 3934);
            EndSoftPass(polys, style, antiAlias, box, subPathFill, image, &saved);
            return 0;
        }
    }
    const int bytes = PolyPixelBytes(image);
    const int minLeft = caller[0] < 0 ? caller[0] : 0;
    b.colorRow = (BYTE *)MemCalloc((size_t)(caller[2] - minLeft + 2), (size_t)bytes);
    if (!b.colorRow)
        failLine = 3958;
    else if (!(b.filtered = (BYTE *)MemCalloc((size_t)outputWidth, 1)))
        failLine = 3998;
    if (failLine) {
        FreeSoftBuffers(&b);
        ReportObjOutOfMemory(Module, failLine);
        EndSoftPass(polys, style, antiAlias, box, subPathFill, image, &saved);
        return 0;
    }
    const COLORSTRUCT *solid = which ? &style->interiorFill.keys[0].color : &style->edgeColor;
    PolySolidColorRow(caller, opacity, solid, b.colorRow, 0, image);

    // With w = 2 the ring has 5 slots: 0..3 are ready, slot 4 takes row top + 2 and slot 0 is the
    // oldest. From then on each row overwrites the slot that was oldest one turn before.
    int slot = 2 * w, oldest = 0;
    for (int y = top; y <= bottom; y++) {
        // The slot still holds coverage from n rows ago. It must be cleared even when the row lies
        // outside inner and nothing is drawn into it.
        memset(b.ring[slot], 0, rowBytes);
        if (y + w >= inner[1] && y + w <= inner[3]) {
            doc->softCoverageRow = b.ring[slot];
            memcpy(box, scanBox, sizeof scanBox);
            if (!PolyRender(polys, style, antiAlias, box, POLY_NEXTROW, subPathFill, image))
                break;
        }
        // The filter also runs for rows outside the caller's box, because skipping one would put
        // the column sums out of step with the ring.
        PolyBoxFilterRow(b.filtered, b.ring, b.order, b.sums, outputWidth, oldest, y == top, n);
        slot = (slot + 1) % n;
        oldest = (oldest + 1) % n;
        if (y >= caller[1] && y <= caller[3] && hi >= lo) {
            SoftColorRow(y, style, which, kind, caller, b.colorRow, image);
            ApplySoftAlpha(b.colorRow, b.filtered, lo, hi, bytes);
            WriteObjectSpan(b.colorRow, lo, hi, y, image);
        }
    }
    memcpy(box, caller, sizeof caller);
    if (ShowObjectsAsRendered && !doc->renderingIntoImage) {
        const INT shown[4] = {lo, top, hi, bottom};
        ShowPreviewRows(image, shown);
    }
    FreeSoftBuffers(&b);
    return EndSoftPass(polys, style, antiAlias, box, subPathFill, image, &saved);
}
