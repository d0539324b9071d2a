// ChooseFont answers a LOGFONT of the chosen TrueType face, style and size.
#include "uitest.h"
#include "user/dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The script lambda drives the open dialog while the other lambda is still inside ChooseFont. Both
// capture the locals by reference, so what the script gathers is checked only after ChooseFont has
// returned. The same CHOOSEFONT then serves two more calls, each changing just the fields it
// needs.
TEST(ChooseFontDialog, AnswersTheChosenFaceStyleAndSize)
{
    LOGFONT lf = {};
    // A negative height asks for character height rather than cell height; 13 pixels at 96 dpi is
    // 13 * 72 / 96 = 9.75 points.
    lf.lfHeight = -13;
    strcpy(lf.lfFaceName, "Liberation Serif");
    CHOOSEFONT cf = {};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &lf;
    // CF_INITTOLOGFONTSTRUCT makes the face in lf the first selection, and CF_EFFECTS brings in
    // the underline and colour controls used below.
    cf.Flags = CF_SCREENFONTS | CF_TTONLY | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    cf.rgbColors = RGB(128, 0, 0);
    BOOL ok = FALSE;
    COLORREF initialColor = 0;
    std::string initialFace;
    std::vector<std::string> faces;
    LOGFONT midway = {};
    WithScript(
        [&] {
            HWND d = dlg::ActiveDialog();
            HWND face = GetDlgItem(d, cmb1);
            int n = (int)SendMessage(face, CB_GETCOUNT, 0, 0);
            for (int i = 0; i < n; i++) {
                char buf[64];
                SendMessage(face, CB_GETLBTEXT, i, (LPARAM)buf);
                faces.push_back(buf);
            }
            char buf[64];
            SendMessage(face, CB_GETLBTEXT, SendMessage(face, CB_GETCURSEL, 0, 0), (LPARAM)buf);
            initialFace = buf;
            // The index depends on the fonts listed, so it is looked up by name; -1 searches from
            // the first item.
            int mono = (int)SendMessage(face, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)"Liberation Mono");
            DialogLine(("1136 select " + std::to_string(mono)).c_str());
            DialogLine("1137 select 2"); // Bold
            DialogLine("1138 text 24");
            DialogLine("1041 click");    // underline
            HWND colors = GetDlgItem(d, cmb4);
            // The item data carries the COLORREF. It must be read before Blue is selected, or the
            // initial colour is lost.
            initialColor = (COLORREF)SendMessage(colors, CB_GETITEMDATA, SendMessage(colors, CB_GETCURSEL, 0, 0), 0);
            int blue = (int)SendMessage(colors, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)"Blue");
            DialogLine(("1139 select " + std::to_string(blue)).c_str());
            // This reads the current choice while the dialog is still open, so it has to come
            // before ok.
            SendMessage(d, WM_CHOOSEFONT_GETLOGFONT, 0, (LPARAM)&midway);
            DialogLine("ok");
        },
        [&] { ok = ChooseFont(&cf); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(initialFace, "Liberation Serif");
    EXPECT_NE(std::find(faces.begin(), faces.end(), "Liberation Sans"), faces.end());
    EXPECT_STREQ(midway.lfFaceName, "Liberation Mono");
    EXPECT_STREQ(lf.lfFaceName, "Liberation Mono");
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_TRUE(lf.lfUnderline);
    HDC dc = GetDC(NULL);
    // At 96 dpi this is -(24 * 96 / 72) = -32.
    EXPECT_EQ(lf.lfHeight, -MulDiv(24, GetDeviceCaps(dc, LOGPIXELSY), 72));
    ReleaseDC(NULL, dc);
    // iPointSize counts tenths of a point, so 24 points give 240.
    EXPECT_EQ(cf.iPointSize, 240);
    EXPECT_EQ(initialColor, RGB(128, 0, 0));
    EXPECT_EQ(cf.rgbColors, RGB(0, 0, 255));

    // A colour not among the standard ones is kept and given back as it was.
    cf.rgbColors = RGB(1, 2, 3);
    std::string shown;
    WithScript(
        [&] {
            HWND colors = GetDlgItem(dlg::ActiveDialog(), cmb4);
            char buf[32] = "";
            SendMessage(colors, CB_GETLBTEXT, SendMessage(colors, CB_GETCURSEL, 0, 0), (LPARAM)buf);
            shown = buf;
            DialogLine("ok");
        },
        [&] { ok = ChooseFont(&cf); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(shown, "Custom");
    EXPECT_EQ(cf.rgbColors, RGB(1, 2, 3));

    cf.Flags = CF_SCREENFONTS | CF_LIMITSIZE;
    cf.nSizeMin = 20;
    cf.nSizeMax = 10;
    // FALSE alone could also mean a cancel; the extended error tells the two apart.
    EXPECT_FALSE(ChooseFont(&cf));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)CFERR_MAXLESSTHANMIN);
}

} // namespace
