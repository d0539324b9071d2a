// The TIFF codec and driver against libtiff's tools and ImageMagick:
// byte orders, the directory chain, tags, strips, LZW and PackBits; files
// the driver writes read back to the same pixels and tags; damaged files
// refused without harm.
#include "filetest.h"
#include "imagestore/tiff.h"

#include <algorithm>
#include <functional>
#include <thread>

namespace {

// Codes packed most significant bit first.
std::vector<BYTE> Codes(const std::vector<std::pair<DWORD, DWORD>> &codes)
{
    // Collects bits in acc and puts out a byte for every eight, so a code can begin anywhere
    // inside a byte. Five 9-bit codes are 45 bits: five full bytes and a sixth that holds the last
    // five bits.
    std::vector<BYTE> out;
    DWORD bits = 0, acc = 0;
    for (auto [code, width] : codes)
        for (DWORD b = width; b-- > 0;) {
            acc = (acc << 1) | ((code >> b) & 1);
            if (++bits == 8) {
                out.push_back((BYTE)acc);
                acc = bits = 0;
            }
        }
    // The bits left over move to the top of the last byte, and its low end is filled with zeros.
    if (bits)
        out.push_back((BYTE)(acc << (8 - bits)));
    return out;
}

TEST(TiffCodec, LzwStreams)
{
    BYTE out[16];
    const DWORD store = 1024;
    // 256 is Clear and 257 the end code. After A and B, the first free code 258 stands for "AB",
    // so three data codes give four bytes.
    std::vector<BYTE> abab = Codes({{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}});
    ASSERT_EQ(LzwDecode(abab.data(), (DWORD)abab.size(), out, 4, store), 4);
    EXPECT_EQ(memcmp(out, "ABAB", 4), 0);
    // A code past the next free one, and a store too small for one string.
    std::vector<BYTE> past = Codes({{256, 9}, {65, 9}, {300, 9}, {257, 9}});
    EXPECT_EQ(LzwDecode(past.data(), (DWORD)past.size(), out, 16, store), -1);
    EXPECT_EQ(LzwDecode(abab.data(), (DWORD)abab.size(), out, 16, 257), -1);
    // Output beyond the strip is dropped and decoding stops there, so a
    // bad code behind the strip's end no longer matters.
    memset(out, 0, sizeof out);
    EXPECT_EQ(LzwDecode(abab.data(), (DWORD)abab.size(), out, 3, store), 3);
    // The fourth byte keeps the zero set before, which shows that nothing was written beyond the
    // limit of 3.
    EXPECT_EQ(memcmp(out, "ABA\0", 4), 0);
    // 400 is far above the next free code. With room for 4 bytes the output is full before that
    // code is reached; with room for 5 the decoder must read it, and fails.
    std::vector<BYTE> badTail = Codes({{256, 9}, {65, 9}, {66, 9}, {258, 9}, {400, 9}, {257, 9}});
    EXPECT_EQ(LzwDecode(badTail.data(), (DWORD)badTail.size(), out, 4, store), 4);
    EXPECT_EQ(LzwDecode(badTail.data(), (DWORD)badTail.size(), out, 5, store), -1);

    // Long inputs pass every width change and several Clears.
    for (int kind = 0; kind < 2; kind++) {
        // The first input repeats every 15 bytes and builds long strings; the second is noise in
        // which strings stay short.
        std::vector<BYTE> in(200000);
        DWORD seed = 7;
        for (size_t i = 0; i < in.size(); i++) {
            seed = seed * 1103515245 + 12345;
            in[i] = kind ? (BYTE)(seed >> 24) : (BYTE)((i / 3) % 5);
        }
        // A code has at most 12 bits and covers at least one byte, so even noise grows by about
        // half, and double the input is enough room.
        std::vector<BYTE> packed(in.size() * 2), back(in.size());
        LONG n = LzwEncode(in.data(), (DWORD)in.size(), packed.data(), (DWORD)packed.size());
        ASSERT_GT(n, 0);
        // The encoder's output has an even length.
        EXPECT_EQ(n % 2, 0);
        EXPECT_EQ(LzwDecode(packed.data(), (DWORD)n, back.data(), (DWORD)back.size(), (DWORD)in.size() * 2 + 512),
                  (LONG)in.size());
        EXPECT_EQ(back, in);
    }
}

TEST(TiffCodec, PackBits)
{
    BYTE out[400];
    // 0x80 does nothing and yields no output; 0x00 then announces a single literal byte.
    const BYTE noOp[] = {0x80, 0x00, 0x41};
    ASSERT_EQ(PackBitsDecode(noOp, 3, out, 1), 1);
    EXPECT_EQ(out[0], 0x41);
    // 0xFE is -2 as a signed byte, a run of three. It fits a room of 3 and must be refused, not
    // shortened, when the room is 2.
    const BYTE overrun[] = {0xFE, 7};
    EXPECT_EQ(PackBitsDecode(overrun, 2, out, 3), 3);
    EXPECT_EQ(PackBitsDecode(overrun, 2, out, 2), -1);
    // 0x05 announces six literal bytes, but only two follow.
    const BYTE cut[] = {0x05, 1, 2};
    EXPECT_EQ(PackBitsDecode(cut, 3, out, 6), -1);

    struct Case {
        std::vector<BYTE> row, packed;
    };
    // In the first row the pair of A joins the literal B in one packet of three, while the three C
    // make a run. Runs stop at 127 bytes here: 0x82 is -126, so 300 zeros become 127 + 127 + 46,
    // with 0xD3 for the last. Two pairs side by side become two runs of two.
    const Case cases[] = {
        {{'A', 'A', 'B', 'C', 'C', 'C'}, {0x02, 'A', 'A', 'B', 0xFE, 'C'}},
        {std::vector<BYTE>(300, 0), {0x82, 0, 0x82, 0, 0xD3, 0}},
        {{'A', 'A', 'B', 'B'}, {0xFF, 'A', 0xFF, 'B'}},
    };
    for (const Case &c : cases) {
        DWORD n = PackBitsEncodeRow(c.row.data(), (DWORD)c.row.size(), out);
        EXPECT_EQ(std::vector<BYTE>(out, out + n), c.packed);
    }
}

TEST(TiffCodec, HorizontalPredictorPerRow)
{
    BYTE rows[18] = {10, 20, 30, 1, 1, 1, 1, 1, 1, 5, 5, 5, 1, 1, 1, 1, 1, 1};
    // Two rows of 9 bytes with 3 samples a pixel: each byte adds the one three places to its left,
    // so 10, 1, 1 becomes 10, 11, 12. The second row starts afresh from its own 5; carrying on
    // from the first row would give 17.
    UndoHorizontalPredictor(rows, 2, 9, 3);
    const BYTE expected[18] = {10, 20, 30, 11, 21, 31, 12, 22, 32, 5, 5, 5, 6, 6, 6, 7, 7, 7};
    EXPECT_EQ(memcmp(rows, expected, 18), 0);
}

// The caller owns the handle and closes it with FileClose.
HANDLE OpenForReading(const std::string &path)
{
    return FileOpen(path.c_str(), 0, FSHARE_READ);
}

TEST(TiffCodec, BothByteOrdersGiveTheSameTags)
{
    std::string base = TestFile("order.tif"), little = TestFile("order-ii.tif"), big = TestFile("order-mm.tif");
    ASSERT_TRUE(Command("convert -size 13x7 gradient: -depth 8 -density 72 '" + base + "'"));
    // Both files are copies of one image, the first stored low byte first and the second high byte
    // first, so their tags must read alike.
    ASSERT_TRUE(Command("tiffcp -L '" + base + "' '" + little + "'"));
    ASSERT_TRUE(Command("tiffcp -B '" + base + "' '" + big + "'"));
    DWORD values[2][4];
    for (int i = 0; i < 2; i++) {
        HANDLE file = OpenForReading(i ? big : little);
        BYTE header[8];
        ASSERT_TRUE(CheckTiffHeader(file, header));
        EXPECT_EQ(header[0], i ? 'M' : 'I');
        // GetTiffTag returns the number of bytes delivered. The width fills a DWORD and a rational
        // two of them, first the numerator and then the denominator.
        DWORD width = 0, rational[2] = {0, 0};
        WORD bits[4] = {0};
        EXPECT_EQ(GetTiffTag(file, 0, TIFFTAG_IMAGEWIDTH, &width, 4), 4u);
        EXPECT_GT(GetTiffTag(file, 0, TIFFTAG_BITSPERSAMPLE, bits, sizeof bits), 0u);
        EXPECT_EQ(GetTiffTag(file, 0, TIFFTAG_XRESOLUTION, rational, 8), 8u);
        values[i][0] = width;
        values[i][1] = bits[0];
        values[i][2] = rational[0];
        values[i][3] = rational[1];
        FileClose(file);
    }
    EXPECT_EQ(memcmp(values[0], values[1], sizeof values[0]), 0);
    // Equal values could still be equally wrong, so the width is also checked against the size
    // given to convert.
    EXPECT_EQ(values[0][0], 13u);
    Picture a, b;
    ASSERT_EQ(DriverRead(little, 1, &a), ERR_OK);
    ASSERT_EQ(DriverRead(big, 1, &b), ERR_OK);
    EXPECT_TRUE(SamePicture(a, b));
}

// Overwrites two bytes in place, low byte first; the vector must already reach at + 1.
void Put16(std::vector<BYTE> &f, size_t at, DWORD v)
{
    f[at] = (BYTE)v;
    f[at + 1] = (BYTE)(v >> 8);
}

// The same for four bytes: 26 is stored as 26, 0, 0, 0.
void Put32(std::vector<BYTE> &f, size_t at, DWORD v)
{
    for (int i = 0; i < 4; i++)
        f[at + i] = (BYTE)(v >> (8 * i));
}

// Two directories of one entry each: at 8 a SubfileType 2 (reduced image),
// at 26 the main image; the second's next pointer given by the caller.
std::vector<BYTE> TwoDirectories(DWORD secondNext)
{
    // The header takes 8 bytes and each directory 18: a 2-byte count, one 12-byte entry and a
    // 4-byte next pointer. So the directories start at 8 and 26, and the file ends at 44.
    std::vector<BYTE> f(44, 0);
    f[0] = f[1] = 'I';
    f[2] = 42;
    Put32(f, 4, 8);
    Put16(f, 8, 1);
    Put16(f, 10, TIFFTAG_SUBFILETYPE);
    Put16(f, 12, TIFFTYPE_SHORT);
    Put32(f, 14, 1);
    // The entry starts at 10, and its value field lies 8 bytes further on, at 18.
    Put16(f, 18, 2);
    // The first directory's next pointer, which leads to the main image at 26.
    Put32(f, 22, 26);
    Put16(f, 26, 1);
    Put16(f, 28, TIFFTAG_IMAGEWIDTH);
    Put16(f, 30, TIFFTYPE_SHORT);
    Put32(f, 32, 1);
    Put16(f, 36, 77);
    Put32(f, 40, secondNext);
    return f;
}

TEST(TiffCodec, DirectoryChain)
{
    std::string path = TestFile("chain.tif");
    PutFile(path, TwoDirectories(0));
    HANDLE file = OpenForReading(path);
    DWORD count = 0, pointer = 0, width = 0;
    // Image 0 is the main image, although the reduced one comes first in the chain. The pointer
    // returned is the position of the field that leads to the directory, here 22, and not the
    // directory's own offset of 26.
    ASSERT_TRUE(FindTiffImage(file, 0, &count, &pointer));
    EXPECT_EQ(pointer, 22u);
    EXPECT_EQ(count, 1u);
    // The entry is a SHORT, yet four bytes are delivered: the value is widened to the DWORD.
    EXPECT_EQ(GetTiffTag(file, 0, TIFFTAG_IMAGEWIDTH, &width, 4), 4u);
    EXPECT_EQ(width, 77u);
    // Image 1 is the reduced one. The field that leads to it is in the file header, at offset 4.
    ASSERT_TRUE(FindTiffImage(file, 1, &count, &pointer));
    EXPECT_EQ(pointer, 4u);
    FileClose(file);

    // A chain that loops back to its first directory ends the walk.
    PutFile(path, TwoDirectories(8));
    file = OpenForReading(path);
    // The chain runs from 8 to 26 and back to 8. Following it until a sixth image turned up would
    // never end.
    EXPECT_FALSE(FindTiffImage(file, 5, &count, &pointer));
    FileClose(file);
}

TEST(TiffCodec, TagsAreWrittenBehindTheirValues)
{
    std::string path = TestFile("tags.tif");
    HANDLE file = FileOpen(path.c_str(), FOPEN_READWRITE | FOPEN_CREATE, 0);
    // The width fits into its directory entry. The rational needs 8 bytes and has to be stored
    // outside the directory.
    DWORD width = 5, rational[2] = {300, 1};
    ASSERT_TRUE(SetTiffTag(file, 0, TIFFTAG_IMAGEWIDTH, &width, 4));
    ASSERT_TRUE(SetTiffTag(file, 0, TIFFTAG_XRESOLUTION, rational, 8));
    // A tag number that the codec does not know is refused.
    EXPECT_FALSE(SetTiffTag(file, 0, 999, &width, 4));
    FileClose(file);
    std::vector<BYTE> f = FileBytes(path);
    // The directory at 16 takes a 2-byte count, five entries of 12 bytes and a 4-byte next
    // pointer, so the file has at least 82 bytes.
    ASSERT_GE(f.size(), 16u + 2 + 5 * 12 + 4);
    EXPECT_EQ(f[4], 16);  // the directory moved behind the rational's 8 bytes
    // 300 is 0x012C, whose low byte is 44; the denominator follows at offset 12.
    EXPECT_EQ(f[8], 44);  // 300 / 1 at offset 8
    EXPECT_EQ(f[12], 1);
    EXPECT_EQ(f[16], 5);  // entries: 254, 256, 273, 279, 282
    std::string dump = Shell("tiffdump '" + path + "'");
    EXPECT_NE(dump.find("XResolution (282) RATIONAL (5) 1<300>"), std::string::npos) << dump;
}

struct MagickTif {
    const char *name;
    const char *make;  // shell commands making $f from the source $s
    // Whether the recipe gives the file an alpha channel; passed on to SamePicture.
    bool alpha;
};

TEST(TiffRead, FilesOfImageMagickAndTiffcpDecodeToTheirPixels)
{
    std::string source = TestFile("tif-source.ppm");
    ASSERT_TRUE(Command("convert -size 71x45 plasma:fractal -depth 8 '" + source + "'"));
    // Strips of a few rows, separate planes and the other byte order are made by tiffcp from an
    // uncompressed file that convert leaves next to the target. In the file of two pages the
    // second is the negative of the first, so reading the wrong page shows at once.
    const MagickTif cases[] = {
        {"rgb", "convert $s -compress None $f", false},
        {"rgb-lzw", "convert $s -compress LZW -define tiff:predictor=1 $f", false},
        {"rgb-lzw-predictor", "convert $s -compress LZW -define tiff:predictor=2 $f", false},
        {"rgb-packbits", "convert $s -compress RLE $f", false},
        {"rgba-lzw", "convert $s -alpha set -channel A -fx i/w +channel -compress LZW $f", true},
        {"grey", "convert $s -colorspace Gray -compress None $f", false},
        {"grey-lzw-predictor", "convert $s -colorspace Gray -compress LZW -define tiff:predictor=2 $f", false},
        {"grey-packbits", "convert $s -colorspace Gray -compress RLE $f", false},
        {"bilevel", "convert $s -monochrome -compress None $f", false},
        {"strips", "convert $s -compress None $f.t.tif && tiffcp -r 4 $f.t.tif $f", false},
        {"strips-lzw", "convert $s -compress None $f.t.tif && tiffcp -c lzw:2 -r 3 $f.t.tif $f", false},
        {"big-endian-packbits", "convert $s -compress None $f.t.tif && tiffcp -B -c packbits $f.t.tif $f", false},
        {"planes", "convert $s -compress None $f.t.tif && tiffcp -p separate -r 5 $f.t.tif $f", false},
        {"two-pages", "convert $s -compress LZW $f.a.tif && convert $s -negate $f.b.tif && tiffcp $f.a.tif $f.b.tif $f",
         false},
        {"bottom-up", "convert $s -compress None $f.t.tif && tiffcp -o 4 $f.t.tif $f.o.tif; "
                      "convert $s -orient BottomLeft -compress None $f", false},
    };
    for (const MagickTif &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = TestFile(std::string("magick-") + c.name + ".tif");
        // The shell variables are set in front of the recipe. Recipes use $s and $f without
        // quotes, so neither path may contain a space.
        ASSERT_TRUE(Command("s='" + source + "' f='" + path + "'; " + c.make)) << c.make;
        Picture ours;
        // Driver number 1 is TIFF, the same number that NewFileRecord gets in the tests below.
        ASSERT_EQ(DriverRead(path, 1, &ours), ERR_OK);
        EXPECT_TRUE(SamePicture(ours, MagickPicture(path), 0, c.alpha));
    }
}

TEST(TiffRead, CmykIsDeliveredInFiveBytes)
{
    std::string path = TestFile("cmyk.tif");
    // Four different ink values, so that each delivered byte shows which ink it came from.
    ASSERT_TRUE(Command("convert -size 6x2 xc:'cmyk(10,20,30,40)' -depth 8 -compress LZW '" + path + "'"));
    IMAGEWINSTRUCT *img = NewFileRecord(1);
    // The request is for 4 bytes, but a CMYK file raises it to 5.
    ASSERT_EQ(TifOpenRead(path.c_str(), img, 4, 1), ERR_OK);
    EXPECT_EQ(img->bytesPerPixel, 5u);
    EXPECT_TRUE(img->formatFlags & FMT_CMYK);
    ASSERT_EQ(TifStartRead(img), ERR_OK);
    BYTE *row;
    ASSERT_EQ(TifReadNextRow(img, &row), ERR_OK);
    // Yellow, magenta, cyan, black, alpha.
    EXPECT_EQ(row[0], 30);
    EXPECT_EQ(row[1], 20);
    EXPECT_EQ(row[2], 10);
    EXPECT_EQ(row[3], 40);
    FreeFileRecord(img);
}

TEST(TiffRead, OpenMapsTagsOntoTheRecord)
{
    std::string path = TestFile("tags-open.tif");
    // 118 pixels per centimetre are 118 * 2.54 = 299.7 per inch, which the record must hold as
    // 300.
    ASSERT_TRUE(Command("convert -size 8x3 xc:gray -depth 8 -colorspace Gray -units PixelsPerCentimeter -density 118 "
                        "-compress RLE '" + path + "'"));
    IMAGEWINSTRUCT *img = NewFileRecord(1);
    // With 0 requested, the file's single grey sample decides: one byte per pixel.
    ASSERT_EQ(TifOpenRead(path.c_str(), img, 0, 0), ERR_OK);
    EXPECT_EQ(img->resolutionX, 300u);
    EXPECT_EQ(img->bytesPerPixel, 1u);
    EXPECT_EQ(img->formatFlags, (DWORD)(FMT_GREY | FMT_COMPRESSED | FMT_NOREREAD | FMT_NOWRITEBACK | FMT_TOPDOWN));
    FreeFileRecord(img);

    ASSERT_TRUE(Command("convert -size 4x4 xc:white -depth 8 -colorspace Gray -compress None '" + path + "'"));
    // Tag 262 is the photometric interpretation. Only the tag changes: the stored bytes stay 255,
    // which now means black, so the driver must deliver 0.
    ASSERT_TRUE(Command("tiffset -s 262 0 '" + path + "'"));  // white is zero
    Picture inverted;
    ASSERT_EQ(DriverRead(path, 1, &inverted), ERR_OK);
    EXPECT_EQ(inverted.At(0, 0)[0], 0);
}

struct TifWrite {
    DWORD bits, flags;
    // The lines are separated by '|', and each must occur somewhere in the dump.
    const char *tags;  // lines tiffdump must show
};

TEST(TiffWrite, WhatEachDepthWritesReadsBack)
{
    // Compressed grey is written as PackBits, 32773, with one row to a strip, and compressed
    // colour as LZW, 5. At a depth of 16 the file still gets three samples of 8 bits, so that case
    // too must read back exactly.
    const TifWrite cases[] = {
        {8, 0, "Compression (259) SHORT (3) 1<1>|Photometric (262) SHORT (3) 1<1>|SamplesPerPixel (277) SHORT (3) 1<1>"},
        {8, FMT_COMPRESSED, "Compression (259) SHORT (3) 1<32773>|RowsPerStrip (278) LONG (4) 1<1>"},
        {16, 0, "BitsPerSample (258) SHORT (3) 3<8 8 8>|Photometric (262) SHORT (3) 1<2>|PlanarConfig (284) SHORT (3) 1<1>"},
        {24, FMT_COMPRESSED, "Compression (259) SHORT (3) 1<5>|SamplesPerPixel (277) SHORT (3) 1<3>"},
        {32, 0, "SamplesPerPixel (277) SHORT (3) 1<4>|ResolutionUnit (296) SHORT (3) 1<2>"},
        {32, FMT_COMPRESSED, "Compression (259) SHORT (3) 1<5>|XResolution (282) RATIONAL (5) 1<300>"},
    };
    Picture colour = Pattern(97, 61, true);
    for (const TifWrite &c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, flags " + std::to_string(c.flags));
        Picture p = c.bits == 8 ? Greyed(colour) : colour;
        std::string path = TestFile("written.tif");
        ASSERT_EQ(DriverWrite(path, 1, p, c.bits, c.flags), ERR_OK);
        std::string dump = Shell("tiffdump '" + path + "'");
        for (std::string tags = c.tags; !tags.empty();) {
            // Takes the text up to the next bar and then drops it together with the bar. When no
            // bar is left, the whole rest is the line and tags becomes empty, which ends the loop.
            std::string line = tags.substr(0, tags.find('|'));
            tags = tags.find('|') == std::string::npos ? "" : tags.substr(tags.find('|') + 1);
            EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
        }
        // Neither tag may be written, so a reader falls back on TIFF's defaults: first row on top
        // and no predictor.
        EXPECT_EQ(dump.find("Orientation"), std::string::npos);
        EXPECT_EQ(dump.find("Predictor"), std::string::npos);
        int status = 0;
        // tiffcp has to read the whole file to copy it, so its exit status checks the strips
        // independently of ImageMagick.
        Shell("tiffcp '" + path + "' '" + TestFile("copied.tif") + "' 2>&1", &status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(SamePicture(MagickPicture(path), p, 0, c.bits == 32));
        Picture ours;
        ASSERT_EQ(DriverRead(path, 1, &ours), ERR_OK);
        EXPECT_TRUE(SamePicture(ours, p, 0, c.bits == 32));
    }
}

TEST(TiffWrite, StripsOfAWideImage)
{
    Picture p = Pattern(640, 480);
    std::string path = TestFile("strips.tif");
    ASSERT_EQ(DriverWrite(path, 1, p, 24, 0), ERR_OK);
    std::string dump = Shell("tiffdump '" + path + "'");
    // A row has 640 * 3 = 1,920 bytes and a strip of 25 rows 48,000. The 480 rows fill 19 such
    // strips and leave 5 rows, hence 20 byte counts.
    EXPECT_NE(dump.find("RowsPerStrip (278) LONG (4) 1<25>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("StripByteCounts (279) LONG (4) 20<"), std::string::npos) << dump;
    EXPECT_NE(dump.find(" 9600>"), std::string::npos) << dump;  // the last strip: 5 rows of 1,920 bytes
    EXPECT_TRUE(SamePicture(MagickPicture(path), p, 0, false));
}

TEST(TiffWrite, CmykWithAlphaKeepsItsSamples)
{
    std::string path = TestFile("cmyk-written.tif");
    IMAGEWINSTRUCT *img = NewFileRecord(1);
    // For writing, the record describes the image and must be filled in before TifCreate: 40 bits
    // are the four inks and alpha at 8 bits each.
    img->width = 3;
    img->height = 2;
    img->fileBitsPerPixel = 40;
    img->formatFlags = FMT_CMYK;
    ASSERT_EQ(TifCreate(path.c_str(), img, 5, 0), ERR_OK);
    BYTE *row;
    // Hands out the buffer for the first row. Each TifPutWriteRow takes the filled row and sets
    // the pointer for the next, so row has to be read again after each call.
    ASSERT_EQ(TifGetWriteRow(img, &row), ERR_OK);
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 3; x++) {
            // Rows are handed over as yellow, magenta, cyan, black, alpha; the file must hold
            // cyan, magenta, yellow, black, alpha.
            const BYTE ymcka[5] = {30, 20, 10, 40, 255};
            memcpy(row + x * 5, ymcka, 5);
        }
        ASSERT_EQ(TifPutWriteRow(img, &row), ERR_OK);
    }
    // The tags and samples are looked up only after the write is finished and the record freed.
    ASSERT_EQ(TifFinishWrite(img), ERR_OK);
    FreeFileRecord(img);
    std::string dump = Shell("tiffdump '" + path + "'");
    EXPECT_NE(dump.find("SamplesPerPixel (277) SHORT (3) 1<5>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Photometric (262) SHORT (3) 1<5>"), std::string::npos) << dump;
    std::vector<BYTE> f = FileBytes(path);
    const BYTE cmyka[5] = {10, 20, 30, 40, 255};
    // The samples can be searched for directly because the file is written without compression.
    EXPECT_NE(std::search(f.begin(), f.end(), cmyka, cmyka + 5), f.end());
}

TEST(TiffRead, SpansAndWriteBack)
{
    std::string path = TestFile("tif-spans.tif");
    Picture p = Pattern(30, 12);
    ASSERT_TRUE(WritePpm(TestFile("tif-spans.ppm"), p));
    // Separate planes with strips of 5 rows: the 12 rows take strips of 5, 5 and 2 in each of
    // three planes, so the bytes of one pixel come from three places in the file.
    ASSERT_TRUE(Command("convert '" + TestFile("tif-spans.ppm") + "' -compress None '" + path + ".t.tif' && "
                        "tiffcp -p separate -r 5 '" + path + ".t.tif' '" + path + "'"));
    IMAGEWINSTRUCT *img = NewFileRecord(1);
    strcpy(img->sourcePath, path.c_str());
    ASSERT_EQ(TifOpenRead(path.c_str(), img, 4, 1), ERR_OK);
    BYTE span[4 * 30];
    ASSERT_EQ(TifReadRowSpan(img, span, 4, 9, 0), ERR_OK);  // image row 0 is the bottom
    for (int x = 4; x <= 9; x++)
        EXPECT_EQ(span[(x - 4) * 4 + 2], p.At(x, 11)[0]);
    BYTE paint[4 * 3] = {1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255};
    // Image row 11 is the top of 12 rows, visual row 0, and the span covers columns 0 to 2.
    ASSERT_EQ(TifWriteRowSpan(img, paint, 0, 2, 11), ERR_OK);
    // Closed before ImageMagick opens the file, so that what was painted is in it.
    ASSERT_EQ(TifClose(img), ERR_OK);
    FreeFileRecord(img);
    Picture back = MagickPicture(path);
    ASSERT_EQ(back.width, 30u);
    // The paint is blue 1, green 2, red 3, and a Picture has red first. Column 3, just beyond the
    // span, must keep its old value.
    EXPECT_EQ(back.At(2, 0)[0], 3);
    EXPECT_EQ(back.At(2, 0)[2], 1);
    EXPECT_EQ(back.At(3, 0)[0], p.At(3, 0)[0]);
}

// The entry of a tag in the first directory of an "II" file, patched.
void PatchTag(const std::string &path, WORD tag, DWORD count, DWORD value)
{
    // Works on the whole file in memory and writes it back. If the directory lacks the tag, the
    // file stays as it was.
    std::vector<BYTE> f = FileBytes(path);
    DWORD dir = f[4] | (f[5] << 8) | (f[6] << 16) | ((DWORD)f[7] << 24);
    DWORD entries = f[dir] | (f[dir + 1] << 8);
    for (DWORD i = 0; i < entries; i++) {
        // An entry has 12 bytes: tag at 0, type at 2, count at 4, and the value or its offset at
        // 8.
        size_t at = dir + 2 + i * 12;
        if ((f[at] | (f[at + 1] << 8)) == tag) {
            Put32(f, at + 4, count);
            // A single SHORT lies in the first two bytes of the value field. This is the one case
            // in which a value of 0 is really stored.
            if (f[at + 2] == TIFFTYPE_SHORT && count == 1) {
                Put16(f, at + 8, value);
            } else if (count * (f[at + 2] == TIFFTYPE_SHORT ? 2 : 4) <= 4 || value) {
                // Here a value of 0 means to keep the field. Patching the strip offsets to a count
                // of 2 with value 0 therefore changes the count alone, and the offset to the list
                // stays valid.
                Put32(f, at + 8, value ? value : f[at + 8] | (f[at + 9] << 8) | (f[at + 10] << 16) | (f[at + 11] << 24));
            }
        }
    }
    PutFile(path, f);
}

// Called on files written as one strip, where the first offset is the start of all pixel data.
DWORD FirstStrip(const std::string &path)
{
    HANDLE file = OpenForReading(path);
    DWORD offset = 0;
    GetTiffTag(file, 0, TIFFTAG_STRIPOFFSETS, &offset, 4);
    FileClose(file);
    return offset;
}

struct TifDamage {
    const char *name;
    // Writes the damaged file to the given path and returns false if a tool or the writing fails.
    std::function<bool(const std::string &)> make;
    // The result expected of the open, and the result of reading the rows, which counts only when
    // the open succeeds.
    int open, read;
    // Text the open must print to stderr; with a null pointer the output is not checked.
    const char *message;
};

TEST(TiffRead, DamagedFilesAreRefused)
{
    // The 16 rows of the good file lie in strips of 4, so four offsets and four byte counts are
    // needed, and counts patched to 2 or 3 are too few. The LZW file has a single strip, and the
    // third file comes from the driver itself.
    std::string good = TestFile("tif-good.tif"), lzw = TestFile("tif-lzw.tif"), ours = TestFile("tif-ours.tif");
    ASSERT_TRUE(Command("convert -size 20x16 plasma:fractal -depth 8 -compress None '" + good + ".t.tif' && "
                        "tiffcp -r 4 '" + good + ".t.tif' '" + good + "'"));
    ASSERT_TRUE(Command("tiffcp -c lzw -r 16 '" + good + "' '" + lzw + "'"));
    ASSERT_EQ(DriverWrite(ours, 1, Pattern(20, 16), 24, 0), ERR_OK);
    auto copy = [](const std::string &from, const std::string &to) { return PutFile(to, FileBytes(from)); };
    // PatchTag returns nothing, so the comma supplies the true that the lambda must return. The &&
    // makes sure that the patch runs only on a file that was really made.
    const TifDamage cases[] = {
        {"not a TIFF", [](const std::string &f) { return PutFile(f, {'P', 'K', 3, 4, 0, 0, 0, 0, 0}); }, ERR_REPORTED,
         0, "This Is Not a TIF Type Image"},
        {"RowsPerStrip 0", [&](const std::string &f) { return copy(good, f) && (PatchTag(f, 278, 1, 0), true); },
         ERR_UNSUPPORTED, 0, nullptr},
        {"zero width", [&](const std::string &f) { return copy(good, f) && (PatchTag(f, 256, 1, 0), true); },
         ERR_UNSUPPORTED, 0, nullptr},
        {"too few strip offsets", [&](const std::string &f) { return copy(good, f) && (PatchTag(f, 273, 2, 0), true); },
         ERR_UNSUPPORTED, 0, nullptr},
        {"too few byte counts", [&](const std::string &f) { return copy(good, f) && (PatchTag(f, 279, 3, 0), true); },
         ERR_UNSUPPORTED, 0, nullptr},
        {"pages marked as pages",
         [](const std::string &f) { return Command("convert -size 4x4 xc:red xc:blue -depth 8 '" + f + "'"); },
         ERR_UNSUPPORTED, 0, nullptr},
        {"16 bits per sample",
         [](const std::string &f) { return Command("convert -size 4x4 gradient: -depth 16 '" + f + "'"); },
         ERR_UNSUPPORTED, 0, nullptr},
        {"Group 4",
         [](const std::string &f) {
             return Command("convert -size 16x16 xc:white -monochrome -compress Group4 '" + f + "'");
         },
         ERR_REPORTED, 0, "Fax Group 4"},
        {"JPEG",
         [](const std::string &f) { return Command("convert -size 16x16 xc:white -compress JPEG '" + f + "'"); },
         ERR_REPORTED, 0, "Unknown"},
        // Depths the driver does not take, in compressions it cannot read:
        // the compression is named first.
        {"ThunderScan 4-bit",
         [](const std::string &f) {
             // Only the compression tag is patched and the data stay uncompressed, so the refusal
             // must come from the tags.
             return Command("convert -size 16x4 gradient: -colorspace Gray -depth 4 -compress None '" + f + "'") &&
                    (PatchTag(f, 259, 1, 32809), true);
         },
         ERR_REPORTED, 0, "This Type of Compression is Not Supported 'Unknown'"},
        {"Huffman 16-bit",
         [](const std::string &f) {
             return Command("convert -size 4x4 gradient: -depth 16 -compress None '" + f + "'") &&
                    (PatchTag(f, 259, 1, 2), true);
         },
         ERR_REPORTED, 0, "'Huffman'"},
        {"strips cut short",
         [&](const std::string &f) {
             std::vector<BYTE> bytes = FileBytes(ours);
             // The pixels take 20 * 16 * 3 = 960 bytes. The open still succeeds, and the loss
             // shows as ERR_EOF while rows are read.
             bytes.resize(bytes.size() - 100);
             return PutFile(f, bytes);
         },
         ERR_OK, ERR_EOF, nullptr},
        {"LZW code past the table",
         [&](const std::string &f) {
             // The codes replace the start of the strip in place, so the file's length, offsets
             // and byte counts stay as they were and just the LZW data are bad.
             std::vector<BYTE> bytes = FileBytes(lzw);
             DWORD at = FirstStrip(lzw);
             const BYTE codes[] = {0x80, 0x20, 0x7F, 0xFF, 0xFF};  // Clear, 'A', then 511
             memcpy(&bytes[at], codes, sizeof codes);
             return PutFile(f, bytes);
         },
         ERR_OK, ERR_EOF, nullptr},
    };
    for (const TifDamage &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = TestFile("tif-damaged.tif");
        ASSERT_TRUE(c.make(path));
        IMAGEWINSTRUCT *img = NewFileRecord(1);
        testing::internal::CaptureStderr();
        int open = TifOpenRead(path.c_str(), img, 4, 1);
        std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(open, c.open);
        // Unlike the TGA test, this looks only for a message that should be there.
        if (c.message) {
            EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
        }
        if (open == ERR_OK) {
            int result = TifStartRead(img);
            BYTE *row;
            for (DWORD y = 0; y < img->height && result == ERR_OK; y++)
                result = TifReadNextRow(img, &row);
            EXPECT_EQ(result, c.read);
        } else {
            EXPECT_EQ(img->driverState, nullptr);
            EXPECT_EQ(img->sourceHandle, INVALID_HANDLE_VALUE);
        }
        FreeFileRecord(img);
    }
}

// Programs that write one code past a strip's last row: the rows are
// whole and the extra output is dropped. A strip that comes out short
// still fails. In one grey the strings grow by a byte a code, so the code
// that covers bytes 171 to 189 runs past the strip's 189 bytes.
TEST(TiffRead, LzwStripWithOutputPastItsRows)
{
    std::string plain = TestFile("past-plain.tif"), lzw = TestFile("past-lzw.tif");
    // TrueColor keeps three samples a pixel although the picture is a single grey, and -r 7 puts
    // all rows into one strip.
    ASSERT_TRUE(Command("convert -size 9x7 xc:'rgb(50,50,50)' -type TrueColor -depth 8 -compress None '" + plain + ".t.tif' && "
                        "tiffcp -r 7 '" + plain + ".t.tif' '" + plain + "' && tiffcp -c lzw -r 7 '" + plain + "' '" +
                        lzw + "'"));
    std::vector<BYTE> rows = FileBytes(plain);
    DWORD first = FirstStrip(plain), size = 9 * 7 * 3;
    ASSERT_GE(rows.size(), first + size);
    // From here on, rows holds just the 189 pixel bytes of the uncompressed strip, the source for
    // the strips encoded below.
    rows = std::vector<BYTE>(rows.begin() + first, rows.begin() + first + size);
    Picture expected;
    ASSERT_EQ(DriverRead(plain, 1, &expected), ERR_OK);
    struct Case {
        int extra, result;
    };
    // Strings of 1 to 19 bytes add up to 190, so one extra byte makes the 19th code end exactly
    // one byte past the strip. Three extra bytes need a further code behind it, and -5 leaves 184
    // bytes, too few for the last row.
    for (Case c : {Case{3, ERR_OK}, Case{1, ERR_OK}, Case{-5, ERR_EOF}}) {
        SCOPED_TRACE(c.extra);
        std::vector<BYTE> data = rows;
        if (c.extra > 0)
            data.insert(data.end(), rows.begin(), rows.begin() + c.extra);
        else
            data.resize(data.size() + c.extra);
        std::vector<BYTE> packed(data.size() * 2 + 16);
        LONG n = LzwEncode(data.data(), (DWORD)data.size(), packed.data(), (DWORD)packed.size());
        ASSERT_GT(n, 0);
        std::vector<BYTE> f = FileBytes(lzw);
        // The new strip is appended at the old end of the file, so no offset already in the file
        // moves. The two strip tags are then pointed at it.
        DWORD at = (DWORD)f.size();
        f.insert(f.end(), packed.begin(), packed.begin() + n);
        std::string path = TestFile("past.tif");
        ASSERT_TRUE(PutFile(path, f));
        PatchTag(path, TIFFTAG_STRIPOFFSETS, 1, at);
        PatchTag(path, TIFFTAG_STRIPBYTECOUNTS, 1, (DWORD)n);
        Picture ours;
        ASSERT_EQ(DriverRead(path, 1, &ours), c.result);
        if (c.result == ERR_OK) {
            EXPECT_TRUE(SamePicture(ours, expected));
            // ImageMagick has to accept the same file, which shows that the extra output is
            // harmless to other readers too.
            EXPECT_TRUE(SamePicture(MagickPicture(path), expected));
        }
    }
}

// Files below 8 bits a pixel are described, so that the routing sends
// them to the image-format library; 8-bit files without a colour map stay
// on the driver.
TEST(TiffInfo, LowDepthsAreDescribedAndGoToTheLibrary)
{
    struct Case {
        const char *name, *make;
        DWORD bits;
        // The answer expected of UseImageLibrary: 1 for the image-format library, 0 for the
        // driver.
        int library;
    };
    // The last three cases mark the border: 8 bits with a colour map go to the library, while 8
    // bits of plain grey and 24 bits stay on the driver.
    const Case cases[] = {
        {"grey-2", "convert -size 8x6 gradient: -colorspace Gray -depth 2 -compress None", 2, 1},
        {"grey-4", "convert -size 8x6 gradient: -colorspace Gray -depth 4 -compress LZW", 4, 1},
        {"palette-4", "convert -size 8x6 plasma:fractal -colors 12 -type Palette -depth 4 -compress None", 4, 1},
        {"palette-8", "convert -size 8x6 plasma:fractal -colors 40 -type Palette -compress None", 8, 1},
        {"grey-8", "convert -size 8x6 gradient: -colorspace Gray -depth 8 -compress None", 8, 0},
        {"rgb", "convert -size 8x6 plasma:fractal -depth 8 -compress None", 24, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = TestFile(std::string("route-") + c.name + ".tif");
        ASSERT_TRUE(Command(std::string(c.make) + " '" + path + "'"));
        IMAGEINFOSTRUCT info = {};
        ASSERT_EQ(GetTifFileInfo(path.c_str(), &info), 0);
        EXPECT_EQ(info.bitsPerPixel, c.bits);
        EXPECT_EQ(info.width, 8u);
        EXPECT_EQ(UseImageLibrary(path.c_str(), 1, 0), c.library);
    }
    // A file that is not a TIFF keeps the row's answer: the driver.
    std::string other = TestFile("route-not-tiff.tif");
    // Four bytes without a TIFF signature, under a .tif name.
    ASSERT_TRUE(PutFile(other, {'P', 'K', 3, 4}));
    EXPECT_EQ(UseImageLibrary(other.c_str(), 1, 0), 0);
    EXPECT_EQ(UseImageLibrary(other.c_str(), 5, 0), 1);  // GIF: the library's own type
}

TEST(TiffInfo, FileInformation)
{
    std::string path = TestFile("tif-info.tif");
    ASSERT_TRUE(Command("convert -size 16x9 xc:white -monochrome -compress Group4 '" + path + "'"));
    IMAGEINFOSTRUCT info = {};
    // Fax files are refused by the open but described as compressed.
    EXPECT_EQ(GetTifFileInfo(path.c_str(), &info), 0);
    EXPECT_EQ(info.width, 16u);
    EXPECT_EQ(info.bitsPerPixel, 1u);
    EXPECT_TRUE(info.formatFlags & FMT_COMPRESSED);
    EXPECT_TRUE(info.formatFlags & FMT_MONOCHROME);
}

}  // namespace

namespace {

TEST(TiffRead, RawRowsAndSkippedRows)
{
    Picture p = Pattern(12, 9);
    std::string path = TestFile("raw.tif");
    ASSERT_EQ(DriverWrite(path, 1, p, 24, 0), ERR_OK);
    IMAGEWINSTRUCT *img = NewFileRecord(1);
    ASSERT_EQ(TifOpenRead(path.c_str(), img, 4, 1), ERR_OK);
    // Raw rows are read right after a rewind, without TifStartRead.
    ASSERT_EQ(TifRewind(img), ERR_OK);
    BYTE *row;
    ASSERT_EQ(TifReadRawRow(img, nullptr), ERR_OK);
    ASSERT_EQ(TifReadRawRow(img, &row), ERR_OK);  // top-down: file row 1 is visual row 1
    EXPECT_EQ(row[2], p.At(0, 1)[0]);
    // Sequential reading with a skip once the buffer is used up.
    ASSERT_EQ(TifStartRead(img), ERR_OK);
    for (int y = 0; y < 9; y++) {
        BYTE *got = nullptr;
        // Row 4 is passed over with a null pointer. got then stays null and nothing is compared,
        // but rows 5 to 8 must still arrive in their places.
        ASSERT_EQ(TifReadNextRow(img, y == 4 ? nullptr : &got), ERR_OK);
        if (got) {
            // Byte 1 of a 4-byte pixel is green, here in column 5.
            EXPECT_EQ(got[4 * 5 + 1], p.At(5, y)[1]) << y;
        }
    }
    // After all nine rows a further read reports the end and not an old row.
    EXPECT_EQ(TifReadNextRow(img, &row), ERR_EOF);
    FreeFileRecord(img);
}

}  // namespace

namespace {

// Each thread has its own codec state: two threads reading and writing
// TIFF files at once get their own pixels.
TEST(TiffThreads, TwoThreadsReadAndWriteAtOnce)
{
    // The pictures differ in size and depth, and the compressed writer uses LZW for one and
    // PackBits for the other, so state shared between the threads would show as wrong pixels or an
    // error.
    Picture pictures[2] = {Pattern(90, 70), Greyed(Pattern(70, 90))};
    std::string sources[2] = {TestFile("thread-a.tif"), TestFile("thread-b.tif")};
    ASSERT_EQ(DriverWrite(sources[0], 1, pictures[0], 24, FMT_COMPRESSED), ERR_OK);
    ASSERT_EQ(DriverWrite(sources[1], 1, pictures[1], 8, FMT_COMPRESSED), ERR_OK);
    // A flag turns true only after all five rounds of its thread; any early return leaves it
    // false. Each thread writes just its own element.
    bool same[2] = {false, false};
    auto work = [&](int i) {
        for (int round = 0; round < 5; round++) {
            // The thread's number is part of the name, so the two never write to the same file.
            std::string copy = TestFile("thread-copy-" + std::to_string(i) + ".tif");
            Picture read;
            if (DriverRead(sources[i], 1, &read) != ERR_OK ||
                DriverWrite(copy, 1, read, i ? 8 : 24, FMT_COMPRESSED) != ERR_OK)
                return;
            Picture again;
            // Compared with the picture in memory and not with the one just read, so an error in
            // the first reading cannot cancel out.
            if (DriverRead(copy, 1, &again) != ERR_OK || !SamePicture(again, pictures[i], 0, false))
                return;
        }
        same[i] = true;
    };
    std::thread a(work, 0), b(work, 1);
    // Both threads must have ended before the flags are read.
    a.join();
    b.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

}  // namespace
