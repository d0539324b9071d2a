// Background tasks: starting a task on its own thread, the worker that
// runs it under the image's busy mutex, and the busy test of an image.
#include "shell/shell.h"
#include "imagestore/imagestore.h"

int TaskThreadPriority = THREAD_PRIORITY_BELOW_NORMAL;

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

HANDLE ImageTaskThread(IMAGEWINSTRUCT *record)
{
    if (!record)
        return NULL;
    EnterCriticalSection(&ImageLock);
    HANDLE thread = record->taskThread;
    LeaveCriticalSection(&ImageLock);
    return thread;
}

static bool PlayingQueue(void)
{
    return tlsQueue && (tlsQueue->flags & QUEUE_PLAYING);
}

static IMAGEWINSTRUCT *ImageOfWindow(HWND window)
{
    return window && IsWindow(window) ? (IMAGEWINSTRUCT *)GetWindowLongPtr(window, 0) : NULL;
}

// The window the task manager names: the canvas's parent.
static HWND TaskImageWindow(TASKSTRUCT *task)
{
    IMAGEWINSTRUCT *image = task->image;
    if (image && image->canvas)
        return GetParent(image->canvas);
    return task->window;
}

static void RefreshTools(IMAGEWINSTRUCT *image)
{
    PostMessage(hwndFrame, UM_REFRESHTOOLS, 0, (LPARAM)image);
}

// The thread is made held, so that its handle and id are in the image
// record and its line in the task manager before it can reach its end.
HANDLE StartTask(HWND window, LPVOID unused, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                 TASKSTRUCT *task, DWORD creationFlags, DWORD *threadId)
{
    (void)unused;
    if (IsWin32s || PlayingQueue()) {
        // A queue's own thread already works on the image; the routine runs
        // to its end here.
        routine(task);
        return NULL;
    }
    // The user-interface thread's record is copied here, under the lock,
    // while no other thread can be writing it.
    if (task && !task->toolState && tlsToolState) {
        TOOLSTATESTRUCT *copy = (TOOLSTATESTRUCT *)MemCalloc(1, sizeof(TOOLSTATESTRUCT));
        if (copy) {
            EnterCriticalSection(&ToolStateLock);
            *copy = *tlsToolState;
            LeaveCriticalSection(&ToolStateLock);
            RepointToolState(copy);
            task->toolState = copy;
        }
    }
    SECURITY_ATTRIBUTES sa = {};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    DWORD id = 0;
    HANDLE thread = CreateThread(&sa, stackSize, routine, task, creationFlags | CREATE_SUSPENDED, &id);
    if (!thread) {
        if (task) {
            MemFree(task->toolState);
            task->toolState = NULL;
        }
        return NULL;
    }
    EnterCriticalSection(&ImageLock);
    IMAGEWINSTRUCT *record = ImageOfWindow(window);
    if (record) {
        record->taskThread = thread;
        record->taskThreadId = id;
    }
    if (task && hwndTaskManager)
        TaskManagerAddTask(TaskImageWindow(task));
    LeaveCriticalSection(&ImageLock);
    if (threadId)
        *threadId = id;
    ChangeTaskPriority(thread, 0);
    if (!(creationFlags & CREATE_SUSPENDED))
        ResumeThread(thread);
    return thread;
}

// The image is free again: its line leaves the task manager, and its task
// fields are cleared before the mutex is released, so that a thread that
// finds the mutex free never sees a finished task's handle.
static void ClearTaskThread(TASKSTRUCT *task, bool ownThread)
{
    IMAGEWINSTRUCT *image = task->image;
    EnterCriticalSection(&ImageLock);
    if (ownThread) {
        TaskManagerRemoveTask(TaskImageWindow(task));
        if (image->taskThread)
            CloseHandle(image->taskThread);
    }
    image->taskThread = NULL;
    image->taskThreadId = 0;
    LeaveCriticalSection(&ImageLock);
}

static void HandOver(TASKSTRUCT *task, bool inPlace)
{
    if (!task->completion)
        MemFree(task);
    else if (IsWin32s || (inPlace && (task->flags & TASK_DIRECTDONE)))
        task->completion(task);
    else
        PostMessage(hwndFrame, UM_TASKDONE, (WPARAM)task, (LPARAM)task->completion);
}

static void FreeThreadState(void)
{
    for (int i = 0; i < 2; i++) {
        MemFree(tlsRowBuffer[i]);
        tlsRowBuffer[i] = NULL;
    }
    ThreadToolState(0);
}

// The thread's own tool state (the starter's copy when it made one) and
// its two row buffers.
static bool MakeThreadState(TASKSTRUCT *task)
{
    if (task->toolState) {
        tlsToolState = task->toolState;
        task->toolState = NULL;
        EnterCriticalSection(&ToolStateLock);
        tlsQueue = MainQueue;
        LeaveCriticalSection(&ToolStateLock);
    } else if (!ThreadToolState(1)) {
        return false;
    }
    for (int i = 0; i < 2; i++) {
        tlsRowBuffer[i] = (BYTE *)MemCalloc(5, 640);
        if (!tlsRowBuffer[i])
            return false;
    }
    return true;
}

DWORD WINAPI TaskWorkerProc(LPVOID param)
{
    TASKSTRUCT *task = (TASKSTRUCT *)param;
    if (!task)
        return 0;
    bool inPlace = IsWin32s || PlayingQueue();
    if (!inPlace && !MakeThreadState(task)) {
        // Nothing ran: the starter hears of it through the result, and the
        // image keeps no trace of the task.
        MemFree(task->toolState);
        task->toolState = NULL;
        FreeThreadState();
        ReportError(ERR_NOMEMORY, NULL);
        task->result = ERR_NOMEMORY;
        if (task->image)
            ClearTaskThread(task, true);
        HandOver(task, inPlace);
        return 0;
    }
    if (task->image && task->image->busyMutex)
        WaitForSingleObject(task->image->busyMutex, INFINITE);
    DWORD flags = task->flags;
    if (!(flags & TASK_NOREFRESH))
        RefreshTools(task->image);
    if (IsWin32s)
        SetCursor(LoadCursor(NULL, IDC_WAIT));
    HANDLE look = NULL;
    if (!inPlace && DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &look,
                                    THREAD_ALL_ACCESS, FALSE, 0)) {
        Ctl3dRegister((HINSTANCE)look);
        Ctl3dAutoSubclass((HINSTANCE)look);
    }
    int result = task->routine ? task->routine(task) : 0;
    task->result = result;
    IMAGEWINSTRUCT *image = task->image;
    if (image && !IsWin32s) {
        ClearTaskThread(task, !PlayingQueue());
        if (image->busyMutex)
            ReleaseMutex(image->busyMutex);
    }
    if (!(flags & (TASK_NOREFRESH | TASK_REFRESHLAST)))
        RefreshTools(image);
    HandOver(task, inPlace);
    if (!(flags & TASK_NOREFRESH) && (flags & TASK_REFRESHLAST))
        RefreshTools(image);
    if (look) {
        Ctl3dUnregister((HINSTANCE)look);
        CloseHandle(look);
    }
    if (!inPlace)
        FreeThreadState();
    return (DWORD)result;
}
