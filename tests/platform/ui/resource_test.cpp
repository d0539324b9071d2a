// The test resources compiled by tools/rc load through the resource calls
// in their Win32 binary forms.
#include "win32.h"
#include "user/resource.h"
#include "platform/ui/ui_test_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A miss returns null before size is touched, so the caller's variable keeps whatever it held. On
// success size is the resource's length in bytes and the pointer is to the locked data itself,
// which the tests walk by offset and never free.
const BYTE *Load(LPCSTR name, LPCSTR type, DWORD *size = nullptr)
{
    HRSRC r = FindResource(NULL, name, type);
    if (!r)
        return nullptr;
    if (size)
        *size = SizeofResource(NULL, r);
    return (const BYTE *)LockResource(LoadResource(NULL, r));
}

// Takes the pointer by reference and leaves it just past the string's zero word, so that
// consecutive reads meet consecutive fields. An empty string still moves it by 2 bytes, which
// keeps the walk in step at a separator.
std::string Text(const BYTE *&p)
{
    std::string s = RcTextFromUtf16(p, -1);
    while (RcWord(p))
        p += 2;
    p += 2;
    return s;
}

TEST(Resource, NamesAndNumbersFindTheirEntries)
{
    // Names match without case and as "#n"; a number never matches a name.
    EXPECT_NE(Load("TestMenu", RT_MENU), nullptr);
    EXPECT_NE(Load("TESTMENU", RT_MENU), nullptr);
    EXPECT_NE(Load(MAKEINTRESOURCE(IDD_ALL), RT_DIALOG), nullptr);
    // The leading # makes the string the number 300, which is IDD_ALL; without it the digits are
    // an ordinary name and nothing is found.
    EXPECT_NE(Load("#300", RT_DIALOG), nullptr);
    EXPECT_EQ(Load("300", RT_DIALOG), nullptr);
    EXPECT_NE(Load(MAKEINTRESOURCE(5050), RT_GROUP_ICON), nullptr);
    EXPECT_EQ(Load("TestMenu", RT_DIALOG), nullptr);
    EXPECT_EQ(Load("NoSuchMenu", RT_MENU), nullptr);
    EXPECT_EQ(FindResource(NULL, NULL, RT_MENU), nullptr);
}

// LoadString returns the number of characters copied, without the terminator. Strings are stored
// in blocks of 16 by id, so 1 and 2 share a block and 17 falls in the next one.
TEST(Resource, LoadStringCopiesWithinTheBuffer)
{
    char buf[64];
    EXPECT_EQ(LoadString(NULL, IDS_ONE, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "One");
    EXPECT_EQ(LoadString(NULL, IDS_SEVENTEEN, buf, sizeof buf), 9);
    EXPECT_STREQ(buf, "Seventeen");
    // Quotes doubled, escapes, a byte that is not UTF-8 and UTF-8 text all
    // come back as cp1252.
    EXPECT_EQ(LoadString(NULL, IDS_TIP, buf, sizeof buf), 28);
    EXPECT_STREQ(buf, "Say \"hello\"\tthen AA caf\xe9 \xe9 \x97");
    EXPECT_EQ(LoadString(NULL, IDS_SEVENTEEN, buf, 4), 3);
    EXPECT_STREQ(buf, "Sev");
    // Ids in an existing block without a string, and in no block.
    EXPECT_EQ(LoadString(NULL, 2, buf, sizeof buf), 0);
    // The buffer held Sev until now, so the empty string shows that a miss writes a terminator
    // too.
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(LoadString(NULL, 60000, buf, sizeof buf), 0);
    EXPECT_EQ(LoadString(NULL, IDS_ONE, buf, 0), 0);
}

struct Item { WORD flags; WORD id; std::string text; };

// One level of a menu template, pop-ups followed by their items; MF_END
// (0x80) marks the last item of a level.
void ReadLevel(const BYTE *&p, std::vector<Item> &items)
{
    for (;;) {
        WORD flags = RcWord(p);
        p += 2;
        WORD id = 0;
        if (!(flags & 0x10)) {
            id = RcWord(p);
            p += 2;
        }
        // A pop-up is stored before its children are read, which gives a flat list in template
        // order with each parent ahead of its items.
        items.push_back({flags, id, Text(p)});
        if (flags & 0x10)
            ReadLevel(p, items);
        // The end mark is tested after the recursion because a last pop-up, such as flags 0x4090,
        // is still followed by its own items; returning first would leave them unread.
        if (flags & 0x80)
            return;
    }
}

TEST(Resource, MenuTemplateHoldsItemsFlagsAndLevels)
{
    const BYTE *p = Load("TestMenu", RT_MENU);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(RcWord(p), 0);
    // The header is two words, the version and the size of any extra header; the items are taken
    // to start right after.
    p += 4;
    std::vector<Item> items;
    ReadLevel(p, items);
    ASSERT_EQ(items.size(), 14u);
    EXPECT_EQ(items[0].text, "&File");
    EXPECT_EQ(items[0].flags, 0x10);
    EXPECT_EQ(items[1].text, "&New\tCtrl+N");
    EXPECT_EQ(items[1].id, IDM_NEW);
    EXPECT_EQ(items[3].flags, 0);  // separator
    EXPECT_EQ(items[3].text, "");
    EXPECT_EQ(items[4].flags, 0x80);
    EXPECT_EQ(items[6].flags, 0x01);  // GRAYED
    EXPECT_EQ(items[7].flags, 0x20);  // MENUBARBREAK
    EXPECT_EQ(items[8].flags, 0x88);  // CHECKED, last
    EXPECT_EQ(items[12].flags, 0x4000 | 0x10 | 0x80);  // HELP, last pop-up
    EXPECT_EQ(items[13].text, "&About...");
}

TEST(Resource, AcceleratorTableEntries)
{
    DWORD size = 0;
    const BYTE *p = Load("TESTACCEL", RT_ACCELERATOR, &size);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(size, 5u * 8);
    // 'N' - 0x40 is 78 - 64 = 14, the character that Ctrl+N produces, in an entry without the
    // virtual-key flag. 0x09 is the virtual-key bit 1 with the Ctrl bit 8; 0x87 is 0x80 + 4 + 2 +
    // 1.
    const WORD expect[5][3] = {
        {0x00, 'N' - 0x40, IDM_NEW},
        {0x09, 'O', IDM_OPEN},
        {0x01, 0x74, IDM_UNDO},
        {0x10, 't', IDM_CUT},
        {0x87, 0x2E, IDM_COPY},  // VIRTKEY SHIFT NOINVERT, and the end mark
    };
    // An entry is four words, 8 bytes; the fourth is padding and is not compared.
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(RcWord(p + 8 * i), expect[i][0]) << i;
        EXPECT_EQ(RcWord(p + 8 * i + 2), expect[i][1]) << i;
        EXPECT_EQ(RcWord(p + 8 * i + 4), expect[i][2]) << i;
    }
}

struct Ctl {
    DWORD style, exStyle;
    short x, y, cx, cy;
    DWORD id;
    RcNameOrOrd cls, text;
};

TEST(Resource, DialogTemplateHoldsEveryControlKind)
{
    const BYTE *base = Load(MAKEINTRESOURCE(IDD_ALL), RT_DIALOG);
    ASSERT_NE(base, nullptr);
    const BYTE *p = base;
    DWORD style = RcDword(p);
    EXPECT_EQ(style, 0x80000000u | 0x80 | 0x00C00000 | 0x80000 | 0x40);  // + DS_SETFONT
    int count = RcWord(p + 8);
    EXPECT_EQ((short)RcWord(p + 10), 10);
    EXPECT_EQ((short)RcWord(p + 14), 230);
    // The fixed header is 18 bytes: style, extended style, item count and four coordinates. What
    // follows varies in length, so from here on p can only be moved by reading each field.
    p += 18;
    RcNameOrOrd menu, cls;
    p = RcReadNameOrOrd(p, &menu);
    p = RcReadNameOrOrd(p, &cls);
    EXPECT_FALSE(menu.present);
    EXPECT_FALSE(cls.present);
    // These checks also move p: Text steps over the title here and over the face name below. The
    // point size and face are there only because the style has the DS_SETFONT bit, 0x40.
    EXPECT_EQ(Text(p), "All Controls");
    EXPECT_EQ(RcWord(p), 8);
    p += 2;
    EXPECT_EQ(Text(p), "MS Sans Serif");
    std::vector<Ctl> c;
    for (int i = 0; i < count; i++) {
        // Each item starts on a 4-byte boundary counted from the template's start: offset 62
        // becomes 65 & ~3 = 64, and 64 stays 64.
        p = base + ((p - base + 3) & ~3);
        Ctl k;
        k.style = RcDword(p);
        k.exStyle = RcDword(p + 4);
        k.x = (short)RcWord(p + 8);
        k.y = (short)RcWord(p + 10);
        k.cx = (short)RcWord(p + 12);
        k.cy = (short)RcWord(p + 14);
        k.id = RcWord(p + 16);
        p = RcReadNameOrOrd(p + 18, &k.cls);
        p = RcReadNameOrOrd(p, &k.text);
        // After the text comes a word with the length of the creation data; with a length of 0
        // this steps over the word alone.
        p += 2 + RcWord(p);
        c.push_back(k);
    }
    ASSERT_EQ(c.size(), 19u);
    const DWORD base_style = 0x50000000;  // WS_CHILD | WS_VISIBLE
    // Index 15 is not in the table because its class is stored by name and has no atom; it is
    // checked on its own below.
    struct { int index; WORD atom; DWORD style; } expect[] = {
        {0, 0x82, base_style | 0x20000},                    // LTEXT: SS_LEFT | WS_GROUP
        {1, 0x81, base_style | 0x800000 | 0x10000 | 0x80},  // EDITTEXT + ES_AUTOHSCROLL
        {2, 0x82, base_style | 0x20000 | 2},                // RTEXT
        {3, 0x82, base_style | 0x20000 | 1},                // CTEXT
        {4, 0x80, base_style | 7},                          // GROUPBOX
        {5, 0x80, base_style | 9 | 0x20000 | 0x10000},      // AUTORADIOBUTTON, group start
        {6, 0x80, base_style | 9},
        {7, 0x80, base_style | 4},                          // RADIOBUTTON
        {8, 0x80, base_style | 2 | 0x10000 | 0x20000},      // CHECKBOX
        {9, 0x80, base_style | 3 | 0x10000},                // AUTOCHECKBOX
        {10, 0x81, base_style | 0x10000 | 0x2000},          // NOT WS_BORDER takes the default out
        {11, 0x83, base_style | 0x00A00003 | 0x10000},      // LBS_STANDARD
        {12, 0x85, base_style | 3 | 0x200000 | 0x10000},    // COMBOBOX
        {13, 0x84, base_style},                             // SCROLLBAR
        {14, 0x82, base_style | 3},                         // ICON
        {16, 0x80, base_style | 0xB | 0x10000},             // CONTROL, class by keyword
        {17, 0x80, base_style | 1 | 0x10000},               // DEFPUSHBUTTON
        {18, 0x80, base_style | 0x10000},                   // PUSHBUTTON
    };
    for (const auto &e : expect) {
        const Ctl &k = c[e.index];
        EXPECT_TRUE(k.cls.isOrd) << e.index;
        EXPECT_EQ(k.cls.ord, e.atom) << e.index;
        EXPECT_EQ(k.style, e.style) << e.index;
    }
    EXPECT_EQ(c[0].id, 0xFFFFu);
    EXPECT_EQ(c[0].text.text, "&Name:");
    EXPECT_FALSE(c[11].text.present);  // no text for a list box
    EXPECT_EQ(c[14].text.text, "TINYICON");
    EXPECT_EQ(c[14].cx, 0);
    EXPECT_EQ(c[15].cls.text, "UiTestCustom");
    EXPECT_EQ(c[15].style, base_style | 0x10000 | 0x10);
    EXPECT_EQ(c[17].id, 1u);
    EXPECT_EQ(c[17].x, 150);
    EXPECT_EQ(c[17].cy, 14);
}

TEST(Resource, ExtendedDialogTemplate)
{
    const BYTE *base = Load("ExDialog", RT_DIALOG);
    ASSERT_NE(base, nullptr);
    // A plain template starts with its style; version 1 followed by 0xFFFF in these two words is
    // what marks the extended layout.
    EXPECT_EQ(RcWord(base), 1);
    EXPECT_EQ(RcWord(base + 2), 0xFFFF);
    EXPECT_EQ(RcDword(base + 4), 77u);          // help id
    EXPECT_EQ(RcDword(base + 8), 0x80u);        // WS_EX_TOOLWINDOW
    EXPECT_EQ(RcDword(base + 12), 0x80C00040u); // + DS_SETFONT
    EXPECT_EQ(RcWord(base + 16), 1);
    // The extended header is 26 bytes: two words, three doublewords, the item count and four
    // coordinates, or 4 + 12 + 2 + 8.
    const BYTE *p = base + 26;
    RcNameOrOrd menu, cls;
    p = RcReadNameOrOrd(p, &menu);
    p = RcReadNameOrOrd(p, &cls);
    EXPECT_EQ(menu.text, "TESTMENU");
    EXPECT_EQ(cls.text, "UiTestDialogClass");
    EXPECT_EQ(Text(p), "Extended");
    EXPECT_EQ(RcWord(p), 8);
    EXPECT_EQ(RcWord(p + 2), 400);
    EXPECT_EQ(p[5], 1);
    // Point size and weight are words, italic and character set single bytes, 6 in all; the plain
    // template has the point size alone.
    p += 6;
    EXPECT_EQ(Text(p), "MS Sans Serif");
    p = base + ((p - base + 3) & ~3);
    EXPECT_EQ(RcDword(p), 5u);                        // help id
    EXPECT_EQ(RcDword(p + 4), 0x200u);                // WS_EX_CLIENTEDGE
    EXPECT_EQ(RcDword(p + 8), 0x50000000u | 0x10000 | 0x08000000);
    // 70000 is over 65535, so it would lose its high bits in the 16-bit id of a plain template.
    EXPECT_EQ(RcDword(p + 20), 70000u);               // 32-bit ids
}

TEST(Resource, BitmapIconCursorAndData)
{
    DWORD size = 0;
    const BYTE *p = Load("TinyBmp", RT_BITMAP, &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, 40u + 24);  // the DIB without its file header
    EXPECT_EQ(RcDword(p), 40u);
    EXPECT_EQ(RcDword(p + 4), 4u);

    p = Load("TINYICON", RT_GROUP_ICON);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(RcWord(p + 2), 1);      // icons
    EXPECT_EQ(RcWord(p + 4), 1);      // one image
    EXPECT_EQ(p[6], 16);
    EXPECT_EQ(RcWord(p + 6 + 6), 32); // bits
    // The group is a 6-byte header and 14-byte entries; the last word of an entry, at 12, is the
    // number of the image resource to load next.
    WORD iconId = RcWord(p + 6 + 12);
    const BYTE *img = Load(MAKEINTRESOURCE(iconId), RT_ICON, &size);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(RcDword(p + 6 + 8), size);
    EXPECT_EQ(RcDword(img + 8), 32u); // height of image and mask

    p = Load("TinyCursor", RT_GROUP_CURSOR);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(RcWord(p + 2), 2);
    EXPECT_EQ(RcWord(p + 6), 16);
    EXPECT_EQ(RcWord(p + 8), 32);
    const BYTE *cur = Load(MAKEINTRESOURCE(RcWord(p + 6 + 12)), RT_CURSOR, &size);
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(RcWord(cur), 3);        // hot spot
    EXPECT_EQ(RcWord(cur + 2), 5);
    EXPECT_EQ(RcDword(cur + 4), 40u);
    // The size in the group includes the 4 hot spot bytes ahead of the bitmap header.
    EXPECT_EQ(RcDword(p + 6 + 8), size);

    p = Load("TestData", RT_RCDATA, &size);
    ASSERT_NE(p, nullptr);
    const BYTE expect[] = {1, 0, 2, 0, 0, 0, 'a', 'b', 0x42, 0x41};
    ASSERT_EQ(size, sizeof expect);
    EXPECT_EQ(std::vector<BYTE>(p, p + size), std::vector<BYTE>(expect, expect + sizeof expect));
}

} // namespace

namespace {

TEST(Resource, IconsAndCursorsLoadByName)
{
    // The group was found as TINYICON above, so the mixed case here shows that loading an icon
    // ignores case too.
    EXPECT_NE(LoadIcon(NULL, "TinyIcon"), nullptr);
    EXPECT_NE(LoadIcon(NULL, MAKEINTRESOURCE(5050)), nullptr);
    EXPECT_NE(LoadIcon(NULL, IDI_QUESTION), nullptr);  // the system's own
    EXPECT_EQ(LoadIcon(NULL, "NoSuchIcon"), nullptr);
    EXPECT_NE(LoadCursor(NULL, "TinyCursor"), nullptr);
    EXPECT_EQ(LoadCursor(NULL, "NoSuchCursor"), nullptr);
}

} // namespace
