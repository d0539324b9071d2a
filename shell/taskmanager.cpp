// The task manager: a floating window on a thread of its own that lists
// every running task with its priority, its percentage done and its status
// text, and kills, suspends, resumes, re-prioritises, shows or hides a
// task's image, or shows the image's information.
//
// Suspension is cooperative: a suspended task stops at its next poll point
// (EscapePressed, Progress) and waits there until Resume or Kill, so it is
// never held while it owns a lock another thread needs. The task manager's
// thread never waits for ImageLock either: StartTask and the end of a task
// send it their lines while they hold that lock.
#include "shell/shell.h"
#include "imagestore/imagestore.h"
#include "platform/zovcc/zovcc.h"
#include "resources/commands.h"

#include <mutex>

// Both messages carry the image's window in lParam. Other threads add and remove tasks through
// them, so the list box and TaskLines are changed only on the task manager's own thread.
enum { TM_ADDTASK = 1124, TM_REMOVETASK = 1125 };
// The button ids run without a gap from TM_KILL, 7000, to TM_INFO, 7006, and the toolbar accepts a
// click by testing that range. The caption is 7007 and the list box takes TM_CAPTION + 1, 7008, so
// a new button id must not run into these.
enum { TM_CAPTION = 7007, TM_KILL = 7000, TM_SUSPEND, TM_RESUME, TM_HIDE, TM_INCRPRIO, TM_DECRPRIO, TM_INFO };
enum { TM_CAPTIONHEIGHT = 13, TM_BARHEIGHT = 29, TM_WIDTH = 300, TM_TIMER = 100, IDM_ROLLUP = 2950 };

// One toolbar button: gap is the extra space left to its right before the next one, and id is what
// its click sends to the toolbar.
struct TMBUTTON {
    int width, height, gap, id;
    const char *bitmap, *tip;
};

// The order here is the order on screen. Starting at x = 10, the widths and gaps put the buttons
// at 10, 33, 56, 89, 112, 145 and 168.
static const TMBUTTON TaskManagerButtons[] = {
    {23, 23, 0, TM_KILL, "BMP_TMTOOLBAR_KILL", "Kills the selected task"},
    {23, 23, 0, TM_SUSPEND, "BMP_TMTOOLBAR_SUSPEND", "Suspends the selected task"},
    {23, 23, 10, TM_RESUME, "BMP_TMTOOLBAR_RESUME", "Resumes the selected task"},
    {23, 23, 0, TM_INCRPRIO, "BMP_TMTOOLBAR_INCRPRIO", "Increases the selected tasks priority"},
    {23, 23, 10, TM_DECRPRIO, "BMP_TMTOOLBAR_DECRPRIO", "Decreases the selected tasks priority"},
    {23, 23, 0, TM_HIDE, "BMP_TMTOOLBAR_HIDE", "Shows/hides the selected task"},
    {23, 23, 0, TM_INFO, "BMP_TMTOOLBAR_INFO", "Displays information about the selected task"},
};
enum { TM_BUTTONS = sizeof TaskManagerButtons / sizeof TaskManagerButtons[0] };

static HANDLE hTaskManagerThread;
static DWORD TaskManagerThreadId;
static HWND hwndTaskCaption, hwndTaskBar, hwndTaskList;
static UINT_PTR TaskTimer;
// TaskManagerFirstCall makes the next ShowTaskManager start the thread; QuitTaskManager sets it
// again once the thread has ended.
static int TaskManagerRolledUp, TaskManagerFirstCall = 1;
// Set by the task manager's thread once its window exists or cannot be
// made, so that every thread sees the window from the start.
static HANDLE TaskManagerReady;

// The threads of the suspended tasks, read by every task at its poll points.
static std::mutex SuspendLock;
// Only the first SuspendedCount entries count, in no particular order. Access goes through the
// three functions below, which take SuspendLock.
static DWORD SuspendedThreads[64];
static int SuspendedCount;

static bool IsSuspendedThread(DWORD id)
{
    std::lock_guard<std::mutex> hold(SuspendLock);
    for (int i = 0; i < SuspendedCount; i++)
        if (SuspendedThreads[i] == id)
            return true;
    return false;
}

// Returns false when all 64 places are taken, and the caller must then leave the task marked as
// running. An id is not checked for being present already, so the caller must not hold the same
// thread twice.
static bool HoldThread(DWORD id)
{
    std::lock_guard<std::mutex> hold(SuspendLock);
    if (SuspendedCount == (int)(sizeof SuspendedThreads / sizeof SuspendedThreads[0]))
        return false;
    SuspendedThreads[SuspendedCount++] = id;
    return true;
}

static void ReleaseThread(DWORD id)
{
    std::lock_guard<std::mutex> hold(SuspendLock);
    for (int i = 0; i < SuspendedCount; i++)
        if (SuspendedThreads[i] == id) {
            // The last entry fills the gap, which keeps the array packed: removing B from A, B, C
            // leaves A, C. An id that is not in the list changes nothing.
            SuspendedThreads[i] = SuspendedThreads[--SuspendedCount];
            return;
        }
}

// Runs on the task's own thread. The lock is taken and dropped on each pass, so ReleaseThread can
// get in between two looks, and a resumed task goes on after about 10 ms at most plus scheduling
// delay.
void TaskPollPoint(void)
{
    DWORD me = GetCurrentThreadId();
    while (IsSuspendedThread(me))
        Sleep(10);
}

// The image's record is kept as a pointer in the window's extra bytes at offset 0. The result is
// NULL for a null handle or a window already destroyed, so callers must test it before use.
static IMAGEWINSTRUCT *TaskRecord(HWND window)
{
    return window && IsWindow(window) ? (IMAGEWINSTRUCT *)GetWindowLongPtr(window, 0) : NULL;
}

// The task of a line as the task manager knows it. The handle stays open
// while the line exists: a task leaves the list before its handle closes.
struct TASKLINE {
    // The window is the key that ties this entry to the list box item, whose item data holds the
    // same handle.
    HWND window;
    // Borrowed from the image's record and never closed here. It may be NULL when the record could
    // not be read as the line was added.
    HANDLE thread;
    DWORD threadId;
    int suspended;
};

// Packed like SuspendedThreads, so an entry's index need not match its position in the list box.
// Look lines up by window, not by index.
static TASKLINE TaskLines[64];
static int TaskLineCount;

// The pointer holds only until the next removal, which may move the last entry into this place.
static TASKLINE *LineOf(HWND window)
{
    for (int i = 0; i < TaskLineCount; i++)
        if (TaskLines[i].window == window)
            return &TaskLines[i];
    return NULL;
}

static HWND SelectedTask(void)
{
    if (!hwndTaskList)
        return NULL;
    LRESULT sel = SendMessage(hwndTaskList, LB_GETCURSEL, 0, 0);
    if (sel == LB_ERR)
        return NULL;
    LRESULT data = SendMessage(hwndTaskList, LB_GETITEMDATA, (WPARAM)sel, 0);
    return data == LB_ERR ? NULL : (HWND)data;
}

// The digits 4, 3, 2, 1 stand for normal, below normal, lowest and idle. Every other value, a
// failed GetThreadPriority included, also shows as 3.
static const char *PriorityDigit(int priority)
{
    switch (priority) {
    case THREAD_PRIORITY_NORMAL: return "4";
    case THREAD_PRIORITY_LOWEST: return "2";
    case THREAD_PRIORITY_IDLE: return "1";
    default: return "3";
    }
}

// Returns what snprintf returns, the length the whole line would need, which can exceed size. A
// caller that uses it as a character count must cut it down first, as DrawTaskLine does.
int FormatTaskLine(char *out, int size, int priority, const PROGRESSSTRUCT *progress, int queueLine)
{
    // The product is taken in 64 bits: 30,000,000 done times 100 is 3,000,000,000, too much for a
    // 32-bit long. The division rounds down, so 2 of 3 gives 66, and a total of zero gives 0
    // instead of a division by zero.
    long percent = progress->total ? (long)((LONGLONG)progress->done * 100 / progress->total) : 0;
    return snprintf(out, (size_t)size, queueLine ? " Q-(%s) %ld%% %s" : " (%s) %ld%% %s", PriorityDigit(priority),
                    percent, progress->text);
}

static void EnableTaskButton(int id, bool on)
{
    HWND button = GetDlgItem(hwndTaskBar, id);
    if (button)
        SendMessage(button, on ? CCM_ENABLE : CCM_DISABLE, 0, 0);
}

// Sets each button from the selected line. It is called after anything that can change the answer:
// a new selection, a line added or removed, a suspension, a priority change and each painted line.
void UpdateTaskManagerButtons(void)
{
    if (!hwndTaskBar)
        return;
    HWND window = SelectedTask();
    TASKLINE *line = window ? LineOf(window) : NULL;
    // With no selection, or when the selected image's window is already gone, no button has a task
    // to act on and the whole bar is disabled.
    if (!line || !TaskRecord(window) || SendMessage(hwndTaskList, LB_GETCOUNT, 0, 0) <= 0) {
        for (const TMBUTTON &b : TaskManagerButtons)
            EnableTaskButton(b.id, false);
        return;
    }
    EnableTaskButton(TM_KILL, true);
    EnableTaskButton(TM_SUSPEND, !line->suspended);
    EnableTaskButton(TM_RESUME, line->suspended);
    int priority = line->thread ? GetThreadPriority(line->thread) : THREAD_PRIORITY_ERROR_RETURN;
    // If the priority cannot be read, the two priority buttons stay as they were. Otherwise they
    // are disabled at the ends of the range, normal at the top and idle at the bottom.
    if (priority != THREAD_PRIORITY_ERROR_RETURN) {
        EnableTaskButton(TM_INCRPRIO, priority != THREAD_PRIORITY_NORMAL);
        EnableTaskButton(TM_DECRPRIO, priority != THREAD_PRIORITY_IDLE);
    }
    EnableTaskButton(TM_HIDE, true);
    EnableTaskButton(TM_INFO, true);
}

static void RepaintTaskList(void)
{
    if (hwndTaskList) {
        // The background is not erased because DrawTaskLine fills each line itself; erasing first
        // would make the list flicker at every timer tick.
        InvalidateRect(hwndTaskList, NULL, FALSE);
        UpdateWindow(hwndTaskList);
    }
}

static void CALLBACK TaskManagerTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    RepaintTaskList();
}

// KillTimer needs the window the timer was made for, so this has to run while hwndTaskManager is
// still set.
static void StopTaskTimer(void)
{
    if (TaskTimer)
        KillTimer(hwndTaskManager, TaskTimer);
    TaskTimer = 0;
}

// Each tick, once a second, repaints the whole list. That is how progress made by the tasks
// reaches the screen, since they do not notify this window of it.
static void StartTaskTimer(void)
{
    TaskTimer = SetTimer(hwndTaskManager, TM_TIMER, 1000, TaskManagerTimerProc);
}

// The sender holds ImageLock and the image's task fields are written, so
// the thread's handle and id are read here without taking it again.
static LRESULT OnTaskManagerAdd(HWND window)
{
    StopTaskTimer();
    IMAGEWINSTRUCT *record = TaskRecord(window);
    LRESULT at = LB_ERR;
    // No list item is made once TaskLines is full, so an item never exists without an entry to
    // describe it.
    if (TaskLineCount < (int)(sizeof TaskLines / sizeof TaskLines[0]))
        at = SendMessage(hwndTaskList, LB_ADDSTRING, 0, (LPARAM) "");
    if (at == LB_ERR || at == LB_ERRSPACE)
        return 0;
    // The window handle replaces the empty string as the item's data. Selection, painting and
    // removal all find the task through it.
    SendMessage(hwndTaskList, LB_SETITEMDATA, (WPARAM)at, (LPARAM)window);
    TASKLINE &line = TaskLines[TaskLineCount++];
    line = TASKLINE{window, record ? record->taskThread : NULL, record ? record->taskThreadId : 0, 0};
    StartTaskTimer();
    UpdateTaskManagerButtons();
    return 0;
}

// Returns 1 if the list box had an item for the window and 0 if not. A second removal of the same
// window finds neither item nor entry and changes nothing, which matters because DrawTaskLine may
// post several before the first is handled.
static LRESULT OnTaskManagerRemove(HWND window)
{
    StopTaskTimer();
    LRESULT count = SendMessage(hwndTaskList, LB_GETCOUNT, 0, 0);
    LRESULT found = 0;
    for (LRESULT i = 0; i < count; i++)
        if ((HWND)SendMessage(hwndTaskList, LB_GETITEMDATA, (WPARAM)i, 0) == window) {
            SendMessage(hwndTaskList, LB_DELETESTRING, (WPARAM)i, 0);
            found = 1;
            break;
        }
    TASKLINE *line = LineOf(window);
    if (line) {
        // A task that ends while suspended (it was killed) is held no more.
        ReleaseThread(line->threadId);
        *line = TaskLines[--TaskLineCount];
    }
    // The timer runs again only while lines remain, so an empty list causes no ticks.
    if (SendMessage(hwndTaskList, LB_GETCOUNT, 0, 0) > 0)
        StartTaskTimer();
    UpdateTaskManagerButtons();
    return found;
}

// Marks the task in both its line and its image's record, but does not stop or release the thread;
// HoldThread and ReleaseThread do that. The flag is changed by an atomic operation so that an
// atomic change to another bit of the same word on another thread is not lost.
static void SetSuspended(TASKLINE *line, IMAGEWINSTRUCT *record, bool on)
{
    line->suspended = on;
    if (on)
        __atomic_fetch_or(&record->stateFlags, (DWORD)STATE_SUSPENDED, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&record->stateFlags, ~(DWORD)STATE_SUSPENDED, __ATOMIC_SEQ_CST);
}

static void ShowTaskInfo(HWND window, IMAGEWINSTRUCT *r)
{
    IMAGEINFOSTRUCT info = {};
    // The record's own address is passed as the name, so this depends on the name's text being at
    // the very start of the record.
    info.name = (const char *)r;
    info.typeCode = r->typeCode;
    info.fileSize = r->fileBitsPerPixel / 8 * r->height * r->width;
    info.width = r->width;
    info.height = r->height;
    info.originX = r->originX;
    info.originY = r->originY;
    info.resolutionX = (LONG)r->resolutionX;
    info.resolutionY = (LONG)r->resolutionY;
    info.bitsPerPixel = r->fileBitsPerPixel;
    info.formatFlags = r->formatFlags;
    ShowImageInfo(&info, window, 1);
}

// Carries out a toolbar click on the selected line. A line whose window is gone is ignored here;
// the next repaint removes it.
static void TaskButton(int id)
{
    HWND window = SelectedTask();
    IMAGEWINSTRUCT *record = TaskRecord(window);
    TASKLINE *line = record ? LineOf(window) : NULL;
    if (!line)
        return;
    switch (id) {
    case TM_KILL:
        if (line->thread && line->threadId) {
            // A held thread sits in TaskPollPoint and reads no messages, so it must be released
            // before it can see the Escape key that asks it to end.
            if (line->suspended) {
                SetSuspended(line, record, false);
                UpdateTaskManagerButtons();
                ReleaseThread(line->threadId);
            }
            // Kill does not terminate the thread. It posts an Escape key release to the task,
            // which ends by its own path and then has its line removed.
            PostThreadMessage(line->threadId, WM_KEYUP, VK_ESCAPE, 0);
        }
        break;
    case TM_SUSPEND:
        // HoldThread comes first because it can fail. If its table is full, the line, the record
        // and the buttons all keep showing a running task.
        if (!line->suspended && line->thread && HoldThread(line->threadId)) {
            SetSuspended(line, record, true);
            UpdateTaskManagerButtons();
        }
        break;
    case TM_RESUME:
        if (line->suspended && line->thread) {
            // The record is written while the task is still held. Once ReleaseThread lets it go
            // the task may run on to its end, so nothing touches the record after that.
            SetSuspended(line, record, false);
            UpdateTaskManagerButtons();
            ReleaseThread(line->threadId);
        }
        break;
    case TM_HIDE:
        if (IsIconic(window)) {
            ShowWindow(window, SW_RESTORE);
            RedrawWindow(window, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        } else {
            ShowWindow(window, SW_MINIMIZE);
        }
        break;
    case TM_INCRPRIO: ChangeTaskPriority(line->thread, 1); break;
    case TM_DECRPRIO: ChangeTaskPriority(line->thread, -1); break;
    case TM_INFO: ShowTaskInfo(window, record); break;
    }
}

static LRESULT CALLBACK TaskManagerBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
        MoveToEx(dc, 0, TM_BARHEIGHT - 1, NULL);
        LineTo(dc, client.right, TM_BARHEIGHT - 1);
        // The white top edge is drawn only when the area to repaint reaches the first row; the
        // black bottom edge, at y = 28, is drawn every time.
        if (ps.rcPaint.top == 0) {
            SelectObject(dc, GetStockObject(WHITE_PEN));
            MoveToEx(dc, 0, 0, NULL);
            LineTo(dc, client.right, 0);
        }
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == CCN_CLICKED && LOWORD(wParam) >= TM_KILL && LOWORD(wParam) <= TM_INFO)
            TaskButton(LOWORD(wParam));
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Returns 0 if no device context can be had, and TaskManagerThread then sizes the window from the
// menu height instead.
static int SystemFontHeight(HWND hwnd)
{
    HDC dc = GetDC(hwnd);
    if (!dc)
        return 0;
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SIZE size = {};
    GetTextExtentPoint32(dc, "Ag", 2, &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return size.cy;
}

// Paints one line from a fresh copy of the task's progress, and also notices lines whose task has
// gone.
static void DrawTaskLine(const DRAWITEMSTRUCT *di)
{
    HWND window = (HWND)di->itemData;
    IMAGEWINSTRUCT *record = TaskRecord(window);
    PROGRESSSTRUCT progress = {};
    TASKLINE *line = LineOf(window);
    // The removal is posted, not sent: sending would run it at once and delete the item while the
    // list box is still painting it.
    if (!record || !line || !CopyProgress(record, &progress)) {
        PostMessage(hwndTaskManager, TM_REMOVETASK, 0, (LPARAM)window);
        return;
    }
    if (!progress.text[0])
        return;
    bool selected = (di->itemState & ODS_SELECTED) != 0;
    COLORREF text = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    // A suspended task is drawn in dark red, whether or not it is selected.
    if (line->suspended)
        text = RGB(192, 0, 0);
    RECT r = di->rcItem;
    r.right++;
    r.bottom++;
    HBRUSH back = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    FillRect(di->hDC, &r, back);
    DeleteObject(back);
    int priority = line->thread ? GetThreadPriority(line->thread) : THREAD_PRIORITY_BELOW_NORMAL;
    char buffer[128];
    int n = FormatTaskLine(buffer, sizeof buffer, priority, &progress, 0);
    // TextOut must not read past the buffer. If the full line needs 150 characters, n comes back
    // as 150 and is cut to 127, the characters stored before the ending zero.
    if (n > (int)sizeof buffer - 1)
        n = sizeof buffer - 1;
    HGDIOBJ old = SelectObject(di->hDC, GetStockObject(SYSTEM_FONT));
    SetTextColor(di->hDC, text);
    SetBkMode(di->hDC, TRANSPARENT);
    TextOut(di->hDC, 0, di->rcItem.top + 1, buffer, n);
    SelectObject(di->hDC, old);
    // Since the timer repaints the lines, this also brings the buttons up to date when a task's
    // priority was changed from another thread.
    UpdateTaskManagerButtons();
}

// Stacks the caption, the toolbar and the list from the top, and the list takes the height that
// remains. At a client height of 96 the list starts at 42 and is 54 high.
static void LayOutTaskManager(HWND hwnd)
{
    RECT client;
    GetClientRect(hwnd, &client);
    int width = client.right, height = client.bottom;
    MoveWindow(hwndTaskCaption, 0, 0, width, TM_CAPTIONHEIGHT, FALSE);
    MoveWindow(hwndTaskBar, 0, TM_CAPTIONHEIGHT, width, TM_BARHEIGHT, FALSE);
    MoveWindow(hwndTaskList, 0, TM_CAPTIONHEIGHT + TM_BARHEIGHT, width, height - TM_CAPTIONHEIGHT - TM_BARHEIGHT,
               FALSE);
}

static LRESULT CALLBACK TaskManagerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SIZE:
        // While the window is rolled up its client area is too small to lay out, so the children
        // keep their places until it is rolled down.
        if (wParam == SIZE_RESTORED && !TaskManagerRolledUp)
            LayOutTaskManager(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT *mi = (MEASUREITEMSTRUCT *)lParam;
        RECT client;
        GetClientRect(hwnd, &client);
        // Two pixels more than the font, to go with the text being drawn one pixel below the top
        // of its line. A font height of 16 gives lines of 18.
        mi->itemHeight = (UINT)(SystemFontHeight(hwnd) + 2);
        mi->itemWidth = (UINT)client.right;
        return TRUE;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *di = (const DRAWITEMSTRUCT *)lParam;
        // An itemID of -1 means an empty list, with no task behind it. Changes of focus alone are
        // skipped, as no focus rectangle is drawn.
        if (di->itemID != (UINT)-1 && (di->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
            DrawTaskLine(di);
        return TRUE;
    }
    case WM_SETCURSOR:
        // A rolled-up window cannot be sized, so its border shows the plain arrow in place of the
        // sizing cursors.
        if (TaskManagerRolledUp && LOWORD(lParam) != HTCLIENT) {
            SetCursor(LoadCursor(NULL, IDC_ARROW));
            return TRUE;
        }
        break;
    case WM_MOUSEACTIVATE:
        if (TaskManagerRolledUp && LOWORD(lParam) != HTCLIENT)
            return 4;
        break;
    case WM_NCLBUTTONDOWN:
        // Keeps the press from DefWindowProc, which would start sizing the window from its border.
        if (TaskManagerRolledUp && wParam != HTCLIENT)
            return 4;
        break;
    case WM_INITMENUPOPUP:
        // The menu text is set each time the menu opens, from what the caption bar itself reports.
        ModifyMenu((HMENU)wParam, IDM_ROLLUP, MF_BYCOMMAND | MF_STRING, IDM_ROLLUP,
                   SendMessage(hwndTaskCaption, CCM_CAPTION_ISROLLED, 0, 0) == 1 ? "Roll Down" : "Roll Up");
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDM_ROLLUP) {
            TaskManagerRolledUp = !TaskManagerRolledUp;
            SendMessage(hwndTaskCaption, TaskManagerRolledUp ? CCM_CAPTION_ROLLUP : CCM_CAPTION_ROLLDOWN, 0, 0);
        } else if (LOWORD(wParam) == TM_CAPTION && HIWORD(wParam) == CCN_CLICKED) {
            // The caption bar's own notifications keep the flag in step: a click marks the window
            // as rolled up and a change marks it as rolled down.
            TaskManagerRolledUp = 1;
        } else if (LOWORD(wParam) == TM_CAPTION && HIWORD(wParam) == CCN_CHANGED) {
            TaskManagerRolledUp = 0;
        } else if (LOWORD(wParam) == TM_CAPTION + 1 && HIWORD(wParam) == LBN_SELCHANGE) {
            UpdateTaskManagerButtons();
        }
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam itself, so they are masked off before the
        // comparison. Closing only hides the window; its thread and its lines live on.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            HideTaskManager();
            return 0;
        }
        break;
    case TM_ADDTASK: return OnTaskManagerAdd((HWND)lParam);
    case TM_REMOVETASK: return OnTaskManagerRemove((HWND)lParam);
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A nonzero extra does two things: it reserves window bytes and it gives the class an icon. The
// background is a system colour index, and Windows wants it raised by one so that index 0 differs
// from no brush.
static bool RegisterTaskClass(const char *name, WNDPROC proc, int extra, int background)
{
    WNDCLASS wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.hInstance = hInst;
    wc.hIcon = extra ? LoadIcon(hInst, "PELLORA") : NULL;
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(INT_PTR)(background + 1);
    wc.lpszClassName = name;
    if (RegisterClass(&wc))
        return true;
    MessageBoxF(hwndFrame, NULL, MB_OK | MB_ICONSTOP, "Call to RegisterClass() for class name '%s' failed.", name);
    return false;
}

// Every way out before the message loop must set TaskManagerReady, because ShowTaskManager waits
// for it without a time limit.
static DWORD WINAPI TaskManagerThread(LPVOID)
{
    if (!RegisterTaskClass("TM Class", TaskManagerWndProc, 16, COLOR_APPWORKSPACE) ||
        !RegisterTaskClass("TM Toolbar Class", TaskManagerBarProc, 0, COLOR_BTNFACE)) {
        SetEvent(TaskManagerReady);
        return 0;
    }
    int frameX = GetSystemMetrics(SM_CXFRAME);
    int text = SystemFontHeight(hwndFrame);
    // With a font height of 16 and a frame of 4 this gives 48 + 8 + 13 + 35 = 104. Less the two
    // frames that is 96: the caption's 13, the toolbar's 29 and three list lines of 18.
    int height = text ? 3 * text + 2 * frameX + TM_CAPTIONHEIGHT + 35
                      : 3 * GetSystemMetrics(SM_CYMENU) + 2 * frameX + TM_CAPTIONHEIGHT + 29;
    RECT frame = {};
    GetWindowRect(hwndFrame, &frame);
    // Places the window in the lower right corner of the main frame, inside its border and above
    // its bottom bars. A frame ending at x = 1024 with a border of 4 gives left = 720.
    int left = frame.right - frameX - TM_WIDTH;
    int top = frame.bottom - GetBottomBarsHeight(hwndFrame, NULL, NULL) - GetSystemMetrics(SM_CYFRAME) - height;
    HWND hwnd = CreateWindow("TM Class", "Task Manager", WS_POPUP | WS_BORDER | WS_THICKFRAME, left, top, TM_WIDTH,
                             height, hwndFrame, NULL, hInst, NULL);
    if (!hwnd) {
        SetEvent(TaskManagerReady);
        return 0;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    hwndTaskCaption = CreateWindow(CC_CAPTIONBAR_CLASS, "CaptionBarMenus 4 Task Manager", WS_CHILD | WS_VISIBLE, 0, 0,
                                   client.right, TM_CAPTIONHEIGHT, hwnd, (HMENU)(INT_PTR)TM_CAPTION, hInst, NULL);
    hwndTaskBar = CreateWindow("TM Toolbar Class", "", WS_CHILD | WS_VISIBLE, 0, TM_CAPTIONHEIGHT, client.right,
                               TM_BARHEIGHT, hwnd, NULL, hInst, NULL);
    hwndTaskList = CreateWindow("LISTBOX", "",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_USETABSTOPS |
                                    LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
                                0, TM_CAPTIONHEIGHT + TM_BARHEIGHT, client.right,
                                client.bottom - TM_CAPTIONHEIGHT - TM_BARHEIGHT, hwnd,
                                (HMENU)(INT_PTR)(TM_CAPTION + 1), hInst, NULL);
    int x = 10;
    for (const TMBUTTON &b : TaskManagerButtons) {
        // Buttons start disabled, since no task is selected yet, and are centred in the bar: (29 -
        // 23) / 2 puts them 3 pixels down.
        CreateWindow(CC_BITMAPBUTTON_CLASS, b.bitmap, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED, x,
                     (TM_BARHEIGHT - b.height) / 2, b.width, b.height, hwndTaskBar, (HMENU)(INT_PTR)b.id, hInst, NULL);
        x += b.width + b.gap;
    }
    SendMessage(hwnd, WM_SIZE, 0, 0);
    // Published only after all the child windows exist, because other threads send tasks as soon
    // as they see this handle. It must also come before SetEvent, so that the thread waiting in
    // ShowTaskManager finds it set.
    hwndTaskManager = hwnd;
    SetEvent(TaskManagerReady);
    if (TaskManagerVisible)
        ShowWindow(hwnd, SW_SHOWNORMAL);
    // Above the priorities the buttons can give a task, so the window still answers while tasks
    // are computing.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    HANDLE look = NULL;
    // GetCurrentThread returns a pseudo handle that means whichever thread uses it. The duplicate
    // is a real handle for this thread; it is given to Ctl3d for registering and unregistering and
    // closed after that.
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &look, THREAD_ALL_ACCESS,
                        FALSE, 0)) {
        Ctl3dRegister((HINSTANCE)look);
        Ctl3dAutoSubclass((HINSTANCE)look);
    }
    MSG msg;
    while (GetMessage(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (look) {
        Ctl3dUnregister((HINSTANCE)look);
        CloseHandle(look);
    }
    StopTaskTimer();
    // Cleared after the timer is stopped, which needs it, and before the window is destroyed, so
    // that later calls from other threads return early instead of sending to a dying window.
    hwndTaskManager = NULL;
    DestroyWindow(hwnd);
    hwndTaskCaption = hwndTaskBar = hwndTaskList = NULL;
    TaskLineCount = 0;
    return 0;
}

static void CheckTaskManagerItem(UINT check)
{
    HMENU menu = GetMenu(hwndFrame);
    if (menu)
        CheckMenuItem(menu, IDM_SHOW_TASKMAN, MF_BYCOMMAND | check);
}

// The first call starts the thread even if the window is to stay hidden, so that tasks are listed
// from the start. Later calls only show the window, and do nothing while TaskManagerVisible is 0.
int ShowTaskManager(void)
{
    if (TaskManagerFirstCall) {
        TaskManagerFirstCall = 0;
        if (IsWin32s) {
            HMENU menu = GetMenu(hwndFrame);
            if (menu && DeleteMenu(menu, IDM_SHOW_TASKMAN, MF_BYCOMMAND))
                DrawMenuBar(hwndFrame);
            return 0;
        }
        TaskManagerReady = CreateEvent(NULL, TRUE, FALSE, NULL);
        hTaskManagerThread = CreateThread(NULL, 0, TaskManagerThread, NULL, 0, &TaskManagerThreadId);
        // Without a thread nobody would set the event, so the wait is skipped when CreateThread
        // fails.
        if (hTaskManagerThread)
            WaitForSingleObject(TaskManagerReady, INFINITE);
        CloseHandle(TaskManagerReady);
        TaskManagerReady = NULL;
        if (TaskManagerVisible)
            CheckTaskManagerItem(MF_CHECKED);
        return hTaskManagerThread != NULL;
    }
    if (IsWin32s || !TaskManagerVisible)
        return 0;
    CheckTaskManagerItem(MF_CHECKED);
    if (hwndTaskManager) {
        // Showing the window activates it and takes the focus, so the focus goes back to the
        // window of this thread that had it.
        HWND focus = GetFocus();
        ShowWindow(hwndTaskManager, SW_SHOWNORMAL);
        UpdateTaskManagerButtons();
        if (focus)
            SetFocus(focus);
    }
    return 1;
}

// Also called on the task manager's own thread when its window is closed, so the menu check and
// TaskManagerVisible follow either way of hiding it.
void HideTaskManager(void)
{
    CheckTaskManagerItem(MF_UNCHECKED);
    if (hwndTaskManager)
        ShowWindow(hwndTaskManager, SW_HIDE);
    TaskManagerVisible = 0;
}

void QuitTaskManager(void)
{
    if (IsWin32s || !hTaskManagerThread)
        return;
    // WM_QUIT goes to the thread, not to a window, and makes GetMessage return 0. The wait lets
    // the thread finish its cleanup before its handle and id are cleared.
    PostThreadMessage(TaskManagerThreadId, WM_QUIT, 0, 0);
    WaitForSingleObject(hTaskManagerThread, INFINITE);
    CloseHandle(hTaskManagerThread);
    hTaskManagerThread = NULL;
    TaskManagerThreadId = 0;
    TaskManagerFirstCall = 1;
}

// Sent, not posted: the call returns only when the line has been dealt with, so the record and
// thread handle read there are still those of the caller's task.
LRESULT TaskManagerAddTask(HWND imageWindow)
{
    if (!hwndTaskManager)
        return 0;
    return SendMessage(hwndTaskManager, TM_ADDTASK, 0, (LPARAM)imageWindow);
}

// Waits for the answer too, so the line has given up the thread's handle by the time the caller
// goes on to close it.
void TaskManagerRemoveTask(HWND imageWindow)
{
    if (hwndTaskManager)
        SendMessage(hwndTaskManager, TM_REMOVETASK, 0, (LPARAM)imageWindow);
}

// Moves one step along idle, lowest, below normal and normal, and stays put at either end. From
// above normal a step down gives normal. A priority outside these cases, or a step of 0, gives
// TaskThreadPriority.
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

// Called by StartTask while it holds ImageLock and the task manager may be
// in the middle of a line: the list is repainted only from its own thread.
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
    // On another thread only the priority is changed, and the list shows the new digit at the next
    // timer tick.
    if (GetCurrentThreadId() == TaskManagerThreadId) {
        UpdateTaskManagerButtons();
        RepaintTaskList();
    }
    return 1;
}
