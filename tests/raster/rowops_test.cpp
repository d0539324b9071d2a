// Pixel-row primitives: compositing, alpha moves, masks, noise, colorize.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "raster/rowops.h"

namespace {

typedef std::vector<BYTE> Px;

struct CompositeCase {
    const char *what;
    Px source, target;
    DWORD flags;
    bool zeroTable;
    Px want;
};

TEST(RowOps, AlphaCompositeRow)
{
    const DWORD fill128 = COMPOSITE_FILL | (128u << 16);
    const CompositeCase cases[] = {
        {"transparent source skips", {1, 2, 3, 0}, {9, 8, 7, 6}, fill128, false, {9, 8, 7, 6}},
        {"opaque fill", {1, 2, 3, 255}, {9, 8, 7, 6}, fill128, false, {1, 2, 3, 128}},
        {"opaque erase", {1, 2, 3, 255}, {9, 8, 7, 6}, COMPOSITE_ERASE, false, {1, 2, 3, 0}},
        {"half merge", {100, 100, 100, 128}, {200, 200, 200, 128}, 0, false, {150, 150, 150, 192}},
        {"half erase", {100, 100, 100, 128}, {200, 200, 200, 200}, COMPOSITE_ERASE, false,
         {150, 150, 150, 100}},
        {"half fill 40", {100, 100, 100, 128}, {200, 200, 200, 200}, COMPOSITE_FILL | (40u << 16),
         false, {150, 150, 150, 120}},
        {"red and alpha protected", {1, 2, 3, 255}, {9, 8, 7, 6}, 1 | 8, false, {1, 2, 7, 6}},
        {"table maps all to 0", {1, 2, 3, 255}, {9, 8, 7, 6}, fill128, true, {9, 8, 7, 6}},
    };
    BYTE zero[256] = {};
    for (const CompositeCase &c : cases) {
        Px t = c.target;
        AlphaCompositeRow(c.source.data(), t.data(), 1, c.flags, c.zeroTable ? zero : nullptr, 4);
        EXPECT_EQ(t, c.want) << c.what;
    }
    // CMYK: black is colour byte 3, guarded by bit 1; alpha by bit 16.
    Px s5 = {10, 20, 30, 40, 255}, t5 = {0, 0, 0, 0, 0};
    AlphaCompositeRow(s5.data(), t5.data(), 1, 1 | 16, nullptr, 5);
    EXPECT_EQ(t5, (Px{10, 20, 30, 0, 0}));
}

TEST(RowOps, AlphaMovesAndMasks)
{
    Px src = {0, 0, 0, 200, 0, 0, 0, 0}, tgt = {5, 5, 5, 100, 5, 5, 5, 100};
    CopyAlphaRow(src.data(), tgt.data(), 2, 1, 4);
    EXPECT_EQ(tgt, (Px{5, 5, 5, 55, 5, 5, 5, 255}));
    MultiplyAlphaRow(src.data(), tgt.data(), 2, 0, 4);
    EXPECT_EQ(tgt, (Px{5, 5, 5, 43, 5, 5, 5, 0}));

    Px bsrc = {100, 100, 100, 100}, btgt = {200, 200, 200, 200};
    BYTE mask[1] = {128};
    BlendRowThroughMask(bsrc.data(), btgt.data(), mask, 1, 8, nullptr, 4);
    EXPECT_EQ(btgt, (Px{150, 150, 150, 200}));  // alpha guarded
    BlendRowThroughMask(bsrc.data(), btgt.data(), mask, 1, 0, nullptr, 4);
    EXPECT_EQ(btgt, (Px{125, 125, 125, 150}));  // alpha blended like a colour

    Px row = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    BYTE alpha[2];
    ExtractInsertAlphaRow(alpha, row.data(), 2, 0, 5);
    EXPECT_EQ(alpha[0], 5);
    EXPECT_EQ(alpha[1], 10);
    Px wiped = row;
    wiped[4] = wiped[9] = 0;
    ExtractInsertAlphaRow(wiped.data(), alpha, 2, 1, 5);
    EXPECT_EQ(wiped, row);
}

TEST(RowOps, AddNoiseRow)
{
    Px row = {0, 128, 255, 77, 10, 20, 30, 40};
    const DWORD none[4] = {0, 0, 0, 0};
    Px out(8);
    AddNoiseRow(row.data(), out.data(), 2, none, 1234, 4);
    EXPECT_EQ(out, row);

    // Amount 1 on every colour byte moves each by -1 or 0; alpha is copied.
    const DWORD one[4] = {1, 1, 1, 1};
    AddNoiseRow(row.data(), out.data(), 2, one, 1234, 4);
    for (int i = 0; i < 8; i++) {
        if (i % 4 == 3) {
            EXPECT_EQ(out[i], row[i]);
            continue;
        }
        int d = out[i] - row[i];
        EXPECT_TRUE(d == 0 || d == -1 || (row[i] == 0 && d == 0)) << i;
    }

    // The register's first step from seed 1 is 0xB400: 46080 mod 200 = 80,
    // so an amount of 100 moves the byte by -20. Amount k goes to byte N-2-k.
    const DWORD redOnly[4] = {100, 0, 0, 0};
    Px p = {50, 50, 50, 9};
    AddNoiseRow(p.data(), p.data(), 1, redOnly, 1, 4);
    EXPECT_EQ(p, (Px{50, 50, 30, 9}));

    // Seed 0 keeps the register at 0: every noisy byte is lowered by its
    // amount, clamped at 0.
    const DWORD big[4] = {255, 255, 255, 255};
    Px c = {0, 100, 255, 1, 2};
    AddNoiseRow(c.data(), c.data(), 1, big, 0, 5);
    EXPECT_EQ(c, (Px{0, 0, 0, 0, 2}));
}

TEST(RowOps, HlsRowsAndColorize)
{
    Px grey = {90, 90, 90, 7};
    RGBToHLSRow(grey.data(), 1);
    EXPECT_EQ(grey, (Px{0, 90, 0, 7}));
    Px target = {1, 2, 3, 4};
    HLSMergeRow(grey.data(), target.data(), 1, 0);
    EXPECT_EQ(grey, (Px{90, 90, 90, 7}));

    // Hue protected: the target's hue (red) with the source's lightness and
    // saturation (from blue 200).
    Px src = {200, 0, 0, 255};
    RGBToHLSRow(src.data(), 1);
    EXPECT_EQ(src, (Px{255, 100, 170, 255}));
    Px red = {0, 0, 255, 255};
    HLSMergeRow(src.data(), red.data(), 1, 1);
    EXPECT_EQ(src, (Px{0, 0, 200, 255}));
    EXPECT_EQ(BrushToolProc(nullptr, 0, 0, 0), 1);
}

}  // namespace
