// New blank images in new image windows, the image window's child window,
// and the texts of window titles and image kinds.
#include "imagestore/imagestore.h"
#include "display/display.h"
#include "objects/objects.h"
#include "objects/object.h"
#include "raster/cmyk.h"
#include "resources/messages.h"
#include "shell/shell.h"

#include <stdio.h>
#include <string.h>

// ---- NewVImage ----

// Size, format and file state of a new record from the request.
static void FillNewRecord(IMAGEWINSTRUCT *img, const NEWIMAGESTRUCT *request)
{
    const char *untitled = MessageText(MSG_UNTITLED);
    snprintf(img->sourcePath, sizeof img->sourcePath, "%s", untitled);
    snprintf(img->displayName, sizeof img->displayName, "%s", untitled);
    img->undoCount = 0;
    if (tlsToolState)
        img->background = tlsToolState->canvasColor;
    img->width = (DWORD)request->width;
    img->height = (DWORD)request->height;
    img->fileBitsPerPixel = (DWORD)request->bitsPerPixel;
    img->bytesPerPixel = (DWORD)request->bytesPerPixel;
    img->colorModel = request->colorModel;
    img->sourceHandle = INVALID_HANDLE_VALUE;
    if (request->colorModel == MODEL_RGB) {
        img->typeCode = 0;
    } else {
        img->typeCode = 1;
        img->formatFlags |= FMT_CMYK;
        img->rowFilter = ConvertCMYKRowOfImage;
    }
    img->originX = img->originY = 0;
    img->pixelAspect = request->pixelAspect;
    img->aspectBase = 100;
    img->resolutionY = (DWORD)request->resolution;
    if (img->pixelAspect == 100)
        img->resolutionX = img->resolutionY;
    else
        img->resolutionX = (DWORD)(((LONG)img->pixelAspect * request->resolution + 50) / 100);
    if (RulerState == 31501)
        img->windowFlags |= WIN_RULERS;
    else
        img->windowFlags &= ~(DWORD)WIN_RULERS;
    if (GridState == 31401)
        img->windowFlags |= WIN_GRID;
    else
        img->windowFlags &= ~(DWORD)WIN_GRID;
}

static void MarkRowsBlank(IMAGEWINSTRUCT *img)
{
    EnterCriticalSection(&ImageLock);
    if (img->vimage.rowFlags)
        memset(img->vimage.rowFlags, VIROW_BLANK, img->vimage.height);
    LeaveCriticalSection(&ImageLock);
}

// The layout runs at once in full-screen mode, and when the client is
// smaller than the smallest window; otherwise WM_SIZE lays it out.
static void LayoutNewWindow(HWND child)
{
    RECT client;
    GetClientRect(child, &client);
    bool roomy = client.right >= GetSystemMetrics(SM_CXMIN) && client.bottom >= GetSystemMetrics(SM_CYMIN);
    if (!FullScreenView && roomy)
        return;
    LayoutImageWindow(child, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom), 0);
}

HWND NewVImage(HWND owner, NEWIMAGESTRUCT *request, int show)
{
    if (!request || request->width > (LONG)MaxImageSize) {
        MessageBoxF(owner, NULL, 0, "%s %s", MessageText(MSG_UNTITLED), MessageText(MSG_WIDTHTOOLARGE));
        return NULL;
    }
    IMAGEWINSTRUCT *img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
    if (!img) {
        MessageBoxF(owner, NULL, 0, "%s %s", MessageText(MSG_OUTOFMEMORY), MessageText(MSG_NOIMAGESTRUCT));
        return NULL;
    }
    FillNewRecord(img, request);
    GetInitialViewSize(img, 1);
    if (AllocVImageTables(img, 1) != ERR_OK) {
        MemFree(img);
        return NULL;
    }
    // A caller that fills the rows owns the image from here on, so no
    // paint or command gets at it before the rows are in.
    if (!show && img->busyMutex)
        WaitForSingleObject(img->busyMutex, INFINITE);
    HWND child = CreateImageChildWindow(img);
    HWND canvas = child ? (HWND)GetWindowLongPtr(child, 4) : NULL;
    if (!canvas) {
        if (child)
            SendMessage(hwndMDIClient, WM_MDIDESTROY, (WPARAM)child, 0);
        if (!show && img->busyMutex)
            ReleaseMutex(img->busyMutex);
        AllocVImageTables(img, 0);
        MemFree(img);
        MessageBoxF(NULL, MessageText(MSG_CREATINGIMAGE), MB_ICONSTOP, "%s", MessageText(MSG_CREATEWINDOW));
        return NULL;
    }
    StatusText(owner, "%s", MessageText(MSG_CREATINGIMAGE));
    Progress(owner, 100);

    img->canvas = canvas;
    img->stateFlags |= STATE_ACTIVE;
    img->paintDC = GetDC(canvas);
    if (!show) {
        ValidateRect(child, NULL);
        ValidateRect(canvas, NULL);
    }
    BuildZoomTables(img);
    MarkRowsBlank(img);
    SetWindowLongPtr(child, 0, (LONG_PTR)img);
    SetWindowLongPtr(canvas, 0, (LONG_PTR)img);

    BuildZoomMenu(canvas, hwndFrame ? GetMenu(hwndFrame) : NULL);
    SetWindowText(child, GetImageWindowTitle(child));
    LayoutNewWindow(child);
    img->stateFlags |= STATE_DRAWMODE;
    if (img->objDoc)
        DebugTrace("NewVImage: Already have an obj Struct");
    else
        img->objDoc = NewObjectDoc();
    if (show)
        RedrawWindow(canvas, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
    SetQueueTarget(canvas);
    Progress(owner, 0);
    StatusText(owner, "");
    return child;
}

// Files read through the image-format library open into a window made
// as a new image the reader then fills: the caller comes back holding the
// busy mutex (show 0).
HWND CreateLibraryImageWindow(HWND owner, NEWIMAGESTRUCT *request, int show)
{
    return NewVImage(owner, request, show);
}

HWND CreateImageChildWindow(IMAGEWINSTRUCT *img)
{
    if (!hwndMDIClient)
        return NULL;
    RECT r = {0, 0, img->viewRect.right - img->viewRect.left + 1, img->viewRect.bottom - img->viewRect.top + 1};
    AdjustWindowRect(&r, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW, FALSE);
    AddRulerSizeToRect(img, &r);
    if (r.left < 0)
        OffsetRect(&r, -r.left, 0);
    if (r.top < 0)
        OffsetRect(&r, 0, -r.top);
    RECT client;
    GetClientRect(hwndMDIClient, &client);
    LONG w = r.right - r.left, h = r.bottom - r.top;
    MDICREATESTRUCT mcs = {};
    mcs.szClass = "CHILDCLASS";
    mcs.szTitle = "";
    mcs.hOwner = GetModuleHandle(NULL);
    mcs.x = (client.right - w) / 2;
    mcs.y = (client.bottom - h) / 2;
    mcs.cx = w;
    mcs.cy = h;
    mcs.style = FullScreenView ? (WS_VISIBLE | WS_MAXIMIZE) : (WS_VISIBLE | WS_OVERLAPPEDWINDOW);
    return (HWND)SendMessage(hwndMDIClient, WM_MDICREATE, 0, (LPARAM)&mcs);
}

// ---- Titles and kinds ----

const char *GetImageWindowTitle(HWND hwnd)
{
    static thread_local char title[MAX_PATH + 64];
    title[0] = 0;
    IMAGEWINSTRUCT *img = hwnd ? (IMAGEWINSTRUCT *)GetWindowLongPtr(hwnd, 0) : NULL;
    if (!img)
        return title;
    char zoom[16];
    if (img->zoomX == img->zoomFit)
        snprintf(zoom, sizeof zoom, "P");
    else
        snprintf(zoom, sizeof zoom, "%u:%u", (unsigned)LOWORD(img->zoomX), (unsigned)HIWORD(img->zoomX));
    snprintf(title, sizeof title, " (%s) %s (%u x %u)%s", zoom, GetObjectsFileName(img), (unsigned)img->width,
             (unsigned)img->height, (img->stateFlags & STATE_OBJMODIFIED) ? " *" : "");
    return title;
}

// Per thread: an open task retitles its window from its own thread while
// the user-interface thread builds other titles.
const char *GetObjectsFileName(IMAGEWINSTRUCT *img)
{
    static thread_local char name[MAX_PATH];
    if (img && img->objDoc && img->objDoc->fileName[0])
        GetNameAndExt(img->objDoc->fileName, name);
    else
        snprintf(name, sizeof name, "%s", MessageText(MSG_UNTITLED));
    return name;
}

// The kind of an image from its format flags, as the information box and
// the status texts name it.
void ImageKindText(DWORD flags, DWORD bitsPerPixel, char *text, size_t size)
{
    text[0] = 0;
    if (flags & FMT_COMPRESSED)
        snprintf(text, size, "%s%s%s", (flags & FMT_LZW) ? MessageText(MSG_LZW) : "", MessageText(MSG_COMPRESSED),
                 MessageText(MSG_COMMA));
    int kind = MSG_TRUECOLOR;
    if (flags & FMT_COLORMAPPED)
        kind = MSG_COLORMAPPED;
    else if (flags & FMT_MONOCHROME)
        kind = MSG_MONOCHROME;
    else if (flags & FMT_GREY)
        kind = MSG_GRAYSCALE;
    else if (flags & FMT_CMYK)
        kind = bitsPerPixel == 40 ? MSG_CMYKALPHA : MSG_CMYK;
    size_t used = strlen(text);
    snprintf(text + used, size - used, "%s", MessageText(kind));
}

char *GetImageTypeText(IMAGEWINSTRUCT *img, char *buffer, int length)
{
    if (!buffer || length <= 0)
        return NULL;
    char kind[64];
    ImageKindText(img->formatFlags, img->fileBitsPerPixel, kind, sizeof kind);
    snprintf(buffer, (size_t)length, "(%ux%ux%u %s)", (unsigned)img->width, (unsigned)img->height,
             (unsigned)img->fileBitsPerPixel, kind);
    return buffer;
}
