// The display's start-up calls in the form start-up needs until grids,
// guides and printing exist.
#include "display/display.h"
#include "shell/shell.h"
#include "objects/layers.h"
#include "objects/objects.h"
#include "raster/color.h"
#include "raster/cmyk.h"
#include "raster/palette.h"
#include "raster/raster.h"
#include "imagestore/imagestore.h"

void LoadSaveDefaultGuides(int) {}
void InitGridGuideDefaults(void) {}
void DefaultCaptionFont(void) {}
