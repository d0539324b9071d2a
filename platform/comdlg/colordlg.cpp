// ChooseColor: the basic colours, the 16 custom ones, and (full open) the
// spectrum of hue by saturation, the lightness bar and the HLS and RGB
// edits. The spectrum, the bar and the colour grids are painted by the
// dialog itself into the rectangles of their controls (which are hidden),
// so a click there reaches the dialog. H runs 0..239, S and L 0..240.
#include "comdlg/comdlg.h"
#include "win32.h"

#include <algorithm>

using cdlg::SetError;

namespace {

// Runs a modal colour picker whose state is one ColorDlg on ChooseColorA's stack, which ColorProc
// finds again through a window property. A click or a typed number changes either the RGB colour
// or the hue, lightness and saturation, the other form is worked out from it, and ShowCurrent then
// refreshes the edits and asks for a repaint. Painting and hit testing take their rectangles from
// the same controls, so the two must use matching arithmetic. The chosen colour goes back to the
// caller on OK, while added custom colours are written to the caller's array at once.
const COLORREF kBasic[48] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128), RGB(128, 255, 255), RGB(0, 128, 255), RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0), RGB(255, 255, 0), RGB(128, 255, 0), RGB(0, 255, 64), RGB(0, 255, 255), RGB(0, 128, 192), RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64), RGB(255, 128, 64), RGB(0, 255, 0), RGB(0, 128, 128), RGB(0, 64, 128), RGB(128, 128, 255), RGB(128, 0, 64), RGB(255, 0, 128),
    RGB(128, 0, 0), RGB(255, 128, 0), RGB(0, 128, 0), RGB(0, 128, 64), RGB(0, 0, 255), RGB(0, 0, 160), RGB(128, 0, 128), RGB(128, 0, 255),
    RGB(64, 0, 0), RGB(128, 64, 0), RGB(0, 64, 0), RGB(0, 64, 64), RGB(0, 0, 128), RGB(0, 0, 64), RGB(64, 0, 64), RGB(64, 0, 128),
    RGB(0, 0, 0), RGB(128, 128, 0), RGB(128, 128, 64), RGB(128, 128, 128), RGB(64, 128, 128), RGB(192, 192, 192), RGB(64, 0, 64), RGB(255, 255, 255),
};

// h, s and l are kept beside current because RGB cannot give them back in full: at l = 0 the
// colour is black whatever the hue, and RgbToHls would return hue 160 and saturation 0.
struct ColorDlg {
    CHOOSECOLOR *cc;
    COLORREF current;
    int h = 0, s = 0, l = 0;
    int custom = 0; // the custom box "Add" fills next
    bool updating = false;
};

// Gives one channel, on the 0..240 scale, between the low level n1 and the high level n2. It
// climbs over hues 0..39, stays at n2 up to 119, falls up to 159 and then rests at n1. Callers
// shift the hue by at most 80 either way, so one turn of 240 brings it back into range; the added
// 20 rounds the division by 40.
int HueToRgb(int n1, int n2, int hue)
{
    if (hue < 0)
        hue += 240;
    if (hue > 240)
        hue -= 240;
    if (hue < 40)
        return n1 + ((n2 - n1) * hue + 20) / 40;
    if (hue < 120)
        return n2;
    if (hue < 160)
        return n1 + ((n2 - n1) * (160 - hue) + 20) / 40;
    return n1;
}

// m2 and m1 are the highest and lowest channel levels, and red, green and blue read the same curve
// 80 hue steps apart. For h = 0, l = 120, s = 240, m2 is 240 and m1 is 0; red reads hue 80 and
// gets 240, green reads 0 and blue 160 and both get 0, which scales to RGB(255, 0, 0).
COLORREF HlsToRgb(int h, int l, int s)
{
    if (s == 0) {
        int v = l * 255 / 240;
        return RGB(v, v, v);
    }
    int m2 = l <= 120 ? (l * (240 + s) + 120) / 240 : l + s - (l * s + 120) / 240;
    int m1 = 2 * l - m2;
    int r = (HueToRgb(m1, m2, h + 80) * 255 + 120) / 240;
    int g = (HueToRgb(m1, m2, h) * 255 + 120) / 240;
    int b = (HueToRgb(m1, m2, h - 80) * 255 + 120) / 240;
    return RGB(std::min(r, 255), std::min(g, 255), std::min(b, 255));
}

// The hue is 0, 80 or 160 for the largest channel, moved by up to 40 according to the other two.
// RGB(255, 0, 255) takes the red case with bd = 0 and gd = 40, so -40 wraps to 200.
void RgbToHls(COLORREF c, int *h, int *l, int *s)
{
    int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    int mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    *l = ((mx + mn) * 240 + 255) / 510;
    // Greys must leave here: d would be 0 below, and for black or white the divisor of the
    // saturation would be 0 as well.
    if (mx == mn) {
        *s = 0;
        *h = 160; // undefined: shown as the usual default
        return;
    }
    int d = mx - mn;
    *s = *l <= 120 ? (d * 240 + (mx + mn) / 2) / (mx + mn) : (d * 240 + (510 - mx - mn) / 2) / (510 - mx - mn);
    int rd = ((mx - r) * 40 + d / 2) / d, gd = ((mx - g) * 40 + d / 2) / d, bd = ((mx - b) * 40 + d / 2) / d;
    int hue = r == mx ? bd - gd : g == mx ? 80 + rd - bd : 160 + gd - rd;
    if (hue < 0)
        hue += 240;
    if (hue >= 240)
        hue -= 240;
    *h = hue;
}

// The control's rectangle in the dialog's client coordinates, which also works for a hidden
// control. A control the template lacks gives an empty rectangle, in which no click lands and
// nothing is filled.
RECT ItemRect(HWND h, int id)
{
    RECT r = {0, 0, 0, 0};
    if (HWND c = GetDlgItem(h, id)) {
        GetWindowRect(c, &r);
        MapWindowPoints(NULL, h, (POINT *)&r, 2);
    }
    return r;
}

// Judged by the control and not by the flags, so it also holds for a dialog made from the
// program's own template.
bool FullOpen(HWND h)
{
    HWND c = GetDlgItem(h, COLOR_RAINBOW);
    return c != nullptr;
}

// With fromHls set, h, l and s are kept as the user chose them, since deriving them again from the
// rounded RGB value could shift them; the caller must already have set current to match.
void ShowCurrent(HWND h, ColorDlg *d, bool fromHls)
{
    // Setting an edit's text sends EN_CHANGE before the call returns. The flag makes EditChanged
    // ignore these, or half-updated fields would be read back as typing.
    d->updating = true;
    if (!fromHls)
        RgbToHls(d->current, &d->h, &d->l, &d->s);
    SetDlgItemInt(h, COLOR_HUE, (UINT)d->h, FALSE);
    SetDlgItemInt(h, COLOR_SAT, (UINT)d->s, FALSE);
    SetDlgItemInt(h, COLOR_LUM, (UINT)d->l, FALSE);
    SetDlgItemInt(h, COLOR_RED, GetRValue(d->current), FALSE);
    SetDlgItemInt(h, COLOR_GREEN, GetGValue(d->current), FALSE);
    SetDlgItemInt(h, COLOR_BLUE, GetBValue(d->current), FALSE);
    d->updating = false;
    InvalidateRect(h, NULL, FALSE);
}

// The cell of a grid of cols x rows inside r that pt is in, or -1.
int Cell(const RECT &r, int cols, int rows, POINT pt)
{
    // The test for an empty rectangle keeps the divisions below from dividing by zero. PtInRect
    // leaves out the right and bottom edges, so the column stays below cols and the row below
    // rows.
    if (!PtInRect(&r, pt) || r.right <= r.left || r.bottom <= r.top)
        return -1;
    // In a grid of 8 x 6 cells over 160 x 96 pixels, the point (45, 40) is in column 2 and row 2,
    // which is index 18.
    int c = (pt.x - r.left) * cols / (r.right - r.left), w = (pt.y - r.top) * rows / (r.bottom - r.top);
    return w * cols + c;
}

// Cells are numbered row by row as in Cell. Multiplying before dividing spreads leftover pixels:
// with 8 columns in 100 pixels, cell 1 spans 12 to 25 and is drawn from 14 to 23. A click in the
// gap between boxes still counts for a cell.
void PaintGrid(HDC dc, const RECT &r, int cols, int rows, const COLORREF *colors)
{
    int w = r.right - r.left, hgt = r.bottom - r.top;
    for (int i = 0; i < cols * rows; i++) {
        RECT c = {r.left + (i % cols) * w / cols + 2, r.top + (i / cols) * hgt / rows + 2, r.left + (i % cols + 1) * w / cols - 2,
                  r.top + (i / cols + 1) * hgt / rows - 2};
        HBRUSH b = CreateSolidBrush(colors[i]);
        FillRect(dc, &c, b);
        DeleteObject(b);
        FrameRect(dc, &c, (HBRUSH)GetStockObject(BLACK_BRUSH));
    }
}

void Paint(HWND h, ColorDlg *d)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    PaintGrid(dc, ItemRect(h, COLOR_BOX1), 8, 6, kBasic);
    if (d->cc->lpCustColors)
        PaintGrid(dc, ItemRect(h, COLOR_CUSTOM1), 8, 2, d->cc->lpCustColors);
    if (FullOpen(h)) {
        RECT r = ItemRect(h, COLOR_RAINBOW);
        int w = r.right - r.left, hgt = r.bottom - r.top;
        // Hue grows to the right from 0 to 239 and saturation falls from 240 at the top to 0, at a
        // fixed lightness of 120. Dividing by the size less one makes the last pixel reach the end
        // value, and the max guards a size of one pixel.
        for (int y = 0; y < hgt; y++)
            for (int x = 0; x < w; x++)
                SetPixel(dc, r.left + x, r.top + y, HlsToRgb(x * 239 / std::max(1, w - 1), 120, 240 - y * 240 / std::max(1, hgt - 1)));
        RECT b = ItemRect(h, COLOR_LUMSCROLL);
        int bh = b.bottom - b.top;
        for (int y = 0; y < bh; y++) {
            RECT row = {b.left, b.top + y, b.right, b.top + y + 1};
            // The bar shows the current hue and saturation at each lightness, so it has to be
            // repainted when either changes.
            HBRUSH br = CreateSolidBrush(HlsToRgb(d->h, 240 - y * 240 / std::max(1, bh - 1), d->s));
            FillRect(dc, &row, br);
            DeleteObject(br);
        }
    }
    RECT cur = ItemRect(h, COLOR_CURRENT);
    HBRUSH br = CreateSolidBrush(d->current);
    FillRect(dc, &cur, br);
    DeleteObject(br);
    EndPaint(h, &ps);
}

void Click(HWND h, ColorDlg *d, POINT pt)
{
    int i = Cell(ItemRect(h, COLOR_BOX1), 8, 6, pt);
    if (i >= 0) {
        d->current = kBasic[i];
        ShowCurrent(h, d, false);
        return;
    }
    i = Cell(ItemRect(h, COLOR_CUSTOM1), 8, 2, pt);
    if (i >= 0 && d->cc->lpCustColors) {
        d->current = d->cc->lpCustColors[i];
        // Picking a custom box also makes it the one that Add overwrites next.
        d->custom = i;
        ShowCurrent(h, d, false);
        return;
    }
    if (!FullOpen(h))
        return;
    RECT r = ItemRect(h, COLOR_RAINBOW);
    if (PtInRect(&r, pt)) {
        int w = r.right - r.left, hgt = r.bottom - r.top;
        // These are the formulas Paint uses, so the click yields the hue and saturation drawn
        // under the pointer.
        d->h = (pt.x - r.left) * 239 / std::max(1, w - 1);
        d->s = 240 - (pt.y - r.top) * 240 / std::max(1, hgt - 1);
        if (d->l == 0 || d->l == 240)
            d->l = 120; // black and white have no hue to show
        d->current = HlsToRgb(d->h, d->l, d->s);
        ShowCurrent(h, d, true);
        return;
    }
    RECT b = ItemRect(h, COLOR_LUMSCROLL);
    if (PtInRect(&b, pt)) {
        int bh = b.bottom - b.top;
        // In a bar 121 pixels high, a click 30 pixels down gives 240 - 30 * 240 / 120 = 180.
        d->l = 240 - (pt.y - b.top) * 240 / std::max(1, bh - 1);
        d->current = HlsToRgb(d->h, d->l, d->s);
        ShowCurrent(h, d, true);
    }
}

void EditChanged(HWND h, ColorDlg *d, int id)
{
    if (d->updating)
        return;
    BOOL ok = FALSE;
    int v = (int)GetDlgItemInt(h, id, &ok, FALSE);
    // An emptied edit does not convert to a number; the colour then stays as it was while the user
    // goes on typing.
    if (!ok)
        return;
    // Relies on the red, green and blue ids lying above those of hue, saturation and lightness. A
    // value over the limit is cut, and ShowCurrent writes the cut value back: 300 typed for red
    // becomes 255.
    if (id >= COLOR_RED) {
        v = std::min(v, 255);
        int r = GetRValue(d->current), g = GetGValue(d->current), b = GetBValue(d->current);
        (id == COLOR_RED ? r : id == COLOR_GREEN ? g : b) = v;
        d->current = RGB(r, g, b);
        ShowCurrent(h, d, false);
    } else {
        (id == COLOR_HUE ? d->h : id == COLOR_SAT ? d->s : d->l) = std::min(v, id == COLOR_HUE ? 239 : 240);
        d->current = HlsToRgb(d->h, d->l, d->s);
        ShowCurrent(h, d, true);
    }
}

// A result of 0, also given when there is no hook, lets the dialog handle the message itself.
UINT_PTR CallHook(HWND h, ColorDlg *d, UINT msg, WPARAM wp, LPARAM lp)
{
    if (!(d->cc->Flags & CC_ENABLEHOOK) || !d->cc->lpfnHook)
        return 0;
    return d->cc->lpfnHook(h, msg, wp, lp);
}

INT_PTR CALLBACK ColorProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    ColorDlg *d = (ColorDlg *)GetPropA(h, "PelloraColorDlg");
    if (msg == WM_INITDIALOG) {
        d = (ColorDlg *)lp;
        SetPropA(h, "PelloraColorDlg", (HANDLE)d);
        for (int id : {COLOR_RAINBOW, COLOR_LUMSCROLL, COLOR_BOX1, COLOR_CUSTOM1, COLOR_CURRENT})
            if (HWND c = GetDlgItem(h, id))
                ShowWindow(c, SW_HIDE);
        if (HWND help = GetDlgItem(h, pshHelp))
            if (!(d->cc->Flags & CC_SHOWHELP))
                ShowWindow(help, SW_HIDE);
        ShowCurrent(h, d, false);
        // The hook runs once the fields are filled and gets the caller's CHOOSECOLOR in place of
        // the ColorDlg. Its result becomes the answer to WM_INITDIALOG, which decides whether
        // Windows sets the default focus.
        if (d->cc->Flags & CC_ENABLEHOOK)
            return (INT_PTR)CallHook(h, d, WM_INITDIALOG, wp, (LPARAM)d->cc);
        return TRUE;
    }
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when the property is not yet set.
    if (!d)
        return FALSE;
    if (msg == WM_DESTROY) {
        CallHook(h, d, msg, wp, lp);
        RemovePropA(h, "PelloraColorDlg");
        return FALSE;
    }
    // A nonzero result from the hook ends the handling here, even for painting and for the OK
    // button.
    if (CallHook(h, d, msg, wp, lp))
        return TRUE;
    switch (msg) {
    case WM_PAINT:
        Paint(h, d);
        return TRUE;
    case WM_LBUTTONDOWN: {
        POINT pt = {(short)LOWORD(lp), (short)HIWORD(lp)};
        Click(h, d, pt);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDOK:
            d->cc->rgbResult = d->current;
            EndDialog(h, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(h, IDCANCEL);
            return TRUE;
        case COLOR_ADD:
            if (d->cc->lpCustColors) {
                d->cc->lpCustColors[d->custom] = d->current;
                // The 16 boxes are filled in turn, and after box 15 the next is box 0 again.
                d->custom = (d->custom + 1) % 16;
                InvalidateRect(h, NULL, FALSE);
            }
            return TRUE;
        case COLOR_HUE: case COLOR_SAT: case COLOR_LUM: case COLOR_RED: case COLOR_GREEN: case COLOR_BLUE:
            if (HIWORD(wp) == EN_CHANGE)
                EditChanged(h, d, LOWORD(wp));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Positions are in dialog units; the class codes 0x80, 0x81 and 0x82 stand for button, edit and
// static. The empty statics only reserve the areas that Paint fills and Click tests.
void BuildTemplate(cdlg::Tmpl &t, bool full)
{
    t.Item(SS_LEFT, 4, 4, 140, 9, -1, 0x82, "&Basic Colors:");
    t.Item(SS_SIMPLE, 4, 14, 140, 86, COLOR_BOX1, 0x82, "");
    t.Item(SS_LEFT, 4, 106, 140, 9, -1, 0x82, "&Custom Colors:");
    t.Item(SS_SIMPLE, 4, 116, 140, 28, COLOR_CUSTOM1, 0x82, "");
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 166, 44, 14, IDOK, 0x80, "OK");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 52, 166, 44, 14, IDCANCEL, 0x80, "Cancel");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 100, 166, 44, 14, pshHelp, 0x80, "&Help");
    if (!full)
        return;
    t.Item(SS_SIMPLE, 152, 4, 118, 116, COLOR_RAINBOW, 0x82, "");
    t.Item(SS_SIMPLE, 280, 4, 8, 116, COLOR_LUMSCROLL, 0x82, "");
    t.Item(SS_SIMPLE, 152, 124, 40, 26, COLOR_CURRENT, 0x82, "");
    const char *names[6] = {"Hu&e:", "&Sat:", "&Lum:", "&Red:", "&Green:", "Bl&ue:"};
    for (int i = 0; i < 6; i++) {
        // Hue, saturation and lightness form the left column and red, green and blue the right.
        // Green, i = 4, has its label at x = 246 and y = 140 and its edit at 270, 138. The edit
        // ids must follow COLOR_HUE in the order of the names.
        int x = i < 3 ? 194 : 246, y = 124 + (i % 3) * 14;
        t.Item(SS_RIGHT, x, y + 2, 22, 9, -1, 0x82, names[i]);
        t.Item(ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, x + 24, y, 20, 12, COLOR_HUE + i, 0x81, "");
    }
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 152, 166, 142, 14, COLOR_ADD, 0x80, "&Add to Custom Colors");
}

} // namespace

BOOL WINAPI ChooseColorA(LPCHOOSECOLORA cc)
{
    // Clearing the code first lets the caller tell a cancel from a failure: both return FALSE, but
    // after a cancel CommDlgExtendedError gives 0.
    SetError(0);
    if (!cc || cc->lStructSize != sizeof(CHOOSECOLOR)) {
        SetError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if ((cc->Flags & CC_ENABLEHOOK) && !cc->lpfnHook) {
        SetError(CDERR_NOHOOK);
        return FALSE;
    }
    ColorDlg d;
    d.cc = cc;
    d.current = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : RGB(0, 0, 0);
    // CC_PREVENTFULLOPEN wins when both flags are set.
    bool full = (cc->Flags & CC_FULLOPEN) && !(cc->Flags & CC_PREVENTFULLOPEN);
    cdlg::Tmpl t("Color", full ? 298 : 148, 184);
    BuildTemplate(t, full);
    INT_PTR r = cdlg::RunDialog((cc->Flags & CC_ENABLETEMPLATE) != 0, (cc->Flags & CC_ENABLETEMPLATEHANDLE) != 0,
                                (HINSTANCE)cc->hInstance, cc->lpTemplateName, t, cc->hwndOwner, ColorProc, (LPARAM)&d);
    // RunDialog may already have stored a more exact code, such as a missing template, so the
    // general one is set only when there is none.
    if (r == -1) {
        if (!CommDlgExtendedError())
            SetError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    return r == IDOK;
}
