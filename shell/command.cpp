// The command dispatcher's entry and command enabling, as far as start-up
// and shutdown need them: closing an image window, the frame's exit,
// close-all, the window arrangement commands, the About box, the palette
// reload and the image information. Every other command is passed on to
// the default frame procedure.
#include "shell/shell.h"
#include "raster/palette.h"
#include "resources/commands.h"
#include "imagestore/imagestore.h"

// The canvas decides whether its window may close.
static LRESULT CloseImageWindow(HWND window)
{
    HWND canvas = window ? (HWND)GetWindowLongPtr(window, 4) : NULL;
    if (!window || (canvas && !SendMessage(canvas, WM_QUERYENDSESSION, 0, 0)))
        return 0;
    SendMessage(hwndMDIClient, WM_MDIDESTROY, (WPARAM)window, 0);
    return 0;
}

LRESULT DoCommand(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)msg;
    (void)lParam;
    switch (LOWORD(wParam)) {
    case IDM_FILE_CLOSE:
        return CloseImageWindow(window);
    case IDM_FILE_EXIT:
        PostMessage(hwndFrame, WM_CLOSE, 0, 0);
        return 0;
    case IDM_WINDOW_CLOSEFRAME:
        return CloseAllImageWindows(1);
    case IDM_WINDOW_CLOSEALL:
        return CloseAllImageWindows(0);
    case IDM_WINDOW_TILE:
        SendMessage(hwndMDIClient, WM_MDITILE, 0, 0);
        return 0;
    case IDM_WINDOW_CASCADE:
        SendMessage(hwndMDIClient, WM_MDICASCADE, 0, 0);
        return 0;
    case IDM_WINDOW_ARRANGE:
        SendMessage(hwndMDIClient, WM_MDIICONARRANGE, 0, 0);
        return 0;
    case IDM_SHOW_IMAGEINFO:
        ImageInfoCommand(window ? (IMAGEWINSTRUCT *)GetWindowLongPtr(window, 0) : NULL);
        return 0;
    case IDM_HELP_ABOUT:
        ShowAboutDialog((LPARAM)hwndFrame);
        return 0;
    case IDM_PALETTE_RELOAD: {
        // The palette file chosen last; a file that cannot be read leaves
        // the palette as it was.
        TOOLSTATESTRUCT *t = tlsToolState;
        if (t)
            ReadPaletteFile(t->fileNames[ToolFilePalette], t->palette);
        RedrawPaletteBar();
        return 0;
    }
    default:
        return 1;
    }
}

int IsCommandEnabled(IMAGEWINSTRUCT *record, int id)
{
    (void)record;
    (void)id;
    return 1;
}

// Every item of the opening menu is enabled until the rule book arrives.
int InitMenuPopup(HMENU menu)
{
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        UINT id = GetMenuItemID(menu, i);
        if (id != (UINT)-1 && id != 0)
            EnableMenuItem(menu, id, MF_BYCOMMAND | (IsCommandEnabled(NULL, (int)id) ? MF_ENABLED : MF_GRAYED));
    }
    return 1;
}

int InitDrawMenuPopup(HMENU menu)
{
    (void)menu;
    return 0;
}
