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
// Draws or erases the tool's drag feedback (exclusive-or; calls pair up).
void ToggleToolDragFeedback(NODESTRUCT *nodes, int count, int tool, IMAGEWINSTRUCT *image);
// The object of a finished box (nodes 0 and 1) on the active layer,
// styled from the tool state and selected; 0 or the failure otherwise.
int CreateObjectFromStroke(NODESTRUCT *nodes, int count, int tool, IMAGEWINSTRUCT *image);

#endif
