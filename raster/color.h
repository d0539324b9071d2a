// Colour records: conversions between the RGB, HLS and CMYK halves of a
// COLORSTRUCT, the expansion of RGB tables, colour choosing and swatches.
#ifndef PELLORA_RASTER_COLOR_H
#define PELLORA_RASTER_COLOR_H

#include "raster/raster.h"

// ColorRecordCMYK directions.
#define RECORD_RGB_TO_CMYK 0
#define RECORD_CMYK_TO_RGB 1

// PaintColorSwatch flags.
#define SWATCH_FRAME 1
#define SWATCH_ALPHA 2

// PREFERENCES:COLOR CHOOSER=: 0 the program's Color Palette dialog, 1 the
// Windows colour dialog; what PickColor takes for chooser -1.
extern int ColorChooser;

// The hue circle 0..1535 to the record's hue byte and back.
int HueToByte(int hue);
int ByteToHue(int hueByte);

struct IMAGEWINSTRUCT;

// The colour-plane model of the calling thread's tool state.
int ToolStateColorModel(void);
void ColorRecordCMYK(COLORSTRUCT *color, int direction);
// The HLS bytes of color (not its alpha copy) from the RGB bytes of rgb; a
// grey keeps the hue byte it had.
void HLSFromRGB(COLORSTRUCT *color, const COLORSTRUCT *rgb);
void RefreshColorRecord(COLORSTRUCT *color, const IMAGEWINSTRUCT *image);
void RGBTableToColorRecords(BYTE *buffer);
void DrawSwatchFrame(DWORD *pixels, int bufferWidth, int bufferHeight, int frameWidth,
                     int frameHeight, int sides, int cmykView);

#endif
