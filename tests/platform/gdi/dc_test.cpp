// Device contexts and objects: defaults, stock objects, handles,
// SaveDC/RestoreDC, GetDeviceCaps, and drawing from several threads.
#include "gdi_support.h"

#include <gtest/gtest.h>

#include <string.h>
#include <thread>

// Reads back the state of a DC nothing has been set on. Code that skips setting a pen, mode or
// colour depends on these values. The 1 x 1 monochrome bitmap matters too: it makes a bitmap
// created compatible with such a DC monochrome, which is why colour bitmaps are created from
// another DC.
TEST(GdiDC, FreshMemoryDCHasWin32Defaults)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetTextAlign(dc), (UINT)(TA_LEFT | TA_TOP));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), GetStockObject(DEFAULT_PALETTE));
    BITMAP b;
    ASSERT_EQ(GetObject(GetCurrentObject(dc, OBJ_BITMAP), sizeof b, &b), (int)sizeof b);
    EXPECT_EQ(b.bmWidth, 1);
    EXPECT_EQ(b.bmBitsPixel, 1);
    EXPECT_EQ(GetObjectType(dc), (DWORD)OBJ_MEMDC);
    // A bitmap compatible with a fresh memory DC is monochrome.
    HBITMAP mono = CreateCompatibleBitmap(dc, 8, 8);
    ASSERT_EQ(GetObject(mono, sizeof b, &b), (int)sizeof b);
    EXPECT_EQ(b.bmBitsPixel, 1);
    DeleteObject(mono);
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiDC, StockObjectsAndGetObject)
{
    LOGBRUSH lb;
    struct { int id; COLORREF c; UINT style; } brushes[] = {
        {WHITE_BRUSH, RGB(255, 255, 255), BS_SOLID}, {LTGRAY_BRUSH, RGB(192, 192, 192), BS_SOLID},
        {DKGRAY_BRUSH, RGB(64, 64, 64), BS_SOLID}, {BLACK_BRUSH, 0, BS_SOLID}, {NULL_BRUSH, 0, BS_NULL}};
    for (auto &b : brushes) {
        ASSERT_EQ(GetObject(GetStockObject(b.id), sizeof lb, &lb), (int)sizeof lb) << b.id;
        EXPECT_EQ(lb.lbStyle, b.style) << b.id;
        // A null brush paints nothing, so its colour is not compared.
        if (b.style == BS_SOLID) {
            EXPECT_EQ(lb.lbColor, b.c) << b.id;
        }
    }
    LOGPEN lp;
    ASSERT_EQ(GetObject(GetStockObject(WHITE_PEN), sizeof lp, &lp), (int)sizeof lp);
    EXPECT_EQ(lp.lopnColor, RGB(255, 255, 255));
    LOGFONT lf;
    ASSERT_EQ(GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf), (int)sizeof lf);
    // A positive height is a cell height, in contrast to the negative character heights programs
    // usually ask for.
    EXPECT_GT(lf.lfHeight, 0);
    EXPECT_STRNE(lf.lfFaceName, "");
    // For a palette GetObject gives only the number of entries, as a WORD.
    WORD n = 0;
    ASSERT_EQ(GetObject(GetStockObject(DEFAULT_PALETTE), sizeof n, &n), (int)sizeof n);
    EXPECT_EQ(n, 20);
    // Deleting a stock object changes nothing.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), (DWORD)OBJ_BRUSH);
}

TEST(GdiDC, DeletedHandlesStayInvalid)
{
    HPEN p = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    ASSERT_EQ(GetObjectType(p), (DWORD)OBJ_PEN);
    EXPECT_TRUE(DeleteObject(p));
    EXPECT_EQ(GetObjectType(p), 0u);
    EXPECT_FALSE(DeleteObject(p));
    // Many objects later the old handle still names nothing.
    std::vector<HBRUSH> made;
    // Odd brushes are deleted at once and even ones kept, so handles are both freed and held while
    // new ones are made. None may repeat the dead pen's handle, or an old copy of that handle
    // would reach a brush.
    for (int i = 0; i < 3000; i++) {
        HBRUSH b = CreateSolidBrush(RGB(i, 0, 0));
        EXPECT_NE((void *)b, (void *)p);
        made.push_back(b);
        if (i % 2)
            DeleteObject(b);
    }
    EXPECT_EQ(GetObjectType(p), 0u);
    // Steps by two, because the odd ones are already gone.
    for (size_t i = 0; i < made.size(); i += 2)
        DeleteObject(made[i]);
    EXPECT_EQ(GetObjectType(nullptr), 0u);
    EXPECT_EQ(GetObjectType((HGDIOBJ)(uintptr_t)0x1234), 0u);
}

TEST(GdiDC, BitmapIsSelectedIntoOneDCAtATime)
{
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(4, 4, 1, 1, nullptr);
    HGDIOBJ oldA = SelectObject(a, bm);
    EXPECT_NE(oldA, nullptr);
    // While a holds the bitmap, b must refuse it with null. Selecting the old bitmap back into a
    // releases it, and the same call on b then succeeds.
    EXPECT_EQ(SelectObject(b, bm), nullptr);
    SelectObject(a, oldA);
    EXPECT_NE(SelectObject(b, bm), nullptr);
    DeleteDC(a);
    DeleteDC(b);
    // The bitmap is still selected in b until that DC is deleted, so it is deleted last.
    DeleteObject(bm);
}

TEST(GdiDC, SaveAndRestore)
{
    Dib32 d(4, 4);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    // SaveDC returns the depth of the stack, starting at 1. The first save holds the defaults; the
    // second holds the red pen, the XOR mode and the small clip.
    int level = SaveDC(d.dc);
    EXPECT_EQ(level, 1);
    SelectObject(d.dc, red);
    SetROP2(d.dc, R2_XORPEN);
    IntersectClipRect(d.dc, 0, 0, 1, 1);
    EXPECT_EQ(SaveDC(d.dc), 2);
    SetBkMode(d.dc, TRANSPARENT);
    // -1 goes back to the latest save, so only the background mode is undone and the XOR mode
    // stays.
    EXPECT_TRUE(RestoreDC(d.dc, -1));
    EXPECT_EQ(GetBkMode(d.dc), OPAQUE);
    EXPECT_EQ(GetROP2(d.dc), R2_XORPEN);
    // A positive number names a level. Returning to level 1 uses up that save, so the same call
    // fails further down.
    EXPECT_TRUE(RestoreDC(d.dc, 1));
    EXPECT_EQ(GetROP2(d.dc), R2_COPYPEN);
    EXPECT_EQ(GetCurrentObject(d.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    RECT rc;
    GetClipBox(d.dc, &rc);
    // The clip was cut to one pixel after the first save, so a right edge of 4 shows it was
    // restored too.
    EXPECT_EQ(rc.right, 4);
    EXPECT_FALSE(RestoreDC(d.dc, 1)); // nothing saved any more
    // The restore put the stock pen back, so the red one is no longer selected and can be deleted.
    DeleteObject(red);
}

TEST(GdiDC, ScreenCapabilities)
{
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1024);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 768);
    EXPECT_GE(GetDeviceCaps(dc, DRIVERVERSION), 0x300);
    int rc = GetDeviceCaps(dc, RASTERCAPS);
    EXPECT_TRUE(rc & RC_BITBLT);
    EXPECT_TRUE(rc & RC_BITMAP64);
    EXPECT_TRUE(rc & RC_STRETCHDIB);
    // A 32-bit screen has no hardware palette, which agrees with SIZEPALETTE being 0.
    EXPECT_FALSE(rc & RC_PALETTE);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    // An unknown index gives 0, as does a null DC, and neither is an error.
    EXPECT_EQ(GetDeviceCaps(dc, 4096), 0);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 0);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 0);
    EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 0);
    DeleteDC(dc);
}

// Two threads blitting between the same two DCs in opposite directions,
// while a third keeps selecting bitmaps: no deadlock, no torn state.
TEST(GdiDC, ConcurrentBlitsBetweenTwoDCs)
{
    Dib32 a(64, 64), b(64, 64);
    a.Fill(0x112233);
    b.Fill(0x445566);
    auto run = [](HDC from, HDC to) {
        for (int i = 0; i < 300; i++)
            BitBlt(to, 0, 0, 64, 64, from, 0, 0, SRCCOPY);
    };
    HDC m = CreateCompatibleDC(nullptr);
    HBITMAP x = CreateCompatibleBitmap(a.dc, 16, 16);
    // The two threads name the same pair of DCs in opposite order, so code that locked the source
    // first and then the destination could deadlock here.
    std::thread t1(run, a.dc, b.dc), t2(run, b.dc, a.dc);
    std::thread t3([&] {
        for (int i = 0; i < 300; i++) {
            HGDIOBJ o = SelectObject(m, x);
            PatBlt(m, 0, 0, 16, 16, WHITENESS);
            SelectObject(m, o);
        }
    });
    t1.join();
    t2.join();
    t3.join();
    // Whichever blit finished last copied the whole bitmap, so both sides must agree. Which colour
    // won depends on timing and is not checked. The joins come first, so nothing is still drawing
    // when the pixels are read.
    EXPECT_EQ(a.At(10, 10), b.At(10, 10));
    DeleteDC(m);
    DeleteObject(x);
}

TEST(GdiDC, CreateDIBSectionIsExportedByGdi32)
{
    HMODULE gdi = LoadLibrary("GDI32.DLL");
    ASSERT_NE(gdi, nullptr);
    FARPROC p = GetProcAddress(gdi, "CreateDIBSection");
    // A program that looks the function up at run time must get the same one that is linked
    // directly.
    EXPECT_EQ((void *)p, (void *)&CreateDIBSection);
    FreeLibrary(gdi);
}
