// ChooseColor opened full: a colour picked in the spectrum comes back and
// is added to the custom colours the program keeps.
#include "uitest.h"
#include "user/dialog.h"

#include <gtest/gtest.h>

namespace {

POINT CornerOf(int id, int dx, int dy)
{
    RECT r;
    GetWindowRect(GetDlgItem(dlg::ActiveDialog(), id), &r);
    return POINT{r.left + dx, r.top + dy};
}

TEST(ChooseColorDialog, SpectrumPickIsReturnedAndKeptAsCustom)
{
    COLORREF custom[16];
    for (COLORREF &c : custom)
        c = RGB(255, 255, 255);
    CHOOSECOLOR cc = {};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(10, 20, 30);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    BOOL ok = FALSE;
    UINT red0 = 0, green0 = 0, blue0 = 0;
    WithScript(
        [&] {
            HWND d = dlg::ActiveDialog();
            red0 = GetDlgItemInt(d, COLOR_RED, NULL, FALSE);
            green0 = GetDlgItemInt(d, COLOR_GREEN, NULL, FALSE);
            blue0 = GetDlgItemInt(d, COLOR_BLUE, NULL, FALSE);
            DialogLine("705 text 120"); // the spectrum keeps the lightness: take it to the middle
            POINT p = CornerOf(COLOR_RAINBOW, 0, 0); // hue 0, full saturation
            Click(p.x, p.y);
            DialogLine("712 click");
            DialogLine("ok");
        },
        [&] { ok = ChooseColor(&cc); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(red0, 10u); // CC_RGBINIT shows the program's colour
    EXPECT_EQ(green0, 20u);
    EXPECT_EQ(blue0, 30u);
    EXPECT_EQ(cc.rgbResult, RGB(255, 0, 0));
    EXPECT_EQ(custom[0], RGB(255, 0, 0));
    EXPECT_EQ(custom[1], RGB(255, 255, 255));
}

TEST(ChooseColorDialog, EditsAndBasicColoursAndCancel)
{
    COLORREF custom[16] = {};
    CHOOSECOLOR cc = {};
    cc.lStructSize = sizeof cc;
    cc.lpCustColors = custom;
    cc.Flags = CC_FULLOPEN;
    BOOL ok = FALSE;
    WithScript(
        [&] {
            DialogLine("706 text 12");
            DialogLine("707 text 200");
            DialogLine("708 text 99");
            DialogLine("ok");
        },
        [&] { ok = ChooseColor(&cc); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(cc.rgbResult, RGB(12, 200, 99));

    cc.Flags = 0; // not full: the basic colours only
    WithScript(
        [&] {
            POINT p = CornerOf(COLOR_BOX1, 6, 6); // the first basic colour
            Click(p.x, p.y);
            DialogLine("ok");
        },
        [&] { ok = ChooseColor(&cc); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(cc.rgbResult, RGB(255, 128, 128));

    cc.rgbResult = 5;
    WithScript([&] { DialogLine("cancel"); }, [&] { ok = ChooseColor(&cc); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(cc.rgbResult, 5u);
    cc.lStructSize = 3;
    EXPECT_FALSE(ChooseColor(&cc));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_STRUCTSIZE);
}

} // namespace
