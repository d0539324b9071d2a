// Per-thread state: the tool state and queue records of each thread, the
// thread-local block, and the program-wide locks.
#include "shell/shell.h"
#include "imagestore/imagestore.h"

#include <string.h>

// Gives each thread its own tool settings, so that a running task keeps its values while the user
// changes others. InitToolState fills the user-interface thread's record from ToolStateGlobals,
// and ThreadToolState copies that record for another thread. A copied record still carries
// pointers into its source, so RepointToolState has to follow before they are used. The queue
// record is shared instead: ThreadToolState hands out MainQueue itself.
CRITICAL_SECTION ImageLock;
CRITICAL_SECTION ToolStateLock;
CRITICAL_SECTION DialogLock;
HWND hwndFrame;
HWND hwndMDIClient;

TOOLSTATESTRUCT *MainToolState;
QUEUESTRUCT *MainQueue;
QUEUESTRUCT QueueGlobals;

// The record's pointers stay null here, as it is returned by value and its final address is not
// yet known; RepointToolState sets them later.
TOOLSTATESTRUCT MakeBuiltinToolState()
{
    TOOLSTATESTRUCT t;
    memset(&t, 0, sizeof t);
    t.mode = 6015;
    const LONG ids[5] = {6303, 2120, 2120, 2110, 2501};
    memcpy(t.rememberedIds, ids, sizeof ids);
    t.currentTool = 2120;
    t.currentObjectTool = 2120;
    t.transparency = 255;
    for (LONG &v : t.fourValues)
        v = 255;
    t.returnCommand = 2120;
    t.drawObjectTool = 2120;
    t.fillButton = 2110;
    t.oneId = 28001;
    // The order must match PresetRowOf: 6322 sits in row 7, after 6327, not in numeric order.
    const LONG presetIds[10] = {6320, 6321, 6323, 6324, 6325, 6326, 6327, 6322, 6328, 0};
    for (int i = 0; i < 10; i++)
        t.presets[i].values[6] = presetIds[i];
    t.monochrome[0] = 30602;
    t.mergeMode = 6430;
    t.edge.values[0] = 28001;
    NEWIMAGESTRUCT &n = t.newImage;
    n.orientation = 1971;
    n.preset = 1981;
    n.resolution = 300;
    n.units = 1972;
    n.pixelAspect = n.aspectBase = 100;
    n.resolutions[0] = n.resolutions[1] = 300;
    n.bitsPerPixel = 32;
    n.bytesPerPixel = 4;
    n.colorModel = MODEL_RGB;
    return t;
}



// Returns a reference so that the tlsToolState macro can be assigned to; each thread's slot starts
// as NULL.
TOOLSTATESTRUCT *&TlsToolState(void)
{
    static thread_local TOOLSTATESTRUCT *slot;
    return slot;
}

QUEUESTRUCT *&TlsQueue(void)
{
    static thread_local QUEUESTRUCT *slot;
    return slot;
}

BYTE **TlsRowBuffers(void)
{
    static thread_local BYTE *slots[2];
    return slots;
}

static int PresetRowOf(LONG filterId)
{
    switch (filterId) {
    case 6320: return 0;
    case 6321: return 1;
    case 6323: return 2;
    case 6324: return 3;
    case 6325: return 4;
    case 6326: return 5;
    case 6327: return 6;
    case 6322: return 7;
    case 6328: return 8;
    // Row 9 takes any other id, including the 0 that the built-in presets store there.
    default: return 9;
    }
}

// The copied current-preset pointer still names a row of the source
// record; its filter id (value 6) finds the same row in this one.
void RepointToolState(TOOLSTATESTRUCT *record)
{
    // The id is read through the old pointer, so the source record must still be allocated. A null
    // pointer selects 6320, which is row 0.
    LONG id = record->currentPreset ? record->currentPreset->values[6] : 6320;
    record->currentPreset = &record->presets[PresetRowOf(id)];
    record->posterize.p.palette = record->palette;
    // The custom filter row's tenth value points to the custom filter block.
    LONG_PTR block = (LONG_PTR)record->customFilter;
    // A 64-bit pointer is as wide as two LONGs and fills values 8 and 9 of the row.
    memcpy(&record->presets[8].values[8], &block, sizeof block);
}

// Carries the two pointers over as offsets: a parsePos 12 characters into the source line ends up
// 12 characters into the target's own line. A null pointer becomes the start of the line.
static void CopyQueue(QUEUESTRUCT *to, const QUEUESTRUCT *from)
{
    ptrdiff_t pos = from->parsePos ? from->parsePos - from->line : 0;
    ptrdiff_t end = from->lineEnd ? from->lineEnd - from->line : 0;
    *to = *from;
    to->parsePos = to->line + pos;
    to->lineEnd = to->line + end;
}

// The caller holds ToolStateLock whenever another thread may run.
void SyncToolState(int toThread)
{
    // Either record may be absent and is then skipped. The tool state is copied with its pointers
    // unchanged, so the caller re-points them.
    TOOLSTATESTRUCT *t = tlsToolState;
    QUEUESTRUCT *q = tlsQueue;
    if (t) {
        if (toThread)
            *t = ToolStateGlobals;
        else
            ToolStateGlobals = *t;
    }
    if (q) {
        if (toThread)
            CopyQueue(q, &QueueGlobals);
        else
            CopyQueue(&QueueGlobals, q);
    }
}

int InitToolState(int make)
{
    if (!make) {
        // The settings go back to the globals before the records are freed, since this copy reads
        // them through the thread's slots.
        SyncToolState(0);
        ToolStateGlobals.posterize.p.palette = ToolStateGlobals.palette;
        MemFree(MainToolState);
        MemFree(MainQueue);
        MainToolState = NULL;
        MainQueue = NULL;
        tlsToolState = NULL;
        tlsQueue = NULL;
        return 1;
    }
    TOOLSTATESTRUCT *t = (TOOLSTATESTRUCT *)MemCalloc(1, sizeof(TOOLSTATESTRUCT));
    if (!t)
        return 0;
    // Both records exist or neither does: if the second allocation fails, the first is freed and
    // no global or slot has been set yet.
    QUEUESTRUCT *q = (QUEUESTRUCT *)MemCalloc(1, sizeof(QUEUESTRUCT));
    if (!q) {
        MemFree(t);
        return 0;
    }
    MainToolState = t;
    MainQueue = q;
    tlsToolState = t;
    tlsQueue = q;
    RepointToolState(&ToolStateGlobals);
    SyncToolState(1);
    // The copy's pointer still names a row of ToolStateGlobals. Start-up selects row 0, whatever
    // the globals had selected.
    t->currentPreset = &t->presets[0];
    RepointToolState(t);
    return 1;
}

int ThreadToolState(int make)
{
    // Frees only the tool state; the queue slot points to the shared MainQueue, which this thread
    // does not own.
    if (!make) {
        MemFree(tlsToolState);
        tlsToolState = NULL;
        return 1;
    }
    TOOLSTATESTRUCT *t = (TOOLSTATESTRUCT *)MemCalloc(1, sizeof(TOOLSTATESTRUCT));
    if (!t)
        return 0;
    EnterCriticalSection(&ToolStateLock);
    if (MainToolState)
        *t = *MainToolState;
    tlsQueue = MainQueue;
    // This clears the flag in the shared record, so every thread that uses MainQueue sees the
    // change.
    if (MainQueue)
        MainQueue->flags &= ~(DWORD)QUEUE_PLAYING;
    LeaveCriticalSection(&ToolStateLock);
    RepointToolState(t);
    tlsToolState = t;
    return 1;
}

void PutMainToolState(TOOLSTATESTRUCT *record)
{
    if (!record || record == MainToolState || !MainToolState)
        return;
    EnterCriticalSection(&ToolStateLock);
    *MainToolState = *record;
    // Done inside the lock, because other threads copy this record and must not meet pointers into
    // the caller's.
    RepointToolState(MainToolState);
    LeaveCriticalSection(&ToolStateLock);
}

void GetMainToolState(TOOLSTATESTRUCT *record)
{
    if (!record || record == MainToolState || !MainToolState)
        return;
    EnterCriticalSection(&ToolStateLock);
    *record = *MainToolState;
    LeaveCriticalSection(&ToolStateLock);
    RepointToolState(record);
}
