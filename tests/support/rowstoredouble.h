// A test double of the image store's row interface: images held as plain
// rows in memory, found through window long 0 of fake window handles.
#ifndef PELLORA_TESTS_ROWSTOREDOUBLE_H
#define PELLORA_TESTS_ROWSTOREDOUBLE_H

#include <vector>

#include "win32.h"
#include "imagestore/imagestore.h"

struct FakeImage {
    HWND window = nullptr;
    IMAGEWINSTRUCT record;
    std::vector<std::vector<BYTE>> rows;  // row 0 is the bottom row
    int reads = 0, writes = 0;
    int readResult = 0, writeResult = 0;  // answered instead of 0 when set
    DWORD lastReadFlags = 0, lastWriteFlags = 0;
    bool lastReadHadBuffer = false;
};

// Makes an image of width x height pixels of n bytes, every byte fill, and
// answers the fake window that holds it. Freed by FreeFakeImages.
HWND NewFakeImage(int width, int height, DWORD n, BYTE fill);
FakeImage *FakeImageOf(HWND window);
// A window of the same class whose window long 0 holds no record.
HWND NewWindowWithoutImage();
void FreeFakeImages();

#endif
