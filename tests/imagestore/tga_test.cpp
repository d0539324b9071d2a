// The TGA driver against ImageMagick: files it writes read back to the
// same pixels, files it reads decoded as ImageMagick decodes them, and
// damaged files refused without harm.
#include "filetest.h"
#include "imagestore/tga.h"

#include <set>

namespace {

// Runs the TGA driver's reading, writing and header calls on files from three sources:
// ImageMagick's convert, the driver's own writer, and byte vectors that start with a header from
// TgaFile. A reading test makes a record with NewFileRecord, opens the file on it, calls
// TgaStartRead before the first TgaReadNextRow, and frees the record at the end; span and raw-row
// tests leave out TgaStartRead. Delivered pixels are blue, green, red, alpha, while a Picture
// holds red first and its top row as row 0. Many expected values therefore swap bytes 0 and 2 and
// count rows from the bottom.
struct MagickTga {
    const char *name;
    const char *options;  // convert options from the plasma source
    int tolerance;
    bool alpha;
};

// Every image type the driver reads, as ImageMagick writes it.
TEST(TgaRead, FilesOfImageMagickDecodeToItsPixels)
{
    std::string source = TestFile("tga-source.ppm");
    // Plasma is random, so the source is written once to a file and each case converts that same
    // file.
    ASSERT_TRUE(Command("convert -size 67x41 plasma:fractal -depth 8 '" + source + "'"));
    // The alpha cases set alpha to i/w, a ramp from 0 in the left column to 66/67 in the right
    // one, so a mistake in column or byte order shows in the alpha as well.
    const MagickTga cases[] = {
        {"truecolor", "", 0, false},
        {"truecolor-rle", "-compress RLE", 0, false},
        {"topdown", "-orient TopLeft", 0, false},
        {"topdown-rle", "-orient TopLeft -compress RLE", 0, false},
        {"alpha", "-alpha set -channel A -fx 'i/w' +channel", 0, true},
        {"alpha-rle", "-alpha set -channel A -fx 'i/w' +channel -compress RLE", 0, true},
        {"grey", "-colorspace Gray", 0, false},
        {"grey-rle", "-colorspace Gray -compress RLE", 0, false},
        {"palette", "-type Palette", 0, false},
        {"palette-rle", "-type Palette -compress RLE", 0, false},
    };
    for (const MagickTga &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = TestFile(std::string("magick-") + c.name + ".tga");
        // The options stand unquoted so that one string can carry several of them, while both
        // paths are quoted.
        ASSERT_TRUE(Command("convert '" + source + "' " + c.options + " '" + path + "'"));
        Picture ours;
        ASSERT_EQ(DriverRead(path, 0, &ours), ERR_OK);
        EXPECT_TRUE(SamePicture(ours, MagickPicture(path), c.tolerance, c.alpha));
    }
}

TEST(TgaRead, OpenFillsTheRecordFromTheHeader)
{
    std::string path = TestFile("header.tga");
    ASSERT_TRUE(Command("convert -size 9x4 xc:red -orient TopLeft -compress RLE -page +3+5 '" + path + "'"));
    IMAGEWINSTRUCT *img = NewFileRecord(0);
    // The request for 0 bytes per pixel leaves the size to the file: 24 bits come back as 3 bytes.
    ASSERT_EQ(TgaOpenRead(path.c_str(), img, 0, 1), ERR_OK);
    EXPECT_EQ(img->width, 9u);
    EXPECT_EQ(img->height, 4u);
    EXPECT_EQ(img->fileBitsPerPixel, 24u);
    EXPECT_EQ(img->bytesPerPixel, 3u);
    // The TGA header has no field for a resolution or, in its 18 bytes, for a pixel aspect, so 300
    // and 100 are defaults and not values from this file.
    EXPECT_EQ(img->resolutionX, 300u);
    EXPECT_EQ(img->pixelAspect, 100);
    // Compared for equality and not bit by bit, so a flag too many fails the test as well as a
    // missing one.
    EXPECT_EQ(img->formatFlags, (DWORD)(FMT_TOPDOWN | FMT_COMPRESSED | FMT_NOREREAD | FMT_NOWRITEBACK));
    FreeFileRecord(img);
}

// A header and pixels made by hand: little-endian fields, then the
// identification field, the map and the pixel data.
std::vector<BYTE> TgaFile(BYTE type, WORD width, WORD height, BYTE depth, BYTE descriptor, BYTE idLength = 0,
                          BYTE mapType = 0, WORD mapFirst = 0, WORD mapLength = 0, BYTE mapBits = 0)
{
    // Makes the 18 header bytes with each WORD split low byte first: a map length of 256 becomes
    // 0, 1. The four zeros at bytes 8 to 11 are the image origin; width starts at 12, height at
    // 14, depth is byte 16 and the descriptor byte 17.
    std::vector<BYTE> f = {idLength, mapType, type, (BYTE)mapFirst, (BYTE)(mapFirst >> 8), (BYTE)mapLength,
                           (BYTE)(mapLength >> 8), mapBits, 0, 0, 0, 0, (BYTE)width, (BYTE)(width >> 8),
                           (BYTE)height, (BYTE)(height >> 8), depth, descriptor};
    // The vector ends after the identification bytes. Callers append the map first and then the
    // pixels, in file order.
    f.insert(f.end(), idLength, 'x');
    return f;
}

// The decoder has to keep the rest of a packet between calls. The run of 100 gives 20 pixels to
// row 0, 64 to row 1 and its last 16 to row 2.
TEST(TgaRead, RunPacketsCarryOverRowEnds)
{
    // 64-pixel rows of 8-bit grey: a raw packet of 44, a run of 100 that
    // starts 20 pixels before the first row's end, and a run of 48.
    std::vector<BYTE> f = TgaFile(11, 64, 3, 8, 0);
    // A packet's low seven bits hold its pixel count less one, and a clear top bit marks it as
    // raw: 43 announces 44 pixels.
    f.push_back(43);
    for (int i = 0; i < 44; i++)
        f.push_back((BYTE)i);
    // A set top bit marks a run, with one pixel value behind it. The counts 44 + 100 + 48 make
    // 192, which is exactly three rows of 64.
    f.insert(f.end(), {0x80 | 99, 200, 0x80 | 47, 7});
    std::string path = TestFile("carry.tga");
    PutFile(path, f);
    IMAGEWINSTRUCT *img = NewFileRecord(0);
    ASSERT_EQ(TgaOpenRead(path.c_str(), img, 1, 1), ERR_OK);
    ASSERT_EQ(TgaStartRead(img), ERR_OK);
    std::vector<BYTE> rows;
    for (int y = 0; y < 3; y++) {
        BYTE *row;
        ASSERT_EQ(TgaReadNextRow(img, &row), ERR_OK);
        // The row is copied before the next call, so the test does not depend on the driver
        // leaving an earlier row in place.
        rows.insert(rows.end(), row, row + 64);
    }
    for (int i = 0; i < 192; i++)
        EXPECT_EQ(rows[i], i < 44 ? i : i < 144 ? 200 : 7) << i;
    FreeFileRecord(img);
}

TEST(TgaRead, ColourMapIdentificationAndSkips)
{
    // Type 1, 24-bit map of 256 entries from index 0, 200 identification
    // bytes; opened for 4 bytes per pixel it delivers the map's colours.
    std::vector<BYTE> f = TgaFile(1, 3, 1, 8, 0, 200, 1, 0, 256, 24);
    // Blue rises and green falls with the index while red stays at 9, so a wrong entry and a
    // swapped byte give different colours.
    for (int i = 0; i < 256; i++) {
        f.push_back((BYTE)i);          // blue
        f.push_back((BYTE)(255 - i));  // green
        f.push_back(9);                // red
    }
    // The three indices take the first entry, one in the middle and the last.
    f.push_back(0);
    f.push_back(17);
    f.push_back(255);
    std::string path = TestFile("mapped.tga");
    PutFile(path, f);
    IMAGEWINSTRUCT *img = NewFileRecord(0);
    ASSERT_EQ(TgaOpenRead(path.c_str(), img, 4, 1), ERR_OK);
    EXPECT_TRUE(img->formatFlags & FMT_COLORMAPPED);
    ASSERT_EQ(TgaStartRead(img), ERR_OK);
    BYTE *row;
    ASSERT_EQ(TgaReadNextRow(img, &row), ERR_OK);
    // Index 17 gives blue 17, green 255 - 17 = 238 and red 9. The map has no alpha, so the fourth
    // byte is delivered as 255.
    const BYTE expected[12] = {0, 255, 9, 255, 17, 238, 9, 255, 255, 0, 9, 255};
    EXPECT_EQ(memcmp(row, expected, 12), 0);
    FreeFileRecord(img);
}

// Sixteen-bit files: the top bit of a 5-5-5 pixel (or map entry) is its
// alpha only when the descriptor declares attribute bits, else the pixel
// is opaque; greyscale files of 16 bits hold grey and alpha a byte each.
TEST(TgaRead, SixteenBitAlphaAndGreyWithAlpha)
{
    struct Case {
        const char *name;
        std::vector<BYTE> file;
        std::vector<BYTE> bgra;  // the two pixels delivered at 4 bytes
        bool magick;             // ImageMagick reads it alike
    };
    // Takes the header by value and returns the extended copy, so a case can be written as one
    // expression.
    auto withPixels = [](std::vector<BYTE> f, std::vector<BYTE> pixels) {
        f.insert(f.end(), pixels.begin(), pixels.end());
        return f;
    };
    // The indices are 1, 0, so blue must come out before green. Its top bit is set and that of
    // green is clear, yet both must be opaque because the descriptor is 0.
    std::vector<BYTE> mapped = TgaFile(1, 2, 1, 8, 0, 0, 1, 0, 2, 16);
    mapped.insert(mapped.end(), {0xE0, 0x03, 0x1F, 0x80, 1, 0});  // green, blue with the top bit; indices 1, 0
    // Pixels are stored low byte first: 0x00, 0x7C is 0x7C00, with all five red bits set, and
    // 0x1F, 0x00 is blue. With one attribute bit, 0x7C00 is red with alpha 0 and 0xFC00 the same
    // red with alpha 255. The run packets start with 0x81, which repeats one 16-bit pixel twice.
    const Case cases[] = {
        {"no attribute bits", withPixels(TgaFile(2, 2, 1, 16, 0), {0x00, 0x7C, 0x1F, 0x00}),
         {0, 0, 255, 255, 255, 0, 0, 255}, true},
        {"15 bits", withPixels(TgaFile(2, 2, 1, 15, 0), {0x00, 0x7C, 0x1F, 0x80}), {0, 0, 255, 255, 255, 0, 0, 255},
         false},
        {"one attribute bit", withPixels(TgaFile(2, 2, 1, 16, 1), {0x00, 0x7C, 0x00, 0xFC}),
         {0, 0, 255, 0, 0, 0, 255, 255}, true},
        {"run-length, no attribute bits", withPixels(TgaFile(10, 2, 1, 16, 0), {0x81, 0xE0, 0x03}),
         {0, 255, 0, 255, 0, 255, 0, 255}, true},
        {"16-bit map", mapped, {255, 0, 0, 255, 0, 255, 0, 255}, false},
        {"grey and alpha", withPixels(TgaFile(3, 2, 1, 16, 0), {200, 128, 10, 255}),
         {200, 200, 200, 128, 10, 10, 10, 255}, false},
        {"grey and alpha, run-length", withPixels(TgaFile(11, 2, 1, 16, 0), {0x81, 200, 77}),
         {200, 200, 200, 77, 200, 200, 200, 77}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, which is possible because the record on it is freed
        // before the next case writes.
        std::string path = TestFile("sixteen.tga");
        ASSERT_TRUE(PutFile(path, c.file));
        IMAGEWINSTRUCT *img = NewFileRecord(0);
        ASSERT_EQ(TgaOpenRead(path.c_str(), img, 4, 1), ERR_OK);
        ASSERT_EQ(TgaStartRead(img), ERR_OK);
        BYTE *row;
        ASSERT_EQ(TgaReadNextRow(img, &row), ERR_OK);
        EXPECT_EQ(std::vector<BYTE>(row, row + 8), c.bgra);
        FreeFileRecord(img);
        if (c.magick) {
            Picture ours;
            ASSERT_EQ(DriverRead(path, 0, &ours), ERR_OK);
            EXPECT_TRUE(SamePicture(ours, MagickPicture(path), 0, true));
        }
    }
    // Grey and alpha at one byte a pixel, and its file refuses write-back.
    std::string path = TestFile("sixteen.tga");
    // At one byte a pixel only the grey values 200 and 10 may arrive; the alpha bytes 128 and 255
    // are dropped.
    ASSERT_TRUE(PutFile(path, withPixels(TgaFile(3, 2, 1, 16, 0), {200, 128, 10, 255})));
    IMAGEWINSTRUCT *img = NewFileRecord(0);
    ASSERT_EQ(TgaOpenRead(path.c_str(), img, 1, 0), ERR_OK);
    EXPECT_TRUE(img->formatFlags & FMT_NOWRITEBACK);
    BYTE span[2];
    // The arguments after the buffer are the first column, the last column and the row. The last
    // column is included, so 0 to 1 delivers two pixels.
    ASSERT_EQ(TgaReadRowSpan(img, span, 0, 1, 0), ERR_OK);
    EXPECT_EQ(span[0], 200);
    EXPECT_EQ(span[1], 10);
    BYTE paint[8] = {1, 2, 3, 4, 1, 2, 3, 4};
    // The refusal agrees with the FMT_NOWRITEBACK flag that the open has set.
    EXPECT_EQ(TgaWriteRowSpan(img, paint, 0, 1, 0), ERR_UNSUPPORTED);
    FreeFileRecord(img);
}

// Bottom-up files are re-read a span at a time; top-down ones flip rows.
TEST(TgaRead, SpansAtRandomInEitherOrder)
{
    Picture p = Pattern(20, 9, true);
    for (DWORD flags : {0u, (DWORD)FMT_TOPDOWN}) {
        std::string path = TestFile("spans.tga");
        ASSERT_EQ(DriverWrite(path, 0, p, 32, flags), ERR_OK);
        IMAGEWINSTRUCT *img = NewFileRecord(0);
        ASSERT_EQ(TgaOpenRead(path.c_str(), img, 4, 0), ERR_OK);
        // Columns 3 to 7 are five pixels of 4 bytes, which fills this buffer exactly.
        BYTE span[4 * 5];
        // Image rows count from the bottom in both file orders: 9 - 1 - 2 = 6. In the bottom-up
        // file that is file row 2, in the top-down file it is file row 6.
        ASSERT_EQ(TgaReadRowSpan(img, span, 3, 7, 2), ERR_OK);  // image row 2 is visual row 6
        for (int x = 3; x <= 7; x++)
            EXPECT_EQ(span[(x - 3) * 4 + 2], p.At(x, 6)[0]);
        // Column 20 is one past the last of 20 columns. The buffer has room for five pixels only,
        // so the call must be refused before anything is copied.
        EXPECT_EQ(TgaReadRowSpan(img, span, 0, 20, 0), ERR_UNSUPPORTED);
        FreeFileRecord(img);
    }
}

TEST(TgaWrite, SpansWrittenBackReadAgain)
{
    std::string path = TestFile("writeback.tga");
    Picture p = Pattern(16, 8);
    ASSERT_EQ(DriverWrite(path, 0, p, 24, 0), ERR_OK);
    IMAGEWINSTRUCT *img = NewFileRecord(0);
    // TgaReopen gets the record and no path, so the record must carry the path itself.
    strcpy(img->sourcePath, path.c_str());
    ASSERT_EQ(TgaOpenRead(path.c_str(), img, 4, 1), ERR_OK);
    // Matches the 4-byte pixels in the span buffers, although the file stores 3 bytes a pixel.
    img->bytesPerPixel = 4;
    BYTE blue[4 * 4] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    // The second span sits in a buffer of its own, so it continues the first one in the image but
    // not in memory.
    BYTE more[4 * 4];
    memcpy(more, blue, sizeof more);
    ASSERT_EQ(TgaWriteRowSpan(img, blue, 2, 5, 0), ERR_OK);  // collected
    ASSERT_EQ(TgaWriteRowSpan(img, more, 6, 9, 0), ERR_OK);  // continues them
    // A null buffer brings no pixels. The call comes after the last span, while the spans before
    // it may still be waiting, and ahead of the close.
    ASSERT_EQ(TgaWriteRowSpan(img, nullptr, 0, 0, 0), ERR_OK);
    ASSERT_EQ(TgaClose(img), ERR_OK);
    EXPECT_EQ(img->sourceHandle, INVALID_HANDLE_VALUE);
    ASSERT_EQ(TgaReopen(img), ERR_OK);
    BYTE span[4 * 16];
    ASSERT_EQ(TgaReadRowSpan(img, span, 0, 15, 0), ERR_OK);
    for (int x = 0; x < 16; x++) {
        bool painted = x >= 2 && x <= 9;
        // Image row 0 is visual row 7 of 8. Byte 0 of a delivered pixel is blue, which the Picture
        // holds at index 2. The columns outside 2 to 9 show that the neighbours were left as they
        // were.
        EXPECT_EQ(span[x * 4], painted ? 255 : p.At(x, 7)[2]) << x;
    }
    FreeFileRecord(img);
}

TEST(TgaCodec, RunLengthPackets)
{
    struct Case {
        std::vector<BYTE> pixels;
        std::vector<BYTE> packets;
    };
    // The lengths go past the largest packet of 128 pixels: 300 equal bytes split into 128 + 128 +
    // 44, and 130 different ones into 128 + 2.
    std::vector<BYTE> equal(300, 5), distinct(130);
    for (int i = 0; i < 130; i++)
        distinct[i] = (BYTE)i;
    // Two raw packets: 0x7F with 128 bytes, then 0x01 with the last two, 128 and 129.
    std::vector<BYTE> raw128(1 + 128 + 3);
    raw128[0] = 0x7F;
    for (int i = 0; i < 128; i++)
        raw128[1 + i] = (BYTE)i;
    raw128[129] = 0x01;
    raw128[130] = 128;
    raw128[131] = 129;
    const Case cases[] = {
        {{'A', 'A', 'B', 'C', 'C', 'C', 'D'}, {0x81, 'A', 0x00, 'B', 0x82, 'C', 0x00, 'D'}},
        {equal, {0xFF, 5, 0xFF, 5, 0xAB, 5}},
        {distinct, raw128},
    };
    for (const Case &c : cases) {
        // Room for a packet byte in front of each pixel, and two bytes more.
        std::vector<BYTE> out(c.pixels.size() * 2 + 2);
        // The third argument is the pixel size in bytes, and the result is the number of bytes
        // written. The output is cut to that length before the comparison.
        DWORD n = TgaEncodeRle(c.pixels.data(), (DWORD)c.pixels.size(), 1, out.data());
        out.resize(n);
        EXPECT_EQ(out, c.packets);
    }
}

// The depth and flags handed to DriverWrite, with the type and descriptor bytes that the header
// must then show.
struct WriteCase {
    DWORD bits;
    DWORD flags;
    BYTE type, descriptor;
};

// What each depth and option writes, read back by ImageMagick.
TEST(TgaWrite, EveryDepthAndOptionReadsBackInImageMagick)
{
    // Compression adds 8 to the image type: 2 becomes 10 and 3 becomes 11. In the descriptor, 8 is
    // the number of alpha bits and 0x20 marks a top-down file, so a top-down file of 32 bits has
    // 0x28.
    const WriteCase cases[] = {
        {32, 0, 2, 8},
        {32, FMT_COMPRESSED, 10, 8},
        {32, FMT_TOPDOWN, 2, 0x28},
        {24, 0, 2, 0},
        {24, FMT_COMPRESSED | FMT_TOPDOWN, 10, 0x20},
        {16, 0, 2, 0},
        {16, FMT_COMPRESSED, 10, 0},
        {8, 0, 3, 0},
        {8, FMT_COMPRESSED, 11, 0},
    };
    // A row of 131 pixels is longer than the largest packet of 128.
    Picture colour = Pattern(131, 37, true);
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, flags " + std::to_string(c.flags));
        // An 8-bit file keeps grey only, so the source is made grey first and the comparison can
        // stay exact.
        Picture p = c.bits == 8 ? Greyed(colour) : colour;
        std::string path = TestFile("written.tga");
        ASSERT_EQ(DriverWrite(path, 0, p, c.bits, c.flags), ERR_OK);
        std::vector<BYTE> bytes = FileBytes(path);
        ASSERT_GE(bytes.size(), 18u);
        EXPECT_EQ(bytes[2], c.type);
        EXPECT_EQ(bytes[16], c.bits);
        EXPECT_EQ(bytes[17], c.descriptor);
        Picture expected = p;
        if (c.bits == 16)
            for (size_t i = 0; i < expected.rgba.size(); i++) {
                // Each colour keeps its top five bits, and their upper three fill the low end
                // again: 200 gives 25, and 200 | 6 = 206. Alpha is expected as 255, since the
                // 16-bit files declare no attribute bits.
                BYTE q = expected.rgba[i] >> 3;
                expected.rgba[i] = (i % 4 == 3) ? 255 : (BYTE)((q << 3) | (q >> 2));
            }
        if (!(c.flags & FMT_COMPRESSED)) {
            DWORD bpp = (c.bits + 7) / 8;
            // Without compression the size is fixed, and nothing may follow the pixels: at 16
            // bits, 18 + 131 * 37 * 2 = 9,712 bytes.
            EXPECT_EQ(bytes.size(), 18u + p.width * p.height * bpp);
        }
        // ImageMagick may differ by one when it widens 5 bits to 8; the driver's own reading below
        // must match exactly.
        EXPECT_TRUE(SamePicture(MagickPicture(path), expected, c.bits == 16 ? 1 : 0, c.bits == 32));
        Picture ours;
        ASSERT_EQ(DriverRead(path, 0, &ours), ERR_OK);
        EXPECT_TRUE(SamePicture(ours, expected, 0, c.bits == 32));
    }
}

// A grey ramp whose steps lie inside one 16-bit level: written with
// diffusion, each band of one source value keeps its mean in the file,
// where plain truncation would make bands of two values only.
TEST(TgaWrite, SixteenBitsWithDiffusionKeepTheRampsMean)
{
    const DWORD width = 256, height = 24, band = 16;
    Picture p;
    p.width = width;
    p.height = height;
    p.rgba.resize(width * height * 4);
    for (DWORD y = 0; y < height; y++)
        for (DWORD x = 0; x < width; x++) {
            BYTE *px = p.At(x, y);
            // Sixteen bands of 16 columns take the values 96 to 111. Truncated to five bits and
            // widened again, they would become 99 up to 103 and 107 from 104 on.
            px[0] = px[1] = px[2] = (BYTE)(96 + x / band);
            px[3] = 255;
        }
    std::string path = TestFile("diffused16.tga");
    ASSERT_EQ(DriverWrite(path, 0, p, 16, FMT_DIFFUSE), ERR_OK);
    Picture back = MagickPicture(path);
    ASSERT_EQ(back.width, width);
    ASSERT_EQ(back.height, height);
    std::set<int> seen;
    for (DWORD b = 0; b < width / band; b++)
        for (int c = 0; c < 3; c++) {
            double sum = 0;
            for (DWORD y = 0; y < height; y++)
                for (DWORD x = b * band; x < (b + 1) * band; x++) {
                    sum += back.At(x, y)[c];
                    seen.insert(back.At(x, y)[c]);
                }
            // Each mean is taken over 16 * 24 = 384 pixels. Truncation would miss the limit: the
            // band of 103 would come out as 99, four too low.
            EXPECT_NEAR(sum / (band * height), 96 + b, 1.5) << "band " << b << ", channel " << c;
        }
    // The two values of plain truncation, 99 and 107, are not enough to pass.
    EXPECT_GE(seen.size(), 3u);
}

TEST(TgaWrite, PartBufferAtFinishWritesOnlyItsRows)
{
    // More rows than one buffer holds, and a last buffer partly filled.
    Picture p = Pattern(400, 50);
    std::string path = TestFile("partial.tga");
    ASSERT_EQ(DriverWrite(path, 0, p, 32, FMT_COMPRESSED), ERR_OK);
    Picture ours;
    ASSERT_EQ(DriverRead(path, 0, &ours), ERR_OK);
    EXPECT_TRUE(SamePicture(ours, p));
}

// A run-length buffer holds whole rows with their largest packet overhead
// (one unit plus (unit + 127) / 32 bytes), less 1/128 kept for packets,
// and packets never span two buffers. At 640 pixels of 32 bits: units of
// 2,560 bytes, buffers of 24 x 2,643 = 63,432 bytes, less 495: 24 rows.
TEST(TgaWrite, RunLengthPacketsEndWithEachBuffer)
{
    // The 61 rows make two full buffers of 24 and a last one of 13.
    const DWORD width = 640, height = 61, rowsPerBuffer = 24;
    Picture p;
    p.width = width;
    p.height = height;
    p.rgba.resize(width * height * 4);
    // A fixed start value gives the same picture on each run; the arithmetic wraps at 32 bits.
    DWORD seed = 5;
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        // The top three bits decide: when they are all zero, about one time in eight, the pixel
        // repeats the one before it. Pixel 0 has none before it, so it always takes noise.
        seed = seed * 1103515245 + 12345;
        // Noise with short runs, so that raw packets run over row ends.
        if (i == 0 || (seed >> 29) != 0)
            for (int c = 0; c < 3; c++)
                p.rgba[i + c] = (BYTE)(seed >> (8 + 5 * c));
        else
            memcpy(&p.rgba[i], &p.rgba[i - 4], 3);
        p.rgba[i + 3] = 255;
    }
    std::string path = TestFile("rle-buffers.tga");
    ASSERT_EQ(DriverWrite(path, 0, p, 32, FMT_COMPRESSED), ERR_OK);

    std::vector<BYTE> expected = TgaFile(10, width, height, 32, 8);
    // The expected file is encoded one buffer at a time, so its packets end where the driver's
    // must. Within a buffer all rows go in as one sequence, and packets may cross row ends there.
    for (DWORD first = 0; first < height; first += rowsPerBuffer) {
        DWORD rows = height - first < rowsPerBuffer ? height - first : rowsPerBuffer;
        std::vector<BYTE> pixels;
        for (DWORD r = first; r < first + rows; r++)
            for (DWORD x = 0; x < width; x++) {
                // The file is bottom-up, so file row r is visual row height - 1 - r.
                const BYTE *px = p.At(x, height - 1 - r);
                pixels.insert(pixels.end(), {px[2], px[1], px[0], px[3]});
            }
        std::vector<BYTE> packed(pixels.size() * 2);
        // The length is given in pixels, not bytes: a full buffer is 24 * 640 = 15,360 pixels of 4
        // bytes.
        DWORD n = TgaEncodeRle(pixels.data(), rows * width, 4, packed.data());
        expected.insert(expected.end(), packed.begin(), packed.begin() + n);
    }
    std::vector<BYTE> written = FileBytes(path);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    EXPECT_TRUE(SamePicture(MagickPicture(path), p, 0, true));
}

struct Damage {
    const char *name;
    std::vector<BYTE> bytes;
    int open, read;  // results of TgaOpenRead and of reading every row
    // Whether the open must print the text that the file is not a TGA image. In the cases below
    // this goes together with ERR_REPORTED.
    bool message;
};

TEST(TgaRead, DamagedFilesAreRefused)
{
    std::vector<BYTE> good = TgaFile(2, 4, 2, 24, 0);
    good.insert(good.end(), 4 * 2 * 3, 0x40);
    // Keeps the header, one whole row of 12 bytes and a single byte of the second row.
    std::vector<BYTE> cut(good.begin(), good.begin() + 18 + 13);
    std::vector<BYTE> zeroWidth = TgaFile(2, 0, 2, 24, 0);
    std::vector<BYTE> depth40 = TgaFile(2, 4, 2, 40, 0);
    depth40.insert(depth40.end(), 4 * 2 * 5, 0);
    // Entries 200 to 256: the last one lies just past what an 8-bit index can reach. A length of
    // 56 would still fit.
    std::vector<BYTE> mapPast = TgaFile(1, 4, 2, 8, 0, 0, 1, 200, 57, 24);
    mapPast.insert(mapPast.end(), 57 * 3 + 8, 0);
    std::vector<BYTE> mapEmpty = TgaFile(1, 4, 2, 8, 0, 0, 1, 0, 0, 24);
    mapEmpty.insert(mapEmpty.end(), 8, 0);
    // Neither this file nor the next has data behind its header, so the header alone must lead to
    // the refusal.
    std::vector<BYTE> wideMap = TgaFile(1, 4, 2, 8, 0, 0, 1, 0, 2, 64);
    std::vector<BYTE> badType = TgaFile(4, 4, 2, 24, 0);
    std::vector<BYTE> rleShort = TgaFile(10, 4, 2, 32, 0);
    // The run fills the first row of four pixels. The raw packet then promises three pixels, 12
    // bytes, and two follow.
    rleShort.insert(rleShort.end(), {0x83, 1, 2, 3, 4, 0x02, 9, 9});
    std::vector<BYTE> rleEmpty = TgaFile(10, 4, 2, 32, 0);
    std::vector<BYTE> header(good.begin(), good.begin() + 10);
    const Damage cases[] = {
        {"cut short", cut, ERR_OK, ERR_EOF, false},
        {"zero width", zeroWidth, ERR_UNSUPPORTED, 0, false},
        {"depth of 40", depth40, ERR_REPORTED, 0, true},
        {"colour map past entry 255", mapPast, ERR_REPORTED, 0, true},
        {"empty colour map", mapEmpty, ERR_REPORTED, 0, true},
        {"map entries of 64 bits", wideMap, ERR_REPORTED, 0, true},
        {"image type 4", badType, ERR_REPORTED, 0, true},
        {"packets end early", rleShort, ERR_OK, ERR_EOF, false},
        {"no packets", rleEmpty, ERR_OK, ERR_EOF, false},
        {"half a header", header, ERR_REPORTED, 0, true},
    };
    for (const Damage &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = TestFile("damaged.tga");
        PutFile(path, c.bytes);
        IMAGEWINSTRUCT *img = NewFileRecord(0);
        // Only the open is captured, so messages from the row calls cannot count as its own.
        testing::internal::CaptureStderr();
        int open = TgaOpenRead(path.c_str(), img, 4, 1);
        std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(open, c.open);
        // Both sides are truth values, so a message that is not expected fails as well as one that
        // is absent.
        EXPECT_EQ(shown.find("This Is Not a TGA Type Image") != std::string::npos, c.message) << shown;
        if (open == ERR_OK) {
            int result = TgaStartRead(img);
            BYTE *row;
            // Stops at the first result that is not ERR_OK, and a failed TgaStartRead keeps the
            // loop from running at all.
            for (DWORD y = 0; y < img->height && result == ERR_OK; y++)
                result = TgaReadNextRow(img, &row);
            EXPECT_EQ(result, c.read);
        } else {
            // A refused open must leave no driver state and no open file on the record.
            EXPECT_EQ(img->driverState, nullptr);
            EXPECT_EQ(img->sourceHandle, INVALID_HANDLE_VALUE);
        }
        FreeFileRecord(img);
    }
}

TEST(TgaInfo, HeaderReaderAndFileInformation)
{
    std::string path = TestFile("info.tga");
    // A run-length file with a colour map, of which only the header and four identification bytes
    // exist: 22 bytes.
    std::vector<BYTE> f = TgaFile(9, 5, 3, 8, 0x20, 4, 1, 0, 2, 24);
    PutFile(path, f);
    TGAHEADERSTRUCT header;
    // The identification length is one byte, so 255 characters and the closing zero fit.
    char id[256];
    HFILE file = ReadTgaHeader(path.c_str(), &header, id);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_STREQ(id, "xxxx");
    EXPECT_EQ(header.mapLength, 2);
    // Moving by 0 from the current position returns that position: 18 header bytes and 4 of
    // identification.
    EXPECT_EQ(_llseek(file, 0, 1), 22);  // at the colour map
    _lclose(file);
    EXPECT_EQ(ReadTgaHeader(TestFile("absent.tga").c_str(), &header, nullptr), HFILE_ERROR);

    IMAGEINFOSTRUCT info = {};
    char date[32];
    // The caller supplies the buffer for the date text, so the pointer must be set before the
    // call.
    info.dateText = date;
    ASSERT_EQ(GetTgaFileInfo(path.c_str(), &info), 0);
    EXPECT_EQ(info.width, 5u);
    EXPECT_EQ(info.formatFlags,
              (DWORD)(FMT_TOPDOWN | FMT_COLORMAPPED | FMT_COMPRESSED | FMT_NOREREAD | FMT_NOWRITEBACK));
    EXPECT_EQ(info.fileSize, f.size());
    EXPECT_NE(strchr(date, '('), nullptr);
    // Three bytes are less than a header, and the call reports -1.
    PutFile(path, {1, 2, 3});
    EXPECT_EQ(GetTgaFileInfo(path.c_str(), &info), -1);
}

}  // namespace

namespace {

// Raw rows come straight from the file; a null row only passes one over.
TEST(TgaRead, RawRowsAfterRewind)
{
    Picture p = Pattern(12, 6);
    std::string path = TestFile("raw.tga");
    ASSERT_EQ(DriverWrite(path, 0, p, 24, 0), ERR_OK);
    IMAGEWINSTRUCT *img = NewFileRecord(0);
    ASSERT_EQ(TgaOpenRead(path.c_str(), img, 4, 1), ERR_OK);
    // Raw reading starts with a rewind instead of TgaStartRead; the second rewind below goes back
    // to file row 0, which is visual row 5.
    ASSERT_EQ(TgaRewind(img), ERR_OK);
    BYTE *row;
    ASSERT_EQ(TgaReadRawRow(img, nullptr), ERR_OK);
    ASSERT_EQ(TgaReadRawRow(img, nullptr), ERR_OK);
    ASSERT_EQ(TgaReadRawRow(img, &row), ERR_OK);  // file row 2: visual row 3
    // Raw rows still arrive as 4-byte pixels with red at byte 2, although the file stores 3 bytes.
    for (int x = 0; x < 12; x++)
        EXPECT_EQ(row[x * 4 + 2], p.At(x, 3)[0]);
    ASSERT_EQ(TgaRewind(img), ERR_OK);
    ASSERT_EQ(TgaReadRawRow(img, &row), ERR_OK);
    EXPECT_EQ(row[2], p.At(0, 5)[0]);
    FreeFileRecord(img);
}

}  // namespace
