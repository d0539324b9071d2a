// A test double of the display's view mapping and grid snapping.
#ifndef PELLORA_TESTS_DISPLAYDOUBLE_H
#define PELLORA_TESTS_DISPLAYDOUBLE_H

#include "win32.h"

// SnapPointToGrid moves points onto multiples of this step (pixels) while
// it is above 0, and answers 0 otherwise.
extern int SnapStep;

// What GetActiveImageWindow answers.
extern HWND ActiveImageWindow;

#endif
