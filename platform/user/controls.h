// Helpers shared by the standard controls (button.cpp, static.cpp,
// edit.cpp, listbox.cpp, combobox.cpp, scrollbar.cpp) and their class
// registration. Each control keeps its state in a record it allocates on
// WM_NCCREATE, held in window slot 0 and freed on WM_NCDESTROY.
#ifndef PELLORA_USER_CONTROLS_H
#define PELLORA_USER_CONTROLS_H

#include "w32types.h"
#include "w32user.h"
#include "w32gdi.h"

#include <string>

namespace ctl {

// Sends msg (a WM_CTLCOLOR* message) to the parent and answers the brush
// to paint with; the parent's answer of 0 gives the system's colours.
HBRUSH ParentBrush(HWND hwnd, HDC dc, UINT msg);

// WM_COMMAND (id, code) to the parent.
void Notify(HWND hwnd, int code);

// The font the control draws with: the one WM_SETFONT gave, or the dialog font.
HFONT DrawFont(HFONT set);

// Height of a line of text in a font.
int LineHeight(HFONT font);

// Text extent in a font.
int TextWidth(HDC dc, const char *text, int len);

template <typename T>
T *State(HWND hwnd)
{
    return (T *)GetWindowLongPtrA(hwnd, 0);
}

// Registers the class with cbWndExtra for the state slot.
void RegisterControl(const char *name, WNDPROC proc, UINT style, HCURSOR cursor);

void RegisterButton();
void RegisterStatic();
void RegisterEdit();
void RegisterListBox();
void RegisterComboBox();
void RegisterScrollBar();

// Icons (icon.cpp): the system icons for IDI_* names.
HICON SystemIcon(LPCSTR name);

} // namespace ctl

void RegisterMdiClient();

#endif
