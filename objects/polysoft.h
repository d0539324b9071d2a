// Soft edges: a fill, pen or shadow whose coverage is blurred by a square
// box filter of the softness in device pixels, the blurred coverage
// becoming the alpha of its colour rows.
#ifndef PELLORA_OBJECTS_POLYSOFT_H
#define PELLORA_OBJECTS_POLYSOFT_H

#include "objects/object.h"

// which: 1 the fill (or an object's shadow), 0 the pen. The box (whole
// pixels) is grown and restored inside.
int PolySoftEdge(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                 int subPathFill, IMAGEWINSTRUCT *image, int which);
// One output row of the box filter over a ring of n = 2w + 1 coverage
// rows of outputWidth + 2w columns.
void PolyBoxFilterRow(BYTE *out, BYTE **ring, BYTE **order, DWORD *sums, int outputWidth,
                      int oldest, int firstRow, int n);

#endif
