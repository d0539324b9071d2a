// The clipboard inside the process: ownership of the open clipboard, text,
// and pictures passing between CF_DIB and CF_BITMAP with their pixels.
#include "win32.h"

#include <gtest/gtest.h>

#include <string.h>

#include <thread>
#include <vector>

namespace {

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
    int stride = (w * 3 + 3) / 4 * 4;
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
            BYTE *px = p + biSize + (size_t)(h - 1 - y) * stride + x * 3;
            px[0] = 200, px[1] = (BYTE)(y * 60), px[2] = (BYTE)(x * 40);
        }
    GlobalUnlock(g);
    return g;
}

TEST(Clipboard, OpenedByOneThreadAtATime)
{
    ASSERT_TRUE(OpenClipboard(NULL));
    EXPECT_EQ(GetOpenClipboardWindow(), (HWND)NULL);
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
    UINT mine = RegisterClipboardFormat("Pellora Objects");
    EXPECT_GE(mine, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("Pellora Objects"), mine);
    ASSERT_NE(SetClipboardData(CF_TEXT, Text("Hello, world")), (HANDLE)NULL);
    SetClipboardData(mine, Text("objects"));
    EXPECT_EQ(EnumClipboardFormats(0), (UINT)CF_TEXT);
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), mine);
    EXPECT_EQ(EnumClipboardFormats(mine), 0u);
    ASSERT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(GetClipboardData(CF_TEXT), (HANDLE)NULL); // closed
    ASSERT_TRUE(OpenClipboard(NULL));
    HGLOBAL g = (HGLOBAL)GetClipboardData(CF_TEXT);
    ASSERT_NE(g, (HGLOBAL)NULL);
    EXPECT_STREQ((const char *)GlobalLock(g), "Hello, world");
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
    EXPECT_EQ(GetClipboardData(CF_BITMAP), (HANDLE)bm); // made once
    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ old = SelectObject(dc, bm);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(GetPixel(dc, x, y), RGB(x * 40, y * 60, 200)) << x << "," << y;
    SelectObject(dc, old);
    DeleteDC(dc);
    CloseClipboard();
}

TEST(Clipboard, BitmapComesBackAsDib)
{
    HDC screen = GetDC(NULL);
    HBITMAP bm = CreateCompatibleBitmap(screen, 3, 2);
    ReleaseDC(NULL, screen);
    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ old = SelectObject(dc, bm);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            SetPixel(dc, x, y, RGB(10 * x, 100 + y, 7));
    SelectObject(dc, old);
    DeleteDC(dc);

    ASSERT_TRUE(OpenClipboard(NULL));
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, bm);
    HGLOBAL g = (HGLOBAL)GetClipboardData(CF_DIB);
    ASSERT_NE(g, (HGLOBAL)NULL);
    const BYTE *p = (const BYTE *)GlobalLock(g);
    const BITMAPINFOHEADER *bi = (const BITMAPINFOHEADER *)p;
    EXPECT_EQ(bi->biWidth, 3);
    EXPECT_EQ(bi->biHeight, 2);
    int bpp = bi->biBitCount;
    ASSERT_TRUE(bpp == 24 || bpp == 32);
    int stride = (3 * bpp / 8 + 3) / 4 * 4;
    const BYTE *top = p + bi->biSize + stride; // bottom-up: the last row is y = 0
    EXPECT_EQ(top[2 * bpp / 8 + 2], 20);
    EXPECT_EQ(top[2 * bpp / 8 + 1], 100);
    EXPECT_EQ(top[2 * bpp / 8 + 0], 7);
    GlobalUnlock(g);
    CloseClipboard();
}

// Another program's DIB that does not fit its block makes no bitmap.
TEST(Clipboard, DamagedDibsMakeNoBitmap)
{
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
        SetClipboardData(CF_DIB, g);
        EXPECT_EQ(GetClipboardData(CF_BITMAP), (HANDLE)NULL) << c.biSize << " " << c.width << " " << c.bpp;
        CloseClipboard();
    }
}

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
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(GetClipboardOwner(), a);
    ASSERT_TRUE(OpenClipboard(NULL));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(GetWindowLongPtr(a, GWLP_USERDATA), 1);
    DestroyWindow(a);
}

} // namespace
