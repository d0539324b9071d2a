// The dialog manager: dialogs made from templates, the modal loop,
// DefDlgProc, keyboard navigation (IsDialogMessage) and the dialog item
// calls.
#include "user/dialog.h"
#include "user/resource.h"
#include "win32.h"

#include <strings.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace dlg {

namespace {

// One control as read from the template. Position and size are still in dialog units, and
// CreateFromTemplate turns them into pixels once the dialog's font is known.
struct Item {
    DWORD style = 0, exStyle = 0, helpId = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    RcNameOrOrd cls, text;
};

// The old and the extended template form both end up in this one structure, so CreateFromTemplate
// needs no knowledge of which was read. The defaults stand for fields that a form or style leaves
// out, such as weight and italic in the old form.
struct Template {
    bool ex = false;
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    RcNameOrOrd menu, cls;
    std::string caption;
    int pointSize = 0, weight = FW_NORMAL;
    bool italic = false;
    std::string face;
    std::vector<Item> items;
};

// Reads a template of either form; false when it is damaged.
bool ReadTemplate(const BYTE *base, size_t size, Template *t)
{
    // p is the read position and moves forward field by field. The need checks compare the bytes
    // left before p with what the next fixed-size group takes.
    const BYTE *p = base, *end = base + size;
    auto need = [&](size_t n) { return (size_t)(end - p) >= n; };
    // Reads a field that is either a 0xFFFF marker with an ordinal (4 bytes) or a zero-terminated
    // string of 16-bit characters. RcReadNameOrOrd is given no end pointer, so the field is first
    // walked with q to prove that its ordinal or terminator lies inside the buffer.
    auto name = [&](RcNameOrOrd *out) {
        if (!need(2))
            return false;
        const BYTE *q = p;
        if (RcWord(q) == 0xFFFF) {
            if (!need(4))
                return false;
        } else {
            while (q + 2 <= end && RcWord(q) != 0)
                q += 2;
            if (q + 2 > end)
                return false;
        }
        p = RcReadNameOrOrd(p, out);
        return true;
    };
    // For fields that can only be used as text, the caption and the face name: an ordinal is
    // consumed but yields an empty string.
    auto text = [&](std::string *out) {
        RcNameOrOrd n;
        if (!name(&n))
            return false;
        *out = n.isOrd ? std::string() : n.text;
        return true;
    };
    // The smallest header is the old form's: style and exStyle (8 bytes), then the count and four
    // coordinates (10 bytes).
    if (!need(18))
        return false;
    // The extended form opens with the words 1 and 0xFFFF where the old form has its style. Its
    // header is 8 bytes longer, hence the second check for 26.
    t->ex = RcWord(p) == 1 && RcWord(p + 2) == 0xFFFF;
    if (t->ex) {
        if (!need(26))
            return false;
        t->exStyle = RcDword(p + 8);
        t->style = RcDword(p + 12);
        p += 16;
    } else {
        t->style = RcDword(p);
        t->exStyle = RcDword(p + 4);
        p += 8;
    }
    // From here both forms agree again: item count, then position and size. The cast to short
    // keeps negative coordinates, so the word 0xFFFE reads as -2.
    int count = RcWord(p);
    t->x = (short)RcWord(p + 2);
    t->y = (short)RcWord(p + 4);
    t->cx = (short)RcWord(p + 6);
    t->cy = (short)RcWord(p + 8);
    p += 10;
    if (!name(&t->menu) || !name(&t->cls) || !text(&t->caption))
        return false;
    // The font fields are present only with DS_SETFONT. Reading them without that bit, or skipping
    // them with it, would put each following item at the wrong offset.
    if (t->style & DS_SETFONT) {
        if (!need(2))
            return false;
        t->pointSize = RcWord(p);
        p += 2;
        if (t->ex) {
            if (!need(4))
                return false;
            // Only the extended form has weight, an italic byte and one more byte, which is
            // stepped over.
            t->weight = RcWord(p);
            t->italic = p[2] != 0;
            p += 4;
        }
        if (!text(&t->face))
            return false;
    }
    for (int i = 0; i < count; i++) {
        // Each item starts on a 4-byte boundary counted from the start of the template, not from
        // the memory address. An item before it that ends at offset 29 puts the next at (29 + 3) &
        // ~3 = 32.
        p = base + ((p - base + 3) & ~(size_t)3);
        Item it;
        // The two forms store style and exStyle in opposite order, and the extended one puts a
        // help id before them. The sizes checked, 24 and 18, cover everything up to the class
        // field.
        if (t->ex) {
            if (!need(24))
                return false;
            it.helpId = RcDword(p);
            it.exStyle = RcDword(p + 4);
            it.style = RcDword(p + 8);
            p += 12;
        } else {
            if (!need(18))
                return false;
            it.style = RcDword(p);
            it.exStyle = RcDword(p + 4);
            p += 8;
        }
        it.x = (short)RcWord(p);
        it.y = (short)RcWord(p + 2);
        it.cx = (short)RcWord(p + 4);
        it.cy = (short)RcWord(p + 6);
        if (t->ex) {
            it.id = RcDword(p + 8);
            p += 12;
        } else {
            // The old form has a 16-bit id, the extended one 32 bits. CreateFromTemplate passes
            // only the low 16 bits to the control in both cases.
            it.id = RcWord(p + 8);
            p += 10;
        }
        if (!name(&it.cls) || !name(&it.text) || !need(2))
            return false;
        // The creation data's length in bytes. The data is skipped, not kept; the controls are
        // later created with a NULL creation parameter.
        WORD extra = RcWord(p);
        p += 2;
        if (!need(extra))
            return false;
        p += extra;
        t->items.push_back(it);
    }
    return true;
}

// What the dialog manager keeps per dialog window.
struct Info {
    HFONT font = nullptr;
    // True only for a font made for this dialog. The shared DefaultFont must outlive it, so it is
    // entered with false and WM_NCDESTROY leaves it alone.
    bool ownsFont = false;
    // Pixel size of the dialog font's base units: 4 horizontal dialog units are baseX pixels and 8
    // vertical ones are baseY.
    int baseX = 6, baseY = 13;
    bool modal = false;
    // Set by EndDialog and polled by RunModal. It can already be set before the loop starts, when
    // the dialog procedure ends the dialog during WM_INITDIALOG.
    bool ended = false;
    INT_PTR result = 0;
    HWND owner = nullptr;
    bool ownerDisabled = false; // this dialog disabled its owner
    // Id of the default button, answered by DM_GETDEFID. It stays IDOK unless the template has a
    // BS_DEFPUSHBUTTON button or DM_SETDEFID changes it.
    UINT defId = IDOK;
    // The control that had the focus when the dialog was deactivated. It may have been destroyed,
    // hidden or disabled since, so it is checked again before use.
    HWND lastFocus = nullptr;
    unsigned long order = 0;    // creation order, for ActiveDialog
};

// Guards g_dialogs and g_order. It is not recursive, and sending a message or changing a window
// can re-enter DefaultDialog, which takes it too. Copy what is needed out of the Info and release
// the lock before such a call, or the thread blocks on itself.
std::mutex g_lock;
std::map<HWND, Info> g_dialogs;
unsigned long g_order = 0;

// The caller must hold g_lock, and the pointer is good only while it does: WM_NCDESTROY erases the
// entry. Null for a window that has no entry.
Info *InfoOf(HWND h)
{
    auto it = g_dialogs.find(h);
    return it == g_dialogs.end() ? nullptr : &it->second;
}

// Templates name the six standard control classes by these atoms. Null for other values, which
// CreateFromTemplate then writes as "#" and the number.
const char *AtomClass(WORD atom)
{
    switch (atom) {
    case 0x80: return "BUTTON";
    case 0x81: return "EDIT";
    case 0x82: return "STATIC";
    case 0x83: return "LISTBOX";
    case 0x84: return "SCROLLBAR";
    case 0x85: return "COMBOBOX";
    default: return nullptr;
    }
}

// Class names compare without regard to case, as in Windows. A name too long for the buffer
// arrives cut off and simply does not match the short names asked for here.
bool IsClass(HWND h, const char *name)
{
    char buf[32];
    return GetClassNameA(h, buf, sizeof buf) > 0 && strcasecmp(buf, name) == 0;
}

// Asks a control which keys it wants and what kind it is. With a message, the control can decide
// by that very key; with null it gives its general answer.
UINT DlgCode(HWND h, MSG *msg)
{
    return (UINT)SendMessageA(h, WM_GETDLGCODE, msg ? msg->wParam : 0, (LPARAM)msg);
}

// Reads the control's own style bits instead of calling IsWindowVisible, which is also false while
// a parent is hidden. The dialog is still hidden during WM_INITDIALOG, and its first tab stop must
// be found then.
bool Focusable(HWND h)
{
    DWORD st = (DWORD)GetWindowLongA(h, GWL_STYLE);
    return (st & WS_VISIBLE) && !(st & WS_DISABLED);
}

// Moves the focus to a control as keyboard navigation does: an edit
// control's text is selected, a push button becomes the default.
void DlgSetFocus(HWND dlg, HWND ctl)
{
    if (!ctl)
        return;
    UINT code = DlgCode(ctl, nullptr);
    // The range 0 to -1 selects the whole text, so that typing replaces it.
    if (code & DLGC_HASSETSEL)
        SendMessageA(ctl, EM_SETSEL, 0, -1);
    SetFocus(ctl);
    (void)dlg;
}

// Walks the children from the top of the z-order, which CreateFromTemplate arranges to be the
// template's order. Null when no child is a visible, enabled tab stop.
HWND FirstTabStop(HWND dlg)
{
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        DWORD st = (DWORD)GetWindowLongA(c, GWL_STYLE);
        if ((st & WS_TABSTOP) && Focusable(c))
            return c;
    }
    return nullptr;
}

// Finds the upper-case letter after the first single '&'. A doubled "&&" is a literal ampersand
// and is stepped over: "Save && E&xit" gives 'X'. Zero when there is none, also for an '&' at the
// very end.
char MnemonicOf(const char *text)
{
    for (const char *p = text; *p; p++)
        if (*p == '&') {
            if (p[1] == '&') {
                p++;
                continue;
            }
            return (char)toupper((unsigned char)p[1]);
        }
    return 0;
}

// Alt+letter or a letter where the focus takes no characters: the control
// whose text has that mnemonic. A label passes the focus on to the next
// control that takes it; a button is pressed.
bool Mnemonic(HWND dlg, char ch)
{
    // A zero must be turned away here, since MnemonicOf returns zero for texts without a mnemonic
    // and each of those would match.
    ch = (char)toupper((unsigned char)ch);
    if (!ch)
        return false;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!Focusable(c))
            continue;
        char text[256];
        GetWindowTextA(c, text, sizeof text);
        if (MnemonicOf(text) != ch)
            continue;
        UINT code = DlgCode(c, nullptr);
        DWORD st = (DWORD)GetWindowLongA(c, GWL_STYLE);
        if (code & DLGC_STATIC) {
            // With SS_NOPREFIX the '&' is ordinary text, so such a label has no mnemonic and the
            // search goes on.
            if (IsClass(c, "STATIC") && (st & SS_NOPREFIX))
                continue;
            for (HWND n = GetWindow(c, GW_HWNDNEXT); n; n = GetWindow(n, GW_HWNDNEXT)) {
                if (!Focusable(n) || (DlgCode(n, nullptr) & DLGC_STATIC))
                    continue;
                DlgSetFocus(dlg, n);
                return true;
            }
            // The label matched but no control after it can take the focus. The key still counts
            // as used, and later controls with the same letter are not tried.
            return true;
        }
        if (code & DLGC_BUTTON) {
            if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
                SendMessageA(c, BM_CLICK, 0, 0);
            } else {
                // Check boxes and radio buttons take the focus before the click; a push button is
                // clicked without an explicit focus change.
                SetFocus(c);
                SendMessageA(c, BM_CLICK, 0, 0);
            }
            return true;
        }
        DlgSetFocus(dlg, c);
        return true;
    }
    return false;
}

// Sends the command as though the button had been clicked. A disabled button blocks it, but a
// missing one does not: the command then goes out with a null control, so Escape still reaches a
// dialog that has no IDCANCEL button.
void Command(HWND dlg, int id)
{
    HWND ctl = GetDlgItem(dlg, id);
    if (ctl && !IsWindowEnabled(ctl))
        return;
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)ctl);
}

// The desktop owns nothing: a dialog given it as owner has none.
HWND RootOwner(HWND h)
{
    if (!h || h == GetDesktopWindow())
        return nullptr;
    HWND r = GetAncestor(h, GA_ROOT);
    return r ? r : h;
}

} // namespace

// Made on first use and shared by the dialogs that ask for 8 point MS Sans Serif. Callers must not
// delete it.
HFONT DefaultFont()
{
    static HFONT font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    return font;
}

// Measures a font for dialog unit conversion: the average letter width and the text height in
// pixels. A null font measures the system font. The values 6 and 13 are used if measuring yields
// nothing.
void FontBaseUnits(HFONT font, int *baseX, int *baseY)
{
    HDC dc = GetDC(NULL);
    HGDIOBJ old = SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(SYSTEM_FONT));
    TEXTMETRIC tm;
    memset(&tm, 0, sizeof tm);
    GetTextMetrics(dc, &tm);
    SIZE sz = {0, 0};
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The width of 52 letters divided by 26 is twice the average, and adding 1 before halving
    // rounds it. A width of 338 gives 13, then (13 + 1) / 2 = 7 for an average of 6.5.
    GetTextExtentPoint32(dc, letters, 52, &sz);
    // The old font must go back in before the DC is released, so that the dialog font is no longer
    // selected and can be deleted later.
    SelectObject(dc, old);
    ReleaseDC(NULL, dc);
    *baseX = sz.cx > 0 ? (int)((sz.cx / 26 + 1) / 2) : 6;
    *baseY = tm.tmHeight > 0 ? (int)tm.tmHeight : 13;
}

// Picks the most recently created dialog that is visible and enabled. A dialog disabled by a modal
// one above it is thus passed over. Null when none qualifies.
HWND ActiveDialog()
{
    // The handles are copied under the lock and the windows examined after it is released. A
    // dialog may vanish in between, hence the IsWindow test.
    std::vector<std::pair<unsigned long, HWND>> all;
    {
        std::lock_guard<std::mutex> g(g_lock);
        for (auto &d : g_dialogs)
            all.push_back({d.second.order, d.first});
    }
    HWND best = nullptr;
    unsigned long bestOrder = 0;
    for (auto &a : all)
        if (IsWindow(a.second) && IsWindowVisible(a.second) && IsWindowEnabled(a.second) && a.first >= bestOrder) {
            best = a.second;
            bestOrder = a.first;
        }
    return best;
}

// Returns the handles of all registered dialogs, hidden ones included; the callers test visibility
// themselves. Being a copy, the list can be walked without the lock while window texts are
// fetched, which may send messages to dialog code.
static std::vector<HWND> VisibleDialogs()
{
    std::vector<HWND> v;
    std::lock_guard<std::mutex> g(g_lock);
    for (auto &d : g_dialogs)
        v.push_back(d.first);
    return v;
}

// The whole caption must match, including case. Text longer than the buffer is compared in its cut
// form.
bool DialogWithCaption(const char *caption)
{
    for (HWND d : VisibleDialogs()) {
        char buf[512];
        if (IsWindow(d) && IsWindowVisible(d) && GetWindowTextA(d, buf, sizeof buf) >= 0 && strcmp(buf, caption) == 0)
            return true;
    }
    return false;
}

// Looks only at STATIC controls that are direct children of visible dialogs, and compares the
// complete text. Whether the label itself is visible is not considered.
bool DialogWithText(const char *text)
{
    for (HWND d : VisibleDialogs()) {
        if (!IsWindow(d) || !IsWindowVisible(d))
            continue;
        for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            char buf[2048];
            if (IsClass(c, "STATIC") && GetWindowTextA(c, buf, sizeof buf) >= 0 && strcmp(buf, text) == 0)
                return true;
        }
    }
    return false;
}

// Drives the active dialog from a line of text: "ok", "cancel", or a control id followed by
// "click", "select N" or "text ...". The messages are sent, not posted, so the dialog has handled
// them on return. On failure *error is set; on success it is left untouched.
bool DialogCommand(const char *line, std::string *error)
{
    HWND d = ActiveDialog();
    if (!d) {
        *error = "no dialog is open";
        return false;
    }
    while (*line == ' ')
        line++;
    if (strcmp(line, "ok") == 0 || strcmp(line, "cancel") == 0) {
        int id = line[0] == 'o' ? IDOK : IDCANCEL;
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(d, id));
        return true;
    }
    char *end;
    // Base 0 accepts decimal and hexadecimal ids: "105 click" and "0x69 click" reach the same
    // control. If no digit was consumed, end still equals line.
    long id = strtol(line, &end, 0);
    if (end == line) {
        *error = "expected a control id, ok or cancel";
        return false;
    }
    HWND c = GetDlgItem(d, (int)id);
    if (!c) {
        *error = "the dialog has no control " + std::to_string(id);
        return false;
    }
    while (*end == ' ')
        end++;
    if (strcmp(end, "click") == 0) {
        SendMessageA(c, BM_CLICK, 0, 0);
        return true;
    }
    if (strncmp(end, "select ", 7) == 0) {
        int n = atoi(end + 7);
        bool combo = IsClass(c, "COMBOBOX");
        if (!combo && !IsClass(c, "LISTBOX")) {
            *error = "control " + std::to_string(id) + " is not a list or combo box";
            return false;
        }
        // Both messages return -1 on failure, but also when asked to clear the selection with
        // index -1, so that index is not treated as an error.
        if (SendMessageA(c, combo ? CB_SETCURSEL : LB_SETCURSEL, (WPARAM)n, 0) == -1 && n != -1) {
            *error = "no item " + std::to_string(n);
            return false;
        }
        // Setting the selection by message does not notify the parent, so the notification that a
        // user's choice would cause is sent by hand.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, combo ? CBN_SELCHANGE : LBN_SELCHANGE), (LPARAM)c);
        return true;
    }
    if (strncmp(end, "text ", 5) == 0) {
        const char *q = end + 5;
        while (*q == ' ')
            q++;
        std::string t = q;
        // One pair of surrounding quotes is removed, which lets a text keep leading spaces or be
        // empty: "" has size 2 and leaves nothing.
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
            t = t.substr(1, t.size() - 2);
        SetWindowTextA(c, t.c_str());
        return true;
    }
    *error = std::string("unknown dialog action '") + end + "'";
    return false;
}

} // namespace dlg

using namespace dlg;

// Builds the window and its controls, then runs WM_INITDIALOG. Order matters: the font sets the
// base units, these set the sizes, and the Info entry must exist before WM_SETFONT or a default
// button needs it. Returns null if creation fails or the dialog destroys itself while
// initialising. A modal dialog is returned hidden, for RunModal to show.
static HWND CreateFromTemplate(HINSTANCE hInstance, const Template &t, HWND hWndParent, DLGPROC proc, LPARAM param, bool modal)
{
    RegisterClasses();
    HFONT font = nullptr;
    bool ownsFont = false;
    if (t.style & DS_SETFONT) {
        if (strcasecmp(t.face.c_str(), "MS Sans Serif") == 0 && t.pointSize == 8 && t.weight <= FW_NORMAL && !t.italic) {
            font = DefaultFont();
        } else {
            // Points to pixels at 96 dpi, rounded; the minus sign asks for character height, not
            // cell height. For 10 points: (960 + 36) / 72 = 13, so -13. A weight of 0 becomes
            // FW_NORMAL.
            font = CreateFont(-(t.pointSize * 96 + 36) / 72, 0, 0, 0, t.weight ? t.weight : FW_NORMAL, t.italic, 0, 0,
                               ANSI_CHARSET, 0, 0, 0, 0, t.face.c_str());
            ownsFont = font != nullptr;
        }
    }
    int bx, by;
    if (font) {
        FontBaseUnits(font, &bx, &by);
    } else {
        LONG u = GetDialogBaseUnits();
        bx = LOWORD(u);
        by = HIWORD(u);
    }
    // Dialog units to pixels, rounded to nearest. With base units 6 and 13, a width of 50 gives
    // (300 + 2) / 4 = 75 and a height of 14 gives (182 + 4) / 8 = 23. MapDialogRect has to use the
    // same rounding.
    auto X = [&](int v) { return (v * bx + 2) / 4; };
    auto Y = [&](int v) { return (v * by + 4) / 8; };

    // The window is created hidden even if the template says visible. Otherwise it would appear
    // without its controls and before WM_INITDIALOG.
    DWORD style = t.style & ~(WS_VISIBLE | DS_SETFONT);
    DWORD exStyle = t.exStyle;
    if (style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;
    HMENU menu = nullptr;
    if (t.menu.present)
        menu = LoadMenu(hInstance, t.menu.isOrd ? MAKEINTRESOURCE(t.menu.ord) : t.menu.text.c_str());
    // The template's size is that of the client area, so the frame, caption and menu bar are added
    // to get the window's size.
    RECT r = {0, 0, X(t.cx), Y(t.cy)};
    AdjustWindowRectEx(&r, style, menu != nullptr, exStyle);
    int w = r.right - r.left, h = r.bottom - r.top;
    // A child dialog stays inside the window given. Any other dialog is owned by that window's
    // top-level ancestor, or by nothing.
    HWND parent = (style & WS_CHILD) ? hWndParent : RootOwner(hWndParent);
    POINT org = {X(t.x), Y(t.y)};
    if (!(style & WS_CHILD)) {
        // Unless DS_ABSALIGN is set, the template's position is relative to the owner's client
        // area and has to be moved to screen coordinates.
        if (!(style & DS_ABSALIGN) && parent)
            ClientToScreen(parent, &org);
        int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        if (style & DS_CENTER) {
            org.x = (sw - w) / 2;
            org.y = (sh - h) / 2;
        }
        // Keeps the dialog on the screen. On a 640 wide screen, a 300 wide dialog at 500 moves to
        // 340. The checks against 0 come last, so a dialog larger than the screen keeps its top
        // left corner visible.
        if (org.x + w > sw)
            org.x = sw - w;
        if (org.y + h > sh)
            org.y = sh - h;
        if (org.x < 0)
            org.x = 0;
        if (org.y < 0)
            org.y = 0;
    }
    std::string cls = t.cls.present ? (t.cls.isOrd ? std::string("#") + std::to_string(t.cls.ord) : t.cls.text) : std::string(WC_DIALOG);
    HWND dlg = CreateWindowExA(exStyle, cls.c_str(), t.caption.c_str(), style, org.x, org.y, w, h, parent, menu, hInstance, NULL);
    // No window has taken over the font or the menu yet, so both are released here. Once the entry
    // below exists, WM_NCDESTROY does this.
    if (!dlg) {
        if (ownsFont)
            DeleteObject(font);
        if (menu)
            DestroyMenu(menu);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> g(g_lock);
        Info &info = g_dialogs[dlg];
        info.font = font;
        info.ownsFont = ownsFont;
        info.baseX = bx;
        info.baseY = by;
        info.modal = modal;
        info.owner = parent;
        info.order = ++g_order;
    }
    // Set only after creation, so the dialog procedure does not get the messages sent inside
    // CreateWindowExA. The first one it sees may be WM_SETFONT, ahead of WM_INITDIALOG.
    SetWindowLongPtrA(dlg, DWLP_DLGPROC, (LONG_PTR)proc);
    if (font)
        SendMessageA(dlg, WM_SETFONT, (WPARAM)font, FALSE);

    for (const Item &it : t.items) {
        std::string icls = it.cls.isOrd ? (AtomClass(it.cls.ord) ? AtomClass(it.cls.ord) : "#" + std::to_string(it.cls.ord)) : it.cls.text;
        std::string text = it.text.isOrd ? "#" + std::to_string(it.text.ord) : it.text.text;
        DWORD cstyle = it.style | WS_CHILD;
        DWORD cex = it.exStyle | WS_EX_NOPARENTNOTIFY;
        // The 3-D look: bordered edit, list and combo boxes are sunken.
        bool sunken = strcasecmp(icls.c_str(), "EDIT") == 0 || strcasecmp(icls.c_str(), "LISTBOX") == 0;
        if (sunken && (cstyle & WS_BORDER)) {
            cstyle &= ~WS_BORDER;
            cex |= WS_EX_CLIENTEDGE;
        }
        HWND c = CreateWindowExA(cex, icls.c_str(), text.c_str(), cstyle, X(it.x), Y(it.y), X(it.cx), Y(it.cy), dlg,
                                 (HMENU)(UINT_PTR)(it.id & 0xFFFF), hInstance, NULL);
        if (!c) {
            // One control that cannot be created fails the whole dialog, unless DS_NOFAILCREATE
            // allows going on without it. DestroyWindow leads to WM_NCDESTROY, which frees the
            // font and removes the entry.
            if (!(t.style & DS_NOFAILCREATE)) {
                DestroyWindow(dlg);
                return nullptr;
            }
            continue;
        }
        // Each control goes below the ones before it: the z-order is the tab order.
        SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (font)
            SendMessageA(c, WM_SETFONT, (WPARAM)font, FALSE);
        // The class has to be checked too, because the low style bits mean different things per
        // class: the value of BS_DEFPUSHBUTTON is SS_CENTER on a label. With several default
        // buttons the last one wins.
        if ((it.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && strcasecmp(icls.c_str(), "BUTTON") == 0) {
            std::lock_guard<std::mutex> g(g_lock);
            if (Info *info = InfoOf(dlg))
                info->defId = it.id & 0xFFFF;
        }
    }
    HWND first = FirstTabStop(dlg);
    // A nonzero answer asks for the default focus; zero means that the procedure has set the focus
    // itself.
    if (SendMessageA(dlg, WM_INITDIALOG, (WPARAM)first, param)) {
        // Searched again, since the handler may have hidden, disabled or added controls.
        HWND f = FirstTabStop(dlg);
        if (f)
            DlgSetFocus(dlg, f);
    }
    // The handler may have destroyed the dialog, and the caller must not get a dead handle.
    if (!IsWindow(dlg))
        return nullptr;
    if ((t.style & WS_VISIBLE) && !modal) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        UpdateWindow(dlg);
    }
    return dlg;
}

static const RcEntry *FindTemplate(LPCSTR name)
{
    return RcFind(RT_DIALOG, name);
}

// Modeless creation returns at once; the caller's own message loop has to pass messages to
// IsDialogMessage for keyboard navigation to work.
HWND WINAPI CreateDialogIndirectParam(HINSTANCE hInstance, LPCDLGTEMPLATE lpTemplate, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    Template t;
    if (!lpTemplate || !ReadTemplate((const BYTE *)lpTemplate, 0x100000, &t))
        return NULL;
    return CreateFromTemplate(hInstance, t, hWndParent, lpDialogFunc, dwInitParam, false);
}

HWND WINAPI CreateDialogParam(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    const RcEntry *e = FindTemplate(lpTemplateName);
    Template t;
    if (!e || !ReadTemplate(e->data, e->size, &t))
        return NULL;
    return CreateFromTemplate(hInstance, t, hWndParent, lpDialogFunc, dwInitParam, false);
}

// The modal loop: runs until EndDialog, calling the message-filter hook
// with MSGF_DIALOGBOX for every message first.
static INT_PTR RunModal(HWND dlg)
{
    HWND owner = nullptr;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (Info *info = InfoOf(dlg))
            owner = info->owner;
    }
    // An owner that is already disabled, say by another modal dialog, is left alone and not
    // marked, so closing this dialog does not enable it too early.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        std::lock_guard<std::mutex> g(g_lock);
        if (Info *info = InfoOf(dlg))
            info->ownerDisabled = true;
    }
    bool ended = false;
    {
        // The dialog may have ended during WM_INITDIALOG. It is then not shown at all, and the
        // loop below leaves on its first check.
        std::lock_guard<std::mutex> g(g_lock);
        Info *info = InfoOf(dlg);
        ended = !info || info->ended;
    }
    if (!ended) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        UpdateWindow(dlg);
    }
    bool idleSent = false;
    for (;;) {
        {
            // Checked before each message is fetched. The lock lasts only for this block, because
            // dispatching below runs dialog code that takes it again. A missing entry means that
            // the window was destroyed without EndDialog.
            std::lock_guard<std::mutex> g(g_lock);
            Info *info = InfoOf(dlg);
            if (!info || info->ended)
                break;
        }
        MSG msg;
        if (!PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            DWORD st = IsWindow(dlg) ? (DWORD)GetWindowLongA(dlg, GWL_STYLE) : 0;
            // With the queue empty the owner gets one WM_ENTERIDLE, and idleSent holds back more
            // until a message arrives. The loop then starts over instead of waiting, since the
            // owner's handler may have ended the dialog or posted something.
            if (!idleSent && owner && !(st & DS_NOIDLEMSG)) {
                idleSent = true;
                SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, (LPARAM)dlg);
                continue;
            }
            WaitMessage();
            continue;
        }
        idleSent = false;
        if (msg.message == WM_QUIT) {
            // The quit message is posted again so that the outer message loop, which runs once
            // this one returns, sees it and ends as well.
            PostQuitMessage((int)msg.wParam);
            break;
        }
        // A nonzero answer means that a hook has consumed the message.
        if (CallMsgFilterA(&msg, MSGF_DIALOGBOX))
            continue;
        // IsDialogMessage dispatches what it accepts. Only messages for windows outside the
        // dialog, or for no window, are dispatched here, so the owner and other windows keep
        // working.
        if (!IsWindow(dlg) || !IsDialogMessage(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Stays -1 if the entry has gone, that is if the dialog was destroyed from outside. If the
    // loop ended by WM_QUIT, the entry's initial result of 0 is returned.
    INT_PTR result = -1;
    bool reenable = false;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (Info *info = InfoOf(dlg)) {
            result = info->result;
            // EndDialog normally has enabled the owner and cleared the mark already. This covers
            // the ways out that do not pass through it.
            reenable = info->ownerDisabled;
            info->ownerDisabled = false;
        }
    }
    if (reenable && owner)
        EnableWindow(owner, TRUE);
    // SetActiveWindow works only on windows of the calling thread, so the owner must belong to the
    // same thread as the dialog.
    if (owner && IsWindow(owner) && GetWindowThreadProcessId(owner, NULL) == GetWindowThreadProcessId(dlg, NULL))
        SetActiveWindow(owner);
    DestroyWindow(dlg);
    return result;
}

INT_PTR WINAPI DialogBoxIndirectParam(HINSTANCE hInstance, LPCDLGTEMPLATE lpTemplate, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    Template t;
    if (!lpTemplate || !ReadTemplate((const BYTE *)lpTemplate, 0x100000, &t))
        return -1;
    HWND dlg = CreateFromTemplate(hInstance, t, hWndParent, lpDialogFunc, dwInitParam, true);
    return dlg ? RunModal(dlg) : -1;
}

// Returns what EndDialog was given, or -1 if the template is not found, is damaged or the window
// cannot be created.
INT_PTR WINAPI DialogBoxParam(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    const RcEntry *e = FindTemplate(lpTemplateName);
    Template t;
    if (!e || !ReadTemplate(e->data, e->size, &t))
        return -1;
    HWND dlg = CreateFromTemplate(hInstance, t, hWndParent, lpDialogFunc, dwInitParam, true);
    return dlg ? RunModal(dlg) : -1;
}

// Only marks the dialog as ended and hides it; RunModal destroys it after the running handler has
// returned. The dialog procedure can therefore still use its window and controls after this call.
// FALSE for a window without an entry.
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult)
{
    HWND owner = nullptr;
    bool reenable = false;
    {
        std::lock_guard<std::mutex> g(g_lock);
        Info *info = InfoOf(hDlg);
        if (!info)
            return FALSE;
        info->ended = true;
        info->result = nResult;
        owner = info->owner;
        reenable = info->ownerDisabled;
        info->ownerDisabled = false;
    }
    // The owner comes back before the dialog goes, so that it is the one
    // activated next.
    if (reenable && owner)
        EnableWindow(owner, TRUE);
    ShowWindow(hDlg, SW_HIDE);
    // RunModal may be asleep in WaitMessage. This empty message wakes it so that it looks at the
    // ended flag.
    PostMessageA(hDlg, WM_NULL, 0, 0);
    return TRUE;
}

// What happens to messages that the dialog procedure left unhandled. Each use of the Info sits in
// a short locked block, and windows are called after it.
static LRESULT DefaultDialog(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(hDlg, &rc);
        // The dialog asks itself, which passes through DefDlgProc, so a dialog procedure that
        // answers WM_CTLCOLORDLG with a brush also changes the erased background.
        HBRUSH br = (HBRUSH)SendMessageA(hDlg, WM_CTLCOLORDLG, wParam, (LPARAM)hDlg);
        FillRect((HDC)wParam, &rc, br ? br : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
        SetBkColor((HDC)wParam, GetSysColor(COLOR_BTNFACE));
        SetTextColor((HDC)wParam, GetSysColor(COLOR_BTNTEXT));
        // System colour brushes belong to the system, so nobody has to delete the brush handed
        // back here.
        return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        SetBkColor((HDC)wParam, GetSysColor(COLOR_WINDOW));
        SetTextColor((HDC)wParam, GetSysColor(COLOR_WINDOWTEXT));
        return (LRESULT)GetSysColorBrush(COLOR_WINDOW);
    case WM_GETFONT: {
        std::lock_guard<std::mutex> g(g_lock);
        Info *info = InfoOf(hDlg);
        return info ? (LRESULT)info->font : 0;
    }
    case WM_SETFONT: {
        std::lock_guard<std::mutex> g(g_lock);
        if (Info *info = InfoOf(hDlg))
            info->font = (HFONT)wParam;
        return 0;
    }
    // Closing turns into a cancel command and does not destroy the window; the dialog procedure
    // decides. A disabled cancel button blocks it, a missing one does not. It is posted, so it
    // runs after the current message.
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
            PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
        return 0;
    }
    case WM_ACTIVATE: {
        HWND f = GetFocus();
        if (LOWORD(wParam) == WA_INACTIVE) {
            // Only a focus inside this dialog is remembered, so an older value survives if the
            // focus is already elsewhere.
            if (f && IsChild(hDlg, f)) {
                std::lock_guard<std::mutex> g(g_lock);
                if (Info *info = InfoOf(hDlg))
                    info->lastFocus = f;
            }
            return 0;
        }
        // fall through: activation restores the focus
    }
    /* fall through */
    case WM_SETFOCUS: {
        HWND last = nullptr;
        {
            std::lock_guard<std::mutex> g(g_lock);
            if (Info *info = InfoOf(hDlg))
                last = info->lastFocus;
        }
        // The remembered control is used only if it still exists, still belongs here and can take
        // the focus; otherwise the first tab stop gets it. With neither, the focus stays as it is.
        if (!last || !IsWindow(last) || !IsChild(hDlg, last) || !Focusable(last))
            last = FirstTabStop(hDlg);
        if (last)
            SetFocus(last);
        return 0;
    }
    case WM_NEXTDLGCTL: {
        // With lParam nonzero, wParam is the control itself. Otherwise wParam is a direction:
        // nonzero for the previous tab stop, zero for the next.
        HWND target = lParam ? (HWND)wParam : GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
        if (target)
            DlgSetFocus(hDlg, target);
        return 0;
    }
    case DM_GETDEFID: {
        std::lock_guard<std::mutex> g(g_lock);
        Info *info = InfoOf(hDlg);
        // DC_HASDEFID in the high word tells a real answer from a plain 0.
        return info && info->defId ? MAKELRESULT(info->defId, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
        UINT old = 0;
        {
            std::lock_guard<std::mutex> g(g_lock);
            Info *info = InfoOf(hDlg);
            if (!info)
                return FALSE;
            old = info->defId;
            info->defId = (UINT)wParam;
        }
        // The id is stored first and then the look follows: the old button loses its default
        // border and the new one gets it. The DlgCode tests limit the restyling to push buttons,
        // since BM_SETSTYLE would turn a check box into a push button.
        HWND o = old ? GetDlgItem(hDlg, (int)old) : nullptr;
        if (o && (DlgCode(o, nullptr) & DLGC_DEFPUSHBUTTON))
            SendMessageA(o, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        HWND n = GetDlgItem(hDlg, (int)wParam);
        if (n && (DlgCode(n, nullptr) & DLGC_UNDEFPUSHBUTTON))
            SendMessageA(n, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        return TRUE;
    }
    case WM_NCDESTROY: {
        HFONT del = nullptr;
        {
            std::lock_guard<std::mutex> g(g_lock);
            Info *info = InfoOf(hDlg);
            if (info && info->ownsFont)
                del = info->font;
            // Erased under the same lock that read the font, so no other call can pick up a font
            // that is about to be deleted.
            g_dialogs.erase(hDlg);
        }
        if (del)
            DeleteObject(del);
        HMENU m = GetMenu(hDlg);
        // For a child window GetMenu does not give a menu but the control id, so only other
        // windows are handled. The menu is detached before it is destroyed, which keeps the window
        // from destroying it a second time.
        if (m && !(GetWindowLongA(hDlg, GWL_STYLE) & WS_CHILD)) {
            SetMenu(hDlg, NULL);
            DestroyMenu(m);
        }
        return DefWindowProcA(hDlg, msg, wParam, lParam);
    }
    default:
        return DefWindowProcA(hDlg, msg, wParam, lParam);
    }
}

// Offers each message to the dialog procedure first and falls back on DefaultDialog when it
// returns 0. Without a procedure, WM_INITDIALOG answers 1, so CreateFromTemplate sets the default
// focus.
LRESULT WINAPI DefDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DLGPROC proc = (DLGPROC)GetWindowLongPtrA(hDlg, DWLP_DLGPROC);
    if (proc) {
        // Cleared before the call, so a procedure that returns TRUE without setting a result
        // yields 0 and not the value of an earlier message.
        SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, 0);
        INT_PTR r = proc(hDlg, msg, wParam, lParam);
        if (r) {
            switch (msg) {
            // For these messages the procedure's return value is itself the answer, such as a
            // brush or an item index. For the others it only says "handled", and the answer is in
            // DWLP_MSGRESULT.
            case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
            case WM_COMPAREITEM: case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_QUERYDRAGICON: case WM_INITDIALOG:
                return r;
            default:
                return IsWindow(hDlg) ? GetWindowLongPtrA(hDlg, DWLP_MSGRESULT) : 0;
            }
        }
        if (msg == WM_INITDIALOG)
            return 0;
        // The procedure may have destroyed the dialog while handling the message; nothing is left
        // for the default handling.
        if (!IsWindow(hDlg))
            return 0;
    } else if (msg == WM_INITDIALOG) {
        return 1;
    }
    return DefaultDialog(hDlg, msg, wParam, lParam);
}

HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    std::vector<HWND> v;
    for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        v.push_back(c);
    if (v.empty())
        return NULL;
    int n = (int)v.size(), start = -1;
    for (int i = 0; i < n; i++)
        if (v[i] == hCtl)
            start = i;
    // For a control not in the list, the start is chosen so that the first step lands on an end:
    // going forward from n - 1 wraps to 0, going back from 0 wraps to n - 1.
    if (start < 0)
        start = bPrevious ? 0 : n - 1;
    for (int k = 1; k <= n; k++) {
        // Adding n before the last % keeps the index positive when going back. With 4 controls,
        // start 0 and k = 1: (-1 % 4 + 4) % 4 = 3. As k runs up to n, the start itself is tried
        // last.
        int i = ((start + (bPrevious ? -k : k)) % n + n) % n;
        DWORD st = (DWORD)GetWindowLongA(v[i], GWL_STYLE);
        if ((st & WS_TABSTOP) && Focusable(v[i]))
            return v[i];
    }
    return hCtl;
}

HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    std::vector<HWND> v;
    for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        v.push_back(c);
    int n = (int)v.size(), at = -1;
    for (int i = 0; i < n; i++)
        if (v[i] == hCtl)
            at = i;
    if (at < 0)
        return n ? v[0] : NULL;
    // The group: from the last WS_GROUP at or before the control to the
    // next WS_GROUP.
    int first = at;
    while (first > 0 && !(GetWindowLongA(v[first], GWL_STYLE) & WS_GROUP))
        first--;
    int last = at + 1;
    while (last < n && !(GetWindowLongA(v[last], GWL_STYLE) & WS_GROUP))
        last++;
    int size = last - first;
    for (int k = 1; k < size; k++) {
        // The same wrap, but within the group. For a group at 2 to 4 with the control at 4, one
        // step forward gives 2 + (2 + 1) % 3 = 2. The control itself is not tried; it is returned
        // when no other can take the focus.
        int i = first + (((at - first) + (bPrevious ? -k : k)) % size + size) % size;
        if (Focusable(v[i]))
            return v[i];
    }
    return hCtl;
}

// Handles Tab, arrows, Return, Escape and mnemonics, and dispatches the other messages of the
// dialog and its children itself. TRUE means that the message is finished and the caller must not
// dispatch it again; FALSE means that it belongs to another window.
BOOL WINAPI IsDialogMessage(HWND hDlg, LPMSG msg)
{
    if (!msg || !hDlg || (msg->hwnd != hDlg && !IsChild(hDlg, msg->hwnd)))
        return FALSE;
    HWND focus = GetFocus();
    if (focus && focus != hDlg && !IsChild(hDlg, focus))
        focus = nullptr;
    // The focused control is asked about this message. In the cases below, a key that it wants
    // breaks out to the normal dispatch at the end.
    UINT code = focus && focus != hDlg ? DlgCode(focus, msg) : 0;
    switch (msg->message) {
    case WM_KEYDOWN:
        switch (msg->wParam) {
        case VK_TAB:
            if (code & (DLGC_WANTTAB | DLGC_WANTMESSAGE))
                break;
            DlgSetFocus(hDlg, GetNextDlgTabItem(hDlg, focus, GetKeyState(VK_SHIFT) < 0));
            return TRUE;
        case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: {
            if (!focus || (code & (DLGC_WANTARROWS | DLGC_WANTMESSAGE)))
                break;
            bool prev = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
            HWND next = GetNextDlgGroupItem(hDlg, focus, prev);
            // With nowhere else to go the key is still used up, so the control with the focus does
            // not see it.
            if (next && next != focus) {
                UINT nc = DlgCode(next, nullptr);
                SetFocus(next);
                DWORD st = (DWORD)GetWindowLongA(next, GWL_STYLE);
                // Automatic radio buttons are clicked, so the choice moves with the arrows. Other
                // buttons only receive the focus.
                if ((nc & DLGC_RADIOBUTTON) && (st & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                    SendMessageA(next, BM_CLICK, 0, 0);
                else if (nc & DLGC_HASSETSEL)
                    SendMessageA(next, EM_SETSEL, 0, -1);
            }
            return TRUE;
        }
        case VK_RETURN: {
            if (code & DLGC_WANTMESSAGE)
                break;
            // A focused push button wins over the default button. Otherwise the dialog's default
            // id is used, and IDOK if it reports none.
            if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && IsWindowEnabled(focus)) {
                Command(hDlg, GetDlgCtrlID(focus));
                return TRUE;
            }
            LRESULT def = SendMessageA(hDlg, DM_GETDEFID, 0, 0);
            Command(hDlg, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
            return TRUE;
        }
        case VK_ESCAPE:
            if (code & DLGC_WANTMESSAGE)
                break;
            Command(hDlg, IDCANCEL);
            return TRUE;
        }
        break;
    case WM_CHAR:
        if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE))
            break;
        // Leaves out the space, which presses the focused button, and control characters such as
        // Return and Tab.
        if (msg->wParam > ' ' && Mnemonic(hDlg, (char)msg->wParam))
            return TRUE;
        break;
    case WM_SYSCHAR:
        // Alt+letter works even when the focus is in an edit control, so its key code is not
        // consulted here. An unmatched letter goes on to the window, which may open a menu with
        // it.
        if (Mnemonic(hDlg, (char)msg->wParam))
            return TRUE;
        break;
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

// For a missing control the buffer is set to an empty string, so the caller does not read old
// contents.
UINT WINAPI GetDlgItemText(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax)
{
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    if (!c) {
        if (lpString && cchMax > 0)
            lpString[0] = '\0';
        return 0;
    }
    return (UINT)GetWindowTextA(c, lpString, cchMax);
}

BOOL WINAPI SetDlgItemText(HWND hDlg, int nIDDlgItem, LPCSTR lpString)
{
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? SetWindowTextA(c, lpString) : FALSE;
}

UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL *lpTranslated, BOOL bSigned)
{
    // Set to FALSE first, so that each early return below reports failure; 0 alone could also be a
    // valid number.
    if (lpTranslated)
        *lpTranslated = FALSE;
    char buf[64];
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    if (!c)
        return 0;
    GetWindowTextA(c, buf, sizeof buf);
    const char *p = buf;
    while (*p == ' ' || *p == '\t')
        p++;
    bool neg = false;
    // A minus sign counts only for signed reading. Unsigned "-5" stops at the digit test and
    // fails.
    if (*p == '-' && bSigned) {
        neg = true;
        p++;
    } else if (*p == '+') {
        p++;
    }
    if (!isdigit((unsigned char)*p))
        return 0;
    unsigned long long v = 0;
    while (isdigit((unsigned char)*p)) {
        v = v * 10 + (unsigned)(*p - '0');
        // Tested after each digit, so v cannot overflow its 64 bits however long the text is.
        if (v > 0xFFFFFFFFull)
            return 0;
        p++;
    }
    while (*p == ' ' || *p == '\t')
        p++;
    // Only blanks may follow the number: "12 " is accepted, "12a" is not.
    if (*p)
        return 0;
    if (bSigned) {
        // The negative range reaches one further: -2147483648 is accepted, 2147483648 is not. A
        // negative result is returned as its bit pattern, so -5 comes back as 0xFFFFFFFB and the
        // caller casts it to int.
        if ((!neg && v > 0x7FFFFFFFull) || (neg && v > 0x80000000ull))
            return 0;
        if (lpTranslated)
            *lpTranslated = TRUE;
        return neg ? (UINT)(-(long long)v) : (UINT)v;
    }
    if (lpTranslated)
        *lpTranslated = TRUE;
    return (UINT)v;
}

BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned)
{
    char buf[32];
    if (bSigned)
        snprintf(buf, sizeof buf, "%d", (int)uValue);
    else
        snprintf(buf, sizeof buf, "%u", uValue);
    return SetDlgItemText(hDlg, nIDDlgItem, buf);
}

LRESULT WINAPI SendDlgItemMessage(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? SendMessageA(c, Msg, wParam, lParam) : 0;
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck)
{
    HWND c = GetDlgItem(hDlg, nIDButton);
    if (!c)
        return FALSE;
    SendMessageA(c, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton)
{
    HWND c = GetDlgItem(hDlg, nIDButton);
    return c ? (UINT)SendMessageA(c, BM_GETCHECK, 0, 0) : 0;
}

BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    // The range goes by id and not by position, so the buttons need not be neighbours. If
    // nIDCheckButton is outside the range, all of them end up unchecked.
    for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(c);
        if (id >= nIDFirstButton && id <= nIDLastButton)
            SendMessageA(c, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

// Measured once from the system font and then kept. CreateFromTemplate uses it for dialogs without
// a font of their own.
LONG WINAPI GetDialogBaseUnits(void)
{
    static LONG units = [] {
        int bx, by;
        FontBaseUnits(nullptr, &bx, &by);
        return MAKELONG(bx, by);
    }();
    return units;
}

// Converts with the base units stored when the dialog was created, so the result agrees with where
// its controls were placed. FALSE for a window that is not a dialog, and the rectangle is then
// unchanged.
BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect)
{
    int bx, by;
    {
        std::lock_guard<std::mutex> g(g_lock);
        Info *info = InfoOf(hDlg);
        if (!info || !lpRect)
            return FALSE;
        bx = info->baseX;
        by = info->baseY;
    }
    // With base units 6 and 13, left 7 becomes (42 + 2) / 4 = 11 and top 7 becomes (91 + 4) / 8 =
    // 11.
    lpRect->left = (lpRect->left * bx + 2) / 4;
    lpRect->right = (lpRect->right * bx + 2) / 4;
    lpRect->top = (lpRect->top * by + 4) / 8;
    lpRect->bottom = (lpRect->bottom * by + 4) / 8;
    return TRUE;
}
