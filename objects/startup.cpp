// The object layer at start-up: the blank drawing window, the object
// preferences and the layers toolbox.
#include "objects/objects.h"
#include "objects/layers.h"
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

// The window takes the thread's new-image block; with set 1 the given size
// and colour go into that block first.
IMAGEWINSTRUCT *NewObjectsWindow(DWORD width, DWORD height, const COLORSTRUCT *colour, int set)
{
    TOOLSTATESTRUCT *t = tlsToolState;
    if (!t)
        return NULL;
    if (set) {
        t->newImage.width = (LONG)width;
        t->newImage.height = (LONG)height;
        if (colour)
            t->canvasColor = *colour;
    }
    t->newImage.pixelAspect = (WORD)(ScreenAspect[0] > 0 ? ScreenAspect[0] : 100);
    HWND child = NewVImage(hwndFrame, &t->newImage, 1);
    IMAGEWINSTRUCT *record = child ? (IMAGEWINSTRUCT *)GetWindowLongPtr(child, 0) : NULL;
    if (!record)
        return NULL;
    RefreshLayersList(record);
    UpdateImageUI(record);
    return record;
}

void InitObjectModule(void) {}
