// Menus as data: loading from a template, the item calls by command and by
// position, and accelerator tables.
#include "win32.h"
#include "platform/ui/ui_test_ids.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Loads menus and accelerator tables by name and checks them through the Win32 calls alone,
// without a window. The menu tests find an item either by command, which searches the pop-ups
// below the given menu, or by position, which counts from 0 in that menu only. ItemText turns one
// item's text into a string and gives an empty one when the call finds nothing. Each test loads
// its own copy, so its changes do not reach the next.
std::string ItemText(HMENU m, UINT item, UINT by)
{
    char buf[64];
    int n = GetMenuString(m, item, buf, sizeof buf, by);
    return std::string(buf, n > 0 ? n : 0);
}

TEST(MenuData, LoadMenuBuildsTheTreeWithStates)
{
    // Resource names are matched without regard to case: the next test loads the same menu as
    // "TestMenu".
    HMENU bar = LoadMenu(NULL, "testmenu");
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 4);
    EXPECT_EQ(GetMenuItemID(bar, 0), 0xFFFFFFFFu);  // pop-ups have no id
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(GetMenuItemID(file, 1), (UINT)IDM_OPEN);
    EXPECT_EQ(GetMenuItemID(file, 2), 0u);  // separator
    EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION), (UINT)MF_SEPARATOR);
    EXPECT_EQ(ItemText(bar, IDM_OPEN, MF_BYCOMMAND), "&Open...\tCtrl+O");
    EXPECT_EQ(ItemText(bar, 1, MF_BYPOSITION), "&Edit");
    // By command reaches into pop-ups; states come from the template.
    EXPECT_EQ(GetMenuState(bar, IDM_UNDO, MF_BYCOMMAND), (UINT)MF_GRAYED);
    EXPECT_EQ(GetMenuState(bar, IDM_COPY, MF_BYCOMMAND), (UINT)MF_CHECKED);
    EXPECT_EQ(GetMenuState(bar, IDM_CUT, MF_BYCOMMAND), (UINT)MF_MENUBARBREAK);
    // For a pop-up the high byte of the low word holds its item count: 4 << 8 is 0x400, and with
    // MF_POPUP, 0x10, the state is 0x410.
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), (UINT)(MF_POPUP | (4 << 8)));
    EXPECT_EQ(GetMenuState(bar, 9999, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(LoadMenu(NULL, "NoSuchMenu"), nullptr);
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(IsMenu(bar));
    EXPECT_FALSE(IsMenu(file));  // destroyed with its bar
}

TEST(MenuData, ItemCallsChangeStateAndAnswerThePrevious)
{
    HMENU bar = LoadMenu(NULL, "TestMenu");
    HMENU edit = GetSubMenu(bar, 1);
    // The answer is the state before the call, so each line here also confirms what the one before
    // it did.
    EXPECT_EQ(EnableMenuItem(bar, IDM_UNDO, MF_BYCOMMAND | MF_ENABLED), (UINT)MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(bar, IDM_UNDO, MF_BYCOMMAND | MF_DISABLED), (UINT)MF_ENABLED);
    EXPECT_EQ(GetMenuState(edit, 0, MF_BYPOSITION), (UINT)MF_DISABLED);
    EXPECT_EQ(EnableMenuItem(bar, 4242, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(CheckMenuItem(edit, 2, MF_BYPOSITION | MF_UNCHECKED), (DWORD)MF_CHECKED);
    // MF_BYCOMMAND is 0, so leaving out both flags means by command.
    EXPECT_EQ(CheckMenuItem(edit, IDM_CUT, MF_CHECKED), (DWORD)MF_UNCHECKED);

    // Radio check: exactly one of the range.
    EXPECT_TRUE(CheckMenuRadioItem(edit, 0, 2, 1, MF_BYPOSITION));
    EXPECT_EQ(GetMenuState(edit, 0, MF_BYPOSITION) & MF_CHECKED, 0u);
    EXPECT_EQ(GetMenuState(edit, 1, MF_BYPOSITION) & MF_CHECKED, (UINT)MF_CHECKED);
    EXPECT_EQ(GetMenuState(edit, 2, MF_BYPOSITION) & MF_CHECKED, 0u);
    // Position 5 lies outside the range 0 to 2, so the call fails.
    EXPECT_FALSE(CheckMenuRadioItem(edit, 0, 2, 5, MF_BYPOSITION));

    // Append, insert before a command, modify, remove and delete.
    HMENU win = GetSubMenu(bar, 2);
    EXPECT_TRUE(AppendMenu(win, MF_SEPARATOR, 0, NULL));
    EXPECT_TRUE(AppendMenu(win, MF_STRING | MF_CHECKED, IDM_WINDOW_FIRST, "&1 One"));
    EXPECT_TRUE(InsertMenu(win, IDM_CASCADE, MF_BYCOMMAND | MF_STRING, 303, "&Arrange"));
    // The menu began with two items. The new one takes position 1 and pushes IDM_CASCADE to 2, the
    // separator to 3 and the window item to 4.
    ASSERT_EQ(GetMenuItemCount(win), 5);
    EXPECT_EQ(GetMenuItemID(win, 1), 303u);
    EXPECT_EQ(GetMenuItemID(win, 2), (UINT)IDM_CASCADE);
    EXPECT_TRUE(ModifyMenu(win, IDM_WINDOW_FIRST, MF_BYCOMMAND | MF_STRING, IDM_WINDOW_FIRST, "&1 Renamed"));
    EXPECT_EQ(ItemText(win, 4, MF_BYPOSITION), "&1 Renamed");
    EXPECT_EQ(GetMenuState(win, 4, MF_BYPOSITION), 0u);  // modify replaces the state
    EXPECT_TRUE(DeleteMenu(win, IDM_WINDOW_FIRST, MF_BYCOMMAND));
    // With the last item deleted, position 3 is the separator, and three items remain.
    EXPECT_TRUE(RemoveMenu(win, 3, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(win), 3);
    EXPECT_FALSE(DeleteMenu(win, 7, MF_BYPOSITION));

    // RemoveMenu keeps a pop-up alive, DeleteMenu destroys it.
    HMENU help = GetSubMenu(bar, 3);
    EXPECT_TRUE(RemoveMenu(bar, 3, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(help));
    // The bar has three items left, so the pop-up is appended at position 3 again, where the next
    // call deletes it.
    EXPECT_TRUE(AppendMenu(bar, MF_POPUP, (UINT_PTR)help, "&Help"));
    EXPECT_TRUE(DeleteMenu(bar, 3, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(help));
    // The handle died with the deleted item, and a dead menu is refused as a pop-up.
    EXPECT_FALSE(AppendMenu(bar, MF_POPUP, (UINT_PTR)help, "stale"));
    DestroyMenu(bar);
}

TEST(MenuData, AcceleratorTablesLoadAndCopy)
{
    HACCEL h = LoadAccelerators(NULL, "TestAccel");
    ASSERT_NE(h, nullptr);
    ACCEL a[8];
    // With no buffer the call copies nothing and returns the number of entries, which shows that
    // eight places are enough.
    ASSERT_EQ(CopyAcceleratorTable(h, NULL, 0), 5);
    ASSERT_EQ(CopyAcceleratorTable(h, a, 8), 5);
    EXPECT_EQ(a[1].fVirt, FVIRTKEY | FCONTROL);
    EXPECT_EQ(a[1].key, 'O');
    EXPECT_EQ(a[1].cmd, IDM_OPEN);
    EXPECT_EQ(a[4].fVirt, FVIRTKEY | FSHIFT | FNOINVERT);
    // Takes just the first two of the five entries; the new table is separate and is destroyed on
    // its own.
    HACCEL copy = CreateAcceleratorTable(a, 2);
    EXPECT_EQ(CopyAcceleratorTable(copy, NULL, 0), 2);
    EXPECT_TRUE(DestroyAcceleratorTable(copy));
    // The first call freed the handle, so a second one must report failure.
    EXPECT_FALSE(DestroyAcceleratorTable(copy));
    EXPECT_EQ(LoadAccelerators(NULL, "Missing"), nullptr);
    DestroyAcceleratorTable(h);
}

} // namespace
