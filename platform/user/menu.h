// Menus inside the layer: the records behind HMENU, shared by the menu
// calls (menu.cpp), the menu bar and pop-up drawing and tracking
// (menutrack.cpp), accelerators and MDI.
//
// Locking: MenuLock() guards every menu record. It is never held while a
// window procedure or hook runs, nor while GDI is called.
#ifndef PELLORA_USER_MENU_H
#define PELLORA_USER_MENU_H

#include "w32types.h"
#include "w32user.h"

#include <mutex>
#include <string>
#include <vector>

namespace menu {

struct Item {
    UINT flags = 0;         // MF_ type and state bits, without MF_BYPOSITION/MF_POPUP
    UINT_PTR id = 0;        // command id; for a pop-up item its HMENU
    HMENU sub = nullptr;    // pop-up
    std::string text;       // "&" marks the mnemonic, "\t" starts the accelerator text
    HBITMAP bitmap = nullptr;
    ULONG_PTR data = 0;     // owner-drawn item data
    RECT rect = {0, 0, 0, 0}; // laid out: bar items in window coordinates, pop-up items in the pop-up's client
};

struct Menu {
    HMENU handle = nullptr;
    bool popup = false;     // CreatePopupMenu (or loaded as a pop-up)
    bool system = false;    // a window's system menu
    std::vector<Item> items;
    HWND owner = nullptr;   // window whose menu bar this is
    HWND shownIn = nullptr; // the pop-up window showing it while a menu loop runs
};

std::recursive_mutex &MenuLock();
using Guard = std::unique_lock<std::recursive_mutex>;

// The record of a live handle, or null. Call with MenuLock() held.
Menu *Get(HMENU h);

// Finds an item by command (searching pop-ups too) or by position; sets
// *owner to the menu that holds it. Call with MenuLock() held.
Item *Find(Menu *m, UINT item, UINT byFlags, Menu **owner = nullptr, int *pos = nullptr);

// The items of the pop-up menus shown now, outermost first, one line each:
// "ID<TAB>enabled|grayed[,checked]<TAB>TEXT" ("popup" for a sub-menu's
// id, a tab in the text written as \t); "-" when none is shown. For the
// input script.
std::string DescribeShownMenus();

// Position of the mnemonic ("&x" answers x upper-cased), 0 for none.
char Mnemonic(const std::string &text);

// Menu bar: height of the bar of hwnd's menu (0 without one), its drawing
// into a window DC at bar (window coordinates), and the mouse and keyboard
// loops entered from the non-client area (WM_NCLBUTTONDOWN on HTMENU,
// SC_KEYMENU with the typed character or 0 for Alt alone).
int BarHeight(HWND hwnd, int width);
void PaintBar(HWND hwnd, HDC windowDC, const RECT *bar);
void TrackBarMouse(HWND hwnd, POINT screen);
void TrackBarKey(HWND hwnd, UINT ch);

} // namespace menu

#endif
