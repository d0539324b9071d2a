// Pens, brushes and the raster operations they are drawn with: the sixteen
// ROP2 modes and the 256 ternary ROPs, applied to raw pixel values (palette
// indices on indexed targets), so that an exclusive-or drawn twice always
// gives the pixel back.
#include "gdi.h"

#include <string.h>

// Combines pen and brush pixels with what is already on the target, inside the clip rectangles,
// and creates the pen and brush objects. A fill goes from FillBrushRect to FillSpan for a solid
// brush, or through BrushPixel for a hatch or pattern, and ends in PutPix or a direct row write.
// Colours pass through ResolveColor on the way to pixel values, so palette indices follow the
// palette selected in the DC. Spans and rectangles are half open, and drawn areas are reported
// through Touch.
DWORD Rop2Apply(int rop2, DWORD p, DWORD d, DWORD mask)
{
    // ROP2 code - 1 is the truth table: bit (P << 1 | D).
    unsigned t = (unsigned)(rop2 - 1) & 15;
    // R2_XORPEN is 7, so t is 6 and the two middle terms give exclusive-or. R2_COPYPEN is 13, so t
    // is 12 and the first two terms reduce to p.
    DWORD r = 0;
    if (t & 8) r |= p & d;
    if (t & 4) r |= p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 1) r |= ~p & ~d;
    return r & mask;
}

DWORD Rop3Apply(BYTE rop, DWORD p, DWORD s, DWORD d, DWORD mask)
{
    // These shortcuts must agree with the loop below. 0xCC has bits 2, 3, 6 and 7 set, exactly the
    // rows where S is 1, so it is plain s.
    switch (rop) {
    case 0xCC: return s & mask;
    case 0xF0: return p & mask;
    case 0x66: return (s ^ d) & mask;
    case 0x88: return (s & d) & mask;
    case 0xEE: return (s | d) & mask;
    case 0x55: return ~d & mask;
    case 0x5A: return (p ^ d) & mask;
    case 0x33: return ~s & mask;
    case 0x00: return 0;
    case 0xFF: return mask;
    default: break;
    }
    // Bit (P << 2 | S << 1 | D) of the code gives the result.
    DWORD r = 0;
    for (int i = 0; i < 8; i++) {
        if (!(rop & (1 << i)))
            continue;
        // One row of the truth table: the bits where P, S and D have the values in i. For 0xB8 the
        // rows are 3, 4, 5 and 7, which together give P where S is 0 and D where S is 1.
        DWORD term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        r |= term;
    }
    return r & mask;
}

// Does no clipping, so the caller must pass a point inside the clip. Bits outside mask are put
// back from the old pixel, whatever the ROP makes of them.
static inline void PutPix(DrawCtx &c, int x, int y, DWORD pix, int rop2, DWORD mask)
{
    DWORD d = PixGet(c.pb, x, y);
    DWORD v = rop2 == R2_COPYPEN ? (pix & mask) : Rop2Apply(rop2, pix, d, mask);
    PixSet(c.pb, x, y, v | (d & ~mask));
}

void PlotPixel(DrawCtx &c, int tx, int ty, DWORD pix, int rop2)
{
    if (!c.InClip(tx, ty) || rop2 == R2_NOP)
        return;
    PutPix(c, tx, ty, pix, rop2, PixMask(c.pb.fmt));
    c.Touch(tx, ty, tx + 1, ty + 1);
}

void FillSpan(DrawCtx &c, int ty, int tx0, int tx1, DWORD pix, int rop2)
{
    if (rop2 == R2_NOP)
        return;
    DWORD mask = PixMask(c.pb.fmt);
    // A pixel lying in two clip rectangles would be drawn twice, and an exclusive-or would then
    // undo itself, so the rectangles must not overlap.
    for (const RECT &r : c.clip) {
        if (ty < r.top || ty >= r.bottom)
            continue;
        int a = std::max<int>(tx0, r.left), b = std::min<int>(tx1, r.right);
        if (a >= b)
            continue;
        // Same result as PutPix for a plain copy, but without fetching and storing pixels one call
        // at a time.
        if (c.pb.fmt == PF_32 && rop2 == R2_COPYPEN) {
            DWORD *row = (DWORD *)(c.pb.row0 + (ptrdiff_t)ty * c.pb.stride);
            for (int x = a; x < b; x++)
                row[x] = (pix & mask) | (row[x] & ~mask);
        } else {
            for (int x = a; x < b; x++)
                PutPix(c, x, ty, pix, rop2, mask);
        }
        c.Touch(a, ty, b, ty + 1);
    }
}

// A high byte of 1 marks a palette index: 0x01000005 gives entry 5 of the selected palette, or
// black when the palette has no such entry. Other values, and indices with no palette selected,
// keep their low 24 bits as RGB.
COLORREF ResolveColor(DCObj *d, COLORREF c)
{
    if ((c >> 24) == 1 && d && d->st.palette) {
        std::lock_guard<std::mutex> g(d->st.palette->lock);
        WORD i = (WORD)(c & 0xFFFF);
        if (i < d->st.palette->entries.size()) {
            const PALETTEENTRY &pe = d->st.palette->entries[i];
            return RGB(pe.peRed, pe.peGreen, pe.peBlue);
        }
        return 0;
    }
    return c & 0xFFFFFF;
}

static bool HatchOn(int style, int x, int y)
{
    // The hatch repeats every 8 pixels. Masking also wraps negative coordinates correctly, -1
    // becoming 7, where % would give -1.
    x &= 7;
    y &= 7;
    switch (style) {
    case HS_HORIZONTAL: return y == 4;
    case HS_VERTICAL: return x == 4;
    case HS_FDIAGONAL: return ((x - y) & 7) == 0;
    case HS_BDIAGONAL: return ((x + y) & 7) == 7;
    case HS_CROSS: return x == 4 || y == 4;
    case HS_DIAGCROSS: return ((x - y) & 7) == 0 || ((x + y) & 7) == 7;
    default: return false;
    }
}

// Answers false when the brush leaves this pixel alone; pix is then not set and the caller must
// not draw.
bool BrushPixel(DrawCtx &c, const BrushObj *br, int tx, int ty, DWORD *pix)
{
    if (!br)
        return false;
    DCObj *d = c.d;
    // The pattern is anchored to the brush origin and not to the shape being filled, so
    // neighbouring fills join without a seam.
    int bx = tx - c.ox - d->st.brushOrg.x, by = ty - c.oy - d->st.brushOrg.y;
    switch (br->lb.lbStyle) {
    case BS_SOLID: *pix = ColorToPix(c.pb, ResolveColor(d, br->lb.lbColor)); return true;
    case BS_HATCHED:
        if (HatchOn((int)br->lb.lbHatch, bx, by)) {
            *pix = ColorToPix(c.pb, ResolveColor(d, br->lb.lbColor));
            return true;
        }
        // The gaps between hatch lines show the target in transparent mode and the background
        // colour otherwise.
        if (d->st.bkMode == TRANSPARENT)
            return false;
        *pix = ColorToPix(c.pb, ResolveColor(d, d->st.bkColor));
        return true;
    case BS_PATTERN:
    case BS_DIBPATTERN: {
        BitmapObj *bm = br->pattern.get();
        if (!bm)
            return false;
        int w = bm->width, h = bm->height;
        // % keeps the sign in C++, so the remainder is shifted and reduced again: for w = 8, bx =
        // -3 gives -3, then 5.
        int px = ((bx % w) + w) % w, py = ((by % h) + h) % h;
        PixelBuf src = BitmapPixels(bm);
        DWORD v = PixGet(src, px, py);
        COLORREF col;
        // A monochrome bitmap that is not a DIB section takes its colours from the DC: set bits
        // the background colour, clear bits the text colour. Other bitmaps use their own colours.
        if (bm->fmt == PF_1 && !bm->dibSection)
            col = ResolveColor(d, v ? d->st.bkColor : d->st.textColor);
        else
            col = PixToColor(src, v);
        *pix = ColorToPix(c.pb, col);
        return true;
    }
    default: return false;
    }
}

void FillBrushRect(DrawCtx &c, const BrushObj *br, int x0, int y0, int x1, int y1, int rop2)
{
    if (!br || br->lb.lbStyle == BS_NULL || x0 >= x1 || y0 >= y1)
        return;
    if (br->lb.lbStyle == BS_SOLID) {
        // The colour is resolved once for the whole rectangle; FillSpan does the clipping.
        DWORD pix = ColorToPix(c.pb, ResolveColor(c.d, br->lb.lbColor));
        for (int y = y0; y < y1; y++)
            FillSpan(c, y, x0, x1, pix, rop2);
        return;
    }
    for (const RECT &r : c.clip) {
        int a = std::max<int>(x0, r.left), b = std::min<int>(x1, r.right);
        int t = std::max<int>(y0, r.top), u = std::min<int>(y1, r.bottom);
        for (int y = t; y < u; y++)
            for (int x = a; x < b; x++) {
                DWORD pix;
                if (BrushPixel(c, br, x, y, &pix))
                    PutPix(c, x, y, pix, rop2, PixMask(c.pb.fmt));
            }
        c.Touch(a, t, b, u);
    }
}

// --- system colours ---

// The window manager's GetSysColor where it is linked in; the classic
// colours otherwise.
extern DWORD WINAPI GetSysColor(int nIndex) __attribute__((weak));

COLORREF SysColorOf(int index)
{
    // The weak reference is null when no window manager is linked in, so its address is tested
    // before the call.
    if (GetSysColor)
        return GetSysColor(index);
    static const COLORREF classic[] = {
        RGB(192, 192, 192), RGB(0, 128, 128), RGB(0, 0, 128), RGB(128, 128, 128), RGB(192, 192, 192),
        RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255),
        RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128), RGB(255, 255, 255),
        RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0), RGB(192, 192, 192),
        RGB(255, 255, 255), RGB(0, 0, 0), RGB(223, 223, 223), RGB(0, 0, 0), RGB(255, 255, 225)};
    // The table covers indices 0 to 24; others answer black.
    if (index < 0 || index >= (int)(sizeof classic / sizeof classic[0]))
        return 0;
    return classic[index];
}

// --- creation ---

HPEN WINAPI CreatePenIndirect(const LOGPEN *plpen)
{
    if (!plpen)
        return nullptr;
    // Masking drops the type, end cap and join bits, leaving the dash style. A style of -1 becomes
    // 15, which is above PS_INSIDEFRAME and refused.
    UINT style = plpen->lopnStyle & PS_STYLE_MASK;
    if (style > PS_INSIDEFRAME)
        return nullptr;
    auto p = std::make_shared<PenObj>();
    p->type = OBJ_PEN;
    p->lp = *plpen;
    p->lp.lopnStyle = style;
    if (p->lp.lopnWidth.x < 0)
        p->lp.lopnWidth.x = 0;
    p->lp.lopnWidth.y = 0;
    return (HPEN)GdiAddObject(p);
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color)
{
    LOGPEN lp;
    lp.lopnStyle = (UINT)iStyle;
    lp.lopnWidth.x = cWidth;
    lp.lopnWidth.y = 0;
    lp.lopnColor = color;
    return CreatePenIndirect(&lp);
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH *plbrush)
{
    if (!plbrush)
        return nullptr;
    auto b = std::make_shared<BrushObj>();
    b->type = OBJ_BRUSH;
    b->lb = *plbrush;
    switch (plbrush->lbStyle) {
    case BS_SOLID:
    case BS_NULL: break;
    case BS_HATCHED:
        // lbHatch is unsigned, so a negative hatch passed to CreateHatchBrush arrives as a huge
        // value and is refused here too.
        if (plbrush->lbHatch > HS_DIAGCROSS)
            return nullptr;
        break;
    case BS_PATTERN: {
        auto src = GdiGet<BitmapObj>((HGDIOBJ)plbrush->lbHatch, OBJ_BITMAP);
        if (!src)
            return nullptr;
        // The brush keeps its own copy: the bitmap may be changed or deleted.
        std::lock_guard<std::recursive_mutex> g(src->lock);
        auto copy = NewBitmap(src->width, src->height, src->fmt, src->table);
        if (!copy)
            return nullptr;
        // The rows are copied as stored, so their direction must come along or the pattern would
        // be upside down. BrushPixel reads dibSection to choose the colours.
        copy->bottomUp = src->bottomUp;
        copy->dibSection = src->dibSection;
        memcpy(copy->bits, src->bits, (size_t)src->stride * (size_t)src->height);
        b->pattern = copy;
        break;
    }
    default: return nullptr;
    }
    return (HBRUSH)GdiAddObject(b);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color)
{
    LOGBRUSH lb = {BS_SOLID, color, 0};
    return CreateBrushIndirect(&lb);
}

HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color)
{
    LOGBRUSH lb = {BS_HATCHED, color, (ULONG_PTR)iHatch};
    return CreateBrushIndirect(&lb);
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm)
{
    LOGBRUSH lb = {BS_PATTERN, 0, (ULONG_PTR)hbm};
    return CreateBrushIndirect(&lb);
}

BOOL WINAPI UnrealizeObject(HGDIOBJ h)
{
    // BrushPixel reads the brush origin afresh for each pixel, so there is no realized state to
    // reset and a valid handle is enough.
    return GdiLookup(h) ? TRUE : FALSE;
}
