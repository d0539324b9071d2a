// Object units and the view mapping of a document; snapping; the document's
// life; the transform, boxes and culling of outline polygons.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "imagestore/imagestore.h"
#include "objects/objcurv.h"
#include "objects/objxform.h"
#include "objects/renderstate.h"
#include "display/display.h"

namespace {

// A grid of square cells this many pixels wide, snapping to the nearest
// line, while it is above 0.
int SnapStep;
// The hook works in pixels and rounds to the nearest multiple of SnapStep: with a step of 10, 12
// becomes (12 + 5) / 10 * 10 = 10 and 33 becomes 30.
int SnapToStep(IMAGEWINSTRUCT *image, INT *x, INT *y)
{
    (void)image;
    // Returning 0 leaves both values untouched and also keeps the division below from dividing by
    // zero.
    if (SnapStep <= 0)
        return 0;
    *x = (*x + SnapStep / 2) / SnapStep * SnapStep;
    *y = (*y + SnapStep / 2) / SnapStep * SnapStep;
    return 1;
}

// A draw-mode image record with a fresh document, zoom num:den on both
// axes and the view's zoom tables.
struct Image {
    IMAGEWINSTRUCT rec;
    Image(int width, int height, int num = 1, int den = 1)
    {
        memset(&rec, 0, sizeof rec);
        rec.width = (DWORD)width;
        rec.height = (DWORD)height;
        // The numerator goes in the low word and the denominator in the high word, so 4:1 is
        // MAKELONG(4, 1).
        rec.zoomX = rec.zoomY = (DWORD)MAKELONG(num, den);
        // The view's edges are inclusive, hence the - 1: 100 pixels at 1:2 give a bottom of 49.
        // The table capacities below add the 1 back to get one entry per window column and row.
        rec.viewRect = {0, 0, width * num / den - 1, height * num / den - 1};
        rec.stateFlags = STATE_DRAWMODE;
        rec.objDoc = NewObjectDocForTest();
        rec.xTableCapacity = rec.viewRect.right + 1;
        rec.yTableCapacity = rec.viewRect.bottom + 1;
        rec.xTable = (WORD *)MemCalloc((size_t)rec.xTableCapacity, sizeof(WORD));
        rec.yTable = (WORD *)MemCalloc((size_t)rec.yTableCapacity, sizeof(WORD));
        // Comes last because it needs the zoom, the view and the allocated tables with their
        // capacities.
        BuildZoomTables(&rec);
    }
    ~Image()
    {
        // A test may have freed the document already; FreeObjectDoc accepts a record without one.
        FreeObjectDoc(&rec);
        MemFree(rec.xTable);
        MemFree(rec.yTable);
    }
    static OBJDOCSTRUCT *NewObjectDocForTest() { return (OBJDOCSTRUCT *)MemCalloc(1, sizeof(OBJDOCSTRUCT)); }
};

TEST(Units, OfLandscapeAndPortraitDocuments)
{
    struct {
        int w, h;
        // Fixed point with 12 fraction bits: 2^27 divided by the longer side, rounded down. 640
        // gives 209715, or 51.2 units a pixel, in landscape and portrait alike.
        INT unitsPerPixel;
        INT px, py, ux, uy;  // a pixel point and its units
    } cases[] = {
        {640, 480, 209715, 640, 480, 32768, 24576},
        {480, 640, 209715, 480, 640, 24576, 32768},
        {1, 1, 1 << 27, 1, 1, 32768, 32768},
        {300, 200, 447392, 150, 1, 16384, 109},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Image img(c.w, c.h);
        SetRenderViewMapping(&img.rec);
        EXPECT_EQ(img.rec.objDoc->unitsPerPixel, c.unitsPerPixel);
        EXPECT_EQ(img.rec.objDoc->wholeUnitsPerPixel, c.unitsPerPixel >> 12);
        INT x = c.px, y = c.py;
        // The conversion has to round: 640 * 209715 / 4096 is 32767.97, and truncating would miss
        // the expected 32768.
        PixelsToUnits(&img.rec, &x, &y);
        EXPECT_EQ(x, c.ux);
        EXPECT_EQ(y, c.uy);
        UnitsToPixels(&img.rec, &x, &y);
        EXPECT_EQ(x, c.px);
        EXPECT_EQ(y, c.py);
    }
}

TEST(Units, WindowMappingAtZoomAndWhileSupersampling)
{
    Image img(640, 480);
    img.rec.scrollOriginX = 7;
    img.rec.scrollOriginY = 11;
    // With no resolution in the record, the text resolution comes out as 300.
    img.rec.resolutionX = 0;
    SetObjectViewMapping(&img.rec);
    EXPECT_EQ(TextResolution, 300);
    INT x = 0, y = 0;
    UnitsToWindow(&img.rec, &x, &y);
    EXPECT_EQ(x, 7);
    // Units count up from the bottom row, 479, so the vertical scroll is subtracted where the
    // horizontal one is added.
    EXPECT_EQ(y, 479 - 11);
    WindowToUnits(&img.rec, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    // The longer side is 32,768 units: the far corner is the last pixel + 1.
    x = 32768, y = 24576;
    UnitsToWindow(&img.rec, &x, &y);
    EXPECT_EQ(x, 640 + 7);
    EXPECT_EQ(y, 479 - 480 - 11);

    // On the screen the device grid is four times finer and flipped against
    // four times the view bottom.
    img.rec.objDoc->antiAliasPass = 1;
    // The mapping is set again after each change of the document's flags, before any conversion
    // relies on them.
    SetObjectViewMapping(&img.rec);
    x = 0, y = 0;
    UnitsToDevice(&img.rec, &x, &y);
    EXPECT_EQ(x, 28);
    EXPECT_EQ(y, 4 * 479 - 4 * 11);
    INT w = 512, h = 512;
    UnitsToDeviceSize(&img.rec, &w, &h);
    EXPECT_EQ(w, 40);  // 10 pixels, times 4
    // Into the image, device rows count up like the image's rows.
    img.rec.objDoc->renderingIntoImage = 1;
    SetRenderViewMapping(&img.rec);
    x = 512, y = 512;
    UnitsToDevice(&img.rec, &x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 40);
    EndSupersample(&img.rec);
    x = 512, y = 512;
    UnitsToDevice(&img.rec, &x, &y);
    // Device units are single pixels again and y is flipped, with no scroll in this mapping: 512
    // units are 10 pixels, so row 469.
    EXPECT_EQ(y, 479 - 10);
}

TEST(Units, ZoomedViewsAndTheIndirectMapping)
{
    Image img(100, 100, 4, 1);  // 4:1 magnifies
    SetObjectViewMapping(&img.rec);
    INT w = 1000, h = 1000;
    UnitsToWindowSize(&img.rec, &w, &h);
    EXPECT_EQ(w, 12);  // 1000 units = 3.05 pixels = 12.2 window pixels
    WindowToUnitsSize(&img.rec, &w, &h);
    // 12 window pixels are 3 image pixels of 327.68 units, which makes 983; the other 17 units
    // went in rounding to whole window pixels.
    EXPECT_EQ(w, 983);

    img.rec.stateFlags = 0;  // through pixels and the view's own mapping
    INT x = 3277, y = 0;     // 10 pixels
    UnitsToWindow(&img.rec, &x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 399);
    EXPECT_EQ(WindowToImage(&img.rec, &x, &y), 1);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 0);

    Image out(100, 100, 1, 2);  // 1:2 goes through the view mapping
    SetObjectViewMapping(&out.rec);
    out.rec.stateFlags = 0;
    x = 20, y = 20;
    ImageToWindow(&out.rec, &x, &y);
    EXPECT_EQ(x, 10);
    // The view's bottom is 100 / 2 - 1 = 49, and image row 20 lies 10 window rows above it.
    EXPECT_EQ(y, 49 - 10);
}

TEST(Snap, AnAxisWithoutGridLinesKeepsItsValue)
{
    Image img(640, 480);
    SetRenderViewMapping(&img.rec);
    // The grid is filled by INT index, so this test depends on the order of the fields in
    // GRIDSTRUCT.
    INT grid[29] = {};
    grid[4] = 31405;  // pixels
    grid[5] = 10;     // x spacing
    grid[6] = 0;      // no horizontal lines
    img.rec.grid = (GRIDSTRUCT *)grid;
    SnapPointHook = SnapToStep;
    SnapStep = 10;
    INT x = 12 * 51 + 20, y = 33 * 51;  // near pixels (12, 33)
    EXPECT_EQ(SnapObjectPoint(&x, &y, &img.rec), 1);
    EXPECT_EQ(x, 10 * 209715 / 4096 + 1);  // pixel 10, rounded
    // The hook itself moves row 33 to 30, but a spacing of 0 discards that. The units come back as
    // given, 1683, not as pixel 33 converted again, which would be 1690.
    EXPECT_EQ(y, 33 * 51);
    SnapStep = 0;
    x = 5, y = 6;
    EXPECT_EQ(SnapObjectPoint(&x, &y, &img.rec), 0);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    // The hook is global and would otherwise stay set for later tests.
    SnapPointHook = nullptr;
    img.rec.grid = nullptr;
}

TEST(Document, FreeingABackgroundDocumentKeepsTheActiveSelection)
{
    Image active(10, 10), background(10, 10);
    OBJSTRUCT *mine = NewObject(), *theirs = NewObject();
    ObjListAppend(&active.rec.objDoc->objects, mine);
    ObjListAppend(&background.rec.objDoc->objects, theirs);
    // The current object and the count are globals shared by all documents. Freeing the background
    // one must leave them alone, while freeing the one whose list holds the current object must
    // reset both.
    CurrentObject = mine;
    SelectedCount = 1;
    FreeObjectDoc(&background.rec);
    EXPECT_EQ(background.rec.objDoc, nullptr);
    EXPECT_EQ(CurrentObject, mine);
    EXPECT_EQ(SelectedCount, 1);
    FreeObjectDoc(&active.rec);
    EXPECT_EQ(CurrentObject, nullptr);
    EXPECT_EQ(SelectedCount, 0);
    FreeObjectDoc(&active.rec);  // no document: nothing happens
}

// Builds an object's outline cache from x, y pairs. The object it is given to takes ownership, and
// the second, zeroed entry ends the list.
POLYSTRUCT *Cache(std::vector<INT> points)
{
    POLYSTRUCT *list = (POLYSTRUCT *)MemCalloc(2, sizeof(POLYSTRUCT));
    list[0].count = (INT)points.size() / 2;
    // The extra byte keeps the allocation from being of size 0 when there are no points.
    list[0].points = (INT *)MemAlloc(points.size() * sizeof(INT) + 1);
    if (!points.empty())
        memcpy(list[0].points, points.data(), points.size() * sizeof(INT));
    return list;
}

TEST(OutlinePolygons, TransformBoxesAndFree)
{
    Image img(640, 480);
    SetObjectViewMapping(&img.rec);
    OBJSTRUCT *o = NewObject();
    o->type = OBJ_CLOSEDPATH;
    InitXform(o->xform, 0, 0, 100, 100);
    o->xform->transX = 1000;
    o->polys = Cache({0, 0, 100, 0, 50, 80});
    EXPECT_EQ(RenderObjectPolygons(o, o->xform, &img.rec), 1);
    EXPECT_EQ(o->polys, nullptr);  // freed after rendering
    // dataBox holds the outline's own extent, before the transform; box holds it after, so the
    // shift of 1000 turns 0 to 100 into 1000 to 1100.
    EXPECT_EQ(o->dataBox[0], 0);
    EXPECT_EQ(o->dataBox[3], 80);
    EXPECT_EQ(o->box[0], 1000);
    EXPECT_EQ(o->box[2], 1100);

    // No points: nothing to draw, and no failure.
    o->polys = Cache({});
    EXPECT_EQ(RenderObjectPolygons(o, o->xform, &img.rec), 1);
    EXPECT_EQ(RenderObjectPolygons(o, o->xform, &img.rec), 1);
    FreeObject(o);
}

TEST(OutlinePolygons, CollectingKeepsTheCacheAndStopsAt4094)
{
    Image img(640, 480);
    SetObjectViewMapping(&img.rec);
    RENDERSTATESTRUCT &rs = *GetRenderState();
    rs.closedList = (POLYSTRUCT *)MemCalloc(CollectListSize, sizeof(POLYSTRUCT));
    rs.openList = (POLYSTRUCT *)MemCalloc(CollectListSize, sizeof(POLYSTRUCT));
    rs.closedCount = rs.openCount = 0;
    // While this is above 0, rendering gathers the outlines into the two lists and the objects
    // keep their caches.
    rs.collectNesting = 1;
    std::vector<OBJSTRUCT *> objects;
    for (int i = 0; i < 4100; i++) {
        OBJSTRUCT *o = NewObject();
        o->type = i == 0 ? OBJ_OPENPATH : OBJ_CLOSEDPATH;
        InitXform(o->xform, 0, 0, 10, 10);
        // The x value carries the object's index, so a collected polygon can be traced back to its
        // object.
        o->polys = Cache({i, 0, i, 5});
        EXPECT_EQ(RenderObjectPolygons(o, o->xform, &img.rec), 1);
        EXPECT_NE(o->polys, nullptr);
        objects.push_back(o);
    }
    EXPECT_EQ(rs.openCount, 1);
    // The list borrows the object's points instead of copying them, so the cache must outlive the
    // list's use.
    EXPECT_EQ(rs.openList[0].points, objects[0]->polys->points);
    // Of the 4099 closed objects the last five are left out, though their calls still return 1.
    EXPECT_EQ(rs.closedCount, 4094);
    EXPECT_EQ(rs.closedList[4094].points, nullptr);
    // Object 0 went to the open list, so closed entry n holds object n + 1.
    EXPECT_EQ(rs.closedList[4093].points[0], 4094);
    rs.collectNesting = 0;
    for (OBJSTRUCT *o : objects)
        FreeObject(o);
    // Frees just the arrays; the points they refer to went with their objects.
    MemFree(rs.closedList);
    MemFree(rs.openList);
    // The render state outlives the test and must not keep pointers to freed lists.
    rs.closedList = rs.openList = nullptr;
}

}  // namespace
