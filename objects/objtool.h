// The object tools: the dispatcher of a canvas's input to the current
// tool and the rectangle and oval tools with their drag feedback.
#ifndef PELLORA_OBJECTS_OBJTOOL_H
#define PELLORA_OBJECTS_OBJTOOL_H

#include "objects/object.h"

// Tool ids of the object tools.
enum {
    TOOL_OVAL = 2106,
    TOOL_RECT = 2108,
    TOOL_TEXT = 2109,
    TOOL_PICK = 2120,
    TOOL_NODES = 2121,
    TOOL_DRAW = 2122,
};

// The new-object fill mode of a bitmap fill.
#define FILLMODE_BITMAP 6

extern int ToolDragActive;  // the button went down on an object tool
extern int ToolConstrain;   // Ctrl as last seen during a drag
extern int ToolDragMode;    // the pick and nodes tools' drag

// Window-procedure form; each returns 1 (left to the default handling).
LRESULT ObjToolMessage(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ObjRectToolMessage(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ObjDrawToolMessage(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
// The draw tool's working state.
extern int StrokeClosing;            // the Bezier stroke closes on its first node
extern INT StrokePressPoint[2];      // the press, object units
extern POINT FreehandLastPoint;      // window point of the last freehand node
extern INT RubberEnd[2];             // end of the rubber band, object units
extern int RubberShown;              // the rubber band is on the screen
extern UINT_PTR RubberLeaveTimer;    // timer 2104 while it runs

// The stroke's exclusive-or feedback; points in object units, the node
// at index count the floating end that follows the pointer.
void DrawRubberSegment(NODESTRUCT *nodes, int count, const INT *point, IMAGEWINSTRUCT *image);
void DrawStrokeXor(NODESTRUCT *nodes, int count, const INT *clip, IMAGEWINSTRUCT *image);
int TestCloseStroke(NODESTRUCT *nodes, int count, IMAGEWINSTRUCT *image);
void DrawDragNodeXor(NODESTRUCT *nodes, int count, const INT *press, IMAGEWINSTRUCT *image);
void DrawTangentLine(NODESTRUCT *nodes, int count, const INT *press, IMAGEWINSTRUCT *image);
void DragNodeTangent(NODESTRUCT *nodes, int count, const INT *press, IMAGEWINSTRUCT *image);

// Draws or erases the tool's drag feedback (exclusive-or; calls pair up).
void ToggleToolDragFeedback(NODESTRUCT *nodes, int count, int tool, IMAGEWINSTRUCT *image);
// The object of a finished box (nodes 0 and 1) or stroke (count nodes, at
// least 2) on the active layer, styled from the tool state and selected;
// 0 or the failure otherwise.
int CreateObjectFromStroke(NODESTRUCT *nodes, int count, int tool, IMAGEWINSTRUCT *image);

#endif
