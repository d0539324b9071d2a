// Virtual image rows: reading and writing through blocks within a budget
// cut down to a few blocks, with rows loaded from a source, spilled to the
// spill file and read back.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <vector>

#include "storetest.h"

namespace {

std::vector<BYTE> ReadRow(const TestImage &t, int x0, int x1, int y, DWORD flags = 0, int *result = nullptr)
{
    std::vector<BYTE> row((size_t)(x1 - x0 + 1) * t.img->bytesPerPixel, 0xEE);
    int r = GetVImageRow(t.hwnd, row.data(), x0, x1, y, flags);
    if (result)
        *result = r;
    else
        EXPECT_EQ(r, 0) << "row " << y;
    return row;
}

int WriteRow(const TestImage &t, DWORD tag, int x0, int x1, int y, DWORD flags = PVR_NOSCREEN)
{
    std::vector<BYTE> row = PatternRow(tag, (DWORD)x0, (DWORD)x1, (DWORD)y, t.img->bytesPerPixel);
    return PutVImageRow(t.hwnd, row.data(), x0, x1, y, flags);
}

FakeSource PatternSource(DWORD width, DWORD height, DWORD bpp, DWORD tag)
{
    FakeSource source;
    source.width = width;
    source.height = height;
    source.bpp = bpp;
    source.pixel = [tag](DWORD x, DWORD y, DWORD b) { return PatternByte(tag, x, y, b); };
    return source;
}

TEST(VImageRows, NewImageReadsBackgroundWithAlphaZero)
{
    struct Case {
        DWORD bpp;
        LONG model;
        BYTE expect[5];
    } cases[] = {{4, MODEL_RGB, {10, 20, 30, 0}}, {5, MODEL_CMYK, {1, 2, 3, 4, 0}}};
    for (const Case &c : cases) {
        TestImage t(640, 10, c.bpp);
        t.img->colorModel = c.model;
        t.img->background = {10, 20, 30, 40, 0, 0, 0, 0, 1, 2, 3, 4, 5, {0, 0, 0}};
        std::vector<BYTE> row = ReadRow(t, 0, 639, 3);
        for (DWORD x = 0; x < 640; x++)
            ASSERT_EQ(0, memcmp(&row[x * c.bpp], c.expect, c.bpp)) << "pixel " << x;
        EXPECT_EQ(BlocksInMemory(t.vi()), 0);
    }
}

TEST(VImageRows, WritingOnePixelOfAnOpenedImageReadsTheRowFirst)
{
    FakeSource source = PatternSource(640, 20, 4, 7);
    TestImage t(&source);
    ASSERT_EQ(WriteRow(t, 99, 5, 5, 3), 0);
    EXPECT_EQ(source.reads, 1);
    std::vector<BYTE> row = ReadRow(t, 0, 639, 3);
    EXPECT_EQ(source.reads, 1);  // a loaded row never goes back to the driver
    std::vector<BYTE> expect = PatternRow(7, 0, 639, 3, 4);
    memcpy(&expect[5 * 4], PatternRow(99, 5, 5, 3, 4).data(), 4);
    EXPECT_EQ(row, expect);
    EXPECT_TRUE(t.img->windowFlags & WIN_MODIFIED);
    EXPECT_EQ(t.vi().rowFlags[3], VIROW_LOADED | VIROW_DIRTY);
}

TEST(VImageRows, RowWhoseDriverReadFailedIsNotLoaded)
{
    FakeSource source = PatternSource(640, 20, 4, 3);
    source.failRows = {4};
    TestImage t(&source);
    int result;
    ReadRow(t, 0, 639, 4, 0, &result);
    EXPECT_EQ(result, ERR_EOF);
    EXPECT_FALSE(t.vi().rowFlags[4] & VIROW_LOADED);
    source.failRows.clear();
    EXPECT_EQ(ReadRow(t, 0, 639, 4), PatternRow(3, 0, 639, 4, 4));
    EXPECT_TRUE(t.vi().rowFlags[4] & VIROW_LOADED);
    EXPECT_EQ(source.reads, 2);
}

TEST(VImageRows, UncachedReadKeepsNothing)
{
    FakeSource source = PatternSource(640, 20, 4, 5);
    TestImage t(&source);
    EXPECT_EQ(ReadRow(t, 10, 20, 6, GVR_UNCACHED), PatternRow(5, 10, 20, 6, 4));
    EXPECT_EQ(t.vi().rowFlags[6], 0);
    EXPECT_EQ(BlocksInMemory(t.vi()), 0);
}

TEST(VImageRows, BadSpansAndWindowsAreRefused)
{
    TestImage t(16, 4, 4);
    BYTE row[64];
    EXPECT_EQ(GetVImageRow(t.hwnd, row, 0, 16, 0, 0), ERR_REPORTED);
    EXPECT_EQ(GetVImageRow(t.hwnd, row, 3, 2, 0, 0), ERR_REPORTED);
    EXPECT_EQ(PutVImageRow(t.hwnd, row, 0, 15, 4, PVR_NOSCREEN), ERR_REPORTED);
    EXPECT_EQ(PutVImageRow(t.hwnd, row, -1, 3, 0, PVR_NOSCREEN), ERR_REPORTED);
    EXPECT_EQ(GetVImageRow(hwndMDIClient, row, 0, 3, 0, 0), ERR_REPORTED);  // no record
}

// Sizes no block can hold, and heights whose rows or blocks the store
// cannot number, are unsupported images: never a division by zero, a
// block of no rows, or a block count wrapped in 32 bits.
TEST(VImageTables, RefuseSizesNoBlockHolds)
{
    const DWORD rows640 = VIBlockSize / 2560;  // rows of a block of 640 RGB pixels
    const DWORD mostBlocks = 0xFFFFFFFFu / VIBlockSize;
    struct Case {
        DWORD width, height, bpp;
        int result;
    } cases[] = {
        {0, 10, 4, ERR_UNSUPPORTED},
        {10, 0, 4, ERR_UNSUPPORTED},
        {1, 1, 0, ERR_UNSUPPORTED},
        {65537, 1, 4, ERR_UNSUPPORTED},
        {0x40000001u, 1, 4, ERR_UNSUPPORTED},  // width x depth wraps to 4
        {65536, 1, 4, ERR_OK},
        {640, 640, 5, ERR_OK},
        {640, 0xFFFFFFF0u, 4, ERR_UNSUPPORTED},  // height + rows per block wraps
        {640, rows640 * mostBlocks, 4, ERR_OK},  // the last block the store counts
        {640, rows640 * mostBlocks + 1, 4, ERR_UNSUPPORTED},
        {1, 0x80000000u, 1, ERR_UNSUPPORTED},    // past the last row number
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.bpp);
        EXPECT_EQ(CheckVImageSize(c.width, c.height, c.bpp), c.result);
        IMAGEWINSTRUCT img = {};
        img.width = c.width;
        img.height = c.height;
        img.bytesPerPixel = c.bpp;
        EXPECT_EQ(AllocVImageTables(&img, 1), c.result);
        if (c.result == ERR_OK) {
            EXPECT_EQ(img.vimage.rowsPerBlock, VIBlockSize / (c.width * c.bpp));
            EXPECT_GE((ULONGLONG)img.vimage.blockCount * img.vimage.rowsPerBlock, c.height);
            EXPECT_EQ(img.windowFlags & (WIN_NOUNDO | WIN_NOREDO), (DWORD)(WIN_NOUNDO | WIN_NOREDO));
            EXPECT_EQ(img.overlayOpacity, 255);
            EXPECT_NE(img.busyMutex, nullptr);
        }
        AllocVImageTables(&img, 0);
        EXPECT_EQ(img.vimage.blocks, nullptr);
        if (c.bpp == 0)
            continue;  // windowless images take 4 bytes for 0
        VIMAGESTRUCT vi = {};
        vi.bytesPerPixel = c.bpp;
        DWORD size[2] = {c.width, c.height};
        EXPECT_EQ(InitClipboardVImage(&vi, size, 1), c.result);
        if (c.result != ERR_OK) {
            EXPECT_EQ(vi.blocks, nullptr);
        }
        InitClipboardVImage(&vi, size, 0);
    }
}

TEST(BinarySearchU16, FindsOrEndsAtTheLastProbe)
{
    const WORD table[] = {2, 4, 6, 8};
    struct Case {
        WORD value;
        int index, difference;
    } cases[] = {{6, 2, 0}, {2, 0, 0}, {8, 3, 0}, {5, 2, -1}, {9, 3, 1}, {1, 0, -1}};
    for (const Case &c : cases) {
        int difference = 99;
        EXPECT_EQ(BinarySearchU16(c.value, table, 4, &difference), c.index) << c.value;
        EXPECT_EQ(difference, c.difference) << c.value;
    }
}

// One block of memory: reading rows of two blocks in turn drops the clean
// one each time; once a block is changed it is spilled instead.
TEST(VImageReclaim, SingleBlockAlternatesBetweenTwoBlocks)
{
    BudgetGuard budget(BudgetOfBlocks(1));
    FakeSource source = PatternSource(640, 300, 4, 11);
    TestImage t(&source);
    ASSERT_EQ(t.vi().rowsPerBlock, 102u);
    for (int i = 0; i < 10; i++) {
        int y = i % 2 ? 150 : 0;
        ASSERT_EQ(ReadRow(t, 0, 639, y), PatternRow(11, 0, 639, (DWORD)y, 4));
        ASSERT_EQ(BlocksInMemory(t.vi()), 1);
    }
    EXPECT_EQ(BlocksSpilled(t.vi()), 0);
    EXPECT_EQ(SlotsInUse(ImageSpillSlotBitmap, ImageSpillSlotCount), 0);

    ASSERT_EQ(WriteRow(t, 12, 0, 639, 0, PVR_NOSCREEN | PVR_NOTDIRTY), 0);
    EXPECT_FALSE(t.img->windowFlags & WIN_MODIFIED);
    EXPECT_FALSE(t.vi().rowFlags[0] & VIROW_DIRTY);
    ReadRow(t, 0, 639, 150);
    EXPECT_EQ(BlocksSpilled(t.vi()), 1);  // changed, so not dropped
    EXPECT_EQ(ReadRow(t, 0, 639, 0), PatternRow(12, 0, 639, 0, 4));
    EXPECT_EQ(ReadRow(t, 0, 639, 1), PatternRow(11, 0, 639, 1, 4));
    EXPECT_EQ(SlotsInUse(ImageSpillSlotBitmap, ImageSpillSlotCount), 0);  // read back: slot released
}

TEST(VImageReclaim, LeastRecentlyUsedBlockGoesFirst)
{
    BudgetGuard budget(BudgetOfBlocks(3));
    TestImage t(640, 640, 4);
    const DWORD rpb = t.vi().rowsPerBlock;
    for (DWORD b = 0; b < 3; b++)
        ASSERT_EQ(WriteRow(t, 1, 0, 639, (int)(b * rpb)), 0);
    ReadRow(t, 0, 639, 0);  // block 0 is now the most recent
    EXPECT_EQ(t.vi().blocks[0].stamp, VILRUCounter);
    ASSERT_EQ(WriteRow(t, 1, 0, 639, (int)(3 * rpb)), 0);
    EXPECT_NE(t.vi().blocks[0].handle, nullptr);
    EXPECT_EQ(t.vi().blocks[1].handle, nullptr);
    EXPECT_TRUE(t.vi().blocks[1].flags & VIBLOCK_SPILLED);
    EXPECT_NE(t.vi().blocks[2].handle, nullptr);
    EXPECT_NE(t.vi().blocks[3].handle, nullptr);
}

TEST(VImageReclaim, CounterWrapClearsEveryStamp)
{
    TestImage t(640, 640, 4);
    const DWORD rpb = t.vi().rowsPerBlock;
    ASSERT_EQ(WriteRow(t, 1, 0, 639, 0), 0);
    ASSERT_EQ(WriteRow(t, 1, 0, 639, (int)rpb), 0);
    EXPECT_GT(t.vi().blocks[1].stamp, t.vi().blocks[0].stamp);
    VILRUCounter = 0xFFFFFFFFu;
    ReadRow(t, 0, 639, 0);
    EXPECT_EQ(VILRUCounter, 1u);
    EXPECT_EQ(t.vi().blocks[0].stamp, 0u);
    EXPECT_EQ(t.vi().blocks[1].stamp, 0u);
    ReadRow(t, 0, 639, 0);
    EXPECT_EQ(t.vi().blocks[0].stamp, 2u);
}

// A spill-file read that comes back short is an error, and the block
// stays spilled rather than being handed out half read.
TEST(VImageSpill, ShortSpillReadIsAnError)
{
    BudgetGuard budget(BudgetOfBlocks(1));
    TestImage t(640, 300, 4);
    ASSERT_EQ(WriteRow(t, 1, 0, 639, 0), 0);
    ASSERT_EQ(WriteRow(t, 1, 0, 639, 150), 0);
    ASSERT_TRUE(t.vi().blocks[0].flags & VIBLOCK_SPILLED);
    ASSERT_EQ(t.vi().blocks[0].spillOffset, 18u);
    HeapAvailBytes += BudgetOfBlocks(1);  // room to read block 0 back without spilling block 1
    ASSERT_NE(SetFilePointer(ImageSpillFile.file, 18 + 1000, NULL, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    ASSERT_TRUE(SetEndOfFile(ImageSpillFile.file));
    int result;
    ReadRow(t, 0, 639, 0, 0, &result);
    EXPECT_EQ(result, ERR_EOF);
    EXPECT_TRUE(t.vi().blocks[0].flags & VIBLOCK_SPILLED);
    EXPECT_EQ(t.vi().blocks[0].handle, nullptr);
    ReadRow(t, 0, 639, 0, 0, &result);
    EXPECT_EQ(result, ERR_EOF);
}

// No free slot: the write that needs one fails with -6, and every row
// stored before it reads back exact.
TEST(VImageSpill, FullSpillFileGivesMinus6AndKeepsRows)
{
    BudgetGuard budget(BudgetOfBlocks(1));
    TestImage t(640, 640, 4);
    t.vi().slotCount = 1;
    const DWORD rpb = t.vi().rowsPerBlock;
    DWORD y = 0;
    for (; y < 640; y++) {
        int result = WriteRow(t, 5, 0, 639, (int)y);
        if (result != 0) {
            EXPECT_EQ(result, ERR_SPILLFULL);
            break;
        }
    }
    EXPECT_EQ(y, 2 * rpb);
    for (DWORD row = 0; row < y; row++)
        ASSERT_EQ(ReadRow(t, 0, 639, (int)row, GVR_SPILLED), PatternRow(5, 0, 639, row, 4)) << row;
}

// Spilled rows read through the thread's block holder leave the blocks in
// memory where they are, and the image as it was.
TEST(VImageRows, HolderReadsStreamWithoutEvicting)
{
    BudgetGuard budget(BudgetOfBlocks(3));
    TestImage kept(640, 300, 4);
    ASSERT_EQ(WriteRow(kept, 1, 0, 639, 0), 0);
    ASSERT_EQ(WriteRow(kept, 1, 0, 639, 150), 0);
    FakeSource source = PatternSource(640, 300, 4, 21);
    TestImage passed(&source);
    for (DWORD y = 0; y < 300; y++)
        ASSERT_EQ(ReadRow(passed, 0, 639, (int)y, GVR_HOLDER | PVR_SCREENONLY), PatternRow(21, 0, 639, y, 4));
    EXPECT_EQ(BlocksInMemory(kept.vi()), 2);
    ASSERT_EQ(SwapVIBlockHolder(passed.hwnd, &tlsBlockHolder, NULL, 0), 0);
    EXPECT_EQ(BlocksInMemory(passed.vi()), 0);
    for (DWORD y = 0; y < 300; y++)
        ASSERT_EQ(passed.vi().rowFlags[y], 0) << y;
    EXPECT_EQ(GetHeapAvailBytes(), BudgetOfBlocks(3) - 2 * (LONG)VIBlockSize);  // headers are not charged
}

TEST(VImageRows, FreeingAnImageTakesBackTheThreadsHolder)
{
    BudgetGuard budget(BudgetOfBlocks(2));
    FakeSource source = PatternSource(640, 300, 4, 22);
    const VIBLOCKHOLDER *holder = &tlsBlockHolder;
    {
        TestImage passed(&source);
        ASSERT_EQ(ReadRow(passed, 0, 639, 7, GVR_HOLDER), PatternRow(22, 0, 639, 7, 4));
        ASSERT_NE(holder->lentTo, nullptr);
    }
    EXPECT_EQ(holder->lentTo, nullptr);
    EXPECT_EQ(holder->handle, nullptr);
    EXPECT_EQ(GetHeapAvailBytes(), BudgetOfBlocks(2));
}

// Rows of an image that spills to its source go straight into the file or
// are written back from their block; a row already in the file is not
// written again from a block that no longer holds it.
TEST(VImageSpill, SpillToSourceWritesBack)
{
    BudgetGuard budget(BudgetOfBlocks(1));
    FakeSource source = PatternSource(640, 300, 4, 31);
    TestImage t(&source, FMT_SPILLTOSOURCE);
    ReadRow(t, 0, 639, 0);
    ASSERT_EQ(WriteRow(t, 32, 0, 639, 1), 0);  // not loaded: straight to the file
    EXPECT_EQ(source.writes, 1);
    EXPECT_EQ(t.vi().rowFlags[1], VIROW_DIRTY);
    ASSERT_EQ(WriteRow(t, 33, 0, 639, 0), 0);  // loaded: into the block
    EXPECT_EQ(source.writes, 1);
    ReadRow(t, 0, 639, 150);
    EXPECT_EQ(source.writes, 2);
    EXPECT_EQ(BlocksSpilled(t.vi()), 0);
    EXPECT_EQ(ReadRow(t, 0, 639, 0), PatternRow(33, 0, 639, 0, 4));
    EXPECT_EQ(ReadRow(t, 0, 639, 1), PatternRow(32, 0, 639, 1, 4));
}

TEST(VImageRows, MarkCleanClearsEveryDirtyMark)
{
    TestImage t(640, 300, 4);
    ASSERT_EQ(WriteRow(t, 1, 0, 639, 0), 0);
    ASSERT_EQ(WriteRow(t, 1, 0, 639, 200), 0);
    MarkVImageClean(t.img);
    EXPECT_FALSE(t.img->windowFlags & WIN_MODIFIED);
    for (DWORD b = 0; b < t.vi().blockCount; b++)
        EXPECT_FALSE(t.vi().blocks[b].flags & VIBLOCK_DIRTY);
    EXPECT_EQ(t.vi().rowFlags[0], VIROW_LOADED);
    EXPECT_EQ(t.vi().rowFlags[200], VIROW_LOADED);
}

// Four images, the first 640 x 640 at 5 bytes per pixel, written row by
// row in a budget of three blocks and read back in random order: every row
// comes back exact while blocks move to and from the spill file, and
// freeing the images frees every slot.
TEST(VImageSpill, FourImagesRoundTripThroughSpill)
{
    BudgetGuard budget(BudgetOfBlocks(3));
    const DWORD sizes[4][3] = {{640, 640, 5}, {640, 640, 4}, {500, 400, 4}, {640, 480, 1}};
    std::vector<TestImage *> images;
    for (auto &s : sizes)
        images.push_back(new TestImage(s[0], s[1], s[2]));
    for (DWORD i = 0; i < 4; i++)
        for (DWORD y = 0; y < images[i]->img->height; y++)
            ASSERT_EQ(WriteRow(*images[i], i + 1, 0, (int)images[i]->img->width - 1, (int)y), 0) << i << " " << y;
    int spilled = 0;
    for (TestImage *t : images)
        spilled += BlocksSpilled(t->vi());
    EXPECT_EQ(spilled, 21 - 3);
    EXPECT_EQ(SlotsInUse(ImageSpillSlotBitmap, ImageSpillSlotCount), spilled);

    std::mt19937 random(1234);
    int readBacks = 0;
    for (int n = 0; n < 1500; n++) {
        DWORD i = random() % 4;
        TestImage &t = *images[i];
        DWORD y = random() % t.img->height;
        DWORD x0 = random() % t.img->width;
        DWORD x1 = x0 + random() % (t.img->width - x0);
        readBacks += BlocksSpilled(t.vi()) > 0 && !t.vi().blocks[y / t.vi().rowsPerBlock].handle;
        ASSERT_EQ(ReadRow(t, (int)x0, (int)x1, (int)y), PatternRow(i + 1, x0, x1, y, t.img->bytesPerPixel))
            << "image " << i << " row " << y;
        if (n % 7 == 0) {
            ASSERT_EQ(WriteRow(t, i + 1, (int)x0, (int)x1, (int)y), 0);
        }
    }
    EXPECT_GT(readBacks, 500);
    for (TestImage *t : images)
        delete t;
    EXPECT_EQ(SlotsInUse(ImageSpillSlotBitmap, ImageSpillSlotCount), 0);
    EXPECT_EQ(GetHeapAvailBytes(), BudgetOfBlocks(3));
}

// The clipboard image is a bare virtual image on the clipboard spill file.
TEST(BareVImage, RowsSpillToTheClipboardSpillFile)
{
    BudgetGuard budget(BudgetOfBlocks(2));
    TestImage owner(16, 16, 4);
    VIMAGESTRUCT vi = {};
    DWORD size[2] = {640, 300};
    ASSERT_EQ(InitClipboardVImage(&vi, size, 1), 0);
    ClipboardImage.vimage = &vi;
    for (DWORD y = 0; y < 300; y++) {
        std::vector<BYTE> row = PatternRow(41, 0, 639, y, 4);
        ASSERT_EQ(PutBareVImageRow(owner.hwnd, &vi, row.data(), 0, 639, (int)y), 0) << y;
    }
    EXPECT_EQ(SlotsInUse(ClipboardSpillSlotBitmap, ClipboardSpillSlotCount), 1);
    std::vector<BYTE> row(640 * 4);
    for (DWORD y : {0u, 299u, 150u, 1u, 298u}) {
        ASSERT_EQ(GetBareVImageRow(owner.hwnd, &vi, row.data(), 0, 639, (int)y, 0), 0);
        ASSERT_EQ(row, PatternRow(41, 0, 639, y, 4)) << y;
    }
    ASSERT_EQ(GetBareVImageRow(owner.hwnd, &vi, row.data(), 0, 639, 0, GVR_SPILLED), 0);
    ASSERT_EQ(row, PatternRow(41, 0, 639, 0, 4));
    FreeVImageBlocks(&vi);
    EXPECT_EQ(SlotsInUse(ClipboardSpillSlotBitmap, ClipboardSpillSlotCount), 0);
    ClipboardImage.vimage = NULL;
    InitClipboardVImage(&vi, size, 0);
}

TEST(AllocVIBlockWait, FallsBackToSmallerSizes)
{
    BudgetGuard budget(BudgetOfBlocks(6));
    DWORD size = 8 * VIBlockSize;
    void *handle = nullptr;
    void *block = AllocVIBlockWait(NULL, &size, &handle, 4 * VIBlockSize, VIREQ_BLOCK);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 2 * VIBlockSize);  // 8 and 4 blocks do not fit beside the four spare ones
    EXPECT_EQ(handle, block);
    EXPECT_TRUE(FreeVIMemory(handle));
}

}  // namespace

namespace {

// The canvas's record goes with everything it holds, and neither the canvas
// nor its image window keeps a pointer to it.
TEST(ImageRecord, DestroyFreesBlocksSlotsAndBothWindowLongs)
{
    BudgetGuard budget(BudgetOfBlocks(1));
    TestImage holder(16, 16, 4);  // makes the image window classes
    IMAGEWINSTRUCT *img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
    img->width = 640;
    img->height = 300;
    img->bytesPerPixel = 4;
    img->sourceHandle = INVALID_HANDLE_VALUE;
    ASSERT_EQ(AllocVImageTables(img, 1), 0);
    memset(img->vimage.rowFlags, VIROW_BLANK, 300);
    HWND child = CreateWindowEx(0, "CHILDCLASS", "", WS_CHILD, 0, 0, 10, 10, hwndMDIClient, NULL, NULL, NULL);
    HWND canvas = CreateWindowEx(0, "CHILDCLASS", "", WS_CHILD, 0, 0, 10, 10, child, NULL, NULL, NULL);
    SetWindowLongPtr(child, 0, (LONG_PTR)img);
    SetWindowLongPtr(canvas, 0, (LONG_PTR)img);
    std::vector<BYTE> row = PatternRow(1, 0, 639, 0, 4);
    ASSERT_EQ(PutVImageRow(canvas, row.data(), 0, 639, 0, PVR_NOSCREEN), 0);
    ASSERT_EQ(PutVImageRow(canvas, row.data(), 0, 639, 150, PVR_NOSCREEN), 0);
    ASSERT_EQ(SlotsInUse(ImageSpillSlotBitmap, ImageSpillSlotCount), 1);

    DestroyImageRecord(canvas);
    EXPECT_EQ(GetWindowLongPtr(canvas, 0), 0);
    EXPECT_EQ(GetWindowLongPtr(child, 0), 0);
    EXPECT_EQ(SlotsInUse(ImageSpillSlotBitmap, ImageSpillSlotCount), 0);
    EXPECT_EQ(GetHeapAvailBytes(), BudgetOfBlocks(1));
    DestroyImageRecord(canvas);  // no record: nothing happens
    DestroyWindow(child);
}

}  // namespace
