// The clipboard inside the process: ownership of the open clipboard, text,
// pictures passing between CF_DIB, CF_BITMAP and CF_PALETTE, and the
// forms text and pictures take for other programs.
#include "user/clipdata.h"
#include "win32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Makes a movable block holding s and its closing NUL, the form CF_TEXT needs. It is unlocked
// before it is returned, and the clipboard owns it once SetClipboardData has accepted it.
HGLOBAL Text(const char *s)
{
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, strlen(s) + 1);
    strcpy((char *)GlobalLock(g), s);
    GlobalUnlock(g);
    return g;
}

// A packed 24-bit bottom-up DIB of w x h with pixel (x, y) = (x*40, y*60, 200).
HGLOBAL Dib(int w, int h, int biSize = 40)
{
    // Rows are padded to whole DWORDs: a width of 5 needs 15 bytes and takes 16.
    int stride = (w * 3 + 3) / 4 * 4;
    // The zeroed block also supplies the fields not set below, such as biCompression (0 is
    // BI_RGB), and clears the row padding.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (size_t)biSize + (size_t)stride * h);
    BYTE *p = (BYTE *)GlobalLock(g);
    BITMAPINFOHEADER *bi = (BITMAPINFOHEADER *)p;
    bi->biSize = (DWORD)biSize;
    bi->biWidth = w;
    bi->biHeight = h;
    bi->biPlanes = 1;
    bi->biBitCount = 24;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // The last row is stored first, so y is flipped. Bytes go blue, green, red; the
            // colours stay distinct up to x = 6 and y = 4, beyond which the products no longer fit
            // a byte.
            BYTE *px = p + biSize + (size_t)(h - 1 - y) * stride + x * 3;
            px[0] = 200, px[1] = (BYTE)(y * 60), px[2] = (BYTE)(x * 40);
        }
    GlobalUnlock(g);
    return g;
}

// Puts bm alone on the clipboard and answers its CF_DIB form; the
// clipboard is left open.
HGLOBAL DibOfBitmap(HBITMAP bm)
{
    if (!OpenClipboard(NULL))
        return NULL;
    // Anything left from earlier would let CF_DIB be answered without a conversion, so the bitmap
    // has to be alone.
    EmptyClipboard();
    // The clipboard takes over bm here, so callers must have selected it out of their DC and must
    // not delete it afterwards.
    SetClipboardData(CF_BITMAP, bm);
    // The returned block belongs to the clipboard: callers read it while the clipboard is open,
    // then close without freeing it.
    return (HGLOBAL)GetClipboardData(CF_DIB);
}

TEST(Clipboard, OpenedByOneThreadAtATime)
{
    ASSERT_TRUE(OpenClipboard(NULL));
    EXPECT_EQ(GetOpenClipboardWindow(), (HWND)NULL);
    // Both flags start as true, so the checks below pass only if the other thread really ran and
    // was refused. The join comes before they are read.
    bool other = true, otherEmpty = true;
    std::thread([&] {
        other = OpenClipboard(NULL);
        otherEmpty = EmptyClipboard();
    }).join();
    EXPECT_FALSE(other);
    EXPECT_FALSE(otherEmpty);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_FALSE(EmptyClipboard());             // not open
    EXPECT_EQ(SetClipboardData(CF_TEXT, Text("x")), (HANDLE)NULL); // not open: refused
}

TEST(Clipboard, TextRoundTripsAndFormatsAreListed)
{
    ASSERT_TRUE(OpenClipboard(NULL));
    ASSERT_TRUE(EmptyClipboard());
    // Registered formats get numbers from 0xC000 up, clear of the predefined ones, and the same
    // name gives the same number again.
    UINT mine = RegisterClipboardFormat("Pellora Objects");
    EXPECT_GE(mine, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("Pellora Objects"), mine);
    ASSERT_NE(SetClipboardData(CF_TEXT, Text("Hello, world")), (HANDLE)NULL);
    SetClipboardData(mine, Text("objects"));
    // Enumeration starts from 0, goes on from the format last returned, in the order they were
    // placed, and ends with 0.
    EXPECT_EQ(EnumClipboardFormats(0), (UINT)CF_TEXT);
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), mine);
    EXPECT_EQ(EnumClipboardFormats(mine), 0u);
    ASSERT_TRUE(CloseClipboard());

    // Asking whether a format is there works with the clipboard closed; fetching its data does
    // not.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(GetClipboardData(CF_TEXT), (HANDLE)NULL); // closed
    ASSERT_TRUE(OpenClipboard(NULL));
    HGLOBAL g = (HGLOBAL)GetClipboardData(CF_TEXT);
    ASSERT_NE(g, (HGLOBAL)NULL);
    EXPECT_STREQ((const char *)GlobalLock(g), "Hello, world");
    // Only the lock is given back. The block still belongs to the clipboard, and emptying it next
    // makes g invalid.
    GlobalUnlock(g);
    EmptyClipboard();
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    CloseClipboard();
}

TEST(Clipboard, DibComesBackAsBitmapWithTheSamePixels)
{
    ASSERT_TRUE(OpenClipboard(NULL));
    EmptyClipboard();
    SetClipboardData(CF_DIB, Dib(5, 4));
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));

    ASSERT_TRUE(OpenClipboard(NULL));
    HBITMAP bm = (HBITMAP)GetClipboardData(CF_BITMAP);
    ASSERT_NE(bm, (HBITMAP)NULL);
    // The second request must give the same handle, not another converted bitmap, so a caller may
    // ask repeatedly without piling up copies.
    EXPECT_EQ(GetClipboardData(CF_BITMAP), (HANDLE)bm); // made once
    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ old = SelectObject(dc, bm);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(GetPixel(dc, x, y), RGB(x * 40, y * 60, 200)) << x << "," << y;
    // The bitmap is selected out before the DC goes, and it is not deleted because the clipboard
    // owns it.
    SelectObject(dc, old);
    DeleteDC(dc);
    CloseClipboard();
}

TEST(Clipboard, BitmapComesBackAsDib)
{
    HDC screen = GetDC(NULL);
    // The screen DC decides the colour depth; a fresh memory DC holds a monochrome bitmap and
    // would give one bit a pixel.
    HBITMAP bm = CreateCompatibleBitmap(screen, 3, 2);
    ReleaseDC(NULL, screen);
    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ old = SelectObject(dc, bm);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            SetPixel(dc, x, y, RGB(10 * x, 100 + y, 7));
    SelectObject(dc, old);
    DeleteDC(dc);

    HGLOBAL g = DibOfBitmap(bm);
    ASSERT_NE(g, (HGLOBAL)NULL);
    const BYTE *p = (const BYTE *)GlobalLock(g);
    const BITMAPINFOHEADER *bi = (const BITMAPINFOHEADER *)p;
    EXPECT_EQ(bi->biWidth, 3);
    EXPECT_EQ(bi->biHeight, 2);
    int bpp = bi->biBitCount;
    ASSERT_TRUE(bpp == 24 || bpp == 32);
    // Either depth gives 12-byte rows here: 9 bytes padded at 24 bits, exactly 12 at 32.
    int stride = (3 * bpp / 8 + 3) / 4 * 4;
    const BYTE *top = p + bi->biSize + stride; // bottom-up: the last row is y = 0
    // These three bytes are pixel (2, 0), set to RGB(20, 100, 7) and stored blue first. It starts
    // at byte 6 of its row at 24 bits and at byte 8 at 32.
    EXPECT_EQ(top[2 * bpp / 8 + 2], 20);
    EXPECT_EQ(top[2 * bpp / 8 + 1], 100);
    EXPECT_EQ(top[2 * bpp / 8 + 0], 7);
    GlobalUnlock(g);
    CloseClipboard();
}

// Bitmaps whose rows do not fill whole DWORDs: a 24-bit one of odd width
// and a 16-bit one, which is widened to 24 bits. The DIB's rows are padded
// to DWORDs, and its header and block size say so.
TEST(Clipboard, BitmapOfPaddedRowsComesBackAsDib)
{
    // At 24 bits a width of 5 has 15 bytes in a 16-byte row. At 16 bits a width of 3 has 6 bytes
    // in an 8-byte row, and once widened 9 bytes in a 12-byte row.
    struct Case {
        WORD bpp;
        int width;
    } cases[] = {{24, 5}, {16, 3}};
    const int h = 3;
    for (const Case &c : cases) {
        BITMAPINFO bmi = {};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = c.width;
        bmi.bmiHeader.biHeight = h;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = c.bpp;
        void *bits;
        HBITMAP bm = CreateDIBSection(NULL, &bmi, DIB_RGB_COLORS, &bits, NULL, 0);
        ASSERT_NE(bm, (HBITMAP)NULL) << c.bpp;
        // The colours as the bitmap holds them (five bits a channel at 16).
        COLORREF shown[h][5];
        HDC dc = CreateCompatibleDC(NULL);
        HGDIOBJ old = SelectObject(dc, bm);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < c.width; x++) {
                SetPixel(dc, x, y, RGB(40 * x + 16, 60 * y + 40, 250 - 30 * x));
                // Read back rather than computed, because a 16-bit bitmap keeps fewer bits than
                // were set, and the DIB has to match what the bitmap holds.
                shown[y][x] = GetPixel(dc, x, y);
            }
        SelectObject(dc, old);
        DeleteDC(dc);

        HGLOBAL g = DibOfBitmap(bm);
        ASSERT_NE(g, (HGLOBAL)NULL) << c.bpp;
        const BYTE *p = (const BYTE *)GlobalLock(g);
        const BITMAPINFOHEADER *bi = (const BITMAPINFOHEADER *)p;
        size_t stride = ((size_t)c.width * 3 + 3) / 4 * 4;
        EXPECT_EQ(bi->biBitCount, 24) << c.bpp;
        EXPECT_EQ(bi->biCompression, (DWORD)BI_RGB) << c.bpp;
        EXPECT_EQ(bi->biSizeImage, stride * h) << c.bpp;
        // The block must hold the header and the rows with nothing over: 40 + 48 = 88 bytes for
        // the first case and 40 + 36 = 76 for the second.
        EXPECT_EQ(GlobalSize(g), sizeof(BITMAPINFOHEADER) + stride * h) << c.bpp;
        // The EXPECTs above do not stop the test, so this guard keeps the loop from reading past a
        // block that came out too small.
        if (bi->biBitCount == 24 && GlobalSize(g) >= sizeof(BITMAPINFOHEADER) + stride * h)
            for (int y = 0; y < h; y++)
                for (int x = 0; x < c.width; x++) {
                    const BYTE *px = p + bi->biSize + (size_t)(h - 1 - y) * stride + (size_t)x * 3;
                    EXPECT_EQ(RGB(px[2], px[1], px[0]), shown[y][x]) << c.bpp << ": " << x << "," << y;
                }
        GlobalUnlock(g);
        CloseClipboard();
    }
}

// Another program's DIB that does not fit its block makes no bitmap.
TEST(Clipboard, DamagedDibsMakeNoBitmap)
{
    // Each case spoils one field of a good 5 x 4 DIB with 64 bytes of pixels: a width whose rows
    // would need 15,000 bytes each, a header size that is no known one, a depth that does not
    // exist, and a width of zero.
    struct Case {
        int biSize;
        LONG width;
        WORD bpp;
    } cases[] = {{40, 5000, 24}, {41, 5, 24}, {40, 5, 7}, {40, 0, 24}};
    for (const Case &c : cases) {
        HGLOBAL g = Dib(5, 4, 40);
        BITMAPINFOHEADER *bi = (BITMAPINFOHEADER *)GlobalLock(g);
        bi->biSize = (DWORD)c.biSize;
        bi->biWidth = c.width;
        bi->biBitCount = c.bpp;
        GlobalUnlock(g);
        ASSERT_TRUE(OpenClipboard(NULL));
        EmptyClipboard();
        // The damaged block is placed as it is; the refusal is expected only when a bitmap is
        // asked for and the header has to be believed.
        SetClipboardData(CF_DIB, g);
        EXPECT_EQ(GetClipboardData(CF_BITMAP), (HANDLE)NULL) << c.biSize << " " << c.width << " " << c.bpp;
        CloseClipboard();
    }
}

// Notes the message in the window's user data, which is 0 in a new window, so the test can read it
// later without a global.
LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_DESTROYCLIPBOARD)
        SetWindowLongPtr(h, GWLP_USERDATA, 1);
    return DefWindowProc(h, m, w, l);
}

TEST(Clipboard, EmptyingTellsTheOldOwner)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "ClipOwner";
    RegisterClass(&wc);
    HWND a = CreateWindow("ClipOwner", "a", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(OpenClipboard(a));
    EXPECT_EQ(GetOpenClipboardWindow(), a);
    // Emptying, not opening, makes window a the owner, and closing leaves it the owner.
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(GetClipboardOwner(), a);
    ASSERT_TRUE(OpenClipboard(NULL));
    EmptyClipboard();
    CloseClipboard();
    // The test runs no message loop, so the notice must have been sent straight to the window
    // procedure during the second EmptyClipboard.
    EXPECT_EQ(GetWindowLongPtr(a, GWLP_USERDATA), 1);
    DestroyWindow(a);
}

} // namespace

namespace {

// A packed 8-bit DIB of w x h with a table of n colours; pixel (x, y) is
// colour (x + y) % n.
HGLOBAL PalettedDib(int w, int h, int n, const RGBQUAD *colours)
{
    // One byte a pixel, padded to a DWORD: a width of 3 takes 4 bytes.
    int stride = (w + 3) / 4 * 4;
    // The pixels start after the header and the colour table; with 4 colours that is 40 + 16 = 56
    // bytes in.
    size_t head = sizeof(BITMAPINFOHEADER) + (size_t)n * sizeof(RGBQUAD);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, head + (size_t)stride * h);
    BYTE *p = (BYTE *)GlobalLock(g);
    BITMAPINFOHEADER *bi = (BITMAPINFOHEADER *)p;
    bi->biSize = sizeof *bi;
    bi->biWidth = w;
    bi->biHeight = h;
    bi->biPlanes = 1;
    bi->biBitCount = 8;
    // Without this count an 8-bit DIB is taken to have 256 table entries, and the pixels would be
    // looked for too far on.
    bi->biClrUsed = (DWORD)n;
    memcpy(p + sizeof *bi, colours, (size_t)n * sizeof(RGBQUAD));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            p[head + (size_t)(h - 1 - y) * stride + x] = (BYTE)((x + y) % n);
    GlobalUnlock(g);
    return g;
}

TEST(Clipboard, PaletteIsMadeFromTheDibsColourTable)
{
    // RGBQUAD lists blue, green, red, so the first entry is pure red and the last is RGB(30, 20,
    // 10).
    const RGBQUAD colours[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {10, 20, 30, 0}};
    ASSERT_TRUE(OpenClipboard(NULL));
    EmptyClipboard();
    SetClipboardData(CF_DIB, PalettedDib(3, 2, 4, colours));
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_PALETTE));

    ASSERT_TRUE(OpenClipboard(NULL));
    std::vector<UINT> listed;
    // CF_PALETTE was never placed, only the DIB was, yet the listing has to include it as a form
    // that can be made.
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
        listed.push_back(f);
    EXPECT_NE(std::find(listed.begin(), listed.end(), (UINT)CF_PALETTE), listed.end());
    HPALETTE pal = (HPALETTE)GetClipboardData(CF_PALETTE);
    ASSERT_NE(pal, (HPALETTE)NULL);
    EXPECT_EQ(GetClipboardData(CF_PALETTE), (HANDLE)pal); // made once
    // There is room for 8 entries and 8 are asked for, so the answer 4 shows that the palette has
    // just the colours of the table.
    PALETTEENTRY e[8] = {};
    ASSERT_EQ(GetPaletteEntries(pal, 0, 8, e), 4u);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(e[i].peRed, colours[i].rgbRed) << i;
        EXPECT_EQ(e[i].peGreen, colours[i].rgbGreen) << i;
        EXPECT_EQ(e[i].peBlue, colours[i].rgbBlue) << i;
    }
    // A new picture replaces the palette made from the old one; true colour has none.
    SetClipboardData(CF_DIB, Dib(2, 2));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_PALETTE));
    EXPECT_EQ(GetClipboardData(CF_PALETTE), (HANDLE)NULL);
    CloseClipboard();
}

// ---- the forms other programs exchange ----

std::vector<BYTE> Bytes(HGLOBAL g)
{
    // Copies the whole block and then frees it, so g must not be used afterwards or be owned by
    // the clipboard.
    const BYTE *p = (const BYTE *)GlobalLock(g);
    std::vector<BYTE> v(p, p + GlobalSize(g));
    GlobalUnlock(g);
    GlobalFree(g);
    return v;
}

// The 24-bit pixel (x, y) of a bottom-up packed DIB as 0xRRGGBB.
DWORD Pixel24(const std::vector<BYTE> &dib, int x, int y)
{
    // The header is trusted as it stands: the DIB must be 24-bit with a positive height, and (x,
    // y) must lie inside it.
    const BITMAPINFOHEADER *bi = (const BITMAPINFOHEADER *)dib.data();
    int stride = (bi->biWidth * 3 + 3) / 4 * 4;
    const BYTE *px = dib.data() + bi->biSize + (size_t)(bi->biHeight - 1 - y) * stride + x * 3;
    return (DWORD)px[2] << 16 | px[1] << 8 | px[0];
}

TEST(ClipboardData, TextLineEndsAndCodePage)
{
    // The array's closing NUL is counted by sizeof, yet it must not show up in the results. Byte
    // 0x80 is the euro sign in code page 1252: three bytes in UTF-8, and a question mark in
    // Latin-1, which lacks it.
    const char cp[] = "caf\xe9\r\nline\r\n\x80";
    EXPECT_EQ(ClipTextToUtf8(cp, sizeof cp), "caf\xc3\xa9\nline\n\xe2\x82\xac");
    EXPECT_EQ(ClipTextToLatin1(cp, sizeof cp), "caf\xe9\nline\n?");
    EXPECT_EQ(ClipTextFromUtf8("caf\xc3\xa9\nline\r\nend", 17), "caf\xe9\r\nline\r\nend");
    EXPECT_EQ(ClipTextFromLatin1("a\nb", 3), "a\r\nb");
    // All 8 bytes are handed over, including the NUL in the middle, so the length alone would let
    // "here" through.
    EXPECT_EQ(ClipTextFromUtf8("cut\0here", 8), "cut"); // stops at a NUL
    // Empty text fetched from another program: no bytes, no pointer.
    std::vector<unsigned char> none;
    EXPECT_EQ(ClipTextFromUtf8((const char *)none.data(), none.size()), "");
    EXPECT_EQ(ClipTextFromLatin1((const char *)none.data(), none.size()), "");
}

TEST(ClipboardData, PicturesRoundTripThroughPngAndBmp)
{
    std::vector<BYTE> dib = Bytes(Dib(5, 4));
    std::vector<BYTE> png, bmp, back;
    ASSERT_TRUE(ClipDibToPng(dib.data(), dib.size(), &png));
    ASSERT_TRUE(ClipPngToDib(png.data(), png.size(), &back));
    ASSERT_GE(back.size(), sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(((BITMAPINFOHEADER *)back.data())->biWidth, 5);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(Pixel24(back, x, y), (DWORD)(x * 40) << 16 | (y * 60) << 8 | 200) << x << "," << y;
    ASSERT_TRUE(ClipDibToBmpFile(dib.data(), dib.size(), &bmp));
    // A BMP file is the packed DIB with a 14-byte file header in front, so the way back must give
    // exactly the same bytes.
    EXPECT_EQ(bmp.size(), dib.size() + 14);
    ASSERT_TRUE(ClipBmpFileToDib(bmp.data(), bmp.size(), &back));
    EXPECT_EQ(back, dib);

    // A paletted picture becomes true colour in PNG with the same colours.
    const RGBQUAD colours[2] = {{0, 0, 255, 0}, {255, 128, 0, 0}};
    // Pixel (x, y) uses colour (x + y) % 2, so (0, 0) is the red entry and (1, 0) the second one,
    // blue 255 and green 128, read back as 0x0080FF.
    std::vector<BYTE> pal = Bytes(PalettedDib(3, 2, 2, colours));
    ASSERT_TRUE(ClipDibToPng(pal.data(), pal.size(), &png));
    ASSERT_TRUE(ClipPngToDib(png.data(), png.size(), &back));
    EXPECT_EQ(Pixel24(back, 0, 0), 0xFF0000u);
    EXPECT_EQ(Pixel24(back, 1, 0), 0x0080FFu);
}

// Files from other programs that are damaged, short or absurd are refused.
TEST(ClipboardData, DamagedFilesAreRefused)
{
    std::vector<BYTE> dib = Bytes(Dib(5, 4));
    std::vector<BYTE> png, bmp, out;
    ASSERT_TRUE(ClipDibToPng(dib.data(), dib.size(), &png));
    ASSERT_TRUE(ClipDibToBmpFile(dib.data(), dib.size(), &bmp));

    std::vector<std::vector<BYTE>> pngs;
    pngs.push_back(std::vector<BYTE>(png.begin(), png.begin() + (long)png.size() / 2)); // cut short
    pngs.push_back(std::vector<BYTE>(png.begin(), png.begin() + 8));                   // signature only
    std::vector<BYTE> huge = png;
    huge[16] = 0x00, huge[17] = 0x10; // 1,048,576 pixels wide, with a CRC that matches
    // A PNG chunk's CRC covers its type and data: 4 + 13 bytes from offset 12 for the header
    // chunk, with the CRC itself at 29, highest byte first. Renewing it means the picture must be
    // refused for its size and not for a wrong checksum.
    uLong crc = crc32(0, huge.data() + 12, 17);
    for (int i = 0; i < 4; i++)
        huge[29 + i] = (BYTE)(crc >> (24 - 8 * i));
    pngs.push_back(huge);
    std::vector<BYTE> badCrc = png;
    // Here the header is changed without renewing the CRC, so the stored one no longer matches.
    badCrc[20] ^= 1;
    pngs.push_back(badCrc);
    pngs.push_back({'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    for (size_t i = 0; i < pngs.size(); i++)
        EXPECT_FALSE(ClipPngToDib(pngs[i].data(), pngs[i].size(), &out)) << "png case " << i;

    // A nonzero keep cuts the file to that length; otherwise value overwrites the four bytes at
    // offset at. In a BMP file, 10 holds the start of the pixels, 14 the header size and 18 the
    // width. The good file has 14 + 40 + 64 = 118 bytes with pixels from 54, so 4000 lies past its
    // end, 20 falls inside the header, and keeping 60 leaves 6 bytes of pixels.
    struct BmpCase {
        const char *what;
        size_t at;
        DWORD value;
        size_t keep;
    } cases[] = {
        {"rows past the end", 10, 4000, 0},
        {"rows inside the header", 10, 20, 0},
        {"header larger than the file", 14, 1000, 0},
        {"width beyond the rows", 18, 5000, 0},
        {"cut short", 0, 0, 60},
    };
    for (const BmpCase &c : cases) {
        // Each case starts from a fresh copy, so one kind of damage does not carry over to the
        // next.
        std::vector<BYTE> f = bmp;
        if (c.keep)
            f.resize(c.keep);
        else
            memcpy(&f[c.at], &c.value, 4);
        EXPECT_FALSE(ClipBmpFileToDib(f.data(), f.size(), &out)) << c.what;
    }
    std::vector<BYTE> notBm = bmp;
    // A BMP file begins with the letters BM; the rest stays valid, so the signature alone must
    // cause the refusal.
    notBm[0] = 'X';
    EXPECT_FALSE(ClipBmpFileToDib(notBm.data(), notBm.size(), &out));
}

} // namespace
