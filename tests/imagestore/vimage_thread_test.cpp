// Several threads reading and writing rows of their own images at once,
// in a budget small enough that each takes blocks from the others.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "storetest.h"

namespace {

// One per thread. The thread adds to failures without a lock, and the test reads the count only
// after waiting for all threads.
struct Worker {
    TestImage *image;
    DWORD tag;
    int failures;
};

DWORD WINAPI WriteAndReadRows(LPVOID parameter)
{
    Worker *w = (Worker *)parameter;
    for (DWORD y = 0; y < 640; y++) {
        std::vector<BYTE> row = PatternRow(w->tag, 0, 639, y, 4);
        // A nonzero answer adds one failure, so the thread itself makes no gtest assertions.
        w->failures += PutVImageRow(w->image->hwnd, row.data(), 0, 639, (int)y, PVR_NOSCREEN) != 0;
    }
    // Seeded with the tag: each thread has its own row order, repeated on every run.
    std::mt19937 random(w->tag);
    std::vector<BYTE> row(640 * 4);
    for (int n = 0; n < 300; n++) {
        DWORD y = random() % 640;
        w->failures += GetVImageRow(w->image->hwnd, row.data(), 0, 639, (int)y, 0) != 0;
        // The expected bytes are rebuilt from tag and y, so no copy of the image is kept.
        w->failures += row != PatternRow(w->tag, 0, 639, y, 4);
    }
    return 0;
}

TEST(VImageThreads, ImagesOfSeveralThreadsStayExact)
{
    const int count = 4;
    BudgetGuard budget(BudgetOfBlocks(6));
    std::vector<TestImage *> images;
    // Sized up front, as the threads hold pointers to its elements.
    std::vector<Worker> workers(count);
    std::vector<HANDLE> threads;
    for (int i = 0; i < count; i++) {
        images.push_back(new TestImage(640, 640, 4));
        workers[i] = {images[i], (DWORD)(100 + i), 0};
    }
    for (int i = 0; i < count; i++) {
        DWORD id;
        threads.push_back(CreateThread(NULL, 0, WriteAndReadRows, &workers[i], 0, &id));
        ASSERT_NE(threads.back(), nullptr);
    }
    WaitForMultipleObjects(count, threads.data(), TRUE, INFINITE);
    for (int i = 0; i < count; i++) {
        CloseHandle(threads[i]);
        EXPECT_EQ(workers[i].failures, 0) << "thread " << i;
    }
    // Deleted before the last checks, which expect the whole budget back and no spill slot in use.
    for (TestImage *t : images)
        delete t;
    EXPECT_EQ(GetHeapAvailBytes(), BudgetOfBlocks(6));
    EXPECT_EQ(SlotsInUse(ImageSpillSlotBitmap, ImageSpillSlotCount), 0);
}

}  // namespace
