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

extern thread_local DWORD tlsLastError;

#ifndef MB_OK
#define MB_OK 0x00000000L  // an OK-only box, until the message boxes arrive
#endif

int ReportError(int code, const char *title);
int SaveLastError(int code);
int MessageBoxF(HWND owner, const char *title, UINT flags, const char *format, ...);
void DebugTrace(const char *format, ...);

// ---- Per-thread state (threadstate.cpp) ----

// Two scratch rows of 5 x the widest image bytes each.
extern thread_local BYTE *tlsRowBuffer[2];

// The per-thread copy of the tool settings; the fields the image store
// reads come first, the rest arrive with the tool state.
struct TOOLSTATESTRUCT {
    LONG mode;
    LONG rememberedIds[5];
    LONG currentTool;
    LONG currentObjectTool;
};
extern thread_local TOOLSTATESTRUCT *tlsToolState;

// ---- Settings variables (settings.cpp) ----

extern int ObjectEditMode;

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
void Progress(HWND hwnd, int n);
void DiskActivityHook(HWND bar);

#endif
