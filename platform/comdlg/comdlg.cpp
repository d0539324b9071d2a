// Shared parts of the common dialogs: run-time templates, running a
// dialog from the program's template or the standard one, and
// CommDlgExtendedError (per thread, as each dialog runs on its caller's).
#include "comdlg/comdlg.h"
#include "user/resource.h"
#include "win32.h"

namespace cdlg {

static thread_local DWORD lastError = 0;

void SetError(DWORD code)
{
    lastError = code;
}

Tmpl::Tmpl(const char *caption, int cx, int cy, DWORD extraStyle)
{
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | extraStyle;
    w.push_back(LOWORD(style));
    w.push_back(HIWORD(style));
    w.push_back(0); // extended style
    w.push_back(0);
    w.push_back(0); // item count, set by Get
    w.push_back(0); // x, y, cx, cy
    w.push_back(0);
    w.push_back((WORD)cx);
    w.push_back((WORD)cy);
    w.push_back(0); // no menu
    w.push_back(0); // the dialog class
    RcAppendUtf16(w, caption);
    w.push_back(0);
    w.push_back(8);
    RcAppendUtf16(w, "MS Sans Serif");
    w.push_back(0);
}

void Tmpl::Item(DWORD style, int x, int y, int cx, int cy, int id, WORD atom, const char *text)
{
    if (w.size() % 2)
        w.push_back(0);
    style |= WS_CHILD | WS_VISIBLE;
    w.push_back(LOWORD(style));
    w.push_back(HIWORD(style));
    w.push_back(0);
    w.push_back(0);
    w.push_back((WORD)x);
    w.push_back((WORD)y);
    w.push_back((WORD)cx);
    w.push_back((WORD)cy);
    w.push_back((WORD)id);
    w.push_back(0xFFFF);
    w.push_back(atom);
    RcAppendUtf16(w, text ? text : "");
    w.push_back(0);
    w.push_back(0); // no creation data
    count++;
}

LPCDLGTEMPLATE Tmpl::Get()
{
    w[4] = (WORD)count;
    return (LPCDLGTEMPLATE)w.data();
}

INT_PTR RunDialog(bool useTemplate, bool useHandle, HINSTANCE inst, LPCSTR name, Tmpl &standard, HWND owner, DLGPROC proc, LPARAM param)
{
    if (useHandle) {
        const DLGTEMPLATE *t = inst ? (const DLGTEMPLATE *)GlobalLock((HGLOBAL)inst) : nullptr;
        if (!t) {
            SetError(CDERR_NOTEMPLATE);
            return -1;
        }
        INT_PTR r = DialogBoxIndirectParam(NULL, t, owner, proc, param);
        GlobalUnlock((HGLOBAL)inst);
        return r;
    }
    if (useTemplate) {
        if (!name) {
            SetError(CDERR_NOTEMPLATE);
            return -1;
        }
        if (!FindResource(inst, name, RT_DIALOG)) {
            SetError(CDERR_FINDRESFAILURE);
            return -1;
        }
        return DialogBoxParam(inst, name, owner, proc, param);
    }
    return DialogBoxIndirectParam(NULL, standard.Get(), owner, proc, param);
}

} // namespace cdlg

DWORD WINAPI CommDlgExtendedError(void)
{
    return cdlg::lastError;
}
