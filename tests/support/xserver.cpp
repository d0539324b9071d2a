// Starting an Xvfb server of the caller's own.
#include "xserver.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts Xvfb on display number n; "" when it did not start (the number
// is taken).
static std::string StartServer(int n, Display **conn)
{
    std::string display = ":" + std::to_string(n);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", (char *)nullptr);
        _exit(127);
    }
    if (pid < 0)
        return "";
    for (int i = 0; i < 200; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return ""; // gone: the number belongs to another server
        if ((*conn = XOpenDisplay(display.c_str())) != nullptr) {
            if (waitpid(pid, nullptr, WNOHANG) == 0)
                return display;
            XCloseDisplay(*conn);
            *conn = nullptr;
            return "";
        }
        usleep(25000);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return "";
}

std::string StartOwnXServer(Display **conn)
{
    std::string display;
    for (int i = 0; i < 5 && display.empty(); i++)
        display = StartServer(1000 + (int)((getpid() + i * 7919L) % 30000), conn);
    return display;
}
