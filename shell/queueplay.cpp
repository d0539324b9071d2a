// The running queues as the command rules see them. Queues are played and
// recorded once the player exists; until then none runs or holds lines.
#include "shell/queue.h"
#include "shell/shell.h"

#include <stdio.h>
#include <stdlib.h>

// Whether the queue holds lines to play: none until the recorder keeps them.
int QueueHasLines(const QUEUESTRUCT *)
{
    return 0;
}

// Whether a running queue waits at [SUSPEND]: none until the player exists.
int IsAnyQueueSuspended(void)
{
    return 0;
}

// Whether a queue is running: none until the player exists.
int IsAnyQueueRunning(void)
{
    return 0;
}

// Plays nothing until the player exists.
int PlayQueue(HWND, QUEUESTRUCT *)
{
    NoteUnbuilt("PlayQueue");
    return 0;
}

int PlayNamedQueue(HWND window, const char *fileName)
{
    if (!fileName || !*fileName)
        return 0;
    char path[MAX_PATH];
    if (snprintf(path, sizeof path, "%s%s", QueuePath, fileName) >= (int)sizeof path)
        return 0;
    if (GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES)
        return 0;
    QUEUESTRUCT *queue = (QUEUESTRUCT *)calloc(1, sizeof *queue);
    if (!queue) {
        ReportError(ERR_NOMEMORY, "Zov Queue");
        return 1;
    }
    // The file is played once queue files can be loaded.
    (void)window;
    NoteUnbuilt("PlayNamedQueue");
    free(queue);
    return 0;
}

// No queue runs, so none is cancelled.
int CancelQueue(IMAGEWINSTRUCT *)
{
    return 0;
}

int SuspendResumeQueue(QUEUESTRUCT *, int)
{
    NoteUnbuilt("SuspendResumeQueue");
    return 0;
}

void EditQueueHook(HWND, QUEUESTRUCT *) {}

// Starts nothing until user programs can be run.
int RunUserProgram(HWND, const char *)
{
    NoteUnbuilt("RunUserProgram");
    return 0;
}
