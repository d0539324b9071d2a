// Services over all image windows: whether any image is busy, and the
// frame's menu installed in the MDI client.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

#include <string.h>

struct BUSYSEARCH {
    IMAGEWINSTRUCT *except;  // busy only for its queue's own work
    int found;
};

// Only the MDI client's own children: a canvas below an image window
// holds the same record and must not be counted twice.
BOOL CALLBACK FindBusyImageProc(HWND hwnd, LPARAM lParam)
{
    BUSYSEARCH *search = (BUSYSEARCH *)lParam;
    char className[32];
    if (GetParent(hwnd) != hwndMDIClient || !GetClassName(hwnd, className, sizeof className) ||
        strcmp(className, "CHILDCLASS") != 0)
        return TRUE;
    IMAGEWINSTRUCT *record = (IMAGEWINSTRUCT *)GetWindowLongPtr(hwnd, 0);
    if (!record || !IsMutexBusy(record->busyMutex))
        return TRUE;
    if (record == search->except && record->queue)
        return TRUE;
    search->found = 1;
    return FALSE;
}

int AnyImageWindowBusy(IMAGEWINSTRUCT *record)
{
    if (!hwndMDIClient)
        return 0;
    BUSYSEARCH search = {record, 0};
    EnumChildWindows(hwndMDIClient, FindBusyImageProc, (LPARAM)&search);
    return search.found;
}

enum { TOOLBOX_CAPTION = 2199, CAPTION_SETMENU = 1229 };

// Both program modes show the drawing menu, whatever the frame holds now;
// its window menu is item 6. In full screen the menu bar is off the
// screen, so the toolbox's caption bar carries the menu.
void SetImageMenu(int drawMode)
{
    (void)drawMode;
    if (!hwndFrame || !hwndMDIClient || !hDrawMenu)
        return;
    HMENU menu = hDrawMenu;
    SendMessage(hwndMDIClient, WM_MDISETMENU, (WPARAM)menu, (LPARAM)GetSubMenu(menu, 6));
    DrawMenuBar(hwndFrame);
    if (FullScreenView && hwndToolbox)
        SendDlgItemMessage(hwndToolbox, TOOLBOX_CAPTION, CAPTION_SETMENU, 0, (LPARAM)menu);
}

// The full screen view is not built: the frame keeps its menus.
int ToggleFullScreen(HWND)
{
    NoteUnbuilt("ToggleFullScreen");
    return 0;
}
