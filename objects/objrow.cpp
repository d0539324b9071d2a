// Object row output and the preview buffer. The preview buffer, the crop
// mask and the mask flags are the calling thread's render state; the image
// rows are written only through MergeRowIntoWindow, which takes the image
// store's own locks.
#include "objects/objrow.h"

#include <string.h>

// The intrinsics' headers come before the layer's min and max macros.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/display.h"
#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/poly.h"
#include "objects/renderstate.h"
#include "raster/merge.h"
#include "shell/shell.h"

static const char Module[] = "objrow";

int ImageRowOption2, ImageRowOption4;

// The span writers' scratch rows: with the fast paths on, each thread keeps
// its own between spans (grown as needed, freed when the thread ends);
// otherwise each span makes and frees its own.
struct SpanScratchRow {
    BYTE *bytes = nullptr;
    size_t size = 0;
    ~SpanScratchRow() { MemFree(bytes); }
};
static thread_local SpanScratchRow KeptScratch[2];

static BYTE *GetScratch(int which, size_t bytes)
{
    if (!PolyFastSpans)
        return (BYTE *)MemAlloc(bytes);
    SpanScratchRow &kept = KeptScratch[which];
    if (kept.size < bytes) {
        BYTE *grown = (BYTE *)MemAlloc(bytes);
        if (!grown)
            return nullptr;
        MemFree(kept.bytes);
        kept.bytes = grown;
        kept.size = bytes;
    }
    return kept.bytes;
}

static void PutScratch(BYTE *scratch)
{
    if (!PolyFastSpans)
        MemFree(scratch);
}

static int UpdateWidth(const OBJDOCSTRUCT *doc)
{
    return doc->updateRect[2] - doc->updateRect[0] + 1;
}

static int UpdateHeight(const OBJDOCSTRUCT *doc)
{
    return doc->updateRect[3] - doc->updateRect[1] + 1;
}

static BYTE *AllocPreview(IMAGEWINSTRUCT *image, int line)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    const OBJDOCSTRUCT *doc = image->objDoc;
    const int w = UpdateWidth(doc), h = UpdateHeight(doc);
    if (w <= 0 || h <= 0) {
        ReportObjOutOfMemory(Module, line);
        return nullptr;
    }
    MemFree(rs->preview);
    rs->preview = (BYTE *)MemAlloc((size_t)w * h * 4);
    rs->previewStride = w * 4;
    if (!rs->preview)
        ReportObjOutOfMemory(Module, line);
    return rs->preview;
}

// With the grid or guides below the objects the rows are read bottom row
// first, so that the buffer's rows run like the image's while they are
// drawn in, and the buffer is turned over afterwards.
int BeginPreviewRows(IMAGEWINSTRUCT *image)
{
    BYTE *p = AllocPreview(image, 207);
    if (!p)
        return 0;
    const OBJDOCSTRUCT *doc = image->objDoc;
    const INT *u = doc->updateRect;
    const int w = UpdateWidth(doc), h = UpdateHeight(doc);
    const int stride = GetRenderState()->previewStride;
    if (IsGridOrGuidesBelow(image)) {
        for (int i = 0; i < h; i++)
            GetViewRow(image, p + (size_t)i * stride, u[0], u[2], u[3] - i, 0);
        PIXBUFSTRUCT buffer = {w, h, u[0], (INT)(image->viewRect.bottom - u[3]), u[0] + w - 1,
                               (INT)(image->viewRect.bottom - u[3]) + h - 1, {0, 0}, 4, stride, p};
        DrawGridAndGuidesIntoImage(&buffer, image);
        FlipBufferVertical(&buffer);
    } else {
        for (int i = 0; i < h; i++)
            GetViewRow(image, p + (size_t)i * stride, u[0], u[2], u[1] + i, 0);
    }
    return 1;
}

int BeginWhitePreviewRows(IMAGEWINSTRUCT *image)
{
    BYTE *p = AllocPreview(image, 350);
    if (!p)
        return 0;
    memset(p, 0xFF, (size_t)GetRenderState()->previewStride * UpdateHeight(image->objDoc));
    return 1;
}

// The target is bottom-up: buffer row 0 goes to its row y2.
void CopyPreviewRows(PIXBUFSTRUCT *target)
{
    const RENDERSTATESTRUCT *rs = GetRenderState();
    if (!rs->preview)
        return;
    for (int y = target->y2, i = 0; y >= target->y1; y--, i++)
        BufCopySpan(target, rs->preview + (size_t)i * rs->previewStride, target->x1, target->x2, y);
}

void ShowPreviewRows(IMAGEWINSTRUCT *image, const INT *rect)
{
    const RENDERSTATESTRUCT *rs = GetRenderState();
    if (!rs->preview)
        return;
    const INT *u = image->objDoc->updateRect;
    SIZE size = {u[2] - u[0] + 1, u[3] - u[1] + 1};
    RECT source, destination;
    if (rect) {
        source = {rect[0] - u[0], rect[1] - u[1], rect[2] - u[0] + 1, rect[3] - u[1] + 1};
        destination = {rect[0], rect[1], rect[2] + 1, rect[3] + 1};
    } else {
        source = {0, 0, size.cx, size.cy};
        destination = {u[0], u[1], u[2] + 1, u[3] + 1};
    }
    DrawFrameProxy(image, rs->preview, size, &source, &destination, 1);
}

void EndPreviewRows(IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    if (!rs->preview)
        return;
    DiscardPreviewRows();
    const INT *u = image->objDoc->updateRect;
    RECT r = {u[0], u[1], u[2] + 1, u[3] + 1};
    DrawGridAndGuides(image, &r);
}

void DiscardPreviewRows(void)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    MemFree(rs->preview);
    rs->preview = nullptr;
}

int NewCropMask(IMAGEWINSTRUCT *image)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    const OBJDOCSTRUCT *doc = image->objDoc;
    const int w = UpdateWidth(doc), h = UpdateHeight(doc);
    MemFree(rs->cropMask);
    rs->cropMask = w > 0 && h > 0 ? (BYTE *)MemCalloc((size_t)w * h, 1) : nullptr;
    rs->cropMaskWidth = w;
    if (!rs->cropMask) {
        ReportObjOutOfMemory(Module, 463);
        return 0;
    }
    return 1;
}

void FreeCropMask(IMAGEWINSTRUCT *image)
{
    (void)image;
    RENDERSTATESTRUCT *rs = GetRenderState();
    MemFree(rs->cropMask);
    rs->cropMask = nullptr;
}

static BYTE *PreviewAt(const OBJDOCSTRUCT *doc, int x, int y)
{
    const RENDERSTATESTRUCT *rs = GetRenderState();
    return rs->preview + (size_t)(y - doc->updateRect[1]) * rs->previewStride +
           (size_t)(x - doc->updateRect[0]) * 4;
}

static BYTE *MaskAt(const OBJDOCSTRUCT *doc, int x, int y)
{
    const RENDERSTATESTRUCT *rs = GetRenderState();
    return rs->cropMask + (size_t)(y - doc->updateRect[1]) * rs->cropMaskWidth +
           (x - doc->updateRect[0]);
}

// The union of the span's coverage with what the mask holds already.
static void BuildMask(const BYTE *pixels, int n, int x1, int x2, int y, const OBJDOCSTRUCT *doc)
{
    if (!GetRenderState()->cropMask)
        return;
    BYTE *m = MaskAt(doc, x1, y);
    for (int x = x1; x <= x2; x++, m++, pixels += n) {
        const int a = pixels[n - 1];
        if (*m == 0)
            *m = (BYTE)a;
        else if (*m < 255)
            *m = (BYTE)(255 - (((255 - a) * (255 - *m) + 128) >> 8));
    }
}

static int MaskWeight(const BYTE *m)
{
    return GetRenderState()->maskInverse ? 255 - *m : *m;
}

static void WeightByMask(BYTE *pixels, int n, int x1, int x2, int y, const OBJDOCSTRUCT *doc)
{
    const BYTE *m = MaskAt(doc, x1, y);
    for (int x = x1; x <= x2; x++, m++, pixels += n) {
        const int f = MaskWeight(m);
        if (f < 255)
            pixels[n - 1] = (BYTE)((pixels[n - 1] * f) >> 8);
    }
}

void WriteOpaqueSpan(BYTE *span, int x1, int x2, int y, IMAGEWINSTRUCT *image)
{
    const RENDERSTATESTRUCT *rs = GetRenderState();
    const OBJDOCSTRUCT *doc = image->objDoc;
    const int count = x2 - x1 + 1;
    if (count <= 0)
        return;
    if (rs->maskBuild) {
        if (rs->cropMask)
            memset(MaskAt(doc, x1, y), 255, (size_t)count);
        return;
    }
    if (!rs->preview)
        return;
    if (!rs->maskDraw) {
        memcpy(PreviewAt(doc, x1, y), span, (size_t)count * 4);
        return;
    }
    if (!rs->cropMask)
        return;
    const BYTE *m = MaskAt(doc, x1, y);
    for (int i = 0; i < count; i++)
        span[i * 4 + 3] = (BYTE)MaskWeight(m + i);
    PasteRowThroughAlpha(span, PreviewAt(doc, x1, y), (DWORD)count, 4, MERGE_STRAIGHT);
}

static int WriteImageSpan(const BYTE *colorRow, int x1, int x2, int y, IMAGEWINSTRUCT *image)
{
    const RENDERSTATESTRUCT *rs = GetRenderState();
    const OBJDOCSTRUCT *doc = image->objDoc;
    const int n = (int)image->bytesPerPixel;
    const BYTE *span = colorRow + (size_t)x1 * n;
    if (rs->maskBuild) {
        BuildMask(span, n, x1, x2, y, doc);
        return 0;
    }
    const DWORD flags = (ImageRowOption2 ? 2 : 0) | (ImageRowOption4 ? 4 : 0);
    if (rs->maskDraw && !rs->cropMask)
        return 0;
    // The merge changes its source in place (mask, colorize, noise), and the
    // colour row serves every span of the scanline: it merges a copy.
    const size_t bytes = (size_t)(x2 - x1 + 1) * n;
    BYTE *scratch = GetScratch(0, bytes);
    if (!scratch) {
        ReportObjOutOfMemory(Module, 837);
        return SpanOutOfMemory;
    }
    memcpy(scratch, span, bytes);
    if (rs->maskDraw)
        WeightByMask(scratch, n, x1, x2, y, doc);
    int rc = MergeRowIntoWindow(image->canvas, scratch, x1, x2, y, flags, flags, 255, MERGE_STRAIGHT);
    PutScratch(scratch);
    if (rc != 0)
        ReportError(rc, nullptr);
    return rc;
}

int WriteObjectSpan(const BYTE *colorRow, int x1, int x2, int y, IMAGEWINSTRUCT *image)
{
    const RENDERSTATESTRUCT *rs = GetRenderState();
    const OBJDOCSTRUCT *doc = image->objDoc;
    if (x2 < x1)
        return 0;
    if (doc->renderingIntoImage)
        return WriteImageSpan(colorRow, x1, x2, y, image);
    const BYTE *span = colorRow + (size_t)x1 * 4;
    const DWORD count = (DWORD)(x2 - x1 + 1);
    if (rs->maskBuild) {
        BuildMask(span, 4, x1, x2, y, doc);
        return 0;
    }
    if (!rs->preview)
        return 0;
    if (!rs->maskDraw) {
        PasteRowThroughAlpha(span, PreviewAt(doc, x1, y), count, 4, MERGE_STRAIGHT);
        return 0;
    }
    if (!rs->cropMask)
        return 0;
    BYTE *scratch = GetScratch(0, ((size_t)x2 + 1) * 4);
    if (!scratch) {
        ReportObjOutOfMemory(Module, 900);
        return SpanOutOfMemory;
    }
    memcpy(scratch + (size_t)x1 * 4, span, count * 4);
    WeightByMask(scratch + (size_t)x1 * 4, 4, x1, x2, y, doc);
    PasteRowThroughAlpha(scratch + (size_t)x1 * 4, PreviewAt(doc, x1, y), count, 4, MERGE_STRAIGHT);
    PutScratch(scratch);
    return 0;
}

// The aliased union fill marks covered pixels with 16 in the coverage row.
int WriteMaskedSpan(BYTE *colorRow, int x1, int x2, int y, const BYTE *coverage,
                    IMAGEWINSTRUCT *image)
{
    for (int x = x1; x <= x2; x++)
        if (coverage[x] == 0)
            colorRow[(size_t)x * 4 + 3] = 0;
    return WriteObjectSpan(colorRow, x1, x2, y, image);
}

// Coverage c of 16 sub-samples scales alpha a to (a x c) >> 4; a pixel of
// 16 or more keeps its alpha. Sixteen pixels wholly covered are passed
// over at once.
static void ScaleAlphaByCoverage(BYTE *pixels, int n, int first, int last, const BYTE *coverage)
{
    int p = first;
#if defined(__SSE2__)
    if (PolyFastSpans) {
        const __m128i full = _mm_set1_epi8(16);
        for (; p + 16 <= last + 1; p += 16) {
            const __m128i c = _mm_loadu_si128((const __m128i *)(coverage + p));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(c, full), c)) == 0xFFFF)
                continue;
            for (int q = p; q < p + 16; q++) {
                BYTE *alpha = pixels + (size_t)q * n + n - 1;
                if (coverage[q] < 16)
                    *alpha = (BYTE)((*alpha * coverage[q]) >> 4);
            }
        }
    }
#endif
    for (; p <= last; p++) {
        BYTE *alpha = pixels + (size_t)p * n + n - 1;
        const int c = coverage[p];
        if (c == 0)
            *alpha = 0;
        else if (c < 16)
            *alpha = (BYTE)((*alpha * c) >> 4);
    }
}

#if defined(__SSE2__)
// The first pixel from p on (at most end) whose coverage is below 16
// (full 1) or is 16 or more (full 0).
static int CoverageRunEnd(const BYTE *coverage, int p, int end, bool full)
{
    const __m128i sixteen = _mm_set1_epi8(16);
    for (; p + 16 <= end; p += 16) {
        const __m128i c = _mm_loadu_si128((const __m128i *)(coverage + p));
        const int atLeast = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(c, sixteen), c));
        const int stop = full ? ~atLeast & 0xFFFF : atLeast;
        if (stop)
            return p + __builtin_ctz((unsigned)stop);
    }
    while (p < end && (coverage[p] >= 16) == full)
        p++;
    return p;
}

// Whether the n pixels (16, 4 or 1) from source all have alpha 255.
static inline bool AllOpaque(const BYTE *source, int n)
{
    if (n == 1)
        return source[3] == 255;
    const __m128i alpha = _mm_set1_epi32((int)0xFF000000u);
    const __m128i *s = (const __m128i *)source;
    __m128i all = _mm_loadu_si128(s);
    if (n == 16)
        all = _mm_and_si128(_mm_and_si128(all, _mm_loadu_si128(s + 1)),
                            _mm_and_si128(_mm_loadu_si128(s + 2), _mm_loadu_si128(s + 3)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, alpha), alpha)) == 0xFFFF;
}

// Copies the n opaque pixels at p after pasting the blocks put off before
// them, or puts them off too.
static inline void CopyOrPutOff(const BYTE *source, BYTE *target, int p, int n, int *pasteFrom)
{
    if (!AllOpaque(source + (size_t)p * 4, n)) {
        if (*pasteFrom < 0)
            *pasteFrom = p;
        return;
    }
    if (*pasteFrom >= 0) {
        PasteRowThroughAlpha(source + (size_t)*pasteFrom * 4, target + (size_t)*pasteFrom * 4,
                             (DWORD)(p - *pasteFrom), 4, MERGE_STRAIGHT);
        *pasteFrom = -1;
    }
    memcpy(target + (size_t)p * 4, source + (size_t)p * 4, (size_t)n * 4);
}

// A paste of count pixels wholly covered: a pixel of alpha 255 pastes as a
// copy, so opaque blocks (sixteen pixels, then four, then one) are copied
// and the others are pasted.
static void PasteCoveredRun(const BYTE *source, BYTE *target, int count)
{
    int pasteFrom = -1;  // first pixel of the blocks not yet pasted
    int p = 0;
    for (; p + 16 <= count; p += 16)
        CopyOrPutOff(source, target, p, 16, &pasteFrom);
    for (; p + 4 <= count; p += 4)
        CopyOrPutOff(source, target, p, 4, &pasteFrom);
    for (; p < count; p++)
        CopyOrPutOff(source, target, p, 1, &pasteFrom);
    if (pasteFrom >= 0)
        PasteRowThroughAlpha(source + (size_t)pasteFrom * 4, target + (size_t)pasteFrom * 4,
                             (DWORD)(count - pasteFrom), 4, MERGE_STRAIGHT);
}

// Into the preview: runs of full coverage paste the colour row as it
// stands; the other pixels are copied to have their alpha scaled, then
// pasted. The pixels come out as the paste of the whole scaled span
// leaves them.
static void PasteCoverageRuns(const BYTE *colorRow, int first, int last, int row, const BYTE *coverage,
                              IMAGEWINSTRUCT *image)
{
    const OBJDOCSTRUCT *doc = image->objDoc;
    BYTE partial[64 * 4];
    for (int p = first; p <= last;) {
        int q = CoverageRunEnd(coverage, p, last + 1, true);
        if (q > p) {
            PasteCoveredRun(colorRow + (size_t)p * 4, PreviewAt(doc, p, row), q - p);
            p = q;
            continue;
        }
        q = CoverageRunEnd(coverage, p, p + 64 <= last + 1 ? p + 64 : last + 1, false);
        memcpy(partial, colorRow + (size_t)p * 4, (size_t)(q - p) * 4);
        for (int i = 0; i < q - p; i++)
            partial[i * 4 + 3] = (BYTE)((partial[i * 4 + 3] * coverage[p + i]) >> 4);
        PasteRowThroughAlpha(partial, PreviewAt(doc, p, row), (DWORD)(q - p), 4, MERGE_STRAIGHT);
        p = q;
    }
}
#endif

int WriteCoverageSpan(const BYTE *colorRow, int x1, int x2, int row, const BYTE *coverage,
                      IMAGEWINSTRUCT *image)
{
    const int p1 = x1 >> 2, p2 = x2 >> 2;
    if (p2 < p1 || p2 < 0)
        return 0;
    const int first = p1 < 0 ? 0 : p1;
#if defined(__SSE2__)
    const RENDERSTATESTRUCT *rs = GetRenderState();
    if (PolyFastSpans && !image->objDoc->renderingIntoImage && !rs->maskBuild && !rs->maskDraw) {
        if (rs->preview)
            PasteCoverageRuns(colorRow, first, p2, row, coverage, image);
        return 0;
    }
#endif
    const int n = image->objDoc->renderingIntoImage ? (int)image->bytesPerPixel : 4;
    BYTE *scratch = GetScratch(1, ((size_t)p2 + 2) * n);
    if (!scratch) {
        ReportObjOutOfMemory(Module, 1152);
        return SpanOutOfMemory;
    }
    // Only pixels p1..p2 are written, so only they are copied.
    memcpy(scratch + (size_t)first * n, colorRow + (size_t)first * n, ((size_t)p2 - first + 1) * n);
    ScaleAlphaByCoverage(scratch, n, first, p2, coverage);
    const int rc = WriteObjectSpan(scratch, first, p2, row, image);
    PutScratch(scratch);
    return rc;
}

// The row-mode scan counts coverage from the render box's left edge, which
// the soft pass has grown by the soft width.
void CoverageToAlpha(const BYTE *colorRow, int x1, int x2, int row, const BYTE *coverage,
                     IMAGEWINSTRUCT *image)
{
    (void)colorRow;
    (void)row;
    OBJDOCSTRUCT *doc = image->objDoc;
    if (!doc->softCoverageRow)
        return;
    const int boxLeft = GetRenderState()->renderBox[0] >> 2;
    for (int p = x1 >> 2; p <= (x2 >> 2); p++) {
        const int c = coverage[p - boxLeft];
        const int i = p - doc->softOuter[0];
        if (i >= 0)
            doc->softCoverageRow[i] = (BYTE)(c >= 16 ? 255 : c * 16);
    }
}
