/*
 * Plays the user from a second thread while the test's own thread runs message loops. WithScript
 * holds the two together: the script waits for idle, feeds input, then sets a flag and posts a
 * message to wake the waiting thread. The key, click and dialog steps idle before and after their
 * input, so one step is handled before the next begins. Pump and PumpUntil dispatch messages on
 * the calling thread instead.
 */
#include "uitest.h"
#include "driver/driver.h"
#include "user/dialog.h"

#include <atomic>
#include <chrono>
#include <thread>

void WithScript(const std::function<void()> &script, const std::function<void()> &body)
{
    std::atomic<bool> done{false};
    // Taken here because inside the lambda it would be the script thread's id.
    DWORD self = GetCurrentThreadId();
    std::thread t([&] {
        Idle();
        script();
        done = true;
        // done is set before the post, so the woken loop sees it; without a message WaitMessage
        // could sleep on.
        PostThreadMessage(self, WM_NULL, 0, 0);
    });
    body();
    // Waiting in the queue keeps this thread idle for the script's last steps.
    while (!done) {
        MSG m;
        if (PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        } else {
            WaitMessage();
        }
    }
    t.join();
}

void Idle()
{
    WaitIdle(10000);
}

void Key(UINT vk, UINT mod1, UINT mod2)
{
    Idle();
    if (mod1)
        UserKeyInput(mod1, true, 0, false);
    if (mod2)
        UserKeyInput(mod2, true, 0, false);
    UserKeyInput(vk, true, 0, false);
    Idle();
    UserKeyInput(vk, false, 0, false);
    // Modifiers go up in the reverse of the order they went down.
    if (mod2)
        UserKeyInput(mod2, false, 0, false);
    if (mod1)
        UserKeyInput(mod1, false, 0, false);
    Idle();
}

void Click(int x, int y)
{
    Idle();
    UserMouseInput(WM_MOUSEMOVE, x, y);
    UserMouseInput(WM_LBUTTONDOWN, x, y);
    Idle();
    UserMouseInput(WM_LBUTTONUP, x, y);
    Idle();
}

bool DialogLine(const char *line, std::string *error)
{
    Idle();
    std::string err;
    bool ok = dlg::DialogCommand(line, &err);
    if (error)
        *error = err;
    Idle();
    return ok;
}

bool PumpUntil(const bool &flag, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!flag) {
        MSG m;
        if (PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
            continue;
        }
        if (std::chrono::steady_clock::now() > end)
            return false;
        WaitMessage(); // the script posts WM_NULL when it is done
    }
    return true;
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
