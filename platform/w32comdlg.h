// Common dialogs: open and save, colour, font, printer.
#ifndef PELLORA_W32COMDLG_H
#define PELLORA_W32COMDLG_H

#include "w32types.h"

#endif
