/*
 * Logs each message that reaches a Recorder window in g_seen, then lets the window's entry in
 * g_handlers answer before DefWindowProc does. Tests create windows through MakeTop and MakeChild,
 * may install a handler under the returned handle, and read the log back with SeenFor or Count.
 * Both globals are shared between tests, so the log holds earlier traffic until a test clears it.
 */
#include "usertest.h"

std::vector<Seen> g_seen;
std::map<HWND, std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool *)>> g_handlers;

static LRESULT CALLBACK RecorderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    g_seen.push_back({hwnd, msg, wParam, lParam});
    auto it = g_handlers.find(hwnd);
    if (it != g_handlers.end() && it->second) {
        bool handled = false;
        // Calling a copy keeps the function alive while it runs, even if the handler replaces its
        // own map entry or destroys the window, which erases it.
        auto handler = it->second;
        LRESULT r = handler(hwnd, msg, wParam, lParam, &handled);
        if (handled)
            return r;
    }
    // Nothing follows WM_NCDESTROY, so the entry can go; a handler that answers this message
    // itself returns above and keeps its entry.
    if (msg == WM_NCDESTROY)
        g_handlers.erase(hwnd);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

const char *RecorderClass()
{
    static bool done = false;
    if (!done) {
        WNDCLASS wc = {};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = RecorderProc;
        wc.cbWndExtra = 16;
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.hCursor = LoadCursor(NULL, IDC_ARROW);
        wc.lpszClassName = "Recorder";
        RegisterClass(&wc);
        done = true;
    }
    return "Recorder";
}

HWND MakeTop(const char *title, DWORD style, int x, int y, int w, int h)
{
    return CreateWindowEx(0, RecorderClass(), title, style, x, y, w, h, NULL, NULL, NULL, NULL);
}

HWND MakeChild(HWND parent, int id, int x, int y, int w, int h, DWORD style)
{
    return CreateWindowEx(0, RecorderClass(), "", style, x, y, w, h, parent, (HMENU)(INT_PTR)id, NULL, NULL);
}

int Pump()
{
    int n = 0;
    MSG m;
    while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
        n++;
    }
    return n;
}

std::vector<UINT> SeenFor(HWND hwnd)
{
    std::vector<UINT> v;
    for (auto &s : g_seen)
        if (s.hwnd == hwnd)
            v.push_back(s.msg);
    return v;
}

int Count(HWND hwnd, UINT msg)
{
    int n = 0;
    for (auto &s : g_seen)
        if (s.hwnd == hwnd && s.msg == msg)
            n++;
    return n;
}

// fontconfig keeps a few bytes of the configuration it parses (the caption
// font is matched through it) without a pointer to them: the library's own.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
