// The list of image windows: the MDI client's direct children of class
// "CHILDCLASS" that hold an image record.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

#include <string.h>

static HWND *WindowList;
static int WindowCount, WindowCapacity;

static bool AppendWindow(HWND hwnd)
{
    if (WindowCount == WindowCapacity) {
        HWND *grown = (HWND *)MemCalloc((size_t)WindowCapacity + 32, sizeof(HWND));
        if (!grown)
            return false;
        if (WindowList)
            memcpy(grown, WindowList, (size_t)WindowCount * sizeof(HWND));
        MemFree(WindowList);
        WindowList = grown;
        WindowCapacity += 32;
    }
    WindowList[WindowCount++] = hwnd;
    return true;
}

// The array stays the module's and is valid until the next call; callers
// on other threads use it only while they hold ImageLock.
int EnumImageWindows(HWND **list, int unused, int mode)
{
    (void)unused;
    if (mode == 0) {
        MemFree(WindowList);
        WindowList = NULL;
        WindowCount = WindowCapacity = 0;
        return 0;
    }
    EnterCriticalSection(&ImageLock);
    WindowCount = 0;
    for (HWND child = hwndMDIClient ? GetWindow(hwndMDIClient, GW_CHILD) : NULL; child;
         child = GetWindow(child, GW_HWNDNEXT)) {
        char className[32];
        if (!GetClassName(child, className, sizeof className) || strcmp(className, "CHILDCLASS") != 0)
            continue;
        if (GetWindowLongPtr(child, 0) && !AppendWindow(child))
            break;
    }
    int count = WindowList ? WindowCount : -1;
    if (WindowList && list)
        *list = WindowList;
    LeaveCriticalSection(&ImageLock);
    return count;
}
