// What the standard controls share: colours from the parent, notifications,
// fonts, and the registration of the built-in classes.
#include "user/controls.h"
#include "user/dialog.h"
#include "win32.h"

#include <strings.h>
#include <cstring>
#include <mutex>

namespace ctl {

// Gives the standard controls their colours, fonts, parent notifications and list storage, and
// registers the built-in window classes. A painting control asks its parent for a brush first;
// only an answer of 0, or no parent, makes the code set system colours on the DC itself. Measuring
// goes through the same font choice as drawing, so line heights match the text. The item helpers
// work on a vector the caller owns, and class registration runs once per process.
HBRUSH ParentBrush(HWND hwnd, HDC dc, UINT msg)
{
    HWND parent = GetParent(hwnd);
    HBRUSH br = parent ? (HBRUSH)SendMessageA(parent, msg, (WPARAM)dc, (LPARAM)hwnd) : nullptr;
    if (br)
        return br;
    bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
    SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(window ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    return GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE);
}

void Notify(HWND hwnd, int code)
{
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), (LPARAM)hwnd);
}

HFONT DrawFont(HFONT set)
{
    return set ? set : dlg::DefaultFont();
}

int LineHeight(HFONT font)
{
    HDC dc = GetDC(NULL);
    HGDIOBJ old = SelectObject(dc, DrawFont(font));
    TEXTMETRIC tm;
    memset(&tm, 0, sizeof tm);
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(NULL, dc);
    // When the metrics call fails, tm is still zeroed, and 13 stands in so that no caller gets a
    // height of 0.
    return tm.tmHeight > 0 ? (int)tm.tmHeight : 13;
}

int TextWidth(HDC dc, const char *text, int len)
{
    SIZE sz = {0, 0};
    if (len > 0)
        GetTextExtentPoint32(dc, text, len, &sz);
    return sz.cx;
}

void PaintWith(HWND h, void (*paint)(HWND, HDC))
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(h, dc);
    EndPaint(h, &ps);
}

int InsertItem(std::vector<ListItem> &items, int at, LPARAM lParam, bool hasStrings, bool sorted)
{
    ListItem e;
    if (hasStrings)
        e.text = lParam ? (LPCSTR)lParam : "";
    else
        e.data = (ULONG_PTR)lParam;
    // A position within range is used as given, even in a sorted box. With three items, 3 is valid
    // and appends, while -1 or 4 takes the path below.
    if (at < 0 || at > (int)items.size()) {
        at = (int)items.size();
        if (sorted && hasStrings) {
            at = 0;
            // Equal texts are passed over, so a duplicate lands after those already there: "b" put
            // into a, B, c goes to position 2. The scan relies on the items being in order
            // already.
            while (at < (int)items.size() && strcasecmp(items[at].text.c_str(), e.text.c_str()) <= 0)
                at++;
        }
    }
    items.insert(items.begin() + at, e);
    return at;
}

int FindItem(const std::vector<ListItem> &items, int after, LPCSTR s, bool exact)
{
    int n = (int)items.size();
    if (!s || n == 0)
        return -1;
    size_t len = strlen(s);
    for (int k = 1; k <= n; k++) {
        // Each item is tried once and the starting one last: with n = 3, after = 1 gives 2, 0, 1,
        // and any negative after gives 0, 1, 2.
        int i = ((after < 0 ? -1 : after) + k) % n;
        const std::string &t = items[i].text;
        if (exact ? strcasecmp(t.c_str(), s) == 0 : strncasecmp(t.c_str(), s, len) == 0)
            return i;
    }
    return -1;
}

void RegisterControl(const char *name, WNDPROC proc, UINT style, HCURSOR cursor)
{
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = sizeof(void *);
    wc.hCursor = cursor;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

} // namespace ctl

namespace dlg {

void RegisterClasses()
{
    static std::once_flag once;
    // A thread that calls in while another is registering waits here until all the classes exist.
    std::call_once(once, [] {
        WNDCLASSA wc;
        memset(&wc, 0, sizeof wc);
        wc.style = CS_GLOBALCLASS | CS_SAVEBITS | CS_DBLCLKS;
        wc.lpfnWndProc = DefDlgProc;
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
        wc.lpszClassName = WC_DIALOG;
        RegisterClassA(&wc);
        ctl::RegisterButton();
        ctl::RegisterStatic();
        ctl::RegisterEdit();
        ctl::RegisterListBox();
        ctl::RegisterComboBox();
        ctl::RegisterScrollBar();
        RegisterMdiClient();
    });
}

} // namespace dlg
