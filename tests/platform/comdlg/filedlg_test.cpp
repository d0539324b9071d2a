// The open and save dialogs driven as a user drives them: the script's
// dialog lines from a second thread while the dialog runs here.
#include "uitest.h"
#include "user/dialog.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Pairs of label and pattern, each ended by a zero byte. The explicit last \0 and the literal's
// own terminator form the double zero that ends the list.
const char kFilter[] = "Targa (*.tga)\0*.tga\0TIFF (*.tif)\0*.tif;*.tiff\0All files\0*.*\0";

// A folder of test files: a.tga B.TGA c.tif notes.txt, sub/deep.tga.
struct Folder {
    std::string root, saved;
    Folder()
    {
        // mkdtemp writes the final name over the X's, so the template has to be a writable array.
        char tmpl[] = "/tmp/pellora-comdlg-XXXXXX";
        root = mkdtemp(tmpl);
        for (const char *n : {"a.tga", "B.TGA", "c.tif", "notes.txt"})
            std::ofstream(root + "/" + n) << "x";
        mkdir((root + "/sub").c_str(), 0700);
        std::ofstream(root + "/sub/deep.tga") << "x";
        char buf[4096];
        saved = getcwd(buf, sizeof buf);
        // MakeOfn names no starting folder, so the tests rely on the current directory to have the
        // dialog open here.
        EXPECT_EQ(chdir(root.c_str()), 0);
    }
    ~Folder()
    {
        // The dialogs may have moved the current directory into the folder, so it is restored
        // before the folder is removed.
        EXPECT_EQ(chdir(saved.c_str()), 0);
        std::string cmd = "rm -rf '" + root + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
};

std::string Cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// Reads a list box of the active dialog through messages, so it must be called while the dialog is
// up, from the script.
std::vector<std::string> ListItems(int id)
{
    HWND list = GetDlgItem(dlg::ActiveDialog(), id);
    std::vector<std::string> out;
    int n = (int)SendMessage(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char buf[512] = "";
        SendMessage(list, LB_GETTEXT, i, (LPARAM)buf);
        std::string s = buf;
        // Leading blanks are dropped so that names compare plainly. For an item of blanks only,
        // find_first_not_of gives npos and the whole string is erased.
        s.erase(0, s.find_first_not_of(' '));
        out.push_back(s);
    }
    return out;
}

int IndexOf(const std::vector<std::string> &v, const std::string &s)
{
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] == s)
            return (int)i;
    return -1;
}

// A double click on an item of a list: it is selected, then notified.
void DoubleClick(int id, int item)
{
    HWND d = dlg::ActiveDialog();
    HWND list = GetDlgItem(d, id);
    // LB_SETCURSEL changes the selection without notifying the parent, so the two notifications a
    // real double click would cause are sent by hand, in that order.
    SendMessage(list, LB_SETCURSEL, item, 0);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), (LPARAM)list);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(id, LBN_DBLCLK), (LPARAM)list);
}

// Fields not set here stay zero. The structure keeps pointers to the caller's buffers, which must
// outlive the dialog call.
OPENFILENAME MakeOfn(char *file, DWORD size, char *title, DWORD titleSize)
{
    OPENFILENAME o = {};
    o.lStructSize = sizeof o;
    o.lpstrFilter = kFilter;
    o.nFilterIndex = 1;
    o.lpstrFile = file;
    o.nMaxFile = size;
    o.lpstrFileTitle = title;
    o.nMaxFileTitle = titleSize;
    o.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    return o;
}

TEST(OpenDialog, ListsByTypeEntersFoldersAndAnswersThePath)
{
    Folder f;
    char file[MAX_PATH] = "", title[64] = "";
    OPENFILENAME o = MakeOfn(file, sizeof file, title, sizeof title);
    BOOL ok = FALSE;
    std::vector<std::string> tga, tif, sub;
    bool roHidden = false;
    WithScript(
        [&] {
            // The script runs on a second thread, so it waits for the dialog to settle before
            // reading its lists.
            Idle();
            tga = ListItems(lst1);
            roHidden = !IsWindowVisible(GetDlgItem(dlg::ActiveDialog(), chx1));
            // The type list counts from 0 while nFilterIndex counts from 1, so item 1 is the TIFF
            // entry. Going back to item 0 afterwards is why nFilterIndex is expected to be 1 at
            // the end.
            DialogLine("1136 select 1");
            tif = ListItems(lst1);
            DialogLine("1136 select 0");
            DoubleClick(lst2, IndexOf(ListItems(lst2), "sub"));
            sub = ListItems(lst1);
            // In the subfolder the first item is deep.tga; a double click on a file accepts it and
            // closes the dialog.
            DoubleClick(lst1, 0);
        },
        [&] { ok = GetOpenFileName(&o); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(tga, (std::vector<std::string>{"a.tga", "B.TGA"}));
    EXPECT_EQ(tif, (std::vector<std::string>{"c.tif"}));
    EXPECT_EQ(sub, (std::vector<std::string>{"deep.tga"}));
    EXPECT_TRUE(roHidden);
    EXPECT_EQ(std::string(file), f.root + "/sub/deep.tga");
    EXPECT_STREQ(title, "deep.tga");
    // The two offsets count from the start of the path: one leads to the name, the other to the
    // character after the dot.
    EXPECT_STREQ(file + o.nFileOffset, "deep.tga");
    EXPECT_STREQ(file + o.nFileExtension, "tga");
    EXPECT_EQ(o.nFilterIndex, 1u);
    // Without OFN_NOCHANGEDIR the dialog leaves the process in the folder of the chosen file.
    EXPECT_EQ(Cwd(), f.root + "/sub");
}

TEST(OpenDialog, TypedNamesWildcardsAndMissingFiles)
{
    Folder f;
    char file[MAX_PATH] = "", title[64] = "";
    OPENFILENAME o = MakeOfn(file, sizeof file, title, sizeof title);
    o.Flags |= OFN_NOCHANGEDIR;
    o.lpstrDefExt = "tga";
    BOOL ok = FALSE;
    std::vector<std::string> txt;
    bool complained = false;
    WithScript(
        [&] {
            // A typed pattern filters the list instead of being taken as a name, so OK leaves the
            // dialog open.
            DialogLine("1152 text *.txt");
            DialogLine("ok");
            txt = ListItems(lst1);
            DialogLine("1152 text missing.tga");
            Key(VK_RETURN); // a key, not a sent command: a message box follows
            Idle();
            complained = dlg::DialogWithText((f.root + "/missing.tga\nFile not found.\nPlease verify the correct filename was given.").c_str());
            DialogLine("ok"); // the message box
            DialogLine("1152 text sub\\DEEP"); // a folder and a name of another case, default extension
            DialogLine("ok");
        },
        [&] { ok = GetOpenFileName(&o); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(txt, (std::vector<std::string>{"notes.txt"}));
    EXPECT_TRUE(complained);
    EXPECT_EQ(std::string(file), f.root + "/sub/deep.tga");
    EXPECT_EQ(Cwd(), f.root); // OFN_NOCHANGEDIR
}

// RegisterWindowMessage gives the number at run time, so Hook compares against this variable, and
// the test must fill it before opening the dialog.
UINT fileOk;
std::vector<std::string> offered;
LPARAM seenCustData;

UINT_PTR CALLBACK Hook(HWND h, UINT msg, WPARAM, LPARAM lp)
{
    if (msg == WM_INITDIALOG) {
        // At WM_INITDIALOG lp is the program's own structure, which is how lCustData reaches the
        // hook.
        seenCustData = ((OPENFILENAME *)lp)->lCustData;
        SetDlgItemText(h, 6820, "hooked");
        return TRUE;
    }
    if (msg == fileOk) {
        OPENFILENAME *o = (OPENFILENAME *)lp;
        offered.push_back(o->lpstrFile + o->nFileOffset);
        BOOL refuse = strcmp(o->lpstrFile + o->nFileOffset, "a.tga") == 0;
        // A dialog procedure hands back a message's result through DWLP_MSGRESULT. Nonzero refuses
        // the name and keeps the dialog open: a.tga gives 1, c.tif gives 0.
        SetWindowLongPtr(h, DWLP_MSGRESULT, refuse);
        return refuse;
    }
    return FALSE;
}

TEST(OpenDialog, ProgramTemplateAndHookMayRefuseAName)
{
    Folder f;
    fileOk = RegisterWindowMessage(FILEOKSTRING);
    offered.clear();
    char file[MAX_PATH] = "", title[64] = "";
    OPENFILENAME o = MakeOfn(file, sizeof file, title, sizeof title);
    o.Flags |= OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
    o.hInstance = GetModuleHandle(NULL);
    o.lpTemplateName = "RWFILE";
    o.lpfnHook = Hook;
    o.lCustData = 77;
    BOOL ok = FALSE;
    bool stillOpen = false;
    char label[32] = "";
    WithScript(
        [&] {
            Idle();
            GetDlgItemText(dlg::ActiveDialog(), 6820, label, sizeof label);
            DialogLine("1152 text a.tga");
            DialogLine("ok");
            Idle();
            // "Read File" is the caption of the program's template, so finding it shows that the
            // dialog outlived the refused name.
            stillOpen = dlg::DialogWithCaption("Read File");
            DialogLine("1152 text c.tif");
            DialogLine("ok");
        },
        [&] { ok = GetOpenFileName(&o); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(seenCustData, 77);
    EXPECT_STREQ(label, "hooked");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(offered, (std::vector<std::string>{"a.tga", "c.tif"}));
    EXPECT_STREQ(title, "c.tif");
}

TEST(SaveDialog, AsksBeforeReplacingAFile)
{
    Folder f;
    char file[MAX_PATH] = "a.tga", title[64] = "";
    OPENFILENAME o = MakeOfn(file, sizeof file, title, sizeof title);
    // The flags are replaced, not added to, because OFN_FILEMUSTEXIST from MakeOfn has no place
    // when saving.
    o.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    BOOL ok = FALSE;
    bool asked = false, stayed = false;
    WithScript(
        [&] {
            // The name field starts with a.tga from the buffer, so Enter alone accepts an existing
            // file and brings up the question.
            Key(VK_RETURN);
            Idle();
            asked = dlg::DialogWithText((f.root + "/a.tga already exists.\nDo you want to replace it?").c_str());
            DialogLine("7 click"); // No
            Idle();
            stayed = dlg::DialogWithCaption("Save As");
            Key(VK_RETURN);
            Idle();
            DialogLine("6 click"); // Yes
        },
        [&] { ok = GetSaveFileName(&o); });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(std::string(file), f.root + "/a.tga");
}

TEST(FileDialogs, FailuresAnswerTheirErrorCodes)
{
    Folder f;
    char file[MAX_PATH] = "", title[64] = "";
    OPENFILENAME o = MakeOfn(file, sizeof file, title, sizeof title);
    // A wrong structure size fails before any dialog opens, so this call needs no script to close
    // one. The same holds for the missing template below.
    o.lStructSize = 12;
    EXPECT_FALSE(GetOpenFileName(&o));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_STRUCTSIZE);

    o = MakeOfn(file, sizeof file, title, sizeof title);
    o.Flags |= OFN_ENABLETEMPLATE;
    o.hInstance = GetModuleHandle(NULL);
    o.lpTemplateName = "NOSUCH";
    EXPECT_FALSE(GetOpenFileName(&o));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_FINDRESFAILURE);

    // The path cannot fit in eight bytes. The call then fails and puts the size needed, terminator
    // included, in the first two bytes of the buffer.
    char small[8] = "";
    o = MakeOfn(small, sizeof small, title, sizeof title);
    BOOL ok = TRUE;
    WithScript([&] { DialogLine("1152 text notes.txt"); DialogLine("ok"); }, [&] { ok = GetOpenFileName(&o); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)FNERR_BUFFERTOOSMALL);
    WORD need;
    memcpy(&need, small, sizeof need);
    // The folder's name has 26 characters and "/notes.txt" has 10, so with the terminator the
    // answer is 37.
    EXPECT_EQ(need, f.root.size() + strlen("/notes.txt") + 1);

    o = MakeOfn(file, sizeof file, title, sizeof title);
    WithScript([&] { DialogLine("cancel"); }, [&] { ok = GetOpenFileName(&o); });
    EXPECT_FALSE(ok);
    // Cancelling returns FALSE like a failure, but with error code 0, which is how a program tells
    // them apart. It also shows that the code from the previous call was cleared.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

} // namespace
