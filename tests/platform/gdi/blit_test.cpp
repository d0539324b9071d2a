// Bitmaps, DIBs and blits with exact pixels.
#include "gdi_support.h"

#include <gtest/gtest.h>

#include <string.h>

// Source pixel of destination pixel k of n, from m source pixels.
static int Nearest(int k, int n, int m) { return (2 * k + 1) * m / (2 * n); }

// Each source pixel holds a value that names its own position, so a destination pixel shows which
// source pixel it was taken from. Nearest gives the expected index in integers: for 3 columns
// stretched to 5 it yields 0, 0, 1, 2, 2.
TEST(GdiBlit, StretchSamplesTheNearestPixelCentre)
{
    // The sizes cover enlarging, shrinking, a single source pixel, an unscaled copy and a long row
    // cut to one pixel. In the last case Nearest(0, 1, 640) picks column 320, the middle and not
    // the edge.
    struct { int sw, sh, dw, dh; } sizes[] = {{3, 2, 5, 7}, {16, 9, 2, 3}, {1, 1, 9, 4}, {7, 5, 7, 5}, {640, 1, 1, 1}};
    for (auto &s : sizes) {
        SCOPED_TRACE(testing::Message() << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh);
        Dib32 src(s.sw, s.sh), dst(s.dw, s.dh);
        // Multiplying the row by 1000 keeps row and column apart, as the widest source has 640
        // columns.
        for (int y = 0; y < s.sh; y++)
            for (int x = 0; x < s.sw; x++)
                src.At(x, y) = (DWORD)(y * 1000 + x);
        ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, s.dw, s.dh, src.dc, 0, 0, s.sw, s.sh, SRCCOPY));
        for (int y = 0; y < s.dh; y++)
            for (int x = 0; x < s.dw; x++)
                ASSERT_EQ(dst.At(x, y), (DWORD)(Nearest(y, s.dh, s.sh) * 1000 + Nearest(x, s.dw, s.sw))) << x << "," << y;
    }
}

// The unmirrored stretch into up is the reference; the mirrored ones must equal it with rows or
// columns reversed. Because 5 x 3 goes to 7 x 4, a mirror that rounded differently from the plain
// stretch would show.
TEST(GdiBlit, NegativeExtentsMirrorExactly)
{
    Dib32 src(5, 3), up(7, 4), down(7, 4), side(7, 4);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            src.At(x, y) = (DWORD)(y * 16 + x);
    StretchBlt(up.dc, 0, 0, 7, 4, src.dc, 0, 0, 5, 3, SRCCOPY);
    // A negative height covers rows yDest, yDest - 1, ...: the rectangle's
    // top is yDest + 1 - h.
    StretchBlt(down.dc, 0, 3, 7, -4, src.dc, 0, 0, 5, 3, SRCCOPY);
    // A width of -7 from x = 6 covers columns 6 down to 0, by the same rule as the negative
    // height.
    StretchBlt(side.dc, 6, 0, -7, 4, src.dc, 0, 0, 5, 3, SRCCOPY);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 7; x++) {
            EXPECT_EQ(down.At(x, y), up.At(x, 3 - y)) << x << "," << y;
            EXPECT_EQ(side.At(x, y), up.At(6 - x, y)) << x << "," << y;
        }
    // Mirroring the source instead gives the same picture.
    Dib32 both(7, 4);
    // A source height of -3 from row 2 covers rows 2, 1 and 0, so the flip happens on the reading
    // side.
    StretchBlt(both.dc, 0, 0, 7, 4, src.dc, 0, 2, 5, -3, SRCCOPY);
    EXPECT_TRUE(both.Copy() == down.Copy());
}

TEST(GdiBlit, DibSectionBitsAndBitBltAgree)
{
    // Bottom-up: the first row in memory is the bottom row of the picture.
    Dib32 src(6, 4, true), dst(6, 4);
    // The channels become i, 2i and 3i. With i at most 23 the largest is 69, so none carries into
    // the next and each pixel is distinct.
    for (int i = 0; i < 24; i++)
        src.bits[i] = (DWORD)(0x010203 * i);
    BitBlt(dst.dc, 0, 0, 6, 4, src.dc, 0, 0, SRCCOPY);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++) {
            // Picture row 0 is memory row 3, so pixel (0, 0) comes from bits[18]. The bits hold
            // red in the high byte and blue in the low one, while a COLORREF has them the other
            // way round, hence the shifts in the GetPixel check.
            DWORD v = src.bits[(3 - y) * 6 + x];
            EXPECT_EQ(dst.At(x, y), v);
            EXPECT_EQ(GetPixel(src.dc, x, y), RGB((v >> 16) & 255, (v >> 8) & 255, v & 255));
        }
    // Drawing into the section shows in its bits at once.
    SetPixel(src.dc, 1, 0, RGB(1, 2, 3));
    // Picture row 0 is the last row in memory, so (1, 0) lands at index 19. The mask drops the
    // unused top byte, whose value is not checked.
    EXPECT_EQ(src.bits[3 * 6 + 1] & 0xFFFFFF, 0x010203u);
    DIBSECTION ds;
    ASSERT_EQ(GetObject(src.bm, sizeof ds, &ds), (int)sizeof ds);
    EXPECT_EQ(ds.dsBm.bmBits, (void *)src.bits);
    // Six 32-bit pixels take 24 bytes, already a multiple of four, so there is no padding.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 24);
    EXPECT_EQ(ds.dsBmih.biHeight, 4);
}

// A DIB of each depth holding the same 4 x 2 picture.
struct AnyDib {
    // The header and its table share one buffer because a BITMAPINFO expects the table or masks
    // directly behind the header.
    std::vector<BYTE> header; // BITMAPINFO with its table or masks
    std::vector<BYTE> bits;
};

// Rows are listed from the top of the picture. Channels are only 0 or 255, so the colours survive
// the trip through 5 or 6 bits per channel unchanged.
static const COLORREF Pic[2][4] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)},
                                   {RGB(0, 0, 0), RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255)}};

// Builds the DIB in memory, writing the rows bottom-up and packing each pixel for the given depth.
// Up to 8 bits the colours go through the table, above that they sit in the pixels. At 1 bit the
// picture cannot be held, so a black and white checkerboard is made instead.
static AnyDib MakeDib(int bpp, bool bitfields565 = false)
{
    AnyDib d;
    // There is room for 256 table entries even though at most 8 are filled. A test that claims an
    // oversized colour count relies on this, since the whole table may then be read.
    d.header.assign(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
    BITMAPINFOHEADER *h = (BITMAPINFOHEADER *)d.header.data();
    RGBQUAD *table = (RGBQUAD *)(d.header.data() + sizeof *h);
    h->biSize = sizeof *h;
    h->biWidth = 4;
    h->biHeight = 2; // bottom-up
    h->biPlanes = 1;
    h->biBitCount = (WORD)bpp;
    // Rows are rounded up to 32 bits: 4 pixels at 4 bits give (16 + 31) / 32 * 4 = 4 bytes, and at
    // 24 bits (96 + 31) / 32 * 4 = 12.
    int stride = ((4 * bpp + 31) / 32) * 4;
    d.bits.assign((size_t)stride * 2, 0);
    int index = 0;
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++) {
            COLORREF c = Pic[y][x];
            // Picture row 0 goes into the second memory row, because biHeight is positive.
            BYTE *row = &d.bits[(size_t)(1 - y) * stride];
            BYTE r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
            switch (bpp) {
            case 1: // two colours per DIB: the first row's first two
            case 4:
            case 8: {
                // At 4 and 8 bits every pixel gets an entry of its own, 0 to 7 in drawing order.
                // At 1 bit the index alternates between 0 and 1 from pixel to pixel and from row
                // to row.
                int i = bpp == 1 ? (x + y) % 2 : index;
                table[i] = RGBQUAD{b, g, r, 0};
                // This replaces the picture colour just stored, making entry 0 black and entry 1
                // white.
                if (bpp == 1)
                    table[i] = RGBQUAD{(BYTE)(i ? 255 : 0), (BYTE)(i ? 255 : 0), (BYTE)(i ? 255 : 0), 0};
                // Pixels are packed from the high end of a byte: at 4 bits an even x takes the
                // upper half, and at 1 bit x = 0 is bit 0x80. The parts are OR-ed in, which relies
                // on the buffer starting at zero.
                if (bpp == 8)
                    row[x] = (BYTE)i;
                else if (bpp == 4)
                    row[x / 2] |= (BYTE)(x % 2 ? i : i << 4);
                else if (i)
                    row[x / 8] |= (BYTE)(0x80 >> (x % 8));
                index++;
                break;
            }
            case 16: {
                // Without masks a 16-bit DIB is 5-5-5 with the top bit unused; 5-6-5 gives green
                // one more bit and moves red up by one.
                WORD v = bitfields565 ? (WORD)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
                                      : (WORD)(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                memcpy(row + 2 * x, &v, 2);
                break;
            }
            // The bytes of a pixel run blue, green, red.
            case 24: row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r; break;
            case 32: row[4 * x] = b, row[4 * x + 1] = g, row[4 * x + 2] = r; break;
            }
        }
    if (bitfields565) {
        h->biCompression = BI_BITFIELDS;
        // The three masks take the place of the colour table right behind the header. The 16-bit
        // case writes no table entries, so nothing is overwritten.
        DWORD m[3] = {0xF800, 0x07E0, 0x001F};
        memcpy(table, m, sizeof m);
    }
    if (bpp <= 8)
        h->biClrUsed = bpp == 1 ? 2 : 8;
    return d;
}

TEST(GdiBlit, EveryDibDepthDrawsTheSamePicture)
{
    // The 1-bit DIB is left out here and checked at the end, since it holds a different picture.
    struct { int bpp; bool bf; } kinds[] = {{4, false}, {8, false}, {16, false}, {16, true}, {24, false}, {32, false}};
    for (auto &k : kinds) {
        SCOPED_TRACE(testing::Message() << k.bpp << " bits" << (k.bf ? " 5-6-5" : ""));
        AnyDib dib = MakeDib(k.bpp, k.bf);
        Dib32 out(4, 2);
        // StretchDIBits returns the number of scan lines taken, so 2 means both rows were read.
        ASSERT_EQ(StretchDIBits(out.dc, 0, 0, 4, 2, 0, 0, 4, 2, dib.bits.data(), (BITMAPINFO *)dib.header.data(),
                                DIB_RGB_COLORS, SRCCOPY), 2);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 4; x++)
                EXPECT_EQ(GetPixel(out.dc, x, y), Pic[y][x]) << x << "," << y;
    }
    // A colour count past the table, up to one that is negative as an int,
    // reads the whole table.
    for (DWORD used : {257u, 0x80000000u, 0xFFFFFFFFu}) {
        AnyDib dib = MakeDib(8);
        ((BITMAPINFOHEADER *)dib.header.data())->biClrUsed = used;
        Dib32 out(4, 2);
        ASSERT_EQ(StretchDIBits(out.dc, 0, 0, 4, 2, 0, 0, 4, 2, dib.bits.data(), (BITMAPINFO *)dib.header.data(),
                                DIB_RGB_COLORS, SRCCOPY), 2) << used;
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 4; x++)
                EXPECT_EQ(GetPixel(out.dc, x, y), Pic[y][x]) << used << " " << x << "," << y;
    }
    AnyDib mono = MakeDib(1);
    Dib32 out(4, 2);
    StretchDIBits(out.dc, 0, 0, 4, 2, 0, 0, 4, 2, mono.bits.data(), (BITMAPINFO *)mono.header.data(), DIB_RGB_COLORS, SRCCOPY);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(GetPixel(out.dc, x, y), (x + y) % 2 ? RGB(255, 255, 255) : 0u);
}

TEST(GdiBlit, StretchDIBits24And32GiveTheSamePixels)
{
    AnyDib d24 = MakeDib(24), d32 = MakeDib(32);
    Dib32 a(13, 7), b(13, 7);
    // The source starts at column 1 and is 3 wide, so a mistake in stepping 3-byte against 4-byte
    // pixels would make the results differ. The height of -7 from row 6 covers rows 6 to 0 and
    // turns the picture over.
    StretchDIBits(a.dc, 0, 6, 13, -7, 1, 0, 3, 2, d24.bits.data(), (BITMAPINFO *)d24.header.data(), DIB_RGB_COLORS, SRCCOPY);
    StretchDIBits(b.dc, 0, 6, 13, -7, 1, 0, 3, 2, d32.bits.data(), (BITMAPINFO *)d32.header.data(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_TRUE(a.Copy() == b.Copy());
    // Drawn upside down: the picture's lower row comes first.
    EXPECT_EQ(GetPixel(a.dc, 0, 0), Pic[1][1]);
    // Nearest(0, 13, 3) is 0, so the first destination column shows source column 1; the last
    // destination row shows the picture's upper row.
    EXPECT_EQ(GetPixel(a.dc, 0, 6), Pic[0][1]);
    // The source rectangle of a bottom-up DIB counts rows from the bottom:
    // row 0 alone is the picture's lower row.
    Dib32 one(4, 1);
    StretchDIBits(one.dc, 0, 0, 4, 1, 0, 0, 4, 1, d24.bits.data(), (BITMAPINFO *)d24.header.data(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(GetPixel(one.dc, 2, 0), Pic[1][2]);
}

// A noisy bitmap goes out through GetDIBits and back in through SetDIBits, and both steps are
// compared with the source. One header is used throughout: the first call fills it in, then only
// the depth is changed to 24 bits.
TEST(GdiBlit, GetDIBitsHeaderThenBitsAndSetDIBits)
{
    Dib32 src(5, 3);
    src.Noise(3);
    HBITMAP ddb = CreateCompatibleBitmap(src.dc, 5, 3);
    HDC m = CreateCompatibleDC(nullptr);
    HGDIOBJ o = SelectObject(m, ddb);
    BitBlt(m, 0, 0, 5, 3, src.dc, 0, 0, SRCCOPY);
    // GetDIBits expects a bitmap that is not selected into a DC, so it is taken out before the
    // calls below.
    SelectObject(m, o);
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
    BITMAPINFO *bi = (BITMAPINFO *)info.data();
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // A null buffer together with a biBitCount of zero asks for the header alone. The spare room
    // behind the header is for any masks or table the call may add.
    ASSERT_NE(GetDIBits(m, ddb, 0, 3, nullptr, bi, DIB_RGB_COLORS), 0);
    EXPECT_EQ(bi->bmiHeader.biWidth, 5);
    EXPECT_EQ(bi->bmiHeader.biHeight, 3);
    EXPECT_EQ(bi->bmiHeader.biBitCount, 32);
    bi->bmiHeader.biBitCount = 24;
    // Cleared so that the value checked after the call must have been written by it.
    bi->bmiHeader.biSizeImage = 0;
    // Five 24-bit pixels take 15 bytes, padded to 16 per row; three rows make the 48 expected in
    // biSizeImage.
    std::vector<BYTE> rows(16 * 3);
    ASSERT_EQ(GetDIBits(m, ddb, 0, 3, rows.data(), bi, DIB_RGB_COLORS), 3);
    EXPECT_EQ(bi->bmiHeader.biSizeImage, 48u);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) {
            const BYTE *p = &rows[(size_t)(2 - y) * 16 + 3 * x]; // bottom-up
            // v has no top byte, so the comparison also needs the source pixel's top byte to be
            // zero.
            DWORD v = p[0] | (p[1] << 8) | (p[2] << 16);
            EXPECT_EQ(v, src.At(x, y)) << x << "," << y;
        }
    // Back in through SetDIBits, one scan line at a time from the bottom.
    HBITMAP back = CreateCompatibleBitmap(src.dc, 5, 3);
    // The buffer starts with the bottom row, so scan s lies at byte 16 * s. Each call hands over
    // one row and must report one.
    for (UINT s = 0; s < 3; s++)
        EXPECT_EQ(SetDIBits(m, back, s, 1, &rows[s * 16], bi, DIB_RGB_COLORS), 1);
    Dib32 check(5, 3);
    o = SelectObject(m, back);
    BitBlt(check.dc, 0, 0, 5, 3, m, 0, 0, SRCCOPY);
    SelectObject(m, o);
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(check.bits[i] & 0xFFFFFF, src.bits[i]);
    DeleteObject(back);
    DeleteObject(ddb);
    DeleteDC(m);
}

TEST(GdiBlit, SetDIBitsToDeviceTakesTheGivenScans)
{
    AnyDib d = MakeDib(32);
    Dib32 out(4, 2);
    out.Fill(0x777777);
    // Only scan 1 (the picture's upper row) is handed over.
    const BYTE *scan1 = d.bits.data() + 16;
    // The last two numbers before the buffer are the first scan and the scan count. Scan 1 of a
    // two-row bottom-up DIB belongs in destination row 0, so row 1 must keep its grey fill.
    EXPECT_EQ(SetDIBitsToDevice(out.dc, 0, 0, 4, 2, 0, 0, 1, 1, scan1, (BITMAPINFO *)d.header.data(), DIB_RGB_COLORS), 1);
    for (int x = 0; x < 4; x++) {
        EXPECT_EQ(GetPixel(out.dc, x, 0), Pic[0][x]);
        EXPECT_EQ(out.At(x, 1), 0x777777u);
    }
}

TEST(GdiBlit, RasterOperations)
{
    // These are pixel values with red in the high byte, all within 24 bits. The brush below has to
    // produce exactly P.
    const DWORD S = 0x00F0F0F0 & 0xFFFFFF, D = 0x00CC33AA, P = 0x000F00FF;
    // The wanted values follow from the logical definition of each operation: SRCAND, for example,
    // gives F0F0F0 & CC33AA = C030A0. Results with a complement are masked to 24 bits, because ~
    // also sets the top byte.
    struct { DWORD rop; DWORD want; } ops[] = {
        {SRCCOPY, S}, {SRCINVERT, S ^ D}, {SRCAND, S & D}, {SRCPAINT, S | D}, {NOTSRCCOPY, ~S & 0xFFFFFF},
        {DSTINVERT, ~D & 0xFFFFFF}, {PATCOPY, P}, {PATINVERT, P ^ D}, {BLACKNESS, 0}, {WHITENESS, 0xFFFFFF},
        {SRCERASE, S & ~D & 0xFFFFFF}, {MERGECOPY, S & P}, {MERGEPAINT, (~S | D) & 0xFFFFFF}};
    HBRUSH br = CreateSolidBrush(RGB(0x0F, 0x00, 0xFF)); // the pixel P
    for (auto &o : ops) {
        Dib32 src(2, 2), dst(2, 2);
        src.Fill(S);
        dst.Fill(D);
        // Operations that use the pattern, such as PATCOPY and MERGECOPY, take it from the brush
        // selected in the destination DC.
        SelectObject(dst.dc, br);
        EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, o.rop));
        EXPECT_EQ(dst.At(1, 1) & 0xFFFFFF, o.want) << std::hex << o.rop;
        // The brush is taken out of this DC before the DC goes away, so that none still holds it
        // when it is deleted after the loop.
        SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
    }
    DeleteObject(br);
    Dib32 d(2, 2);
    EXPECT_FALSE(PatBlt(d.dc, 0, 0, 2, 2, SRCCOPY)); // needs a source
}

TEST(GdiBlit, MonochromeMeetsColour)
{
    // Colour to monochrome: the source's background colour gives 1 (white).
    Dib32 src(2, 1);
    src.At(0, 0) = 0x123456;
    // This pixel differs from the background colour, so it must turn to 0 (black).
    src.At(1, 0) = 0x654321;
    SetBkColor(src.dc, RGB(0x12, 0x34, 0x56));
    HDC m = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
    HGDIOBJ o = SelectObject(m, mono);
    BitBlt(m, 0, 0, 2, 1, src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(m, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(m, 1, 0), 0u);
    // Monochrome to colour: 0 takes the text colour, 1 the background colour.
    Dib32 out(2, 1);
    // The colours come from the destination DC. Two unusual values are used, so neither a swap nor
    // a leftover black or white default could pass.
    SetTextColor(out.dc, RGB(1, 2, 3));
    SetBkColor(out.dc, RGB(4, 5, 6));
    BitBlt(out.dc, 0, 0, 2, 1, m, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(out.dc, 0, 0), RGB(4, 5, 6));
    EXPECT_EQ(GetPixel(out.dc, 1, 0), RGB(1, 2, 3));
    SelectObject(m, o);
    DeleteObject(mono);
    DeleteDC(m);
}

TEST(GdiBlit, OverlappingBlitWithinOneDC)
{
    Dib32 d(8, 1);
    for (int x = 0; x < 8; x++)
        d.At(x, 0) = (DWORD)x;
    // Columns 0 to 5 are copied onto 2 to 7. A plain left-to-right copy would read pixels it had
    // already overwritten and give 0, 1, 0, 1, 0, 1, 0, 1.
    BitBlt(d.dc, 2, 0, 6, 1, d.dc, 0, 0, SRCCOPY); // scroll right by two
    DWORD want[] = {0, 1, 0, 1, 2, 3, 4, 5};
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(d.At(x, 0), want[x]) << x;
}

TEST(GdiBlit, PatternBrushAndHatch)
{
    HBITMAP pat = CreateBitmap(2, 2, 1, 1, nullptr);
    BYTE rows[4] = {0x80, 0, 0x40, 0}; // (0,0) and (1,1) set, rows padded to 2 bytes
    SetBitmapBits(pat, 4, rows);
    HBRUSH b = CreatePatternBrush(pat);
    DeleteObject(pat); // the brush keeps its own copy
    Dib32 d(4, 4);
    // A monochrome pattern takes its colours from the DC it is drawn into: set bits get the
    // background colour and clear bits the text colour. The 2 x 2 pattern repeats over the 4 x 4
    // area as a checkerboard with white at (0, 0).
    SetTextColor(d.dc, RGB(0, 0, 0));
    SetBkColor(d.dc, RGB(255, 255, 255));
    RECT r = {0, 0, 4, 4};
    FillRect(d.dc, &r, b);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(GetPixel(d.dc, x, y), (x + y) % 2 == 0 ? RGB(255, 255, 255) : 0u) << x << "," << y;
    DeleteObject(b);
}

#include "platform/user/resource.h"

TEST(GdiBlit, LoadBitmapFromTheResources)
{
    // A 2 x 2 bottom-up 24-bit DIB: blue, green over red, white.
    alignas(4) static BYTE dib[40 + 16] = {};
    // Two 24-bit pixels take 6 bytes, padded to 8, so two rows need the 16 bytes of image data.
    BITMAPINFOHEADER h = {40, 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
    memcpy(dib, &h, sizeof h);
    // The lower row comes first: red, white and two bytes of padding, then blue, green and
    // padding, each pixel in blue, green, red order.
    BYTE rows[16] = {0, 0, 255, 255, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    memcpy(dib + 40, rows, 16);
    // This copy has the header but none of the 16 bytes it promises, so loading it would read past
    // the resource's end.
    alignas(4) static BYTE shortDib[40];
    memcpy(shortDib, &h, sizeof h);
    static const RcEntry entries[] = {{nullptr, 2, "GDITEST", 0, dib, sizeof dib},
                                      {nullptr, 2, nullptr, 4711, shortDib, sizeof shortDib}};
    static const RcTable table = {"gdi_test.rc", entries, 2};
    RcRegisterTable(&table);
    // The entry is stored as GDITEST, so this also checks that the lookup ignores case.
    HBITMAP bm = LoadBitmap(nullptr, "GdiTest");
    ASSERT_NE(bm, nullptr);
    HDC m = CreateCompatibleDC(nullptr);
    HGDIOBJ o = SelectObject(m, bm);
    EXPECT_EQ(GetPixel(m, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(m, 1, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(m, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(m, 1, 1), RGB(255, 255, 255));
    SelectObject(m, o);
    DeleteDC(m);
    DeleteObject(bm);
    // Rows missing from the resource: refused.
    EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCE(4711)), nullptr);
    EXPECT_EQ(LoadBitmap(nullptr, "NOSUCH"), nullptr);
}

// Scan lines count from the bitmap's bottom, whatever height the header
// of the rows gives: one row at a time, as the program's band output does.
TEST(GdiBlit, SetDIBitsOneScanIntoATallerBitmap)
{
    Dib32 out(2, 3);
    HBITMAP ddb = CreateCompatibleBitmap(out.dc, 2, 3);
    BITMAPINFO bi = {};
    // The header describes a single row while the bitmap has three. Scan 0 must still land at the
    // bitmap's own bottom, not at its top row.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    DWORD row[2] = {0x112233, 0x445566};
    EXPECT_EQ(SetDIBits(out.dc, ddb, 0, 1, row, &bi, DIB_RGB_COLORS), 1);
    HDC m = CreateCompatibleDC(nullptr);
    HGDIOBJ o = SelectObject(m, ddb);
    BitBlt(out.dc, 0, 0, 2, 3, m, 0, 0, SRCCOPY);
    EXPECT_EQ(out.At(1, 2), 0x445566u); // scan 0 is the bottom row
    // The rows not handed over must still be zero, as they were when the bitmap was created.
    EXPECT_EQ(out.At(1, 0), 0u);
    DWORD back[2] = {0, 0};
    EXPECT_EQ(GetDIBits(m, ddb, 0, 1, back, &bi, DIB_RGB_COLORS), 1);
    EXPECT_EQ(back[0] & 0xFFFFFF, 0x112233u);
    SelectObject(m, o);
    DeleteDC(m);
    DeleteObject(ddb);
}

// Headers that describe no DIB are refused by every call that takes one.
TEST(GdiBlit, BadDibHeadersAreRefused)
{
    // The other fields stay plausible, so each entry fails for its own reason, such as a size
    // under 40, a width that is zero or negative, a depth of 7, or RLE8 with 32 bits. INT32_MIN is
    // special because its absolute value does not fit in a LONG.
    struct { DWORD size; LONG w, h; WORD bpp; DWORD comp; } bad[] = {
        {0, 4, 4, 32, BI_RGB},      {39, 4, 4, 32, BI_RGB},  {40, 0, 4, 32, BI_RGB},  {40, -4, 4, 32, BI_RGB},
        {40, 4, 0, 32, BI_RGB},     {40, 4, 4, 7, BI_RGB},   {40, 4, 4, 32, BI_RLE8}, {40, 100000, 4, 8, BI_RGB},
        {40, 4, INT32_MIN, 8, BI_RGB}, {200, 4, 4, 32, BI_RGB}};
    Dib32 out(4, 4);
    out.Fill(0x123456);
    // One megabyte covers even the 100000 x 4 case at 8 bits, which would need 400000 bytes.
    std::vector<BYTE> bits(1 << 20, 0xAB);
    for (auto &b : bad) {
        std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 1024, 0);
        BITMAPINFOHEADER *h = (BITMAPINFOHEADER *)info.data();
        *h = {b.size, b.w, b.h, 1, b.bpp, b.comp, 0, 0, 0, 0, 0};
        const BITMAPINFO *bi = (const BITMAPINFO *)info.data();
        // Starting from a non-null value shows that the failed call itself clears the pointer.
        void *p = (void *)1;
        EXPECT_EQ(CreateDIBSection(out.dc, bi, DIB_RGB_COLORS, &p, nullptr, 0), nullptr) << b.size << " " << b.w << " " << b.bpp;
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(StretchDIBits(out.dc, 0, 0, 4, 4, 0, 0, 4, 4, bits.data(), bi, DIB_RGB_COLORS, SRCCOPY), 0);
        EXPECT_EQ(SetDIBitsToDevice(out.dc, 0, 0, 4, 4, 0, 0, 0, 4, bits.data(), bi, DIB_RGB_COLORS), 0);
    }
    EXPECT_EQ(out.At(2, 2), 0x123456u); // nothing was drawn
    EXPECT_EQ(CreateDIBSection(out.dc, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    // The last three break one argument each: a zero width, two planes, and a depth of 5 bits.
    EXPECT_EQ(CreateBitmap(0, 4, 1, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(4, 4, 1, 5, nullptr), nullptr);
}
