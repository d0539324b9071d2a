// Pixel rows between the six format codes, RGB and HLS, rows between RGB
// and CMYK, line clipping and the screen tints.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <vector>

#include "imagestore/imagestore.h"
#include "raster/cmyk.h"
#include "raster/merge.h"

namespace {

// One conversion: width counts pixels, and in and out are bytes. For codes 1 to 5 the code is also
// the number of bytes a pixel takes, while code 0 packs eight pixels into a byte. Only as many
// bytes as out lists are compared, so an empty out checks just the returned length.
struct RowCase {
    int source, target;
    DWORD width;
    std::vector<BYTE> in, out;
};

// Two pixels (or more) a case, so that a conversion running the wrong way
// through the shared buffer shows.
const RowCase RowCases[] = {
    {0, 1, 10, {0xA0, 0x40}, {255, 0, 255, 0, 0, 0, 0, 0, 0, 255}},
    {0, 2, 2, {0x80}, {0xFF, 0x7F, 0x00, 0x00}},
    {0, 3, 2, {0x80}, {255, 255, 255, 0, 0, 0}},
    {0, 4, 2, {0x40}, {0, 0, 0, 255, 255, 255, 255, 255}},
    {1, 2, 2, {200, 7}, {0x39, 0x67, 0x00, 0x00}},
    {1, 3, 2, {200, 7}, {200, 200, 200, 7, 7, 7}},
    {1, 4, 2, {200, 7}, {200, 200, 200, 255, 7, 7, 7, 255}},
    {2, 1, 2, {0x1F, 0x3C, 0xFF, 0xFF}, {132, 255}},
    {2, 3, 2, {0x1F, 0x3C, 0xFF, 0xFF}, {255, 0, 123, 255, 255, 255}},
    {2, 4, 2, {0x1F, 0x3C, 0xFF, 0xFF}, {255, 0, 123, 0, 255, 255, 255, 255}},
    {3, 1, 2, {10, 20, 30, 255, 255, 254}, {20, 255}},
    {3, 2, 2, {0xF8, 0x80, 0x08, 7, 7, 7}, {0x1F, 0x06, 0x00, 0x00}},
    {3, 4, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
    {4, 1, 2, {10, 20, 30, 0, 1, 1, 2, 9}, {20, 2}},
    {4, 2, 2, {0xF8, 0x80, 0x08, 1, 0xF8, 0x80, 0x08, 0}, {0x1F, 0x86, 0x1F, 0x06}},
    {4, 3, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 5, 6, 7}},
    {4, 5, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 0, 5, 6, 7, 8, 0}},
    {5, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 6, 7, 8, 9}},
    // Pairs without a conversion leave the row as it is.
    {3, 3, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
    {1, 0, 2, {1, 2}, {}},
    {5, 3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6}},
    {2, 5, 2, {1, 2, 3, 4}, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0}},
};

TEST(ConvertPixelRow, EveryPairOfFormats)
{
    for (const RowCase &c : RowCases) {
        // Five bytes a pixel is the widest format, so the row can grow in place whatever the
        // target is.
        std::vector<BYTE> row(c.width * 5, 0);
        std::copy(c.in.begin(), c.in.end(), row.begin());
        DWORD length = ConvertPixelRow(row.data(), c.width, c.source, c.target);
        // The length follows from the target alone, also for pairs that have no conversion. From 1
        // to 0 it is therefore 0.
        EXPECT_EQ(length, c.width * (DWORD)c.target) << c.source << " to " << c.target;
        std::vector<BYTE> got(row.begin(), row.begin() + c.out.size());
        EXPECT_EQ(got, c.out) << c.source << " to " << c.target;
    }
}

// Widening in place has to start at the right end. Going from the left, the fifth byte of pixel 0
// would overwrite the first byte of pixel 1 before it was read. The full row grows from 2560 to
// 3200 bytes and must come back unchanged.
TEST(ConvertPixelRow, FullWidthRowInPlace)
{
    std::vector<BYTE> row(640 * 5);
    for (DWORD x = 0; x < 640; x++)
        for (int b = 0; b < 4; b++)
            row[x * 4 + b] = (BYTE)(x + b * 50);
    ConvertPixelRow(row.data(), 640, 4, 5);
    ConvertPixelRow(row.data(), 640, 5, 3);  // no conversion
    ConvertPixelRow(row.data(), 640, 5, 4);
    for (DWORD x = 0; x < 640; x++)
        for (int b = 0; b < 4; b++)
            ASSERT_EQ(row[x * 4 + b], (BYTE)(x + b * 50)) << x;
}

// The pixel of a format as plain arithmetic, for the direct loops of the
// common pairs: blue, green, red, alpha.
void RefPixel(const BYTE *row, DWORD i, int format, BYTE bgra[4])
{
    if (format == 1) {
        bgra[0] = bgra[1] = bgra[2] = row[i];
        bgra[3] = 255;
    } else if (format == 2) {
        // The 16-bit pixel is stored low byte first, with blue in the lowest five bits, then
        // green, then red, and alpha in the top bit.
        unsigned w = row[i * 2] | (row[i * 2 + 1] << 8);
        for (int c = 0; c < 3; c++) {
            unsigned v = (w >> (5 * c)) & 31;
            // Repeating the top bits at the bottom stretches 0 to 31 over 0 to 255. For the word
            // 0x3C1F, blue is 31 and gives 255, green is 0, and red is 15 and gives 120 + 3 = 123.
            bgra[c] = (BYTE)((v << 3) | (v >> 2));
        }
        bgra[3] = w & 0x8000 ? 255 : 0;
    } else {
        // Serves formats 3 and 4 only, where the code is also the distance between pixels.
        memcpy(bgra, row + i * format, 3);
        bgra[3] = format == 4 ? row[i * 4 + 3] : 255;
    }
}

TEST(ConvertPixelRow, CommonPairsMatchThePlainForm)
{
    const int pairs[][2] = {{3, 4}, {2, 4}, {1, 4}, {4, 3}};
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    DWORD seed = 99;
    for (const auto &pair : pairs)
        for (DWORD width : {1u, 2u, 7u, 640u}) {
            std::vector<BYTE> in(width * 5);
            for (BYTE &b : in)
                b = (BYTE)((seed = seed * 1103515245 + 12345) >> 24);
            std::vector<BYTE> row = in;
            ConvertPixelRow(row.data(), width, pair[0], pair[1]);
            for (DWORD i = 0; i < width; i++) {
                BYTE bgra[4];
                RefPixel(in.data(), i, pair[0], bgra);
                // Compares as many bytes as the target has, so alpha drops out of the comparison
                // when the target is 3.
                ASSERT_EQ(memcmp(&row[i * pair[1]], bgra, pair[1]), 0)
                    << pair[0] << " to " << pair[1] << ", pixel " << i << " of " << width;
            }
        }
}

// Hue runs from red at 0 through green at 512 to blue at 1024, and is -1 for a grey. Lightness is
// half the sum of the largest and smallest channel: (200 + 50) / 2 = 125. Saturation there is 255
// * 150 / 250 = 153.
struct HLSCase {
    int r, g, b, h, l, s;
};

TEST(HLS, RGBToHLSAndBack)
{
    const HLSCase cases[] = {
        {255, 0, 0, 0, 127, 255},   {0, 0, 255, 1024, 127, 255}, {0, 255, 0, 512, 127, 255},
        {100, 100, 100, -1, 100, 0}, {200, 100, 50, 86, 125, 153},
    };
    for (const HLSCase &c : cases) {
        int h, l, s;
        RGBtoHLS(c.r, c.g, c.b, &h, &l, &s);
        EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(l, c.l);
        EXPECT_EQ(s, c.s);
    }
    int r, g, b;
    HLStoRGB(&r, &g, &b, -1, 100, 0);
    // The three channels are packed into one number, three digits each, so one comparison shows
    // all of them.
    EXPECT_EQ(r * 1000000 + g * 1000 + b, 100100100);
    HLStoRGB(&r, &g, &b, 86, 125, 153);
    EXPECT_EQ(r * 1000000 + g * 1000 + b, 200100050);
    HLStoRGB(&r, &g, &b, 0, 127, 255);
    // Red comes back as 254 and not 255: halving 255 gave a lightness of 127, and doubling that
    // loses the odd one.
    EXPECT_EQ(r * 1000000 + g * 1000 + b, 254000000);
    // Red of hue 1535 is v(2047), brought back to v(511).
    HLStoRGB(&r, &g, &b, 1535, 128, 255);
    EXPECT_EQ(r * 1000000 + g * 1000 + b, 255001001);
}

// The image store reaches the separation tables through ConvertRowFormat;
// the tables here are those of the built-in parameters.
TEST(ConvertRowFormat, BetweenModelsAndSizes)
{
    // Must come before the conversions, which read these tables.
    BuildCMYKTables(&CMYKCalibration);
    BYTE row[15] = {0, 0, 100, 0, 50, 0, 0, 0, 0, 60};
    ConvertRowFormat(row, 2, 5, 3, ROWMODEL_CMYK, ROWMODEL_RGB);
    // The first pixel's ink is in its third byte and lowers mostly the third colour byte, red, to
    // 172. The second has no ink and becomes white. Both alpha bytes are dropped.
    const BYTE expect[6] = {239, 227, 172, 255, 255, 255};
    EXPECT_EQ(0, memcmp(row, expect, 6));

    BYTE rgb[10] = {255, 255, 255, 5, 0, 0, 0, 6};
    ConvertRowFormat(rgb, 2, 4, 5, ROWMODEL_RGB, ROWMODEL_CMYK);
    // White needs no ink and black goes entirely into the fourth byte. The alpha values 5 and 6
    // move to the fifth.
    const BYTE cmyk[10] = {0, 0, 0, 0, 5, 0, 0, 0, 255, 6};
    EXPECT_EQ(0, memcmp(rgb, cmyk, 10));
}

TEST(ClipLine, CohenSutherland)
{
    int x0 = -10, y0 = 5, x1 = 20, y1 = 5;
    EXPECT_EQ(ClipLine(&x0, &y0, &x1, &y1, 0, 0, 9, 9), 1);
    // The ends are changed in place and packed as x * 1000 + y, so 5 is the point 0, 5 and 9005 is
    // 9, 5. The limits 0 and 9 belong to the window.
    EXPECT_EQ(x0 * 1000 + y0, 5);
    EXPECT_EQ(x1 * 1000 + y1, 9005);
    x0 = -5, y0 = -5, x1 = 14, y1 = 14;
    EXPECT_EQ(ClipLine(&x0, &y0, &x1, &y1, 0, 0, 9, 9), 1);
    EXPECT_EQ(x0 * 1000 + y0, 0);
    EXPECT_EQ(x1 * 1000 + y1, 9009);
    // Both ends lie above the window, so nothing is left of the line and the answer is 0.
    x0 = 2, y0 = -5, x1 = 8, y1 = -1;
    EXPECT_EQ(ClipLine(&x0, &y0, &x1, &y1, 0, 0, 9, 9), 0);
}

TEST(Tints, OnlyPixelsWithAlphaAreTinted)
{
    BYTE row[8] = {0, 100, 50, 255, 10, 20, 30, 0};
    BlendMaskTintAlpha(row, 2);
    // Each tinted byte is cut to a quarter, and the first and third gain 192: 0 gives 192, 100
    // gives 25, 50 gives 12 + 192. Alpha itself is kept.
    const BYTE masked[8] = {192, 25, 192 + 12, 255, 10, 20, 30, 0};
    EXPECT_EQ(0, memcmp(row, masked, 8));

    // An alpha of 1 is enough to be tinted, so the test is for nonzero and the amount does not
    // matter.
    BYTE fill[8] = {0, 0, 0, 1, 10, 20, 30, 0};
    BlendMaskTintFixed(fill, 2);
    const BYTE filled[8] = {128, 128, 128, 1, 10, 20, 30, 0};
    EXPECT_EQ(0, memcmp(fill, filled, 8));
}

}  // namespace
