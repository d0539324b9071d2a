// Classes, windows, the tree, window longs, subclassing and geometry.
#include "usertest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

TEST(UserWindow, ClassRegistrationAndLookup)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "CHILDCLASS";
    wc.cbWndExtra = 4;
    ATOM a = RegisterClass(&wc);
    ASSERT_NE(a, 0);
    EXPECT_EQ(RegisterClass(&wc), 0) << "a second class of the same name";
    HWND w = CreateWindowEx(0, "CHILDCLASS", "x", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(w);
    char name[32];
    // The count leaves out the terminating null: CHILDCLASS has 10 letters.
    EXPECT_EQ(GetClassName(w, name, sizeof name), 10);
    EXPECT_STREQ(name, "CHILDCLASS");
    // A size of 6 leaves room for 5 letters and the null, hence CHILD.
    EXPECT_EQ(GetClassName(w, name, 6), 5) << "truncated to the buffer";
    EXPECT_STREQ(name, "CHILD");
    EXPECT_FALSE(UnregisterClass("CHILDCLASS", NULL)) << "a class with windows stays";
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClass("CHILDCLASS", NULL));
    // Once unregistered, the name is as unknown as one that was never registered, so both
    // creations must fail.
    EXPECT_FALSE(CreateWindowEx(0, "CHILDCLASS", "x", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL));
    EXPECT_FALSE(CreateWindowEx(0, "NoSuchClass", "x", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL));
}

TEST(UserWindow, CreationAndDestructionMessagesInOrder)
{
    HWND top = MakeTop("order", WS_OVERLAPPEDWINDOW);
    HWND child = MakeChild(top, 1, 0, 0, 50, 50);
    HWND grand = MakeChild(child, 2, 0, 0, 10, 10);
    // Creating the three windows filled the log; clearing it leaves only what DestroyWindow
    // causes.
    g_seen.clear();
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> order;
    for (auto &s : g_seen)
        if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY)
            order.push_back({s.hwnd, s.msg});
    // WM_DESTROY travels from the parent down while the children still exist, and WM_NCDESTROY
    // comes back from the innermost window up. A procedure may therefore still use its children in
    // WM_DESTROY, but not in WM_NCDESTROY.
    std::vector<std::pair<HWND, UINT>> want = {{top, WM_DESTROY},     {child, WM_DESTROY},  {grand, WM_DESTROY},
                                               {grand, WM_NCDESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
    EXPECT_EQ(order, want);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(grand));

    g_seen.clear();
    HWND w = MakeTop("create", WS_OVERLAPPEDWINDOW);
    // The handle is known only after creation returns, so the creation messages are picked out of
    // the log afterwards.
    std::vector<UINT> seen = SeenFor(w);
    // Gives the index of the first occurrence, or seen.size() when the message never came, so each
    // comparison below fails if its left-hand message is missing.
    auto pos = [&](UINT m) { return std::find(seen.begin(), seen.end(), m) - seen.begin(); };
    EXPECT_LT(pos(WM_GETMINMAXINFO), pos(WM_NCCREATE));
    EXPECT_LT(pos(WM_NCCREATE), pos(WM_NCCALCSIZE));
    EXPECT_LT(pos(WM_NCCALCSIZE), pos(WM_CREATE));
    EXPECT_LT(pos(WM_CREATE), pos(WM_SIZE));
    EXPECT_LT(pos(WM_SIZE), pos(WM_MOVE));
    DestroyWindow(w);
}

TEST(UserWindow, CreateFailsWhenTheProcedureRefuses)
{
    HWND probe = MakeTop("probe", WS_POPUP);
    DestroyWindow(probe);
    // The handler is keyed by window, so refuse through a fresh class.
    WNDCLASS wc = {};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // Answering -1 to WM_CREATE makes CreateWindowEx destroy the half-made window and return
        // NULL. A handler in g_handlers would come too late, as it can be stored only once the
        // handle has been returned.
        if (m == WM_CREATE)
            return -1;
        return DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "Refuser";
    RegisterClass(&wc);
    EXPECT_FALSE(CreateWindowEx(0, "Refuser", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL));
}

TEST(UserWindow, DestroyedHandleIsNeverValidAgain)
{
    HWND first = MakeTop("gone", WS_POPUP);
    ASSERT_TRUE(IsWindow(first));
    DestroyWindow(first);
    EXPECT_FALSE(IsWindow(first));
    // Later windows never take the old handle.
    for (int i = 0; i < 50; i++) {
        // Each window is destroyed before the next is made, so a system that reused freed handles
        // at once would soon give out the first one again.
        HWND w = MakeTop("later", WS_POPUP);
        EXPECT_NE(w, first);
        DestroyWindow(w);
    }
    EXPECT_FALSE(IsWindow(first));
    // Calls on a dead handle must fail quietly with 0 or FALSE.
    EXPECT_EQ(SendMessage(first, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_FALSE(PostMessage(first, WM_USER, 0, 0));
    EXPECT_EQ(GetWindowLongPtr(first, 0), 0);
}

TEST(UserWindow, TreeEnumerationReachesGrandchildren)
{
    HWND top = MakeTop("tree", WS_OVERLAPPEDWINDOW);
    HWND a = MakeChild(top, 10, 0, 0, 50, 50);
    HWND b = MakeChild(top, 11, 60, 0, 50, 50);
    HWND a1 = MakeChild(a, 12, 0, 0, 10, 10);
    // With WS_POPUP the parent argument names an owner, not a parent, so this window stays outside
    // the child tree of top.
    HWND owned = CreateWindowEx(0, RecorderClass(), "owned", WS_POPUP, 0, 0, 10, 10, top, NULL, NULL, NULL);

    std::vector<HWND> found;
    // The callback can't capture anything, so the address of the vector travels through the
    // LPARAM.
    EnumChildWindows(top, [](HWND h, LPARAM p) -> BOOL {
        ((std::vector<HWND> *)p)->push_back(h);
        return TRUE;
    }, (LPARAM)&found);
    // The three are a, b and a1; the popup is left out.
    EXPECT_EQ(found.size(), 3u);
    EXPECT_NE(std::find(found.begin(), found.end(), a1), found.end()) << "grandchildren are visited";
    EXPECT_EQ(std::find(found.begin(), found.end(), owned), found.end()) << "owned windows are not children";

    found.clear();
    EnumChildWindows(top, [](HWND h, LPARAM p) -> BOOL {
        ((std::vector<HWND> *)p)->push_back(h);
        return FALSE;
    }, (LPARAM)&found);
    EXPECT_EQ(found.size(), 1u) << "FALSE stops the enumeration";

    EXPECT_EQ(GetParent(a1), a);
    EXPECT_EQ(GetParent(owned), top) << "a popup's GetParent is its owner";
    EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
    // A new child goes to the top of its siblings' z-order. As b was made after a, GW_CHILD finds
    // b first and GW_HWNDNEXT steps down to a.
    EXPECT_EQ(GetWindow(top, GW_CHILD), b) << "the newest child is on top";
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b);
    EXPECT_TRUE(IsChild(top, a1));
    EXPECT_FALSE(IsChild(top, owned));
    EXPECT_EQ(GetDlgCtrlID(a1), 12);
    EXPECT_EQ(GetDlgItem(top, 11), b);
    EXPECT_EQ(GetAncestor(a1, GA_ROOT), top);
    EXPECT_EQ(FindWindow("recorder", "tree"), top) << "class and title match without case";
    EXPECT_EQ(FindWindow(NULL, "no such title"), nullptr);

    // Destroying top takes its children and the popup it owns along, so none of them needs its own
    // call.
    DestroyWindow(top);
    EXPECT_FALSE(IsWindow(owned)) << "owned windows die with their owner";
}

TEST(UserWindow, WindowLongsAreIndependentPointerSlots)
{
    HWND w = MakeTop("longs", WS_POPUP);
    int x = 1, y = 2;
    // The class reserves 16 extra bytes, and the test uses indexes 0, 4, 8 and 12. Each must hold
    // a whole pointer although they lie only 4 apart: with 8-byte pointers in one flat buffer, the
    // write at 4 would overwrite half of the value at 0.
    SetWindowLongPtr(w, 0, (LONG_PTR)&x);
    SetWindowLongPtr(w, 4, (LONG_PTR)&y);
    SetWindowLongPtr(w, 8, -5);
    EXPECT_EQ((int *)GetWindowLongPtr(w, 0), &x);
    EXPECT_EQ((int *)GetWindowLongPtr(w, 4), &y);
    EXPECT_EQ(GetWindowLong(w, 8), -5);
    EXPECT_EQ(SetWindowLongPtr(w, 12, 7), 0) << "the old value of a fresh slot";
    EXPECT_EQ(SetWindowLongPtr(w, 12, 8), 7);
    EXPECT_EQ(GetWindowLongPtr(w, 16), 0) << "past cbWndExtra";
    // Index 16 is the first one past the extra bytes: the write answers 0 and stores nothing, as
    // the next read shows.
    EXPECT_EQ(SetWindowLongPtr(w, 16, 1), 0);
    EXPECT_EQ(GetWindowLongPtr(w, 16), 0);

    DWORD style = (DWORD)GetWindowLong(w, GWL_STYLE);
    // The enabled state lives in the WS_DISABLED style bit, so changing the style through the
    // window long must change what IsWindowEnabled answers.
    SetWindowLong(w, GWL_STYLE, (LONG)(style | WS_DISABLED));
    EXPECT_FALSE(IsWindowEnabled(w)) << "GWL_STYLE applies";
    SetWindowLong(w, GWL_STYLE, (LONG)style);
    EXPECT_TRUE(IsWindowEnabled(w));
    DestroyWindow(w);
}

// The procedure SubclassProc replaced. It must be set before the next message arrives, because
// SubclassProc forwards through it.
static WNDPROC g_oldProc;
static std::vector<std::string> g_subclassLog;

// Logs WM_USER + 1 before deciding: with wParam 1 it answers 99 itself and the old procedure never
// sees the message. Everything else is passed on, including the messages of destruction.
static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_USER + 1) {
        g_subclassLog.push_back("subclass");
        if (wParam == 1)
            return 99; // swallowed
    }
    return CallWindowProc(g_oldProc, hwnd, msg, wParam, lParam);
}

TEST(UserWindow, SubclassSeesMessagesFirstAndPassesThemOn)
{
    HWND w = MakeTop("sub", WS_POPUP);
    // This handler runs inside RecorderProc, the original procedure, so its log entry proves that
    // the message got past the subclass.
    g_handlers[w] = [](HWND, UINT m, WPARAM, LPARAM, bool *handled) -> LRESULT {
        if (m == WM_USER + 1) {
            g_subclassLog.push_back("original");
            *handled = true;
            return 7;
        }
        // With handled left false, this 0 is thrown away and DefWindowProc gives the answer.
        return 0;
    };
    g_oldProc = (WNDPROC)SetWindowLongPtr(w, GWL_WNDPROC, (LONG_PTR)SubclassProc);
    EXPECT_EQ((WNDPROC)GetWindowLongPtr(w, GWL_WNDPROC), SubclassProc);
    // With wParam 0 both procedures log in turn, and the handler's 7 comes back through
    // CallWindowProc unchanged.
    EXPECT_EQ(SendMessage(w, WM_USER + 1, 0, 0), 7);
    EXPECT_EQ(g_subclassLog, (std::vector<std::string>{"subclass", "original"}));
    g_subclassLog.clear();
    EXPECT_EQ(SendMessage(w, WM_USER + 1, 1, 0), 99);
    EXPECT_EQ(g_subclassLog, (std::vector<std::string>{"subclass"}));
    DestroyWindow(w);
}

TEST(UserWindow, TextThroughMessages)
{
    HWND w = MakeTop("first title", WS_OVERLAPPEDWINDOW);
    char buf[64];
    EXPECT_EQ(GetWindowText(w, buf, sizeof buf), 11);
    EXPECT_STREQ(buf, "first title");
    SetWindowText(w, "second");
    EXPECT_EQ(GetWindowTextLength(w), 6);
    // A buffer of 4 holds 3 letters and the null, so "second" is cut to "sec".
    EXPECT_EQ(GetWindowText(w, buf, 4), 3);
    EXPECT_STREQ(buf, "sec");
    DestroyWindow(w);
}

TEST(UserWindow, GeometryWithFramesAndMapping)
{
    HWND top = MakeTop("geo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 300, 200);
    RECT wr, cr;
    GetWindowRect(top, &wr);
    GetClientRect(top, &cr);
    EXPECT_EQ(wr.left, 100);
    EXPECT_EQ(wr.right - wr.left, 300);
    // A client rectangle starts at 0, 0, so growing it by the frame gives a negative left and top;
    // only the differences can be compared with the window's size.
    RECT adj = cr;
    AdjustWindowRect(&adj, WS_OVERLAPPEDWINDOW, FALSE);
    EXPECT_EQ(adj.right - adj.left, 300) << "AdjustWindowRect inverts the client computation";
    EXPECT_EQ(adj.bottom - adj.top, 200);
    int frame = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
    // The frame is taken off both sides; the height also loses the caption, once.
    EXPECT_EQ(cr.right, 300 - 2 * frame);
    EXPECT_EQ(cr.bottom, 200 - 2 * frame - caption);

    HWND child = MakeChild(top, 1, 10, 20, 50, 40, WS_CHILD | WS_VISIBLE | WS_BORDER);
    POINT p = {0, 0};
    ClientToScreen(child, &p);
    // The child's client origin is the sum of top's position, its frame, the child's offset and
    // the child's 1-pixel border. With a frame of 4, x would be 100 + 4 + 10 + 1 = 115.
    EXPECT_EQ(p.x, 100 + frame + 10 + 1);
    EXPECT_EQ(p.y, 50 + frame + caption + 20 + 1);
    ScreenToClient(child, &p);
    EXPECT_EQ(p.x, 0);
    POINT q[1] = {{5, 5}};
    MapWindowPoints(child, top, q, 1);
    // Mapping to the parent's client area adds only the child's offset and border: 5 + 10 + 1 =
    // 16.
    EXPECT_EQ(q[0].x, 5 + 10 + 1);
    // This is point 15, 25 of top's client area; the child covers 10 to 60 across and 20 to 60
    // down, so it is hit.
    EXPECT_EQ(WindowFromPoint({100 + frame + 15, 50 + frame + caption + 25}), child);
    EXPECT_EQ(ChildWindowFromPoint(top, {15, 25}), child);
    // A point in the client area that no child covers answers the parent itself.
    EXPECT_EQ(ChildWindowFromPoint(top, {200, 150}), top);

    g_seen.clear();
    MoveWindow(top, 120, 60, 400, 300, TRUE);
    // Without this flag the checks in the loop would pass unnoticed if no WM_SIZE came at all.
    bool sawSize = false;
    for (auto &s : g_seen)
        if (s.hwnd == top && s.msg == WM_SIZE) {
            sawSize = true;
            EXPECT_EQ(s.wParam, (WPARAM)SIZE_RESTORED);
            // WM_SIZE carries the client size, not the window size given to MoveWindow: width in
            // the low word, height in the high word.
            EXPECT_EQ(LOWORD(s.lParam), 400 - 2 * frame);
            EXPECT_EQ(HIWORD(s.lParam), 300 - 2 * frame - caption);
        }
    EXPECT_TRUE(sawSize);
    DestroyWindow(top);
}

TEST(UserWindow, MinMaxInfoLimitsSizing)
{
    HWND w = MakeTop("minmax", WS_OVERLAPPEDWINDOW);
    // Installed after creation, so the limits first apply to the MoveWindow calls below, which ask
    // for them through WM_GETMINMAXINFO.
    g_handlers[w] = [](HWND, UINT m, WPARAM, LPARAM l, bool *handled) -> LRESULT {
        if (m == WM_GETMINMAXINFO) {
            MINMAXINFO *mmi = (MINMAXINFO *)l;
            mmi->ptMinTrackSize = {200, 150};
            mmi->ptMaxTrackSize = {500, 400};
            *handled = true;
        }
        return 0;
    };
    // 50 by 50 is below the minimum and grows to 200 by 150; the later 900 is cut to the maximum
    // width of 500.
    MoveWindow(w, 0, 0, 50, 50, TRUE);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 150);
    MoveWindow(w, 0, 0, 900, 900, TRUE);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 500);
    DestroyWindow(w);
}

TEST(UserWindow, ShowStatesAndSizeCodes)
{
    // The style lacks WS_VISIBLE, so the window starts hidden and the first ShowWindow answers
    // FALSE.
    HWND w = MakeTop("states", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_FALSE(ShowWindow(w, SW_SHOW)) << "answers the previous visibility";
    EXPECT_TRUE(IsWindowVisible(w));
    // One step: the command, the state expected after it and the wParam of the last WM_SIZE it
    // causes. The order matters, since each step starts from the state the one before left.
    struct Case {
        int cmd;
        bool zoomed, iconic;
        WPARAM sizeCode;
    } cases[] = {
        {SW_SHOWMAXIMIZED, true, false, SIZE_MAXIMIZED},
        {SW_RESTORE, false, false, SIZE_RESTORED},
        {SW_MINIMIZE, false, true, SIZE_MINIMIZED},
        {SW_SHOWNORMAL, false, false, SIZE_RESTORED},
    };
    for (const Case &c : cases) {
        g_seen.clear();
        ShowWindow(w, c.cmd);
        // IsZoomed and IsIconic may answer any nonzero value for yes, so they are reduced to a
        // bool before comparing.
        EXPECT_EQ(IsZoomed(w) != 0, c.zoomed) << c.cmd;
        EXPECT_EQ(IsIconic(w) != 0, c.iconic) << c.cmd;
        // 99 is no SIZE_ code, so a step that sends no WM_SIZE fails.
        WPARAM last = 99;
        for (auto &s : g_seen)
            if (s.hwnd == w && s.msg == WM_SIZE)
                last = s.wParam;
        EXPECT_EQ(last, c.sizeCode) << c.cmd;
    }
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 10) << "restored to where it was";
    EXPECT_EQ(r.right - r.left, 300);
    ShowWindow(w, SW_SHOWMAXIMIZED);
    GetWindowRect(w, &r);
    int frame = GetSystemMetrics(SM_CXFRAME);
    // A maximized window pushes its frame off the screen on both sides: it starts at -frame and is
    // two frames wider than the screen.
    EXPECT_EQ(r.left, -frame);
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN) + 2 * frame);
    ShowWindow(w, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(w));
    DestroyWindow(w);
}

TEST(UserWindow, EnableWindowAnswersThePreviousState)
{
    HWND w = MakeTop("enable", WS_POPUP);
    g_seen.clear();
    // EnableWindow answers whether the window was disabled before the call, so the first call
    // gives FALSE and the second TRUE.
    EXPECT_FALSE(EnableWindow(w, FALSE));
    EXPECT_TRUE(EnableWindow(w, FALSE)) << "already disabled";
    // Only a real change sends WM_ENABLE, so two calls to disable leave one message; the count is
    // taken before enabling adds another.
    EXPECT_EQ(Count(w, WM_ENABLE), 1);
    EXPECT_TRUE(EnableWindow(w, TRUE));
    EXPECT_TRUE(IsWindowEnabled(w));
    DestroyWindow(w);
}
