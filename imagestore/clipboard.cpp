// The program's own clipboard image. Empty until an image is loaded or
// copied into it.
#include "imagestore/imagestore.h"
#include "shell/shell.h"

CLIPBOARDSTRUCT ClipboardImage;

// Nothing of the system clipboard is held yet.
void CloseSystemClipboardImage(void) {}
void ResetClipboardWindow(HWND) {}

int IsClipboardBusy(CLIPBOARDSTRUCT *clip)
{
    IMAGEWINSTRUCT *phantom = clip && clip->phantom ? clip->phantomRecord : NULL;
    if (!phantom)
        return 0;
    QUEUESTRUCT *queue = tlsQueue;
    if (queue && (queue->flags & QUEUE_PLAYING)) {
        // A queued command waits for the task rather than being refused.
        if (WaitForSingleObject(phantom->busyMutex, INFINITE) == WAIT_OBJECT_0)
            ReleaseMutex(phantom->busyMutex);
        return 0;
    }
    return IsMutexBusy(phantom->busyMutex);
}

void FreeClipboardVImage(CLIPBOARDSTRUCT *clip)
{
    if (!clip || !clip->vimage)
        return;
    EnterCriticalSection(&ImageLock);
    FreeVImageBlocks(clip->vimage);
    InitClipboardVImage(clip->vimage, NULL, 0);
    clip->vimage = NULL;
    LeaveCriticalSection(&ImageLock);
}

// The clipboard's file dialogs and its exchange with the Windows clipboard
// do nothing until they exist; the exchanges answer that they failed.
int LoadClipboardFromFile(HWND, CLIPBOARDSTRUCT *)
{
    NoteUnbuilt("LoadClipboardFromFile");
    return 0;
}

int SaveClipboardToFile(HWND, CLIPBOARDSTRUCT *)
{
    NoteUnbuilt("SaveClipboardToFile");
    return 0;
}

int PasteFromClipboard(HWND, CLIPBOARDSTRUCT *, int)
{
    NoteUnbuilt("PasteFromClipboard");
    return 0;
}

int CopyClipboardToSystem(HWND, CLIPBOARDSTRUCT *)
{
    NoteUnbuilt("CopyClipboardToSystem");
    return ERR_UNSUPPORTED;
}

int CopySystemToClipboard(HWND, CLIPBOARDSTRUCT *)
{
    NoteUnbuilt("CopySystemToClipboard");
    return ERR_UNSUPPORTED;
}

int PasteClipboardText(HWND)
{
    NoteUnbuilt("PasteClipboardText");
    return 0;
}
// Least form until the brush tool exists: nothing is told.
void BrushToolNotify(HWND, int) {}
