// The render tree: layers bottom to top, background shadows before any
// object, groups, compound (joined and united) paths, cropped and drilled
// objects, culling, and what a damaged document draws. Documents are drawn
// with RedrawObjects onto the screen of the display double.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "imagestore/imagestore.h"
#include "objects/objxform.h"
#include "objects/layers.h"
#include "objects/makedot.h"
#include "objects/objdisp.h"
#include "objects/objrow.h"
#include "objects/objtext.h"
#include "objects/poly.h"
#include "objects/renderstate.h"
#include "render_support.h"
#include "resources/messages.h"
#include "shell/shell.h"
#include "support/storeimage.h"

namespace {

struct Document {
    TestCanvas canvas;
    std::vector<LAYERSTRUCT> layers;
    LAYERLISTSTRUCT list = {0, 0, nullptr};
    LAYERLISTSTRUCT *own = nullptr;  // the image's own layers, while these stand in
    Document(int w, int h, int layerCount) : canvas(w, h)
    {
        // Index 0 is the top layer; ids count up from the bottom.
        for (int i = 0; i < layerCount; i++) {
            LAYERSTRUCT l;
            memset(&l, 0, sizeof l);
            l.id = layerCount - i;
            l.flags = LAYER_VISIBLE | LAYER_EDITABLE;
            layers.push_back(l);
        }
        list = {layerCount, 0, layers.data()};
        own = canvas.rec->layers;
        canvas.rec->layers = &list;
    }
    ~Document() { canvas.rec->layers = own; }
    OBJSTYLESTRUCT *Style(OBJSTRUCT *o, BYTE b, BYTE g, BYTE r)
    {
        o->style->interiorFill.keys[0].color = {b, g, r, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
        o->style->edgeFill.kind = FILL_NONE;
        o->style->shadowOn = 0;
        return o->style;
    }
    // Shapes in window pixels.
    OBJSTRUCT *Box(int type, double x1, double y1, double x2, double y2, int layer)
    {
        OBJSTRUCT *o = NewObject();
        const INT rect[4] = {canvas.UnitsX(x1), canvas.UnitsY(y2), canvas.UnitsX(x2), canvas.UnitsY(y1)};
        InitRectObjectData(o, rect);
        o->type = (BYTE)type;
        o->layerId = layer;
        return o;
    }
    OBJSTRUCT *Path(bool closed, const std::vector<double> &pts, int layer)
    {
        OBJSTRUCT *o = NewObject();
        o->type = closed ? OBJ_CLOSEDPATH : OBJ_OPENPATH;
        PATHSTRUCT *path = (PATHSTRUCT *)MemCalloc(1, sizeof(PATHSTRUCT));
        path->count = (INT)(pts.size() / 2);
        path->nodes = (NODESTRUCT *)MemCalloc((size_t)path->count, sizeof(NODESTRUCT));
        for (int i = 0; i < path->count; i++) {
            NODESTRUCT &n = path->nodes[i];
            n.x = n.inX = n.outX = canvas.UnitsX(pts[2 * i]);
            n.y = n.inY = n.outY = canvas.UnitsY(pts[2 * i + 1]);
        }
        o->data = path;
        o->layerId = layer;
        return o;
    }
    OBJSTRUCT *Container(int type, std::vector<OBJSTRUCT *> children, int layer, DWORD flags = 0)
    {
        OBJSTRUCT *o = NewObject();
        o->type = (BYTE)type;
        o->flags = flags;
        OBJLISTSTRUCT *list = (OBJLISTSTRUCT *)MemCalloc(1, sizeof(OBJLISTSTRUCT));
        for (OBJSTRUCT *c : children) {
            c->layerId = layer;
            ObjListAppend(list, c);
        }
        o->data = list;
        o->layerId = layer;
        return o;
    }
    void Add(OBJSTRUCT *o) { ObjListAppend(&canvas.doc()->objects, o); }
    // The pixel as the screen shows it: blue, green, red and 255, or all 0
    // where nothing was drawn.
    std::vector<BYTE> Screen(int x, int y) const
    {
        std::vector<BYTE> shown = canvas.Shown();
        const BYTE *p = &shown[((size_t)y * canvas.width + x) * 4];
        return std::vector<BYTE>(p, p + 4);
    }
    bool Is(int x, int y, BYTE b, BYTE g, BYTE r) const
    {
        const std::vector<BYTE> p = Screen(x, y);
        return p[0] == b && p[1] == g && p[2] == r;
    }
    bool NothingShown() const
    {
        for (BYTE b : canvas.Shown())
            if (b)
                return false;
        return true;
    }
};

TEST(RenderTree, DocumentWithLayersGroupUnionAndCrop)
{
    Document d(640, 480, 3);
    // Bottom layer: a wide band with a shadow cast on the background.
    OBJSTRUCT *band = d.Box(OBJ_RECT, 40, 300, 600, 420, 1);
    OBJSTYLESTRUCT *s = d.Style(band, 200, 160, 60);
    s->shadowOn = 1;
    s->shadowCast = 1;
    s->shadowAngle = 1350;
    s->shadowOffset = d.canvas.UnitsX(14.14);
    s->shadowSoftness = 0;
    s->shadowTransparency = 160;
    d.Add(band);
    // Middle layer: a group of an oval and an edged rectangle, and a united
    // pair of overlapping closed paths.
    OBJSTRUCT *oval = d.Box(OBJ_OVAL, 60, 40, 260, 200, 2);
    d.Style(oval, 40, 180, 40);
    OBJSTRUCT *edged = d.Box(OBJ_RECT, 200, 120, 330, 260, 2);
    OBJSTYLESTRUCT *e = d.Style(edged, 30, 30, 220);
    e->edgeFill.kind = FILL_SOLID;
    e->edgeColor = {0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
    e->nibShape = 2;
    e->nibWidth = e->nibHeight = d.canvas.UnitsX(6);
    d.Add(d.Container(OBJ_GROUP, {oval, edged}, 2));
    OBJSTRUCT *a = d.Path(true, {380, 60, 520, 60, 520, 200, 380, 200}, 2);
    OBJSTRUCT *b = d.Path(true, {450, 130, 600, 130, 600, 260, 450, 260}, 2);
    OBJSTRUCT *united = d.Container(OBJ_COMPOUND, {a, b}, 2, OBJF_UNION);
    d.Style(united, 160, 40, 160);
    d.Add(united);
    // Top layer: a rectangle cropped by an oval, over the band and the group.
    OBJSTRUCT *cropped = d.Box(OBJ_RECT, 150, 220, 450, 380, 3);
    d.Style(cropped, 0, 200, 255);
    OBJSTRUCT *shape = d.Box(OBJ_OVAL, 180, 200, 420, 400, 3);
    d.Style(shape, 0, 0, 0);
    d.Add(d.Container(OBJ_CROPPED, {cropped, shape}, 3));

    ASSERT_EQ(RedrawObjects(d.canvas.rec, 1), 1);
    EXPECT_EQ(GetRenderState()->preview, nullptr);
    EXPECT_TRUE(d.Is(10, 10, 255, 255, 255));          // canvas
    EXPECT_TRUE(d.Is(100, 320, 200, 160, 60));         // band
    EXPECT_TRUE(d.Is(590, 425, 200 * 0 + 95, 95, 95)); // band's shadow over white
    EXPECT_TRUE(d.Is(150, 120, 40, 180, 40));          // oval
    EXPECT_TRUE(d.Is(300, 200, 30, 30, 220));          // group's rectangle
    EXPECT_TRUE(d.Is(485, 165, 160, 40, 160));         // overlap of the united pair
    EXPECT_TRUE(d.Is(300, 300, 0, 200, 255));          // inside the crop shape
    EXPECT_TRUE(d.Is(160, 370, 200, 160, 60));         // cropped away: the band shows
    ExpectMatchesFixture("document_640x480", 640, 480, d.canvas.Shown());
}

TEST(RenderTree, BackgroundShadowsComeFirstAndHiddenLayersDrawNothing)
{
    Document d(64, 64, 3);
    d.layers[0].flags = LAYER_EDITABLE;  // the top layer is hidden
    // Two layers, each with an object whose shadow falls on the other's.
    OBJSTRUCT *low = d.Box(OBJ_RECT, 30, 10, 50, 30, 1);
    OBJSTRUCT *high = d.Box(OBJ_RECT, 10, 10, 30, 30, 2);
    for (OBJSTRUCT *o : {low, high}) {
        OBJSTYLESTRUCT *s = d.Style(o, 0, 0, 255);
        s->shadowOn = 1;
        s->shadowCast = 1;
        s->shadowAngle = 1350;
        s->shadowOffset = d.canvas.UnitsX(14.14);
        s->shadowSoftness = 0;
    }
    d.Style(high, 0, 255, 0)->shadowOn = 1;
    OBJSTRUCT *hidden = d.Box(OBJ_RECT, 0, 0, 63, 63, 3);
    d.Style(hidden, 255, 0, 0)->shadowOn = 1;
    d.Add(high);
    d.Add(low);
    d.Add(hidden);
    ASSERT_EQ(RedrawObjects(d.canvas.rec, 1), 1);
    EXPECT_TRUE(d.Is(35, 35, 0, 0, 0));     // shadows only where no object lies
    EXPECT_TRUE(d.Is(35, 25, 0, 0, 255));   // the low object covers the high one's shadow
    EXPECT_TRUE(d.Is(20, 20, 0, 255, 0));
    EXPECT_TRUE(d.Is(60, 5, 255, 255, 255));  // nothing of the hidden layer
}

TEST(RenderTree, CompoundHolesOpenPathsAndDrilledCrop)
{
    for (int unite = 0; unite < 2; unite++) {
        Document d(64, 64, 1);
        OBJSTRUCT *outer = d.Path(true, {4, 4, 40, 4, 40, 40, 4, 40}, 1);
        OBJSTRUCT *inner = d.Path(true, {14, 14, 30, 14, 30, 30, 14, 30}, 1);
        OBJSTRUCT *line = d.Path(false, {44, 4, 60, 20, 44, 36}, 1);
        OBJSTRUCT *compound = d.Container(OBJ_COMPOUND, {outer, inner, line}, 1, unite ? OBJF_UNION : 0);
        OBJSTYLESTRUCT *s = d.Style(compound, 0, 0, 200);
        s->edgeFill.kind = FILL_SOLID;
        s->edgeColor = {200, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
        s->nibWidth = s->nibHeight = d.canvas.UnitsX(1);
        d.Add(compound);
        ASSERT_EQ(RedrawObjects(d.canvas.rec, 1), 1);
        EXPECT_TRUE(d.Is(22, 22, unite ? 0 : 255, unite ? 0 : 255, unite ? 200 : 255)) << unite;
        EXPECT_TRUE(d.Is(9, 9, 0, 0, 200));
        EXPECT_TRUE(d.Is(52, 12, 200, 0, 0));     // the open path is stroked
        EXPECT_TRUE(d.Is(48, 20, 255, 255, 255)); // and never filled
        EXPECT_TRUE(d.Is(44, 20, 255, 255, 255)); // nor closed
    }
    Document d(64, 64, 1);
    OBJSTRUCT *base = d.Box(OBJ_RECT, 4, 4, 59, 59, 1);
    d.Style(base, 0, 120, 0);
    OBJSTRUCT *hole = d.Box(OBJ_RECT, 20, 20, 40, 40, 1);
    d.Style(hole, 0, 0, 0);
    d.Add(d.Container(OBJ_CROPPED, {base, hole}, 1, OBJF_DRILL));
    ASSERT_EQ(RedrawObjects(d.canvas.rec, 1), 1);
    EXPECT_TRUE(d.Is(10, 10, 0, 120, 0));
    EXPECT_TRUE(d.Is(30, 30, 255, 255, 255));  // drilled out
}

TEST(RenderTree, DamagedObjectsDrawNothingAndSucceed)
{
    Document d(32, 32, 1);
    OBJSTRUCT *one = d.Path(true, {5, 5}, 1);   // a path of one node
    OBJSTRUCT *none = d.Path(false, {}, 1);    // and of none
    OBJSTRUCT *lonely = d.Container(OBJ_CROPPED, {d.Box(OBJ_RECT, 2, 2, 20, 20, 1)}, 1);
    OBJSTRUCT *empty = d.Container(OBJ_CROPPED, {}, 1);
    OBJSTRUCT *nested = d.Container(OBJ_COMPOUND, {d.Container(OBJ_GROUP, {}, 1)}, 1);
    OBJSTRUCT *after = d.Box(OBJ_RECT, 24, 24, 30, 30, 1);
    d.Style(after, 0, 0, 0);
    for (OBJSTRUCT *o : {one, none, lonely, empty, nested, after})
        d.Add(o);
    ShownBoxes.clear();
    ASSERT_EQ(RedrawObjects(d.canvas.rec, 1), 1);
    EXPECT_TRUE(ShownBoxes.empty());  // no false out-of-memory report
    EXPECT_TRUE(d.Is(10, 10, 255, 255, 255));
    EXPECT_TRUE(d.Is(27, 27, 0, 0, 0));  // the objects after them are drawn
}

TEST(RenderTree, CullingKeepsObjectsWhoseShadowReachesTheArea)
{
    Document d(64, 64, 1);
    OBJSTRUCT *o = d.Box(OBJ_RECT, 2, 2, 20, 20, 1);
    OBJSTYLESTRUCT *s = d.Style(o, 0, 0, 0);
    s->shadowOn = 1;
    s->shadowCast = 0;
    s->shadowAngle = 1350;
    s->shadowOffset = d.canvas.UnitsX(28.28);
    s->shadowSoftness = 0;
    d.Add(o);
    ASSERT_EQ(ComputeObjectBounds(o, o->xform, d.canvas.rec), 1);
    EXPECT_NE(o->box[0], BoxNotComputed);
    const INT area[4] = {d.canvas.UnitsX(30), d.canvas.UnitsY(63), d.canvas.UnitsX(63), d.canvas.UnitsY(30)};
    RedrawObjectArea(area, d.canvas.rec);
    EXPECT_TRUE(d.Is(36, 36, 0, 0, 0));  // the shadow, drawn though the object lies outside
    EXPECT_EQ(d.Screen(10, 10)[3], 0);  // only the area was drawn
    EXPECT_EQ(d.canvas.doc()->updateRect[2], 63);  // the update rectangle is back
}

TEST(RenderTree, OpenPathLosesItsFillAndLayerHelpers)
{
    Document d(32, 32, 3);
    d.layers[0].flags = LAYER_VISIBLE;                  // top: locked
    d.layers[2].flags = LAYER_EDITABLE;                 // bottom: hidden
    OBJSTRUCT *open = d.Path(false, {2, 2, 20, 2, 20, 20}, 2);
    open->style->interiorFill.kind = FILL_SOLID;
    d.Add(open);
    ASSERT_EQ(RedrawObjects(d.canvas.rec, 1), 1);
    EXPECT_EQ(open->style->interiorFill.kind, FILL_NONE);
    EXPECT_EQ(IsLayerVisible(d.canvas.rec, 3), 1);
    EXPECT_EQ(IsLayerEditable(d.canvas.rec, 3), 0);
    EXPECT_EQ(IsLayerVisible(d.canvas.rec, 1), 0);
    EXPECT_EQ(IsLayerVisible(d.canvas.rec, 9), 0);
    EXPECT_EQ(FirstEditableLayerId(d.canvas.rec), 2);
    EXPECT_EQ(LastEditableLayerId(d.canvas.rec), 2);
    EXPECT_EQ(FirstUsedLayerId(d.canvas.rec), 2);
    OBJSTRUCT *group = d.Container(OBJ_GROUP, {d.Box(OBJ_RECT, 1, 1, 2, 2, 1)}, 1);
    SetObjectLayerId(group, 3);
    EXPECT_EQ(((OBJLISTSTRUCT *)group->data)->head->layerId, 3);
    FreeObject(group);
}

TEST(RenderTree, EscEndsTheRedrawQuietlyOnScreenAndReportedIntoTheImage)
{
    for (int into = 0; into < 2; into++) {
        Document d(32, 32, 1);
        d.Add(d.Box(OBJ_RECT, 2, 2, 20, 20, 1));
        if (into) {
            d.canvas.doc()->renderingIntoImage = 1;
            SetRenderViewMapping(d.canvas.rec);
        }
        ShownBoxes.clear();
        ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_KEYUP, VK_ESCAPE, 0));
        EXPECT_EQ(RedrawObjects(d.canvas.rec, 1), 0);
        EXPECT_EQ(ShownBoxes, into ? std::vector<std::string>{MessageText(MSG_CANCELLED)}  // code -1
                                   : std::vector<std::string>{});
        EXPECT_EQ(d.Screen(10, 10)[3], into ? 0 : 255);  // the cleared area only
    }
}

TEST(RenderTree, RenderingIntoTheImageMergesItsRows)
{
    Document d(32, 32, 1);
    OBJSTRUCT *o = d.Box(OBJ_RECT, 4, 4, 20, 12, 1);
    d.Style(o, 10, 20, 30);
    d.Add(o);
    OBJDOCSTRUCT *doc = d.canvas.doc();
    doc->renderingIntoImage = 1;
    SetRenderViewMapping(d.canvas.rec);
    RowWatch watch(d.canvas.image);
    BeginSupersample(d.canvas.rec);
    ASSERT_EQ(RedrawObjects(d.canvas.rec, 1), 1);
    EndSupersample(d.canvas.rec);
    // Window row y is image row 31 - y; the objects go into the rows.
    const std::vector<BYTE> inside = StoreRow(d.canvas.image, 31 - 8);
    EXPECT_EQ(inside[10 * 4], 10);
    EXPECT_EQ(inside[10 * 4 + 1], 20);
    EXPECT_EQ(inside[10 * 4 + 2], 30);
    EXPECT_EQ(StoreRow(d.canvas.image, 31 - 25)[10 * 4], 255);
    EXPECT_GT(watch.writes, 0);
    // No frame of the render went to the screen: only the merged rows are
    // shown, as the image's rows.
    EXPECT_EQ(d.Screen(10, 25)[3], 0);
    EXPECT_TRUE(d.Is(10, 8, 10, 20, 30));

    // A row merge that fails is shown and ends the render.
    watch.writeResult = -12;
    const int writes = watch.writes;
    ShownBoxes.clear();
    BeginSupersample(d.canvas.rec);
    EXPECT_EQ(RedrawObjects(d.canvas.rec, 1), 0);
    EndSupersample(d.canvas.rec);
    EXPECT_EQ(ShownBoxes, std::vector<std::string>{MessageText(34)});  // the text of code -12
    EXPECT_EQ(watch.writes, writes + 1);
}

TEST(RenderTree, SolidRowOfACmykImageRenderedIntoItself)
{
    TestCanvas c(8, 2);
    c.rec->bytesPerPixel = 5;
    c.doc()->renderingIntoImage = 1;
    COLORSTRUCT color = {1, 2, 3, 255, 0, 0, 0, 0, 40, 50, 60, 70, 255, {0, 0, 0}};
    BYTE row[10 * 5];
    memset(row, 0xEE, sizeof row);
    const INT box[4] = {0, 0, 7, 1};
    PolySolidColorRow(box, 128, &color, row, 0, c.rec);
    for (int i = 0; i <= 7; i++)
        EXPECT_EQ(memcmp(&row[i * 5], "\x28\x32\x3c\x46\x80", 5), 0) << i;
    EXPECT_EQ(row[8 * 5], 0xEE);
}

TEST(RenderTree, WithoutShowAsRenderedOnlyTheClearedAreaIsShown)
{
    Document d(32, 32, 1);
    OBJSTRUCT *o = d.Box(OBJ_RECT, 2, 2, 20, 20, 1);
    d.Style(o, 0, 0, 0);
    d.Add(o);
    ShowObjectsAsRendered = 0;
    const int result = RedrawObjects(d.canvas.rec, 1);
    ShowObjectsAsRendered = 1;
    ASSERT_EQ(result, 1);
    // The whole cleared area is shown, and nothing of the objects.
    const std::vector<BYTE> shown = d.canvas.Shown();
    EXPECT_EQ(shown, std::vector<BYTE>(shown.size(), 255));
}

// A text object of one line whose glyphs are compound paths.
OBJSTRUCT *Text(Document &d, const std::vector<std::pair<char, std::vector<double>>> &glyphs)
{
    OBJSTRUCT *text = NewObject();
    text->type = OBJ_TEXT;
    text->layerId = 1;
    TEXTOBJSTRUCT *data = (TEXTOBJSTRUCT *)MemCalloc(1, sizeof(TEXTOBJSTRUCT));
    data->lineCount = 1;
    data->lines = (TEXTLINESTRUCT *)MemCalloc(1, sizeof(TEXTLINESTRUCT));
    for (const auto &g : glyphs) {
        OBJSTRUCT *glyph = d.Container(OBJ_COMPOUND, {d.Path(true, g.second, 1)}, 1);
        glyph->glyphChar = (BYTE)g.first;
        ObjListAppend(&data->lines[0].glyphs, glyph);
    }
    data->lines[0].charCount = (INT)glyphs.size();
    text->data = data;
    return text;
}

TEST(RenderTree, TextFillsAllGlyphsBeforeAnyEdgeAndSkipsSpaces)
{
    Document d(48, 32, 1);
    OBJSTRUCT *text = Text(d, {{'A', {4, 4, 24, 4, 24, 24, 4, 24}},
                               {'B', {16, 8, 36, 8, 36, 28, 16, 28}},
                               {' ', {38, 2, 46, 2, 46, 30, 38, 30}}});
    OBJSTYLESTRUCT *s = d.Style(text, 0, 200, 0);
    s->edgeFill.kind = FILL_SOLID;
    s->edgeOverFill = 1;
    s->edgeColor = {0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
    s->nibShape = NIB_RECT;
    s->nibWidth = s->nibHeight = d.canvas.UnitsX(1);
    d.Add(text);
    ASSERT_EQ(RedrawObjects(d.canvas.rec, 1), 1);
    EXPECT_TRUE(d.Is(24, 16, 0, 0, 0));  // A's edge over B's fill
    EXPECT_TRUE(d.Is(20, 16, 0, 200, 0));
    EXPECT_TRUE(d.Is(42, 16, 255, 255, 255));  // the space is never drawn
    INT right = text->box[2], bottom = 0;
    UnitsToWindow(d.canvas.rec, &right, &bottom);
    EXPECT_EQ(right, 36);  // nor widens the text's box
}

TEST(RenderTree, BitmapFillWithoutPreparedRowsIsTransparent)
{
    Document d(32, 32, 1);
    OBJSTRUCT *o = d.Box(OBJ_RECT, 2, 2, 20, 20, 1);
    d.Style(o, 0, 0, 0)->interiorFill.kind = FILL_BITMAP;
    d.Add(o);
    ASSERT_EQ(RedrawObjects(d.canvas.rec, 1), 1);
    EXPECT_TRUE(d.Is(10, 10, 255, 255, 255));
}

TEST(RenderTree, EmptyDocumentAndPaintRectangle)
{
    Document d(32, 32, 1);
    EXPECT_EQ(RedrawObjects(d.canvas.rec, 1), 1);
    EXPECT_TRUE(d.NothingShown());  // nothing to render: the canvas repaints from the image
    OBJSTRUCT *o = d.Box(OBJ_RECT, 2, 2, 28, 28, 1);
    d.Style(o, 0, 0, 0);
    d.Add(o);
    const INT paint[4] = {10, 10, 19, 19};
    RedrawObjectsInRect(paint, d.canvas.rec);
    EXPECT_TRUE(d.Is(15, 15, 0, 0, 0));
    EXPECT_EQ(d.Screen(5, 5)[3], 0);  // outside the paint rectangle nothing was drawn
    EXPECT_EQ(d.canvas.doc()->updateRect[0], 0);
    EXPECT_EQ(d.canvas.doc()->updateRect[3], 31);
    const INT outside[4] = {40, 40, 50, 50};
    RedrawObjectsInRect(outside, d.canvas.rec);
    EXPECT_EQ(GetRenderState()->preview, nullptr);
}

TEST(RenderTree, CroppedObjectCastingOnObjectsBelow)
{
    Document d(48, 48, 1);
    OBJSTRUCT *base = d.Box(OBJ_RECT, 4, 4, 30, 30, 1);
    OBJSTRUCT *shape = d.Box(OBJ_RECT, 10, 10, 40, 40, 1);
    d.Style(base, 0, 0, 255);
    d.Style(shape, 0, 0, 0);
    for (OBJSTRUCT *c : {base, shape}) {
        OBJSTYLESTRUCT *s = c->style;
        s->shadowOn = 1;
        s->shadowCast = 1;
        s->shadowAngle = 1350;
        s->shadowOffset = d.canvas.UnitsX(8.49);
        s->shadowSoftness = 0;
        s->shadowTransparency = 255;
    }
    OBJSTRUCT *crop = d.Container(OBJ_CROPPED, {base, shape}, 1);
    d.Style(crop, 0, 0, 0)->shadowOn = 1;
    crop->style->shadowCast = 0;
    d.Add(crop);
    ASSERT_EQ(RedrawObjects(d.canvas.rec, 1), 1);
    EXPECT_TRUE(d.Is(20, 20, 0, 0, 255));       // the object inside the crop shape
    EXPECT_TRUE(d.Is(6, 6, 255, 255, 255));      // cropped away
    EXPECT_TRUE(d.Is(33, 33, 0, 0, 0));          // its shadow, through the mask
    EXPECT_TRUE(d.Is(44, 44, 255, 255, 255));    // no shadow outside the mask
    EXPECT_EQ(crop->style->shadowOn, 1);
    EXPECT_EQ(base->style->shadowCast, 0);  // both children cast on the objects below, as the crop
    EXPECT_EQ(shape->style->shadowCast, 0);
}

}  // namespace
