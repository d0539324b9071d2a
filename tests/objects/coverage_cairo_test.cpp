// An independent check of the anti-aliased fill: the coverage of random
// polygons against cairo's exact area coverage of the same paths.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "objects/objrow.h"
#include "objects/objxform.h"
#include "objects/poly.h"
#include "objects/renderstate.h"
#include "render_support.h"

namespace {

const int Size = 64;

// Vertices on the quarter-pixel grid of the supersampled fill. Sub-sample
// q stands for the quarter pixel whose centre is (q + 0.5) / 4, so cairo
// gets the path through those centres.
struct RandomPolygon {
    std::vector<int> q;  // x, y pairs in quarter pixels
    explicit RandomPolygon(int vertices, unsigned *seed)
    {
        for (int i = 0; i < 2 * vertices; i++)
            q.push_back(rand_r(seed) % (4 * Size));
    }
};

// Signed differences, ours minus cairo's, of every pixel either side touches.
void Compare(const RandomPolygon &poly, std::vector<int> *diffs)
{
    TestCanvas canvas(Size, Size, 0);
    OBJSTYLESTRUCT style;
    SolidStyle(&style, 0, 0, 0);
    EXPECT_EQ(BeginPreviewRows(canvas.rec), 1);
    std::vector<double> ring;
    for (size_t i = 0; i < poly.q.size(); i++)
        ring.push_back(poly.q[i] / 4.0);
    PolyList list;
    INT box[4] = {0, 0, Size - 1, Size - 1};
    BeginSupersample(canvas.rec);
    EXPECT_EQ(PolyRender(list.Build(canvas, {ring}), &style, 1, box, POLY_WHOLE, 0, canvas.rec), 1);
    EndSupersample(canvas.rec);

    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, Size, Size);
    cairo_t *cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (size_t i = 0; i < poly.q.size(); i += 2)
        cairo_line_to(cr, (poly.q[i] + 0.5) / 4.0, (poly.q[i + 1] + 0.5) / 4.0);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    const unsigned char *exact = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < Size; y++)
        for (int x = 0; x < Size; x++) {
            const int ours = canvas.Preview(x, y)[3], theirs = exact[y * stride + x];
            if (ours || theirs)
                diffs->push_back(ours - theirs);
        }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    FreeStyleTables(&style);
}

TEST(CoverageAgainstCairo, RandomPolygonsDifferOnlyByTheSampleGrid)
{
    unsigned seed = 12345;
    std::vector<int> diffs;
    for (int i = 0; i < 200; i++)
        Compare(RandomPolygon(i % 2 ? 10 : 5, &seed), &diffs);
    ASSERT_FALSE(diffs.empty());
    long long sum = 0;
    int low = 0, high = 0;
    std::vector<int> magnitude;
    for (int d : diffs) {
        sum += d < 0 ? -d : d;
        low = d < low ? d : low;
        high = d > high ? d : high;
        magnitude.push_back(d < 0 ? -d : d);
    }
    std::sort(magnitude.begin(), magnitude.end());
    const double mean = (double)sum / diffs.size();
    const int p99 = magnitude[magnitude.size() * 99 / 100];
    printf("mean %.2f, 99th percentile %d, range %d..%d (of 255)\n", mean, p99, low, high);
    // A pixel crossed by one edge is off by at most one sub-sample row or
    // column (4 of 16) plus the sampling of the exact area. Spans include
    // both ends, so a shallow edge's whole run counts: the sampled shape
    // never loses more than that, but where several shallow edges cross one
    // pixel each can add a row, so the excess alone is bounded by 16.
    EXPECT_GE(low, -5 * 255 / 16);
    EXPECT_LE(p99, 5 * 255 / 16);
    EXPECT_LE(mean, 255.0 / 16);
}

}  // namespace
