// PickColor: every colour button of the program lets the user choose a
// colour through it. The program's Color Palette dialog comes with the
// palette; until then both choosers show the Windows colour dialog.
#include "raster/color.h"

#include "imagestore/imagestore.h"

int ColorChooser = 0;

// The Windows dialog: on OK the record takes the colour, its HLS bytes (a
// grey keeps its hue) and its inks; the alpha bytes stay.
static int PickWithWindowsDialog(HWND owner, COLORSTRUCT *color)
{
    DWORD value = (DWORD)color->red << 16 | (DWORD)color->green << 8 | color->blue;
    if (ChooseColorDialog(owner, &value) != 1)
        return 2;
    color->blue = (BYTE)value;
    color->green = (BYTE)(value >> 8);
    color->red = (BYTE)(value >> 16);
    HLSFromRGB(color, color);
    ColorRecordCMYK(color, RECORD_RGB_TO_CMYK);
    return 1;
}

int PickColor(HWND owner, COLORSTRUCT *color, int chooser)
{
    if (chooser == -1)
        chooser = ColorChooser;
    return PickWithWindowsDialog(owner, color);
}
