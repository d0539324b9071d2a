// Routines of other subsystems that the image windows call, in the least
// form their callers need until their own modules are written (see
// routelater.cpp). Each owner replaces its entries here.
#ifndef PELLORA_DISPLAY_ROUTELATER_H
#define PELLORA_DISPLAY_ROUTELATER_H

#include "win32.h"

struct IMAGEWINSTRUCT;
struct QUEUESTRUCT;

// Drawing objects: the object layer's entry of an image window (0 handled),
// whether the text tool is typing, and whether a document holds objects.
LRESULT ObjectWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern int TextTypingActive;
int HasObjects(IMAGEWINSTRUCT *record);

// Raster tools: each answers 0 when it took the message.
LRESULT EyedropperClick(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT FillToolProc(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CMYKSamplePick(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
int IsFillMaskActive(IMAGEWINSTRUCT *record);
void DensitometerUpdate(IMAGEWINSTRUCT *record, void *options, LPARAM position);
extern BYTE DensitometerOptions[16];
void BrushToolNotify(HWND canvas, int code);

// Guides and rulers.
LRESULT GuideMouseMsg(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam, int unused);
void CreateRulerWindows(HWND window);
int LayoutRulers(HWND window, int flags);
void RedrawRulers(IMAGEWINSTRUCT *record, int flags);
void DrawRulerCursorMarks(IMAGEWINSTRUCT *record, HDC dc, const POINT *point, int flags);

// Shell: the busy test of a mutex (1 when another thread holds it), the
// tool's cursor, status panes, the active image and the objects file
// dialog.
int IsMutexBusy(HANDLE mutex);
HCURSOR SetToolCursor(int tool);
int StatusPaneText(HWND frame, int pane, const char *format, ...);
IMAGEWINSTRUCT *GetActiveImage(void);
int ObjectFileDialog(char *fileName, int command);
// The PREFERENCES:WARN word; bit 64 asks before unsaved objects are lost.
extern int WarningFlags;
enum { WARN_UNSAVEDOBJS = 64 };

#endif
