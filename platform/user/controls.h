// Helpers shared by the standard controls (button.cpp, static.cpp,
// edit.cpp, listbox.cpp, combobox.cpp, scrollbar.cpp) and their class
// registration. Each control keeps its state in a record it allocates on
// WM_NCCREATE, held in window slot 0 and freed on WM_NCDESTROY.
#ifndef PELLORA_USER_CONTROLS_H
#define PELLORA_USER_CONTROLS_H

#include "w32types.h"
#include "w32user.h"
#include "w32gdi.h"

#include <new>
#include <string>
#include <vector>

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

// The record's life: made on WM_NCCREATE, freed on WM_NCDESTROY. True
// when msg was one of them, with the procedure's answer in *result.
template <typename T>
bool Lifetime(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    if (msg == WM_NCCREATE) {
        T *t = new (std::nothrow) T;
        if (!t) {
            *result = FALSE;
            return true;
        }
        SetWindowLongPtrA(h, 0, (LONG_PTR)t);
        *result = DefWindowProcA(h, msg, wParam, lParam);
        return true;
    }
    if (msg == WM_NCDESTROY) {
        T *t = State<T>(h);
        SetWindowLongPtrA(h, 0, 0);
        delete t;
        *result = DefWindowProcA(h, msg, wParam, lParam);
        return true;
    }
    return false;
}

// WM_PAINT through BeginPaint and EndPaint.
void PaintWith(HWND h, void (*paint)(HWND, HDC));

// An item of a list or combo box.
struct ListItem {
    std::string text;
    ULONG_PTR data = 0;
    bool selected = false;
};

// Inserts the item LB_ADDSTRING or CB_ADDSTRING was given (a string, or
// data when the box keeps none) at `at`; out of range means the end, or
// the sorted place in a sorted box. Answers the position.
int InsertItem(std::vector<ListItem> &items, int at, LPARAM lParam, bool hasStrings, bool sorted);

// The first item after `after`, wrapping, whose text begins with s (or is
// s, without case); -1 for none.
int FindItem(const std::vector<ListItem> &items, int after, LPCSTR s, bool exact);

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
