// PrintDlg: print setup and print, over the printers the layer knows: the
// "Print to file (PDF)" device, always there, and the CUPS destinations
// (not headless). DEVMODE and DEVNAMES live in global memory the caller
// frees; the DC is a printer DC of GDI.
#include "comdlg/comdlg.h"
#include "win32.h"

#include <cups/cups.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

using cdlg::SetError;

namespace {

const char kFileDevice[] = "Print to file (PDF)";

// PELLORA_DRIVER decides first: "headless" gives true and "x11" gives false even without DISPLAY.
// Unset or with another value, it leaves the choice to whether DISPLAY exists.
bool Headless()
{
    const char *d = getenv("PELLORA_DRIVER");
    if (d && strcmp(d, "headless") == 0)
        return true;
    return !(d && strcmp(d, "x11") == 0) && !getenv("DISPLAY");
}

// The printers, the default first.
std::vector<std::string> Printers()
{
    // The default must end up at index 0, since PrintDlgA starts from that index and marks it as
    // the default in DEVNAMES. With queues A, B, C and B the default, the result is B, A, C, then
    // the file device.
    std::vector<std::string> out;
    std::string def;
    if (!Headless()) {
        cups_dest_t *dests = nullptr;
        int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        for (int i = 0; i < n; i++) {
            // An instance is a second set of options saved for the same queue, so skipping it
            // keeps each queue from being listed again under the same name.
            if (dests[i].instance)
                continue;
            if (dests[i].is_default)
                def = dests[i].name;
            else
                out.push_back(dests[i].name);
        }
        cupsFreeDests(n, dests);
    }
    // Without a CUPS default the file device takes index 0, so the list is never empty and index 0
    // can be used without a check.
    if (def.empty()) {
        out.insert(out.begin(), kFileDevice);
    } else {
        out.insert(out.begin(), def);
        out.push_back(kFileDevice);
    }
    return out;
}

// Makes a new block, either from the caller's settings or from plain A4 portrait defaults, and
// puts the given device's name in it. The result is unlocked and belongs to whoever receives it;
// null means out of memory.
HGLOBAL NewDevMode(const std::string &device, const DEVMODE *from)
{
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODE));
    if (!g)
        return nullptr;
    DEVMODE *dm = (DEVMODE *)GlobalLock(g);
    if (from) {
        *dm = *from;
    } else {
        dm->dmSpecVersion = 0x0401;
        dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLLATE;
        dm->dmOrientation = DMORIENT_PORTRAIT;
        dm->dmPaperSize = DMPAPER_A4;
        dm->dmCopies = 1;
        dm->dmPrintQuality = 300;
        dm->dmYResolution = 300;
        dm->dmCollate = 1;
    }
    dm->dmSize = sizeof(DEVMODE);
    // A copied DEVMODE still carries the old printer's name, so the whole field is cleared first.
    // Names longer than CCHDEVICENAME - 1 are cut here; DEVNAMES keeps the full name.
    memset(dm->dmDeviceName, 0, CCHDEVICENAME);
    snprintf((char *)dm->dmDeviceName, CCHDEVICENAME, "%s", device.c_str());
    GlobalUnlock(g);
    return g;
}

HGLOBAL NewDevNames(const std::string &device, bool isDefault)
{
    const char driver[] = "WINSPOOL";
    std::string output = device == kFileDevice ? "FILE:" : device;
    // The three strings follow the header, each with its null; sizeof driver already counts its
    // own. For device "Office" and the 8-byte header, driver is at 8, device at 17 and output at
    // 24, 31 bytes in all.
    size_t size = sizeof(DEVNAMES) + sizeof driver + device.size() + 1 + output.size() + 1;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!g)
        return nullptr;
    char *p = (char *)GlobalLock(g);
    DEVNAMES *dn = (DEVNAMES *)p;
    size_t at = sizeof(DEVNAMES);
    dn->wDriverOffset = (WORD)at;
    memcpy(p + at, driver, sizeof driver);
    at += sizeof driver;
    dn->wDeviceOffset = (WORD)at;
    memcpy(p + at, device.c_str(), device.size() + 1);
    at += device.size() + 1;
    dn->wOutputOffset = (WORD)at;
    memcpy(p + at, output.c_str(), output.size() + 1);
    dn->wDefault = isDefault ? DN_DEFAULTPRN : 0;
    GlobalUnlock(g);
    return g;
}

// The device a DEVNAMES names, bounded by its block.
std::string DeviceOf(HGLOBAL names)
{
    size_t size = names ? GlobalSize(names) : 0;
    const char *p = names ? (const char *)GlobalLock(names) : nullptr;
    std::string out;
    // The offset comes from the caller's block, so it is checked against the block size, and
    // strnlen stops at the block's end if the null is missing. A null handle, a short block or an
    // offset outside it gives an empty string.
    if (p && size > sizeof(DEVNAMES)) {
        WORD off = ((const DEVNAMES *)p)->wDeviceOffset;
        if (off < size)
            out.assign(p + off, strnlen(p + off, size - off));
    }
    if (p)
        GlobalUnlock(names);
    return out;
}

// Lives on PrintDlgA's stack and is shared with PrintProc by pointer, which works because the
// dialog is modal. chosen is an index into printers.
struct PrintState {
    PRINTDLG *pd;
    std::vector<std::string> printers;
    int chosen = 0;
    short copies = 1, orientation = DMORIENT_PORTRAIT;
};

INT_PTR CALLBACK PrintProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null until WM_INITDIALOG has stored the state. The pointer arrives only with that message,
    // so a window property keeps it for the later ones.
    PrintState *s = (PrintState *)GetPropA(h, "PelloraPrintDlg");
    switch (msg) {
    case WM_INITDIALOG:
        s = (PrintState *)lp;
        SetPropA(h, "PelloraPrintDlg", (HANDLE)s);
        // Strings are added in vector order to a list without a sort style, so a combo box index
        // is also an index into printers.
        for (auto &p : s->printers)
            SendDlgItemMessageA(h, cmb4, CB_ADDSTRING, 0, (LPARAM)p.c_str());
        SendDlgItemMessageA(h, cmb4, CB_SETCURSEL, (WPARAM)s->chosen, 0);
        SetDlgItemInt(h, edt3, (UINT)s->copies, FALSE);
        CheckRadioButton(h, rad1, rad2, s->orientation == DMORIENT_LANDSCAPE ? rad2 : rad1);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            LRESULT i = SendDlgItemMessageA(h, cmb4, CB_GETCURSEL, 0, 0);
            if (i >= 0 && (size_t)i < s->printers.size())
                s->chosen = (int)i;
            // The setup dialog has no copies field; there the count that PrintDlgA put in the
            // state stays as it is.
            if (GetDlgItem(h, edt3)) {
                BOOL ok = FALSE;
                UINT n = GetDlgItemInt(h, edt3, &ok, FALSE);
                // ok is FALSE for an empty or unreadable number. The dialog stays open on a bad
                // count, and the upper limit keeps the value within a short.
                if (!ok || n < 1 || n > 9999) {
                    MessageBoxA(h, "Enter a number of copies from 1 to 9999.", "Print", MB_OK | MB_ICONEXCLAMATION);
                    return TRUE;
                }
                s->copies = (short)n;
            }
            s->orientation = IsDlgButtonChecked(h, rad2) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
            EndDialog(h, IDOK);
        } else if (LOWORD(wp) == IDCANCEL) {
            EndDialog(h, IDCANCEL);
        }
        return TRUE;
    case WM_DESTROY:
        RemovePropA(h, "PelloraPrintDlg");
        return FALSE;
    }
    return FALSE;
}

void BuildTemplate(cdlg::Tmpl &t, bool setup)
{
    t.Item(SS_LEFT, 6, 8, 40, 9, stc1, 0x82, "&Printer:");
    t.Item(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 50, 6, 150, 80, cmb4, 0x85, "");
    t.Item(BS_GROUPBOX, 6, 24, 120, 40, grp1, 0x80, "Orientation");
    // WS_GROUP here opens the radio group, and the next control that has it closes the group: the
    // copies field, or OK in the setup dialog. Without it, arrow keys and automatic unchecking
    // would reach past the two radio buttons.
    t.Item(BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 12, 36, 100, 10, rad1, 0x80, "Po&rtrait");
    t.Item(BS_AUTORADIOBUTTON, 12, 48, 100, 10, rad2, 0x80, "&Landscape");
    if (!setup) {
        t.Item(SS_LEFT, 134, 36, 30, 9, stc5, 0x82, "&Copies:");
        t.Item(ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 166, 34, 34, 12, edt3, 0x81, "1");
    }
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 206, 6, 50, 14, IDOK, 0x80, "OK");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 206, 24, 50, 14, IDCANCEL, 0x80, "Cancel");
}

} // namespace

// Settles on a printer, with or without the dialog, then builds fresh DEVMODE and DEVNAMES blocks
// and swaps them for the caller's. Until the swap pd is left untouched, so cancelling or running
// out of memory leaves the caller's handles valid.
BOOL WINAPI PrintDlgA(LPPRINTDLGA pd)
{
    SetError(0);
    if (!pd || pd->lStructSize != sizeof(PRINTDLG)) {
        SetError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    PrintState s;
    s.pd = pd;
    s.printers = Printers();
    if (pd->Flags & PD_RETURNDEFAULT) {
        // Asking for the defaults requires both handles to be null on entry. No dialog is shown,
        // and chosen stays 0, the default printer.
        if (pd->hDevMode || pd->hDevNames) {
            SetError(PDERR_RETDEFFAILURE);
            return FALSE;
        }
    } else {
        std::string current = DeviceOf(pd->hDevNames);
        // A name that matches no printer, or an empty one, leaves chosen at 0.
        for (size_t i = 0; i < s.printers.size(); i++)
            if (strcasecmp(s.printers[i].c_str(), current.c_str()) == 0)
                s.chosen = (int)i;
        if (const DEVMODE *dm = pd->hDevMode ? (const DEVMODE *)GlobalLock(pd->hDevMode) : nullptr) {
            if (GlobalSize(pd->hDevMode) >= sizeof(DEVMODE)) {
                s.copies = dm->dmCopies > 0 ? dm->dmCopies : 1;
                s.orientation = dm->dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
            }
            GlobalUnlock(pd->hDevMode);
        }
        // Without the flag nCopies outranks the count in DEVMODE; zero leaves the DEVMODE count in
        // place.
        if (!(pd->Flags & PD_USEDEVMODECOPIESANDCOLLATE) && pd->nCopies > 0)
            s.copies = (short)pd->nCopies;
        bool setup = (pd->Flags & PD_PRINTSETUP) != 0;
        cdlg::Tmpl t(setup ? "Print Setup" : "Print", 262, 70);
        BuildTemplate(t, setup);
        INT_PTR r = DialogBoxIndirectParam(NULL, t.Get(), pd->hwndOwner, PrintProc, (LPARAM)&s);
        if (r == -1) {
            SetError(CDERR_DIALOGFAILURE);
            return FALSE;
        }
        // Cancelling returns FALSE with the error still 0 from the start, which is how the caller
        // tells it from a failure.
        if (r != IDOK)
            return FALSE;
    }
    const std::string &device = s.printers[(size_t)s.chosen];
    DEVMODE base = {};
    bool haveBase = false;
    if (pd->hDevMode && GlobalSize(pd->hDevMode) >= sizeof(DEVMODE)) {
        base = *(const DEVMODE *)GlobalLock(pd->hDevMode);
        GlobalUnlock(pd->hDevMode);
        haveBase = true;
    }
    HGLOBAL dm = NewDevMode(device, haveBase ? &base : nullptr);
    HGLOBAL dn = NewDevNames(device, s.chosen == 0);
    // Both new blocks must exist before either old one is freed. One may be null here, which
    // GlobalFree accepts.
    if (!dm || !dn) {
        GlobalFree(dm);
        GlobalFree(dn);
        SetError(CDERR_MEMALLOCFAILURE);
        return FALSE;
    }
    DEVMODE *m = (DEVMODE *)GlobalLock(dm);
    m->dmFields |= DM_COPIES | DM_ORIENTATION;
    m->dmOrientation = s.orientation;
    // The count goes to one place and the other gets 1, so a program that uses both does not
    // multiply them. For 3 copies the flag gives dmCopies 3 and nCopies 1; without it they are 1
    // and 3.
    if (pd->Flags & PD_USEDEVMODECOPIESANDCOLLATE) {
        m->dmCopies = s.copies;
        pd->nCopies = 1;
    } else {
        m->dmCopies = 1;
        pd->nCopies = (WORD)s.copies;
    }
    if (pd->hDevMode)
        GlobalFree(pd->hDevMode);
    if (pd->hDevNames)
        GlobalFree(pd->hDevNames);
    pd->hDevMode = dm;
    pd->hDevNames = dn;
    pd->hDC = nullptr;
    if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
        // m points into dm, so the block stays locked until the DC has been made. On failure pd
        // already holds the new blocks, and they remain the caller's to free.
        pd->hDC = (pd->Flags & PD_RETURNDC) ? CreateDC("WINSPOOL", device.c_str(), NULL, m)
                                            : CreateIC("WINSPOOL", device.c_str(), NULL, m);
        if (!pd->hDC) {
            GlobalUnlock(dm);
            SetError(PDERR_CREATEICFAILURE);
            return FALSE;
        }
    }
    GlobalUnlock(dm);
    return TRUE;
}
