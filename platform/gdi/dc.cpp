// Device contexts: memory, surface (window, client and paint DCs of the
// window manager), screen and printer DCs; their attributes, SaveDC and
// RestoreDC, SelectObject, GetDeviceCaps; the locks a drawing call holds.
#include "gdi.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <thread>

// Printer DCs (printer.cpp).
HDC GdiCreatePrinterDC(LPCSTR device, LPCSTR output, const DEVMODE *dm, bool infoOnly);
int PrinterCaps(PrintJob *job, int index);
// OpenDrawCtxs calls this before and after locking and compares the two pointers to learn whether
// the page changed in between.
std::shared_ptr<BitmapObj> PrinterPage(PrintJob *job);
HBITMAP GdiStockBitmap();

// --- the window manager, as GDI sees it ---

namespace {

// What GDI does without a window manager: no dirt kept, no screen, the
// screen mode from PELLORA_SCREEN, nothing to flush.
void AloneAddDirty(Surface *, const RECT *) {}
Surface *AloneScreenSurface() { return nullptr; }
bool AloneScreenMode(int *, int *, int *) { return false; }
void AloneFlushSurfaces() {}

// Filled by position, so the order must follow the members of GdiWindowManager.
const GdiWindowManager g_alone = {AloneAddDirty, AloneScreenSurface, AloneScreenMode, AloneFlushSurfaces};

// Set once, as the process loads, before any thread but the first runs.
const GdiWindowManager *g_wm = &g_alone;

} // namespace

void GdiSetWindowManager(const GdiWindowManager *wm)
{
    // Null brings back the stand-alone table, so g_wm can be called without a test. Only the
    // pointer is kept: the table must live as long as GDI is used.
    g_wm = wm ? wm : &g_alone;
}

namespace {

// The defaults hold when neither the window manager nor the environment gives a usable mode.
struct ScreenMode {
    int width = 1024, height = 768, bits = 32;
};

int NormalBits(int b)
{
    // Any other depth counts as 32, so 15 or 4 bits become 32.
    return b == 8 || b == 16 || b == 24 ? b : 32;
}

// PELLORA_SCREEN=WIDTHxHEIGHTxBITS, for a layer without a window manager.
const ScreenMode &EnvScreen()
{
    // Read once, on first use; a later change of the variable has no effect.
    static ScreenMode mode = [] {
        ScreenMode m;
        const char *s = getenv("PELLORA_SCREEN");
        int w, h, b = 32;
        // The depth may be left out: "800x600" gives 32 bits, "800x600x8" a palette screen. A size
        // of zero, below it or above 16384 discards the whole setting, depth included.
        if (s && sscanf(s, "%dx%dx%d", &w, &h, &b) >= 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384) {
            m.width = w;
            m.height = h;
            m.bits = NormalBits(b);
        }
        return m;
    }();
    return mode;
}

// The driver's screen, as the window manager knows it.
ScreenMode Screen()
{
    ScreenMode m;
    // Asked anew on each call, so a mode change shows at once. If the call fails or gives an empty
    // size, whatever it wrote into m is dropped.
    if (g_wm->screenMode(&m.width, &m.height, &m.bits) && m.width > 0 && m.height > 0) {
        m.bits = NormalBits(m.bits);
        return m;
    }
    return EnvScreen();
}

} // namespace

int ScreenBits() { return Screen().bits; }
bool PaletteScreen() { return Screen().bits == 8; }
void ScreenSize(int *w, int *h)
{
    ScreenMode m = Screen();
    *w = m.width;
    *h = m.height;
}

std::shared_ptr<DCObj> GdiGetDC(HDC hdc)
{
    // The returned reference keeps the DC object alive while a call works on it, even if its
    // handle is removed meanwhile.
    return GdiGet<DCObj>(hdc, OBJ_DC);
}

// --- locks ---

void LockAll(std::vector<std::recursive_mutex *> &m)
{
    // Drops nulls and repeats, as when two DCs draw on one surface. m is replaced by the reduced
    // list, so UnlockAll releases each lock exactly as often as it was taken.
    std::vector<std::recursive_mutex *> u;
    for (auto *p : m)
        if (p && std::find(u.begin(), u.end(), p) == u.end())
            u.push_back(p);
    m = u;
    if (m.empty())
        return;
    // Only the first lock is waited for, and nothing from this list is held while waiting; the
    // rest are merely tried. Two threads naming the same locks in opposite orders therefore cannot
    // block each other here.
    size_t first = 0;
    for (;;) {
        m[first]->lock();
        size_t failed = m.size();
        for (size_t i = 0; i < m.size(); i++) {
            if (i != first && !m[i]->try_lock()) {
                failed = i;
                break;
            }
        }
        if (failed == m.size())
            return;
        // With A, B and C, where A is first and C is busy, B and A are given back and the next
        // round waits for C. Only entries below failed were taken, besides first, which is
        // released separately.
        for (size_t i = 0; i < failed; i++)
            if (i != first)
                m[i]->unlock();
        m[first]->unlock();
        first = failed; // wait for the one that was busy, holding nothing else
        std::this_thread::yield();
    }
}

void UnlockAll(std::vector<std::recursive_mutex *> &m)
{
    // The list must be the one LockAll left behind. Clearing it makes a second call do nothing.
    for (auto it = m.rbegin(); it != m.rend(); ++it)
        (*it)->unlock();
    m.clear();
}

// The pixels a DC draws into, found without its lock held: the bitmap or
// surface may change until both locks are taken, so the caller checks again.
static std::recursive_mutex *TargetLock(DCObj *d, Surface **screen, std::shared_ptr<BitmapObj> *bm)
{
    // A null result means there is nothing besides the DC itself to lock; LockAll skips it.
    switch (d->kind) {
    case DCK_MEMORY: {
        // Held only while the reference is copied. That reference in *bm keeps the bitmap, and
        // with it the returned mutex, alive until LockAll gets to it.
        std::lock_guard<std::recursive_mutex> g(d->lock);
        *bm = d->st.bitmap;
        return *bm ? &(*bm)->lock : nullptr;
    }
    // The DC has only a plain pointer to its surface, so the surface must outlive the DC.
    case DCK_SURFACE: return d->surface ? &d->surface->lock : nullptr;
    case DCK_SCREEN:
        *screen = g_wm->screenSurface();
        return *screen ? &(*screen)->lock : nullptr;
    case DCK_PRINTER: {
        std::lock_guard<std::recursive_mutex> g(d->lock);
        *bm = d->job ? PrinterPage(d->job.get()) : nullptr;
        return *bm ? &(*bm)->lock : nullptr;
    }
    default: return nullptr;
    }
}

// Runs with the DC and its target locked. It fills in the pixels, the origin and the clip list,
// all in target coordinates, and sets ok when there is something to draw on.
static void SetupTarget(DrawCtx &c, Surface *screen)
{
    DCObj *d = c.d;
    RECT bounds = {0, 0, 0, 0};
    c.ox = c.oy = 0;
    if (c.bitmap) {
        c.pb = BitmapPixels(c.bitmap.get());
        bounds = {0, 0, c.bitmap->width, c.bitmap->height};
        c.clip.assign(1, bounds);
    } else {
        Surface *s = d->kind == DCK_SURFACE ? d->surface : screen;
        // Also reached by a memory DC whose bitmap is gone: screen is null for it, so ok becomes
        // false.
        if (!s || !s->bits) {
            c.ok = false;
            return;
        }
        // Set for surfaces only, which is why Touch records nothing for bitmaps.
        c.surface = s;
        c.pb.row0 = s->bits;
        c.pb.stride = s->stride;
        c.pb.width = s->width;
        c.pb.height = s->height;
        // Surface pixels are 32-bit whatever the screen mode; the two flags below carry the 8-bit
        // and 16-bit modes to the colour conversion.
        c.pb.fmt = PF_32;
        int bits = ScreenBits();
        c.pb.paletteScreen = bits == 8;
        c.pb.screen16 = bits == 16;
        bounds = {0, 0, s->width, s->height};
        if (d->kind == DCK_SURFACE) {
            c.ox = d->originX;
            c.oy = d->originY;
            // Cut to the surface, since the visible rectangles are stored separately from its size
            // and nothing may be drawn past its edges.
            c.clip = RectsIntersectRect(d->visRects, bounds);
        } else {
            c.clip.assign(1, bounds);
        }
    }
    if (d->st.hasClip) {
        // The application's clip is in DC coordinates. A copy is moved, because the origin can
        // change between calls: with origin (100, 50), a clip from x 0 to 20 covers 100 to 120
        // this time.
        std::vector<RECT> app = d->st.clip;
        for (RECT &r : app) {
            r.left += c.ox;
            r.right += c.ox;
            r.top += c.oy;
            r.bottom += c.oy;
        }
        // hasClip with an empty list clips everything away, unlike hasClip being false, which
        // leaves the visible area whole.
        c.clip = RectsCombine(c.clip, app, RGN_AND);
    }
    c.ok = true;
}

DrawCtx::DrawCtx(HDC hdc)
{
    // For calls with a single DC. The caller tests d for a bad handle and ok for a missing target.
    DrawCtx *c = this;
    OpenDrawCtxs(&c, &hdc, 1);
}

void OpenDrawCtxs(DrawCtx **ctx, const HDC *hdc, int n)
{
    for (int i = 0; i < n; i++) {
        ctx[i]->dc = GdiGetDC(hdc[i]);
        ctx[i]->d = ctx[i]->dc.get();
        // A bad handle stops everything before any lock is taken. Contexts after it are not filled
        // in, so the caller must test d in each.
        if (!ctx[i]->d)
            return;
    }
    // Each round looks the targets up afresh, because they can change until the locks are held.
    for (;;) {
        std::vector<Surface *> screens((size_t)n, nullptr);
        std::vector<std::shared_ptr<BitmapObj>> bms((size_t)n);
        std::vector<std::recursive_mutex *> held;
        for (int i = 0; i < n; i++) {
            held.push_back(&ctx[i]->d->lock);
            held.push_back(TargetLock(ctx[i]->d, &screens[(size_t)i], &bms[(size_t)i]));
        }
        LockAll(held);
        // Only memory and printer DCs are checked again, as their bitmap can be exchanged under a
        // live DC.
        bool same = true;
        for (int i = 0; i < n; i++) {
            DCObj *d = ctx[i]->d;
            if (d->kind == DCK_MEMORY)
                same = same && d->st.bitmap == bms[(size_t)i];
            else if (d->kind == DCK_PRINTER)
                same = same && (d->job ? PrinterPage(d->job.get()) : nullptr) == bms[(size_t)i];
        }
        if (!same) {
            UnlockAll(held); // a bitmap was selected meanwhile: look again
            continue;
        }
        // The first context owns the locks of all of them, so it must be destroyed last.
        ctx[0]->held = held;
        for (int i = 0; i < n; i++) {
            ctx[i]->bitmap = bms[(size_t)i];
            // An information DC has a valid d but no target, so SetupTarget is skipped.
            if (ctx[i]->d->kind == DCK_INFO)
                continue;
            SetupTarget(*ctx[i], screens[(size_t)i]);
        }
        return;
    }
}

DrawCtx::~DrawCtx()
{
    // Reported while the surface is still locked, so addDirty must not wait for anything whose
    // holder wants this surface. An untouched rectangle is not reported.
    if (surface && dirty.right > dirty.left && dirty.bottom > dirty.top)
        g_wm->addDirty(surface, &dirty);
    if (!held.empty())
        UnlockAll(held);
}

void DrawCtx::Touch(int x0, int y0, int x1, int y1)
{
    if (!surface || x1 <= x0 || y1 <= y0)
        return;
    // The first touch replaces the empty rectangle; stretching it instead would pull in its
    // corner. Later ones grow a single bounding box: (0, 0, 10, 10) and (50, 50, 60, 60) give (0,
    // 0, 60, 60).
    if (dirty.right <= dirty.left || dirty.bottom <= dirty.top) {
        dirty = {x0, y0, x1, y1};
        return;
    }
    dirty.left = std::min<LONG>(dirty.left, x0);
    dirty.top = std::min<LONG>(dirty.top, y0);
    dirty.right = std::max<LONG>(dirty.right, x1);
    dirty.bottom = std::max<LONG>(dirty.bottom, y1);
}

bool DrawCtx::InClip(int x, int y) const
{
    // Takes target coordinates, with ox and oy already added. Right and bottom edges lie outside,
    // as everywhere in the clip list.
    for (const RECT &r : clip)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

// --- creation and deletion ---

static std::shared_ptr<DCObj> NewDC(DcKind kind)
{
    // Must come first, since the stock objects fetched below have to exist.
    GdiInitStock();
    auto d = std::make_shared<DCObj>();
    d->type = OBJ_DC;
    d->kind = kind;
    // Each attribute is kept twice: the handle is what SelectObject gives back, and the reference
    // is what drawing uses. A new DC has no bitmap yet; CreateCompatibleDC adds one.
    d->st.hPen = (HPEN)GetStockObject(BLACK_PEN);
    d->st.pen = GdiGet<PenObj>(d->st.hPen, OBJ_PEN);
    d->st.hBrush = (HBRUSH)GetStockObject(WHITE_BRUSH);
    d->st.brush = GdiGet<BrushObj>(d->st.hBrush, OBJ_BRUSH);
    d->st.hFont = (HFONT)GetStockObject(SYSTEM_FONT);
    d->st.font = GdiGet<FontObj>(d->st.hFont, OBJ_FONT);
    d->st.hPalette = (HPALETTE)GetStockObject(DEFAULT_PALETTE);
    d->st.palette = GdiGet<PaletteObj>(d->st.hPalette, OBJ_PAL);
    return d;
}

HDC GdiAddDC(std::shared_ptr<DCObj> d)
{
    return (HDC)GdiAddObject(d);
}

std::shared_ptr<DCObj> GdiNewDC(int kind)
{
    return NewDC((DcKind)kind);
}

HDC WINAPI CreateCompatibleDC(HDC hdc)
{
    std::shared_ptr<DCObj> parent = hdc ? GdiGetDC(hdc) : nullptr;
    // A null hdc is allowed and gives a plain memory DC, but a handle that is not a DC fails.
    if (hdc && !parent)
        return nullptr;
    auto d = NewDC(DCK_MEMORY);
    if (parent && parent->kind == DCK_PRINTER) {
        std::lock_guard<std::recursive_mutex> g(parent->lock);
        // Sharing the job changes only what GetDeviceCaps answers. Drawing goes by kind, so it
        // still lands in the bitmap.
        d->job = parent->job; // answers the printer's capabilities
    }
    // A stock bitmap is never marked as selected, so any number of memory DCs can start with it.
    d->st.hBitmap = GdiStockBitmap();
    d->st.bitmap = GdiGet<BitmapObj>(d->st.hBitmap, OBJ_BITMAP);
    return GdiAddDC(d);
}

HDC WINAPI CreateDC(LPCSTR lpszDriver, LPCSTR lpszDevice, LPCSTR lpszOutput, const DEVMODE *lpInitData)
{
    // The display can be named as the driver or, with no driver given, as the device. Otherwise
    // the driver name is ignored and the device must name a printer.
    if ((lpszDriver && strcasecmp(lpszDriver, "DISPLAY") == 0) ||
        (!lpszDriver && lpszDevice && strcasecmp(lpszDevice, "DISPLAY") == 0))
        return GdiCreateScreenDC();
    if (!lpszDevice)
        return nullptr;
    return GdiCreatePrinterDC(lpszDevice, lpszOutput, lpInitData, false);
}

HDC WINAPI CreateIC(LPCSTR lpszDriver, LPCSTR lpszDevice, LPCSTR lpszOutput, const DEVMODE *lpInitData)
{
    // Here only the driver name is compared. The display gets an ordinary screen DC, while a
    // printer gets one opened for information only.
    if ((lpszDriver && strcasecmp(lpszDriver, "DISPLAY") == 0))
        return GdiCreateScreenDC();
    if (!lpszDevice)
        return nullptr;
    return GdiCreatePrinterDC(lpszDevice, lpszOutput, lpInitData, true);
}

HDC GdiCreateScreenDC()
{
    return GdiAddDC(NewDC(DCK_SCREEN));
}

HDC GdiCreateSurfaceDC(Surface *surface, HWND hwnd, int originX, int originY, const RECT *rects, int nRects)
{
    if (!surface)
        return nullptr;
    auto d = NewDC(DCK_SURFACE);
    d->surface = surface;
    d->hwnd = hwnd;
    d->originX = originX;
    d->originY = originY;
    // Empty and inverted rectangles are left out, so a window that is fully covered ends up with
    // no visible area and draws nothing.
    for (int i = 0; i < nRects; i++)
        if (rects[i].right > rects[i].left && rects[i].bottom > rects[i].top)
            d->visRects.push_back(rects[i]);
    // OR with an empty list keeps the area as it is while passing the rectangles through
    // RectsCombine; blits run their rop once per rectangle, so overlaps would matter.
    d->visRects = RectsCombine(d->visRects, {}, RGN_OR);
    return GdiAddDC(d);
}

void GdiSetSurfaceDCClip(HDC hdc, int originX, int originY, const RECT *rects, int nRects)
{
    auto d = GdiGetDC(hdc);
    if (!d || d->kind != DCK_SURFACE)
        return;
    // Origin and rectangles change under one lock, so a drawing call sees either both old or both
    // new. The application's own clip stays, being relative to the origin.
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->originX = originX;
    d->originY = originY;
    d->visRects.clear();
    for (int i = 0; i < nRects; i++)
        if (rects[i].right > rects[i].left && rects[i].bottom > rects[i].top)
            d->visRects.push_back(rects[i]);
    d->visRects = RectsCombine(d->visRects, {}, RGN_OR);
}

// Clears the mark that keeps the bitmap out of other DCs. The caller holds the DC's lock and
// replaces st.bitmap itself.
static void Unselect(DCState &st)
{
    if (st.bitmap && !st.bitmap->stock) {
        std::lock_guard<std::recursive_mutex> g(st.bitmap->lock);
        st.bitmap->selected = false;
    }
}

static bool RemoveDC(HDC hdc, bool surfaceDC)
{
    auto d = GdiGetDC(hdc);
    // Surface DCs go only through GdiDeleteSurfaceDC, so DeleteDC on a window's DC fails. Screen
    // DCs are accepted from both sides.
    if (!d || (surfaceDC ? d->kind != DCK_SURFACE && d->kind != DCK_SCREEN : d->kind == DCK_SURFACE))
        return false;
    {
        std::lock_guard<std::recursive_mutex> g(d->lock);
        Unselect(d->st);
        // A call that fetched the DC before its removal now finds no bitmap and draws nothing. The
        // lock is released before the handle is removed.
        d->st.bitmap = nullptr;
        d->saved.clear();
    }
    return GdiRemoveObject(hdc);
}

void GdiDeleteSurfaceDC(HDC hdc)
{
    RemoveDC(hdc, true);
}

void PrinterDCDeleted(DCObj *d);

BOOL WINAPI DeleteDC(HDC hdc)
{
    auto d = GdiGetDC(hdc);
    if (!d)
        return FALSE;
    // Done first, while the handle is still valid, and without holding the DC's lock.
    if (d->kind == DCK_PRINTER)
        PrinterDCDeleted(d.get());
    return RemoveDC(hdc, false) ? TRUE : FALSE;
}

HWND WINAPI WindowFromDC(HDC hdc)
{
    auto d = GdiGetDC(hdc);
    return d ? d->hwnd : nullptr;
}

BOOL WINAPI GdiFlush(void)
{
    // Every call has drawn already; the window manager shows what changed.
    g_wm->flushSurfaces();
    return TRUE;
}

// --- SaveDC, RestoreDC, SelectObject ---

int WINAPI SaveDC(HDC hdc)
{
    auto d = GdiGetDC(hdc);
    if (!d)
        return 0;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // Copies the whole state, references included, so saved pens, fonts and bitmaps stay alive
    // while on the stack. The level returned counts from 1.
    d->saved.push_back(d->st);
    return (int)d->saved.size();
}

BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC)
{
    auto d = GdiGetDC(hdc);
    if (!d)
        return FALSE;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    int n = (int)d->saved.size();
    // Negative numbers count from the newest: with three saved, -1 is level 3 and -3 is level 1. 0
    // and anything beyond the stack fail and change nothing.
    int level = nSavedDC < 0 ? n + 1 + nSavedDC : nSavedDC;
    if (level < 1 || level > n)
        return FALSE;
    // Copied out first, since the resize destroys this level and every one above it. Restoring
    // level 2 of 3 leaves only level 1.
    DCState st = d->saved[(size_t)level - 1];
    d->saved.resize((size_t)level - 1);
    if (st.bitmap != d->st.bitmap) {
        Unselect(d->st);
        if (st.bitmap && !st.bitmap->stock) {
            std::lock_guard<std::recursive_mutex> gb(st.bitmap->lock);
            st.bitmap->selected = true;
        }
    }
    d->st = st;
    return TRUE;
}

int SelectClipRgnLocked(DCObj *d, RgnObj *rgn, int mode);

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h)
{
    auto d = GdiGetDC(hdc);
    GdiRef obj = GdiLookup(h);
    if (!d || !obj)
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    DCState &st = d->st;
    HGDIOBJ old = nullptr;
    // Handle and reference are always replaced together. Types without a case, palettes among
    // them, are refused.
    switch (obj->type) {
    case OBJ_PEN:
        old = st.hPen;
        st.hPen = (HPEN)h;
        st.pen = std::static_pointer_cast<PenObj>(obj);
        return old;
    case OBJ_BRUSH:
        old = st.hBrush;
        st.hBrush = (HBRUSH)h;
        st.brush = std::static_pointer_cast<BrushObj>(obj);
        return old;
    case OBJ_FONT:
        old = st.hFont;
        st.hFont = (HFONT)h;
        st.font = std::static_pointer_cast<FontObj>(obj);
        return old;
    case OBJ_BITMAP: {
        if (d->kind != DCK_MEMORY)
            return nullptr;
        auto bm = std::static_pointer_cast<BitmapObj>(obj);
        // Needed before the mark is tested: the bitmap is already marked by this very DC and would
        // be refused below.
        if (bm == st.bitmap)
            return h;
        if (!bm->stock) {
            // Test and mark happen under the bitmap's lock, so of two DCs selecting it at once
            // only one succeeds.
            std::lock_guard<std::recursive_mutex> gb(bm->lock);
            if (bm->selected)
                return nullptr; // a bitmap is in at most one DC at a time
            bm->selected = true;
        }
        // The old bitmap is released only once the new one is secured, so a refusal leaves the DC
        // as it was.
        Unselect(st);
        old = st.hBitmap;
        st.hBitmap = (HBITMAP)h;
        st.bitmap = bm;
        return old;
    }
    case OBJ_REGION: {
        // The result is the number from SelectClipRgnLocked cast to a handle, not a previous
        // region that could be selected back.
        int r = SelectClipRgnLocked(d.get(), static_cast<RgnObj *>(obj.get()), RGN_COPY);
        return (HGDIOBJ)(intptr_t)r;
    }
    default: return nullptr;
    }
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type)
{
    auto d = GdiGetDC(hdc);
    if (!d)
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // Regions have no case here, since SelectObject stores no handle for them.
    switch (type) {
    case OBJ_PEN: return d->st.hPen;
    case OBJ_BRUSH: return d->st.hBrush;
    case OBJ_FONT: return d->st.hFont;
    case OBJ_PAL: return d->st.hPalette;
    case OBJ_BITMAP: return d->st.hBitmap;
    default: return nullptr;
    }
}

// --- attributes ---

// A setter answering the old value and a getter, both answering fail for
// a handle that is not a DC.
#define DC_ATTR(getter, setter, type, field, check, fail)     \
    type WINAPI setter(HDC hdc, type v)                       \
    {                                                         \
        auto d = GdiGetDC(hdc);                               \
        if (!d || !(check))                                   \
            return fail;                                      \
        std::lock_guard<std::recursive_mutex> g(d->lock);     \
        type old = (type)d->st.field;                         \
        d->st.field = v;                                      \
        return old;                                           \
    }                                                         \
    type WINAPI getter(HDC hdc)                               \
    {                                                         \
        auto d = GdiGetDC(hdc);                               \
        if (!d)                                               \
            return fail;                                      \
        std::lock_guard<std::recursive_mutex> g(d->lock);     \
        return (type)d->st.field;                             \
    }

// In each line check is evaluated on the new value v; a refused value changes nothing. The checked
// attributes have valid values from 1 up, so 0 clearly means failure. Character spacing may be 0
// and colours may be black, hence their other failure values. Colours are stored as given and
// resolved when drawing.
DC_ATTR(GetROP2, SetROP2, int, rop2, v >= R2_BLACK && v <= R2_WHITE, 0)
DC_ATTR(GetBkMode, SetBkMode, int, bkMode, v == TRANSPARENT || v == OPAQUE, 0)
DC_ATTR(GetStretchBltMode, SetStretchBltMode, int, stretchMode, v >= BLACKONWHITE && v <= HALFTONE, 0)
DC_ATTR(GetPolyFillMode, SetPolyFillMode, int, polyFillMode, v == ALTERNATE || v == WINDING, 0)
DC_ATTR(GetTextAlign, SetTextAlign, UINT, textAlign, true, GDI_ERROR)
DC_ATTR(GetTextCharacterExtra, SetTextCharacterExtra, int, charExtra, true, (int)0x80000000)
DC_ATTR(GetBkColor, SetBkColor, COLORREF, bkColor, true, CLR_INVALID)
DC_ATTR(GetTextColor, SetTextColor, COLORREF, textColor, true, CLR_INVALID)

int WINAPI SetMapMode(HDC hdc, int mode)
{
    // Only MM_TEXT: one logical unit is one pixel.
    return GdiGetDC(hdc) && mode == MM_TEXT ? MM_TEXT : 0;
}

int WINAPI GetMapMode(HDC hdc)
{
    return GdiGetDC(hdc) ? MM_TEXT : 0;
}

BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    auto d = GdiGetDC(hdc);
    if (!d)
        return FALSE;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // The old origin is handed out before it is overwritten; lppt may be null.
    if (lppt)
        *lppt = d->st.brushOrg;
    d->st.brushOrg = {x, y};
    return TRUE;
}

// --- device capabilities ---

static int ScreenCaps(int index)
{
    // One reading of the mode serves the whole answer, so depth and palette agree.
    ScreenMode m = Screen();
    bool pal = m.bits == 8;
    switch (index) {
    case DRIVERVERSION: return 0x400;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Pixels to millimetres at 96 per inch: 1024 * 254 / 960 gives 270, rounded down.
    case HORZSIZE: return (int)(m.width * 254 / 960);
    case VERTSIZE: return (int)(m.height * 254 / 960);
    case HORZRES:
    case DESKTOPHORZRES: return m.width;
    case VERTRES:
    case DESKTOPVERTRES: return m.height;
    case BITSPIXEL: return m.bits;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case NUMMARKERS:
    case NUMFONTS: return 0;
    case NUMCOLORS: return pal ? 20 : -1;
    case PDEVICESIZE: return 0;
    case CURVECAPS: return 0xFF;
    case LINECAPS: return 0xFE;
    case POLYGONALCAPS: return 0xFF;
    case TEXTCAPS: return 0x7807;
    case CLIPCAPS: return 1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT | RC_STRETCHBLT |
               RC_FLOODFILL | RC_STRETCHDIB | (pal ? RC_PALETTE : 0);
    case ASPECTX:
    case ASPECTY: return 36;
    // The diagonal of the two aspects above: 36 times the square root of 2, rounded.
    case ASPECTXY: return 51;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return pal ? 256 : 0;
    case NUMRESERVED: return pal ? 20 : 0;
    case COLORRES: return pal ? 18 : 24;
    case VREFRESH: return 60;
    case BLTALIGNMENT: return 0;
    default: return 0; // the physical page indices, 4096 and the others
    }
}

int WINAPI GetDeviceCaps(HDC hdc, int index)
{
    auto d = GdiGetDC(hdc);
    if (!d)
        return 0;
    std::shared_ptr<PrintJob> job;
    {
        std::lock_guard<std::recursive_mutex> g(d->lock);
        // The copied reference keeps the job alive, so PrinterCaps can run without the DC's lock.
        job = d->job;
    }
    // The job decides, not the kind, so a memory DC made from a printer DC answers with the
    // printer's values as well.
    if (job)
        return PrinterCaps(job.get(), index);
    return ScreenCaps(index);
}
