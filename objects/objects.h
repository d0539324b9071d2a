// Drawing objects: the records and routines that other subsystems call.
// Each module of objects/ declares the rest of its interface in its own
// header.
#ifndef PELLORA_OBJECTS_H
#define PELLORA_OBJECTS_H

#include "win32.h"
#include "raster/raster.h"

struct IMAGEWINSTRUCT;
struct LAYERLISTSTRUCT;
struct OBJSTRUCT;

// A list of objects: head drawn first (bottom), tail last (top); both null
// when empty.
struct OBJLISTSTRUCT {
    OBJSTRUCT *head;
    OBJSTRUCT *tail;
};

// Each document maps this many object units onto the longer side of its image.
#define UnitsPerLongSide 32768

// Places an object's data-space geometry in object space: skew, scale and
// rotation about the reference centre, then the translation.
typedef struct tagXFORMSTRUCT {
    INT centreX, centreY;
    INT skew;                 // x moves by y x skew / reference height
    INT refWidth, refHeight;  // the size the data was made for; at least 1
    INT curWidth, curHeight;  // the size it is drawn at; negative flips
    INT angle;                // tenths of a degree
    INT transX, transY;
} XFORMSTRUCT;

// One polygon of integer points (x, y pairs). A polygon list ends with an
// entry whose point pointer is null; the list owns the point buffers.
typedef struct tagPOLYSTRUCT {
    INT count;
    INT *points;
} POLYSTRUCT;

// The object document of one image window, held by its image record.
struct OBJDOCSTRUCT {
    HDC xorDC;                   // the canvas DC set up for exclusive-or while painting
    OBJLISTSTRUCT objects;       // the document
    OBJLISTSTRUCT undoObjects;   // its copy taken before the last change
    INT undoDamage[4];           // object units
    INT undoAvailable;
    INT updateRect[4];           // inclusive; window pixels, or image pixels into the image
    INT renderingIntoImage;
    INT outlineView;             // 1 objects shown as exclusive-or outlines
    LAYERLISTSTRUCT *undoLayers;
    INT softOuter[4], softInner[4];  // working fields of the soft-edge pass
    INT softPass;
    INT softWidth;
    INT softAntiAlias;
    BYTE *softCoverageRow;
    BYTE *bitmapFillSource;      // the rendered bitmap of the bitmap fill being drawn
    INT bitmapFillRect[4];
    INT antiAliasPass;           // 1 while supersampling four by four
    // The view mapping: window = units x numerator / denominator + origin.
    INT viewOriginX, viewOriginY;
    INT baseXDen, baseXNum;
    INT baseYDen, baseYNum;
    INT wholeUnitsPerPixel;
    INT unitsPerPixel;           // 20.12 fixed point
    INT deviceOriginX, deviceOriginY;
    INT curXDen, curYDen;
    char fileName[MAX_PATH];     // the objects file read or saved; empty when new
    char undoFileName[MAX_PATH];
};

// Truncation toward zero of an extended-precision result, saturated to the
// 32-bit range; not-a-number gives 0.
INT TruncToInt(long double v);
// One half added, then truncated toward zero.
INT RoundToInt(long double v);

void InitXform(XFORMSTRUCT *xform, INT x1, INT y1, INT x2, INT y2);
void XformPoint(const XFORMSTRUCT *xform, INT *x, INT *y, double sine, double cosine);
void AngleSinCos(INT angle, double *sine, double *cosine);
void PixelsToUnits(const IMAGEWINSTRUCT *image, INT *x, INT *y);
void UnitsToWindow(IMAGEWINSTRUCT *image, INT *x, INT *y);
void FreeObjectDoc(IMAGEWINSTRUCT *image);

int ReportObjOutOfMemory(const char *module, int line);
int IntersectObjRect(const INT *a, const INT *b, INT *out);
// 1 when the image's object document holds an object.
int HasObjects(IMAGEWINSTRUCT *image);
int SnapObjectPoint(INT *x, INT *y, IMAGEWINSTRUCT *image);

// The selection of the image's document (objselect.cpp), for the command
// rules: one or more, two or more, exactly one selected; a selected object
// of a kind; the undo copy and the object clipboard.
int HasSelection(IMAGEWINSTRUCT *image);
int HasMultiSelection(IMAGEWINSTRUCT *image);
int HasSingleSelection(IMAGEWINSTRUCT *image);
int IsTextSelected(IMAGEWINSTRUCT *image);
int IsGroupSelected(IMAGEWINSTRUCT *image);
int IsCompoundSelected(IMAGEWINSTRUCT *image);
int IsCroppedSelected(IMAGEWINSTRUCT *image);
int CanCropSelection(IMAGEWINSTRUCT *image);
int HasObjectUndo(IMAGEWINSTRUCT *image);
int HasObjectClipboard(IMAGEWINSTRUCT *image);

// The object tools' dialogs (1 OK) and refreshes (objtools.cpp).
void SyncToolboxFillFromSelection(IMAGEWINSTRUCT *image);
void SyncToolboxFillButton(IMAGEWINSTRUCT *image);
int EdgeStyleDialog(HWND owner, void *edge);
int ShadowStyleDialog(HWND window, BYTE *shadow);
void RefreshLayersToolbox(IMAGEWINSTRUCT *image);
int LayersOptionsDialog(HWND window, void *options);
int RenderObjectsInPaintMode(const char *objectsFile, IMAGEWINSTRUCT *image);
// The object layer's entry for messages and commands of an image window;
// 0 when handled, 1 when the caller passes the message on.
LRESULT ObjectWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// 1 while the text tool is typing into a text object.
extern int TextTypingActive;

// Objects windows: a new one of the given size and canvas colour (set 1:
// also the new-image size and colour of the thread); null when none made.
IMAGEWINSTRUCT *NewObjectsWindow(DWORD width, DWORD height, const COLORSTRUCT *colour, int set);
void InitObjectModule(void);

#endif
