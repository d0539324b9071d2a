// Dropped URI lists under libFuzzer: every input is the text/uri-list of a
// drop, turned into the local files it names and dropped onto a window
// that accepts files, which reads every name back from its WM_DROPFILES.
#include "platform/shell/shellsvc.h"
#include "win32.h"

#include <string.h>

#include <string>
#include <vector>

static HWND Target;

static LRESULT CALLBACK TargetProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    return DefWindowProc(h, m, w, l);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    WNDCLASS wc = {};
    wc.lpfnWndProc = TargetProc;
    wc.lpszClassName = "FuzzDropTarget";
    RegisterClass(&wc);
    Target = CreateWindow("FuzzDropTarget", "drop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150, NULL, NULL,
                          NULL, NULL);
    if (!Target)
        return 1;
    DragAcceptFiles(Target, TRUE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> files = ShellFilesFromUriList(std::string((const char *)data, size));
    for (const std::string &f : files)
        if (f.empty() || f[0] != '/' || f.find('\0') != std::string::npos)
            __builtin_trap();
    POINT pt = {60, 60};
    if (files.empty() || !ShellDropFiles(Target, files, pt))
        return 0;
    MSG m;
    if (!PeekMessage(&m, Target, WM_DROPFILES, WM_DROPFILES, PM_REMOVE))
        __builtin_trap();
    HDROP drop = (HDROP)m.wParam;
    // Every file dropped is read back, none more.
    if (DragQueryFile(drop, 0xFFFFFFFF, NULL, 0) != files.size())
        __builtin_trap();
    char name[MAX_PATH];
    for (UINT i = 0; i < files.size(); i++)
        if (DragQueryFile(drop, i, name, sizeof name) == 0)
            __builtin_trap();
    DragFinish(drop);
    return 0;
}
