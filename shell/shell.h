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
int CopyProgress(IMAGEWINSTRUCT *record, PROGRESSSTRUCT *copy);
// The task manager's list line: " (digit) percent% text", or the queue form.
int FormatTaskLine(char *out, int size, int priority, const PROGRESSSTRUCT *progress, int queueLine);
void UpdateTaskManagerButtons(void);
// A task's poll point: while the task manager holds the calling thread
// suspended, waits here until Resume or Kill.
void TaskPollPoint(void);
int StatusText(HWND hwnd, const char *format, ...);
// A rectangle of image pixels (corners in any order) in the status bar.
void StatusShowRect(IMAGEWINSTRUCT *image, INT x1, INT y1, INT x2, INT y2);
// Appends count number formats of a unit kind (0 "%d", 1 "%.1f", 2 "%.2f")
// to buffer, separated by ",".
void FormatStatusNumbers(char *buffer, int kind, int count);
// The status pane under a screen point (converted to bar coordinates in
// place): 2021 + its index, and its screen rectangle when rect is not
// null; 0 without a bar or pane there.
int StatusPaneFromPoint(POINT *point, RECT *rect);
void Progress(HWND hwnd, int n);
void DiskActivityHook(HWND bar);
// The status bar from a pane descriptor: its height + 2, 0 when the window
// could not be made, -1 when its class or record could not be.
int CreateStatusBar(HWND frame, const void *descriptor);
// The height the bottom bars take (and the frame's client width when it is
// not 0), without moving them.
int GetBottomBarsHeight(HWND frame, int *width, int *height);
// Text into a status pane of the frame: the characters written.
int StatusPaneText(HWND frame, int pane, const char *format, ...);

// ---- Background tasks (tasks.cpp, taskmanager.cpp) ----

struct TASKSTRUCT;
typedef int (*TASKPROC)(TASKSTRUCT *task);
typedef void (*TASKDONEPROC)(TASKSTRUCT *task);

// Flags of a task.
enum {
    TASK_REFRESHLAST = 0x1,   // the second refresh after the completion hand-off
    TASK_NOREFRESH = 0x2,     // no UM_REFRESHTOOLS at all
    TASK_DIRECTDONE = 0x4,    // in queue playback: completion on the task's thread
};

// One background task, zero-allocated and filled by its starter. The
// completion routine owns the record and frees it; without one the worker
// frees it.
struct TASKSTRUCT {
    TASKPROC routine;
    HWND window;                  // the image window (or the starter's window)
    IMAGEWINSTRUCT *image;        // null: the routine makes its image itself
    DWORD command;                // the command id that started it
    LONG_PTR parameters[5];       // each starter's own
    LONG result;                  // the routine's result, stored by the worker
    TASKDONEPROC completion;
    DWORD flags;                  // TASK_*
    TOOLSTATESTRUCT *toolState;   // the starter's copy for the worker; the worker owns it
};

// The priority of task threads (THREAD= of PREFERENCES:VMM).
extern int TaskThreadPriority;

// Starts task on a thread of its own running TaskWorkerProc (the only
// routine passed), or runs it in place on Win32s and inside queue
// playback. Answers the thread handle, or null when the task ran in
// place or no thread could be made.
HANDLE StartTask(HWND window, LPVOID unused, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                 TASKSTRUCT *task, DWORD creationFlags, DWORD *threadId);
DWORD WINAPI TaskWorkerProc(LPVOID task);
// 1 when another thread holds the mutex (an image's busy mutex).
int IsMutexBusy(HANDLE mutex);
// The image's task thread handle, read under ImageLock (null: no task).
HANDLE ImageTaskThread(IMAGEWINSTRUCT *record);

// The task manager's list, from any thread; 0 when there is no task manager.
LRESULT TaskManagerAddTask(HWND imageWindow);
void TaskManagerRemoveTask(HWND imageWindow);
// step: 1 up, -1 down, 0 the THREAD= priority. 0 for a null handle or an
// unreadable priority.
int ChangeTaskPriority(HANDLE thread, int step);

// ---- Toolbox (toolwindows.cpp) ----

// Sets the cursor of a tool by the keys now held.
HCURSOR SetToolCursor(int tool);

// ---- The frame (frame.cpp, winmain.cpp) ----

// The record of the active image window; null without one.
IMAGEWINSTRUCT *GetActiveImage(void);
// The primary colour of the user-interface thread, kept at start-up.
extern COLORSTRUCT CurrentColor;

#endif
