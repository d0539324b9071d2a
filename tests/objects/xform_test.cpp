// Transforms and angles: known points through rotation, scale and skew, the
// inverse, composition, and the nearest-neighbour row resamplers.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "objects/objxform.h"

namespace {

XFORMSTRUCT Xform(INT cx, INT cy, INT skew, INT rw, INT rh, INT cw, INT ch, INT angle, INT tx, INT ty)
{
    return XFORMSTRUCT{cx, cy, skew, rw, rh, cw, ch, angle, tx, ty};
}

void Apply(const XFORMSTRUCT &xf, INT &x, INT &y)
{
    double s = 0, c = 1;
    AngleSinCos(xf.angle, &s, &c);
    XformPoint(&xf, &x, &y, s, c);
}

void Unapply(const XFORMSTRUCT &xf, INT &x, INT &y)
{
    double s = 0, c = 1;
    AngleSinCos(xf.angle, &s, &c);
    InverseXformPoint(&xf, &x, &y, s, c);
}

TEST(Angle, WholeDegreesModulo360)
{
    struct {
        INT angle;
        double sine, cosine;
    } cases[] = {
        {3600, 0, 1}, {9, 0, 1}, {7209, 0, 1}, {-450, -0.70710678, 0.70710678}, {900, 1, 0},
        {3609, 0, 1}, {-3610, -0.01745241, 0.99984770}, {1805, 0, -1},
    };
    for (auto &c : cases) {
        double s = 5, co = 5;
        AngleSinCos(c.angle, &s, &co);
        EXPECT_NEAR(s, c.sine, 1e-6) << c.angle;
        EXPECT_NEAR(co, c.cosine, 1e-6) << c.angle;
    }
    double s = 5, co = 5;
    AngleSinCos(0, &s, &co);  // nothing written for 0
    EXPECT_EQ(s, 5);
    EXPECT_EQ(co, 5);
    INT x, y;
    RotateVector(0, 30, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 30);
    RotateVector(-300, 100, &x, &y);
    EXPECT_EQ(x, -50);  // truncated 100 x sine of -30 degrees
    EXPECT_EQ(y, 86);
}

TEST(Xform, SkewScaleRotateAndMoveKnownPoints)
{
    const XFORMSTRUCT xf = Xform(100, 50, 40, 200, 100, 400, 50, 300, 1000, -500);
    struct {
        INT x, y, wantX, wantY;
    } cases[] = {
        {150, 100, 1233, -498},
        {100, 50, 1100, -450},  // the centre only moves by the translation
        {0, 0, 880, -352},
    };
    for (auto &c : cases) {
        INT x = c.x, y = c.y;
        Apply(xf, x, y);
        EXPECT_EQ(x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.wantY) << c.x << "," << c.y;
        Unapply(xf, x, y);
        EXPECT_NEAR(x, c.x, 4);
        EXPECT_NEAR(y, c.y, 4);
    }
}

TEST(Xform, InitAndMirror)
{
    XFORMSTRUCT xf;
    InitXform(&xf, 5, -3, 5, 7);
    EXPECT_EQ(xf.refWidth, 1);
    EXPECT_EQ(xf.curWidth, 1);
    EXPECT_EQ(xf.refHeight, 10);
    EXPECT_EQ(xf.centreX, 5);
    EXPECT_EQ(xf.centreY, 2);
    InitXform(&xf, -7, 0, 0, 0);
    EXPECT_EQ(xf.centreX, -4);  // arithmetic shift

    XFORMSTRUCT m = Xform(10, 10, 0, 100, 100, -100, 100, 0, 3, 4);
    INT x = 30, y = 10;
    Apply(m, x, y);
    EXPECT_EQ(x, -10 + 3);
    EXPECT_EQ(y, 14);
    x = 10, y = 10;
    Apply(m, x, y);
    EXPECT_EQ(x, 13);
}

TEST(Xform, ZeroCurrentSizeDoesNotDivideByZero)
{
    XFORMSTRUCT flat = Xform(0, 0, 0, 100, 100, 0, 0, 0, 0, 0);
    INT x = 50, y = 70;
    Apply(flat, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    x = 50, y = 70;
    Unapply(flat, x, y);  // a term divided by a zero size counts as 0
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    XFORMSTRUCT inner = Xform(0, 0, 0, 10, 10, 10, 10, 0, 0, 0), out;
    ComposeXform(&out, &flat, &inner);
    XFORMSTRUCT huge = Xform(0, 0, 0, 1, 1, 2000000000, 1, 0, 0, 0);
    x = 2000000000, y = 0;
    Apply(huge, x, y);  // saturates instead of overflowing
    EXPECT_EQ(x, 2147483647);
}

TEST(Xform, Compose)
{
    // A rigid outer transform adds its angle and keeps the inner sizes.
    XFORMSTRUCT rigid = Xform(0, 0, 0, 50, 50, 50, 50, 900, 100, 0);
    XFORMSTRUCT inner = Xform(10, 0, 0, 20, 30, 40, 60, 150, 5, 0), out;
    ComposeXform(&out, &rigid, &inner);
    EXPECT_EQ(out.angle, 1050);
    EXPECT_EQ(out.curWidth, 40);
    EXPECT_EQ(out.curHeight, 60);
    EXPECT_EQ(out.centreX, 10);
    // The placed centre (15, 0) turned by 90 degrees and moved by (100, 0).
    INT px = 15, py = 0;
    Apply(rigid, px, py);
    EXPECT_EQ(out.transX + out.centreX, px);
    EXPECT_EQ(out.transY + out.centreY, py);

    // A 2 by 1 outer scale on an inner angle of 90 degrees doubles the height.
    XFORMSTRUCT stretch = Xform(0, 0, 0, 100, 100, 200, 100, 0, 0, 0);
    XFORMSTRUCT turned = Xform(0, 0, 0, 20, 30, 20, 30, 900, 0, 0);
    ComposeXform(&out, &stretch, &turned);
    EXPECT_EQ(out.curWidth, 20);
    EXPECT_EQ(out.curHeight, 60);
    EXPECT_EQ(out.angle, 900);

    // The general case (the outer transform skews): a top edge turned
    // vertical gives an angle of plus or minus 900.
    XFORMSTRUCT skewTurn = Xform(0, 0, 20, 100, 100, 100, 100, 900, 0, 0);
    XFORMSTRUCT plain = Xform(0, 50, 0, 100, 100, 100, 100, 0, 0, 0);
    ComposeXform(&out, &skewTurn, &plain);
    EXPECT_EQ(abs(out.angle), 900);
    EXPECT_EQ(out.refWidth, 100);
    EXPECT_EQ(out.centreY, 50);
}

TEST(Xform, ComposedTransformPlacesPointsAsTheTwoInTurn)
{
    // The general case: a rotated inner object under a 2 by 1 outer scale.
    // The composite is a skewed, scaled and rotated box: corners and centre
    // land within a couple of units of the nested transforms.
    const XFORMSTRUCT outer = Xform(0, 0, 0, 100, 100, 200, 100, 0, 0, 0);
    const XFORMSTRUCT inner = Xform(50, 20, 0, 100, 60, 100, 60, 300, 10, 5);
    XFORMSTRUCT in = inner, out;
    ComposeXform(&out, &outer, &in);
    EXPECT_EQ(out.refWidth, 100);
    EXPECT_EQ(out.centreX, 50);
    const INT points[5][2] = {{0, -10}, {100, -10}, {0, 50}, {100, 50}, {50, 20}};
    for (auto &p : points) {
        INT nx = p[0], ny = p[1], cx = p[0], cy = p[1];
        Apply(inner, nx, ny);
        Apply(outer, nx, ny);
        Apply(out, cx, cy);
        EXPECT_NEAR(cx, nx, 2) << p[0] << "," << p[1];
        EXPECT_NEAR(cy, ny, 2) << p[0] << "," << p[1];
    }
}

TEST(Rows, NearestShrinkAndStretch)
{
    std::vector<BYTE> row = {0, 1, 2, 3, 4, 5, 6, 7};
    ShrinkRowNearest(row.data(), 8, 4, 2, 0, 1);
    EXPECT_EQ(std::vector<BYTE>(row.begin(), row.begin() + 4), (std::vector<BYTE>{0, 2, 4, 6}));

    row = {0, 1, 2, 3, 4, 5, 6, 7};
    ShrinkRowNearest(row.data(), 8, 5, 1, 128, 1);  // step 1.5
    EXPECT_EQ(std::vector<BYTE>(row.begin(), row.begin() + 5), (std::vector<BYTE>{0, 1, 3, 4, 6}));

    row = {10, 20, 30, 0, 0, 0, 0};
    StretchRowNearest(row.data(), 3, 6, 2, 0, 1);
    EXPECT_EQ(std::vector<BYTE>(row.begin(), row.begin() + 6),
              (std::vector<BYTE>{10, 10, 20, 20, 30, 30}));

    std::vector<BYTE> px(4 * 5, 0);
    for (int i = 0; i < 4 * 2; i++)
        px[i] = (BYTE)(i + 1);
    StretchRowNearest(px.data(), 2, 5, 2, 128, 0);  // 0 bytes means 4
    EXPECT_EQ(px[0], 1);
    EXPECT_EQ(px[16], 5);
    ShrinkRowNearest(px.data(), 5, 0, 1, 0, 4);  // count < 1 does nothing
}

}  // namespace
