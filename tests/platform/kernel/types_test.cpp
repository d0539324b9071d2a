#include "win32.h"

#include <gtest/gtest.h>

// Records that files and other programs read byte for byte keep the
// Win32 layout in the 64-bit build.
TEST(Types, FileRecordsKeepTheirWin32Layout)
{
    EXPECT_EQ(sizeof(BITMAPFILEHEADER), 14u);
    EXPECT_EQ(sizeof(BITMAPINFOHEADER), 40u);
    EXPECT_EQ(sizeof(RGBQUAD), 4u);
    EXPECT_EQ(sizeof(DWORD), 4u);
    EXPECT_EQ(sizeof(LPARAM), sizeof(void *));
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
    EXPECT_EQ(GET_X_LPARAM(MAKELPARAM(-5, 7)), -5);
}
