// Saves that never destroy the file they replace: the new file is written
// under a temporary name beside its target and renamed over it only when
// complete.
#include "imagestore/imagestore.h"
#include "shell/shell.h"

#include <stdio.h>
#include <string.h>

// Read here and by the file wrappers.
BOOL FileWriteThrough = FALSE;

// The temporary is "<target>.<n>~" beside the target, made exclusively so
// that no other file or link of that name is followed.
HANDLE CreateSafeFile(SAFEFILESTRUCT *safe, const char *path, DWORD access)
{
    strncpy(safe->target, path, sizeof safe->target - 1);
    safe->target[sizeof safe->target - 1] = 0;
    safe->temporary[0] = 0;
    DWORD attributes = FILE_FLAG_SEQUENTIAL_SCAN | (FileWriteThrough ? FILE_FLAG_WRITE_THROUGH : 0);
    for (int n = 0; n < 100; n++) {
        int length = snprintf(safe->temporary, sizeof safe->temporary, "%s.%lu%d~", path,
                              (unsigned long)GetCurrentProcessId() % 100000, n);
        if (length < 0 || length >= (int)sizeof safe->temporary)
            break;
        HANDLE file = CreateFile(safe->temporary, access, 0, NULL, CREATE_NEW, attributes, NULL);
        if (file != INVALID_HANDLE_VALUE)
            return file;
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
    if (!MoveFileEx(safe->temporary, safe->target, MOVEFILE_REPLACE_EXISTING)) {
        int result = SaveLastError(ERR_SYSTEM);
        DeleteFile(safe->temporary);
        safe->temporary[0] = 0;
        return result;
    }
    safe->temporary[0] = 0;
    return ERR_OK;
}

void DiscardSafeFile(SAFEFILESTRUCT *safe)
{
    if (safe->temporary[0])
        DeleteFile(safe->temporary);
    safe->temporary[0] = 0;
}
