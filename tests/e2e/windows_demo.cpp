// A small program over the layer's Win32 interface, driven by the input
// script of the end-to-end tests: an overlapped window with a child. The
// child paints its clicks as green squares and a drag as a black line; the
// frame paints a rectangle that the key "r" turns red. Each event it takes
// is printed on standard output, one a line.
#include "win32.h"

#include <stdio.h>
#include <string.h>
#include <vector>

static std::vector<POINT> g_clicks;
static std::vector<POINT> g_path;
static bool g_red = false;
static bool g_taskDone = false;
static HWND g_frame;

// A background task that computes for a while, then tells the frame: the
// script's idle wait must cover it although every queue is empty meanwhile.
static DWORD WINAPI Task(LPVOID)
{
    DWORD start = GetTickCount();
    volatile unsigned long x = 0;
    while (GetTickCount() - start < 400)
        x = x * 31 + 7;
    PostMessage(g_frame, WM_USER + 1, 0, 0);
    return 0;
}

// The key "h" keeps the program busy for a second, longer than the
// display's repeat delay, while the script still holds the key.
static DWORD WINAPI Hold(LPVOID)
{
    DWORD start = GetTickCount();
    volatile unsigned long x = 0;
    while (GetTickCount() - start < 1000)
        x = x * 31 + 7;
    return 0;
}
static bool g_dragging = false;

static void Say(const char *text, int a, int b)
{
    printf("%s %d %d\n", text, a, b);
    fflush(stdout);
}

static LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_LBUTTONDOWN:
        g_clicks.push_back({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        g_path.clear();
        g_path.push_back(g_clicks.back());
        g_dragging = true;
        SetCapture(hwnd);
        Say("down", GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        InvalidateRect(hwnd, NULL, TRUE);
        return 0;
    case WM_MOUSEMOVE:
        if (g_dragging && (wParam & MK_LBUTTON)) {
            g_path.push_back({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            InvalidateRect(hwnd, NULL, TRUE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (g_dragging) {
            g_dragging = false;
            ReleaseCapture();
            Say("up", GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
        for (const POINT &p : g_clicks) {
            RECT r = {p.x - 4, p.y - 4, p.x + 5, p.y + 5};
            FillRect(dc, &r, green);
        }
        DeleteObject(green);
        if (g_path.size() > 1) {
            HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
            HGDIOBJ old = SelectObject(dc, pen);
            MoveToEx(dc, g_path[0].x, g_path[0].y, NULL);
            for (size_t i = 1; i < g_path.size(); i++)
                LineTo(dc, g_path[i].x, g_path[i].y);
            SelectObject(dc, old);
            DeleteObject(pen);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

static LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CHAR:
        Say("char", (int)wParam, 0);
        if (wParam == 'r') {
            g_red = true;
            InvalidateRect(hwnd, NULL, TRUE);
        }
        if (wParam == 'b' || wParam == 'h') {
            DWORD id;
            HANDLE t = CreateThread(NULL, 0, wParam == 'b' ? Task : Hold, NULL, 0, &id);
            if (t)
                CloseHandle(t);
        }
        return 0;
    case WM_USER + 1:
        g_taskDone = true;
        Say("task", 1, 0);
        InvalidateRect(hwnd, NULL, TRUE);
        return 0;
    case WM_KEYDOWN:
        Say("key", (int)wParam, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH b = CreateSolidBrush(g_red ? RGB(255, 0, 0) : RGB(0, 0, 255));
        RECT r = {250, 20, 350, 80};
        FillRect(dc, &r, b);
        DeleteObject(b);
        if (g_taskDone) {
            HBRUSH done = CreateSolidBrush(RGB(0, 128, 0));
            RECT d = {250, 100, 350, 140};
            FillRect(dc, &d, done);
            DeleteObject(done);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A second start: finds the first instance's frame, raises it and ends.
static int SecondInstance()
{
    HWND first = FindWindow("DemoFrame", "Pellora Demo");
    if (!first) {
        printf("none\n");
        return 1;
    }
    char title[64];
    GetWindowText(first, title, sizeof title);
    char cls[64];
    GetClassName(first, cls, sizeof cls);
    printf("found %s %s %d\n", cls, title, IsWindow(first) ? 1 : 0);
    SetForegroundWindow(first);
    ShowWindow(first, SW_RESTORE);
    printf("post %d\n", PostMessage(first, WM_CLOSE, 0, 0) ? 1 : 0);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "--second") == 0)
        return SecondInstance();
    WNDCLASS wc = {};
    wc.lpfnWndProc = FrameProc;
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "DemoFrame";
    RegisterClass(&wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ChildProc;
    wc.hbrBackground = CreateSolidBrush(RGB(255, 255, 0));
    wc.lpszClassName = "DemoChild";
    RegisterClass(&wc);

    HWND frame = g_frame = CreateWindow("DemoFrame", "Pellora Demo", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, 400, 300,
                              NULL, NULL, NULL, NULL);
    CreateWindow("DemoChild", "", WS_CHILD | WS_BORDER | WS_VISIBLE, 20, 20, 200, 150, frame, (HMENU)1, NULL, NULL);
    ShowWindow(frame, SW_SHOWNORMAL);
    UpdateWindow(frame);
    Say("ready", 0, 0);
    MSG m;
    while (GetMessage(&m, NULL, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    Say("quit", (int)m.wParam, 0);
    return (int)m.wParam;
}

// fontconfig keeps a few bytes of the configuration it parses (the caption
// font is matched through it) without a pointer to them: the library's own.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
