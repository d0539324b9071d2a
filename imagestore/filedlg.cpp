// The program's file dialogs.
#include <stdio.h>
#include <string.h>

#include "imagestore/imagestore.h"
#include "shell/shell.h"

static bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The plain Windows open or save dialog with the caller's filters, without
// the program's template and its Info button: an open asks for an existing
// file, a save asks before replacing one.
int FileDialog(HWND owner, char *name, char *folder, const char *defaultExt, int save,
               const char *title, const char *filters, DWORD *filterIndex)
{
    char initial[MAX_PATH], chosen[MAX_PATH];
    snprintf(initial, sizeof initial, "%s", folder ? folder : "");
    size_t n = strlen(initial);
    if (n > 1 && IsSeparator(initial[n - 1]))
        initial[n - 1] = 0;
    snprintf(chosen, sizeof chosen, "%s", name);
    OPENFILENAME o = {};
    o.lStructSize = sizeof o;
    o.hwndOwner = owner;
    o.lpstrFilter = filters;
    o.nFilterIndex = filterIndex ? *filterIndex : 1;
    o.lpstrFile = chosen;
    o.nMaxFile = sizeof chosen;
    o.lpstrInitialDir = initial[0] ? initial : nullptr;
    o.lpstrTitle = title;
    o.lpstrDefExt = defaultExt;
    o.Flags = OFN_HIDEREADONLY | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    EnterCriticalSection(&DialogLock);
    BOOL ok = save ? GetSaveFileName(&o) : GetOpenFileName(&o);
    LeaveCriticalSection(&DialogLock);
    if (!ok)
        return 2;
    snprintf(name, MAX_PATH, "%s", chosen);
    if (filterIndex)
        *filterIndex = o.nFilterIndex;
    if (folder) {
        // The chosen file's folder, with its separator, as callers append
        // names to it.
        size_t end = strlen(chosen);
        while (end > 0 && !IsSeparator(chosen[end - 1]))
            end--;
        if (end > 0) {
            if (end >= MAX_PATH)
                end = MAX_PATH - 1;
            memcpy(folder, chosen, end);
            folder[end] = 0;
        }
    }
    return 1;
}

// Least form until the objects file dialog exists: always cancelled.
int ObjectFileDialog(char *fileName, int command)
{
    (void)fileName;
    (void)command;
    return 2;
}
