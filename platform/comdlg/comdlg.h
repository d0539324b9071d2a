// Private to the common dialogs: templates built at run time, the error
// CommDlgExtendedError answers, and running a dialog from the program's
// template or the standard one.
#ifndef PELLORA_COMDLG_COMDLG_H
#define PELLORA_COMDLG_COMDLG_H

#include "w32types.h"
#include "w32user.h"

#include <string>
#include <vector>

namespace cdlg {

// A DLGTEMPLATE in memory, in dialog units, with the dialog font.
struct Tmpl {
    std::vector<WORD> w;
    int count = 0;
    Tmpl(const char *caption, int cx, int cy, DWORD extraStyle = 0);
    // atom: 0x80 button, 0x81 edit, 0x82 static, 0x83 list box, 0x85 combo box.
    void Item(DWORD style, int x, int y, int cx, int cy, int id, WORD atom, const char *text);
    LPCDLGTEMPLATE Get();
};

// The error the last dialog of this thread left (0: none).
void SetError(DWORD code);

// Runs a modal dialog: under the program's template (by name, from
// hInstance) when useTemplate, from a template handle when useHandle, else
// the standard one. Sets CDERR_FINDRESFAILURE when the template is missing.
INT_PTR RunDialog(bool useTemplate, bool useHandle, HINSTANCE inst, LPCSTR name, Tmpl &standard, HWND owner, DLGPROC proc, LPARAM param);

} // namespace cdlg

#endif
