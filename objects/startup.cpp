// The object layer at start-up and exit: the blank drawing window, the
// object preferences, the extracted bitmap files and the layers toolbox.
#include "objects/objects.h"
#include "shell/shell.h"
#include "shell/services.h"

IMAGEWINSTRUCT *NewObjectsWindow(int width, int height, const COLORSTRUCT *color, int useGiven)
{
    TOOLSTATESTRUCT *t = tlsToolState;
    if (useGiven && t) {
        t->newImage[3] = width;
        t->newImage[4] = height;
        if (color)
            t->canvasColor = *color;
    }
    IMAGEWINSTRUCT *record = NewVImage(hwndFrame, 1);
    if (record)
        UpdateImageUI(record);
    return record;
}

void InitObjectModule(void) {}
void RemoveObjectTempFiles(void) {}
void DestroyLayersToolbox(void) {}
