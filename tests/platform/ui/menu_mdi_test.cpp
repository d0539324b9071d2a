// A frame with a menu bar and an MDI client, driven by the mouse and the
// keyboard: menu choices, WM_INITMENUPOPUP before the pop-up shows,
// disabled items and their accelerators, MDI children in the window menu,
// a maximised child's buttons in the bar, WM_MDINEXT, the client's scroll
// bars over its children.
#include "platform/ui/ui_test_ids.h"
#include "uitest.h"
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A test thread owns the frame and runs its message loop while a second thread plays the user.
// MakeFrame clears the log and creates the frame, whose WM_CREATE makes the MDI client; FrameProc
// then notes menu messages in g_log before passing them on. Script runs the steps, sets a flag and
// wakes Loop, and the test reads the log only after Loop has returned. The client handle is global
// because both the frame procedure and the loop need it, so one frame at a time can be in use.
struct FrameLog {
    std::vector<WPARAM> commands;
    std::vector<LPARAM> initPopups;
    bool popupShownAtInit = false;
    int initMenus = 0;
};
FrameLog g_log;
// Set while the frame handles WM_CREATE and replaced by the next MakeFrame. Messages that arrive
// earlier in the creation still see the previous value.
HWND g_client;
DWORD g_clientBars; // the scroll bar styles the next frame's client is given

bool AnyPopupVisible()
{
    // Pop-up menus are top-level windows of the system class "#32768", so walking the top-level
    // windows in z-order finds an open one whichever window it serves.
    for (HWND w = GetTopWindow(NULL); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char cls[32];
        if (GetClassName(w, cls, sizeof cls) > 0 && strcmp(cls, "#32768") == 0 && IsWindowVisible(w))
            return true;
    }
    return false;
}

LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_CREATE: {
        // Pop-up 2 is the one that lists the children, and their items are numbered upwards from
        // IDM_WINDOW_FIRST. The frame already has its menu here because it was passed to
        // CreateWindow.
        CLIENTCREATESTRUCT ccs = {GetSubMenu(GetMenu(h), 2), IDM_WINDOW_FIRST};
        // The size can be zero because DefFrameProc fits the client to the frame on WM_SIZE.
        g_client = CreateWindow("MDICLIENT", NULL, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE | g_clientBars, 0, 0, 0, 0, h,
                                NULL, NULL, &ccs);
        return 0;
    }
    case WM_COMMAND:
        // The whole wParam is kept, since its high word tells a menu choice, 0, from an
        // accelerator, 1.
        g_log.commands.push_back(w);
        break;
    case WM_INITMENU:
        g_log.initMenus++;
        break;
    case WM_INITMENUPOPUP:
        g_log.initPopups.push_back(l);
        // Has to be tested inside this message: the pop-up may only appear after the program has
        // had its chance to change the items.
        if (AnyPopupVisible())
            g_log.popupShownAtInit = true;
        break;
    }
    // Logged messages go on to DefFrameProc as well. It handles the commands that pick a child
    // from the window menu and the buttons of a maximised child.
    return DefFrameProc(h, g_client, m, w, l);
}

LRESULT CALLBACK ChildProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    return DefMDIChildProc(h, m, w, l);
}

HWND MakeFrame()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc = {};
        wc.lpfnWndProc = FrameProc;
        wc.lpszClassName = "UiTestFrame";
        wc.hCursor = LoadCursor(NULL, IDC_ARROW);
        RegisterClass(&wc);
        wc.lpfnWndProc = ChildProc;
        wc.lpszClassName = "UiTestChild";
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        RegisterClass(&wc);
        registered = true;
    }
    // Cleared before the frame exists, so nothing logged during its creation is lost and nothing
    // from an earlier test remains.
    g_log = FrameLog();
    HWND f = CreateWindow("UiTestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 640, 480, NULL,
                          LoadMenu(NULL, "TestMenu"), NULL, NULL);
    UpdateWindow(f);
    return f;
}

POINT Centre(HWND frame, HMENU menu, UINT item)
{
    RECT r = {0, 0, 0, 0};
    // The rectangle is in screen coordinates, as Click needs. An item of a pop-up can be placed
    // only while that pop-up is open, so the call must come after the click that opens it.
    EXPECT_TRUE(GetMenuItemRect(frame, menu, item, &r)) << item;
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The program's loop: MDI keys, accelerators, then the window.
void Loop(HWND frame, HACCEL accel, const std::atomic<bool> &done)
{
    while (!done) {
        MSG m;
        if (!PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) {
            // Sleeps until a message arrives. Setting done does not end this wait by itself, which
            // is why the setter also posts WM_NULL.
            WaitMessage();
            continue;
        }
        // A message that either call translates has been dealt with and must not be dispatched
        // too, or the key would act twice. A null accelerator table matches nothing.
        if (!TranslateMDISysAccel(g_client, &m) && !TranslateAccelerator(frame, accel, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
}

void Script(std::atomic<bool> &done, DWORD loopThread, std::function<void()> steps)
{
    // The steps are copied into the thread, but what they capture by reference belongs to the
    // test. That holds because Loop keeps the test from returning until done is set, after the
    // last step.
    std::thread t([&done, loopThread, steps] {
        Idle();
        steps();
        Idle();
        // The flag is set before the message is posted. The other way round, the loop could wake,
        // still see false and go back to sleep. After this line the thread uses only its own copy
        // of loopThread, as the test may already have returned.
        done = true;
        PostThreadMessage(loopThread, WM_NULL, 0, 0);
    });
    t.detach();
}

std::vector<WORD> Ids(const std::vector<WPARAM> &v)
{
    std::vector<WORD> ids;
    for (WPARAM w : v)
        ids.push_back(LOWORD(w));
    return ids;
}

TEST(MenuMdi, MouseAndMnemonicChooseItems)
{
    HWND frame = MakeFrame();
    HMENU bar = GetMenu(frame), file = GetSubMenu(bar, 0);
    HACCEL accel = LoadAccelerators(NULL, "TestAccel");
    std::atomic<bool> done{false};
    Script(done, GetCurrentThreadId(), [&] {
        POINT p = Centre(frame, bar, 0);
        Click(p.x, p.y);               // opens "&File"
        // Asked for only now, when the click has opened the pop-up.
        POINT n = Centre(frame, file, 0);
        Click(n.x, n.y);               // "&New"
        Key('F', VK_MENU);             // Alt+F, then the mnemonic of "E&xit"
        Key('X');
    });
    Loop(frame, accel, done);
    EXPECT_EQ(Ids(g_log.commands), (std::vector<WORD>{IDM_NEW, IDM_EXIT}));
    for (WPARAM w : g_log.commands)
        EXPECT_EQ(HIWORD(w), 0);
    // One pop-up opening for the mouse and one for Alt+F.
    ASSERT_EQ(g_log.initPopups.size(), 2u);
    EXPECT_EQ(g_log.initPopups[0], MAKELPARAM(0, 0)); // position 0, not the system menu
    EXPECT_FALSE(g_log.popupShownAtInit);
    // WM_INITMENU comes once each time the menu is entered, not once for each pop-up.
    EXPECT_EQ(g_log.initMenus, 2);
    EXPECT_FALSE(AnyPopupVisible());
    DestroyWindow(frame);
    DestroyAcceleratorTable(accel);
}

TEST(MenuMdi, DisabledItemsFireNeitherByMenuNorByAccelerator)
{
    HWND frame = MakeFrame();
    HACCEL accel = LoadAccelerators(NULL, "TestAccel");
    std::atomic<bool> done{false};
    Script(done, GetCurrentThreadId(), [&] {
        Key('E', VK_MENU);   // "&Edit": "&Undo" is grayed
        Key('U');
        // The first Esc closes the pop-up and the second leaves the bar, so the next key reaches
        // the accelerators and not the menu.
        Key(VK_ESCAPE);
        Key(VK_ESCAPE);
        Key(VK_F5);          // its accelerator
        EnableMenuItem(GetMenu(frame), IDM_UNDO, MF_BYCOMMAND | MF_ENABLED);
        Key(VK_F5);
        Key('N', VK_CONTROL); // "^N", an ASCII accelerator
    });
    Loop(frame, accel, done);
    ASSERT_EQ(g_log.commands.size(), 2u);
    // F5 was pressed twice but fired only after the item was enabled. The 1 in the high word marks
    // an accelerator.
    EXPECT_EQ(g_log.commands[0], MAKEWPARAM(IDM_UNDO, 1));
    EXPECT_EQ(g_log.commands[1], MAKEWPARAM(IDM_NEW, 1));
    DestroyWindow(frame);
    DestroyAcceleratorTable(accel);
}

int g_menuFilter = 0;

LRESULT CALLBACK FilterProc(int code, WPARAM w, LPARAM l)
{
    // The hook also sees messages from other modal loops, such as those of dialogs, so only the
    // menu's are counted.
    if (code == MSGF_MENU)
        g_menuFilter++;
    return CallNextHookEx(NULL, code, w, l);
}

TEST(MenuMdi, KeyboardWalksTheBarThroughTheFilterHook)
{
    HWND frame = MakeFrame();
    // The hook covers this thread alone, so it needs no module handle, and it must be set by the
    // thread that will run the menu.
    HHOOK hook = SetWindowsHookEx(WH_MSGFILTER, FilterProc, NULL, GetCurrentThreadId());
    g_menuFilter = 0;
    std::atomic<bool> done{false};
    Script(done, GetCurrentThreadId(), [&] {
        Key(VK_MENU);     // Alt alone selects "&File" in the bar
        Key(VK_RIGHT);    // "&Edit"
        Key(VK_DOWN);     // opens it on "&Undo"
        Key(VK_DOWN);     // "Cu&t"
        Key(VK_RETURN);
        Key(VK_F10);      // F10 enters the bar too; Esc leaves it
        Key(VK_ESCAPE);
    });
    Loop(frame, NULL, done);
    UnhookWindowsHookEx(hook);
    // Cut is the one command: the second visit to the bar ends with Esc and chooses nothing.
    EXPECT_EQ(Ids(g_log.commands), (std::vector<WORD>{IDM_CUT}));
    EXPECT_GT(g_menuFilter, 0);
    EXPECT_FALSE(AnyPopupVisible());
    DestroyWindow(frame);
}

std::vector<std::string> WindowList(HMENU win)
{
    std::vector<std::string> v;
    for (int i = 0; i < GetMenuItemCount(win); i++) {
        UINT id = GetMenuItemID(win, i);
        // The ten ids from IDM_WINDOW_FIRST are the children's. Separators, with id 0, and
        // pop-ups, with 0xFFFFFFFF, fall outside the range.
        if (id >= IDM_WINDOW_FIRST && id < IDM_WINDOW_FIRST + 10) {
            char buf[64];
            GetMenuString(win, i, buf, sizeof buf, MF_BYPOSITION);
            // A star marks the checked item, so the order and the active child can be compared in
            // one list.
            v.push_back(std::string(buf) + ((GetMenuState(win, i, MF_BYPOSITION) & MF_CHECKED) ? "*" : ""));
        }
    }
    return v;
}

TEST(MenuMdi, ChildrenListMaximiseAndNext)
{
    HWND frame = MakeFrame();
    HMENU bar = GetMenu(frame);
    MDICREATESTRUCT cs = {"UiTestChild", "Alpha", NULL, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0};
    HWND a = (HWND)SendMessage(g_client, WM_MDICREATE, 0, (LPARAM)&cs);
    ASSERT_NE(a, nullptr);
    HWND b = nullptr;
    std::atomic<bool> done{false};
    DWORD self = GetCurrentThreadId();
    // The second child comes from a worker thread, as the program's tasks
    // make theirs; the client's thread creates and owns it.
    std::thread worker([&] {
        Idle();
        MDICREATESTRUCT c2 = cs;
        c2.szTitle = "Beta";
        // The call blocks this worker until the client's thread handles the message. The test must
        // therefore be running Loop meanwhile; joining the worker first would leave both waiting
        // for ever.
        b = (HWND)SendMessage(g_client, WM_MDICREATE, 0, (LPARAM)&c2);
        done = true;
        PostThreadMessage(self, WM_NULL, 0, 0);
    });
    Loop(frame, NULL, done);
    worker.join();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetWindowThreadProcessId(b, NULL), GetCurrentThreadId());
    HWND c = CreateMDIWindow("UiTestChild", "Gamma", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 200, 150, g_client, NULL, 0);
    ASSERT_NE(c, nullptr);
    Pump();

    HMENU win = GetSubMenu(bar, 2);
    EXPECT_EQ(WindowList(win), (std::vector<std::string>{"&1 Alpha", "&2 Beta", "&3 Gamma*"}));
    EXPECT_EQ((HWND)SendMessage(g_client, WM_MDIGETACTIVE, 0, 0), c);

    // Maximised: the child's system menu first, its buttons last.
    int before = GetMenuItemCount(bar);
    SendMessage(g_client, WM_MDIMAXIMIZE, (WPARAM)b, 0);
    Pump();
    BOOL max = FALSE;
    EXPECT_EQ((HWND)SendMessage(g_client, WM_MDIGETACTIVE, 0, (LPARAM)&max), b);
    EXPECT_TRUE(max);
    EXPECT_TRUE(IsZoomed(b));
    // With four items before, the bar now has eight: the system menu at 0, the old items at 1 to
    // 4, and the minimise, restore and close buttons at 5, 6 and 7.
    ASSERT_EQ(GetMenuItemCount(bar), before + 4);
    EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(b, FALSE));
    EXPECT_EQ(GetMenuItemID(bar, before + 1), (UINT)SC_MINIMIZE);
    EXPECT_EQ(GetMenuItemID(bar, before + 2), (UINT)SC_RESTORE);
    EXPECT_EQ(GetMenuItemID(bar, before + 3), (UINT)SC_CLOSE);
    RECT cr, br;
    GetClientRect(g_client, &cr);
    GetClientRect(b, &br);
    // The maximised child's borders lie outside the client, so the two client areas are the same
    // size.
    EXPECT_EQ(br.right, cr.right);
    EXPECT_EQ(br.bottom, cr.bottom);
    std::string err;
    std::string path = std::string(PELLORA_BINARY_DIR) + "/ui_mdi_maximized.png";
    EXPECT_TRUE(WriteScreenPng(path.c_str(), &err)) << err;

    // WM_MDINEXT visits every child and comes back.
    std::vector<HWND> seen;
    // With three children, three steps must end on the child they began from, having passed the
    // other two.
    for (int i = 0; i < 3; i++) {
        SendMessage(g_client, WM_MDINEXT, 0, 0);
        seen.push_back((HWND)SendMessage(g_client, WM_MDIGETACTIVE, 0, 0));
    }
    EXPECT_EQ(seen.back(), b);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[0], b);
    EXPECT_NE(seen[1], b);
    EXPECT_TRUE(IsZoomed(seen.back()));  // the maximised state follows the active child

    // The restore button in the bar restores the child.
    std::atomic<bool> clicked{false};
    Script(clicked, GetCurrentThreadId(), [&] {
        // The restore button's place in the bar, 6 when there were four items before.
        POINT p = Centre(frame, bar, before + 2);
        Click(p.x, p.y);
    });
    Loop(frame, NULL, clicked);
    Pump();
    EXPECT_FALSE(IsZoomed(b));
    EXPECT_EQ(GetMenuItemCount(bar), before);
    // An iconic child has an icon title: a child of the client it owns.
    SendMessage(c, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(c));
    // Counts the windows directly inside the client that have the given owner, which is how an
    // icon title is told from an ordinary child.
    auto ownedBy = [&](HWND owner) {
        int n = 0;
        for (HWND k = GetWindow(g_client, GW_CHILD); k; k = GetWindow(k, GW_HWNDNEXT))
            if (GetWindow(k, GW_OWNER) == owner)
                n++;
        return n;
    };
    EXPECT_EQ(ownedBy(c), 1);
    SendMessage(g_client, WM_MDIRESTORE, (WPARAM)c, 0);
    EXPECT_FALSE(IsIconic(c));
    EXPECT_EQ(ownedBy(c), 0);
    // Sent to the client, not done with DestroyWindow, so that the client can drop the child from
    // the window menu and activate another.
    SendMessage(g_client, WM_MDIDESTROY, (WPARAM)a, 0);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_EQ(WindowList(win).size(), 2u);
    DestroyWindow(frame);
}

// The bars show only while a child reaches past the client area, and
// their ranges span the children and the area.
TEST(MenuMdi, ClientScrollBarsFollowTheChildren)
{
    // Read while MakeFrame creates the client, then set back to 0 so the frames of other tests get
    // no bars.
    g_clientBars = WS_HSCROLL | WS_VSCROLL;
    HWND frame = MakeFrame();
    g_clientBars = 0;
    RECT fr;
    GetClientRect(frame, &fr);
    // The client fills the frame, so these are its width and height with no bar shown.
    const int cw = fr.right, ch = fr.bottom;
    const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    // Showing or hiding a bar switches its style bit, so the style tells which bars are visible
    // now.
    auto bars = [] { return (DWORD)GetWindowLong(g_client, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL); };
    auto area = [] {
        RECT r;
        GetClientRect(g_client, &r);
        return std::make_pair((int)r.right, (int)r.bottom);
    };
    auto range = [](int bar) {
        SCROLLINFO si = {sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(g_client, bar, &si);
        return std::vector<int>{si.nMin, si.nMax, (int)si.nPage, si.nPos};
    };
    auto at = [](HWND k) {
        RECT r;
        GetWindowRect(k, &r);
        // Converts both corners from screen to client coordinates, which go below zero when the
        // child is scrolled off to the left or top.
        MapWindowPoints(NULL, g_client, (POINT *)&r, 2);
        return std::make_pair((int)r.left, (int)r.top);
    };
    HWND a = CreateMDIWindow("UiTestChild", "Alpha", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, g_client, NULL, 0);
    ASSERT_NE(a, nullptr);
    Pump();
    EXPECT_EQ(bars(), 0u);
    EXPECT_EQ(area(), std::make_pair(cw, ch));

    // A range runs from the smaller of 0 and the child's near edge to the last pixel of the child
    // or the area, whichever is farther. If cw is 600, a child 200 wide at 550 ends before 750, so
    // the maximum is 749, cw + 149, and the page is 600.
    struct Case {
        const char *what;
        RECT place; // left, top, width, height
        DWORD bars;
        std::vector<int> h, v; // min, max, page, pos of each bar shown
    } cases[] = {
        {"past the right edge", {cw - 50, 10, 200, 150}, WS_HSCROLL, {0, cw + 149, cw, 0}, {}},
        {"above the top", {10, -40, 200, 150}, WS_VSCROLL, {}, {-40, ch - 1, ch, 0}},
        {"past the left and the bottom", {-30, ch - 100, 200, 150}, WS_HSCROLL | WS_VSCROLL,
         {-30, cw - cx - 1, cw - cx, 0}, {0, ch + 49, ch - cy, 0}},
        // Only the vertical bar's width makes the horizontal one needed.
        {"just inside the width, past the bottom", {0, 0, cw - 5, ch + 50}, WS_HSCROLL | WS_VSCROLL,
         {0, cw - 6, cw - cx, 0}, {0, ch + 49, ch - cy, 0}},
        {"inside again", {10, 10, 200, 150}, 0, {}, {}},
    };
    // The same child moves through all the places, so each case also tests the change from the one
    // before, down to the last, where both bars must go.
    for (const Case &c : cases) {
        MoveWindow(a, c.place.left, c.place.top, c.place.right, c.place.bottom, TRUE);
        Pump();
        EXPECT_EQ(bars(), c.bars) << c.what;
        // Each bar takes room from the other direction: the vertical one narrows the area by cx
        // and the horizontal one lowers it by cy. The page in the ranges shrinks in the same way.
        EXPECT_EQ(area(), std::make_pair(cw - (c.bars & WS_VSCROLL ? cx : 0), ch - (c.bars & WS_HSCROLL ? cy : 0))) << c.what;
        if (c.bars & WS_HSCROLL) {
            EXPECT_EQ(range(SB_HORZ), c.h) << c.what;
        }
        if (c.bars & WS_VSCROLL) {
            EXPECT_EQ(range(SB_VERT), c.v) << c.what;
        }
    }

    // Scrolling moves the children; the range follows them.
    MoveWindow(a, cw - 50, 10, 200, 150, TRUE);
    Pump();
    SendMessage(g_client, WM_HSCROLL, SB_LINEDOWN, 0);
    Pump();
    // How far one line moved the child. With a step of 16 its left edge goes from cw - 50 to cw -
    // 66, and the range's maximum falls from cw + 149 to cw + 133.
    int line = cw - 50 - at(a).first;
    EXPECT_GT(line, 0);
    EXPECT_LT(line, 50);
    EXPECT_EQ(at(a).second, 10);
    // The position stays 0 because the children themselves have moved and the range is measured
    // afresh from the area's corner.
    EXPECT_EQ(range(SB_HORZ), (std::vector<int>{0, cw + 149 - line, cw, 0}));
    // Scrolled to either end the child is inside, and the bar goes.
    SendMessage(g_client, WM_HSCROLL, SB_BOTTOM, 0);
    Pump();
    // The child's right edge now meets the area's: cw - 200 plus its width of 200.
    EXPECT_EQ(at(a), std::make_pair(cw - 200, 10));
    EXPECT_EQ(bars(), 0u);
    MoveWindow(a, -30, 10, 200, 150, TRUE);
    Pump();
    EXPECT_EQ(range(SB_HORZ), (std::vector<int>{-30, cw - 1, cw, 0}));
    SendMessage(g_client, WM_HSCROLL, SB_TOP, 0);
    Pump();
    // Scrolling to the top end brings the left edge from -30 to 0 and leaves the height alone.
    EXPECT_EQ(at(a), std::make_pair(0, 10));
    EXPECT_EQ(bars(), 0u);

    // A maximised child takes the bars away; restored, they come back.
    MoveWindow(a, -30, ch - 100, 200, 150, TRUE);
    SendMessage(g_client, WM_MDIMAXIMIZE, (WPARAM)a, 0);
    Pump();
    EXPECT_EQ(bars(), 0u);
    SendMessage(g_client, WM_MDIRESTORE, (WPARAM)a, 0);
    Pump();
    EXPECT_EQ(bars(), (DWORD)(WS_HSCROLL | WS_VSCROLL));
    // The last child gone, no bars.
    SendMessage(g_client, WM_MDIDESTROY, (WPARAM)a, 0);
    Pump();
    EXPECT_EQ(bars(), 0u);
    DestroyWindow(frame);
}

} // namespace
