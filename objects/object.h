// Object records, styles and documents: the vector objects of an image
// window, their lists, paths, styles and the per-window document, with the
// routines that make, copy and free them.
#ifndef PELLORA_OBJECTS_OBJECT_H
#define PELLORA_OBJECTS_OBJECT_H

#include "objects/objects.h"

// Object types.
enum {
    OBJ_RECT = 0,
    OBJ_OVAL = 1,
    OBJ_CLOSEDPATH = 2,
    OBJ_OPENPATH = 3,
    OBJ_TEXT = 4,
    OBJ_COMPOUND = 5,
    OBJ_GROUP = 6,
    OBJ_CROPPED = 7,
};

// OBJSTRUCT flags.
#define OBJF_UNION 0x1  // compound: every sub-path filled on its own
#define OBJF_DRILL 0x2  // cropped: the second child cuts a hole

// NODESTRUCT flags.
#define NODE_CURRENT 0x1
#define NODE_SELECTED 0x2
#define NODE_ASYMMETRIC 0x4
#define NODE_CUSP 0x8
#define NODE_INSTRAIGHT 0x10
#define NODE_OUTSTRAIGHT 0x20

// Fill kinds of the edge and interior fills and the transparency ramp.
enum {
    FILL_NONE = 0,
    FILL_SOLID = 1,  // the transparency ramp: flat
    FILL_4PT = 2,
    FILL_5PT = 3,
    FILL_CIRCULAR = 5,
    FILL_BITMAP = 6,
    FILL_LINEAR = 7,
};

// Entries of a ramp's stop table (kinds 5 and 7 only).
#define RampStopCount 20

// Not yet computed: the x1 of a bounding box that no pass has measured.
#define BoxNotComputed 0x7fffffff

// The data rectangle of every rectangle and oval the program makes.
#define StandardDataExtent 10000

// One Bezier node in data space: the anchor, the second control point of the
// segment that ends here and the first of the one that starts here.
typedef struct tagNODESTRUCT {
    INT x, y;
    INT inX, inY;
    INT outX, outY;
    DWORD flags;  // NODE_*
} NODESTRUCT;

// Type data of closed and open paths; at least two nodes.
typedef struct tagPATHSTRUCT {
    NODESTRUCT *nodes;
    INT count;
} PATHSTRUCT;

// A gradient mesh vertex and style key entry.
typedef struct tagRAMPVERTEXSTRUCT {
    INT x, y;
    COLORSTRUCT color;
} RAMPVERTEXSTRUCT;

// The three fill sub-records hold the same fields in different orders, as
// stored; code picks them by name.
typedef struct tagTRANSPRAMPSTRUCT {
    INT kind;
    INT centreX, centreY;  // thousandths of the object's box
    INT angle;             // tenths of a degree
    INT stopCount;
    COLORSTRUCT *stops;    // RampStopCount entries, kinds 5 and 7 only
    RAMPVERTEXSTRUCT keys[8];
} TRANSPRAMPSTRUCT;

typedef struct tagEDGEFILLSTRUCT {
    INT centreX, centreY;
    INT kind;
    INT angle;
    INT stopCount;
    COLORSTRUCT *stops;
    RAMPVERTEXSTRUCT keys[8];
    INT bitmapIndex;       // into the bitmap-fill table, -1 none
    DWORD bitmapBits;      // bitmap mask and merge bits
} EDGEFILLSTRUCT;

typedef struct tagINTERIORFILLSTRUCT {
    INT kind;
    INT angle;
    INT centreX, centreY;
    INT stopCount;
    COLORSTRUCT *stops;
    RAMPVERTEXSTRUCT keys[8];  // key 0's colour is the solid fill colour
    INT bitmapIndex;
    DWORD bitmapBits;
} INTERIORFILLSTRUCT;

// The style of one object. Distances are in object units.
typedef struct tagOBJSTYLESTRUCT {
    BYTE edgeOverFill;      // 1 the edge is drawn over the fill, 0 under it
    BYTE styleByte2;        // stored in the objects file, no other use
    BYTE shadowOn;
    BYTE shadowCast;        // 1 on the background, 0 on the objects below
    INT shadowOffset;
    INT shadowAngle;        // tenths of a degree
    INT shadowSoftness;
    INT shadowTransparency; // opacity 0..255
    COLORSTRUCT shadowColor;
    INT edgeTransparency;
    INT nibShape;           // 2 oval, 1 rectangle
    INT nibWidth;
    INT nibHeight;
    INT nibAngle;           // whole degrees
    INT edgeSoftness;
    COLORSTRUCT edgeColor;
    TRANSPRAMPSTRUCT transparencyRamp;
    EDGEFILLSTRUCT edgeFill;
    INT fillSoftness;
    INT flatTransparency;   // opacity of the object while the ramp is flat
    INTERIORFILLSTRUCT interiorFill;
    INT lastWord;
} OBJSTYLESTRUCT;

typedef struct tagTEXTOBJSTRUCT TEXTOBJSTRUCT;

// One drawing object. Coordinates are object units; the links chain it in
// the one OBJLISTSTRUCT that owns it.
struct OBJSTRUCT {
    BYTE type;              // OBJ_*
    BYTE selected;
    BYTE glyphChar;         // glyph objects of a text line: the character drawn
    INT glyphBox[4];        // glyphs: box relative to the pen point; else reserved, kept
    INT box[4];             // after the transform; box[0] BoxNotComputed until measured
    INT dataBox[4];         // before the transform
    void *data;             // by type: a rectangle, PATHSTRUCT, TEXTOBJSTRUCT or OBJLISTSTRUCT
    XFORMSTRUCT *xform;
    OBJSTYLESTRUCT *style;
    POLYSTRUCT *polys;      // the flattened outline while a pass holds it
    DWORD reserved1[2];
    OBJSTRUCT *prev, *next;
    DWORD reserved2;
    DWORD flags;            // OBJF_*
    INT layerId;
};

// The program-wide object state of the active window (user-interface thread).
extern OBJSTRUCT *CurrentObject;
extern int SelectedCount;
extern OBJLISTSTRUCT ObjectClipboard;
extern int CurrentObjectTool;
extern int NewFillMode;
extern int TextTyping;
extern NODESTRUCT *StrokeNodes;
extern int StrokeNodeCapacity;
extern int StrokeNodeCount;
extern int CurveDepth;

OBJDOCSTRUCT *NewObjectDoc(void);
OBJSTRUCT *NewObject(void);
void InitObjectStyle(OBJSTYLESTRUCT *style);
int CopyObjectStyle(OBJSTYLESTRUCT *destination, const OBJSTYLESTRUCT *source);
void FreeStyleTables(OBJSTYLESTRUCT *style);
void FreeObjectStyle(OBJSTYLESTRUCT *style);
int InitRectObjectData(OBJSTRUCT *object, const INT *rect);
OBJSTRUCT *DuplicateObject(const OBJSTRUCT *object);
void FreePathData(PATHSTRUCT *path);
void FreeObjectData(OBJSTRUCT *object);
void FreeObject(OBJSTRUCT *object);
void FreePolyCache(POLYSTRUCT *polys);
void ObjListAppend(OBJLISTSTRUCT *list, OBJSTRUCT *object);
void ObjListUnlink(OBJLISTSTRUCT *list, OBJSTRUCT *object);
void FreeObjList(OBJLISTSTRUCT *list);
int GrowStrokeNodes(int count);

#endif
