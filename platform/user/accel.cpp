// Accelerator tables: loading, copying and the handles behind HACCEL.
#include "user/accel.h"
#include "user/resource.h"
#include "win32.h"

#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// Keeps accelerator tables in one process-wide map from handle to entries, guarded by a single
// mutex. Loading from a resource and creating from an array both build a vector and pass it to
// NewTable, which issues the handle. Lookups copy the entries out under the lock, so a caller's
// copy outlives the destruction of its table.
std::mutex &lock()
{
    static auto *m = new std::mutex;
    return *m;
}

std::unordered_map<HACCEL, std::vector<ACCEL>> &tables()
{
    static auto *t = new std::unordered_map<HACCEL, std::vector<ACCEL>>;
    return *t;
}

ULONG_PTR g_next = 0x20000;

HACCEL NewTable(std::vector<ACCEL> entries)
{
    std::lock_guard<std::mutex> g(lock());
    // Handles are counter values, not addresses: the first is 0x20004 and the next 0x20008, so
    // destroying a table does not free its number for reuse.
    g_next += 4;
    HACCEL h = (HACCEL)g_next;
    tables()[h] = std::move(entries);
    return h;
}

} // namespace

bool AccelEntries(HACCEL hAccel, std::vector<ACCEL> *out)
{
    std::lock_guard<std::mutex> g(lock());
    auto it = tables().find(hAccel);
    if (it == tables().end())
        return false;
    *out = it->second;
    return true;
}

HACCEL WINAPI LoadAccelerators(HINSTANCE hInstance, LPCSTR lpTableName)
{
    (void)hInstance;
    const RcEntry *e = RcFind(RT_ACCELERATOR, lpTableName);
    if (!e)
        return NULL;
    // Entries of 8 bytes: flags, key, command, padding; 0x80 marks the last.
    std::vector<ACCEL> v;
    // A partial entry at the end is not read: with a size of 20 the loop takes offsets 0 and 8,
    // then stops even without a last mark.
    for (DWORD off = 0; off + 8 <= e->size; off += 8) {
        WORD flags = RcWord(e->data + off);
        ACCEL a;
        a.fVirt = (BYTE)(flags & 0x7F);
        a.key = RcWord(e->data + off + 2);
        a.cmd = RcWord(e->data + off + 4);
        v.push_back(a);
        if (flags & 0x80)
            break;
    }
    return NewTable(std::move(v));
}

HACCEL WINAPI CreateAcceleratorTable(LPACCEL paccel, int cAccel)
{
    if (!paccel || cAccel <= 0)
        return NULL;
    return NewTable(std::vector<ACCEL>(paccel, paccel + cAccel));
}

BOOL WINAPI DestroyAcceleratorTable(HACCEL hAccel)
{
    std::lock_guard<std::mutex> g(lock());
    return tables().erase(hAccel) ? TRUE : FALSE;
}

int WINAPI CopyAcceleratorTable(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries)
{
    std::vector<ACCEL> v;
    if (!AccelEntries(hAccelSrc, &v))
        return 0;
    if (!lpAccelDst)
        return (int)v.size();
    int n = cAccelEntries < (int)v.size() ? cAccelEntries : (int)v.size();
    for (int i = 0; i < n; i++)
        lpAccelDst[i] = v[i];
    return n;
}
