// Help, sound, the three-dimensional control look and dropped files.
#ifndef PELLORA_W32SHELL_H
#define PELLORA_W32SHELL_H

#include "w32types.h"

// WinHelp commands.
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
#define HELP_CONTENTS 0x0003
#define HELP_HELPONHELP 0x0004
#define HELP_SETINDEX 0x0005
#define HELP_SETCONTENTS 0x0005
#define HELP_CONTEXTPOPUP 0x0008
#define HELP_FORCEFILE 0x0009
#define HELP_KEY 0x0101
#define HELP_COMMAND 0x0102
#define HELP_PARTIALKEY 0x0105
#define HELP_MULTIKEY 0x0201
#define HELP_SETWINPOS 0x0203
#define HELP_FINDER 0x000B

BOOL WINAPI WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
#define WinHelp WinHelpA

// Sound. MessageBeep is declared with the window manager.
#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001
#define SND_NODEFAULT 0x0002
#define SND_MEMORY 0x0004
#define SND_LOOP 0x0008
#define SND_NOSTOP 0x0010

BOOL WINAPI sndPlaySoundA(LPCSTR lpszSound, UINT fuSound);
#define sndPlaySound sndPlaySoundA

// The three-dimensional control look: kept, doing nothing, since the
// layer's controls are drawn that way already.
BOOL WINAPI Ctl3dRegister(HINSTANCE hInstance);
BOOL WINAPI Ctl3dUnregister(HINSTANCE hInstance);
BOOL WINAPI Ctl3dAutoSubclass(HINSTANCE hInstance);
BOOL WINAPI Ctl3dColorChange(void);
BOOL WINAPI Ctl3dSubclassDlg(HWND hwndDlg, WORD grbit);
BOOL WINAPI Ctl3dSubclassDlgEx(HWND hwndDlg, DWORD grbit);
BOOL WINAPI Ctl3dSubclassCtl(HWND hwnd);
HBRUSH WINAPI Ctl3dCtlColorEx(UINT wm, WPARAM wParam, LPARAM lParam);
#define CTL3D_ALL 0xFFFF

// Dropped files.
typedef struct _DROPFILES {
    DWORD pFiles; // offset of the double-NUL list of names
    POINT pt;
    BOOL fNC;
    BOOL fWide;
} DROPFILES, *LPDROPFILES;

void WINAPI DragAcceptFiles(HWND hWnd, BOOL fAccept);
UINT WINAPI DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch);
BOOL WINAPI DragQueryPoint(HDROP hDrop, LPPOINT lppt);
void WINAPI DragFinish(HDROP hDrop);
#define DragQueryFile DragQueryFileA

#endif
