// Screen output and the colour cube on a headless screen of TEST_SCREEN.
#include "display/display.h"
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

// Before any static initialiser of the libraries looks at the screen.
__attribute__((constructor(101))) static void SetScreen()
{
    // The last argument replaces any value inherited from the environment, so the library opens
    // the same screen that the TEST_DEPTH expectations below were compiled for.
    setenv("PELLORA_SCREEN", TEST_SCREEN, 1);
}

namespace {

// The display is started once per suite, not once per test, so tests share its palettes and row
// buffer and must leave them usable. The DisplayConvert test is outside this fixture and calls its
// function without this set-up.
struct DisplayTest : ::testing::Test {
    static void SetUpTestSuite()
    {
        // The lock is made before InitDisplay and deleted after ExitDisplay, so it exists for as
        // long as the display does.
        InitializeCriticalSection(&ImageLock);
        ASSERT_EQ(InitDisplay(), 1);
    }
    static void TearDownTestSuite()
    {
        ExitDisplay();
        DeleteCriticalSection(&ImageLock);
    }
};

// A 32-bit top-down-read DIB section DC to draw into and read back.
struct Target {
    HDC dc;
    HBITMAP bm;
    HGDIOBJ old;
    // Points into the memory of bm and is valid only until that bitmap is deleted.
    DWORD *px;
    int w, h;
    Target(int w_, int h_) : w(w_), h(h_)
    {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = 40;
        bi.bmiHeader.biWidth = w;
        // The negative height puts the top line first in memory, so at(x, y) can index from the
        // top. Rows of 32-bit pixels need no padding, which makes the stride exactly w.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void *bits = nullptr;
        dc = CreateCompatibleDC(nullptr);
        bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        px = (DWORD *)bits;
        old = SelectObject(dc, bm);
    }
    ~Target()
    {
        // The bitmap has to leave the DC first, because GDI does not delete a bitmap that is still
        // selected.
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    // The top byte of a 32-bit RGB pixel carries no colour, so it is masked off and comparisons
    // see 0xRRGGBB alone.
    DWORD at(int x, int y) const { return px[y * w + x] & 0xFFFFFF; }
};

// A positive h describes a bottom-up image, the opposite of Target. The fields left at zero mean
// uncompressed pixels.
BITMAPINFO Header(int w, int h, int bits)
{
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = (WORD)bits;
    return bi;
}

// What the screen output shows of a deep pixel: the band fallback of an
// 8-bit screen shows deep rows in grey.
DWORD Shown(DWORD p)
{
    if (TEST_DEPTH != 8)
        return p;
    // Adding 2 before dividing by 3 rounds the mean up: 0x102030 sums to 96 and gives 32, shown as
    // 0x202020, while a sum of 61 gives 21.
    DWORD g = ((p & 255) + (p >> 8 & 255) + (p >> 16 & 255) + 2) / 3;
    return g << 16 | g << 8 | g;
}

}  // namespace

TEST_F(DisplayTest, CapabilitiesFollowTheScreen)
{
    ASSERT_NE(DisplayInfo, nullptr);
    EXPECT_EQ(DisplayInfo->bitsPerPixel, TEST_DEPTH);
    EXPECT_EQ(DisplayInfo->bytesPerPixel, TEST_DEPTH / 8);
    EXPECT_EQ(DisplayInfo->screenWidth, 96);
    EXPECT_EQ(DisplayInfo->dibHeight, 64);
    EXPECT_EQ(DisplayInfo->aspect, 100);
    EXPECT_TRUE(DisplayInfo->flags & DISPLAY_BITBLT);
    // Comparing two truth values also requires the flag to be absent at the other depths.
    EXPECT_EQ((DisplayInfo->flags & DISPLAY_PALETTE8) != 0, TEST_DEPTH == 8);
    if (TEST_DEPTH == 8) {
        EXPECT_EQ(DisplayInfo->paletteSize, 256);
        EXPECT_EQ(DisplayInfo->reservedEntries, 20);
    }
    ASSERT_NE(DisplayInfo->rowBuffer, nullptr);
    DisplayInfo->rowBuffer[96 * 4 - 1] = 1;  // the whole screen width is there
}

TEST_F(DisplayTest, ZStretchDIBitsIsExportedByName)
{
    // A null name opens the running program itself. The lookup sees only dynamic symbols, so it
    // fails if the function is linked in but not exported.
    void *self = dlopen(nullptr, RTLD_NOW);
    EXPECT_EQ(dlsym(self, "ZStretchDIBits"), (void *)&ZStretchDIBits);
    dlclose(self);
}

// 2 x 3 source, bottom-up: memory row 0 is the bottom image row.
static const DWORD Pixels[3][2] = {{0x102030, 0x405060}, {0x708090, 0xA0B0C0}, {0xD0E0F0, 0x010203}};

TEST_F(DisplayTest, TwentyFourAndThirtyTwoBitSourcesDrawTheSame)
{
    // DIB rows are padded to a multiple of 4 bytes: two 24-bit pixels take 6 bytes, so each row
    // has 8.
    BYTE src32[3][2][4], src24[3][8] = {};
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 2; x++) {
            memcpy(src32[y][x], &Pixels[y][x], 4);
            memcpy(&src24[y][x * 3], &Pixels[y][x], 3);
        }
    std::vector<DWORD> shown[2];
    for (int bits : {32, 24}) {
        SCOPED_TRACE(bits);
        Target t(2, 3);
        BITMAPINFO bi = Header(2, 3, bits);
        const void *src = bits == 32 ? (const void *)src32 : (const void *)src24;
        EXPECT_EQ(ZStretchDIBits(t.dc, 0, 0, 2, 3, 0, 0, 2, 3, src, &bi, DIB_RGB_COLORS, SRCCOPY, 0), 3);
        // The comparison used as an index puts the 32-bit result in shown[0] and the 24-bit one in
        // shown[1].
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 2; x++)
                shown[bits == 24].push_back(t.at(x, y));
    }
    EXPECT_EQ(shown[0], shown[1]);
    // Upright: the last memory row is the top line. The band fallback of an
    // 8-bit screen shows deep rows in grey.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 2; x++) {
            EXPECT_EQ(shown[0][y * 2 + x], Shown(Pixels[2 - y][x])) << x << "," << y;
        }
}

TEST_F(DisplayTest, NegativeHeightDrawsMirroredFromItsTop)
{
    Target t(4, 6);
    BITMAPINFO bi = Header(2, 3, 32);
    // yDest 4, hDest -3: the rectangle's top is 4 + 1 - 3 = 2.
    EXPECT_EQ(ZStretchDIBits(t.dc, 0, 4, 2, -3, 0, 0, 2, 3, Pixels, &bi, DIB_RGB_COLORS, SRCCOPY, 0x200), 3);
    EXPECT_EQ(t.at(0, 2), Shown(Pixels[0][0]));
    EXPECT_EQ(t.at(0, 4), Shown(Pixels[2][0]));
    EXPECT_EQ(t.at(0, 1), 0u);
    EXPECT_EQ(t.at(0, 5), 0u);
}

TEST_F(DisplayTest, SixteenBitSourceGoesThroughTheBands)
{
    // 5-5-5 with red in bits 10..14: r 31, g 16, b 1.
    WORD row[2] = {(WORD)(31 << 10 | 16 << 5 | 1), 0};
    BITMAPINFO bi = Header(2, 1, 16);
    Target t(2, 1);
    EXPECT_EQ(ZStretchDIBits(t.dc, 0, 0, 2, 1, 0, 0, 2, 1, row, &bi, DIB_RGB_COLORS, SRCCOPY, 0), 1);
    // The mean is taken on the 5-bit values and widened afterwards: 50 / 3 is 16, then 128 | 4
    // gives 132, or 0x84 in each channel.
    int grey = (31 + 16 + 1 + 2) / 3;
    grey = (grey * 8) | (grey / 4);
    EXPECT_EQ(t.at(0, 0), TEST_DEPTH == 8 ? (DWORD)(grey * 0x010101) : 0xFF8408u);
    EXPECT_EQ(ZStretchDIBits(nullptr, 0, 0, 2, 1, 0, 0, 2, 1, row, &bi, DIB_RGB_COLORS, SRCCOPY, 0), 0);
}

TEST_F(DisplayTest, EightBitSourceKeepsItsIndices)
{
    // BITMAPINFO declares room for one colour only, so this layout supplies the second entry
    // directly behind the header.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } bi = {};
    bi.h = Header(4, 1, 8).bmiHeader;
    // Without this count an 8-bit header implies 256 colours, far more than the struct holds.
    bi.h.biClrUsed = 2;
    // RGBQUAD starts with blue, so this entry is 0x102030.
    bi.c[1] = {0x30, 0x20, 0x10, 0};
    BYTE row[4] = {1, 0, 1, 0};
    Target t(4, 1);
    EXPECT_EQ(ZStretchDIBits(t.dc, 0, 0, 4, 1, 0, 0, 4, 1, row, (BITMAPINFO *)&bi, DIB_RGB_COLORS, SRCCOPY, 0), 1);
    // The colour is expected unchanged at every depth, with no call to Shown: indexed rows do not
    // turn grey on an 8-bit screen as deep ones do.
    EXPECT_EQ(t.at(0, 0), 0x102030u);
    EXPECT_EQ(t.at(1, 0), 0u);
}

TEST(DisplayConvert, RowsToScreenFormats)
{
    WORD w16 = (WORD)(31 << 10 | 16 << 5 | 1);
    BYTE out[8];
    // The result is the number of bytes written, pixels times output bytes. Each 5-bit value v
    // becomes v * 8 | v / 4, so 31 reaches the full 255 and 16 becomes 132.
    EXPECT_EQ(ConvertRowToScreen((BYTE *)&w16, out, 1, 2, 3), 3);
    EXPECT_EQ(out[0], (1 * 8) | 0);
    EXPECT_EQ(out[1], (16 * 8) | 4);
    EXPECT_EQ(out[2], (31 * 8) | 7);
    EXPECT_EQ(ConvertRowToScreen((BYTE *)&w16, out, 1, 2, 1), 1);
    int g = (31 + 16 + 1 + 2) / 3;
    EXPECT_EQ(out[0], (g * 8) | (g / 4));
    // The fourth byte of each pixel, 99 and 4 here, must not reach the output.
    BYTE bgra[8] = {10, 20, 31, 99, 1, 2, 3, 4};
    EXPECT_EQ(ConvertRowToScreen(bgra, out, 2, 4, 3), 6);
    EXPECT_EQ(std::vector<BYTE>(out, out + 6), (std::vector<BYTE>{10, 20, 31, 1, 2, 3}));
    EXPECT_EQ(ConvertRowToScreen(bgra, out, 1, 4, 1), 1);
    EXPECT_EQ(out[0], (10 + 20 + 31 + 2) / 3);
    // In place: 16-bit widened to 3 bytes in the same buffer.
    BYTE shared[6] = {};
    memcpy(shared, &w16, 2);
    memcpy(shared + 2, &w16, 2);
    // Output grows faster than input, so the second pixel must be read before the first is
    // written. Otherwise byte 2, its low byte, would already be 255 and its blue would come out as
    // 255 instead of 8.
    ConvertRowToScreen(shared, shared, 2, 2, 3);
    EXPECT_EQ(shared[2], 255);
    EXPECT_EQ(shared[5], 255);
    EXPECT_EQ(shared[3], 8);
}

TEST_F(DisplayTest, CubePaletteAndMatrix)
{
    const LOGPALETTE *lp = GetSharedLogPalette();
    ASSERT_NE(lp, nullptr);
    EXPECT_NE(GetSharedPalette(), nullptr);
    EXPECT_EQ(lp->palVersion, 0x300);
    ASSERT_EQ(lp->palNumEntries, 256);
    // Red varies fastest in the cube, then green, then blue, in steps of 51. Index 193 is
    // therefore red 1, green 2, blue 5.
    EXPECT_EQ(lp->palPalEntry[1 + 6 * 2 + 36 * 5].peRed, 51);
    EXPECT_EQ(lp->palPalEntry[1 + 6 * 2 + 36 * 5].peGreen, 102);
    EXPECT_EQ(lp->palPalEntry[1 + 6 * 2 + 36 * 5].peBlue, 255);
    // The cube fills 216 entries; the remaining 40 repeat its first 40.
    for (int i = 216; i < 256; i++)
        EXPECT_EQ(memcmp(&lp->palPalEntry[i], &lp->palPalEntry[i - 216], sizeof(PALETTEENTRY)), 0) << i;
    static const LONG firstRow[16] = {0, 44, 9, 41, 3, 46, 12, 43, 1, 44, 10, 41, 3, 46, 12, 43};
    for (int y = 0; y < 16; y++)
        EXPECT_EQ(CubeThreshold(0, y), firstRow[y]) << y;
    int below25 = 0;
    for (int x = 0; x < 16; x++)
        for (int y = 0; y < 16; y++) {
            LONG t = CubeThreshold(x, y);
            // A channel goes up a level when its remainder after dividing by 51 exceeds the
            // threshold. With no threshold below 0, an exact level, whose remainder is 0, never
            // moves.
            EXPECT_GE(t, 0);
            EXPECT_LE(t, 50);
            below25 += t < 25;
        }
    EXPECT_EQ(below25, 126);
}

TEST_F(DisplayTest, OrderedDitherToCubeIndices)
{
    // Exact cube levels map to their index wherever they stand.
    std::vector<BYTE> row(17 * 4);
    // Different offsets per channel expose swapped channels: pixel 1 has blue 51, green 153 and
    // red 255, which gives index 5 + 18 + 36 = 59.
    for (int i = 0; i < 17; i++) {
        row[4 * i] = (BYTE)(i % 6 * 51);           // blue
        row[4 * i + 1] = (BYTE)((i + 2) % 6 * 51);  // green
        row[4 * i + 2] = (BYTE)((i + 4) % 6 * 51);  // red
    }
    // The filler 0xEE is 238, above the highest cube index of 215, so an untouched byte cannot
    // pass for output.
    std::vector<BYTE> out(20 * 2, 0xEE);
    DitherRowsToPalette(row.data(), out.data(), 4, 3, 17, 1, 5);
    for (int i = 0; i < 17; i++)
        EXPECT_EQ(out[i], (i + 4) % 6 + 6 * ((i + 2) % 6) + 36 * (i % 6)) << i;
    EXPECT_EQ(out[17], 0xEE);  // padding to 4 bytes is skipped, not written
    // Flat grey 25 over 16 x 16: index 43 (level 1 in all three) exactly
    // where the threshold is below 25.
    std::vector<BYTE> grey(16 * 16 * 3, 25), idx(16 * 16);
    DitherRowsToPalette(grey.data(), idx.data(), 3, 0, 16, 16, 0);
    int ones = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            BYTE v = idx[y * 16 + x];
            EXPECT_EQ(v, CubeThreshold(x, y) < 25 ? 43 : 0);
            ones += v == 43;
        }
    // The loop takes its expectation from CubeThreshold itself; this fixed count, equal to the one
    // in the matrix test, ties the result to a known number.
    EXPECT_EQ(ones, 126);
}

TEST_F(DisplayTest, PaletteRecords)
{
    IMAGEWINSTRUCT img = {};
    EXPECT_EQ(SelectImagePalette(&img, nullptr, 0), -1);
    EXPECT_EQ(SetImagePaletteMode(&img, 160, 0), 1);
    ASSERT_NE(img.dispPal, nullptr);
    EXPECT_EQ(img.dispPal->flags & 1, 1);
    EXPECT_EQ(GetImagePaletteHandle(&img), GetSharedPalette());
    EXPECT_EQ(img.dispPal->colorCount, 256);
    HDC dc = GetDC(nullptr);
    EXPECT_GE(SelectImagePalette(&img, dc, 0), 0);
    // A last argument of 1 puts back the palette remembered by the previous call and forgets it,
    // so it must follow a selection and works once. It comes before ReleaseDC, while the DC is
    // still held.
    EXPECT_EQ(SelectImagePalette(&img, dc, 1), 0);
    EXPECT_EQ(SelectImagePalette(&img, dc, 1), -1);  // nothing remembered now
    ReleaseDC(nullptr, dc);
    // A reserved mode leaves the record without a palette.
    EXPECT_EQ(SetImagePaletteMode(&img, 160 | 4, 0), 0);
    FreeImagePalette(&img);  // shared: not deleted
    EXPECT_EQ(img.dispPal, nullptr);
    // The shared palette must outlive the image's record, since other images and later tests use
    // the same handle.
    EXPECT_NE(GetSharedPalette(), nullptr);
}
