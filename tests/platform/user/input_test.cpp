// Input routing and its messages, capture, activation and focus, hooks,
// hit-testing, scroll bars and the non-client mouse loops.
#include "usertest.h"
#include "driver/driver.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdio.h>
#include <thread>

static POINT ClientPoint(HWND hwnd, int x, int y)
{
    POINT p = {x, y};
    ClientToScreen(hwnd, &p);
    return p;
}

// All three events are given without pumping in between. A button's up message is its down message
// plus one (0x201 and 0x202 for the left), so down + 1 is the matching release.
static void Click(POINT p, UINT down = WM_LBUTTONDOWN)
{
    UserMouseInput(WM_MOUSEMOVE, p.x, p.y);
    UserMouseInput(down, p.x, p.y);
    UserMouseInput(down + 1, p.x, p.y);
}

static std::vector<Seen> Messages(HWND hwnd, UINT msg)
{
    std::vector<Seen> v;
    for (auto &s : g_seen)
        if (s.hwnd == hwnd && s.msg == msg)
            v.push_back(s);
    return v;
}

TEST(UserInput, ClicksCarryClientCoordinatesAndKeys)
{
    HWND w = MakeTop("click", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    Pump();
    g_seen.clear();
    POINT p = ClientPoint(w, 30, 40);
    // Shift is down only around the click and is up again before Pump dispatches anything.
    // MK_SHIFT in wParam therefore has to reflect the state at the click's place in the input, not
    // the state at dispatch.
    UserKeyInput(VK_SHIFT, true, 0, false);
    Click(p);
    UserKeyInput(VK_SHIFT, false, 0, false);
    Pump();
    auto downs = Messages(w, WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), 30);
    EXPECT_EQ(GET_Y_LPARAM(downs[0].lParam), 40);
    EXPECT_EQ(downs[0].wParam, (WPARAM)(MK_LBUTTON | MK_SHIFT));
    auto cursor = Messages(w, WM_SETCURSOR);
    ASSERT_FALSE(cursor.empty());
    EXPECT_EQ(LOWORD(cursor[0].lParam), HTCLIENT);
    EXPECT_EQ(Messages(w, WM_LBUTTONUP).size(), 1u);
    DestroyWindow(w);
}

TEST(UserInput, DoubleClicksOnlyForClassesThatAskForThem)
{
    HWND w = MakeTop("dbl", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100);
    WNDCLASS wc = {};
    // The class is registered without the CS_DBLCLKS style, which is what the test turns on. The
    // lambda captures nothing, since only such a lambda converts to a window procedure.
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        g_seen.push_back({h, m, wp, lp});
        return DefWindowProc(h, m, wp, lp);
    };
    wc.lpszClassName = "NoDoubleClicks";
    RegisterClass(&wc);
    HWND plain = CreateWindowEx(0, "NoDoubleClicks", "", WS_POPUP | WS_VISIBLE, 200, 10, 100, 100, NULL, NULL, NULL, NULL);
    Pump();
    g_seen.clear();
    POINT p = ClientPoint(w, 5, 5), q = ClientPoint(plain, 5, 5);
    // The two presses on each window are at the same point with nothing between them, as a double
    // click needs; the change of window keeps the third press from pairing with the second.
    Click(p);
    Click(p);
    Click(q);
    Click(q);
    Pump();
    EXPECT_EQ(Messages(w, WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(Messages(w, WM_LBUTTONDBLCLK).size(), 1u);
    EXPECT_EQ(Messages(plain, WM_LBUTTONDOWN).size(), 2u);
    EXPECT_EQ(Messages(plain, WM_LBUTTONDBLCLK).size(), 0u);
    DestroyWindow(w);
    DestroyWindow(plain);
}

TEST(UserInput, CaptureGivesNegativeCoordinatesOutsideTheWindow)
{
    HWND w = MakeTop("capture", WS_POPUP | WS_VISIBLE, 200, 200, 100, 100);
    HWND other = MakeTop("other", WS_POPUP | WS_VISIBLE, 0, 0, 150, 150);
    Pump();
    SetCapture(w);
    EXPECT_EQ(GetCapture(), w);
    g_seen.clear();
    // The popup has no frame, so its client origin is 200,200 and the point 190,150 becomes
    // -10,-50. GET_X_LPARAM keeps the sign, which LOWORD would lose.
    UserMouseInput(WM_MOUSEMOVE, 190, 150);
    Pump();
    auto moves = Messages(w, WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), -10);
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), -50);
    EXPECT_EQ(Messages(other, WM_MOUSEMOVE).size(), 0u);
    g_seen.clear();
    ReleaseCapture();
    // Checked before any Pump: the notice is sent from within ReleaseCapture, not posted.
    EXPECT_EQ(Messages(w, WM_CAPTURECHANGED).size(), 1u);
    UserMouseInput(WM_MOUSEMOVE, 100, 100);
    Pump();
    EXPECT_EQ(Messages(other, WM_MOUSEMOVE).size(), 1u);
    DestroyWindow(w);
    DestroyWindow(other);
}

TEST(UserInput, MouseActivationAnswersAreHonoured)
{
    HWND main = MakeTop("main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300);
    HWND tool = MakeTop("tool", WS_POPUP | WS_VISIBLE, 400, 0, 100, 100);
    SetActiveWindow(main);
    Pump();
    LRESULT answer = MA_NOACTIVATE;
    // The handler holds answer by reference, so the loop below changes the reply without
    // installing a new handler. answer is a local, so the window has to be destroyed before the
    // test returns.
    g_handlers[tool] = [&](HWND, UINT m, WPARAM, LPARAM, bool *handled) -> LRESULT {
        if (m == WM_MOUSEACTIVATE) {
            *handled = true;
            return answer;
        }
        return 0;
    };
    struct Case {
        LRESULT answer;
        bool activates;
        size_t downs;
    } cases[] = {
        {MA_NOACTIVATE, false, 1},
        {MA_NOACTIVATEANDEAT, false, 0},
        {MA_ACTIVATEANDEAT, true, 0},
        {MA_ACTIVATE, true, 1},
    };
    int at = 10;
    for (const Case &c : cases) {
        // Each case starts with main active again; otherwise the tool window, activated in the
        // third case, would already be active in the fourth.
        SetActiveWindow(main);
        Pump();
        answer = c.answer;
        g_seen.clear();
        at += 10; // apart, so that no two clicks make a double click
        Click(ClientPoint(tool, at, at));
        Pump();
        EXPECT_EQ(GetActiveWindow() == tool, c.activates) << c.answer;
        EXPECT_EQ(Messages(tool, WM_LBUTTONDOWN).size(), c.downs) << c.answer;
    }
    DestroyWindow(tool);
    DestroyWindow(main);
}

// A window that owns others brings them up with it: they stay above it,
// over a window that was above them all.
TEST(UserInput, ActivationRaisesTheOwnedWindowsWithTheirOwner)
{
    HWND owner = MakeTop("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300);
    HWND owned = CreateWindowEx(0, RecorderClass(), "owned", WS_POPUP | WS_VISIBLE, 50, 50, 100, 100, owner, NULL, NULL,
                                NULL);
    HWND other = MakeTop("other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 300);
    Pump();
    ASSERT_EQ(GetTopWindow(NULL), other);
    SetActiveWindow(owner);
    Pump();
    EXPECT_EQ(GetActiveWindow(), owner);
    std::vector<HWND> order;
    // Other top-level windows may lie in between, so the walk keeps just these three and stops
    // when it has them.
    for (HWND w = GetTopWindow(NULL); w && order.size() < 3; w = GetWindow(w, GW_HWNDNEXT))
        if (w == owner || w == owned || w == other)
            order.push_back(w);
    EXPECT_EQ(order, (std::vector<HWND>{owned, owner, other}));
    // All three windows cover this point (owned spans 50 to 150, other 20 to 320), so the answer
    // depends on the stacking alone.
    EXPECT_EQ(WindowFromPoint({100, 100}), owned);
    DestroyWindow(other);
    DestroyWindow(owner);
}

TEST(UserInput, ActivationAndFocusMessages)
{
    HWND a = MakeTop("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND b = MakeTop("b", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND bChild = MakeChild(b, 5, 0, 0, 20, 20);
    Pump();
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetFocus(), b);
    g_seen.clear();
    SetActiveWindow(a);
    // No Pump is needed: SetActiveWindow sends the messages before it returns. In each WM_ACTIVATE
    // lParam names the other window of the pair.
    auto deact = Messages(b, WM_ACTIVATE);
    ASSERT_EQ(deact.size(), 1u);
    EXPECT_EQ(LOWORD(deact[0].wParam), WA_INACTIVE);
    EXPECT_EQ((HWND)deact[0].lParam, a);
    auto act = Messages(a, WM_ACTIVATE);
    ASSERT_EQ(act.size(), 1u);
    EXPECT_EQ((HWND)act[0].lParam, b);
    EXPECT_EQ(Messages(b, WM_NCACTIVATE).size(), 1u);
    EXPECT_EQ(GetFocus(), a);

    g_seen.clear();
    SetFocus(bChild);
    EXPECT_EQ(GetActiveWindow(), b) << "focus in another top-level activates it";
    auto set = Messages(bChild, WM_SETFOCUS);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(GetFocus(), bChild);
    EXPECT_EQ(Messages(a, WM_KILLFOCUS).size(), 1u);

    // A disabled window takes no input and loses the focus.
    EnableWindow(b, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
    g_seen.clear();
    // 50,50 is outside the child, which covers 20 by 20 pixels, so the click aims at b itself; the
    // key has no focus window to go to.
    Click(ClientPoint(b, 50, 50));
    UserKeyInput('X', true, 0, false);
    Pump();
    EXPECT_EQ(Messages(b, WM_LBUTTONDOWN).size(), 0u);
    EXPECT_EQ(Messages(bChild, WM_LBUTTONDOWN).size(), 0u);
    EXPECT_EQ(Messages(b, WM_KEYDOWN).size(), 0u);
    EnableWindow(b, TRUE);
    // Lets the key go so that X is not left down in the key state for later tests.
    UserKeyInput('X', false, 0, false);
    Pump();
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(UserInput, KeyMessagesCarryTheirBitsAndTheKeyState)
{
    HWND w = MakeTop("keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    Pump();
    SetFocus(w);
    g_seen.clear();
    UserKeyInput('A', true, 0, false);
    UserKeyInput('A', true, 0, false); // auto-repeat
    MSG m;
    // Takes just the first press. The second stays in the queue and the release has not been given
    // yet, so A is down in the state that GetKeyState reports.
    ASSERT_TRUE(PeekMessage(&m, NULL, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_TRUE(GetKeyState('A') & 0x8000) << "the key state follows the retrieved messages";
    TranslateMessage(&m);
    DispatchMessage(&m);
    UserKeyInput('A', false, 0, false);
    UserKeyInput(VK_MENU, true, 0, false);
    UserKeyInput('F', true, 0, false);
    UserKeyInput('F', false, 0, false);
    UserKeyInput(VK_MENU, false, 0, false);
    Pump();
    auto downs = Messages(w, WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].lParam & (1 << 30), 0) << "first press: previous state up";
    EXPECT_NE(downs[1].lParam & (1 << 30), 0) << "repeat: previous state down";
    EXPECT_EQ((downs[0].lParam >> 16) & 0xFF, 0x1E) << "scan code";
    auto chars = Messages(w, WM_CHAR);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].wParam, (WPARAM)'a');
    auto ups = Messages(w, WM_KEYUP);
    // F let go while Alt is held does not come as WM_KEYUP, so A alone is counted.
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_NE(ups[0].lParam & (1u << 31), 0u);
    auto sys = Messages(w, WM_SYSKEYDOWN);
    ASSERT_EQ(sys.size(), 2u) << "Alt and Alt+F";
    EXPECT_EQ(sys[1].wParam, (WPARAM)'F');
    EXPECT_NE(sys[1].lParam & (1 << 29), 0) << "context bit: Alt held";
    EXPECT_EQ(Messages(w, WM_SYSCHAR).size(), 1u);
    EXPECT_FALSE(GetKeyState(VK_MENU) & 0x8000);
    DestroyWindow(w);
}

// The hook procedure cannot capture, so the handle it unhooks and the count it keeps have to be
// static.
static HHOOK g_mouseHook;
static int g_mouseHookCalls;

TEST(UserInput, HooksSeeAndSwallowInput)
{
    HWND w = MakeTop("hooks", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100);
    Pump();
    g_mouseHookCalls = 0;
    g_mouseHook = SetWindowsHookEx(WH_MOUSE, [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        MOUSEHOOKSTRUCT *mh = (MOUSEHOOKSTRUCT *)lp;
        if (code == HC_ACTION && wp == WM_LBUTTONDOWN) {
            g_mouseHookCalls++;
            EXPECT_EQ(mh->wHitTestCode, (UINT)HTCLIENT);
            UnhookWindowsHookEx(g_mouseHook); // unhooking inside the callback is allowed
            return 1;                         // swallowed
        }
        return CallNextHookEx(g_mouseHook, code, wp, lp);
    }, NULL, GetCurrentThreadId());
    ASSERT_TRUE(g_mouseHook);
    g_seen.clear();
    Click(ClientPoint(w, 5, 5));
    Pump();
    EXPECT_EQ(g_mouseHookCalls, 1);
    EXPECT_EQ(Messages(w, WM_LBUTTONDOWN).size(), 0u);
    // The hook was already gone when the release came, so only the press is missing.
    EXPECT_EQ(Messages(w, WM_LBUTTONUP).size(), 1u);
    g_seen.clear();
    Click(ClientPoint(w, 50, 50));
    Pump();
    EXPECT_EQ(Messages(w, WM_LBUTTONDOWN).size(), 1u) << "gone after unhooking";

    static int filtered;
    // A static initialiser runs once, so the count is reset by hand for repeated runs in one
    // process.
    filtered = 0;
    HHOOK f = SetWindowsHookEx(WH_MSGFILTER, [](int code, WPARAM, LPARAM) -> LRESULT {
        if (code == MSGF_DIALOGBOX)
            filtered++;
        // The result of the filter decides what CallMsgFilter returns: true for the dialog code,
        // false for the menu code, which also leaves the count at 1.
        return code == MSGF_DIALOGBOX;
    }, NULL, GetCurrentThreadId());
    MSG m = {w, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_TRUE(CallMsgFilter(&m, MSGF_DIALOGBOX));
    EXPECT_FALSE(CallMsgFilter(&m, MSGF_MENU));
    EXPECT_EQ(filtered, 1);
    UnhookWindowsHookEx(f);
    DestroyWindow(w);
}

TEST(UserNonClient, HitTestCodes)
{
    HWND w = MakeTop("hit", WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL | WS_VISIBLE, 100, 100, 300, 200);
    Pump();
    int f = GetSystemMetrics(SM_CXFRAME), cap = GetSystemMetrics(SM_CYCAPTION);
    int sb = GetSystemMetrics(SM_CXVSCROLL);
    // Points are in screen coordinates. The window covers 100 to 399 across and 100 to 299 down,
    // so 399,299 is its last pixel. Points in the caption and on the scroll bars are built from
    // the system metrics, so they follow the frame, caption and bar sizes; the one for HTSIZE lies
    // where the two bars meet.
    struct Case {
        int x, y;
        LRESULT hit;
    } cases[] = {
        {150, 150, HTCLIENT},
        {100 + 150, 100 + f + cap / 2, HTCAPTION},
        {100 + f + 4, 100 + f + cap / 2, HTSYSMENU},
        {100 + 300 - f - 6, 100 + f + cap / 2, HTCLOSE},
        {100 + 300 - f - 26, 100 + f + cap / 2, HTMAXBUTTON},
        {100 + 300 - f - 42, 100 + f + cap / 2, HTMINBUTTON},
        {100 + 1, 100 + 100, HTLEFT},
        {100 + 299, 100 + 100, HTRIGHT},
        {100 + 150, 100 + 1, HTTOP},
        {100 + 150, 100 + 199, HTBOTTOM},
        {100, 100, HTTOPLEFT},
        {399, 299, HTBOTTOMRIGHT},
        {100 + 300 - f - sb / 2, 100 + 100, HTVSCROLL},
        {100 + 150, 100 + 200 - f - sb / 2, HTHSCROLL},
        {100 + 300 - f - sb / 2, 100 + 200 - f - sb / 2, HTSIZE},
        {50, 50, HTNOWHERE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.hit) << c.x << "," << c.y;
    DestroyWindow(w);
}

TEST(UserNonClient, CaptionDragMovesAndBorderDragSizes)
{
    HWND w = MakeTop("drag", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    Pump();
    int f = GetSystemMetrics(SM_CXFRAME), cap = GetSystemMetrics(SM_CYCAPTION);
    POINT c = {250, 100 + f + cap / 2};
    // The whole drag is queued before Pump, because dispatching the press enters a move loop that
    // takes the later events from the queue and returns at the release.
    UserMouseInput(WM_MOUSEMOVE, c.x, c.y);
    UserMouseInput(WM_LBUTTONDOWN, c.x, c.y);
    UserMouseInput(WM_MOUSEMOVE, c.x + 20, c.y + 10);
    UserMouseInput(WM_MOUSEMOVE, c.x + 40, c.y + 30);
    UserMouseInput(WM_LBUTTONUP, c.x + 40, c.y + 30);
    g_seen.clear();
    Pump();
    RECT r;
    GetWindowRect(w, &r);
    // The last point is 40,30 from the press, so 100,100 becomes 140,130. The steps are offsets
    // from the press and do not add up to 60,40.
    EXPECT_EQ(r.left, 140);
    EXPECT_EQ(r.top, 130);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(Count(w, WM_ENTERSIZEMOVE), 1);
    EXPECT_EQ(Count(w, WM_EXITSIZEMOVE), 1);
    EXPECT_EQ(GetCapture(), nullptr);

    POINT edge = {r.right - 1, (r.top + r.bottom) / 2};
    UserMouseInput(WM_MOUSEMOVE, edge.x, edge.y);
    UserMouseInput(WM_LBUTTONDOWN, edge.x, edge.y);
    UserMouseInput(WM_MOUSEMOVE, edge.x + 50, edge.y);
    UserMouseInput(WM_LBUTTONUP, edge.x + 50, edge.y);
    Pump();
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 140);
    // Only the right edge follows the pointer: 300 + 50 = 350, with the left side still at 140.
    EXPECT_EQ(r.right - r.left, 350);

    // A caption-less window drags itself: WM_NCLBUTTONDOWN with HTCAPTION
    // and no point starts the move where the press was.
    HWND tool = MakeTop("tool", WS_POPUP | WS_VISIBLE, 500, 300, 80, 60);
    g_handlers[tool] = [](HWND h, UINT m, WPARAM, LPARAM, bool *handled) -> LRESULT {
        if (m == WM_LBUTTONDOWN) {
            *handled = true;
            return SendMessage(h, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        }
        return 0;
    };
    Pump();
    UserMouseInput(WM_MOUSEMOVE, 510, 310);
    UserMouseInput(WM_LBUTTONDOWN, 510, 310);
    UserMouseInput(WM_MOUSEMOVE, 530, 305);
    UserMouseInput(WM_LBUTTONUP, 530, 305);
    Pump();
    RECT tr;
    GetWindowRect(tool, &tr);
    // From 510,310 to 530,305 is 20,-5, so 500,300 becomes 520,295. Measuring from the 0,0 in
    // lParam would throw the window much farther.
    EXPECT_EQ(tr.left, 520);
    EXPECT_EQ(tr.top, 295);
    DestroyWindow(tool);

    // SC_MOVE from the keyboard: arrows step 8 pixels, Return ends.
    SetFocus(w);
    GetWindowRect(w, &r);
    // The keys are queued first because SendMessage does not return from the move loop until
    // Return is read.
    for (UINT vk : {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}) {
        UserKeyInput(vk, true, 0, true);
        UserKeyInput(vk, false, 0, true);
    }
    SendMessage(w, WM_SYSCOMMAND, SC_MOVE, 0);
    Pump();
    RECT moved;
    GetWindowRect(w, &moved);
    EXPECT_EQ(moved.left - r.left, 16);
    EXPECT_EQ(moved.top - r.top, 8);
    r = moved;

    // The close button sends SC_CLOSE; the default closes the window.
    POINT close = {r.right - f - 6, r.top + f + cap / 2};
    Click(close);
    Pump();
    EXPECT_FALSE(IsWindow(w));
}

TEST(UserNonClient, ScrollBarsWithNegativeRangesAndThumbTracking)
{
    HWND w = MakeTop("bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
    Pump();
    RECT before;
    GetClientRect(w, &before);
    // Setting a range that is not empty adds the bar and its style; the same call with 0,0 at the
    // end takes both away.
    SetScrollRange(w, SB_VERT, -100, 100, TRUE);
    RECT after;
    GetClientRect(w, &after);
    EXPECT_EQ(after.right, before.right - GetSystemMetrics(SM_CXVSCROLL)) << "the bar takes client width";
    EXPECT_TRUE(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL);
    // Positions are clamped to the range: -150 is stored as -100 and 500 as 100. The return value
    // is the position before the call, 0.
    EXPECT_EQ(SetScrollPos(w, SB_VERT, -150, TRUE), 0) << "the old position";
    EXPECT_EQ(GetScrollPos(w, SB_VERT), -100);
    SetScrollPos(w, SB_VERT, 500, TRUE);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 100);
    int mn, mx;
    GetScrollRange(w, SB_VERT, &mn, &mx);
    EXPECT_EQ(mn, -100);
    EXPECT_EQ(mx, 100);
    SCROLLINFO si = {sizeof si, SIF_PAGE, 0, 0, 50, 0, 0};
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    // With a page of 50 the highest position is 100 - 50 + 1 = 51, so the stored 100 is pulled
    // down at once.
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 51) << "max - page + 1";

    // Drag the thumb from the top to the bottom of the bar.
    SetScrollPos(w, SB_VERT, -100, TRUE);
    RECT wr;
    GetWindowRect(w, &wr);
    POINT org = {0, 0};
    ClientToScreen(w, &org);
    int x = org.x + after.right + GetSystemMetrics(SM_CXVSCROLL) / 2;
    // With the position at its lowest the thumb sits directly under the up arrow, so 3 pixels past
    // the arrow is on the thumb.
    int y0 = org.y + GetSystemMetrics(SM_CYVSCROLL) + 3;
    UserMouseInput(WM_MOUSEMOVE, x, y0);
    UserMouseInput(WM_LBUTTONDOWN, x, y0);
    UserMouseInput(WM_MOUSEMOVE, x, y0 + 40);
    // Far below the bar's end but in the same column, so the thumb stops at the bottom and the
    // drag goes on.
    UserMouseInput(WM_MOUSEMOVE, x, org.y + after.bottom + 100);
    UserMouseInput(WM_LBUTTONUP, x, org.y + after.bottom + 100);
    g_seen.clear();
    Pump();
    std::vector<WORD> codes;
    short lastPos = 0;
    for (auto &s : g_seen)
        if (s.hwnd == w && s.msg == WM_VSCROLL) {
            codes.push_back(LOWORD(s.wParam));
            // The position travels in the unsigned high word; the cast to short gives back
            // negative values, as -100 arrives as 65436.
            if (LOWORD(s.wParam) == SB_THUMBPOSITION)
                lastPos = (short)HIWORD(s.wParam);
        }
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front(), SB_THUMBTRACK);
    EXPECT_EQ(codes[codes.size() - 2], SB_THUMBPOSITION);
    EXPECT_EQ(codes.back(), SB_ENDSCROLL);
    EXPECT_EQ(lastPos, 51) << "the thumb at the bottom is the highest position";

    // Held on the down arrow, the line step repeats until the release.
    int yArrow = org.y + after.bottom - GetSystemMetrics(SM_CYVSCROLL) / 2;
    SetScrollPos(w, SB_VERT, -100, TRUE);
    UserMouseInput(WM_MOUSEMOVE, x, yArrow);
    UserMouseInput(WM_LBUTTONDOWN, x, yArrow);
    // The release has to come from another thread: once the press is dispatched, Pump stays in the
    // scroll loop until the button is up.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        UserMouseInput(WM_LBUTTONUP, x, yArrow);
    });
    g_seen.clear();
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until)
        Pump();
    release.join();
    int lines = 0;
    for (auto &s : g_seen)
        if (s.hwnd == w && s.msg == WM_VSCROLL && LOWORD(s.wParam) == SB_LINEDOWN)
            lines++;
    // The limits are wide because they depend on timing: at least 3 steps while the button is held
    // for about 700 ms, and fewer than 40, or one every 17.5 ms.
    EXPECT_GT(lines, 2) << "the arrow repeats while held";
    EXPECT_LT(lines, 40);
    EXPECT_EQ(Count(w, WM_TIMER), 0) << "the loop's timer is its own";

    SetScrollRange(w, SB_VERT, 0, 0, TRUE);
    EXPECT_FALSE(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL) << "an empty range hides the bar";
    GetClientRect(w, &after);
    EXPECT_EQ(after.right, before.right);
    DestroyWindow(w);
}

static std::vector<BYTE> CursorResourceOf(const char *file)
{
    // A .cur file's first image as the resource compiler stores it: the
    // hot spot, then the image.
    std::vector<BYTE> d;
    FILE *f = fopen(file, "rb");
    if (!f)
        return d;
    BYTE buf[4096];
    size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    d.assign(buf, buf + n);
    // The first entry of a .cur file starts at byte 6, with the hot spot at 10, the image's length
    // at 14 and its offset at 18, all low byte first. The file must fit whole in the 4096 bytes
    // read.
    DWORD bytes = d[14] | d[15] << 8 | d[16] << 16 | (DWORD)d[17] << 24;
    DWORD off = d[18] | d[19] << 8 | d[20] << 16 | (DWORD)d[21] << 24;
    std::vector<BYTE> res = {d[10], d[11], d[12], d[13]};
    res.insert(res.end(), d.begin() + off, d.begin() + off + bytes);
    return res;
}

TEST(UserInput, CursorResourcesDecodeToShapeAndColour)
{
    std::vector<BYTE> res = CursorResourceOf(PELLORA_FIXTURES "/rc/tiny.cur");
    ASSERT_FALSE(res.empty());
    CursorImage img;
    ASSERT_TRUE(user::DecodeCursorResource(res.data(), (DWORD)res.size(), &img));
    EXPECT_EQ(img.width, 16);
    EXPECT_EQ(img.height, 16);
    EXPECT_EQ(img.hotX, 3);
    EXPECT_EQ(img.hotY, 5);
    // Rows are 2 bytes for 16 pixels, with the leftmost pixel in the lowest bit: x = 4, y = 1 is
    // bit 4 of byte 2.
    auto bit = [&](const std::vector<unsigned char> &v, int x, int y) { return (v[y * 2 + x / 8] >> (x % 8)) & 1; };
    EXPECT_EQ(bit(img.light, 0, 0), 1) << "the top row is white (rows are stored bottom-up)";
    EXPECT_EQ(bit(img.light, 0, 1), 0);
    EXPECT_EQ(bit(img.light, 4, 1), 1);
    EXPECT_EQ(bit(img.shape, 0, 1), 1) << "black pixels are shown";

    // Mask bits set and colour bits clear: see-through.
    std::vector<BYTE> clear = res;
    // The hot spot takes 4 bytes, the bitmap header 40 and the two-colour palette 8, so the colour
    // bits start at 52. Each of the 16 rows is 2 bytes padded to 4, 64 in all, which puts the mask
    // at 116.
    size_t xorAt = 4 + 40 + 8, andAt = xorAt + 64;
    std::fill(clear.begin() + xorAt, clear.begin() + andAt, 0);
    std::fill(clear.begin() + andAt, clear.begin() + andAt + 64, 0xFF);
    ASSERT_TRUE(user::DecodeCursorResource(clear.data(), (DWORD)clear.size(), &img));
    EXPECT_EQ(bit(img.shape, 5, 5), 0);

    EXPECT_FALSE(user::DecodeCursorResource(res.data(), (DWORD)res.size() - 10, &img)) << "cut short";
    std::vector<BYTE> deep = res;
    // The bit count is at byte 14 of the bitmap header, which follows the 4 hot spot bytes. The
    // length is unchanged, so it is the depth that makes the decoder refuse.
    deep[4 + 14] = 4; // 4 bits a pixel
    EXPECT_FALSE(user::DecodeCursorResource(deep.data(), (DWORD)deep.size(), &img));
}
