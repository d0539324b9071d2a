// Palettes: logical palettes, SelectPalette and RealizePalette (in the
// foreground for the foreground window, else in the background), and the
// system palette of an 8-bit screen (PELLORA_SCREEN=WxHx8): 256 entries,
// of which the first and last ten are the static colours. Realizing a
// palette in the foreground gives the other 236 entries to its colours
// (colours already present are shared), and every drawing on the screen
// then shows the nearest system colour, as a palette display does.
#include "gdi.h"

#include <string.h>

static const BYTE StaticColors[20][3] = {
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128},
    {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
    {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

namespace {

std::mutex sysLock; // the system palette's entries and who owns them
UINT sysUse = SYSPAL_STATIC;
// Who holds each entry: the foreground palette's entries are given back
// when another foreground palette is realized; background palettes only
// take entries nobody holds.
enum { Free = 0, Foreground = 1, Background = 2 };
BYTE owner[256];

ColorTableRef MakeSystemPalette()
{
    auto t = std::make_shared<ColorTable>();
    t->live = true;
    t->colors.assign(256, RGBQUAD{0, 0, 0, 0});
    for (int i = 0; i < 20; i++) {
        int slot = i < 10 ? i : 236 + i;
        t->colors[(size_t)slot] = RGBQUAD{StaticColors[i][2], StaticColors[i][1], StaticColors[i][0], 0};
    }
    return t;
}

ColorTableRef &SysPal()
{
    static ColorTableRef t = MakeSystemPalette();
    return t;
}

} // namespace

// The window manager's, where it is linked in: weak references, null in a
// layer linked without one.
extern HWND WINAPI GetForegroundWindow(void) __attribute__((weak));
extern HWND WINAPI GetAncestor(HWND hwnd, UINT flags) __attribute__((weak));

// A palette is realized in the foreground when the DC belongs to the
// foreground window (or there is no window manager to ask).
static bool RealizesInForeground(HWND hwnd, bool forceBackground)
{
    if (forceBackground)
        return false;
    if (!GetForegroundWindow || !GetAncestor)
        return true;
    if (!hwnd)
        return false;
    HWND fg = GetForegroundWindow();
    return fg && GetAncestor(hwnd, 2 /* GA_ROOT */) == fg;
}

// UserSystemPaletteChanged belongs to the window manager; without one
// linked in, nobody is told. Weak, so that GDI's own tests and tools link
// without the window manager while the window manager's definition
// replaces this one wherever it is linked in.
__attribute__((weak)) void UserSystemPaletteChanged(HWND hwndRealizer)
{
    (void)hwndRealizer;
}

const ColorTable *SystemPaletteTable()
{
    return SysPal().get();
}

ColorTableRef SystemPaletteRef()
{
    return SysPal();
}

std::shared_ptr<PaletteObj> DefaultPalette()
{
    static std::shared_ptr<PaletteObj> def = [] {
        auto p = std::make_shared<PaletteObj>();
        p->type = OBJ_PAL;
        for (int i = 0; i < 20; i++)
            p->entries.push_back(PALETTEENTRY{StaticColors[i][0], StaticColors[i][1], StaticColors[i][2], 0});
        return p;
    }();
    return def;
}

HPALETTE WINAPI CreatePalette(const LOGPALETTE *plpal)
{
    if (!plpal || plpal->palVersion != 0x300 || plpal->palNumEntries == 0 || plpal->palNumEntries > 1024)
        return nullptr;
    auto p = std::make_shared<PaletteObj>();
    p->type = OBJ_PAL;
    p->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    return (HPALETTE)GdiAddObject(p);
}

HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd)
{
    auto d = GdiGetDC(hdc);
    auto p = GdiGet<PaletteObj>(hPal, OBJ_PAL);
    if (!d || !p)
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    HPALETTE old = d->st.hPalette;
    d->st.hPalette = hPal;
    d->st.palette = p;
    d->st.palBackground = bForceBkgd != FALSE;
    return old;
}

UINT WINAPI RealizePalette(HDC hdc)
{
    auto d = GdiGetDC(hdc);
    if (!d)
        return GDI_ERROR;
    std::vector<PALETTEENTRY> entries;
    HWND hwnd;
    bool background;
    {
        std::lock_guard<std::recursive_mutex> g(d->lock);
        if (!d->st.palette || d->st.palette == DefaultPalette() || !PaletteScreen() || d->kind == DCK_PRINTER)
            return 0;
        std::lock_guard<std::mutex> gp(d->st.palette->lock);
        entries = d->st.palette->entries;
        hwnd = d->hwnd;
        background = d->st.palBackground;
    }
    bool foreground = RealizesInForeground(hwnd, background);
    UINT changed = 0;
    {
        std::lock_guard<std::mutex> g(sysLock);
        ColorTable *t = SysPal().get();
        std::vector<RGBQUAD> next;
        {
            std::lock_guard<std::mutex> gc(t->cacheLock);
            next = t->colors;
        }
        int first = sysUse == SYSPAL_NOSTATIC ? 1 : 10, last = sysUse == SYSPAL_NOSTATIC ? 254 : 245;
        std::vector<bool> used(256, false);
        for (int i = 0; i < 256; i++) {
            if (foreground && owner[i] == Foreground)
                owner[i] = Free;
            used[(size_t)i] = i < first || i > last || owner[i] != Free;
        }
        int nextFree = first;
        for (const PALETTEENTRY &pe : entries) {
            if (pe.peFlags & PC_EXPLICIT)
                continue;
            RGBQUAD q = {pe.peBlue, pe.peGreen, pe.peRed, 0};
            bool found = false;
            if (!(pe.peFlags & (PC_NOCOLLAPSE | PC_RESERVED)))
                for (int i = 0; i < 256 && !found; i++)
                    found = used[(size_t)i] && memcmp(&next[(size_t)i], &q, 3) == 0;
            if (found)
                continue;
            while (nextFree <= last && used[(size_t)nextFree])
                nextFree++;
            if (nextFree > last)
                continue; // full: the colour is shown as its nearest
            if (memcmp(&next[(size_t)nextFree], &q, 3) != 0)
                changed++;
            next[(size_t)nextFree] = q;
            used[(size_t)nextFree] = true;
            owner[nextFree] = foreground ? Foreground : Background;
        }
        if (changed) {
            std::lock_guard<std::mutex> gc(t->cacheLock);
            t->colors = next;
            t->cache.clear();
        }
    }
    if (changed)
        UserSystemPaletteChanged(hwnd);
    return changed;
}

UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries)
{
    auto p = GdiGet<PaletteObj>(hpal, OBJ_PAL);
    if (!p)
        return 0;
    std::lock_guard<std::mutex> g(p->lock);
    UINT n = (UINT)p->entries.size();
    if (!pPalEntries)
        return n;
    if (iStart >= n)
        return 0;
    if (cEntries > n - iStart)
        cEntries = n - iStart;
    memcpy(pPalEntries, &p->entries[iStart], cEntries * sizeof(PALETTEENTRY));
    return cEntries;
}

UINT WINAPI SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY *pPalEntries)
{
    auto p = GdiGet<PaletteObj>(hpal, OBJ_PAL);
    if (!p || !pPalEntries || p->stock)
        return 0;
    std::lock_guard<std::mutex> g(p->lock);
    UINT n = (UINT)p->entries.size();
    if (iStart >= n)
        return 0;
    if (cEntries > n - iStart)
        cEntries = n - iStart;
    memcpy(&p->entries[iStart], pPalEntries, cEntries * sizeof(PALETTEENTRY));
    return cEntries;
}

BOOL WINAPI ResizePalette(HPALETTE hpal, UINT n)
{
    auto p = GdiGet<PaletteObj>(hpal, OBJ_PAL);
    if (!p || p->stock || n == 0 || n > 1024)
        return FALSE;
    std::lock_guard<std::mutex> g(p->lock);
    p->entries.resize(n, PALETTEENTRY{0, 0, 0, 0});
    return TRUE;
}

BOOL WINAPI AnimatePalette(HPALETTE hPal, UINT iStartIndex, UINT cEntries, const PALETTEENTRY *ppe)
{
    return SetPaletteEntries(hPal, iStartIndex, cEntries, ppe) ? TRUE : FALSE;
}

UINT WINAPI GetNearestPaletteIndex(HPALETTE h, COLORREF color)
{
    auto p = GdiGet<PaletteObj>(h, OBJ_PAL);
    if (!p)
        return CLR_INVALID;
    std::lock_guard<std::mutex> g(p->lock);
    UINT best = 0;
    long bestD = -1;
    for (size_t i = 0; i < p->entries.size(); i++) {
        const PALETTEENTRY &e = p->entries[i];
        long dr = e.peRed - GetRValue(color), dg = e.peGreen - GetGValue(color), db = e.peBlue - GetBValue(color);
        long dd = dr * dr + dg * dg + db * db;
        if (bestD < 0 || dd < bestD) {
            bestD = dd;
            best = (UINT)i;
        }
    }
    return best;
}

UINT WINAPI GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries)
{
    if (!GdiGetDC(hdc) || !PaletteScreen())
        return 0;
    if (!pPalEntries)
        return 256;
    std::lock_guard<std::mutex> g(sysLock);
    const ColorTable *t = SysPal().get();
    UINT n = 0;
    for (UINT i = iStart; i < 256 && n < cEntries; i++, n++) {
        RGBQUAD q = t->At(i);
        pPalEntries[n] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    }
    return n;
}

UINT WINAPI GetSystemPaletteUse(HDC hdc)
{
    (void)hdc;
    std::lock_guard<std::mutex> g(sysLock);
    return sysUse;
}

UINT WINAPI SetSystemPaletteUse(HDC hdc, UINT use)
{
    if (!GdiGetDC(hdc) || (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC))
        return SYSPAL_ERROR;
    std::lock_guard<std::mutex> g(sysLock);
    UINT old = sysUse;
    sysUse = use;
    return old;
}
