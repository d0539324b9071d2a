// The renderer's fast paths against its plain forms: random polygon lists
// filled (even-odd and as a union of rings, aliased and anti-aliased, at
// random opacity, some with a pen) into the preview and into the image's
// rows, once with every fast path on and once through the plain loops,
// must leave every byte the same.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "objects/objrow.h"
#include "objects/objxform.h"
#include "objects/poly.h"
#include "objects/renderstate.h"
#include "raster/merge.h"
#include "render_support.h"
#include "support/storeimage.h"

namespace {

const int Width = 64, Height = 48;

struct Case {
    std::vector<std::vector<double>> rings;
    int antiAlias, subPath, opacity, pen, intoImage;
    BYTE color[3];
};

// Rings of 3 to 12 vertices on the quarter-pixel grid, reaching past the
// canvas on every side; rectangles among them for long covered runs.
Case RandomCase(unsigned *seed)
{
    Case c;
    const int rings = 1 + rand_r(seed) % 3;
    for (int r = 0; r < rings; r++) {
        std::vector<double> ring;
        if (rand_r(seed) % 4 == 0) {
            const double x1 = rand_r(seed) % 280 / 4.0 - 6, y1 = rand_r(seed) % 220 / 4.0 - 6;
            const double x2 = x1 + rand_r(seed) % 160 / 4.0, y2 = y1 + rand_r(seed) % 120 / 4.0;
            ring = {x1, y1, x1, y2, x2, y2, x2, y1, x1, y1};
        } else {
            const int n = 3 + rand_r(seed) % 10;
            for (int k = 0; k < n; k++) {
                ring.push_back(rand_r(seed) % 300 / 4.0 - 8);
                ring.push_back(rand_r(seed) % 240 / 4.0 - 8);
            }
            ring.push_back(ring[0]);
            ring.push_back(ring[1]);
        }
        c.rings.push_back(ring);
    }
    c.antiAlias = rand_r(seed) % 2;
    c.subPath = rand_r(seed) % 2;
    c.opacity = rand_r(seed) % 3 == 0 ? 255 : 1 + rand_r(seed) % 254;
    c.pen = rand_r(seed) % 4 == 0;
    c.intoImage = rand_r(seed) % 3 == 0;
    for (BYTE &b : c.color)
        b = (BYTE)rand_r(seed);
    return c;
}

// Draws the case over a patterned canvas and answers the bytes it left
// (the preview buffer, or the image's rows) and PolyRender's answer.
std::vector<BYTE> Draw(const Case &c, int fast)
{
    PolyFastSpans = fast;
    MergeFastRows = fast;
    std::vector<BYTE> out;
    {
        TestCanvas canvas(Width, Height, 0);
        const int rowBytes = Width * (int)StoreRecord(canvas.image)->bytesPerPixel;
        unsigned fill = 5;
        for (int y = 0; y < Height; y++) {
            std::vector<BYTE> row(rowBytes);
            for (BYTE &b : row)
                b = (BYTE)(rand_r(&fill) % 3 == 0 ? 0 : rand_r(&fill));
            SetStoreRow(canvas.image, y, row);
        }
        OBJSTYLESTRUCT style;
        SolidStyle(&style, c.color[0], c.color[1], c.color[2]);
        style.flatTransparency = (BYTE)c.opacity;
        if (c.pen) {
            style.edgeFill.kind = FILL_SOLID;
            style.edgeColor = {c.color[1], c.color[2], c.color[0], 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
            style.edgeTransparency = (BYTE)c.opacity;
            style.nibShape = 2;
            style.nibWidth = style.nibHeight = canvas.UnitsX(3);
        }
        if (c.intoImage) {
            canvas.doc()->renderingIntoImage = 1;
            SetRenderViewMapping(canvas.rec);
        } else {
            EXPECT_EQ(BeginPreviewRows(canvas.rec), 1);
        }
        INT box[4];
        memcpy(box, canvas.doc()->updateRect, sizeof box);
        if (c.antiAlias)
            BeginSupersample(canvas.rec);
        PolyList polys;
        const int result =
            PolyRender(polys.Build(canvas, c.rings), &style, c.antiAlias, box, POLY_WHOLE, c.subPath, canvas.rec);
        EndSupersample(canvas.rec);
        if (c.intoImage)
            for (int y = 0; y < Height; y++) {
                const std::vector<BYTE> row = StoreRow(canvas.image, y);
                out.insert(out.end(), row.begin(), row.end());
            }
        else
            out = canvas.PreviewCopy();
        out.push_back((BYTE)result);  // the answer is compared too
        FreeStyleTables(&style);
    }
    PolyFastSpans = 1;
    MergeFastRows = 1;
    return out;
}

TEST(FastPaths, RandomPolygonsDrawTheSameBytesAsThePlainPaths)
{
    unsigned seed = 22;
    for (int i = 0; i < 300; i++) {
        const Case c = RandomCase(&seed);
        const std::vector<BYTE> plain = Draw(c, 0), fast = Draw(c, 1);
        ASSERT_EQ(fast.size(), plain.size());
        size_t differ = 0;
        while (differ < plain.size() && plain[differ] == fast[differ])
            differ++;
        ASSERT_EQ(differ, plain.size()) << "case " << i << ": aa " << c.antiAlias << " union " << c.subPath
                                        << " opacity " << c.opacity << " pen " << c.pen << " image "
                                        << c.intoImage << ", first difference at byte " << differ;
    }
}

// Upright rectangles, one a list, wound either way and starting at any
// corner, on the quarter-pixel grid, inside and across the canvas's edges.
TEST(FastPaths, RectanglesDrawTheSameBytesAsThePlainPaths)
{
    unsigned seed = 4;
    for (int i = 0; i < 400; i++) {
        Case c = RandomCase(&seed);
        const double x1 = rand_r(&seed) % 300 / 4.0 - 8, y1 = rand_r(&seed) % 240 / 4.0 - 8;
        const double x2 = x1 + rand_r(&seed) % 100 / 4.0 + 0.25, y2 = y1 + rand_r(&seed) % 100 / 4.0 + 0.25;
        std::vector<double> corners = {x1, y1, x1, y2, x2, y2, x2, y1};
        if (i % 2)
            corners = {x1, y1, x2, y1, x2, y2, x1, y2};
        std::vector<double> ring;
        for (int k = 0; k < 4; k++) {
            const int at = (k + i / 2) % 4;
            ring.push_back(corners[2 * at]);
            ring.push_back(corners[2 * at + 1]);
        }
        if (i % 3) {
            ring.push_back(ring[0]);
            ring.push_back(ring[1]);
        }
        c.rings = {ring};
        c.antiAlias = i % 5 != 0;
        ASSERT_EQ(Draw(c, 1), Draw(c, 0)) << "rectangle " << i << " (" << x1 << ", " << y1 << ") - (" << x2
                                          << ", " << y2 << ") pen " << c.pen << " image " << c.intoImage;
    }
}

// A colour row whose alpha changes along a covered run (as ramps and
// bitmap fills make it): opaque blocks, lone pixels and clear ones mixed,
// under coverage that is mostly full, written into the preview.
TEST(FastPaths, CoverageSpansOfMixedAlphaWriteTheSameBytes)
{
    unsigned seed = 9;
    for (int i = 0; i < 200; i++) {
        std::vector<BYTE> colorRow(Width * 4), coverage(Width + 16);
        for (int x = 0; x < Width; x++) {
            const int run = x / (1 + i % 7);
            const int kind = (run * 7 + i) % 5;  // opaque runs mostly
            for (int k = 0; k < 3; k++)
                colorRow[x * 4 + k] = (BYTE)rand_r(&seed);
            colorRow[x * 4 + 3] = (BYTE)(kind < 3 ? 255 : kind == 3 ? 0 : rand_r(&seed));
            coverage[x] = (BYTE)(rand_r(&seed) % 6 ? 16 : rand_r(&seed) % 17);
        }
        const int x1 = rand_r(&seed) % (4 * Width), x2 = x1 + rand_r(&seed) % (4 * Width - x1);
        std::vector<BYTE> out[2];
        for (int fast = 0; fast < 2; fast++) {
            PolyFastSpans = fast;
            MergeFastRows = fast;
            TestCanvas canvas(Width, Height, 0);
            EXPECT_EQ(BeginPreviewRows(canvas.rec), 1);
            const int row = canvas.doc()->updateRect[1] + i % Height;
            EXPECT_EQ(WriteCoverageSpan(colorRow.data(), x1, x2, row, coverage.data(), canvas.rec), 0);
            out[fast] = canvas.PreviewCopy();
        }
        PolyFastSpans = 1;
        MergeFastRows = 1;
        ASSERT_EQ(out[1], out[0]) << "case " << i << ": sub-samples " << x1 << " - " << x2;
    }
}

}  // namespace
