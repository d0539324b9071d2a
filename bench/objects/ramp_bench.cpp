// Gradient and soft-edge fills of the whole 640 x 640 area, in the same
// run as cairo filling the same area: a four-point ramp beside cairo's
// four-corner mesh patch (both vary across and down), a circular ramp
// beside cairo's radial gradient, a diagonal linear gradient for scale,
// and a solid rectangle with a softness-8 edge, each rendered
// anti-aliased into a white preview buffer.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <string.h>

#include <vector>

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/objrow.h"
#include "objects/objxform.h"
#include "bench/objects/previewimage.h"
#include "bench/ratio.h"
#include "objects/poly.h"
#include "objects/renderstate.h"

namespace {

const int Side = 640;

// The arguments come red first but the bytes are stored blue first: Rgb(255, 0, 0) starts with 0,
// 0, 255 and then 255.
COLORSTRUCT Rgb(BYTE r, BYTE g, BYTE b)
{
    return {b, g, r, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
}

// One fill ready to be rendered repeatedly. The style points at the stops member and the object
// points at the style member, so a Target must stay where it was built and not be copied.
struct Target {
    IMAGEWINSTRUCT rec;
    OBJSTYLESTRUCT style;
    OBJSTRUCT object;
    COLORSTRUCT stops[RampStopCount];
    std::vector<INT> ring;
    explicit Target(int kind, int softness)
    {
        BeginPreviewImage(&rec, Side);
        InitObjectStyle(&style);
        style.edgeFill.kind = FILL_NONE;
        style.transparencyRamp.kind = FILL_SOLID;
        style.flatTransparency = 255;
        style.shadowOn = 0;
        // The four keys and the two stops are filled in whatever the kind is, so one constructor
        // serves the four-point, circular and solid runs.
        style.interiorFill.kind = kind;
        style.interiorFill.keys[0].color = Rgb(255, 0, 0);
        style.interiorFill.keys[1].color = Rgb(0, 255, 0);
        style.interiorFill.keys[2].color = Rgb(0, 0, 255);
        style.interiorFill.keys[3].color = Rgb(255, 255, 0);
        style.interiorFill.centreX = style.interiorFill.centreY = 500;
        stops[0] = Rgb(255, 0, 0);
        stops[1] = Rgb(0, 0, 255);
        style.interiorFill.stops = stops;
        style.interiorFill.stopCount = 2;
        // unitsPerPixel carries 12 fractional bits, so dividing by 4096 gives document units per
        // pixel as a real number.
        const double u = rec.objDoc->unitsPerPixel / 4096.0;
        // Softness is given in pixels and stored in document units, rounded to nearest: at 51.2
        // units a pixel, 8 becomes 409.6 and is stored as 410.
        style.fillSoftness = (INT)(softness * u + 0.5);
        // The far edge is the last pixel's coordinate, not the side length: 639 * 51.2 rounds to
        // 32717. With softness 8 the inset lo is 16 pixels, or 819 units, and top is 32717 - 819 =
        // 31898.
        const INT hi = (INT)((Side - 1) * u + 0.5);
        // Soft edges fade inside the area so the whole blur is drawn.
        const INT lo = softness ? (INT)(softness * 2 * u + 0.5) : 0, top = softness ? hi - lo : hi;
        // Five x, y pairs, the first repeated to close the square; Render passes that count of 5.
        ring = {lo, lo, top, lo, top, top, lo, top, lo, lo};
        memset(&object, 0, sizeof object);
        object.type = OBJ_CLOSEDPATH;
        object.style = &style;
        object.dataBox[0] = object.dataBox[1] = lo;
        object.dataBox[2] = object.dataBox[3] = top;
    }
    ~Target()
    {
        // The stops belong to this Target and not to the style, so the style lets go of them
        // before the teardown.
        style.interiorFill.stops = nullptr;
        EndPreviewImage(&rec);
    }
    // Draws one full pass between BeginSupersample and EndSupersample, which must stay paired even
    // when the render fails; the result is therefore kept and returned after the end call. Zero
    // means failure. The box holds inclusive pixel bounds, 0 to 639.
    int Render()
    {
        BeginSupersample(&rec);
        POLYSTRUCT list[2] = {{5, ring.data()}, {0, nullptr}};
        INT box[4] = {0, 0, Side - 1, Side - 1};
        const int ok = PolyRenderObject(list, &style, 1, box, 0, &rec, &object, 0, nullptr);
        EndSupersample(&rec);
        return ok;
    }
    // Rows follow one another without padding, four bytes a pixel, so (20, 20) lies at (20 * 640 +
    // 20) * 4 = 51280. The buffer belongs to the shared render state, so it may be read only while
    // the Target is alive.
    const BYTE *Pixel(int x, int y) const { return GetRenderState()->preview + ((size_t)y * Side + x) * 4; }
};

bool White(const BYTE *p)
{
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

void Run(benchmark::State &state, int kind, int softness)
{
    // Built outside the loop, so setting up the document and the style is not timed.
    Target t(kind, softness);
    for (auto _ : state)
        if (!t.Render()) {
            state.SkipWithError("PolyRenderObject failed");
            return;
        }
    // The fill reached the buffer: its middle is coloured, and a ramp's
    // corner differs from its middle.
    if (White(t.Pixel(Side / 2, Side / 2)) || (kind != FILL_SOLID && !memcmp(t.Pixel(20, 20), t.Pixel(Side / 2, Side / 2), 3)))
        state.SkipWithError("the fill was not drawn");
    // Counts pixels, 409,600 a pass, so the rates of both renderers read in the same unit.
    state.SetItemsProcessed(state.iterations() * Side * Side);
}

void PelloraFourPoint(benchmark::State &state)
{
    Run(state, FILL_4PT, 0);
}

void PelloraCircular(benchmark::State &state)
{
    Run(state, FILL_CIRCULAR, 0);
}

void PelloraSoftEdge8(benchmark::State &state)
{
    Run(state, FILL_SOLID, 8);
}

enum { CAIRO_FOURCORNER, CAIRO_RADIAL, CAIRO_DIAGONAL };

void CairoGradient(benchmark::State &state, int kind)
{
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side);
    cairo_t *cr = cairo_create(surface);
    cairo_pattern_t *p;
    if (kind == CAIRO_FOURCORNER) {
        p = cairo_pattern_create_mesh();
        // Corners are numbered in the order the path visits them: 0 top left, 1 top right, 2
        // bottom right, 3 bottom left. Three lines are enough, as ending the patch adds the
        // straight side back to the start. The colours follow the order of the four keys in
        // Target.
        cairo_mesh_pattern_begin_patch(p);
        cairo_mesh_pattern_move_to(p, 0, 0);
        cairo_mesh_pattern_line_to(p, Side, 0);
        cairo_mesh_pattern_line_to(p, Side, Side);
        cairo_mesh_pattern_line_to(p, 0, Side);
        cairo_mesh_pattern_set_corner_color_rgb(p, 0, 1, 0, 0);
        cairo_mesh_pattern_set_corner_color_rgb(p, 1, 0, 1, 0);
        cairo_mesh_pattern_set_corner_color_rgb(p, 2, 0, 0, 1);
        cairo_mesh_pattern_set_corner_color_rgb(p, 3, 1, 1, 0);
        cairo_mesh_pattern_end_patch(p);
    } else {
        // The radius 452 is about 320 times the square root of 2, so the ramp runs from the centre
        // almost exactly to the corners; cairo pads with the last colour beyond it.
        p = kind == CAIRO_RADIAL ? cairo_pattern_create_radial(320, 320, 0, 320, 320, 452)
                                 : cairo_pattern_create_linear(0, 0, Side, Side);
        cairo_pattern_add_color_stop_rgb(p, 0, 1, 0, 0);
        cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1);
    }
    for (auto _ : state) {
        // cairo_fill consumes the current path, so the rectangle has to be added again for each
        // pass.
        cairo_rectangle(cr, 0, 0, Side, Side);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_surface_flush(surface);
    }
    const BYTE *bits = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // A cairo context keeps its first error, so one status test after the loop covers the drawing
    // calls before it. The pixel at (20, 20) must then differ from the middle one in its colour
    // bytes; the rows are found by cairo's own stride.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS ||
        !memcmp(bits + 20 * stride + 20 * 4, bits + (size_t)(Side / 2) * stride + (Side / 2) * 4, 3))
        state.SkipWithError("cairo did not draw the gradient");
    state.SetItemsProcessed(state.iterations() * Side * Side);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void CairoFourCorner(benchmark::State &state)
{
    CairoGradient(state, CAIRO_FOURCORNER);
}

void CairoRadial(benchmark::State &state)
{
    CairoGradient(state, CAIRO_RADIAL);
}

void CairoDiagonalLinear(benchmark::State &state)
{
    CairoGradient(state, CAIRO_DIAGONAL);
}

BENCHMARK(PelloraFourPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(PelloraCircular)->Unit(benchmark::kMillisecond);
BENCHMARK(PelloraSoftEdge8)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoFourCorner)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoRadial)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoDiagonalLinear)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // The names must match the registered benchmarks. The soft edge and the diagonal gradient are
    // run without a partner.
    return RunBenchmarksWithRatios(argc, argv,
                                   {
                                       {"PelloraFourPoint", "CairoFourCorner", 1},
                                       {"PelloraCircular", "CairoRadial", 1},
                                   });
}
