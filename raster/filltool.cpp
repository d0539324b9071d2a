// The fill tool. Until the tool is built, ending it frees its record and
// the blocks of its mask.
#include "raster/filltool.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

int FillToolCommand(HWND hwnd, int operation)
{
    if (operation != 10)
        return 0;
    IMAGEWINSTRUCT *img = hwnd ? (IMAGEWINSTRUCT *)GetWindowLongPtr(hwnd, 0) : NULL;
    if (!img || !img->fillTool)
        return 0;
    EnterCriticalSection(&ImageLock);
    FreeVImageBlocks(&img->fillTool->mask);
    MemFree(img->fillTool->mask.rowFlags);
    MemFree(img->fillTool->mask.blocks);
    MemFree(img->fillTool);
    img->fillTool = NULL;
    LeaveCriticalSection(&ImageLock);
    return 0;
}

// Least form until the fill tool exists: takes nothing.
LRESULT FillToolProc(HWND, UINT, WPARAM, LPARAM)
{
    return 1;
}

int IsFillMaskActive(IMAGEWINSTRUCT *record)
{
    return record && record->fillTool && (record->stateFlags & STATE_FILLOVERLAY) ? 1 : 0;
}

// Least form until the fill tool's masks exist: no pixel is marked and the
// span is left alone.
int GetFillMaskRowAlpha(HWND canvas, BYTE *pixels, int x0, int x1, int y)
{
    (void)canvas;
    (void)pixels;
    (void)x0;
    (void)x1;
    (void)y;
    return 0;
}
