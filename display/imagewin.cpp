// The image window ("CHILDCLASS"): the MDI child that holds one canvas and
// carries the caption, frame and rulers; the list of image windows; the
// WINDOW:SELECT, NEXT and PREVIOUS queue handlers. User-interface thread.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "resources/commands.h"
#include "shell/queue.h"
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

int IsImageBusy(IMAGEWINSTRUCT *record)
{
    return record && IsMutexBusy(record->busyMutex);
}

// The rulers, when they are on, take their thickness off the canvas's
// left and top; until the ruler windows exist they take nothing.
HWND CreateImageCanvas(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    int insetX = 0, insetY = 0;
    if (RulerState == 31501)
        CreateRulerWindows(hwnd);
    HWND canvas = CreateWindowEx(0, "CHILDIMAGECLASS", NULL, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL,
                                 r.left + insetX, r.top + insetY, r.right - insetX, r.bottom - insetY, hwnd, NULL,
                                 GetModuleHandle(NULL), NULL);
    SetWindowLongPtr(hwnd, 4, (LONG_PTR)canvas);
    if (canvas)
        ShowWindow(canvas, SW_SHOW);
    return canvas;
}

static LRESULT OnSize(HWND hwnd, IMAGEWINSTRUCT *record, WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case SIZE_MINIMIZED:
        if (record)
            record->stateFlags |= STATE_SKIPRESTORE;
        return DefMDIChildProc(hwnd, WM_SIZE, wParam, lParam);
    case SIZE_MAXSHOW:
    case SIZE_MAXHIDE:
        return DefMDIChildProc(hwnd, WM_SIZE, wParam, lParam);
    case SIZE_RESTORED:
        if (record && (record->stateFlags & STATE_SKIPRESTORE)) {
            record->stateFlags &= ~(DWORD)STATE_SKIPRESTORE;
            return DefMDIChildProc(hwnd, WM_SIZE, wParam, lParam);
        }
        if (FullScreenView)
            SendMessage(hwndMDIClient, WM_MDIMAXIMIZE, (WPARAM)hwnd, 0);
        break;
    default:
        break;
    }
    if (record)
        record->stateFlags &= ~(DWORD)STATE_SKIPRESTORE;
    LayoutImageWindow(hwnd, WM_SIZE, wParam, lParam, 1);
    return 0;
}

static void OnActivated(HWND hwnd, HWND canvas, IMAGEWINSTRUCT *record)
{
    BuildZoomMenu(canvas, hwndFrame ? GetMenu(hwndFrame) : NULL);
    record->stateFlags |= STATE_ACTIVE;
    if ((ViewCacheMode == CACHE_ALL || ViewCacheMode == CACHE_TOP) && !record->viewCache)
        CreateViewCache(record);
    ImageRoutes.objectMessage(canvas, WM_COMMAND, IDM_OBJ_ACTIVATE, 0);
    ImageRoutes.statusPane(hwndFrame, 1, "%s", record->progress ? record->progress->text : "");
    if (FullScreenView && !(record->stateFlags & STATE_MAXFULL)) {
        SendMessage(hwndMDIClient, WM_MDIMAXIMIZE, (WPARAM)hwnd, 0);
        record->stateFlags |= STATE_MAXFULL;
    } else {
        RedrawWindow(hwnd, NULL, NULL, RDW_INVALIDATE | RDW_NOERASE);
    }
    QUEUESTRUCT *queue = tlsQueue;
    if (queue && (queue->flags & QUEUE_RECORDING))
        RecordQueueCommand(canvas, queue, NULL, IDM_WINDOW_SELECT, 3);
}

static LRESULT OnMDIActivate(HWND hwnd, IMAGEWINSTRUCT *record, WPARAM wParam, LPARAM lParam)
{
    HWND canvas = (HWND)GetWindowLongPtr(hwnd, 4);
    if ((HWND)wParam == hwnd) {
        if (canvas) {
            ImageRoutes.objectMessage(canvas, WM_COMMAND, IDM_OBJ_DEACTIVATE, 0);
            NotifyPaintTools(canvas, UM_PAINTTOOLOFF, 0, 0);
        }
        if (record) {
            record->stateFlags &= ~(DWORD)STATE_ACTIVE;
            if (ViewCacheMode != CACHE_ALL)
                FreeViewCache(record);
        }
    }
    if ((HWND)lParam != hwnd)
        return 0;
    int drawMode = record ? (record->stateFlags & STATE_DRAWMODE) != 0
                          : (tlsToolState && tlsToolState->mode == DrawingMode);
    SendMessage(hwndFrame, WM_COMMAND, drawMode ? IDM_ENTER_DRAWMODE : IDM_ENTER_PAINTMODE, 0);
    SetFocus(hwnd);
    if (record)
        OnActivated(hwnd, canvas, record);
    UpdateImageUI(record);
    if (canvas)
        NotifyPaintTools(canvas, UM_PAINTTOOLON, 0, 0);
    return 0;
}

// The caption and the minimise button keep the application-starting
// cursor of a busy image, so the user can still move it out of the way.
static bool OnCaptionOrMinimise(LPARAM lParam)
{
    int hit = (short)LOWORD(lParam);
    return hit == HTCAPTION || hit == HTMINBUTTON;
}

LRESULT CALLBACK ImageChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    IMAGEWINSTRUCT *record = (IMAGEWINSTRUCT *)GetWindowLongPtr(hwnd, 0);
    switch (msg) {
    case WM_CREATE:
        // The window's own erase and paint leave the canvas alone.
        SetWindowLong(hwnd, GWL_STYLE, GetWindowLong(hwnd, GWL_STYLE) | WS_CLIPCHILDREN);
        SetWindowLongPtr(hwnd, 0, 0);
        CreateImageCanvas(hwnd);
        return 0;
    case WM_DESTROY:
        if (EnumImageWindows(NULL, 0, 1) == 1)
            UpdateImageUI(NULL);
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        if (IsIconic(hwnd))
            RenderImagePreview(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CLOSE:
        SendMessage(hwndFrame, WM_COMMAND, IDM_FILE_CLOSE, 0);
        return 0;
    case WM_SETCURSOR:
        if (!IsImageBusy(record))
            break;
        SetCursor(LoadCursor(NULL, OnCaptionOrMinimise(lParam) ? IDC_APPSTARTING : IDC_WAIT));
        return 1;
    case WM_MOUSEACTIVATE:
        if (IsImageBusy(record) && !OnCaptionOrMinimise(lParam))
            return MA_NOACTIVATE;
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MAXIMIZE && IsImageBusy(record))
            return 0;
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        if (!record)
            break;
        // A task polls its own queue for Esc; the canvas never sees keys
        // meant for the task.
        if (record->taskThreadId) {
            PostThreadMessage(record->taskThreadId, msg, wParam, lParam);
            return 0;
        }
        SendMessage((HWND)GetWindowLongPtr(hwnd, 4), msg, wParam, lParam);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        HWND canvas = (HWND)GetWindowLongPtr(hwnd, 4);
        if (canvas && RouteCanvasInput(canvas, msg, wParam, lParam) == 0)
            return 0;
        break;
    }
    case WM_SIZE:
        return OnSize(hwnd, record, wParam, lParam);
    case WM_MDIACTIVATE:
        return OnMDIActivate(hwnd, record, wParam, lParam);
    default:
        break;
    }
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

// Queues have no target window until the queue player exists, so WINDOW:NEXT
// and WINDOW:PREVIOUS find nothing to move from.
int QueueWindowNext(HWND window, QUEUESTRUCT *queue, int phase)
{
    (void)window;
    (void)queue;
    (void)phase;
    return 0;
}

int QueueWindowSelect(HWND window, QUEUESTRUCT *queue, int phase)
{
    (void)window;
    (void)queue;
    (void)phase;
    return 0;
}
