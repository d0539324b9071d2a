// Helpers of the window manager's tests: a window class that records what
// its procedure sees, and pumping the calling thread's queue.
#ifndef PELLORA_TESTS_USERTEST_H
#define PELLORA_TESTS_USERTEST_H

#include "win32.h"

#include <functional>
#include <map>
#include <vector>

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message a "Recorder" window receives, in order; tests clear it.
extern std::vector<Seen> g_seen;
// Per window, an optional handler run before the default answer; it sets
// *handled to answer itself.
extern std::map<HWND, std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool *)>> g_handlers;

// Registers "Recorder" (CS_DBLCLKS, 16 extra bytes, COLOR_WINDOW background)
// once and answers its name.
const char *RecorderClass();
HWND MakeTop(const char *title, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, int x = 100, int y = 100,
             int w = 300, int h = 200);
HWND MakeChild(HWND parent, int id, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE);
// Dispatches everything waiting; answers how many messages there were.
int Pump();
std::vector<UINT> SeenFor(HWND hwnd);
int Count(HWND hwnd, UINT msg);

#endif
