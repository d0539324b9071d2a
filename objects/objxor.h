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

// Rectangle outlines and markers built of XorLine, in canvas pixels; the
// markers follow the node marker radius R.
void XorRect(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image);
void XorRect2(INT x1, INT y1, INT x2, INT y2, IMAGEWINSTRUCT *image);
void XorHandleBox(INT x, INT y, IMAGEWINSTRUCT *image);     // hollow, half-size R
void XorNodeBox(INT x, INT y, IMAGEWINSTRUCT *image);       // the same square
void XorLargeNodeBox(INT x, INT y, IMAGEWINSTRUCT *image);  // hollow, half-size R + 2
void XorSmallBox(INT x, INT y, IMAGEWINSTRUCT *image);      // hollow 3 by 3
void XorRoundMarker(INT x, INT y, IMAGEWINSTRUCT *image);   // a filled dot of seven rows
// Filled squares around a point in object units: half-size R + 2 and R.
void XorLargeFilledNodeBox(INT ux, INT uy, IMAGEWINSTRUCT *image);
void XorFilledNodeBox(INT ux, INT uy, IMAGEWINSTRUCT *image);

// The exclusive-or pen the primitives select: solid, width 1, grey 128.
HPEN SharedXorPen(void);

#endif
