// Blits: BitBlt, StretchBlt, PatBlt, StretchDIBits and SetDIBitsToDevice.
//
// Stretching samples the nearest source pixel by the pixel-centre rule:
// destination pixel k of n takes source pixel floor((k + 0.5) * m / n) of m.
// A negative extent covers the pixels from its start backwards (x, x - 1,
// ...), and a mirrored result is exactly the unmirrored one reversed.
// Every mode of SetStretchBltMode samples this way.
#include "gdi.h"

#include <stdlib.h>
#include <string.h>

// Holds the mapping along one axis: src[i] belongs to destination pixel first + i, so the entries
// run left to right or top to bottom even when the extent was negative.
struct SpanMap {
    int first = 0;          // leftmost destination pixel (target coordinates)
    std::vector<int> src;   // source pixel of each destination pixel
};

// Maps a destination extent (start d, extent de) onto a source extent
// (start s, extent se), both possibly negative.
static void MapExtent(int d, int de, int s, int se, SpanMap *m)
{
    int n = abs(de), k = abs(se);
    // With d = 10 and de = -3 the extent covers 10, 9 and 8, so first is 10 - 3 + 1 = 8. The
    // source start s0 is found the same way.
    m->first = de > 0 ? d : d + de + 1;
    int s0 = se > 0 ? s : s + se + 1;
    // Two negative extents cancel out; only differing signs reverse the picture.
    bool mirror = (de < 0) != (se < 0);
    m->src.resize((size_t)n);
    // Mirrored, pixel i shows what pixel n - 1 - i shows unmirrored.
    for (int i = 0; i < n; i++) {
        int kk = mirror ? n - 1 - i : i;
        // The pixel-centre rule in integers: two source pixels over four give 0, 0, 1, 1, and four
        // over two give 1, 3. The product is 64-bit because 99999 * 50000 already exceeds 32 bits.
        m->src[(size_t)i] = s0 + (int)(((int64_t)(2 * kk + 1) * k) / (2 * (int64_t)n));
    }
}

// The rop byte is a truth table indexed by pattern (4), source (2) and destination (1). Comparing
// entries two places apart tells whether the source matters: 0xCC leaves 0x33, 0xF0 leaves 0.
static bool RopUsesSource(BYTE rop) { return (((rop >> 2) ^ rop) & 0x33) != 0; }
// The same test four places apart, for the pattern: 0xF0 leaves 0x0F, 0xCC leaves 0.
static bool RopUsesPattern(BYTE rop) { return (((rop >> 4) ^ rop) & 0x0F) != 0; }

// Destination coordinates are DC coordinates and get c.ox and c.oy added here, while sx and sy
// must already be pixels of src->pb. The caller has opened c and found c.ok set. A null src goes
// with a rop that ignores the source.
void StretchPixels(DrawCtx &c, int dx, int dy, int dw, int dh, const SrcInfo *src, int sx, int sy, int sw, int sh, DWORD rop)
{
    if (dw == 0 || dh == 0 || (src && (sw == 0 || sh == 0)))
        return;
    BYTE r3 = (BYTE)(rop >> 16);
    bool useSrc = src && RopUsesSource(r3);
    bool usePat = RopUsesPattern(r3);
    SpanMap mx, my;
    if (useSrc) {
        MapExtent(dx + c.ox, dw, sx, sw, &mx);
        MapExtent(dy + c.oy, dh, sy, sh, &my);
    } else {
        // With no source to read, only first and the lengths of the maps matter.
        MapExtent(dx + c.ox, dw, 0, dw, &mx);
        MapExtent(dy + c.oy, dh, 0, dh, &my);
    }
    int n = (int)mx.src.size(), rows = (int)my.src.size();

    // A source that is the destination itself (scrolling) is read from a copy.
    PixelBuf spb;
    std::vector<BYTE> copy;
    if (useSrc) {
        spb = *src->pb;
        // Without the copy, moving a picture down one row would write row 0 over row 1, then read
        // that row 1 for row 2, and so smear row 0 downwards.
        if (spb.row0 == c.pb.row0 && spb.height > 0) {
            ptrdiff_t st = spb.stride < 0 ? -spb.stride : spb.stride;
            // The copy is laid out top-down with a positive stride, whichever way the original
            // runs. spb is a local PixelBuf, so the one src points to stays unchanged.
            copy.resize((size_t)st * (size_t)spb.height);
            for (int y = 0; y < spb.height; y++)
                memcpy(&copy[(size_t)y * (size_t)st], spb.row0 + (ptrdiff_t)y * spb.stride, (size_t)st);
            spb.row0 = copy.data();
            spb.stride = st;
        }
    }
    DCObj *d = c.d;
    // A monochrome device bitmap has no colours of its own: bit 0 becomes the destination DC's
    // text colour and bit 1 its background colour.
    bool srcMonoDDB = useSrc && spb.fmt == PF_1 && src->textColor != CLR_INVALID && c.pb.fmt != PF_1;
    // In the other direction a pixel becomes 1 where its colour equals src->bkColor and 0
    // elsewhere.
    bool dstMonoDDB = c.bitmap && !c.bitmap->dibSection && c.pb.fmt == PF_1;
    DWORD monoFg = 0, monoBk = 0;
    if (srcMonoDDB) {
        monoFg = ColorToPix(c.pb, ResolveColor(d, d->st.textColor));
        monoBk = ColorToPix(c.pb, ResolveColor(d, d->st.bkColor));
    }
    // Raw pixel values may pass unconverted only if they mean the same on both sides. Indices of
    // up to 8 bits need the same colour table, and palette or 16-bit screens always go through
    // ColorToPix.
    bool sameFmt = useSrc && spb.fmt == c.pb.fmt && !c.pb.paletteScreen && !c.pb.screen16 &&
                   (spb.fmt > PF_8 || spb.table == c.pb.table) && !srcMonoDDB;
    const BrushObj *br = d->st.brush.get();
    DWORD mask = PixMask(c.pb.fmt);
    DWORD solidPat = 0;
    bool solid = br && br->lb.lbStyle == BS_SOLID;
    if (usePat && solid)
        solidPat = ColorToPix(c.pb, ResolveColor(d, br->lb.lbColor));
    COLORREF srcBk = useSrc ? (src->bkColor & 0xFFFFFF) : 0;

    // The rop runs once per clip rectangle, so a pixel lying in two of them would be combined
    // twice; an inverting rop would then undo itself.
    for (const RECT &cr : c.clip) {
        int xa = std::max<int>(mx.first, cr.left), xb = std::min<int>(mx.first + n, cr.right);
        int ya = std::max<int>(my.first, cr.top), yb = std::min<int>(my.first + rows, cr.bottom);
        if (xa >= xb || ya >= yb)
            continue;
        for (int y = ya; y < yb; y++) {
            int syy = my.src[(size_t)(y - my.first)];
            // Rows and columns that map outside the source leave the destination as it was.
            if (useSrc && (syy < 0 || syy >= spb.height))
                continue;
            if (useSrc && sameFmt && r3 == 0xCC && spb.fmt == PF_32) {
                // The common case: 32-bit pixels copied as they are.
                DWORD *drow = (DWORD *)(c.pb.row0 + (ptrdiff_t)y * c.pb.stride);
                const DWORD *srow = (const DWORD *)(spb.row0 + (ptrdiff_t)syy * spb.stride);
                int s0 = mx.src[(size_t)(xa - mx.first)];
                // Enlarging steps the source by 0 or 1 and shrinking by at least 1, so a span
                // whose ends lie exactly as far apart as in the destination steps by 1 throughout
                // and can be copied in one go.
                bool straight = mx.src[(size_t)(xb - 1 - mx.first)] - s0 == xb - 1 - xa;
                if (straight && s0 >= 0 && s0 + (xb - xa) <= spb.width) {
                    memcpy(drow + xa, srow + s0, (size_t)(xb - xa) * 4);
                    continue;
                }
                // Scaled, mirrored or partly outside the source: each pixel is looked up and
                // tested on its own.
                for (int x = xa; x < xb; x++) {
                    int sxx = mx.src[(size_t)(x - mx.first)];
                    if (sxx >= 0 && sxx < spb.width)
                        drow[x] = srow[sxx];
                }
                continue;
            }
            for (int x = xa; x < xb; x++) {
                DWORD s = 0, p = 0;
                if (useSrc) {
                    int sxx = mx.src[(size_t)(x - mx.first)];
                    if (sxx < 0 || sxx >= spb.width)
                        continue;
                    DWORD v = PixGet(spb, sxx, syy);
                    if (sameFmt)
                        s = v;
                    else if (srcMonoDDB)
                        s = v ? monoBk : monoFg;
                    else if (dstMonoDDB)
                        s = (PixToColor(spb, v) == srcBk) ? 1 : 0;
                    else
                        s = ColorToPix(c.pb, PixToColor(spb, v));
                }
                if (usePat) {
                    if (solid)
                        p = solidPat;
                    else if (!BrushPixel(c, br, x, y, &p))
                        p = 0;
                }
                DWORD dst = PixGet(c.pb, x, y);
                DWORD v = Rop3Apply(r3, p, s, dst, mask);
                // A plain copy within one format stores the whole value, bits outside mask
                // included. Other cases keep the destination's bits there.
                if (r3 == 0xCC && sameFmt)
                    PixSet(c.pb, x, y, s);
                else
                    PixSet(c.pb, x, y, v | (dst & ~mask));
            }
        }
        // Marks the clipped box, including pixels skipped for lack of a source; the context
        // reports it when it is destroyed.
        c.Touch(xa, ya, xb, yb);
    }
}

static SrcInfo SourceOf(DrawCtx &s)
{
    SrcInfo si;
    // Points into s, so the SrcInfo must not outlive the context.
    si.pb = &s.pb;
    si.bkColor = ResolveColor(s.d, s.d->st.bkColor);
    // Colours for monochrome device bitmaps come from the destination DC;
    // CLR_INVALID marks a source that is not one.
    bool monoDDB = s.bitmap && !s.bitmap->dibSection && s.pb.fmt == PF_1;
    // The 0 is no colour: StretchPixels only compares this field with CLR_INVALID.
    si.textColor = monoDDB ? 0 : CLR_INVALID;
    return si;
}

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop)
{
    BYTE r3 = (BYTE)(rop >> 16);
    if (!RopUsesSource(r3) || !hdcSrc) {
        if (RopUsesSource(r3))
            return FALSE;
        return PatBlt(hdcDest, xDest, yDest, wDest, hDest, rop);
    }
    DrawCtx dst, src;
    DrawCtx *ctx[2] = {&dst, &src};
    HDC h[2] = {hdcDest, hdcSrc};
    if (hdcDest == hdcSrc) {
        // One context serves as both source and destination; StretchPixels then sees equal row0
        // pointers and reads from a copy.
        OpenDrawCtxs(ctx, h, 1);
        // A valid DC with nothing to draw on counts as success, only a bad handle as failure.
        if (!dst.d || !dst.ok)
            return dst.d ? TRUE : FALSE;
        // Source coordinates are DC coordinates too.
        SrcInfo si = SourceOf(dst);
        StretchPixels(dst, xDest, yDest, wDest, hDest, &si, xSrc + dst.ox, ySrc + dst.oy, wSrc, hSrc, rop);
        return TRUE;
    }
    // Both are locked in one step, and dst, as ctx[0], holds the locks for both. It is declared
    // first and so destroyed last, after src.
    OpenDrawCtxs(ctx, h, 2);
    if (!dst.d || !src.d)
        return FALSE;
    if (!dst.ok || !src.ok)
        return TRUE;
    SrcInfo si = SourceOf(src);
    StretchPixels(dst, xDest, yDest, wDest, hDest, &si, xSrc + src.ox, ySrc + src.oy, wSrc, hSrc, rop);
    return TRUE;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    // x = 10, cx = -3 becomes x = 7, cx = 3. The source start moves by the same amount, so pixels
    // keep their pairing and nothing is mirrored.
    if (cx < 0) {
        x += cx;
        x1 += cx;
        cx = -cx;
    }
    if (cy < 0) {
        y += cy;
        y1 += cy;
        cy = -cy;
    }
    return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop)
{
    if (RopUsesSource((BYTE)(rop >> 16)))
        return FALSE;
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    DrawCtx c(hdc);
    if (!c.d)
        return FALSE;
    if (c.ok)
        StretchPixels(c, x, y, w, h, nullptr, 0, 0, 0, 0, rop);
    return TRUE;
}

int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth, int SrcHeight, const void *lpBits, const BITMAPINFO *lpbmi, UINT iUsage, DWORD rop)
{
    if (!lpBits)
        return 0;
    DrawCtx c(hdc);
    if (!c.d)
        return 0;
    DibDesc dd;
    if (!ParseDib(lpbmi, iUsage, c.d, &dd))
        return 0;
    if (!c.ok)
        return SrcHeight < 0 ? -SrcHeight : SrcHeight;
    PixelBuf pb = DibPixels(dd, lpBits);
    // CLR_INVALID makes a 1-bit DIB take its colours from its own table, not from the DC.
    SrcInfo si = {&pb, 0, CLR_INVALID};
    // A bottom-up DIB counts its rows from the bottom.
    int sy = ySrc;
    // Of 100 rows, ySrc 10 and SrcHeight 20 mean rows 70 to 89 from the top, so sy is 70. With
    // SrcHeight -20 the extent starts at 89 and runs back to 70.
    if (dd.bottomUp)
        sy = SrcHeight >= 0 ? dd.height - ySrc - SrcHeight : dd.height - 1 - ySrc;
    StretchPixels(c, xDest, yDest, DestWidth, DestHeight, &si, xSrc, sy, SrcWidth, SrcHeight, rop);
    return SrcHeight < 0 ? -SrcHeight : SrcHeight;
}

int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan, UINT cLines, const void *lpvBits, const BITMAPINFO *lpbmi, UINT ColorUse)
{
    if (!lpvBits || cLines == 0)
        return 0;
    DrawCtx c(hdc);
    if (!c.d)
        return 0;
    DibDesc dd;
    if (!ParseDib(lpbmi, ColorUse, c.d, &dd))
        return 0;
    if (StartScan >= (UINT)dd.height)
        return 0;
    // StartScan is below the height by now, so the subtraction cannot wrap: height 100, StartScan
    // 90 and 20 lines leave 10.
    if (cLines > (UINT)dd.height - StartScan)
        cLines = (UINT)dd.height - StartScan;
    if (!c.ok)
        return (int)cLines;
    // The scan lines given, as a picture of their own.
    PixelBuf pb;
    pb.width = dd.width;
    pb.height = (int)cLines;
    pb.fmt = dd.fmt;
    pb.table = &dd.table;
    int sy;
    if (dd.bottomUp) {
        // The first line in memory is the lowest, so the top row is the last one given and the
        // stride runs backwards.
        pb.row0 = (BYTE *)lpvBits + (ptrdiff_t)(cLines - 1) * dd.stride;
        pb.stride = -dd.stride;
        // With StartScan 10, 5 lines, ySrc 0 and h 20, sy is -5: destination rows 5 to 9 receive
        // the band and the others stay untouched, so a picture can arrive band by band.
        sy = (int)StartScan + (int)cLines - ySrc - (int)h;
    } else {
        pb.row0 = (BYTE *)lpvBits;
        pb.stride = dd.stride;
        sy = ySrc - (int)StartScan;
    }
    SrcInfo si = {&pb, 0, CLR_INVALID};
    StretchPixels(c, xDest, yDest, (int)w, (int)h, &si, xSrc, sy, (int)w, (int)h, SRCCOPY);
    return (int)cLines;
}
