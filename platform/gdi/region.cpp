// Regions (lists of disjoint rectangles) and the clipping of DCs:
// CreateRectRgn, CombineRgn, SelectClipRgn, IntersectClipRect,
// ExcludeClipRect, GetClipBox. A DC's own clip is kept in DC coordinates
// and met with its visible area (a bitmap's bounds, a window's visible
// rectangles) on every draw.
#include "gdi.h"

#include <algorithm>
#include <limits.h>

// Stores a region as a list of half-open rectangles and does the set algebra with which regions
// are combined and a DC's drawing area is cut down. The region calls copy the lists out under the
// region's own lock, let RectsCombine or RectsIntersectRect build a new list, and report its
// complexity from the number of rectangles. The clip calls use the same helpers on the list in the
// DC's state, under the DC's lock, and answer for that clip met with the area of the device. Where
// both locks are needed, the DC's is taken first and the region's second; keep that order, or two
// threads can deadlock.
int PrinterCaps(PrintJob *job, int index);

// Stands for an unlimited clip when a DC has none yet, so that RGN_DIFF has something to take
// from. A quarter of the int range leaves room for adding offsets to the edges without overflow.
static const RECT Everything = {INT_MIN / 4, INT_MIN / 4, INT_MAX / 4, INT_MAX / 4};

// The right and bottom edges are outside: {0, 0, 10, 10} holds x = 9 but not x = 10, so touching
// rectangles share no pixel.
static bool Covers(const std::vector<RECT> &v, LONG x, LONG y)
{
    for (const RECT &r : v)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

// Cuts the plane into a grid along the edges of both lists. No edge runs through a cell, so
// testing its top left corner decides the whole cell. The result is disjoint, runs from top to
// bottom and then left to right, and has neighbouring cells and equal bands merged. With a = {0,
// 0, 10, 10} and b = {5, 0, 15, 10}, xs is 0, 5, 10, 15; RGN_DIFF keeps the first cell, {0, 0, 5,
// 10}, and RGN_OR joins three cells into {0, 0, 15, 10}.
std::vector<RECT> RectsCombine(const std::vector<RECT> &a, const std::vector<RECT> &b, int mode)
{
    std::vector<LONG> xs, ys;
    for (const auto *v : {&a, &b})
        for (const RECT &r : *v) {
            // Empty rectangles cover no pixel; their edges would just add grid lines.
            if (r.right <= r.left || r.bottom <= r.top)
                continue;
            xs.push_back(r.left);
            xs.push_back(r.right);
            ys.push_back(r.top);
            ys.push_back(r.bottom);
        }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<RECT> out;
    std::vector<RECT> prevBand; // spans of the band above, to merge down
    std::vector<RECT> ra, rb; // the rectangles of a and b that cross the band
    // Written as j + 1 < size because size() - 1 would wrap round when both lists are empty.
    for (size_t j = 0; j + 1 < ys.size(); j++) {
        std::vector<RECT> band;
        LONG cy = ys[j];
        // Narrowing both lists to this band once keeps the Covers call for each cell short.
        ra.clear();
        rb.clear();
        for (const RECT &r : a)
            if (cy >= r.top && cy < r.bottom)
                ra.push_back(r);
        for (const RECT &r : b)
            if (cy >= r.top && cy < r.bottom)
                rb.push_back(r);
        for (size_t i = 0; i + 1 < xs.size(); i++) {
            LONG cx = xs[i];
            bool ia = Covers(ra, cx, cy), ib = Covers(rb, cx, cy);
            bool in;
            switch (mode) {
            case RGN_AND: in = ia && ib; break;
            case RGN_OR: in = ia || ib; break;
            case RGN_XOR: in = ia != ib; break;
            case RGN_DIFF: in = ia && !ib; break;
            // RGN_COPY ends here: the first list is kept, though cut into merged bands.
            default: in = ia; break;
            }
            if (!in)
                continue;
            // A cell that starts where the last span ends widens that span, so a band holds no two
            // touching spans.
            if (!band.empty() && band.back().right == cx)
                band.back().right = xs[i + 1];
            else
                band.push_back({cx, ys[j], xs[i + 1], ys[j + 1]});
        }
        // Extend the rectangles of the band above when the spans match.
        bool same = band.size() == prevBand.size() && !band.empty();
        // {0, 0, 10, 10} joined with {0, 10, 10, 20} gives two bands with the same span. Merging
        // them is what lets RectsComplexity see one rectangle and answer SIMPLEREGION.
        for (size_t k = 0; same && k < band.size(); k++)
            same = band[k].left == prevBand[k].left && band[k].right == prevBand[k].right &&
                   prevBand[k].bottom == band[k].top;
        if (same) {
            // The band above was appended last, so its rectangles are the final prevBand.size()
            // entries of out. An empty band in between clears prevBand and so prevents a merge
            // across a gap.
            size_t base = out.size() - prevBand.size();
            for (size_t k = 0; k < band.size(); k++)
                out[base + k].bottom = band[k].bottom;
            // prevBand must follow the new bottom, or a third equal band would fail the bottom ==
            // top test.
            for (auto &r : prevBand)
                r.bottom = band[0].bottom;
        } else {
            out.insert(out.end(), band.begin(), band.end());
            prevBand = band;
        }
    }
    return out;
}

// Clips one list to a single rectangle without regridding, so order and disjointness carry over.
// Empty pieces are dropped, which lets callers use empty() as the test for no overlap.
std::vector<RECT> RectsIntersectRect(const std::vector<RECT> &a, const RECT &r)
{
    std::vector<RECT> out;
    for (const RECT &q : a) {
        RECT i = {std::max(q.left, r.left), std::max(q.top, r.top), std::min(q.right, r.right), std::min(q.bottom, r.bottom)};
        if (i.right > i.left && i.bottom > i.top)
            out.push_back(i);
    }
    return out;
}

RECT RectsBox(const std::vector<RECT> &a)
{
    if (a.empty())
        return {0, 0, 0, 0};
    // Starting from the first rectangle and not from zeros keeps the origin out of the box.
    RECT b = a[0];
    for (const RECT &r : a) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

// Goes by the count alone, so lists must hold no empty rectangles.
int RectsComplexity(const std::vector<RECT> &a)
{
    return a.empty() ? NULLREGION : a.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// --- region objects ---

static std::shared_ptr<RgnObj> GetRgn(HRGN h)
{
    return GdiGet<RgnObj>(h, OBJ_REGION);
}

// Answers a copy so that callers can compute with no lock held. The mutex is not recursive, and
// one region may be passed as several arguments of a call.
static std::vector<RECT> RgnRects(const std::shared_ptr<RgnObj> &r)
{
    std::lock_guard<std::mutex> g(r->lock);
    return r->rects;
}

// Corners may come in either order: (10, 10, 0, 0) gives {0, 0, 10, 10}. Equal edges give a valid
// handle to an empty region. No lock is needed, since the object is not shared until GdiAddObject.
HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2)
{
    auto r = std::make_shared<RgnObj>();
    r->type = OBJ_REGION;
    RECT rc = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    if (rc.right > rc.left && rc.bottom > rc.top)
        r->rects.push_back(rc);
    return (HRGN)GdiAddObject(r);
}

HRGN WINAPI CreateRectRgnIndirect(const RECT *lprect)
{
    if (!lprect)
        return nullptr;
    return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom)
{
    auto r = GetRgn(hrgn);
    if (!r)
        return FALSE;
    std::lock_guard<std::mutex> g(r->lock);
    r->rects.clear();
    RECT rc = {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    if (rc.right > rc.left && rc.bottom > rc.top)
        r->rects.push_back(rc);
    return TRUE;
}

// The destination may also be a source: both inputs are copied before its lock is taken. RGN_COPY
// does not look at hrgnSrc2, which may then be null.
int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode)
{
    auto dst = GetRgn(hrgnDst), s1 = GetRgn(hrgnSrc1);
    if (!dst || !s1 || iMode < RGN_AND || iMode > RGN_COPY)
        return ERROR;
    std::vector<RECT> a = RgnRects(s1), b;
    if (iMode != RGN_COPY) {
        auto s2 = GetRgn(hrgnSrc2);
        if (!s2)
            return ERROR;
        b = RgnRects(s2);
    }
    std::vector<RECT> res = RectsCombine(a, b, iMode);
    std::lock_guard<std::mutex> g(dst->lock);
    dst->rects = res;
    return RectsComplexity(res);
}

int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc)
{
    auto r = GetRgn(hrgn);
    if (!r || !lprc)
        return ERROR;
    std::vector<RECT> v = RgnRects(r);
    *lprc = RectsBox(v);
    return RectsComplexity(v);
}

BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y)
{
    auto r = GetRgn(hrgn);
    return r && Covers(RgnRects(r), x, y) ? TRUE : FALSE;
}

BOOL WINAPI RectInRegion(HRGN hrgn, const RECT *lprect)
{
    auto r = GetRgn(hrgn);
    if (!r || !lprect)
        return FALSE;
    return RectsIntersectRect(RgnRects(r), *lprect).empty() ? FALSE : TRUE;
}

// Two regions are equal when no pixel lies in just one of them, however their rectangles are cut.
BOOL WINAPI EqualRgn(HRGN hrgn1, HRGN hrgn2)
{
    auto a = GetRgn(hrgn1), b = GetRgn(hrgn2);
    if (!a || !b)
        return ERROR;
    return RectsCombine(RgnRects(a), RgnRects(b), RGN_XOR).empty() ? TRUE : FALSE;
}

// Moving every rectangle by the same amount keeps them disjoint and in order, so no recombining is
// needed.
int WINAPI OffsetRgn(HRGN hrgn, int x, int y)
{
    auto r = GetRgn(hrgn);
    if (!r)
        return ERROR;
    std::lock_guard<std::mutex> g(r->lock);
    for (RECT &q : r->rects) {
        q.left += x;
        q.right += x;
        q.top += y;
        q.bottom += y;
    }
    return RectsComplexity(r->rects);
}

// Shared by FillRgn, which copies the given brush, and PaintRgn, which uses the DC's own brush and
// ROP2 mode. A context that is not ok has nothing to draw on and still counts as success.
static BOOL FillRects(HDC hdc, const std::vector<RECT> &rects, HBRUSH hbr, bool useSelected)
{
    DrawCtx c(hdc);
    if (!c.d)
        return FALSE;
    if (!c.ok)
        return TRUE;
    std::shared_ptr<BrushObj> br = useSelected ? c.d->st.brush : GdiGet<BrushObj>(hbr, OBJ_BRUSH);
    if (!br)
        return FALSE;
    for (const RECT &r : rects)
        FillBrushRect(c, br.get(), r.left + c.ox, r.top + c.oy, r.right + c.ox, r.bottom + c.oy,
                      useSelected ? c.d->st.rop2 : R2_COPYPEN);
    return TRUE;
}

BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr)
{
    auto r = GetRgn(hrgn);
    return r ? FillRects(hdc, RgnRects(r), hbr, false) : FALSE;
}

BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn)
{
    auto r = GetRgn(hrgn);
    return r ? FillRects(hdc, RgnRects(r), nullptr, true) : FALSE;
}

// --- clipping ---

// The DC's area in DC coordinates before its own clip: a bitmap's bounds,
// a window's visible part, the screen or the page.
static std::vector<RECT> DeviceArea(DCObj *d)
{
    std::vector<RECT> v;
    switch (d->kind) {
    case DCK_SURFACE:
        // visRects is in surface coordinates. With originX = 100, a visible part from 120 to 200
        // becomes 20 to 100 in the DC. The loop variable is a copy, so the DC's list stays as it
        // is.
        for (RECT r : d->visRects) {
            r.left -= d->originX;
            r.right -= d->originX;
            r.top -= d->originY;
            r.bottom -= d->originY;
            v.push_back(r);
        }
        break;
    case DCK_SCREEN: {
        int w, h;
        ScreenSize(&w, &h);
        v.push_back({0, 0, w, h});
        break;
    }
    case DCK_MEMORY:
        // Without a bitmap the area stays empty and the DC reports NULLREGION.
        if (d->st.bitmap)
            v.push_back({0, 0, d->st.bitmap->width, d->st.bitmap->height});
        break;
    case DCK_PRINTER:
        if (d->job)
            v.push_back({0, 0, PrinterCaps(d->job.get(), HORZRES), PrinterCaps(d->job.get(), VERTRES)});
        break;
    default: break;
    }
    return v;
}

// Call with the DC's lock held, since it reads the clip and the device state together.
static std::vector<RECT> EffectiveClip(DCObj *d)
{
    std::vector<RECT> area = DeviceArea(d);
    return d->st.hasClip ? RectsCombine(area, d->st.clip, RGN_AND) : area;
}

// A null region with RGN_COPY removes the clip, while an empty region sets a clip that hides
// everything; hasClip tells the two apart. The rectangles are copied, so later changes to the
// region do not reach the DC. Call with the DC's lock held.
int SelectClipRgnLocked(DCObj *d, RgnObj *rgn, int mode)
{
    std::vector<RECT> r;
    if (rgn) {
        std::lock_guard<std::mutex> g(rgn->lock);
        r = rgn->rects;
    }
    DCState &st = d->st;
    if (!rgn) {
        if (mode != RGN_COPY)
            return ERROR;
        st.hasClip = false;
        st.clip.clear();
    } else if (mode == RGN_COPY) {
        st.hasClip = true;
        st.clip = r;
    } else {
        std::vector<RECT> cur = st.hasClip ? st.clip : std::vector<RECT>{Everything};
        st.clip = RectsCombine(cur, r, mode);
        st.hasClip = true;
    }
    return RectsComplexity(EffectiveClip(d));
}

int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode)
{
    auto d = GdiGetDC(hdc);
    if (!d)
        return ERROR;
    std::shared_ptr<RgnObj> r;
    // A bad handle must fail here; passed on as null it would remove the clip.
    if (hrgn && !(r = GetRgn(hrgn)))
        return ERROR;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return SelectClipRgnLocked(d.get(), r.get(), mode);
}

int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn)
{
    return ExtSelectClipRgn(hdc, hrgn, RGN_COPY);
}

// On a 100 x 100 bitmap, IntersectClipRect(10, 10, 50, 50) leaves one rectangle.
// ExcludeClipRect(20, 20, 30, 30) then leaves four: one above the hole, one on either side and one
// below, so the answer is COMPLEXREGION.
static int ClipWithRect(HDC hdc, int left, int top, int right, int bottom, int mode)
{
    auto d = GdiGetDC(hdc);
    if (!d)
        return ERROR;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    RECT rc = {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    std::vector<RECT> cur = d->st.hasClip ? d->st.clip : std::vector<RECT>{Everything};
    // An empty rectangle stays an empty list: RGN_AND then clips everything away, and RGN_DIFF
    // takes nothing off.
    std::vector<RECT> rr;
    if (rc.right > rc.left && rc.bottom > rc.top)
        rr.push_back(rc);
    d->st.clip = RectsCombine(cur, rr, mode);
    d->st.hasClip = true;
    return RectsComplexity(EffectiveClip(d.get()));
}

int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return ClipWithRect(hdc, left, top, right, bottom, RGN_AND);
}

int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return ClipWithRect(hdc, left, top, right, bottom, RGN_DIFF);
}

int WINAPI GetClipBox(HDC hdc, LPRECT lprect)
{
    auto d = GdiGetDC(hdc);
    if (!d || !lprect)
        return ERROR;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    std::vector<RECT> v = EffectiveClip(d.get());
    *lprect = RectsBox(v);
    return RectsComplexity(v);
}

// Answers the DC's own clip without the device area, unlike GetClipBox. The result is 1 for a
// clip, 0 for none, with hrgn left unchanged, and -1 for a bad handle.
int WINAPI GetClipRgn(HDC hdc, HRGN hrgn)
{
    auto d = GdiGetDC(hdc);
    auto r = GetRgn(hrgn);
    if (!d || !r)
        return -1;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    if (!d->st.hasClip)
        return 0;
    std::lock_guard<std::mutex> gr(r->lock);
    r->rects = d->st.clip;
    return 1;
}

BOOL WINAPI PtVisible(HDC hdc, int x, int y)
{
    auto d = GdiGetDC(hdc);
    if (!d)
        return FALSE;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return Covers(EffectiveClip(d.get()), x, y) ? TRUE : FALSE;
}

BOOL WINAPI RectVisible(HDC hdc, const RECT *lprect)
{
    auto d = GdiGetDC(hdc);
    if (!d || !lprect)
        return FALSE;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return RectsIntersectRect(EffectiveClip(d.get()), *lprect).empty() ? FALSE : TRUE;
}
