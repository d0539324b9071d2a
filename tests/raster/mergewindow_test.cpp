// MergeRowIntoWindow into image windows of the program's own store: the
// image's mask, colour model, protection, noise and opacity, and the row
// store's codes.
#include <gtest/gtest.h>
#include <string.h>

#include <thread>
#include <vector>

#include "raster/merge.h"
#include "raster/rowops.h"
#include "support/frameworld.h"
#include "support/storeimage.h"

namespace {

// The frame and image store of every test in this program.
::testing::Environment *const world = ::testing::AddGlobalTestEnvironment(new FrameWorld("raster", "Raster Test"));

typedef std::vector<BYTE> Px;

// The images a test makes, closed at its end.
class MergeWindow : public testing::Test {
protected:
    std::vector<HWND> images;
    HWND NewImage(int width, int height, DWORD n, BYTE fill)
    {
        images.push_back(NewStoreImage(width, height, n, fill));
        return images.back();
    }
    void TearDown() override
    {
        for (HWND w : images)
            CloseStoreImage(w);
    }
};

Px Pixel(HWND image, int x, int y)
{
    const DWORD n = StoreRecord(image)->bytesPerPixel;
    Px row = StoreRow(image, y);
    return Px(row.begin() + x * n, row.begin() + (x + 1) * n);
}

TEST_F(MergeWindow, OpaqueNormalWritesTheSourceWithTheFlagsUnchanged)
{
    HWND w = NewImage(8, 4, 4, 10);
    Px src = {1, 2, 3, 255, 4, 5, 6, 255};
    {
        RowWatch watch(w);
        ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 2, 3, 1, 0x200, 64, 255, MERGE_STRAIGHT), 0);
        EXPECT_EQ(watch.lastReadFlags, 0x200u);
        EXPECT_EQ(watch.lastWriteFlags, 64u);
    }
    EXPECT_EQ(Pixel(w, 2, 1), (Px{1, 2, 3, 255}));
    EXPECT_EQ(Pixel(w, 3, 1), (Px{4, 5, 6, 255}));
    EXPECT_EQ(Pixel(w, 1, 1), (Px{10, 10, 10, 10}));
    EXPECT_EQ(Pixel(w, 2, 0), (Px{10, 10, 10, 10}));
}

TEST_F(MergeWindow, RowStoreCodesAreHandedUp)
{
    HWND w = NewImage(4, 1, 4, 10);
    Px src = {1, 2, 3, 128};
    {
        RowWatch watch(w);
        watch.readResult = -2;
        EXPECT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 100, MERGE_ADD), -2);
        EXPECT_EQ(watch.writes, 0);
        EXPECT_EQ(src, (Px{1, 2, 3, 128}));
        watch.readResult = 0;
        watch.writeResult = -12;
        EXPECT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 255, 0), -12);
    }
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.lpszClassName = "NOIMAGECLASS";
    RegisterClass(&wc);
    HWND empty = CreateWindowEx(0, "NOIMAGECLASS", "", WS_POPUP, 0, 0, 4, 4, NULL, NULL, NULL, NULL);
    EXPECT_EQ(MergeRowIntoWindow(empty, src.data(), 0, 0, 0, 0, 0, 255, 0), -4);  // no record
    DestroyWindow(empty);
    EXPECT_EQ(MergeRowIntoWindow(w, src.data(), 0, 700, 0, 0, 0, 255, 0), -4);
}

TEST_F(MergeWindow, OpacityMixesBackTowardTheTarget)
{
    HWND w = NewImage(1, 1, 4, 200);
    Px src = {0, 0, 0, 255};
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 0, MERGE_STRAIGHT), 0);
    EXPECT_EQ(Pixel(w, 0, 0), (Px{200, 200, 200, 200}));
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 128, MERGE_STRAIGHT), 0);
    // merged 0, 0, 0, 255 mixed half way back: (200 x 127 + 255) >> 8 and
    // (200 x 127 + 255 x 128 + 255) >> 8.
    EXPECT_EQ(Pixel(w, 0, 0), (Px{100, 100, 100, 227}));
}

TEST_F(MergeWindow, TheMaskGuardsTheTargetAlpha)
{
    HWND w = NewImage(2, 1, 4, 0);
    IMAGEWINSTRUCT *img = StoreRecord(w);
    img->maskState = MASK_USE;
    img->maskMode = MASK_NORMAL;
    SetStoreRow(w, 0, {100, 100, 100, 255, 100, 100, 100, 0});  // masked in, masked out
    Px src = {0, 0, 0, 255, 0, 0, 0, 255};
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 1, 0, 0, 0, 255, MERGE_STRAIGHT), 0);
    EXPECT_EQ(StoreRow(w, 0), (Px{0, 0, 0, 255, 100, 100, 100, 0}));

    img->maskMode = MASK_INVERTED;  // outside: a full mask removes the source
    SetStoreRow(w, 0, {100, 100, 100, 255, 100, 100, 100, 0});
    src = {0, 0, 0, 255, 0, 0, 0, 255};
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 1, 0, 0, 0, 255, MERGE_STRAIGHT), 0);
    EXPECT_EQ(StoreRow(w, 0), (Px{100, 100, 100, 255, 0, 0, 0, 0}));
    img->maskState = MASK_OFF;
    img->maskMode = MASK_NORMAL;
}

TEST_F(MergeWindow, ProtectedChannelsAndModes)
{
    HWND w = NewImage(1, 1, 4, 0);
    SetStoreRow(w, 0, {200, 100, 50, 255});
    StoreRecord(w)->protectBits = 4;  // blue
    Px src = {0, 128, 128, 255};
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 255, MERGE_STRAIGHT | 0x408), 0);
    EXPECT_EQ(StoreRow(w, 0), (Px{200, 50, 25, 255}));  // multiply: t - ((255 - s) t + 255) >> 8
}

TEST_F(MergeWindow, HlsModelColorizesWithTheTargetsHue)
{
    HWND w = NewImage(1, 1, 4, 0);
    IMAGEWINSTRUCT *img = StoreRecord(w);
    img->colorModel = MODEL_HLS;
    img->protectBits = 1;  // the hue comes from the target
    SetStoreRow(w, 0, {0, 0, 255, 255});  // red
    Px src = {200, 0, 0, 255};            // blue 200
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 255, MERGE_STRAIGHT), 0);
    // Blue's lightness 100 and saturation 255 with red's hue. The hue bit does
    // not keep red out of the merge.
    EXPECT_EQ(StoreRow(w, 0), (Px{0, 0, 200, 255}));
    img->colorModel = MODEL_RGB;
}

TEST_F(MergeWindow, NoiseIsSeededFromTheThreadsOwnSequence)
{
    auto run = [](HWND w) {
        IMAGEWINSTRUCT *img = StoreRecord(w);
        img->channelValues[0] = 20;  // red
        img->channelValues[2] = 5;   // blue
        CrtSrand(1);
        Px src(16, 128);
        for (int i = 3; i < 16; i += 4)
            src[i] = 255;
        MergeRowIntoWindow(w, src.data(), 0, 3, 0, 0, 0, 255, MERGE_STRAIGHT);
        img->channelValues[0] = img->channelValues[2] = 0;
    };
    HWND mine = NewImage(4, 1, 4, 0), theirs = NewImage(4, 1, 4, 0);
    run(mine);
    std::thread other(run, theirs);
    other.join();
    EXPECT_EQ(StoreRow(mine, 0), StoreRow(theirs, 0));

    // The first value of a fresh sequence is 41.
    Px want(16, 128);
    for (int i = 3; i < 16; i += 4)
        want[i] = 255;
    const DWORD amounts[4] = {20, 0, 5, 0};
    AddNoiseRow(want.data(), want.data(), 4, amounts, 41, 4);
    Px row = StoreRow(mine, 0);
    EXPECT_EQ(row, want);
    EXPECT_NE(row[2], 128);
    EXPECT_EQ(row[1], 128);  // green has no noise
}

TEST_F(MergeWindow, CopyModeWritesThePremultipliedSourceAsItIs)
{
    HWND w = NewImage(2, 1, 4, 90);
    Px src = {1, 2, 3, 4, 5, 6, 7, 0};
    {
        RowWatch watch(w);
        ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 1, 0, 0, 0, 10, MERGE_COPY), 0);
        EXPECT_FALSE(watch.lastReadHadBuffer);  // the row was only made present
    }
    EXPECT_EQ(StoreRow(w, 0), src);
}

TEST_F(MergeWindow, CmykImages)
{
    HWND w = NewImage(1, 1, 5, 0);
    SetStoreRow(w, 0, {10, 20, 30, 40, 255});
    Px src = {200, 0, 100, 77, 255};
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 255, MERGE_STRAIGHT | MERGE_LIGHTER), 0);
    EXPECT_EQ(StoreRow(w, 0), (Px{10, 0, 30, 40, 255}));  // fewer inks are lighter; black kept
    StoreRecord(w)->protectBits = 1;  // black
    ASSERT_EQ(MergeRowIntoWindow(w, src.data(), 0, 0, 0, 0, 0, 255, MERGE_STRAIGHT), 0);
    EXPECT_EQ(StoreRow(w, 0), (Px{200, 0, 100, 40, 255}));
}

}  // namespace
