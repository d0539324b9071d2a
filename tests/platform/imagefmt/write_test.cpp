// Files written by the library read back in ImageMagick (and tiffinfo) to
// the pixels and resolution the program handed over.
#include "imagefmt_util.h"

using namespace imgtest;

namespace {

// An odd width that is no multiple of 8 or 4 leaves part of a byte at the end of each row at 1 and
// 4 bits.
const int W = 41, H = 19;

// What the program hands to a write: the BITMAPINFO (header and table)
// and rows of (bits + 7) / 8 bytes per pixel.
struct WriteJob {
    // Header and table lie one after the other as in a BITMAPINFO, which is why Write can cast the
    // address of info. The table has room for 256 entries, the full count that a biClrUsed of 0
    // means at 8 bits.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[256];
    } info = {};
    // One vector per row in the order the writer asks for them by number, row 0 being the top of
    // the picture that Expected builds; no padding to four bytes.
    std::vector<std::vector<BYTE>> rows;
    // The default of -1 matches no row number, so a write runs to its end unless a test sets this.
    int stopAtRow = -1;
    int stopValue = 0;
    int calls = 0;
};

int CALLBACK FillRow(LPVOID context, int row, LPBYTE data, int bytes)
{
    WriteJob *j = (WriteJob *)context;
    // Counted before the stop check, so the call that ends the write is included. The count is not
    // reset between writes of the same job.
    j->calls++;
    if (row == j->stopAtRow)
        return j->stopValue;
    // A wrong byte count is recorded as a failure without ending the test; the counts due are 41,
    // 82 and 123 bytes at 8, 16 and 24 bits.
    if (bytes != (int)j->rows[row].size())
        ADD_FAILURE() << "asked for " << bytes << " bytes of row " << row;
    memcpy(data, j->rows[row].data(), j->rows[row].size());
    return 0;
}

enum Table { kNoTable, kCube216, kGrey256, kTwo, kSixteen };

// A job of W x H pixels at `bits`, with 300 dpi, as the program builds it.
WriteJob MakeJob(int bits, Table table)
{
    // At 8 bits or fewer a table must be given, because its entry count is the divisor that makes
    // the indices below. Depths between 17 and 23 or above 24 have no pixel pattern here.
    WriteJob j;
    BITMAPINFOHEADER &h = j.info.h;
    h.biSize = 40;
    h.biWidth = W;
    h.biHeight = H;
    h.biPlanes = 1;
    h.biBitCount = (WORD)bits;
    // 300 dpi is 11811.02 pixels per metre; adding 0.5 before the cast rounds it to the 11811 that
    // the tests compare with.
    h.biXPelsPerMeter = h.biYPelsPerMeter = (LONG)(300 * 39.37007874015748 + 0.5);
    int entries = 0;
    switch (table) {
    case kCube216:
        // RGBQUAD starts with blue, so blue changes fastest: entry 100 has blue 4 * 51 = 204,
        // green 16 % 6 * 51 = 204 and red 2 * 51 = 102. biClrUsed stays 0 here, so the last 40
        // entries of the full table are black.
        for (int i = 0; i < 216; i++)
            j.info.colours[i] = RGBQUAD{(BYTE)(i % 6 * 51), (BYTE)(i / 6 % 6 * 51), (BYTE)(i / 36 * 51), 0};
        entries = 216;
        break;
    case kGrey256:
        for (int i = 0; i < 256; i++)
            j.info.colours[i] = RGBQUAD{(BYTE)i, (BYTE)i, (BYTE)i, 0};
        entries = 256;
        h.biClrUsed = 0; // the program's grey table: 256 entries, colours used 0
        break;
    case kTwo:
        j.info.colours[0] = RGBQUAD{10, 20, 30, 0};
        j.info.colours[1] = RGBQUAD{250, 240, 230, 0};
        entries = h.biClrUsed = 2;
        break;
    case kSixteen:
        for (int i = 0; i < 16; i++)
            j.info.colours[i] = RGBQUAD{(BYTE)(i * 16), (BYTE)(255 - i * 9), (BYTE)(i * 5), 0};
        entries = h.biClrUsed = 16;
        break;
    case kNoTable:
        break;
    }
    // Indices of 1 and 4 bits take a whole byte each, since (1 + 7) / 8 is 1; packing them is left
    // to the writer.
    const int bpp = (bits + 7) / 8;
    for (int y = 0; y < H; y++) {
        std::vector<BYTE> row((size_t)W * bpp);
        for (int x = 0; x < W; x++) {
            if (bits <= 8) {
                // The remainder keeps each index inside the table: x = 40, y = 18 gives 246, which
                // becomes 30 with the 216 colours. With two colours it makes a checkerboard.
                int v = (x * 3 + y * 7) % entries;
                // Going from 256 greys to one bit loses nothing if the rows hold just black and
                // white, so this case can still demand a tolerance of 0.
                if (table == kGrey256 && bits == 1)
                    v = (x + y) % 3 ? 255 : 0;
                row[x] = (BYTE)v;
            } else if (bits == 16) {
                // Five bits each with blue lowest and the top bit clear: x = 3, y = 2 gives 3 + 64
                // + 5120 = 0x1443, stored low byte first as 43 14.
                unsigned v = (unsigned)((x % 32) | ((y % 32) << 5) | (((x + y) % 32) << 10));
                row[2 * x] = (BYTE)v;
                row[2 * x + 1] = (BYTE)(v >> 8);
            } else {
                // Blue, green, red. The factors keep the largest values at 240, 234 and 232, so no
                // channel wraps and the picture stays a smooth gradient, which JPEG can hold
                // within the tolerance.
                row[3 * x] = (BYTE)(x * 6);
                row[3 * x + 1] = (BYTE)(y * 13);
                row[3 * x + 2] = (BYTE)((x + y) * 4);
            }
        }
        j.rows.push_back(row);
    }
    return j;
}

// The pixels the rows stand for.
Rgba Expected(const WriteJob &j)
{
    // Built from the job alone, without calling the library, so that an error in the writer can't
    // show up on both sides of the comparison.
    Rgba img;
    img.w = W;
    img.h = H;
    img.px.resize((size_t)W * H * 4);
    const int bits = j.info.h.biBitCount;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            BYTE *d = &img.px[4 * ((size_t)y * W + x)];
            const BYTE *s = j.rows[y].data();
            d[3] = 255;
            if (bits <= 8) {
                RGBQUAD q = j.info.colours[s[x]];
                d[0] = q.rgbRed;
                d[1] = q.rgbGreen;
                d[2] = q.rgbBlue;
            } else if (bits == 16) {
                unsigned v = Le16(s + 2 * x);
                unsigned c[3] = {(v >> 10) & 31, (v >> 5) & 31, v & 31};
                // Repeating the top three bits at the bottom spreads 0 to 31 over 0 to 255: 31
                // becomes 248 + 7 = 255 and 16 becomes 128 + 4 = 132.
                for (int k = 0; k < 3; k++)
                    d[k] = (BYTE)((c[k] << 3) | (c[k] >> 2));
            } else {
                d[0] = s[3 * x + 2];
                d[1] = s[3 * x + 1];
                d[2] = s[3 * x];
            }
        }
    return img;
}

std::vector<BYTE> Write(WriteJob &j, int format, int *result)
{
    // The job travels as the callback's context and comes back in FillRow, which is why it is
    // taken by non-const reference: its call count changes.
    std::vector<BYTE> out;
    *result = ImgWriteMemory(out, (const BITMAPINFO *)&j.info, format, FillRow, &j);
    return out;
}

struct WriteCase {
    // Names the scratch file, the case in failure messages and, with its dots replaced, the test;
    // it must therefore be unique in the table, and check has to repeat it.
    const char *file;
    int format;
    int bits;
    Table table;
    // Largest difference allowed in a channel; above 0 for the JPEG cases alone, as that coding is
    // lossy.
    int tolerance;
    const char *check;  // a command whose output must contain `expect`
    const char *expect;
};

// The expected text is just searched for, so a prefix is enough: 11811 per metre is 118.11 per
// centimetre and matches 118.1. The 16-bit TIFF case expects 8 bits per sample, so its pixels are
// widened on the way out.
const WriteCase kCases[] = {
    {"w1.bmp", IMGFMT_BMP, 1, kTwo, 0, "identify -format '%z %C %x' w1.bmp", "1 None 118.1"},
    {"w4.bmp", IMGFMT_BMP, 4, kSixteen, 0, "identify -format '%z %C' w4.bmp", "None"},
    {"w8.bmp", IMGFMT_BMP, 8, kCube216, 0, "identify -format '%C %x %y %U' w8.bmp", "None 118.1"},
    {"w8r.bmp", IMGFMT_BMP_RLE, 8, kGrey256, 0, "identify -format '%C' w8r.bmp", "RLE"},
    {"w16.bmp", IMGFMT_BMP, 16, kNoTable, 0, "identify -format '%C' w16.bmp", "None"},
    {"w24.bmp", IMGFMT_BMP, 24, kNoTable, 0, "identify -format '%z %C' w24.bmp", "8 None"},
    {"w1g.bmp", IMGFMT_BMP, 1, kGrey256, 0, "identify -format '%k' w1g.bmp", "2"},
    {"w8.pcx", IMGFMT_PCX, 8, kCube216, 0, "identify -format '%x %y' w8.pcx", "300 300"},
    {"w24.pcx", IMGFMT_PCX, 24, kNoTable, 0, "identify -format '%x %y' w24.pcx", "300 300"},
    {"w8.tga", IMGFMT_TGA, 8, kCube216, 0, "identify -format '%r' w8.tga", "PseudoClass"},
    {"w8.gif", IMGFMT_GIF, 8, kCube216, 0, "identify -format '%r' w8.gif", "PseudoClass"},
    {"w4.gif", IMGFMT_GIF, 4, kSixteen, 0, "identify -format '%r' w4.gif", "PseudoClass"},
    {"w1.tif", IMGFMT_TIFF, 1, kTwo, 0, "tiffinfo w1.tif", "Bits/Sample: 1"},
    {"w4.tif", IMGFMT_TIFF, 4, kSixteen, 0, "tiffinfo w4.tif", "Bits/Sample: 4"},
    {"w8.tif", IMGFMT_TIFF, 8, kCube216, 0, "tiffinfo w8.tif", "Resolution: 300, 300 pixels/inch"},
    {"w24.tif", IMGFMT_TIFF, 24, kNoTable, 0, "tiffinfo w24.tif", "Compression Scheme: None"},
    {"w8l.tif", IMGFMT_TIFF_LZW, 8, kCube216, 0, "tiffinfo w8l.tif", "Compression Scheme: LZW"},
    {"w24l.tif", IMGFMT_TIFF_LZW, 24, kNoTable, 0, "tiffinfo w24l.tif", "Compression Scheme: LZW"},
    {"w16l.tif", IMGFMT_TIFF_LZW, 16, kNoTable, 0, "tiffinfo w16l.tif", "Bits/Sample: 8"},
    {"w24.jpg", IMGFMT_JPEG, 24, kNoTable, 24, "identify -format '%x %y %U' w24.jpg", "300 300 PixelsPerInch"},
    {"w8g.jpg", IMGFMT_JPEG, 8, kGrey256, 12, "identify -format '%[colorspace]' w8g.jpg", "Gray"},
};

// GoogleTest finds this by the argument's type and prints the file name instead of the struct's
// raw bytes.
void PrintTo(const WriteCase &c, std::ostream *os) { *os << c.file; }

class WriteFile : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteFile, IndependentReaderSeesTheRowsAndResolution)
{
    const WriteCase &c = GetParam();
    WriteJob j = MakeJob(c.bits, c.table);
    // The quality is library state that outlasts a write, and another test leaves it at 100, so it
    // is set here to fit the tolerances.
    ASSERT_EQ(ImgSetJpegQuality(90), 0);
    int r;
    std::vector<BYTE> file = Write(j, c.format, &r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(j.calls, H);
    WriteBytes(Scratch(c.file), file);
    int diff = MaxDiff(ImRead(Scratch(c.file)), Expected(j));
    // A negative result means there was nothing to compare. Without this check it would pass the
    // upper limit below.
    EXPECT_GE(diff, 0) << "unreadable or wrong size";
    EXPECT_LE(diff, c.tolerance);
    EXPECT_NE(ShellOut(c.check).find(c.expect), std::string::npos) << ShellOut(c.check);
    // And the library reads its own file back (TGA it only writes).
    if (c.format == IMGFMT_TGA)
        return;
    LibRead back = ReadThroughLibrary(file);
    ASSERT_EQ(back.result, 0);
    EXPECT_LE(MaxDiff(back.image(), Expected(j)), c.tolerance);
    // GIF has no field for an absolute resolution, so there is nothing to compare for it.
    if (c.format != IMGFMT_GIF && c.format != IMGFMT_TGA) {
        EXPECT_EQ(back.header.biXPelsPerMeter, 11811);
        EXPECT_EQ(back.header.biYPelsPerMeter, 11811);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WriteFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WriteCase> &i) {
                             std::string n = i.param.file;
                             // GoogleTest accepts letters, digits and underscores in such names:
                             // w8.bmp becomes w8_bmp.
                             for (char &c : n)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return n;
                         });

TEST(Write, BmpHeaderCarriesDepthCompressionAndPixelsPerMetre)
{
    struct {
        int format, bits;
        Table table;
        int fileBits;
        DWORD compression;
        // The count the file must state: 216 colours with biClrUsed 0 are written as the full 256,
        // and 24 bits has no table.
        DWORD colours;
    } cases[] = {
        {IMGFMT_BMP, 24, kNoTable, 24, BI_RGB, 0},
        {IMGFMT_BMP, 8, kCube216, 8, BI_RGB, 256},
        {IMGFMT_BMP_RLE, 8, kCube216, 8, BI_RLE8, 256},
        {IMGFMT_BMP, 4, kGrey256, 4, BI_RGB, 16}, // 256 greys reduced to 16 levels
    };
    for (auto &c : cases) {
        WriteJob j = MakeJob(c.bits, c.table);
        int r;
        std::vector<BYTE> f = Write(j, c.format, &r);
        ASSERT_EQ(r, 0);
        // The 14-byte file header and the 40-byte info header must both be there before the fixed
        // offsets below are read.
        ASSERT_GT(f.size(), 54u);
        // Offsets count from the start of the file: the bit count is at 14 + 14 = 28, the
        // compression at 14 + 16 = 30, and the colours used at 14 + 32 = 46.
        EXPECT_EQ(Le16(&f[28]), (unsigned)c.fileBits);
        EXPECT_EQ(Le32(&f[30]), c.compression);
        EXPECT_EQ(Le32(&f[38]), 11811u);
        EXPECT_EQ(Le32(&f[42]), 11811u);
        EXPECT_EQ(Le32(&f[46]), c.colours);
    }
}

TEST(Write, JpegQualityChangesTheFile)
{
    WriteJob j = MakeJob(24, kNoTable);
    int r;
    ASSERT_EQ(ImgSetJpegQuality(10), 0);
    // The same job goes through both writes, so the quality is all that can change the size.
    size_t small = Write(j, IMGFMT_JPEG, &r).size();
    ASSERT_EQ(r, 0);
    ASSERT_EQ(ImgSetJpegQuality(100), 0);
    size_t big = Write(j, IMGFMT_JPEG, &r).size();
    ASSERT_EQ(r, 0);
    EXPECT_LT(small, big);
    // 0 and 101 lie just outside the range on either side.
    EXPECT_EQ(ImgSetJpegQuality(0), IMGERR_BADARG);
    EXPECT_EQ(ImgSetJpegQuality(101), IMGERR_BADARG);
}

TEST(Write, RowCallbackStopsTheWriteWithItsValue)
{
    WriteJob j = MakeJob(24, kNoTable);
    j.stopAtRow = 3;
    j.stopValue = -1;
    int r;
    std::vector<BYTE> f = Write(j, IMGFMT_BMP, &r);
    EXPECT_EQ(r, -1);
    // Rows 0 to 2 succeed and the fourth call stops the write, with no further row asked for; the
    // bytes begun are not handed out either.
    EXPECT_EQ(j.calls, 4);
    EXPECT_TRUE(f.empty());
}

TEST(Write, RefusesWhatItCannotWrite)
{
    struct {
        int format, bits;
        Table table;
        int result;
    } cases[] = {
        {IMGFMT_PHOTOCD, 8, kCube216, IMGERR_FORMAT},
        {5, 8, kCube216, IMGERR_FORMAT},  // a code of the table with no writer here
        {-1, 8, kCube216, IMGERR_FORMAT},
        {IMGFMT_GIF, 24, kNoTable, IMGERR_DEPTH},
        {IMGFMT_TGA, 24, kNoTable, IMGERR_DEPTH},
        {IMGFMT_BMP, 32, kNoTable, IMGERR_DEPTH},
        {IMGFMT_BMP, 2, kNoTable, IMGERR_DEPTH},
    };
    for (auto &c : cases) {
        // MakeJob has no pattern for 2 or 32 bits, and 2 bits without a table would divide by
        // zero. Such cases borrow 24-bit rows and change just the header's depth.
        WriteJob j = c.bits <= 8 && c.bits != 2 ? MakeJob(c.bits, c.table) : MakeJob(24, kNoTable);
        j.info.h.biBitCount = (WORD)c.bits;
        int r;
        std::vector<BYTE> f = Write(j, c.format, &r);
        EXPECT_EQ(r, c.result) << c.format << " at " << c.bits;
        // The refusal must come from the format and header alone, before a row is asked for.
        EXPECT_EQ(j.calls, 0);
        EXPECT_TRUE(f.empty());
    }
    // An index past the table given is the caller's fault.
    WriteJob j = MakeJob(8, kTwo);
    // The two-colour table has entries 0 and 1, so 2 is the first index past it.
    j.rows[5][7] = 2;
    int r;
    Write(j, IMGFMT_BMP, &r);
    EXPECT_EQ(r, IMGERR_BADARG);
    // And so is a size of nothing.
    WriteJob z = MakeJob(24, kNoTable);
    z.info.h.biWidth = 0;
    Write(z, IMGFMT_BMP, &r);
    EXPECT_EQ(r, IMGERR_BADARG);
}

} // namespace
