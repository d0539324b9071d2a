// The codecs behind the image-format library, over memory: each reader
// takes a whole file's bytes and fills an ImgImage, each writer turns an
// ImgImage into a file's bytes. Private to platform/imagefmt.
#ifndef PELLORA_IMAGECODEC_H
#define PELLORA_IMAGECODEC_H

#include "imagefmt.h"

#include <stddef.h>
#include <vector>

// A decoded image. Rows are top first, each ImgRowBytes(width, bits) bytes
// with no padding. bits is 1, 4 or 8 (indices into palette, packed from
// the high bits), 24 (blue, green, red) or 32 (blue, green, red, alpha).
// A palette entry's rgbReserved is its alpha (255 opaque, 0 transparent).
struct ImgImage {
    int width = 0;
    int height = 0;
    int bits = 0;
    int colours = 0;          // palette entries in use (bits <= 8)
    RGBQUAD palette[256] = {};
    DWORD compression = 0;    // non-zero for a compressed file
    LONG xPelsPerMeter = 0;   // 0 when the file gives none
    LONG yPelsPerMeter = 0;
    int pages = 1;
    int format = -1;          // IMGFMT_* of the file's kind
    std::vector<BYTE> pixels; // filled by a full read only
};

// A read fills the header fields only (headerOnly) or the pixels as well.
// Answers 0 or an IMGERR_* code; page counts from 0.
typedef int (*ImgReader)(const BYTE *data, size_t size, int page, bool headerOnly, ImgImage *image);

int ReadBmp(const BYTE *data, size_t size, int page, bool headerOnly, ImgImage *image);
int ReadGif(const BYTE *data, size_t size, int page, bool headerOnly, ImgImage *image);
int ReadJpeg(const BYTE *data, size_t size, int page, bool headerOnly, ImgImage *image);
int ReadPcx(const BYTE *data, size_t size, int page, bool headerOnly, ImgImage *image);
int ReadTiff(const BYTE *data, size_t size, int page, bool headerOnly, ImgImage *image);
int ReadPhotoCd(const BYTE *data, size_t size, int page, bool headerOnly, ImgImage *image);

// The reader for a file's contents, or null when no reader knows them.
ImgReader FindImageReader(const BYTE *data, size_t size);
// Reads any known format: FindImageReader, then the reader; -7 when none.
int ReadImage(const BYTE *data, size_t size, int page, bool headerOnly, ImgImage *image);

// Writers take an image of 1, 4 or 8 bits (with palette) or 24 bits and
// append the file to out. Answers 0 or an IMGERR_* code.
int WriteBmp(const ImgImage &image, bool rle, std::vector<BYTE> &out);
int WriteGif(const ImgImage &image, std::vector<BYTE> &out);
int WriteJpeg(const ImgImage &image, int quality, std::vector<BYTE> &out);
int WritePcx(const ImgImage &image, std::vector<BYTE> &out);
int WriteTiff(const ImgImage &image, bool lzw, std::vector<BYTE> &out);
int WriteTga(const ImgImage &image, std::vector<BYTE> &out);

// Helpers shared by the codecs.
inline size_t ImgRowBytes(int width, int bits) { return ((size_t)width * (size_t)bits + 7) / 8; }
// Checks a size against the library's limits: 0, or -3 for a side of 0 or
// below, or -1 (out of memory) for an image the library will not make.
int ImgCheckSize(long width, long height);
// Sizes image->pixels for the image's width, height and bits (zero-filled);
// 0 or -1.
int ImgAllocPixels(ImgImage *image);
// Sets an opaque grey ramp of n entries.
void ImgGreyPalette(ImgImage *image, int n);
// Index of pixel x of an indexed row.
inline int ImgGetIndex(const BYTE *row, int x, int bits)
{
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 2: return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default: return row[x];
    }
}
inline void ImgSetIndex(BYTE *row, int x, int bits, int v)
{
    switch (bits) {
    case 1: row[x >> 3] = (BYTE)((row[x >> 3] & ~(0x80 >> (x & 7))) | ((v & 1) << (7 - (x & 7)))); break;
    case 2: row[x >> 2] = (BYTE)((row[x >> 2] & ~(0xC0 >> (2 * (x & 3)))) | ((v & 3) << (6 - 2 * (x & 3)))); break;
    case 4: row[x >> 1] = (BYTE)((x & 1) ? ((row[x >> 1] & 0xF0) | (v & 15)) : ((row[x >> 1] & 0x0F) | ((v & 15) << 4))); break;
    default: row[x] = (BYTE)v; break;
    }
}
// Little- and big-endian reads from a bounded buffer (callers check bounds).
inline unsigned Le16(const BYTE *p) { return p[0] | (p[1] << 8); }
inline unsigned long Le32(const BYTE *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((unsigned long)p[3] << 24); }
inline void PutLe16(std::vector<BYTE> &o, unsigned v) { o.push_back((BYTE)v); o.push_back((BYTE)(v >> 8)); }
inline void PutLe32(std::vector<BYTE> &o, unsigned long v) { PutLe16(o, v & 0xFFFF); PutLe16(o, (v >> 16) & 0xFFFF); }

#endif
