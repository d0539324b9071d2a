// The active image window: the MDI client's active child, when it is an
// image window.
#include <string.h>

#include "display/display.h"
#include "shell/shell.h"

HWND GetActiveImageWindow(void)
{
    if (!hwndMDIClient)
        return nullptr;
    HWND child = (HWND)SendMessage(hwndMDIClient, WM_MDIGETACTIVE, 0, 0);
    char name[32];
    if (!child || !IsWindow(child) || !GetClassName(child, name, 31) || strcmp(name, "CHILDCLASS") != 0)
        return nullptr;
    return child;
}
