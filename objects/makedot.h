// Pen nibs: the oval or rectangular nib of an object's edge rasterised once
// per pen pass into a nib table (for every pixel row of the nib, how far it
// reaches left and right of its reference point), and the nib's outline in
// the edge style dialog's preview.
#ifndef PELLORA_OBJECTS_MAKEDOT_H
#define PELLORA_OBJECTS_MAKEDOT_H

#include "objects/object.h"

// Nib shapes of the style; any other value is a rectangle.
#define NIB_OVAL 2
#define NIB_RECT 1

// The nib of the edge style dialog: kind 28001 oval, 28002 rectangle,
// 28003 none; angle in whole degrees.
typedef struct tagNIBPREVIEWSTRUCT {
    INT kind;
    INT angle;
    INT width, height;
} NIBPREVIEWSTRUCT;

// The table holds rows (left reach, right reach) pairs, top row first, with
// room for ten more; the pen pass frees it (MemFree).
INT *MakeDot(const OBJSTYLESTRUCT *style, int *rows, int *halfWidth, IMAGEWINSTRUCT *image);
INT *BuildNibSpans(const OBJSTYLESTRUCT *style, int *rows, int *halfWidth, IMAGEWINSTRUCT *image);
void NibEdgeSpans(int x0, int y0, int x1, int y1, int rowOffset, INT *table);
void ExtendNibSpan(int x, int y, int rowOffset, INT *table);
int DrawNibPreview(const RECT *preview, const NIBPREVIEWSTRUCT *nib, HDC dc);

#endif
