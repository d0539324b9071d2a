// The command dispatcher's entry and command enabling, as far as start-up
// and shutdown need them: closing an image window, the frame's exit,
// close-all, the window arrangement commands, the About box, the palette
// reload, the zoom commands and the image information. Every other command is passed on to
// the default frame procedure.
#include "shell/shell.h"
#include "raster/palette.h"
#include "resources/commands.h"
#include "imagestore/imagestore.h"
#include "display/display.h"

// The canvas decides whether its window may close.
static LRESULT CloseImageWindow(HWND window)
{
    HWND canvas = window ? (HWND)GetWindowLongPtr(window, 4) : NULL;
    if (!window || (canvas && !SendMessage(canvas, WM_QUERYENDSESSION, 0, 0)))
        return 0;
    SendMessage(hwndMDIClient, WM_MDIDESTROY, (WPARAM)window, 0);
    return 0;
}

// The zoom commands act on the image's canvas about a point of its client
// area: the centre, or for 6235 and 6236 from an accelerator the cursor.
static LRESULT ZoomCommand(HWND window, WPARAM wParam)
{
    IMAGEWINSTRUCT *record = window ? (IMAGEWINSTRUCT *)GetWindowLongPtr(window, 0) : NULL;
    HWND canvas = record ? (HWND)GetWindowLongPtr(window, 4) : NULL;
    if (!canvas)
        return 0;
    int id = LOWORD(wParam);
    POINT point = {0, 0};
    if (id != IDM_VIEW_PAGE) {
        RECT client;
        GetClientRect(canvas, &client);
        point.x = client.right / 2;
        point.y = client.bottom / 2;
    }
    if ((id == IDM_VIEW_ZOOMIN || id == IDM_VIEW_ZOOMOUT) && HIWORD(wParam)) {
        DWORD pos = GetMessagePos();
        point.x = (SHORT)LOWORD(pos);
        point.y = (SHORT)HIWORD(pos);
        ScreenToClient(canvas, &point);
    }
    if (id >= IDM_VIEW_SELECT && id < IDM_VIEW_SELECT + 20) {
        // The View > Select items do nothing while a task holds the image.
        if (IsMutexBusy(record->busyMutex))
            return 0;
        ZoomImageWindow(canvas, IDM_VIEW_SELECT, id - IDM_VIEW_SELECT, &point);
        return 0;
    }
    ZoomImageWindow(canvas, id, -1, &point);
    return 0;
}

LRESULT DoCommand(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) >= IDM_VIEW_SELECT && LOWORD(wParam) < IDM_VIEW_SELECT + 20)
        return ZoomCommand(window, wParam);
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
    case IDM_VIEW_PAGE:
    case IDM_VIEW_1TO1:
    case IDM_VIEW_ZOOMIN:
    case IDM_VIEW_ZOOMOUT:
        return ZoomCommand(window, wParam);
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
