// The Esc test of long loops.
#include "imagestore/imagestore.h"
#include "shell/shell.h"

// Removes one pending keyboard message of the window (or, with 0, of the
// calling thread): every key pressed during a long loop is eaten. A task
// the task manager suspended waits here first.
BOOL EscapePressed(HWND hwnd)
{
    TaskPollPoint();
    MSG msg;
    if (!PeekMessage(&msg, hwnd, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
        return FALSE;
    return msg.message == WM_KEYUP && msg.wParam == VK_ESCAPE;
}
