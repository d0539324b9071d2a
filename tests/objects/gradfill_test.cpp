// Gradient ramps and soft edges: mesh rows on small boxes with values
// worked by hand from the ramp rules, and both through the object passes.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "objects/gradfill.h"
#include "objects/objrow.h"
#include "objects/objxform.h"
#include "objects/poly.h"
#include "objects/polysoft.h"
#include "objects/renderstate.h"
#include "render_support.h"

namespace {

COLORSTRUCT Red(BYTE r, BYTE alpha = 255)
{
    return {0, 0, r, alpha, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
}

struct RampStyle {
    OBJSTYLESTRUCT style;
    COLORSTRUCT stops[RampStopCount];
    RampStyle()
    {
        SolidStyle(&style, 0, 0, 0);
        memset(stops, 0, sizeof stops);
    }
    void Fill(int kind, int n)
    {
        style.interiorFill.kind = kind;
        style.interiorFill.stops = stops;
        style.interiorFill.stopCount = n;
    }
};

// One row of ramp r over columns 0..w-1 of a 4-byte row prefilled with
// 0xAA bytes.
std::vector<BYTE> Row(RampStyle &s, int y, int w, int ramp = RAMP_FILL)
{
    std::vector<BYTE> row((size_t)w * 4, 0xAA);
    const INT rect[4] = {0, y, w - 1, y};
    EXPECT_EQ(RampScanLine(y, &s.style, row.data(), rect, 4, 1, ramp), 1);
    return row;
}

std::vector<int> RedOf(const std::vector<BYTE> &row)
{
    std::vector<int> v;
    for (size_t i = 0; i < row.size(); i += 4)
        v.push_back(row[i + 2]);
    return v;
}

void Build(RampStyle &s, INT x1, INT y1, INT x2, INT y2, int ramp = RAMP_FILL)
{
    const INT box[4] = {x1, y1, x2, y2};
    int count = 0;
    ASSERT_EQ(BuildRampMesh(box, &s.style, &count, ramp), 1);
    ASSERT_GT(count, 0);
}

TEST(Ramp, LinearTwoStopsWalkTheGrownBox)
{
    // Box 0..19 grows by 1 each side; the stops sit at x = -1 and x = 20,
    // so 0..10 over 21 columns steps by the Bresenham rule.
    RampStyle s;
    s.Fill(FILL_LINEAR, 2);
    s.stops[0] = Red(0);
    s.stops[1] = Red(10);
    Build(s, 0, 0, 19, 19);
    const std::vector<int> want = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10};
    for (int y : {0, 7, 19})
        EXPECT_EQ(RedOf(Row(s, y, 20)), want) << y;
    // Outside the mesh's rows nothing changes.
    EXPECT_EQ(Row(s, 40, 20), std::vector<BYTE>(80, 0xAA));
}

// A ramp whose box reaches far past the row is walked only where the row
// is, to the same bytes as the whole walk.
TEST(Ramp, SpansFarOutsideTheRowGiveTheSameBytesAsTheWholeWalk)
{
    const INT boxes[][4] = {{-30000, 0, 30000, 19}, {-50000, 0, 100, 19}, {500, 0, 90000, 19},
                            {-90000, 0, -70000, 19}, {2, 0, 9, 19},         {-3, 0, 700, 19}};
    for (int kind : {FILL_LINEAR, FILL_4PT, FILL_5PT, FILL_CIRCULAR})
        for (const auto &box : boxes) {
            RampStyle s;
            s.Fill(kind, 3);
            s.stops[0] = Red(3);
            s.stops[1] = Red(250);
            s.stops[2] = Red(17);
            Build(s, box[0], box[1], box[2], box[3]);
            for (int y : {0, 9, 19}) {
                PolyFastSpans = 0;
                const std::vector<BYTE> plain = Row(s, y, 640);
                PolyFastSpans = 1;
                EXPECT_EQ(Row(s, y, 640), plain) << kind << " box " << box[0] << ".." << box[2] << " row " << y;
            }
        }
}

TEST(Ramp, FourPointCornersAndCentreMean)
{
    RampStyle s;
    s.Fill(FILL_4PT, 0);
    const BYTE corners[4] = {0, 21, 200, 100};
    for (int i = 0; i < 4; i++)
        s.style.interiorFill.keys[i].color = Red(corners[i]);
    s.style.interiorFill.keys[5].color = Red(7);  // replaced by the mean
    Build(s, 0, 0, 19, 19);
    // The top side of the grown box runs 0 at x = -1 to 21 at x = 20.
    const std::vector<int> top = RedOf(Row(s, -1, 20));
    for (int x = 0; x < 20; x++)
        EXPECT_EQ(top[x], x + 1) << x;
    // The centre vertex (9, 9) carries the corners' mean; gentle slopes
    // keep the walk from stepping the value within the centre pixel.
    const BYTE gentle[4] = {70, 90, 80, 81};
    for (int i = 0; i < 4; i++)
        s.style.interiorFill.keys[i].color = Red(gentle[i]);
    Build(s, 0, 0, 19, 19);
    EXPECT_EQ(RedOf(Row(s, 9, 20))[9], (70 + 90 + 80 + 81) / 4);
    // Equal corners fill flat.
    for (int i = 0; i < 4; i++)
        s.style.interiorFill.keys[i].color = Red(42);
    Build(s, 0, 0, 19, 19);
    for (int y : {0, 9, 19})
        EXPECT_EQ(RedOf(Row(s, y, 20)), std::vector<int>(20, 42));
}

TEST(Ramp, FivePointCentreColourAtItsPoint)
{
    RampStyle s;
    s.Fill(FILL_5PT, 0);
    for (int i = 0; i < 4; i++)
        s.style.interiorFill.keys[i].color = Red(240);
    s.style.interiorFill.keys[5].color = Red(250);
    s.style.interiorFill.centreX = 500;  // -1 + 22 x 500 / 1000 = 10
    s.style.interiorFill.centreY = 250;  // -1 + 22 x 250 / 1000 = 4
    Build(s, 0, 0, 19, 19);
    const std::vector<int> r = RedOf(Row(s, 4, 20));
    EXPECT_EQ(r[10], 250);
    EXPECT_LT(r[2], r[6]);
    EXPECT_LT(r[18], r[14]);
}

TEST(Ramp, CircularCentreHasTheLastStopAndTheRingTheFirst)
{
    for (int n : {2, 3, 20}) {
        RampStyle s;
        s.Fill(FILL_CIRCULAR, n);
        for (int i = 0; i < n; i++)
            s.stops[i] = Red((BYTE)(i * 240 / (n - 1)));
        s.style.interiorFill.centreX = s.style.interiorFill.centreY = 500;
        Build(s, 0, 0, 40, 40);
        // The centre vertex lands on (-2 + 45 x 500 / 1000, same) = (20, 20).
        const std::vector<int> mid = RedOf(Row(s, 20, 41));
        // A steep walk leaves the centre pixel the last value of its run.
        EXPECT_NEAR(mid[20], 240, 8) << n;
        // Towards the ring the first stop is approached, on both sides.
        EXPECT_LT(mid[0], 100) << n;
        EXPECT_NEAR(mid[0], mid[40], 10) << n;
        for (int x = 1; x <= 20; x++)
            EXPECT_GE(mid[x], mid[x - 1]) << n << " " << x;
    }
}

TEST(Ramp, LinearTurnedQuarterRunsVerticallyOverTheWholeBox)
{
    RampStyle s;
    s.Fill(FILL_LINEAR, 2);
    s.stops[0] = Red(0);
    s.stops[1] = Red(200);
    s.style.interiorFill.angle = 900;
    Build(s, 0, 0, 99, 99);
    std::vector<int> column;
    for (int y = 0; y < 100; y++) {
        const std::vector<int> r = RedOf(Row(s, y, 100));
        for (int x = 1; x < 100; x++)
            ASSERT_NEAR(r[x], r[0], 6) << y;  // a row is nearly one value: the turned stop lines are rounded
        column.push_back(r[0]);
    }
    // Every row of the box is reached, and the values run from one stop
    // towards the other down the box.
    EXPECT_GT(abs(column[0] - column[99]), 150);
    const int sign = column[99] > column[0] ? 1 : -1;
    for (int y = 1; y < 100; y++)
        EXPECT_GE(sign * (column[y] - column[y - 1]), 0) << y;
}

TEST(Ramp, TransparencyRampChangesOnlyAlphaAndColourRampOnlyColour)
{
    RampStyle s;
    s.Fill(FILL_4PT, 0);
    s.style.transparencyRamp.kind = FILL_4PT;
    for (int i = 0; i < 6; i++) {
        s.style.interiorFill.keys[i].color = Red(30, 0);
        s.style.transparencyRamp.keys[i].color = Red(90, 200);
    }
    Build(s, 0, 0, 9, 9);
    Build(s, 0, 0, 9, 9, RAMP_TRANSPARENCY);
    const std::vector<BYTE> colour = Row(s, 5, 10), alpha = Row(s, 5, 10, RAMP_TRANSPARENCY);
    for (int x = 0; x < 10; x++) {
        const BYTE c[4] = {0, 0, 30, 0xAA}, a[4] = {0xAA, 0xAA, 0xAA, 200};
        EXPECT_EQ(memcmp(&colour[x * 4], c, 4), 0) << x;
        EXPECT_EQ(memcmp(&alpha[x * 4], a, 4), 0) << x;
    }
}

TEST(Ramp, StopCountsBeyondTheTableAreCut)
{
    RampStyle s;
    s.Fill(FILL_LINEAR, 400);  // a damaged style: only the 20 stops exist
    for (int i = 0; i < RampStopCount; i++)
        s.stops[i] = Red((BYTE)(i * 10));
    int count = 0;
    const INT box[4] = {0, 0, 99, 9};
    ASSERT_EQ(BuildRampMesh(box, &s.style, &count, RAMP_FILL), 1);
    EXPECT_EQ(count, 2 * RampStopCount);
    s.Fill(FILL_CIRCULAR, 0);  // no stops: the centre still has a colour
    ASSERT_EQ(BuildRampMesh(box, &s.style, &count, RAMP_FILL), 1);
    Row(s, 5, 100);
}

// ---- Through the passes ----

struct Scene {
    TestCanvas canvas;
    RampStyle s;
    PolyList polys;
    OBJSTRUCT object;
    explicit Scene(int w, int h, BYTE fill = 0xFF) : canvas(w, h, fill)
    {
        EXPECT_EQ(BeginPreviewRows(canvas.rec), 1);
        memset(&object, 0, sizeof object);
        object.type = OBJ_CLOSEDPATH;
        object.style = &s.style;
    }
    int Render(double x1, double y1, double x2, double y2, int antiAlias = 0)
    {
        const std::vector<double> ring = {x1, y1, x2, y1, x2, y2, x1, y2, x1, y1};
        object.dataBox[0] = canvas.UnitsX(x1);
        object.dataBox[2] = canvas.UnitsX(x2);
        object.dataBox[1] = canvas.UnitsY(y2);
        object.dataBox[3] = canvas.UnitsY(y1);
        INT box[4] = {0, 0, canvas.width - 1, canvas.height - 1};
        if (antiAlias)
            BeginSupersample(canvas.rec);
        const int r = PolyRenderObject(polys.Build(canvas, {ring}), &s.style, antiAlias, box, 0,
                                       canvas.rec, &object, 0, nullptr);
        EndSupersample(canvas.rec);
        return r;
    }
};

TEST(RampPass, LinearFillAndEdgeAcrossTheObject)
{
    for (int aa = 0; aa < 2; aa++) {
        Scene sc(48, 24);
        sc.s.Fill(FILL_LINEAR, 2);
        sc.s.stops[0] = Red(0);
        sc.s.stops[1] = Red(250);
        ASSERT_EQ(sc.Render(4, 4, 43, 19, aa), 1);
        int previous = -1;
        for (int x = 5; x < 43; x++) {
            const BYTE *p = sc.canvas.Preview(x, 12);
            EXPECT_EQ(p[0], 0) << x;
            EXPECT_GE(p[2], previous) << x;
            previous = p[2];
        }
        EXPECT_LT(sc.canvas.Preview(5, 12)[2], 30);
        EXPECT_GT(sc.canvas.Preview(42, 12)[2], 220);
        EXPECT_EQ(sc.canvas.Preview(2, 12)[2], 255);  // outside: the white canvas
    }
    // The edge ramp colours the pen.
    Scene sc(48, 24);
    sc.s.style.interiorFill.kind = FILL_NONE;
    sc.s.style.edgeFill.kind = FILL_LINEAR;
    sc.s.style.edgeFill.stops = sc.s.stops;
    sc.s.style.edgeFill.stopCount = 2;
    sc.s.stops[0] = Red(0);
    sc.s.stops[1] = Red(250);
    sc.s.style.edgeTransparency = 255;
    sc.s.style.nibShape = 1;
    sc.s.style.nibWidth = sc.s.style.nibHeight = sc.canvas.UnitsX(2);
    ASSERT_EQ(sc.Render(4, 4, 43, 19), 1);
    EXPECT_EQ(sc.canvas.Preview(24, 12)[0], 255);  // no fill inside
    EXPECT_LT(sc.canvas.Preview(4, 12)[2], sc.canvas.Preview(24, 4)[2]);
    EXPECT_LT(sc.canvas.Preview(24, 4)[2], sc.canvas.Preview(43, 12)[2]);
    EXPECT_EQ(sc.canvas.Preview(24, 4)[0], 0);
}

TEST(RampPass, TransparencyRampOverASolidFill)
{
    Scene sc(32, 16, 0);  // a black canvas
    SolidStyle(&sc.s.style, 255, 255, 255);
    sc.s.style.transparencyRamp.kind = FILL_LINEAR;
    sc.s.style.transparencyRamp.stops = sc.s.stops;
    sc.s.style.transparencyRamp.stopCount = 2;
    sc.s.stops[0] = Red(0, 0);
    sc.s.stops[1] = Red(0, 255);
    ASSERT_EQ(sc.Render(2, 2, 29, 13), 1);
    int previous = -1;
    for (int x = 3; x < 29; x++) {
        const BYTE *p = sc.canvas.Preview(x, 8);
        EXPECT_EQ(p[0], p[2]) << x;  // white at a varying opacity: still grey
        EXPECT_GE(p[0], previous) << x;
        previous = p[0];
    }
    EXPECT_LT(sc.canvas.Preview(3, 8)[0], 30);
    EXPECT_GT(sc.canvas.Preview(28, 8)[0], 220);
}

TEST(RampPass, MarginOfAnObjectDrawnAtZeroSize)
{
    // A drag through the opposite side leaves a current size of 0: the
    // margin then adds nothing on that axis instead of dividing by it.
    Scene sc(16, 16);
    sc.s.Fill(FILL_4PT, 0);
    sc.s.style.fillSoftness = 500;
    sc.object.dataBox[2] = sc.object.dataBox[3] = 1000;
    XFORMSTRUCT xf;
    InitXform(&xf, 0, 0, 1000, 1000);
    xf.curWidth = 0;
    xf.curHeight = 0;
    EXPECT_EQ(PrepareRampFill(&sc.object, RAMP_FILL, &xf, sc.object.dataBox, sc.canvas.rec), 1);
    int count = 0;
    const RAMPVERTEXSTRUCT *v = RampMesh(RAMP_FILL, &count);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(v[0].x, v[1].x);  // the whole mesh collapses onto the centre column
    xf.curHeight = 1000;        // one axis of size 0, the other scaled
    EXPECT_EQ(PrepareRampFill(&sc.object, RAMP_FILL, &xf, sc.object.dataBox, sc.canvas.rec), 1);
}

TEST(RampPass, CmykRowsTakeTheInkBytes)
{
    RampStyle s;
    s.Fill(FILL_LINEAR, 2);
    s.stops[0] = {0, 0, 0, 255, 0, 0, 0, 0, 10, 20, 30, 40, 255, {0, 0, 0}};
    s.stops[1] = s.stops[0];
    s.style.transparencyRamp.kind = FILL_LINEAR;
    s.style.transparencyRamp.stops = s.stops;
    s.style.transparencyRamp.stopCount = 2;
    Build(s, 0, 0, 9, 9);
    Build(s, 0, 0, 9, 9, RAMP_TRANSPARENCY);
    std::vector<BYTE> row(50, 0xAA);
    const INT rect[4] = {0, 3, 9, 3};
    ASSERT_EQ(RampScanLine(3, &s.style, row.data(), rect, 5, 0, RAMP_FILL), 1);
    for (int x = 0; x < 10; x++) {
        const BYTE want[5] = {10, 20, 30, 40, 0xAA};
        EXPECT_EQ(memcmp(&row[x * 5], want, 5), 0) << x;
    }
    ASSERT_EQ(RampScanLine(3, &s.style, row.data(), rect, 5, 0, RAMP_TRANSPARENCY), 1);
    EXPECT_EQ(row[9 * 5 + 4], 255);
    EXPECT_EQ(row[9 * 5 + 3], 40);
}

// ---- Soft edges ----

TEST(SoftEdge, BoxFilterOfAStraightEdge)
{
    // w = 2: five rows of coverage, columns 0..4 empty then full.
    const int n = 5, width = 10, M = width + n - 1;
    std::vector<std::vector<BYTE>> rows(n, std::vector<BYTE>((size_t)M + 1, 0));
    BYTE *ring[5], *order[5];
    for (int i = 0; i < n; i++) {
        for (int c = 7; c < M; c++)
            rows[i][c] = 255;
        ring[i] = rows[i].data();
    }
    std::vector<DWORD> sums((size_t)M + 1, 0);
    BYTE out[10];
    PolyBoxFilterRow(out, ring, order, sums.data(), width, 0, 1, n);
    const BYTE want[10] = {0, 0, 0, 51, 102, 153, 204, 255, 255, 255};
    EXPECT_EQ(memcmp(out, want, 10), 0);
    // The next call adds only the newest row and has subtracted the oldest.
    PolyBoxFilterRow(out, ring, order, sums.data(), width, 1, 0, n);
    EXPECT_EQ(memcmp(out, want, 10), 0);
}

struct SoftScene : Scene {
    SoftScene() : Scene(40, 40, 0) { SolidStyle(&s.style, 255, 255, 255); }
    // Red channel of row 20: white over black shows the alpha.
    std::vector<int> Row20()
    {
        std::vector<int> v;
        for (int x = 0; x < 40; x++)
            v.push_back(canvas.Preview(x, 20)[2]);
        return v;
    }
};

TEST(SoftEdge, RectangleFadesOverTheSoftnessWidth)
{
    for (int aa = 0; aa < 2; aa++) {
        SoftScene sc;
        sc.s.style.fillSoftness = sc.canvas.UnitsX(2);  // w = 2 pixels, supersampled or not
        const OBJSTYLESTRUCT before = sc.s.style;
        ASSERT_EQ(sc.Render(10, 10, 29, 29, aa), 1);
        EXPECT_EQ(memcmp(&before, &sc.s.style, sizeof before), 0);
        EXPECT_EQ(sc.canvas.doc()->softPass, 0);
        const std::vector<int> r = sc.Row20();
        // Nothing beyond w outside the object; full inside beyond w.
        for (int x = 0; x <= 7; x++)
            EXPECT_EQ(r[x], 0) << aa << " " << x;
        for (int x = 13; x <= 26; x++)
            EXPECT_EQ(r[x], 255) << aa << " " << x;
        for (int x = 8; x <= 13; x++)
            EXPECT_LE(r[x - 1], r[x]) << aa << " " << x;
        if (!aa) {
            // Covered columns 10.. : 1..4 of 5 give 51, 102, 153, 204.
            const int want[5] = {51, 102, 153, 204, 255};
            for (int k = 0; k < 5; k++)
                EXPECT_NEAR(r[8 + k], want[k], 1) << k;
        }
    }
}

TEST(SoftEdge, ZeroSoftnessIsTheHardEdge)
{
    std::vector<BYTE> hard;
    {
        SoftScene sc;  // one canvas at a time
        ASSERT_EQ(sc.Render(10, 10, 29, 29), 1);
        EXPECT_EQ(sc.Row20()[9], 0);
        EXPECT_EQ(sc.Row20()[10], 255);
        hard = sc.canvas.PreviewCopy();
    }
    SoftScene soft;
    soft.s.style.fillSoftness = 1;  // below one device pixel: drawn through the soft pass
    ASSERT_EQ(soft.Render(10, 10, 29, 29), 1);
    EXPECT_EQ(soft.canvas.PreviewCopy(), hard);
}

TEST(SoftEdge, SoftPenFadesBothWays)
{
    SoftScene sc;
    sc.s.style.interiorFill.kind = FILL_NONE;
    sc.s.style.edgeFill.kind = FILL_SOLID;
    sc.s.style.edgeColor = Red(255);
    sc.s.style.edgeTransparency = 255;
    sc.s.style.nibShape = 1;
    sc.s.style.nibWidth = sc.s.style.nibHeight = sc.canvas.UnitsX(4);
    sc.s.style.edgeSoftness = sc.canvas.UnitsX(2);
    ASSERT_EQ(sc.Render(10, 10, 29, 29), 1);
    const std::vector<int> r = sc.Row20();
    EXPECT_EQ(r[2], 0);
    EXPECT_EQ(r[20], 0);
    EXPECT_GT(r[10], 150);
    EXPECT_GT(r[10], r[6]);
    EXPECT_GT(r[10], r[14]);
}

}  // namespace
