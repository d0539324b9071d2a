// Shapes and pixels: Rectangle, Ellipse, Polygon, SetPixel, GetPixel,
// GetNearestColor, and the filling helpers FillRect, FrameRect,
// InvertRect, DrawFocusRect and DrawEdge.
//
// A shape covers [left, right) x [top, bottom). Its outline is drawn with
// the pen and its inside with the brush, both through the ROP2 mode, and no
// pixel is drawn twice in one call, so an exclusive-or shape is seen whole.
#include "gdi.h"
#include "line.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

// Draws outlined and filled shapes, single pixels, frames and edges on a DC. Apart from the calls
// that pass their work on to another, an entry point opens a DrawCtx, checks its d and ok, and
// adds ox and oy to turn DC coordinates into those of the target. Fills end in FillBrushRect or
// FillSpan, single dots in PlotPixel, and pen lines go through a Stroker, which is given DC
// coordinates without the offsets. Shapes follow the DC's ROP2 mode, while the fill helpers,
// SetPixel and DrawEdge copy their colour. Corners are put in order before a shape's size is
// tested, so callers may give them either way round.
static void Normalize(int *l, int *t, int *r, int *b)
{
    if (*l > *r)
        std::swap(*l, *r);
    if (*t > *b)
        std::swap(*t, *b);
}

// Fills one row, [x0, x1) in target coordinates, with the DC's brush and ROP2 mode.
static void BrushSpan(DrawCtx &c, int y, int x0, int x1)
{
    FillBrushRect(c, c.d->st.brush.get(), x0, y, x1, y + 1, c.d->st.rop2);
}

// Test this before reading st.pen: it covers both a missing pen and PS_NULL.
static bool PenVisible(DCObj *d)
{
    return d->st.pen && d->st.pen->lp.lopnStyle != PS_NULL;
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    DrawCtx c(hdc);
    if (!c.d)
        return FALSE;
    if (!c.ok)
        return TRUE;
    Normalize(&left, &top, &right, &bottom);
    int l = left + c.ox, t = top + c.oy, r = right + c.ox, b = bottom + c.oy;
    if (!PenVisible(c.d)) {
        // Without a pen the inside reaches one pixel less far right and down.
        for (int y = t; y < b - 1; y++)
            BrushSpan(c, y, l, r - 1);
        return TRUE;
    }
    if (r - l < 1 || b - t < 1)
        return TRUE;
    int w = c.d->st.pen->lp.lopnWidth.x;
    bool inside = c.d->st.pen->lp.lopnStyle == PS_INSIDEFRAME && w > 1;
    // The brush leaves out the one-pixel border where the outline runs. With a pen one pixel wide
    // the two do not meet, which matters for modes such as R2_XORPEN.
    for (int y = t + 1; y < b - 1; y++)
        BrushSpan(c, y, l + 1, r - 1);
    Stroker s(c, 0);
    // PS_INSIDEFRAME moves the line's centre inwards by half the pen. With w = 4, Rectangle(0, 0,
    // 100, 100) is stroked from 2 to 97 and the ink stays within the frame.
    int in = inside ? w / 2 : 0;
    // right and bottom are exclusive, so the last line lies one pixel before them.
    int x0 = left + in, y0 = top + in, x1 = right - 1 - in, y1 = bottom - 1 - in;
    if (x1 <= x0 || y1 <= y0) {
        // One pixel wide or high: a single line, its end included.
        s.Line(x0, y0, x1 + (x1 >= x0 && y1 <= y0 ? 1 : 0), y1 + (y1 > y0 ? 1 : 0));
        return TRUE;
    }
    // Going round in one direction, each side leaves its last pixel to the side that follows, so
    // no corner is drawn twice.
    s.Line(x0, y0, x1, y0);
    s.Line(x1, y0, x1, y1);
    s.Line(x1, y1, x0, y1);
    s.Line(x0, y1, x0, y0);
    return TRUE;
}

// The rows of a filled ellipse in [l, r) x [t, b): pixels whose centres lie
// inside it. xl > xr marks an empty row.
static void EllipseSpans(int l, int t, int r, int b, std::vector<int> *xl, std::vector<int> *xr)
{
    // Needs r > l and b > t, since the half axes are divisors. For a 4 x 4 ellipse at the origin
    // the first row has dy = -0.75 and half = 1.32, which gives pixels 1 to 2; the second has half
    // = 1.94 and gives 0 to 3. The last two rows mirror these.
    int h = b - t;
    xl->assign((size_t)h, 1);
    xr->assign((size_t)h, 0);
    double cx = (l + r) / 2.0, cy = (t + b) / 2.0, a = (r - l) / 2.0, bb = (b - t) / 2.0;
    for (int i = 0; i < h; i++) {
        double dy = (t + i + 0.5 - cy) / bb;
        double q = 1.0 - dy * dy;
        if (q < 0)
            continue;
        double half = a * sqrt(q);
        int x0 = (int)ceil(cx - half - 0.5), x1 = (int)floor(cx + half - 0.5);
        if (x1 < x0) {
            // a thin ellipse still shows its middle pixel on each row
            x0 = x1 = (int)floor(cx);
            if (x0 >= r)
                x0 = x1 = r - 1;
        }
        (*xl)[(size_t)i] = std::max(x0, l);
        (*xr)[(size_t)i] = std::min(x1, r - 1);
    }
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    DrawCtx c(hdc);
    if (!c.d)
        return FALSE;
    if (!c.ok)
        return TRUE;
    Normalize(&left, &top, &right, &bottom);
    bool pen = PenVisible(c.d);
    // Without a pen the shape ends one pixel earlier at the right and bottom, as in Rectangle.
    if (!pen) {
        right--;
        bottom--;
    }
    if (right - left < 1 || bottom - top < 1)
        return TRUE;
    int l = left + c.ox, t = top + c.oy, r = right + c.ox, b = bottom + c.oy;
    std::vector<int> xl, xr;
    EllipseSpans(l, t, r, b, &xl, &xr);
    int h = b - t;
    // A pen of width 0 still draws one pixel. Without a pen w is 0, so the loop below looks at the
    // row itself alone and leaves all of it to the brush.
    int w = pen ? std::max(1, (int)c.d->st.pen->lp.lopnWidth.x) : 0;
    DWORD penPix = pen ? ColorToPix(c.pb, ResolveColor(c.d, c.d->st.pen->lp.lopnColor)) : 0;
    int rop2 = c.d->st.rop2;
    for (int i = 0; i < h; i++) {
        if (xl[(size_t)i] > xr[(size_t)i])
            continue;
        // Inside: the pixels w or more steps (4-connected) from the outside.
        int il = xl[(size_t)i], ir = xr[(size_t)i];
        // A pixel is inside when every pixel up to w steps away is in the ellipse too. A row k
        // above or below leaves w - |k| steps to go sideways, so its span, shrunk by that much,
        // limits a and z. In the 4 x 4 ellipse with w = 1, row 1 gets a = 1 and z = 2: the pen has
        // pixels 0 and 3, the brush the two between.
        int a = il + w, z = ir - w;
        for (int k = -w; k <= w && a <= z; k++) {
            int j = i + k, reach = w - abs(k);
            // Past the top or bottom, or on an empty row, the outside is near enough that this row
            // has no inside; a > z says so.
            if (j < 0 || j >= h || xl[(size_t)j] > xr[(size_t)j]) {
                a = 1;
                z = 0;
                break;
            }
            a = std::max(a, xl[(size_t)j] + reach);
            z = std::min(z, xr[(size_t)j] - reach);
        }
        int y = t + i;
        if (a > z) {
            if (pen)
                FillSpan(c, y, il, ir + 1, penPix, rop2);
            else
                BrushSpan(c, y, il, ir + 1);
            continue;
        }
        // The three spans meet without overlapping, so the ROP2 mode is applied once to each pixel
        // of the row.
        if (pen) {
            FillSpan(c, y, il, a, penPix, rop2);
            FillSpan(c, y, z + 1, ir + 1, penPix, rop2);
        }
        BrushSpan(c, y, a, z + 1);
    }
    return TRUE;
}

// Fills by scanning rows at their pixel centres, then strokes the sides. The points stay in DC
// coordinates, and the offsets are added when a span is drawn.
BOOL WINAPI Polygon(HDC hdc, const POINT *apt, int cpt)
{
    if (!apt || cpt < 2)
        return FALSE;
    DrawCtx c(hdc);
    if (!c.d)
        return FALSE;
    if (!c.ok)
        return TRUE;
    long ymin = apt[0].y, ymax = apt[0].y;
    for (int i = 1; i < cpt; i++) {
        ymin = std::min<long>(ymin, apt[i].y);
        ymax = std::max<long>(ymax, apt[i].y);
    }
    bool winding = c.d->st.polyFillMode == WINDING;
    std::vector<std::pair<double, int>> xs;
    for (long y = ymin; y < ymax; y++) {
        double yc = y + 0.5;
        xs.clear();
        for (int i = 0; i < cpt; i++) {
            const POINT &p = apt[i], &q = apt[(i + 1) % cpt];
            // A level edge crosses no row centre, and would divide by zero below.
            if (p.y == q.y)
                continue;
            bool down = q.y > p.y;
            double y0 = down ? p.y : q.y, y1 = down ? q.y : p.y;
            // yc ends in .5 and vertices are whole numbers, so a row never passes through a vertex
            // and no crossing is counted twice where two edges meet.
            if (yc < y0 || yc >= y1)
                continue;
            double x = p.x + (yc - p.y) * (double)(q.x - p.x) / (double)(q.y - p.y);
            xs.push_back({x, down ? 1 : -1});
        }
        // The spans below lie between neighbouring crossings, so these must run from left to
        // right.
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (size_t k = 0; k + 1 < xs.size(); k++) {
            // WINDING adds the edge directions, while the other mode counts crossings. The middle
            // of a five-pointed star drawn in one stroke has a sum of 2, so WINDING fills it; its
            // count is even, so the other mode leaves a hole.
            wind += winding ? xs[k].second : 1;
            bool in = winding ? wind != 0 : (wind & 1) != 0;
            if (!in)
                continue;
            // Both ends round the same way, so spans that share a crossing neither overlap nor
            // leave a gap. Crossings at 0 and 4 give pixels 0 to 3.
            int x0 = (int)ceil(xs[k].first - 0.5), x1 = (int)ceil(xs[k + 1].first - 0.5);
            if (x1 > x0)
                BrushSpan(c, (int)y + c.oy, x0 + c.ox, x1 + c.ox);
        }
    }
    if (PenVisible(c.d)) {
        Stroker s(c, 0);
        for (int i = 0; i < cpt; i++)
            s.Line(apt[i].x, apt[i].y, apt[(i + 1) % cpt].x, apt[(i + 1) % cpt].y);
    }
    return TRUE;
}

// Ignores the ROP2 mode. The answer is the colour converted to the target's pixel format and back,
// so it can differ from the one asked for. A point outside the clip gives CLR_INVALID.
COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    DrawCtx c(hdc);
    if (!c.d || !c.ok)
        return CLR_INVALID;
    int tx = x + c.ox, ty = y + c.oy;
    if (!c.InClip(tx, ty))
        return CLR_INVALID;
    DWORD pix = ColorToPix(c.pb, ResolveColor(c.d, color));
    PlotPixel(c, tx, ty, pix, R2_COPYPEN);
    return PixToColor(c.pb, pix);
}

BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color)
{
    return SetPixel(hdc, x, y, color) != CLR_INVALID;
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y)
{
    DrawCtx c(hdc);
    if (!c.d || !c.ok)
        return CLR_INVALID;
    int tx = x + c.ox, ty = y + c.oy;
    // The clip applies to reading as well, and keeps PixGet to pixels the DC may use.
    if (!c.InClip(tx, ty))
        return CLR_INVALID;
    return PixToColor(c.pb, PixGet(c.pb, tx, ty));
}

COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color)
{
    DrawCtx c(hdc);
    if (!c.d)
        return CLR_INVALID;
    COLORREF rgb = ResolveColor(c.d, color);
    // With nothing to draw on there is no pixel format to round to, so a palette screen answers
    // from the system palette, and otherwise the resolved colour comes back as it is.
    if (!c.ok) {
        if (PaletteScreen()) {
            const ColorTable *sys = SystemPaletteTable();
            RGBQUAD q = sys->At((size_t)sys->Nearest(rgb));
            return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        return rgb;
    }
    return PixToColor(c.pb, ColorToPix(c.pb, rgb));
}

// --- fills ---

// A brush handle or a system colour index + 1, as window classes give it.
static std::shared_ptr<BrushObj> BrushOrSysColor(HBRUSH hbr)
{
    uintptr_t v = (uintptr_t)hbr;
    // The value 16 means index 15, COLOR_BTNFACE. A null brush is not in the range and goes to the
    // handle lookup. The temporary brush has no handle and goes away with its last shared_ptr.
    if (v > 0 && v <= 64) {
        auto b = std::make_shared<BrushObj>();
        b->type = OBJ_BRUSH;
        b->lb.lbStyle = BS_SOLID;
        b->lb.lbColor = SysColorOf((int)v - 1);
        return b;
    }
    return GdiGet<BrushObj>(hbr, OBJ_BRUSH);
}

// Copies the brush and ignores the DC's ROP2 mode. The brush is looked up first, so a bad one
// fails even when there is nothing to draw on.
static BOOL BrushRects(HDC hdc, const RECT *rects, int n, HBRUSH hbr)
{
    auto br = BrushOrSysColor(hbr);
    if (!br)
        return FALSE;
    DrawCtx c(hdc);
    if (!c.d)
        return FALSE;
    if (!c.ok)
        return TRUE;
    for (int i = 0; i < n; i++)
        FillBrushRect(c, br.get(), rects[i].left + c.ox, rects[i].top + c.oy, rects[i].right + c.ox,
                      rects[i].bottom + c.oy, R2_COPYPEN);
    return TRUE;
}

int WINAPI FillRect(HDC hDC, const RECT *lprc, HBRUSH hbr)
{
    if (!lprc)
        return 0;
    return BrushRects(hDC, lprc, 1, hbr);
}

int WINAPI FrameRect(HDC hDC, const RECT *lprc, HBRUSH hbr)
{
    if (!lprc)
        return 0;
    const RECT &r = *lprc;
    if (r.right <= r.left || r.bottom <= r.top)
        return TRUE;
    // Top and bottom take the corners and the sides stop short of them, so the four parts do not
    // overlap.
    RECT parts[4] = {{r.left, r.top, r.right, r.top + 1},
                     {r.left, r.bottom - 1, r.right, r.bottom},
                     {r.left, r.top + 1, r.left + 1, r.bottom - 1},
                     {r.right - 1, r.top + 1, r.right, r.bottom - 1}};
    // In a frame one pixel high the top row is the whole frame. In one that is one pixel wide the
    // right side would repeat the left, so it is dropped.
    int n = r.bottom - r.top == 1 ? 1 : 4;
    if (r.right - r.left == 1 && n == 4)
        n = 3;
    return BrushRects(hDC, parts, n, hbr);
}

// DSTINVERT uses no brush, and a second call with the same rectangle restores the pixels.
BOOL WINAPI InvertRect(HDC hDC, const RECT *lprc)
{
    if (!lprc)
        return FALSE;
    return PatBlt(hDC, lprc->left, lprc->top, lprc->right - lprc->left, lprc->bottom - lprc->top, DSTINVERT);
}

BOOL WINAPI DrawFocusRect(HDC hDC, const RECT *lprc)
{
    if (!lprc)
        return FALSE;
    DrawCtx c(hDC);
    if (!c.d)
        return FALSE;
    if (!c.ok)
        return TRUE;
    const RECT &r = *lprc;
    if (r.right <= r.left || r.bottom <= r.top)
        return TRUE;
    // Every other pixel of the frame inverted: drawn twice it is gone.
    DWORD ones = PixMask(c.pb.fmt);
    // The pattern follows DC coordinates and not target ones, so the same rectangle hits the same
    // dots again after the DC's origin has moved.
    auto dot = [&](int x, int y) {
        if (((x + y) & 1) == 0)
            PlotPixel(c, x + c.ox, y + c.oy, ones, R2_XORPEN);
    };
    for (int x = r.left; x < r.right; x++) {
        dot(x, r.top);
        // When top and bottom are the same row, a second exclusive-or would wipe out the first.
        // The check on the right side below does the same for one column.
        if (r.bottom - 1 > r.top)
            dot(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; y++) {
        dot(r.left, y);
        if (r.right - 1 > r.left)
            dot(r.right - 1, y);
    }
    return TRUE;
}

// Indices for SysColorOf, numbered as in the Windows headers.
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6

// Draws one ring, a pixel thick, on the sides named in flags and then shrinks rc by those sides,
// so the next call draws just inside it.
static void EdgeLines(DrawCtx &c, RECT *rc, UINT flags, COLORREF topLeft, COLORREF bottomRight)
{
    DWORD tl = ColorToPix(c.pb, topLeft), br = ColorToPix(c.pb, bottomRight);
    int l = rc->left + c.ox, t = rc->top + c.oy, r = rc->right + c.ox, b = rc->bottom + c.oy;
    if (r <= l || b <= t)
        return;
    // The bottom and right lines keep the full length, and top and left stop short of them. For a
    // full 10 x 10 edge the top covers x = 0 to 8, and the corner at x = 9 has the bottomRight
    // colour.
    if (flags & BF_BOTTOM)
        FillSpan(c, b - 1, l, r, br, R2_COPYPEN);
    if (flags & BF_RIGHT)
        for (int y = t; y < b; y++)
            FillSpan(c, y, r - 1, r, br, R2_COPYPEN);
    if (flags & BF_TOP)
        FillSpan(c, t, l, (flags & BF_RIGHT) ? r - 1 : r, tl, R2_COPYPEN);
    if (flags & BF_LEFT)
        for (int y = t; y < ((flags & BF_BOTTOM) ? b - 1 : b); y++)
            FillSpan(c, y, l, l + 1, tl, R2_COPYPEN);
    if (flags & BF_LEFT)
        rc->left++;
    if (flags & BF_TOP)
        rc->top++;
    if (flags & BF_RIGHT)
        rc->right--;
    if (flags & BF_BOTTOM)
        rc->bottom--;
}

BOOL WINAPI DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags)
{
    if (!qrc)
        return FALSE;
    DrawCtx c(hdc);
    if (!c.d)
        return FALSE;
    // The rings shrink a copy; the caller's rectangle changes just under BF_ADJUST.
    RECT rc = *qrc;
    if (c.ok) {
        COLORREF face = SysColorOf(COLOR_BTNFACE), shadow = SysColorOf(COLOR_BTNSHADOW),
                 hilite = SysColorOf(COLOR_BTNHIGHLIGHT), dark = SysColorOf(COLOR_3DDKSHADOW),
                 light = SysColorOf(COLOR_3DLIGHT);
        if (grfFlags & BF_MONO) {
            COLORREF f = SysColorOf(COLOR_WINDOWFRAME);
            if (edge & BDR_OUTER)
                EdgeLines(c, &rc, grfFlags, f, f);
            if (edge & BDR_INNER)
                EdgeLines(c, &rc, grfFlags, f, f);
        } else if (grfFlags & BF_FLAT) {
            if (edge & BDR_OUTER)
                EdgeLines(c, &rc, grfFlags, shadow, shadow);
            if (edge & BDR_INNER)
                EdgeLines(c, &rc, grfFlags, face, face);
        } else {
            bool soft = (grfFlags & BF_SOFT) != 0;
            // The outer ring must come first, as it moves rc inwards for the inner one. If both
            // raised and sunken bits are set, raised wins.
            if (edge & BDR_RAISEDOUTER)
                EdgeLines(c, &rc, grfFlags, soft ? hilite : light, dark);
            else if (edge & BDR_SUNKENOUTER)
                EdgeLines(c, &rc, grfFlags, soft ? dark : shadow, hilite);
            if (edge & BDR_RAISEDINNER)
                EdgeLines(c, &rc, grfFlags, soft ? light : hilite, shadow);
            else if (edge & BDR_SUNKENINNER)
                EdgeLines(c, &rc, grfFlags, soft ? shadow : dark, light);
        }
        // By now rc is what the rings left over. Two full rings on {0, 0, 20, 20} leave {2, 2, 18,
        // 18} to fill.
        if (grfFlags & BF_MIDDLE) {
            BrushObj b;
            b.lb.lbStyle = BS_SOLID;
            b.lb.lbColor = (grfFlags & BF_MONO) ? SysColorOf(COLOR_WINDOW) : face;
            FillBrushRect(c, &b, rc.left + c.ox, rc.top + c.oy, rc.right + c.ox, rc.bottom + c.oy, R2_COPYPEN);
        }
    } else {
        rc.left += 2, rc.top += 2, rc.right -= 2, rc.bottom -= 2;
    }
    if (grfFlags & BF_ADJUST)
        *qrc = rc;
    return TRUE;
}
