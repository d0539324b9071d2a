// The rasteriser against cairo on the same paths in the same run: 1,000
// random polygons of 10 and of 40 vertices filled anti-aliased into a
// 640 x 640 buffer, and stroked with a 5-pixel oval nib; and four scenes of
// objects drawn anti-aliased through RenderObjectTree (a 20-point star, a
// 200-node Bezier blob, a circle of radius 300, 1,000 small rectangles)
// beside cairo's default anti-aliasing filling the same paths. The figure
// is the ratio of each pair of times.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "bench/objects/previewimage.h"
#include "bench/ratio.h"
#include "objects/makedot.h"
#include "objects/objdisp.h"
#include "objects/object.h"
#include "objects/objrow.h"
#include "objects/objxform.h"
#include "objects/poly.h"
#include "objects/renderstate.h"

namespace {

const int Side = 640;
// Polygons in each Paths set, and the item count reported for a pass over one.
const int Count = 1000;

// Star-shaped polygons: vertices at sorted random angles around a random
// centre, in quarter pixels.
struct Paths {
    std::vector<std::vector<double>> polygons;  // x, y pairs in pixels
    explicit Paths(int vertices)
    {
        // A fixed seed for each vertex count (2034 for 10, 2064 for 40) gives the same polygons in
        // every run, so times can be compared between runs.
        unsigned seed = 2024u + (unsigned)vertices;
        for (int i = 0; i < Count; i++) {
            // Centres lie on the canvas, but with radii of 10 to 79 pixels a polygon near the
            // border can reach past it, so clipping is part of the work measured.
            const double cx = rand_r(&seed) % Side, cy = rand_r(&seed) % Side;
            const double r = 10 + rand_r(&seed) % 70;
            std::vector<double> angles;
            for (int k = 0; k < vertices; k++)
                angles.push_back((rand_r(&seed) % 3600) * M_PI / 1800);
            // Going round the centre in order of angle keeps the outline from crossing itself; the
            // random order would give a tangle of crossing sides.
            std::sort(angles.begin(), angles.end());
            std::vector<double> p;
            for (double a : angles) {
                // The distance varies from 0.4 to just under 1.0 of r; for r = 50 that is 20 to
                // about 49.97 pixels.
                const double rr = r * (0.4 + 0.6 * (rand_r(&seed) % 1000) / 1000.0);
                // Snaps down to a quarter pixel: 100.30 becomes 401.2, then 401, then 100.25.
                // floor also rounds down for negative coordinates, where a cast would round
                // towards zero.
                p.push_back(floor((cx + rr * cos(a)) * 4) / 4);
                p.push_back(floor((cy + rr * sin(a)) * 4) / 4);
            }
            polygons.push_back(p);
        }
    }
};

// Both sets are built on the first call and shared by reference afterwards, so the two renderers
// draw identical polygons. A count other than 10 gets the 40-vertex set.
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
    // One closed ring for each polygon, as flat x, y pairs in document units. They are converted
    // once here so that Render times drawing only.
    std::vector<std::vector<INT>> units;
    Target(const Paths &paths)
    {
        BeginPreviewImage(&rec, Side);
        InitObjectStyle(&style);
        style.interiorFill.kind = FILL_SOLID;
        style.edgeFill.kind = FILL_NONE;
        style.nibShape = NIB_OVAL;
        const double u = rec.objDoc->unitsPerPixel / 4096.0;
        // The nib is 5 pixels wide and high, which at 51.2 units a pixel is 256 units, matching
        // cairo's line width of 5.
        style.nibWidth = style.nibHeight = (INT)(5 * u + 0.5);
        style.edgeColor = {0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
        for (const auto &p : paths.polygons) {
            std::vector<INT> q;
            for (size_t i = 0; i < p.size(); i += 2) {
                q.push_back((INT)(p[i] * u + 0.5));
                // Document y grows upwards while the paths have y down, so the row is flipped:
                // pixel row 0 becomes 32717 and row 639 becomes 0.
                q.push_back((INT)((Side - 1 - p[i + 1]) * u + 0.5));
            }
            // Repeats the first vertex to close the ring, so a 10-vertex polygon is stored as 11
            // points, or 22 values.
            q.push_back(q[0]);
            q.push_back(q[1]);
            units.push_back(q);
        }
    }
    ~Target()
    {
        EndPreviewImage(&rec);
    }
    void Render(bool stroke)
    {
        // Exactly one of interior and edge is switched on, so a pass times either filling or
        // stroking and never both.
        style.interiorFill.kind = stroke ? FILL_NONE : FILL_SOLID;
        style.edgeFill.kind = stroke ? FILL_SOLID : FILL_NONE;
        // One supersample pass spans all the polygons, so its start and end costs are spread over
        // 1,000 of them but still lie within the measured time.
        BeginSupersample(&rec);
        for (auto &q : units) {
            // The entry with count 0 and a null pointer ends the list. The point count is half the
            // number of values, as each point takes two.
            POLYSTRUCT list[2] = {{(INT)(q.size() / 2), q.data()}, {0, nullptr}};
            INT box[4] = {0, 0, Side - 1, Side - 1};
            PolyRender(list, &style, 1, box, POLY_WHOLE, 0, &rec);
        }
        EndSupersample(&rec);
    }
};

void PelloraFill(benchmark::State &state)
{
    // The benchmark's argument is the vertex count. The conversion to document units happens here,
    // before timing starts.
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

// Shared by the fill and the stroke; it takes the same Paths as Target but leaves them in pixels
// with y down, cairo's own orientation.
void CairoPaths(benchmark::State &state, bool stroke)
{
    const Paths &paths = PathsOf((int)state.range(0));
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side);
    cairo_t *cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_line_width(cr, 5);
    // Round caps and joins make the line behave like a circular pen, the counterpart of the oval
    // nib with equal width and height.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (auto _ : state) {
        for (const auto &p : paths.polygons) {
            // Filling or stroking clears the path, so each polygon starts without a current point
            // and its first cairo_line_to acts as a move.
            for (size_t i = 0; i < p.size(); i += 2)
                cairo_line_to(cr, p[i], p[i + 1]);
            // Adds the last side and makes the stroke join there rather than end in two caps.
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


// The scenes, in pixels (y down) with Bezier control points: each shape a
// list of nodes (x, y, in x, in y, out x, out y), or a rectangle.
struct Shape {
    // With both flags false the shape is a path and uses nodes; otherwise it uses box.
    bool rectangle = false, oval = false;
    std::vector<double> nodes;  // six values a node
    // Left, top, right and bottom in pixels, with y down.
    double box[4] = {0, 0, 0, 0};
};

// Builds scene 0 to 3; another number also gives the rectangles. The result is the same on each
// call, so PelloraScene and CairoScene can build it separately and still draw the same shapes.
std::vector<Shape> Scene(int which)
{
    std::vector<Shape> shapes;
    const double cx = 320, cy = 320;
    if (which == 0) {  // a 20-point star
        Shape s;
        for (int k = 0; k < 40; k++) {
            // Each step is 9 degrees, with even nodes at radius 300 and odd ones at 120. Node 0 is
            // the top point, at (320, 20).
            const double a = k * M_PI / 20, r = k % 2 ? 120 : 300;
            const double x = cx + r * sin(a), y = cy - r * cos(a);
            // Both control points sit on the node itself, which makes the sides straight although
            // they are stored as curves.
            s.nodes.insert(s.nodes.end(), {x, y, x, y, x, y});
        }
        shapes.push_back(s);
    } else if (which == 1) {  // a 200-node Bezier blob
        Shape s;
        const int n = 200;
        for (int k = 0; k < n; k++) {
            const double a = k * 2 * M_PI / n;
            // The radius stays within 160 and 300 pixels, so the blob fits the canvas and covers
            // its middle, where SceneDrawn looks.
            const double r = 230 + 50 * sin(5 * a) + 20 * cos(13 * a);
            const double x = cx + r * cos(a), y = cy + r * sin(a);
            // Handles along the tangent, a third of the step long.
            const double dr = 250 * cos(5 * a) - 260 * sin(13 * a);
            // The derivative of the point (r cos a, r sin a) with respect to a, with dr as the
            // derivative of r. Scaled by a third of the step, about 0.0105, it gives the Bezier
            // handle.
            double tx = dr * cos(a) - r * sin(a), ty = dr * sin(a) + r * cos(a);
            const double h = (2 * M_PI / n) / 3;
            tx *= h;
            ty *= h;
            // The handle goes backwards for the incoming side and forwards for the outgoing one,
            // so the two are in line and the outline is smooth at the node.
            s.nodes.insert(s.nodes.end(), {x, y, x - tx, y - ty, x + tx, y + ty});
        }
        shapes.push_back(s);
    } else if (which == 2) {  // a circle of radius 300
        Shape s;
        s.oval = true;
        s.box[0] = cx - 300;
        s.box[1] = cy - 300;
        s.box[2] = cx + 300;
        s.box[3] = cy + 300;
        shapes.push_back(s);
    } else {  // 1,000 small rectangles
        unsigned seed = 640;
        for (int i = 0; i < 1000; i++) {
            Shape s;
            s.rectangle = true;
            // Sizes are whole pixels from 4 to 20, so the pixel at a rectangle's middle is fully
            // covered.
            const double w = 4 + rand_r(&seed) % 17, h = 4 + rand_r(&seed) % 17;
            // A whole-pixel position plus 0 to 3 quarters, kept inside the canvas: for w = 4 the
            // left edge is at most 634.75 and the right edge 638.75.
            s.box[0] = (rand_r(&seed) % (int)(Side - 1 - w) * 4 + rand_r(&seed) % 4) / 4.0;
            s.box[1] = (rand_r(&seed) % (int)(Side - 1 - h) * 4 + rand_r(&seed) % 4) / 4.0;
            s.box[2] = s.box[0] + w;
            s.box[3] = s.box[1] + h;
            shapes.push_back(s);
        }
    }
    return shapes;
}

// Indexed by the benchmark's argument, so the order must follow the cases in Scene.
const char *const SceneNames[] = {"star", "blob", "circle", "rectangles"};

// The scene as objects of a document drawn into a white preview buffer.
struct ObjectScene {
    IMAGEWINSTRUCT rec;
    // Holds the objects this scene created; the destructor frees them.
    std::vector<OBJSTRUCT *> objects;
    // Document units per pixel, set once BeginPreviewImage has made the document. X and Y need it,
    // so no shape may be converted earlier.
    double u;
    INT X(double x) const { return (INT)(x * u + 0.5); }
    // Flips y as well as scaling it: Y(20) is 619 * 51.2, rounded to 31693.
    INT Y(double y) const { return (INT)((Side - 1 - y) * u + 0.5); }
    explicit ObjectScene(const std::vector<Shape> &shapes)
    {
        BeginPreviewImage(&rec, Side);
        u = rec.objDoc->unitsPerPixel / 4096.0;
        for (const Shape &s : shapes) {
            OBJSTRUCT *o = NewObject();
            if (s.rectangle || s.oval) {
                // Because y is flipped, the pixel bottom gives the lower document y and comes
                // first. The circle's box of 20 to 620 becomes 1024, 973, 31744, 31693.
                const INT rect[4] = {X(s.box[0]), Y(s.box[3]), X(s.box[2]), Y(s.box[1])};
                InitRectObjectData(o, rect);
                // Rectangles and ovals share the same box data; only the type tells them apart.
                o->type = s.oval ? OBJ_OVAL : OBJ_RECT;
            } else {
                o->type = OBJ_CLOSEDPATH;
                PATHSTRUCT *path = (PATHSTRUCT *)MemCalloc(1, sizeof(PATHSTRUCT));
                path->count = (INT)(s.nodes.size() / 6);
                path->nodes = (NODESTRUCT *)MemCalloc((size_t)path->count, sizeof(NODESTRUCT));
                for (int i = 0; i < path->count; i++) {
                    // Steps through the flat list six values at a time. The node and both its
                    // handles go through X and Y, so the flip applies to them alike.
                    const double *d = &s.nodes[6 * (size_t)i];
                    path->nodes[i] = {X(d[0]), Y(d[1]), X(d[2]), Y(d[3]), X(d[4]), Y(d[5]), 0};
                }
                o->data = path;
            }
            o->style->interiorFill.kind = FILL_SOLID;
            // Blue 40, green 90, red 200: the bytes SceneDrawn looks for and the colour CairoScene
            // sets.
            o->style->interiorFill.keys[0].color = {40, 90, 200, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
            o->style->edgeFill.kind = FILL_NONE;
            o->style->shadowOn = 0;
            objects.push_back(o);
        }
    }
    ~ObjectScene()
    {
        // The objects are kept only in this vector, so they are freed one by one, before the
        // document goes.
        for (OBJSTRUCT *o : objects)
            FreeObject(o);
        EndPreviewImage(&rec);
    }
    bool Render()
    {
        BeginSupersample(&rec);
        bool ok = true;
        // The render call stands before the && so that it runs even after an earlier object has
        // failed. Each pass thus attempts the whole scene and still reports the failure.
        for (OBJSTRUCT *o : objects)
            ok = RenderObjectTree(o, o->xform, &rec) && ok;
        EndSupersample(&rec);
        return ok;
    }
    const BYTE *Pixel(int x, int y) const { return GetRenderState()->preview + ((size_t)y * Side + x) * 4; }
};

// The scene's middle (a rectangle's for the rectangles) is the fill colour.
bool SceneDrawn(const std::vector<Shape> &shapes, const BYTE *(*pixel)(const void *, int, int), const void *at)
{
    // Needs at least one shape. Testing the first is enough for the rectangles, since a later one
    // lying over it has the same colour.
    const Shape &s = shapes[0];
    const int x = s.rectangle ? (int)((s.box[0] + s.box[2]) / 2) : 320;
    const int y = s.rectangle ? (int)((s.box[1] + s.box[3]) / 2) : 320;
    // The accessor takes an untyped pointer, so lambdas without captures can serve both the
    // preview buffer and a cairo surface.
    const BYTE *p = pixel(at, x, y);
    // An exact match is possible because the probe lies well inside the shape, where no edge
    // blends in. Both buffers start white, so an undrawn scene fails here.
    return p[0] == 40 && p[1] == 90 && p[2] == 200;
}

void PelloraScene(benchmark::State &state)
{
    const std::vector<Shape> shapes = Scene((int)state.range(0));
    ObjectScene scene(shapes);
    for (auto _ : state)
        if (!scene.Render()) {
            state.SkipWithError("RenderObjectTree failed");
            return;
        }
    // Checked after the loop so that reading the buffer is not timed.
    if (!SceneDrawn(shapes, [](const void *s, int x, int y) { return ((const ObjectScene *)s)->Pixel(x, y); },
                    &scene))
        state.SkipWithError("the scene was not drawn");
    state.SetLabel(SceneNames[state.range(0)]);
}

void CairoScene(benchmark::State &state)
{
    const std::vector<Shape> shapes = Scene((int)state.range(0));
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side);
    cairo_t *cr = cairo_create(surface);
    // Paints the surface white to begin from the same background as the preview buffer.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Red comes first here, but on a little-endian machine ARGB32 keeps blue in the lowest byte,
    // so memory holds 40, 90, 200 as SceneDrawn expects.
    cairo_set_source_rgb(cr, 200 / 255.0, 90 / 255.0, 40 / 255.0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (auto _ : state) {
        for (const Shape &s : shapes) {
            if (s.rectangle) {
                cairo_rectangle(cr, s.box[0], s.box[1], s.box[2] - s.box[0], s.box[3] - s.box[1]);
            } else if (s.oval) {
                // The radius is half the box width, (620 - 20) / 2 = 300, which fits only ovals as
                // high as they are wide.
                cairo_arc(cr, (s.box[0] + s.box[2]) / 2, (s.box[1] + s.box[3]) / 2, (s.box[2] - s.box[0]) / 2, 0,
                          2 * M_PI);
            } else {
                const size_t n = s.nodes.size() / 6;
                cairo_move_to(cr, s.nodes[0], s.nodes[1]);
                // Draws the segment from node i - 1 to node i. At i = n the remainder wraps to
                // node 0, so 200 nodes give 200 curves and the outline closes.
                for (size_t i = 1; i <= n; i++) {
                    const double *a = &s.nodes[6 * (i - 1)], *b = &s.nodes[6 * (i % n)];
                    // The curve leaves by the previous node's outgoing handle and arrives by the
                    // next node's incoming one.
                    cairo_curve_to(cr, a[4], a[5], b[2], b[3], b[0], b[1]);
                }
                cairo_close_path(cr);
            }
            cairo_fill(cr);
        }
        // Finishes pending drawing within the timed pass; cairo also requires it before the
        // surface's bytes are read directly, as the check below does.
        cairo_surface_flush(surface);
    }
    if (!SceneDrawn(shapes,
                    [](const void *s, int x, int y) {
                        cairo_surface_t *f = (cairo_surface_t *)s;
                        return (const BYTE *)cairo_image_surface_get_data(f) +
                               (size_t)y * cairo_image_surface_get_stride(f) + (size_t)x * 4;
                    },
                    surface))
        state.SkipWithError("cairo did not draw the scene");
    state.SetLabel(SceneNames[state.range(0)]);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The argument becomes part of the name, as in PelloraScene/0, and the pairs in main rely on those
// names.
BENCHMARK(PelloraScene)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(CairoScene)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(PelloraFill)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoFill)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(PelloraStroke)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoStroke)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // Pairs each benchmark with cairo's run on the same argument. A change to the registered
    // arguments has to be made in these names too.
    return RunBenchmarksWithRatios(argc, argv,
                                   {
                                       {"PelloraScene/0", "CairoScene/0", 1},
                                       {"PelloraScene/1", "CairoScene/1", 1},
                                       {"PelloraScene/2", "CairoScene/2", 1},
                                       {"PelloraScene/3", "CairoScene/3", 1},
                                       {"PelloraFill/10", "CairoFill/10", 1},
                                       {"PelloraFill/40", "CairoFill/40", 1},
                                       {"PelloraStroke/10", "CairoStroke/10", 1},
                                       {"PelloraStroke/40", "CairoStroke/40", 1},
                                   });
}
