// Error reporting: result codes, the kept system error, the message table,
// formatted boxes, string resources and the debug trace.
#include "shell/shell.h"
#include "resources/messages.h"

#include <errno.h>
#include <mutex>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

int (*MessageBoxSink)(HWND owner, const char *text, const char *title, UINT flags);

DWORD &TlsLastError(void)
{
    static thread_local DWORD slot;
    return slot;
}

// The texts are loaded once, on the first thread that asks.
static char *MessageTable[MSG_COUNT];

const char *MessageText(int number)
{
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        char text[1100];
        for (int i = 0; i < MSG_COUNT; i++) {
            int n = LoadString(GetModuleHandle(NULL), MSG_STRING_BASE + i, text, sizeof text);
            MessageTable[i] = n > 0 ? strdup(text) : NULL;
        }
    });
    if (number < 0 || number >= MSG_COUNT || !MessageTable[number])
        return "";
    return MessageTable[number];
}

static const char *ProductName()
{
    const char *name = MessageText(MSG_PRODUCT);
    return *name ? name : "Pellora";
}

// Message number and icon of each result code with a text of its own.
static bool CodeText(int code, int *number, UINT *icon)
{
    static const struct { int code, number; } texts[] = {
        {-1, 28}, {-3, 11}, {-5, 35}, {-6, 41}, {-7, 42}, {-8, 47}, {-9, 48},
        {-10, 51}, {-11, 27}, {-12, 34}, {-13, 84}, {-15, 37},
    };
    for (const auto &t : texts) {
        if (t.code == code) {
            *number = t.number;
            *icon = code == -1 ? MB_ICONEXCLAMATION : MB_ICONHAND;
            return true;
        }
    }
    return false;
}

static void SystemText(DWORD error, char *text, size_t size)
{
    text[0] = 0;
    if (!FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error,
                       0, text, (DWORD)(size < 256 ? size : 256), NULL))
        text[0] = 0;
}

// While the thread plays a queue the text goes to its log as an error
// line; answers true when the log is open, so no box is needed.
static bool LogToQueue(const char *text, const char *title)
{
    QUEUESTRUCT *q = tlsQueue;
    if (!q || !(q->flags & QUEUE_PLAYING))
        return false;
    LogQueueLine(q, 2, text, title);
    q->errorFlag = 1;
    return (q->flags & QUEUE_LOGOPEN) != 0;
}

int ReportError(int code, const char *title)
{
    int callerErrno = errno;  // before loading the texts can change it
    if (!title || !*title)
        title = ProductName();
    if (code != 0 && code != ERR_REPORTED) {
        char text[1100];
        int number;
        UINT icon = MB_ICONHAND;
        if (CodeText(code, &number, &icon)) {
            snprintf(text, sizeof text, "%s", MessageText(number));
        } else if (code == ERR_SYSTEM) {
            if (tlsLastError)
                SystemText(tlsLastError, text, sizeof text);
            else
                snprintf(text, sizeof text, "%s", strerror(callerErrno));
        } else {
            SystemText((DWORD)code, text, sizeof text);
        }
        if (LogToQueue(text, title)) {
            tlsLastError = 0;
            return code;
        }
        MessageBoxF(hwndFrame, title, icon, "%s", text);
    }
    tlsLastError = 0;
    return code;
}

// Called right at the failing system call, so GetLastError still holds its
// error.
int SaveLastError(int code)
{
    tlsLastError = GetLastError();
    return code;
}

int MessageBoxF(HWND owner, const char *title, UINT flags, const char *format, ...)
{
    char text[1072];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    if (!title || !*title)
        title = ProductName();
    if ((flags & 0xF) == MB_OK && LogToQueue(text, title))
        return IDOK;
    // After the frame has gone (the settings box at exit) a box has no
    // owner: one owned by the destroyed frame would never show.
    if (!owner)
        owner = hwndFrame && IsWindow(hwndFrame) ? hwndFrame : GetDesktopWindow();
    if (MessageBoxSink)
        return MessageBoxSink(owner, text, title, flags);
    return MessageBox(owner, text, title, flags);
}

char *GetResString(UINT id)
{
    static thread_local char buffer[256];
    if (LoadString(GetModuleHandle(NULL), id, buffer, sizeof buffer) <= 0)
        buffer[0] = 0;
    return buffer;
}

// The queue log arrives with the queue engine; an error line is the title
// and the text on one line.
void LogQueueLine(QUEUESTRUCT *queue, int kind, const char *text, const char *title)
{
    if (!queue || !queue->log)
        return;
    fprintf(queue->log, "%s%s: %s\r\n", kind == 2 ? "ERROR " : "", title ? title : "", text ? text : "");
    fflush(queue->log);
}

// ---- Debug trace ----

static HWND DebugMonitor, DebugList;
static char DebugLine[2048];

void DebugConnect(void)
{
    DebugMonitor = FindWindow("Zov Debug Class", "Zov Debugging Window");
    DebugList = DebugMonitor ? GetWindow(DebugMonitor, GW_CHILD) : NULL;
    if (!DebugList) {
        DebugMonitor = NULL;
        return;
    }
    DebugTrace("Application %s started.", "ZovWIN");
}

void DebugTrace(const char *format, ...)
{
    if (!DebugMonitor || !IsWindow(DebugMonitor)) {
        DebugMonitor = NULL;
        DebugConnect();
        if (!DebugMonitor)
            return;
    }
    SYSTEMTIME now;
    GetSystemTime(&now);
    long number = (long)SendMessage(DebugMonitor, WM_USER + 4096, 0, 0);
    int n = snprintf(DebugLine, sizeof DebugLine, "%04ld [%02u:%02u] ", number, now.wMinute, now.wSecond);
    va_list args;
    va_start(args, format);
    if (n > 0 && n < (int)sizeof DebugLine)
        vsnprintf(DebugLine + n, sizeof DebugLine - n, format, args);
    va_end(args);
    LRESULT at = SendMessage(DebugList, LB_ADDSTRING, 0, (LPARAM)DebugLine);
    if (at == LB_ERRSPACE) {
        SendMessage(DebugList, LB_RESETCONTENT, 0, 0);
        at = SendMessage(DebugList, LB_ADDSTRING, 0, (LPARAM)DebugLine);
    }
    SendMessage(DebugList, LB_SETCURSEL, at, 0);
}

void NoteUnbuilt(const char *service)
{
    DebugTrace("%s: not built", service);
}
