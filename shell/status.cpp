// Status bar text and progress. Until the status bar exists they keep
// nothing and draw nothing.
#include "shell/shell.h"
#include "imagestore/imagestore.h"

int AllocProgressRecord(IMAGEWINSTRUCT *img)
{
    FreeProgressRecord(img);
    img->progress = (PROGRESSSTRUCT *)MemCalloc(1, sizeof(PROGRESSSTRUCT));
    return img->progress != NULL;
}

void FreeProgressRecord(IMAGEWINSTRUCT *img)
{
    MemFree(img->progress);
    img->progress = NULL;
}

int StatusText(HWND hwnd, const char *format, ...)
{
    (void)hwnd;
    (void)format;
    return 0;
}

void StatusShowRect(IMAGEWINSTRUCT *image, INT x1, INT y1, INT x2, INT y2)
{
    (void)image, (void)x1, (void)y1, (void)x2, (void)y2;
}

void Progress(HWND hwnd, int n)
{
    (void)hwnd;
    (void)n;
}

void DiskActivityHook(HWND bar)
{
    (void)bar;
}

// Least form until the status bar exists: no pane shows anything.
int StatusPaneText(HWND, int, const char *, ...)
{
    return 0;
}
