// GetOpenFileName and GetSaveFileName: the old-style dialog, with its
// standard template and control ids (the name edit, the file and folder
// lists, the type and drive combos, the read-only box), a program template
// and hook in its place, "commdlg_FileNameOK", and the OFN_ flags.
//
// The folder list shows the chain of folders from the root down to the
// current one, then its sub-folders; the drive combo shows the root and
// the home folder. Paths inside the dialog are the file system's (UTF-8);
// what the program sees is code page 1252. Unless OFN_NOCHANGEDIR is set,
// the process's current folder becomes the chosen file's folder on OK.
#include "comdlg/comdlg.h"
#include "layer.h"
#include "win32.h"

#include <dirent.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using cdlg::SetError;

namespace {

// One text and pattern pair of lpstrFilter, both in code page 1252. Its place in FileDlg::filters
// is also its row in the type combo, while nFilterIndex counts from one.
struct Filter {
    std::string text;
    std::string patterns; // "*.tga;*.tif"
};

// The state of one running dialog. It sits on RunFileDialog's stack and the window reaches it
// through a property, which works because the dialog is modal and ends before RunFileDialog
// returns.
struct FileDlg {
    OPENFILENAME *ofn;
    bool save;
    std::string dir;                  // UTF-8, no trailing slash except the root
    std::vector<Filter> filters;
    // Kept in code page 1252. While it is not empty it wins over the selected type; picking a type
    // in cmb1 clears it.
    std::string patternOverride;      // a wildcard typed into the name edit
    std::vector<std::string> folders; // lst2's items' paths
    std::vector<std::string> drives;  // cmb2's items' paths
    // Numbers registered by name at run time, so the program's hook gets the same values by
    // registering the same strings.
    UINT fileOkMsg;
    UINT selChangeMsg;
};

// stat follows symbolic links, so a link to a folder counts as a folder. A path that can't be
// examined counts as none.
bool IsDir(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True for folders as well as files; OnOk has already dealt with folders when it asks.
bool Exists(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// The root already ends in a slash, so "/" and "a" give "/a" and not "//a".
std::string Join(const std::string &dir, const std::string &name)
{
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// "/home/u" gives "/home", "/home" gives "/", and "/" gives itself. A name without a slash gives
// ".", which also gives itself; FillFolders relies on these two end points to stop its climb.
std::string Parent(const std::string &p)
{
    size_t s = p.find_last_of('/');
    if (s == std::string::npos)
        return ".";
    return s == 0 ? "/" : p.substr(0, s);
}

// Takes both separators, since the program's strings may use either. A path ending in a separator
// gives an empty name.
std::string BaseName(const std::string &p)
{
    size_t s = p.find_last_of("/\\");
    return s == std::string::npos ? p : p.substr(s + 1);
}

// Falls back to the root when getcwd fails, for example because the path doesn't fit the buffer.
std::string Cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

// An unset or empty HOME falls through to the user database, and then to the root.
std::string HomeFolder()
{
    const char *h = getenv("HOME");
    if (h && *h)
        return h;
    struct passwd *pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "/";
}

// Resolves a name typed by the user (cp1252, \ or /) against the dialog's
// folder, into a file-system path.
std::string Resolve(const FileDlg *f, const std::string &typed)
{
    // Converted before joining, because f->dir is UTF-8 and the two must not be mixed in one path.
    std::string t = PlatformCp1252ToUtf8(typed.c_str());
    std::replace(t.begin(), t.end(), '\\', '/');
    if (t.size() >= 2 && t[1] == ':')
        t = t.substr(2); // a drive letter means nothing here
    // With the folder "/home/u", "sub\a.tga" becomes "/home/u/sub/a.tga", while "C:\a.tga" has
    // lost its drive by now and stays "/a.tga".
    std::string full = !t.empty() && t[0] == '/' ? t : Join(f->dir, t);
    std::string r = PlatformResolvePath(full.c_str());
    // Tidy "." and ".." so the folder list shows a clean chain.
    std::vector<std::string> parts;
    // Splits at the slashes and keeps a stack of parts: "/a/./b/../c" leaves "a" and "c". A ".."
    // with nothing left to remove is dropped, so the path can't climb above the root. This works
    // on the text alone, so ".." after a symbolic link removes the link's name.
    size_t i = 0;
    while (i <= r.size()) {
        size_t j = r.find('/', i);
        if (j == std::string::npos)
            j = r.size();
        std::string part = r.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    // Each part gets a slash in front, so the result is absolute and has no trailing slash except
    // for the root itself. FileDlg::dir needs that form.
    std::string out;
    for (auto &p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

// Tells a pattern from a file name. OnOk filters on a pattern instead of opening it, InitDialog
// starts with it as the filter, and GetFileTitleA refuses it.
bool HasWildcard(const std::string &s)
{
    return s.find_first_of("*?") != std::string::npos;
}

// Reads pairs of null-terminated strings up to an empty text: "Targa\0*.tga\0\0" gives one filter.
// A null pointer gives no filters, and CurrentPatterns then shows all names.
std::vector<Filter> ParseFilters(LPCSTR f)
{
    std::vector<Filter> out;
    while (f && *f) {
        Filter fl;
        fl.text = f;
        // The extra one steps over the terminator, onto the pattern string that belongs to this
        // text.
        f += strlen(f) + 1;
        fl.patterns = f;
        f += strlen(f) + 1;
        out.push_back(fl);
        if (!*(f - 1) && !*f)
            break;
    }
    return out;
}

// A typed wildcard comes first, then the selected type's patterns, then "*" when the program gave
// no filters.
std::string CurrentPatterns(const FileDlg *f)
{
    if (!f->patternOverride.empty())
        return f->patternOverride;
    DWORD i = f->ofn->nFilterIndex;
    if (f->filters.empty())
        return "*";
    // The index counts from one. Zero or a number past the end, such as 3 with two filters, means
    // the first filter; this also keeps the subtraction below in range.
    if (i == 0 || i > f->filters.size())
        i = 1;
    return f->filters[i - 1].patterns;
}

// Tries the patterns between semicolons in turn; one match is enough. Both arguments are in code
// page 1252.
bool Matches(const std::string &patterns, const std::string &name)
{
    size_t i = 0;
    while (i <= patterns.size()) {
        size_t j = patterns.find(';', i);
        if (j == std::string::npos)
            j = patterns.size();
        std::string p = patterns.substr(i, j - i);
        // Allows lists written with a space after the semicolon, as in "*.tga; *.tif".
        while (!p.empty() && p[0] == ' ')
            p.erase(0, 1);
        // By DOS custom "*.*" means all files, but as a plain pattern it would miss names without
        // a dot, such as "README".
        if (p == "*.*")
            p = "*";
        // An empty piece, as after a trailing semicolon, is skipped; an empty pattern list
        // therefore matches nothing.
        if (!p.empty() && PlatformWildcardMatch(p.c_str(), name.c_str()))
            return true;
        i = j + 1;
    }
    return false;
}

bool LessNoCase(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Rebuilds the file list from f->dir and the current patterns, so both must be set before the
// call. A program template without lst1 makes it do nothing.
void FillFiles(HWND h, FileDlg *f)
{
    HWND list = GetDlgItem(h, lst1);
    if (!list)
        return;
    // Drawing is held back while the list is emptied and filled, then turned on again and the
    // whole list repainted.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    std::vector<std::string> names;
    std::string patterns = CurrentPatterns(f);
    // A folder that can't be opened leaves the list empty.
    if (DIR *d = opendir(f->dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            // Hides dot files, and with them the "." and ".." entries.
            if (n[0] == '.')
                continue;
            if (IsDir(Join(f->dir, n)))
                continue;
            // The folder test above needs the UTF-8 name; the patterns and the list box need code
            // page 1252.
            std::string cp = PlatformUtf8ToCp1252(n.c_str());
            if (Matches(patterns, cp))
                names.push_back(cp);
        }
        closedir(d);
    }
    // readdir gives no useful order, and a program's own list box may lack LBS_SORT.
    std::sort(names.begin(), names.end(), LessNoCase);
    for (auto &n : names)
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)n.c_str());
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, NULL, TRUE);
}

// Item i of the list box and f->folders[i] must name the same folder, so each item added is paired
// with a push in the same order. The vector is rebuilt even when the template has no lst2.
void FillFolders(HWND h, FileDlg *f)
{
    f->folders.clear();
    HWND list = GetDlgItem(h, lst2);
    if (list) {
        SendMessageA(list, WM_SETREDRAW, FALSE, 0);
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
    }
    // The chain from the root: "/", then each part, indented by depth.
    std::vector<std::string> chain;
    // Climbs from the current folder and inserts at the front: "/home/u" gives "/", "/home",
    // "/home/u".
    for (std::string p = f->dir;; p = Parent(p)) {
        chain.insert(chain.begin(), p);
        if (p == "/" || p == ".")
            break;
    }
    int depth = 0;
    for (auto &p : chain) {
        // Two spaces for each level. The root is spelled out because its BaseName is empty.
        std::string shown = std::string((size_t)depth * 2, ' ') + (p == "/" ? "/" : PlatformUtf8ToCp1252(BaseName(p).c_str()));
        if (list)
            SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)shown.c_str());
        f->folders.push_back(p);
        depth++;
    }
    // Taken before the sub-folders are added, while the current folder is still the last entry;
    // for "/home/u" that is row 2.
    int current = (int)f->folders.size() - 1;
    std::vector<std::string> subs;
    if (DIR *d = opendir(f->dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n[0] == '.')
                continue;
            if (IsDir(Join(f->dir, n)))
                subs.push_back(n);
        }
        closedir(d);
    }
    std::sort(subs.begin(), subs.end(), LessNoCase);
    // depth now equals the length of the chain, so the sub-folders stand one step further in than
    // the current folder.
    for (auto &n : subs) {
        std::string shown = std::string((size_t)depth * 2, ' ') + PlatformUtf8ToCp1252(n.c_str());
        if (list)
            SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)shown.c_str());
        // The item's text is indented and converted, so the path to open is kept here in UTF-8.
        f->folders.push_back(Join(f->dir, n));
    }
    if (list) {
        SendMessageA(list, LB_SETCURSEL, (WPARAM)current, 0);
        SendMessageA(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, NULL, TRUE);
    }
    SetDlgItemTextA(h, stc1, PlatformUtf8ToCp1252(f->dir.c_str()).c_str());
}

// Runs again on each folder change, so the combo's selection follows the current folder. With a
// home folder of "/" there is one entry.
void FillDrives(HWND h, FileDlg *f)
{
    HWND combo = GetDlgItem(h, cmb2);
    f->drives = {"/"};
    std::string home = HomeFolder();
    if (home != "/")
        f->drives.push_back(home);
    if (!combo)
        return;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    int sel = 0;
    for (size_t i = 0; i < f->drives.size(); i++) {
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)PlatformUtf8ToCp1252(f->drives[i].c_str()).c_str());
        const std::string &d = f->drives[i];
        // Home is selected when the current folder is home itself or lies below it. The character
        // after the prefix must be a slash: with home "/home/an", the folder "/home/anna" doesn't
        // count. A matching prefix also means the index is in range.
        if (d != "/" && f->dir.compare(0, d.size(), d) == 0 && (f->dir.size() == d.size() || f->dir[d.size()] == '/'))
            sel = (int)i;
    }
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)sel, 0);
}

// A path that is no folder is ignored, and the dialog stays where it was.
void ChangeFolder(HWND h, FileDlg *f, const std::string &dir)
{
    if (!IsDir(dir))
        return;
    // Copied before the lists are refilled: OnCommand passes a reference into f->folders or
    // f->drives, and the calls below clear or replace those. The parameter must not be read after
    // this line.
    f->dir = dir;
    FillFolders(h, f);
    FillFiles(h, f);
    FillDrives(h, f);
}

// The hook's answer to a message: non-zero from the hook or in
// DWL_MSGRESULT.
UINT_PTR CallHook(HWND h, FileDlg *f, UINT msg, WPARAM wp, LPARAM lp)
{
    if (!(f->ofn->Flags & OFN_ENABLEHOOK) || !f->ofn->lpfnHook)
        return 0;
    // Cleared first, so a value left by an earlier message isn't taken for the answer to this one.
    SetWindowLongPtrA(h, DWLP_MSGRESULT, 0);
    UINT_PTR r = f->ofn->lpfnHook(h, msg, wp, lp);
    // For WM_INITDIALOG zero is an answer in itself, about the keyboard focus, so it is passed on
    // as it is.
    if (msg != WM_INITDIALOG && !r)
        r = (UINT_PTR)GetWindowLongPtrA(h, DWLP_MSGRESULT);
    return r;
}

// The dialog's own caption, so message boxes carry the title the program chose.
std::string Title(HWND h)
{
    char buf[256] = "";
    GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

void Complain(HWND h, const std::string &text)
{
    MessageBoxA(h, text.c_str(), Title(h).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// Fills the program's record from a chosen path; false when its buffer is
// too small (the size it needs is then in the first two bytes).
bool FillResult(HWND h, FileDlg *f, const std::string &path)
{
    OPENFILENAME *o = f->ofn;
    // The size is checked after conversion: an accented letter can take two bytes in UTF-8 but
    // takes one in code page 1252.
    std::string cp = PlatformUtf8ToCp1252(path.c_str());
    if (!o->lpstrFile || cp.size() + 1 > o->nMaxFile) {
        if (o->lpstrFile && o->nMaxFile >= 2) {
            // Counts the terminator and is capped at what a WORD holds. memcpy is used because a
            // char buffer need not be aligned for a WORD.
            WORD need = (WORD)std::min<size_t>(cp.size() + 1, 0xFFFF);
            memcpy(o->lpstrFile, &need, sizeof need);
        }
        SetError(FNERR_BUFFERTOOSMALL);
        return false;
    }
    memcpy(o->lpstrFile, cp.c_str(), cp.size() + 1);
    size_t slash = cp.find_last_of('/');
    // For "/a/b.tga" the name starts at 3 and the extension at 5.
    o->nFileOffset = (WORD)(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = cp.find_last_of('.');
    // A dot before the name belongs to a folder: in "/a.b/c" there is no extension, and the offset
    // is 6, that of the terminator.
    o->nFileExtension = (WORD)(dot != std::string::npos && dot >= o->nFileOffset ? dot + 1 : cp.size());
    // A title too long for its buffer is cut short, whereas a path too long makes the call fail.
    if (o->lpstrFileTitle && o->nMaxFileTitle)
        snprintf(o->lpstrFileTitle, o->nMaxFileTitle, "%s", cp.c_str() + o->nFileOffset);
    HWND ro = GetDlgItem(h, chx1);
    // The flag changes just where the user could see the box; otherwise the program's value stays.
    if (ro && !(o->Flags & OFN_HIDEREADONLY)) {
        if (IsDlgButtonChecked(h, chx1))
            o->Flags |= OFN_READONLY;
        else
            o->Flags &= ~OFN_READONLY;
    }
    HWND types = GetDlgItem(h, cmb1);
    if (types) {
        LRESULT i = SendMessageA(types, CB_GETCURSEL, 0, 0);
        if (i >= 0)
            o->nFilterIndex = (DWORD)i + 1;
    }
    // Cleared first, because the program may pass in a record still carrying the flag from an
    // earlier call.
    o->Flags &= ~OFN_EXTENSIONDIFFERENT;
    if (o->lpstrDefExt && *o->lpstrDefExt) {
        const char *ext = o->nFileExtension < cp.size() ? cp.c_str() + o->nFileExtension : "";
        if (strcasecmp(ext, o->lpstrDefExt) != 0)
            o->Flags |= OFN_EXTENSIONDIFFERENT;
    }
    return true;
}

// OK: a wildcard filters, a folder is entered, a file is checked against
// the flags and offered to the hook before the dialog ends.
void OnOk(HWND h, FileDlg *f)
{
    char buf[MAX_PATH * 2] = "";
    GetDlgItemTextA(h, edt1, buf, sizeof buf);
    std::string typed = buf;
    // Trailing blanks are dropped, so an entry of blanks counts as empty and OK does nothing.
    while (!typed.empty() && typed.back() == ' ')
        typed.pop_back();
    if (typed.empty())
        return;
    if (HasWildcard(typed)) {
        std::string folder = typed.find_first_of("/\\") != std::string::npos ? typed.substr(0, typed.find_last_of("/\\") + 1) : "";
        if (!folder.empty())
            ChangeFolder(h, f, Resolve(f, folder));
        // Must be set before FillFiles, which reads it through CurrentPatterns.
        f->patternOverride = BaseName(typed);
        FillFiles(h, f);
        return;
    }
    std::string path = Resolve(f, typed);
    if (IsDir(path)) {
        ChangeFolder(h, f, path);
        SetDlgItemTextA(h, edt1, f->patternOverride.empty() ? CurrentPatterns(f).c_str() : f->patternOverride.c_str());
        return;
    }
    OPENFILENAME *o = f->ofn;
    std::string base = BaseName(path);
    // A name without a dot gets the default extension: "map" becomes "map.tga". A save takes it in
    // each case; an open keeps "map" if that exists and "map.tga" doesn't.
    if (o->lpstrDefExt && *o->lpstrDefExt && base.find('.') == std::string::npos) {
        std::string with = PlatformResolvePath((path + "." + o->lpstrDefExt).c_str());
        if (f->save || !Exists(path) || Exists(with))
            path = with;
    }
    std::string shown = PlatformUtf8ToCp1252(path.c_str());
    // Checked ahead of the file itself, so a wrong folder is reported as such and not as a missing
    // file.
    if ((o->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsDir(Parent(path))) {
        Complain(h, shown + "\nPath does not exist.\nPlease verify the correct path was given.");
        return;
    }
    if (!f->save && (o->Flags & OFN_FILEMUSTEXIST) && !Exists(path)) {
        Complain(h, shown + "\nFile not found.\nPlease verify the correct filename was given.");
        return;
    }
    if (f->save && (o->Flags & OFN_OVERWRITEPROMPT) && Exists(path)) {
        std::string q = shown + " already exists.\nDo you want to replace it?";
        if (MessageBoxA(h, q.c_str(), Title(h).c_str(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
    }
    if (f->save && (o->Flags & OFN_CREATEPROMPT) == 0 && !IsDir(Parent(path))) {
        Complain(h, shown + "\nPath does not exist.\nPlease verify the correct path was given.");
        return;
    }
    // IDABORT makes RunFileDialog return FALSE while the error set by FillResult stays for the
    // program to read.
    if (!FillResult(h, f, path)) {
        EndDialog(h, IDABORT);
        return;
    }
    // Asked after the record is filled, because the hook judges the name by reading it there.
    if (CallHook(h, f, f->fileOkMsg, 0, (LPARAM)o))
        return; // the hook refused the name: the dialog stays
    // The typed name may lie outside the folder shown; RunFileDialog makes this one the process's
    // current folder.
    f->dir = Parent(path);
    EndDialog(h, IDOK);
}

void InitDialog(HWND h, FileDlg *f)
{
    OPENFILENAME *o = f->ofn;
    if (o->lpstrTitle)
        SetWindowTextA(h, o->lpstrTitle);
    HWND types = GetDlgItem(h, cmb1);
    if (types) {
        for (auto &fl : f->filters)
            SendMessageA(types, CB_ADDSTRING, 0, (LPARAM)fl.text.c_str());
        DWORD i = o->nFilterIndex;
        if (i == 0 || i > f->filters.size())
            i = 1;
        // Written back in range, since CurrentPatterns is about to read it for the name edit and
        // the file list.
        o->nFilterIndex = f->filters.empty() ? 0 : i;
        SendMessageA(types, CB_SETCURSEL, (WPARAM)i - 1, 0);
    }
    HWND ro = GetDlgItem(h, chx1);
    if (ro) {
        if (o->Flags & OFN_HIDEREADONLY)
            ShowWindow(ro, SW_HIDE);
        else
            CheckDlgButton(h, chx1, (o->Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
    }
    if (HWND help = GetDlgItem(h, psh15))
        if (!(o->Flags & OFN_SHOWHELP))
            ShowWindow(help, SW_HIDE);
    if (HWND net = GetDlgItem(h, psh14))
        ShowWindow(net, SW_HIDE); // no network drives to connect here
    // The starting name: the program's, else the type's patterns.
    std::string initial = o->lpstrFile ? o->lpstrFile : "";
    std::string name = BaseName(initial);
    // A starting name such as "*.tga" acts as a typed wildcard from the outset. An empty one shows
    // the selected type's patterns.
    if (name.empty() || HasWildcard(name)) {
        if (HasWildcard(name))
            f->patternOverride = name;
        name = CurrentPatterns(f);
    }
    SendDlgItemMessageA(h, edt1, EM_LIMITTEXT, MAX_PATH, 0);
    SetDlgItemTextA(h, edt1, name.c_str());
    // Filled last, because the file list depends on the type index and the wildcard settled above.
    FillFolders(h, f);
    FillFiles(h, f);
    FillDrives(h, f);
}

void OnCommand(HWND h, FileDlg *f, int id, int code)
{
    switch (id) {
    case IDOK:
        OnOk(h, f);
        break;
    case IDCANCEL:
        EndDialog(h, IDCANCEL);
        break;
    case psh15:
        if (HWND owner = f->ofn->hwndOwner)
            SendMessageA(owner, RegisterWindowMessageA(HELPMSGSTRINGA), (WPARAM)h, (LPARAM)f->ofn);
        break;
    case lst1:
        // A click copies the name to the edit and tells the hook; a double click copies it and
        // then acts as OK, which reads the edit.
        if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
            HWND list = GetDlgItem(h, lst1);
            int i = (int)SendMessageA(list, LB_GETCURSEL, 0, 0);
            if (i < 0)
                break;
            char buf[MAX_PATH * 2] = "";
            // The length excludes the terminator, so it must be strictly less than the buffer. A
            // longer item leaves the text empty.
            if (SendMessageA(list, LB_GETTEXTLEN, (WPARAM)i, 0) < (LRESULT)sizeof buf)
                SendMessageA(list, LB_GETTEXT, (WPARAM)i, (LPARAM)buf);
            SetDlgItemTextA(h, edt1, buf);
            if (code == LBN_SELCHANGE)
                CallHook(h, f, f->selChangeMsg, lst1, MAKELPARAM(i, 1));
            if (code == LBN_DBLCLK)
                OnOk(h, f);
        }
        break;
    case lst2:
        if (code == LBN_DBLCLK) {
            int i = (int)SendDlgItemMessageA(h, lst2, LB_GETCURSEL, 0, 0);
            if (i >= 0 && (size_t)i < f->folders.size())
                ChangeFolder(h, f, f->folders[(size_t)i]);
        }
        break;
    case cmb1:
        if (code == CBN_SELCHANGE) {
            LRESULT i = SendDlgItemMessageA(h, cmb1, CB_GETCURSEL, 0, 0);
            if (i >= 0) {
                f->ofn->nFilterIndex = (DWORD)i + 1;
                // Picking a type replaces a wildcard typed earlier, which would otherwise go on
                // hiding the new patterns.
                f->patternOverride.clear();
                FillFiles(h, f);
                char buf[MAX_PATH * 2] = "";
                GetDlgItemTextA(h, edt1, buf, sizeof buf);
                // Replaces a pattern or an empty edit, but keeps a file name the user has typed.
                if (!*buf || HasWildcard(buf))
                    SetDlgItemTextA(h, edt1, CurrentPatterns(f).c_str());
            }
        }
        break;
    case cmb2:
        if (code == CBN_SELCHANGE) {
            LRESULT i = SendDlgItemMessageA(h, cmb2, CB_GETCURSEL, 0, 0);
            if (i >= 0 && (size_t)i < f->drives.size())
                ChangeFolder(h, f, f->drives[(size_t)i]);
        }
        break;
    }
}

INT_PTR CALLBACK FileDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    FileDlg *f = (FileDlg *)GetPropA(h, "PelloraFileDlg");
    if (msg == WM_INITDIALOG) {
        f = (FileDlg *)lp;
        // Set before the controls are filled, since filling them can send notifications back to
        // this procedure.
        SetPropA(h, "PelloraFileDlg", (HANDLE)f);
        InitDialog(h, f);
        // The hook runs once the controls are filled, so it can change them, and it gets the
        // program's record as lParam instead of the FileDlg.
        if (f->ofn->Flags & OFN_ENABLEHOOK)
            return (INT_PTR)CallHook(h, f, WM_INITDIALOG, wp, (LPARAM)f->ofn);
        return TRUE;
    }
    // Messages can arrive before WM_INITDIALOG, when there is no state yet.
    if (!f)
        return FALSE;
    if (msg == WM_DESTROY) {
        CallHook(h, f, msg, wp, lp);
        RemovePropA(h, "PelloraFileDlg");
        return FALSE;
    }
    // The hook sees each message first; non-zero means it handled it.
    if (CallHook(h, f, msg, wp, lp))
        return TRUE;
    if (msg == WM_COMMAND) {
        OnCommand(h, f, LOWORD(wp), HIWORD(wp));
        return TRUE;
    }
    return FALSE;
}

// The standard template: the layout of the old-style dialog.
void BuildTemplate(cdlg::Tmpl &t)
{
    // The order of the items is the tab order, and a label's & key goes to the next control that
    // takes the focus, so labels stay ahead of their controls.
    t.Item(SS_LEFT, 6, 6, 76, 9, stc3, 0x82, "File &Name:");
    t.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 6, 16, 90, 12, edt1, 0x81, "");
    t.Item(LBS_SORT | LBS_NOTIFY | LBS_HASSTRINGS | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 6, 32, 90, 68, lst1, 0x83, "");
    t.Item(SS_LEFT, 110, 6, 92, 9, -1, 0x82, "&Folders:");
    // SS_NOPREFIX shows an ampersand in a folder name as it is.
    t.Item(SS_LEFT | SS_NOPREFIX, 110, 18, 92, 9, stc1, 0x82, "");
    // No LBS_SORT here: sorting would break the match between rows and f->folders.
    t.Item(LBS_NOTIFY | LBS_HASSTRINGS | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 110, 32, 92, 68, lst2, 0x83, "");
    t.Item(SS_LEFT, 6, 104, 90, 9, stc2, 0x82, "List Files of &Type:");
    t.Item(CBS_DROPDOWNLIST | CBS_AUTOHSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 6, 114, 90, 36, cmb1, 0x85, "");
    t.Item(SS_LEFT, 110, 104, 92, 9, stc4, 0x82, "Dri&ves:");
    t.Item(CBS_DROPDOWNLIST | CBS_AUTOHSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 110, 114, 92, 68, cmb2, 0x85, "");
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 208, 6, 50, 14, IDOK, 0x80, "OK");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 208, 24, 50, 14, IDCANCEL, 0x80, "Cancel");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 208, 46, 50, 14, psh15, 0x80, "&Help");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 208, 64, 50, 14, psh14, 0x80, "Net&work...");
    t.Item(BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 208, 86, 50, 12, chx1, 0x80, "&Read Only");
}

BOOL RunFileDialog(OPENFILENAME *o, bool save)
{
    // Cleared at the start, so FALSE with no error means the user cancelled.
    SetError(0);
    if (!o) {
        SetError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if (o->lStructSize != sizeof(OPENFILENAME)) {
        SetError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if ((o->Flags & OFN_ENABLEHOOK) && !o->lpfnHook) {
        SetError(CDERR_NOHOOK);
        return FALSE;
    }
    FileDlg f;
    f.ofn = o;
    f.save = save;
    f.filters = ParseFilters(o->lpstrFilter);
    f.fileOkMsg = RegisterWindowMessageA(FILEOKSTRINGA);
    f.selChangeMsg = RegisterWindowMessageA(LBSELCHSTRINGA);
    std::string start;
    std::string initial = o->lpstrFile ? o->lpstrFile : "";
    if (initial.find_first_of("/\\") != std::string::npos) {
        // Resolve joins relative names to f.dir, so it needs a folder first. With "/home/u"
        // current, "maps\a.tga" starts the dialog in "/home/u/maps".
        f.dir = Cwd();
        start = Parent(Resolve(&f, initial));
    }
    // The folder in the file name comes first, then lpstrInitialDir, then the current folder; one
    // that doesn't exist gives way to the next.
    if ((start.empty() || !IsDir(start)) && o->lpstrInitialDir && *o->lpstrInitialDir) {
        f.dir = Cwd();
        start = Resolve(&f, o->lpstrInitialDir);
    }
    if (start.empty() || !IsDir(start))
        start = Cwd();
    f.dir = start;

    cdlg::Tmpl t(save ? "Save As" : "Open", 264, 134);
    BuildTemplate(t);
    INT_PTR r = cdlg::RunDialog((o->Flags & OFN_ENABLETEMPLATE) != 0, (o->Flags & OFN_ENABLETEMPLATEHANDLE) != 0,
                                o->hInstance, o->lpTemplateName, t, o->hwndOwner, FileDlgProc, (LPARAM)&f);
    if (r == -1) {
        // RunDialog may have left a more exact error, such as a missing template, which must not
        // be overwritten.
        if (!CommDlgExtendedError())
            SetError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    if (r != IDOK)
        return FALSE;
    // A failure here sets the last error but doesn't undo the choice; the call still returns TRUE.
    if (!(o->Flags & OFN_NOCHANGEDIR) && chdir(f.dir.c_str()) != 0)
        PlatformSetLastErrorFromErrno(errno);
    return TRUE;
}

} // namespace

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA lpofn)
{
    return RunFileDialog(lpofn, false);
}

BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA lpofn)
{
    return RunFileDialog(lpofn, true);
}

// Returns 0 when the title was copied, a negative number for a name it can't use, or else the
// buffer size needed. "a.tga" with a 5-byte buffer returns 6. The extension stays in the title.
short WINAPI GetFileTitleA(LPCSTR lpszFile, LPSTR lpszTitle, WORD cchSize)
{
    if (!lpszFile)
        return -1;
    std::string t = BaseName(lpszFile);
    if (t.empty() || HasWildcard(t))
        return -1;
    if (!lpszTitle || cchSize < t.size() + 1)
        return (short)(t.size() + 1);
    memcpy(lpszTitle, t.c_str(), t.size() + 1);
    return 0;
}
