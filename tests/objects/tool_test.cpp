// The rectangle and oval tools driven through the object layer's entry as
// the canvas hands it the mouse: the exclusive-or box while the button is
// down, erased exactly, and the selected object made at button up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/objdisp.h"
#include "objects/objects.h"
#include "objects/objtool.h"
#include "render_support.h"
#include "shell/frame.h"
#include "shell/settings.h"

namespace {

class Tools : public testing::Test {
protected:
    TestCanvas canvas{200, 200};
    void SetUp() override
    {
        canvas.rec->stateFlags |= STATE_ACTIVE;
        SelectedCount = 0;
        CurrentObject = nullptr;
        StrokeNodeCount = 0;
        ObjectMinFindRadius = 5;
        ObjectMinNodeDistance = 10;
    }
    void TearDown() override
    {
        StrokeNodeCount = 0;
        RubberShown = 0;
        SelectedCount = 0;
        CurrentObject = nullptr;
        CurrentObjectTool = 0;
    }
    LRESULT Send(UINT message, WPARAM keys, int x, int y)
    {
        return ObjectWindowMessage(canvas.window, message, keys, MAKELPARAM(x, y));
    }
    void Repaint()
    {
        InvalidateRect(canvas.window, nullptr, FALSE);
        UpdateWindow(canvas.window);
    }
    void Choose(int tool) { ObjectWindowMessage(canvas.window, WM_COMMAND, (WPARAM)tool, 0); }
    void Drag(int x1, int y1, int x2, int y2, WPARAM keys = 0)
    {
        Send(WM_LBUTTONDOWN, MK_LBUTTON | keys, x1, y1);
        Send(WM_MOUSEMOVE, MK_LBUTTON | keys, (x1 + x2) / 2, (y1 + y2) / 2);
        Send(WM_MOUSEMOVE, MK_LBUTTON | keys, x2, y2);
        Send(WM_LBUTTONUP, keys, x2, y2);
    }
    int Count()
    {
        int n = 0;
        for (OBJSTRUCT *o = canvas.doc()->objects.head; o; o = o->next)
            n++;
        return n;
    }
    static int Changed(const std::vector<BYTE> &a, const std::vector<BYTE> &b)
    {
        int n = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3];
        return n;
    }
    const BYTE *At(const std::vector<BYTE> &shown, int x, int y) { return &shown[((size_t)y * 200 + x) * 4]; }
};

TEST_F(Tools, RectangleDragMakesTheSelectedObjectOfTheBox)
{
    Choose(TOOL_RECT);
    EXPECT_EQ(CurrentObjectTool, TOOL_RECT);
    Drag(20, 30, 80, 70);
    ASSERT_EQ(Count(), 1);
    OBJSTRUCT *o = canvas.doc()->objects.head;
    EXPECT_EQ(o->type, OBJ_RECT);
    EXPECT_EQ(o->layerId, 1);  // the default layer, the active one
    EXPECT_TRUE(o->selected);
    EXPECT_EQ(SelectedCount, 1);
    EXPECT_EQ(CurrentObject, o);
    EXPECT_EQ(StrokeNodeCount, 0);
    const INT *data = (const INT *)o->data;
    EXPECT_EQ(data[0], -StandardDataExtent);
    EXPECT_EQ(data[3], StandardDataExtent);
    // The box in units: y counts up, so the window's top is the larger y.
    const INT x1 = canvas.UnitsX(20), x2 = canvas.UnitsX(80), y1 = canvas.UnitsY(70), y2 = canvas.UnitsY(30);
    EXPECT_EQ(o->xform->curWidth, x2 - x1);
    EXPECT_EQ(o->xform->curHeight, y2 - y1);
    EXPECT_EQ(o->xform->transX, (x1 + x2) >> 1);
    EXPECT_EQ(o->xform->transY, (y1 + y2) >> 1);
    // Drawn at its place with the default grey fill, nothing outside.
    const std::vector<BYTE> shown = canvas.Shown();
    EXPECT_EQ(At(shown, 50, 50)[2], 128);
    EXPECT_EQ(At(shown, 50, 50)[3], 255);
    EXPECT_EQ(At(shown, 100, 50)[3], 0);
    EXPECT_EQ(At(shown, 50, 90)[3], 0);
}

TEST_F(Tools, FeedbackIsTheBoxOutlineAndEachMoveErasesItExactly)
{
    Choose(TOOL_RECT);
    Repaint();
    const std::vector<BYTE> before = canvas.Shown();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 20, 20);
    EXPECT_EQ(Changed(before, canvas.Shown()), 0);  // a box of no size
    Send(WM_MOUSEMOVE, MK_LBUTTON, 40, 30);
    EXPECT_EQ(Changed(before, canvas.Shown()), 2 * 20 + 2 * 10 - 2);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 60, 60);
    const std::vector<BYTE> big = canvas.Shown();
    EXPECT_EQ(Changed(before, big), 4 * 40 - 2);
    EXPECT_NE(At(big, 20, 40)[0], At(before, 20, 40)[0]);
    EXPECT_EQ(At(big, 40, 30)[0], At(before, 40, 30)[0]);  // the first box's corner is gone
    // A repaint redraws the feedback once over what it restores.
    Repaint();
    EXPECT_EQ(Changed(big, canvas.Shown()), 0);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 20, 20);
    EXPECT_EQ(Changed(before, canvas.Shown()), 0);
    Send(WM_LBUTTONUP, 0, 20, 20);
    EXPECT_EQ(Count(), 1);
}

// The oval's feedback is its exact outline in the outline view: four
// Bezier quarters inside the box, touching its sides at their middles.
TEST_F(Tools, OvalFeedbackIsItsOutlineAndIsErasedExactly)
{
    Choose(TOOL_OVAL);
    Repaint();
    const std::vector<BYTE> before = canvas.Shown();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 40, 40);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 120, 100);
    const std::vector<BYTE> shown = canvas.Shown();
    EXPECT_GT(Changed(before, shown), 200);
    EXPECT_NE(At(shown, 80, 40)[0], At(before, 80, 40)[0]);    // top middle
    EXPECT_NE(At(shown, 40, 70)[0], At(before, 40, 70)[0]);    // left middle
    EXPECT_EQ(At(shown, 42, 42)[0], At(before, 42, 42)[0]);    // the box corner is outside
    EXPECT_EQ(At(shown, 80, 70)[0], At(before, 80, 70)[0]);    // not filled
    EXPECT_EQ(canvas.doc()->outlineView, 0);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 40, 40);
    EXPECT_EQ(Changed(before, canvas.Shown()), 0);
    Send(WM_LBUTTONUP, 0, 40, 40);
}

TEST_F(Tools, CtrlMakesASquareTowardsThePointerAtOnce)
{
    Choose(TOOL_RECT);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 100, 100);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 160, 80);
    const std::vector<BYTE> free = canvas.Shown();
    Send(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, 160, 80);  // Ctrl alone switches the box
    const std::vector<BYTE> square = canvas.Shown();
    EXPECT_NE(Changed(free, square), 0);
    EXPECT_NE(At(square, 100, 60)[3], 0);  // the short side grew up to 60
    Send(WM_LBUTTONUP, MK_CONTROL, 160, 80);
    ASSERT_EQ(Count(), 1);
    const XFORMSTRUCT *xf = canvas.doc()->objects.head->xform;
    EXPECT_EQ(xf->curWidth, xf->curHeight);
    EXPECT_EQ(xf->curWidth, canvas.UnitsX(160) - canvas.UnitsX(100));
    EXPECT_GT(xf->transY, canvas.UnitsY(100));  // above the press, where the pointer went
}

TEST_F(Tools, OvalAndClickAndInactiveWindow)
{
    Choose(TOOL_OVAL);
    Drag(20, 20, 60, 50);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(canvas.doc()->objects.head->type, OBJ_OVAL);
    // A click without moving: a selected object of no size, the other
    // deselected.
    Choose(TOOL_RECT);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 120, 120);
    Send(WM_LBUTTONUP, 0, 120, 120);
    ASSERT_EQ(Count(), 2);
    OBJSTRUCT *dot = canvas.doc()->objects.tail;
    EXPECT_EQ(dot->xform->curWidth, 0);
    EXPECT_EQ(dot->xform->curHeight, 0);
    EXPECT_TRUE(dot->selected);
    EXPECT_FALSE(canvas.doc()->objects.head->selected);
    EXPECT_EQ(SelectedCount, 1);
    // A button up without its press, and a window that is not the active
    // one, make nothing.
    Send(WM_LBUTTONUP, 0, 10, 10);
    canvas.rec->stateFlags &= ~(DWORD)STATE_ACTIVE;
    Drag(20, 100, 60, 150);
    EXPECT_EQ(Count(), 2);
}

// The draw tool: a user's sequence of presses, moves and releases (and a
// finishing key) and the path it makes, in window points.
struct StrokeStep {
    UINT message;
    int x, y;
};
struct NodeWant {
    int x, y, inX, inY, outX, outY;
    DWORD flags;
};
struct StrokeCase {
    const char *name;
    int bezier;
    std::vector<StrokeStep> steps;
    int type;  // -1: nothing made
    std::vector<NodeWant> nodes;
};

#define S NODE_INSTRAIGHT | NODE_OUTSTRAIGHT
static const StrokeCase StrokeCases[] = {
    {"freehand drag released on the first node closes",
     0,
     {{WM_LBUTTONDOWN, 20, 20}, {WM_MOUSEMOVE, 25, 25}, {WM_MOUSEMOVE, 40, 20}, {WM_MOUSEMOVE, 60, 40},
      {WM_MOUSEMOVE, 40, 60}, {WM_LBUTTONUP, 22, 23}},
     OBJ_CLOSEDPATH,
     {{20, 20, 20, 20, 20, 20, S}, {40, 20, 40, 20, 40, 20, S}, {60, 40, 60, 40, 60, 40, S},
      {40, 60, 40, 60, 40, 60, S}}},
    {"freehand drag released elsewhere, a click further, Space: open",
     0,
     {{WM_LBUTTONDOWN, 20, 20}, {WM_MOUSEMOVE, 50, 20}, {WM_LBUTTONUP, 55, 20}, {WM_MOUSEMOVE, 70, 50},
      {WM_MOUSEMOVE, 90, 90}, {WM_LBUTTONDOWN, 90, 90}, {WM_LBUTTONUP, 90, 90}, {WM_CHAR, ' ', 0}},
     OBJ_OPENPATH,
     {{20, 20, 20, 20, 20, 20, S}, {50, 20, 50, 20, 50, 20, S}, {90, 90, 90, 90, 90, 90, S}}},
    {"freehand press on the first node closes the clicks",
     0,
     {{WM_LBUTTONDOWN, 20, 20}, {WM_LBUTTONUP, 20, 20}, {WM_LBUTTONDOWN, 80, 20}, {WM_LBUTTONUP, 80, 20},
      {WM_LBUTTONDOWN, 80, 80}, {WM_LBUTTONUP, 80, 80}, {WM_MOUSEMOVE, 30, 30}, {WM_LBUTTONDOWN, 23, 18}},
     OBJ_CLOSEDPATH,
     {{20, 20, 20, 20, 20, 20, S}, {80, 20, 80, 20, 80, 20, S}, {80, 80, 80, 80, 80, 80, S}}},
    {"Esc with one node makes nothing", 0, {{WM_LBUTTONDOWN, 20, 20}, {WM_LBUTTONUP, 20, 20}, {WM_CHAR, 27, 0}}, -1, {}},
    {"Bezier clicks closed on the first node are corners",
     1,
     {{WM_LBUTTONDOWN, 20, 20}, {WM_LBUTTONUP, 20, 20}, {WM_MOUSEMOVE, 80, 20}, {WM_LBUTTONDOWN, 80, 20},
      {WM_LBUTTONUP, 80, 20}, {WM_MOUSEMOVE, 80, 80}, {WM_LBUTTONDOWN, 80, 80}, {WM_LBUTTONUP, 80, 80},
      {WM_MOUSEMOVE, 22, 21}, {WM_LBUTTONDOWN, 22, 21}, {WM_LBUTTONUP, 22, 21}},
     OBJ_CLOSEDPATH,
     {{20, 20, 20, 20, 20, 20, S}, {80, 20, 80, 20, 80, 20, S}, {80, 80, 80, 80, 80, 80, S}}},
    {"Bezier press-drag makes a smooth node, the right button ends it open",
     1,
     {{WM_LBUTTONDOWN, 20, 20}, {WM_LBUTTONUP, 20, 20}, {WM_MOUSEMOVE, 80, 20}, {WM_LBUTTONDOWN, 80, 20},
      {WM_MOUSEMOVE, 90, 30}, {WM_MOUSEMOVE, 100, 40}, {WM_LBUTTONUP, 100, 40}, {WM_MOUSEMOVE, 120, 120},
      {WM_RBUTTONDOWN, 120, 120}},
     OBJ_OPENPATH,
     {{20, 20, 20, 20, 20, 20, S}, {80, 20, 60, 0, 100, 40, 0}}},
    {"Bezier drag within the find radius leaves a corner; a command ends the stroke",
     1,
     {{WM_LBUTTONDOWN, 20, 20}, {WM_MOUSEMOVE, 23, 22}, {WM_LBUTTONUP, 23, 22}, {WM_MOUSEMOVE, 60, 60},
      {WM_LBUTTONDOWN, 60, 60}, {WM_LBUTTONUP, 60, 60}, {WM_COMMAND, TOOL_RECT, 0}},
     OBJ_OPENPATH,
     {{20, 20, 20, 20, 20, 20, S}, {60, 60, 60, 60, 60, 60, S}}},
};
#undef S

void PrintTo(const StrokeCase &c, std::ostream *os)
{
    *os << c.name;
}

class DrawTool : public Tools, public testing::WithParamInterface<StrokeCase> {
protected:
    void Play(const std::vector<StrokeStep> &steps)
    {
        for (const StrokeStep &s : steps) {
            if (s.message == WM_CHAR)
                ObjectWindowMessage(canvas.window, WM_CHAR, (WPARAM)s.x, 0);
            else if (s.message == WM_COMMAND)
                Choose(s.x);
            else
                Send(s.message, s.message == WM_LBUTTONDOWN || (s.message == WM_MOUSEMOVE && ToolDragActive) ? MK_LBUTTON : 0,
                     s.x, s.y);
        }
    }
};

TEST_P(DrawTool, MakesThePathWithItsNodesAndFlags)
{
    const StrokeCase &c = GetParam();
    ObjectDrawMode = c.bezier;
    Choose(TOOL_RECT);
    Drag(150, 150, 190, 190);  // selected, and deselected by the first press
    Choose(TOOL_DRAW);
    Repaint();
    Play(c.steps);
    EXPECT_EQ(StrokeNodeCount, 0);
    if (c.type < 0) {
        EXPECT_EQ(Count(), 1);
        return;
    }
    ASSERT_EQ(Count(), 2);
    OBJSTRUCT *o = canvas.doc()->objects.tail;
    EXPECT_EQ(o->type, c.type);
    EXPECT_TRUE(o->selected);
    EXPECT_FALSE(canvas.doc()->objects.head->selected);
    EXPECT_EQ(CurrentObject, o);
    const PATHSTRUCT *path = (const PATHSTRUCT *)o->data;
    ASSERT_EQ(path->count, (INT)c.nodes.size());
    for (size_t i = 0; i < c.nodes.size(); i++) {
        const NodeWant &w = c.nodes[i];
        const NODESTRUCT &n = path->nodes[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(n.x, canvas.UnitsX(w.x));
        EXPECT_EQ(n.y, canvas.UnitsY(w.y));
        EXPECT_NEAR(n.inX, canvas.UnitsX(w.inX), 1);  // the mirror of out, rounded apart
        EXPECT_NEAR(n.inY, canvas.UnitsY(w.inY), 1);
        EXPECT_EQ((long long)n.inX + n.outX, 2LL * n.x);
        EXPECT_EQ((long long)n.inY + n.outY, 2LL * n.y);
        EXPECT_EQ(n.outX, canvas.UnitsX(w.outX));
        EXPECT_EQ(n.outY, canvas.UnitsY(w.outY));
        EXPECT_EQ(n.flags, w.flags);
    }
    // The transform covers the flattened curve and maps it onto itself.
    EXPECT_EQ(o->xform->curWidth, o->dataBox[2] - o->dataBox[0] > 0 ? o->dataBox[2] - o->dataBox[0] : 1);
    EXPECT_EQ(o->xform->transX, 0);
    EXPECT_LE(o->box[0], o->dataBox[0]);
    // Every stroke and rubber feedback is gone: a full repaint shows the same.
    const std::vector<BYTE> finished = canvas.Shown();
    Repaint();
    EXPECT_EQ(Changed(finished, canvas.Shown()), 0);
}

INSTANTIATE_TEST_SUITE_P(Strokes, DrawTool, testing::ValuesIn(StrokeCases),
                         [](const testing::TestParamInfo<StrokeCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; p++)
                                 if (isalnum((unsigned char)*p))
                                     name += *p;
                             return name;
                         });

// A pending stroke on the screen is exactly its segments and the rubber
// band: hiding the band and erasing the segments gives back the canvas,
// and a repaint while it is pending draws the same again.
TEST_F(Tools, PendingStrokeFeedbackIsErasedExactly)
{
    for (int bezier = 0; bezier < 2; bezier++) {
        SCOPED_TRACE(bezier);
        ObjectDrawMode = bezier;
        Choose(TOOL_DRAW);
        Repaint();
        const std::vector<BYTE> before = canvas.Shown();
        Send(WM_LBUTTONDOWN, MK_LBUTTON, 20, 30);
        Send(WM_MOUSEMOVE, MK_LBUTTON, 45, 35);
        Send(WM_MOUSEMOVE, MK_LBUTTON, 70, 30);
        Send(WM_LBUTTONUP, 0, 70, 30);
        Send(WM_MOUSEMOVE, 0, 100, 60);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, 110, 70);  // no move to the press first
        Send(WM_MOUSEMOVE, MK_LBUTTON, 130, 90);
        Send(WM_MOUSEMOVE, MK_LBUTTON, 140, 100);
        const std::vector<BYTE> dragging = canvas.Shown();
        Repaint();  // mid-drag: the same stroke and handles again
        EXPECT_EQ(Changed(dragging, canvas.Shown()), 0);
        Send(WM_LBUTTONUP, 0, 140, 100);
        Send(WM_MOUSEMOVE, 0, 160, 40);
        const std::vector<BYTE> pending = canvas.Shown();
        EXPECT_GT(Changed(before, pending), 100);
        EXPECT_TRUE(RubberShown);
        Repaint();
        EXPECT_EQ(Changed(pending, canvas.Shown()), 0);
        ObjectWindowMessage(canvas.window, UM_CANCELPENDING, 0, 0);
        EXPECT_FALSE(RubberShown);
        ASSERT_GT(StrokeNodeCount, 1);  // still pending
        DrawStrokeXor(StrokeNodes, StrokeNodeCount, canvas.doc()->updateRect, canvas.rec);
        EXPECT_EQ(Changed(before, canvas.Shown()), 0);
        StrokeNodeCount = 0;
        Repaint();
    }
}

// The pointer leaving the canvas hides the rubber band at the next tick of
// the leave timer; the stroke stays pending and the next move shows it.
TEST_F(Tools, LeaveTimerHidesTheRubberBandAndKeepsTheStroke)
{
    ObjectDrawMode = 0;
    Choose(TOOL_DRAW);
    Repaint();
    const std::vector<BYTE> before = canvas.Shown();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 20, 20);
    Send(WM_LBUTTONUP, 0, 20, 20);
    Send(WM_MOUSEMOVE, 0, 60, 50);  // shows the band
    EXPECT_EQ(RubberLeaveTimer, 0u);
    Send(WM_MOUSEMOVE, 0, 70, 50);  // shown and not captured: the timer starts
    EXPECT_NE(RubberLeaveTimer, 0u);
    POINT inside = {70, 50};
    ClientToScreen(canvas.window, &inside);
    SetCursorPos(inside.x, inside.y);
    Send(WM_TIMER, 2104, 0, 0);
    EXPECT_TRUE(RubberShown);
    POINT outside = {-40, -40};
    ClientToScreen(canvas.window, &outside);
    SetCursorPos(outside.x, outside.y);
    Send(WM_TIMER, 2104, 0, 0);
    EXPECT_FALSE(RubberShown);
    EXPECT_EQ(RubberLeaveTimer, 0u);
    EXPECT_EQ(StrokeNodeCount, 1);
    EXPECT_EQ(Changed(before, canvas.Shown()), 0);
    Send(WM_MOUSEMOVE, 0, 80, 50);
    EXPECT_TRUE(RubberShown);
    ObjectWindowMessage(canvas.window, WM_CHAR, 27, 0);  // one node: nothing made
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Changed(before, canvas.Shown()), 0);
}

}  // namespace
