// The colour pick tool and the CMYK sample picker on the canvas.
#include "raster/raster.h"

// Least form until the colour pick tool exists: takes nothing.
LRESULT EyedropperClick(HWND, UINT, WPARAM, LPARAM)
{
    return 1;
}

// Least form until the CMYK sample picker exists: takes nothing.
LRESULT CMYKSamplePick(HWND, UINT, WPARAM, LPARAM)
{
    return 1;
}
