// The queue recorder: commands appended to a recording queue.
#include "shell/queue.h"
#include "shell/shell.h"

// Least form until the recorder exists: mode 4 turns the queue's recording
// on and off; a command to append (mode 3) is named in a trace line and
// not kept.
int RecordQueueCommand(HWND window, QUEUESTRUCT *queue, const char *name, LONG id, int mode)
{
    (void)window;
    (void)name;
    if (!queue)
        return 0;
    if (mode == 4) {
        queue->flags ^= QUEUE_RECORDING;
        return 0;
    }
    if (mode == 3 && (queue->flags & QUEUE_RECORDING))
        DebugTrace("RecordQueueCommand %ld: not built", (long)id);
    return 0;
}
