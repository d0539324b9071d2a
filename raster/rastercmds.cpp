// The raster commands' option dialogs and mask operations that the command
// dispatcher calls. Until each exists its dialog is cancelled and its
// operation does nothing.
#include "raster/raster.h"
#include "raster/palette.h"
#include "shell/shell.h"

#include <stdlib.h>

void *DensitometerSamples;

int ColorPaletteDialog(HWND, COLORSTRUCT *, COLORSTRUCT *, RAMPSTRUCT *, int)
{
    NoteUnbuilt("ColorPaletteDialog");
    return 0;
}

int DensitometerOptionsDialog(HWND, BYTE *)
{
    NoteUnbuilt("DensitometerOptionsDialog");
    return 0;
}

int ResizeDensitometerSamples(int method, int radius)
{
    free(DensitometerSamples);
    DensitometerSamples = NULL;
    if (method == DENSITY_AVERAGE || radius < 1)
        return 0;
    if (radius > MaxDensitometerRadius)
        return ReportError(ERR_NOMEMORY, "Sample Area Too Large");
    size_t side = 2 * (size_t)radius + 1;
    DensitometerSamples = calloc(side * side, 8);
    return DensitometerSamples ? 0 : ReportError(ERR_NOMEMORY, "Sample Area Too Large");
}

void DensitometerHide(void) {}

int DisplayCalibrationDialog(HWND, void *)
{
    NoteUnbuilt("DisplayCalibrationDialog");
    return 0;
}

int CMYKCalibrationDialog(HWND, void *)
{
    NoteUnbuilt("CMYKCalibrationDialog");
    return 0;
}

int AlphaMaskSaveCmd(HWND)
{
    NoteUnbuilt("AlphaMaskSaveCmd");
    return 0;
}

int AlphaMaskLoadCmd(HWND, int)
{
    NoteUnbuilt("AlphaMaskLoadCmd");
    return 0;
}

int AlphaMaskOpCmd(HWND, int)
{
    NoteUnbuilt("AlphaMaskOpCmd");
    return 0;
}

int AlphaMaskDialog(HWND, LONG *)
{
    NoteUnbuilt("AlphaMaskDialog");
    return 0;
}

int ColorPlaneDialog(HWND, BYTE *)
{
    NoteUnbuilt("ColorPlaneDialog");
    return 0;
}

// The warp tool's hook: nothing to do for these calls.
void WarpToolHook(BYTE *, HWND, int) {}

