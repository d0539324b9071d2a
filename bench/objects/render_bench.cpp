// The rasteriser against cairo on the same paths in the same run: 1,000
// random polygons of 10 and of 40 vertices filled anti-aliased into a
// 640 x 640 buffer, and stroked with a 5-pixel oval nib. The figure is the
// ratio of each pair of times.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/makedot.h"
#include "objects/objrow.h"
#include "objects/objxform.h"
#include "objects/poly.h"

namespace {

const int Side = 640;
const int Count = 1000;

// Star-shaped polygons: vertices at sorted random angles around a random
// centre, in quarter pixels.
struct Paths {
    std::vector<std::vector<double>> polygons;  // x, y pairs in pixels
    explicit Paths(int vertices)
    {
        unsigned seed = 2024u + (unsigned)vertices;
        for (int i = 0; i < Count; i++) {
            const double cx = rand_r(&seed) % Side, cy = rand_r(&seed) % Side;
            const double r = 10 + rand_r(&seed) % 70;
            std::vector<double> angles;
            for (int k = 0; k < vertices; k++)
                angles.push_back((rand_r(&seed) % 3600) * M_PI / 1800);
            std::sort(angles.begin(), angles.end());
            std::vector<double> p;
            for (double a : angles) {
                const double rr = r * (0.4 + 0.6 * (rand_r(&seed) % 1000) / 1000.0);
                p.push_back(floor((cx + rr * cos(a)) * 4) / 4);
                p.push_back(floor((cy + rr * sin(a)) * 4) / 4);
            }
            polygons.push_back(p);
        }
    }
};

const Paths &PathsOf(int vertices)
{
    static const Paths ten(10), forty(40);
    return vertices == 10 ? ten : forty;
}

// A window-less 640 x 640 image whose document maps one pixel to 51.2
// units, drawn into a white preview buffer.
struct Target {
    IMAGEWINSTRUCT rec;
    OBJSTYLESTRUCT style;
    std::vector<std::vector<INT>> units;
    Target(const Paths &paths)
    {
        memset(&rec, 0, sizeof rec);
        rec.width = rec.height = Side;
        rec.bytesPerPixel = 4;
        rec.zoomX = rec.zoomY = (DWORD)MAKELONG(1, 1);
        rec.viewRect = {0, 0, Side - 1, Side - 1};
        rec.stateFlags = STATE_DRAWMODE;
        rec.objDoc = NewObjectDoc();
        SetObjectViewMapping(&rec);
        BeginWhitePreviewRows(&rec);
        InitObjectStyle(&style);
        style.interiorFill.kind = FILL_SOLID;
        style.edgeFill.kind = FILL_NONE;
        style.nibShape = NIB_OVAL;
        const double u = rec.objDoc->unitsPerPixel / 4096.0;
        style.nibWidth = style.nibHeight = (INT)(5 * u + 0.5);
        style.edgeColor = {0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
        for (const auto &p : paths.polygons) {
            std::vector<INT> q;
            for (size_t i = 0; i < p.size(); i += 2) {
                q.push_back((INT)(p[i] * u + 0.5));
                q.push_back((INT)((Side - 1 - p[i + 1]) * u + 0.5));
            }
            q.push_back(q[0]);
            q.push_back(q[1]);
            units.push_back(q);
        }
        ShowObjectsAsRendered = 0;
    }
    ~Target()
    {
        DiscardPreviewRows();
        FreeObjectDoc(&rec);
    }
    void Render(bool stroke)
    {
        style.interiorFill.kind = stroke ? FILL_NONE : FILL_SOLID;
        style.edgeFill.kind = stroke ? FILL_SOLID : FILL_NONE;
        BeginSupersample(&rec);
        for (auto &q : units) {
            POLYSTRUCT list[2] = {{(INT)(q.size() / 2), q.data()}, {0, nullptr}};
            INT box[4] = {0, 0, Side - 1, Side - 1};
            PolyRender(list, &style, 1, box, POLY_WHOLE, 0, &rec);
        }
        EndSupersample(&rec);
    }
};

void PelloraFill(benchmark::State &state)
{
    Target t(PathsOf((int)state.range(0)));
    for (auto _ : state)
        t.Render(false);
    state.SetItemsProcessed(state.iterations() * Count);
}

void PelloraStroke(benchmark::State &state)
{
    Target t(PathsOf((int)state.range(0)));
    for (auto _ : state)
        t.Render(true);
    state.SetItemsProcessed(state.iterations() * Count);
}

void CairoPaths(benchmark::State &state, bool stroke)
{
    const Paths &paths = PathsOf((int)state.range(0));
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side);
    cairo_t *cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_line_width(cr, 5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (auto _ : state) {
        for (const auto &p : paths.polygons) {
            for (size_t i = 0; i < p.size(); i += 2)
                cairo_line_to(cr, p[i], p[i + 1]);
            cairo_close_path(cr);
            if (stroke)
                cairo_stroke(cr);
            else
                cairo_fill(cr);
        }
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * Count);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void CairoFill(benchmark::State &state)
{
    CairoPaths(state, false);
}

void CairoStroke(benchmark::State &state)
{
    CairoPaths(state, true);
}

BENCHMARK(PelloraFill)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoFill)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(PelloraStroke)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoStroke)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
