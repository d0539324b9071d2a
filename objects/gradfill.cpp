// Gradient ramps: four-point, five-point, circular and linear meshes, and
// the scanline fill between their edges. Integer arithmetic throughout the
// rows; the mesh is built once per object pass.
#include "objects/gradfill.h"
#include "objects/poly.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/objcurv.h"
#include "objects/objxform.h"
#include "raster/cmyk.h"
#include "raster/raster.h"

// One mesh per use: the colour mesh serves the fill and the edge ramps.
struct RAMPMESHSTRUCT {
    // The slots have a fixed meaning per kind, and MeshEdges and VertexValue rely on it. Four- and
    // five-point: corners 0 to 3, slot 4 a copy of corner 0, slot 5 the centre. Linear: slots 2i
    // and 2i+1 are the two ends of stop line i. Circular: slot 0 the centre, then the ring.
    RAMPVERTEXSTRUCT v[RampMeshRoom];
    int count;
    int ringCount;
};

// Per thread, so rows can be filled in several threads at once, but a thread must build its own
// mesh before it calls RampScanLine; a mesh prepared elsewhere is not seen here.
static thread_local RAMPMESHSTRUCT ColorMesh, AlphaMesh;

// Fill and edge share ColorMesh, so preparing one overwrites the other. Finish the rows of one
// pass before preparing the next. Transparency has its own mesh and can stay prepared beside a
// colour ramp.
static RAMPMESHSTRUCT *MeshOf(int ramp)
{
    return ramp == RAMP_TRANSPARENCY ? &AlphaMesh : &ColorMesh;
}

// The pointer leads into the calling thread's own storage: don't free it, and expect the next
// build for the same mesh to change what it shows.
RAMPVERTEXSTRUCT *RampMesh(int ramp, int *count)
{
    RAMPMESHSTRUCT *m = MeshOf(ramp);
    *count = m->count;
    return m->v;
}

// The fields of ramp r, which the three sub-records keep in different
// orders.
struct RAMPFIELDS {
    INT kind, centreX, centreY, angle, stopCount;
    // Borrowed from the style, which must stay alive and unchanged while the fields are in use.
    const COLORSTRUCT *stops;
    const RAMPVERTEXSTRUCT *keys;
};

static RAMPFIELDS FieldsOf(const OBJSTYLESTRUCT *s, int ramp)
{
    RAMPFIELDS f;
    if (ramp == RAMP_TRANSPARENCY) {
        const TRANSPRAMPSTRUCT &r = s->transparencyRamp;
        f = {r.kind, r.centreX, r.centreY, r.angle, r.stopCount, r.stops, r.keys};
    } else if (ramp == RAMP_EDGE) {
        const EDGEFILLSTRUCT &r = s->edgeFill;
        f = {r.kind, r.centreX, r.centreY, r.angle, r.stopCount, r.stops, r.keys};
    } else {
        const INTERIORFILLSTRUCT &r = s->interiorFill;
        f = {r.kind, r.centreX, r.centreY, r.angle, r.stopCount, r.stops, r.keys};
    }
    // The stop table has RampStopCount entries whatever a file said.
    if (f.stopCount > RampStopCount)
        f.stopCount = RampStopCount;
    // With no usable stops the count becomes 0, and the later steps then take an all-zero colour
    // instead of reading the table.
    if (f.stopCount < 0 || !f.stops)
        f.stopCount = 0;
    return f;
}

// A saturating quotient; a zero divisor gives 0.
static long long ScaleBy(long long v, long long num, long long den)
{
    // The signs of num and den are dropped, so a mirrored transform still widens the box: v = 10,
    // num = -200, den = 100 gives 20, not -20.
    if (den == 0)
        return 0;
    return v * llabs(num) / llabs(den);
}

// The keys supply the colours; their stored positions are overwritten with those of the widened
// box.
static void FourFiveMesh(RAMPMESHSTRUCT *m, const RAMPFIELDS &f, INT X1, INT Y1, INT X2, INT Y2)
{
    for (int i = 0; i < 6; i++)
        m->v[i] = f.keys[i];
    // The corners run round the box, so neighbours in the list are joined by a side.
    const INT xs[4] = {X1, X2, X2, X1}, ys[4] = {Y1, Y1, Y2, Y2};
    for (int i = 0; i < 4; i++) {
        m->v[i].x = xs[i];
        m->v[i].y = ys[i];
    }
    // The repeated corner lets MeshEdges join i to i + 1 for the fourth side without wrapping
    // round. It has to be copied after the corner positions are set.
    m->v[4] = m->v[0];
    RAMPVERTEXSTRUCT *c = &m->v[5];
    if (f.kind == FILL_4PT) {
        c->x = (INT)(((long long)xs[0] + xs[1] + xs[2] + xs[3]) >> 2);
        c->y = (INT)(((long long)ys[0] + ys[1] + ys[2] + ys[3]) >> 2);
        BYTE *cb = (BYTE *)&c->color;
        // These are the colour bytes that SetChannels picks as sources: 0 to 2 for shallow rows, 3
        // for transparency, 8 to 11 for deep rows. A new source byte there must be added here too,
        // or the centre keeps the key's own value for it.
        static const int Mean[8] = {0, 1, 2, 3, 8, 9, 10, 11};
        for (int b : Mean) {
            int sum = 0;
            for (int i = 0; i < 4; i++)
                sum += ((const BYTE *)&m->v[i].color)[b];
            // The mean rounds down: corner bytes 10, 20, 30 and 41 sum to 101 and give 25.
            cb[b] = (BYTE)(sum >> 2);
        }
    } else {
        // The centre is given in thousandths of the box size: X1 = 0, X2 = 99 and centreX = 500
        // give x = 50. Its colour stays that of the sixth key.
        c->x = (INT)(X1 + ((long long)X2 - X1 + 1) * f.centreX / 1000);
        c->y = (INT)(Y1 + ((long long)Y2 - Y1 + 1) * f.centreY / 1000);
    }
    m->count = 6;
}

// The stop lines of a turned linear ramp stretched to cover the turned
// square about the box centre, turned by the angle, then squeezed back to
// the box's aspect.
static void TurnLinearMesh(RAMPMESHSTRUCT *m, INT angle, INT X1, INT Y1, INT X2, INT Y2)
{
    XFORMSTRUCT xf;
    InitXform(&xf, X1, Y1, X2, Y2);
    const long long w = (long long)X2 - X1, h = (long long)Y2 - Y1;
    INT sq[4];
    // The shorter axis is extended about the centre to make a square, with one unit to spare on
    // both sides. For w = 100, h = 200 and centre 50, x runs from -51 to 151.
    if (h >= w) {
        sq[0] = (INT)(xf.centreX - h / 2 - 1);
        sq[2] = (INT)(xf.centreX + h / 2 + 1);
        sq[1] = Y1;
        sq[3] = Y2;
    } else {
        sq[1] = (INT)(xf.centreY - w / 2 - 1);
        sq[3] = (INT)(xf.centreY + w / 2 + 1);
        sq[0] = X1;
        sq[2] = X2;
    }
    XFORMSTRUCT turn = xf;
    // Angles are in tenths of a degree, so this turns the square backwards. The bounds of the
    // result tell how large an upright ramp must be to cover the square once it is turned
    // forwards.
    turn.angle = 3600 - angle;
    double s = 0, c = 1;
    AngleSinCos(turn.angle, &s, &c);
    // The bounds start inside out so that the first corner sets them.
    INT bx1 = 0x7fffffff, by1 = 0x7fffffff, bx2 = -0x7fffffff - 1, by2 = -0x7fffffff - 1;
    for (int k = 0; k < 4; k++) {
        // Bit 0 of k picks the x side and bit 1 the y side, which visits the four corners.
        INT x = sq[k & 1 ? 2 : 0], y = sq[k & 2 ? 3 : 1];
        XformPoint(&turn, &x, &y, s, c);
        bx1 = x < bx1 ? x : bx1;
        bx2 = x > bx2 ? x : bx2;
        by1 = y < by1 ? y : by1;
        by2 = y > by2 ? y : by2;
    }
    // The current size differs from the box size set by InitXform, so one XformPoint call both
    // stretches and turns. A 200-unit square at 450 needs about 284 units each way.
    xf.curWidth = bx2 - bx1;
    xf.curHeight = by2 - by1;
    xf.angle = angle;
    s = 0;
    c = 1;
    AngleSinCos(angle, &s, &c);
    for (int i = 0; i < m->count; i++)
        XformPoint(&xf, &m->v[i].x, &m->v[i].y, s, c);
    // A square box has no aspect to restore, and an empty one must not reach the divisions below.
    if (w == h || w <= 0 || h <= 0)
        return;
    // Start again from a plain transform, because xf still holds the angle and the stretched size.
    // The squeeze then works on one axis about the centre: w = 100, h = 200 halves the x
    // distances.
    InitXform(&xf, X1, Y1, X2, Y2);
    if (h >= w)
        xf.curWidth = (INT)((long long)xf.curWidth * w / h);
    else
        xf.curHeight = (INT)((long long)xf.curHeight * h / w);
    for (int i = 0; i < m->count; i++)
        XformPoint(&xf, &m->v[i].x, &m->v[i].y, 0, 1);
}

static void LinearMesh(RAMPMESHSTRUCT *m, const RAMPFIELDS &f, INT X1, INT Y1, INT X2, INT Y2)
{
    // Two lines at least, or n - 1 below would divide by zero. A line that has no stop takes the
    // all-zero colour.
    const int n = f.stopCount < 2 ? 2 : f.stopCount;
    static const COLORSTRUCT None = {};
    for (int i = 0; i < n; i++) {
        // Stops are evenly spaced from X1 to X2: three stops over 0 to 100 fall at 0, 50 and 100.
        const INT x = (INT)(X1 + ((long long)X2 - X1) * i / (n - 1));
        const COLORSTRUCT &colour = i < f.stopCount ? f.stops[i] : None;
        // Even slots lie on Y2 and odd slots on Y1. MeshEdges joins even to even and odd to odd,
        // so the order must be kept.
        m->v[2 * i] = {x, Y2, colour};
        m->v[2 * i + 1] = {x, Y1, colour};
    }
    m->count = 2 * n;
    if (f.angle != 0)
        TurnLinearMesh(m, f.angle, X1, Y1, X2, Y2);
}

static int CircularMesh(RAMPMESHSTRUCT *m, const RAMPFIELDS &f, INT X1, INT Y1, INT X2, INT Y2)
{
    const long long hw = ((long long)X2 - X1 + 1) >> 1, hh = ((long long)Y2 - Y1 + 1) >> 1;
    const long long cx = ((long long)X1 + X2) >> 1, cy = ((long long)Y1 + Y2) >> 1;
    // An ellipse with half axes of root two times the box's half sizes passes through the box
    // corners, since 1/2 + 1/2 = 1. The ring therefore encloses the whole box, corners included.
    const INT rx = TruncToInt(sqrt(2.0) * (double)hw), ry = TruncToInt(sqrt(2.0) * (double)hh);
    const INT rect[4] = {(INT)(cx - rx), (INT)(cy - ry), (INT)(cx + rx), (INT)(cy + ry)};
    POLYSTRUCT ring = {};
    // CurveDepth is shared with other curve code, so it is put back before the result is tested,
    // on failure as well.
    const int depth = CurveDepth;
    CurveDepth = 5;
    const int ok = EllipseToPolygon(rect, &ring);
    CurveDepth = depth;
    if (!ok)
        return 0;
    // One slot is kept for the centre, which goes in ahead of the ring.
    int points = ring.count;
    if (points > RampMeshRoom - 1)
        points = RampMeshRoom - 1;
    // The centre is placed within the box, not within the larger ring. Colours stay zero here
    // because VertexValue takes circular colours straight from the stops.
    m->v[0] = {(INT)(X1 + ((long long)X2 - X1 + 1) * f.centreX / 1000),
               (INT)(Y1 + ((long long)Y2 - Y1 + 1) * f.centreY / 1000), {}};
    for (int i = 0; i < points; i++)
        m->v[i + 1] = {ring.points[2 * i], ring.points[2 * i + 1], {}};
    MemFree(ring.points);
    m->count = m->ringCount = points + 1;
    return 1;
}

int BuildRampMesh(const INT *box, OBJSTYLESTRUCT *style, int *count, int ramp)
{
    RAMPMESHSTRUCT *m = MeshOf(ramp);
    const RAMPFIELDS f = FieldsOf(style, ramp);
    // Emptied first, so a failed build or a kind without a mesh leaves nothing for RampScanLine to
    // draw from the last use.
    m->count = 0;
    m->ringCount = 0;
    // The mesh reaches a twentieth of the box beyond each side, and at least one unit: 0 to 400
    // becomes -20 to 420.
    INT bw = (INT)(((long long)box[2] - box[0]) / 20), bh = (INT)(((long long)box[3] - box[1]) / 20);
    bw = bw < 1 ? 1 : bw;
    bh = bh < 1 ? 1 : bh;
    // Boxes at the edge of the coordinate range keep their margin inside it.
    auto widen = [](long long v) { return (INT)(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); };
    const INT X1 = widen((long long)box[0] - bw), Y1 = widen((long long)box[1] - bh);
    const INT X2 = widen((long long)box[2] + bw), Y2 = widen((long long)box[3] + bh);
    int ok = 1;
    switch (f.kind) {
    case FILL_4PT:
    case FILL_5PT:
        FourFiveMesh(m, f, X1, Y1, X2, Y2);
        break;
    case FILL_LINEAR:
        LinearMesh(m, f, X1, Y1, X2, Y2);
        break;
    case FILL_CIRCULAR:
        ok = CircularMesh(m, f, X1, Y1, X2, Y2);
        break;
    // Other kinds are not an error: the mesh stays empty and the result is success.
    default:
        break;
    }
    *count = m->count;
    return ok;
}

// The margin a pass's coverage reaches beyond the object's box: the nib
// and its softness for the edge, the softness for the fill.
static INT RampMargin(const OBJSTYLESTRUCT *style, int ramp)
{
    if (ramp != RAMP_EDGE)
        return style->fillSoftness;
    long long m = style->nibWidth > style->nibHeight ? style->nibWidth : style->nibHeight;
    // A turned nib of this shape reaches as far as the diagonal of a square on its larger side: 10
    // gives 14.
    if (style->nibShape == 1 && style->nibAngle != 0)
        m = (long long)sqrt(2.0 * (double)m * (double)m);
    return (INT)(m + style->edgeSoftness);
}

int PrepareRampFill(OBJSTRUCT *object, int ramp, const XFORMSTRUCT *transform, const INT *dataBox,
                    IMAGEWINSTRUCT *image)
{
    RAMPMESHSTRUCT *m = MeshOf(ramp);
    // Cleared ahead of the early returns, or rows would be filled from the mesh of an earlier
    // object.
    m->count = 0;
    if (!object || !object->style || !dataBox)
        return 1;
    OBJSTYLESTRUCT *style = object->style;
    INT box[4] = {dataBox[0], dataBox[1], dataBox[2], dataBox[3]};
    const INT margin = RampMargin(style, ramp);
    // The margin is in drawn size while the box is in data units, so it is divided by the scale: a
    // margin of 10 with reference 100 drawn at 200 widens the box by 5, which the transform brings
    // back to 10.
    if (margin != 0 && transform) {
        // An axis drawn at size 0 adds nothing rather than dividing by it.
        const long long dx = ScaleBy(margin, transform->refWidth, transform->curWidth);
        const long long dy = ScaleBy(margin, transform->refHeight, transform->curHeight);
        // The larger of the two axes is used on both, so neither side falls short.
        long long d = dx > dy ? dx : dy;
        d = d > 0x3fffffff ? 0x3fffffff : d < -0x3fffffff ? -0x3fffffff : d;
        box[0] = TruncToInt((long double)box[0] - d);
        box[1] = TruncToInt((long double)box[1] - d);
        box[2] = TruncToInt((long double)box[2] + d);
        box[3] = TruncToInt((long double)box[3] + d);
    }
    int count = 0;
    if (!BuildRampMesh(box, style, &count, ramp))
        return 0;
    if (count == 0)
        return 1;
    double s = 0, c = 1;
    if (transform)
        AngleSinCos(transform->angle, &s, &c);
    // The vertices go from data units through the transform to window pixels, in place.
    // RampScanLine compares its y and columns with them directly, so it must run after this loop.
    for (int i = 0; i < count; i++) {
        if (transform)
            XformPoint(transform, &m->v[i].x, &m->v[i].y, s, c);
        UnitsToWindow(image, &m->v[i].x, &m->v[i].y);
    }
    return 1;
}

// ---- Rows ----

// A mesh edge crossing the row: its x and the interpolated channels (or the
// multi-stop parameter in ch[0]).
struct CROSSINGSTRUCT {
    INT x;
    long long ch[4];
};

// The state of one row's fill.
struct RAMPROWSTRUCT {
    BYTE *row;
    int bpp;           // bytes a pixel of the row written
    // Both ends are included, and x1 is not negative.
    INT x1, x2;        // columns
    int channels;      // channels computed
    int target[4];     // row byte of each channel
    int source[4];     // colour-record byte of each channel
    bool param;        // multi-stop circular
    const COLORSTRUCT *stops;
    int stopCount;
};

static int RampCompareCrossingX(const void *a, const void *b)
{
    // Compared rather than subtracted, since the difference of two distant columns can overflow.
    const INT xa = ((const CROSSINGSTRUCT *)a)->x, xb = ((const CROSSINGSTRUCT *)b)->x;
    return xa < xb ? -1 : xa > xb;
}

static inline void PutChannel(const RAMPROWSTRUCT *r, INT x, int channel, long long v)
{
    // The walks may run past the row; this test is what keeps them from writing outside it.
    if (x < r->x1 || x > r->x2)
        return;
    r->row[(size_t)x * r->bpp + r->target[channel]] = (BYTE)v;
}

// 1 when the span was one colour and has been written.
static int RampFlatSpan(const RAMPROWSTRUCT *r, const CROSSINGSTRUCT *c, const CROSSINGSTRUCT *d)
{
    for (int k = 0; k < r->channels; k++)
        if (c->ch[k] != d->ch[k])
            return 0;
    // Needs c to the left of d, which the sort gives. A flat span wholly outside the columns
    // writes nothing but still answers 1, so no walk is started for it.
    const INT lo = c->x > r->x1 ? c->x : r->x1, hi = d->x < r->x2 ? d->x : r->x2;
    for (INT x = lo; x <= hi; x++)
        for (int k = 0; k < r->channels; k++)
            r->row[(size_t)x * r->bpp + r->target[k]] = (BYTE)c->ch[k];
    return 1;
}

// A Bresenham walk from (x0, c0) to (x1, c1): both ends written, a pixel
// keeping the last value of its run.
static void RampChannelSpan(const RAMPROWSTRUCT *r, INT x0, long long c0, INT x1, long long c1,
                            int channel)
{
    const long long dx = llabs((long long)x1 - x0), dv = llabs(c1 - c0);
    const int sx = x1 >= x0 ? 1 : -1, sv = c1 >= c0 ? 1 : -1;
    long long x = x0, v = c0;
    // At least as many value steps as columns: v moves every time and x now and then, so later
    // values overwrite earlier ones in a pixel. From (0, 0) to (2, 4) the pixels end as 1, 3 and
    // 4.
    if (dv >= dx) {
        long long err = 2 * dx - dv;
        for (long long i = 0; i <= dv; i++) {
            // Past the far side nothing more can be written, so stopping here saves time without
            // changing the row.
            if (PolyFastSpans && (sx > 0 ? x > r->x2 : x < r->x1))
                break;
            PutChannel(r, (INT)x, channel, v);
            if (err > 0) {
                x += sx;
                err += 2 * (dx - dv);
            } else {
                err += 2 * dx;
            }
            v += sv;
        }
    } else {
        long long err = 2 * dv - dx, i = 0;
        // A span can reach far outside the row: the walk starts at its first
        // pixel inside, with the value and error the steps before it give
        // (v moves at step k when k steps of dv have passed half a dx), and
        // ends at its last.
        const long long first = sx > 0 ? (long long)r->x1 - x0 : (long long)x0 - r->x2;
        if (PolyFastSpans && first > 0) {
            if (first > dx)
                return;
            // n is how many value steps the skipped columns would have taken. With dx = 10, dv = 3
            // and first = 5, n = 39 / 20 = 1 and err = 6, exactly what five turns of the loop
            // below leave. Change the loop's error terms and these must change with it.
            const __int128 n = ((__int128)2 * dv * first + dx - 1) / ((__int128)2 * dx);
            i = first;
            x = x0 + sx * first;
            v = c0 + sv * (long long)n;
            err = (long long)((__int128)2 * dv - dx + (__int128)2 * dv * first - (__int128)2 * dx * n);
        }
        for (; i <= dx; i++) {
            if (PolyFastSpans && (sx > 0 ? x > r->x2 : x < r->x1))
                break;
            PutChannel(r, (INT)x, channel, v);
            if (err > 0) {
                v += sv;
                err += 2 * (dv - dx);
            } else {
                err += 2 * dv;
            }
            x += sx;
        }
    }
}

// One pixel of the multi-stop circular ramp from its parameter: the stops
// evenly spaced from the ring (0) to the centre (RampParamOne).
static void RampLookupPixel(const RAMPROWSTRUCT *r, INT x, long long p)
{
    if (x < r->x1 || x > r->x2)
        return;
    p = p < 0 ? 0 : p > RampParamOne ? RampParamOne : p;
    // The top bits of t choose the stop and the low 19 bits the fraction to the next. With three
    // stops, p = 131072 gives i = 0 and f = 262144, halfway from stop 0 to stop 1.
    const long long t = (long long)(r->stopCount - 1) * p;
    int i = (int)(t >> 19);
    const long long f = t & 0x7FFFF;
    // The last stop has no successor, so it is blended with itself rather than with memory past
    // the table.
    const int j = i + 1 < r->stopCount ? i + 1 : i;
    const BYTE *a = (const BYTE *)&r->stops[i], *b = (const BYTE *)&r->stops[j];
    BYTE *px = r->row + (size_t)x * r->bpp;
    for (int k = 0; k < r->channels; k++) {
        const int s = r->source[k];
        // Stop values 100 and 200 at f = 262144 give 150.
        px[r->target[k]] = (BYTE)(a[s] + (((b[s] - a[s]) * f) >> 19));
    }
}

// For spans where the parameter changes by less than one a column. It steps rightwards, so x0 must
// not exceed x1, and it writes both end columns.
static void RampParamSpanStepped(const RAMPROWSTRUCT *r, INT x0, long long p0, INT x1, long long p1)
{
    const long long dx = llabs((long long)x1 - x0), dp = llabs(p1 - p0);
    const int sp = p1 >= p0 ? 1 : -1;
    long long err = 2 * dp - dx, p = p0;
    for (long long i = 0; i <= dx; i++) {
        RampLookupPixel(r, (INT)(x0 + i), p);
        if (err > 0) {
            p += sp;
            err += 2 * (dp - dx);
        } else {
            err += 2 * dp;
        }
    }
}

static void RampParamSpan(const RAMPROWSTRUCT *r, INT x0, long long p0, INT x1, long long p1)
{
    const long long dx = llabs((long long)x1 - x0), dp = llabs(p1 - p0);
    // A span of no width would divide by zero below.
    if (dx == 0) {
        RampLookupPixel(r, x0, p0);
        return;
    }
    if (dp < dx) {
        RampParamSpanStepped(r, x0, p0, x1, p1);
        return;
    }
    const int sign = p1 >= p0 ? 1 : -1;
    // Each column advances by the whole quotient q; the remainder is spread as extra single steps.
    // From 0 to 6 over four columns, q = 1, rem = 2 and step = 2, and the columns get 0, 1, 3 and
    // 5.
    const long long q = dp / dx * sign, rem = dp % dx;
    const long long step = rem ? dx / rem : 0;
    long long p = p0, sum = 0;
    // The loop stops before x1; between two spans of a row, that column is where the next one
    // starts.
    for (long long k = 0; k < dx; k++) {
        RampLookupPixel(r, (INT)(x0 + k), p);
        p += q;
        if (rem) {
            const long long left = dx - k;
            sum += step;
            if (sum > left) {
                p += sign;
                sum -= left;
            }
        }
    }
}

// The edges of a mesh as vertex index pairs; answers their count.
static int MeshEdges(const RAMPFIELDS &f, const RAMPMESHSTRUCT *m, int (*edges)[2])
{
    // The comma expressions raise e after the second index is stored, so each statement adds one
    // whole edge.
    int e = 0;
    if (f.kind == FILL_4PT || f.kind == FILL_5PT) {
        for (int i = 0; i < 4; i++) {
            // Four sides, each followed by the spoke from its corner to the centre. The spokes
            // bring the centre colour into the row.
            edges[e][0] = i, edges[e++][1] = i + 1;
            edges[e][0] = i, edges[e++][1] = 5;
        }
    } else if (f.kind == FILL_LINEAR) {
        const int n = m->count / 2;
        // The first stop line has no line before it. Later ones add themselves and the two rails
        // that join them to the previous line.
        edges[e][0] = 0, edges[e++][1] = 1;
        for (int i = 1; i < n; i++) {
            edges[e][0] = 2 * i, edges[e++][1] = 2 * i + 1;
            edges[e][0] = 2 * i - 2, edges[e++][1] = 2 * i;
            edges[e][0] = 2 * i - 1, edges[e++][1] = 2 * i + 1;
        }
    } else if (f.kind == FILL_CIRCULAR) {
        for (int i = 1; i < m->count; i++) {
            edges[e][0] = 0, edges[e++][1] = i;
            if (i + 1 < m->count)
                edges[e][0] = i, edges[e++][1] = i + 1;
        }
    }
    return e;
}

// The value a vertex gives a channel (or the circular parameter).
static long long VertexValue(const RAMPROWSTRUCT *r, const RAMPFIELDS &f, const RAMPMESHSTRUCT *m,
                             int vertex, int channel)
{
    if (f.kind == FILL_CIRCULAR) {
        // With more than two stops a straight blend of end colours would miss the middle ones, so
        // the parameter is interpolated and looked up per pixel.
        if (r->param)
            return vertex == 0 ? RampParamOne : 0;
        // The ring takes the first stop and the centre the last, the same direction as the
        // parameter.
        const int n = f.stopCount < 1 ? 1 : f.stopCount;
        static const COLORSTRUCT None = {};
        const COLORSTRUCT *c = f.stopCount ? &f.stops[vertex == 0 ? n - 1 : 0] : &None;
        return ((const BYTE *)c)[r->source[channel]];
    }
    return ((const BYTE *)&m->v[vertex].color)[r->source[channel]];
}

static void SetChannels(RAMPROWSTRUCT *r, int ramp, bool deep)
{
    // Transparency writes the last byte of a pixel and colour passes the leading bytes, so either
    // can run over the same row without undoing the other.
    if (ramp == RAMP_TRANSPARENCY) {
        r->channels = 1;
        r->source[0] = 3;
        r->target[0] = r->bpp - 1;
    } else if (deep) {
        r->channels = 4;
        for (int k = 0; k < 4; k++) {
            r->source[k] = 8 + k;
            r->target[k] = k;
        }
    } else {
        r->channels = 3;
        for (int k = 0; k < 3; k++) {
            r->source[k] = k;
            r->target[k] = k;
        }
    }
}

// Fills the spans; answers the columns reached in *lo, *hi (lo > hi: none).
static int FillRampRow(RAMPROWSTRUCT *r, const RAMPFIELDS &f, const RAMPMESHSTRUCT *m, int y,
                       INT *lo, INT *hi)
{
    *lo = 1;
    *hi = 0;
    // Enough for the densest mesh: a circular one of n vertices has 2n - 3 edges, and an edge
    // gives at most one crossing.
    const int room = 2 * RampMeshRoom;
    int(*edges)[2] = (int(*)[2])MemAlloc(sizeof(int[2]) * room);
    CROSSINGSTRUCT *cross = (CROSSINGSTRUCT *)MemAlloc(sizeof(CROSSINGSTRUCT) * room);
    if (!edges || !cross) {
        MemFree(edges);
        MemFree(cross);
        return 0;
    }
    const int ne = MeshEdges(f, m, edges);
    int nc = 0;
    const int nch = r->param ? 1 : r->channels;
    for (int i = 0; i < ne; i++) {
        int a = edges[i][0], b = edges[i][1];
        const RAMPVERTEXSTRUCT &va = m->v[a], &vb = m->v[b];
        // A level edge would make the divisor zero. Its two ends still count through the other
        // edges that meet there.
        if (va.y == vb.y)
            continue;
        const INT ylo = va.y < vb.y ? va.y : vb.y, yhi = va.y < vb.y ? vb.y : va.y;
        // Both ends count, so a row through a vertex gets a crossing from each sloping edge there.
        // These share an x and make spans of no width.
        if (y < ylo || y > yhi)
            continue;
        // Working from the upper end makes the rounding independent of the order in which the pair
        // was listed.
        if (va.y < vb.y) {  // A is the lower end (larger y)
            int t = a;
            a = b;
            b = t;
        }
        const RAMPVERTEXSTRUCT &A = m->v[a], &B = m->v[b];
        const long long num = (long long)y - B.y, den = (long long)A.y - B.y;
        CROSSINGSTRUCT &c = cross[nc++];
        // With B at (0, 10), A at (7, 20) and y = 13, x = 7 * 3 / 10 = 2. A channel going from 0
        // at B to 255 at A gives 76.
        c.x = (INT)(B.x + ((long long)A.x - B.x) * num / den);
        for (int k = 0; k < nch; k++) {
            const long long vA = VertexValue(r, f, m, a, k), vB = VertexValue(r, f, m, b, k);
            c.ch[k] = vB + (vA - vB) * num / den;
        }
    }
    MemFree(edges);
    // A single crossing bounds no span; the row is left as it was, and the result is still
    // success.
    if (nc > 1) {
        qsort(cross, (size_t)nc, sizeof *cross, RampCompareCrossingX);
        *lo = cross[0].x > r->x1 ? cross[0].x : r->x1;
        *hi = cross[nc - 1].x < r->x2 ? cross[nc - 1].x : r->x2;
        // Neighbouring crossings bound one span each, drawn left to right, so on a shared column
        // the later span's value remains.
        for (int i = 0; i + 1 < nc; i++) {
            const CROSSINGSTRUCT *c = &cross[i], *d = &cross[i + 1];
            if (r->param) {
                RampParamSpan(r, c->x, c->ch[0], d->x, d->ch[0]);
            } else if (!RampFlatSpan(r, c, d)) {
                for (int k = 0; k < r->channels; k++)
                    RampChannelSpan(r, c->x, c->ch[k], d->x, d->ch[k], k);
            }
        }
    }
    MemFree(cross);
    return 1;
}

// Needs a mesh prepared on this thread for the same ramp and style. The row is indexed by absolute
// column and must reach rect[2]. The result is 0 when memory runs out, with the row unchanged.
int RampScanLine(int y, OBJSTYLESTRUCT *style, BYTE *row, const INT *rect, int bytesPerPixel,
                 int preview, int ramp)
{
    const RAMPMESHSTRUCT *m = MeshOf(ramp);
    const RAMPFIELDS f = FieldsOf(style, ramp);
    RAMPROWSTRUCT r = {};
    r.x1 = rect[0] > 0 ? rect[0] : 0;
    r.x2 = rect[2];
    if (m->count == 0 || r.x2 < r.x1)
        return 1;
    // Up to two stops blend directly from ring to centre, which needs no lookup.
    r.param = f.kind == FILL_CIRCULAR && f.stopCount > 2;
    r.stops = f.stops;
    r.stopCount = f.stopCount;
    const bool deep = bytesPerPixel > 4;
    if (!deep) {
        r.row = row;
        // Shallow rows are stepped four bytes a pixel, whatever bytesPerPixel says.
        r.bpp = 4;
        SetChannels(&r, ramp, false);
        INT lo, hi;
        return FillRampRow(&r, f, m, y, &lo, &hi);
    }
    // Five-byte pixels: the spans are worked out in a scratch row of the
    // image's pixels.
    const size_t width = (size_t)r.x2 + 1;
    BYTE *scratch = (BYTE *)MemCalloc(width, (size_t)bytesPerPixel);
    if (!scratch)
        return 0;
    r.row = scratch;
    r.bpp = bytesPerPixel;
    SetChannels(&r, ramp, true);
    INT lo, hi;
    if (!FillRampRow(&r, f, m, y, &lo, &hi)) {
        MemFree(scratch);
        return 0;
    }
    // Columns the mesh did not reach are skipped, or the zeroed scratch would overwrite what the
    // row already holds.
    for (INT x = lo; x <= hi; x++) {
        BYTE *s = scratch + (size_t)x * bytesPerPixel;
        // A preview row has four bytes a pixel while the scratch keeps the image's size, so the
        // two are stepped separately.
        BYTE *t = row + (size_t)x * (preview ? 4 : bytesPerPixel);
        if (ramp == RAMP_TRANSPARENCY) {
            t[preview ? 3 : bytesPerPixel - 1] = s[bytesPerPixel - 1];
        } else if (!preview) {
            // The colour bytes go across and the pixel's last byte is left for the transparency
            // pass.
            memcpy(t, s, 4);
        } else {
            // The conversion works in place on a copy of one pixel. Three result bytes are taken,
            // so the preview's fourth byte keeps its value.
            BYTE cmyk[5] = {s[0], s[1], s[2], s[3], 255};
            ConvertCMYKRow(GetActiveCMYKCal(), cmyk, 1, 5, CMYK_TO_RGB);
            memcpy(t, cmyk, 3);
        }
    }
    MemFree(scratch);
    return 1;
}
