// Hooks: chains per type, newest first, for one thread (or every thread
// when made with thread 0). A hook may unhook itself, or another, while the
// chain runs: CallNextHookEx finds the next hook by its place in the chain,
// which the handle carries.
#include "user/user.h"

#include <algorithm>

namespace user {

struct Hook {
    int type;
    HOOKPROC proc;
    DWORD tid;        // 0: every thread
    uintptr_t serial; // the HHOOK value; larger is newer
};

static std::vector<Hook> &g_hooks = *new std::vector<Hook>;
static std::unordered_map<uintptr_t, int> &g_hookTypes = *new std::unordered_map<uintptr_t, int>;
static uintptr_t g_nextHook = 0x5000;

// The newest live hook of type for this thread older than `below`.
static bool NextHookLocked(int type, DWORD tid, uintptr_t below, Hook *out)
{
    bool found = false;
    for (const Hook &h : g_hooks) {
        if (h.type != type || (h.tid && h.tid != tid) || h.serial >= below)
            continue;
        if (!found || h.serial > out->serial) {
            *out = h;
            found = true;
        }
    }
    return found;
}

LRESULT CallHooks(int type, int code, WPARAM wParam, LPARAM lParam, bool *called)
{
    Hook h;
    {
        Guard g(UserLock());
        if (!NextHookLocked(type, CurrentTid(), UINTPTR_MAX, &h)) {
            if (called)
                *called = false;
            return 0;
        }
    }
    if (called)
        *called = true;
    return h.proc(code, wParam, lParam);
}

void RemoveThreadHooksLocked(DWORD tid)
{
    g_hooks.erase(std::remove_if(g_hooks.begin(), g_hooks.end(), [&](const Hook &h) { return h.tid == tid; }),
                  g_hooks.end());
}

} // namespace user

using namespace user;

HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId)
{
    if (!proc || idHook < WH_MSGFILTER || idHook > WH_FOREGROUNDIDLE)
        return nullptr;
    UserStart();
    Guard g(UserLock());
    uintptr_t serial = ++g_nextHook;
    g_hooks.push_back({idHook, proc, threadId, serial});
    g_hookTypes[serial] = idHook;
    return (HHOOK)serial;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook)
{
    Guard g(UserLock());
    uintptr_t serial = (uintptr_t)hook;
    auto it = std::find_if(g_hooks.begin(), g_hooks.end(), [&](const Hook &h) { return h.serial == serial; });
    if (it == g_hooks.end())
        return FALSE;
    g_hooks.erase(it);
    return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    Hook h;
    {
        Guard g(UserLock());
        auto t = g_hookTypes.find((uintptr_t)hook);
        if (t == g_hookTypes.end() || !NextHookLocked(t->second, CurrentTid(), (uintptr_t)hook, &h))
            return 0;
    }
    return h.proc(code, wParam, lParam);
}
