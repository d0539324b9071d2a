// Modal dialogs from templates driven by keys as a user types them: tab
// order, radio groups on the arrows, Enter and Esc; the owner disabled
// while the dialog runs; the dialog item calls; every control drawn.
#include "platform/ui/ui_test_ids.h"
#include "uitest.h"
#include "driver/driver.h"
#include "user/dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// The tests run dialog templates both modally and modeless, mostly IDD_ALL, and compare what the
// controls did with what AllProc wrote into a Record. Each Record lives on the stack of its test,
// and g_run must point at it before a dialog is created, since WM_INITDIALOG already writes
// through the pointer. For a modal run, WithScript takes the user's steps and a second function
// that sits in DialogBoxParam until those steps end the dialog. Results are read back only after
// that, when AllProc has copied them on OK or Cancel.
const UINT WM_FOCUSID = WM_APP + 1;

struct Record {
    std::vector<int> focus;   // focused control after each step
    int initCalls = 0;
    // Starts as true, the wrong answer, so the owner check fails if the script never gets to set
    // it.
    bool ownerEnabledInside = true;
    std::string name;
    int number = 0;
    BOOL numberOk = FALSE;
    UINT checked = 0, radio2 = 0;
    // -2 can be neither an index nor the -1 that LB_ERR and CB_ERR give for no selection, so it
    // shows that the dialog never reached OK or Cancel.
    int listSel = -2, comboSel = -2;
    int numberChanges = 0;
    std::vector<int> comboCodes;
    std::vector<int> scrollCodes;
};
Record *g_run;

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    // Asks for characters only, not for Tab or the arrows, so the dialog manager keeps those keys
    // and Tab can leave a control of this class.
    if (m == WM_GETDLGCODE)
        return DLGC_WANTCHARS;
    return DefWindowProc(h, m, w, l);
}

HWND Owner()
{
    // The initialiser runs on the first call only, so every test shares one owner and the two
    // classes are registered once. Both must exist before a dialog template that names them is
    // loaded.
    static HWND owner = [] {
        WNDCLASS wc = {};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "UiTestOwner";
        // A class background may be a system colour index plus one in place of a brush; the one is
        // added because index 0 is a real colour while a null brush means no background.
        wc.hbrBackground = (HBRUSH)(COLOR_APPWORKSPACE + 1);
        RegisterClass(&wc);
        wc.lpszClassName = "UiTestCustom";
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        RegisterClass(&wc);
        return CreateWindow("UiTestOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 600, 500, NULL, NULL, NULL, NULL);
    }();
    return owner;
}

// Returning TRUE marks a message as handled and FALSE leaves it to the dialog manager. TRUE from
// WM_INITDIALOG also lets the manager put the focus on the first tab stop, where the tab walk
// begins.
INT_PTR CALLBACK AllProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_INITDIALOG:
        g_run->initCalls++;
        SetDlgItemText(h, IDC_NAME, "Initial");
        SetDlgItemInt(h, IDC_NUMBER, (UINT)-42, TRUE);
        CheckDlgButton(h, IDC_AUTOCHECK, BST_CHECKED);
        CheckRadioButton(h, IDC_RADIO1, IDC_RADIO3, IDC_RADIO1);
        for (const char *s : {"Cherry", "apple", "Banana"})
            SendDlgItemMessage(h, IDC_LIST, LB_ADDSTRING, 0, (LPARAM)s);
        // Selected after all three adds, because the list sorts as it fills and an index chosen
        // earlier could end up on another string.
        SendDlgItemMessage(h, IDC_LIST, LB_SETCURSEL, 1, 0);
        for (const char *s : {"Red", "Green", "Blue"})
            SendDlgItemMessage(h, IDC_COMBO, CB_ADDSTRING, 0, (LPARAM)s);
        // The combo keeps the order of the adds, Red 0, Green 1, Blue 2, so this selects "Blue";
        // the mouse test later moves it to 0.
        SendDlgItemMessage(h, IDC_COMBO, CB_SETCURSEL, 2, 0);
        SendDlgItemMessage(h, IDC_SCROLL, SBM_SETRANGE, 0, 10);
        SendDlgItemMessage(h, IDC_SCROLL, SBM_SETPOS, 4, TRUE);
        return TRUE;
    case WM_FOCUSID:
        // A dialog procedure's return value only says handled or not, so the id travels in
        // DWLP_MSGRESULT and TRUE must follow for it to be used. GetFocus answers for the calling
        // thread, which is why the question is sent to the dialog and not asked by the script.
        SetWindowLongPtr(h, DWLP_MSGRESULT, GetDlgCtrlID(GetFocus()));
        return TRUE;
    case WM_HSCROLL:
        // For a scroll bar control lParam holds its handle. The code is only recorded and the
        // thumb is not moved.
        if ((HWND)l == GetDlgItem(h, IDC_SCROLL))
            g_run->scrollCodes.push_back(LOWORD(w));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(w) == IDC_COMBO)
            g_run->comboCodes.push_back(HIWORD(w));
        if (LOWORD(w) == IDC_NUMBER && HIWORD(w) == EN_CHANGE)
            g_run->numberChanges++;
        // Enter, Esc and the two buttons all end here. The controls must be read now, since they
        // no longer exist once DialogBoxParam has returned.
        if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
            char buf[64];
            GetDlgItemText(h, IDC_NAME, buf, sizeof buf);
            g_run->name = buf;
            // The last argument accepts a minus sign; the value comes back as UINT, and the cast
            // turns it into -42 again.
            g_run->number = (int)GetDlgItemInt(h, IDC_NUMBER, &g_run->numberOk, TRUE);
            g_run->checked = IsDlgButtonChecked(h, IDC_AUTOCHECK);
            g_run->radio2 = IsDlgButtonChecked(h, IDC_RADIO2);
            g_run->listSel = (int)SendDlgItemMessage(h, IDC_LIST, LB_GETCURSEL, 0, 0);
            g_run->comboSel = (int)SendDlgItemMessage(h, IDC_COMBO, CB_GETCURSEL, 0, 0);
            EndDialog(h, LOWORD(w));
        }
        return TRUE;
    }
    return FALSE;
}

int FocusId()
{
    // Lets the keys already sent take effect first, or the answer could be the control focused
    // before them. With no active dialog the result is -1, which is no control's id.
    Idle();
    HWND d = dlg::ActiveDialog();
    return d ? (int)SendMessage(d, WM_FOCUSID, 0, 0) : -1;
}

TEST(Dialog, TabOrderRadioArrowsAndEnter)
{
    Record run;
    g_run = &run;
    HWND owner = Owner();
    INT_PTR result = 0;
    WithScript(
        [&] {
            run.ownerEnabledInside = IsWindowEnabled(owner);
            run.focus.push_back(FocusId());
            // There are ten other stops after the name, counting the radio group as one, so the
            // eleventh Tab wraps round to the name again.
            for (int i = 0; i < 11; i++) {
                Key(VK_TAB);
                run.focus.push_back(FocusId());
            }
            Key(VK_TAB, VK_SHIFT);
            run.focus.push_back(FocusId());
            Key(VK_TAB);
            Key(VK_TAB);  // on to the first radio button
            Key(VK_DOWN); // the next automatic radio button is focused and checked
            run.focus.push_back(FocusId());
            Key(VK_DOWN);
            run.focus.push_back(FocusId());
            Key(VK_DOWN); // the group wraps
            run.focus.push_back(FocusId());
            // Moves from the first radio button to the second, so IDC_RADIO2 is the checked one
            // when Enter ends the dialog.
            Key(VK_DOWN);
            Key(VK_RETURN);
        },
        [&] { result = DialogBoxParam(NULL, MAKEINTRESOURCE(IDD_ALL), owner, AllProc, 0); });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(run.initCalls, 1);
    EXPECT_FALSE(run.ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // Twelve entries come from the start and the eleven Tabs, one from Shift+Tab back to Cancel,
    // and three from the arrows. Tab enters the radio group at its checked button and skips the
    // others; only the arrows reach them.
    const std::vector<int> expect = {IDC_NAME, IDC_RADIO1, IDC_CHECK, IDC_AUTOCHECK, IDC_NUMBER, IDC_LIST, IDC_COMBO,
                                     IDC_CUSTOM, IDC_OWNER, IDOK, IDCANCEL, IDC_NAME, IDCANCEL,
                                     IDC_RADIO2, IDC_RADIO3, IDC_RADIO1};
    EXPECT_EQ(run.focus, expect);
    EXPECT_EQ(run.radio2, (UINT)BST_CHECKED);
    EXPECT_EQ(run.name, "Initial");
    EXPECT_TRUE(run.numberOk);
    EXPECT_EQ(run.number, -42);
    EXPECT_EQ(run.checked, (UINT)BST_CHECKED);
    EXPECT_EQ(run.listSel, 1);   // "Banana", sorted between "apple" and "Cherry"
    EXPECT_EQ(run.comboSel, 2);
}

TEST(Dialog, EscapeCancelsAndScriptLinesAct)
{
    Record run;
    g_run = &run;
    HWND owner = Owner();
    INT_PTR result = 0;
    std::string err;
    // Each flag starts at the value the test rejects, so a script that never ran cannot pass.
    bool ok1 = false, ok2 = false, ok3 = false, bad = true;
    WithScript(
        [&] {
            // The script lines name controls by number. The checks below rely on 1001 being
            // IDC_NAME, 1009 IDC_LIST and 1008 IDC_AUTOCHECK, so renumbering those ids breaks
            // these lines.
            ok1 = DialogLine("1001 text \"Typed name\"");
            ok2 = DialogLine("1009 select 2");
            ok3 = DialogLine("1008 click");
            bad = DialogLine("4242 click", &err);
            Key(VK_ESCAPE);
        },
        [&] { result = DialogBoxParam(NULL, MAKEINTRESOURCE(IDD_ALL), owner, AllProc, 0); });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(ok1 && ok2 && ok3);
    EXPECT_FALSE(bad);
    EXPECT_EQ(err, "the dialog has no control 4242");
    EXPECT_EQ(run.name, "Typed name");
    EXPECT_EQ(run.listSel, 2);
    // WM_INITDIALOG checked the box, so the single click cleared it.
    EXPECT_EQ(run.checked, (UINT)BST_UNCHECKED);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST(Dialog, MissingTemplateAnswersMinusOne)
{
    // -1 tells a failed start from any result given to EndDialog here. Both ways of naming a
    // template are tried, by number and by string, and the owner must not be left disabled
    // afterwards.
    EXPECT_EQ(DialogBoxParam(NULL, MAKEINTRESOURCE(2600), Owner(), AllProc, 0), -1);
    EXPECT_EQ(DialogBoxParam(NULL, "NoSuchDialog", Owner(), AllProc, 0), -1);
    EXPECT_EQ(CreateDialogParam(NULL, MAKEINTRESOURCE(2600), Owner(), AllProc, 0), nullptr);
    EXPECT_TRUE(IsWindowEnabled(Owner()));
}

TEST(Dialog, ItemIntegersParseAsWin32Does)
{
    Record run;
    g_run = &run;
    HWND d = CreateDialogParam(NULL, MAKEINTRESOURCE(IDD_ALL), Owner(), AllProc, 0);
    ASSERT_NE(d, nullptr);
    // The limits are the edges of 32 bits: 4294967295 is the largest UINT and one more fails,
    // while 2147483648 is one above the largest int and fails only because it is read as signed.
    // Blanks around the number are accepted, letters after it are not, and each failure gives 0.
    struct { const char *text; BOOL sign; BOOL ok; UINT value; } cases[] = {
        {"12", FALSE, TRUE, 12}, {" 7 ", TRUE, TRUE, 7}, {"-5", TRUE, TRUE, (UINT)-5}, {"-5", FALSE, FALSE, 0},
        {"4294967295", FALSE, TRUE, 4294967295u}, {"4294967296", FALSE, FALSE, 0}, {"2147483648", TRUE, FALSE, 0},
        {"12a", TRUE, FALSE, 0}, {"", TRUE, FALSE, 0},
    };
    for (const auto &c : cases) {
        SetDlgItemText(d, IDC_NAME, c.text);
        // 2 is neither TRUE nor FALSE, so a call that leaves the flag untouched is noticed.
        BOOL ok = 2;
        UINT v = GetDlgItemInt(d, IDC_NAME, &ok, c.sign);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // Dialog units follow the dialog font.
    RECT r = {0, 0, 4, 8};
    // Widths scale by the horizontal base unit over 4 and heights by the vertical one over 8. A
    // rectangle of 4 by 8 therefore returns the base units themselves: with units of 6 and 13 it
    // becomes 6 by 13.
    EXPECT_TRUE(MapDialogRect(d, &r));
    EXPECT_GT(r.right, 3);
    EXPECT_GT(r.bottom, 9);
    EXPECT_EQ(SendMessage(d, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
    // A modeless dialog is ended by DestroyWindow, and it must go before the Record that g_run
    // points at leaves scope.
    DestroyWindow(d);
}

} // namespace

namespace {

// Pixels of the text colour (or any but the face colour) inside a
// control's rectangle, on the screen.
int InkIn(HWND ctl, bool anyColour = false)
{
    RECT r;
    // The rectangle is in screen coordinates and the pixels come from the screen, so the control
    // must already be shown, painted and uncovered.
    GetWindowRect(ctl, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(NULL);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bm = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    int ink = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            COLORREF c = GetPixel(mem, x, y);
            // All three channels must be below 80, which counts black and its darker smoothed
            // edges but not a mid grey such as 128, 128, 128.
            bool dark = GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80;
            if (dark || (anyColour && c != GetSysColor(COLOR_BTNFACE)))
                ink++;
        }
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
    ReleaseDC(NULL, screen);
    return ink;
}

TEST(Dialog, SnapshotShowsEveryControl)
{
    Record run;
    g_run = &run;
    HWND d = CreateDialogParam(NULL, MAKEINTRESOURCE(IDD_ALL), Owner(), AllProc, 0);
    ASSERT_NE(d, nullptr);
    ShowWindow(d, SW_SHOW);
    UpdateWindow(d);
    MSG m;
    // Paints still waiting in the queue have to be dispatched before the screen is read.
    while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE))
        DispatchMessage(&m);
    std::string err;
    std::string path = std::string(PELLORA_BINARY_DIR) + "/ui_dialog_all.png";
    EXPECT_TRUE(WriteScreenPng(path.c_str(), &err)) << err;
    // Text, frames, marks and arrows all leave dark pixels in their control.
    for (int id : {IDC_NAME, IDC_RIGHT, IDC_CENTRE, IDC_GROUP, IDC_RADIO1, IDC_RADIO2, IDC_RADIO3, IDC_CHECK, IDC_AUTOCHECK,
                   IDC_NUMBER, IDC_LIST, IDC_COMBO, IDC_SCROLL, IDOK, IDCANCEL})
        EXPECT_GT(InkIn(GetDlgItem(d, id)), 4) << id;
    // An icon need not hold dark pixels, so here any colour other than the dialog face counts.
    EXPECT_GT(InkIn(GetDlgItem(d, IDC_ICONCTL), true), 100);
    DestroyWindow(d);
}

} // namespace

namespace {

TEST(Dialog, NumberOnlyEditTakesDigitsAndNotifies)
{
    Record run;
    g_run = &run;
    HWND d = CreateDialogParam(NULL, MAKEINTRESOURCE(IDD_ALL), Owner(), AllProc, 0);
    ASSERT_NE(d, nullptr);
    ShowWindow(d, SW_SHOW);
    HWND edit = GetDlgItem(d, IDC_NUMBER);
    SetFocus(edit);
    // Selects the whole "-42", so the first digit typed replaces it.
    SendMessage(edit, EM_SETSEL, 0, -1);
    // Filling the field in WM_INITDIALOG can itself send EN_CHANGE, so counting restarts here.
    run.numberChanges = 0;
    WithScript(
        [&] {
            Key('4');
            Key('A');  // not a digit: refused
            Key('2');
            Key(VK_LEFT, VK_SHIFT);
            Key(VK_BACK);
        },
        [] {});
    char buf[16];
    GetDlgItemText(d, IDC_NUMBER, buf, sizeof buf);
    EXPECT_STREQ(buf, "4");
    // The text goes "4", "42", then "4" after Shift+Left selects the 2 and Backspace removes it:
    // three changes. The refused letter sends none.
    EXPECT_EQ(run.numberChanges, 3);
    DWORD a = 0, b = 0;
    SendMessage(edit, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 1u);
    DestroyWindow(d);
}

TEST(Dialog, TemplateClassMenuAndExtendedItems)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefDlgProc;
    // DefDlgProc keeps its own data in the window's extra bytes, so a dialog class has to reserve
    // at least DLGWINDOWEXTRA.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = "UiTestDialogClass";
    RegisterClass(&wc);
    HWND d = CreateDialogParam(NULL, "ExDialog", Owner(), NULL, 0);
    ASSERT_NE(d, nullptr);
    char cls[64];
    GetClassName(d, cls, sizeof cls);
    EXPECT_STREQ(cls, "UiTestDialogClass");
    EXPECT_NE(GetMenu(d), nullptr);
    EXPECT_EQ(GetMenuItemCount(GetMenu(d)), 4);
    // Control ids are looked up by their low 16 bits here: 70000 - 65536 = 4464.
    HWND go = GetDlgItem(d, 70000 & 0xFFFF);
    ASSERT_NE(go, nullptr);
    EXPECT_FALSE(IsWindowEnabled(go));
    EXPECT_TRUE(GetWindowLong(go, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    DestroyWindow(d);
}

} // namespace

namespace {

TEST(Dialog, ComboDropsByMouseAndScrollBarArrowsScroll)
{
    Record run;
    g_run = &run;
    INT_PTR result = 0;
    bool dropped = false;
    WithScript(
        [&] {
            HWND d = dlg::ActiveDialog();
            HWND combo = GetDlgItem(d, IDC_COMBO), bar = GetDlgItem(d, IDC_SCROLL);
            RECT wr, br;
            GetWindowRect(combo, &wr);
            GetWindowRect(bar, &br);
            int ih = (int)SendMessage(combo, CB_GETITEMHEIGHT, 0, 0);
            Click((wr.left + wr.right) / 2, (wr.top + wr.bottom) / 2);
            dropped = SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
            // The list opens right below the closed combo, so one pixel of border and half an item
            // reach the middle of the first row. With a bottom of 100 and items 16 high, that is y
            // = 109.
            Click((wr.left + wr.right) / 2, wr.bottom + 1 + ih / 2); // the first item, "Red"
            Click(br.right - 3, (br.top + br.bottom) / 2);           // the right arrow
            Click(br.left + 3, (br.top + br.bottom) / 2);            // the left arrow
            Key(VK_RETURN);
        },
        [&] { result = DialogBoxParam(NULL, MAKEINTRESOURCE(IDD_ALL), Owner(), AllProc, 0); });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(run.comboSel, 0);
    const std::vector<int> codes = {CBN_SETFOCUS, CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELCHANGE, CBN_SELENDOK};
    // Only the first five codes are compared, since more may follow as the dialog closes. This
    // check must stop the test first, or the range below would run past the end.
    ASSERT_GE(run.comboCodes.size(), codes.size());
    EXPECT_EQ(std::vector<int>(run.comboCodes.begin(), run.comboCodes.begin() + codes.size()), codes);
    // Each click sends its line code and then SB_ENDSCROLL when the button is released.
    EXPECT_EQ(run.scrollCodes, (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL, SB_LINEUP, SB_ENDSCROLL}));
}

} // namespace
