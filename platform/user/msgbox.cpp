// MessageBox: a modal dialog built at run time from the text, the icon and
// the buttons its type asks for; MessageBeep.
#include "user/controls.h"
#include "user/dialog.h"
#include "user/resource.h"
#include "win32.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// These ids differ from those ButtonsOf hands out, so a WM_COMMAND carrying one of them closes
// nothing.
const int kTextId = 0xFFFF;
const int kIconId = 0xFFFE;

// Lives on MessageBox's stack. BoxProc gets its address with WM_INITDIALOG and keeps it in
// DWLP_USER, which works because the dialog call returns only when the box is done.
struct Box {
    UINT type;
    std::vector<int> buttons;
    std::vector<HWND> disabled; // task-modal: the thread's windows this box disabled
};

// Builds a dialog template in memory as 16-bit words. The order of the calls is the binary layout,
// so none may be moved or left out.
struct Tmpl {
    std::vector<WORD> w;
    void word(WORD v) { w.push_back(v); }
    void dword(DWORD v) { word(LOWORD(v)); word(HIWORD(v)); }
    void text(const std::string &s)
    {
        RcAppendUtf16(w, s);
        word(0);
    }
    // Each item must start on a 4-byte boundary counted from the start: 21 words are padded to 22.
    void align() { if (w.size() % 2) word(0); }
    void item(DWORD style, int x, int y, int cx, int cy, int id, WORD atom, const std::string &t)
    {
        align();
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        word((WORD)x);
        word((WORD)y);
        word((WORD)cx);
        word((WORD)cy);
        word((WORD)id);
        // 0xFFFF says that the class follows as a number and not as a string.
        word(0xFFFF);
        word(atom);
        text(t);
        word(0);
    }
};

const char *ButtonText(int id)
{
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    default: return "";
    }
}

// The order is both the order on screen, left to right, and the numbering for the default button.
// MB_OK and unknown types fall to the single OK.
std::vector<int> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

INT_PTR CALLBACK BoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Box *box = (Box *)GetWindowLongPtrA(h, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG: {
        box = (Box *)lParam;
        SetWindowLongPtrA(h, DWLP_USER, lParam);
        // MB_DEFBUTTON2 (0x100) gives index 1. An index past the end, such as 3 in a box with two
        // buttons, falls back to the first.
        size_t def = (box->type & MB_DEFMASK) >> 8;
        if (def >= box->buttons.size())
            def = 0;
        HWND b = GetDlgItem(h, box->buttons[def]);
        SendMessageA(h, DM_SETDEFID, box->buttons[def], 0);
        SetFocus(b);
        MessageBeep(box->type & MB_ICONMASK);
        // FALSE tells the dialog manager that the focus is already set, so it leaves it alone.
        return FALSE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        // Commands can arrive before WM_INITDIALOG has stored the box.
        if (!box)
            return FALSE;
        if (std::find(box->buttons.begin(), box->buttons.end(), id) != box->buttons.end()) {
            EndDialog(h, id);
        } else if (id == IDCANCEL && box->buttons.size() == 1 && box->buttons[0] == IDOK) {
            EndDialog(h, IDOK); // Esc answers a box that has only OK
        }
        // An id the box does not offer is swallowed: IDCANCEL in a Yes/No box leaves it open.
        return TRUE;
    }
    }
    return FALSE;
}

BOOL CALLBACK DisableOne(HWND h, LPARAM lParam)
{
    Box *box = (Box *)lParam;
    // Only windows that are enabled now are recorded, so those the program had disabled itself
    // stay so after the box closes.
    if (IsWindowEnabled(h) && IsWindowVisible(h)) {
        EnableWindow(h, FALSE);
        box->disabled.push_back(h);
    }
    return TRUE;
}

} // namespace

int WINAPI MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    dlg::RegisterClasses();
    std::string text = lpText ? lpText : "";
    std::string caption = lpCaption ? lpCaption : "Error";
    Box box;
    box.type = uType;
    box.buttons = ButtonsOf(uType);

    // Layout in dialog units of the dialog font.
    int bx, by;
    dlg::FontBaseUnits(dlg::DefaultFont(), &bx, &by);
    HDC dc = GetDC(NULL);
    HGDIOBJ old = SelectObject(dc, dlg::DefaultFont());
    int maxW = GetSystemMetrics(SM_CXSCREEN) * 5 / 8;
    RECT tr = {0, 0, maxW, 0};
    DrawText(dc, text.c_str(), (int)text.size(), &tr, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(NULL, dc);
    // Pixels become dialog units, rounded up so the text is not cut: with bx 8, 101 pixels give
    // 411 / 8 = 51, plus 2 to spare, 53.
    int textW = (int)((tr.right - tr.left) * 4 + bx - 1) / bx + 2;
    int textH = (int)((tr.bottom - tr.top) * 8 + by - 1) / by;
    bool icon = (uType & MB_ICONMASK) != 0;
    int iconDu = icon ? (32 * 4 + bx - 1) / bx : 0, iconDv = icon ? (32 * 8 + by - 1) / by : 0;
    const int margin = 7, btnW = 50, btnH = 14, gap = 6;
    int nb = (int)box.buttons.size();
    // Three buttons take 3 * 50 + 2 * 6 = 162 units; with both margins the box is at least 176
    // wide.
    int buttonsW = nb * btnW + (nb - 1) * gap;
    int textX = margin + (icon ? iconDu + 8 : 0);
    int contentW = std::max(textX + textW + margin, buttonsW + 2 * margin);
    int bodyH = std::max(textH, iconDv);
    // The text is centred against the icon when the icon is the taller one.
    int textY = margin + (bodyH - textH) / 2;
    int btnY = margin + bodyH + 8;
    int height = btnY + btnH + margin;

    Tmpl t;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER | DS_NOIDLEMSG;
    t.dword(style);
    t.dword((uType & (MB_SYSTEMMODAL | MB_TOPMOST)) ? WS_EX_TOPMOST : 0);
    // Must equal the number of item() calls below: the buttons, the text and the icon if there is
    // one.
    t.word((WORD)(nb + 1 + (icon ? 1 : 0)));
    t.word(0);
    t.word(0);
    t.word((WORD)contentW);
    t.word((WORD)height);
    t.word(0);
    t.word(0);
    t.text(caption);
    // DS_SETFONT requires the point size and the face name right after the caption.
    t.word(8);
    t.text("MS Sans Serif");
    if (icon) {
        int idi = (uType & MB_ICONMASK) == MB_ICONHAND ? 32513 : (uType & MB_ICONMASK) == MB_ICONQUESTION ? 32514
                  : (uType & MB_ICONMASK) == MB_ICONEXCLAMATION ? 32515 : 32516;
        t.item(SS_ICON, margin, margin + (bodyH - iconDv) / 2, 0, 0, kIconId, 0x82, "#" + std::to_string(idi));
    }
    t.item(SS_LEFT | SS_NOPREFIX, textX, textY, textW, textH, kTextId, 0x82, text);
    int x = (contentW - buttonsW) / 2;
    for (int i = 0; i < nb; i++) {
        t.item(WS_TABSTOP | (i == 0 ? WS_GROUP : 0) | BS_PUSHBUTTON, x, btnY, btnW, btnH, box.buttons[i], 0x80, ButtonText(box.buttons[i]));
        x += btnW + gap;
    }

    // A task-modal box keeps the thread's other windows from input while
    // it runs.
    if (uType & MB_TASKMODAL)
        EnumThreadWindows(GetCurrentThreadId(), DisableOne, (LPARAM)&box);
    // The thread's windows were disabled before this call creates the dialog, so the box is not
    // among them.
    INT_PTR r = DialogBoxIndirectParam(NULL, (LPCDLGTEMPLATE)t.w.data(), hWnd, BoxProc, (LPARAM)&box);
    // The program may have destroyed some of these windows while the box was up, hence the check.
    for (HWND h : box.disabled)
        if (IsWindow(h))
            EnableWindow(h, TRUE);
    // A failed dialog call answers 0 or -1; both become 0, which is no button's id.
    return r > 0 ? (int)r : 0;
}

BOOL WINAPI MessageBeep(UINT uType)
{
    (void)uType;
    return TRUE;
}
