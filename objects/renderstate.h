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
} RENDERSTATESTRUCT;

// The calling thread's render state.
RENDERSTATESTRUCT *GetRenderState(void);

#endif
