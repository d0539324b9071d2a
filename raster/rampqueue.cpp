// APPLY:RAMPS: the line's TYPE=, MODE=, ANGLE=, PATCHn=, PCMYKn=, CENTER=
// and RANGE= write the fill ramp of the tool state through their
// descriptors; the handler only gives the line its starting ramp.
#include "raster/palette.h"

#include "imagestore/records.h"
#include "display/display.h"
#include "resources/commands.h"
#include "shell/queue.h"
#include "shell/shell.h"

// Before the values are read, a drawing window's object layer copies the
// current object's interior ramp (when objects are selected) into the
// thread's fill ramp, so the line changes only what it names. Command 2111
// itself applies the ramp afterwards.
int QueueApplyRamps(HWND window, QUEUESTRUCT *queue, int phase)
{
    (void)queue;
    if (phase != QPHASE_RESET || !window || !IsWindow(window) || !tlsToolState)
        return 0;
    IMAGEWINSTRUCT *record = (IMAGEWINSTRUCT *)GetWindowLongPtr(window, 0);
    if (record && (record->stateFlags & STATE_DRAWMODE))
        ImageRoutes.objectMessage(window, WM_COMMAND, IDM_GET_FILLRAMP, (LPARAM)&tlsToolState->fillRamp);
    return 0;
}
