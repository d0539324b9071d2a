// New image windows, as far as start-up needs one: an MDI child of class
// "CHILDCLASS" titled "(untitled)" with its canvas, the record in window
// long 0 of both and the canvas in window long 4 of the child.
#include "imagestore/imagestore.h"
#include "shell/shell.h"
#include "shell/services.h"
#include "resources/messages.h"

#include <stdio.h>

IMAGEWINSTRUCT *NewVImage(HWND owner, int show)
{
    (void)owner;
    if (!hwndMDIClient)
        return NULL;
    IMAGEWINSTRUCT *record = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
    if (!record)
        return (IMAGEWINSTRUCT *)(INT_PTR)(ReportError(ERR_NOMEMORY, NULL), 0);
    TOOLSTATESTRUCT *t = tlsToolState;
    int width = t && t->newImage[3] > 0 ? t->newImage[3] : 640;
    int height = t && t->newImage[4] > 0 ? t->newImage[4] : 480;
    MDICREATESTRUCT mcs = {};
    mcs.szClass = "CHILDCLASS";
    mcs.szTitle = MessageText(MSG_UNTITLED);
    mcs.hOwner = GetModuleHandle(NULL);
    mcs.x = mcs.y = CW_USEDEFAULT;
    mcs.cx = width + 2 * GetSystemMetrics(SM_CXFRAME);
    mcs.cy = height + 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
    mcs.style = WS_OVERLAPPEDWINDOW | (show ? WS_VISIBLE : 0);
    HWND child = (HWND)SendMessage(hwndMDIClient, WM_MDICREATE, 0, (LPARAM)&mcs);
    if (!child) {
        MemFree(record);
        return NULL;
    }
    record->width = (DWORD)width;
    record->height = (DWORD)height;
    if (t)
        record->background = t->canvasColor;
    record->bytesPerPixel = 4;
    record->sourceHandle = INVALID_HANDLE_VALUE;
    record->scaleX = record->scaleY = record->aspectBase = record->pixelAspect = 100;
    record->zoomX = record->zoomY = (DWORD)MAKELONG(1, 1);
    record->viewRect = {0, 0, (LONG)width - 1, (LONG)height - 1};
    snprintf(record->sourcePath, sizeof record->sourcePath, "%s", MessageText(MSG_UNTITLED));
    RECT r;
    GetClientRect(child, &r);
    HWND canvas = CreateWindowEx(0, "CHILDIMAGECLASS", NULL, WS_CHILD | WS_VISIBLE, 0, 0, r.right, r.bottom,
                                 child, NULL, GetModuleHandle(NULL), NULL);
    record->canvas = canvas;
    SetWindowLongPtr(child, 0, (LONG_PTR)record);
    SetWindowLongPtr(child, 4, (LONG_PTR)canvas);
    if (canvas)
        SetWindowLongPtr(canvas, 0, (LONG_PTR)record);
    return record;
}

void CloseImageLibraryMutex(void) {}
void CloseSystemClipboardImage(void) {}
void ResetClipboardWindow(HWND) {}
