// Services of other subsystems that raster/ and objects/ call, declared
// here with their owners' signatures until the owners' headers carry them.
#ifndef PELLORA_RASTER_PENDING_H
#define PELLORA_RASTER_PENDING_H

#include "win32.h"
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

// The Windows colour dialog with the program's template: the colour in the
// program's order (blue in the low byte, then green, then red) in and out;
// 1 when one was chosen, 0 when cancelled or failed (failures reported).
int ChooseColorDialog(HWND owner, DWORD *color);

// The program's file dialog: the name (260 characters) and the folder in
// and out, open (save 0) or save (1), a filter list of pairs ended by an
// empty text and the 1-based filter index in and out; 1 on OK, 2 when
// cancelled or failed.
int FileDialog(HWND owner, char *name, char *folder, const char *defaultExt, int save,
               const char *title, const char *filters, DWORD *filterIndex);

// The object layer's entry for messages and commands of an image window;
// 0 when handled, 1 when the caller passes the message on.
LRESULT ObjectWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
