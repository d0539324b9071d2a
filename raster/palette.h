// The program's 256-colour palette with its built-in default, the ramp
// record of the fill, edge and transparency ramps, and the palette files
// ("PAL": whole records, "COL": blue, green, red, alpha), both TGA files
// that hold only a colour map.
#ifndef PELLORA_RASTER_PALETTE_H
#define PELLORA_RASTER_PALETTE_H

#include "raster/raster.h"

struct QUEUESTRUCT;

#define PaletteEntries 256
#define RampPatchCount 20
#define RampKeyCount 5

// RAMPSTRUCT types.
#define RAMP_4PT 28451
#define RAMP_5PT 28452
#define RAMP_CIRC 28453
#define RAMP_LINE 28454

// RAMPSTRUCT modes.
#define RAMPMODE_COLOR 0
#define RAMPMODE_ALPHA 1

// WritePaletteFile kinds.
#define PALFILE_PAL 1
#define PALFILE_COL 2

struct RAMPSTRUCT {
    INT type;       // RAMP_*
    INT mode;       // RAMPMODE_*
    INT reserved;   // written with a transparency, never read
    INT angle;      // whole degrees 0..359 ("Line")
    COLORSTRUCT keys[RampKeyCount];  // corners top-left, top-right, bottom-right, bottom-left; centre
    INT centreX, centreY;            // per mille of the box, y from the bottom
    INT firstPatch, lastPatch;
    COLORSTRUCT patches[RampPatchCount];
};
static_assert(sizeof(RAMPSTRUCT) == 432, "the ramp record is 432 bytes");

// The built-in default palette expanded into records.
void DefaultPalette(COLORSTRUCT *palette);
// The defaults of the fill and edge ramps (transparency 0) and of the
// transparency ramp (transparency 1).
void DefaultRamp(RAMPSTRUCT *ramp, int transparency);
// The patches in use, first..last, kept within the twenty patches and
// never empty.
void RampPatchRange(const RAMPSTRUCT *ramp, int *first, int *last);

// 0, -1 when the file cannot be opened, -2 when its entries are wider than
// 16 bytes or it ends early (the palette is then left as it was).
int ReadPaletteFile(const char *path, COLORSTRUCT *palette);
// 0, -1 when the file cannot be created, -3 when not all entries were
// written, -4 when out of memory (already reported; the file untouched).
int WritePaletteFile(const char *path, const COLORSTRUCT *palette, int kind);
// Asks for a palette file and reads it into the palette (save 0) or writes
// the palette to it (save 1); 1 when done, 2 after a reported failure, the
// file dialog's own answer when the user cancelled. User-interface thread.
int LoadSavePaletteFile(HWND owner, COLORSTRUCT *palette, int save);

// The queue handler of APPLY:RAMPS: before the line's values are read, a
// drawing window's current object lends its interior ramp to the fill ramp.
int QueueApplyRamps(HWND window, QUEUESTRUCT *queue, int phase);

#endif
