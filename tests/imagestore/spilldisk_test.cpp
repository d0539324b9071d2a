// A spill file that fills its disk. Run by tmpfs_run.sh with the temporary
// folder on a small tmpfs of its own; skipped elsewhere.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "storetest.h"

namespace {

TEST(SpillDisk, FullDiskGivesMinus6AndLosesNoRow)
{
    if (!getenv("PELLORA_SPILL_TMPFS"))
        GTEST_SKIP() << "needs the temporary folder on a small tmpfs (tmpfs_run.sh)";
    BudgetGuard budget(BudgetOfBlocks(2));
    TestImage a(640, 640, 4), b(640, 640, 4);
    TestImage *images[2] = {&a, &b};
    std::vector<std::pair<int, DWORD>> stored;
    int result = 0;
    for (int i = 0; i < 2 && result == 0; i++) {
        for (DWORD y = 0; y < 640; y++) {
            std::vector<BYTE> row = PatternRow(i + 1, 0, 639, y, 4);
            result = PutVImageRow(images[i]->hwnd, row.data(), 0, 639, (int)y, PVR_NOSCREEN);
            if (result != 0)
                break;
            stored.push_back({i, y});
        }
    }
    ASSERT_EQ(result, ERR_SPILLFULL);
    ASSERT_GT(stored.size(), 640u / 2);
    std::vector<BYTE> row(640 * 4);
    for (auto [i, y] : stored) {
        ASSERT_EQ(GetVImageRow(images[i]->hwnd, row.data(), 0, 639, (int)y, GVR_SPILLED), 0);
        ASSERT_EQ(row, PatternRow(i + 1, 0, 639, y, 4)) << i << " " << y;
    }
    // With memory to spare again every stored row reads back as usual.
    HeapAvailBytes += BudgetOfBlocks(16);
    for (auto [i, y] : stored) {
        ASSERT_EQ(GetVImageRow(images[i]->hwnd, row.data(), 0, 639, (int)y, 0), 0);
        ASSERT_EQ(row, PatternRow(i + 1, 0, 639, y, 4)) << i << " " << y;
    }
}

}  // namespace
