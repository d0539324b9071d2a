// ChooseFont: the face, style and size lists and the sample, over the
// TrueType faces GDI enumerates (the layer offers no others). Sizes are in
// points; the LOGFONT's height is the negative pixel height at the
// screen's LOGPIXELSY, as GDI maps it. WM_CHOOSEFONT_GETLOGFONT answers
// the font as chosen so far. Under CF_EFFECTS the colour list (cmb4)
// offers the sixteen standard colours, each drawn as a swatch and its
// name, and answers the chosen one in rgbColors.
#include "comdlg/comdlg.h"
#include "win32.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

using cdlg::SetError;

namespace {

// The index is made of bits: 1 for italic, 2 for bold. ReadChoices, Init and ChooseFontA all count
// on this order, and cmb2 must not sort it.
const char *const kStyles[4] = {"Regular", "Italic", "Bold", "Bold Italic"};
// Suggestions for the drop-down; the size edit also takes numbers not listed here.
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct NamedColor {
    const char *name;
    COLORREF rgb;
};
const NamedColor kColors[] = {
    {"Black", RGB(0, 0, 0)},        {"Maroon", RGB(128, 0, 0)},   {"Green", RGB(0, 128, 0)},
    {"Olive", RGB(128, 128, 0)},    {"Navy", RGB(0, 0, 128)},     {"Purple", RGB(128, 0, 128)},
    {"Teal", RGB(0, 128, 128)},     {"Gray", RGB(128, 128, 128)}, {"Silver", RGB(192, 192, 192)},
    {"Red", RGB(255, 0, 0)},        {"Lime", RGB(0, 255, 0)},     {"Yellow", RGB(255, 255, 0)},
    {"Blue", RGB(0, 0, 255)},       {"Fuchsia", RGB(255, 0, 255)}, {"Aqua", RGB(0, 255, 255)},
    {"White", RGB(255, 255, 255)},
};

// lf is a working copy that reaches the program's LOGFONT after OK, so Cancel leaves that one
// alone. A row in the face combo is used as an index into faces.
struct FontDlg {
    CHOOSEFONT *cf;
    std::vector<std::string> faces;
    LOGFONT lf;
};

// Keeps TrueType faces and drops a face already collected. Returning non-zero keeps the
// enumeration going.
int CALLBACK AddFace(const LOGFONTA *lf, const TEXTMETRICA *, DWORD type, LPARAM p)
{
    auto *faces = (std::vector<std::string> *)p;
    if ((type & TRUETYPE_FONTTYPE) && std::find(faces->begin(), faces->end(), lf->lfFaceName) == faces->end())
        faces->push_back(lf->lfFaceName);
    return 1;
}

// The vertical pixels per inch that turn points into heights and back; 96 stands in when the
// device gives no positive value.
int Dpi()
{
    HDC dc = GetDC(NULL);
    int d = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(NULL, dc);
    return d > 0 ? d : 96;
}

// The dialog's choices into d->lf; false when the size is not a number in range.
bool ReadChoices(HWND h, FontDlg *d)
{
    char buf[LF_FACESIZE * 2] = "";
    // A program template may leave controls out, so each is looked up first; a missing one leaves
    // its part of the font as it was.
    if (GetDlgItem(h, cmb1)) {
        LRESULT i = SendDlgItemMessageA(h, cmb1, CB_GETCURSEL, 0, 0);
        if (i >= 0 && (size_t)i < d->faces.size())
            snprintf(d->lf.lfFaceName, LF_FACESIZE, "%s", d->faces[(size_t)i].c_str());
    }
    if (GetDlgItem(h, cmb2)) {
        LRESULT s = SendDlgItemMessageA(h, cmb2, CB_GETCURSEL, 0, 0);
        if (s >= 0) {
            // The row is taken apart into the bits of kStyles: row 3 gives italic and bold.
            d->lf.lfItalic = (s & 1) ? 1 : 0;
            d->lf.lfWeight = (s & 2) ? FW_BOLD : FW_NORMAL;
        }
    }
    if (GetDlgItem(h, cmb3)) {
        GetDlgItemTextA(h, cmb3, buf, sizeof buf);
        char *end;
        double pt = strtod(buf, &end);
        // end still at buf means no number was found. Fractions such as "10.5" are accepted. On a
        // false return the face and style are already in d->lf, but the height keeps its last good
        // value.
        if (end == buf || pt <= 0 || pt > 999)
            return false;
        CHOOSEFONT *cf = d->cf;
        if ((cf->Flags & CF_LIMITSIZE) && (pt < cf->nSizeMin || pt > cf->nSizeMax))
            return false;
        // A negative height asks GDI for character height, without the internal leading. At 96
        // pixels per inch, 12 points give 16 and so -16; 10 points give 13.33, rounded to -13.
        d->lf.lfHeight = -(LONG)(pt * Dpi() / 72.0 + 0.5);
        // In tenths of a point, so 10.5 becomes 105. This goes straight into the program's record,
        // even before OK when the font is queried.
        cf->iPointSize = (INT)(pt * 10 + 0.5);
    }
    if (d->cf->Flags & CF_EFFECTS) {
        d->lf.lfStrikeOut = IsDlgButtonChecked(h, chx1) == BST_CHECKED;
        d->lf.lfUnderline = IsDlgButtonChecked(h, chx2) == BST_CHECKED;
    }
    return true;
}

// The colour list with rgb chosen; a colour not among the standard ones
// is kept as "Custom" at the end.
void FillColors(HWND h, COLORREF rgb)
{
    HWND list = GetDlgItem(h, cmb4);
    if (!list)
        return;
    int sel = -1;
    for (const NamedColor &c : kColors) {
        LRESULT i = SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)c.name);
        // Stored at the index the combo returned, so colour and name stay together wherever the
        // entry landed. DrawColor and the OK branch read the colour from here.
        SendMessageA(list, CB_SETITEMDATA, (WPARAM)i, (LPARAM)c.rgb);
        // The top byte of a COLORREF is no part of the colour, so it is masked off before
        // comparing.
        if (c.rgb == (rgb & 0xFFFFFF))
            sel = (int)i;
    }
    if (sel < 0) {
        sel = (int)SendMessageA(list, CB_ADDSTRING, 0, (LPARAM) "Custom");
        SendMessageA(list, CB_SETITEMDATA, (WPARAM)sel, (LPARAM)(rgb & 0xFFFFFF));
    }
    SendMessageA(list, CB_SETCURSEL, (WPARAM)sel, 0);
}

// One entry of the colour list: a swatch and the colour's name.
void DrawColor(const DRAWITEMSTRUCT *dis)
{
    // An item number of -1 means the combo has nothing to draw.
    if (dis->itemID == (UINT)-1)
        return;
    bool selected = (dis->itemState & ODS_SELECTED) != 0;
    // The background is painted first, covering what an earlier selection state left behind.
    FillRect(dis->hDC, &dis->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    RECT sw = dis->rcItem;
    InflateRect(&sw, -2, -2);
    // Twice as wide as it is high: an item 16 high leaves a swatch of 12 by 24 after the inset.
    sw.right = sw.left + 2 * (sw.bottom - sw.top);
    HBRUSH b = CreateSolidBrush((COLORREF)dis->itemData);
    FillRect(dis->hDC, &sw, b);
    // This brush was created here and must be freed; the system colour and stock brushes are
    // shared and are not deleted.
    DeleteObject(b);
    FrameRect(dis->hDC, &sw, (HBRUSH)GetStockObject(BLACK_BRUSH));
    char name[32] = "";
    SendMessageA(dis->hwndItem, CB_GETLBTEXT, dis->itemID, (LPARAM)name);
    RECT t = dis->rcItem;
    t.left = sw.right + 4;
    // Transparent text lets the highlight show behind the letters. Mode and colour are put back
    // afterwards, since the device context belongs to the caller.
    int oldMode = SetBkMode(dis->hDC, TRANSPARENT);
    COLORREF oldText = SetTextColor(dis->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawText(dis->hDC, name, -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SetTextColor(dis->hDC, oldText);
    SetBkMode(dis->hDC, oldMode);
}

void Init(HWND h, FontDlg *d)
{
    CHOOSEFONT *cf = d->cf;
    for (auto &f : d->faces)
        SendDlgItemMessageA(h, cmb1, CB_ADDSTRING, 0, (LPARAM)f.c_str());
    // Row 0 stays selected when the program's face is not in the list or none was given.
    int sel = 0;
    for (size_t i = 0; i < d->faces.size(); i++)
        if (strcasecmp(d->faces[i].c_str(), d->lf.lfFaceName) == 0)
            sel = (int)i;
    SendDlgItemMessageA(h, cmb1, CB_SETCURSEL, (WPARAM)sel, 0);
    for (const char *s : kStyles)
        SendDlgItemMessageA(h, cmb2, CB_ADDSTRING, 0, (LPARAM)s);
    // The reverse of ReadChoices. Weights below FW_BOLD, semibold included, show as not bold.
    int style = (d->lf.lfItalic ? 1 : 0) | (d->lf.lfWeight >= FW_BOLD ? 2 : 0);
    SendDlgItemMessageA(h, cmb2, CB_SETCURSEL, (WPARAM)style, 0);
    for (int s : kSizes)
        SendDlgItemMessageA(h, cmb3, CB_ADDSTRING, 0, (LPARAM)std::to_string(s).c_str());
    int pt = 10;
    // Turns pixels back into whole points, rounding to the nearest: -16 at 96 per inch gives 1200
    // / 96, so 12. labs takes in positive heights too. Without a height, iPointSize is used, where
    // 120 means 12 points.
    if (d->lf.lfHeight)
        pt = (int)((labs(d->lf.lfHeight) * 72 + Dpi() / 2) / Dpi());
    else if (cf->iPointSize > 0)
        pt = cf->iPointSize / 10;
    SetDlgItemTextA(h, cmb3, std::to_string(pt).c_str());
    bool effects = (cf->Flags & CF_EFFECTS) != 0;
    // The effects controls are shown or hidden together, and those a program template lacks are
    // skipped.
    for (int id : {chx1, chx2, grp1, stc4, cmb4})
        if (HWND c = GetDlgItem(h, id))
            ShowWindow(c, effects ? SW_SHOW : SW_HIDE);
    if (effects) {
        CheckDlgButton(h, chx1, d->lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(h, chx2, d->lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
        FillColors(h, cf->rgbColors);
    }
    if (HWND help = GetDlgItem(h, pshHelp))
        if (!(cf->Flags & CF_SHOWHELP))
            ShowWindow(help, SW_HIDE);
    if (HWND apply = GetDlgItem(h, psh3))
        if (!(cf->Flags & CF_APPLY))
            ShowWindow(apply, SW_HIDE);
}

// Just the hook's return value counts here; unlike in the file dialog, DWLP_MSGRESULT is not read.
UINT_PTR CallHook(HWND h, FontDlg *d, UINT msg, WPARAM wp, LPARAM lp)
{
    if (!(d->cf->Flags & CF_ENABLEHOOK) || !d->cf->lpfnHook)
        return 0;
    return d->cf->lpfnHook(h, msg, wp, lp);
}

INT_PTR CALLBACK FontProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    FontDlg *d = (FontDlg *)GetPropA(h, "PelloraFontDlg");
    if (msg == WM_INITDIALOG) {
        d = (FontDlg *)lp;
        // Stored before Init, because filling the controls can send messages back here that need
        // the state.
        SetPropA(h, "PelloraFontDlg", (HANDLE)d);
        Init(h, d);
        if (d->cf->Flags & CF_ENABLEHOOK)
            return (INT_PTR)CallHook(h, d, WM_INITDIALOG, wp, (LPARAM)d->cf);
        return TRUE;
    }
    if (!d)
        return FALSE;
    if (msg == WM_DESTROY) {
        CallHook(h, d, msg, wp, lp);
        RemovePropA(h, "PelloraFontDlg");
        return FALSE;
    }
    // Answered ahead of the hook, so a hook that sends this message gets the font and not its own
    // message back.
    if (msg == WM_CHOOSEFONT_GETLOGFONT) {
        // The result is ignored on purpose of the query: with an unusable size the caller still
        // gets the other choices and the last good height.
        ReadChoices(h, d);
        if (lp)
            *(LOGFONT *)lp = d->lf;
        return TRUE;
    }
    if (CallHook(h, d, msg, wp, lp))
        return TRUE;
    if (msg == WM_DRAWITEM && wp == cmb4) {
        DrawColor((const DRAWITEMSTRUCT *)lp);
        return TRUE;
    }
    if (msg == WM_COMMAND) {
        switch (LOWORD(wp)) {
        case IDOK:
            // A size out of range keeps the dialog open, so the user can correct it.
            if (!ReadChoices(h, d)) {
                MessageBoxA(h, "Size must be a number.", "Font", MB_OK | MB_ICONEXCLAMATION);
                return TRUE;
            }
            // The colour is read at OK, so Cancel leaves rgbColors as the program set it.
            if ((d->cf->Flags & CF_EFFECTS) && GetDlgItem(h, cmb4)) {
                LRESULT i = SendDlgItemMessageA(h, cmb4, CB_GETCURSEL, 0, 0);
                if (i >= 0)
                    d->cf->rgbColors = (COLORREF)SendDlgItemMessageA(h, cmb4, CB_GETITEMDATA, (WPARAM)i, 0);
            }
            EndDialog(h, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(h, IDCANCEL);
            return TRUE;
        }
    }
    return FALSE;
}

void BuildTemplate(cdlg::Tmpl &t)
{
    t.Item(SS_LEFT, 6, 3, 90, 9, stc1, 0x82, "&Font:");
    t.Item(CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 6, 13, 94, 80, cmb1, 0x85, "");
    t.Item(SS_LEFT, 108, 3, 60, 9, stc2, 0x82, "Font St&yle:");
    t.Item(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 108, 13, 64, 80, cmb2, 0x85, "");
    t.Item(SS_LEFT, 179, 3, 30, 9, stc3, 0x82, "&Size:");
    // CBS_DROPDOWN has an edit, which lets the user type a size; the other combos are plain lists.
    t.Item(CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 179, 13, 32, 80, cmb3, 0x85, "");
    t.Item(BS_GROUPBOX, 6, 34, 84, 62, grp1, 0x80, "Effects");
    t.Item(BS_AUTOCHECKBOX | WS_TABSTOP, 10, 44, 70, 10, chx1, 0x80, "Stri&keout");
    t.Item(BS_AUTOCHECKBOX | WS_TABSTOP, 10, 56, 70, 10, chx2, 0x80, "&Underline");
    t.Item(SS_LEFT, 10, 68, 40, 9, stc4, 0x82, "&Color:");
    // CBS_HASSTRINGS makes the owner-drawn combo keep its texts, which DrawColor asks for.
    t.Item(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP, 10, 78, 74, 100, cmb4, 0x85, "");
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 218, 6, 40, 14, IDOK, 0x80, "OK");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 218, 23, 40, 14, IDCANCEL, 0x80, "Cancel");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 218, 40, 40, 14, psh3, 0x80, "&Apply");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 218, 57, 40, 14, pshHelp, 0x80, "&Help");
}

} // namespace

BOOL WINAPI ChooseFontA(LPCHOOSEFONTA cf)
{
    SetError(0);
    if (!cf || cf->lStructSize != sizeof(CHOOSEFONT)) {
        SetError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if (!cf->lpLogFont) {
        SetError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if ((cf->Flags & CF_ENABLEHOOK) && !cf->lpfnHook) {
        SetError(CDERR_NOHOOK);
        return FALSE;
    }
    // With the limits crossed no size could pass ReadChoices, so the call fails before a window
    // opens.
    if ((cf->Flags & CF_LIMITSIZE) && cf->nSizeMax < cf->nSizeMin) {
        SetError(CFERR_MAXLESSTHANMIN);
        return FALSE;
    }
    FontDlg d;
    d.cf = cf;
    // Printer fonts without a printer DC are the screen's fonts.
    HDC dc = GetDC(NULL);
    // Without a family name, GDI reports the families themselves and not the styles within each.
    EnumFontFamilies(dc, NULL, AddFace, (LPARAM)&d.faces);
    ReleaseDC(NULL, dc);
    if (d.faces.empty()) {
        SetError(CFERR_NOFONTS);
        return FALSE;
    }
    // ReadChoices uses the combo's row as an index into this vector, so its order has to agree
    // with the sorted combo.
    std::sort(d.faces.begin(), d.faces.end(), [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    // Without CF_INITTOLOGFONTSTRUCT the font starts as zeros, so Init selects the first face, the
    // regular style and the size from iPointSize, or else 10.
    memset(&d.lf, 0, sizeof d.lf);
    if (cf->Flags & CF_INITTOLOGFONTSTRUCT)
        d.lf = *cf->lpLogFont;
    // Zero is GDI's "don't care" weight; it is made definite in case no style is ever picked.
    if (!d.lf.lfWeight)
        d.lf.lfWeight = FW_NORMAL;
    cdlg::Tmpl t("Font", 264, 102);
    BuildTemplate(t);
    INT_PTR r = cdlg::RunDialog((cf->Flags & CF_ENABLETEMPLATE) != 0, (cf->Flags & CF_ENABLETEMPLATEHANDLE) != 0, cf->hInstance,
                                cf->lpTemplateName, t, cf->hwndOwner, FontProc, (LPARAM)&d);
    if (r == -1) {
        // An error already set by RunDialog is more exact and is kept.
        if (!CommDlgExtendedError())
            SetError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    if (r != IDOK)
        return FALSE;
    *cf->lpLogFont = d.lf;
    // Worked out from the font itself and not from the combo, which is gone by now and may not
    // have been in the template. Italic with a weight of 700 gives 3, "Bold Italic".
    int style = (d.lf.lfItalic ? 1 : 0) | (d.lf.lfWeight >= FW_BOLD ? 2 : 0);
    cf->nFontType = (WORD)(SCREEN_FONTTYPE | (style & 2 ? BOLD_FONTTYPE : 0) | (style & 1 ? ITALIC_FONTTYPE : 0) | (style ? 0 : REGULAR_FONTTYPE));
    if ((cf->Flags & CF_USESTYLE) && cf->lpszStyle)
        strcpy(cf->lpszStyle, kStyles[style]);
    return TRUE;
}
