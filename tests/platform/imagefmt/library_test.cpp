// The library's operations as the program relies on them: callback order
// and stops, pages, loads with a reduced size and a status callback, the
// packed DIB, file information.
#include "imagefmt_util.h"

#include <atomic>
#include <thread>

using namespace imgtest;

namespace {

// Runs the command and returns the bytes of the file it should have made. A failed command is
// recorded and the test continues, with an empty vector if there is no such file.
std::vector<BYTE> Make(const std::string &file, const std::string &cmd)
{
    if (Shell(cmd) != 0)
        ADD_FAILURE() << cmd;
    return ReadBytes(Scratch(file));
}

// Each test calls this itself, so any of them can run alone or in another order. The three
// 16-colour pictures differ by their variant and serve as distinguishable pages.
void Sources()
{
    WritePicture("lib-a.ppm", Picture(kPal16, 37, 23, 0), false);
    WritePicture("lib-b.ppm", Picture(kPal16, 37, 23, 1), false);
    WritePicture("lib-c.ppm", Picture(kPal16, 37, 23, 2), false);
    WritePicture("lib-rgb.ppm", Picture(kRgb), false);
}

TEST(Callbacks, HeaderAnswerStopsBeforeAnyRow)
{
    Sources();
    std::vector<BYTE> gif = Make("cb.gif", "convert lib-a.ppm cb.gif");
    LibRead r;
    // A value passed through unchanged: whatever the header callback answers has to come back as
    // the result of the read.
    r.headerAnswer = -18;
    r.result = ImgReadMemory(gif.data(), gif.size(), 0, RecordRow, &r, RecordHeader);
    EXPECT_EQ(r.result, -18);
    EXPECT_EQ(r.headerCalls, 1);
    EXPECT_TRUE(r.rows.empty());
    // The header showed size and table.
    EXPECT_EQ(r.header.biWidth, 37);
    EXPECT_EQ(r.header.biHeight, 23);
    EXPECT_EQ(r.header.biClrUsed, 16u);
    // The reserved byte carries the entry's alpha here. LibRead::image() relies on it: a 0 would
    // make the colour transparent.
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(r.colours[k].rgbReserved, 255) << "entry " << k << " should be opaque";
}

TEST(Callbacks, RowAnswerStopsTheReadWithItsValue)
{
    Sources();
    std::vector<BYTE> bmp = Make("cb.bmp", "convert lib-rgb.ppm BMP3:cb.bmp");
    LibRead r;
    r.stopAtRow = 5;
    r.stopValue = 7;
    r.result = ImgReadMemory(bmp.data(), bmp.size(), 0, RecordRow, &r, RecordHeader);
    EXPECT_EQ(r.result, 7);
    // Rows 0 to 5 were delivered, the one that answered with the stop value included.
    EXPECT_EQ(r.rows.size(), 6u);
}

// Page indices start at 0, so a file of three pages has 0 to 2 and asking for 3 must fail.
TEST(Pages, ThreePagesCountedAndThePageAskedForRead)
{
    Sources();
    struct {
        const char *file, *cmd;
    } cases[] = {
        {"p3.tif", "convert lib-a.ppm lib-b.ppm lib-c.ppm -type palette -depth 8 p3.tif"},
        {"p3.gif", "convert lib-a.ppm lib-b.ppm lib-c.ppm p3.gif"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<BYTE> f = Make(c.file, c.cmd);
        EXPECT_EQ(ImgPageCountMemory(f.data(), f.size()), 3);
        LibRead p1 = ReadThroughLibrary(f, 1);
        ASSERT_EQ(p1.result, 0);
        // The independent reader shows that the file was decoded correctly. The source picture of
        // variant 1, compared next, shows that it is the middle page and not a neighbour.
        EXPECT_EQ(MaxDiff(p1.image(), ImRead(Scratch(c.file), 1)), 0);
        EXPECT_EQ(MaxDiff(p1.image(), Picture(kPal16, 37, 23, 1)), 0);
        EXPECT_EQ(ReadThroughLibrary(f, 3).result, IMGERR_NOPAGE);
        IMGFILEINFO info = {};
        ASSERT_EQ(ImgFileInfoMemory(f.data(), f.size(), &info), 0);
        EXPECT_EQ(info.pages, 3);
    }
    std::vector<BYTE> one = Make("p1.bmp", "convert lib-a.ppm BMP3:p1.bmp");
    EXPECT_EQ(ImgPageCountMemory(one.data(), one.size()), 1);
    // A format without pages counts as one page, and index 1 is already past its end.
    EXPECT_EQ(ReadThroughLibrary(one, 1).result, IMGERR_NOPAGE);
}

// The DIB of a load, as the program reads it: header, masks for bit
// fields, table of colours used (or 2 to the bit count), rows bottom first
// padded to 4 bytes.
Rgba FromDib(int id)
{
    LONG w = 0, h = 0;
    int bits = 0;
    std::vector<BYTE> dib;
    Rgba img;
    // A load without a DIB gives an empty picture, which MaxDiff reports as -1.
    if (ImgMakeDib(id, dib, &w, &h, &bits) != 0)
        return img;
    BITMAPINFOHEADER hd;
    memcpy(&hd, dib.data(), sizeof hd);
    EXPECT_EQ(hd.biWidth, w);
    EXPECT_EQ(hd.biHeight, h);
    EXPECT_EQ(hd.biBitCount, bits);
    EXPECT_EQ(hd.biCompression, (DWORD)BI_RGB);
    // A count of 0 stands for the full table: 16 entries at 4 bits, 256 at 8, and none at 24 or 32
    // bits.
    size_t colours = hd.biClrUsed ? hd.biClrUsed : (bits < 16 ? (size_t)1 << bits : 0);
    const BYTE *table = dib.data() + hd.biSize;
    const BYTE *pix = table + 4 * colours;
    // Rows are rounded up to whole 32-bit units. With 37 pixels, 4 bits give (148 + 31) / 32 * 4 =
    // 20 bytes and 24 bits give 112.
    size_t stride = ((size_t)w * bits + 31) / 32 * 4;
    // Header, table and padded rows must account for every byte, so a wrong stride or table length
    // shows here before the pixels are compared.
    EXPECT_EQ(dib.size(), (size_t)(pix - dib.data()) + stride * h);
    img.w = w;
    img.h = h;
    img.px.resize((size_t)w * h * 4);
    for (int y = 0; y < h; y++) {
        // Picture row 0 is the last one stored, at index h - 1.
        const BYTE *row = pix + stride * (h - 1 - y);
        for (int x = 0; x < w; x++) {
            BYTE *d = &img.px[4 * ((size_t)y * w + x)];
            if (bits <= 8) {
                const BYTE *q = table + 4 * ImgGetIndex(row, x, bits);
                // Table entries are stored blue, green, red, reserved, and the reserved byte is
                // taken as alpha.
                d[0] = q[2];
                d[1] = q[1];
                d[2] = q[0];
                d[3] = q[3];
            } else {
                int n = bits / 8;
                d[0] = row[n * x + 2];
                d[1] = row[n * x + 1];
                d[2] = row[n * x];
                d[3] = n == 4 ? row[n * x + 3] : 255;
            }
        }
    }
    return img;
}

// The counters of one status callback registration. With stopAt left at -1 the callback never asks
// for a stop, since calls counts up from 1.
struct Status {
    int calls = 0;
    int firstCount = 0;
    int stopAt = -1;
};

int CALLBACK CountStatus(LPVOID context, int count)
{
    Status *s = (Status *)context;
    // The increment yields the old value, so the count is kept on the first call only. The
    // comparison below then sees calls already raised.
    if (!s->calls++)
        s->firstCount = count;
    return s->calls == s->stopAt ? -1 : 0;
}

TEST(Load, FullAndReducedImagesAsPackedDibs)
{
    Sources();
    // Each item holds the file name and the command that makes it, split at the first bar. The
    // three cover 24 bits, a GIF table and an uncompressed table BMP.
    for (const char *item : {"ld.bmp|convert lib-rgb.ppm BMP3:ld.bmp", "ld.gif|convert lib-a.ppm ld.gif",
                             "ld4.bmp|convert lib-a.ppm -type palette -compress none BMP3:ld4.bmp"}) {
        std::string s = item, file = s.substr(0, s.find('|'));
        SCOPED_TRACE(file);
        std::vector<BYTE> f = Make(file, s.substr(s.find('|') + 1));
        LibRead full = ReadThroughLibrary(f);
        ASSERT_EQ(full.result, 0);
        // The read with callbacks serves as the reference for the load, so both ways into the
        // library have to give the same pixels.
        Rgba want = full.image();

        int id = ImgLoadMemory(f.data(), f.size(), 0);
        ASSERT_GE(id, 0);
        EXPECT_EQ(MaxDiff(FromDib(id), want), 0);
        ImgFreeImage(id);

        // Reduced: 10 x 7 by the nearest pixel; the size holds for one load.
        ASSERT_EQ(ImgSetLoadSize(10, 7), 0);
        id = ImgLoadMemory(f.data(), f.size(), 0);
        ASSERT_GE(id, 0);
        Rgba small = FromDib(id);
        ASSERT_EQ(small.w, 10);
        ASSERT_EQ(small.h, 7);
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 10; x++) {
                // The centre of a small pixel, (x + 0.5) * 37 / 10, in whole numbers. Column 0
                // takes source column 37 / 20 = 1, column 9 takes 703 / 20 = 35 and row 6 takes
                // 299 / 14 = 21, so no index leaves the picture.
                int sx = (2 * x + 1) * 37 / 20, sy = (2 * y + 1) * 23 / 14;
                EXPECT_EQ(memcmp(small.at(x, y), want.at(sx, sy), 4), 0) << x << "," << y;
            }
        ImgFreeImage(id);
        // Loaded without setting a size again: the full width shows that the earlier one was used
        // up.
        int again = ImgLoadMemory(f.data(), f.size(), 0);
        EXPECT_EQ(FromDib(again).w, 37);
        ImgFreeImage(again);
        std::vector<BYTE> dib;
        // A freed number is refused with an error code. The size and depth outputs may be null
        // when the caller does not need them.
        EXPECT_EQ(ImgMakeDib(again, dib, nullptr, nullptr, nullptr), IMGERR_BADHANDLE);
    }
}

TEST(Load, StatusCallbackCountsAndStops)
{
    Sources();
    std::vector<BYTE> f = Make("st.bmp", "convert lib-rgb.ppm BMP3:st.bmp");
    Status s;
    ASSERT_EQ(ImgSetStatusProc(&s, CountStatus, 1), 0);
    int id = ImgLoadMemory(f.data(), f.size(), 0);
    EXPECT_GE(id, 0);
    // With an interval of 1 there is one call for each of the 23 rows, and the first call already
    // carries the full count of 23.
    EXPECT_EQ(s.calls, 23);
    EXPECT_EQ(s.firstCount, 23);
    ImgFreeImage(id);

    Status stop;
    stop.stopAt = 4;
    ImgSetStatusProc(&stop, CountStatus, 1);
    // The callback's -1 becomes the result of the load in place of an image number, and no fifth
    // call follows.
    EXPECT_EQ(ImgLoadMemory(f.data(), f.size(), 0), -1);
    EXPECT_EQ(stop.calls, 4);

    // The registration lasts over several loads. It has to be cleared here because the library
    // would otherwise keep pointing at stop, which is gone when the test ends.
    ImgSetStatusProc(nullptr, nullptr, 0);
    Status none;
    id = ImgLoadMemory(f.data(), f.size(), 0);
    EXPECT_GE(id, 0);
    EXPECT_EQ(none.calls, 0);
    ImgFreeImage(id);
}

TEST(Info, SizeResolutionDepthAndKind)
{
    Sources();
    // Expected values per file. The 16-colour sources count as 4 bits in TIFF and GIF, the RGB
    // ones as 24. A GIF stores no dots per inch, so its resolution is 0.
    struct {
        const char *file, *cmd;
        LONG bits, dpi, format, compressed;
    } cases[] = {
        {"i.bmp", "convert lib-rgb.ppm -units PixelsPerInch -density 300 BMP3:i.bmp", 24, 300, IMGFMT_BMP, 0},
        {"i.jpg", "convert lib-rgb.ppm -units PixelsPerInch -density 150 i.jpg", 24, 150, IMGFMT_JPEG, 1},
        {"i.tif", "convert lib-a.ppm -type palette -depth 8 -density 72 -units PixelsPerInch -compress LZW i.tif", 4, 72,
         IMGFMT_TIFF_LZW, 1},
        {"i.gif", "convert lib-a.ppm i.gif", 4, 0, IMGFMT_GIF, 1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<BYTE> f = Make(c.file, c.cmd);
        IMGFILEINFO info = {};
        ASSERT_EQ(ImgFileInfoMemory(f.data(), f.size(), &info), 0);
        EXPECT_EQ(info.width, 37);
        EXPECT_EQ(info.height, 23);
        EXPECT_EQ(info.bitsPerPixel, c.bits);
        EXPECT_EQ(info.xResolution, c.dpi);
        EXPECT_EQ(info.yResolution, c.dpi);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.compressed, c.compressed);
        EXPECT_EQ(info.pages, 1);
    }
}

} // namespace

namespace {

// Loads, reads and frees from several threads at once keep the table of
// images whole (run under tools/test tsan).
TEST(Threads, ConcurrentLoadsAndReads)
{
    Sources();
    std::vector<BYTE> f = Make("th.gif", "convert lib-a.ppm lib-b.ppm th.gif");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Four threads do 20 rounds each on the same bytes, which nobody changes. The thread number is
    // captured by value because the loop variable moves on while the threads run.
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 20; k++) {
                // The sum makes neighbouring threads alternate between pages 0 and 1 out of step,
                // so loads of different pages can overlap.
                int id = ImgLoadMemory(f.data(), f.size(), (t + k) % 2);
                std::vector<BYTE> dib;
                // The test of the id comes first, so no DIB is asked for after a failed load.
                // Failures are counted in an atomic because several threads may add to it at once.
                if (id < 0 || ImgMakeDib(id, dib, nullptr, nullptr, nullptr) != 0)
                    failures++;
                ImgFreeImage(id);
                LibRead r = ReadThroughLibrary(f, k % 2);
                if (r.result != 0 || r.rows.size() != 23)
                    failures++;
            }
        });
    // Joining comes before the count is read and before f and failures, which the threads use by
    // reference, go out of scope.
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
