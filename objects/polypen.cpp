// Pen stroke scan conversion: the nib swept along the outline. Each active
// edge keeps the spans it covered on its last R scanlines (R nib rows); its
// extent on a scanline is the union of those spans, each widened by the nib
// row that reaches down to this line. Corners leave a finished copy of the
// edge alive for R lines, so the old segment's tail and the new segment's
// start overlap and leave no notch.
#include <string.h>


#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/makedot.h"
#include "objects/objrow.h"
#include "objects/poly.h"
#include "objects/polyedge.h"
#include "objects/gradfill.h"
#include "objects/renderstate.h"


// Set-up results.
enum { STROKE_SCAN = 1, STROKE_REJECTED = 2, STROKE_FAILED = 0 };

// Per thread: the lift of the path and the area the pass dirtied.
static thread_local int StrokeLift;
// The vertex box moved back down by the lift, without the nib's width; UniteStrokeDirty adds that
// margin. It is in quarter pixels when anti-aliasing.
static thread_local INT StrokeDirty[4];

// The empty span has its left end beyond its right, so the min and max in AddPenCoverage take over
// the first real span unchanged and SpanPending reports nothing until then.
static void ResetRowSpan(const INT *box)
{
    GetRenderState()->rowSpanLeft = box[2] + 1;
    GetRenderState()->rowSpanRight = -1;
}

static bool SpanPending(const INT *box)
{
    const RENDERSTATESTRUCT *rs = GetRenderState();
    return rs->rowSpanLeft <= box[2] && rs->rowSpanRight >= box[0];
}

// Names the edges that stay in the active list but are not painted: the one closing the outline
// between the last vertex and the first, and those touching a separator. A stroke that is to look
// closed has to repeat its first vertex at the end.
static bool PenEdgeSkipped(const POLYEDGESTRUCT *e, const POLYVERTEXSTRUCT *v)
{
    const int last = GetRenderState()->lastVertex;
    if ((e->from == last && e->to == 0) || (e->from == 0 && e->to == last))
        return true;
    return v[e->from].y == PolySeparator || v[e->to].y == PolySeparator;
}

// Starts a sweep: classifies the vertices, rejects a stroke outside the box, starts the first
// edges and sets the range of scanlines. The vertices must already be lifted, and penRows and
// penHalfWidth must be set.
static int StrokeSetup(int last, POLYVERTEXSTRUCT *v, int *minima, const INT *box)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    const int R = rs->penRows, H = rs->penHalfWidth;
    rs->strokeMode = 1;
    rs->nextMinimum = 0;
    rs->activeCount = 0;
    if (last == 1) {
        // Out and back along the one segment.
        v[2] = v[1];
        // The doubled end makes 2 to 0 the closing edge, which PenEdgeSkipped drops, and leaves 0
        // to 1 to be painted. The vertex array needs room for this third entry.
        last = 2;
    }
    rs->lastVertex = last;
    PolyClassifyVertices(last, v, minima);
    const INT *vb = rs->vertexBox;
    // The nib reaches H to either side but only downwards, so R is added at the bottom and not
    // taken off at the top.
    if (vb[0] - H > box[2] || vb[2] + H < box[0] || vb[1] > box[3] || vb[3] + R < box[1])
        return STROKE_REJECTED;
    StrokeDirty[0] = vb[0];
    StrokeDirty[1] = vb[1] + R / 2;
    StrokeDirty[2] = vb[2];
    StrokeDirty[3] = vb[3] + R / 2;
    // A wholly horizontal path has no edge to step. One edge marked as finished holds the full
    // width, and PolyPenEdgeExtent sweeps the nib's R rows down from it.
    if (vb[1] == vb[3]) {
        POLYEDGESTRUCT *e = PolyNewEdge();
        if (!e)
            return STROKE_FAILED;
        e->stepsLeft = EdgeFinishedCopy;
        e->left = vb[0];
        e->right = vb[2];
        rs->active[rs->activeCount++] = e;
    } else {
        PolySortMinima(v, minima, rs->minimumCount);
        // Edges start up to R lines above the box, so that their histories are filled when the
        // first visible line comes.
        if (!PolyStartEdgesAtMinimum(v, minima, box[1] - R)) {
            PolyFreeEdges();
            return STROKE_FAILED;
        }
    }
    INT *scan = rs->scanBox;
    scan[3] = min(vb[3] + R, box[3]);
    scan[0] = max(vb[0] - H, box[0]);
    scan[2] = min(vb[2] + H, box[2]);
    scan[1] = max(vb[1], box[1] - R);
    rs->scanY = scan[1];
    return STROKE_SCAN;
}

// span holds an edge's left and right ends on some line; nibRow holds how far that row of the nib
// reaches to the left and to the right.
static void Widen(INT *lo, INT *hi, const INT *span, const INT *nibRow)
{
    *lo = min(*lo, span[0] - nibRow[0]);
    *hi = max(*hi, span[1] + nibRow[1]);
}

// Sets penLeft and penRight for one scanline and records the line in the edge. It must run once
// per edge and line: a second call would push the same span twice, or age a finished edge too
// fast.
void PolyPenEdgeExtent(POLYEDGESTRUCT *e)
{
    const RENDERSTATESTRUCT *rs = GetRenderState();
    const INT *N = rs->nib;
    const int R = rs->penRows;
    const INT current[2] = {e->left, e->right};
    INT lo, hi;
    if (e->stepsLeft >= 0) {
        lo = e->left - N[0];
        hi = e->right + N[1];
        const int c = e->historyCount;
        // Until the ring is full, entry j is c - j lines old. With c = 2, history[0] gets nib row
        // 2 and history[1] gets row 1.
        if (c < R) {
            for (int j = 0; j < c; j++)
                Widen(&lo, &hi, &e->history[2 * j], &N[2 * (c - j)]);
        } else {
            // In a full ring historyIndex is the oldest slot, R lines back and out of the nib's
            // reach, so k stops at R - 1. With R = 5 and index 1, k = 2 reads slot (1 - 2 + 5) % 5
            // = 4.
            for (int k = 1; k < R; k++)
                Widen(&lo, &hi, &e->history[2 * ((e->historyIndex - k + R) % R)], &N[2 * k]);
        }
        // Stored after the union, because the current line has already been counted with nib row
        // 0.
        e->history[2 * e->historyIndex] = current[0];
        e->history[2 * e->historyIndex + 1] = current[1];
        e->historyIndex = (e->historyIndex + 1) % R;
        if (e->historyCount < R)
            e->historyCount++;
    } else {
        // A finished edge no longer moves; its spans meet a lower nib row on each line. With R = 5
        // and rowsSinceEnd = 2, its own span takes row 2, the newest entry row 3 and the next row
        // 4, while older ones are out of reach.
        const int ended = min(e->rowsSinceEnd, R - 1);
        lo = e->left - N[2 * ended];
        hi = e->right + N[2 * ended + 1];
        const int c = e->historyCount;
        for (int k = 1; k <= c && ended + k < R; k++)
            Widen(&lo, &hi, &e->history[2 * ((e->historyIndex - k + R) % R)], &N[2 * (ended + k)]);
        e->rowsSinceEnd++;
    }
    e->penLeft = lo;
    e->penRight = hi;
}

// One scanline (or sub-scanline) of the sweep.
static int StrokeScanStep(POLYVERTEXSTRUCT *v, int *minima, int y)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    // Stepping comes before new edges are added, since an edge that starts on this line must not
    // move yet.
    for (int i = 0; i < rs->activeCount; i++) {
        POLYEDGESTRUCT *e = rs->active[i];
        if (e->stepsLeft < 0)
            continue;
        PolyEdgeStep(e);
        // A very short segment may end as soon as it begins, so splitting repeats until the edge
        // has steps left or meets a vertex that is not monotone. guard limits this to lastVertex +
        // 2 rounds.
        for (int guard = rs->lastVertex + 2; e->stepsLeft == -1 && v[e->to].kind == VERTEX_MONOTONE && guard > 0; guard--)
            if (!PolySplitEdge(e, v))
                return 0;
    }
    // After a removal the index stays, because another edge may now stand in that slot. Finished
    // edges are kept until the nib's R rows have passed over them.
    for (int i = 0; i < rs->activeCount;) {
        const POLYEDGESTRUCT *e = rs->active[i];
        if (e->stepsLeft < 0 && e->rowsSinceEnd >= rs->penRows)
            PolyRemoveEdge(i);
        else
            i++;
    }
    if (!PolyAddEdgesAtY(v, minima, y))
        return 0;
    // Extents are taken once the line's edges are complete. Sorting comes last, because the
    // painting loops rely on rising penLeft values.
    for (int i = 0; i < rs->activeCount; i++)
        PolyPenEdgeExtent(rs->active[i]);
    PolySortPenEdges();
    return 1;
}

// A solid or gradient pen at full opacity can use the plain opaque writer, unless the target is an
// image; the others have to blend.
static bool PenNeedsBlend(const OBJSTYLESTRUCT *style, const IMAGEWINSTRUCT *image)
{
    return style->edgeFill.kind == FILL_BITMAP || style->edgeTransparency != 255 ||
           image->objDoc->renderingIntoImage;
}

// A solid pen needs nothing here: PolyStroke fills its row once and it serves for every line.
static void PreparePenRow(int y, const INT *rect, BYTE *row, OBJSTYLESTRUCT *style,
                          IMAGEWINSTRUCT *image)
{
    if (style->edgeFill.kind == FILL_BITMAP)
        PolyBitmapFillRow(y, rect, row, style, image);
    else if (IsGradientKind(style->edgeFill.kind))
        RampScanLine(y, style, row, rect, PolyPixelBytes(image), !image->objDoc->renderingIntoImage, 1);
}

static void UniteStrokeDirty(const INT *area, const INT *box, IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    if (image->objDoc->renderingIntoImage || !ShowObjectsAsRendered)
        return;
    const int R = rs->penRows, H = rs->penHalfWidth;
    INT grown[4] = {area[0] - H - 1, area[1] - R, area[2] + H + 1, area[3] + R};
    if (IntersectObjRect(grown, box, grown))
        PolyUnionRect(rs->dirty, grown, &rs->dirtyEmpty);
}

// Runs a whole stroke, or one step of a row-by-row stroke. In row mode the edges and scanY stay in
// the render state between calls, so begin, next row and end must come in that order.
static int PolyStrokeAliased(int last, POLYVERTEXSTRUCT *v, int *minima, INT *box, BYTE *colorRow,
                             OBJSTYLESTRUCT *style, int mode, IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    if (mode == POLY_WHOLE || mode == POLY_BEGINROWS) {
        const int set = StrokeSetup(last, v, minima, box);
        if (set != STROKE_SCAN) {
            PolyFreeEdges();
            // A rejected stroke gives 2. This is nonzero and so no failure, yet PolySoftEdge can
            // tell from it that there are no rows to fetch.
            return set;
        }
        PolySetSoftRects(image, rs->scanBox, box, 0);
        if (mode == POLY_BEGINROWS)
            return 1;
    }
    const bool soft = image->objDoc->softPass;
    const bool blend = PenNeedsBlend(style, image);
    const int n = PolyPixelBytes(image);
    int result = 1;
    if (mode == POLY_WHOLE || mode == POLY_NEXTROW) {
        // In row mode the loop runs at most once, and not at all when scanY has passed the last
        // line.
        const int end = mode == POLY_NEXTROW ? min(rs->scanY, rs->scanBox[3]) : rs->scanBox[3];
        for (; rs->scanY <= end && result; rs->scanY++) {
            const int y = rs->scanY;
            if (!StrokeScanStep(v, minima, y)) {
                PolyFreeEdges();
                return 0;
            }
            if (y < box[1])
                continue;  // only builds up the histories
            if (style->edgeSoftness == 0)
                PreparePenRow(y, box, colorRow, style, image);
            // filledTo is the last column dealt with on this line, so overlapping edges do not
            // blend a pixel twice. With filledTo = 20, an edge 15..30 paints 21..30 and an edge
            // 17..20 is passed over.
            INT filledTo = rs->activeCount ? rs->active[0]->penLeft - 1 : box[0];
            for (int i = 0; i < rs->activeCount; i++) {
                const POLYEDGESTRUCT *e = rs->active[i];
                if (e->penLeft > box[2])
                    break;
                if (PenEdgeSkipped(e, v) || e->penRight < box[0])
                    continue;
                INT lo = e->penLeft <= filledTo ? filledTo + 1 : e->penLeft;
                if (e->penRight < lo)
                    continue;
                lo = max(lo, box[0]);
                const INT hi = min(e->penRight, box[2]);
                if (soft)
                    PolySoftRowFill(image, lo, hi);
                else if (blend) {
                    if (WriteObjectSpan(colorRow, lo, hi, y, image) != 0)
                        result = 0;  // the sweep ends after this scanline
                } else
                    WriteOpaqueSpan(colorRow + (size_t)lo * n, lo, hi, y, image);
                filledTo = hi;
            }
        }
    }
    if (mode == POLY_WHOLE || mode == POLY_ENDROWS || !result) {
        PolyFreeEdges();
        if (result)
            UniteStrokeDirty(StrokeDirty, box, image);
    }
    return result;
}

// Adds the pen's coverage of one sub-scanline: every sub-sample column
// counts once, so no pixel goes above 16.
static void AddPenCoverage(const POLYVERTEXSTRUCT *v, const INT *box, int base)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    INT filledTo = box[0] - 1;
    for (int i = 0; i < rs->activeCount; i++) {
        const POLYEDGESTRUCT *e = rs->active[i];
        if (filledTo >= box[2] || e->penLeft > box[2])
            break;
        // Together with the test above, this guarantees that lo is not greater than right.
        if (PenEdgeSkipped(e, v) || e->penRight <= filledTo)
            continue;
        const INT right = min(e->penRight, box[2]);
        const INT lo = max(max(e->penLeft, box[0]), filledTo + 1);
        filledTo = right;
        PolyAddCoverage(rs->coverage, lo, right, base, 0);
        rs->rowSpanLeft = min(rs->rowSpanLeft, lo);
        rs->rowSpanRight = max(rs->rowSpanRight, right);
    }
}

static int FlushPenRow(int r, const INT *box, BYTE *colorRow, OBJSTYLESTRUCT *style,
                       IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    int rc = 0;
    if (r >= (box[1] >> 2) && r <= (box[3] >> 2)) {
        // The colour row is built in whole pixels, while the span handed over below stays in
        // quarter pixels.
        const INT pixelBox[4] = {box[0] >> 2, box[1] >> 2, box[2] >> 2, box[3] >> 2};
        PreparePenRow(r, pixelBox, colorRow, style, image);
        rc = WriteCoverageSpan(colorRow, rs->rowSpanLeft, rs->rowSpanRight, r, rs->coverage, image);
    }
    // Counts lie only under the flushed span.
    PolyClearBytes(rs->coverage, max(rs->rowSpanLeft, 0) >> 2, rs->rowSpanRight >> 2);
    ResetRowSpan(box);
    return rc;
}

static int PolyStrokeAA(int last, POLYVERTEXSTRUCT *v, int *minima, INT *box, BYTE *colorRow,
                        OBJSTYLESTRUCT *style, IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    const int set = StrokeSetup(last, v, minima, box);
    if (set != STROKE_SCAN) {
        PolyFreeEdges();
        return set == STROKE_FAILED ? 0 : 1;
    }
    ResetRowSpan(box);
    PolyClearBytes(rs->coverage, 0, box[2] >> 2);
    int result = 1;
    int y = rs->scanBox[1];
    for (; y <= rs->scanBox[3]; y++) {
        if (!StrokeScanStep(v, minima, y)) {
            PolyFreeEdges();
            return 0;
        }
        // A multiple of 4 starts a new pixel row. The finished row must be written before this
        // line's counts go into the same buffer: at y = 44, row 10 is flushed.
        if ((y & 3) == 0 && SpanPending(box) && FlushPenRow((y >> 2) - 1, box, colorRow, style, image) != 0) {
            result = 0;
            break;
        }
        if (y >= box[1])
            AddPenCoverage(v, box, 0);
    }
    if (result && SpanPending(box)) {
        const int r = (y & 3) == 0 ? (y >> 2) - 1 : y >> 2;
        if (FlushPenRow(r, box, colorRow, style, image) != 0)
            result = 0;
    }
    PolyFreeEdges();
    if (result) {
        const INT area[4] = {StrokeDirty[0] >> 2, StrokeDirty[1] >> 2, StrokeDirty[2] >> 2, StrokeDirty[3] >> 2};
        const INT pixelBox[4] = {box[0] >> 2, box[1] >> 2, box[2] >> 2, box[3] >> 2};
        UniteStrokeDirty(area, pixelBox, image);
    }
    return result;
}

// The soft pass's rows: coverage counted from the render box's left edge.
static int PolyStrokeAARows(int last, POLYVERTEXSTRUCT *v, int *minima, INT *box,
                            OBJSTYLESTRUCT *style, int mode, IMAGEWINSTRUCT *image)
{
    (void)style;
    RENDERSTATESTRUCT *rs = GetRenderState();
    if (mode == POLY_BEGINROWS) {
        const int set = StrokeSetup(last, v, minima, box);
        if (set != STROKE_SCAN) {
            PolyFreeEdges();
            return set;
        }
        PolySetSoftRects(image, rs->scanBox, box, 1);
        ResetRowSpan(box);
        return 1;
    }
    if (mode == POLY_ENDROWS) {
        PolyFreeEdges();
        return 1;
    }
    PolyClearBytes(rs->coverage, 0, (box[2] - box[0]) / 4);
    // Four sub-scanlines make one pixel row. scanY moves on even below the scan range, so that r
    // is still right when the stroke ends part-way through a row: 40..43 leaves 44, which gives
    // row 10.
    for (int k = 0; k < 4; k++, rs->scanY++) {
        if (rs->scanY > rs->scanBox[3])
            continue;
        if (!StrokeScanStep(v, minima, rs->scanY)) {
            PolyFreeEdges();
            return 0;
        }
        if (rs->scanY >= box[1])
            AddPenCoverage(v, box, box[0]);
    }
    const int r = (rs->scanY >> 2) - 1;
    // No colour row is passed: the soft pass wants the coverage alone and colours the row after
    // filtering.
    if (SpanPending(box) && r >= (box[1] >> 2))
        CoverageToAlpha(nullptr, rs->rowSpanLeft, rs->rowSpanRight, r, rs->coverage, image);
    ResetRowSpan(box);
    return 1;
}

static void LiftVertices(POLYVERTEXSTRUCT *v, int last, int lift)
{
    // A separator's y is a marker and not a position. Moving it would hide it from the tests
    // against PolySeparator.
    for (int i = 0; i <= last; i++)
        if (v[i].y != PolySeparator)
            v[i].y -= lift;
}

int PolyStroke(int last, POLYVERTEXSTRUCT *v, int *minima, INT *box, BYTE *colorRow,
               OBJSTYLESTRUCT *style, int antiAlias, int mode, IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    // The test is the same in every mode, so a stroke that was not begun also passes through its
    // row and end calls untouched.
    if (style->edgeFill.kind == FILL_NONE || style->edgeTransparency == 0)
        return 1;
    if (mode == POLY_WHOLE || mode == POLY_BEGINROWS) {
        PolySolidColorRow(box, style->edgeTransparency, &style->edgeColor, colorRow, antiAlias, image);
        int rows = 1, half = 0;
        MemFree(rs->nib);
        rs->nib = MakeDot(style, &rows, &half, image);
        if (!rs->nib)
            return 0;
        rs->penRows = rows;
        rs->penHalfWidth = half;
        StrokeLift = rows >> 1;
        LiftVertices(v, last, StrokeLift);
    }
    int result;
    if (!antiAlias)
        result = PolyStrokeAliased(last, v, minima, box, colorRow, style, mode, image);
    else if (image->objDoc->softPass)
        result = PolyStrokeAARows(last, v, minima, box, style, mode, image);
    else
        result = PolyStrokeAA(last, v, minima, box, colorRow, style, image);
    if (mode == POLY_WHOLE || mode == POLY_ENDROWS) {
        MemFree(rs->nib);
        rs->nib = nullptr;
        // A whole stroke hands the vertices back as they came. Row calls need them lifted from one
        // call to the next, so the lift is made once, at the start.
        if (mode == POLY_WHOLE)
            LiftVertices(v, last, -StrokeLift);
    }
    return result;
}
