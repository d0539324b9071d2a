// The task manager as tasks reach it: its list lines and task priorities.
#include "shell/shell.h"

enum { TM_ADDTASK = 1124, TM_REMOVETASK = 1125 };

LRESULT TaskManagerAddTask(HWND imageWindow)
{
    if (!hwndTaskManager)
        return 0;
    return SendMessage(hwndTaskManager, TM_ADDTASK, 0, (LPARAM)imageWindow);
}

void TaskManagerRemoveTask(HWND imageWindow)
{
    if (hwndTaskManager)
        SendMessage(hwndTaskManager, TM_REMOVETASK, 0, (LPARAM)imageWindow);
}

static int PriorityStep(int now, int step)
{
    if (step < 0) {
        switch (now) {
        case THREAD_PRIORITY_NORMAL: return THREAD_PRIORITY_BELOW_NORMAL;
        case THREAD_PRIORITY_BELOW_NORMAL: return THREAD_PRIORITY_LOWEST;
        case THREAD_PRIORITY_LOWEST: return THREAD_PRIORITY_IDLE;
        case THREAD_PRIORITY_ABOVE_NORMAL: return THREAD_PRIORITY_NORMAL;
        case THREAD_PRIORITY_IDLE: return now;
        default: return TaskThreadPriority;
        }
    }
    if (step > 0) {
        switch (now) {
        case THREAD_PRIORITY_IDLE: return THREAD_PRIORITY_LOWEST;
        case THREAD_PRIORITY_LOWEST: return THREAD_PRIORITY_BELOW_NORMAL;
        case THREAD_PRIORITY_BELOW_NORMAL: return THREAD_PRIORITY_NORMAL;
        case THREAD_PRIORITY_NORMAL: return now;
        default: return TaskThreadPriority;
        }
    }
    return TaskThreadPriority;
}

int ChangeTaskPriority(HANDLE thread, int step)
{
    if (!thread)
        return 0;
    int now = GetThreadPriority(thread);
    if (now == THREAD_PRIORITY_ERROR_RETURN)
        return 0;
    int next = PriorityStep(now, step);
    if (next != now)
        SetThreadPriority(thread, next);
    if (hwndTaskManager)
        NoteUnbuilt("UpdateTaskManagerButtons");
    return 1;
}
