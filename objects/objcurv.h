// Curve flattening and outline polygons: rectangles, ovals and Bezier paths
// turned into polygons of integer points in data space.
#ifndef PELLORA_OBJECTS_OBJCURV_H
#define PELLORA_OBJECTS_OBJCURV_H

#include "objects/object.h"

// Points one flattened segment can give at the current depth (CurveDepth
// capped at 9), and the depth itself after the cap.
int CurveScratchPoints(void);

void FlattenBezier(INT x0, INT x1, INT x2, INT x3, INT y0, INT y1, INT y2, INT y3, int quarter,
                   INT *points, int *count);
void AddCurvePoint(INT x, INT y, INT *points, int *count);
void SubdivideBezier(long long x0, long long x1, long long x2, long long x3, long long y0,
                     long long y1, long long y2, long long y3, INT *points, int *count);
int AppendPolygonPoint(INT **buffer, int *count, INT x, INT y, int *capacity);
int PathToPolygon(const PATHSTRUCT *path, POLYSTRUCT *polygon, int closed, IMAGEWINSTRUCT *image);
int EllipseToPolygon(const INT *rect, POLYSTRUCT *polygon);
int RectToPolygon(const INT *rect, POLYSTRUCT *polygon);
void DrawBezierXor(INT x0, INT y0, INT x1, INT y1, INT x2, INT y2, INT x3, INT y3, int pattern,
                   IMAGEWINSTRUCT *image);
// Node forms of an object's outline (new arrays, freed by the caller; null
// when out of memory): a rectangle's four corners, an oval's four smooth
// nodes, a path's nodes without their selection bits.
NODESTRUCT *RectToNodes(const INT *rect, int *count);
NODESTRUCT *OvalToNodes(const INT *rect, int *count);
NODESTRUCT *CopyPathNodes(const PATHSTRUCT *path, int *count);
int RenderObjectPolygons(OBJSTRUCT *object, const XFORMSTRUCT *transform, IMAGEWINSTRUCT *image);

#endif
