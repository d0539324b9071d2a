// Windows bitmap files: read 1, 4, 8, 16, 24 and 32 bits, RLE4 and RLE8,
// bit fields, core, info and V4/V5 headers, bottom-up and top-down; write
// 1, 4, 8, 16 (5-5-5) and 24 bits, and RLE8 for 8 bits.
#include "imagecodec.h"

#include <string.h>

namespace {

// One colour channel within a 16- or 32-bit pixel: FieldValue shifts right by shift and keeps
// width bits. A width of 0 means the channel is absent, and MakeField never leaves width above 8.
struct MaskField {
    DWORD mask = 0;
    int shift = 0;
    int width = 0;
};

// Turns a mask into shift and width by finding its lowest set bit and counting the ones that
// follow without a gap. 0x7C00 gives shift 10 and width 5. Bits above a gap in the mask are not
// counted.
MaskField MakeField(DWORD mask)
{
    MaskField f;
    f.mask = mask;
    // A zero mask must leave here, because the search for a set bit below would never find one.
    if (!mask)
        return f;
    while (!((mask >> f.shift) & 1))
        f.shift++;
    DWORD m = mask >> f.shift;
    while (m & 1) {
        f.width++;
        m >>= 1;
    }
    // A 10-bit field such as 0x3FF00000 starts as shift 20, width 10 and ends as shift 22, width
    // 8. FieldValue relies on this, since it shifts left by 8 - width.
    if (f.width > 8) {
        // Keep the field's top 8 bits.
        f.shift += f.width - 8;
        f.width = 8;
    }
    return f;
}

// Returns the channel scaled to 0..255, or 0 for an absent one. Repeating the bits, rather than
// filling with zeros, makes a full field reach 255: five ones give 0xF8, then 0xF8 \| 0x07 = 0xFF.
inline BYTE FieldValue(DWORD pixel, const MaskField &f)
{
    if (!f.width)
        return 0;
    // Widened by repeating the field's bits, as 5-5-5 pixels are elsewhere.
    DWORD v = ((pixel >> f.shift) & ((1u << f.width) - 1)) << (8 - f.width);
    // Each pass doubles the number of valid high bits, so even a 1-bit field fills the byte in
    // three passes: 0x80, 0xC0, 0xF0, 0xFF.
    for (int have = f.width; have < 8; have *= 2)
        v |= v >> have;
    return (BYTE)v;
}

// Decodes RLE8 (bits 8) or RLE4 (bits 4) data into the top-first indexed
// rows of image; rows in the file run bottom-up unless topDown.
int DecodeRle(const BYTE *p, size_t n, int bits, bool topDown, ImgImage *image)
{
    const int w = image->width, h = image->height;
    const size_t stride = ImgRowBytes(w, bits);
    // Writers encode whole padded rows, so runs may reach into the row's
    // padding (dropped); a run beyond it is damage.
    const int limit = (int)(((((size_t)w * bits + 31) / 32) * 4) * 8 / bits);
    int x = 0, y = 0; // y counts file rows from the first stored row
    size_t i = 0;
    // Valid only for fy below h, so the callers test y before they ask for a row.
    auto row = [&](int fy) { return &image->pixels[(size_t)(topDown ? fy : h - 1 - fy) * stride]; };
    for (;;) {
        // The data must finish with an end of bitmap code; running out of bytes first is an error,
        // even if every row has been filled.
        if (i + 2 > n)
            return IMGERR_CORRUPT;
        int a = p[i], b = p[i + 1];
        i += 2;
        if (a) {
            // A run of a pixels of the value(s) in b.
            if (y >= h || x + a > limit)
                return IMGERR_CORRUPT;
            BYTE *r = row(y);
            for (int k = 0; k < a; k++) {
                // RLE4 alternates the two halves of b, high half first: a = 3 with b = 0x3A gives
                // 3, 10, 3.
                int v = bits == 8 ? b : ((k & 1) ? (b & 15) : (b >> 4));
                if (x < w)
                    ImgSetIndex(r, x, bits, v);
                x++;
            }
            continue;
        }
        if (b == 0) { // end of line
            x = 0;
            y++;
        } else if (b == 1) { // end of bitmap
            return 0;
        } else if (b == 2) { // delta
            if (i + 2 > n)
                return IMGERR_CORRUPT;
            // The pixels a delta jumps over keep the index 0 that ImgAllocPixels gave them.
            x += p[i];
            y += p[i + 1];
            i += 2;
            // The position just past the last row is accepted only at x = 0, where an end of
            // bitmap code can still follow.
            if (x > limit || y > h || (y == h && x > 0))
                return IMGERR_CORRUPT;
        } else { // b literal pixels, padded to a 16-bit boundary
            // Five RLE4 pixels take 3 bytes and occupy 4 in the file. The bounds test uses the
            // padded count, so the padding byte must be present too.
            size_t bytes = bits == 8 ? (size_t)b : ((size_t)b + 1) / 2;
            size_t padded = (bytes + 1) & ~(size_t)1;
            if (i + padded > n || y >= h || x + b > limit)
                return IMGERR_CORRUPT;
            BYTE *r = row(y);
            for (int k = 0; k < b; k++) {
                int v = bits == 8 ? p[i + k] : ((k & 1) ? (p[i + k / 2] & 15) : (p[i + k / 2] >> 4));
                if (x < w)
                    ImgSetIndex(r, x, bits, v);
                x++;
            }
            i += padded;
        }
        // y may equal h, as after the end of line of the last row, but a further end of line is
        // refused.
        if (y > h)
            return IMGERR_CORRUPT;
    }
}

} // namespace

// Works in stages: header, masks, palette, then pixels. The fields of image are filled in along
// the way, so after an error it may hold partial results. A file has one page, number 0.
int ReadBmp(const BYTE *data, size_t size, int page, bool headerOnly, ImgImage *image)
{
    // 14 bytes of file header and the 12 of the smallest info header; the core branch below reads
    // its fields on the strength of this test alone.
    if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M')
        return IMGERR_CORRUPT;
    if (page != 0)
        return IMGERR_NOPAGE;
    const size_t offBits = Le32(data + 10);
    const BYTE *h = data + 14;
    const size_t avail = size - 14;
    const size_t hsize = Le32(h);
    long width, height;
    int bits, planes;
    DWORD compression = 0, clrUsed = 0;
    LONG xppm = 0, yppm = 0;
    bool core = false;
    DWORD masks[4] = {0, 0, 0, 0};
    bool haveMasks = false;
    if (hsize == 12) {
        core = true;
        width = Le16(h + 4);
        // Signed in the core header as well, so a negative height means top-down in both branches.
        height = (SHORT)Le16(h + 6);
        planes = Le16(h + 8);
        bits = Le16(h + 10);
    } else if (hsize >= 40 && hsize <= 1024 && hsize <= avail) {
        width = (LONG)Le32(h + 4);
        height = (LONG)Le32(h + 8);
        planes = Le16(h + 12);
        bits = Le16(h + 14);
        compression = Le32(h + 16);
        xppm = (LONG)Le32(h + 24);
        yppm = (LONG)Le32(h + 28);
        clrUsed = Le32(h + 32);
        if (hsize >= 52) {
            for (int k = 0; k < (hsize >= 56 ? 4 : 3); k++)
                masks[k] = Le32(h + 40 + 4 * k);
            haveMasks = true;
        }
    } else {
        return IMGERR_CORRUPT;
    }
    if (planes != 1)
        return IMGERR_CORRUPT;
    bool topDown = height < 0;
    if (height == -2147483647L - 1)
        return IMGERR_CORRUPT;
    if (topDown)
        height = -height;
    int r = ImgCheckSize(width, height);
    if (r)
        return r;

    // pos follows the end of what has been parsed: header, then separate masks, then palette.
    size_t pos = 14 + hsize;
    if (compression == BI_BITFIELDS || compression == 6) {
        if (bits != 16 && bits != 32)
            return IMGERR_CORRUPT;
        // Headers of 52 bytes or more have already supplied the masks. For shorter ones they stand
        // between header and palette, and pos has to step over them or the palette would be read
        // from the wrong place.
        if (!haveMasks) {
            int count = compression == 6 ? 4 : 3;
            if (pos + 4 * count > size)
                return IMGERR_CORRUPT;
            for (int k = 0; k < count; k++)
                masks[k] = Le32(data + pos + 4 * k);
            pos += 4 * count;
        }
    } else if (compression == BI_RLE8) {
        if (bits != 8)
            return IMGERR_CORRUPT;
    } else if (compression == BI_RLE4) {
        if (bits != 4)
            return IMGERR_CORRUPT;
    } else if (compression != BI_RGB) {
        return IMGERR_FORMAT;
    }
    if (compression == BI_RGB && bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return bits == 2 || bits == 64 ? IMGERR_DEPTH : IMGERR_CORRUPT;
    // This matters for 24 bits: a leftover fourth mask would make image->bits 32 below, while the
    // rows are copied as 3-byte pixels.
    if (compression == BI_RGB)
        masks[3] = 0; // masks of a V4/V5 header hold only for bit fields
    if (compression == BI_RGB && bits == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
        masks[3] = 0;
    } else if (compression == BI_RGB && bits == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
        masks[3] = 0;
    }

    image->width = (int)width;
    image->height = (int)height;
    image->compression = (compression == BI_RLE8 || compression == BI_RLE4) ? compression : 0;
    image->xPelsPerMeter = xppm > 0 ? xppm : 0;
    image->yPelsPerMeter = yppm > 0 ? yppm : 0;
    image->format = IMGFMT_BMP;
    image->pages = 1;
    if (bits <= 8) {
        size_t maxColours = (size_t)1 << bits;
        // A count of 0 stands for the full palette, so n is at least 1. A 4-bit file may declare 5
        // colours, and indices 5 to 15 are then refused at the end.
        size_t n = (!core && clrUsed) ? clrUsed : maxColours;
        if (n > maxColours)
            return IMGERR_CORRUPT;
        size_t entry = core ? 3 : 4;
        if (pos + n * entry > size)
            return IMGERR_CORRUPT;
        for (size_t k = 0; k < n; k++) {
            const BYTE *e = data + pos + k * entry;
            // Entries are stored blue, green, red, the order of RGBQUAD. The fourth byte of the
            // longer entry is ignored and alpha set to 255.
            image->palette[k] = RGBQUAD{e[0], e[1], e[2], 255};
        }
        pos += n * entry;
        image->colours = (int)n;
        image->bits = bits;
    } else {
        image->colours = 0;
        // 16- and 32-bit pixels are unpacked to 8 bits per channel; the result has 4 bytes per
        // pixel only when there is an alpha mask.
        image->bits = masks[3] ? 32 : 24;
    }
    // The pixel offset and data are not examined in this mode, so success here does not promise
    // that a full read will succeed.
    if (headerOnly)
        return 0;

    // With an offset of 0 the pixels are taken to follow the palette directly.
    if (offBits) {
        if (offBits < 14 + 12 || offBits > size)
            return IMGERR_CORRUPT;
        pos = offBits;
    }
    const BYTE *pix = data + pos;
    const size_t left = size - pos;
    // Needs width, height and bits to be set already. The rows it makes are zeroed, which
    // DecodeRle depends on for pixels the file skips.
    if (ImgAllocPixels(image))
        return IMGERR_NOMEMORY;
    if (compression == BI_RLE8 || compression == BI_RLE4)
        r = DecodeRle(pix, left, bits, topDown, image);
    else {
        const size_t stride = (((size_t)width * bits + 31) / 32) * 4;
        const size_t rowBytes = ImgRowBytes((int)width, bits);
        // The last stored row may lack its padding, so only the rows before it are counted at full
        // stride.
        if (stride * (size_t)(height - 1) + rowBytes > left)
            return IMGERR_CORRUPT;
        MaskField f[4] = {MakeField(masks[0]), MakeField(masks[1]), MakeField(masks[2]), MakeField(masks[3])};
        const size_t outRow = ImgRowBytes((int)width, image->bits);
        for (long y = 0; y < height; y++) {
            const BYTE *src = pix + stride * (size_t)(topDown ? y : height - 1 - y);
            BYTE *dst = &image->pixels[outRow * (size_t)y];
            if (bits <= 8) {
                memcpy(dst, src, rowBytes);
            } else if (bits == 24) {
                memcpy(dst, src, rowBytes);
            } else {
                const int out = image->bits / 8;
                for (long x = 0; x < width; x++) {
                    DWORD v = bits == 16 ? Le16(src + 2 * x) : Le32(src + 4 * x);
                    BYTE *d = dst + out * x;
                    // Output is blue, green, red, while the masks are held red, green, blue, hence
                    // the reversed indices.
                    d[0] = FieldValue(v, f[2]);
                    d[1] = FieldValue(v, f[1]);
                    d[2] = FieldValue(v, f[0]);
                    if (out == 4)
                        d[3] = FieldValue(v, f[3]);
                }
            }
        }
        r = 0;
    }
    if (r)
        return r;
    // Checked after decoding so that RLE and plain data share one test. Afterwards each index can
    // be used to look up the palette without a further check.
    if (image->bits <= 8) {
        const size_t rowBytes = ImgRowBytes(image->width, image->bits);
        for (int y = 0; y < image->height; y++)
            for (int x = 0; x < image->width; x++)
                if (ImgGetIndex(&image->pixels[rowBytes * y], x, image->bits) >= image->colours)
                    return IMGERR_CORRUPT;
    }
    return 0;
}

namespace {

// Appends one row and its end of line. The row 7 7 7 1 2 3 4 4 becomes 3 7, then 0 3 1 2 3 0, then
// 2 4, then 0 0.
void EncodeRle8Row(const BYTE *row, int w, std::vector<BYTE> &out)
{
    int x = 0;
    while (x < w) {
        int run = 1;
        while (x + run < w && run < 255 && row[x + run] == row[x])
            run++;
        if (run >= 2) {
            out.push_back((BYTE)run);
            out.push_back(row[x]);
            x += run;
            continue;
        }
        // A literal stretch: up to the next run of two or more.
        int lit = 1;
        // Stops one pixel before an equal pair, leaving the pair to the run branch on the next
        // round.
        while (x + lit < w && lit < 255 && !(x + lit + 1 < w && row[x + lit] == row[x + lit + 1]))
            lit++;
        // After a zero byte the values 0, 1 and 2 are codes for end of line, end of bitmap and
        // delta, so one or two literals have to go out as runs of length 1.
        if (lit < 3) {
            for (int k = 0; k < lit; k++) {
                out.push_back(1);
                out.push_back(row[x + k]);
            }
        } else {
            out.push_back(0);
            out.push_back((BYTE)lit);
            out.insert(out.end(), row + x, row + x + lit);
            // Literal bytes are padded to an even count, as DecodeRle expects.
            if (lit & 1)
                out.push_back(0);
        }
        x += lit;
    }
    out.push_back(0);
    out.push_back(0);
}

} // namespace

// Appends to out. The pixels are built first because the header needs their size.
int WriteBmp(const ImgImage &image, bool rle, std::vector<BYTE> &out)
{
    const int bits = image.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24)
        return IMGERR_DEPTH;
    rle = rle && bits == 8;
    const int colours = bits <= 8 ? image.colours : 0;
    const size_t stride = (((size_t)image.width * bits + 31) / 32) * 4;
    const size_t rowBytes = ImgRowBytes(image.width, bits);
    std::vector<BYTE> pix;
    if (rle) {
        for (int y = image.height - 1; y >= 0; y--)
            EncodeRle8Row(&image.pixels[rowBytes * y], image.width, pix);
        // Relies on EncodeRle8Row ending with 0 0, and on the image having at least one row.
        pix.back() = 1; // the last end of line becomes the end of bitmap
    } else {
        // Zero filling also sets the padding bytes, which the row copies leave alone.
        pix.assign(stride * image.height, 0);
        for (int y = 0; y < image.height; y++)
            memcpy(&pix[stride * (image.height - 1 - y)], &image.pixels[rowBytes * y], rowBytes);
    }
    // With 256 colours the pixels start at 54 + 1024 = 1078.
    const size_t off = 14 + 40 + 4 * (size_t)colours;
    out.push_back('B');
    out.push_back('M');
    PutLe32(out, (unsigned long)(off + pix.size()));
    PutLe32(out, 0);
    PutLe32(out, (unsigned long)off);
    PutLe32(out, 40);
    PutLe32(out, (unsigned long)image.width);
    // A positive height declares the bottom-up order in which both branches above store the rows.
    PutLe32(out, (unsigned long)image.height);
    PutLe16(out, 1);
    PutLe16(out, (unsigned)bits);
    PutLe32(out, rle ? BI_RLE8 : BI_RGB);
    PutLe32(out, (unsigned long)pix.size());
    PutLe32(out, (unsigned long)image.xPelsPerMeter);
    PutLe32(out, (unsigned long)image.yPelsPerMeter);
    PutLe32(out, (unsigned long)colours);
    PutLe32(out, 0);
    for (int k = 0; k < colours; k++) {
        out.push_back(image.palette[k].rgbBlue);
        out.push_back(image.palette[k].rgbGreen);
        out.push_back(image.palette[k].rgbRed);
        out.push_back(0);
    }
    out.insert(out.end(), pix.begin(), pix.end());
    return 0;
}
