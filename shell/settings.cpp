// Settings variables that other subsystems read; the settings file that
// fills them arrives with the settings table.
#include "shell/shell.h"

int ObjectEditMode = 1;  // 1: objects shown with all their attributes, 0: as outlines
