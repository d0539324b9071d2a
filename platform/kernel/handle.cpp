// The handle table: one table for every kernel object. A handle is a slot
// index with the slot's generation count, so a closed handle stays dead
// long after its slot is reused; free slots are reused oldest first.
// Values fit in 31 bits (HFILE is an int) and are multiples of 4.
#include "kernel/kernel_private.h"

#include <deque>

namespace {

const unsigned IndexBits = 18;
const unsigned IndexMask = (1u << IndexBits) - 1;
const unsigned GenerationMask = 0x7FF;

struct Slot {
    KRef obj;
    unsigned generation = 1;
};

struct HandleTable {
    std::mutex lock;
    std::vector<Slot> slots{1};  // slot 0 is never used
    std::deque<unsigned> freeSlots;
};

HandleTable &Table()
{
    static HandleTable *table = new HandleTable;  // outlives every static destructor
    return *table;
}

HANDLE Encode(unsigned index, unsigned generation)
{
    return (HANDLE)(UINT_PTR)((((generation & GenerationMask) << IndexBits) | index) << 2);
}

bool Decode(HANDLE h, unsigned *index, unsigned *generation)
{
    UINT_PTR v = (UINT_PTR)h;
    if (v == 0 || (v & 3) || v >= (1ull << 31))
        return false;
    v >>= 2;
    *index = (unsigned)(v & IndexMask);
    *generation = (unsigned)(v >> IndexBits);
    return *index != 0;
}

} // namespace

HANDLE HandleInsert(KRef obj)
{
    if (!obj) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    HandleTable &t = Table();
    KernelLock g(t.lock);
    unsigned index;
    if (!t.freeSlots.empty()) {
        index = t.freeSlots.front();
        t.freeSlots.pop_front();
    } else if (t.slots.size() <= IndexMask) {
        index = (unsigned)t.slots.size();
        t.slots.emplace_back();
    } else {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    t.slots[index].obj = std::move(obj);
    return Encode(index, t.slots[index].generation);
}

// The live slot of h, or null. Table lock held.
static Slot *LiveSlot(HandleTable &t, HANDLE h)
{
    unsigned index, generation;
    if (!Decode(h, &index, &generation) || index >= t.slots.size())
        return nullptr;
    Slot &slot = t.slots[index];
    return slot.obj && (slot.generation & GenerationMask) == generation ? &slot : nullptr;
}

KRef HandleGet(HANDLE h)
{
    HandleTable &t = Table();
    KernelLock g(t.lock);
    if (Slot *slot = LiveSlot(t, h))
        return slot->obj;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

KRef HandleGetKind(HANDLE h, KObjectKind k)
{
    KRef obj = HandleGet(h);
    if (obj && obj->kind != k) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return obj;
}

bool HandleRemove(HANDLE h, KRef *removed)
{
    HandleTable &t = Table();
    KernelLock g(t.lock);
    Slot *slot = LiveSlot(t, h);
    if (!slot) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // The object is handed out so that its destructor runs outside the
    // table's lock.
    *removed = std::move(slot->obj);
    slot->obj.reset();
    slot->generation++;
    t.freeSlots.push_back((unsigned)(slot - t.slots.data()));
    return true;
}

BOOL WINAPI CloseHandle(HANDLE hObject)
{
    if (hObject == PSEUDO_PROCESS || hObject == PSEUDO_THREAD)
        return TRUE;
    KRef removed;
    if (!HandleRemove(hObject, &removed))
        return FALSE;
    removed.reset();
    return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE hSourceProcess, HANDLE hSource, HANDLE hTargetProcess,
                            LPHANDLE lpTarget, DWORD, BOOL, DWORD dwOptions)
{
    if (hSourceProcess != PSEUDO_PROCESS || hTargetProcess != PSEUDO_PROCESS || !lpTarget) {
        SetLastError(hSourceProcess != PSEUDO_PROCESS || hTargetProcess != PSEUDO_PROCESS
                         ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    KRef obj;
    if (hSource == PSEUDO_THREAD)
        obj = CurrentThreadRef();
    else if (hSource == PSEUDO_PROCESS) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    } else
        obj = HandleGet(hSource);
    if (!obj)
        return FALSE;
    HANDLE h = HandleInsert(obj);
    if (!h)
        return FALSE;
    if (dwOptions & DUPLICATE_CLOSE_SOURCE)
        CloseHandle(hSource);
    *lpTarget = h;
    return TRUE;
}
