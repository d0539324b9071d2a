// Images of the program's own store: see storeimage.h.
#include <gtest/gtest.h>

#include "storeimage.h"

#include "shell/shell.h"

// Makes images in the real store and gives tests access to their rows. NewStoreImage needs the
// frame to exist; it creates the window and fills it row by row through SetStoreRow, and StoreRow
// reads rows back. A RowWatch installs WatchRow as the store's hook and is reached through the
// single Watching pointer, which is why two cannot be used at once.
HWND NewStoreImage(int width, int height, DWORD n, BYTE fill)
{
    NEWIMAGESTRUCT request = MakeBuiltinToolState().newImage;
    request.width = width;
    request.height = height;
    request.bytesPerPixel = (LONG)n;
    request.bitsPerPixel = (LONG)n * 8;
    request.colorModel = n == 5 ? MODEL_CMYK : MODEL_RGB;
    HWND image = NewVImage(hwndFrame, &request, 1);
    EXPECT_NE(image, nullptr);
    if (!image)
        return nullptr;
    EXPECT_EQ(StoreRecord(image)->bytesPerPixel, n);
    std::vector<BYTE> row((size_t)width * n, fill);
    for (int y = 0; y < height; y++)
        SetStoreRow(image, y, row);
    return image;
}

IMAGEWINSTRUCT *StoreRecord(HWND image)
{
    return image ? (IMAGEWINSTRUCT *)GetWindowLongPtr(image, 0) : nullptr;
}

std::vector<BYTE> StoreRow(HWND image, int y)
{
    const IMAGEWINSTRUCT *img = StoreRecord(image);
    std::vector<BYTE> row((size_t)img->width * img->bytesPerPixel);
    EXPECT_EQ(GetVImageRow(image, row.data(), 0, (int)img->width - 1, y, 0), 0) << y;
    return row;
}

void SetStoreRow(HWND image, int y, const std::vector<BYTE> &row)
{
    const IMAGEWINSTRUCT *img = StoreRecord(image);
    // PutVImageRow takes a buffer that is not const, so the caller's row is copied first.
    std::vector<BYTE> copy = row;
    EXPECT_EQ(PutVImageRow(image, copy.data(), 0, (int)img->width - 1, y, PVR_NOSCREEN | PVR_NOTDIRTY), 0) << y;
}

void CloseStoreImage(HWND image)
{
    if (image && IsWindow(image))
        SendMessage(hwndMDIClient, WM_MDIDESTROY, (WPARAM)image, 0);
    PumpMessages();
}

void PumpMessages()
{
    MSG m;
    while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

static RowWatch *Watching;

static int WatchRow(HWND hwnd, const BYTE *buffer, int y, DWORD flags, int put)
{
    (void)y;
    RowWatch *w = Watching;
    // Compares records and not handles, so a transfer through any window that shares the record is
    // counted. Transfers of other images get 0 and leave the counters alone.
    if (!w || !hwnd || GetWindowLongPtr(hwnd, 0) != (LONG_PTR)StoreRecord(w->window))
        return 0;
    if (put) {
        w->writes++;
        w->lastWriteFlags = flags;
        return w->writeResult;
    }
    w->reads++;
    w->lastReadFlags = flags;
    w->lastReadHadBuffer = buffer != nullptr;
    return w->readResult;
}

RowWatch::RowWatch(HWND window) : window(window)
{
    // Set before the hook is installed and cleared after it is removed, so the hook is in place
    // only while there is a watch.
    Watching = this;
    VImageRowHook = WatchRow;
}

RowWatch::~RowWatch()
{
    VImageRowHook = nullptr;
    Watching = nullptr;
}
