// The display calibration and the densitometer as start-up and exit
// reach them.
#include "raster/raster.h"
#include "shell/shell.h"
#include "shell/services.h"
#include "imagestore/tga.h"

#include <string.h>

void InitDisplayCalibration(int) {}
int DensitometerShow(void) { return 1; }
void DensitometerDestroy(void) {}
