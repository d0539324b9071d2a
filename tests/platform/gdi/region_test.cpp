// Regions and clipping.
#include "gdi_support.h"

#include <gtest/gtest.h>

// Combining regions agrees with a pixel-by-pixel reference.
TEST(GdiRegion, CombineAgreesWithPixels)
{
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), c = CreateRectRgn(2, 8, 4, 20);
    HRGN ab = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(ab, a, b, RGN_OR);
    CombineRgn(ab, ab, c, RGN_XOR);
    for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY}) {
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        int kind = CombineRgn(r, ab, b, mode);
        EXPECT_NE(kind, ERROR);
        int count = 0;
        for (int y = -1; y < 21; y++)
            for (int x = -1; x < 21; x++) {
                bool in1 = PtInRegion(ab, x, y), in2 = PtInRegion(b, x, y);
                bool want = mode == RGN_AND ? in1 && in2 : mode == RGN_OR ? in1 || in2 : mode == RGN_XOR ? in1 != in2
                          : mode == RGN_DIFF ? in1 && !in2 : in1;
                EXPECT_EQ((bool)PtInRegion(r, x, y), want) << mode << " " << x << "," << y;
                count += want;
            }
        EXPECT_EQ(kind == NULLREGION, count == 0) << mode;
        DeleteObject(r);
    }
    RECT box;
    EXPECT_EQ(GetRgnBox(a, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 10);
    HRGN e = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(e, a, a, RGN_DIFF), NULLREGION);
    EXPECT_EQ(CombineRgn(e, a, nullptr, RGN_AND), ERROR);
    for (HRGN h : {a, b, c, ab, e})
        DeleteObject(h);
}

// Drawing keeps inside the paint rectangle given by IntersectClipRect, and
// outside what ExcludeClipRect takes away.
TEST(GdiRegion, ClippingKeepsDrawingInside)
{
    Dib32 d(20, 20);
    d.Fill(0);
    EXPECT_EQ(IntersectClipRect(d.dc, 4, 4, 12, 12), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(d.dc, 6, 6, 8, 8), COMPLEXREGION);
    RECT box;
    EXPECT_EQ(GetClipBox(d.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 4);
    EXPECT_EQ(box.right, 12);
    SelectObject(d.dc, GetStockObject(WHITE_PEN));
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    Rectangle(d.dc, 0, 0, 20, 20);
    MoveToEx(d.dc, 0, 7, nullptr);
    LineTo(d.dc, 20, 7);
    Dib32 src(20, 20);
    src.Fill(0xFFFFFF);
    BitBlt(d.dc, 0, 0, 20, 20, src.dc, 0, 0, SRCCOPY);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) {
            bool in = x >= 4 && x < 12 && y >= 4 && y < 12 && !(x >= 6 && x < 8 && y >= 6 && y < 8);
            EXPECT_EQ(d.At(x, y), in ? 0xFFFFFFu : 0u) << x << "," << y;
        }
    EXPECT_FALSE(PtVisible(d.dc, 7, 7));
    EXPECT_TRUE(PtVisible(d.dc, 5, 5));
    // SelectClipRgn replaces the clip; null removes it.
    HRGN r = CreateRectRgn(0, 0, 2, 2);
    EXPECT_EQ(SelectClipRgn(d.dc, r), SIMPLEREGION);
    DeleteObject(r); // the DC keeps its own copy
    GetClipBox(d.dc, &box);
    EXPECT_EQ(box.right, 2);
    SelectClipRgn(d.dc, nullptr);
    GetClipBox(d.dc, &box);
    EXPECT_EQ(box.right, 20);
    EXPECT_EQ(IntersectClipRect(d.dc, 30, 30, 40, 40), NULLREGION);
}

// A window DC clips to the visible part the window manager gives it (a
// parent with a child clipped out of it), and the program's own clip meets
// that.
TEST(GdiRegion, SurfaceDCClipsToItsVisibleRects)
{
    TestSurface ts(30, 20);
    RECT vis[] = {{0, 0, 30, 5}, {0, 5, 10, 20}, {20, 5, 30, 20}}; // a child at 10..20 x 5..20 cut out
    HDC dc = GdiCreateSurfaceDC(&ts.s, nullptr, 0, 0, vis, 3);
    RECT all = {0, 0, 30, 20};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(ts.At(15, 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(ts.At(15, 10), 0u);
    EXPECT_EQ(ts.At(25, 10) & 0xFFFFFF, 0xFFFFFFu);
    // The paint rectangle of a later paint, in client coordinates.
    GdiSetSurfaceDCClip(dc, 0, 0, vis, 3);
    IntersectClipRect(dc, 0, 0, 12, 3);
    FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(ts.At(11, 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(ts.At(12, 2) & 0xFFFFFF, 0xFFFFFFu);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 12);
    GdiDeleteSurfaceDC(dc);
    // A DC whose window is hidden draws nothing.
    HDC none = GdiCreateSurfaceDC(&ts.s, nullptr, 0, 0, nullptr, 0);
    FillRect(none, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(ts.At(25, 10) & 0xFFFFFF, 0xFFFFFFu);
    GdiDeleteSurfaceDC(none);
}
