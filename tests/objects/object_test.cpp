// Object records, styles and documents: construction, copies and lists.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "imagestore/imagestore.h"
#include "objects/object.h"
#include "objects/objmisc.h"
#include "objects/objtext.h"
#include "resources/messages.h"
#include "shell/shell.h"
#include "support/frameworld.h"

namespace {

// The last box shown, in place of showing it.
std::string BoxText, BoxTitle;
// Stands in for the program's message box. Both strings are copied, so a test can read them after
// the caller's buffers are gone, and neither may be null because std::string takes them as C
// strings. Answering IDOK lets the caller go on at once.
int RecordBox(HWND owner, const char *text, const char *title, UINT flags)
{
    (void)owner;
    (void)flags;
    BoxText = text;
    BoxTitle = title;
    return IDOK;
}

// The frame and image store of every test in this program.
::testing::Environment *const world =
    ::testing::AddGlobalTestEnvironment(new FrameWorld("objects", "Objects Test", RecordBox));

TEST(Object, NewObjectStartsWithTheDefaultStyle)
{
    OBJSTRUCT *o = NewObject();
    ASSERT_TRUE(o);
    // A new object has no measured box yet, and the first word holds the marker for that instead
    // of a coordinate.
    EXPECT_EQ(o->box[0], BoxNotComputed);
    EXPECT_EQ(o->data, nullptr);
    EXPECT_EQ(o->layerId, 0);
    const OBJSTYLESTRUCT *s = o->style;
    EXPECT_EQ(s->edgeOverFill, 1);
    EXPECT_EQ(s->shadowOn, 0);
    EXPECT_EQ(s->shadowCast, 1);
    EXPECT_EQ(s->shadowOffset, 5);
    EXPECT_EQ(s->shadowAngle, 450);
    EXPECT_EQ(s->shadowSoftness, 3);
    EXPECT_EQ(s->shadowTransparency, 255);
    EXPECT_EQ(s->shadowColor.black, 255);  // black, completed to CMYK
    EXPECT_EQ(s->shadowColor.cmykAlpha, 255);
    EXPECT_EQ(s->edgeTransparency, 255);
    EXPECT_EQ(s->nibShape, 2);
    EXPECT_EQ(s->nibWidth, 1);
    EXPECT_EQ(s->nibHeight, 1);
    EXPECT_EQ(s->edgeColor.lightness, 255);  // white
    EXPECT_EQ(s->edgeColor.yellow + s->edgeColor.black, 0);
    EXPECT_EQ(s->transparencyRamp.kind, FILL_SOLID);
    EXPECT_EQ(s->edgeFill.kind, FILL_SOLID);
    EXPECT_EQ(s->edgeFill.bitmapIndex, -1);
    EXPECT_EQ(s->flatTransparency, 255);
    EXPECT_EQ(s->interiorFill.kind, FILL_SOLID);
    EXPECT_EQ(s->interiorFill.keys[0].color.red, 128);
    // The CMYK side of a key is filled in along with RGB: cyan is the complement of red, 255 - 128
    // = 127.
    EXPECT_EQ(s->interiorFill.keys[0].color.cyan, 127);
    EXPECT_EQ(s->interiorFill.bitmapIndex, -1);
    EXPECT_EQ(s->interiorFill.stops, nullptr);
    FreeObject(o);
}

TEST(Object, NewDocumentTakesTheInverseOfTheEditMode)
{
    for (int mode : {0, 1}) {
        ObjectEditMode = mode;
        OBJDOCSTRUCT *doc = NewObjectDoc();
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->outlineView, mode ? 0 : 1);
        EXPECT_EQ(doc->objects.head, nullptr);
        EXPECT_EQ(doc->fileName[0], 0);
        MemFree(doc);
    }
    // The mode is a global of the program, so it is left at 1 for the tests that follow.
    ObjectEditMode = 1;
}

// Makes a ramp table whose red values count up from first, so an entry tells both its table and
// its place: Stops(10) holds 29 in entry 19. The caller owns the table and frees it with MemFree
// or through the style.
COLORSTRUCT *Stops(int first)
{
    COLORSTRUCT *t = (COLORSTRUCT *)MemCalloc(RampStopCount, sizeof(COLORSTRUCT));
    for (int i = 0; i < RampStopCount; i++)
        t[i].red = (BYTE)(first + i);
    return t;
}

TEST(Object, StyleCopiesOwnTheirStopTables)
{
    OBJSTYLESTRUCT a, b;
    InitObjectStyle(&a);
    a.interiorFill.kind = FILL_CIRCULAR;
    a.interiorFill.stops = Stops(10);
    a.transparencyRamp.kind = FILL_LINEAR;
    a.transparencyRamp.stops = Stops(50);
    // This table hangs on a fill whose kind has no use for it, so the copy must come out with a
    // null pointer, not a shared one.
    COLORSTRUCT *stray = Stops(90);
    a.edgeFill.kind = FILL_SOLID;  // a solid edge never copies a table
    a.edgeFill.stops = stray;
    ASSERT_EQ(CopyObjectStyle(&b, &a), 1);
    EXPECT_NE(b.interiorFill.stops, a.interiorFill.stops);
    EXPECT_EQ(b.interiorFill.stops[19].red, 29);
    EXPECT_EQ(b.transparencyRamp.stops[0].red, 50);
    EXPECT_EQ(b.edgeFill.stops, nullptr);
    // The stray table is freed by hand below, so the style must let go of it first or
    // FreeStyleTables would find a dangling pointer.
    a.edgeFill.stops = nullptr;
    MemFree(stray);
    FreeStyleTables(&a);
    EXPECT_EQ(b.interiorFill.stops[0].red, 10);  // intact after the source is freed
    FreeStyleTables(&b);
}

// Makes a closed path of two nodes that holds its character twice, in glyphChar and as x of the
// second node. Comparing the two in a copy shows whether the node array came along with the right
// glyph.
OBJSTRUCT *Glyph(char c, int layer)
{
    OBJSTRUCT *g = NewObject();
    g->type = OBJ_CLOSEDPATH;
    g->glyphChar = (BYTE)c;
    g->layerId = layer;
    PATHSTRUCT *p = (PATHSTRUCT *)MemCalloc(1, sizeof(PATHSTRUCT));
    p->count = 2;
    p->nodes = (NODESTRUCT *)MemCalloc(2, sizeof(NODESTRUCT));
    p->nodes[1].x = c;
    g->data = p;
    return g;
}

TEST(Object, DuplicatingTextCopiesEveryGlyphWithTheTextsLayer)
{
    OBJSTRUCT *text = NewObject();
    text->type = OBJ_TEXT;
    // Layer 7 differs from the glyphs' own 3 and 0, so a glyph that shows 7 later must have taken
    // it from the text.
    text->layerId = 7;
    TEXTOBJSTRUCT *t = (TEXTOBJSTRUCT *)MemCalloc(1, sizeof(TEXTOBJSTRUCT));
    t->lineCount = 2;
    t->lines = (TEXTLINESTRUCT *)MemCalloc(2, sizeof(TEXTLINESTRUCT));
    t->state.options.size = 24;
    ObjListAppend(&t->lines[0].glyphs, Glyph('a', 3));
    ObjListAppend(&t->lines[0].glyphs, Glyph('b', 3));
    ObjListAppend(&t->lines[1].glyphs, Glyph('c', 0));
    t->lines[1].baseline = -400;
    text->data = t;

    OBJSTRUCT *copy = DuplicateObject(text);
    ASSERT_TRUE(copy);
    const TEXTOBJSTRUCT *ct = (const TEXTOBJSTRUCT *)copy->data;
    ASSERT_EQ(ct->lineCount, 2);
    EXPECT_NE(ct->lines, t->lines);
    EXPECT_EQ(ct->lines[1].baseline, -400);
    EXPECT_EQ(ct->state.options.size, 24);
    const char *want[2] = {"ab", "c"};
    for (int i = 0; i < 2; i++) {
        std::string chars;
        for (OBJSTRUCT *g = ct->lines[i].glyphs.head; g; g = g->next) {
            chars += (char)g->glyphChar;
            EXPECT_EQ(g->layerId, 7);
            EXPECT_EQ(((PATHSTRUCT *)g->data)->nodes[1].x, g->glyphChar);
        }
        EXPECT_EQ(chars, want[i]);
        // Duplicating writes to the source as well: the glyphs appended with layers 3 and 0 now
        // carry the text's layer 7.
        for (OBJSTRUCT *g = t->lines[i].glyphs.head; g; g = g->next)
            EXPECT_EQ(g->layerId, 7);
        EXPECT_NE(ct->lines[i].glyphs.head, t->lines[i].glyphs.head);
    }
    FreeObject(text);
    FreeObject(copy);
}

TEST(Object, DuplicatingARectangleGivesTheStandardDataAndTheSourcesTransform)
{
    OBJSTRUCT *r = NewObject();
    r->type = OBJ_RECT;
    // The expected transform follows from these edges: width 301 - 100 = 201, height 600 - 200 =
    // 400, and centre (100 + 301) / 2 = 200 after rounding down, (200 + 600) / 2 = 400.
    const INT rect[4] = {100, 200, 301, 600};
    ASSERT_EQ(InitRectObjectData(r, rect), 1);
    EXPECT_EQ(r->xform->refWidth, 20000);
    EXPECT_EQ(r->xform->curWidth, 201);
    EXPECT_EQ(r->xform->curHeight, 400);
    EXPECT_EQ(r->xform->transX, 200);
    EXPECT_EQ(r->xform->transY, 400);
    ((INT *)r->data)[0] = -5;
    r->xform->angle = 450;
    r->box[0] = 12;

    OBJSTRUCT *c = DuplicateObject(r);
    ASSERT_TRUE(c);
    // The -5 put into the source's data is not copied. The duplicate gets the standard rectangle,
    // whose left edge is -10000, half the reference width of 20000, while the transform carries
    // the real size and place.
    EXPECT_EQ(((INT *)c->data)[0], -10000);
    EXPECT_EQ(memcmp(c->xform, r->xform, sizeof(XFORMSTRUCT)), 0);
    EXPECT_EQ(c->box[0], 12);
    FreeObject(r);
    FreeObject(c);
}

TEST(Object, DuplicatingAGroupCopiesItsChildrenInOrder)
{
    OBJSTRUCT *group = NewObject();
    group->type = OBJ_GROUP;
    group->layerId = 2;
    OBJLISTSTRUCT *children = (OBJLISTSTRUCT *)MemCalloc(1, sizeof(OBJLISTSTRUCT));
    ObjListAppend(children, Glyph('x', 9));
    ObjListAppend(children, Glyph('y', 9));
    group->data = children;
    OBJSTRUCT *copy = DuplicateObject(group);
    ASSERT_TRUE(copy);
    OBJLISTSTRUCT *cc = (OBJLISTSTRUCT *)copy->data;
    ASSERT_TRUE(cc->head && cc->head->next && !cc->head->next->next);
    EXPECT_EQ(cc->head->glyphChar, 'x');
    EXPECT_EQ(cc->tail->glyphChar, 'y');
    EXPECT_EQ(cc->tail->prev, cc->head);
    // The children were made on layer 9 and take the group's layer 2 in the copy.
    EXPECT_EQ(cc->head->layerId, 2);
    FreeObject(group);
    FreeObject(copy);
}

TEST(Object, ListsLinkAndUnlink)
{
    OBJLISTSTRUCT list = {};
    OBJSTRUCT *a = NewObject(), *b = NewObject(), *c = NewObject();
    ObjListAppend(&list, a);
    // Unlinking the sole member has to clear both ends of the list, or the next append would link
    // to an object that has left.
    ObjListUnlink(&list, a);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    ObjListAppend(&list, a);
    ObjListAppend(&list, b);
    ObjListAppend(&list, c);
    ObjListUnlink(&list, b);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->prev, a);
    EXPECT_EQ(b->prev, nullptr);
    EXPECT_EQ(b->next, nullptr);
    ObjListUnlink(&list, c);
    EXPECT_EQ(list.tail, a);
    EXPECT_EQ(a->next, nullptr);
    // The list no longer reaches b and c after their unlinking, so they are freed one by one and
    // FreeObjList is left with a alone.
    FreeObject(b);
    FreeObject(c);
    FreeObjList(&list);
    EXPECT_EQ(list.head, nullptr);
}

TEST(Object, StrokeNodesGrowBy256)
{
    EXPECT_EQ(GrowStrokeNodes(1), 1);
    EXPECT_EQ(StrokeNodeCapacity, 256);
    StrokeNodes[255].x = 42;
    // 257 nodes need a second step of 256, so the capacity becomes 512, and node 255 must keep its
    // value through the move.
    EXPECT_EQ(GrowStrokeNodes(257), 1);
    EXPECT_EQ(StrokeNodeCapacity, 512);
    EXPECT_EQ(StrokeNodes[255].x, 42);
    NODESTRUCT *before = StrokeNodes;
    // 300 still fits in 512, so the array stays where it is and pointers into it stay valid.
    EXPECT_EQ(GrowStrokeNodes(300), 1);
    EXPECT_EQ(StrokeNodes, before);
    // The array and its capacity are shared globals. They are reset together, as a capacity
    // without an array would let later code write through null.
    MemFree(StrokeNodes);
    StrokeNodes = nullptr;
    StrokeNodeCapacity = 0;
}

TEST(ObjMisc, OutOfMemoryNamesThePlace)
{
    BoxText = BoxTitle = "";
    EXPECT_EQ(ReportObjOutOfMemory("poly", 3416), -3);
    EXPECT_EQ(BoxText, MessageText(MSG_OUTOFMEMORY));
    EXPECT_EQ(BoxTitle, "File: 'poly', Line: 3416");
}

TEST(ObjMisc, Rectangles)
{
    // Edges are inclusive: a ends at column 10 and b begins there, so they share it, while apart
    // begins at 11 and misses a.
    const INT a[4] = {0, 0, 10, 10}, b[4] = {10, 5, 20, 30}, apart[4] = {11, 0, 12, 1};
    INT out[4] = {7, 7, 7, 7};
    ASSERT_EQ(IntersectObjRect(a, b, out), 1);
    EXPECT_EQ(out[0], 10);  // one shared column
    EXPECT_EQ(out[2], 10);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(out[3], 10);
    INT keep[4] = {7, 7, 7, 7};
    EXPECT_EQ(IntersectObjRect(a, apart, keep), 0);
    // When the rectangles do not meet, the output keeps what it held before the call.
    EXPECT_EQ(keep[0], 7);
    INT u[4] = {0, 0, 10, 10};
    // The union is written back into the first rectangle, which serves as both input and result.
    UnionObjRect(u, b);
    EXPECT_EQ(u[3], 30);
    EXPECT_EQ(u[2], 20);
    EXPECT_EQ(u[0], 0);
}

}  // namespace
