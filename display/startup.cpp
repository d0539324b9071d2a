// The display's start-up calls in the form start-up needs until grids,
// guides and printing exist.
#include "display/display.h"
#include "shell/shell.h"
#include "imagestore/imagestore.h"

void LoadSaveDefaultGuides(int) {}
void InitGridGuideDefaults(void) {}
void DefaultCaptionFont(void) {}
