// The dialog manager inside the layer: template reading, shared by
// dialog.cpp and msgbox.cpp, and the registration of the built-in control
// classes.
#ifndef PELLORA_USER_DIALOG_H
#define PELLORA_USER_DIALOG_H

#include "w32types.h"
#include "w32user.h"

#include <string>
#include <vector>

namespace dlg {

// Registers "#32770", the standard controls and "MDICLIENT" once; every
// entry that may create one of them calls it.
void RegisterClasses();

// The dialog font: "MS Sans Serif" 8 point, made once and never deleted.
HFONT DefaultFont();

// Horizontal and vertical base units of a font (average character width
// and height, as dialog units are measured).
void FontBaseUnits(HFONT font, int *baseX, int *baseY);

// The dialog a test or the script acts on: the last created, visible,
// enabled dialog, or null.
HWND ActiveDialog();

// Texts of every visible window of class "#32770" and their static
// controls, for "expect dialog" and "expect message".
bool DialogWithCaption(const char *caption);
bool DialogWithText(const char *text);

// The script's dialog lines ("ok", "cancel", "ID text ...", "ID click",
// "ID select N"); false with a reason.
bool DialogCommand(const char *line, std::string *error);

} // namespace dlg

#endif
