// Bitmaps: device bitmaps (CreateBitmap, CreateCompatibleBitmap,
// CreateDIBitmap), DIB sections, GetDIBits and SetDIBits, and pixel access
// to every format a bitmap, a DIB or a surface can have.
//
// Device bitmaps are stored top-down with rows padded to 4 bytes, in the
// screen's format (32-bit BGRX, 16-bit 5-6-5, or 8-bit indices of the system
// palette) or monochrome. DIB sections keep the exact layout their header
// describes, since the program writes their bits directly.
#include "gdi.h"

#include <stdlib.h>
#include <string.h>

BitmapObj::~BitmapObj()
{
    // Pixel memory comes from calloc in NewBitmap and CreateDIBSection, so it goes back through
    // free. With ownsBits clear, the memory belongs to someone else and is left alone.
    if (ownsBits)
        free(bits);
}

int FmtBits(PixFmt fmt)
{
    switch (fmt) {
    case PF_1: return 1;
    case PF_4: return 4;
    case PF_8: return 8;
    case PF_555:
    case PF_565: return 16;
    case PF_24: return 24;
    default: return 32;
    }
}

// The mask covers the bits of a raw pixel value that carry colour or index. In 5-5-5 the top bit
// of the 16 is spare, hence 0x7FFF.
DWORD PixMask(PixFmt fmt)
{
    switch (fmt) {
    case PF_1: return 1;
    case PF_4: return 0xF;
    case PF_8: return 0xFF;
    case PF_555: return 0x7FFF;
    case PF_565: return 0xFFFF;
    default: return 0xFFFFFF; // the top byte of 32-bit pixels is left alone
    }
}

// Returns the raw stored value, an index or packed colour; PixToColor turns it into a COLORREF.
// Nothing is bounds-checked, so x and y must lie inside the buffer. The stride is negative for
// bottom-up pictures, which is why the row offset is computed as a signed ptrdiff_t.
DWORD PixGet(const PixelBuf &pb, int x, int y)
{
    const BYTE *row = pb.row0 + (ptrdiff_t)y * pb.stride;
    switch (pb.fmt) {
    // The leftmost pixel sits in the highest bit. For x = 10 the byte is row[1] and the shift is 7
    // - 2 = 5.
    case PF_1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    // Two pixels share a byte, the even x in the high nibble and the odd x in the low one.
    case PF_4: return (x & 1) ? (row[x >> 1] & 0xF) : (row[x >> 1] >> 4);
    case PF_8: return row[x];
    case PF_555:
    case PF_565: return (DWORD)row[2 * x] | ((DWORD)row[2 * x + 1] << 8);
    case PF_24: return (DWORD)row[3 * x] | ((DWORD)row[3 * x + 1] << 8) | ((DWORD)row[3 * x + 2] << 16);
    default: {
        // memcpy reads the pixel without requiring the row to be aligned to 4 bytes.
        DWORD v;
        memcpy(&v, row + 4 * x, 4);
        return v;
    }
    }
}

// The counterpart of PixGet, with the same addressing and the same need for x and y in range.
// Formats below 8 bits read the byte, change their own bits and write it back, so neighbouring
// pixels keep their values. Bits of v that don't fit the format are dropped.
void PixSet(const PixelBuf &pb, int x, int y, DWORD v)
{
    BYTE *row = pb.row0 + (ptrdiff_t)y * pb.stride;
    switch (pb.fmt) {
    case PF_1: {
        BYTE bit = (BYTE)(0x80 >> (x & 7));
        if (v & 1)
            row[x >> 3] |= bit;
        else
            row[x >> 3] &= (BYTE)~bit;
        break;
    }
    case PF_4:
        if (x & 1)
            row[x >> 1] = (BYTE)((row[x >> 1] & 0xF0) | (v & 0xF));
        else
            row[x >> 1] = (BYTE)((row[x >> 1] & 0x0F) | ((v & 0xF) << 4));
        break;
    case PF_8: row[x] = (BYTE)v; break;
    case PF_555:
    case PF_565:
        row[2 * x] = (BYTE)v;
        row[2 * x + 1] = (BYTE)(v >> 8);
        break;
    case PF_24:
        row[3 * x] = (BYTE)v;
        row[3 * x + 1] = (BYTE)(v >> 8);
        row[3 * x + 2] = (BYTE)(v >> 16);
        break;
    default: memcpy(row + 4 * x, &v, 4); break;
    }
}

// A live table is read under cacheLock, the mutex Nearest holds while it searches the colours;
// other tables skip the lock. The index isn't checked, so the caller must keep it below
// colors.size().
RGBQUAD ColorTable::At(size_t i) const
{
    if (!live)
        return colors[i];
    std::lock_guard<std::mutex> g(cacheLock);
    return colors[i];
}

// Finds the entry with the smallest squared RGB distance, remembering answers in a 4096-slot
// cache. On a tie the lowest index wins, and an empty table gives 0. A cached answer is returned
// without looking at colors again, so it holds only while the colours stay as they were.
int ColorTable::Nearest(COLORREF rgb) const
{
    rgb &= 0xFFFFFF;
    if (colors.empty())
        return 0;
    // Multiplicative hashing: the 32-bit product wraps, and its top 12 bits pick the slot. For rgb
    // = 1 that is 2654435761 >> 20 = 2531. Colours that share a slot simply overwrite each other.
    size_t slot = ((rgb * 2654435761u) >> 20) & 4095;
    std::lock_guard<std::mutex> g(cacheLock);
    // A slot holds ((rgb << 8) | index) + 1, so zero can mean empty even though black at index 0
    // would otherwise encode as zero. For rgb 0x0000FF at index 9 the slot holds 0xFF0A; taking
    // off 1 gives back colour 0xFF and index 9. The index has 8 bits, enough for a table of 256
    // entries.
    if (cache.size() == 4096 && cache[slot] && ((cache[slot] - 1) >> 8) == rgb)
        return (int)((cache[slot] - 1) & 0xFF);
    int r = GetRValue(rgb), gr = GetGValue(rgb), b = GetBValue(rgb);
    int best = 0;
    // A negative distance means no entry has been looked at yet, so the first one is always
    // accepted.
    long bestD = -1;
    for (size_t i = 0; i < colors.size(); i++) {
        long dr = colors[i].rgbRed - r, dg = colors[i].rgbGreen - gr, db = colors[i].rgbBlue - b;
        long dd = dr * dr + dg * dg + db * db;
        if (bestD < 0 || dd < bestD) {
            bestD = dd;
            best = (int)i;
            // An exact match can't be beaten, so the search ends here.
            if (dd == 0)
                break;
        }
    }
    // The cache is allocated at the first search, so tables that are never searched don't pay for
    // it.
    if (cache.size() != 4096)
        cache.assign(4096, 0);
    cache[slot] = (((uint64_t)rgb << 8) | (uint64_t)best) + 1;
    return best;
}

// Repeating the top bits in the low ones stretches the range fully: 0 stays 0, 31 becomes 248 | 7
// = 255, and 16 becomes 128 | 4 = 132. A plain shift would leave white at 248.
static BYTE Widen5(DWORD c) { return (BYTE)((c << 3) | (c >> 2)); }
// The same for 6 bits: 63 becomes 252 | 3 = 255 and 32 becomes 128 | 2 = 130.
static BYTE Widen6(DWORD c) { return (BYTE)((c << 2) | (c >> 4)); }

static COLORREF QuadColor(const RGBQUAD &q)
{
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// Turns a COLORREF into the raw value PixSet stores. Indexed formats search the table; direct
// formats pack the channels, and the 24 and 32-bit ones can first reduce the colour to what the
// screen is able to show.
DWORD ColorToPix(const PixelBuf &pb, COLORREF rgb)
{
    rgb &= 0xFFFFFF;
    switch (pb.fmt) {
    case PF_1:
    case PF_4:
    case PF_8:
        // Without a table, monochrome splits on brightness: channels summing to 384 or more give
        // 1, so grey 128 is white and grey 127 (sum 381) is black. The 4 and 8-bit formats fall
        // back to index 0.
        if (!pb.table || pb.table->colors.empty())
            return pb.fmt == PF_1 ? (GetRValue(rgb) + GetGValue(rgb) + GetBValue(rgb) >= 384 ? 1 : 0) : 0;
        return (DWORD)pb.table->Nearest(rgb);
    // RGB(255, 128, 0) gives 31 << 10 | 16 << 5 | 0 = 0x7E00 here, and 31 << 11 | 32 << 5 | 0 =
    // 0xFC00 in 5-6-5, where green keeps 6 bits.
    case PF_555: return ((DWORD)(GetRValue(rgb) >> 3) << 10) | ((DWORD)(GetGValue(rgb) >> 3) << 5) | (GetBValue(rgb) >> 3);
    case PF_565: return ((DWORD)(GetRValue(rgb) >> 3) << 11) | ((DWORD)(GetGValue(rgb) >> 2) << 5) | (GetBValue(rgb) >> 3);
    default:
        // On a palette screen the colour is replaced by the closest system palette entry before it
        // is packed, so the buffer holds only colours the palette has.
        if (pb.paletteScreen) {
            const ColorTable *sys = SystemPaletteTable();
            rgb = QuadColor(sys->At((size_t)sys->Nearest(rgb)));
        } else if (pb.screen16) {
            // What a 5-6-5 display shows of the colour.
            DWORD v = ((DWORD)(GetRValue(rgb) >> 3) << 11) | ((DWORD)(GetGValue(rgb) >> 2) << 5) | (GetBValue(rgb) >> 3);
            // RGB(255, 128, 0) comes back as RGB(255, 130, 0), since green is cut to 32 of 63 and
            // widened again.
            rgb = RGB(Widen5((v >> 11) & 31), Widen6((v >> 5) & 63), Widen5(v & 31));
        }
        // A COLORREF has red in the low byte while pixels have blue there, so the two ends swap.
        // The top byte comes out as 0.
        return (DWORD)GetBValue(rgb) | ((DWORD)GetGValue(rgb) << 8) | ((DWORD)GetRValue(rgb) << 16);
    }
}


// The reverse of ColorToPix. An index past the end of the table, which a DIB with a short table
// can contain, gives black instead of reading outside it. Monochrome without a usable entry reads
// any nonzero value as white.
COLORREF PixToColor(const PixelBuf &pb, DWORD v)
{
    switch (pb.fmt) {
    case PF_1:
    case PF_4:
    case PF_8:
        if (!pb.table || v >= pb.table->colors.size())
            return pb.fmt == PF_1 ? (v ? RGB(255, 255, 255) : 0) : 0;
        return QuadColor(pb.table->At(v));
    case PF_555: return RGB(Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31));
    case PF_565: return RGB(Widen5((v >> 11) & 31), Widen6((v >> 5) & 63), Widen5(v & 31));
    default: return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
}

static ColorTableRef MonoTable()
{
    // Every monochrome bitmap created without its own table shares this one, 0 black and 1 white.
    // Because the pointer is the same, ConvertPix can pass bits between such bitmaps unchanged.
    // Changing an entry would recolour all of them.
    static ColorTableRef t = [] {
        auto c = std::make_shared<ColorTable>();
        c->colors.resize(2);
        memset(&c->colors[0], 0, sizeof(RGBQUAD));
        c->colors[1].rgbRed = c->colors[1].rgbGreen = c->colors[1].rgbBlue = 255;
        c->colors[1].rgbReserved = 0;
        return c;
    }();
    return t;
}

// Makes a zero-filled, top-down bitmap that isn't yet registered as a GDI handle; the callers do
// that with GdiAddObject. Returns null for sizes outside 1 to 65536 or when memory runs out. The
// table is stored as given, shared and not copied.
std::shared_ptr<BitmapObj> NewBitmap(int w, int h, PixFmt fmt, ColorTableRef table)
{
    if (w <= 0 || h <= 0 || w > 65536 || h > 65536)
        return nullptr;
    auto bm = std::make_shared<BitmapObj>();
    bm->type = OBJ_BITMAP;
    bm->width = w;
    bm->height = h;
    bm->fmt = fmt;
    bm->bpp = FmtBits(fmt);
    // Rounds the row up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, so (240 + 31) /
    // 32 = 8 units, or 32 bytes.
    bm->stride = (int)((((int64_t)w * bm->bpp + 31) / 32) * 4);
    bm->bits = (BYTE *)calloc((size_t)bm->stride, (size_t)h);
    if (!bm->bits)
        return nullptr;
    bm->table = fmt == PF_1 && !table ? MonoTable() : table;
    return bm;
}

// Gives a view in which row 0 is the top of the picture whatever the storage order. A bottom-up
// bitmap starts at its last stored row and steps backwards with a negative stride. The view
// borrows the bits and the table, so bm must outlive it.
PixelBuf BitmapPixels(BitmapObj *bm)
{
    PixelBuf pb;
    pb.width = bm->width;
    pb.height = bm->height;
    pb.fmt = bm->fmt;
    pb.table = bm->table.get();
    if (bm->bottomUp) {
        pb.row0 = bm->bits + (ptrdiff_t)(bm->height - 1) * bm->stride;
        pb.stride = -bm->stride;
    } else {
        pb.row0 = bm->bits;
        pb.stride = bm->stride;
    }
    return pb;
}

// The format of a device bitmap compatible with the screen.
static std::shared_ptr<BitmapObj> NewScreenBitmap(int w, int h)
{
    switch (ScreenBits()) {
    case 8: {
        auto bm = NewBitmap(w, h, PF_8, SystemPaletteRef());
        // Marks the pixels as device palette indices; CreateCompatibleBitmap carries the mark over
        // to bitmaps made from this one.
        if (bm)
            bm->deviceIndexed = true;
        return bm;
    }
    case 16: return NewBitmap(w, h, PF_565, nullptr);
    case 24: return NewBitmap(w, h, PF_24, nullptr);
    default: return NewBitmap(w, h, PF_32, nullptr);
    }
}

HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void *lpBits)
{
    if (nPlanes != 1)
        return nullptr;
    std::shared_ptr<BitmapObj> bm;
    // Monochrome is tested first and works on every screen. The screen's own depth gives the
    // screen format, 24 or 32 on any other screen is stored as 32-bit, and the remaining depths
    // are refused.
    if (nBitCount == 1)
        bm = NewBitmap(nWidth, nHeight, PF_1, nullptr);
    else if ((int)nBitCount == ScreenBits())
        bm = NewScreenBitmap(nWidth, nHeight);
    else if (nBitCount == 32 || nBitCount == 24)
        bm = NewBitmap(nWidth, nHeight, PF_32, nullptr);
    else
        return nullptr;
    if (!bm)
        return nullptr;
    if (lpBits) {
        // Device bitmap rows are padded to 2 bytes.
        int srcStride = ((nWidth * (int)nBitCount + 15) / 16) * 2;
        // Only bytes that hold pixels are copied, row by row, because the paddings differ. A
        // monochrome row of 10 pixels has 2 bytes in lpBits but 4 in the bitmap.
        int copy = (nWidth * bm->bpp + 7) / 8;
        if (bm->bpp == (int)nBitCount)
            for (int y = 0; y < nHeight; y++)
                memcpy(bm->bits + (size_t)y * bm->stride, (const BYTE *)lpBits + (size_t)y * srcStride, (size_t)copy);
    }
    return (HBITMAP)GdiAddObject(bm);
}

HBITMAP WINAPI CreateBitmapIndirect(const BITMAP *pbm)
{
    if (!pbm)
        return nullptr;
    // bmWidthBytes isn't consulted: CreateBitmap works out the source row length from the width
    // and depth.
    return CreateBitmap(pbm->bmWidth, pbm->bmHeight, pbm->bmPlanes, pbm->bmBitsPixel, pbm->bmBits);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy)
{
    auto d = GdiGetDC(hdc);
    if (!d)
        return nullptr;
    // A zero size isn't an error here; it gives a 1 x 1 monochrome bitmap. Negative sizes go on to
    // NewBitmap, which refuses them.
    if (cx == 0 || cy == 0)
        return CreateBitmap(1, 1, 1, 1, nullptr);
    std::shared_ptr<BitmapObj> bm;
    if (d->kind == DCK_MEMORY) {
        // Compatible with the bitmap the memory DC holds: a fresh memory
        // DC holds the 1 x 1 monochrome stock bitmap.
        std::lock_guard<std::recursive_mutex> g(d->lock);
        BitmapObj *cur = d->st.bitmap.get();
        if (!cur || cur->fmt == PF_1)
            bm = NewBitmap(cx, cy, PF_1, nullptr);
        else if (cur->dibSection && cur->table) {
            // Same format and colours as the DIB section the DC holds.
            auto t = std::make_shared<ColorTable>();
            // The colours are copied into a new table, so later changes to the DIB section's table
            // don't reach this bitmap. The branch below shares the table instead.
            t->colors = cur->table->colors;
            bm = NewBitmap(cx, cy, cur->fmt, t);
        } else
            bm = NewBitmap(cx, cy, cur->fmt, cur->table);
        if (bm && cur)
            bm->deviceIndexed = cur->deviceIndexed;
    } else if (d->kind == DCK_PRINTER) {
        bm = NewBitmap(cx, cy, PF_32, nullptr);
    } else {
        bm = NewScreenBitmap(cx, cy);
    }
    if (!bm)
        return nullptr;
    return (HBITMAP)GdiAddObject(bm);
}

PixFmt FmtFromMasks(int bpp, const DWORD *masks)
{
    // 5-6-5 has to be asked for with exactly these masks. Without masks, 16-bit DIBs are 5-5-5, as
    // BI_RGB defines. Masks aren't looked at for 24 and 32 bits.
    if (bpp == 16)
        return masks && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F ? PF_565 : PF_555;
    return bpp == 24 ? PF_24 : PF_32;
}

// Reads a DIB header (BITMAPINFOHEADER and its later versions, or
// BITMAPCOREHEADER) with its masks and colour table. DIB_PAL_COLORS tables
// are WORD indices into the DC's selected palette.
bool ParseDib(const BITMAPINFO *bmi, UINT usage, DCObj *dc, DibDesc *out)
{
    if (!bmi)
        return false;
    DWORD size = bmi->bmiHeader.biSize;
    const BYTE *tablePtr;
    int tableEntry;
    DWORD compression = BI_RGB;
    DWORD clrUsed = 0;
    // Core headers have unsigned 16-bit sizes, so no sign can mark a top-down picture: they are
    // always bottom-up. Their colour entries have 3 bytes, not 4.
    if (size == sizeof(BITMAPCOREHEADER)) {
        const BITMAPCOREHEADER *ch = (const BITMAPCOREHEADER *)bmi;
        out->width = ch->bcWidth;
        out->height = ch->bcHeight;
        out->bottomUp = true;
        out->bpp = ch->bcBitCount;
        tablePtr = (const BYTE *)bmi + size;
        tableEntry = 3;
    } else if (size >= 40 && size <= 124) {
        const BITMAPINFOHEADER &h = bmi->bmiHeader;
        // INT32_MIN is refused because negating it below would overflow. Otherwise a negative
        // height means top-down: -200 becomes 200 rows with bottomUp false.
        if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
            return false;
        out->width = h.biWidth;
        out->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        out->bottomUp = h.biHeight > 0;
        out->bpp = h.biBitCount;
        compression = h.biCompression;
        clrUsed = h.biClrUsed;
        tablePtr = (const BYTE *)bmi + size;
        tableEntry = 4;
        if (compression == BI_BITFIELDS) {
            // Masks follow a 40-byte header, and are inside the later ones.
            memcpy(out->masks, (const BYTE *)bmi + 40, sizeof out->masks);
            if (size == 40)
                tablePtr += 12;
        }
    } else {
        return false;
    }
    // Run-length and other compressed forms aren't read. From here on a false return can leave out
    // partly filled, so callers must not use it after a failure.
    if (compression != BI_RGB && compression != BI_BITFIELDS)
        return false;
    switch (out->bpp) {
    case 1: out->fmt = PF_1; break;
    case 4: out->fmt = PF_4; break;
    case 8: out->fmt = PF_8; break;
    case 16:
    case 24:
    case 32: out->fmt = FmtFromMasks(out->bpp, compression == BI_BITFIELDS ? out->masks : nullptr); break;
    default: return false;
    }
    // Checked before the stride is computed: at 65536 pixels of 32 bits the bit count is about 2
    // million, well inside an int.
    if (out->width > 65536 || out->height > 65536)
        return false;
    out->stride = ((out->width * out->bpp + 31) / 32) * 4;
    if (out->bpp <= 8) {
        // At 8 bits a biClrUsed of 20 gives 20 entries, while 0 or 300 gives all 256.
        int n = 1 << out->bpp;
        // A count past the depth's table (however large) means the whole table.
        if (clrUsed && clrUsed < (DWORD)n)
            n = (int)clrUsed;
        out->table.colors.resize((size_t)n);
        std::shared_ptr<PaletteObj> pal;
        // Without a DC, or with one that has no palette selected, the indices refer to the default
        // palette.
        if (usage == DIB_PAL_COLORS)
            pal = dc && dc->st.palette ? dc->st.palette : DefaultPalette();
        for (int i = 0; i < n; i++) {
            RGBQUAD &q = out->table.colors[(size_t)i];
            if (usage == DIB_PAL_COLORS) {
                WORD idx;
                memcpy(&idx, tablePtr + 2 * i, 2);
                std::lock_guard<std::mutex> g(pal->lock);
                PALETTEENTRY pe = {0, 0, 0, 0};
                // An index past the palette's end takes entry 0, and an empty palette gives black,
                // so every table entry ends up with a defined colour.
                if (!pal->entries.empty())
                    pe = pal->entries[idx < pal->entries.size() ? idx : 0];
                q.rgbRed = pe.peRed;
                q.rgbGreen = pe.peGreen;
                q.rgbBlue = pe.peBlue;
                q.rgbReserved = 0;
            } else {
                const BYTE *e = tablePtr + (size_t)i * tableEntry;
                // Both entry sizes begin with blue, green, red. The fourth byte is zeroed and not
                // copied, which keeps it from upsetting the byte-wise table comparison in
                // CopyRows.
                q.rgbBlue = e[0];
                q.rgbGreen = e[1];
                q.rgbRed = e[2];
                q.rgbReserved = 0;
            }
        }
    }
    return true;
}

PixelBuf DibPixels(const DibDesc &dd, const void *bits)
{
    // Like BitmapPixels, this puts row 0 at the top of the picture. The table pointer refers into
    // dd, so dd must outlive the view. The cast drops const from bits, so write through the view
    // only if the caller's memory is writable.
    PixelBuf pb;
    pb.width = dd.width;
    pb.height = dd.height;
    pb.fmt = dd.fmt;
    pb.table = &dd.table;
    BYTE *b = (BYTE *)bits;
    if (dd.bottomUp) {
        pb.row0 = b + (ptrdiff_t)(dd.height - 1) * dd.stride;
        pb.stride = -dd.stride;
    } else {
        pb.row0 = b;
        pb.stride = dd.stride;
    }
    return pb;
}

// Converts pixel v of src into dst's format.
static inline DWORD ConvertPix(const PixelBuf &src, const PixelBuf &dst, DWORD v)
{
    // The comparison with PF_8 relies on the indexed formats coming first in the enum. Equal
    // direct formats need no conversion; equal indexed ones can keep the index only if both use
    // the very same table.
    if (src.fmt == dst.fmt && (src.fmt > PF_8 || src.table == dst.table))
        return v;
    return ColorToPix(dst, PixToColor(src, v));
}

// Copies rows of one picture into another of the same width: source row
// sy0 + i to destination row dy0 + i, for n rows.
static void CopyRows(const PixelBuf &src, int sy0, const PixelBuf &dst, int dy0, int n, int width)
{
    // Tables with equal contents count as the same too, so indices are copied as they are. Going
    // through Nearest would be slower and would merge duplicates: if entries 3 and 7 were both
    // red, every 7 would turn into 3.
    bool same = src.fmt == dst.fmt && (src.fmt > PF_8 || src.table == dst.table ||
                                       (src.table && dst.table && src.table->colors.size() == dst.table->colors.size() &&
                                        memcmp(src.table->colors.data(), dst.table->colors.data(),
                                               src.table->colors.size() * sizeof(RGBQUAD)) == 0));
    for (int i = 0; i < n; i++) {
        int sy = sy0 + i, dy = dy0 + i;
        // Callers pass ranges that can start above the top or run past the bottom when the DIB and
        // the bitmap differ in height. Such rows are skipped one by one.
        if (sy < 0 || sy >= src.height || dy < 0 || dy >= dst.height)
            continue;
        // Whole-byte formats copy a row at once. 1 and 4-bit rows go pixel by pixel, since width
        // may end inside a byte whose other pixels must survive.
        if (same && FmtBits(src.fmt) >= 8) {
            memcpy(dst.row0 + (ptrdiff_t)dy * dst.stride, src.row0 + (ptrdiff_t)sy * src.stride,
                   (size_t)width * (size_t)(FmtBits(src.fmt) / 8));
            continue;
        }
        for (int x = 0; x < width; x++)
            PixSet(dst, x, dy, same ? PixGet(src, x, sy) : ConvertPix(src, dst, PixGet(src, x, sy)));
    }
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO *pbmi, UINT usage, void **ppvBits, HANDLE hSection, DWORD offset)
{
    (void)hSection;
    (void)offset;
    // Cleared first, so that every failure below leaves the caller with a null pointer.
    if (ppvBits)
        *ppvBits = nullptr;
    auto d = GdiGetDC(hdc);
    std::unique_lock<std::recursive_mutex> g;
    // ParseDib reads the DC's selected palette for DIB_PAL_COLORS, so the DC stays locked while it
    // runs.
    if (d)
        g = std::unique_lock<std::recursive_mutex>(d->lock);
    DibDesc dd;
    if (!ParseDib(pbmi, usage, d.get(), &dd))
        return nullptr;
    auto bm = std::make_shared<BitmapObj>();
    bm->type = OBJ_BITMAP;
    bm->width = dd.width;
    bm->height = dd.height;
    bm->bpp = dd.bpp;
    bm->fmt = dd.fmt;
    bm->stride = dd.stride;
    bm->bottomUp = dd.bottomUp;
    bm->dibSection = true;
    bm->bits = (BYTE *)calloc((size_t)dd.stride, (size_t)dd.height);
    if (!bm->bits)
        return nullptr;
    if (dd.bpp <= 8) {
        // The section gets its own table, since dd goes away at the end of this function. Deeper
        // formats keep a null table.
        auto t = std::make_shared<ColorTable>();
        t->colors = dd.table.colors;
        bm->table = t;
    }
    memcpy(bm->masks, dd.masks, sizeof bm->masks);
    if (pbmi->bmiHeader.biSize >= 40) {
        // Only the first 40 bytes of a later header are kept, so biSize is set to match. biHeight
        // keeps its sign. A core header has no such fields, so an equivalent header is built
        // below, with a positive height because it is bottom-up.
        bm->dibHeader = pbmi->bmiHeader;
        bm->dibHeader.biSize = 40;
    } else {
        bm->dibHeader.biSize = 40;
        bm->dibHeader.biWidth = dd.width;
        bm->dibHeader.biHeight = dd.height;
        bm->dibHeader.biPlanes = 1;
        bm->dibHeader.biBitCount = (WORD)dd.bpp;
    }
    bm->dibHeader.biSizeImage = (DWORD)dd.stride * (DWORD)dd.height;
    HBITMAP h = (HBITMAP)GdiAddObject(bm);
    // The program gets the bitmap's own memory, which lives until the BitmapObj is destroyed.
    if (h && ppvBits)
        *ppvBits = bm->bits;
    return h;
}

HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER *pbmih, DWORD flInit, const void *pjBits, const BITMAPINFO *pbmi, UINT iUsage)
{
    if (!pbmih)
        return nullptr;
    int w, h;
    if (pbmih->biSize == sizeof(BITMAPCOREHEADER)) {
        const BITMAPCOREHEADER *ch = (const BITMAPCOREHEADER *)pbmih;
        w = ch->bcWidth;
        h = ch->bcHeight;
    } else {
        w = pbmih->biWidth;
        h = pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight;
    }
    // pbmih only sets the size. The format comes from the DC, or is monochrome without one; the
    // layout of pjBits is described by pbmi, and SetDIBits converts between the two.
    HBITMAP hbm = hdc ? CreateCompatibleBitmap(hdc, w, h) : CreateBitmap(w, h, 1, 1, nullptr);
    if (!hbm)
        return nullptr;
    if ((flInit & CBM_INIT) && pjBits && pbmi) {
        if (!SetDIBits(hdc, hbm, 0, (UINT)h, pjBits, pbmi, iUsage)) {
            // The handle hasn't been given out yet, so it must be deleted here or the bitmap would
            // leak.
            DeleteObject(hbm);
            return nullptr;
        }
    }
    return hbm;
}

int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void *lpBits, const BITMAPINFO *lpbmi, UINT ColorUse)
{
    auto bm = GdiGet<BitmapObj>(hbm, OBJ_BITMAP);
    if (!bm || !lpBits)
        return 0;
    auto d = GdiGetDC(hdc);
    std::unique_lock<std::recursive_mutex> gd;
    // The DC is locked before the bitmap, since ParseDib needs its palette; keep this order.
    if (d)
        gd = std::unique_lock<std::recursive_mutex>(d->lock);
    DibDesc dd;
    if (!ParseDib(lpbmi, ColorUse, d.get(), &dd))
        return 0;
    std::lock_guard<std::recursive_mutex> g(bm->lock);
    if (start >= (UINT)dd.height)
        return 0;
    UINT n = cLines;
    // start is already known to be below the height, so the subtraction can't wrap. With 100 rows,
    // start 90 and cLines 20, n becomes 10.
    if (n > (UINT)dd.height - start)
        n = (UINT)dd.height - start;
    // lpBits holds scan lines start .. start + n - 1 of the whole DIB.
    DibDesc part; // same format, just the rows given
    PixelBuf src;
    src.width = dd.width;
    src.height = (int)n;
    src.fmt = dd.fmt;
    src.table = &dd.table;
    PixelBuf dst = BitmapPixels(bm.get());
    int width = dd.width < bm->width ? dd.width : bm->width;
    if (dd.bottomUp) {
        // Scan s is the bitmap's row height - 1 - s, counted from its
        // bottom; the given rows are stored scan start first.
        src.row0 = (BYTE *)lpBits + (ptrdiff_t)(n - 1) * dd.stride;
        src.stride = -dd.stride;
        // With a bitmap of 100 rows, start 10 and n 20, the band goes to rows 70 to 89, and scan
        // 10, first in lpBits, lands on row 89. If the DIB is taller than the bitmap this start
        // can be negative, and CopyRows skips those rows.
        CopyRows(src, 0, dst, bm->height - (int)start - (int)n, (int)n, width);
    } else {
        src.row0 = (BYTE *)lpBits;
        src.stride = dd.stride;
        CopyRows(src, 0, dst, (int)start, (int)n, width);
    }
    (void)part;
    // Counts the scans taken from the DIB, including any that fell outside the bitmap.
    return (int)n;
}

// The colour table GetDIBits gives for an indexed DIB of bpp bits made
// from bitmap bm.
static void DefaultTable(BitmapObj *bm, int bpp, std::vector<RGBQUAD> *out)
{
    int n = 1 << bpp;
    out->assign((size_t)n, RGBQUAD{0, 0, 0, 0});
    // At equal depth the bitmap's own colours are used. A DIB section's table can be shorter than
    // 2^bpp, and the entries past its end stay black.
    if (bm->table && bm->bpp == bpp) {
        for (int i = 0; i < n && i < (int)bm->table->colors.size(); i++)
            (*out)[(size_t)i] = bm->table->colors[(size_t)i];
        return;
    }
    if (bpp == 1) {
        (*out)[1] = RGBQUAD{255, 255, 255, 0};
        return;
    }
    if (bpp == 4) {
        static const BYTE vga[16][3] = {{0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        // The rows above are in red, green, blue order while RGBQUAD starts with blue, hence the
        // reversed indices.
        for (int i = 0; i < 16; i++)
            (*out)[(size_t)i] = RGBQUAD{vga[i][2], vga[i][1], vga[i][0], 0};
        return;
    }
    const ColorTable *sys = SystemPaletteTable();
    // At copies each entry under the table's lock if the table is live.
    for (int i = 0; i < n && i < (int)sys->colors.size(); i++)
        (*out)[(size_t)i] = sys->At((size_t)i);
}

int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage)
{
    auto bm = GdiGet<BitmapObj>(hbm, OBJ_BITMAP);
    if (!bm || !lpbmi)
        return 0;
    (void)hdc;
    std::lock_guard<std::recursive_mutex> g(bm->lock);
    BITMAPINFOHEADER &h = lpbmi->bmiHeader;
    if (h.biSize < 40 && h.biSize != sizeof(BITMAPCOREHEADER))
        return 0;
    if (h.biSize == sizeof(BITMAPCOREHEADER))
        return 0; // core headers are not written back
    // A zero biBitCount asks for a description. If a buffer is given as well, the code goes on and
    // uses the header it has just filled in as the requested format.
    if (h.biBitCount == 0) {
        // Header only: describe the bitmap.
        h.biWidth = bm->width;
        // Only a top-down DIB section reports a negative height. Device bitmaps are stored
        // top-down too, but are described as bottom-up, and the rows are delivered that way.
        h.biHeight = bm->bottomUp || !bm->dibSection ? bm->height : -bm->height;
        h.biPlanes = 1;
        h.biBitCount = (WORD)bm->bpp;
        h.biCompression = BI_RGB;
        h.biSizeImage = (DWORD)((((int64_t)bm->width * bm->bpp + 31) / 32) * 4 * bm->height);
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        // BI_RGB would mean 5-5-5 at this depth, so 5-6-5 has to be spelled out. The caller needs
        // room for three DWORDs after the header.
        if (bm->bpp == 16 && bm->fmt == PF_565) {
            h.biCompression = BI_BITFIELDS;
            DWORD m[3] = {0xF800, 0x07E0, 0x001F};
            memcpy(lpbmi->bmiColors, m, sizeof m);
        }
        if (!lpvBits)
            return bm->height;
    }
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return 0;
    int dibH = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (dibH == 0 || h.biWidth <= 0)
        dibH = bm->height;
    bool bottomUp = h.biHeight >= 0;
    int stride = ((h.biWidth > 0 ? h.biWidth : bm->width) * bpp + 31) / 32 * 4;
    // A size the caller has already set is kept; only zero is filled in.
    if (h.biSizeImage == 0)
        h.biSizeImage = (DWORD)stride * (DWORD)dibH;
    DibDesc dd;
    dd.width = h.biWidth > 0 ? h.biWidth : bm->width;
    dd.height = dibH;
    dd.bpp = bpp;
    dd.bottomUp = bottomUp;
    dd.stride = stride;
    if (h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)) {
        memcpy(dd.masks, lpbmi->bmiColors, sizeof dd.masks);
        dd.fmt = FmtFromMasks(bpp, dd.masks);
    } else {
        dd.fmt = bpp == 1 ? PF_1 : bpp == 4 ? PF_4 : bpp == 8 ? PF_8 : FmtFromMasks(bpp, nullptr);
    }
    if (bpp <= 8) {
        // The table is chosen before any pixel is converted, because ColorToPix searches it for
        // the indices. It is also written back after the header, so lpbmi needs room for all 2^bpp
        // entries.
        DefaultTable(bm.get(), bpp, &dd.table.colors);
        if (usage == DIB_PAL_COLORS) {
            WORD *idx = (WORD *)lpbmi->bmiColors;
            for (int i = 0; i < (1 << bpp); i++)
                idx[i] = (WORD)i;
        } else {
            memcpy(lpbmi->bmiColors, dd.table.colors.data(), dd.table.colors.size() * sizeof(RGBQUAD));
        }
    }
    // Without a buffer the call ends here, with the header and colour table filled in.
    if (!lpvBits)
        return bm->height;
    if (start >= (UINT)dibH)
        return 0;
    UINT n = cLines;
    if (n > (UINT)dibH - start)
        n = (UINT)dibH - start;
    PixelBuf src = BitmapPixels(bm.get());
    PixelBuf dst;
    dst.width = dd.width;
    dst.height = (int)n;
    dst.fmt = dd.fmt;
    dst.table = &dd.table;
    int width = dd.width < bm->width ? dd.width : bm->width;
    if (bottomUp) {
        dst.row0 = (BYTE *)lpvBits + (ptrdiff_t)(n - 1) * stride;
        dst.stride = -stride;
        // Mirrors SetDIBits: with 100 rows, start 10 and n 20, rows 70 to 89 are read, and row 89
        // (scan 10) comes first in the buffer.
        CopyRows(src, bm->height - (int)start - (int)n, dst, 0, (int)n, width); // scans from the bitmap's bottom
    } else {
        dst.row0 = (BYTE *)lpvBits;
        dst.stride = stride;
        CopyRows(src, (int)start, dst, 0, (int)n, width);
    }
    return (int)n;
}

LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits)
{
    auto bm = GdiGet<BitmapObj>(hbit, OBJ_BITMAP);
    if (!bm || cb < 0)
        return 0;
    std::lock_guard<std::recursive_mutex> g(bm->lock);
    // These rows are padded to 2 bytes, not 4: 10 monochrome pixels take 2 bytes here against a
    // stride of 4. A 2-byte rounding never exceeds the 4-byte one, so a row is never read past its
    // stride.
    int rowBytes = ((bm->width * bm->bpp + 15) / 16) * 2;
    LONG total = (LONG)rowBytes * bm->height;
    if (!lpvBits)
        return total;
    PixelBuf pb = BitmapPixels(bm.get());
    LONG done = 0;
    for (int y = 0; y < bm->height && done < cb; y++) {
        // The last row may be cut short when cb ends inside it. Rows run from the top of the
        // picture even for bottom-up DIB sections, since BitmapPixels hides the storage order.
        int n = (int)(cb - done < rowBytes ? cb - done : rowBytes);
        memcpy((BYTE *)lpvBits + done, pb.row0 + (ptrdiff_t)y * pb.stride, (size_t)n);
        done += n;
    }
    return done;
}

LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const void *pvBits)
{
    auto bm = GdiGet<BitmapObj>(hbm, OBJ_BITMAP);
    if (!bm || !pvBits)
        return 0;
    std::lock_guard<std::recursive_mutex> g(bm->lock);
    int rowBytes = ((bm->width * bm->bpp + 15) / 16) * 2;
    PixelBuf pb = BitmapPixels(bm.get());
    DWORD done = 0;
    for (int y = 0; y < bm->height && done < cb; y++) {
        DWORD n = cb - done < (DWORD)rowBytes ? cb - done : (DWORD)rowBytes;
        DWORD copy = n < (DWORD)bm->stride ? n : (DWORD)bm->stride;
        memcpy(pb.row0 + (ptrdiff_t)y * pb.stride, (const BYTE *)pvBits + done, copy);
        // Advances by the source row length, padding included, so the next row starts where
        // GetBitmapBits would have put it. The loop stops at the bitmap's last row, so the result
        // can be less than cb.
        done += n;
    }
    return (LONG)done;
}

// --- bitmaps from the program's resources ---

#include "user/resource.h"

HBITMAP WINAPI LoadBitmap(HINSTANCE hInstance, LPCSTR lpBitmapName)
{
    (void)hInstance; // every resource belongs to the program's module
    const RcEntry *e = RcFind(MAKEINTRESOURCE(2), lpBitmapName);
    if (!e || e->size < sizeof(BITMAPCOREHEADER))
        return nullptr;
    // A packed DIB: header, masks or colour table, then the rows.
    std::vector<BYTE> copy(e->data, e->data + e->size);
    const BITMAPINFO *bi = (const BITMAPINFO *)copy.data();
    DWORD hsize = bi->bmiHeader.biSize;
    if (hsize != sizeof(BITMAPCOREHEADER) && (hsize < 40 || hsize > e->size))
        return nullptr;
    DibDesc dd;
    if (!ParseDib(bi, DIB_RGB_COLORS, nullptr, &dd))
        return nullptr;
    // Retraces the layout ParseDib read: header, 12 bytes of masks only after a 40-byte header,
    // then the table. An 8-bit DIB with all 256 colours has its rows at 40 + 1024 = 1064; a 4-bit
    // one with a core header at 12 + 48 = 60.
    size_t offset = hsize;
    if (hsize == 40 && bi->bmiHeader.biCompression == BI_BITFIELDS)
        offset += 12;
    offset += dd.table.colors.size() * (hsize == sizeof(BITMAPCOREHEADER) ? 3 : 4);
    // The first test must come first, because e->size - offset is unsigned and would wrap to a
    // huge number.
    if (offset > e->size || (size_t)dd.stride * (size_t)dd.height > e->size - offset)
        return nullptr;
    // The DC is needed only to pick the format and convert the pixels. The finished bitmap has its
    // own memory, so both the DC and the copy of the resource can go afterwards.
    HDC screen = GdiCreateScreenDC();
    HBITMAP h = CreateDIBitmap(screen, &bi->bmiHeader, CBM_INIT, copy.data() + offset, bi, DIB_RGB_COLORS);
    GdiDeleteSurfaceDC(screen);
    return h;
}
