// The display calibration and the densitometer as start-up and exit
// reach them.
#include "raster/raster.h"
#include "shell/shell.h"
#include "imagestore/tga.h"

#include <string.h>

// Least forms until the display calibration and the densitometer exist:
// nothing is calibrated, no densitometer is shown or read.
void InitDisplayCalibration(int) {}
int DensitometerShow(void) { return 1; }
void DensitometerDestroy(void) {}
BYTE DensitometerOptions[16];
void DensitometerUpdate(IMAGEWINSTRUCT *, void *, LPARAM) {}
