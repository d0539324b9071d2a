// The image record's end: everything it holds, freed with it.
#include "imagestore/imagestore.h"
#include "objects/objects.h"
#include "raster/filltool.h"
#include "shell/shell.h"

// The canvas's record and all it holds, on the canvas's WM_DESTROY. The
// record goes under ImageLock, since reclaim on any thread walks the
// records of every image window.
void DestroyImageRecord(HWND canvas)
{
    IMAGEWINSTRUCT *img = (IMAGEWINSTRUCT *)GetWindowLongPtr(canvas, 0);
    if (!img)
        return;
    if (img->clipRegion) {
        DeleteObject(img->clipRegion);
        img->clipRegion = NULL;
    }
    EnterCriticalSection(&ImageLock);
    FreeImageBlocks(img);
    AllocVImageTables(img, 0);
    if (img->sourceHandle != INVALID_HANDLE_VALUE && img->sourceHandle != NULL)
        CloseHandle(img->sourceHandle);
    img->sourceHandle = INVALID_HANDLE_VALUE;
    MemFree(img->driverState);
    img->driverState = NULL;
    if (img->paintDC) {
        ReleaseDC(canvas, img->paintDC);
        img->paintDC = NULL;
    }
    if (img->fillTool)
        FillToolCommand(canvas, 10);
    FreeObjectDoc(img);
    // The image window holds the same record: clear it there too, so that
    // no walk of the image windows meets the freed record.
    HWND frame = GetParent(canvas);
    if (frame && (IMAGEWINSTRUCT *)GetWindowLongPtr(frame, 0) == img)
        SetWindowLongPtr(frame, 0, 0);
    MemFree(img);
    SetWindowLongPtr(canvas, 0, 0);
    LeaveCriticalSection(&ImageLock);
}
