// Curve flattening and outline polygons.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "imagestore/imagestore.h"
#include "objects/objcurv.h"

namespace {

NODESTRUCT Node(INT x, INT y, INT inX, INT inY, INT outX, INT outY)
{
    return NODESTRUCT{x, y, inX, inY, outX, outY, 0};
}

NODESTRUCT Corner(INT x, INT y)
{
    return Node(x, y, x, y, x, y);
}

TEST(Curves, StraightSquareGivesFivePoints)
{
    NODESTRUCT nodes[4] = {Corner(0, 0), Corner(0, 100), Corner(100, 100), Corner(100, 0)};
    PATHSTRUCT path = {nodes, 4};
    POLYSTRUCT poly;
    ASSERT_EQ(PathToPolygon(&path, &poly, 1, nullptr), 1);
    ASSERT_EQ(poly.count, 5);
    EXPECT_EQ(poly.points[8], 0);
    EXPECT_EQ(poly.points[9], 0);
    EXPECT_EQ(poly.points[4], 100);
    MemFree(poly.points);
}

TEST(Curves, SegmentPointCounts)
{
    // Control points one unit off the ends of a 1000-unit segment: split to
    // the depth limit, 31 midpoints and the two ends.
    std::vector<INT> buf(2 * CurveScratchPoints());
    int n = 0;
    FlattenBezier(0, 1, 999, 1000, 0, 1, 1, 0, 0, buf.data(), &n);
    EXPECT_EQ(n, 33);
    n = 0;
    FlattenBezier(5, 5, 5, 5, 7, 7, 7, 7, 0, buf.data(), &n);
    EXPECT_EQ(n, 1);
    n = 0;
    FlattenBezier(0, 1, 999, 1000, 0, 1, 1, 0, 1, buf.data(), &n);  // quarter mode
    EXPECT_EQ(buf[2 * (n - 1)], 4000);

    CurveDepth = 12;  // any larger depth is taken as 9
    std::vector<INT> big(2 * CurveScratchPoints());
    EXPECT_EQ(CurveDepth, 9);
    n = 0;
    FlattenBezier(0, 1, 999, 1000, 0, 1, 1, 0, 0, big.data(), &n);
    EXPECT_GT(n, 200);  // tiny sub-curves stop early and repeats are skipped
    EXPECT_LE(n, 257);
    CurveDepth = 6;
}

TEST(Curves, BezierPathPassesThroughItsNodes)
{
    NODESTRUCT nodes[3] = {Node(0, 0, -300, 200, 300, -200), Node(1000, 0, 700, -400, 1300, 400),
                           Node(500, 900, 900, 900, 100, 900)};
    PATHSTRUCT path = {nodes, 3};
    for (int closed : {0, 1}) {
        POLYSTRUCT poly;
        ASSERT_EQ(PathToPolygon(&path, &poly, closed, nullptr), 1);
        for (const NODESTRUCT &node : nodes) {
            bool found = false;
            for (int i = 0; i < poly.count; i++)
                found |= poly.points[2 * i] == node.x && poly.points[2 * i + 1] == node.y;
            EXPECT_TRUE(found) << node.x << "," << node.y;
        }
        for (int i = 1; i < poly.count; i++)
            EXPECT_FALSE(poly.points[2 * i] == poly.points[2 * i - 2] &&
                         poly.points[2 * i + 1] == poly.points[2 * i - 1]);
        EXPECT_EQ(poly.points[0], 0);
        if (closed) {
            EXPECT_EQ(poly.points[2 * poly.count - 2], 0);
            EXPECT_EQ(poly.points[2 * poly.count - 1], 0);
        } else {
            EXPECT_EQ(poly.points[2 * poly.count - 2], 500);
        }
        MemFree(poly.points);
    }
    NODESTRUCT one[1] = {Corner(3, 3)};
    PATHSTRUCT lone = {one, 1};
    POLYSTRUCT poly;
    ASSERT_EQ(PathToPolygon(&lone, &poly, 1, nullptr), 1);  // nothing to draw, no failure
    EXPECT_EQ(poly.count, 0);
    MemFree(poly.points);
}

// The largest distance of the polygon's vertices and edge midpoints from
// the true circle.
double CircleError(const POLYSTRUCT &poly, double cx, double cy, double r)
{
    double worst = 0;
    for (int i = 0; i < poly.count; i++) {
        const INT *p = &poly.points[2 * i], *q = &poly.points[2 * ((i + 1) % poly.count)];
        for (double t : {0.0, 0.5}) {
            double x = p[0] + t * (q[0] - p[0]), y = p[1] + t * (q[1] - p[1]);
            worst = fmax(worst, fabs(hypot(x - cx, y - cy) - r));
        }
    }
    return worst;
}

TEST(Curves, CircleLiesWithinAPixelAtEveryDepth)
{
    // A circle of the standard data rectangle drawn across a 640-pixel image:
    // one pixel is 51.2 units there. (The shifts round toward minus infinity,
    // so the polygon lies up to a unit or two inside the curve.)
    for (int depth = 6; depth <= 9; depth++) {
        CurveDepth = depth;
        const INT data[4] = {-10000, -10000, 10000, 10000};
        POLYSTRUCT poly;
        ASSERT_EQ(EllipseToPolygon(data, &poly), 1);
        EXPECT_LT(CircleError(poly, 0, 0, 10000), 51.2) << depth;
        const int m = poly.count / 4;
        EXPECT_EQ(poly.count % 4, 0);
        EXPECT_EQ(poly.points[0], poly.points[2 * poly.count - 2]);
        EXPECT_EQ(poly.points[1], poly.points[2 * poly.count - 1]);
        for (int i = 0; i < m; i++) {  // quarter 3 mirrors quarter 1 through the centre
            EXPECT_EQ(poly.points[2 * (2 * m + i)], -poly.points[2 * i]);
            EXPECT_EQ(poly.points[2 * (2 * m + i) + 1], -poly.points[2 * i + 1]);
        }
        MemFree(poly.points);

    }
    CurveDepth = 6;
}

TEST(Curves, OddOvalAndRectangle)
{
    const INT odd[4] = {0, 0, 101, 51};
    POLYSTRUCT poly;
    ASSERT_EQ(EllipseToPolygon(odd, &poly), 1);
    EXPECT_EQ(poly.points[0], 50 + 50);  // centre 50, radius 50
    EXPECT_EQ(poly.points[1], 25);
    MemFree(poly.points);

    const INT r[4] = {1, 2, 3, 4};
    ASSERT_EQ(RectToPolygon(r, &poly), 1);
    const INT want[10] = {1, 2, 1, 4, 3, 4, 3, 2, 1, 2};
    EXPECT_EQ(std::vector<INT>(poly.points, poly.points + 10), std::vector<INT>(want, want + 10));
    MemFree(poly.points);
}

TEST(Curves, GrowablePolygonBuffer)
{
    int capacity = 34, count = 0;
    INT *buf = (INT *)MemAlloc(capacity * 2 * sizeof(INT));
    for (int i = 0; i < 40; i++) {
        ASSERT_EQ(AppendPolygonPoint(&buf, &count, i, 0, &capacity), 1);
        ASSERT_EQ(AppendPolygonPoint(&buf, &count, i, 0, &capacity), 1);  // repeat skipped
    }
    EXPECT_EQ(count, 40);
    EXPECT_EQ(capacity, 68);
    EXPECT_EQ(buf[2 * 39], 39);
    MemFree(buf);
}

}  // namespace
