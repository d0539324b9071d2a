// The object layer's option dialogs and toolbox refreshes that the command
// dispatcher calls. Until the object tools exist each dialog is cancelled
// and each refresh does nothing.
#include "objects/objects.h"
#include "shell/shell.h"

void SyncToolboxFillFromSelection(IMAGEWINSTRUCT *) {}

// The toolbox fill button following the current object: does nothing yet.
void SyncToolboxFillButton(IMAGEWINSTRUCT *) {}

int EdgeStyleDialog(HWND, void *)
{
    NoteUnbuilt("EdgeStyleDialog");
    return 0;
}

int ShadowStyleDialog(HWND, BYTE *)
{
    NoteUnbuilt("ShadowStyleDialog");
    return 0;
}

void RefreshLayersToolbox(IMAGEWINSTRUCT *) {}

int LayersOptionsDialog(HWND, void *)
{
    NoteUnbuilt("LayersOptionsDialog");
    return 0;
}

// The paint-mode render of the objects file into the image: nothing yet.
int RenderObjectsInPaintMode(const char *, IMAGEWINSTRUCT *)
{
    NoteUnbuilt("RenderObjectsInPaintMode");
    return 1;
}
