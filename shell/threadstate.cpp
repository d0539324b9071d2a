// Per-thread state and the program-wide locks.
#include "shell/shell.h"

CRITICAL_SECTION ImageLock;
HWND hwndFrame;
HWND hwndMDIClient;

thread_local BYTE *tlsRowBuffer[2];
thread_local TOOLSTATESTRUCT *tlsToolState;
