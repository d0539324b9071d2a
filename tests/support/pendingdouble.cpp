// Recording stand-ins for the shell's error services and the settings that
// objects/ reads, so that tests see what was reported.
#include "shell/shell.h"

int ObjectEditMode = 1;
int LastReportedCode;
char LastReportedTitle[512];

int ReportError(int code, const char *title)
{
    LastReportedCode = code;
    LastReportedTitle[0] = 0;
    if (title) {
        size_t i = 0;
        for (; title[i] && i + 1 < sizeof LastReportedTitle; i++)
            LastReportedTitle[i] = title[i];
        LastReportedTitle[i] = 0;
    }
    return code;
}

int SaveLastError(int code)
{
    return code;
}
