// The edge machinery shared by the fill (poly) and the pen sweep (polypen):
// vertex classification, minima, active edges and their stepping. Private
// to the rasteriser.
#ifndef PELLORA_OBJECTS_POLYEDGE_H
#define PELLORA_OBJECTS_POLYEDGE_H

#include "objects/poly.h"

// Bytes of a colour-row pixel: 4, or the image's own when a deeper image is
// rendered into.
int PolyPixelBytes(const IMAGEWINSTRUCT *image);
void PolyClassifyVertices(int last, POLYVERTEXSTRUCT *v, int *minima);
void PolySortMinima(POLYVERTEXSTRUCT *v, int *minima, int count);
int PolyNextVertex(const POLYVERTEXSTRUCT *v, int last, int i);
int PolyPrevVertex(const POLYVERTEXSTRUCT *v, int last, int i);
POLYEDGESTRUCT *PolyNewEdge(void);
POLYEDGESTRUCT *PolyCopyEdge(const POLYEDGESTRUCT *edge);
void PolyEdgeSetup(POLYEDGESTRUCT *e, const POLYVERTEXSTRUCT *v);
void PolyEdgeStep(POLYEDGESTRUCT *e);
void PolyEdgeSkipRows(POLYEDGESTRUCT *e, int rows);
void PolyEdgeNextVertex(POLYEDGESTRUCT *e, const POLYVERTEXSTRUCT *v);
int PolyEdgeStart(POLYEDGESTRUCT *e, const POLYVERTEXSTRUCT *v);
void PolyEdgeContinue(POLYEDGESTRUCT *e, const POLYVERTEXSTRUCT *v);
int PolySplitEdge(POLYEDGESTRUCT *e, const POLYVERTEXSTRUCT *v);
int PolyAddEdgesAtY(POLYVERTEXSTRUCT *v, int *minima, int y);
int PolyStartEdgesAtMinimum(POLYVERTEXSTRUCT *v, int *minima, int top);
void PolyRemoveEdge(int index);
void PolyFreeEdges(void);
void PolySortActiveByX(void);
void PolySortActiveBySubpath(const POLYVERTEXSTRUCT *v);
void PolySortPenEdges(void);
void PolyClearBytes(BYTE *row, int first, int last);
void PolyUnionRect(INT *a, const INT *b, int *empty);
// Adds one count for every sub-sample column lo..hi (quarter pixels) to
// the coverage of its pixel, counted from column base; with cap, no pixel
// goes above 16.
void PolyAddCoverage(BYTE *coverage, int lo, int hi, int base, int cap);
// Writes 255 into the soft pass's coverage row for pixels lo..hi.
void PolySoftRowFill(IMAGEWINSTRUCT *image, int lo, int hi);
void PolySetSoftRects(IMAGEWINSTRUCT *image, const INT *scan, const INT *box, int antiAlias);

#endif
