// PrintDlg: the default printer without a dialog, and the dialog's choices
// coming back in DEVMODE and DEVNAMES; the DC it returns writes a PDF.
#include "uitest.h"
#include "user/dialog.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

// The offset counts from the start of the DEVNAMES block. The name is copied into a string before
// the unlock, because the pointer is good only while the block is locked.
std::string DeviceOf(HGLOBAL names)
{
    const char *p = (const char *)GlobalLock(names);
    std::string s = p + ((const DEVNAMES *)p)->wDeviceOffset;
    GlobalUnlock(names);
    return s;
}

TEST(PrintDialog, DefaultPrinterToFileWritesAPdf)
{
    PRINTDLG pd = {};
    pd.lStructSize = sizeof pd;
    // PD_RETURNDEFAULT needs both handles to be null on entry, which the zeroed structure gives;
    // no dialog is shown.
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    ASSERT_TRUE(PrintDlg(&pd));
    ASSERT_NE(pd.hDC, (HDC)NULL);
    EXPECT_EQ(DeviceOf(pd.hDevNames), "Print to file (PDF)");
    const DEVMODE *dm = (const DEVMODE *)GlobalLock(pd.hDevMode);
    EXPECT_EQ(dm->dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(dm->dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(dm->dmPrintQuality, 300);
    GlobalUnlock(pd.hDevMode);

    char tmpl[] = "/tmp/pellora-print-XXXXXX";
    // mkdtemp writes the final name over the X's, so the template must be a writable array.
    std::string dir = mkdtemp(tmpl);
    std::string out = dir + "/page.pdf";
    DOCINFO di = {};
    di.cbSize = sizeof di;
    di.lpszDocName = "Test";
    di.lpszOutput = out.c_str();
    ASSERT_GT(StartDoc(pd.hDC, &di), 0);
    StartPage(pd.hDC);
    Rectangle(pd.hDC, 100, 100, 400, 300);
    EndPage(pd.hDC);
    ASSERT_GT(EndDoc(pd.hDC), 0);
    DeleteDC(pd.hDC);
    std::ifstream f(out, std::ios::binary);
    // Four bytes are read into five zeroed ones, which leaves a terminator for the string
    // comparison.
    char head[5] = {};
    f.read(head, 4);
    EXPECT_STREQ(head, "%PDF");
    unlink(out.c_str());
    rmdir(dir.c_str());

    // Asking for the default again over kept blocks is refused.
    pd.Flags = PD_RETURNDEFAULT;
    EXPECT_FALSE(PrintDlg(&pd));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)PDERR_RETDEFFAILURE);
    // The two blocks belong to the caller, so they are freed here after the refused call as well.
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
}

TEST(PrintDialog, DialogChoicesComeBackInDevmode)
{
    PRINTDLG pd = {};
    pd.lStructSize = sizeof pd;
    // With PD_USEDEVMODECOPIESANDCOLLATE the copy count comes back in dmCopies, so 3 is expected
    // there while nCopies stays 1.
    pd.Flags = PD_USEDEVMODECOPIESANDCOLLATE | PD_NOPAGENUMS | PD_NOSELECTION;
    BOOL ok = FALSE;
    WithScript(
        [&] {
            DialogLine("1154 text 3");
            DialogLine("1057 click"); // landscape
            DialogLine("ok");
        },
        [&] { ok = PrintDlg(&pd); });
    ASSERT_TRUE(ok);
    const DEVMODE *dm = (const DEVMODE *)GlobalLock(pd.hDevMode);
    EXPECT_EQ(dm->dmCopies, 3);
    EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
    GlobalUnlock(pd.hDevMode);
    EXPECT_EQ(pd.nCopies, 1);

    // Setup keeps what the blocks held; cancel changes nothing.
    pd.Flags = PD_PRINTSETUP;
    HGLOBAL before = pd.hDevMode;
    // This run starts with the handles from the first one. A cancel has to leave the same DEVMODE
    // handle in place, or the frees below would miss the block.
    WithScript([&] { DialogLine("cancel"); }, [&] { ok = PrintDlg(&pd); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(pd.hDevMode, before);
    // A cancel returns FALSE like a failure does, but with an extended error of zero.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
}

} // namespace
