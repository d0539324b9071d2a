// The queue recorder: commands appended to a recording queue.
#include "shell/queue.h"

// Least form until the recorder exists: records nothing.
int RecordQueueCommand(HWND window, QUEUESTRUCT *queue, const char *name, LONG id, int mode)
{
    (void)window;
    (void)queue;
    (void)name;
    (void)id;
    (void)mode;
    return 0;
}
