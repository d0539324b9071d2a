// Several threads reading and writing rows of their own images at once,
// in a budget small enough that each takes blocks from the others.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "storetest.h"

namespace {

TEST(VImageThreads, ImagesOfSeveralThreadsStayExact)
{
    const int threads = 4;
    BudgetGuard budget(BudgetOfBlocks(6));
    std::vector<TestImage *> images;
    for (int i = 0; i < threads; i++)
        images.push_back(new TestImage(640, 640, 4));
    std::vector<int> failures(threads, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; i++) {
        workers.emplace_back([&, i] {
            TestImage &t = *images[i];
            DWORD tag = 100 + i;
            for (DWORD y = 0; y < 640; y++) {
                std::vector<BYTE> row = PatternRow(tag, 0, 639, y, 4);
                failures[i] += PutVImageRow(t.hwnd, row.data(), 0, 639, (int)y, PVR_NOSCREEN) != 0;
            }
            std::mt19937 random(i);
            std::vector<BYTE> row(640 * 4);
            for (int n = 0; n < 300; n++) {
                DWORD y = random() % 640;
                failures[i] += GetVImageRow(t.hwnd, row.data(), 0, 639, (int)y, 0) != 0;
                failures[i] += row != PatternRow(tag, 0, 639, y, 4);
            }
        });
    }
    for (std::thread &w : workers)
        w.join();
    for (int i = 0; i < threads; i++)
        EXPECT_EQ(failures[i], 0) << "thread " << i;
    for (TestImage *t : images)
        delete t;
    EXPECT_EQ(GetHeapAvailBytes(), BudgetOfBlocks(6));
    EXPECT_EQ(SlotsInUse(ImageSpillSlotBitmap, ImageSpillSlotCount), 0);
}

}  // namespace
