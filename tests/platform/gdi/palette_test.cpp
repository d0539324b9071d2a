// The 8-bit palette screen.
#include "gdi_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>

static int setScreen = setenv("PELLORA_SCREEN", "64x48x8", 1);

TEST(GdiPalette, EightBitScreenCaps)
{
    (void)setScreen;
    HDC dc = GdiCreateScreenDC();
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 256);
    EXPECT_EQ(GetDeviceCaps(dc, NUMRESERVED), 20);
    EXPECT_EQ(GetDeviceCaps(dc, COLORRES), 18);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 64);
    PALETTEENTRY sys[256];
    ASSERT_EQ(GetSystemPaletteEntries(dc, 0, 256, sys), 256u);
    EXPECT_EQ(sys[0].peRed, 0);
    EXPECT_EQ(sys[255].peRed, 255);
    EXPECT_EQ(sys[255].peBlue, 255);
    EXPECT_EQ(sys[249].peRed, 255); // static red
    EXPECT_EQ(sys[249].peGreen, 0);
    GdiDeleteSurfaceDC(dc);
}

// A LOGPALETTE of a 6 x 6 x 6 cube and 40 repeats, as the program makes it.
static HPALETTE CubePalette()
{
    std::vector<BYTE> buf(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    LOGPALETTE *lp = (LOGPALETTE *)buf.data();
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    for (int i = 0; i < 256; i++) {
        int c = i < 216 ? i : (i - 216) * 5;
        lp->palPalEntry[i] = PALETTEENTRY{(BYTE)(c / 36 * 51), (BYTE)(c / 6 % 6 * 51), (BYTE)(c % 6 * 51), 0};
    }
    return CreatePalette(lp);
}

// On the 8-bit screen DIB_PAL_COLORS indices go through the selected
// palette, and once it is realized its colours show exactly.
TEST(GdiPalette, PalColorsMapThroughTheSelectedPalette)
{
    TestSurface ts(16, 4);
    RECT vis = {0, 0, 16, 4};
    HDC dc = GdiCreateSurfaceDC(&ts.s, nullptr, 0, 0, &vis, 1);
    HPALETTE pal = CubePalette();
    HPALETTE old = SelectPalette(dc, pal, FALSE);
    EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
    EXPECT_GT(RealizePalette(dc), 100u);
    PALETTEENTRY sys[256];
    GetSystemPaletteEntries(dc, 0, 256, sys);
    EXPECT_EQ(sys[0].peRed, 0); // the static colours stay
    EXPECT_EQ(sys[9].peRed, 166);
    // An 8-bit DIB whose table is the indices 0..255.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * 2);
    BITMAPINFO *bi = (BITMAPINFO *)info.data();
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi->bmiHeader.biWidth = 16;
    bi->bmiHeader.biHeight = 1;
    bi->bmiHeader.biPlanes = 1;
    bi->bmiHeader.biBitCount = 8;
    WORD *idx = (WORD *)bi->bmiColors;
    for (int i = 0; i < 256; i++)
        idx[i] = (WORD)i;
    BYTE row[16];
    for (int x = 0; x < 16; x++)
        row[x] = (BYTE)(x * 13 + 7);
    StretchDIBits(dc, 0, 0, 16, 1, 0, 0, 16, 1, row, bi, DIB_PAL_COLORS, SRCCOPY);
    PALETTEENTRY pe[256];
    GetPaletteEntries(pal, 0, 256, pe);
    for (int x = 0; x < 16; x++) {
        const PALETTEENTRY &e = pe[row[x]];
        EXPECT_EQ(GetPixel(dc, x, 0), RGB(e.peRed, e.peGreen, e.peBlue)) << x;
    }
    // A colour outside the palette shows as its nearest system colour.
    SetPixel(dc, 0, 2, RGB(250, 10, 10));
    EXPECT_EQ(GetPixel(dc, 0, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetNearestColor(dc, RGB(50, 100, 154)), RGB(51, 102, 153));
    // An 8-bit DIB section with DIB_PAL_COLORS takes the palette's colours.
    void *bits = nullptr;
    bi->bmiHeader.biHeight = -4;
    HBITMAP sec = CreateDIBSection(dc, bi, DIB_PAL_COLORS, &bits, nullptr, 0);
    ASSERT_NE(sec, nullptr);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ ob = SelectObject(mem, sec);
    for (int i = 0; i < 64; i++)
        ((BYTE *)bits)[i] = (BYTE)(200 + i % 16);
    BitBlt(dc, 0, 1, 16, 1, mem, 0, 0, SRCCOPY);
    for (int x = 0; x < 16; x++)
        EXPECT_EQ(GetPixel(dc, x, 1), RGB(pe[200 + x].peRed, pe[200 + x].peGreen, pe[200 + x].peBlue)) << x;
    SelectObject(mem, ob);
    DeleteDC(mem);
    DeleteObject(sec);
    SelectPalette(dc, old, FALSE);
    GdiDeleteSurfaceDC(dc);
    DeleteObject(pal);
}

// A bitmap compatible with the 8-bit screen holds system palette indices.
TEST(GdiPalette, CompatibleBitmapsAreEightBit)
{
    HDC scr = GdiCreateScreenDC();
    HBITMAP bm = CreateCompatibleBitmap(scr, 4, 4);
    BITMAP b;
    GetObject(bm, sizeof b, &b);
    EXPECT_EQ(b.bmBitsPixel, 8);
    HDC mem = CreateCompatibleDC(scr);
    HGDIOBJ o = SelectObject(mem, bm);
    SetPixel(mem, 1, 1, RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(0, 0, 255));
    // Exclusive-or works on the indices and comes back.
    SetROP2(mem, R2_XORPEN);
    for (int k = 0; k < 2; k++) {
        MoveToEx(mem, 0, 1, nullptr);
        LineTo(mem, 4, 1);
    }
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(0, 0, 255));
    SelectObject(mem, o);
    DeleteDC(mem);
    DeleteObject(bm);
    GdiDeleteSurfaceDC(scr);
}

// A palette realized in the background takes only the entries nobody
// holds, so the foreground palette keeps its colours, and realizing either
// again changes nothing: two windows answering each other's
// WM_PALETTECHANGED come to rest.
TEST(GdiPalette, BackgroundRealizationKeepsTheForegroundColours)
{
    HDC a = GdiCreateScreenDC(), b = GdiCreateScreenDC();
    HPALETTE cube = CubePalette();
    std::vector<BYTE> buf(sizeof(LOGPALETTE) + 64 * sizeof(PALETTEENTRY));
    LOGPALETTE *lp = (LOGPALETTE *)buf.data();
    lp->palVersion = 0x300;
    lp->palNumEntries = 64;
    for (int i = 0; i < 64; i++)
        lp->palPalEntry[i] = PALETTEENTRY{(BYTE)(i * 4 + 1), (BYTE)(i * 4 + 1), (BYTE)(i * 4 + 2), 0};
    HPALETTE greys = CreatePalette(lp);
    SelectPalette(a, cube, FALSE);
    RealizePalette(a);
    SelectPalette(b, greys, TRUE);
    UINT taken = RealizePalette(b);
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, 64u); // only what was left
    // Every cube colour is still shown exactly.
    PALETTEENTRY pe[256];
    GetPaletteEntries(cube, 0, 216, pe);
    for (int i = 0; i < 216; i += 7)
        EXPECT_EQ(GetNearestColor(a, RGB(pe[i].peRed, pe[i].peGreen, pe[i].peBlue)), RGB(pe[i].peRed, pe[i].peGreen, pe[i].peBlue)) << i;
    EXPECT_EQ(RealizePalette(a), 0u);
    EXPECT_EQ(RealizePalette(b), 0u);
    SelectPalette(a, (HPALETTE)GetStockObject(DEFAULT_PALETTE), FALSE);
    SelectPalette(b, (HPALETTE)GetStockObject(DEFAULT_PALETTE), FALSE);
    GdiDeleteSurfaceDC(a);
    GdiDeleteSurfaceDC(b);
    DeleteObject(cube);
    DeleteObject(greys);
}
