// The edge machinery of the rasteriser: vertices classified into local
// minima, maxima and monotone vertices ring by ring, edges started at the
// minima and walked down their segments with a midpoint decision, the active
// edge list kept in scan order. Smaller y is higher: the scan meets it first.
// <algorithm> comes before the layer's min and max macros.
#include <algorithm>

#include <stdlib.h>
#include <string.h>

#include "objects/polyedge.h"

#include "imagestore/imagestore.h"
#include "objects/poly.h"
#include "objects/renderstate.h"

static const char Module[] = "poly";

static void ClassifySubpath(POLYVERTEXSTRUCT *v, int start, int end, int *minima)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    INT *box = rs->vertexBox;
    v[end + 1].x = v[start].x;  // closes the ring for the successor test
    v[end + 1].y = v[start].y;
    for (int i = start; i <= end; i++) {
        const INT c = v[i].y;
        const INT p = i == start ? v[end].y : v[i - 1].y;
        const INT n = v[i + 1].y;
        const bool a = p >= c, b = n <= c;
        if (a == b) {
            v[i].kind = VERTEX_MONOTONE;
        } else if (b) {
            v[i].kind = VERTEX_MAXIMUM;
            if (c > box[3])
                box[3] = c;
        } else {
            v[i].kind = VERTEX_MINIMUM;
            if (c < box[1])
                box[1] = c;
            minima[rs->minimumCount++] = i;
        }
        if (v[i].x > box[2])
            box[2] = v[i].x;
        else if (v[i].x < box[0])
            box[0] = v[i].x;
    }
}

void PolyClassifyVertices(int last, POLYVERTEXSTRUCT *v, int *minima)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    rs->vertexBox[0] = rs->vertexBox[2] = v[0].x;
    rs->vertexBox[1] = rs->vertexBox[3] = v[0].y;
    rs->minimumCount = 0;
    int sub = 0, start = 0;
    for (int i = 0; i < last; i++) {
        v[i].subPath = (WORD)sub;
        if (v[i].y == PolySeparator) {
            if (i > start)
                ClassifySubpath(v, start, i - 1, minima);
            v[i].y = PolySeparator;
            sub++;
            start = i + 1;
        }
    }
    v[last].subPath = (WORD)sub;
    if (last >= start)
        ClassifySubpath(v, start, last, minima);
}

void PolySortMinima(POLYVERTEXSTRUCT *v, int *minima, int count)
{
    std::sort(minima, minima + count, [v](int a, int b) { return v[a].y < v[b].y; });
}

static bool IsSeparator(const POLYVERTEXSTRUCT *v, int last, int i)
{
    return i < 0 || i > last || v[i].y == PolySeparator;
}

// A ring's last vertex is followed by its first, and its first preceded by
// its last.
int PolyNextVertex(const POLYVERTEXSTRUCT *v, int last, int i)
{
    if (!IsSeparator(v, last, i + 1))
        return i + 1;
    while (!IsSeparator(v, last, i - 1))
        i--;
    return i;
}

int PolyPrevVertex(const POLYVERTEXSTRUCT *v, int last, int i)
{
    if (!IsSeparator(v, last, i - 1))
        return i - 1;
    while (!IsSeparator(v, last, i + 1))
        i++;
    return i;
}

// With the fast paths on, a thread's finished edges wait in a pool of its
// own for the next ones, each with its history; taken again, an edge is
// zeroed (a new edge) or written over (a copy) as a fresh one would be.
struct EdgePool {
    POLYEDGESTRUCT *edges[1024];
    int count = 0;
    ~EdgePool()
    {
        while (count > 0) {
            POLYEDGESTRUCT *e = edges[--count];
            MemFree(e->history);
            MemFree(e);
        }
    }
};
static thread_local EdgePool KeptEdges;

static void FreeEdge(POLYEDGESTRUCT *e)
{
    EdgePool &pool = KeptEdges;
    if (PolyFastSpans && pool.count < (int)(sizeof pool.edges / sizeof pool.edges[0])) {
        pool.edges[pool.count++] = e;
        return;
    }
    MemFree(e->history);
    MemFree(e);
}

// A kept edge whose history holds rows pairs; its fields are left to the
// caller. Null when none is kept (or room for its history cannot be made).
static POLYEDGESTRUCT *KeptEdge(int rows)
{
    EdgePool &pool = KeptEdges;
    if (!PolyFastSpans || pool.count == 0)
        return nullptr;
    POLYEDGESTRUCT *e = pool.edges[pool.count - 1];
    if (e->historyRows < rows) {
        INT *grown = (INT *)MemAlloc((size_t)rows * 2 * sizeof(INT));
        if (!grown)
            return nullptr;
        MemFree(e->history);
        e->history = grown;
        e->historyRows = rows;
    }
    pool.count--;
    return e;
}

static int PenRows(void)
{
    return GetRenderState()->penRows > 0 ? GetRenderState()->penRows : 1;
}

POLYEDGESTRUCT *PolyNewEdge(void)
{
    const int rows = PenRows();
    POLYEDGESTRUCT *e = KeptEdge(rows);
    if (e) {
        INT *history = e->history;
        const INT room = e->historyRows;
        memset(e, 0, sizeof *e);
        memset(history, 0, (size_t)rows * 2 * sizeof(INT));
        e->history = history;
        e->historyRows = room;
        return e;
    }
    e = (POLYEDGESTRUCT *)MemCalloc(1, sizeof(POLYEDGESTRUCT));
    if (!e) {
        ReportObjOutOfMemory(Module, 440);
        return nullptr;
    }
    e->history = (INT *)MemCalloc((size_t)rows * 2, sizeof(INT));
    if (!e->history) {
        MemFree(e);
        ReportObjOutOfMemory(Module, 446);
        return nullptr;
    }
    e->historyRows = rows;
    return e;
}

POLYEDGESTRUCT *PolyCopyEdge(const POLYEDGESTRUCT *edge)
{
    const int rows = PenRows();
    POLYEDGESTRUCT *e = KeptEdge(rows);
    if (e) {
        INT *history = e->history;
        const INT room = e->historyRows;
        *e = *edge;
        e->history = history;
        e->historyRows = room;
        memcpy(e->history, edge->history, (size_t)rows * 2 * sizeof(INT));
        return e;
    }
    e = (POLYEDGESTRUCT *)MemAlloc(sizeof(POLYEDGESTRUCT));
    if (!e) {
        ReportObjOutOfMemory(Module, 461);
        return nullptr;
    }
    *e = *edge;
    e->history = (INT *)MemAlloc((size_t)rows * 2 * sizeof(INT));
    if (!e->history) {
        MemFree(e);
        ReportObjOutOfMemory(Module, 470);
        return nullptr;
    }
    e->historyRows = rows;
    memcpy(e->history, edge->history, (size_t)rows * 2 * sizeof(INT));
    return e;
}

void PolyEdgeSetup(POLYEDGESTRUCT *e, const POLYVERTEXSTRUCT *v)
{
    const POLYVERTEXSTRUCT &from = v[e->from], &to = v[e->to];
    e->x = from.x;
    const INT dx = abs(from.x - to.x), dy = abs(from.y - to.y);
    if (dy >= dx) {
        e->yMajor = 1;
        e->stepsLeft = dy;
        e->xStep = from.x <= to.x ? 1 : -1;
        e->xDirection = 1;
        e->minorStep = 2 * dx;
        e->diagonalStep = 2 * (dx - dy);
        e->error = 2 * dx - dy;
    } else {
        e->yMajor = 0;
        e->stepsLeft = dx;
        e->xDirection = from.x <= to.x ? 1 : -1;
        e->xStep = 1;
        e->minorStep = 2 * dy;
        e->diagonalStep = 2 * (dy - dx);
        e->error = 2 * dy - dx;
    }
    e->penLeft = e->penRight = 0;
    e->historyCount = e->historyIndex = e->rowsSinceEnd = 0;
}

// One scanline of the segment: a y-major segment covers one pixel, an
// x-major one a horizontal run.
void PolyEdgeStep(POLYEDGESTRUCT *e)
{
    if (e->stepsLeft < 0)
        return;
    e->left = e->right = e->x;
    if (e->yMajor) {
        e->stepsLeft--;
        if (e->error > 0) {
            e->error += e->diagonalStep;
            e->x += e->xStep;
        } else {
            e->error += e->minorStep;
        }
        return;
    }
    if (e->xDirection > 0) {
        while (e->error < 1 && e->stepsLeft >= 1) {
            e->stepsLeft--;
            e->error += e->minorStep;
            e->right++;
        }
        e->x = e->right + 1;
    } else {
        while (e->error < 1 && e->stepsLeft >= 1) {
            e->stepsLeft--;
            e->error += e->minorStep;
            e->left--;
        }
        e->x = e->left - 1;
    }
    e->stepsLeft--;
    e->error += e->diagonalStep;
}

void PolyEdgeSkipRows(POLYEDGESTRUCT *e, int rows)
{
    for (int i = 0; i < rows && e->stepsLeft >= 0; i++)
        PolyEdgeStep(e);
}

void PolyEdgeNextVertex(POLYEDGESTRUCT *e, const POLYVERTEXSTRUCT *v)
{
    const int last = GetRenderState()->lastVertex;
    e->from = e->to;
    e->to = e->walkDirection == 0 ? PolyNextVertex(v, last, e->to) : PolyPrevVertex(v, last, e->to);
}

void PolyEdgeContinue(POLYEDGESTRUCT *e, const POLYVERTEXSTRUCT *v)
{
    const INT left = e->left, right = e->right;
    PolyEdgeNextVertex(e, v);
    PolyEdgeSetup(e, v);
    PolyEdgeStep(e);
    if (left < e->left)
        e->left = left;
    if (right > e->right)
        e->right = right;
}

static int AppendActive(POLYEDGESTRUCT *e)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    if (rs->activeCount >= rs->activeCapacity) {
        // Room for two edges a minimum and a corner copy a vertex; never
        // reached, but a full list must not be overrun.
        FreeEdge(e);
        ReportObjOutOfMemory(Module, 440);
        return 0;
    }
    rs->active[rs->activeCount++] = e;
    return 1;
}

// A finished copy of the edge stays behind for the old segment's tail; the
// edge goes on along the next segment with an empty history.
int PolySplitEdge(POLYEDGESTRUCT *e, const POLYVERTEXSTRUCT *v)
{
    POLYEDGESTRUCT *copy = PolyCopyEdge(e);
    if (!copy)
        return 0;
    copy->stepsLeft = EdgeFinishedCopy;
    if (!AppendActive(copy))
        return 0;
    PolyEdgeNextVertex(e, v);
    PolyEdgeSetup(e, v);
    PolyEdgeStep(e);
    return 1;
}

int PolyEdgeStart(POLYEDGESTRUCT *e, const POLYVERTEXSTRUCT *v)
{
    PolyEdgeNextVertex(e, v);
    PolyEdgeSetup(e, v);
    PolyEdgeStep(e);
    int guard = GetRenderState()->lastVertex + 2;
    while (e->stepsLeft < 0 && v[e->to].kind == VERTEX_MONOTONE && guard-- > 0) {
        if (GetRenderState()->strokeMode) {
            if (!PolySplitEdge(e, v))
                return 0;
        } else {
            PolyEdgeContinue(e, v);
        }
    }
    return 1;
}

static POLYEDGESTRUCT *MakeEdge(int to, int direction)
{
    POLYEDGESTRUCT *e = PolyNewEdge();
    if (!e)
        return nullptr;
    e->to = to;
    e->from = to;
    e->walkDirection = direction;
    if (!AppendActive(e))
        return nullptr;
    return e;
}

int PolyAddEdgesAtY(POLYVERTEXSTRUCT *v, int *minima, int y)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    while (rs->nextMinimum < rs->minimumCount && v[minima[rs->nextMinimum]].y <= y) {
        const int m = minima[rs->nextMinimum];
        for (int direction = 0; direction < 2; direction++) {
            POLYEDGESTRUCT *e = MakeEdge(m, direction);
            if (!e || !PolyEdgeStart(e, v))
                return 0;
        }
        rs->nextMinimum++;
    }
    return 1;
}

// Minima above the top: each chain of monotone vertices is followed while
// it lies above the top; the edge that crosses the top is started and
// skipped forward to the row above it.
int PolyStartEdgesAtMinimum(POLYVERTEXSTRUCT *v, int *minima, int top)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    const int last = rs->lastVertex;
    while (rs->nextMinimum < rs->minimumCount && v[minima[rs->nextMinimum]].y < top) {
        const int m = minima[rs->nextMinimum];
        for (int direction = 0; direction < 2; direction++) {
            int at = m;
            for (int guard = 0; guard <= last; guard++) {
                const int n = direction == 0 ? PolyNextVertex(v, last, at) : PolyPrevVertex(v, last, at);
                if (v[n].y >= top) {
                    POLYEDGESTRUCT *e = MakeEdge(at, direction);
                    if (!e || !PolyEdgeStart(e, v))
                        return 0;
                    PolyEdgeSkipRows(e, top - v[at].y - 1);
                    break;
                }
                if (v[n].kind != VERTEX_MONOTONE)
                    break;
                at = n;
            }
        }
        rs->nextMinimum++;
    }
    return 1;
}

void PolyRemoveEdge(int index)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    FreeEdge(rs->active[index]);
    memmove(&rs->active[index], &rs->active[index + 1],
            (size_t)(rs->activeCount - index - 1) * sizeof(POLYEDGESTRUCT *));
    rs->activeCount--;
    rs->active[rs->activeCount] = nullptr;
}

void PolyFreeEdges(void)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    for (int i = 0; i < rs->activeCount; i++) {
        FreeEdge(rs->active[i]);
        rs->active[i] = nullptr;
    }
    rs->activeCount = 0;
}

// Up to sixteen edges the sort is an insertion sort that moves an edge
// only past edges strictly to its right, as std::sort's own is for so few,
// so ties keep their order either way; the list is nearly in order from the
// scanline before, so this is cheap.
static void InsertionSortByX(POLYEDGESTRUCT **edges, int count)
{
    for (int i = 1; i < count; i++) {
        POLYEDGESTRUCT *e = edges[i];
        int j = i;
        for (; j > 0 && e->left < edges[j - 1]->left; j--)
            edges[j] = edges[j - 1];
        edges[j] = e;
    }
}

void PolySortActiveByX(void)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    if (PolyFastSpans && rs->activeCount <= 16) {
        InsertionSortByX(rs->active, rs->activeCount);
        return;
    }
    std::sort(rs->active, rs->active + rs->activeCount,
              [](const POLYEDGESTRUCT *a, const POLYEDGESTRUCT *b) { return a->left < b->left; });
}

void PolySortActiveBySubpath(const POLYVERTEXSTRUCT *v)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    std::sort(rs->active, rs->active + rs->activeCount,
              [v](const POLYEDGESTRUCT *a, const POLYEDGESTRUCT *b) {
                  const int sa = v[a->to].subPath, sb = v[b->to].subPath;
                  return sa != sb ? sa < sb : a->left < b->left;
              });
}

void PolySortPenEdges(void)
{
    RENDERSTATESTRUCT *rs = GetRenderState();
    std::sort(rs->active, rs->active + rs->activeCount,
              [](const POLYEDGESTRUCT *a, const POLYEDGESTRUCT *b) { return a->penLeft < b->penLeft; });
}

void PolyClearBytes(BYTE *row, int first, int last)
{
    if (last >= first)
        memset(row + first, 0, (size_t)(last - first + 1));
}

void PolyUnionRect(INT *a, const INT *b, int *empty)
{
    if (*empty) {
        memcpy(a, b, 4 * sizeof(INT));
        *empty = 0;
        return;
    }
    a[0] = min(a[0], b[0]);
    a[1] = min(a[1], b[1]);
    a[2] = max(a[2], b[2]);
    a[3] = max(a[3], b[3]);
}

// Adds the sub-sample columns lo..hi to their pixels' counts: a pixel's
// count grows by the columns of it in the range (the capped count stops at
// 16). The plain form adds column by column; the fast form adds each
// pixel's share at once, the whole pixels between the ends in one loop
// the compiler runs many bytes at a time.
static void AddCoveragePlain(BYTE *coverage, int lo, int hi, int cap)
{
    if (cap) {
        for (int x = lo; x <= hi; x++)
            if (coverage[x >> 2] < 16)
                coverage[x >> 2]++;
        return;
    }
    int x = lo;
    for (; x <= hi && (x & 3); x++)
        coverage[x >> 2]++;
    for (; x + 3 <= hi; x += 4)
        coverage[x >> 2] += 4;
    for (; x <= hi; x++)
        coverage[x >> 2]++;
}

static inline void AddColumns(BYTE *count, int columns, int cap)
{
    if (!cap)
        *count = (BYTE)(*count + columns);
    else if (*count < 16)
        *count = (BYTE)(*count + columns > 16 ? 16 : *count + columns);
}

void PolyAddCoverage(BYTE *coverage, int lo, int hi, int base, int cap)
{
    lo -= base;
    hi -= base;
    if (hi < lo || hi < 0)
        return;
    if (lo < 0)
        lo = 0;
    if (!PolyFastSpans) {
        AddCoveragePlain(coverage, lo, hi, cap);
        return;
    }
    const int first = lo >> 2, last = hi >> 2;
    if (first == last) {
        AddColumns(coverage + first, hi - lo + 1, cap);
        return;
    }
    AddColumns(coverage + first, 4 - (lo & 3), cap);
    BYTE *p = coverage + first + 1, *end = coverage + last;
    if (cap)
        for (; p < end; p++)
            AddColumns(p, 4, 1);
    else
        for (; p < end; p++)
            *p = (BYTE)(*p + 4);
    AddColumns(coverage + last, (hi & 3) + 1, cap);
}

void PolySoftRowFill(IMAGEWINSTRUCT *image, int lo, int hi)
{
    OBJDOCSTRUCT *doc = image->objDoc;
    if (!doc->softCoverageRow)
        return;
    for (int x = lo; x <= hi; x++) {
        const int i = x - doc->softOuter[0];
        if (i >= 0 && x <= doc->softOuter[2])
            doc->softCoverageRow[i] = 255;
    }
}

// The outer rectangle reaches twice the soft width beyond the scan range,
// clipped to the box; both are kept in whole pixels.
void PolySetSoftRects(IMAGEWINSTRUCT *image, const INT *scan, const INT *box, int antiAlias)
{
    OBJDOCSTRUCT *doc = image->objDoc;
    if (!doc->softPass)
        return;
    const INT grow = antiAlias ? 8 * doc->softWidth : 2 * doc->softWidth;
    INT outer[4] = {scan[0] - grow, scan[1] - grow, scan[2] + grow, scan[3] + grow};
    INT inner[4] = {scan[0], scan[1], scan[2], scan[3]};
    IntersectObjRect(outer, box, outer);
    IntersectObjRect(inner, box, inner);
    for (int i = 0; i < 4; i++) {
        doc->softOuter[i] = antiAlias ? outer[i] >> 2 : outer[i];
        doc->softInner[i] = antiAlias ? inner[i] >> 2 : inner[i];
    }
}
