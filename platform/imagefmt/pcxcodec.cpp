// PCX: read 1 bit in 1 to 4 planes (2 to 16 colours from the header's
// table), 2 and 4 bits packed, 8 bits with the table at the end of the
// file (or grey without one), 24 bits in 3 planes and 32 in 4, all RLE or
// plain; write 8 bits (with the 256-entry table) and 24 bits, RLE.
#include "imagecodec.h"

#include <string.h>

#include <new>

// The byte after the encoded lines of `total` bytes that start at byte 128,
// or 0 when the file ends before them.
static size_t PcxLinesEnd(const BYTE *data, size_t size, bool rle, size_t total)
{
    // ReadPcx has already checked that size is at least 128, so the subtraction can't wrap. Real
    // ends are 128 or more, which leaves 0 free to mean failure.
    if (!rle)
        return size - 128 >= total ? 128 + total : 0;
    size_t i = 128, o = 0;
    // Adds up run lengths without storing bytes: C5 07 counts five bytes and moves i by two. A
    // last run that passes total also ends the walk.
    while (o < total) {
        if (i >= size)
            return 0;
        BYTE c = data[i++];
        if ((c & 0xC0) != 0xC0) {
            o++;
        } else if (i < size) {
            o += c & 0x3F;
            i++;
        } else {
            return 0;
        }
    }
    return i;
}

int ReadPcx(const BYTE *data, size_t size, int page, bool headerOnly, ImgImage *image)
{
    if (size < 128 || data[0] != 0x0A || data[2] > 1)
        return IMGERR_CORRUPT;
    if (page != 0)
        return IMGERR_NOPAGE;
    const bool rle = data[2] == 1;
    const int bpp = data[3];
    const int xmin = (int)Le16(data + 4), ymin = (int)Le16(data + 6);
    const int xmax = (int)Le16(data + 8), ymax = (int)Le16(data + 10);
    const int hdpi = (int)Le16(data + 12), vdpi = (int)Le16(data + 14);
    const int planes = data[65];
    const size_t bytesPerLine = Le16(data + 66);
    // Both corners belong to the image, so 0 to 639 is 640 wide. Signed arithmetic keeps reversed
    // corners as zero or negative sizes for ImgCheckSize to see.
    const long width = (long)xmax - xmin + 1, height = (long)ymax - ymin + 1;
    int r = ImgCheckSize(width, height);
    if (r)
        return r;
    int bits;
    if (bpp == 1 && planes >= 1 && planes <= 4)
        bits = planes == 1 ? 1 : 4;
    else if ((bpp == 2 || bpp == 4) && planes == 1)
        bits = bpp;
    else if (bpp == 8 && planes == 1)
        bits = 8;
    else if (bpp == 8 && (planes == 3 || planes == 4))
        bits = planes * 8;
    else
        return IMGERR_DEPTH;
    // Lines are the row's bytes rounded up a little; a file can fill no
    // more than 63 bytes for each two of its own.
    const size_t needed = ImgRowBytes((int)width, bpp);
    // needed covers one plane's row, since bytesPerLine counts per plane. The lower bound keeps
    // the row copies further down inside their line.
    if (bytesPerLine < needed || bytesPerLine > needed + 64)
        return IMGERR_CORRUPT;
    // Sets the claimed size against the file before the pixels are allocated: with 1000 bytes
    // after the header, RLE lines may claim 32000 bytes at most, plain ones 1000.
    if (bytesPerLine * planes * (size_t)height > (size - 128) * (rle ? 32 : 1))
        return IMGERR_CORRUPT;
    image->width = (int)width;
    image->height = (int)height;
    image->bits = bits;
    image->compression = rle ? 1 : 0;
    image->format = IMGFMT_PCX;
    image->pages = 1;
    if (hdpi > 0 && vdpi > 0) {
        image->xPelsPerMeter = (LONG)(hdpi / 0.0254 + 0.5);
        image->yPelsPerMeter = (LONG)(vdpi / 0.0254 + 0.5);
    }
    if (bits == 8) {
        // The table is found from the end of the file: a 0C marker, then 768 bytes. The size test
        // keeps the marker from falling inside the header.
        if (size >= 128 + 769 && data[size - 769] == 0x0C) {
            const BYTE *p = data + size - 768;
            image->colours = 256;
            for (int k = 0; k < 256; k++)
                image->palette[k] = RGBQUAD{p[3 * k + 2], p[3 * k + 1], p[3 * k], 255};
        } else {
            // A table marker after the lines with less than a table behind
            // it is a file cut short; a file that ends with its lines is grey.
            const size_t end = PcxLinesEnd(data, size, rle, bytesPerLine * planes * (size_t)height);
            if (end && end < size && data[end] == 0x0C)
                return IMGERR_CORRUPT;
            ImgGreyPalette(image, 256);
        }
    } else if (bits <= 4) {
        // Three one-bit planes give 8 entries; the largest case, 16 entries, takes the 48 bytes
        // from offset 16 and stays within the header.
        const int n = 1 << (bpp * planes);
        const BYTE *p = data + 16;
        image->colours = n;
        for (int k = 0; k < n; k++)
            image->palette[k] = RGBQUAD{p[3 * k + 2], p[3 * k + 1], p[3 * k], 255};
        // A two-colour file with no table of its own is black and white.
        if (n == 2 && memcmp(p, p + 3, 3) == 0) {
            image->palette[0] = RGBQUAD{0, 0, 0, 255};
            image->palette[1] = RGBQUAD{255, 255, 255, 255};
        }
    }
    if (headerOnly)
        return 0;

    // The decoded scan lines, plane after plane within each line.
    const size_t lineBytes = bytesPerLine * (size_t)planes;
    std::vector<BYTE> raw;
    try {
        raw.assign(lineBytes * (size_t)height, 0);
    } catch (const std::bad_alloc &) {
        return IMGERR_NOMEMORY;
    }
    size_t i = 128, o = 0;
    // Stops the pixel data before the marker, so that table bytes can't be taken for runs in a
    // file with too few lines.
    const size_t end = bits == 8 && image->colours == 256 && size >= 128 + 769 && data[size - 769] == 0x0C ? size - 769 : size;
    if (rle) {
        // The lines are decoded as one stream, so a run may cross from one plane or line into the
        // next, but one that passes the end of the last line is refused. A count of 0 writes
        // nothing and moves on.
        while (o < raw.size()) {
            if (i >= end)
                return IMGERR_CORRUPT;
            BYTE c = data[i++];
            size_t count = 1;
            if ((c & 0xC0) == 0xC0) {
                count = c & 0x3F;
                if (i >= end)
                    return IMGERR_CORRUPT;
                c = data[i++];
            }
            if (count > raw.size() - o)
                return IMGERR_CORRUPT;
            memset(&raw[o], c, count);
            o += count;
        }
    } else {
        if (end - 128 < raw.size())
            return IMGERR_CORRUPT;
        memcpy(raw.data(), data + 128, raw.size());
    }
    if (ImgAllocPixels(image))
        return IMGERR_NOMEMORY;
    const size_t rowBytes = ImgRowBytes(image->width, bits);
    for (long y = 0; y < height; y++) {
        const BYTE *src = &raw[lineBytes * y];
        BYTE *dst = &image->pixels[rowBytes * y];
        if (planes == 1) {
            memcpy(dst, src, rowBytes);
        } else if (bpp == 1) {
            for (long x = 0; x < width; x++) {
                int v = 0;
                // Plane p supplies bit p of the index, highest bit of each byte first. For x = 10
                // that is byte 1 shifted right by 5; planes 0 and 2 set give index 5.
                for (int p = 0; p < planes; p++)
                    v |= ((src[bytesPerLine * p + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
                ImgSetIndex(dst, (int)x, 4, v);
            }
        } else {
            for (long x = 0; x < width; x++) {
                // The line holds its reds, then greens, then blues, and pixels are stored blue
                // first, so the planes are taken in reverse; a fourth goes to byte 3.
                dst[planes * x] = src[2 * bytesPerLine + x];
                dst[planes * x + 1] = src[bytesPerLine + x];
                dst[planes * x + 2] = src[x];
                if (planes == 4)
                    dst[4 * x + 3] = src[3 * bytesPerLine + x];
            }
        }
        if (bits <= 8)
            for (long x = 0; x < width; x++)
                if (ImgGetIndex(dst, (int)x, bits) >= image->colours)
                    return IMGERR_CORRUPT;
    }
    return 0;
}

namespace {

// Packs equal neighbours as a count byte and a value: 07 07 07 becomes C3 07, and 70 equal bytes
// become two runs, FF for 63 and C7 for 7, since six bits count to 63.
void EncodeRun(const BYTE *p, size_t n, std::vector<BYTE> &out)
{
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 63 && p[i + run] == p[i])
            run++;
        // A lone byte with both top bits set would read back as a count, so C8 goes out as C1 C8.
        if (run > 1 || (p[i] & 0xC0) == 0xC0)
            out.push_back((BYTE)(0xC0 | run));
        out.push_back(p[i]);
        i += run;
    }
}

} // namespace

int WritePcx(const ImgImage &image, std::vector<BYTE> &out)
{
    if (image.bits != 1 && image.bits != 4 && image.bits != 8 && image.bits != 24)
        return IMGERR_DEPTH;
    if (image.width > 65535 || image.height > 65535)
        return IMGERR_DEPTH;
    const bool colour = image.bits == 24;
    const int planes = colour ? 3 : 1;
    // Rounded up to an even count, so 5 becomes 6; the extra byte in line is not written to and
    // stays 0.
    const size_t bytesPerLine = ((size_t)image.width + 1) & ~(size_t)1;
    BYTE h[128] = {};
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    // The header holds the last column and row, not the size: width 640 is stored as 639, bytes 7F
    // 02.
    h[8] = (BYTE)(image.width - 1);
    h[9] = (BYTE)((image.width - 1) >> 8);
    h[10] = (BYTE)(image.height - 1);
    h[11] = (BYTE)((image.height - 1) >> 8);
    const int hdpi = (int)(image.xPelsPerMeter * 0.0254 + 0.5), vdpi = (int)(image.yPelsPerMeter * 0.0254 + 0.5);
    h[12] = (BYTE)hdpi;
    h[13] = (BYTE)(hdpi >> 8);
    h[14] = (BYTE)vdpi;
    h[15] = (BYTE)(vdpi >> 8);
    h[65] = (BYTE)planes;
    h[66] = (BYTE)bytesPerLine;
    h[67] = (BYTE)(bytesPerLine >> 8);
    h[68] = 1;
    out.insert(out.end(), h, h + 128);
    std::vector<BYTE> line(bytesPerLine, 0);
    const size_t rowBytes = ImgRowBytes(image.width, image.bits);
    for (int y = 0; y < image.height; y++) {
        const BYTE *src = &image.pixels[rowBytes * y];
        for (int p = 0; p < planes; p++) {
            // Plane 0 takes red from byte 2, plane 1 green, plane 2 blue. Indexed images are
            // widened to one index a byte, whatever their depth.
            for (int x = 0; x < image.width; x++)
                line[x] = colour ? src[3 * x + 2 - p] : (BYTE)ImgGetIndex(src, x, image.bits);
            EncodeRun(line.data(), bytesPerLine, out);
        }
    }
    // The table has 256 entries even for a short palette, black past its end, because ReadPcx
    // looks for the marker exactly 769 bytes from the end.
    if (!colour) {
        out.push_back(0x0C);
        for (int k = 0; k < 256; k++) {
            const RGBQUAD q = k < image.colours ? image.palette[k] : RGBQUAD{0, 0, 0, 0};
            out.push_back(q.rgbRed);
            out.push_back(q.rgbGreen);
            out.push_back(q.rgbBlue);
        }
    }
    return 0;
}
