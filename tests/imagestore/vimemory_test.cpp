// Block memory: the budget measured from the machine, the budget test of
// each kind of request, and freeing only what was handed out.
#include <gtest/gtest.h>
#include <string.h>

#include "storetest.h"

namespace {

const LONG Unit = VIBlockSize + sizeof(VIMEMSTRUCT);

struct MaxMemGuard {
    LONG saved = MAXMEM;
    ~MaxMemGuard()
    {
        MAXMEM = saved;
        InitVIMemory();
    }
};

// This machine has far more than 2 GiB: the measured value must be held to
// what a signed 32-bit budget can carry instead of wrapping.
TEST(VIMemoryBudget, LargeMachineGivesSaneBudget)
{
    MaxMemGuard guard;
    DWORD measured = GetVIMemory();
    ASSERT_GT(measured, 0u);
    ASSERT_LE(measured, 0x7FFFFFFFu);

    MAXMEM = 50;
    DWORD half = InitVIMemory();
    EXPECT_GT((LONG)half, 0);
    EXPECT_EQ(half % Unit, 0u);
    EXPECT_LE(half, measured / 2);
    EXPECT_GT(half, measured / 2 - Unit);
    EXPECT_EQ(GetHeapAvailBytes(), (LONG)half);
}

TEST(VIMemoryBudget, OutOfRangeMaxMemKeepsWholeMeasure)
{
    MaxMemGuard guard;
    DWORD measured = GetVIMemory();
    for (LONG percent : {0, 100, 150, -5}) {
        MAXMEM = percent;
        DWORD budget = InitVIMemory();
        EXPECT_EQ(budget, measured - measured % Unit) << "MAXMEM " << percent;
    }
}

TEST(VIMemoryAlloc, BlockRequestsMayUseTheLastBlock)
{
    BudgetGuard budget(Unit);
    void *handle = (void *)1;
    EXPECT_EQ(AllocVIMemory(1000, &handle, VIREQ_BLOCK), nullptr);
    EXPECT_EQ(handle, nullptr);
    void *block = AllocVIMemory(VIBlockSize, &handle, VIREQ_BLOCK);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(handle, block);
    EXPECT_EQ(GetHeapAvailBytes(), (LONG)sizeof(VIMEMSTRUCT));  // the header is not charged
    EXPECT_EQ(AllocVIMemory(VIBlockSize, nullptr, VIREQ_BLOCK), nullptr);
    EXPECT_TRUE(FreeVIMemory(block));
    EXPECT_EQ(GetHeapAvailBytes(), Unit);
}

TEST(VIMemoryAlloc, OtherSizesLeaveFourBlocks)
{
    const LONG exact = 1000 + sizeof(VIMEMSTRUCT) + 4 * VIBlockSize;
    BudgetGuard budget(exact);
    void *block = AllocVIMemory(1000, nullptr, VIREQ_HEAP | VIREQ_ZERO);
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(((BYTE *)block)[i], 0);
    EXPECT_EQ(AllocVIMemory(1, nullptr, VIREQ_HEAP), nullptr);
    EXPECT_TRUE(FreeVIMemory(block));
    EXPECT_EQ(GetHeapAvailBytes(), exact);
}

TEST(VIMemoryAlloc, HugeRequestDoesNotWrapTheBudgetTest)
{
    BudgetGuard budget(Unit * 8);
    EXPECT_EQ(AllocVIMemory(0xFFFFFF00u, nullptr, VIREQ_HEAP), nullptr);
    EXPECT_EQ(AllocVIMemory(0, nullptr, VIREQ_HEAP), nullptr);
    EXPECT_EQ(GetHeapAvailBytes(), Unit * 8);
}

TEST(VIMemoryAlloc, GlobalBlockIsCharged)
{
    BudgetGuard budget(Unit * 8);
    void *block = AllocVIMemory(5000, nullptr, VIREQ_GLOBAL);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GetHeapAvailBytes(), Unit * 8 - 5000);
    memset(block, 0xAB, 5000);
    EXPECT_TRUE(FreeVIMemory(block));
    EXPECT_EQ(GetHeapAvailBytes(), Unit * 8);
}

// A mapped block sits in a temporary file of its own: zero-filled, outside
// the budget.
TEST(VIMemoryAlloc, MappedBlocksStartZeroAndCostNoBudget)
{
    BudgetGuard budget(0);
    BYTE *only = (BYTE *)AllocVIMemory(100000, nullptr, VIREQ_MAPPED);
    BYTE *fallback = (BYTE *)AllocVIMemory(VIBlockSize, nullptr, VIREQ_BLOCK | VIREQ_FALLBACK);
    ASSERT_NE(only, nullptr);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(AllocVIMemory(VIBlockSize, nullptr, VIREQ_FALLBACK), nullptr);  // no kind asked for
    for (DWORD i = 0; i < VIBlockSize; i += 4093)
        ASSERT_EQ(fallback[i], 0);
    EXPECT_EQ(only[99999], 0);
    memset(fallback, 7, VIBlockSize);
    const VIMEMSTRUCT *header = (const VIMEMSTRUCT *)(fallback - sizeof(VIMEMSTRUCT));
    EXPECT_EQ(header->kind, (DWORD)VIMEM_MAPPED);
    EXPECT_EQ(GetHeapAvailBytes(), 0);
    EXPECT_TRUE(FreeVIMemory(only));
    EXPECT_TRUE(FreeVIMemory(fallback));
    EXPECT_EQ(GetHeapAvailBytes(), 0);
}

// A forged header that carries the right size is still not one of ours:
// nothing is freed and the budget does not move.
TEST(VIMemoryFree, RefusesWhatItDidNotHandOut)
{
    BudgetGuard budget(Unit * 2);
    alignas(16) BYTE forged[sizeof(VIMEMSTRUCT) + 64] = {};
    VIMEMSTRUCT *header = (VIMEMSTRUCT *)forged;
    header->headerSize = sizeof(VIMEMSTRUCT);
    header->kind = VIMEM_HEAP;
    header->userSize = 64;
    header->base = forged;
    EXPECT_FALSE(FreeVIMemory(forged + sizeof(VIMEMSTRUCT)));
    EXPECT_FALSE(FreeVIMemory(nullptr));
    int local = 0;
    EXPECT_FALSE(FreeVIMemory(&local));
    EXPECT_EQ(GetHeapAvailBytes(), Unit * 2);

    void *block = AllocVIMemory(VIBlockSize, nullptr, VIREQ_BLOCK);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(FreeVIMemory((BYTE *)block + 16));
    EXPECT_TRUE(FreeVIMemory(block));
    EXPECT_FALSE(FreeVIMemory(block));  // twice
    EXPECT_EQ(GetHeapAvailBytes(), Unit * 2);
}

}  // namespace
