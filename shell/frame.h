// The frame window, its messages and the small services around it; the
// splash, About box and start-up.
#ifndef PELLORA_SHELL_FRAME_H
#define PELLORA_SHELL_FRAME_H

#include "win32.h"

struct IMAGEWINSTRUCT;
struct COLORSTRUCT;

// Frame messages that other threads send or post.
enum {
    UM_CANCELPENDING = 1527,
    UM_REFRESHTOOLS = 1528,    // lParam: IMAGEWINSTRUCT or null
    UM_TASKDONE = 1529,        // wParam: TASKSTRUCT, lParam: completion routine
    UM_HELPCONTENTS = 1531,
    UM_QUEUECOMMAND = 1532,    // wParam: command, lParam: QUEUESTRUCT
};

enum { DrawingMode = 6014, PaintingMode = 6015 };

extern HINSTANCE hInst;
extern HMENU hDrawMenu;
extern HMENU hWindowMenu;
extern HACCEL hAccelTable;
extern char FrameTitle[64];
extern DWORD WindowsVersion;
extern BOOL IsWin32s;
extern int FrameExitCode;
extern BOOL EndedBySession;    // the frame went with the session: no settings written
extern HWND ActiveToolWindow;    // the modeless tool window that IsDialogMessage serves
extern HWND hwndToolbox, hwndLassoToolbox, hwndDensitometer, hwndNodesToolbox;
extern HWND hwndLayersToolbox, hwndFillFlyout, hwndTaskManager;
extern int HelpContext;
extern int ExtraFrameHeight;
extern HBRUSH SysColorBrushes[21];
extern HPEN SysColorPens[21];
extern HPEN GreyPen;
extern HMODULE hControlLibrary;

LRESULT CALLBACK FrameWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT UpdateImageUI(IMAGEWINSTRUCT *record);
void RefreshToolWindows(IMAGEWINSTRUCT *record);
INT_PTR DoModalDialog(HINSTANCE instance, int dialogId, HWND owner, DLGPROC proc);
INT_PTR DoModalDialogParam(HINSTANCE instance, int dialogId, HWND owner, DLGPROC proc, LPARAM param);
void EnableToolWindows(int enable);
void EnableFrameWindow(int enable);
void PlaceDialogOnScreen(HWND hwnd, RECT *rect);
// record: left, top in pixels; width, height in dialog units.
void PlaceDialogInDialogUnits(HWND hwnd, RECT *record, int save);
void RestoreFrameRect(const int *saved, int *frame);
void SaveFrameRect(HWND frame, int *rect);
char *GetNameAndExt(const char *path, char *output);
FARPROC GetProcFromModule(const char *module, const char *function);
void OnSysColorChange(void);
// Close-all: asks every image window to close; answers 0.
int CloseAllImageWindows(int collect);

// Start-up steps (winmain.cpp).
int CheckSingleInstance(const char *semaphore, const char *className, const char *title);
int InitApplication(void);
void TearDownApplication(void);

// Splash, About box.
HWND ShowSplash(HWND owner, int show);
HWND CreateSplashWindow(int unused, int create, int enableFrame);
int SplashPrintf(const char *format, ...);
void ShowAboutDialog(LPARAM value);
extern HWND hwndSplash;

// Commands: the dispatcher's entry, command enabling, the menu handlers.
LRESULT DoCommand(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
int IsCommandEnabled(IMAGEWINSTRUCT *record, int id);
int InitMenuPopup(HMENU menu);
int InitDrawMenuPopup(HMENU menu);

// The shown flags of the tool windows that the Window menu toggles.
extern int LassoToolboxVisible, BrushToolboxVisible, ToolbarVisible, TaskManagerVisible, ToolboxVisible;

// Tool windows and hooks the start-up and teardown call.
int ShowToolbar(HMENU menu);
int ShowStatusBar(void);
int ShowPaletteBar(void);
int SizeToolbar(HWND frame, UINT msg, WPARAM wParam, LPARAM lParam);
int ResizeBottomBars(HWND frame, UINT msg, WPARAM wParam, LPARAM lParam);
int ShowToolbox(void);
void CreateFillFlyout(HWND toolbox, int control);
int ShowLassoToolbox(void);
void CreateNodesToolbox(void);
int ShowTaskManager(void);
void QuitTaskManager(void);
void DestroyFillFlyout(void);
void DestroyToolbox(void);
void DestroyLassoToolbox(void);
void DestroyNodesToolbox(void);
void UpdateToolboxButtons(IMAGEWINSTRUCT *record);
void ResetStatusBar(IMAGEWINSTRUCT *record);
void UpdateToolbarButtons(IMAGEWINSTRUCT *record);
void HideToolbox(void);
void HideLassoToolbox(void);
void HideTaskManager(void);
void PaintToolboxSwatch(HWND toolbox, int id, const COLORSTRUCT *color);
void ShowFillFlyout(HWND toolbox, int id);
void SetFlyoutMouseHook(int on);
void EnableToolTips(int on);
extern int ToolTipsPreference;
extern char HelpTopic[256];      // HELP:FIND TOPIC=   // PREFERENCES:DISPLAY ZTIPS=
// The Preferences dialog: 1 OK.
int PreferencesDialog(HWND owner, int command);
void RedrawPaletteBar(void);
void RefreshToolboxSwatches(void);
void InstallHelpHook(int on);
void StopAllQueues(void);
// Makes the window the target of the calling thread's queue; answers the
// previous target.
HWND SetQueueTarget(HWND window);

#endif
