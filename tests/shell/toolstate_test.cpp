// Per-thread tool state: a task's copy keeps what it started with, and the
// pointers inside a copy point into the copy.
#include "shell/shell.h"

#include <gtest/gtest.h>

namespace {

// Runs a task thread beside a main thread that edits its tool state, to show that the task works
// on its own copy. TaskThread takes the copy, signals copied and waits for go; between those two
// events the test changes the preset and the red value. The task then writes what its state still
// holds into a TaskSeen on the test's stack, which the test reads only after the thread has ended.
struct TaskSeen {
    HANDLE copied, go;
    LONG presetId;
    bool ownPreset, ownPalette;
    BYTE primaryRed;
};

DWORD WINAPI TaskThread(LPVOID param)
{
    TaskSeen *seen = (TaskSeen *)param;
    if (!ThreadToolState(1))
        return 1;
    SetEvent(seen->copied);
    WaitForSingleObject(seen->go, INFINITE);  // the user changes things meanwhile
    TOOLSTATESTRUCT *t = tlsToolState;
    seen->presetId = t->currentPreset->values[6];
    // A plain struct copy would leave this pointer in the main state's array, outside the task's
    // own ten presets.
    seen->ownPreset = t->currentPreset >= t->presets && t->currentPreset < t->presets + 10;
    seen->ownPalette = t->posterize.p.palette == t->palette;
    seen->primaryRed = t->primaryColor.red;
    ThreadToolState(0);
    return 0;
}

TEST(ToolState, ATaskKeepsTheSettingsItStartedWith)
{
    InitializeCriticalSection(&ToolStateLock);
    ToolStateGlobals.primaryColor.red = 10;
    ASSERT_EQ(InitToolState(1), 1);
    TOOLSTATESTRUCT *main = tlsToolState;
    ASSERT_EQ(main, MainToolState);
    EXPECT_EQ(main->currentPreset, &main->presets[0]);  // blur
    EXPECT_EQ(main->currentPreset->values[6], 6320);
    EXPECT_EQ(main->posterize.p.palette, main->palette);

    TaskSeen seen = {};
    seen.go = CreateEvent(NULL, TRUE, FALSE, NULL);
    seen.copied = CreateEvent(NULL, TRUE, FALSE, NULL);
    HANDLE thread = CreateThread(NULL, 0, TaskThread, &seen, 0, NULL);
    // The edits must wait for the copy, or the task could start with 99 instead of 10. The time
    // limit keeps a task that returned without signalling from hanging the test.
    ASSERT_EQ(WaitForSingleObject(seen.copied, 10000), WAIT_OBJECT_0);
    EnterCriticalSection(&ToolStateLock);
    main->currentPreset = &main->presets[1];  // sharpen
    main->primaryColor.red = 99;
    LeaveCriticalSection(&ToolStateLock);
    SetEvent(seen.go);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(seen.go);
    CloseHandle(seen.copied);
    EXPECT_EQ(seen.presetId, 6320);
    EXPECT_TRUE(seen.ownPreset);
    EXPECT_TRUE(seen.ownPalette);
    EXPECT_EQ(seen.primaryRed, 10);

    // Into itself: nothing happens.
    PutMainToolState(main);
    GetMainToolState(main);
    EXPECT_EQ(main->currentPreset, &main->presets[1]);

    // Back into the globals at the end.
    ASSERT_EQ(InitToolState(0), 1);
    EXPECT_EQ(tlsToolState, nullptr);
    // The 99 was set in the main state only, so finding it here shows that InitToolState(0) wrote
    // the state back.
    EXPECT_EQ(ToolStateGlobals.primaryColor.red, 99);
    EXPECT_EQ(ToolStateGlobals.posterize.p.palette, ToolStateGlobals.palette);
    DeleteCriticalSection(&ToolStateLock);
    ResetSettings();
}

} // namespace
