// Background tasks: the busy test of an image.
#include "shell/shell.h"

// The owner itself takes the mutex again and gets 0, so a task never sees
// its own image as busy.
int IsMutexBusy(HANDLE mutex)
{
    if (!mutex)
        return 0;
    switch (WaitForSingleObject(mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
        ReleaseMutex(mutex);
        return 0;
    case WAIT_TIMEOUT:
        return 1;
    default:
        return 0;
    }
}
