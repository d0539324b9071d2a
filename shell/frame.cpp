// The frame window: the MDI frame of the program and the window through
// which other threads reach the user-interface thread. Every message here
// runs on the user-interface thread.
#include "shell/shell.h"
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "resources/commands.h"
#include "resources/messages.h"
#include "zovcc/zovcc.h"

#include <stdlib.h>
#include <string.h>
#include <string>

HWND hwndToolbox, hwndLassoToolbox, hwndDensitometer, hwndNodesToolbox;
HWND hwndLayersToolbox, hwndFillFlyout, hwndTaskManager;
HWND ActiveToolWindow;
int HelpContext;
// Pixels by which a maximized frame reaches above the top of the screen, on top of its border;
// WM_GETMINMAXINFO adds it to the height and takes it off the top position.
int ExtraFrameHeight;
int FrameExitCode;
BOOL EndedBySession;
// Indexed by the GetSysColor index, 0 to 20. OnSysColorChange deletes and replaces these objects,
// so a handle copied out of the array goes stale at the next colour change.
HBRUSH SysColorBrushes[21];
HPEN SysColorPens[21];
HPEN GreyPen;
// TRUE until OnSysColorChange has run once: that first run creates the objects and tells no other
// window.
static BOOL SysColorFirstCall = TRUE;

LRESULT CALLBACK ImageChildWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ImageCanvasWndProc(HWND, UINT, WPARAM, LPARAM);
void UpdateImageCursor(IMAGEWINSTRUCT *record, int mode);

// ---- Close-all ----

struct CLOSELIST {
    // Owned duplicates in slots 0 to count - 1. After a veto count is 0 while the slots still hold
    // handles, so the free slots must read as null.
    HANDLE *handles;
    LONG count;
    LONG capacity;
    LONG spare;
};

// Everything the waiter thread needs, handed over whole: the thread frees this block, the list and
// the handle array.
struct CLOSEWAITER {
    HWND window;
    UINT message;
    CLOSELIST *list;
    WPARAM wParam;
    LPARAM lParam;
};

// Adds a duplicate of thread to the list. On false the list keeps what it had, so the caller can
// go on with it.
static bool AppendHandle(CLOSELIST *list, HANDLE thread)
{
    if (list->count == list->capacity) {
        // Grows by 32 slots, from 0 to 32 to 64. The old array is freed after the copy, so a
        // failed allocation loses no handle.
        HANDLE *grown = (HANDLE *)MemCalloc((size_t)list->capacity + 32, sizeof(HANDLE));
        if (!grown)
            return false;
        if (list->handles)
            memcpy(grown, list->handles, sizeof(HANDLE) * list->count);
        MemFree(list->handles);
        list->handles = grown;
        list->capacity += 32;
    }
    // The waiter's own duplicate, so the task's CloseHandle at its end
    // does not touch the wait.
    HANDLE copy;
    if (!DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return false;
    list->handles[list->count++] = copy;
    return true;
}

// Whether an image window of the MDI client still holds record.
static bool IsImageRecordLive(IMAGEWINSTRUCT *record)
{
    // Compares addresses and never reads through record, so a pointer to an image already freed
    // can be tested. Windows with an owner are the icon titles of minimized children and hold no
    // record.
    for (HWND child = GetWindow(hwndMDIClient, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (!GetWindow(child, GW_OWNER) && (IMAGEWINSTRUCT *)GetWindowLongPtr(child, 0) == record)
            return true;
    return false;
}

// Asks one image window to close. Answers false on a veto.
static bool CloseOneImageWindow(HWND child, CLOSELIST *list)
{
    if (GetWindow(child, GW_OWNER))
        return true;  // an icon title
    SendMessage(hwndMDIClient, WM_MDIRESTORE, (WPARAM)child, 0);
    HWND canvas = (HWND)GetWindowLongPtr(child, 4);
    // The canvas answers for its image: zero is a veto. This comes before the busy test, so an
    // image with a running task can veto as well.
    if (canvas && !SendMessage(canvas, WM_QUERYENDSESSION, 0, 0)) {
        // A veto calls off the whole wait. With count 0, StartCloseWhenThreadsEnd closes the
        // duplicates gathered so far and starts no waiter, so no WM_CLOSE follows. Windows
        // destroyed before the veto stay closed.
        if (list)
            list->count = 0;
        return false;
    }
    IMAGEWINSTRUCT *record = (IMAGEWINSTRUCT *)GetWindowLongPtr(child, 0);
    // Without a list nothing is checked for a running task, and the window is destroyed at once.
    if (canvas && list && record) {
        // Under the lock, so that the task cannot close its handle between
        // the test and the duplicate.
        EnterCriticalSection(&ImageLock);
        bool busy = record->taskThread != NULL;
        if (busy)
            AppendHandle(list, record->taskThread);  // when it cannot grow, the window stays
        LeaveCriticalSection(&ImageLock);
        // A busy image counts as no veto: its window stays for now, and the loop goes on to the
        // next one.
        if (busy)
            return true;
    }
    // Sent to the MDI client instead of calling DestroyWindow, so that the client can keep its
    // active child and its window menu right.
    SendMessage(hwndMDIClient, WM_MDIDESTROY, (WPARAM)child, 0);
    return true;
}

// Only direct children of the MDI client of class "CHILDCLASS": a canvas
// is a grandchild and must never be destroyed on its own.
static void CollectBusyImageThreads(CLOSELIST *list)
{
    HWND child = GetWindow(hwndMDIClient, GW_CHILD);
    while (child) {
        // Fetched before the close, because a destroyed child no longer leads to its sibling.
        HWND next = GetWindow(child, GW_HWNDNEXT);
        char className[32];
        if (GetClassName(child, className, sizeof className) && strcmp(className, "CHILDCLASS") == 0 &&
            !CloseOneImageWindow(child, list))
            break;
        child = next;
    }
}

// Waits until the listed tasks have ended, then posts the stored message to the frame. It works on
// its own duplicates and touches no window directly, so the user-interface thread stays free
// meanwhile.
static DWORD WINAPI CloseWaiterThread(LPVOID param)
{
    CLOSEWAITER *waiter = (CLOSEWAITER *)param;
    CLOSELIST *list = waiter->list;
    while (list->count > 0) {
        DWORD r = WaitForMultipleObjects((DWORD)list->count, list->handles, FALSE, INFINITE);
        // A failed wait returns a value above the range and ends the loop. The handles left over
        // are closed below, and the message is still posted.
        if (r >= WAIT_OBJECT_0 + (DWORD)list->count)
            break;
        DWORD i = r - WAIT_OBJECT_0;
        CloseHandle(list->handles[i]);
        // The last handle fills the gap, keeping the array dense for the next wait. With three
        // handles and index 0 signalled, handle 2 moves to slot 0 and count becomes 2.
        list->handles[i] = list->handles[--list->count];
    }
    for (LONG i = 0; i < list->count; i++)
        CloseHandle(list->handles[i]);
    // Posted before the frees, since it reads the waiter.
    PostMessage(waiter->window, waiter->message, waiter->wParam, waiter->lParam);
    MemFree(list->handles);
    MemFree(list);
    MemFree(waiter);
    return 0;
}

// Takes ownership of list on every path. Answers 0 when there is nothing to wait for or the waiter
// is running, else the error code already reported.
static int StartCloseWhenThreadsEnd(CLOSELIST *list)
{
    // No array means that no busy task was recorded.
    if (!list || !list->handles) {
        MemFree(list);
        return 0;
    }
    if (list->count == 0) {
        // The scan runs to capacity, not count: after a veto count is 0 although the slots still
        // hold open duplicates.
        for (LONG i = 0; i < list->capacity; i++)
            if (list->handles[i])
                CloseHandle(list->handles[i]);
        MemFree(list->handles);
        MemFree(list);
        return 0;
    }
    CLOSEWAITER *waiter = (CLOSEWAITER *)MemCalloc(1, sizeof(CLOSEWAITER));
    if (!waiter) {
        for (LONG i = 0; i < list->count; i++)
            CloseHandle(list->handles[i]);
        MemFree(list->handles);
        MemFree(list);
        return ReportError(ERR_NOMEMORY, NULL);
    }
    // The waiter repeats WM_CLOSE at the frame, so the close starts again from the top once the
    // tasks have ended, and each remaining image is asked anew.
    waiter->window = hwndFrame;
    waiter->message = WM_CLOSE;
    waiter->list = list;
    DWORD id;
    HANDLE thread = CreateThread(NULL, 0, CloseWaiterThread, waiter, 0, &id);
    if (!thread) {
        for (LONG i = 0; i < list->count; i++)
            CloseHandle(list->handles[i]);
        MemFree(list->handles);
        MemFree(list);
        MemFree(waiter);
        return ReportError(ERR_NOMEMORY, NULL);
    }
    // Closing the handle does not stop the thread, which runs on and cleans up after itself.
    CloseHandle(thread);
    return 0;
}

// With collect nonzero, images with a running task are left open and a waiter is started for them;
// with 0 they are destroyed like the others.
int CloseAllImageWindows(int collect)
{
    if (!hwndMDIClient)
        return 0;
    CLOSELIST *list = collect ? (CLOSELIST *)MemCalloc(1, sizeof(CLOSELIST)) : NULL;
    CollectBusyImageThreads(list);
    return StartCloseWhenThreadsEnd(list);
}

// ---- Frame creation ----

static bool RegisterImageClasses()
{
    WNDCLASS wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = ImageChildWndProc;
    wc.cbWndExtra = 16;
    wc.hInstance = hInst;
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(RGB(MDIWindowColorRed, MDIWindowColorGrn, MDIWindowColorBlu));
    wc.lpszClassName = "CHILDCLASS";
    if (!RegisterClass(&wc)) {
        MessageBoxF(NULL, NULL, 0, MessageText(MSG_REGISTERCLASS), "CHILDCLASS");
        return false;
    }
    // The canvas class reuses the child class's record; style, extra bytes, instance and cursor
    // carry over.
    wc.lpfnWndProc = ImageCanvasWndProc;
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = "CHILDIMAGECLASS";
    if (!RegisterClass(&wc)) {
        MessageBoxF(NULL, NULL, 0, MessageText(MSG_REGISTERCLASS), "CHILDIMAGECLASS");
        return false;
    }
    return true;
}

// Runs inside the frame's CreateWindow call: -1 makes that call fail. The image classes are
// registered first, so they exist before the MDI client can hold an image window.
static LRESULT OnCreate(HWND hwnd)
{
    if (!RegisterImageClasses())
        return -1;
    CLIENTCREATESTRUCT ccs;
    ccs.hWindowMenu = hWindowMenu;
    // Windows numbers the MDI children upward from this id in the window menu, so command ids must
    // stay clear of that range.
    ccs.idFirstChild = IDM_FIRSTCHILD;
    hwndMDIClient = CreateWindowEx(0, "MDICLIENT", NULL,
                                   WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL |
                                       MDIS_ALLCHILDSTYLES,
                                   0, 0, 0, 0, hwnd, NULL, hInst, &ccs);
    if (!hwndMDIClient) {
        MessageBoxF(NULL, NULL, MB_ICONHAND, "%s", MessageText(MSG_CREATEWINDOW));
        return -1;
    }
    return 0;
}

// Lays out the bars first, because their heights decide what is left for the MDI client. With a
// client height of 600, a top of 30 and a bottom of 50, it gets 520 from y = 30.
static void OnSize(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int bottom = ResizeBottomBars(hwnd, msg, wParam, lParam);
    int top = SizeToolbar(hwnd, msg, wParam, lParam);
    int width = LOWORD(lParam), height = HIWORD(lParam);
    if (hwndMDIClient)
        MoveWindow(hwndMDIClient, 0, top, width, height - top - bottom, TRUE);
    SaveFrameRect(hwnd, MainWindowPosition);
}

// Any child of the MDI client counts, busy images left open by a close included.
static bool FrameHasImageWindow()
{
    return hwndMDIClient && GetWindow(hwndMDIClient, GW_CHILD) != NULL;
}

// Set once TearDownApplication has run, so that a later close or session-end message goes straight
// to the default handling and does not tear down twice.
static bool TornDown;

// The help file has no viewer on this system: opening and closing it do
// nothing.
// HelpFile holds the help file's full path in the program folder once
// the settings are loaded.
static void CloseHelpFile(HWND hwnd)
{
    WinHelp(hwnd, HelpFile, HELP_QUIT, 0);
}

static void OpenHelpContents(HWND hwnd)
{
    WinHelp(hwnd, HelpFile, HELP_CONTENTS, 0);
}

// A case that breaks goes on to DefFrameProc, which the MDI frame needs for its own work; a case
// that returns keeps the message from it.
LRESULT CALLBACK FrameWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        return OnCreate(hwnd);
    case WM_DESTROY:
        CloseHelpFile(hwnd);
        InstallHelpHook(0);
        // The window still exists during WM_DESTROY, so its placement can be read. If it is
        // maximized, the rectangle keeps its last normal value and the flag below records the
        // state.
        SaveFrameRect(hwnd, MainWindowPosition);
        MainWindowState = IsZoomed(hwnd) ? 1 : 0;
        PostQuitMessage(0);
        return 0;
    case WM_MOVE:
        SaveFrameRect(hwnd, MainWindowPosition);
        break;
    case WM_SIZE:
        OnSize(hwnd, msg, wParam, lParam);
        return 0;
    case WM_ACTIVATE:
    case WM_MENUSELECT:
    case WM_QUERYNEWPALETTE:
        return 0;
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
        if (TornDown)
            break;
        SendMessage(hwnd, WM_COMMAND, IDM_WINDOW_CLOSEFRAME, 0);
        // An image still open, by veto or because its task runs, stops the close here. For
        // WM_QUERYENDSESSION the 0 also refuses the end of the session.
        if (FrameHasImageWindow())
            return 0;
        TearDownApplication();
        TornDown = true;
        if (msg == WM_QUERYENDSESSION) {
            // With the locks gone the frame must not run on; the session's
            // end writes no settings.
            EndedBySession = TRUE;
            DestroyWindow(hwnd);
            return TRUE;
        }
        // For WM_CLOSE the default handling now destroys the frame, which leads to WM_DESTROY
        // above.
        break;
    case WM_QUIT:
        FrameExitCode = (int)wParam;
        break;
    case WM_SYSCOLORCHANGE:
        Ctl3dColorChange();
        OnSysColorChange();
        return 0;
    case WM_GETMINMAXINFO: {
        MINMAXINFO *mm = (MINMAXINFO *)lParam;
        int f = GetSystemMetrics(SM_CYFRAME);
        // Windows sends this message before WM_CREATE, so DisplayInfo may not be set yet.
        int h = DisplayInfo ? DisplayInfo->screenHeight : GetSystemMetrics(SM_CYSCREEN);
        // With a screen height of 768, a border of 4 and an extra height of 20, the frame is 796
        // high and starts at -24. Its lower edge falls at 772, just the border below the screen.
        mm->ptMaxSize.y = h + 2 * f + ExtraFrameHeight;
        mm->ptMaxTrackSize.y = h + 2 * f + ExtraFrameHeight;
        mm->ptMaxPosition.y = -f - ExtraFrameHeight;
        return 0;
    }
    case WM_COMMAND:
        // Nonzero means not handled: DefFrameProc then gets the command, which it needs for picks
        // from the window menu's list of children.
        if (DoCommand(GetActiveImageWindow(), WM_COMMAND, wParam, lParam))
            break;
        return 0;
    case WM_INITMENUPOPUP: {
        HMENU menu = (HMENU)wParam;
        bool drawing = tlsToolState && tlsToolState->mode == DrawingMode;
        // In drawing mode the draw menu is tried first; a 0 from it passes the popup on to the
        // general routine.
        if (!drawing || !InitDrawMenuPopup(menu))
            InitMenuPopup(menu);
        return 0;
    }
    case WM_DROPFILES:
        SetForegroundWindow(hwnd);
        if (IsIconic(hwnd))
            ShowWindow(hwnd, SW_RESTORE);
        return 0;
    case 32758:
        return 0;
    case UM_REFRESHTOOLS: {
        // A task's last refresh can come after its completion routine has
        // closed the image: a record no window holds is not touched.
        IMAGEWINSTRUCT *record = (IMAGEWINSTRUCT *)lParam;
        if (record && !IsImageRecordLive(record))
            record = NULL;
        // A null record is passed on as well, so the tools are refreshed for no image.
        UpdateImageCursor(record, 0);
        RefreshToolWindows(record);
        return 0;
    }
    case UM_TASKDONE:
        // Runs the task's completion routine on the user-interface thread, whichever thread sent
        // the message.
        if (lParam)
            ((TASKDONEPROC)lParam)((TASKSTRUCT *)wParam);
        return 0;
    case UM_HELPCONTENTS:
        OpenHelpContents(hwnd);
        return 0;
    case UM_QUEUECOMMAND:
        // Unlike WM_COMMAND, the result is dropped and DefFrameProc never sees the command.
        DoCommand(GetActiveImageWindow(), WM_COMMAND, wParam, lParam);
        return 0;
    default:
        break;
    }
    return DefFrameProc(hwnd, hwndMDIClient, msg, wParam, lParam);
}

// ---- Services ----

LRESULT UpdateImageUI(IMAGEWINSTRUCT *record)
{
    if (!hwndFrame)
        return 0;
    // SendMessage makes a task thread wait until the refresh is done, so the caller must not hold
    // a lock that the refresh needs.
    return SendMessage(hwndFrame, UM_REFRESHTOOLS, 0, (LPARAM)record);
}

void RefreshToolWindows(IMAGEWINSTRUCT *record)
{
    UpdateToolboxButtons(record);
    ResetStatusBar(record);
    UpdateToolbarButtons(record);
    // The palette bar and swatches follow the active image, so a refresh for a background image
    // leaves them alone.
    if (!record || (record->stateFlags & STATE_ACTIVE)) {
        RedrawPaletteBar();
        RefreshToolboxSwatches();
    }
}

INT_PTR DoModalDialogParam(HINSTANCE instance, int dialogId, HWND owner, DLGPROC proc, LPARAM param)
{
    // Kept on the stack so that a dialog opened from another dialog gives the outer one its help
    // context back.
    int kept = HelpContext;
    HelpContext = dialogId;
    // DialogBoxParam disables just the owner, so the tool windows have to be shut off separately.
    EnableToolWindows(0);
    INT_PTR r = DialogBoxParam(instance, MAKEINTRESOURCE(dialogId), owner, proc, param);
    EnableToolWindows(1);
    HelpContext = kept;
    return r;
}

INT_PTR DoModalDialog(HINSTANCE instance, int dialogId, HWND owner, DLGPROC proc)
{
    return DoModalDialogParam(instance, dialogId, owner, proc, 0);
}

static void SetDisabled(HWND hwnd, int enable)
{
    if (!hwnd)
        return;
    LONG style = GetWindowLong(hwnd, GWL_STYLE);
    // Changes the style bit directly. Unlike EnableWindow, this sends no WM_ENABLE to the window.
    SetWindowLong(hwnd, GWL_STYLE, enable ? (style & ~WS_DISABLED) : (style | WS_DISABLED));
}

void EnableToolWindows(int enable)
{
    SetDisabled(hwndToolbox, enable);
    SetDisabled(hwndLassoToolbox, enable);
    SetDisabled(hwndTaskManager, enable);
    SetDisabled(hwndLayersToolbox, enable);
}

void EnableFrameWindow(int enable)
{
    SetDisabled(hwndFrame, enable);
}

// Asks for a real size and for some of the title bar in reach. With a caption of 20 and a screen
// 1024 wide, a left of 983 passes and 984 fails.
static bool FitsOnScreen(int left, int top, int width, int height)
{
    int c = GetSystemMetrics(SM_CYCAPTION);
    return width >= 1 && height >= 1 && left + 2 * c < GetSystemMetrics(SM_CXSCREEN) &&
           top + c < GetSystemMetrics(SM_CYSCREEN);
}

// Keeps the window's present size, and writes the new placement to rect without reading it.
static void CentreWindow(HWND hwnd, RECT *rect)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    MoveWindow(hwnd, left, top, width, height, FALSE);
    SetRect(rect, left, top, left + width, top + height);
}

// When the stored place does not fit, rect is overwritten with the centred one, so the caller's
// record is corrected too.
void PlaceDialogOnScreen(HWND hwnd, RECT *rect)
{
    int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (FitsOnScreen(rect->left, rect->top, width, height))
        MoveWindow(hwnd, rect->left, rect->top, width, height, FALSE);
    else
        CentreWindow(hwnd, rect);
}

void PlaceDialogInDialogUnits(HWND hwnd, RECT *record, int save)
{
    // A dialog unit is a quarter of the base width and an eighth of the base height. Storing sizes
    // in units lets them follow the system font.
    LONG units = GetDialogBaseUnits();
    int bx = LOWORD(units), by = HIWORD(units);
    if (save) {
        RECT r;
        GetWindowRect(hwnd, &r);
        record->left = r.left;
        record->top = r.top;
        // With a base width of 8, 300 pixels become 150 units and come back as 300. With 7 they
        // become 171 and come back as 299, since the divisions cut off.
        record->right = (r.right - r.left) * 4 / bx;
        record->bottom = (r.bottom - r.top) * 8 / by;
        return;
    }
    int width = bx * record->right / 4, height = by * record->bottom / 8;
    // A record of zeros has no size, so it fails here and is filled from the centred window.
    if (FitsOnScreen(record->left, record->top, width, height)) {
        MoveWindow(hwnd, record->left, record->top, width, height, FALSE);
        return;
    }
    RECT centred;
    CentreWindow(hwnd, &centred);
    record->left = centred.left;
    record->top = centred.top;
    record->right = (centred.right - centred.left) * 4 / bx;
    record->bottom = (centred.bottom - centred.top) * 8 / by;
}

// saved: left, top, right, bottom; frame: left, top, width, height.
void RestoreFrameRect(const int *saved, int *frame)
{
    int sw = DisplayInfo ? DisplayInfo->screenWidth : GetSystemMetrics(SM_CXSCREEN);
    int sh = DisplayInfo ? DisplayInfo->screenHeight : GetSystemMetrics(SM_CYSCREEN);
    // A rectangle that is empty or reaches off the screen is refused, and frame keeps the values
    // the caller put there.
    if (saved[2] <= saved[0] || saved[3] <= saved[1] || saved[0] < 0 || saved[1] < 0 ||
        saved[2] > sw || saved[3] > sh)
        return;
    // Edges become a size: 100, 80, 900, 680 gives 100, 80, 800, 600.
    frame[0] = saved[0];
    frame[1] = saved[1];
    frame[2] = saved[2] - saved[0];
    frame[3] = saved[3] - saved[1];
}

void SaveFrameRect(HWND frame, int *rect)
{
    // A minimized or maximized frame leaves the last normal rectangle in place, so that size is
    // not lost.
    if (IsIconic(frame) || IsZoomed(frame))
        return;
    RECT r;
    if (!GetWindowRect(frame, &r))
        return;
    rect[0] = r.left;
    rect[1] = r.top;
    rect[2] = r.right;
    rect[3] = r.bottom;
}

// Gives "a.tif" for "C:\img\a.tif". The output buffer must hold MAX_PATH characters; a null path
// gives an empty string.
char *GetNameAndExt(const char *path, char *output)
{
    if (!output)
        return output;
    char name[MAX_PATH], ext[MAX_PATH];
    _splitpath(path ? path : "", NULL, NULL, name, ext);
    // Joined in a temporary first, so path and output may be the same buffer.
    std::string joined = std::string(name) + ext;
    size_t n = joined.size() < MAX_PATH - 1 ? joined.size() : MAX_PATH - 1;
    memcpy(output, joined.data(), n);
    output[n] = 0;
    return output;
}

FARPROC GetProcFromModule(const char *module, const char *function)
{
    // Finds a module already loaded in the process and adds no reference, so there is nothing to
    // free; otherwise the answer is null.
    HMODULE h = GetModuleHandle(module);
    return h ? GetProcAddress(h, function) : NULL;
}

// ---- System colours ----

static void DeleteSysColorObjects()
{
    for (int i = 0; i < 21; i++) {
        if (SysColorBrushes[i])
            DeleteObject(SysColorBrushes[i]);
        if (SysColorPens[i])
            DeleteObject(SysColorPens[i]);
        // Cleared so that no deleted handle is left behind in the arrays.
        SysColorBrushes[i] = NULL;
        SysColorPens[i] = NULL;
    }
    if (GreyPen)
        DeleteObject(GreyPen);
    GreyPen = NULL;
}

static BOOL CALLBACK SysColorChangeEnumProc(HWND hwnd, LPARAM)
{
    // The result is TRUE to keep the enumeration going through the remaining windows.
    SendMessage(hwnd, WM_SYSCOLORCHANGE, 0, 0);
    return TRUE;
}

void OnSysColorChange(void)
{
    for (int i = 0; i < 21; i++) {
        if (SysColorBrushes[i])
            DeleteObject(SysColorBrushes[i]);
        SysColorBrushes[i] = CreateSolidBrush(GetSysColor(i));
    }
    for (int i = 0; i < 21; i++) {
        if (SysColorPens[i])
            DeleteObject(SysColorPens[i]);
        SysColorPens[i] = CreatePen(PS_SOLID, 1, GetSysColor(i));
    }
    if (GreyPen)
        DeleteObject(GreyPen);
    GreyPen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    if (SysColorFirstCall) {
        // Registered once, on the first call, so the objects are freed a single time at exit.
        atexit(DeleteSysColorObjects);
        SysColorFirstCall = FALSE;
        return;
    }
    ZovCCUpdateSystemColors();
    // Windows sends WM_SYSCOLORCHANGE to top-level windows only, so their children are told here.
    // The enumeration leaves out the parent itself, so the frame's own handler is not entered
    // again.
    HWND windows[] = {hwndFrame, hwndToolbox, hwndLassoToolbox, hwndDensitometer, hwndNodesToolbox};
    for (HWND w : windows)
        if (w)
            EnumChildWindows(w, SysColorChangeEnumProc, 0);
}

// Null when no image window is active; otherwise the record pointer kept at offset 0 of the
// window's extra bytes.
IMAGEWINSTRUCT *GetActiveImage(void)
{
    HWND window = GetActiveImageWindow();
    return window ? (IMAGEWINSTRUCT *)GetWindowLongPtr(window, 0) : nullptr;
}
