// Update regions, WM_PAINT, device contexts over windows, scrolling, and
// what reaches the composed screen.
#include "usertest.h"

#include <gtest/gtest.h>

// The colour of a screen pixel, read through GetDC(NULL).
static COLORREF ScreenPixel(int x, int y)
{
    // The DC covers the whole screen, so x and y are screen coordinates. It is released on each
    // call, as the tests read many pixels.
    HDC dc = GetDC(NULL);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(NULL, dc);
    return c;
}

static POINT ClientPoint(HWND hwnd, int x, int y)
{
    // Converting through the window keeps the checks independent of frame and caption sizes.
    POINT p = {x, y};
    ClientToScreen(hwnd, &p);
    return p;
}

TEST(UserPaint, BeginPaintGivesTheUnionAndErasesOnce)
{
    HWND w = MakeTop("paint", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    Pump();
    RECT seenPaint = {};
    // Starts TRUE, so FALSE later shows that BeginPaint reported the background as already erased.
    BOOL seenErase = TRUE;
    g_handlers[w] = [&](HWND h, UINT m, WPARAM, LPARAM, bool *handled) -> LRESULT {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            seenPaint = ps.rcPaint;
            seenErase = ps.fErase;
            EndPaint(h, &ps);
            *handled = true;
        }
        return 0;
    };
    // rcPaint is the bounding box: left 10 and bottom 20 come from a, top 5 and right 40 from b,
    // and the gap between them is included.
    RECT a = {10, 10, 20, 20}, b = {30, 5, 40, 15};
    InvalidateRect(w, &a, TRUE);
    // FALSE here does not cancel the erase that the first call asked for.
    InvalidateRect(w, &b, FALSE);
    g_seen.clear();
    Pump();
    EXPECT_EQ(Count(w, WM_PAINT), 1);
    EXPECT_EQ(Count(w, WM_ERASEBKGND), 1);
    EXPECT_EQ(seenPaint.left, 10);
    EXPECT_EQ(seenPaint.top, 5);
    EXPECT_EQ(seenPaint.right, 40);
    EXPECT_EQ(seenPaint.bottom, 20);
    EXPECT_FALSE(seenErase) << "the default procedure erased";
    g_seen.clear();
    Pump();
    EXPECT_EQ(Count(w, WM_PAINT), 0) << "validated by BeginPaint";

    InvalidateRect(w, NULL, FALSE);
    // WM_PAINT is generated on demand rather than queued, so emptying the update region before the
    // next Pump means none is delivered.
    ValidateRect(w, NULL);
    RECT u;
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
    g_seen.clear();
    Pump();
    EXPECT_EQ(Count(w, WM_PAINT), 0);

    // Asks for a WM_PAINT without invalidating anything, so BeginPaint hands the handler an empty
    // rcPaint.
    RedrawWindow(w, NULL, NULL, RDW_INTERNALPAINT);
    Pump();
    EXPECT_EQ(Count(w, WM_PAINT), 1) << "internal paint with an empty update region";
    EXPECT_TRUE(IsRectEmpty(&seenPaint));

    g_seen.clear();
    RedrawWindow(w, &a, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(Count(w, WM_PAINT), 1) << "RDW_UPDATENOW paints before returning";
    DestroyWindow(w);
}

TEST(UserPaint, BackgroundsFramesAndChildrenReachTheScreen)
{
    HWND top = MakeTop("screen", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 50, 60, 300, 200);
    HWND child = MakeChild(top, 1, 20, 20, 60, 40);
    g_handlers[child] = [](HWND h, UINT m, WPARAM, LPARAM, bool *handled) -> LRESULT {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            RECT r;
            GetClientRect(h, &r);
            FillRect(dc, &r, red);
            DeleteObject(red);
            EndPaint(h, &ps);
            *handled = true;
        }
        return 0;
    };
    InvalidateRect(child, NULL, TRUE);
    Pump();
    // (200, 150) lies outside the child, which covers 20 to 80 by 20 to 60 of the client area.
    // Both points are computed once and reused after the child is hidden and the window destroyed.
    POINT inTop = ClientPoint(top, 200, 150), inChild = ClientPoint(child, 5, 5);
    EXPECT_EQ(ScreenPixel(inTop.x, inTop.y), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(ScreenPixel(inChild.x, inChild.y), RGB(255, 0, 0));
    EXPECT_EQ(GetActiveWindow(), top);
    // Halfway along the 300 wide window and three pixels below the top frame, which lands in the
    // caption bar.
    EXPECT_EQ(ScreenPixel(50 + 150, 60 + GetSystemMetrics(SM_CYFRAME) + 3), GetSysColor(COLOR_ACTIVECAPTION));
    // The window starts at (50, 60), so this pixel is outside it.
    EXPECT_EQ(ScreenPixel(5, 5), GetSysColor(COLOR_BACKGROUND)) << "the desktop";

    // A DC of the parent leaves the child alone under WS_CLIPCHILDREN.
    HDC dc = GetDC(top);
    RECT all;
    GetClientRect(top, &all);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    // The rectangle spans the whole client area, the child's part too; clipping alone keeps the
    // child red.
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    ReleaseDC(top, dc);
    EXPECT_EQ(ScreenPixel(inTop.x, inTop.y), RGB(0, 0, 255));
    EXPECT_EQ(ScreenPixel(inChild.x, inChild.y), RGB(255, 0, 0));

    // Hiding the child has the parent repaint where it was.
    ShowWindow(child, SW_HIDE);
    Pump();
    EXPECT_EQ(ScreenPixel(inChild.x, inChild.y), GetSysColor(COLOR_WINDOW));
    DestroyWindow(top);
    Pump();
    EXPECT_EQ(ScreenPixel(inTop.x, inTop.y), GetSysColor(COLOR_BACKGROUND));
}

TEST(UserPaint, AKeptDCFollowsItsWindow)
{
    // A program may keep a window's DC for the window's life: it draws
    // where the window is now, clipped to what is now visible of it.
    HWND top = MakeTop("kept", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40, 300, 200);
    HWND child = MakeChild(top, 1, 10, 10, 20, 20);
    Pump();
    HDC kept = GetDC(child);
    // FALSE asks for no repaint, so green at the new place has to come from the kept DC.
    MoveWindow(child, 100, 50, 60, 40, FALSE);
    RECT all = {0, 0, 60, 40};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(kept, &all, green);
    // (50, 35) is inside the new 60 by 40 size but beyond the old 20 by 20, so the check fails if
    // the DC keeps its old clip.
    POINT moved = ClientPoint(child, 50, 35);
    EXPECT_EQ(ScreenPixel(moved.x, moved.y), RGB(0, 255, 0));
    // The child used to cover 50 to 70 on both screen axes, so (52, 52) was inside it.
    EXPECT_NE(ScreenPixel(40 + 12, 40 + 12), RGB(0, 255, 0)) << "not where it was";
    ShowWindow(child, SW_HIDE);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(kept, &all, red);
    EXPECT_NE(ScreenPixel(moved.x, moved.y), RGB(255, 0, 0)) << "a hidden window shows nothing";
    DeleteObject(green);
    DeleteObject(red);
    ReleaseDC(child, kept);
    DestroyWindow(top);
    Pump();
}

TEST(UserPaint, ScrollWindowExMovesPixelsAndReportsTheUncovered)
{
    // A popup without a frame at the screen origin makes client and screen coordinates equal, so
    // pixels can be read without ClientPoint.
    HWND w = MakeTop("scroll", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    Pump();
    HDC dc = GetDC(w);
    RECT band = {0, 0, 100, 10};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &band, green);
    DeleteObject(green);
    ReleaseDC(w, dc);
    RECT upd;
    // Rows 0 to 10 move to 30 to 40, and rows 0 to 30 are uncovered. SW_INVALIDATE also adds those
    // to the update region read below.
    int r = ScrollWindowEx(w, 0, 30, NULL, NULL, NULL, &upd, SW_INVALIDATE);
    EXPECT_EQ(r, SIMPLEREGION);
    EXPECT_EQ(upd.top, 0);
    EXPECT_EQ(upd.bottom, 30);
    EXPECT_EQ(upd.right, 100);
    EXPECT_EQ(ScreenPixel(50, 35), RGB(0, 255, 0)) << "the band moved down by 30";
    RECT u;
    EXPECT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_EQ(u.bottom, 30);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // Moving left by 25 in a width of 100 uncovers 75 to 100. Flags of 0 report the strip without
    // invalidating it.
    r = ScrollWindowEx(w, -25, 0, NULL, NULL, rgn, &upd, 0);
    RECT box;
    GetRgnBox(rgn, &box);
    EXPECT_EQ(box.left, 75) << "the update region gives the uncovered strip too";
    EXPECT_EQ(box.right, 100);
    DeleteObject(rgn);
    r = ScrollWindowEx(w, 0, -200, NULL, NULL, NULL, &upd, 0);
    EXPECT_EQ(upd.bottom - upd.top, 100) << "scrolled further than the window: all uncovered";
    DestroyWindow(w);
}

TEST(UserPaint, MinimisedWindowsPaintTheirClassIconOrGetWmPaint)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // The class has its own procedure, so it must record into g_seen itself for Count to see
        // its messages.
        g_seen.push_back({h, m, wp, lp});
        return DefWindowProc(h, m, wp, lp);
    };
    wc.hIcon = LoadIcon(NULL, IDI_APPLICATION);
    wc.lpszClassName = "WithIcon";
    RegisterClass(&wc);
    HWND withIcon = CreateWindow("WithIcon", "i", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, NULL, NULL, NULL, NULL);
    HWND without = MakeTop("no icon", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100);
    Pump();
    ShowWindow(withIcon, SW_MINIMIZE);
    ShowWindow(without, SW_MINIMIZE);
    // Cleared after minimising, so the counts cover just what the pump delivers to the two
    // minimised windows.
    g_seen.clear();
    Pump();
    EXPECT_EQ(Count(withIcon, WM_PAINT), 0);
    EXPECT_EQ(Count(without, WM_PAINT), 1);
    DestroyWindow(withIcon);
    DestroyWindow(without);
}

TEST(UserPaint, TheComposedScreenFollowsEveryChangeBetweenReads)
{
    // The screen is composed again only when something under it changed:
    // text measured through screen DCs changes nothing, while drawing in a
    // window, moving it, raising another over it and the desktop colour
    // all reach the next read.
    HWND low = MakeTop("low", WS_POPUP | WS_VISIBLE, 20, 20, 120, 80);
    HWND high = MakeTop("high", WS_POPUP | WS_VISIBLE, 200, 20, 120, 80);
    Pump();
    auto fill = [](HWND w, COLORREF c) {
        HDC dc = GetDC(w);
        RECT all = {0, 0, 120, 80};
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &all, b);
        DeleteObject(b);
        ReleaseDC(w, dc);
    };
    fill(low, RGB(0, 0, 255));
    fill(high, RGB(0, 255, 0));
    EXPECT_EQ(ScreenPixel(30, 30), RGB(0, 0, 255));
    for (int i = 0; i < 20; i++) {
        HDC screen = GetDC(NULL);
        RECT r = {0, 0, 0, 0};
        // DT_CALCRECT measures into r and draws nothing.
        DrawText(screen, "File", 4, &r, DT_SINGLELINE | DT_CALCRECT);
        EXPECT_GT(r.right, 0);
        ReleaseDC(NULL, screen);
    }
    EXPECT_EQ(ScreenPixel(30, 30), RGB(0, 0, 255));

    fill(low, RGB(255, 0, 0));
    EXPECT_EQ(ScreenPixel(30, 30), RGB(255, 0, 0)) << "drawn in the window";
    // high now covers 40 to 160 by 40 to 120, overlapping low at (50, 50). SWP_NOREDRAW asks for
    // no repaint, so its green has to travel with it.
    SetWindowPos(high, NULL, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
    EXPECT_EQ(ScreenPixel(50, 50), RGB(0, 255, 0)) << "moved, not drawn again";
    EXPECT_NE(ScreenPixel(210, 90), RGB(0, 255, 0)) << "gone from where it was";
    SetWindowPos(low, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW);
    EXPECT_EQ(ScreenPixel(50, 50), RGB(255, 0, 0)) << "raised over the other";

    DestroyWindow(low);
    DestroyWindow(high);
    Pump();
    const INT index = COLOR_BACKGROUND;
    // The old colour is kept for restoring, because system colours outlast this test and other
    // tests compare pixels against them.
    const COLORREF old = GetSysColor(COLOR_BACKGROUND), teal = RGB(0, 128, 128);
    SetSysColors(1, &index, &teal);
    EXPECT_EQ(ScreenPixel(30, 30), teal) << "the desktop colour";
    SetSysColors(1, &index, &old);
    EXPECT_EQ(ScreenPixel(30, 30), old);
}
