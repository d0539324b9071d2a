// The object rasteriser: scan conversion of outline polygons into spans
// (even-odd or per sub-path, aliased or four-by-four supersampled), the pen
// sweep along them, and the fill, pen and shadow passes of one object.
// All working state is the calling thread's render state.
#ifndef PELLORA_OBJECTS_POLY_H
#define PELLORA_OBJECTS_POLY_H

#include "objects/object.h"

// A vertex y that separates two sub-paths in the vertex array.
#define PolySeparator 0x7fffffff

// Vertex kinds.
enum { VERTEX_MINIMUM = 0, VERTEX_MAXIMUM = 1, VERTEX_MONOTONE = 2 };

// PolyRender modes.
enum { POLY_WHOLE = 0, POLY_BEGINROWS = 1, POLY_NEXTROW = 2, POLY_ENDROWS = 3 };

// Steps left of a finished copy left behind at a stroke corner.
#define EdgeFinishedCopy (-2)

typedef struct tagPOLYVERTEXSTRUCT {
    INT x, y;        // device pixels (quarter pixels while supersampling)
    WORD kind;       // VERTEX_*
    WORD subPath;    // ring number, from 0 in list order
} POLYVERTEXSTRUCT;

typedef struct tagPOLYEDGESTRUCT {
    INT left, right;     // x range covered on the current scanline
    INT stepsLeft;       // major-axis steps left; negative: the segment has ended
    INT yMajor;
    INT x;
    INT xDirection;      // x-major segments
    INT xStep;           // y-major segments
    INT minorStep, diagonalStep, error;
    INT walkDirection;   // 0 next vertex, 1 previous vertex
    INT from, to;        // vertex indexes
    INT penLeft, penRight;
    INT historyCount, historyIndex, rowsSinceEnd;
    INT *history;        // penRows (left, right) pairs; freed with the edge
    INT historyRows;     // the pairs the history has room for
} POLYEDGESTRUCT;

// Fill kinds whose colour comes from a ramp's mesh.
static inline bool IsGradientKind(int kind)
{
    return kind != FILL_NONE && kind != FILL_SOLID && kind != FILL_BITMAP;
}

// Program-wide: each finished pass on the preview is shown at once.
extern int ShowObjectsAsRendered;
// 1 (the default): the scan converter's fast paths (coverage added a pixel
// at a time, covered runs written whole, buffers kept between objects);
// 0: the plain forms they are checked against. The bytes are the same.
extern int PolyFastSpans;

int PolyRender(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box, int mode,
               int subPathFill, IMAGEWINSTRUCT *image);
int PolyFill(int last, POLYVERTEXSTRUCT *v, int *minima, INT *box, OBJSTYLESTRUCT *style,
             int antiAlias, BYTE *colorRow, int mode, IMAGEWINSTRUCT *image);
int PolyFillAliased(POLYVERTEXSTRUCT *v, int *minima, BYTE *colorRow, INT *box,
                    OBJSTYLESTRUCT *style, int mode, IMAGEWINSTRUCT *image);
int PolyFillAA(POLYVERTEXSTRUCT *v, int *minima, BYTE *colorRow, INT *box, OBJSTYLESTRUCT *style,
               IMAGEWINSTRUCT *image);
int PolyFillAARows(POLYVERTEXSTRUCT *v, int *minima, BYTE *colorRow, INT *box,
                   OBJSTYLESTRUCT *style, int mode, IMAGEWINSTRUCT *image);

// The pen.
int PolyStroke(int last, POLYVERTEXSTRUCT *v, int *minima, INT *box, BYTE *colorRow,
               OBJSTYLESTRUCT *style, int antiAlias, int mode, IMAGEWINSTRUCT *image);

// The passes of one object.
int PolyRenderObject(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                     int subPathUnion, IMAGEWINSTRUCT *image, OBJSTRUCT *object, int prepared,
                     const XFORMSTRUCT *transform);
int PolyRenderFillAndPen(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                         int subPathUnion, IMAGEWINSTRUCT *image, OBJSTRUCT *object, int prepared,
                         const XFORMSTRUCT *transform);
int PolyFillObject(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                   int subPathUnion, IMAGEWINSTRUCT *image, OBJSTRUCT *object, int prepared,
                   const XFORMSTRUCT *transform);
int PolyPenObject(POLYSTRUCT *polys, OBJSTYLESTRUCT *style, int antiAlias, INT *box,
                  int subPathUnion, IMAGEWINSTRUCT *image, OBJSTRUCT *object, int prepared,
                  const XFORMSTRUCT *transform);
// Pixels first..last of a colour row (from 0 at the least) in one colour.
void PolySolidColorRange(int first, int last, int opacity, const COLORSTRUCT *color, BYTE *row,
                         IMAGEWINSTRUCT *image);
void PolySolidColorRow(const INT *box, int opacity, const COLORSTRUCT *color, BYTE *row,
                       int antiAlias, IMAGEWINSTRUCT *image);
void PolyFillRow32(DWORD value, BYTE *row, int last);
void PolyBitmapFillRow(int y, const INT *rect, BYTE *row, OBJSTYLESTRUCT *style,
                       IMAGEWINSTRUCT *image);

#endif
