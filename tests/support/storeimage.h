// Images of the program's own store for the tests that work on image rows:
// image windows made by NewVImage under the frame world (frameworld.h),
// their rows set and read through the row interface, and a watch on the
// row transfers through the store's hook.
#ifndef PELLORA_TESTS_STOREIMAGE_H
#define PELLORA_TESTS_STOREIMAGE_H

#include <vector>

#include "win32.h"
#include "imagestore/imagestore.h"

// A shown image window of width x height pixels of n bytes (4 RGB, 5
// CMYK), every byte of every row fill, written without the screen.
HWND NewStoreImage(int width, int height, DWORD n, BYTE fill);
IMAGEWINSTRUCT *StoreRecord(HWND image);
// Row y (0 is the bottom row) as the store holds it, and written whole.
std::vector<BYTE> StoreRow(HWND image, int y);
void SetStoreRow(HWND image, int y, const std::vector<BYTE> &row);
// Closes the window, unsaved changes and all.
void CloseStoreImage(HWND image);
// Dispatches every message waiting for the thread.
void PumpMessages();

// Counts and keeps the row transfers of one image while it lives (through
// its image window or its canvas), and fails them with the result set. One
// at a time.
struct RowWatch {
    explicit RowWatch(HWND window);
    ~RowWatch();
    HWND window;
    int reads = 0, writes = 0;
    int readResult = 0, writeResult = 0;  // answered in place of the transfer when set
    DWORD lastReadFlags = 0, lastWriteFlags = 0;
    bool lastReadHadBuffer = false;
};

#endif
