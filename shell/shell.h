// The application shell: the services other subsystems call.
#ifndef PELLORA_SHELL_H
#define PELLORA_SHELL_H

#include "win32.h"

struct IMAGEWINSTRUCT;

// Held for short steps around image memory, block tables, spill files, the
// image window list, the clipboard image and the view caches. Created
// first at start-up and deleted last; re-entrant.
extern CRITICAL_SECTION ImageLock;

extern HWND hwndFrame;
extern HWND hwndMDIClient;

// ---- Errors and messages (errors.cpp) ----

// Result codes handed up unchanged by every subsystem.
enum {
    ERR_OK = 0,
    ERR_CANCELLED = -1,
    ERR_SYSTEM = -2,        // the system error is kept by SaveLastError
    ERR_NOMEMORY = -3,
    ERR_REPORTED = -4,
    ERR_UNSUPPORTED = -5,
    ERR_SPILLFULL = -6,
    ERR_NOVIMEMORY = -7,
    ERR_NOBUFFER = -11,
    ERR_DISKFULL = -12,
    ERR_NOFILEINFO = -13,
    ERR_EOF = -15,
};

// The calling thread's kept system error (0: none), read through an
// accessor so that every file sees the same thread-local slot.
DWORD &TlsLastError(void);
#define tlsLastError (TlsLastError())

// The message table: the program's texts by number (0..492), loaded from
// the string table on first use. Number 492 is the product name.
const char *MessageText(int number);
// Shows the text of a result code (or writes it to the playing queue's
// log) and returns the code; 0 and -4 show nothing.
int ReportError(int code, const char *title);
int SaveLastError(int code);
int MessageBoxF(HWND owner, const char *title, UINT flags, const char *format, ...);
// A string resource in the calling thread's 256-character buffer.
char *GetResString(UINT id);
void DebugTrace(const char *format, ...);
// A debug trace line naming a service whose work is not built yet.
void NoteUnbuilt(const char *service);
void DebugConnect(void);
// When set, MessageBoxF hands its boxes here instead of showing them
// (tests that must not block on a modal box).
extern int (*MessageBoxSink)(HWND owner, const char *text, const char *title, UINT flags);

// ---- Per-thread state (threadstate.cpp) ----

#include "shell/toolstate.h"

#include "shell/settings.h"
#include "shell/frame.h"

// ---- Status bar and progress (status.cpp) ----

struct PROGRESSSTRUCT {
    char text[64];
    LONG remaining;
    LONG counter;
    LONG reload;
    LONG mode;
    DWORD startTick;
    LONG done;
    LONG total;
};

int AllocProgressRecord(IMAGEWINSTRUCT *img);
void FreeProgressRecord(IMAGEWINSTRUCT *img);
int StatusText(HWND hwnd, const char *format, ...);
// A rectangle of image pixels (corners in any order) in the status bar.
void StatusShowRect(IMAGEWINSTRUCT *image, INT x1, INT y1, INT x2, INT y2);
void Progress(HWND hwnd, int n);
void DiskActivityHook(HWND bar);
// Text into a status pane of the frame: the characters written.
int StatusPaneText(HWND frame, int pane, const char *format, ...);

// ---- Background tasks (tasks.cpp) ----

// 1 when another thread holds the mutex (an image's busy mutex).
int IsMutexBusy(HANDLE mutex);

// ---- Toolbox (toolwindows.cpp) ----

// Sets the cursor of a tool by the keys now held.
HCURSOR SetToolCursor(int tool);

// ---- The frame (frame.cpp, winmain.cpp) ----

// The record of the active image window; null without one.
IMAGEWINSTRUCT *GetActiveImage(void);
// The primary colour of the user-interface thread, kept at start-up.
extern COLORSTRUCT CurrentColor;

#endif
