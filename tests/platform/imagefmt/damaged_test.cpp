// Damaged, truncated and absurd files answer the library's negative error
// codes and stay within bounds (run under tools/test asan).
#include "imagefmt_util.h"

using namespace imgtest;

namespace {

// Feeds broken image files to the library and checks that it answers with the right error, or
// still reads what is readable. Good has an outside tool write a sound file and loads it; its
// source pictures are made once, on the first call, so either test can run alone. The small
// helpers return altered copies or build files by hand, and Cases turns them into a table of
// damage with expected results. The last test instead cuts and changes sound files in bulk, from a
// fixed seed.
std::vector<BYTE> Good(const std::string &file, const std::string &cmd)
{
    static bool made = false;
    if (!made) {
        made = true;
        WritePicture("dmg-rgb.ppm", Picture(kRgb), false);
        WritePicture("dmg-p256.ppm", Picture(kPal256), false);
        WritePicture("dmg-p16.ppm", Picture(kPal16), false);
        WritePicture("dmg-p16b.ppm", Picture(kPal16, 37, 23, 1), false);
    }
    // A failed command marks the test as failed but does not stop it; the read below still runs.
    if (Shell(cmd) != 0)
        ADD_FAILURE() << cmd;
    return ReadBytes(Scratch(file));
}

// The file is taken by value, so the caller's copy stays whole. An n beyond the end leaves the
// size alone.
std::vector<BYTE> Cut(std::vector<BYTE> f, size_t n)
{
    f.resize(n < f.size() ? n : f.size());
    return f;
}

// Writes v low byte first over bytes that must already exist: 1000000, or 0x0F4240, is stored as
// 40 42 0F 00.
std::vector<BYTE> Put32(std::vector<BYTE> f, size_t at, DWORD v)
{
    for (int k = 0; k < 4; k++)
        f[at + k] = (BYTE)(v >> (8 * k));
    return f;
}

std::vector<BYTE> Put16(std::vector<BYTE> f, size_t at, unsigned v)
{
    f[at] = (BYTE)v;
    f[at + 1] = (BYTE)(v >> 8);
    return f;
}

// A small BMP of w x h at 8 bits with `colours` table entries and the
// given pixel data (RLE8 when rle).
std::vector<BYTE> Bmp8(int w, int h, int colours, bool rle, const std::vector<BYTE> &pix)
{
    std::vector<BYTE> f;
    // The pixels follow a 14-byte file header, a 40-byte info header and four bytes per table
    // entry: 4 colours put them at offset 70.
    size_t off = 14 + 40 + 4 * (size_t)colours;
    f.push_back('B');
    f.push_back('M');
    PutLe32(f, (unsigned long)(off + pix.size()));
    PutLe32(f, 0);
    PutLe32(f, (unsigned long)off);
    PutLe32(f, 40);
    PutLe32(f, (unsigned long)w);
    PutLe32(f, (unsigned long)h);
    PutLe16(f, 1);
    PutLe16(f, 8);
    PutLe32(f, rle ? BI_RLE8 : BI_RGB);
    PutLe32(f, (unsigned long)pix.size());
    PutLe32(f, 0);
    PutLe32(f, 0);
    PutLe32(f, (unsigned long)colours);
    PutLe32(f, 0);
    // Entry k is a grey with k in each of its three channels.
    for (int k = 0; k < colours; k++)
        PutLe32(f, (unsigned long)(k * 0x010101));
    f.insert(f.end(), pix.begin(), pix.end());
    return f;
}

// A GIF of w x 1 pixels with a two-entry table whose LZW stream (9-bit
// codes, no table growth used) holds the given indices.
std::vector<BYTE> Gif(int w, const std::vector<int> &indices)
{
    std::vector<BYTE> f = {'G', 'I', 'F', '8', '9', 'a'};
    PutLe16(f, (unsigned)w);
    PutLe16(f, 1);
    f.push_back(0x80); // global table of 2 entries
    f.push_back(0);
    f.push_back(0);
    // The products wrap to a byte, giving the entries (0, 200, 144) and (88, 32, 232).
    for (int k = 0; k < 6; k++)
        f.push_back((BYTE)(k * 200));
    f.push_back(0x2C);
    PutLe16(f, 0);
    PutLe16(f, 0);
    PutLe16(f, (unsigned)w);
    PutLe16(f, 1);
    f.push_back(0);
    f.push_back(8); // minimum code size 8: clear 256, end 257
    std::vector<int> codes = {256};
    codes.insert(codes.end(), indices.begin(), indices.end());
    codes.push_back(257);
    std::vector<BYTE> bytes;
    unsigned long acc = 0;
    int have = 0;
    // Codes are packed lowest bit first. Four indices with the clear and end codes make 6 * 9 = 54
    // bits, so six full bytes go out here and the last 6 bits follow after the loop.
    for (int c : codes) {
        acc |= (unsigned long)c << have;
        have += 9;
        while (have >= 8) {
            bytes.push_back((BYTE)acc);
            acc >>= 8;
            have -= 8;
        }
    }
    if (have)
        bytes.push_back((BYTE)acc);
    // The data goes out as a single sub-block whose length is one byte, so it can hold 255 bytes,
    // or 224 indices besides the two control codes.
    f.push_back((BYTE)bytes.size());
    f.insert(f.end(), bytes.begin(), bytes.end());
    f.push_back(0);
    f.push_back(0x3B);
    return f;
}

// The offset of a TIFF's directory k (little-endian files).
size_t IfdOffset(const std::vector<BYTE> &t, int k)
{
    // A directory is a two-byte entry count, entries of 12 bytes and the offset of the next
    // directory: with 10 entries that offset sits at off + 122. k must not exceed the number of
    // directories that follow the first.
    size_t off = Le32(&t[4]);
    while (k-- > 0)
        off = Le32(&t[off + 2 + 12 * Le16(&t[off])]);
    return off;
}

// The value position of a tag in directory 0.
size_t TagValue(const std::vector<BYTE> &t, unsigned tag)
{
    size_t off = IfdOffset(t, 0);
    // An entry holds the tag, the type and a four-byte count before its value, hence the 8. The
    // answer 0 means the tag is absent; no value can lie there, as the file header does.
    for (unsigned i = 0; i < Le16(&t[off]); i++)
        if (Le16(&t[off + 2 + 12 * i]) == tag)
            return off + 2 + 12 * i + 8;
    return 0;
}

// One damaged file and what to expect of it. Besides the codes noted below, 0 means it must read,
// and 2 and 3 mark directory loops, where the pages are checked instead.
struct Damage {
    const char *name;
    std::vector<BYTE> bytes;
    int result; // the code expected, or 1 for any negative code
};

std::vector<Damage> Cases()
{
    std::vector<BYTE> bmp = Good("d24.bmp", "convert dmg-rgb.ppm -compress none BMP3:d24.bmp");
    std::vector<BYTE> bmp8 = Good("d8.bmp", "convert dmg-p256.ppm -type palette -compress none BMP3:d8.bmp");
    std::vector<BYTE> gif = Good("d.gif", "convert dmg-p16.ppm d.gif");
    std::vector<BYTE> jpg = Good("d.jpg", "cjpeg -outfile d.jpg dmg-rgb.ppm");
    std::vector<BYTE> pjpg = Good("dp.jpg", "cjpeg -progressive -outfile dp.jpg dmg-rgb.ppm");
    std::vector<BYTE> pcx = Good("d.pcx", "convert dmg-p256.ppm -type palette d.pcx");
    std::vector<BYTE> pcx24 = Good("d24.pcx", "convert dmg-rgb.ppm d24.pcx");
    std::vector<BYTE> tif = Good("d.tif", "convert dmg-p16.ppm dmg-p16b.ppm -type palette -depth 8 -compress LZW d.tif");
    std::vector<BYTE> tif24 = Good("d24.tif", "convert dmg-rgb.ppm -depth 8 d24.tif");

    std::vector<Damage> d;
    // Unknown contents.
    d.push_back({"empty", {}, IMGERR_FORMAT});
    d.push_back({"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, IMGERR_FORMAT});
    std::vector<BYTE> magic = bmp;
    magic[0] = 'X';
    d.push_back({"bmp wrong magic", magic, IMGERR_FORMAT});
    // BMP.
    d.push_back({"bmp cut in the header", Cut(bmp, 30), IMGERR_CORRUPT});
    d.push_back({"bmp cut in the rows", Cut(bmp, bmp.size() / 2), IMGERR_CORRUPT});
    d.push_back({"bmp cut in the table", Cut(bmp8, 200), IMGERR_CORRUPT});
    d.push_back({"bmp huge width", Put32(bmp, 18, 1000000), IMGERR_NOMEMORY});
    d.push_back({"bmp huge area", Put32(Put32(bmp, 18, 30000), 22, 30000), IMGERR_NOMEMORY});
    // This width is meant to get past the size limit that the two cases above run into, and to
    // fail because the rows are not there.
    d.push_back({"bmp wide without the rows", Put32(bmp, 18, 20000), IMGERR_CORRUPT});
    d.push_back({"bmp zero width", Put32(bmp, 18, 0), IMGERR_CORRUPT});
    // A negative height means rows stored top down, and this one value has no positive counterpart
    // in 32 bits.
    d.push_back({"bmp most negative height", Put32(bmp, 22, 0x80000000u), IMGERR_CORRUPT});
    d.push_back({"bmp pixels past the end", Put32(bmp, 10, 0x7FFFFFF0u), IMGERR_CORRUPT});
    d.push_back({"bmp header size absurd", Put32(bmp, 14, 0x10000000u), IMGERR_CORRUPT});
    d.push_back({"bmp odd bit count", Put16(bmp, 28, 7), IMGERR_CORRUPT});
    d.push_back({"bmp table larger than the depth", Put32(bmp8, 46, 300), IMGERR_CORRUPT});
    d.push_back({"bmp index past the table", Bmp8(4, 1, 4, false, {0, 1, 9, 3}), IMGERR_CORRUPT});
    // The pair 200, 1 asks for 200 pixels in a row of 4; 0, 0 ends the row and 0, 1 the picture.
    d.push_back({"bmp rle run past the row", Bmp8(4, 2, 4, true, {200, 1, 0, 0, 0, 1}), IMGERR_CORRUPT});
    // Nine literal indices for a row of 4. The 0 after them pads the odd count to an even one.
    d.push_back({"bmp rle literal past the row", Bmp8(4, 2, 4, true, {0, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1}),
                 IMGERR_CORRUPT});
    // 0, 2 moves the position, here 1 right and 9 down in a picture of two rows.
    d.push_back({"bmp rle delta past the image", Bmp8(4, 2, 4, true, {0, 2, 1, 9, 1, 1, 0, 1}), IMGERR_CORRUPT});
    d.push_back({"bmp rle rows past the image", Bmp8(4, 1, 4, true, {0, 0, 0, 0, 4, 1, 0, 1}), IMGERR_CORRUPT});
    d.push_back({"bmp rle without an end", Bmp8(4, 2, 4, true, {4, 1, 0, 0}), IMGERR_CORRUPT});
    d.push_back({"bmp rle index past the table", Bmp8(4, 1, 4, true, {4, 7, 0, 1}), IMGERR_CORRUPT});
    // GIF.
    d.push_back({"gif cut in the header", Cut(gif, 10), IMGERR_CORRUPT});
    d.push_back({"gif cut in the data", Cut(gif, gif.size() / 2), IMGERR_CORRUPT});
    d.push_back({"gif huge screen", Put16(Put16(gif, 6, 65535), 8, 65535), IMGERR_NOMEMORY});
    d.push_back({"gif index past the table", Gif(4, {0, 1, 5, 1}), IMGERR_CORRUPT});
    // The builder's output must read when its indices are valid, which shows that the case above
    // fails for its index 5 alone.
    d.push_back({"gif good hand-made", Gif(4, {0, 1, 1, 0}), 0});
    // JPEG.
    d.push_back({"jpeg cut in the header", Cut(jpg, 100), IMGERR_CORRUPT});
    d.push_back({"jpeg cut in the data", Cut(jpg, jpg.size() / 2), IMGERR_CORRUPT});
    d.push_back({"progressive jpeg cut", Cut(pjpg, pjpg.size() * 2 / 3), IMGERR_CORRUPT});
    std::vector<BYTE> sof = jpg;
    for (size_t i = 2; i + 9 < sof.size(); i++)
        if (sof[i] == 0xFF && sof[i + 1] == 0xC0) { // height and width of the frame
            // After the two marker bytes come the length (2) and the precision (1), so height and
            // width fill offsets 5 to 8.
            sof[i + 5] = sof[i + 6] = sof[i + 7] = sof[i + 8] = 0xFF;
            break;
        }
    d.push_back({"jpeg huge frame", sof, 1});
    // PCX.
    d.push_back({"pcx cut in the header", Cut(pcx, 60), IMGERR_CORRUPT});
    d.push_back({"pcx cut in the rows", Cut(pcx24, pcx24.size() / 2), IMGERR_CORRUPT});
    d.push_back({"pcx huge width", Put16(Put16(pcx, 4, 0), 8, 65535), IMGERR_NOMEMORY});
    // The width is last column less first plus one: 10 - 100 + 1 = -89.
    d.push_back({"pcx negative width", Put16(Put16(pcx, 4, 100), 8, 10), IMGERR_CORRUPT});
    d.push_back({"pcx line bytes short of the width", Put16(pcx, 66, 3), IMGERR_CORRUPT});
    std::vector<BYTE> planes = pcx;
    planes[65] = 2;
    d.push_back({"pcx two planes of 8 bits", planes, IMGERR_DEPTH});
    std::vector<BYTE> run(pcx.begin(), pcx.begin() + 128);
    run = Put16(Put16(Put16(Put16(run, 4, 0), 6, 0), 8, 3), 10, 0); // 4 x 1
    run = Put16(run, 66, 4);
    // A byte with its top two bits set is a run, its low six bits the count: 0xFF gives 63.
    run.push_back(0xFF); // a run of 63 into a line of 4
    run.push_back(1);
    d.push_back({"pcx rle run past the image", run, IMGERR_CORRUPT});
    // The 256-colour table: cut after its marker, or left out with its marker.
    d.push_back({"pcx palette cut short", Cut(pcx, pcx.size() - 100), IMGERR_CORRUPT});
    // The table is a marker byte and 256 * 3 = 768 bytes, so this cut leaves the marker last, and
    // the next one removes it too.
    d.push_back({"pcx palette cut to its marker", Cut(pcx, pcx.size() - 768), IMGERR_CORRUPT});
    d.push_back({"pcx ending where its palette starts", Cut(pcx, pcx.size() - 769), 0});
    // TIFF.
    d.push_back({"tiff cut in the header", Cut(tif, 6), IMGERR_CORRUPT});
    d.push_back({"tiff cut in the data", Cut(tif24, tif24.size() / 2), 1});
    std::vector<BYTE> loop = tif;
    size_t ifd1 = IfdOffset(loop, 1);
    // The link after the second directory's entries now leads back to the first, so following it
    // blindly would never end.
    loop = Put32(loop, ifd1 + 2 + 12 * Le16(&loop[ifd1]), (DWORD)IfdOffset(loop, 0));
    d.push_back({"tiff looping directories", loop, 2}); // page count 2, read below
    std::vector<BYTE> self = tif24;
    size_t ifd0 = IfdOffset(self, 0);
    self = Put32(self, ifd0 + 2 + 12 * Le16(&self[ifd0]), (DWORD)ifd0);
    d.push_back({"tiff directory pointing at itself", self, 3});
    size_t wpos = TagValue(tif24, 256);
    if (wpos)
        d.push_back({"tiff huge width", Put32(Put16(tif24, wpos - 6, 4), wpos, 1000000), 1});
    return d;
}

TEST(Damaged, AnswersAnErrorAndStaysInBounds)
{
    for (const Damage &c : Cases()) {
        SCOPED_TRACE(c.name);
        LibRead r = ReadThroughLibrary(c.bytes);
        int pages = ImgPageCountMemory(c.bytes.data(), c.bytes.size());
        if (c.result == 1) {
            EXPECT_LT(r.result, 0);
        } else if (c.result == 2 || c.result == 3) {
            // A directory loop ends the page list; every page still reads.
            EXPECT_GE(pages, 1);
            // The sources have one or two pages, so a higher count would mean that the loop was
            // followed.
            EXPECT_LE(pages, 2);
            for (int p = 0; p < pages; p++)
                EXPECT_EQ(ReadThroughLibrary(c.bytes, p).result, 0) << "page " << p;
        } else {
            EXPECT_EQ(r.result, c.result);
        }
        int id = ImgLoadMemory(c.bytes.data(), c.bytes.size(), 0);
        // Loading as an image must fail wherever the direct read is expected to.
        if (c.result < 0 || c.result == 1) {
            EXPECT_LT(id, 0);
        }
        if (id >= 0)
            ImgFreeImage(id);
    }
}

// Every prefix and many single-byte changes of a file of each kind read
// without crashing; prefixes cut before half the file fail.
TEST(Damaged, PrefixesAndFlippedBytes)
{
    const char *makes[][2] = {
        {"s1.bmp", "convert dmg-p16.ppm -type palette -compress none BMP3:s1.bmp"},
        {"s2.bmp", "convert dmg-p256.ppm -type palette -compress RLE BMP3:s2.bmp"},
        {"s3.bmp", "convert dmg-rgb.ppm -define bmp:subtype=RGB565 BMP:s3.bmp"},
        {"s.gif", "convert dmg-p16.ppm dmg-p16b.ppm -interlace GIF s.gif"},
        {"s.jpg", "cjpeg -progressive -outfile s.jpg dmg-rgb.ppm"},
        {"s.pcx", "convert dmg-rgb.ppm s.pcx"},
        {"s.tif", "convert dmg-p16.ppm -type palette -depth 4 -compress LZW s.tif"},
        {"s24.tif", "convert dmg-rgb.ppm -depth 8 -compress LZW s24.tif"},
    };
    for (auto &m : makes) {
        SCOPED_TRACE(m[0]);
        std::vector<BYTE> f = Good(m[0], m[1]);
        ASSERT_FALSE(f.empty());
        ASSERT_EQ(ReadThroughLibrary(f).result, 0);
        // The step grows with the file, so at most 97 prefixes are tried: 9700 bytes are cut at
        // every 101st.
        for (size_t n = 0; n < f.size(); n += 1 + f.size() / 97) {
            int r = ReadThroughLibrary(Cut(f, n)).result;
            // A longer prefix may read or fail, as it might lack only bytes that the picture can
            // do without.
            if (n < f.size() / 2) {
                EXPECT_LT(r, 0) << "cut at " << n;
            }
        }
        unsigned seed = 12345;
        for (int k = 0; k < 300; k++) {
            std::vector<BYTE> g = f;
            seed = seed * 1103515245 + 12345;
            // The first 150 rounds aim at the first 256 bytes, where headers are; the others fall
            // anywhere. The shift drops the generator's low bits, which repeat quickly.
            size_t at = (seed >> 8) % (k < 150 && g.size() > 256 ? 256 : g.size());
            seed = seed * 1103515245 + 12345;
            // The mask lies between 1 and 255, never 0, so the byte really changes.
            g[at] ^= (BYTE)(1 + (seed >> 16) % 255);
            LibRead r = ReadThroughLibrary(g);
            EXPECT_LE(r.result, 0);
            if (r.result == 0) {
                // A changed file that still reads must deliver as many rows as its header
                // declares.
                EXPECT_EQ((int)r.rows.size(), r.header.biHeight);
            }
        }
    }
}

} // namespace
