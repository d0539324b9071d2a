// The command dispatcher driven as the user drives it: the mode switch from
// the menu and the accelerators, and every command id reaching its owner.
#include "commandworld.h"
#include "display/display.h"
#include "resources/commands.h"

#include <gtest/gtest.h>

namespace {

TEST(Dispatch, DrawAndPaintModeSwitchFromTheMenuAndTheAccelerators)
{
    HWND child = NewImage(300, 200);
    IMAGEWINSTRUCT *r = RecordOf(child);
    ASSERT_TRUE(r);
    SendMessage(hwndFrame, WM_COMMAND, IDM_ENTER_PAINTMODE, 0);
    Pump();
    UiToolState.currentTool = IDM_TOOL_MOVER;
    auto drawing = [&] {
        EXPECT_EQ(GetMenu(hwndFrame), hDrawMenu);
        return UiToolState.mode == DrawingMode && (r->stateFlags & STATE_DRAWMODE);
    };
    ASSERT_FALSE(drawing());

    RunScript({"key ctrl+shift+d", "wait"});
    EXPECT_TRUE(drawing());
    // Draw mode takes its own pair of tools; paint mode gets its own back.
    EXPECT_EQ(UiToolState.currentTool, IDM_TOOL_PICK);
    RunScript({"key alt+f", "wait", "key t", "wait"});
    EXPECT_FALSE(drawing());
    EXPECT_EQ(UiToolState.currentTool, IDM_TOOL_MOVER);
    RunScript({"key alt+f", "wait", "key w", "wait"});
    EXPECT_TRUE(drawing());
    RunScript({"key ctrl+shift+p", "wait"});
    EXPECT_FALSE(drawing());
    EXPECT_EQ(UiToolState.mode, PaintingMode);
    CloseAllImages();
}

}  // namespace
