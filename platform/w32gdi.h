// GDI: device contexts, bitmaps and DIBs, pens and brushes, shapes, regions, fonts and text, palettes, printing.
#ifndef PELLORA_W32GDI_H
#define PELLORA_W32GDI_H

#include "w32types.h"

#endif
