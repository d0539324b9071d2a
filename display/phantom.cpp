// Phantom windows: hidden, disabled image windows that give off-screen
// images (the clipboard image, queue work) a record, a progress record and
// a busy mutex without ever being shown or listed as image windows.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "resources/messages.h"
#include "shell/shell.h"

// Builds a pair of windows, an outer one and its child canvas, that share one image record through
// window slot 0. CreatePhantomWindow makes the outer window, whose WM_CREATE makes the canvas, and
// then fills the record and attaches it to both. From then on the canvas owns the record, so
// destroying the outer window releases everything when the canvas gets its WM_DESTROY.
static bool PhantomClassesRegistered;

static bool RegisterPhantomClass(const char *name, WNDPROC proc)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = 16;
    wc.hInstance = GetModuleHandle(NULL);
    wc.lpszClassName = name;
    if (RegisterClass(&wc))
        return true;
    MessageBoxF(NULL, NULL, 0, MessageText(MSG_REGISTERCLASS), name);
    return false;
}

LRESULT CALLBACK PhantomWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE) {
        SetWindowLongPtr(hwnd, 0, 0);
        RECT r;
        GetClientRect(hwnd, &r);
        HWND canvas = CreateWindowEx(0, "PHANTOMIMAGECLASS", NULL, WS_CHILD | WS_DISABLED, r.left, r.top,
                                     r.right - r.left, r.bottom - r.top, hwnd, NULL, GetModuleHandle(NULL), NULL);
        // Slot 4 is how CreatePhantomWindow learns whether the canvas was made; WM_CREATE itself
        // succeeds either way.
        SetWindowLongPtr(hwnd, 4, (LONG_PTR)canvas);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The canvas frees the phantom record; its image tables are freed by the
// code that used them.
LRESULT CALLBACK PhantomImageWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_DESTROY)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    IMAGEWINSTRUCT *record = (IMAGEWINSTRUCT *)GetWindowLongPtr(hwnd, 0);
    // The slot is still zero when creation failed before the record was attached, so nothing is
    // freed twice.
    if (record) {
        FreeProgressRecord(record);
        if (record->busyMutex && !IsWin32s)
            CloseHandle(record->busyMutex);
        HWND phantom = GetParent(hwnd);
        // The outer window still exists while its child is destroyed; clearing its slot keeps it
        // from pointing at freed memory.
        if (phantom && (IMAGEWINSTRUCT *)GetWindowLongPtr(phantom, 0) == record)
            SetWindowLongPtr(phantom, 0, 0);
        MemFree(record);
        SetWindowLongPtr(hwnd, 0, 0);
    }
    return 0;
}

// For failures before the record is attached: the caller frees the record first, because the
// canvas cannot find it yet.
static HWND PhantomFailed(HWND phantom)
{
    DestroyWindow(phantom);
    ReportError(ERR_NOMEMORY, "Phantom Window");
    return NULL;
}

HWND CreatePhantomWindow(HWND parent)
{
    if (!PhantomClassesRegistered) {
        if (!RegisterPhantomClass("PHANTOMCLASS", PhantomWndProc) ||
            !RegisterPhantomClass("PHANTOMIMAGECLASS", PhantomImageWndProc))
            return NULL;
        PhantomClassesRegistered = true;
    }
    HWND phantom = CreateWindowEx(0, "PHANTOMCLASS", NULL, WS_CHILD | WS_DISABLED, 0, 0, 0, 0, parent, NULL,
                                  GetModuleHandle(NULL), NULL);
    if (!phantom)
        return NULL;
    HWND canvas = (HWND)GetWindowLongPtr(phantom, 4);
    if (!canvas) {
        DestroyWindow(phantom);
        return NULL;
    }
    IMAGEWINSTRUCT *record = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
    if (!record)
        return PhantomFailed(phantom);
    record->canvas = canvas;
    record->stateFlags |= STATE_PHANTOM;
    record->sourceHandle = INVALID_HANDLE_VALUE;
    if (!AllocProgressRecord(record)) {
        MemFree(record);
        return PhantomFailed(phantom);
    }
    // Under Win32s the record keeps a null busyMutex, which IsMutexBusy reports as not busy.
    if (!IsWin32s) {
        SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, TRUE};
        record->busyMutex = CreateMutex(&sa, FALSE, NULL);
        if (!record->busyMutex) {
            FreeProgressRecord(record);
            MemFree(record);
            return PhantomFailed(phantom);
        }
    }
    // Attach last, once nothing can fail; from here DestroyWindow is the way to free the record.
    SetWindowLongPtr(phantom, 0, (LONG_PTR)record);
    SetWindowLongPtr(canvas, 0, (LONG_PTR)record);
    return phantom;
}
