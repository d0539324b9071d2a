// A frame with the drawing menu and the accelerators of the resources,
// image windows made as the program makes them, the debug monitor window
// that collects the trace lines of services not built yet, and the input
// script run against all of it.
#ifndef PELLORA_TESTS_COMMANDWORLD_H
#define PELLORA_TESTS_COMMANDWORLD_H

#include "shell/shell.h"
#include "imagestore/imagestore.h"

#include <string>
#include <vector>

extern TOOLSTATESTRUCT UiToolState;
extern std::string WorldFolder;

// Messages of the thread, accelerators first, as the program's loop.
void Pump();
// A new image window of the size, shown and active.
HWND NewImage(LONG width, LONG height);
IMAGEWINSTRUCT *RecordOf(HWND window);
void CloseAllImages();
// A fresh drawing menu from the resources, installed in the frame.
void FreshDrawMenu();
// The trace lines written since the last call, without their stamps.
std::vector<std::string> TakeTraces();
// Runs the script lines through the input script while this thread pumps;
// fails the test when the script does not finish in time.
void RunScript(const std::vector<std::string> &lines);

#endif
