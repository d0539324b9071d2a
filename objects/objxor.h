// Exclusive-or feedback primitives: figures drawn straight onto the canvas
// with R2_XORPEN, so that drawing them again restores the pixels.
#ifndef PELLORA_OBJECTS_OBJXOR_H
#define PELLORA_OBJECTS_OBJXOR_H

#include "objects/objects.h"

// Line patterns of XorLine.
#define XOR_SOLID (-1)
#define XOR_DOTTED 0x55555555

// One line from (x1, y1) to (x2, y2) in canvas pixels; the end pixel is not
// drawn. The pattern is -1 for every caller but the outline of a path.
void XorLine(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image, int pattern = XOR_SOLID);

// The exclusive-or pen the primitives select: solid, width 1, grey 128.
HPEN SharedXorPen(void);

#endif
