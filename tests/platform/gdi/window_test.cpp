// Window DCs through the window manager: a paint DC keeps drawing inside
// the paint rectangle and out of children of a WS_CLIPCHILDREN parent, and
// the screen DC reads what the windows show, and a surface DC reports what
// it drew to the window manager.
#include "platform/surface.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <vector>

static bool paintAll; // the WM_PAINT handler fills the whole client area black

static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_PAINT && paintAll) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT all = {0, 0, 1000, 1000};
        FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

static void Pump()
{
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

TEST(GdiWindow, PaintDCClipsToThePaintRectangleAndChildren)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = Proc;
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "GdiPaintTest";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND top = CreateWindowEx(0, "GdiPaintTest", "paint", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 30, 200, 100,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    HWND child = CreateWindowEx(0, "GdiPaintTest", "", WS_CHILD | WS_VISIBLE, 10, 10, 40, 40, top, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    UpdateWindow(top);
    UpdateWindow(child);
    Pump();
    COLORREF white = GetSysColor(COLOR_WINDOW);
    RECT part = {0, 0, 100, 30};
    paintAll = true;
    InvalidateRect(top, &part, FALSE);
    UpdateWindow(top);
    paintAll = false;
    HDC dc = GetDC(top);
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 0));     // inside the paint rectangle
    EXPECT_EQ(GetPixel(dc, 99, 29), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 100, 5), white);          // right of it
    EXPECT_EQ(GetPixel(dc, 5, 30), white);           // below it
    EXPECT_EQ(GetPixel(dc, 20, 20), CLR_INVALID);    // the child is not the parent's
    ReleaseDC(top, dc);
    HDC cdc = GetDC(child);
    EXPECT_EQ(GetPixel(cdc, 10, 10), white);         // and was not painted over
    ReleaseDC(child, cdc);
    // The screen shows the same pixels at the window's place.
    POINT p = {5, 5}, q = {150, 50};
    ClientToScreen(top, &p);
    ClientToScreen(top, &q);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetPixel(screen, p.x, p.y), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(screen, q.x, q.y), white) << q.x << "," << q.y;
    ReleaseDC(nullptr, screen);
    DestroyWindow(top);
}

TEST(GdiDC, SurfaceDCDrawsAtItsOriginAndReportsDirt)
{
    std::vector<DWORD> pixels(20 * 20, 0);
    Surface s;
    s.bits = (BYTE *)pixels.data();
    s.width = s.height = 20;
    s.stride = 20 * 4;
    auto at = [&](int x, int y) { return pixels[(size_t)y * 20 + x]; };
    RECT vis = {5, 5, 15, 15};
    HDC dc = GdiCreateSurfaceDC(&s, nullptr, 5, 5, &vis, 1);
    RECT r = {0, 0, 2, 2};
    FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(at(5, 5) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(at(6, 6) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(at(7, 7), 0u);
    EXPECT_EQ(at(4, 4), 0u);
    // The window manager holds what changed, in surface coordinates.
    EXPECT_EQ(s.dirty.left, 5);
    EXPECT_EQ(s.dirty.top, 5);
    EXPECT_EQ(s.dirty.right, 7);
    EXPECT_EQ(s.dirty.bottom, 7);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID); // outside the visible part
    GdiDeleteSurfaceDC(dc);
    EXPECT_EQ(GetObjectType(dc), 0u);
}

TEST(GdiDC, ScreenDCReadsTheScreenSurface)
{
    HWND top = CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 40, 50, 30, 30, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_NE(top, nullptr);
    Pump();
    HDC wdc = GetDC(top);
    SetPixel(wdc, 2, 3, RGB(128, 0, 0));
    ReleaseDC(top, wdc);
    POINT p = {2, 3};
    ClientToScreen(top, &p);
    Surface *screen = UserGetScreenSurface();
    ASSERT_NE(screen, nullptr);
    const BYTE *px = screen->bits + (size_t)p.y * screen->stride + 4 * (size_t)p.x;
    EXPECT_EQ(px[0], 0);    // blue
    EXPECT_EQ(px[1], 0);    // green
    EXPECT_EQ(px[2], 0x80); // red
    HDC dc = GdiCreateScreenDC();
    EXPECT_EQ(GetPixel(dc, p.x, p.y), RGB(128, 0, 0));
    GdiDeleteSurfaceDC(dc);
    DestroyWindow(top);
}
