// GDI's private helpers, shared by the files of platform/gdi: the object
// table, the records behind each handle, pixel access to every target
// format, and the per-call drawing context that holds the locks.
//
// Locking: every object sits in the table behind a shared_ptr, so a handle
// deleted on one thread while another draws with it stays valid until that
// draw ends. Each DC has its own recursive lock; so has each bitmap and each
// Surface. A drawing call takes its DC's lock and its target's lock
// together (LockSet, which backs off instead of waiting while holding), so
// two threads blitting between the same two DCs in opposite directions
// cannot deadlock.
#ifndef PELLORA_GDI_GDI_H
#define PELLORA_GDI_GDI_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "surface.h"
#include "w32gdi.h"

#undef min
#undef max

struct GdiObj {
    int type = 0;   // OBJ_*
    bool stock = false;
    virtual ~GdiObj() {}
};
typedef std::shared_ptr<GdiObj> GdiRef;

// --- the object table (object.cpp) ---
HGDIOBJ GdiAddObject(GdiRef obj);
GdiRef GdiLookup(HGDIOBJ h);
template <class T> std::shared_ptr<T> GdiGet(HGDIOBJ h, int type)
{
    GdiRef r = GdiLookup(h);
    if (!r || r->type != type)
        return nullptr;
    return std::static_pointer_cast<T>(r);
}
bool GdiRemoveObject(HGDIOBJ h); // false for stock objects and unknown handles
void GdiInitStock();             // once, from any entry that needs stock objects

// --- pixel formats ---
enum PixFmt { PF_1 = 1, PF_4, PF_8, PF_555, PF_565, PF_24, PF_32 };

// Nearest-colour lookups into a colour table, with a small cache.
struct ColorTable {
    std::vector<RGBQUAD> colors;
    bool live = false;  // the system palette: colours change under cacheLock
    RGBQUAD At(size_t i) const;
    mutable std::mutex cacheLock;
    mutable std::vector<uint64_t> cache; // (rgb << 8 | index) + 1, or 0
    int Nearest(COLORREF rgb) const;
};
typedef std::shared_ptr<ColorTable> ColorTableRef;

struct BitmapObj : GdiObj {
    std::recursive_mutex lock;
    int width = 0, height = 0;
    int bpp = 1;
    PixFmt fmt = PF_1;
    int stride = 0;            // bytes per row, a multiple of 4
    bool bottomUp = false;     // rows stored bottom row first (DIB sections of positive height)
    bool dibSection = false;
    bool ownsBits = true;
    BYTE *bits = nullptr;      // stride * height bytes
    ColorTableRef table;       // indexed formats; for 8-bit device bitmaps the system palette
    bool deviceIndexed = false;// an 8-bit device bitmap of a palette screen: indices of the system palette
    DWORD masks[3] = {0, 0, 0};// the bit fields a DIB section was made with
    BITMAPINFOHEADER dibHeader = {};
    bool selected = false;     // selected into a memory DC
    ~BitmapObj() override;
};

struct PenObj : GdiObj {
    LOGPEN lp = {};
};

struct BrushObj : GdiObj {
    LOGBRUSH lb = {};
    std::shared_ptr<BitmapObj> pattern; // BS_PATTERN: a copy of the bitmap
};

struct RgnObj : GdiObj {
    std::mutex lock;
    std::vector<RECT> rects; // disjoint, non-empty
};

struct PaletteObj : GdiObj {
    std::mutex lock;
    std::vector<PALETTEENTRY> entries;
};

struct FontObj : GdiObj {
    LOGFONT lf = {};
};

// A view of pixels to draw into or read: a bitmap's, a surface's or a
// printer page's. row0 is the top row; stride steps one row down.
struct PixelBuf {
    BYTE *row0 = nullptr;
    ptrdiff_t stride = 0;
    int width = 0, height = 0;
    PixFmt fmt = PF_32;
    const ColorTable *table = nullptr; // indexed formats
    bool paletteScreen = false;         // a 32-bit surface shown on an 8-bit screen
    bool screen16 = false;              // a 32-bit surface shown on a 16-bit screen
};

DWORD PixGet(const PixelBuf &pb, int x, int y);
void PixSet(const PixelBuf &pb, int x, int y, DWORD v);
DWORD PixMask(PixFmt fmt);          // the bits a ROP may change
DWORD ColorToPix(const PixelBuf &pb, COLORREF rgb);
COLORREF PixToColor(const PixelBuf &pb, DWORD v);
int FmtBits(PixFmt fmt);
PixelBuf BitmapPixels(BitmapObj *bm);

// --- device contexts (dc.cpp) ---
enum DcKind { DCK_MEMORY = 1, DCK_SURFACE, DCK_SCREEN, DCK_PRINTER, DCK_INFO };

struct DCState {
    HPEN hPen = nullptr;
    std::shared_ptr<PenObj> pen;
    HBRUSH hBrush = nullptr;
    std::shared_ptr<BrushObj> brush;
    HFONT hFont = nullptr;
    std::shared_ptr<FontObj> font;
    HPALETTE hPalette = nullptr;
    std::shared_ptr<PaletteObj> palette;
    bool palBackground = false; // SelectPalette's bForceBkgd
    HBITMAP hBitmap = nullptr;
    std::shared_ptr<BitmapObj> bitmap;
    int rop2 = R2_COPYPEN;
    int bkMode = OPAQUE;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int charExtra = 0;
    POINT cur = {0, 0};
    POINT brushOrg = {0, 0};
    int dotPhase = 0;         // position in a styled pen's pattern, kept along a path
    bool hasClip = false;
    std::vector<RECT> clip;   // DC coordinates, when hasClip
};

struct PrintJob; // printer.cpp

struct DCObj : GdiObj {
    std::recursive_mutex lock;
    DcKind kind = DCK_MEMORY;
    Surface *surface = nullptr;     // DCK_SURFACE
    HWND hwnd = nullptr;
    int originX = 0, originY = 0;   // DC (0,0) in surface coordinates
    std::vector<RECT> visRects;     // surface coordinates (DCK_SURFACE)
    std::shared_ptr<PrintJob> job;  // DCK_PRINTER
    DCState st;
    std::vector<DCState> saved;
};

// A drawing call's hold on a DC and its target, with the pixels and the
// clip rectangles (target coordinates) ready. Dirty rectangles of a surface
// are reported when it ends.
struct DrawCtx {
    std::shared_ptr<DCObj> dc;
    DCObj *d = nullptr;
    PixelBuf pb;
    std::vector<RECT> clip; // target coordinates, disjoint
    int ox = 0, oy = 0;     // DC point + (ox, oy) = target pixel
    Surface *surface = nullptr;
    RECT dirty = {0, 0, 0, 0};
    std::shared_ptr<BitmapObj> bitmap;
    bool ok = false;
    std::vector<std::recursive_mutex *> held;

    DrawCtx() {}
    explicit DrawCtx(HDC hdc);
    ~DrawCtx();
    void Touch(int x0, int y0, int x1, int y1); // target coordinates, exclusive ends
    bool InClip(int x, int y) const;
};

// Opens n contexts at once (a blit's destination and source), taking all
// their locks together; the first context holds them and lets them go.
void OpenDrawCtxs(DrawCtx **ctx, const HDC *hdc, int n);

// Lock up to a few recursive mutexes at once without holding one while
// waiting for another.
void LockAll(std::vector<std::recursive_mutex *> &m);
void UnlockAll(std::vector<std::recursive_mutex *> &m);

std::shared_ptr<DCObj> GdiGetDC(HDC hdc);
int ScreenBits();               // 32, 16 or 8 as PELLORA_SCREEN says
void ScreenSize(int *w, int *h);
bool PaletteScreen();

// --- raster operations (pen.cpp) ---
DWORD Rop2Apply(int rop2, DWORD pen, DWORD dst, DWORD mask);
DWORD Rop3Apply(BYTE rop, DWORD pat, DWORD src, DWORD dst, DWORD mask);
void PlotPixel(DrawCtx &c, int tx, int ty, DWORD pix, int rop2); // target coordinates, clipped
void FillSpan(DrawCtx &c, int ty, int tx0, int tx1, DWORD pix, int rop2); // [tx0, tx1)
// Brush fill of [x0,x1) x [y0,y1) in target coordinates with ROP2 mode rop2.
void FillBrushRect(DrawCtx &c, const BrushObj *br, int x0, int y0, int x1, int y1, int rop2);
// The brush's pixel at target (tx, ty); false for a hollow brush.
bool BrushPixel(DrawCtx &c, const BrushObj *br, int tx, int ty, DWORD *pix);
COLORREF ResolveColor(DCObj *d, COLORREF c); // PALETTEINDEX and PALETTERGB through the DC's palette
COLORREF SysColorOf(int index);

// --- regions (region.cpp) ---
std::vector<RECT> RectsCombine(const std::vector<RECT> &a, const std::vector<RECT> &b, int mode);
std::vector<RECT> RectsIntersectRect(const std::vector<RECT> &a, const RECT &r);
RECT RectsBox(const std::vector<RECT> &a);
int RectsComplexity(const std::vector<RECT> &a);

// --- palettes (palette.cpp) ---
const ColorTable *SystemPaletteTable(); // 256 entries, 20 of them static
std::shared_ptr<PaletteObj> DefaultPalette();
ColorTableRef SystemPaletteRef();

// --- bitmaps (bitmap.cpp) ---
std::shared_ptr<BitmapObj> NewBitmap(int w, int h, PixFmt fmt, ColorTableRef table);
// A DIB described by a BITMAPINFO (or BITMAPCOREINFO) header, read as pixels.
struct DibDesc {
    int width = 0, height = 0;   // height > 0
    bool bottomUp = true;
    int bpp = 0;
    PixFmt fmt = PF_32;
    int stride = 0;
    ColorTable table;            // for indexed formats, resolved to colours
    DWORD masks[3] = {0, 0, 0};
};
bool ParseDib(const BITMAPINFO *bmi, UINT usage, DCObj *dc, DibDesc *out);
PixelBuf DibPixels(const DibDesc &dd, const void *bits);
PixFmt FmtFromMasks(int bpp, const DWORD *masks);

// --- blits (blit.cpp) ---
// Copy with stretch and ROP from pixels src (rectangle sx,sy,sw,sh in source
// pixels) to the DC's target at DC rectangle (dx,dy,dw,dh).
struct SrcInfo {
    const PixelBuf *pb;
    COLORREF bkColor;     // for colour -> monochrome conversion
    COLORREF textColor;
};
void StretchPixels(DrawCtx &c, int dx, int dy, int dw, int dh, const SrcInfo *src, int sx, int sy, int sw, int sh, DWORD rop);

// --- fonts (font.cpp) ---
struct FontMetricsInfo;
bool FontRealize(DCObj *d, struct RealFont **out);

// --- cp1252 ---
unsigned CharToUnicode(unsigned char c);

#endif
