// Helpers of the image-format library's tests: a scratch folder, source
// pictures written as PPM/PAM, ImageMagick and libjpeg's tools as the
// independent readers and writers, and the library's reads expanded to
// RGBA for comparison.
#ifndef PELLORA_TEST_IMAGEFMT_UTIL_H
#define PELLORA_TEST_IMAGEFMT_UTIL_H

#include "platform/imagefmt/imagelib.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace imgtest {

// Pixels as red, green, blue, alpha.
struct Rgba {
    // Both stay 0 in a picture that could not be read, and the readers below return such an empty
    // picture as their sign of failure.
    int w = 0, h = 0;
    // Holds w * h * 4 bytes, rows top first and without padding.
    std::vector<BYTE> px;
    // The cast widens the product before it can overflow an int. In a picture 37 wide, pixel (2,
    // 1) starts at byte 4 * (37 + 2) = 156. The caller keeps x and y inside the picture.
    const BYTE *at(int x, int y) const { return &px[4 * ((size_t)y * w + x)]; }
};

// Makes the folder on the first call and remembers it in the static string, so later calls only
// return the path. The process id keeps test programs that run side by side out of each other's
// files.
inline std::string ScratchDir()
{
    static std::string dir;
    if (dir.empty()) {
        dir = std::string(PELLORA_BINARY_DIR) + "/imagefmt-scratch-" + std::to_string(getpid());
        std::string cmd = "mkdir -p '" + dir + "'";
        if (system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot make " << dir;
        // The lambda captures nothing, as atexit takes a plain function pointer, and reaches dir
        // because that is static. It is registered after dir was constructed, so it runs before
        // the string is destroyed.
        atexit([] {
            std::string rm = "rm -rf '" + dir + "'";
            if (system(rm.c_str()) != 0)
                fprintf(stderr, "cannot remove %s\n", dir.c_str());
        });
    }
    return dir;
}

inline std::string Scratch(const std::string &name) { return ScratchDir() + "/" + name; }

// Runs a command with the scratch folder as its working directory, so commands can use bare file
// names. The result is that of system(): 0 only if the cd and the command succeeded.
inline int Shell(const std::string &cmd)
{
    std::string quiet = "cd '" + ScratchDir() + "' && " + cmd + " >/dev/null 2>&1";
    return system(quiet.c_str());
}

// Gives the command's standard output as text. The exit status is dropped, so a failed command
// shows only as empty or incomplete text, which the caller has to check by parsing it.
inline std::string ShellOut(const std::string &cmd)
{
    std::string full = "cd '" + ScratchDir() + "' && " + cmd + " 2>/dev/null";
    std::string out;
    FILE *p = popen(full.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// A file that cannot be opened gives an empty vector, just as an empty file does; callers find out
// by the size.
inline std::vector<BYTE> ReadBytes(const std::string &path)
{
    std::vector<BYTE> d;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return d;
    BYTE buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        d.insert(d.end(), buf, buf + n);
    fclose(f);
    return d;
}

// Has to return void because ASSERT_NE leaves the function with a bare return. That ends only this
// helper: the test goes on with the failure recorded.
inline void WriteBytes(const std::string &path, const std::vector<BYTE> &d)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(d.data(), 1, d.size(), f);
    fclose(f);
}

// Writes pixels as PPM (alpha dropped) or, with alpha, as PAM.
inline void WritePicture(const std::string &name, const Rgba &img, bool alpha)
{
    // Either header is text that ends in one newline, with the raw samples directly behind it.
    std::string head = alpha ? "P7\nWIDTH " + std::to_string(img.w) + "\nHEIGHT " + std::to_string(img.h) +
                                   "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                             : "P6\n" + std::to_string(img.w) + " " + std::to_string(img.h) + "\n255\n";
    std::vector<BYTE> d(head.begin(), head.end());
    for (size_t i = 0; i < img.px.size(); i += 4)
        d.insert(d.end(), &img.px[i], &img.px[i] + (alpha ? 4 : 3));
    WriteBytes(Scratch(name), d);
}

// The source pictures. Odd sizes exercise row padding.
enum Kind { kRgb, kPal256, kPal16, kBilevel, kGrey, kAlpha, kBinaryAlpha };

// Computes a pixel from its kind and coordinates alone, so a test can build the expected picture
// again at any time instead of keeping it. Sums beyond 255 wrap in the cast to BYTE.
inline void Colour(int kind, int x, int y, BYTE *p)
{
    switch (kind) {
    case kRgb:
    case kAlpha:
    case kBinaryAlpha:
        p[0] = (BYTE)(x * 7 + y * 3);
        p[1] = (BYTE)(x * y + 40);
        p[2] = (BYTE)(255 - x * 5 + y);
        // At 37 x 23 the graded alpha runs from 0 at the top left to 36 * 6 + 22 = 238. The binary
        // one is transparent wherever x + y is a multiple of 5.
        p[3] = kind == kAlpha ? (BYTE)(x * 6 + y) : kind == kBinaryAlpha ? ((x + y) % 5 ? 255 : 0) : 255;
        if (kind == kBinaryAlpha) { // few colours, so GIF keeps them
            // Blocks of 8 pixels give 5 reds by 3 greens at 37 x 23, so 15 colours. With one
            // transparent entry that makes 16, which still fits a 4-bit table.
            p[0] = (BYTE)(x / 8 * 60);
            p[1] = (BYTE)(y / 8 * 80);
            p[2] = 100;
        }
        return;
    case kPal256: {
        // At width 37 this numbers the pixels in reading order modulo 256, so the 851 pixels use
        // every index. Blue is the index itself, which keeps all 256 colours distinct.
        int i = (x + y * 37) & 255;
        p[0] = (BYTE)(i * 37);
        p[1] = (BYTE)(i * 91 + 13);
        p[2] = (BYTE)i;
        p[3] = 255;
        return;
    }
    case kPal16: {
        static const BYTE t[16][3] = {{0, 0, 0},       {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                      {0, 0, 255},     {255, 255, 0},   {0, 255, 255}, {255, 0, 255},
                                      {128, 0, 0},     {0, 128, 0},     {0, 0, 128},   {128, 128, 0},
                                      {0, 128, 128},   {128, 0, 128},   {64, 64, 64},  {192, 192, 192}};
        // Pixels come in equal pairs along a row, and each row starts one entry further on. Pixel
        // (5, 3) takes entry 2 + 3 = 5, yellow.
        const BYTE *c = t[(x / 2 + y) % 16];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 255;
        return;
    }
    case kBilevel:
        // A checkerboard, white where x and y differ in parity, with every fifth column white
        // throughout.
        p[0] = p[1] = p[2] = ((x ^ y) & 1) || x % 5 == 0 ? 255 : 0;
        p[3] = 255;
        return;
    case kGrey:
        p[0] = p[1] = p[2] = (BYTE)(x * 6 + y * 2);
        p[3] = 255;
        return;
    }
}

// The variant moves the pattern by 3 columns per step. Pages made from variants 0, 1 and 2
// therefore differ, and reading the wrong page shows up in a comparison.
inline Rgba Picture(int kind, int w = 37, int h = 23, int variant = 0)
{
    Rgba img;
    img.w = w;
    img.h = h;
    img.px.resize((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            Colour(kind, x + variant * 3, y, &img.px[4 * ((size_t)y * w + x)]);
    return img;
}

// ImageMagick's reading of a file (frame `frame`, or the file as
// ImageMagick picks with -1) as RGBA.
inline Rgba ImRead(const std::string &file, int frame = 0, const std::string &options = "")
{
    Rgba img;
    // The frame number goes inside the quotes, as in 'p3.gif[1]', so the shell does not take the
    // brackets as a pattern.
    std::string item = "'" + file + (frame >= 0 ? "[" + std::to_string(frame) + "]'" : "'");
    std::string size = ShellOut("identify -format '%w %h' " + item);
    if (sscanf(size.c_str(), "%d %d", &img.w, &img.h) != 2)
        return Rgba();
    // The options stand between input and output, so they act on the picture already read. Each
    // call overwrites the same raw file, which is read back at once.
    if (Shell("convert " + item + " " + options + " -depth 8 rgba:im-read.raw") != 0)
        return Rgba();
    img.px = ReadBytes(Scratch("im-read.raw"));
    // Raw data carries no size of its own. A length that does not match the reported width and
    // height, such as several frames written one after another, counts as a failed read.
    if (img.px.size() != (size_t)img.w * img.h * 4)
        return Rgba();
    return img;
}

// djpeg's reading of a JPEG file as RGBA.
inline Rgba DjpegRead(const std::string &file)
{
    Rgba img;
    if (Shell("djpeg -pnm -outfile djpeg.pnm '" + file + "'") != 0)
        return img;
    std::vector<BYTE> d = ReadBytes(Scratch("djpeg.pnm"));
    int maxval, off = 0;
    char magic[3] = {};
    // The %n stores how many characters the header took and does not count in sscanf's result,
    // hence 4 and not 5.
    if (sscanf((const char *)d.data(), "%2s %d %d %d%n", magic, &img.w, &img.h, &maxval, &off) != 4)
        return Rgba();
    // Exactly one whitespace byte separates the largest value from the samples.
    off++;
    // P5 holds one sample per pixel, which is repeated into red, green and blue; P6 holds three.
    bool grey = magic[1] == '5';
    img.px.resize((size_t)img.w * img.h * 4);
    for (size_t i = 0; i < (size_t)img.w * img.h; i++) {
        for (int c = 0; c < 3; c++)
            img.px[4 * i + c] = d[off + (grey ? i : 3 * i + c)];
        img.px[4 * i + 3] = 255;
    }
    return img;
}

// What a read through the library gave: the header and the rows.
struct LibRead {
    int result = 0;
    int headerCalls = 0;
    // Stays 0 as long as the library keeps its order of header first, then rows.
    int rowsBeforeHeader = 0;
    BITMAPINFOHEADER header = {};
    RGBQUAD colours[256] = {};
    std::vector<std::vector<BYTE>> rows;
    int stopAtRow = -1; // the row callback answers stopValue there
    int stopValue = 0;
    // Returned by RecordHeader; anything but 0 asks the library to stop before the rows.
    int headerAnswer = 0;
    Rgba image() const;
};

// The context is the LibRead given to the read call. Header and table are copied into it, so they
// can be examined after the library has returned.
inline int CALLBACK RecordHeader(LPVOID context, const BITMAPINFO *info)
{
    LibRead *r = (LibRead *)context;
    r->headerCalls++;
    r->header = info->bmiHeader;
    // Only pictures of up to 8 bits have a table, and biClrUsed says how many entries are taken.
    // It must not exceed the 256 that colours can hold.
    if (info->bmiHeader.biBitCount <= 8)
        memcpy(r->colours, info->bmiColors, sizeof(RGBQUAD) * info->bmiHeader.biClrUsed);
    return r->headerAnswer;
}

inline int CALLBACK RecordRow(LPVOID context, int row, LPBYTE data, int bytes)
{
    LibRead *r = (LibRead *)context;
    if (!r->headerCalls)
        r->rowsBeforeHeader++;
    // Rows have to arrive numbered from 0 without gaps or repeats, so the next number equals the
    // count stored so far. The failure is recorded but does not stop the read.
    if (row != (int)r->rows.size())
        ADD_FAILURE() << "row " << row << " came after " << r->rows.size() << " rows";
    r->rows.emplace_back(data, data + bytes);
    return row == r->stopAtRow ? r->stopValue : 0;
}

// The rows expanded as the program does: indices through the table (its
// reserved byte as alpha), 24 bits with alpha 255, 32 bits as they are.
inline Rgba LibRead::image() const
{
    Rgba img;
    img.w = header.biWidth;
    img.h = header.biHeight;
    // The new bytes are zero, so rows that never came after an early stop remain transparent
    // black.
    img.px.resize((size_t)img.w * img.h * 4);
    for (int y = 0; y < img.h && y < (int)rows.size(); y++) {
        const BYTE *row = rows[y].data();
        for (int x = 0; x < img.w; x++) {
            BYTE *d = &img.px[4 * ((size_t)y * img.w + x)];
            int bits = header.biBitCount;
            if (bits <= 8) {
                RGBQUAD q = colours[ImgGetIndex(row, x, bits)];
                d[0] = q.rgbRed;
                d[1] = q.rgbGreen;
                d[2] = q.rgbBlue;
                d[3] = q.rgbReserved;
            } else {
                int n = bits / 8;
                // DIB pixels are stored blue, green, red: at 24 bits, pixel 2 has its blue in byte
                // 6 and its red in byte 8.
                d[0] = row[n * x + 2];
                d[1] = row[n * x + 1];
                d[2] = row[n * x];
                d[3] = n == 4 ? row[4 * x + 3] : 255;
            }
        }
    }
    return img;
}

inline LibRead ReadThroughLibrary(const std::vector<BYTE> &file, int page = 0)
{
    LibRead r;
    r.result = ImgReadMemory(file.data(), file.size(), page, RecordRow, &r, RecordHeader);
    return r;
}

// The largest difference of any channel; colour is compared only where
// both sides are opaque, alpha everywhere. -1 for different sizes.
inline int MaxDiff(const Rgba &a, const Rgba &b)
{
    // Two empty pictures also give -1, so two failed reads never pass as equal. A caller that only
    // checks an upper limit must rule out -1 separately.
    if (a.w != b.w || a.h != b.h || a.px.size() != b.px.size() || a.px.empty())
        return -1;
    int worst = 0;
    for (size_t i = 0; i < a.px.size(); i += 4) {
        int da = abs(a.px[i + 3] - b.px[i + 3]);
        if (da > worst)
            worst = da;
        // Colour is left out only where one side has alpha 0. Partly transparent pixels, say with
        // alpha 128, still have their colours compared.
        if (a.px[i + 3] == 0 || b.px[i + 3] == 0)
            continue;
        for (int c = 0; c < 3; c++) {
            int d = abs(a.px[i + c] - b.px[i + c]);
            if (d > worst)
                worst = d;
        }
    }
    return worst;
}

} // namespace imgtest

#endif
