// The Windows colour dialog with the program's template, hook and custom
// colours. Until the common dialogs exist it answers as though the user
// had cancelled, and the colour stays as it was.
#include "imagestore/imagestore.h"

int (*ColorDialogHook)(HWND owner, DWORD *color);

int ChooseColorDialog(HWND owner, DWORD *color)
{
    if (ColorDialogHook)
        return ColorDialogHook(owner, color);
    (void)owner;
    (void)color;
    return 0;
}
