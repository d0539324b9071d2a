// The 16-bit screen.
#include "gdi_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>

// Checks that a surface DC works in 16-bit colour; the variable is set during static
// initialisation, ahead of the test body.
static int setScreen = setenv("PELLORA_SCREEN", "320x200x16", 1);

TEST(GdiScreen16, WindowsShowFiveSixFiveColours)
{
    (void)setScreen;
    TestSurface ts(8, 8);
    RECT vis = {0, 0, 8, 8};
    HDC dc = GdiCreateSurfaceDC(&ts.s, nullptr, 0, 0, &vis, 1);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 16);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 320);
    EXPECT_FALSE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
    SetPixel(dc, 1, 1, RGB(13, 130, 250));
    // Red keeps five bits: 13 >> 3 is 1, which widens to 8. Green 130 survives its six bits, and
    // blue 250 becomes 31, then 255.
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(8, 130, 255));
    EXPECT_EQ(GetNearestColor(dc, RGB(255, 255, 255)), RGB(255, 255, 255));
    // A 32-bit DIB blitted onto the window is shown the same way.
    Dib32 src(2, 1);
    src.Fill(0x0D82FA);
    BitBlt(dc, 0, 0, 2, 1, src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(8, 130, 255));
    // Compatible bitmaps are 16-bit.
    HBITMAP bm = CreateCompatibleBitmap(dc, 4, 4);
    BITMAP b;
    GetObject(bm, sizeof b, &b);
    EXPECT_EQ(b.bmBitsPixel, 16);
    DeleteObject(bm);
    GdiDeleteSurfaceDC(dc);
}
