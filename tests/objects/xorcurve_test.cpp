// Exclusive-or feedback on a canvas window: the rectangle outlines and
// markers, and single Bezier segments drawn as lines and polylines. A
// second drawing restores every pixel.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "objects/objcurv.h"
#include "objects/objxform.h"
#include "objects/objxor.h"
#include "shell/settings.h"
#include "support/storeimage.h"

namespace {

// Fixture that gives each test a store image whose canvas window is 200 by 200 pixels, white, and
// shown at 1:1 zoom. A test takes a snapshot with Pixels, draws, takes another, and lets Changed
// count the differences. Drawing the same figure again must bring that count back to 0, because
// exclusive-or with the same value undoes itself.
class XorCurve : public testing::Test {
public:
    HWND image, canvas;
    IMAGEWINSTRUCT *img;
    void SetUp() override
    {
        image = NewStoreImage(640, 480, 4, 0);
        img = StoreRecord(image);
        canvas = img->canvas;
        // The document that came with the image is released first, because objDoc is overwritten
        // below with a zeroed one.
        FreeObjectDoc(img);
        img->zoomX = img->zoomY = (DWORD)MAKELONG(1, 1);
        img->viewRect = {0, 0, 199, 199};
        img->stateFlags = STATE_DRAWMODE;
        img->objDoc = (OBJDOCSTRUCT *)MemCalloc(1, sizeof(OBJDOCSTRUCT));
        SetObjectViewMapping(img);
        ShowWindow(canvas, SW_SHOW);
        SetWindowPos(canvas, NULL, 0, 0, 200, 200, SWP_NOZORDER);
        HDC dc = GetDC(canvas);
        PatBlt(dc, 0, 0, 200, 200, WHITENESS);
        ReleaseDC(canvas, dc);
    }
    void TearDown() override
    {
        CloseStoreImage(image);
    }
    // The snapshot runs row by row, so window pixel (x, y) is found at index y * 200 + x; (10, 20)
    // is entry 4010 of 40,000.
    std::vector<COLORREF> Pixels()
    {
        std::vector<COLORREF> out;
        HDC dc = GetDC(canvas);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 200; x++)
                out.push_back(GetPixel(dc, x, y));
        ReleaseDC(canvas, dc);
        return out;
    }
    // Units of a window point (the view bottom is row 199).
    INT Ux(int x) { return (INT)(x * 51.2 + 0.5); }
    // Units grow upwards while window rows grow downwards, hence the 199 - y. Row 20 gives 179 x
    // 51.2 = 9164.8, rounded to 9165; adding 0.5 before the cast rounds correctly because rows 0
    // to 199 never give a negative value.
    INT Uy(int y) { return (INT)((199 - y) * 51.2 + 0.5); }
};

// Both snapshots must have the same size, since only the length of a bounds the loop. Each unequal
// pair adds 1.
int Changed(const std::vector<COLORREF> &a, const std::vector<COLORREF> &b)
{
    int n = 0;
    for (size_t i = 0; i < a.size(); i++)
        n += a[i] != b[i];
    return n;
}

TEST_F(XorCurve, StraightSegmentIsOneLineAndDrawingItTwiceRestores)
{
    const std::vector<COLORREF> before = Pixels();
    // Both control points sit on the ends, so the curve degenerates to a horizontal line from
    // column 10 to column 110.
    DrawBezierXor(Ux(10), Uy(20), Ux(10), Uy(20), Ux(110), Uy(20), Ux(110), Uy(20), -1, img);
    const std::vector<COLORREF> once = Pixels();
    EXPECT_EQ(Changed(before, once), 100);  // the end pixel is not drawn
    EXPECT_NE(once[20 * 200 + 10], before[20 * 200 + 10]);
    EXPECT_EQ(once[20 * 200 + 110], before[20 * 200 + 110]);
    DrawBezierXor(Ux(10), Uy(20), Ux(10), Uy(20), Ux(110), Uy(20), Ux(110), Uy(20), -1, img);
    EXPECT_EQ(Changed(before, Pixels()), 0);
}

TEST_F(XorCurve, DottedStraightSegmentDrawsEveryOtherPixel)
{
    const std::vector<COLORREF> before = Pixels();
    // The line covers columns 10 to 49, its end left out. Of these 40 pixels the dotted style
    // changes the 20 at an even distance from the start.
    DrawBezierXor(Ux(10), Uy(40), Ux(10), Uy(40), Ux(50), Uy(40), Ux(50), Uy(40), XOR_DOTTED, img);
    const std::vector<COLORREF> once = Pixels();
    EXPECT_EQ(Changed(before, once), 20);
    for (int x = 10; x < 50; x++)
        EXPECT_EQ(once[40 * 200 + x] != before[40 * 200 + x], (x - 10) % 2 == 0) << x;
    DrawBezierXor(Ux(10), Uy(40), Ux(10), Uy(40), Ux(50), Uy(40), Ux(50), Uy(40), XOR_DOTTED, img);
    EXPECT_EQ(Changed(before, Pixels()), 0);
}

TEST_F(XorCurve, CurveIsAPolylineThroughItsEnds)
{
    const std::vector<COLORREF> before = Pixels();
    // Halfway along, x is (20 + 3 x 20 + 3 x 180 + 180) / 8 = 100, which is why the search for the
    // top below looks at column 100.
    DrawBezierXor(Ux(20), Uy(150), Ux(20), Uy(30), Ux(180), Uy(30), Ux(180), Uy(150), -1, img);
    const std::vector<COLORREF> once = Pixels();
    // The ends lie 160 columns apart, so a connected line changes more than 150 pixels; the exact
    // count is left open.
    EXPECT_GT(Changed(before, once), 150);
    EXPECT_NE(once[150 * 200 + 20], before[150 * 200 + 20]);  // starts on its first end
    // The curve's highest point lies at y = 150 - 0.75 x 120 = 60 on the middle column.
    int top = 200;
    // The first changed row from above is the top of the curve. If nothing changed in the column,
    // top stays 200 and the check fails.
    for (int y = 0; y < 200; y++)
        if (once[y * 200 + 100] != before[y * 200 + 100]) {
            top = y;
            break;
        }
    EXPECT_NEAR(top, 60, 1);
    DrawBezierXor(Ux(20), Uy(150), Ux(20), Uy(30), Ux(180), Uy(30), Ux(180), Uy(150), -1, img);
    EXPECT_EQ(Changed(before, Pixels()), 0);
}

// Each figure at (50, 60): the pixels its first drawing changes, for the
// marker radius 3 and for 0; a second drawing restores them all.
TEST_F(XorCurve, RectanglesAndMarkersChangeTheirPixelsAndDrawingTwiceRestores)
{
    // The lambdas capture nothing, so they convert to plain function pointers. They get the
    // fixture as an argument because the two filled boxes take their centre in units and need Ux
    // and Uy, while the other figures take window pixels.
    struct Case {
        const char *name;
        void (*draw)(IMAGEWINSTRUCT *, XorCurve *);
        int changedR3, changedR0;
    };
    const Case cases[] = {
        // Corner (x1, y1) cancels, (x2, y2) is left out: 4 sides less 2.
        {"XorRect", [](IMAGEWINSTRUCT *i, XorCurve *) { XorRect(50, 60, 60, 70, i); }, 38, 38},
        {"XorRect2", [](IMAGEWINSTRUCT *i, XorCurve *) { XorRect2(50, 60, 60, 70, i); }, 38, 38},
        {"XorHandleBox", [](IMAGEWINSTRUCT *i, XorCurve *) { XorHandleBox(50, 60, i); }, 22, 0},
        {"XorNodeBox", [](IMAGEWINSTRUCT *i, XorCurve *) { XorNodeBox(50, 60, i); }, 22, 0},
        {"XorLargeNodeBox", [](IMAGEWINSTRUCT *i, XorCurve *) { XorLargeNodeBox(50, 60, i); }, 38, 14},
        {"XorSmallBox", [](IMAGEWINSTRUCT *i, XorCurve *) { XorSmallBox(50, 60, i); }, 6, 6},
        // Rows of 6, 6, 6, 4, 4, 2, 2 for R 3; for R 0 the outer rows run
        // backwards over 2, 2, 4, 4 pixels.
        {"XorRoundMarker", [](IMAGEWINSTRUCT *i, XorCurve *) { XorRoundMarker(50, 60, i); }, 30, 12},
        {"XorFilledNodeBox", [](IMAGEWINSTRUCT *i, XorCurve *t) { XorFilledNodeBox(t->Ux(50), t->Uy(60), i); }, 42, 0},
        {"XorLargeFilledNodeBox",
         [](IMAGEWINSTRUCT *i, XorCurve *t) { XorLargeFilledNodeBox(t->Ux(50), t->Uy(60), i); }, 110, 20},
    };
    // The radius is a global that the drawing functions share, so it is put back after the loops.
    // The checks between are EXPECTs, which do not leave the function, so the restore is reached
    // even when one fails.
    const int saved = ObjectNodeMarkerRadius;
    const std::vector<COLORREF> before = Pixels();
    for (const Case &c : cases)
        for (int r : {3, 0}) {
            ObjectNodeMarkerRadius = r;
            c.draw(img, this);
            const std::vector<COLORREF> once = Pixels();
            EXPECT_EQ(Changed(before, once), r ? c.changedR3 : c.changedR0) << c.name << " R " << r;
            c.draw(img, this);
            EXPECT_EQ(Changed(before, Pixels()), 0) << c.name << " R " << r;
        }
    ObjectNodeMarkerRadius = saved;
}

TEST_F(XorCurve, RectangleOutlineLeavesOutTheTwoCorners)
{
    const std::vector<COLORREF> before = Pixels();
    // The corners differ because the sides meet there: (10, 10) is drawn twice and cancels, (20,
    // 30) is not drawn at all, and the other two are drawn once.
    XorRect(10, 10, 20, 30, img);
    const std::vector<COLORREF> once = Pixels();
    EXPECT_EQ(once[10 * 200 + 10], before[10 * 200 + 10]);
    EXPECT_EQ(once[30 * 200 + 20], before[30 * 200 + 20]);
    EXPECT_NE(once[30 * 200 + 10], before[30 * 200 + 10]);
    EXPECT_NE(once[10 * 200 + 20], before[10 * 200 + 20]);
    EXPECT_EQ(once[20 * 200 + 10], RGB(127, 127, 127));  // white xor grey 128
}

}  // namespace
