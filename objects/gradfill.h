// The gradient ramp rasteriser: a ramp's mesh of coloured vertices over the
// object's box, mapped to render pixels, and the rows filled span by span
// between the mesh edges that cross each row. Meshes are per thread.
#ifndef PELLORA_OBJECTS_GRADFILL_H
#define PELLORA_OBJECTS_GRADFILL_H

#include "objects/object.h"

// Ramps of a style.
enum { RAMP_FILL = 0, RAMP_EDGE = 1, RAMP_TRANSPARENCY = 2 };

// Vertices one mesh holds: the circular ring at curve depth 5 and its
// centre, more than any other kind needs.
#define RampMeshRoom 138

// Fixed-point 1.0 of the multi-stop circular parameter.
#define RampParamOne 0x80000

int PrepareRampFill(OBJSTRUCT *object, int ramp, const XFORMSTRUCT *transform, const INT *dataBox,
                    IMAGEWINSTRUCT *image);
// box: x1, y1, x2, y2 in the units the mesh is wanted in.
int BuildRampMesh(const INT *box, OBJSTYLESTRUCT *style, int *count, int ramp);
// The calling thread's mesh of a ramp (its vertices, count in *count).
RAMPVERTEXSTRUCT *RampMesh(int ramp, int *count);
int RampScanLine(int y, OBJSTYLESTRUCT *style, BYTE *row, const INT *rect, int bytesPerPixel,
                 int preview, int ramp);

#endif
