// Error reporting: result codes, the kept system error, formatted boxes and
// the debug trace.
#include "shell/shell.h"

#include <stdarg.h>
#include <stdio.h>

thread_local DWORD tlsLastError;

int ReportError(int code, const char *title)
{
    (void)title;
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

// Until the message table and its boxes arrive, the text goes to the
// standard error stream and the box answers OK.
int MessageBoxF(HWND owner, const char *title, UINT flags, const char *format, ...)
{
    (void)owner;
    (void)flags;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stderr, "%s%s%s\n", title ? title : "", title ? ": " : "", text);
    return 1;
}

// Trace lines go to the debug window, which does not exist yet.
void DebugTrace(const char *format, ...)
{
    (void)format;
}
