// The object selection: clicks and rubber bands of the pick tool, select
// all, next and previous through the selection commands, with objects on
// hidden and locked layers never selected.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "objects/layers.h"
#include "objects/objdisp.h"
#include "objects/objects.h"
#include "objects/objselect.h"
#include "render_support.h"
#include "resources/commands.h"
#include "shell/settings.h"

namespace {

enum { OPEN = 3, HIDDEN = 2, LOCKED = 1 };

class Selection : public testing::Test {
protected:
    TestCanvas canvas{200, 200};
    std::vector<LAYERSTRUCT> layers;
    LAYERLISTSTRUCT list{};
    LAYERLISTSTRUCT *own = nullptr;
    int savedRadius = 0;
    void SetUp() override
    {
        const DWORD flags[] = {LAYER_VISIBLE | LAYER_EDITABLE, LAYER_EDITABLE, LAYER_VISIBLE};
        for (int i = 0; i < 3; i++) {
            LAYERSTRUCT l;
            memset(&l, 0, sizeof l);
            l.id = 3 - i;
            l.flags = flags[i];
            layers.push_back(l);
        }
        list = {3, 0, layers.data()};
        own = canvas.rec->layers;
        canvas.rec->layers = &list;
        savedRadius = ObjectMinFindRadius;
        ObjectMinFindRadius = 5;
        SelectedCount = 0;
        CurrentObject = nullptr;
    }
    void TearDown() override
    {
        SelectedCount = 0;
        CurrentObject = nullptr;
        canvas.rec->layers = own;
        ObjectMinFindRadius = savedRadius;
    }
    // A rectangle given in window pixels, appended on top.
    OBJSTRUCT *Box(int x1, int y1, int x2, int y2, int layer = OPEN)
    {
        OBJSTRUCT *o = NewObject();
        const INT rect[4] = {canvas.UnitsX(x1), canvas.UnitsY(y2), canvas.UnitsX(x2), canvas.UnitsY(y1)};
        InitRectObjectData(o, rect);
        o->layerId = layer;
        ComputeObjectBounds(o, o->xform, canvas.rec);
        ObjListAppend(&canvas.doc()->objects, o);
        return o;
    }
    // Press and release in window pixels.
    void Pick(int x1, int y1, int x2, int y2, bool shift = false)
    {
        (shift ? PickSelectToggle : PickSelectReplace)(canvas.UnitsX(x1), canvas.UnitsY(y1), canvas.UnitsX(x2),
                                                        canvas.UnitsY(y2), canvas.rec);
    }
    void Command(int id) { ObjectWindowMessage(canvas.window, WM_COMMAND, (WPARAM)id, 0); }
    std::vector<int> Selected()
    {
        std::vector<int> out;
        int i = 0;
        for (OBJSTRUCT *o = canvas.doc()->objects.head; o; o = o->next, i++)
            if (o->selected)
                out.push_back(i);
        return out;
    }
};

TEST_F(Selection, ClickTakesTheTopmostGrownBoundsAndShiftClickToggles)
{
    OBJSTRUCT *low = Box(20, 20, 100, 100);
    OBJSTRUCT *top = Box(60, 60, 140, 140);
    Pick(80, 80, 80, 80);  // in both boxes
    EXPECT_EQ(Selected(), std::vector<int>{1});
    EXPECT_EQ(CurrentObject, top);
    EXPECT_EQ(SelectedCount, 1);
    Pick(22, 22, 24, 23);  // a move below the find radius is still a click
    EXPECT_EQ(Selected(), std::vector<int>{0});
    Pick(144, 144, 144, 144);  // within the find radius outside the top box
    EXPECT_EQ(Selected(), std::vector<int>{1});
    Pick(180, 20, 180, 20);  // empty canvas
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(SelectedCount, 0);
    EXPECT_EQ(CurrentObject, nullptr);

    Pick(30, 30, 30, 30, true);
    Pick(130, 130, 130, 130, true);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
    EXPECT_EQ(SelectedCount, 2);
    EXPECT_EQ(CurrentObject, top);  // the topmost selected
    Pick(130, 130, 130, 130, true);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    EXPECT_EQ(CurrentObject, low);
    Pick(30, 30, 30, 30, true);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(SelectedCount, 0);
}

TEST_F(Selection, RubberBandTakesOnlyObjectsWhollyInside)
{
    Box(20, 20, 60, 60);
    Box(70, 20, 110, 60);
    Box(50, 100, 150, 150);  // crosses the band's edge
    Pick(10, 10, 120, 120);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
    EXPECT_EQ(SelectedCount, 2);
    Pick(10, 10, 65, 120);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    Pick(150, 10, 190, 50);  // nothing inside: the replace still cleared it
    EXPECT_TRUE(Selected().empty());

    // Shift-drag from nothing selected, then inverting one of them.
    Pick(10, 10, 160, 160, true);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
    Pick(65, 10, 115, 65, true);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
    EXPECT_EQ(SelectedCount, 2);
}

TEST_F(Selection, HiddenAndLockedLayersAreNeverSelected)
{
    Box(20, 20, 60, 60, HIDDEN);
    Box(20, 20, 60, 60, OPEN);
    Box(20, 20, 60, 60, LOCKED);
    Command(IDM_EDIT_SELECTALL);
    EXPECT_EQ(Selected(), std::vector<int>{1});
    Command(IDM_EDIT_SELECTNEXT);
    EXPECT_EQ(Selected(), std::vector<int>{1});  // nothing else selectable
    Command(IDM_EDIT_SELECTPREV);
    EXPECT_EQ(Selected(), std::vector<int>{1});
    Pick(40, 40, 40, 40);
    EXPECT_EQ(Selected(), std::vector<int>{1});
    Pick(10, 10, 70, 70, true);
    EXPECT_TRUE(Selected().empty());
    Pick(10, 10, 70, 70);
    EXPECT_EQ(Selected(), std::vector<int>{1});
    Command(IDM_EDIT_DESELECTALL);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(SelectedCount, 0);
}

TEST_F(Selection, NextAndPreviousWrapAndSkipWhatCannotBeSelected)
{
    OBJSTRUCT *a = Box(10, 10, 20, 20);
    Box(30, 10, 40, 20, LOCKED);
    OBJSTRUCT *c = Box(50, 10, 60, 20);
    Command(IDM_EDIT_SELECTNEXT);  // nothing selected: the command does nothing
    EXPECT_TRUE(Selected().empty());
    Pick(15, 15, 15, 15);
    Command(IDM_EDIT_SELECTNEXT);
    EXPECT_EQ(CurrentObject, c);
    EXPECT_EQ(Selected(), std::vector<int>{2});
    Command(IDM_EDIT_SELECTNEXT);  // wraps from the top to the bottom
    EXPECT_EQ(CurrentObject, a);
    Command(IDM_EDIT_SELECTPREV);  // wraps from the bottom to the top
    EXPECT_EQ(CurrentObject, c);
    EXPECT_EQ(SelectedCount, 1);
    Command(IDM_EDIT_SELECTALL);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
    EXPECT_EQ(CurrentObject, c);
}

}  // namespace
