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

#endif
