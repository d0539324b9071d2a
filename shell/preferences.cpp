// The Preferences dialog.
#include "shell/shell.h"

// Cancelled until the dialog exists.
int PreferencesDialog(HWND, int)
{
    NoteUnbuilt("PreferencesDialog");
    return 0;
}
