// Stand-ins for the shell's objects-file setting and the program's objects
// window, for the objects file tests that run on the fake row store
// without a frame: a new objects window is a record without windows, of
// the size and colour asked for, with the default layer.
#include <string.h>

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/layers.h"
#include "objects/objects.h"

int SaveBitmapsWithObjects = 0;

IMAGEWINSTRUCT *NewObjectsWindow(DWORD width, DWORD height, const COLORSTRUCT *colour, int set)
{
    (void)set;
    IMAGEWINSTRUCT *img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
    if (!img)
        return nullptr;
    strcpy(img->sourcePath, "(untitled)");
    img->width = width;
    img->height = height;
    img->background = *colour;
    img->bytesPerPixel = 4;
    img->sourceHandle = INVALID_HANDLE_VALUE;
    img->scaleX = img->scaleY = img->aspectBase = img->pixelAspect = 100;
    img->zoomX = img->zoomY = (DWORD)MAKELONG(1, 1);
    img->viewRect = {0, 0, (LONG)width - 1, (LONG)height - 1};
    if (!LayerListInitFree(img, 1)) {
        MemFree(img);
        return nullptr;
    }
    return img;
}
