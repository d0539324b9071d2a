// The object renderer: pixel buffers, row output, polygon scan conversion
// (aliased and four-by-four anti-aliased), pen nibs and strokes, the passes
// of an object and the render tree. Pictures are compared exactly with the
// small PNG fixtures in fixtures/objects.
#include <gtest/gtest.h>
#include <string.h>

#include <thread>
#include <vector>

#include "imagestore/imagestore.h"
#include "objects/makedot.h"
#include "objects/objcurv.h"
#include "objects/objrow.h"
#include "objects/objxform.h"
#include "objects/pixbuf.h"
#include "objects/poly.h"
#include "objects/renderstate.h"
#include "render_support.h"

namespace {

// ---- Pixel buffers ----

struct Buf {
    std::vector<BYTE> pixels;
    // Points into pixels, so pixels must not be resized, and a copied Buf would still draw into
    // the original's memory.
    PIXBUFSTRUCT pb;
    Buf(int w, int h) : pixels((size_t)w * h * 4, 0)
    {
        pb = {w, h, 0, 0, w - 1, h - 1, {0, 0}, 4, w * 4, pixels.data()};
    }
    // Looks at the first byte of a pixel alone, so a colour to be counted needs a non-zero first
    // byte.
    int Count() const
    {
        int n = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            n += pixels[i] != 0;
        return n;
    }
    bool At(int x, int y) const { return pixels[((size_t)y * pb.width + x) * 4] != 0; }
};

TEST(PixelBuffer, LinesPutEveryPixelOnce)
{
    // Drawn with XOR, a pixel put twice returns to 0 and drops out of the count. The expected
    // count is the longer of the two extents plus one: (0,0) to (7,3) gives 7 + 1 = 8.
    const BYTE one[4] = {1, 0, 0, 0};
    struct {
        int x1, y1, x2, y2, count;
    } cases[] = {
        {3, 3, 3, 3, 1},   // both ends the same pixel
        {0, 0, 6, 6, 7},   // 45 degrees
        {1, 7, 1, 2, 6},   // vertical, given bottom up
        {7, 4, 2, 4, 6},   // horizontal, right to left
        {0, 0, 7, 3, 8},   // shallow
        {2, 0, 4, 7, 8},   // steep
    };
    for (auto &c : cases) {
        Buf b(8, 8);
        BufDrawLine(&b.pb, one, c.x1, c.y1, c.x2, c.y2, 0, BUFROP_XOR);
        EXPECT_EQ(b.Count(), c.count) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        EXPECT_TRUE(b.At(c.x1, c.y1));
        EXPECT_TRUE(b.At(c.x2, c.y2));
    }
    Buf diagonal(8, 8);
    BufDrawLine(&diagonal.pb, one, 0, 0, 6, 6, 0, BUFROP_COPY);
    for (int i = 0; i <= 6; i++)
        EXPECT_TRUE(diagonal.At(i, i));
}

TEST(PixelBuffer, ReversedLineHasTheSamePixelsAndXorTwiceRestores)
{
    const BYTE v[4] = {0x5a, 0xa5, 0xff, 0x0f};
    // The slope of 5 rows in 12 columns makes the line choose between neighbouring pixels, and
    // that choice must not depend on which end it starts from.
    Buf a(16, 16), b(16, 16);
    BufDrawLine(&a.pb, v, 1, 2, 13, 7, 0, BUFROP_COPY);
    BufDrawLine(&b.pb, v, 13, 7, 1, 2, 0, BUFROP_COPY);
    EXPECT_EQ(a.pixels, b.pixels);
    std::vector<BYTE> before = a.pixels;
    // This line crosses the one already drawn, so the restore is checked on blank pixels and on
    // painted ones.
    BufDrawLine(&a.pb, v, 0, 15, 15, 3, 0, BUFROP_XOR);
    BufDrawLine(&a.pb, v, 0, 15, 15, 3, 0, BUFROP_XOR);
    EXPECT_EQ(a.pixels, before);
    const BYTE mask[4] = {0x0f, 0x0f, 0x0f, 0x0f};
    // Pixel (1, 2) is an end of the first line and holds 0x5a in its first byte; 0x5a AND 0x0f
    // leaves 0x0a.
    BufPutPixel(&a.pb, mask, 1, 2, 0, BUFROP_AND);
    EXPECT_EQ(a.pixels[(2 * 16 + 1) * 4], 0x0a);
    // Span ends are inclusive, so 9 to 9 is one pixel, which is also as much as v holds.
    BufCopySpan(&a.pb, v, 9, 9, 9);
    EXPECT_EQ(memcmp(&a.pixels[(9 * 16 + 9) * 4], v, 4), 0);
    EXPECT_FALSE(a.At(10, 9));
}

// ---- Row output ----

TEST(RowOutput, CoverageCountsBecomeAlpha)
{
    // With fill 0 the preview starts clear, so the alpha read back comes from the written span
    // alone.
    TestCanvas c(8, 2, 0);
    ASSERT_EQ(BeginPreviewRows(c.rec), 1);
    BYTE row[8 * 4];
    for (int i = 0; i < 8; i++) {
        row[i * 4] = 10;
        row[i * 4 + 1] = 20;
        row[i * 4 + 2] = 30;
        row[i * 4 + 3] = 200;
    }
    const BYTE coverage[8] = {16, 8, 0, 1, 15, 20, 4, 12};
    // Columns 0 to 31 are quarter-pixel samples, four to a pixel, and so span the 8 pixels. Alpha
    // is the row's alpha times the count, shifted right by 4, with the count held at 16: 15 gives
    // 200 x 15 / 16 = 187, and 20 gives 200.
    ASSERT_EQ(WriteCoverageSpan(row, 0, 31, 1, coverage, c.rec), 0);
    const int expected[8] = {200, 100, 0, 12, 187, 200, 50, 150};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(c.Preview(i, 1)[3], expected[i]) << i;
    EXPECT_EQ(row[3], 200);  // the shared colour row stays as it was
}

TEST(RowOutput, SoftPassCoverage)
{
    TestCanvas c(8, 1);
    BYTE soft[8] = {0};
    c.doc()->softCoverageRow = soft;
    c.doc()->softOuter[0] = 0;
    GetRenderState()->renderBox[0] = 0;
    // In the soft pass a count becomes count x 16, held at 255: 15 gives 240, while 16 and 30 both
    // give 255. No colour row is needed, hence the null pointer.
    const BYTE coverage[4] = {16, 15, 30, 1};
    CoverageToAlpha(nullptr, 0, 15, 0, coverage, c.rec);
    EXPECT_EQ(soft[0], 255);
    EXPECT_EQ(soft[1], 240);
    EXPECT_EQ(soft[2], 255);
    EXPECT_EQ(soft[3], 16);
    // The array soft is destroyed before c, so the document must let go of it first.
    c.doc()->softCoverageRow = nullptr;
}

TEST(RowOutput, CropMaskUnitesAndWeights)
{
    TestCanvas c(4, 1, 0);
    ASSERT_EQ(BeginPreviewRows(c.rec), 1);
    ASSERT_EQ(NewCropMask(c.rec), 1);
    BYTE half[4 * 4];
    for (int i = 0; i < 4; i++)
        memcpy(&half[i * 4], "\x40\x40\x40\x80", 4);
    // While this is set, spans gather in the mask, uniting as 255 minus the product of the
    // remainders. Pixel 0 gets alpha 128 from both spans and pixel 1 from the first alone.
    GetRenderState()->maskBuild = 1;
    WriteObjectSpan(half, 0, 1, 0, c.rec);
    WriteObjectSpan(half, 0, 0, 0, c.rec);
    GetRenderState()->maskBuild = 0;
    EXPECT_EQ(GetRenderState()->cropMask[0], 192);  // 255 - ((127 x 127 + 128) >> 8)
    EXPECT_EQ(GetRenderState()->cropMask[1], 128);
    EXPECT_EQ(GetRenderState()->cropMask[2], 0);

    BYTE opaque[4 * 4];
    for (int i = 0; i < 4; i++)
        memcpy(&opaque[i * 4], "\x00\x00\xff\xff", 4);
    // Pixel 2 still has mask 0 from the build step and pixel 3 is forced to 255, so one span meets
    // both extremes of the inverted mask.
    GetRenderState()->cropMask[3] = 255;
    GetRenderState()->maskDraw = GetRenderState()->maskInverse = 1;
    WriteObjectSpan(opaque, 2, 3, 0, c.rec);
    GetRenderState()->maskDraw = GetRenderState()->maskInverse = 0;
    EXPECT_EQ(c.Preview(2, 0)[3], 255);  // mask 0, inverted: drawn
    EXPECT_EQ(c.Preview(3, 0)[3], 0);    // mask 255, inverted: cleared
    FreeCropMask(c.rec);
    EXPECT_EQ(GetRenderState()->cropMask, nullptr);
}

TEST(RowOutput, CopyTurnsThePreviewBottomUpAndEndWithoutBufferIsQuiet)
{
    TestCanvas c(2, 3, 0);
    ASSERT_EQ(BeginWhitePreviewRows(c.rec), 1);
    // Eight bytes are exactly one row of two pixels; the other two rows stay white.
    memset(GetRenderState()->preview, 7, 8);  // row 0
    std::vector<BYTE> target(2 * 3 * 4, 0);
    PIXBUFSTRUCT pb = {2, 3, 0, 0, 1, 2, {0, 0}, 4, 8, target.data()};
    CopyPreviewRows(&pb);
    EXPECT_EQ(target[2 * 8], 7);  // buffer row 0 lands in target row y2
    EXPECT_EQ(target[0], 0xFF);
    // With the buffer gone, ending the rows must do no harm and must not bring a buffer back.
    DiscardPreviewRows();
    EndPreviewRows(c.rec);
    EXPECT_EQ(GetRenderState()->preview, nullptr);
}

// ---- Polygon fills ----

struct Scene {
    // Declared first, so it is built before the style and polygons and destroyed after them; its
    // destructor then drops the preview begun below.
    TestCanvas canvas;
    OBJSTYLESTRUCT style;
    PolyList polys;
    explicit Scene(int w = 32, int h = 32, BYTE fill = 0xFF) : canvas(w, h, fill)
    {
        SolidStyle(&style, 0, 0, 0);
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(BeginPreviewRows(canvas.rec), 1);
    }
    ~Scene() { FreeStyleTables(&style); }
    // Renders the rings into the preview in one call and hands back PolyRender's result. Repeated
    // fills land on the same preview; a test that wants a clean one calls BeginPreviewRows again.
    int Fill(const std::vector<std::vector<double>> &rings, int antiAlias, int subPath = 0)
    {
        INT box[4];
        // A copy, so the call is given no way to change the document's own update rectangle.
        memcpy(box, canvas.doc()->updateRect, sizeof box);
        if (antiAlias)
            BeginSupersample(canvas.rec);
        else
            EndSupersample(canvas.rec);
        const int r = PolyRender(polys.Build(canvas, rings), &style, antiAlias, box, POLY_WHOLE,
                                 subPath, canvas.rec);
        // Ended on both paths, so the next direct PolyRender call of a test starts without
        // supersampling.
        EndSupersample(canvas.rec);
        return r;
    }
    int Alpha(int x, int y) const { return canvas.Preview(x, y)[3]; }
};

// Rectangles as their outline polygons: closed, the first point repeated.
std::vector<double> Rect(double x1, double y1, double x2, double y2)
{
    // Runs down the left side first, then right, up and back. The fifth point makes the outline
    // closed for a pen as well as for a fill.
    return {x1, y1, x1, y2, x2, y2, x2, y1, x1, y1};
}

TEST(PolyFill, AliasedRectangleCoversBothEnds)
{
    Scene s(16, 16, 0);
    // Both ends count as covered, so 0 to 10 is 11 pixels each way and 11 x 11 = 121 in all.
    ASSERT_EQ(s.Fill({Rect(0, 0, 10, 10)}, 0), 1);
    int covered = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            const bool in = x <= 10 && y <= 10;
            EXPECT_EQ(s.Alpha(x, y), in ? 255 : 0) << x << "," << y;
            covered += in;
        }
    EXPECT_EQ(covered, 121);
    ExpectMatchesFixture("rect_aliased", 16, 16, s.canvas.PreviewCopy());
}

TEST(PolyFill, AntiAliasedRectangleFollowsTheSampleGrid)
{
    // Quarter-pixel edges: left 4.25, right 15.25, top 4.75, bottom 11.
    Scene s(20, 16, 0);
    // Edges are multiplied by 4 to reach the sample grid, and both ends are covered. Pixel column
    // 4 holds samples 16 to 19, of which 17 to 19 are inside: 3 x 4 rows = 12 samples, alpha (255
    // x 12) >> 4 = 191. The corner pixel (4, 4) has 3 columns but just sample row 19, so it counts
    // 3.
    ASSERT_EQ(s.Fill({Rect(4.25, 4.75, 15.25, 11.0)}, 1), 1);
    // Sub-samples covered per pixel: columns 17..61, rows 19..44.
    struct {
        int x, y, count;
    } cases[] = {
        {3, 8, 0}, {4, 8, 12}, {5, 8, 16}, {15, 8, 8}, {16, 8, 0},
        {8, 3, 0}, {8, 4, 4}, {8, 5, 16}, {8, 11, 4}, {8, 12, 0},
        {4, 4, 3}, {15, 11, 2},
    };
    for (auto &c : cases)
        EXPECT_EQ(s.Alpha(c.x, c.y), (255 * c.count) >> 4) << c.x << "," << c.y;
    ExpectMatchesFixture("rect_aa", 20, 16, s.canvas.PreviewCopy());
}

TEST(PolyFill, DegenerateAndEmptyLists)
{
    // The fills share one preview, so their order matters: the anti-aliased one is checked for
    // leaving pixel (5, 5) blank before the aliased one paints that row.
    Scene s(16, 16, 0);
    // All vertices on one scanline: one opaque row aliased, nothing anti-aliased.
    EXPECT_NE(s.Fill({{2, 5, 9, 5, 12, 5}}, 1), 0);
    EXPECT_EQ(s.Alpha(5, 5), 0);
    EXPECT_NE(s.Fill({{2, 5, 9, 5, 12, 5}}, 0), 0);
    for (int x = 0; x < 16; x++)
        EXPECT_EQ(s.Alpha(x, 5), x >= 2 && x <= 12 ? 255 : 0) << x;
    EXPECT_EQ(s.Alpha(5, 4), 0);
    // Fewer than three vertex records: no fill.
    EXPECT_NE(s.Fill({{1, 1, 14, 14}}, 0), 0);
    EXPECT_EQ(s.Alpha(8, 8), 0);
    // An empty list succeeds; set up for rows it answers 2.
    POLYSTRUCT none = {0, nullptr};
    INT box[4] = {0, 0, 15, 15};
    EXPECT_EQ(PolyRender(&none, &s.style, 0, box, POLY_WHOLE, 0, s.canvas.rec), 1);
    EXPECT_EQ(PolyRender(&none, &s.style, 0, box, POLY_BEGINROWS, 0, s.canvas.rec), 2);
}

TEST(PolyFill, PolygonStartingAboveTheBoxFillsTheSameSpans)
{
    // The first vertex lies 20 rows above the picture, so edges must be carried forward to the
    // first row drawn. The long edge moves half a pixel a row: at row 10, 30 rows on, it stands at
    // x = 3 + 15 = 18.
    const std::vector<double> tri = {3, -20, 28, 30, 1, 25};
    Scene s(32, 32, 0);
    ASSERT_EQ(s.Fill({tri}, 0), 1);
    const std::vector<BYTE> whole = s.canvas.PreviewCopy();
    // Starts again from a clear preview; otherwise rows 0 to 9 would still show the first fill.
    ASSERT_EQ(BeginPreviewRows(s.canvas.rec), 1);
    INT box[4] = {0, 10, 31, 31};
    ASSERT_EQ(PolyRender(s.polys.Build(s.canvas, {tri}), &s.style, 0, box, POLY_WHOLE, 0, s.canvas.rec), 1);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            EXPECT_EQ(s.Alpha(x, y), y >= 10 ? whole[((size_t)y * 32 + x) * 4 + 3] : 0) << x << "," << y;
}

TEST(PolyFill, EvenOddAndPerSubPathOfOverlappingRings)
{
    // A triangle and a rectangle that overlap, one polygon list.
    const std::vector<std::vector<double>> rings = {{2, 28, 16, 2, 30, 28, 2, 28},
                                                    Rect(8, 12, 24, 22)};
    std::vector<BYTE> pictures;
    for (int subPath = 0; subPath < 2; subPath++)
        for (int aa = 0; aa < 2; aa++) {
            Scene s(32, 32);
            // Red 200 differs from both the white ground and the black default, so a filled
            // overlap cannot be mistaken for either.
            s.style.interiorFill.keys[0].color.red = 200;
            ASSERT_EQ(s.Fill(rings, aa, subPath), 1);
            // Inside both rings: a hole with even-odd, filled once per sub-path.
            EXPECT_EQ(s.canvas.Preview(16, 17)[2], subPath ? 200 : 255);
            EXPECT_EQ(s.canvas.Preview(16, 17)[0], subPath ? 0 : 255);
            std::vector<BYTE> p = s.canvas.PreviewCopy();
            pictures.insert(pictures.end(), p.begin(), p.end());
        }
    // Four 32-row pictures are stacked: even-odd aliased, even-odd smooth, then the same two per
    // sub-path. Changing the loop order would change the fixture.
    ExpectMatchesFixture("overlap_evenodd_union", 32, 128, pictures);
}

TEST(PolyFill, SelfCrossingStarEvenOddAndPerSubPath)
{
    // One ring that crosses itself: the pentagram's centre is covered twice.
    const std::vector<std::vector<double>> star = {{16, 2, 25, 29, 2, 12, 30, 12, 7, 29, 16, 2}};
    std::vector<BYTE> pictures;
    for (int subPath = 0; subPath < 2; subPath++)
        for (int aa = 0; aa < 2; aa++) {
            Scene s(32, 32);
            // The ring is a single sub-path and even-odd still applies within it, so both settings
            // of subPath must leave the centre empty.
            ASSERT_EQ(s.Fill(star, aa, subPath), 1);
            EXPECT_EQ(s.canvas.Preview(16, 18)[0], 255);  // the centre stays empty
            EXPECT_EQ(s.canvas.Preview(16, 6)[0], 0);     // a point is filled
            std::vector<BYTE> p = s.canvas.PreviewCopy();
            pictures.insert(pictures.end(), p.begin(), p.end());
        }
    ExpectMatchesFixture("star_evenodd_subpath", 32, 128, pictures);
}

TEST(PolyFill, OvalAliasedAndAntiAliased)
{
    std::vector<BYTE> pictures;
    for (int aa = 0; aa < 2; aa++) {
        Scene s(32, 24);
        s.style.interiorFill.keys[0].color = {200, 80, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
        // The second entry is the terminator; EllipseToPolygon fills in the first.
        POLYSTRUCT oval[2] = {{0, nullptr}, {0, nullptr}};
        // Object units grow upward, so the lower edge, pixel row 21, comes first as the smaller y.
        const INT rect[4] = {s.canvas.UnitsX(3), s.canvas.UnitsY(21), s.canvas.UnitsX(28.5), s.canvas.UnitsY(2.5)};
        ASSERT_EQ(EllipseToPolygon(rect, &oval[0]), 1);
        INT box[4] = {0, 0, 31, 23};
        if (aa)
            BeginSupersample(s.canvas.rec);
        ASSERT_EQ(PolyRender(oval, &s.style, aa, box, POLY_WHOLE, 0, s.canvas.rec), 1);
        EndSupersample(s.canvas.rec);
        // The points were allocated by EllipseToPolygon and belong to the caller, so each round
        // frees its own.
        MemFree(oval[0].points);
        EXPECT_EQ(s.canvas.Preview(15, 12)[0], 200);
        EXPECT_EQ(s.canvas.Preview(1, 1)[0], 255);
        std::vector<BYTE> p = s.canvas.PreviewCopy();
        pictures.insert(pictures.end(), p.begin(), p.end());
    }
    ExpectMatchesFixture("oval", 32, 48, pictures);
}

TEST(PolyFill, RowByRowGivesTheSameAliasedSpans)
{
    const std::vector<std::vector<double>> rings = {{2, 28, 16, 2, 30, 28, 2, 28}, Rect(8, 12, 24, 22)};
    for (int subPath = 0; subPath < 2; subPath++) {
        Scene s(32, 32, 0);
        ASSERT_EQ(s.Fill(rings, 0, subPath), 1);
        const std::vector<BYTE> whole = s.canvas.PreviewCopy();
        ASSERT_EQ(BeginPreviewRows(s.canvas.rec), 1);
        INT box[4] = {0, 0, 31, 31};
        // The same list and box serve the whole sequence of begin, rows and end, so the list is
        // built once and left alone until the last call.
        POLYSTRUCT *list = s.polys.Build(s.canvas, rings);
        ASSERT_EQ(PolyRender(list, &s.style, 0, box, POLY_BEGINROWS, subPath, s.canvas.rec), 1);
        // One call for each of the box's 32 rows, from the top; afterwards the preview must equal
        // that of the single whole call.
        for (int y = 0; y < 32; y++)
            ASSERT_EQ(PolyRender(list, &s.style, 0, box, POLY_NEXTROW, subPath, s.canvas.rec), 1);
        ASSERT_EQ(PolyRender(list, &s.style, 0, box, POLY_ENDROWS, subPath, s.canvas.rec), 1);
        EXPECT_EQ(s.canvas.PreviewCopy(), whole) << subPath;
    }
}

TEST(PolyFill, AntiAliasedRowsCountCoverageForTheSoftPass)
{
    Scene s(32, 8, 0);
    BYTE soft[32] = {0};
    OBJDOCSTRUCT *doc = s.canvas.doc();
    doc->softCoverageRow = soft;
    doc->softOuter[0] = 0;
    INT box[4] = {0, 0, 31, 7};
    POLYSTRUCT *list = s.polys.Build(s.canvas, {Rect(4.5, 1, 20, 6)});
    BeginSupersample(s.canvas.rec);
    ASSERT_EQ(PolyRender(list, &s.style, 1, box, POLY_BEGINROWS, 0, s.canvas.rec), 1);
    for (int y = 0; y <= 3; y++) {
        // Cleared before each row, so that after the loop the array holds the coverage of row 3
        // alone.
        memset(soft, 0, sizeof soft);
        ASSERT_EQ(PolyRender(list, &s.style, 1, box, POLY_NEXTROW, 0, s.canvas.rec), 1);
    }
    // Ending is allowed before the box is used up: four of its eight rows have been taken here.
    ASSERT_EQ(PolyRender(list, &s.style, 1, box, POLY_ENDROWS, 0, s.canvas.rec), 1);
    EndSupersample(s.canvas.rec);
    doc->softCoverageRow = nullptr;
    // Row 3: columns 18..80 of the quarter grid, all four sub-scanlines.
    EXPECT_EQ(soft[3], 0);
    // The left edge 4.5 is sample column 18, so pixel 4 has columns 18 and 19 on four
    // sub-scanlines: 8 samples x 16 = 128. At the right, pixel 20 has just column 80, giving 4 x
    // 16 = 64.
    EXPECT_EQ(soft[4], 2 * 4 * 16);
    EXPECT_EQ(soft[10], 255);
    EXPECT_EQ(soft[20], 4 * 16);
    EXPECT_EQ(soft[21], 0);
    EXPECT_EQ(s.Alpha(10, 3), 0);  // rows mode writes only the soft row
}

// Each thread renders into its own preview buffer with its own scan state.
// The records and their view mappings are made beforehand on one thread.
struct StarImage {
    // A bare record with no window behind it, filled in by hand with the fields the constructor
    // sets; everything else is zero.
    IMAGEWINSTRUCT rec;
    StarImage()
    {
        memset(&rec, 0, sizeof rec);
        rec.width = rec.height = 64;
        rec.bytesPerPixel = 4;
        rec.zoomX = rec.zoomY = (DWORD)MAKELONG(1, 1);
        rec.viewRect = {0, 0, 63, 63};
        rec.stateFlags = STATE_DRAWMODE;
        rec.objDoc = NewObjectDoc();
        SetObjectViewMapping(&rec);
    }
    // The destructor frees the document that the constructor made, so a StarImage must not be
    // copied: two copies would free the same one.
    ~StarImage() { FreeObjectDoc(&rec); }
};

std::vector<BYTE> RenderStarAlone(StarImage *image, int antiAlias)
{
    IMAGEWINSTRUCT *rec = &image->rec;
    OBJSTYLESTRUCT style;
    SolidStyle(&style, 0, 0, 0);
    style.edgeFill.kind = FILL_SOLID;
    style.edgeColor.red = 200;
    style.nibShape = NIB_OVAL;
    // The nib is 5 pixels across, so the picture exercises the pen as well as the fill.
    style.nibWidth = style.nibHeight = 5 * 512;  // 512 units a pixel
    // Given directly in object units, with y upward: 60 x 512 lies three rows below the top of the
    // 64-row view.
    std::vector<INT> pts = {32 * 512, 60 * 512, 50 * 512, 6 * 512, 4 * 512, 40 * 512,
                            60 * 512, 40 * 512, 14 * 512, 6 * 512};
    POLYSTRUCT list[2] = {{5, pts.data()}, {0, nullptr}};
    std::vector<BYTE> picture;
    // If no buffer can be had, the result stays empty. The caller checks for that, since an ASSERT
    // cannot be used in a function that returns a value.
    if (BeginWhitePreviewRows(rec)) {
        // The twenty rounds accumulate in one buffer, so scan state left over from one round can
        // show in the next.
        for (int i = 0; i < 20; i++) {
            INT box[4] = {0, 0, 63, 63};
            if (antiAlias)
                BeginSupersample(rec);
            PolyRender(list, &style, antiAlias, box, POLY_WHOLE, 0, rec);
            EndSupersample(rec);
        }
        // Copied out before the buffer is discarded on the next line.
        picture.assign(GetRenderState()->preview, GetRenderState()->preview + 64 * 64 * 4);
        DiscardPreviewRows();
    }
    FreeStyleTables(&style);
    return picture;
}

TEST(PolyFill, ThreadsRenderAtOnceWithTheirOwnState)
{
    // A global, so it is changed while no worker runs: here before they start, and again after the
    // last join.
    ShowObjectsAsRendered = 0;
    std::vector<StarImage> images(8);
    // The reference pictures are made alone on this thread, with images 6 and 7, which leaves
    // images 0 to 5 to one worker each.
    const std::vector<BYTE> aliased = RenderStarAlone(&images[6], 0);
    const std::vector<BYTE> smooth = RenderStarAlone(&images[7], 1);
    ASSERT_FALSE(aliased.empty());
    // Sized in advance, so each worker assigns to an element of its own and the vector never moves
    // under them.
    std::vector<std::vector<BYTE>> results(6);
    std::vector<std::thread> threads;
    // The index is captured by value, because the loop goes on changing it while threads run. Even
    // workers render aliased, odd ones smooth.
    for (int i = 0; i < 6; i++)
        threads.emplace_back([&results, &images, i] { results[i] = RenderStarAlone(&images[i], i % 2); });
    for (auto &t : threads)
        t.join();
    ShowObjectsAsRendered = 1;
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(results[i], i % 2 ? smooth : aliased) << i;
}

// ---- Nibs ----

TEST(Nib, TablesOfSmallGeneralAndTurnedNibs)
{
    TestCanvas c(64, 64);
    OBJSTYLESTRUCT style;
    SolidStyle(&style, 0, 0, 0);
    struct {
        int shape, w, h, angle, rows, half;
        int reach;  // of every row when not -1
    } cases[] = {
        {NIB_RECT, 1, 1, 0, 1, 0, 0},
        {NIB_OVAL, 2, 2, 0, 2, 0, 0},
        {NIB_RECT, 2, 5, 0, 5, 1, 1},  // height not below 3: the general case
        {NIB_RECT, 6, 4, 0, 5, 3, 3},  // h + 1 rows, each reaching w / 2
        {NIB_RECT, 6, 4, 90, 7, 2, -1},  // turned: rows and width swap
        {NIB_OVAL, 5, 5, 0, 5, 2, -1},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.shape << " " << k.w << "x" << k.h << " @" << k.angle);
        style.nibShape = k.shape;
        style.nibWidth = c.UnitsX(k.w);
        // UnitsX serves for the height too: a nib size is a length, and UnitsY would subtract it
        // from the bottom of the view.
        style.nibHeight = c.UnitsX(k.h);
        style.nibAngle = k.angle;
        int rows = 0, half = -1;
        // The table holds two numbers a row, the reach to the left and to the right of the centre.
        // A 6 x 4 rectangle gives 5 rows of (3, 3), so each row covers 3 + 1 + 3 = 7 pixels. The
        // caller frees the table.
        INT *table = MakeDot(&style, &rows, &half, c.rec);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(rows, k.rows);
        EXPECT_EQ(half, k.half);
        for (int r = 0; r < rows && k.reach >= 0; r++) {
            EXPECT_EQ(table[2 * r], k.reach) << r;
            EXPECT_EQ(table[2 * r + 1], k.reach) << r;
        }
        MemFree(table);
    }
    // The oval: narrow at the ends, full width in the middle.
    style.nibShape = NIB_OVAL;
    style.nibWidth = style.nibHeight = c.UnitsX(5);
    style.nibAngle = 0;
    int rows = 0, half = 0;
    INT *oval = MakeDot(&style, &rows, &half, c.rec);
    ASSERT_NE(oval, nullptr);
    // Row 2 is the middle of five, and index 2 x 2 + 1 is its right reach.
    EXPECT_LT(oval[1], oval[2 * 2 + 1]);
    EXPECT_EQ(oval[2 * 2 + 1], 2);
    MemFree(oval);
    FreeStyleTables(&style);
}

TEST(Nib, TurnsTheOtherWayWhenRenderingIntoTheImage)
{
    TestCanvas c(64, 64);
    OBJSTYLESTRUCT style;
    SolidStyle(&style, 0, 0, 0);
    style.nibShape = NIB_RECT;
    style.nibWidth = c.UnitsX(10);
    style.nibHeight = c.UnitsX(2);
    style.nibAngle = 30;
    int rows = 0, half = 0, rowsImage = 0, halfImage = 0;
    INT *screen = MakeDot(&style, &rows, &half, c.rec);
    // Set for the second call alone, so the two tables differ by this flag and nothing else in the
    // style.
    c.doc()->renderingIntoImage = 1;
    INT *image = MakeDot(&style, &rowsImage, &halfImage, c.rec);
    c.doc()->renderingIntoImage = 0;
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(rows, rowsImage);
    // Image rows run upward: the screen's top row is the image's bottom
    // row (within the truncation of the turned points).
    for (int r = 0; r < rows; r++) {
        // Compares left reach with left reach on mirrored rows: were there 7 rows, row 0 would be
        // paired with image row 6.
        EXPECT_NEAR(screen[2 * r], image[2 * (rows - 1 - r)], 1) << r;
        EXPECT_NEAR(screen[2 * r + 1], image[2 * (rows - 1 - r) + 1], 1) << r;
    }
    EXPECT_GT(screen[1], screen[0]);  // the top row leans right on the screen
    MemFree(screen);
    MemFree(image);
    FreeStyleTables(&style);
}

TEST(Nib, DialogPreviewTwiceAsWideAsHigh)
{
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 60;
    // A negative height makes the bitmap top-down, so row y starts at index y x 60 below.
    info.bmiHeader.biHeight = -60;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, 60, 60, WHITENESS);
    const RECT preview = {0, 0, 60, 60};
    const NIBPREVIEWSTRUCT nib = {28002, 0, 20, 10};
    ASSERT_EQ(DrawNibPreview(&preview, &nib, dc), 1);
    // Drawn into the same bitmap before the measuring, so any ink it left outside the first nib
    // would widen the box found.
    const NIBPREVIEWSTRUCT none = {28003, 0, 20, 10};
    EXPECT_EQ(DrawNibPreview(&preview, &none, dc), 1);
    // Starts inside out, so the first black pixel sets all four sides; with no ink at all the
    // extents would come out negative and fail.
    int x1 = 60, x2 = -1, y1 = 60, y2 = -1;
    const DWORD *p = (const DWORD *)bits;
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 60; x++)
            if ((p[y * 60 + x] & 0xffffff) == 0) {
                x1 = x < x1 ? x : x1;
                x2 = x > x2 ? x : x2;
                y1 = y < y1 ? y : y1;
                y2 = y > y2 ? y : y2;
            }
    // Two thirds of the smaller side (40) wide and one third (20) high.
    EXPECT_NEAR(x2 - x1, 40, 1);
    EXPECT_NEAR(y2 - y1, 20, 1);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// ---- Pen strokes ----

struct PenScene : Scene {
    explicit PenScene(int w, int h, int shape, double nibW, double nibH, int angle = 0) : Scene(w, h)
    {
        // The fill is switched off and the edge on, so whatever appears comes from the pen.
        style.interiorFill.kind = FILL_NONE;
        style.edgeFill.kind = FILL_SOLID;
        style.edgeColor = {0, 0, 180, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
        style.edgeTransparency = 255;
        style.nibShape = shape;
        style.nibWidth = canvas.UnitsX(nibW);
        style.nibHeight = canvas.UnitsX(nibH);
        style.nibAngle = angle;
    }
    // Tests the blue byte: the ground is white with blue 255, while the pen colour is pure red
    // with blue 0.
    bool Inked(int x, int y) const { return canvas.Preview(x, y)[0] != 255; }
};

TEST(PenStroke, OnePixelNibDrawsTheOutlineRuns)
{
    PenScene s(24, 24, NIB_RECT, 1, 1);
    ASSERT_EQ(s.Fill({Rect(3, 4, 18, 15)}, 0), 1);
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 24; x++) {
            const bool onOutline = ((x == 3 || x == 18) && y >= 4 && y <= 15) ||
                                   ((y == 4 || y == 15) && x >= 3 && x <= 18);
            EXPECT_EQ(s.Inked(x, y), onOutline) << x << "," << y;
        }
}

TEST(PenStroke, OpenPathShowsNoClosingSegmentAndHorizontalPathIsNibHigh)
{
    {
        PenScene s(32, 32, NIB_RECT, 1, 1);
        // The path does not repeat its first point, which is what makes it open for the pen.
        ASSERT_EQ(s.Fill({{4, 4, 26, 4, 26, 26}}, 0), 1);
        EXPECT_TRUE(s.Inked(15, 4));
        EXPECT_TRUE(s.Inked(26, 15));
        EXPECT_FALSE(s.Inked(15, 15));  // the diagonal back to the start is not drawn
    }

    PenScene h(32, 16, NIB_RECT, 6, 4);
    // The 6 x 4 nib reaches 3 pixels sideways and 2 up and down, so a run from 5 to 20 at row 8
    // inks columns 2 to 23 and rows 6 to 10.
    ASSERT_EQ(h.Fill({{5, 8, 20, 8}}, 0), 1);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++)
            EXPECT_EQ(h.Inked(x, y), x >= 2 && x <= 23 && y >= 6 && y <= 10) << x << "," << y;
}

TEST(PenStroke, NibsAliasedAndAntiAliased)
{
    // A zigzag path and a closed outline with each nib.
    const std::vector<std::vector<double>> zig = {{4, 26, 12, 6, 20, 24, 28, 8}};
    const std::vector<std::vector<double>> box = {Rect(6, 6, 26, 26)};
    std::vector<BYTE> pictures;
    struct {
        int shape;
        double w, h;
        int angle, aa;
        const std::vector<std::vector<double>> *path;
    } cases[] = {
        {NIB_RECT, 1, 1, 0, 0, &zig}, {NIB_OVAL, 5, 5, 0, 0, &zig}, {NIB_OVAL, 5, 5, 0, 1, &zig},
        {NIB_RECT, 6, 2, 30, 0, &zig}, {NIB_RECT, 6, 2, 30, 1, &box}, {NIB_OVAL, 7, 3, 0, 1, &box},
    };
    for (auto &k : cases) {
        PenScene s(32, 32, k.shape, k.w, k.h, k.angle);
        ASSERT_EQ(s.Fill(*k.path, k.aa), 1);
        std::vector<BYTE> p = s.canvas.PreviewCopy();
        pictures.insert(pictures.end(), p.begin(), p.end());
    }
    // The height follows the number of cases, one 32-row picture each, so adding or reordering
    // cases needs a new fixture.
    ExpectMatchesFixture("pen_nibs", 32, 32 * 6, pictures);
}

TEST(PenStroke, AntiAliasedCoverageNeverExceedsSixteen)
{
    // Many edges over the same pixels: a star of crossing segments.
    PenScene s(32, 32, NIB_OVAL, 9, 9);
    s.canvas.rec->objDoc->antiAliasPass = 0;
    const std::vector<std::vector<double>> star = {{16, 2, 20, 30, 4, 10, 28, 10, 12, 30, 16, 2}};
    ASSERT_EQ(s.Fill(star, 1), 1);
    // Several segments cover this pixel, and their counts must be held at 16 for the colour to
    // come out as exactly the pen's.
    EXPECT_EQ(s.canvas.Preview(16, 16)[0], 0);  // fully covered: the pen colour itself
    EXPECT_EQ(s.canvas.Preview(16, 16)[2], 180);
}

TEST(PenStroke, CornersLeaveNoNotch)
{
    PenScene s(32, 32, NIB_RECT, 4, 4);
    // The 4 x 4 nib reaches 2 pixels each way, so around the corner at (6, 6) it fills 4 to 8 in
    // both directions, including the outer tip that two separate strokes might miss.
    ASSERT_EQ(s.Fill({{6, 26, 6, 6, 26, 6}}, 0), 1);
    for (int y = 4; y <= 8; y++)
        for (int x = 4; x <= 8; x++)
            EXPECT_TRUE(s.Inked(x, y)) << x << "," << y;  // the nib's square at the corner
    EXPECT_FALSE(s.Inked(3, 3));
}

TEST(PenStroke, NibReachingIntoTheBoxFromAPathAboveIt)
{
    // The path ends at row 3, above the box that starts at row 5, but the nib of 9 reaches 4 rows
    // further down, so rows 5 to 7 can still take ink.
    const std::vector<std::vector<double>> path = {{2, 0, 28, 3}};
    PenScene whole(32, 16, NIB_OVAL, 9, 9);
    ASSERT_EQ(whole.Fill(path, 0), 1);
    const std::vector<BYTE> expected = whole.canvas.PreviewCopy();
    ASSERT_EQ(BeginPreviewRows(whole.canvas.rec), 1);
    INT box[4] = {0, 5, 31, 15};
    ASSERT_EQ(PolyRender(whole.polys.Build(whole.canvas, path), &whole.style, 0, box, POLY_WHOLE, 0,
                         whole.canvas.rec), 1);
    int inked = 0;
    for (int y = 5; y < 16; y++)
        for (int x = 0; x < 32; x++) {
            EXPECT_EQ(whole.Inked(x, y), expected[((size_t)y * 32 + x) * 4] != 255) << x << "," << y;
            inked += whole.Inked(x, y);
        }
    // Guards the comparison above, which two blank pictures would also pass.
    EXPECT_GT(inked, 0);
}

// ---- Passes of an object ----

TEST(Passes, DropShadowIsOffsetAsTheStyleSays)
{
    Scene s(32, 32);
    s.style.interiorFill.keys[0].color = {0, 160, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
    s.style.shadowOn = 1;
    s.style.shadowCast = 0;
    s.style.shadowAngle = 1350;  // down and right
    // On the diagonal, 5.657 is 4 pixels across and 4 down. The object covers 6 to 20 and its
    // shadow 10 to 24, so (22, 22) is shadow alone and (25, 25) lies outside both.
    s.style.shadowOffset = s.canvas.UnitsX(5.657);
    s.style.shadowTransparency = 128;
    s.style.shadowColor = {0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
    // The shadow pass works on this very style, so a copy is kept to show that the call leaves it
    // unchanged.
    const OBJSTYLESTRUCT before = s.style;
    PolyList polys;
    INT box[4] = {0, 0, 31, 31};
    ASSERT_EQ(PolyRenderObject(polys.Build(s.canvas, {Rect(6, 6, 20, 20)}), &s.style, 0, box, 0,
                               s.canvas.rec, nullptr, 0, nullptr), 1);
    EXPECT_EQ(memcmp(&before, &s.style, sizeof before), 0);  // every borrowed field put back
    EXPECT_EQ(box[2], 31);
    EXPECT_EQ(s.canvas.Preview(22, 22)[0], 127);  // shadow only, half opaque
    EXPECT_EQ(s.canvas.Preview(25, 25)[0], 255);
    EXPECT_EQ(s.canvas.Preview(10, 10)[1], 160);  // the object over its shadow
    ExpectMatchesFixture("drop_shadow", 32, 32, s.canvas.PreviewCopy());
}

TEST(Passes, EdgeUnderTheFillIsDrawnFirstAndPenUsesItsOwnOpacity)
{
    for (int over = 0; over < 2; over++) {
        Scene s(24, 24);
        s.style.interiorFill.keys[0].color = {0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
        s.style.flatTransparency = 255;
        s.style.edgeFill.kind = FILL_SOLID;
        s.style.edgeColor = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
        s.style.edgeTransparency = 255;
        s.style.edgeOverFill = (BYTE)over;
        s.style.nibShape = NIB_RECT;
        // The nib reaches 2 pixels each way, so the left side at x = 6 is inked from 4 to 8; x = 7
        // lies over the fill and shows which pass came last.
        s.style.nibWidth = s.style.nibHeight = s.canvas.UnitsX(4);
        PolyList polys;
        INT box[4] = {0, 0, 23, 23};
        ASSERT_EQ(PolyRenderObject(polys.Build(s.canvas, {Rect(6, 6, 17, 17)}), &s.style, 0, box, 0,
                                   s.canvas.rec, nullptr, 0, nullptr), 1);
        // The inner half of the pen shows only when the edge lies over the fill.
        EXPECT_EQ(s.canvas.Preview(7, 12)[0], over ? 255 : 0) << over;
        EXPECT_EQ(s.canvas.Preview(5, 12)[0], 255);  // the outer half always
        EXPECT_EQ(s.canvas.Preview(12, 12)[1], 255);
    }
}

TEST(Passes, GradientFillShadowIsSolid)
{
    Scene s(24, 24);
    s.style.interiorFill.kind = FILL_LINEAR;
    // Both stops have the same colour, so the ramp gives blue 200 wherever it is sampled and the
    // check does not depend on its direction.
    COLORSTRUCT stops[2] = {{200, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}},
                            {200, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}}};
    s.style.interiorFill.stops = stops;
    s.style.interiorFill.stopCount = 2;
    s.style.shadowOn = 1;
    s.style.shadowCast = 0;  // on the objects below: drawn just before the object
    s.style.shadowAngle = 1350;
    // On the diagonal this is 3 pixels across and 3 down, so the shadow covers 7 to 17 and (16,
    // 16) lies in it but beyond the object's edge at 14.
    s.style.shadowOffset = s.canvas.UnitsX(4.243);
    s.style.shadowTransparency = 255;
    s.style.shadowColor = {0, 0, 90, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
    s.style.shadowSoftness = 0;
    OBJSTRUCT object;
    memset(&object, 0, sizeof object);
    object.type = OBJ_CLOSEDPATH;
    object.style = &s.style;
    object.dataBox[0] = s.canvas.UnitsX(4);
    // The lower edge, pixel row 14, comes first, since object units grow upward.
    object.dataBox[1] = s.canvas.UnitsY(14);
    object.dataBox[2] = s.canvas.UnitsX(14);
    object.dataBox[3] = s.canvas.UnitsY(4);
    PolyList polys;
    INT box[4] = {0, 0, 23, 23};
    // This test calls the object pass directly instead of through Fill, so it must begin and end
    // supersampling itself.
    BeginSupersample(s.canvas.rec);
    ASSERT_EQ(PolyRenderObject(polys.Build(s.canvas, {Rect(4, 4, 14, 14)}), &s.style, 1, box, 0,
                               s.canvas.rec, &object, 0, nullptr), 1);
    EndSupersample(s.canvas.rec);
    EXPECT_EQ(memcmp(s.canvas.Preview(16, 16), "\x00\x00\x5a\xff", 4), 0);  // shadow colour
    EXPECT_EQ(memcmp(s.canvas.Preview(9, 9), "\xc8\x00\x00\xff", 4), 0);    // the ramp
    // The stops are a local array, so the style must let go of them before the Scene's destructor
    // hands it to FreeStyleTables.
    s.style.interiorFill.stops = nullptr;
    s.style.interiorFill.stopCount = 0;
}

}  // namespace
