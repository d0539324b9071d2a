// Standard controls outside dialogs: owner-drawn list boxes and buttons,
// list and combo box messages, directory lists, pop-up menus.
#include "uitest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Creates controls as children of one shared parent window, drives them with messages, and checks
// the answers and the resulting text or items. The parent's window procedure answers the requests
// of owner-drawn controls and records them in a global, which the list test empties before it
// creates its control. The parent is made on first use and kept, so the tests destroy the children
// they put on it. The menu test instead feeds key presses to a menu while the call that shows it
// is running.
struct Drawn {
    std::vector<UINT> measured; // control ids asked for a height
    std::vector<DRAWITEMSTRUCT> items;
};
Drawn g_drawn;

// Owner-drawn controls send these two messages to their parent. The height given here, 21, is the
// one the list test expects back; everything else goes to the default procedure.
LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_MEASUREITEM) {
        MEASUREITEMSTRUCT *mis = (MEASUREITEMSTRUCT *)l;
        g_drawn.measured.push_back(mis->CtlID);
        mis->itemHeight = 21;
        return TRUE;
    }
    if (m == WM_DRAWITEM) {
        // Copied, because the structure belongs to the sender only for the length of the message.
        // The device context in the copy is not for use later.
        g_drawn.items.push_back(*(DRAWITEMSTRUCT *)l);
        return TRUE;
    }
    return DefWindowProc(h, m, w, l);
}

HWND Parent()
{
    // The initializer runs once, on the first call, so the class is registered and the window
    // created a single time.
    static HWND p = [] {
        WNDCLASS wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "UiTestParent";
        // Win32 takes a system colour in place of a brush as the colour number plus one.
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        RegisterClass(&wc);
        return CreateWindow("UiTestParent", "Controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 300, NULL, NULL, NULL, NULL);
    }();
    return p;
}

TEST(Controls, OwnerDrawnListMeasuresAndDrawsItsItems)
{
    // Must come before CreateWindow, since the height is asked for while the control is being
    // created.
    g_drawn = Drawn();
    HWND list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOTIFY, 10, 10, 150, 100, Parent(),
                             (HMENU)501, NULL, NULL);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(g_drawn.measured, std::vector<UINT>{501});
    EXPECT_EQ(SendMessage(list, LB_GETITEMHEIGHT, 0, 0), 21);
    // Without LBS_HASSTRINGS the item is its data.
    EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, (LPARAM)0x1234), 0);
    EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, (LPARAM)0x5678), 1);
    SendMessage(list, LB_SETCURSEL, 1, 0);
    // Forces the pending paint now, so that the draw requests have arrived before they are
    // counted.
    UpdateWindow(list);
    Pump();
    ASSERT_GE(g_drawn.items.size(), 2u);
    // Items are drawn from the top, so the second request is for item 1. At 21 pixels each, it
    // spans 21 to 42.
    const DRAWITEMSTRUCT &second = g_drawn.items[1];
    EXPECT_EQ(second.CtlType, (UINT)ODT_LISTBOX);
    EXPECT_EQ(second.itemID, 1u);
    EXPECT_EQ(second.itemData, (ULONG_PTR)0x5678);
    EXPECT_TRUE(second.itemState & ODS_SELECTED);
    EXPECT_EQ(second.rcItem.top, 21);
    RECT r;
    EXPECT_EQ(SendMessage(list, LB_GETITEMRECT, 1, (LPARAM)&r), 0);
    EXPECT_EQ(r.bottom, 42);
    DestroyWindow(list);
}

// Copy, cut and paste of an edit control go through CF_TEXT, by message
// and by key; a single-line edit pastes up to the first line break, a
// read-only one takes nothing.
TEST(Controls, EditCopyCutAndPasteThroughTheClipboard)
{
    HWND from = CreateWindow("EDIT", "hello world", WS_CHILD | WS_VISIBLE, 10, 150, 150, 20, Parent(), (HMENU)520, NULL,
                             NULL);
    HWND to = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE, 10, 180, 150, 20, Parent(), (HMENU)521, NULL, NULL);
    HWND locked = CreateWindow("EDIT", "fixed", WS_CHILD | WS_VISIBLE | ES_READONLY, 10, 210, 150, 20, Parent(),
                               (HMENU)522, NULL, NULL);
    char buf[64];
    // Selects characters 0 to 5, "hello", and copying leaves the source text as it was.
    SendMessage(from, EM_SETSEL, 0, 5);
    SendMessage(from, WM_COPY, 0, 0);
    ASSERT_TRUE(OpenClipboard(NULL));
    HGLOBAL mem = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(mem);
    EXPECT_STREQ((const char *)GlobalLock(mem), "hello");
    GlobalUnlock(mem);
    CloseClipboard();

    SendMessage(to, WM_PASTE, 0, 0);
    GetWindowText(to, buf, sizeof buf);
    EXPECT_STREQ(buf, "hello");

    // Selects " world", the six characters from 5 to 11; cutting it leaves "hello" behind.
    SendMessage(from, EM_SETSEL, 5, 11);
    SendMessage(from, WM_CHAR, 0x18, 0);  // Ctrl+X
    GetWindowText(from, buf, sizeof buf);
    EXPECT_STREQ(buf, "hello");
    // The first paste left the caret at the end of "hello", so the cut text is added there and the
    // control reads "hello world".
    SendMessage(to, WM_CHAR, 0x16, 0);  // Ctrl+V at the caret
    GetWindowText(to, buf, sizeof buf);
    EXPECT_STREQ(buf, "hello world");

    ASSERT_TRUE(OpenClipboard(NULL));
    // The old contents must be emptied before new data is set in their place.
    EmptyClipboard();
    HGLOBAL lines = GlobalAlloc(GMEM_MOVEABLE, 16);
    strcpy((char *)GlobalLock(lines), "one\r\ntwo");
    GlobalUnlock(lines);
    // The clipboard owns the memory from here on, so the test does not free it.
    SetClipboardData(CF_TEXT, lines);
    CloseClipboard();
    SetWindowText(to, "");
    SendMessage(to, WM_PASTE, 0, 0);
    GetWindowText(to, buf, sizeof buf);
    EXPECT_STREQ(buf, "one");
    SendMessage(locked, WM_PASTE, 0, 0);
    GetWindowText(locked, buf, sizeof buf);
    EXPECT_STREQ(buf, "fixed");
    DestroyWindow(from);
    DestroyWindow(to);
    DestroyWindow(locked);
}

TEST(Controls, ListAndComboMessages)
{
    HWND list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_SORT | LBS_HASSTRINGS, 10, 10, 150, 100, Parent(),
                             (HMENU)502, NULL, NULL);
    // Sorting ignores case, which puts the items in the order Apple, fig, pear; a comparison by
    // byte value would do so too, but "FI" below finds fig only without regard to case.
    for (const char *s : {"pear", "Apple", "fig"})
        SendMessage(list, LB_ADDSTRING, 0, (LPARAM)s);
    char buf[32];
    SendMessage(list, LB_GETTEXT, 0, (LPARAM)buf);
    EXPECT_STREQ(buf, "Apple");
    // The start index -1 searches from the top. This form matches a beginning, while the exact
    // form below needs the whole text and so does not find "fi".
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, (WPARAM)-1, (LPARAM)"FI"), 1);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)"fi"), LB_ERR);
    // Inserting at an index ignores LBS_SORT: the list is now Apple, kiwi, fig, pear.
    EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 1, (LPARAM)"kiwi"), 1);
    EXPECT_EQ(SendMessage(list, LB_SETITEMDATA, 1, 77), 0);
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 1, 0), 77);
    // Answers how many items are left, 3, not the index that was deleted.
    EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 0, 0), 3);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
    // An index past the end is an error and also leaves nothing selected, as the next line shows.
    EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 9, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 5, 0), LB_ERR);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
    DestroyWindow(list);

    HWND combo = CreateWindow("COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 150, 120, Parent(),
                              (HMENU)503, NULL, NULL);
    for (const char *s : {"One", "Two"})
        SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)s);
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(GetWindowTextLength(combo), 3);
    GetWindowText(combo, buf, sizeof buf);
    EXPECT_STREQ(buf, "Two");
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 0, 0), 3);
    // The combo box follows the same rule: the bad index also clears the earlier choice of "Two".
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 5, 0), CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    DestroyWindow(combo);
}

TEST(Controls, DirectoryListsAndSelection)
{
    std::string dir = std::string(PELLORA_BINARY_DIR) + "/ui_dirlist";
    // The results are ignored because the folder may be there from an earlier run.
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/sub").c_str(), 0700);
    for (const char *f : {"b.TGA", "a.tga", "c.txt"}) {
        FILE *fp = fopen((dir + "/" + f).c_str(), "w");
        if (fp)
            fclose(fp);
    }
    HWND dlgParent = Parent();
    HWND list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_SORT, 10, 10, 150, 100, dlgParent, (HMENU)504, NULL, NULL);
    std::string spec = dir + "/*.tga";
    // DlgDirList takes a buffer it may write to, hence the address of the string's own characters.
    // The 0 says that no static control shows the path.
    ASSERT_EQ(DlgDirList(dlgParent, &spec[0], 504, 0, DDL_DIRECTORY), 1);
    std::vector<std::string> names;
    for (int i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); i++) {
        char buf[64];
        SendMessage(list, LB_GETTEXT, i, (LPARAM)buf);
        names.push_back(buf);
    }
    // The pattern matches "b.TGA" without regard to case and leaves out "c.txt". Directories are
    // listed whatever the pattern, and their brackets sort ahead of the letters.
    EXPECT_EQ(names, (std::vector<std::string>{"[..]", "[sub]", "a.tga", "b.TGA"}));
    char sel[64];
    SendMessage(list, LB_SETCURSEL, 1, 0);
    // TRUE means a directory: the brackets are taken off and a separator is added, so a pattern
    // can be appended directly. A file answers FALSE and its plain name.
    EXPECT_TRUE(DlgDirSelectEx(dlgParent, sel, sizeof sel, 504));
    EXPECT_STREQ(sel, "sub/");
    SendMessage(list, LB_SETCURSEL, 3, 0);
    EXPECT_FALSE(DlgDirSelectEx(dlgParent, sel, sizeof sel, 504));
    EXPECT_STREQ(sel, "b.TGA");
    DestroyWindow(list);
}

TEST(Controls, TrackPopupMenuAnswersTheChoice)
{
    HWND owner = Parent();
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, 601, "&First");
    AppendMenu(m, MF_STRING | MF_GRAYED, 602, "&Second");
    AppendMenu(m, MF_STRING, 603, "&Third");
    BOOL r = 0;
    // TrackPopupMenu does not return until the menu closes, so the keys have to be delivered while
    // it runs.
    WithScript(
        [&] {
            Key(VK_DOWN);    // "&First"
            Key(VK_DOWN);    // "&Second", grayed: highlighted but not chosen
            // Return on a grayed item neither chooses it nor closes the menu, so the next Down
            // still moves on to "&Third".
            Key(VK_RETURN);
            Key(VK_DOWN);
            Key(VK_RETURN);
        },
        [&] { r = TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, 100, 100, 0, owner, NULL); });
    // With TPM_RETURNCMD the answer is the id of the chosen item rather than plain success.
    EXPECT_EQ(r, 603);
    DestroyMenu(m);
}

} // namespace
