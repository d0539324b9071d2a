// Polygon scan conversion: the outline polygons of one object turned into
// horizontal spans, even-odd over all rings or as the union of separately
// filled rings, aliased (whole pixels) or four-by-four supersampled (quarter
// pixels, four sub-scanlines a pixel row), over the whole object at once or
// one pixel row at a time for the soft-edge pass. The working state is the
// calling thread's render state, so several threads render at once.
// The intrinsics' headers come before the layer's min and max macros.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "objects/poly.h"

#include <string.h>

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/objrow.h"
#include "objects/objxform.h"
#include "objects/polyedge.h"
#include "objects/gradfill.h"
#include "objects/renderstate.h"

static const char Module[] = "poly";

int ShowObjectsAsRendered = 1;
int PolyFastSpans = 1;

// Pixel size of colour rows: 4 for the preview and images of fewer than
// five bytes a pixel, the image's own when a deeper one is rendered into.
int PolyPixelBytes(const IMAGEWINSTRUCT *image)
{
    return image->objDoc->renderingIntoImage && image->bytesPerPixel > 4 ? (int)image->bytesPerPixel : 4;
}

static bool FillNeedsBlend(const OBJSTYLESTRUCT *style, const IMAGEWINSTRUCT *image)
{
    return style->interiorFill.kind == FILL_BITMAP || style->flatTransparency != 255 ||
           style->transparencyRamp.kind != FILL_SOLID || image->objDoc->renderingIntoImage;
}

// With the fast paths on, each thread keeps its scan buffers between passes
// (grown as needed, freed when the thread ends) and zeroes the part a pass
// uses, as the plain form's fresh zeroed buffers would be.
struct KeptBuffer {
    void *bytes = nullptr;
    size_t size = 0;
    ~KeptBuffer() { MemFree(bytes); }
};
enum { KEPT_COLOR, KEPT_ACTIVE, KEPT_VERTICES, KEPT_MINIMA, KEPT_COVERAGE, KEPT_RUNS, KEPT_COUNT };
static thread_local KeptBuffer KeptScan[KEPT_COUNT];

static void *ScanBuffer(int which, size_t count, size_t size, bool zero = true)
{
    if (!PolyFastSpans)
        return MemCalloc(count, size);
    const size_t bytes = count && size ? count * size : 1;
    KeptBuffer &kept = KeptScan[which];
    if (kept.size < bytes) {
        void *grown = MemAlloc(bytes);
        if (!grown)
            return nullptr;
        MemFree(kept.bytes);
        kept.bytes = grown;
        kept.size = bytes;
    }
    if (zero)
        memset(kept.bytes, 0, bytes);
    return kept.bytes;
}

// The scanline step of the fill loops: finished edges leave, the others
// step (running on over monotone vertices), new edges join at minima, and
// the list is put in span order.
static int FillScanStep(POLYVERTEXSTRUCT *v, int *minima, int y)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    for (int i = 0; i < rs->activeCount;) {
        POLYEDGESTRUCT *e = rs->active[i];
        if (e->stepsLeft < 0) {
            PolyRemoveEdge(i);
            continue;
        }
        PolyEdgeStep(e);
        for (int guard = rs->lastVertex + 2; e->stepsLeft < 0 && v[e->to].kind == VERTEX_MONOTONE && guard > 0; guard--)
            PolyEdgeContinue(e, v);
        i++;
    }
    if (!PolyAddEdgesAtY(v, minima, y))
        return 0;
    if (rs->subPathFill)
        PolySortActiveBySubpath(v);
    else
        PolySortActiveByX();
    return 1;
}

static bool BoxOutside(const INT *vb, const INT *box)
{
    return vb[0] > box[2] || vb[2] < box[0] || vb[1] > box[3] || vb[3] < box[1];
}

static void ClipToBox(INT *r, const INT *box)
{
    r[0] = max(r[0], box[0]);
    r[1] = max(r[1], box[1]);
    r[2] = min(r[2], box[2]);
    r[3] = min(r[3], box[3]);
}

static void AddDirty(const INT *r)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    PolyUnionRect(rs->dirty, r, &rs->dirtyEmpty);
}

// The colour row of one scanline (aliased) or pixel row (anti-aliased) for
// kinds whose colour changes across the object. Answers 0 when a gradient
// row could not be made.
static int PrepareFillRow(int y, const INT *rect, BYTE *row, OBJSTYLESTRUCT *style,
                          IMAGEWINSTRUCT *image)
{
    const int kind = style->interiorFill.kind;
    const int n = PolyPixelBytes(image);
    const int preview = !image->objDoc->renderingIntoImage;
    int ok = 1;
    if (kind == FILL_BITMAP) {
        PolyBitmapFillRow(y, rect, row, style, image);
        return 1;
    }
    if (IsGradientKind(kind))
        ok = RampScanLine(y, style, row, rect, n, preview, 0);
    if (!ok)
        return 0;
    if (style->transparencyRamp.kind != FILL_SOLID)
        RampScanLine(y, style, row, rect, n, preview, 2);
    return 1;
}

static int EvenOddAliasedSpans(BYTE *colorRow, const INT *box, OBJSTYLESTRUCT *style, int y,
                               IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    const bool soft = image->objDoc->softPass;
    const bool blend = FillNeedsBlend(style, image);
    const int n = PolyPixelBytes(image);
    INT filledTo = rs->activeCount ? rs->active[0]->left - 1 : box[0];
    int ok = 1;  // a failed write ends the scan after this scanline
    for (int i = 0; i + 1 < rs->activeCount; i += 2) {
        const POLYEDGESTRUCT *a = rs->active[i], *b = rs->active[i + 1];
        if (a->left > box[2])
            break;
        if (a->right < box[0] && b->right < box[0])
            continue;
        INT lo = a->left <= filledTo ? filledTo + 1 : a->left;
        INT hi = max(max(a->right, b->right), b->left);
        if (hi < lo)
            continue;
        lo = max(lo, box[0]);
        hi = min(hi, box[2]);
        if (hi >= lo) {
            if (soft) {
                PolySoftRowFill(image, lo, hi);
            } else if (blend) {
                if (WriteObjectSpan(colorRow, lo, hi, y, image) != 0)
                    ok = 0;
            } else {
                WriteOpaqueSpan(colorRow + (size_t)lo * n, lo, hi, y, image);
            }
        }
        filledTo = hi;
    }
    return ok;
}

static int UnionAliasedSpans(BYTE *colorRow, const INT *box, OBJSTYLESTRUCT *style, int y,
                             IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    const bool soft = image->objDoc->softPass;
    const INT *scan = rs->scanBox;
    if (!soft) {
        PolyClearBytes(rs->coverage, 0, scan[2]);
        if (style->interiorFill.kind != FILL_BITMAP && style->transparencyRamp.kind == FILL_SOLID)
            for (int x = 0; x <= scan[2]; x++)
                colorRow[(size_t)x * 4 + 3] = (BYTE)style->flatTransparency;
    }
    for (int i = 0; i + 1 < rs->activeCount; i += 2) {
        const POLYEDGESTRUCT *a = rs->active[i], *b = rs->active[i + 1];
        const INT lo = max(min(a->left, b->left), box[0]);
        const INT hi = min(max(a->right, b->right), box[2]);
        if (hi < lo)
            continue;
        if (soft)
            PolySoftRowFill(image, lo, hi);
        else
            memset(rs->coverage + lo, 16, (size_t)(hi - lo + 1));
    }
    if (soft)
        return 1;
    return WriteMaskedSpan(colorRow, scan[0], scan[2], y, rs->coverage, image) == 0;
}

int PolyFillAliased(POLYVERTEXSTRUCT *v, int *minima, BYTE *colorRow, INT *box,
                    OBJSTYLESTRUCT *style, int mode, IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    OBJDOCSTRUCT *doc = image->objDoc;
    INT *scan = rs->scanBox;
    if (mode == POLY_WHOLE || mode == POLY_BEGINROWS) {
        if (rs->lastVertex < 2)
            return 2;
        PolyClassifyVertices(rs->lastVertex, v, minima);
        rs->nextMinimum = 0;
        rs->activeCount = 0;
        if (BoxOutside(rs->vertexBox, box))
            return 2;
        memcpy(scan, rs->vertexBox, sizeof rs->vertexBox);
        if (scan[1] == scan[3]) {
            ClipToBox(scan, box);
            if (mode == POLY_WHOLE && scan[2] >= scan[0]) {
                WriteOpaqueSpan(colorRow + (size_t)scan[0] * PolyPixelBytes(image), scan[0], scan[2],
                                scan[1], image);
                if (!doc->renderingIntoImage && ShowObjectsAsRendered)
                    AddDirty(scan);
            }
            PolySetSoftRects(image, scan, box, 0);
            return 2;
        }
        PolySortMinima(v, minima, rs->minimumCount);
        if (!PolyStartEdgesAtMinimum(v, minima, box[1])) {
            PolyFreeEdges();
            return 0;
        }
        PolySetSoftRects(image, rs->vertexBox, box, 0);
        ClipToBox(scan, box);
        rs->scanY = scan[1];
        if (mode == POLY_BEGINROWS)
            return 1;
    }
    int result = 1;
    if (mode == POLY_WHOLE || mode == POLY_NEXTROW) {
        const int end = mode == POLY_NEXTROW ? min(rs->scanY, scan[3]) : scan[3];
        for (; rs->scanY <= end; rs->scanY++) {
            const int y = rs->scanY;
            if (!FillScanStep(v, minima, y)) {
                PolyFreeEdges();
                return 0;
            }
            if (style->fillSoftness == 0 && (style->interiorFill.kind != FILL_SOLID ||
                                             style->transparencyRamp.kind != FILL_SOLID))
                PrepareFillRow(y, box, colorRow, style, image);
            const int ok = rs->subPathFill ? UnionAliasedSpans(colorRow, box, style, y, image)
                                           : EvenOddAliasedSpans(colorRow, box, style, y, image);
            if (!ok) {
                rs->scanY++;
                result = 0;
                break;
            }
        }
    }
    if (mode == POLY_WHOLE || mode == POLY_ENDROWS || result == 0) {
        PolyFreeEdges();
        if (result && !doc->renderingIntoImage && ShowObjectsAsRendered)
            AddDirty(scan);
    }
    return result;
}

// Flushes the pending pixel row r: its colour row, then the coverage turned
// into alpha. A gradient row that cannot be made shows opaque mid grey.
static int FlushAARow(int r, BYTE *colorRow, const INT *pixelBox, OBJSTYLESTRUCT *style,
                      IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    if (style->interiorFill.kind != FILL_SOLID || style->transparencyRamp.kind != FILL_SOLID) {
        if (!PrepareFillRow(r, pixelBox, colorRow, style, image)) {
            PolyFillRow32(0xFF777777, colorRow, pixelBox[2]);
            if (style->transparencyRamp.kind != FILL_SOLID)
                RampScanLine(r, style, colorRow, pixelBox, PolyPixelBytes(image),
                             !image->objDoc->renderingIntoImage, 2);
        }
    }
    return WriteCoverageSpan(colorRow, rs->rowSpanLeft, rs->rowSpanRight, r, rs->coverage, image);
}

static INT FirstLeft(const INT *box)
{
    const RENDERSTATESTRUCT *rs = GetRenderState();
    return max(rs->activeCount ? rs->active[0]->left : box[0], box[0]);
}

// The whole-object even-odd fill with the fast paths on counts each span's
// wholly covered pixels as differences: 4 added in runs where they start
// and taken off where they end, summed into the coverage once a pixel row
// (ResolveRuns). The sums wrap as the plain byte counts do, so they come
// out the same.
static void AddCoverageRun(BYTE *coverage, BYTE *runs, int lo, int hi)
{
    if (hi < lo || hi < 0)
        return;
    if (lo < 0)
        lo = 0;
    const int first = lo >> 2, last = hi >> 2;
    if (first == last) {
        coverage[first] = (BYTE)(coverage[first] + hi - lo + 1);
        return;
    }
    coverage[first] = (BYTE)(coverage[first] + 4 - (lo & 3));
    coverage[last] = (BYTE)(coverage[last] + (hi & 3) + 1);
    if (last > first + 1) {
        runs[first + 1] = (BYTE)(runs[first + 1] + 4);
        runs[last] = (BYTE)(runs[last] - 4);
    }
}

// Adds the running sums of runs[from..to] into the coverage and zeroes
// them; every difference of the row lies in that range.
static void ResolveRuns(BYTE *coverage, BYTE *runs, int from, int to)
{
    int p = from;
    BYTE sum = 0;
#if defined(__SSE2__)
    __m128i carry = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    for (; p + 16 <= to + 1; p += 16) {
        __m128i x = _mm_loadu_si128((const __m128i *)(runs + p));
        const bool none = _mm_movemask_epi8(_mm_cmpeq_epi8(x, zero)) == 0xFFFF;
        if (none && _mm_movemask_epi8(_mm_cmpeq_epi8(carry, zero)) == 0xFFFF)
            continue;
        if (!none) {
            _mm_storeu_si128((__m128i *)(runs + p), zero);
            x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
        }
        x = _mm_add_epi8(x, carry);
        __m128i *c = (__m128i *)(coverage + p);
        _mm_storeu_si128(c, _mm_add_epi8(_mm_loadu_si128(c), x));
        const __m128i high = _mm_unpackhi_epi16(_mm_unpackhi_epi8(x, x), _mm_unpackhi_epi8(x, x));
        carry = _mm_shuffle_epi32(high, 0xFF);
    }
    sum = (BYTE)_mm_cvtsi128_si32(carry);
#endif
    for (; p <= to; p++) {
        sum = (BYTE)(sum + runs[p]);
        runs[p] = 0;
        coverage[p] = (BYTE)(coverage[p] + sum);
    }
}

// Adds one sub-scanline's coverage; base is the column that coverage byte
// 0 stands for (0 for the whole-object fill, the box's left edge in rows).
// With runs the even-odd spans' whole pixels go there as differences.
static void AddSubScanCoverage(const INT *box, int base, BYTE *runs = nullptr)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    if (rs->subPathFill) {
        rs->rowSpanLeft = min(rs->rowSpanLeft, rs->scanBox[0]);
        rs->rowSpanRight = max(rs->rowSpanRight, rs->scanBox[2]);
        for (int i = 0; i + 1 < rs->activeCount; i += 2) {
            const POLYEDGESTRUCT *a = rs->active[i], *b = rs->active[i + 1];
            const INT lo = max(min(a->left, b->left), box[0]);
            const INT hi = min(max(a->right, b->right), box[2]);
            PolyAddCoverage(rs->coverage, lo, hi, base, 1);
        }
        return;
    }
    const INT pairLeft = FirstLeft(box);
    INT filledTo = box[0] - 1;
    for (int i = 0; i + 1 < rs->activeCount; i += 2) {
        const POLYEDGESTRUCT *a = rs->active[i], *b = rs->active[i + 1];
        if (filledTo >= box[2] || a->left > box[2])
            break;
        INT hi = max(a->right, b->right);
        if (hi > filledTo) {
            hi = min(hi, box[2]);
            const INT lo = max(a->left, box[0]);
            filledTo = hi;
            if (runs)
                AddCoverageRun(rs->coverage, runs, lo - base, hi - base);
            else
                PolyAddCoverage(rs->coverage, lo, hi, base, 0);
        }
    }
    rs->rowSpanRight = max(rs->rowSpanRight, filledTo);
    rs->rowSpanLeft = min(rs->rowSpanLeft, pairLeft);
}

static bool SpanPending(const INT *box)
{
    const RENDERSTATESTRUCT *rs = GetRenderState();
    return rs->rowSpanLeft <= box[2] && rs->rowSpanRight >= box[0];
}

// Whether the vertices 0..last are one ring around an upright rectangle:
// four corners, the first repeated at the end or not, sides alternately
// level and upright.
static bool IsUprightRectangle(const POLYVERTEXSTRUCT *v, int last)
{
    int n = last + 1;
    if (n == 5 && v[4].x == v[0].x && v[4].y == v[0].y)
        n = 4;
    if (n != 4)
        return false;
    for (int i = 0; i < 4; i++)
        if (v[i].y == PolySeparator)
            return false;
    const bool levelFirst = v[0].y == v[1].y;
    for (int i = 0; i < 4; i++) {
        const POLYVERTEXSTRUCT &a = v[i], &b = v[(i + 1) % 4];
        const bool level = (i % 2 == 0) == levelFirst;
        if (level ? (a.y != b.y || a.x == b.x) : (a.x != b.x || a.y == b.y))
            return false;
    }
    return true;
}

// An upright rectangle covers the sub-samples of its corners' columns and
// rows, both ends included, as the edge walk does: each pixel row's
// coverage is its covered sub-rows times each pixel's covered columns.
static int FillRectangleAA(BYTE *colorRow, const INT *scan, const INT *pixelBox, OBJSTYLESTRUCT *style,
                           IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    const int left = scan[0], right = scan[2];
    const int first = left >> 2, last = right >> 2;
    for (int r = scan[1] >> 2; r <= scan[3] >> 2; r++) {
        const int top = max(scan[1], 4 * r), bottom = min(scan[3], 4 * r + 3);
        const int rows = bottom - top + 1;
        BYTE *c = rs->coverage;
        if (first == last) {
            c[first] = (BYTE)(rows * (right - left + 1));
        } else {
            c[first] = (BYTE)(rows * (4 - (left & 3)));
            memset(c + first + 1, 4 * rows, (size_t)(last - first - 1));
            c[last] = (BYTE)(rows * ((right & 3) + 1));
        }
        rs->rowSpanLeft = left;
        rs->rowSpanRight = right;
        const int rc = FlushAARow(r, colorRow, pixelBox, style, image);
        PolyClearBytes(c, first, last);
        if (rc != 0)
            return 0;
    }
    return 1;
}

int PolyFillAA(POLYVERTEXSTRUCT *v, int *minima, BYTE *colorRow, INT *box, OBJSTYLESTRUCT *style,
               IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    INT *scan = rs->scanBox;
    if (rs->lastVertex < 2)
        return 1;
    PolyClassifyVertices(rs->lastVertex, v, minima);
    rs->nextMinimum = 0;
    rs->activeCount = 0;
    if (BoxOutside(rs->vertexBox, box))
        return 1;
    PolyClearBytes(rs->coverage, 0, box[2] >> 2);
    if (rs->vertexBox[1] == rs->vertexBox[3])
        return 1;
    if (PolyFastSpans && IsUprightRectangle(v, rs->lastVertex)) {
        memcpy(scan, rs->vertexBox, sizeof rs->vertexBox);
        ClipToBox(scan, box);
        const INT pixelRect[4] = {scan[0] >> 2, scan[1] >> 2, scan[2] >> 2, scan[3] >> 2};
        const INT pixelBox[4] = {box[0] >> 2, box[1] >> 2, box[2] >> 2, box[3] >> 2};
        const int result = FillRectangleAA(colorRow, scan, pixelBox, style, image);
        if (result && !image->objDoc->renderingIntoImage && ShowObjectsAsRendered)
            AddDirty(pixelRect);
        return result;
    }
    PolySortMinima(v, minima, rs->minimumCount);
    if (!PolyStartEdgesAtMinimum(v, minima, box[1])) {
        PolyFreeEdges();
        return 0;
    }
    memcpy(scan, rs->vertexBox, sizeof rs->vertexBox);
    ClipToBox(scan, box);
    const INT pixelRect[4] = {scan[0] >> 2, scan[1] >> 2, scan[2] >> 2, scan[3] >> 2};
    const INT pixelBox[4] = {box[0] >> 2, box[1] >> 2, box[2] >> 2, box[3] >> 2};
    rs->rowSpanLeft = box[2] + 1;
    rs->rowSpanRight = -1;
    // A pass that stopped early left differences behind: the row starts clear.
    BYTE *runs = PolyFastSpans && !rs->subPathFill && box[2] >= 0
                     ? (BYTE *)ScanBuffer(KEPT_RUNS, (size_t)(box[2] >> 2) + 1, 1)
                     : nullptr;
    int result = 1;
    int y = scan[1];
    for (; y <= scan[3]; y++) {
        if (!FillScanStep(v, minima, y)) {
            PolyFreeEdges();
            return 0;
        }
        if ((y & 3) == 0 && SpanPending(box)) {
            if (runs)
                ResolveRuns(rs->coverage, runs, max(rs->rowSpanLeft, 0) >> 2, rs->rowSpanRight >> 2);
            if (FlushAARow((y >> 2) - 1, colorRow, pixelBox, style, image) != 0) {
                result = 0;
                break;
            }
            // Counts lie only under the flushed span.
            PolyClearBytes(rs->coverage, max(rs->rowSpanLeft, 0) >> 2, rs->rowSpanRight >> 2);
            rs->rowSpanLeft = FirstLeft(box);
            rs->rowSpanRight = box[0] - 1;
        }
        AddSubScanCoverage(box, 0, runs);
    }
    if (result && SpanPending(box)) {
        const int r = (y & 3) == 0 ? (y >> 2) - 1 : y >> 2;
        if (runs)
            ResolveRuns(rs->coverage, runs, max(rs->rowSpanLeft, 0) >> 2, rs->rowSpanRight >> 2);
        if (FlushAARow(r, colorRow, pixelBox, style, image) != 0)
            result = 0;
    }
    PolyFreeEdges();
    if (result && !image->objDoc->renderingIntoImage && ShowObjectsAsRendered)
        AddDirty(pixelRect);
    return result;
}

int PolyFillAARows(POLYVERTEXSTRUCT *v, int *minima, BYTE *colorRow, INT *box,
                   OBJSTYLESTRUCT *style, int mode, IMAGEWINSTRUCT *image)
{
    (void)colorRow;
    (void)style;
    RENDERSTATESTRUCT *rs = GetRenderState();
    INT *scan = rs->scanBox;
    if (mode == POLY_BEGINROWS) {
        rs->rowSpanLeft = box[2] + 1;
        rs->rowSpanRight = -1;
        if (rs->lastVertex < 2)
            return 2;
        PolyClassifyVertices(rs->lastVertex, v, minima);
        rs->nextMinimum = 0;
        rs->activeCount = 0;
        if (BoxOutside(rs->vertexBox, box))
            return 2;
        memcpy(scan, rs->vertexBox, sizeof rs->vertexBox);
        if (scan[1] == scan[3]) {
            ClipToBox(scan, box);
            PolySetSoftRects(image, scan, box, 1);
            return 2;
        }
        PolySortMinima(v, minima, rs->minimumCount);
        if (!PolyStartEdgesAtMinimum(v, minima, box[1])) {
            PolyFreeEdges();
            return 0;
        }
        PolySetSoftRects(image, rs->vertexBox, box, 1);
        ClipToBox(scan, box);
        rs->scanY = scan[1];
        return 1;
    }
    if (mode == POLY_ENDROWS) {
        PolyFreeEdges();
        return 1;
    }
    PolyClearBytes(rs->coverage, 0, (box[2] - box[0]) / 4);
    for (int k = 0; k < 4; k++, rs->scanY++) {
        if (rs->scanY > scan[3])
            continue;
        if (!FillScanStep(v, minima, rs->scanY)) {
            PolyFreeEdges();
            return 0;
        }
        AddSubScanCoverage(box, box[0]);
    }
    if (!SpanPending(box))
        return 1;
    CoverageToAlpha(nullptr, rs->rowSpanLeft, rs->rowSpanRight, (rs->scanY >> 2) - 1, rs->coverage,
                    image);
    rs->rowSpanLeft = FirstLeft(box);
    rs->rowSpanRight = box[0] - 1;
    return 1;
}

// The shadow of an object is its outline moved by the shadow offset.
static void OffsetVertices(POLYVERTEXSTRUCT *v, int last, INT dx, INT dy)
{
    for (int i = 0; i <= last; i++)
        if (v[i].y != PolySeparator) {
            v[i].x += dx;
            v[i].y += dy;
        }
}

int PolyFill(int last, POLYVERTEXSTRUCT *v, int *minima, INT *box, OBJSTYLESTRUCT *style,
             int antiAlias, BYTE *colorRow, int mode, IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    if (style->interiorFill.kind == FILL_NONE || style->flatTransparency == 0)
        return 1;
    INT dx = 0, dy = 0;
    if (rs->objectShadow) {
        RotateVector(style->shadowAngle, style->shadowOffset, &dx, &dy);
        UnitsToDeviceSize(image, &dx, &dy);
        if (!image->objDoc->renderingIntoImage)
            dy = -dy;
    }
    if (mode == POLY_WHOLE || mode == POLY_BEGINROWS) {
        rs->lastVertex = last;
        const COLORSTRUCT *color = &style->interiorFill.keys[0].color;
        if (PolyFastSpans) {
            // The fill reads the colour row only between the outline's
            // leftmost and rightmost points, so only they are coloured.
            long long lo = 0, hi = -1;
            for (int i = 0; i <= last; i++)
                if (v[i].y != PolySeparator) {
                    const long long x = (long long)v[i].x + dx;
                    if (hi < lo)
                        lo = hi = x;
                    lo = x < lo ? x : lo;
                    hi = x > hi ? x : hi;
                }
            const long long right = antiAlias ? box[2] >> 2 : box[2];
            if (antiAlias) {
                lo >>= 2;
                hi >>= 2;
            }
            if (hi >= lo && hi >= 0 && lo <= right)
                PolySolidColorRange((int)(lo < 0 ? 0 : lo), (int)(hi > right ? right : hi), style->flatTransparency,
                                    color, colorRow, image);
        } else {
            PolySolidColorRow(box, style->flatTransparency, color, colorRow, antiAlias, image);
        }
        rs->strokeMode = 0;
        rs->penRows = 1;
    }
    if (rs->objectShadow)
        OffsetVertices(v, rs->lastVertex, dx, dy);
    int result;
    if (antiAlias && mode == POLY_WHOLE)
        result = PolyFillAA(v, minima, colorRow, box, style, image);
    else if (antiAlias)
        result = PolyFillAARows(v, minima, colorRow, box, style, mode, image);
    else
        result = PolyFillAliased(v, minima, colorRow, box, style, mode, image);
    if (rs->objectShadow)
        OffsetVertices(v, rs->lastVertex, -dx, -dy);
    return result;
}

static bool SolidOrNone(int kind)
{
    return kind == FILL_SOLID || kind == FILL_NONE;
}

static bool SolidPasses(const OBJSTYLESTRUCT *style)
{
    return SolidOrNone(style->interiorFill.kind) && SolidOrNone(style->edgeFill.kind) &&
           style->transparencyRamp.kind == FILL_SOLID && style->fillSoftness == 0 && style->edgeSoftness == 0;
}

static void FreeScanBuffer(void *p)
{
    if (!PolyFastSpans)
        MemFree(p);
}

static void FreeScanBuffers(void)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    FreeScanBuffer(rs->coverage);
    FreeScanBuffer(rs->minima);
    FreeScanBuffer(rs->vertices);
    FreeScanBuffer(rs->colorRow);
    FreeScanBuffer(rs->active);
    rs->coverage = nullptr;
    rs->minima = nullptr;
    rs->vertices = nullptr;
    rs->colorRow = nullptr;
    rs->active = nullptr;
    rs->activeCount = 0;
}

// The buffers of one pass, sized from the polygon list and the box (whole
// pixels); the vertices copied ring after ring, a separator before every
// ring but the first, mapped onto the device grid. Answers 1, 2 when the
// list is empty, 0 when out of memory (reported). A colour row that only
// solid colours fill is coloured before it is read, and need not start at 0.
static int BeginScan(POLYSTRUCT *polys, const INT *box, const OBJSTYLESTRUCT *style, IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    const int n = PolyPixelBytes(image);
    const long long left = min(box[0], 0);
    const long long rowPixels = (long long)box[2] - left + 2;
    rs->colorRow = rowPixels > 0 ? (BYTE *)ScanBuffer(KEPT_COLOR, (size_t)rowPixels, (size_t)n, !SolidPasses(style)) : nullptr;
    if (!rs->colorRow) {
        ReportObjOutOfMemory(Module, 3416);
        return 0;
    }
    long long total = 0;
    for (POLYSTRUCT *p = polys; p && p->points; p++)
        total += (long long)max(p->count, 0) + 2;
    if (total == 0) {
        FreeScanBuffers();
        return 2;
    }
    if (total > 0x3fffffff) {
        FreeScanBuffers();
        ReportObjOutOfMemory(Module, 3441);
        return 0;
    }
    rs->capacity = (int)total;
    rs->activeCapacity = 2 * (int)total + 8;
    rs->activeCount = 0;
    // The active list and the minima are read only below their counts.
    rs->active = (POLYEDGESTRUCT **)ScanBuffer(KEPT_ACTIVE, (size_t)rs->activeCapacity, sizeof(POLYEDGESTRUCT *), false);
    if (!rs->active) {
        FreeScanBuffers();
        ReportObjOutOfMemory(Module, 3441);
        return 0;
    }
    rs->vertices = (POLYVERTEXSTRUCT *)ScanBuffer(KEPT_VERTICES, (size_t)total, sizeof(POLYVERTEXSTRUCT));
    if (!rs->vertices) {
        FreeScanBuffers();
        ReportObjOutOfMemory(Module, 3449);
        return 0;
    }
    rs->minima = (int *)ScanBuffer(KEPT_MINIMA, (size_t)total, sizeof(int), false);
    if (!rs->minima) {
        FreeScanBuffers();
        ReportObjOutOfMemory(Module, 3458);
        return 0;
    }
    // Every pass that counts coverage clears the part it counts into first.
    rs->coverage = (BYTE *)ScanBuffer(KEPT_COVERAGE, (size_t)(((long long)box[2] - left) * 4 + 8), 1, false);
    if (!rs->coverage) {
        FreeScanBuffers();
        ReportObjOutOfMemory(Module, 3472);
        return 0;
    }
    int k = 0;
    for (POLYSTRUCT *p = polys; p->points; p++) {
        if (p != polys) {
            rs->vertices[k].x = 0;
            rs->vertices[k++].y = PolySeparator;
        }
        for (int i = 0; i < p->count; i++, k++) {
            INT x = p->points[2 * i], y = p->points[2 * i + 1];
            UnitsToDevice(image, &x, &y);
            rs->vertices[k].x = x;
            rs->vertices[k].y = y == PolySeparator ? PolySeparator - 1 : y;
        }
    }
    rs->lastVertex = k - 1;
    return 1;
}

static int RunFill(OBJSTYLESTRUCT *style, int antiAlias, INT *box, int mode, IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    if (style->interiorFill.kind == FILL_NONE)
        return 1;
    return PolyFill(rs->scanVertexCount, rs->vertices, rs->minima, box, style, antiAlias, rs->colorRow,
                    mode, image);
}

static int RunPen(OBJSTYLESTRUCT *style, int antiAlias, INT *box, int mode, IMAGEWINSTRUCT *image,
                  int last)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    return PolyStroke(last, rs->vertices, rs->minima, box, rs->colorRow, style, antiAlias, mode, image);
}

int PolyRender(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box, int mode,
               int subPathFill, IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    OBJDOCSTRUCT *doc = image->objDoc;
    rs->subPathFill = subPathFill;
    if (mode == POLY_WHOLE || mode == POLY_BEGINROWS) {
        const int begun = BeginScan(polys, box, style, image);
        if (begun == 0)
            return 0;
        if (begun == 2)
            return mode == POLY_BEGINROWS ? 2 : 1;
        rs->scanVertexCount = rs->lastVertex;
        if (antiAlias) {
            box[0] *= 4;
            box[1] *= 4;
            box[2] = 4 * box[2] + 3;
            box[3] = 4 * box[3] + 3;
        }
    }
    if (!rs->vertices)
        return 1;
    memcpy(rs->renderBox, box, sizeof rs->renderBox);
    rs->dirtyEmpty = 1;
    const int last = rs->scanVertexCount;
    int result = 1;
    if (style->edgeOverFill) {
        if (style->interiorFill.kind != FILL_NONE)
            result = RunFill(style, antiAlias, box, mode, image);
        if (result && !(mode == POLY_BEGINROWS && result == 2))
            result = RunPen(style, antiAlias, box, mode, image, last);
    } else {
        result = RunPen(style, antiAlias, box, mode, image, last);
        if (result && !(mode == POLY_BEGINROWS && result == 2) && style->interiorFill.kind != FILL_NONE)
            result = RunFill(style, antiAlias, box, mode, image);
    }
    if (mode == POLY_WHOLE && !doc->renderingIntoImage && ShowObjectsAsRendered && !rs->dirtyEmpty)
        ShowPreviewRows(image, rs->dirty);
    if (mode == POLY_WHOLE || mode == POLY_ENDROWS)
        FreeScanBuffers();
    return result;
}
