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
            HWND w = NewStoreImage(width, 1, 4, 0);
            unsigned fill = 99;
            Px start((size_t)width * 4);
            for (BYTE &b : start)
                b = (BYTE)rand_r(&fill);
            SetStoreRow(w, 0, start);
            if (noise)
                StoreRecord(w)->channelValues[1] = 9;
            Px s = source;
            CrtSrand(5);
            {
                RowWatch watch(w);
                EXPECT_EQ(MergeRowIntoWindow(w, s.data(), x0, x1, 0, 0, 0, opacity, mergeFlags), 0);
                writes[fast] = watch.writes;
            }
            rows[fast] = {StoreRow(w, 0)};
            CloseStoreImage(w);
        }
        MergeFastRows = 1;
        ASSERT_EQ(rows[1], rows[0]) << "round " << round;
        EXPECT_EQ(writes[1], writes[0]);
    }
}

}  // namespace

// A row in a block in memory is merged where it lies, any other through
// the row store: both leave the same pixels, row and block marks and
// modified mark as the plain merge through GetVImageRow and PutVImageRow,
// over random spans in every flag, under the mask, colorize, protection,
// noise and opacity, with each way of writing.
TEST(MergeInPlace, LeavesTheImageAsTheRowStoreDoes)
{
    unsigned seed = 2560;
    for (int round = 0; round < 400; round++) {
        const int width = 40, x0 = rand_r(&seed) % width, x1 = x0 + rand_r(&seed) % (width - x0);
        const int count = x1 - x0 + 1;
        Px source((size_t)count * 4);
        for (int p = 0; p < count; p++) {
            const int kind = rand_r(&seed) % 4;
            for (int c = 0; c < 4; c++)
                source[(size_t)p * 4 + c] = (BYTE)rand_r(&seed);
            if (kind < 2)
                source[(size_t)p * 4 + 3] = kind ? 255 : 0;
        }
        const DWORD flags[] = {MERGE_STRAIGHT, 0, MERGE_STRAIGHT | MERGE_MULTIPLY, MERGE_ADD, MERGE_COPY};
        const DWORD mergeFlags = flags[rand_r(&seed) % 5];
        const DWORD writes[] = {0, PVR_NOSCREEN, PVR_NOSCREEN | PVR_NOTDIRTY, PVR_SCREENONLY};
        const DWORD writeFlags = writes[rand_r(&seed) % 4];
        const int opacity = rand_r(&seed) % 3 == 0 ? 255 : rand_r(&seed) % 256;
        const int mask = rand_r(&seed) % 4, model = rand_r(&seed) % 4;
        const DWORD protect = rand_r(&seed) % 3 == 0 ? (DWORD)rand_r(&seed) % 16 : 0;
        const bool noise = round % 7 == 0;
        Px rows[2];
        BYTE rowMarks[2], blockMarks[2];
        DWORD modified[2];
        for (int fast = 0; fast < 2; fast++) {
            MergeFastRows = fast;
            HWND w = NewStoreImage(width, 1, 4, 0);
            IMAGEWINSTRUCT *img = StoreRecord(w);
            unsigned fill = 99;
            Px start((size_t)width * 4);
            for (BYTE &b : start)
                b = (BYTE)rand_r(&fill);
            SetStoreRow(w, 0, start);
            MarkVImageClean(img);
            img->maskState = mask == 0 ? MASK_USE : MASK_OFF;
            img->maskMode = mask == 1 ? MASK_INVERTED : MASK_NORMAL;
            img->colorModel = model == 0 ? MODEL_HLS : MODEL_RGB;
            img->protectBits = protect;
            if (noise)
                img->channelValues[1] = 9;
            Px s = source;
            CrtSrand(5);
            EXPECT_EQ(MergeRowIntoWindow(w, s.data(), x0, x1, 0, 0, writeFlags, opacity, mergeFlags), 0);
            rowMarks[fast] = img->vimage.rowFlags[0];
            blockMarks[fast] = img->vimage.blocks[0].flags;
            modified[fast] = img->windowFlags & WIN_MODIFIED;
            img->maskState = MASK_OFF;
            img->colorModel = MODEL_RGB;
            rows[fast] = StoreRow(w, 0);
            CloseStoreImage(w);
        }
        MergeFastRows = 1;
        ASSERT_EQ(rows[1], rows[0]) << "round " << round;
        EXPECT_EQ(rowMarks[1], rowMarks[0]) << "round " << round;
        EXPECT_EQ(blockMarks[1], blockMarks[0]) << "round " << round;
        EXPECT_EQ(modified[1], modified[0]) << "round " << round;
    }
}
