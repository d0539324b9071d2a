// Surfaces of top-level windows, update regions, WM_PAINT, device
// contexts over windows, scrolling, and the composed screen.
//
// Update regions are kept as one bounding rectangle per window, in client
// coordinates: two invalidations give one WM_PAINT for their union.
#include "driver/driver.h"
#include "user/user.h"

#include <algorithm>
#include <atomic>
#include <string.h>

namespace user {

// References to each surface: its window holds one, every DC made over it
// one, so a DC released after its window is gone still has its pixels.
static std::unordered_map<Surface *, int> &g_surfaceRefs = *new std::unordered_map<Surface *, int>;

// What is kept for a DC over a window. The record owns one reference to the surface, taken in
// MakeDC and given back in ReleaseDC. FillDCRect draws from origin and rects alone, so
// RefreshWindowDCs must change them here as well as in GDI.
struct DcRecord {
    Surface *surface;
    HWND hwnd;
    POINT origin;              // surface position of the DC's (0, 0)
    std::vector<RECT> rects;   // its clip, surface coordinates
    bool client;               // over the client area
    bool follows;              // GetDC and GetWindowDC: follows its window (RefreshWindowDCs)
};
static std::unordered_map<HDC, DcRecord> &g_dcs = *new std::unordered_map<HDC, DcRecord>;
// Set by SurfaceAddDirty and taken by UserFlushAll, so a flush with nothing drawn since the last
// one costs one atomic exchange and no lock.
static std::atomic<bool> g_anyDirty{false};
// Made on the first call of UserGetScreenSurface and kept from then on. It belongs to no window
// and starts without a count in g_surfaceRefs.
static Surface *g_screen = nullptr;
// Every change of any surface takes the next number, so a surface's
// number names its pixels and size as they are.
static std::atomic<unsigned long long> g_changeSerial{0};

// Right and bottom are exclusive, so a rectangle of zero width or height is empty, and so is an
// inverted one.
static bool Empty(const RECT &r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

static RECT Intersect(const RECT &a, const RECT &b)
{
    RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet give an inverted result: {0,0,10,10} with {20,0,30,10} gives
    // {20,0,10,10}. It becomes all zeros, so callers can loop over it, store it or compare it with
    // EqualRect without a test of their own.
    if (Empty(r))
        r = {0, 0, 0, 0};
    return r;
}

static RECT Union(const RECT &a, const RECT &b)
{
    // The result is a bounding box, so an empty input has to be left out of it. Without this test
    // {0,0,0,0} with {50,50,60,60} would give {0,0,60,60} instead of the second rectangle.
    if (Empty(a))
        return b;
    if (Empty(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

static RECT Offset(RECT r, int dx, int dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    return r;
}

// Removes cut from every rectangle of list.
static void SubtractFrom(std::vector<RECT> &list, const RECT &cut)
{
    std::vector<RECT> out;
    for (const RECT &r : list) {
        RECT i = Intersect(r, cut);
        if (Empty(i)) {
            out.push_back(r);
            continue;
        }
        // Up to four pieces are left. Those above and below take the full width, those beside the
        // cut only its height, so they do not overlap. {0,0,100,100} less {20,30,60,70} leaves
        // {0,0,100,30}, {0,70,100,100}, {0,30,20,70} and {60,30,100,70}.
        if (r.top < i.top)
            out.push_back({r.left, r.top, r.right, i.top});
        if (i.bottom < r.bottom)
            out.push_back({r.left, i.bottom, r.right, r.bottom});
        if (r.left < i.left)
            out.push_back({r.left, i.top, i.left, i.bottom});
        if (i.right < r.right)
            out.push_back({i.right, i.top, r.right, i.bottom});
    }
    list.swap(out);
}

// ---------------------------------------------------------------- surfaces

static bool AllocBits(Surface *s, int w, int h)
{
    // A surface has at least one pixel, so a window of zero size still gets valid bits. Code that
    // compares a wanted size with the surface's must clamp in the same way, as ResizeSurface does.
    w = std::max(1, w);
    h = std::max(1, h);
    BYTE *bits = (BYTE *)calloc((size_t)w * (size_t)h, 4);
    // Nothing of the surface has changed yet, so on failure it keeps its old pixels and size and
    // can still be drawn on.
    if (!bits)
        return false;
    if (s->bits) {
        int cw = std::min(w, s->width), ch = std::min(h, s->height);
        // The part common to both sizes is kept, anchored at the top left, and new pixels are zero
        // from calloc. Rows are copied one by one because the stride changes with the width.
        for (int y = 0; y < ch; y++)
            memcpy(bits + (size_t)y * w * 4, s->bits + (size_t)y * s->stride, (size_t)cw * 4);
        free(s->bits);
    }
    s->bits = bits;
    s->width = w;
    s->height = h;
    s->stride = w * 4;
    // A new size counts as a change, so a composition made from the old pixels is not taken for
    // current.
    s->changes = ++g_changeSerial;
    return true;
}

Surface *MakeSurfaceLocked(Wnd *top)
{
    Surface *s = new (std::nothrow) Surface;
    if (!s)
        return nullptr;
    if (!AllocBits(s, top->rect.right - top->rect.left, top->rect.bottom - top->rect.top)) {
        delete s;
        return nullptr;
    }
    s->owner = top->hwnd;
    top->surface = s;
    // This first reference is the window's own. It is in place before the driver hears of the
    // surface.
    g_surfaceRefs[s] = 1;
    Driver()->surfaceCreated(s, top->rect.left, top->rect.top);
    Driver()->surfaceTitle(s, top->text.c_str());
    Driver()->surfaceClass(s, top->cls->name.c_str());
    return s;
}

void SurfaceAddRefLocked(Surface *s)
{
    // The index operator would start a missing surface at zero, so this is for surfaces already
    // counted. The caller holds the window manager's lock, which keeps the last reference from
    // going between finding the surface and counting it.
    g_surfaceRefs[s]++;
}

void SurfaceReleaseLocked(Surface *s)
{
    auto it = g_surfaceRefs.find(s);
    // An unknown surface is ignored. The count goes down only when the entry was found, since the
    // second half of the condition does not run otherwise.
    if (it == g_surfaceRefs.end() || --it->second > 0)
        return;
    // The order matters: the entry goes first so that the surface is no longer counted, the driver
    // is told while the object still exists, and the pixels are freed only after the surface's
    // lock has been had once.
    g_surfaceRefs.erase(it);
    Driver()->surfaceDestroyed(s);
    {
        // Wait out a drawing thread that still holds the pixels.
        std::lock_guard<std::recursive_mutex> sl(s->lock);
    }
    free(s->bits);
    delete s;
}

void SurfaceRelease(Surface *s)
{
    Guard g(UserLock());
    SurfaceReleaseLocked(s);
}

// Brings a top-level window's surface to its window's size. Takes the
// surface's lock, so it is called without the window manager's.
static void ResizeSurface(Surface *s, int w, int h)
{
    std::lock_guard<std::recursive_mutex> sl(s->lock);
    // The wanted size is clamped as in AllocBits. Compared raw, a window of width 0 would differ
    // from its surface of width 1 and be allocated anew on each call.
    if (s->width != std::max(1, w) || s->height != std::max(1, h))
        AllocBits(s, w, h);
}

void SurfaceResizeLocked(Wnd *top)
{
    (void)top;
}

// Resizes and places the surface of hwnd if it is a top-level window.
void UserConfigureSurface(HWND hwnd)
{
    Surface *s = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
    bool vis = false;
    {
        Guard g(UserLock());
        Wnd *t = WndLocked(hwnd);
        if (!t || !IsTopLevel(t) || !t->surface)
            return;
        s = t->surface;
        // The reference keeps the surface alive once the lock is dropped, even if the window is
        // destroyed before the resize and the driver call below are done. Place, size and
        // visibility are copied for the same reason.
        SurfaceAddRefLocked(s);
        x = t->rect.left;
        y = t->rect.top;
        w = t->rect.right - t->rect.left;
        h = t->rect.bottom - t->rect.top;
        vis = (t->style & WS_VISIBLE) != 0;
    }
    ResizeSurface(s, w, h);
    Driver()->surfaceConfigure(s, x, y, w, h, vis);
    SurfaceRelease(s);
}

void FillSurfaceRects(Surface *s, const std::vector<RECT> &rects, COLORREF color)
{
    std::lock_guard<std::recursive_mutex> sl(s->lock);
    // A COLORREF has red in its low byte, while a surface pixel has blue there and full alpha on
    // top. RGB(255,128,0) is 0x000080FF as a COLORREF and 0xFFFF8000 as a pixel.
    uint32_t px = 0xFF000000u | ((uint32_t)GetRValue(color) << 16) | ((uint32_t)GetGValue(color) << 8) | GetBValue(color);
    RECT bounds = {0, 0, s->width, s->height};
    for (const RECT &r0 : rects) {
        RECT r = Intersect(r0, bounds);
        if (Empty(r))
            continue;
        for (int y = r.top; y < r.bottom; y++) {
            uint32_t *row = (uint32_t *)(s->bits + (size_t)y * s->stride);
            for (int x = r.left; x < r.right; x++)
                row[x] = px;
        }
        // SurfaceAddDirty takes the surface's lock again, which works because the mutex is
        // recursive. Rectangles wholly outside the surface were skipped above and mark nothing.
        SurfaceAddDirty(s, &r);
    }
}

// ---------------------------------------------------------------- visible areas

std::vector<RECT> VisibleRectsLocked(Wnd *w, bool client, bool clipChildren)
{
    // The result is in surface coordinates and its rectangles do not overlap, as it starts with
    // one and is only cut by SubtractFrom. It is empty for a hidden window or one clipped away
    // entirely.
    std::vector<RECT> out;
    if (!IsVisibleLocked(w))
        return out;
    Wnd *top = TopLevelOf(w);
    if (!top)
        return out;
    POINT topOrigin = WindowOriginLocked(top);
    // Gives a window's client area or whole rectangle relative to the top-level window's corner,
    // which is the surface's (0, 0). With the top at (100,50), a child at (120,90) and client
    // {2,2,82,42}, the area is {122,92,202,132} on the screen and {22,42,102,82} on the surface.
    auto toSurface = [&](const Wnd *x, bool clientArea) {
        POINT o = WindowOriginLocked(x);
        RECT r;
        if (clientArea)
            r = {o.x + x->client.left, o.y + x->client.top, o.x + x->client.right, o.y + x->client.bottom};
        else
            r = {o.x, o.y, o.x + (x->rect.right - x->rect.left), o.y + (x->rect.bottom - x->rect.top)};
        return Offset(r, -topOrigin.x, -topOrigin.y);
    };
    RECT area = toSurface(w, client);
    // A child shows only inside the client area of each ancestor, up to and including the
    // top-level window. The desktop is left out of the walk.
    for (Wnd *p = w->parent; p && p != g_desktop; p = p->parent)
        area = Intersect(area, toSurface(p, true));
    area = Intersect(area, toSurface(top, false));
    if (Empty(area))
        return out;
    out.push_back(area);
    // Children are listed front to back, so the siblings before x lie over it and the loop stops
    // on reaching x. They are cut out where x has WS_CLIPSIBLINGS. The walk ends below the
    // top-level window, whose own siblings have surfaces of their own and cannot cover this one.
    for (Wnd *x = w; x != top; x = x->parent) {
        if (!(x->style & WS_CLIPSIBLINGS) && x != w)
            continue;
        auto &sib = x->parent->children;
        for (Wnd *s : sib) {
            if (s == x)
                break;
            if ((s->style & WS_VISIBLE) && (x->style & WS_CLIPSIBLINGS))
                SubtractFrom(out, toSurface(s, false));
        }
    }
    // A visible child is cut out with its frame, not just its client area.
    if (clipChildren)
        for (Wnd *c : w->children)
            if (c->style & WS_VISIBLE)
                SubtractFrom(out, toSurface(c, false));
    return out;
}

// ---------------------------------------------------------------- invalidation

void InvalidateLocked(Wnd *w, const RECT *rc, bool erase, bool children)
{
    if (!w || w == g_desktop || !IsVisibleLocked(w))
        return;
    // Client coordinates start at (0, 0), so only the size of client counts here. A null rc means
    // all of it, and a given one is clipped so that update stays inside the client area.
    RECT all = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    RECT r = rc ? Intersect(*rc, all) : all;
    if (!Empty(r)) {
        w->update = Union(w->update, r);
        // The flag is set but not cleared here, so an earlier request to erase outlives a later
        // invalidation without one.
        if (erase)
            w->erase = true;
        WakeLocked(w->queue);
    }
    if (!children)
        return;
    for (Wnd *c : w->children) {
        if (!(c->style & WS_VISIBLE))
            continue;
        RECT inChild = Intersect(r, c->rect);
        if (Empty(inChild))
            continue;
        // Goes from the parent's client coordinates to the child's, past the child's position and
        // its frame. For a child at {10,10,60,60} with client {2,2,48,48}, the area {0,0,20,20}
        // meets it in {10,10,20,20}, which becomes {-2,-2,8,8}.
        RECT cr = Offset(inChild, -c->rect.left - c->client.left, -c->rect.top - c->client.top);
        RECT cc = {0, 0, c->client.right - c->client.left, c->client.bottom - c->client.top};
        RECT ci = Intersect(cr, cc);
        // Clipping to the child's client area took something away, so part of the area lies on the
        // frame. In the example above {-2,-2,8,8} is cut to {0,0,8,8}, and the frame needs
        // WM_NCPAINT too.
        if (!EqualRect(&ci, &cr)) {
            c->ncDirty = true;
            WakeLocked(c->queue);
        }
        // The walk does not go past a child with WS_CLIPCHILDREN: its drawing leaves its own
        // children alone, so they keep what they show.
        bool deeper = !(c->style & WS_CLIPCHILDREN);
        InvalidateLocked(c, &cr, erase, deeper);
    }
}

void InvalidateWindowAreaLocked(Wnd *w)
{
    if (!IsVisibleLocked(w))
        return;
    w->ncDirty = true;
    // Children are not included here because the loop below visits them itself, marking their
    // frames as well and ignoring WS_CLIPCHILDREN.
    InvalidateLocked(w, nullptr, true, false);
    for (Wnd *c : w->children)
        InvalidateWindowAreaLocked(c);
    WakeLocked(w->queue);
}

// The area a child left (old rectangle, parent's client coordinates) is
// repainted by the parent and the siblings under it.
void ExposeParentLocked(Wnd *w, const RECT &old)
{
    Wnd *p = w->parent;
    // A top-level window uncovers nothing that needs painting: the windows behind it still have
    // their pixels in their own surfaces.
    if (!p || p == g_desktop)
        return;
    // The parent is invalidated alone. The siblings follow in the loop, where those that meet the
    // old rectangle also get their frames marked.
    InvalidateLocked(p, &old, true, false);
    for (Wnd *s : p->children) {
        if (s == w || !(s->style & WS_VISIBLE))
            continue;
        RECT i = Intersect(old, s->rect);
        if (Empty(i))
            continue;
        s->ncDirty = true;
        RECT cr = Offset(i, -s->rect.left - s->client.left, -s->rect.top - s->client.top);
        InvalidateLocked(s, &cr, true, true);
    }
}

static Wnd *FindPaintIn(Wnd *w, Queue *q, HWND filter)
{
    for (Wnd *c : w->children) {
        if (!(c->style & WS_VISIBLE))
            continue;
        // A window is found before its children, and front siblings before those behind. One that
        // belongs to another queue or fails the filter is passed over, yet its children are still
        // searched. A hidden window ends the search of its whole branch.
        if (c->queue == q && (c->internalPaint || !Empty(c->update) || c->ncDirty) &&
            (!filter || c->hwnd == filter || IsDescendantLocked(WndLocked(filter), c)))
            return c;
        if (Wnd *d = FindPaintIn(c, q, filter))
            return d;
    }
    return nullptr;
}

Wnd *FindPaintLocked(Queue *q, HWND filter)
{
    // In GetMessage and PeekMessage a window of -1 asks for messages that belong to no window, so
    // no paint can match.
    if (filter == (HWND)-1)
        return nullptr;
    return FindPaintIn(g_desktop, q, filter);
}

bool SendNcPaintIfNeeded(HWND hwnd)
{
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w || !w->ncDirty)
            return false;
        // Cleared before the message goes out, so a frame made dirty again while the handler runs
        // is not lost. The message is sent after the lock is dropped because the handler is
        // program code.
        w->ncDirty = false;
    }
    SendMessageA(hwnd, WM_NCPAINT, 1, 0);
    return true;
}

// ---------------------------------------------------------------- flushing

void FlushThreadSurfaces(Queue *)
{
    UserFlushAll();
}

} // namespace user

using namespace user;

void UserFlushAll()
{
    // The flag is taken before the surfaces are looked at. Drawing that happens during the flush
    // sets it again, and the next call picks that up.
    if (!g_anyDirty.exchange(false))
        return;
    std::vector<Surface *> list;
    {
        Guard g(UserLock());
        for (Wnd *t : g_desktop->children)
            if (t->surface && (t->style & WS_VISIBLE)) {
                // References let the flush go on without the window manager's lock while windows
                // may be destroyed. Surfaces of hidden windows are passed over and keep their
                // dirty rectangle.
                SurfaceAddRefLocked(t->surface);
                list.push_back(t->surface);
            }
    }
    for (Surface *s : list) {
        RECT d;
        {
            std::lock_guard<std::recursive_mutex> sl(s->lock);
            // Taken and reset under one hold of the lock, so drawing from another thread lands
            // either in this rectangle or in the next flush.
            d = s->dirty;
            s->dirty = {0, 0, 0, 0};
        }
        if (!Empty(d))
            Driver()->flush(s, &d);
        SurfaceRelease(s);
    }
}

// ---------------------------------------------------------------- the seam with GDI

void SurfaceAddDirty(Surface *surface, const RECT *rc)
{
    if (!surface || !rc)
        return;
    std::lock_guard<std::recursive_mutex> sl(surface->lock);
    RECT b = {0, 0, surface->width, surface->height};
    RECT r = Intersect(*rc, b);
    // Drawing wholly outside the surface changes no pixel, so it leaves the change number alone
    // and a composed screen stays valid.
    if (Empty(r))
        return;
    surface->dirty = Union(surface->dirty, r);
    surface->changes = ++g_changeSerial;
    g_anyDirty = true;
}

// What the screen was last composed from: each layer's surface, place and
// change number, the desktop colour and the screen's own number after the
// composition (drawing on the screen itself changes it). While none of them changes the composed screen stands,
// so a frame is composed once however many screen DCs measure text in it.
struct ComposedLayer {
    Surface *s;
    int x, y;
    unsigned long long changes;
    bool operator==(const ComposedLayer &o) const
    {
        return s == o.s && x == o.x && y == o.y && changes == o.changes;
    }
};
// These entries hold no reference, and their pointers are compared but not followed. A new surface
// at the address of a freed one is not mistaken for it, because AllocBits gave it a fresh change
// number.
static std::vector<ComposedLayer> g_composedLayers;
static COLORREF g_composedDesk;
static unsigned long long g_composedScreenChanges;
static bool g_composed = false;

Surface *UserGetScreenSurface()
{
    UserStart();
    std::vector<ComposedLayer> layers;
    COLORREF desk = SysColor(COLOR_BACKGROUND);
    {
        Guard g(UserLock());
        if (!g_screen) {
            g_screen = new Surface;
            AllocBits(g_screen, g_screenWidth, g_screenHeight);
        }
        // Children are listed front to back, so walking them in reverse puts the rearmost window
        // first and lets nearer ones be copied over it.
        for (auto it = g_desktop->children.rbegin(); it != g_desktop->children.rend(); ++it) {
            Wnd *t = *it;
            if (t->surface && (t->style & WS_VISIBLE)) {
                SurfaceAddRefLocked(t->surface);
                layers.push_back({t->surface, (int)t->rect.left, (int)t->rect.top, 0});
            }
        }
    }
    std::lock_guard<std::recursive_mutex> screenLock(g_screen->lock);
    // The numbers are read under each surface's own lock, after the window manager's lock is
    // dropped. The references taken above keep the surfaces alive until the release at the end.
    for (ComposedLayer &l : layers) {
        std::lock_guard<std::recursive_mutex> sl(l.s->lock);
        l.changes = l.s->changes;
    }
    const bool same = g_composed && layers == g_composedLayers && desk == g_composedDesk &&
                      g_screen->changes == g_composedScreenChanges;
    if (!same) {
        FillSurfaceRects(g_screen, {RECT{0, 0, g_screen->width, g_screen->height}}, desk);
        for (ComposedLayer &l : layers) {
            std::lock_guard<std::recursive_mutex> sl(l.s->lock);
            // Clipped to the screen, in screen coordinates. On a 640 by 480 screen a window at
            // (-10,20) of 100 by 50 gives {0,20,90,70}, and its copy starts at column 10 of its
            // own row 0. A window wholly off the screen gives zeros and copies nothing.
            RECT r = Intersect({l.x, l.y, l.x + l.s->width, l.y + l.s->height}, {0, 0, g_screen->width, g_screen->height});
            for (int y = r.top; y < r.bottom; y++)
                memcpy(g_screen->bits + (size_t)y * g_screen->stride + (size_t)r.left * 4,
                       l.s->bits + (size_t)(y - l.y) * l.s->stride + (size_t)(r.left - l.x) * 4,
                       (size_t)(r.right - r.left) * 4);
            // Read again because another thread may have drawn since the comparison. The stored
            // number has to belong to the pixels just copied, or the next call would compose again
            // for nothing.
            l.changes = l.s->changes;
        }
        g_composedLayers = layers;
        g_composedDesk = desk;
        // Taken after the fill, which gave the screen a new number through SurfaceAddDirty. A
        // number from before it would make each later comparison fail.
        g_composedScreenChanges = g_screen->changes;
        g_composed = true;
    }
    for (const ComposedLayer &l : layers)
        SurfaceRelease(l.s);
    g_screen->dirty = {0, 0, 0, 0};
    return g_screen;
}

// ---------------------------------------------------------------- device contexts

static HDC MakeDC(HWND hwnd, bool client, const RECT *paint, POINT *originOut)
{
    UserStart();
    // A null window means the whole screen. Such a DC gets no record in g_dcs, so ReleaseDC just
    // deletes it and FillDCRect refuses it.
    if (!hwnd)
        return GdiCreateScreenDC();
    Surface *s;
    std::vector<RECT> rects;
    POINT origin;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w || w == g_desktop)
            return nullptr;
        Wnd *top = TopLevelOf(w);
        s = top ? top->surface : nullptr;
        if (!s)
            return nullptr;
        bool clipChildren = (w->style & WS_CLIPCHILDREN) != 0;
        rects = VisibleRectsLocked(w, client, clipChildren);
        POINT to = WindowOriginLocked(top);
        origin = client ? ClientOriginLocked(w) : WindowOriginLocked(w);
        // The origin becomes relative to the surface. With the top-level window at (100,50) and
        // the client area starting at (104,73), the DC's (0, 0) is surface position (4,23).
        origin.x -= to.x;
        origin.y -= to.y;
        if (paint) {
            // The update rectangle is in client coordinates and has to be moved before it can cut
            // the visible rectangles. An empty one leaves no clip rectangles at all.
            RECT p = Offset(*paint, origin.x, origin.y);
            for (RECT &r : rects)
                r = Intersect(r, p);
            rects.erase(std::remove_if(rects.begin(), rects.end(), [](const RECT &r) { return Empty(r); }), rects.end());
        }
        // Taken while the lock still guarantees the surface exists, since GDI is called below
        // without it. The reference passes to the record, or is given back if GDI makes no DC.
        SurfaceAddRefLocked(s);
    }
    if (originOut)
        *originOut = origin;
    HDC dc = GdiCreateSurfaceDC(s, hwnd, origin.x, origin.y, rects.empty() ? nullptr : rects.data(), (int)rects.size());
    Guard g(UserLock());
    if (!dc) {
        // SurfaceRelease takes this lock itself, so it is given up first.
        g.unlock();
        SurfaceRelease(s);
        return nullptr;
    }
    g_dcs[dc] = {s, hwnd, origin, rects, client, paint == nullptr};
    return dc;
}

namespace user {
// A DC of GetDC or GetWindowDC that a program keeps follows its window as
// windows move, size, show and hide: its origin and clip are worked out
// again. Paint DCs end with their paint and keep theirs.
void RefreshWindowDCs()
{
    struct Update {
        HDC dc;
        POINT origin;
        std::vector<RECT> rects;
    };
    std::vector<Update> updates;
    {
        Guard g(UserLock());
        for (auto &entry : g_dcs) {
            DcRecord &rec = entry.second;
            Wnd *w = rec.follows ? WndLocked(rec.hwnd) : nullptr;
            Wnd *top = w ? TopLevelOf(w) : nullptr;
            // Left as they are: paint DCs, DCs whose window is gone, and DCs whose window now lies
            // on another surface. Their reference is to the old surface, so a clip worked out for
            // the new one would not fit.
            if (!top || top->surface != rec.surface)
                continue;
            std::vector<RECT> rects = VisibleRectsLocked(w, rec.client, (w->style & WS_CLIPCHILDREN) != 0);
            POINT to = WindowOriginLocked(top);
            POINT origin = rec.client ? ClientOriginLocked(w) : WindowOriginLocked(w);
            origin.x -= to.x;
            origin.y -= to.y;
            // GDI is told only of real changes. The rectangles are compared in order, which works
            // because VisibleRectsLocked builds the same list for the same layout.
            bool same = origin.x == rec.origin.x && origin.y == rec.origin.y && rects.size() == rec.rects.size();
            for (size_t i = 0; same && i < rects.size(); i++)
                same = EqualRect(&rects[i], &rec.rects[i]);
            if (same)
                continue;
            rec.origin = origin;
            rec.rects = rects;
            updates.push_back({entry.first, origin, rects});
        }
    }
    // Done from copies after the lock is dropped, so GDI is not entered with the window manager's
    // lock held.
    for (const Update &u : updates)
        GdiSetSurfaceDCClip(u.dc, u.origin.x, u.origin.y, u.rects.empty() ? nullptr : u.rects.data(),
                            (int)u.rects.size());
}
} // namespace user

HDC WINAPI GetDC(HWND hwnd)
{
    return MakeDC(hwnd, true, nullptr, nullptr);
}

HDC WINAPI GetWindowDC(HWND hwnd)
{
    return MakeDC(hwnd, false, nullptr, nullptr);
}

int WINAPI ReleaseDC(HWND, HDC hdc)
{
    if (!hdc)
        return 0;
    Surface *s = nullptr;
    {
        Guard g(UserLock());
        auto it = g_dcs.find(hdc);
        if (it != g_dcs.end()) {
            s = it->second.surface;
            g_dcs.erase(it);
        }
    }
    // The DC goes before its reference to the surface, so it does not outlast the pixels it draws
    // on. The record went first, so RefreshWindowDCs no longer finds the DC.
    GdiDeleteSurfaceDC(hdc);
    if (s)
        SurfaceRelease(s);
    return 1;
}

namespace user {
// Fills rc (the DC's coordinates) of a window manager's DC with a colour,
// inside the DC's clip; false for any other DC.
bool FillDCRect(HDC hdc, const RECT *rc, COLORREF color)
{
    Surface *s;
    std::vector<RECT> rects;
    {
        Guard g(UserLock());
        auto it = g_dcs.find(hdc);
        if (it == g_dcs.end())
            return false;
        s = it->second.surface;
        RECT r = Offset(*rc, it->second.origin.x, it->second.origin.y);
        for (const RECT &c : it->second.rects) {
            RECT i = Intersect(c, r);
            if (!Empty(i))
                rects.push_back(i);
        }
        // Another thread may release the DC while the fill runs without the window manager's lock,
        // and this reference keeps the pixels until it is done.
        SurfaceAddRefLocked(s);
    }
    FillSurfaceRects(s, rects, color);
    SurfaceRelease(s);
    return true;
}
} // namespace user

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps)
{
    if (!ps)
        return nullptr;
    memset(ps, 0, sizeof *ps);
    // The frame is painted before the update rectangle is read, so anything its handler
    // invalidates is still part of this paint.
    SendNcPaintIfNeeded(hwnd);
    RECT rc;
    bool erase;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return nullptr;
        // The pending update is taken and cleared before the program draws. Whatever is
        // invalidated during the paint starts a new update and so brings another WM_PAINT.
        rc = w->update;
        erase = w->erase;
        w->update = {0, 0, 0, 0};
        w->erase = false;
        w->internalPaint = false;
    }
    HDC dc = MakeDC(hwnd, true, &rc, nullptr);
    ps->hdc = dc;
    ps->rcPaint = rc;
    ps->fErase = FALSE;
    // A handler that returns 0 has not erased, and fErase then tells the program to do it. The
    // message uses the paint DC, so erasing stays inside the update rectangle.
    if (erase && !Empty(rc))
        ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, (WPARAM)dc, 0) == 0;
    return dc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT *ps)
{
    if (ps && ps->hdc)
        ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase)
{
    UserStart();
    Guard g(UserLock());
    if (!hwnd) {
        for (Wnd *t : g_desktop->children)
            InvalidateWindowAreaLocked(t);
        return TRUE;
    }
    Wnd *w = WndLocked(hwnd);
    if (!w)
        return FALSE;
    // Children are invalidated too unless the window clips them, since its drawing would otherwise
    // run over them.
    InvalidateLocked(w, rect, erase != 0, !(w->style & WS_CLIPCHILDREN));
    return TRUE;
}

static void ValidateLocked(Wnd *w, const RECT *rect)
{
    if (!rect) {
        w->update = {0, 0, 0, 0};
        w->erase = false;
        return;
    }
    RECT u = w->update;
    RECT i = Intersect(u, *rect);
    // The rectangle covers the whole update, or there was none, so the request to erase goes with
    // it. A partial validation further down keeps that request.
    if (EqualRect(&i, &u)) {
        w->update = {0, 0, 0, 0};
        w->erase = false;
        return;
    }
    // A bounding rectangle shrinks only where the cut spans it.
    if (rect->left <= u.left && rect->right >= u.right) {
        // With an update of {0,0,100,100}, validating {0,0,100,40} leaves {0,40,100,100}.
        // Validating {0,30,100,60} changes nothing, as two strips would remain, and neither does
        // {0,0,50,50}, as the rest would be an L shape.
        if (rect->top <= u.top && rect->bottom > u.top)
            u.top = rect->bottom;
        else if (rect->bottom >= u.bottom && rect->top < u.bottom)
            u.bottom = rect->top;
    } else if (rect->top <= u.top && rect->bottom >= u.bottom) {
        if (rect->left <= u.left && rect->right > u.left)
            u.left = rect->right;
        else if (rect->right >= u.right && rect->left < u.right)
            u.right = rect->left;
    }
    w->update = Empty(u) ? RECT{0, 0, 0, 0} : u;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT *rect)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w)
        return FALSE;
    ValidateLocked(w, rect);
    return TRUE;
}

// Update regions are rectangles: a region counts by its bounding box.
BOOL WINAPI InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase)
{
    if (!rgn)
        return InvalidateRect(hwnd, nullptr, erase);
    RECT box;
    // An empty region touches nothing, unlike a null one, which stands for the whole client area.
    // The answer then only says whether the window exists.
    if (GetRgnBox(rgn, &box) == NULLREGION)
        return IsWindow(hwnd);
    return InvalidateRect(hwnd, &box, erase);
}

BOOL WINAPI ValidateRgn(HWND hwnd, HRGN rgn)
{
    if (!rgn)
        return ValidateRect(hwnd, nullptr);
    RECT box;
    if (GetRgnBox(rgn, &box) == NULLREGION)
        return IsWindow(hwnd);
    return ValidateRect(hwnd, &box);
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase)
{
    bool nonEmpty;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return FALSE;
        if (rect)
            *rect = w->update;
        nonEmpty = !Empty(w->update);
    }
    if (nonEmpty && erase) {
        HDC dc = GetDC(hwnd);
        bool doErase;
        {
            Guard g(UserLock());
            // The window is looked up again because the lock was dropped in between. The erase
            // flag is taken here so that the next BeginPaint does not erase again, while the
            // update rectangle stays pending.
            Wnd *w = WndLocked(hwnd);
            doErase = w && w->erase;
            if (w)
                w->erase = false;
        }
        if (doErase)
            SendMessageA(hwnd, WM_ERASEBKGND, (WPARAM)dc, 0);
        ReleaseDC(hwnd, dc);
    }
    return nonEmpty;
}

static void PaintNow(HWND hwnd, bool children, bool eraseOnly)
{
    bool needs;
    std::vector<HWND> kids;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return;
        needs = !Empty(w->update) || w->internalPaint || w->ncDirty;
        // Handles are copied before any message goes out, because handlers may create, destroy or
        // reorder children. A child destroyed meanwhile is not found by its own PaintNow and is
        // skipped.
        if (children)
            for (Wnd *c : w->children)
                kids.push_back(c->hwnd);
    }
    if (needs) {
        // For RDW_ERASENOW: frame and background are done at once, and the update rectangle is
        // left for a later WM_PAINT.
        if (eraseOnly) {
            SendNcPaintIfNeeded(hwnd);
            bool erase;
            {
                Guard g(UserLock());
                Wnd *w = WndLocked(hwnd);
                erase = w && w->erase;
                if (w)
                    w->erase = false;
            }
            if (erase) {
                HDC dc = GetDC(hwnd);
                SendMessageA(hwnd, WM_ERASEBKGND, (WPARAM)dc, 0);
                ReleaseDC(hwnd, dc);
            }
        } else {
            bool onlyFrame;
            {
                Guard g(UserLock());
                Wnd *w = WndLocked(hwnd);
                // Looked up afresh. If only the frame is dirty, WM_NCPAINT is enough. Otherwise
                // WM_PAINT is sent, and BeginPaint sends the frame's message itself.
                onlyFrame = w && Empty(w->update) && !w->internalPaint;
            }
            if (onlyFrame)
                SendNcPaintIfNeeded(hwnd);
            else
                SendMessageA(hwnd, WM_PAINT, 0, 0);
        }
    }
    for (HWND c : kids)
        PaintNow(c, true, eraseOnly);
}

BOOL WINAPI UpdateWindow(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return FALSE;
    PaintNow(hwnd, true, false);
    return TRUE;
}

static void RedrawLocked(Wnd *w, const RECT *rect, UINT flags, bool top)
{
    // RDW_ALLCHILDREN wins over RDW_NOCHILDREN. With neither, children are included unless the
    // window clips them.
    bool kids = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    if (flags & RDW_INVALIDATE) {
        if (flags & RDW_FRAME)
            w->ncDirty = true;
        // Children are left out here because the loop below takes them through this function, with
        // all the flags and not just the invalidation.
        InvalidateLocked(w, rect, (flags & RDW_ERASE) != 0, false);
    }
    if ((flags & RDW_INTERNALPAINT) && IsVisibleLocked(w)) {
        w->internalPaint = true;
        WakeLocked(w->queue);
    }
    if (flags & RDW_VALIDATE) {
        // Runs after the invalidation, so a call with both flags ends up validated over the given
        // rectangle.
        ValidateLocked(w, rect);
        if (flags & RDW_NOFRAME)
            w->ncDirty = false;
        if (flags & RDW_NOINTERNALPAINT)
            w->internalPaint = false;
    }
    if (flags & RDW_NOERASE)
        w->erase = false;
    if (!kids)
        return;
    for (Wnd *c : w->children) {
        if (!(c->style & WS_VISIBLE))
            continue;
        RECT cr;
        const RECT *pr = nullptr;
        if (rect) {
            RECT i = Intersect(*rect, c->rect);
            if (Empty(i))
                continue;
            cr = Offset(i, -c->rect.left - c->client.left, -c->rect.top - c->client.top);
            pr = &cr;
        }
        UINT f = flags;
        // Children reached without RDW_ALLCHILDREN get their frames redrawn as well, even if the
        // caller did not ask for it. With RDW_ALLCHILDREN the caller's own RDW_FRAME decides.
        if (!(flags & RDW_ALLCHILDREN) && (flags & RDW_INVALIDATE))
            f |= RDW_FRAME;
        RedrawLocked(c, pr, f, false);
    }
    (void)top;
}

BOOL WINAPI RedrawWindow(HWND hwnd, const RECT *rect, HRGN, UINT flags)
{
    UserStart();
    if (!hwnd)
        hwnd = GetDesktopWindow();
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return FALSE;
        if (w == g_desktop) {
            // The desktop has nothing of its own to redraw here: the request goes to the top-level
            // windows, each taken whole and with its frame, whatever rectangle was given.
            for (Wnd *t : g_desktop->children)
                RedrawLocked(t, nullptr, flags | RDW_FRAME, true);
        } else {
            RedrawLocked(w, rect, flags, true);
        }
    }
    bool children = !(flags & RDW_NOCHILDREN);
    if (flags & RDW_UPDATENOW)
        PaintNow(hwnd, children, false);
    else if (flags & RDW_ERASENOW)
        PaintNow(hwnd, children, true);
    return TRUE;
}

// ---------------------------------------------------------------- scrolling

int WINAPI ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT *scroll, const RECT *clip, HRGN updateRgn,
                          LPRECT updateRect, UINT flags)
{
    Surface *s;
    RECT area, exposed = {0, 0, 0, 0};
    std::vector<HWND> moveKids;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w || w == g_desktop)
            return ERROR;
        RECT cl = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
        area = scroll ? Intersect(*scroll, cl) : cl;
        if (clip)
            area = Intersect(area, *clip);
        Wnd *top = TopLevelOf(w);
        s = top ? top->surface : nullptr;
        if (Empty(area) || !s || !IsVisibleLocked(w)) {
            if (updateRect)
                *updateRect = {0, 0, 0, 0};
            // The lock is given up before calling into GDI for the region.
            g.unlock();
            if (updateRgn)
                SetRectRgn(updateRgn, 0, 0, 0, 0);
            return NULLREGION;
        }
        // What scrolls in from outside the area (or from where nothing
        // visible was) has to be painted.
        RECT moved = Intersect(Offset(area, dx, dy), area);
        // moved is where pixels from inside the area land. Scrolling {0,0,100,100} up by 20 gives
        // {0,0,100,80} and exposes {0,80,100,100}. A scroll by the area's size or more leaves no
        // pixel to reuse, so all of it is exposed.
        if (Empty(moved)) {
            exposed = area;
        } else {
            // Both directions join in one bounding box. Moving {0,0,100,100} by (10,10) exposes a
            // strip on the left and one on top, and their union is the whole area.
            if (dx > 0)
                exposed = Union(exposed, {area.left, area.top, moved.left, area.bottom});
            if (dx < 0)
                exposed = Union(exposed, {moved.right, area.top, area.right, area.bottom});
            if (dy > 0)
                exposed = Union(exposed, {area.left, area.top, area.right, moved.top});
            if (dy < 0)
                exposed = Union(exposed, {area.left, moved.bottom, area.right, area.bottom});
        }
        POINT o = ClientOriginLocked(w);
        POINT to = WindowOriginLocked(top);
        std::vector<RECT> vis = VisibleRectsLocked(w, true, (w->style & WS_CLIPCHILDREN) != 0);
        RECT src = Offset(area, o.x - to.x, o.y - to.y);
        SurfaceAddRefLocked(s);
        g.unlock();
        {
            std::lock_guard<std::recursive_mutex> sl(s->lock);
            RECT dst = Intersect(Offset(src, dx, dy), src);
            RECT bounds = {0, 0, s->width, s->height};
            dst = Intersect(dst, bounds);
            // Source and destination overlap, and several visible rectangles are filled in turn,
            // so an earlier copy could overwrite what a later one still has to read. Reading from
            // a copy of the surface makes the order irrelevant.
            std::vector<BYTE> copy((size_t)s->stride * (size_t)s->height);
            memcpy(copy.data(), s->bits, copy.size());
            for (const RECT &v : vis) {
                RECT d = Intersect(dst, v);
                for (int y = d.top; y < d.bottom; y++) {
                    // The pixel at (x, y) comes from (x - dx, y - dy). Rows and spans whose source
                    // is outside the surface are skipped, as there is nothing to read.
                    int sy = y - dy;
                    if (sy < 0 || sy >= s->height)
                        continue;
                    int sx0 = d.left - dx, n = d.right - d.left;
                    if (sx0 < 0 || sx0 + n > s->width)
                        continue;
                    memcpy(s->bits + (size_t)y * s->stride + (size_t)d.left * 4,
                           copy.data() + (size_t)sy * s->stride + (size_t)sx0 * 4, (size_t)n * 4);
                }
                SurfaceAddDirty(s, &d);
            }
        }
        SurfaceRelease(s);
        g.lock();
        // The lock was dropped for the copy, so the old pointer may be stale and the handle is
        // looked up again.
        w = WndLocked(hwnd);
        if (!w)
            return ERROR;
        // A pending update moves with the pixels.
        if (!Empty(w->update)) {
            // The old place stays in the update along with the new one. An update of {0,50,100,60}
            // scrolled up by 20 also covers {0,30,100,40} and becomes {0,30,100,60}.
            RECT u = Intersect(w->update, area);
            if (!Empty(u))
                w->update = Union(w->update, Intersect(Offset(u, dx, dy), area));
        }
        if (flags & SW_INVALIDATE)
            InvalidateLocked(w, &exposed, (flags & SW_ERASE) != 0, !(w->style & WS_CLIPCHILDREN));
        // Only handles are gathered here, because SetWindowPos is called after the lock is
        // dropped. Given a scroll rectangle, just the children that touch it move.
        if (flags & SW_SCROLLCHILDREN)
            for (Wnd *c : w->children)
                if (!scroll || !Empty(Intersect(c->rect, *scroll)))
                    moveKids.push_back(c->hwnd);
    }
    for (HWND c : moveKids) {
        RECT r;
        GetWindowRect(c, &r);
        // GetWindowRect answers in screen coordinates while SetWindowPos wants a child's place in
        // its parent's client area, so the corner is converted before the distance is added.
        POINT p = {r.left, r.top};
        ScreenToClient(hwnd, &p);
        SetWindowPos(c, nullptr, p.x + dx, p.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (updateRect)
        *updateRect = exposed;
    if (updateRgn)
        SetRectRgn(updateRgn, exposed.left, exposed.top, exposed.right, exposed.bottom);
    return Empty(exposed) ? NULLREGION : SIMPLEREGION;
}

BOOL WINAPI ScrollWindow(HWND hwnd, int dx, int dy, const RECT *scroll, const RECT *clip)
{
    // Children move along only when the whole client area scrolls. With a scroll rectangle they
    // stay where they are.
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr,
                          SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}

BOOL WINAPI LockWindowUpdate(HWND)
{
    return TRUE;
}

// RealizePalette changed the system palette: every top-level window hears
// of it, without waiting for busy threads.
void UserSystemPaletteChanged(HWND hwndRealizer)
{
    std::vector<HWND> tops;
    {
        Guard g(UserLock());
        if (!g_desktop)
            return;
        // Handles are copied so that the messages go out without the lock. wParam names the window
        // that realized its palette, which lets that window recognise its own change.
        for (Wnd *t : g_desktop->children)
            tops.push_back(t->hwnd);
    }
    for (HWND h : tops)
        SendNotifyMessageA(h, WM_PALETTECHANGED, (WPARAM)hwndRealizer, 0);
}

namespace user {
void PaintIconic(HWND hwnd)
{
    HICON icon = nullptr;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return;
        icon = w->cls->icon;
        // Cleared first, so BeginPaint sends no WM_NCPAINT and the icon is drawn without a frame
        // being painted for it.
        w->ncDirty = false;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc && icon)
        DrawIcon(dc, 0, 0, icon);
    EndPaint(hwnd, &ps);
}
} // namespace user

// The screen the driver opened, for GDI.
bool UserScreenMode(int *width, int *height, int *bits)
{
    // Answers false without calling UserStart while a start is under way, and leaves the outputs
    // untouched, so the caller must not read them then.
    if (UserStarting())
        return false;
    UserStart();
    *width = g_screenWidth;
    *height = g_screenHeight;
    *bits = g_screenBits;
    return true;
}

void UserFlushSurfaces()
{
    UserFlushAll();
}

// GDI reaches the window manager only through this table, handed over as
// the process loads so that it is in place before the first DC is made.
static const GdiWindowManager g_gdiWindowManager = {SurfaceAddDirty, UserGetScreenSurface, UserScreenMode,
                                                     UserFlushSurfaces};
// The value is of no interest: the initializer runs for its call. The table stands above it in the
// same file and is static, so the address handed to GDI stays valid while the process runs.
static const bool g_gdiHasWindowManager = (GdiSetWindowManager(&g_gdiWindowManager), true);
