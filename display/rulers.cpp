// The rulers and guides of image windows.
#include "display/display.h"

#include <math.h>

// Least form until guides exist: they take no mouse input.
LRESULT GuideMouseMsg(HWND, UINT, WPARAM, LPARAM, int)
{
    return 1;
}

// Least forms until rulers exist: none is made, laid out or drawn.
void CreateRulerWindows(HWND) {}

int LayoutRulers(HWND, int)
{
    return 1;
}

void RedrawRulers(IMAGEWINSTRUCT *, int) {}

void DrawRulerCursorMarks(IMAGEWINSTRUCT *, HDC, const POINT *, int) {}

// The words of the rulers record after its state.
enum { RULER_TOPORIGIN = 0, RULER_UNIT = 2, RULER_ORIGINX = 13, RULER_ORIGINY = 14 };
enum { RULER_PIXELS = 31505, RULER_INCHES = 31506, RULER_MM = 31507, RULER_POINTS = 31508 };

int RulerPointToUnits(IMAGEWINSTRUCT *record, POINT *point, int flags)
{
    const RULERSTRUCT *rulers = record ? record->rulers : NULL;
    if (!rulers || !(record->windowFlags & WIN_RULERS))
        return 0;
    const LONG *v = rulers->values;
    if ((flags & 1) && v[RULER_TOPORIGIN])
        point->y = (LONG)record->height - point->y - 1;
    int decimals = 0;
    double k = 0;
    switch (v[RULER_UNIT]) {
    case RULER_INCHES:
        decimals = 2, k = 100;
        break;
    case RULER_MM:
        decimals = 1, k = 254;
        break;
    case RULER_POINTS:
        decimals = 1, k = 720;
        break;
    }
    // An image without a resolution has no length: it keeps its pixels.
    if (k && record->resolutionX && record->resolutionY) {
        point->x = (LONG)floor(point->x / (double)record->resolutionX * k + 0.5);
        point->y = (LONG)floor(point->y / (double)record->resolutionY * k + 0.5);
    } else {
        decimals = 0;
    }
    if (flags & 1) {
        point->x -= v[RULER_ORIGINX];
        point->y -= v[RULER_ORIGINY];
    }
    return decimals;
}
