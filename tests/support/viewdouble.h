// A test double of the display routines the object renderer calls: rows
// read back 1:1 from a fake image (rowstoredouble), no grid or guides, and
// the buffers drawn onto one screen of 32-bit pixels kept here.
#ifndef PELLORA_TESTS_VIEWDOUBLE_H
#define PELLORA_TESTS_VIEWDOUBLE_H

#include <vector>

#include "win32.h"

struct ViewScreen {
    int width = 0, height = 0;
    std::vector<BYTE> pixels;  // top-down, 4 bytes a pixel
    int draws = 0;
};

extern ViewScreen Screen;
void ResetScreen(int width, int height);

#endif
