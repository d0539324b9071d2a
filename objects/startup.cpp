// The object layer at start-up: the blank drawing window, the object
// preferences and the layers toolbox.
#include "objects/objects.h"
#include "objects/objiolater.h"
#include "shell/shell.h"
#include "shell/services.h"

// The window takes the thread's new-image block; with set 1 the given size
// and colour go into that block first.
IMAGEWINSTRUCT *NewObjectsWindow(DWORD width, DWORD height, const COLORSTRUCT *colour, int set)
{
    TOOLSTATESTRUCT *t = tlsToolState;
    if (set && t) {
        t->newImage[3] = (LONG)width;
        t->newImage[4] = (LONG)height;
        if (colour)
            t->canvasColor = *colour;
    }
    IMAGEWINSTRUCT *record = NewVImage(hwndFrame, 1);
    if (!record)
        return NULL;
    RefreshLayersList(record);
    UpdateImageUI(record);
    return record;
}

void InitObjectModule(void) {}
void DestroyLayersToolbox(void) {}
