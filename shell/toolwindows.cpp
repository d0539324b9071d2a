// The tool windows as start-up, the frame and the teardown reach them:
// toolbar, colour bar, toolbox and flyout, lasso and nodes
// toolboxes, task manager, the help hook and the queues. None of the
// windows exists yet: each call shows nothing and reserves no space.
#include "shell/shell.h"

int ShowToolbar(HMENU) { return 0; }
int ShowPaletteBar(void) { return 0; }
int SizeToolbar(HWND, UINT, WPARAM, LPARAM) { return 0; }
int ShowToolbox(void) { return 0; }
void CreateFillFlyout(HWND, int) {}
int ShowLassoToolbox(void) { return 0; }
void CreateNodesToolbox(void) {}
void DestroyFillFlyout(void) {}
void DestroyToolbox(void) {}
void DestroyLassoToolbox(void) {}
void DestroyNodesToolbox(void) {}
void UpdateToolboxButtons(IMAGEWINSTRUCT *) {}
void UpdateToolbarButtons(IMAGEWINSTRUCT *) {}
void RedrawPaletteBar(void) {}
void RefreshToolboxSwatches(void) {}
void InstallHelpHook(int) {}
void StopAllQueues(void) {}
// No queue plays or records yet, so none has a target to hand over.
HWND SetQueueTarget(HWND) { return NULL; }
void HideToolbox(void) {}
void HideLassoToolbox(void) {}
void PaintToolboxSwatch(HWND, int, const COLORSTRUCT *) {}
// Shows nothing until the fill flyout exists.
void ShowFillFlyout(HWND, int) { NoteUnbuilt("ShowFillFlyout"); }
void SetFlyoutMouseHook(int) {}
int ToolTipsPreference = 1;

// Tips stay off until the tool-tip windows exist.
void EnableToolTips(int) { NoteUnbuilt("EnableToolTips"); }

// Least form until the toolbox exists: every tool's cursor is the arrow.
HCURSOR SetToolCursor(int)
{
    return SetCursor(LoadCursor(NULL, IDC_ARROW));
}
