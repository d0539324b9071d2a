// The object renderer's per-thread working state. Every thread that renders
// (the user-interface thread's redraws, background tasks) has its own, so
// the renderer runs on several threads at once without locks.
#ifndef PELLORA_OBJECTS_RENDERSTATE_H
#define PELLORA_OBJECTS_RENDERSTATE_H

#include "objects/objects.h"

// Entries of each collect list (polygons plus the terminator).
#define CollectListSize 4096

typedef struct tagRENDERSTATESTRUCT {
    // Curve flattening.
    int subdivisionLevel;   // recursion level of SubdivideBezier
    int outputShift;        // 4 in quarter mode, 6 otherwise
    int collectNesting;     // above 0: polygons are collected, not rendered
    int closedCount, openCount;
    POLYSTRUCT *closedList; // CollectListSize entries, made by the compound
    POLYSTRUCT *openList;   // renderer and the bounds pass
    int fillPrepared;       // a text object prepared its fill for all its glyphs
    int boundsPass;         // 1 during ComputeObjectBounds

    // Passes.
    int shadowPass;         // 1 while the shadows cast on the background are drawn
    int objectShadow;       // 1 while an object's own shadow is rendered
    int maskBuild;          // spans go into the crop mask
    int maskDraw;           // spans are weighted by the crop mask
    int maskInverse;        // the weight is 255 minus the mask byte (drilled objects)
    int renderError;        // set by a bitmap-fill set-up; ends the redraw

    // Scan conversion, in device pixels (quarter pixels while supersampling).
    BYTE *colorRow;         // one row of pixels indexed by device column
    struct tagPOLYVERTEXSTRUCT *vertices;
    int *minima;            // vertex indexes of the local minima
    struct tagPOLYEDGESTRUCT **active;
    BYTE *coverage;         // one byte per pixel: sub-samples covered
    int capacity;           // entries of the vertex array and the minimum list
    int activeCapacity;     // entries of the active list
    int lastVertex;
    int scanVertexCount;    // last vertex index of the pass's own list
    int minimumCount, nextMinimum;
    int activeCount;
    int scanY;              // current scanline
    INT vertexBox[4];
    int subPathFill;        // 1 union of separately filled sub-paths; 0 even-odd
    int strokeMode;
    int penRows;            // nib rows R (1 for the fill)
    int penHalfWidth;       // H
    INT *nib;               // R (left reach, right reach) pairs, top row first
    INT scanBox[4];         // the pass's clipped scan range
    INT renderBox[4];       // the clip box of the render (quarter pixels while supersampling)
    INT dirty[4];           // whole pixels
    int dirtyEmpty;
    int rowSpanLeft, rowSpanRight;  // row mode: sub-sample columns with coverage

    // Row output: the preview buffer and the crop mask cover the document's
    // update rectangle, row 0 its top row.
    BYTE *preview;          // 4 bytes a pixel
    int previewStride;
    BYTE *cropMask;         // 1 byte a pixel, zeroed when made
    int cropMaskWidth;
} RENDERSTATESTRUCT;

// The calling thread's render state (defined in objcurv).
RENDERSTATESTRUCT *GetRenderState(void);

#endif
