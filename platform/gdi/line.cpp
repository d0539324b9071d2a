// Lines: MoveToEx, LineTo, Polyline, PolylineTo, and the stroker that
// shapes use for their outlines.
//
// A line's pixels depend only on its two end points, its first pixel is
// drawn and its last is not, so a polyline draws each inner vertex once and
// a line drawn twice with R2_XORPEN leaves every pixel as it was. Styled
// pens (PS_DOT is one pixel on, one off) keep their phase along a path; in
// OPAQUE mode the gaps are drawn in the background colour with the same
// ROP2 mode. Pens wider than one pixel are solid with round ends, and a
// whole path's pixels are gathered first so that each is drawn once.
#include "gdi.h"
#include "line.h"

#include <algorithm>

static const int *StylePattern(int style, int *n)
{
    static const int dash[] = {18, 6};
    static const int dot[] = {1, 1};
    static const int dashdot[] = {9, 6, 3, 6};
    static const int dashdotdot[] = {9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH: *n = 2; return dash;
    case PS_DOT: *n = 2; return dot;
    case PS_DASHDOT: *n = 4; return dashdot;
    case PS_DASHDOTDOT: *n = 6; return dashdotdot;
    default: *n = 0; return nullptr;
    }
}

Stroker::Stroker(DrawCtx &ctx, int startPhase) : c(ctx), phase(startPhase)
{
    const PenObj *pen = c.d->st.pen.get();
    style = pen ? (int)pen->lp.lopnStyle : PS_SOLID;
    width = pen ? pen->lp.lopnWidth.x : 1;
    rop2 = c.d->st.rop2;
    if (style == PS_NULL)
        return;
    penPix = ColorToPix(c.pb, ResolveColor(c.d, pen ? pen->lp.lopnColor : 0));
    bkPix = ColorToPix(c.pb, ResolveColor(c.d, c.d->st.bkColor));
    opaque = c.d->st.bkMode == OPAQUE;
    if (width > 1)
        style = PS_SOLID;
    pattern = StylePattern(style, &patternLen);
    for (int i = 0; i < patternLen; i++)
        period += pattern[i];
}

Stroker::~Stroker()
{
    Flush();
}

bool Stroker::PatternOn() const
{
    if (!pattern)
        return true;
    int p = phase % period;
    for (int i = 0; i < patternLen; i++) {
        if (p < pattern[i])
            return (i & 1) == 0;
        p -= pattern[i];
    }
    return true;
}

void Stroker::Pixel(int x, int y)
{
    if (width > 1) {
        // A disc of the pen's width around the pixel.
        int lo = -(width / 2), hi = (width - 1) / 2, e = width % 2 == 0 ? 1 : 0;
        for (int dy = lo; dy <= hi; dy++) {
            int x0 = 1, x1 = 0;
            for (int dx = lo; dx <= hi; dx++) {
                int u = 2 * dx + e, v = 2 * dy + e;
                if (u * u + v * v <= width * width) {
                    if (x0 > x1)
                        x0 = dx;
                    x1 = dx;
                }
            }
            if (x0 <= x1)
                spans[y + dy].push_back({x + x0, x + x1 + 1});
        }
        return;
    }
    bool on = PatternOn();
    phase++;
    if (on)
        PlotPixel(c, x, y, penPix, rop2);
    else if (opaque)
        PlotPixel(c, x, y, bkPix, rop2);
}

void Stroker::Line(int x0, int y0, int x1, int y1)
{
    if (style == PS_NULL)
        return;
    x0 += c.ox;
    x1 += c.ox;
    y0 += c.oy;
    y1 += c.oy;
    int dx = x1 > x0 ? x1 - x0 : x0 - x1;
    int dy = y1 > y0 ? y1 - y0 : y0 - y1;
    int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    int x = x0, y = y0;
    if (dx >= dy) {
        int err = 2 * dy - dx;
        for (int i = 0; i < dx; i++) {
            Pixel(x, y);
            if (err > 0 || (err == 0 && sx > 0)) {
                y += sy;
                err -= 2 * dx;
            }
            err += 2 * dy;
            x += sx;
        }
    } else {
        int err = 2 * dx - dy;
        for (int i = 0; i < dy; i++) {
            Pixel(x, y);
            if (err > 0 || (err == 0 && sy > 0)) {
                x += sx;
                err -= 2 * dy;
            }
            err += 2 * dx;
            y += sy;
        }
    }
    if (width > 1)
        Pixel(x1, y1); // round ends cover the end point
}

void Stroker::Flush()
{
    for (auto &row : spans) {
        auto &v = row.second;
        std::sort(v.begin(), v.end());
        int a = v[0].first, b = v[0].second;
        for (size_t i = 1; i <= v.size(); i++) {
            if (i < v.size() && v[i].first <= b) {
                b = std::max(b, v[i].second);
                continue;
            }
            FillSpan(c, row.first, a, b, penPix, rop2);
            if (i < v.size()) {
                a = v[i].first;
                b = v[i].second;
            }
        }
    }
    spans.clear();
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    auto d = GdiGetDC(hdc);
    if (!d)
        return FALSE;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    if (lppt)
        *lppt = d->st.cur;
    d->st.cur = {x, y};
    d->st.dotPhase = 0;
    return TRUE;
}

BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt)
{
    auto d = GdiGetDC(hdc);
    if (!d || !lppt)
        return FALSE;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    *lppt = d->st.cur;
    return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y)
{
    DrawCtx c(hdc);
    if (!c.d)
        return FALSE;
    if (c.ok) {
        Stroker s(c, c.d->st.dotPhase);
        s.Line(c.d->st.cur.x, c.d->st.cur.y, x, y);
        c.d->st.dotPhase = s.phase;
    }
    c.d->st.cur = {x, y};
    return TRUE;
}

BOOL WINAPI Polyline(HDC hdc, const POINT *apt, int cpt)
{
    if (!apt || cpt < 2)
        return FALSE;
    DrawCtx c(hdc);
    if (!c.d)
        return FALSE;
    if (!c.ok)
        return TRUE;
    Stroker s(c, 0);
    for (int i = 1; i < cpt; i++)
        s.Line(apt[i - 1].x, apt[i - 1].y, apt[i].x, apt[i].y);
    return TRUE;
}

BOOL WINAPI PolylineTo(HDC hdc, const POINT *apt, DWORD cpt)
{
    if (!apt || cpt < 1)
        return FALSE;
    DrawCtx c(hdc);
    if (!c.d)
        return FALSE;
    if (c.ok) {
        Stroker s(c, c.d->st.dotPhase);
        POINT p = c.d->st.cur;
        for (DWORD i = 0; i < cpt; i++) {
            s.Line(p.x, p.y, apt[i].x, apt[i].y);
            p = apt[i];
        }
        c.d->st.dotPhase = s.phase;
    }
    c.d->st.cur = apt[cpt - 1];
    return TRUE;
}
