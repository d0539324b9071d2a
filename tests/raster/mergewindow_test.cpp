// MergeRowIntoWindow over the row-interface double: the image's mask,
// colour model, protection, noise and opacity, and the row store's codes.
#include <gtest/gtest.h>
#include <string.h>

#include <thread>
#include <vector>

#include "raster/merge.h"
#include "raster/rowops.h"
#include "support/rowstoredouble.h"

namespace {

typedef std::vector<BYTE> Px;

class MergeWindow : public testing::Test {
protected:
    void TearDown() override { FreeFakeImages(); }
};

Px Pixel(const FakeImage *image, int x, int y)
{
    const DWORD n = image->record.bytesPerPixel;
    const BYTE *p = &image->rows[y][(size_t)x * n];
    return Px(p, p + n);
}

TEST_F(MergeWindow, OpaqueNormalWritesTheSourceWithTheFlagsUnchanged)
{
    HWND w = NewFakeImage(8, 4, 4, 10);
    Px src = {1, 2, 3, 255, 4, 5, 6, 255};
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 2, 3, 1, 0x200, 64, 255, MERGE_STRAIGHT), 0);
    FakeImage *img = FakeImageOf(w);
    EXPECT_EQ(Pixel(img, 2, 1), (Px{1, 2, 3, 255}));
    EXPECT_EQ(Pixel(img, 3, 1), (Px{4, 5, 6, 255}));
    EXPECT_EQ(Pixel(img, 1, 1), (Px{10, 10, 10, 10}));
    EXPECT_EQ(Pixel(img, 2, 0), (Px{10, 10, 10, 10}));
    EXPECT_EQ(img->lastReadFlags, 0x200u);
    EXPECT_EQ(img->lastWriteFlags, 64u);
}

TEST_F(MergeWindow, RowStoreCodesAreHandedUp)
{
    HWND w = NewFakeImage(4, 1, 4, 10);
    FakeImage *img = FakeImageOf(w);
    Px src = {1, 2, 3, 128};
    img->readResult = -2;
    EXPECT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 100, MERGE_ADD), -2);
    EXPECT_EQ(img->writes, 0);
    EXPECT_EQ(src, (Px{1, 2, 3, 128}));
    img->readResult = 0;
    img->writeResult = -12;
    EXPECT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 255, 0), -12);
    HWND empty = NewWindowWithoutImage();
    EXPECT_EQ(MergeRowIntoWindow(empty, src.data(), 0, 0, 0, 0, 0, 255, 0), -4);  // no record
    DestroyWindow(empty);
    EXPECT_EQ(MergeRowIntoWindow(w, src.data(), 0, 700, 0, 0, 0, 255, 0), -4);
}

TEST_F(MergeWindow, OpacityMixesBackTowardTheTarget)
{
    HWND w = NewFakeImage(1, 1, 4, 200);
    Px src = {0, 0, 0, 255};
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 0, MERGE_STRAIGHT), 0);
    EXPECT_EQ(Pixel(FakeImageOf(w), 0, 0), (Px{200, 200, 200, 200}));
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 128, MERGE_STRAIGHT), 0);
    // merged 0, 0, 0, 255 mixed half way back: (200 x 127 + 255) >> 8 and
    // (200 x 127 + 255 x 128 + 255) >> 8.
    EXPECT_EQ(Pixel(FakeImageOf(w), 0, 0), (Px{100, 100, 100, 227}));
}

TEST_F(MergeWindow, TheMaskGuardsTheTargetAlpha)
{
    HWND w = NewFakeImage(2, 1, 4, 0);
    FakeImage *img = FakeImageOf(w);
    img->record.maskState = MASK_USE;
    img->rows[0] = {100, 100, 100, 255, 100, 100, 100, 0};  // masked in, masked out
    Px src = {0, 0, 0, 255, 0, 0, 0, 255};
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 1, 0, 0, 0, 255, MERGE_STRAIGHT), 0);
    EXPECT_EQ(img->rows[0], (Px{0, 0, 0, 255, 100, 100, 100, 0}));

    img->record.maskMode = MASK_INVERTED;  // outside: a full mask removes the source
    img->rows[0] = {100, 100, 100, 255, 100, 100, 100, 0};
    src = {0, 0, 0, 255, 0, 0, 0, 255};
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 1, 0, 0, 0, 255, MERGE_STRAIGHT), 0);
    EXPECT_EQ(img->rows[0], (Px{100, 100, 100, 255, 0, 0, 0, 0}));
}

TEST_F(MergeWindow, ProtectedChannelsAndModes)
{
    HWND w = NewFakeImage(1, 1, 4, 0);
    FakeImage *img = FakeImageOf(w);
    img->rows[0] = {200, 100, 50, 255};
    img->record.protectBits = 4;  // blue
    Px src = {0, 128, 128, 255};
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 255, MERGE_STRAIGHT | 0x408), 0);
    EXPECT_EQ(img->rows[0], (Px{200, 50, 25, 255}));  // multiply: t - ((255 - s) t + 255) >> 8
}

TEST_F(MergeWindow, HlsModelColorizesWithTheTargetsHue)
{
    HWND w = NewFakeImage(1, 1, 4, 0);
    FakeImage *img = FakeImageOf(w);
    img->record.colorModel = MODEL_HLS;
    img->record.protectBits = 1;  // the hue comes from the target
    img->rows[0] = {0, 0, 255, 255};  // red
    Px src = {200, 0, 0, 255};        // blue 200
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 255, MERGE_STRAIGHT), 0);
    // Blue's lightness 100 and saturation 255 with red's hue. The hue bit does
    // not keep red out of the merge.
    EXPECT_EQ(img->rows[0], (Px{0, 0, 200, 255}));
}

TEST_F(MergeWindow, NoiseIsSeededFromTheThreadsOwnSequence)
{
    auto run = [](Px *out) {
        HWND w = NewFakeImage(4, 1, 4, 0);
        FakeImage *img = FakeImageOf(w);
        img->record.channelValues[0] = 20;  // red
        img->record.channelValues[2] = 5;   // blue
        CrtSrand(1);
        Px src(16, 128);
        for (int i = 3; i < 16; i += 4)
            src[i] = 255;
        MergeRowIntoWindow(w, src.data(), 0, 3, 0, 0, 0, 255, MERGE_STRAIGHT);
        *out = img->rows[0];
    };
    Px mine, theirs;
    run(&mine);
    std::thread other(run, &theirs);
    other.join();
    EXPECT_EQ(mine, theirs);

    // The first value of a fresh sequence is 41.
    Px want(16, 128);
    for (int i = 3; i < 16; i += 4)
        want[i] = 255;
    const DWORD amounts[4] = {20, 0, 5, 0};
    AddNoiseRow(want.data(), want.data(), 4, amounts, 41, 4);
    EXPECT_EQ(mine, want);
    EXPECT_NE(mine[2], 128);
    EXPECT_EQ(mine[1], 128);  // green has no noise
}

TEST_F(MergeWindow, CopyModeWritesThePremultipliedSourceAsItIs)
{
    HWND w = NewFakeImage(2, 1, 4, 90);
    FakeImage *img = FakeImageOf(w);
    Px src = {1, 2, 3, 4, 5, 6, 7, 0};
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 1, 0, 0, 0, 10, MERGE_COPY), 0);
    EXPECT_EQ(img->rows[0], src);
    EXPECT_FALSE(img->lastReadHadBuffer);  // the row was only made present
}

TEST_F(MergeWindow, CmykImages)
{
    HWND w = NewFakeImage(1, 1, 5, 0);
    FakeImage *img = FakeImageOf(w);
    img->rows[0] = {10, 20, 30, 40, 255};
    Px src = {200, 0, 100, 77, 255};
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 255, MERGE_STRAIGHT | MERGE_LIGHTER), 0);
    EXPECT_EQ(img->rows[0], (Px{10, 0, 30, 40, 255}));  // fewer inks are lighter; black kept
    img->record.protectBits = 1;  // black
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 255, MERGE_STRAIGHT), 0);
    EXPECT_EQ(img->rows[0], (Px{200, 0, 100, 40, 255}));
}

// Clear ends of a span are neither read nor written, with the same image
// afterwards as the plain merge of the whole span: random spans of runs
// (wholly clear ones among them) at random opacity, in every Normal and
// mode flag, with and without noise.
TEST_F(MergeWindow, ClearEndsOfASpanLeaveTheSameImage)
{
    unsigned seed = 640;
    for (int round = 0; round < 300; round++) {
        const int width = 40, x0 = rand_r(&seed) % width, x1 = x0 + rand_r(&seed) % (width - x0);
        const int count = x1 - x0 + 1;
        Px source((size_t)count * 4);
        for (int p = 0; p < count; p++) {
            const bool clear = round % 5 == 0 || p < count / 3 || rand_r(&seed) % 4 == 0;
            for (int c = 0; c < 4; c++)
                source[(size_t)p * 4 + c] = (BYTE)rand_r(&seed);
            if (clear)
                source[(size_t)p * 4 + 3] = 0;
        }
        const DWORD flags[] = {MERGE_STRAIGHT, 0, MERGE_STRAIGHT | MERGE_MULTIPLY, MERGE_ADD, MERGE_COPY};
        const DWORD mergeFlags = flags[rand_r(&seed) % 5];
        const int opacity = rand_r(&seed) % 3 == 0 ? 255 : rand_r(&seed) % 256;
        const bool noise = round % 7 == 0;
        std::vector<std::vector<BYTE>> rows[2];
        int writes[2];
        for (int fast = 0; fast < 2; fast++) {
            MergeFastRows = fast;
            HWND w = NewFakeImage(width, 1, 4, 0);
            FakeImage *img = FakeImageOf(w);
            unsigned fill = 99;
            for (BYTE &b : img->rows[0])
                b = (BYTE)rand_r(&fill);
            if (noise)
                img->record.channelValues[1] = 9;
            Px s = source;
            CrtSrand(5);
            ASSERT_EQ(MergeRowIntoWindow(w, s.data(), x0, x1, 0, 0, 0, opacity, mergeFlags), 0);
            rows[fast] = img->rows;
            writes[fast] = img->writes;
            FreeFakeImages();
        }
        MergeFastRows = 1;
        ASSERT_EQ(rows[1], rows[0]) << "round " << round;
        EXPECT_EQ(writes[1], writes[0]);
    }
}

}  // namespace
