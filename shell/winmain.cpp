// Start-up and shutdown of Pellora. This first form only runs the message
// loop of a process with no windows yet; the frame and the start-up steps
// arrive with the shell.
#include "win32.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    (void)hInstance;
    (void)hPrevInstance;
    (void)lpCmdLine;
    (void)nCmdShow;
    return 0;
}
