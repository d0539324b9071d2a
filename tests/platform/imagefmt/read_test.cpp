// Reading files made by independent writers (ImageMagick, cjpeg, tiffcp)
// through the library gives the pixels that independent readers
// (ImageMagick, djpeg) see in them.
#include "imagefmt_util.h"

using namespace imgtest;

namespace {

// Writes the pictures once per process, since every fixture asks for them and the scratch folder
// lasts until exit. Tests that run alone get them in the same way.
void MakeSources()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    WritePicture("rgb.ppm", Picture(kRgb), false);
    WritePicture("rgb2.ppm", Picture(kRgb, 37, 23, 1), false);
    WritePicture("p256.ppm", Picture(kPal256), false);
    WritePicture("p16.ppm", Picture(kPal16), false);
    WritePicture("p16b.ppm", Picture(kPal16, 37, 23, 1), false);
    WritePicture("p16c.ppm", Picture(kPal16, 37, 23, 2), false);
    WritePicture("bw.ppm", Picture(kBilevel), false);
    WritePicture("grey.ppm", Picture(kGrey), false);
    // PAM is used for the two pictures whose alpha matters, as PPM has no place for it.
    WritePicture("alpha.pam", Picture(kAlpha), true);
    WritePicture("balpha.pam", Picture(kBinaryAlpha), true);
}

// One file to make and what reading it must show. The name is also the file the command has to
// write.
struct Fixture {
    const char *file;
    const char *make;   // command run in the scratch folder
    // The depth after the library's conversion, which can differ from the file's: 15 and 16 bits
    // arrive as 24, and 2 bits as 4.
    int bits;           // what the header callback must show
    // Whether biCompression in the header is other than 0, even though the rows always arrive
    // unpacked.
    bool compressed;
    int tolerance;      // largest channel difference allowed
    bool jpeg;          // compare with djpeg rather than ImageMagick
};

// Lossless files must match exactly. The 555 and 565 files get 4, because widening 5 bits to 8 has
// several answers: 10 becomes 80 by shifting and 82 by repeating the top bits. JPEG decoders may
// round differently, so those get 2 or 3. Commands that need tiffcp first make their own input, so
// each entry works without the others.
const Fixture kFixtures[] = {
    {"b1.bmp", "convert bw.ppm -type bilevel -compress none BMP3:b1.bmp", 1, false, 0, false},
    {"b4.bmp", "convert p16.ppm -type palette -compress none BMP3:b4.bmp", 4, false, 0, false},
    {"b8.bmp", "convert p256.ppm -type palette -compress none BMP3:b8.bmp", 8, false, 0, false},
    {"b8rle.bmp", "convert p256.ppm -type palette -compress RLE BMP3:b8rle.bmp", 8, true, 0, false},
    {"b16.bmp", "convert rgb.ppm -define bmp:subtype=RGB565 BMP:b16.bmp", 24, false, 4, false},
    {"b15.bmp", "convert rgb.ppm -define bmp:subtype=RGB555 BMP:b15.bmp", 24, false, 4, false},
    {"b24.bmp", "convert rgb.ppm -compress none BMP3:b24.bmp", 24, false, 0, false},
    {"b24v4.bmp", "convert rgb.ppm -compress none -define bmp:format=bmp4 BMP:b24v4.bmp", 24, false, 0, false},
    {"bcore.bmp", "convert rgb.ppm BMP2:bcore.bmp", 24, false, 0, false},
    {"bcore8.bmp", "convert p256.ppm -type palette BMP2:bcore8.bmp", 8, false, 0, false},
    {"b32a.bmp", "convert alpha.pam BMP:b32a.bmp", 32, false, 0, false},
    {"g8.gif", "convert p256.ppm g8.gif", 8, true, 0, false},
    {"g4.gif", "convert p16.ppm g4.gif", 4, true, 0, false},
    {"g1.gif", "convert bw.ppm g1.gif", 1, true, 0, false},
    {"gi.gif", "convert p256.ppm -interlace GIF gi.gif", 8, true, 0, false},
    {"gt.gif", "convert balpha.pam gt.gif", 4, true, 0, false},
    {"j.jpg", "cjpeg -quality 90 -outfile j.jpg rgb.ppm", 24, true, 2, true},
    {"jp.jpg", "cjpeg -progressive -outfile jp.jpg rgb.ppm", 24, true, 2, true},
    {"jg.jpg", "cjpeg -grayscale -outfile jg.jpg rgb.ppm", 8, true, 2, true},
    {"jim.jpg", "convert rgb.ppm -quality 85 jim.jpg", 24, true, 2, true},
    {"jcmyk.jpg", "convert rgb.ppm -colorspace CMYK -quality 95 jcmyk.jpg", 24, true, 3, false},
    {"p8.pcx", "convert p256.ppm -type palette p8.pcx", 8, true, 0, false},
    {"p24.pcx", "convert rgb.ppm p24.pcx", 24, true, 0, false},
    {"t1.tif", "convert bw.ppm -type bilevel -depth 1 t1.tif", 1, false, 0, false},
    {"t2.tif", "convert grey.ppm -colorspace gray -depth 2 t2.tif", 4, false, 0, false},
    {"t4.tif", "convert p16.ppm -type palette -depth 4 t4.tif", 4, false, 0, false},
    {"t8.tif", "convert p256.ppm -type palette -depth 8 t8.tif", 8, false, 0, false},
    {"t8g.tif", "convert grey.ppm -colorspace gray -depth 8 t8g.tif", 8, false, 0, false},
    {"t24.tif", "convert rgb.ppm -depth 8 t24.tif", 24, false, 0, false},
    {"t24mm.tif", "convert rgb.ppm -depth 8 -endian MSB t24mm.tif", 24, false, 0, false},
    {"t24l.tif", "convert rgb.ppm -depth 8 -compress LZW t24l.tif", 24, true, 0, false},
    {"t8l.tif", "convert p256.ppm -type palette -depth 8 t8.tif && tiffcp -c lzw t8.tif t8l.tif", 8, true, 0, false},
    {"t4l.tif", "convert p16.ppm -type palette -depth 4 t4.tif && tiffcp -c lzw t4.tif t4l.tif", 4, true, 0, false},
    {"t1p.tif", "convert bw.ppm -type bilevel -depth 1 t1.tif && tiffcp -c packbits t1.tif t1p.tif", 1, true, 0, false},
    {"t24t.tif", "convert rgb.ppm -depth 8 t24.tif && tiffcp -t -w 16 -l 16 t24.tif t24t.tif", 24, false, 0, false},
};

// GoogleTest finds this by argument lookup and prints the file name for a failing parameter;
// without it the struct would appear as raw bytes.
void PrintTo(const Fixture &f, std::ostream *os) { *os << f.file; }

class ReadFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(ReadFixture, SamePixelsAsAnIndependentReader)
{
    MakeSources();
    const Fixture &f = GetParam();
    ASSERT_EQ(Shell(f.make), 0) << f.make;
    std::string path = Scratch(f.file);
    LibRead r = ReadThroughLibrary(ReadBytes(path));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.headerCalls, 1);
    // The receiver needs size and table before it can use a row, so no row may come earlier.
    EXPECT_EQ(r.rowsBeforeHeader, 0);
    EXPECT_EQ((int)r.header.biBitCount, f.bits);
    EXPECT_EQ(r.header.biCompression != 0, f.compressed);
    // Every row was delivered; a picture cut short would otherwise be filled with zeros by
    // image().
    EXPECT_EQ((int)r.rows.size(), r.header.biHeight);
    Rgba want = f.jpeg ? DjpegRead(path) : ImRead(path);
    // An empty picture means the independent reader failed, which says nothing about the library,
    // so the comparison ends here.
    ASSERT_FALSE(want.px.empty());
    int diff = MaxDiff(r.image(), want);
    // A size mismatch gives -1, which the upper limit alone would accept.
    EXPECT_GE(diff, 0) << "size differs";
    EXPECT_LE(diff, f.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadFixture, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture> &i) {
                             // Test names may hold only letters, digits and underscores, so b1.bmp
                             // becomes b1_bmp. The results must stay unique across the table.
                             std::string n = i.param.file;
                             for (char &c : n)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return n;
                         });

// Files no common writer makes, built here and checked against
// ImageMagick's reading of the same bytes: top-down BMP, RLE4 BMP, 1-bit
// and 4-plane PCX.
std::vector<BYTE> TopDown(const std::vector<BYTE> &bmp)
{
    // Rows are written into the copy and read from the untouched original, so no row is
    // overwritten before it has been moved.
    std::vector<BYTE> out = bmp;
    // Fields of the BMP headers: width at byte 18, height at 22, bit count at 28 and the start of
    // the pixels at 10.
    LONG w = (LONG)Le32(&bmp[18]), h = (LONG)Le32(&bmp[22]);
    int bits = Le16(&bmp[28]);
    size_t off = Le32(&bmp[10]), stride = ((size_t)w * bits + 31) / 32 * 4;
    // Mirrors the order of the rows: with 23 rows, row 0 receives stored row 22. Whole strides are
    // moved, padding included.
    for (LONG y = 0; y < h; y++)
        memcpy(&out[off + stride * y], &bmp[off + stride * (h - 1 - y)], stride);
    // A negative height marks a BMP whose rows are stored top first.
    LONG nh = -h;
    memcpy(&out[22], &nh, 4);
    return out;
}

TEST(ReadMade, TopDownBmpReadsLikeBottomUp)
{
    MakeSources();
    ASSERT_EQ(Shell("convert rgb.ppm -compress none BMP3:td.bmp"), 0);
    std::vector<BYTE> up = ReadBytes(Scratch("td.bmp"));
    LibRead a = ReadThroughLibrary(up), b = ReadThroughLibrary(TopDown(up));
    ASSERT_EQ(a.result, 0);
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.header.biHeight, 23); // the callback sees rows top first either way
    EXPECT_EQ(MaxDiff(a.image(), b.image()), 0);
    WriteBytes(Scratch("td-down.bmp"), TopDown(up));
    // ImageMagick reads the rearranged file too, so the agreement above cannot rest on a file that
    // TopDown built wrongly.
    EXPECT_EQ(MaxDiff(b.image(), ImRead(Scratch("td-down.bmp"))), 0);
}

// A 4-bit RLE BMP of a 16-colour picture: runs, literals, deltas.
std::vector<BYTE> Rle4Bmp(const Rgba &pic, const std::vector<int> &index, const std::vector<RGBQUAD> &table)
{
    std::vector<BYTE> pix;
    // Rows go out bottom first, the usual order of a BMP and the one the positive height below
    // announces.
    for (int y = pic.h - 1; y >= 0; y--) {
        int x = 0;
        while (x < pic.w) {
            // Counts equal pixels from x on, up to 200, which keeps the count inside one byte. In
            // the 16-colour picture equal pixels come in pairs, so a row of 37 becomes six
            // literals of 6 and a last run of 1.
            int v = index[(size_t)y * pic.w + x], run = 1;
            while (x + run < pic.w && run < 200 && index[(size_t)y * pic.w + x + run] == v)
                run++;
            if (run >= 3) {
                pix.push_back((BYTE)run);
                // A run paints its two halves in turn, so both hold the same index: v = 5 gives
                // 0x55.
                pix.push_back((BYTE)(v << 4 | v));
                x += run;
            } else {
                int lit = pic.w - x < 6 ? pic.w - x : 6;
                // After a zero byte the values 0, 1 and 2 mean end of line, end of picture and a
                // move, so a literal needs at least 3 pixels. One or two pixels are written as a
                // short run instead, whose alternating halves paint a and then b.
                if (lit < 3) {
                    pix.push_back((BYTE)lit);
                    int a = index[(size_t)y * pic.w + x], b = lit > 1 ? index[(size_t)y * pic.w + x + 1] : 0;
                    pix.push_back((BYTE)(a << 4 | b));
                } else {
                    pix.push_back(0);
                    pix.push_back((BYTE)lit);
                    // Two pixels share a byte, left one high. With an odd number the last low half
                    // is filled with 0.
                    for (int k = 0; k < lit; k += 2) {
                        int a = index[(size_t)y * pic.w + x + k], b = k + 1 < lit ? index[(size_t)y * pic.w + x + k + 1] : 0;
                        pix.push_back((BYTE)(a << 4 | b));
                    }
                    // Literal data has to end on an even number of bytes. Six pixels take 3 bytes
                    // and get one more; four take 2 and need none.
                    if (((lit + 1) / 2) & 1)
                        pix.push_back(0);
                }
                x += lit;
            }
        }
        // The pair 0, 0 ends each row, and 0, 1 after the loop ends the picture.
        pix.push_back(0);
        pix.push_back(0);
    }
    pix.push_back(0);
    pix.push_back(1);
    std::vector<BYTE> f;
    // File header, information header and table come before the pixels. With 16 colours that is 14
    // + 40 + 64 = 118.
    size_t off = 14 + 40 + 4 * table.size();
    f.push_back('B');
    f.push_back('M');
    PutLe32(f, (unsigned long)(off + pix.size()));
    PutLe32(f, 0);
    PutLe32(f, (unsigned long)off);
    PutLe32(f, 40);
    PutLe32(f, (unsigned long)pic.w);
    PutLe32(f, (unsigned long)pic.h);
    PutLe16(f, 1);
    PutLe16(f, 4);
    PutLe32(f, BI_RLE4);
    PutLe32(f, (unsigned long)pix.size());
    PutLe32(f, 0);
    PutLe32(f, 0);
    // The count of table entries, so a reader expects exactly as many as are written below.
    PutLe32(f, (unsigned long)table.size());
    PutLe32(f, 0);
    for (const RGBQUAD &q : table) {
        f.push_back(q.rgbBlue);
        f.push_back(q.rgbGreen);
        f.push_back(q.rgbRed);
        f.push_back(0);
    }
    f.insert(f.end(), pix.begin(), pix.end());
    return f;
}

// Indices and a table for a picture of at most 256 colours.
void Index(const Rgba &pic, std::vector<int> &index, std::vector<RGBQUAD> &table)
{
    // Numbers the colours in the order they first appear and appends to both vectors, which
    // therefore have to start out empty. Each pixel is looked up by a walk through the table.
    for (size_t i = 0; i < pic.px.size(); i += 4) {
        RGBQUAD q{pic.px[i + 2], pic.px[i + 1], pic.px[i], 0};
        size_t k = 0;
        // Three bytes are compared, blue, green and red, so alpha plays no part in telling colours
        // apart.
        while (k < table.size() && memcmp(&table[k], &q, 3) != 0)
            k++;
        if (k == table.size())
            table.push_back(q);
        index.push_back((int)k);
    }
}

// Builds a PCX with one bit per pixel in each plane, so 4 planes carry 16 colours. Sizes are
// stored in single bytes here, which limits the picture to 256 x 256.
std::vector<BYTE> PlanarPcx(const Rgba &pic, const std::vector<int> &index, const std::vector<RGBQUAD> &table,
                            int planes)
{
    std::vector<BYTE> f(128, 0);
    // The mark of a PCX file, then version 5, run-length packing and one bit per pixel and plane.
    f[0] = 0x0A;
    f[1] = 5;
    f[2] = 1;
    f[3] = 1;
    // PCX stores the last column and row, not the size: 36 and 22 for a picture of 37 x 23.
    f[8] = (BYTE)(pic.w - 1);
    f[10] = (BYTE)(pic.h - 1);
    f[65] = (BYTE)planes;
    // Bytes per plane line must be even. 37 pixels need 5 bytes, which become 6.
    int bpl = ((pic.w + 7) / 8 + 1) & ~1;
    f[66] = (BYTE)bpl;
    f[68] = 1;
    // The header has room for 16 colours from byte 16 on, three bytes each in the order red,
    // green, blue.
    for (size_t k = 0; k < table.size() && k < 16; k++) {
        f[16 + 3 * k] = table[k].rgbRed;
        f[17 + 3 * k] = table[k].rgbGreen;
        f[18 + 3 * k] = table[k].rgbBlue;
    }
    std::vector<BYTE> line(bpl);
    // Each picture row is written as one line per plane, lowest bit first. Index 5 sets its pixel
    // in planes 0 and 2.
    for (int y = 0; y < pic.h; y++)
        for (int p = 0; p < planes; p++) {
            std::fill(line.begin(), line.end(), 0);
            for (int x = 0; x < pic.w; x++)
                if ((index[(size_t)y * pic.w + x] >> p) & 1)
                    line[x / 8] |= (BYTE)(0x80 >> (x % 8));
            // A run never crosses from one plane line into the next, because the packing starts
            // anew for every line.
            for (int i = 0; i < bpl;) { // runs of at most 63
                int run = 1;
                while (i + run < bpl && run < 63 && line[i + run] == line[i])
                    run++;
                // A byte with both top bits set is a count. A single data byte of 0xC0 or more
                // would be mistaken for one, so it is preceded by a count of 1: 0xFF is written as
                // 0xC1, 0xFF. Six zero bytes become 0xC6, 0x00.
                if (run > 1 || line[i] >= 0xC0)
                    f.push_back((BYTE)(0xC0 | run));
                f.push_back(line[i]);
                i += run;
            }
        }
    return f;
}

TEST(ReadMade, Rle4BmpAndPlanarPcxMatchImageMagick)
{
    Rgba pic16 = Picture(kPal16), pic2 = Picture(kBilevel);
    std::vector<int> i16, i2;
    std::vector<RGBQUAD> t16, t2;
    Index(pic16, i16, t16);
    // The first pixel of the two-colour picture is white, so index 0 is white and 1 is black. A
    // reader that ignored the table in the PCX header and took 0 as black would show the negative.
    Index(pic2, i2, t2);
    struct {
        const char *name;
        std::vector<BYTE> bytes;
        int bits;
    } cases[] = {
        {"r4.bmp", Rle4Bmp(pic16, i16, t16), 4},
        {"p1.pcx", PlanarPcx(pic2, i2, t2, 1), 1},
        {"p4.pcx", PlanarPcx(pic16, i16, t16, 4), 4},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        // ImageMagick needs a file, while the library gets the same bytes from memory.
        WriteBytes(Scratch(c.name), c.bytes);
        LibRead r = ReadThroughLibrary(c.bytes);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ((int)r.header.biBitCount, c.bits);
        Rgba mine = r.image();
        EXPECT_EQ(MaxDiff(mine, ImRead(Scratch(c.name))), 0);
        // The source picture is compared as well, since both readers could agree on a file that
        // was built wrongly.
        EXPECT_EQ(MaxDiff(mine, c.bits == 1 ? pic2 : pic16), 0);
    }
}

} // namespace

namespace {

// PhotoCD: ImageMagick writes an image pack with the three uncompressed
// resolutions; the page index picks one. ImageMagick's own colour
// conversion of PhotoYCC does not give back what it wrote, so its samples
// are taken as stored (luma, C1, C2) and turned into RGB by the published
// PhotoYCC equations; colour is compared inside flat blocks, where the
// upsampling of the half-size chroma does not matter.
Rgba FromYcc(const Rgba &ycc)
{
    // The copy keeps size and alpha, and only the three colour channels are replaced.
    Rgba out = ycc;
    for (size_t i = 0; i < out.px.size(); i += 4) {
        // C1 is neutral at 156 and C2 at 137. There both differences vanish and all three channels
        // equal the scaled luma: 100 gives 135.84, rounded to 136.
        double l = 1.3584 * ycc.px[i], c1 = 2.2179 * (ycc.px[i + 1] - 156.0), c2 = 1.8215 * (ycc.px[i + 2] - 137.0);
        double rgb[3] = {l + c2, l - 0.194 * c1 - 0.509 * c2, l + c1};
        // Values are limited before the cast, as luma 200 already gives 271.7 and would not fit a
        // byte.
        for (int k = 0; k < 3; k++)
            out.px[i + k] = rgb[k] <= 0 ? 0 : rgb[k] >= 255 ? 255 : (BYTE)(rgb[k] + 0.5);
    }
    return out;
}

TEST(ReadMade, PhotoCdResolutionsByPageIndex)
{
    // Grey with detail for the luma; four flat blocks for the colour.
    WritePicture("pcd-grey.ppm", Picture(kGrey, 768, 512), false);
    // Supplies the size and the opaque alpha; the loop then replaces all its colours.
    Rgba blocks = Picture(kRgb, 768, 512);
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 768; x++) {
            static const BYTE c[4][3] = {{200, 100, 50}, {30, 160, 90}, {90, 60, 220}, {240, 230, 20}};
            // The quarter is chosen by halves: pixel (400, 300) has 1 + 2 * 1 = 3 and takes the
            // last colour. Three bytes are copied, so alpha stays 255.
            memcpy(&blocks.px[4 * ((size_t)y * 768 + x)], c[(x / 384) + 2 * (y / 256)], 3);
        }
    WritePicture("pcd-blocks.ppm", blocks, false);
    ASSERT_EQ(Shell("convert pcd-grey.ppm grey.pcd && convert pcd-blocks.ppm blocks.pcd"), 0);
    // ImageMagick numbers the smaller ones as scenes 2 and 0.
    struct {
        int page, w, h, scene;
    } sizes[] = {{0, 768, 512, -1}, {1, 384, 256, 2}, {2, 192, 128, 0}};
    for (const char *name : {"grey.pcd", "blocks.pcd"}) {
        std::vector<BYTE> f = ReadBytes(Scratch(name));
        for (auto &s : sizes) {
            SCOPED_TRACE(std::string(name) + " page " + std::to_string(s.page));
            LibRead r = ReadThroughLibrary(f, s.page);
            ASSERT_EQ(r.result, 0);
            EXPECT_EQ(r.header.biBitCount, 24);
            EXPECT_EQ(r.header.biWidth, s.w);
            EXPECT_EQ(r.header.biHeight, s.h);
            // The option only relabels the samples as sRGB, so ImageMagick hands them out without
            // its own conversion and FromYcc gets the stored values.
            Rgba mine = r.image(), want = FromYcc(ImRead(Scratch(name), s.scene, "-set colorspace sRGB"));
            ASSERT_EQ(want.w, s.w);
            if (name[0] == 'b') { // only the inside of each block
                for (int y = 0; y < s.h; y++)
                    for (int x = 0; x < s.w; x++) {
                        // Position inside the quarter. At 192 x 128 a quarter is 96 x 64, so
                        // columns 4 to 91 and rows 4 to 59 are really compared. The rim takes the
                        // expected values and so adds no difference.
                        int bx = x % (s.w / 2), by = y % (s.h / 2);
                        if (bx < 4 || by < 4 || bx >= s.w / 2 - 4 || by >= s.h / 2 - 4)
                            memcpy(&mine.px[4 * ((size_t)y * s.w + x)], want.at(x, y), 4);
                    }
            }
            // The smaller packs are filtered by the writer, so the chroma
            // varies a little inside the blocks, and the reader's
            // upsampling blends it.
            EXPECT_LE(MaxDiff(mine, want), name[0] == 'b' && s.page ? 2 : 0);
            // Catches the -1 of unequal sizes or a failed read, which the limit above would let
            // pass.
            EXPECT_GE(MaxDiff(mine, want), 0);
        }
        // The two indices fail differently: 3 answers that the format cannot be read, 6 that there
        // is no such page.
        EXPECT_EQ(ReadThroughLibrary(f, 3).result, IMGERR_FORMAT);
        EXPECT_EQ(ReadThroughLibrary(f, 6).result, IMGERR_NOPAGE);
        // Half of the file is too short for the largest resolution, and the read has to report
        // that and not succeed with the rows it found.
        EXPECT_EQ(ReadThroughLibrary(std::vector<BYTE>(f.begin(), f.begin() + f.size() / 2), 0).result,
                  IMGERR_CORRUPT);
    }
}

} // namespace
