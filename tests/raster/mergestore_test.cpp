// MergeRowIntoWindow through the image store's own rows: rows merged into a
// blank image read back as the blend, in memory and after the image's
// blocks have gone to the spill file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "imagestore/imagestore.h"
#include "raster/merge.h"
#include "shell/shell.h"

namespace {

// Merges rows into blank images held by the real image store and reads them back to compare with
// the blend computed by hand. This environment starts the store once for the whole program, so it
// must be up before a StoreImage is made. A StoreImage ties an image record to a child window, and
// merging and reading both reach the image through that window. One test squeezes the memory
// budget so that blocks are spilled between merges, and the other leaves gaps between merged rows
// to show that those stay blank.
struct StoreWorld : ::testing::Environment {
    std::string folder;
    void SetUp() override
    {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/mergestore-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        folder = name.data();
        setenv("TMPDIR", folder.c_str(), 1);
        InitializeCriticalSection(&ImageLock);
        ASSERT_GT(InitVIMemory(), 0u);
        ASSERT_EQ(OpenSpillFile(), 0);
    }
    void TearDown() override
    {
        CloseSpillFile();
        DeleteCriticalSection(&ImageLock);
        (void)system(("rm -rf '" + folder + "'").c_str());
    }
};
::testing::Environment *const world = ::testing::AddGlobalTestEnvironment(new StoreWorld);

// Image windows ("CHILDCLASS") under a stand-in MDI client, where the image
// store finds the blocks it may reclaim.
void EnsureImageClient()
{
    // The client window is made once and then serves as parent for the images of all later tests.
    if (hwndMDIClient)
        return;
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    // Sixteen extra bytes hold two pointer-sized window longs, and the image record goes into the
    // one at offset 0.
    wc.cbWndExtra = 16;
    wc.lpszClassName = "CHILDCLASS";
    RegisterClass(&wc);
    wc.lpszClassName = "MERGESTORECLIENT";
    RegisterClass(&wc);
    hwndMDIClient = CreateWindowEx(0, "MERGESTORECLIENT", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL,
                                   NULL, NULL);
}

// A blank image of the background colour in window long 0 of an image window.
struct StoreImage {
    IMAGEWINSTRUCT *img;
    HWND window;
    StoreImage(DWORD width, DWORD height, DWORD n, BYTE grey)
    {
        EnsureImageClient();
        img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
        img->width = width;
        img->height = height;
        img->bytesPerPixel = n;
        img->sourceHandle = INVALID_HANDLE_VALUE;
        img->maskState = MASK_OFF;
        img->maskMode = MASK_NORMAL;
        img->colorModel = n == 5 ? MODEL_CMYK : MODEL_RGB;
        memset(&img->background, grey, 4);
        memset(&img->background.yellow, grey, 5);
        EXPECT_EQ(AllocVImageTables(img, 1), 0);
        // EXPECT doesn't stop the constructor, so the flags may be null here if the tables weren't
        // allocated. There is one flag byte for each row.
        if (img->vimage.rowFlags)
            memset(img->vimage.rowFlags, VIROW_BLANK, height);
        window = CreateWindowEx(0, "CHILDCLASS", "", WS_CHILD, 0, 0, 10, 10, hwndMDIClient, NULL, NULL, NULL);
        SetWindowLongPtr(window, 0, (LONG_PTR)img);
    }
    ~StoreImage()
    {
        // The window goes first so that the store can't find a half-freed image through it. The
        // blocks are listed in the tables, so they are freed before the tables, and the record
        // comes last.
        DestroyWindow(window);
        FreeImageBlocks(img);
        AllocVImageTables(img, 0);
        MemFree(img);
    }
    std::vector<BYTE> Row(int y)
    {
        std::vector<BYTE> row((size_t)img->width * img->bytesPerPixel);
        // The right edge is inclusive, hence width - 1.
        EXPECT_EQ(GetVImageRow(window, row.data(), 0, (int)img->width - 1, y, 0), 0);
        return row;
    }
};

// The blend of the source row below over the background 200 (alpha 0).
void ExpectMerged(const std::vector<BYTE> &row, int y)
{
    for (int x = 0; x < 640; x += 37) {
        const BYTE *p = &row[4 * x];
        const int a = x < 320 ? 255 : 128;
        // Multiply comes first, then the straight blend. For source 100, r1 = 200 - (31255 >> 8) =
        // 78, which stays 78 at alpha 255 and becomes (127 x 200 + 78 x 128 + 255) >> 8 = 139 at
        // alpha 128.
        const int r0 = 200 - (((255 - (x & 255)) * 200 + 255) >> 8);
        const int r1 = 200 - (((255 - 100) * 200 + 255) >> 8);
        EXPECT_EQ(p[0], ((255 - a) * 200 + r0 * a + 255) >> 8) << x << "," << y;
        EXPECT_EQ(p[1], ((255 - a) * 200 + r1 * a + 255) >> 8);
        EXPECT_EQ(p[2], ((255 - a) * 200 + 0 * a + 255) >> 8);
        EXPECT_EQ(p[3], a);  // blank rows read with alpha 0, which takes the source's
    }
}

std::vector<BYTE> SourceRow()
{
    std::vector<BYTE> src((size_t)640 * 4);
    for (int x = 0; x < 640; x++) {
        // The cast wraps, so x = 300 stores 44. ExpectMerged repeats this with x & 255.
        src[4 * x] = (BYTE)x;
        src[4 * x + 1] = 100;
        src[4 * x + 2] = 0;
        src[4 * x + 3] = x < 320 ? 255 : 128;
    }
    return src;
}

const DWORD Multiply = MERGE_STRAIGHT | MERGE_MULTIPLY | MERGE_MULTIPLYBASE;

TEST(MergeStore, BlocksSpilledBetweenMergesKeepEveryRow)
{
    // The saved value is initialised before the constructor body lowers the budget, and the
    // destructor restores it even when an ASSERT leaves the test. Being declared before the image,
    // it is restored after the image is gone.
    struct Budget {
        LONG saved = HeapAvailBytes;
        Budget() { HeapAvailBytes = (LONG)(2 * (VIBlockSize + sizeof(VIMEMSTRUCT))); }  // two blocks
        ~Budget() { HeapAvailBytes = saved; }
    } budget;
    StoreImage image(640, 480, 4, 200);
    for (int y = 0; y < 480; y++) {
        // A new source for each row keeps anything a merge does to its buffer out of the next one.
        std::vector<BYTE> s = SourceRow();
        ASSERT_EQ(MergeRowIntoWindow(image.window, s.data(), 0, 639, y, 0, PVR_NOSCREEN, 255, Multiply), 0) << y;
    }
    int spilled = 0;
    for (DWORD b = 0; b < image.img->vimage.blockCount; b++)
        spilled += (image.img->vimage.blocks[b].flags & VIBLOCK_SPILLED) != 0;
    // Without a spilled block the reads below would prove nothing about the spill file.
    EXPECT_GT(spilled, 0);
    // Reading from the bottom up reverses the order of writing, so the rows come back in a
    // different order from the one they were merged in.
    for (int y = 479; y >= 0; y -= 5)
        ExpectMerged(image.Row(y), y);
}

TEST(MergeStore, RowsMergeIntoTheImageAndReadBack)
{
    StoreImage image(640, 480, 4, 200);
    std::vector<BYTE> src((size_t)640 * 4);
    for (int x = 0; x < 640; x++) {
        src[4 * x] = (BYTE)x;
        src[4 * x + 1] = 100;
        src[4 * x + 2] = 0;
        src[4 * x + 3] = x < 320 ? 255 : 128;
    }
    // Rows 0, 7, 14 and so on are merged, which leaves six blank rows between neighbours.
    for (int y = 0; y < 480; y += 7) {
        std::vector<BYTE> s = src;
        ASSERT_EQ(MergeRowIntoWindow(image.window, s.data(), 0, 639, y, 0, PVR_NOSCREEN, 255,
                                     MERGE_STRAIGHT | MERGE_MULTIPLY | MERGE_MULTIPLYBASE),
                  0);
    }
    for (int y = 0; y < 480; y++) {
        std::vector<BYTE> row = image.Row(y);
        for (int x = 0; x < 640; x += 37) {
            const BYTE *p = &row[4 * x];
            // A row that was never merged must still read as the background of 200.
            if (y % 7) {
                EXPECT_EQ(p[0], 200) << x << "," << y;
                continue;
            }
            const int a = x < 320 ? 255 : 128;
            const int r0 = 200 - (((255 - (x & 255)) * 200 + 255) >> 8);
            const int r1 = 200 - (((255 - 100) * 200 + 255) >> 8);
            EXPECT_EQ(p[0], ((255 - a) * 200 + r0 * a + 255) >> 8) << x << "," << y;
            EXPECT_EQ(p[1], ((255 - a) * 200 + r1 * a + 255) >> 8);
            EXPECT_EQ(p[2], ((255 - a) * 200 + 0 * a + 255) >> 8);
            EXPECT_EQ(p[3], a);  // blank rows read with alpha 0, which takes the source's
        }
    }
}

}  // namespace
