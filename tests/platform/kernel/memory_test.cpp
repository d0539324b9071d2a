// Global memory blocks and the memory figures.
#include "win32.h"

#include <gtest/gtest.h>

// Follows a moveable block from allocation to the lock that must fail after its free, then checks
// a fixed block and the process's memory figures. The tests share no state, but the first one's
// steps build on each other: bytes written under one lock are looked for again after the block has
// grown.
TEST(GlobalMemory, MoveableBlocksLockZeroGrowAndFree)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
    ASSERT_NE(h, (HGLOBAL)NULL);
    EXPECT_EQ(GlobalSize(h), 100u);
    BYTE *p = (BYTE *)GlobalLock(h);
    ASSERT_NE(p, (BYTE *)NULL);
    EXPECT_EQ(p[99], 0);
    memset(p, 0xAB, 100);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_FALSE(GlobalUnlock(h));  // no longer locked
    // Growing from 100 to 400 bytes may move the data but must keep the handle. The old pointer is
    // stale from here, hence the second lock below.
    EXPECT_EQ(GlobalReAlloc(h, 400, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 400u);
    p = (BYTE *)GlobalLock(h);
    // Byte 99 is the last of the old contents, byte 399 the last of the zeroed growth.
    EXPECT_EQ(p[99], 0xAB);
    EXPECT_EQ(p[399], 0);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), (HGLOBAL)NULL);
    EXPECT_EQ(GlobalLock(h), (LPVOID)NULL);  // a freed handle is dead
}

TEST(GlobalMemory, FixedBlocksAreTheirOwnHandles)
{
    HGLOBAL h = GlobalAlloc(GPTR, 16);
    ASSERT_NE(h, (HGLOBAL)NULL);
    EXPECT_EQ(GlobalLock(h), h);
    EXPECT_EQ(GlobalHandle(h), h);
    EXPECT_EQ(((BYTE *)h)[15], 0);
    // Here the handle is the address, so a move changes it and only the returned value may be used
    // afterwards.
    HGLOBAL bigger = GlobalReAlloc(h, 4096, GMEM_MOVEABLE);
    ASSERT_NE(bigger, (HGLOBAL)NULL);
    EXPECT_EQ(GlobalSize(bigger), 4096u);
    EXPECT_EQ(GlobalFree(bigger), (HGLOBAL)NULL);
}

TEST(GlobalMemory, StatusIsMeasuredAndClampedTo31Bits)
{
    MEMORYSTATUS ms = {};
    ms.dwLength = sizeof ms;
    GlobalMemoryStatus(&ms);
    EXPECT_GT(ms.dwTotalPhys, 0u);
    EXPECT_GT(ms.dwAvailPhys, 0u);
    for (SIZE_T v : {ms.dwTotalPhys, ms.dwAvailPhys, ms.dwTotalPageFile, ms.dwAvailPageFile, ms.dwTotalVirtual,
                     ms.dwAvailVirtual})
        EXPECT_LE(v, (SIZE_T)0x7FFFFFFF);
    // Stored into a signed 32-bit figure it stays positive.
    EXPECT_GT((LONG)ms.dwAvailPhys, 0);
    EXPECT_LE(ms.dwMemoryLoad, 100u);
}
