// The grid and rulers options of the View menu. Their dialogs and records
// arrive with the grid and the rulers: until then each dialog is cancelled
// and no image gets a record.
#include "display/display.h"
#include "shell/shell.h"

GRIDSTRUCT DefaultGridRecord = {GRID_OFF, {}};
RULERSTRUCT DefaultRulerRecord = {RULERS_OFF, {}};

int GridOptionsDialog(HWND, GRIDSTRUCT *)
{
    NoteUnbuilt("GridOptionsDialog");
    return 0;
}

GRIDSTRUCT *AllocGridRecord(IMAGEWINSTRUCT *, int)
{
    return NULL;
}

int RulerOptionsDialog(HWND, RULERSTRUCT *)
{
    NoteUnbuilt("RulerOptionsDialog");
    return 0;
}

RULERSTRUCT *AllocRulerRecord(IMAGEWINSTRUCT *, int)
{
    return NULL;
}

void ShowHideRulers(HWND) {}
