// Saves that never destroy the file they replace: the new file is written
// under a temporary name beside its target and renamed over it only when
// complete. A temporary is "<target>.<pid>-<n>~", so that one a killed
// process left can be told from one being written: the next save of the
// same target removes those of processes that no longer run, and those of
// this process still open when it exits go at exit.
#include "imagestore/imagestore.h"
#include "shell/shell.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <set>
#include <string>

// Read here and by the file wrappers.
BOOL FileWriteThrough = FALSE;

static std::mutex liveLock;
static std::set<std::string> *liveTemporaries;  // under liveLock; never freed

static void RemoveLiveTemporaries(void)
{
    std::lock_guard<std::mutex> g(liveLock);
    for (const std::string &name : *liveTemporaries)
        DeleteFile(name.c_str());
    liveTemporaries->clear();
}

static void NoteLive(const char *temporary, bool live)
{
    std::lock_guard<std::mutex> g(liveLock);
    if (!liveTemporaries) {
        liveTemporaries = new std::set<std::string>;
        atexit(RemoveLiveTemporaries);
    }
    if (live)
        liveTemporaries->insert(temporary);
    else
        liveTemporaries->erase(temporary);
}

static bool ProcessRuns(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (!process)
        return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    BOOL known = GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return !known || code == STILL_ACTIVE;
}

// The process number of a temporary's name "<name>.<pid>-<n>~", or 0.
static DWORD TemporaryOwner(const char *found, const char *name)
{
    size_t length = strlen(name);
    if (strncmp(found, name, length) != 0 || found[length] != '.')
        return 0;
    char *end = NULL;
    unsigned long pid = strtoul(found + length + 1, &end, 10);
    if (!end || *end != '-' || pid == 0)
        return 0;
    const char *count = end + 1;
    size_t digits = strspn(count, "0123456789");
    return digits > 0 && strcmp(count + digits, "~") == 0 ? (DWORD)pid : 0;
}

static void RemoveEndedTemporaries(const char *path)
{
    char pattern[MAX_PATH];
    if (snprintf(pattern, sizeof pattern, "%s.*~", path) >= (int)sizeof pattern)
        return;
    const char *slash = strrchr(path, '\\'), *fslash = strrchr(path, '/');
    if (fslash > slash)
        slash = fslash;
    const size_t folderLength = slash ? (size_t)(slash - path + 1) : 0;
    const char *name = path + folderLength;
    WIN32_FIND_DATA found;
    HANDLE search = FindFirstFile(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        DWORD pid = TemporaryOwner(found.cFileName, name);
        if (pid == 0 || pid == GetCurrentProcessId() || ProcessRuns(pid))
            continue;
        char stale[MAX_PATH];
        if (snprintf(stale, sizeof stale, "%.*s%s", (int)folderLength, path, found.cFileName) < (int)sizeof stale)
            DeleteFile(stale);
    } while (FindNextFile(search, &found));
    FindClose(search);
}

// Made exclusively, so that no other file or link of that name is
// followed.
HANDLE CreateSafeFile(SAFEFILESTRUCT *safe, const char *path, DWORD access)
{
    strncpy(safe->target, path, sizeof safe->target - 1);
    safe->target[sizeof safe->target - 1] = 0;
    safe->temporary[0] = 0;
    RemoveEndedTemporaries(path);
    DWORD attributes = FILE_FLAG_SEQUENTIAL_SCAN | (FileWriteThrough ? FILE_FLAG_WRITE_THROUGH : 0);
    for (int n = 0; n < 100; n++) {
        int length = snprintf(safe->temporary, sizeof safe->temporary, "%s.%lu-%d~", path,
                              (unsigned long)GetCurrentProcessId(), n);
        if (length < 0 || length >= (int)sizeof safe->temporary)
            break;
        HANDLE file = CreateFile(safe->temporary, access, 0, NULL, CREATE_NEW, attributes, NULL);
        if (file != INVALID_HANDLE_VALUE) {
            NoteLive(safe->temporary, true);
            return file;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    safe->temporary[0] = 0;
    return INVALID_HANDLE_VALUE;
}

// Called after the file was closed: the complete file takes the target's
// name. -2 (and the temporary removed) when the rename fails.
int CommitSafeFile(SAFEFILESTRUCT *safe)
{
    if (!safe->temporary[0])
        return ERR_OK;
    int result = ERR_OK;
    if (!MoveFileEx(safe->temporary, safe->target, MOVEFILE_REPLACE_EXISTING)) {
        result = SaveLastError(ERR_SYSTEM);
        DeleteFile(safe->temporary);
    }
    NoteLive(safe->temporary, false);
    safe->temporary[0] = 0;
    return result;
}

void DiscardSafeFile(SAFEFILESTRUCT *safe)
{
    if (safe->temporary[0]) {
        DeleteFile(safe->temporary);
        NoteLive(safe->temporary, false);
    }
    safe->temporary[0] = 0;
}
