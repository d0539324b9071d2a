// Helpers of the dialog, menu and MDI tests: input as the headless
// driver's script gives it, from a second thread while the test's thread
// runs a modal loop, and the dialog lines of the script in process.
#ifndef PELLORA_TESTS_UITEST_H
#define PELLORA_TESTS_UITEST_H

#include "win32.h"

#include <functional>
#include <string>

// Runs body on this thread while script runs on another; script starts
// once this thread is idle (in a modal loop or waiting for messages).
void WithScript(const std::function<void()> &script, const std::function<void()> &body);

// Script steps; each waits for the program to be idle first.
void Idle();
void Key(UINT vk, UINT mod1 = 0, UINT mod2 = 0);
void Click(int x, int y);
bool DialogLine(const char *line, std::string *error = nullptr);

// Pumps this thread's messages until flag is set (by a handler or the
// script, which then posts WM_NULL to wake it); false on time-out.
int Pump();
bool PumpUntil(const bool &flag, int ms = 10000);

#endif
