// Pens, ROP2 modes, lines and shapes, with exact pixels.
#include "gdi_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Walks a by index and reads b at the same places, so b must be at least as long; the callers pass
// copies of the same DIB.
static int CountChanged(const std::vector<DWORD> &a, const std::vector<DWORD> &b)
{
    int n = 0;
    for (size_t i = 0; i < a.size(); i++)
        n += a[i] != b[i];
    return n;
}

// A drawing done twice with an exclusive-or mode leaves every pixel as it
// was, on every kind of target, for each of the figures the program uses as
// rubber bands.
struct XorCase {
    const char *name;
    std::function<void(HDC)> draw;
};

// Each figure puts back the objects it selects, so the second call starts from the same pen and
// brush as the first. Figures without a pen of their own draw with whichever pen the caller has
// selected.
static std::vector<XorCase> XorFigures()
{
    return {
        {"line", [](HDC dc) { MoveToEx(dc, 3, 4, nullptr); LineTo(dc, 50, 31); }},
        {"steep line back", [](HDC dc) { MoveToEx(dc, 40, 60, nullptr); LineTo(dc, 37, 2); }},
        {"polyline over itself", [](HDC dc) {
             // The first and the fourth line both start at (5, 5), so that pixel flips more than
             // once in a single pass; the second pass has to flip it just as often.
             POINT p[] = {{5, 5}, {40, 5}, {40, 40}, {5, 5}, {60, 20}, {6, 5}};
             Polyline(dc, p, 6);
         }},
        {"dotted rectangle", [](HDC dc) {
             // With R2_XORPEN the black dots change nothing; the figure shows only through its
             // gaps, which the default opaque mode fills with the white background colour.
             HPEN dot = CreatePen(PS_DOT, 0, RGB(0, 0, 0));
             HGDIOBJ o = SelectObject(dc, dot);
             HGDIOBJ ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
             Rectangle(dc, 7, 9, 44, 30);
             SelectObject(dc, o);
             SelectObject(dc, ob);
             DeleteObject(dot);
         }},
        {"filled ellipse", [](HDC dc) { Ellipse(dc, 10, 10, 51, 37); }},
        {"focus rectangle", [](HDC dc) { RECT r = {2, 3, 30, 20}; DrawFocusRect(dc, &r); }},
        {"wide line", [](HDC dc) {
             HPEN w = CreatePen(PS_SOLID, 5, RGB(200, 10, 10));
             HGDIOBJ o = SelectObject(dc, w);
             MoveToEx(dc, 10, 50, nullptr);
             LineTo(dc, 55, 12);
             SelectObject(dc, o);
             DeleteObject(w);
         }},
    };
}

TEST(GdiDraw, XorTwiceRestoresEveryPixel)
{
    // Each mode undoes itself. For pixel 0x50 and pen 0x80, R2_XORPEN gives 0xD0 and then 0x50
    // again, and R2_NOTXORPEN gives 0x2F and then 0x50; R2_NOT inverts the pixel whatever the pen.
    for (int rop : {R2_XORPEN, R2_NOT, R2_NOTXORPEN}) {
        for (auto &f : XorFigures()) {
            SCOPED_TRACE(std::string(f.name) + " rop " + std::to_string(rop));
            HPEN grey = CreatePen(PS_SOLID, 0, RGB(128, 128, 128));
            // 32-bit DIB section, 8-bit and 1-bit DIB sections, a window surface.
            Dib32 d(64, 64);
            d.Noise(7);
            DibN d8(64, 64, 8), d1(64, 64, 1);
            // 37 is odd, so i * 37 runs through all 256 table indices before it repeats.
            for (size_t i = 0; i < (size_t)d8.stride * 64; i++)
                d8.bits[i] = (BYTE)(i * 37);
            for (size_t i = 0; i < (size_t)d1.stride * 64; i++)
                d1.bits[i] = (BYTE)(i * 91);
            TestSurface ts(80, 80);
            for (size_t i = 0; i < ts.pixels.size(); i++)
                ts.pixels[i] = (BYTE)(i * 13);
            RECT vis = {8, 8, 72, 72};
            HDC sdc = GdiCreateSurfaceDC(&ts.s, nullptr, 8, 8, &vis, 1);
            auto before32 = d.Copy();
            auto before8 = d8.Copy(), before1 = d1.Copy();
            auto beforeS = ts.pixels;
            for (HDC dc : {d.dc, d8.dc, d1.dc, sdc}) {
                SetROP2(dc, rop);
                HGDIOBJ o = SelectObject(dc, grey);
                for (int k = 0; k < 2; k++)
                    f.draw(dc);
                SelectObject(dc, o);
            }
            EXPECT_EQ(CountChanged(before32, d.Copy()), 0);
            EXPECT_TRUE(before8 == d8.Copy());
            EXPECT_TRUE(before1 == d1.Copy());
            EXPECT_TRUE(beforeS == ts.pixels);
            // ... and drawn once it did change something.
            SetROP2(d.dc, rop);
            // The DIB is back to before32 here, so a single pass must show a difference. Without
            // this check a figure that draws nothing would pass the comparisons above.
            HGDIOBJ o = SelectObject(d.dc, grey);
            f.draw(d.dc);
            SelectObject(d.dc, o);
            EXPECT_GT(CountChanged(before32, d.Copy()), 0);
            GdiDeleteSurfaceDC(sdc);
            DeleteObject(grey);
        }
    }
}

TEST(GdiDraw, LineLeavesItsEndPixel)
{
    struct { int x0, y0, x1, y1; } lines[] = {{2, 2, 9, 2}, {9, 4, 2, 4}, {3, 1, 3, 8}, {1, 1, 7, 7}, {8, 8, 2, 5}, {4, 4, 4, 4}};
    for (auto &l : lines) {
        SCOPED_TRACE(testing::Message() << l.x0 << "," << l.y0 << " -> " << l.x1 << "," << l.y1);
        Dib32 d(12, 12);
        // A new DC has a black pen, so on white a pixel value of 0 marks one the line touched.
        d.Fill(0xFFFFFF);
        MoveToEx(d.dc, l.x0, l.y0, nullptr);
        LineTo(d.dc, l.x1, l.y1);
        // A line paints one pixel per step along its longer axis and leaves out the last: (8, 8)
        // to (2, 5) has dx 6 and dy 3, so 6 pixels.
        int dx = abs(l.x1 - l.x0), dy = abs(l.y1 - l.y0);
        int count = 0;
        for (int i = 0; i < 144; i++)
            count += d.bits[i] == 0;
        EXPECT_EQ(count, std::max(dx, dy)); // zero length draws nothing
        // From (4, 4) to (4, 4) the start and the end are one pixel, so the two expectations would
        // contradict each other.
        if (dx || dy) {
            EXPECT_EQ(d.At(l.x0, l.y0), 0u);
            EXPECT_EQ(d.At(l.x1, l.y1), 0xFFFFFFu);
        }
        POINT cur;
        // The position moves to the end point although that pixel is unpainted, so a following
        // LineTo starts there and paints it.
        GetCurrentPositionEx(d.dc, &cur);
        EXPECT_EQ(cur.x, l.x1);
    }
}

// Under exclusive-or on black, a pixel hit twice goes back to 0, so a corner painted by both of
// its lines would show as a hole. Each side of the square paints 5 pixels and leaves its last to
// the next side; the fourth leaves (1, 1) to the first, which gives 20 in all.
TEST(GdiDraw, PolylineDrawsInnerVerticesOnce)
{
    Dib32 d(10, 10);
    d.Fill(0);
    SetROP2(d.dc, R2_XORPEN);
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    SelectObject(d.dc, white);
    POINT p[] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}, {1, 1}};
    Polyline(d.dc, p, 5);
    // A closed square: every outline pixel exactly once, corners included.
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) {
            bool edge = (x >= 1 && x <= 6 && (y == 1 || y == 6)) || (y >= 1 && y <= 6 && (x == 1 || x == 6));
            EXPECT_EQ(d.At(x, y), edge ? 0xFFFFFFu : 0u) << x << "," << y;
        }
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    DeleteObject(white);
}

TEST(GdiDraw, DottedPenGapsAndPhase)
{
    HPEN dot = CreatePen(PS_DOT, 0, RGB(0, 0, 0));
    for (int mode : {OPAQUE, TRANSPARENT}) {
        Dib32 d(16, 4);
        d.Fill(0x00FF00);
        SelectObject(d.dc, dot);
        SetBkMode(d.dc, mode);
        // RGB() keeps red in the low byte while the DIB's DWORDs keep blue there, so this blue
        // reads back as 0x0000FF.
        SetBkColor(d.dc, RGB(0, 0, 255));
        POINT p[] = {{0, 1}, {5, 1}, {11, 1}};
        Polyline(d.dc, p, 3);
        // One on, one off, the phase carried across the vertex at x = 5.
        for (int x = 0; x < 11; x++) {
            DWORD want = x % 2 == 0 ? 0 : mode == OPAQUE ? 0x0000FFu : 0x00FF00u;
            EXPECT_EQ(d.At(x, 1), want) << "x " << x << " mode " << mode;
        }
        EXPECT_EQ(d.At(11, 1), 0x00FF00u);
        SelectObject(d.dc, GetStockObject(BLACK_PEN));
    }
    // Under XOR in opaque mode the gaps are inverted by the background colour.
    Dib32 d(8, 1);
    d.Fill(0);
    SelectObject(d.dc, dot);
    SetROP2(d.dc, R2_XORPEN);
    SetBkColor(d.dc, RGB(255, 255, 255));
    MoveToEx(d.dc, 0, 0, nullptr);
    // x = 8 lies past the last column, but the end pixel is not drawn, so the line covers exactly
    // 0 to 7. Dots give 0 ^ 0 = 0, gaps 0 ^ 0xFFFFFF = white.
    LineTo(d.dc, 8, 0);
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(d.At(x, 0), x % 2 ? 0xFFFFFFu : 0u) << x;
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    DeleteObject(dot);
}

TEST(GdiDraw, RectangleCoverage)
{
    Dib32 d(12, 12);
    d.Fill(0x808080);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(d.dc, red);
    Rectangle(d.dc, 2, 3, 8, 9);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) {
            // The right and bottom edges are excluded: 8 and 9 lie outside, which puts the border
            // on columns 2 and 7 and rows 3 and 8.
            bool in = x >= 2 && x < 8 && y >= 3 && y < 9;
            bool border = in && (x == 2 || x == 7 || y == 3 || y == 8);
            DWORD want = !in ? 0x808080u : border ? 0u : 0xFF0000u;
            EXPECT_EQ(d.At(x, y), want) << x << "," << y;
        }
    // Without a pen the inside reaches one pixel less far.
    d.Fill(0x808080);
    SelectObject(d.dc, GetStockObject(NULL_PEN));
    // The fill now covers x 2 to 6 and y 3 to 7; column 7 and row 8, where the border was, keep
    // the grey.
    Rectangle(d.dc, 2, 3, 8, 9);
    EXPECT_EQ(d.At(2, 3), 0xFF0000u);
    EXPECT_EQ(d.At(6, 7), 0xFF0000u);
    EXPECT_EQ(d.At(7, 7), 0x808080u);
    EXPECT_EQ(d.At(6, 8), 0x808080u);
    // A hollow brush leaves the inside alone.
    d.Fill(0x808080);
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    SelectObject(d.dc, GetStockObject(HOLLOW_BRUSH));
    Rectangle(d.dc, 2, 3, 8, 9);
    EXPECT_EQ(d.At(4, 5), 0x808080u);
    EXPECT_EQ(d.At(2, 5), 0u);
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
}

TEST(GdiDraw, EllipseIsSymmetricAndInsideItsBox)
{
    Dib32 d(40, 30);
    d.Fill(0x808080);
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    Ellipse(d.dc, 5, 4, 34, 25);
    int outline = 0, inside = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) {
            DWORD v = d.At(x, y);
            if (x < 5 || x >= 34 || y < 4 || y >= 25) {
                EXPECT_EQ(v, 0x808080u) << x << "," << y;
                continue;
            }
            // The box holds columns 5 to 33 and rows 4 to 24, so mirrored coordinates add up to 38
            // and 28: column 5 pairs with 33, row 4 with 24.
            EXPECT_EQ(v, d.At(38 - x, y)) << x << "," << y;
            EXPECT_EQ(v, d.At(x, 28 - y)) << x << "," << y;
            outline += v == 0;
            inside += v == 0xFFFFFF;
        }
    EXPECT_EQ(d.At(5, 14), 0u);   // touches its box on the left
    EXPECT_EQ(d.At(19, 4), 0u);   // and at the top
    EXPECT_EQ(d.At(19, 14), 0xFFFFFFu);
    EXPECT_GT(inside, outline);
}

TEST(GdiDraw, PolygonAlternateLeavesTheStarsMiddleEmpty)
{
    Dib32 d(40, 40);
    d.Fill(0);
    SelectObject(d.dc, GetStockObject(NULL_PEN));
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    // Each edge skips a neighbouring point, so the outline winds round the middle twice. That is
    // an even count, outside under the default ALTERNATE, but not zero, so inside under WINDING.
    POINT star[] = {{20, 2}, {31, 36}, {2, 14}, {38, 14}, {9, 36}};
    Polygon(d.dc, star, 5);
    EXPECT_EQ(d.At(20, 20), 0u);         // the middle crosses two edges
    EXPECT_EQ(d.At(20, 8), 0xFFFFFFu);   // a point
    SetPolyFillMode(d.dc, WINDING);
    Polygon(d.dc, star, 5);
    EXPECT_EQ(d.At(20, 20), 0xFFFFFFu);
}

TEST(GdiDraw, FillsAndPixels)
{
    Dib32 d(10, 10);
    d.Fill(0);
    RECT r = {1, 1, 4, 3};
    HBRUSH b = CreateSolidBrush(RGB(10, 20, 30));
    FillRect(d.dc, &r, b);
    EXPECT_EQ(GetPixel(d.dc, 1, 1), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(d.dc, 3, 2), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(d.dc, 4, 2), 0u);   // right excluded
    EXPECT_EQ(GetPixel(d.dc, 3, 3), 0u);   // bottom excluded
    InvertRect(d.dc, &r);
    // Each channel becomes 255 minus itself: 10, 20, 30 turn into 245, 235, 225.
    EXPECT_EQ(GetPixel(d.dc, 1, 1), RGB(245, 235, 225));
    // The frame is one pixel wide and lies inside the rectangle; with 9 excluded its far corner is
    // (8, 8), and (6, 6) is already interior.
    RECT f = {5, 5, 9, 9};
    FrameRect(d.dc, &f, b);
    EXPECT_EQ(GetPixel(d.dc, 5, 5), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(d.dc, 8, 8), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(d.dc, 6, 6), 0u);
    EXPECT_EQ(SetPixel(d.dc, 0, 9, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(d.dc, 0, 9), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(d.dc, 10, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(d.dc, -1, 0, 0), CLR_INVALID);
    DeleteObject(b);
}

TEST(GdiDraw, MaskPenAndIndexedTargets)
{
    // R2_MASKPEN ANDs the pen into the pixel.
    Dib32 d(4, 1);
    d.Fill(0x00F0F0);
    HPEN p = CreatePen(PS_SOLID, 1, RGB(0xFF, 0x3C, 0));
    SelectObject(d.dc, p);
    SetROP2(d.dc, R2_MASKPEN);
    MoveToEx(d.dc, 0, 0, nullptr);
    LineTo(d.dc, 4, 0);
    // In the DIB's order the pen is 0xFF3C00. Red is 0xFF & 0 = 0, green 0x3C & 0xF0 = 0x30, blue
    // 0 & 0xF0 = 0.
    EXPECT_EQ(d.At(2, 0), 0x003000u);
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    DeleteObject(p);
    // On an 8-bit DIB a colour is the nearest table entry.
    DibN d8(4, 1, 8);
    HBRUSH b = CreateSolidBrush(RGB(100, 160, 100)); // near entry 100 of the ramp (g = 255 - i)
    RECT r = {0, 0, 4, 1};
    FillRect(d8.dc, &r, b);
    // Entry i is (i, 255 - i, i). The squared distance is 4 + 9 + 4 = 17 at 98 and 1 + 16 + 1 = 18
    // at 99, so 98 wins although red and blue alone would pick 100.
    EXPECT_EQ(d8.bits[0], 98);
    EXPECT_EQ(GetNearestColor(d8.dc, RGB(100, 160, 100)), RGB(98, 157, 98));
    DeleteObject(b);
}
