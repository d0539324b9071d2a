// Curve flattening and outline polygons. Flattening is integer-only: the
// curve is split at its midpoint in 1/64 units down to the depth limit.
#include <string.h>

#include "objects/objcurv.h"

#include "imagestore/imagestore.h"
#include "objects/objattr.h"
#include "objects/objxform.h"
#include "objects/objxor.h"
#include "objects/poly.h"
#include "objects/renderstate.h"

static thread_local RENDERSTATESTRUCT RenderState;

RENDERSTATESTRUCT *GetRenderState(void)
{
    return &RenderState;
}

static const char Module[] = "objcurv";

int CurveScratchPoints(void)
{
    if (CurveDepth > 9)
        CurveDepth = 9;
    switch (CurveDepth) {
    case 9: return 258;
    case 8: return 130;
    case 7: return 66;
    default: return 34;
    }
}

void AddCurvePoint(INT x, INT y, INT *points, int *count)
{
    if (*count > 0 && points[2 * *count - 2] == x && points[2 * *count - 1] == y)
        return;
    points[2 * *count] = x;
    points[2 * *count + 1] = y;
    (*count)++;
}

static long long Distance(long long a, long long b)
{
    return a > b ? a - b : b - a;
}

// Halving is an arithmetic shift, rounding toward minus infinity.
void SubdivideBezier(long long x0, long long x1, long long x2, long long x3, long long y0,
                     long long y1, long long y2, long long y3, INT *points, int *count)
{
    RENDERSTATESTRUCT *rs = &RenderState;
    rs->subdivisionLevel++;
    if (CurveDepth > rs->subdivisionLevel) {
        const long long lx1 = (x0 + x1) >> 1, ly1 = (y0 + y1) >> 1;
        const long long mx = (x1 + x2) >> 1, my = (y1 + y2) >> 1;
        const long long rx2 = (x3 + x2) >> 1, ry2 = (y3 + y2) >> 1;
        const long long lx2 = (lx1 + mx) >> 1, ly2 = (ly1 + my) >> 1;
        const long long rx1 = (mx + rx2) >> 1, ry1 = (my + ry2) >> 1;
        const long long midx = (lx2 + rx1) >> 1, midy = (ly2 + ry1) >> 1;
        if (Distance(x0, midx) >= 4 || Distance(y0, midy) >= 4)
            SubdivideBezier(x0, lx1, lx2, midx, y0, ly1, ly2, midy, points, count);
        AddCurvePoint((INT)(midx >> rs->outputShift), (INT)(midy >> rs->outputShift), points, count);
        if (Distance(x3, midx) >= 4 || Distance(y3, midy) >= 4)
            SubdivideBezier(midx, rx1, rx2, x3, midy, ry1, ry2, y3, points, count);
    }
    rs->subdivisionLevel--;
}

// The buffer must hold CurveScratchPoints() points beyond count.
void FlattenBezier(INT x0, INT x1, INT x2, INT x3, INT y0, INT y1, INT y2, INT y3, int quarter,
                   INT *points, int *count)
{
    RENDERSTATESTRUCT *rs = &RenderState;
    if (CurveDepth > 9)
        CurveDepth = 9;
    const long long scale = quarter ? 4 : 1;
    rs->outputShift = quarter ? 4 : 6;
    AddCurvePoint((INT)(x0 * scale), (INT)(y0 * scale), points, count);
    rs->subdivisionLevel = 0;
    SubdivideBezier(x0 * 64LL, x1 * 64LL, x2 * 64LL, x3 * 64LL, y0 * 64LL, y1 * 64LL, y2 * 64LL,
                    y3 * 64LL, points, count);
    AddCurvePoint((INT)(x3 * scale), (INT)(y3 * scale), points, count);
}

int AppendPolygonPoint(INT **buffer, int *count, INT x, INT y, int *capacity)
{
    INT *points = *buffer;
    if (*count > 0 && points[2 * *count - 2] == x && points[2 * *count - 1] == y)
        return 1;
    if (*count + 1 >= *capacity) {
        // Growing by half again (34 points at the least) keeps a long
        // flattened path's copying linear.
        const int more = *capacity / 2 > 34 ? *capacity / 2 : 34;
        if (*capacity > 0x3fffffff / 2 - more) {
            MemFree(points);
            *buffer = nullptr;
            ReportObjOutOfMemory(Module, 351);
            return 0;
        }
        INT *grown = (INT *)MemAlloc((size_t)(*capacity + more) * 2 * sizeof(INT));
        if (!grown) {
            MemFree(points);
            *buffer = nullptr;
            ReportObjOutOfMemory(Module, 351);
            return 0;
        }
        memcpy(grown, points, (size_t)*count * 2 * sizeof(INT));
        MemFree(points);
        *buffer = points = grown;
        *capacity += more;
    }
    points[2 * *count] = x;
    points[2 * *count + 1] = y;
    (*count)++;
    return 1;
}

// Appends one segment of a path: straight when both its control points lie
// on their nodes, else flattened in quarter mode into the scratch buffer.
static int AppendSegment(const NODESTRUCT *a, const NODESTRUCT *b, INT *scratch, INT **out,
                         int *count, int *capacity)
{
    if (a->outX == a->x && a->outY == a->y && b->inX == b->x && b->inY == b->y)
        return AppendPolygonPoint(out, count, a->x, a->y, capacity) &&
               AppendPolygonPoint(out, count, b->x, b->y, capacity);
    int m = 0;
    FlattenBezier(a->x, a->outX, b->inX, b->x, a->y, a->outY, b->inY, b->y, 1, scratch, &m);
    for (int i = 0; i < m; i++)
        if (!AppendPolygonPoint(out, count, scratch[2 * i] >> 2, scratch[2 * i + 1] >> 2, capacity))
            return 0;
    return 1;
}

// Takes the exact-size copy of a point buffer as the polygon.
static int FinishPolygon(INT *points, int count, POLYSTRUCT *polygon, int line)
{
    INT *exact = (INT *)MemAlloc((size_t)count * 2 * sizeof(INT));
    if (!exact) {
        if (line)
            ReportObjOutOfMemory(Module, line);
        return 0;
    }
    memcpy(exact, points, (size_t)count * 2 * sizeof(INT));
    polygon->count = count;
    polygon->points = exact;
    return 1;
}

// A path of fewer than two nodes has no segments and gives an empty polygon.
int PathToPolygon(const PATHSTRUCT *path, POLYSTRUCT *polygon, int closed, IMAGEWINSTRUCT *image)
{
    (void)image;
    INT *scratch = (INT *)MemAlloc((size_t)CurveScratchPoints() * 2 * sizeof(INT));
    int capacity = 34, count = 0;
    INT *out = (INT *)MemAlloc((size_t)capacity * 2 * sizeof(INT));
    if (!scratch || !out) {
        MemFree(scratch);
        MemFree(out);
        return 0;
    }
    const int n = path && path->nodes ? path->count : 0;
    int ok = 1;
    for (int i = 0; ok && i + 1 < n; i++)
        ok = AppendSegment(&path->nodes[i], &path->nodes[i + 1], scratch, &out, &count, &capacity);
    if (ok && closed && n >= 2)
        ok = AppendSegment(&path->nodes[n - 1], &path->nodes[0], scratch, &out, &count, &capacity);
    if (ok)
        ok = FinishPolygon(out, count, polygon, 0);
    MemFree(scratch);
    MemFree(out);
    return ok;
}

// The ellipse inscribed in the rectangle: one quarter flattened, mirrored
// into the other three. The points where quarters meet appear twice and the
// last point equals the first.
int EllipseToPolygon(const INT *rect, POLYSTRUCT *polygon)
{
    const INT cx = (INT)(((long long)rect[0] + rect[2]) / 2);
    const INT cy = (INT)(((long long)rect[1] + rect[3]) / 2);
    const INT rx = (INT)(((long long)rect[2] - rect[0]) / 2);
    const INT ry = (INT)(((long long)rect[3] - rect[1]) / 2);
    const INT kx = TruncToInt(0.55L * rx), ky = TruncToInt(0.55L * ry);
    INT *q = (INT *)MemAlloc((size_t)CurveScratchPoints() * 2 * sizeof(INT));
    if (!q) {
        ReportObjOutOfMemory(Module, 702);
        return 0;
    }
    int m = 0;
    FlattenBezier(rx, rx, kx, 0, 0, ky, ry, ry, 1, q, &m);
    for (int i = 0; i < 2 * m; i++)
        q[i] >>= 2;
    INT *p = (INT *)MemAlloc((size_t)4 * m * 2 * sizeof(INT));
    if (!p) {
        MemFree(q);
        ReportObjOutOfMemory(Module, 712);
        return 0;
    }
    for (int i = 0; i < m; i++) {
        const INT *a = &q[2 * i], *r = &q[2 * (m - 1 - i)];
        p[2 * i] = cx + a[0];
        p[2 * i + 1] = cy + a[1];
        p[2 * (m + i)] = cx - r[0];
        p[2 * (m + i) + 1] = cy + r[1];
        p[2 * (2 * m + i)] = cx - a[0];
        p[2 * (2 * m + i) + 1] = cy - a[1];
        p[2 * (3 * m + i)] = cx + r[0];
        p[2 * (3 * m + i) + 1] = cy - r[1];
    }
    MemFree(q);
    polygon->count = 4 * m;
    polygon->points = p;
    return 1;
}

int RectToPolygon(const INT *rect, POLYSTRUCT *polygon)
{
    INT *p = (INT *)MemAlloc(5 * 2 * sizeof(INT));
    if (!p) {
        ReportObjOutOfMemory("objdisp", 197);
        return 0;
    }
    const INT pts[10] = {rect[0], rect[1], rect[0], rect[3], rect[2], rect[3], rect[2], rect[1], rect[0], rect[1]};
    memcpy(p, pts, sizeof pts);
    polygon->count = 5;
    polygon->points = p;
    return 1;
}

static void Widen(INT *box, INT x, INT y)
{
    if (x < box[0])
        box[0] = x;
    if (y < box[1])
        box[1] = y;
    if (x > box[2])
        box[2] = x;
    if (y > box[3])
        box[3] = y;
}

// While collecting, a polygon goes to the open list for open paths, else to
// the closed list, as long as the list keeps room for its terminator.
static void CollectPolygon(const OBJSTRUCT *object, const POLYSTRUCT *polygon)
{
    RENDERSTATESTRUCT *rs = &RenderState;
    const bool open = object->type == OBJ_OPENPATH;
    POLYSTRUCT *list = open ? rs->openList : rs->closedList;
    int *count = open ? &rs->openCount : &rs->closedCount;
    if (!list || *count + 2 >= CollectListSize)
        return;
    list[*count] = *polygon;
    (*count)++;
    list[*count].count = 0;
    list[*count].points = nullptr;
}

// Takes the object's polygon cache through its transform, records its two
// boxes, and renders it, collects it or culls it against the update
// rectangle. An object without points draws nothing, and that is success.
int RenderObjectPolygons(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image)
{
    POLYSTRUCT *cache = object->polys;
    if (!cache || !cache->points || cache->count < 1) {
        FreePolyCache(cache);
        object->polys = nullptr;
        return 1;
    }
    double sine = 0, cosine = 1;
    AngleSinCos(transform->angle, &sine, &cosine);
    INT *dataBox = object->dataBox, *box = object->box;
    dataBox[0] = dataBox[2] = cache->points[0];
    dataBox[1] = dataBox[3] = cache->points[1];
    INT fx = cache->points[0], fy = cache->points[1];
    XformPoint(transform, &fx, &fy, sine, cosine);
    box[0] = box[2] = fx;
    box[1] = box[3] = fy;
    const bool collecting = RenderState.collectNesting > 0;
    for (POLYSTRUCT *p = cache; p->points; p++) {
        for (int i = 0; i < p->count; i++) {
            INT *pt = &p->points[2 * i];
            Widen(dataBox, pt[0], pt[1]);
            XformPoint(transform, &pt[0], &pt[1], sine, cosine);
            Widen(box, pt[0], pt[1]);
        }
        if (collecting)
            CollectPolygon(object, p);
    }
    if (collecting)
        return 1;  // the collected entries point into the cache, which stays

    int result = 1;
    OBJDOCSTRUCT *doc = image->objDoc;
    INT update[4] = {doc->updateRect[0], doc->updateRect[1], doc->updateRect[2], doc->updateRect[3]};
    INT mx = GetObjectMargin(object, image), my = mx;
    UnitsToWindowSize(image, &mx, &my);
    INT x1 = box[0], y1 = box[1], x2 = box[2], y2 = box[3];
    UnitsToWindow(image, &x1, &y1);
    UnitsToWindow(image, &x2, &y2);
    if (y1 > y2) {
        INT t = y1;
        y1 = y2;
        y2 = t;
    }
    const bool meets = (long long)x2 + mx >= update[0] && (long long)y2 + my >= update[1] &&
                       (long long)x1 - mx <= update[2] && (long long)y1 - my <= update[3];
    if (meets && !doc->outlineView)
        result = PolyRenderObject(cache, object->style, doc->antiAliasPass, update, 0, image, object,
                                  RenderState.fillPrepared, transform);
    FreePolyCache(object->polys);
    object->polys = nullptr;
    return result;
}

// One Bezier segment given in object units, drawn in the window as an
// exclusive-or line when both its controls lie on their ends, else as a
// polyline flattened in window coordinates. The pattern serves lines only.
void DrawBezierXor(INT x0, INT y0, INT x1, INT y1, INT x2, INT y2, INT x3, INT y3, int pattern,
                   IMAGEWINSTRUCT *image)
{
    if (x1 == x0 && y1 == y0 && x2 == x3 && y2 == y3) {
        UnitsToWindow(image, &x0, &y0);
        UnitsToWindow(image, &x3, &y3);
        XorLine(x0, y0, x3, y3, image, pattern);
        return;
    }
    UnitsToWindow(image, &x0, &y0);
    UnitsToWindow(image, &x1, &y1);
    UnitsToWindow(image, &x2, &y2);
    UnitsToWindow(image, &x3, &y3);
    const int capacity = CurveScratchPoints();
    INT *scratch = (INT *)MemAlloc((size_t)capacity * 2 * sizeof(INT));
    POINT *points = (POINT *)MemAlloc((size_t)(capacity + 1) * sizeof(POINT));
    if (!scratch || !points) {
        MemFree(scratch);
        MemFree(points);
        return;
    }
    int m = 0;
    FlattenBezier(x0, x1, x2, x3, y0, y1, y2, y3, 1, scratch, &m);
    for (int i = 0; i < m; i++) {
        points[i].x = scratch[2 * i] >> 2;
        points[i].y = scratch[2 * i + 1] >> 2;
    }
    if (m == 1)
        points[m++] = points[0];  // a polyline needs two points
    OBJDOCSTRUCT *doc = image->objDoc;
    if (doc && doc->xorDC) {
        Polyline(doc->xorDC, points, m);
    } else if (HDC dc = GetDC(image->canvas)) {
        SetROP2(dc, R2_XORPEN);
        HGDIOBJ old = SelectObject(dc, SharedXorPen());
        Polyline(dc, points, m);
        if (old)
            SelectObject(dc, old);
        ReleaseDC(image->canvas, dc);
    }
    MemFree(scratch);
    MemFree(points);
}

// ---- Node forms of rectangles, ovals and paths ----

static void SetNode(NODESTRUCT *n, INT x, INT y, INT inX, INT inY, INT outX, INT outY, DWORD flags)
{
    n->x = x, n->y = y, n->inX = inX, n->inY = inY, n->outX = outX, n->outY = outY;
    n->flags = flags;
}

// The corners from (x2, y2) round to (x1, y2), each a cusp with both
// controls on its point.
NODESTRUCT *RectToNodes(const INT *rect, int *count)
{
    NODESTRUCT *n = (NODESTRUCT *)MemAlloc(4 * sizeof(NODESTRUCT));
    if (!n) {
        ReportObjOutOfMemory(Module, 1118);
        return nullptr;
    }
    const DWORD corner = NODE_ASYMMETRIC | NODE_CUSP | NODE_INSTRAIGHT | NODE_OUTSTRAIGHT;
    SetNode(&n[0], rect[2], rect[3], rect[2], rect[3], rect[2], rect[3], corner);
    SetNode(&n[1], rect[2], rect[1], rect[2], rect[1], rect[2], rect[1], corner);
    SetNode(&n[2], rect[0], rect[1], rect[0], rect[1], rect[0], rect[1], corner);
    SetNode(&n[3], rect[0], rect[3], rect[0], rect[3], rect[0], rect[3], corner);
    *count = 4;
    return n;
}

// Four smooth nodes, top, right, bottom and left, the controls 0.55 of
// the half-axes along the tangents.
NODESTRUCT *OvalToNodes(const INT *rect, int *count)
{
    NODESTRUCT *n = (NODESTRUCT *)MemAlloc(4 * sizeof(NODESTRUCT));
    if (!n) {
        ReportObjOutOfMemory(Module, 1138);
        return nullptr;
    }
    const INT cx = (INT)(((long long)rect[0] + rect[2]) / 2);
    const INT cy = (INT)(((long long)rect[1] + rect[3]) / 2);
    const INT rx = (INT)(((long long)rect[2] - rect[0]) / 2);
    const INT ry = (INT)(((long long)rect[3] - rect[1]) / 2);
    const INT kx = TruncToInt(0.55L * rx), ky = TruncToInt(0.55L * ry);
    SetNode(&n[0], cx, cy + ry, cx - kx, cy + ry, cx + kx, cy + ry, 0);
    SetNode(&n[1], cx + rx, cy, cx + rx, cy + ky, cx + rx, cy - ky, 0);
    SetNode(&n[2], cx, cy - ry, cx + kx, cy - ry, cx - kx, cy - ry, 0);
    SetNode(&n[3], cx - rx, cy, cx - rx, cy - ky, cx - rx, cy + ky, 0);
    *count = 4;
    return n;
}

// A copy of the path's nodes without the node selection bits: there is no
// node table that a rebuild would keep them for.
NODESTRUCT *CopyPathNodes(const PATHSTRUCT *path, int *count)
{
    *count = 0;
    if (!path || !path->nodes || path->count < 1)
        return nullptr;
    NODESTRUCT *n = (NODESTRUCT *)MemAlloc((size_t)path->count * sizeof(NODESTRUCT));
    if (!n) {
        ReportObjOutOfMemory(Module, 1160);
        return nullptr;
    }
    memcpy(n, path->nodes, (size_t)path->count * sizeof(NODESTRUCT));
    for (int i = 0; i < path->count; i++)
        n[i].flags &= ~(DWORD)(NODE_CURRENT | NODE_SELECTED);
    *count = path->count;
    return n;
}
