// Objects files: round trips of every kind of object and style, files of
// older versions built by hand, merging and recentring, embedded bitmaps
// and their temporary folders, damaged files and failed saves.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/display.h"
#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/bitmapfill.h"
#include "objects/layers.h"
#include "objects/objdisp.h"
#include "objects/objio.h"
#include "objects/objtext.h"
#include "objects/renderstate.h"
#include "objects/pldbytes.h"
#include "objects/objrow.h"
#include "objects/objxform.h"
#include "shell/shell.h"
#include "support/frameworld.h"

namespace {

// The boxes the program shows, recorded: how many, and the last one's text
// and title.
int Boxes;
std::string LastBox, LastTitle;

// A null title is recorded as empty text, but the text must be a real string. The count lets a
// test tell one box from several, which the last text alone would not show.
int RecordBox(HWND, const char *text, const char *title, UINT)
{
    Boxes++;
    LastBox = text;
    LastTitle = title ? title : "";
    return IDOK;
}

// Objects files open into new windows of the frame.
::testing::Environment *const world =
    ::testing::AddGlobalTestEnvironment(new FrameWorld("objio", "Objects File Test", RecordBox));

// Closes the image window of a record; the window frees the record.
void CloseImageWindow(IMAGEWINSTRUCT *rec)
{
    // The MDI child is reached as the parent of the canvas, so a null record or one without a
    // canvas is passed over. After the message the record is gone and must not be touched.
    HWND child = rec && rec->canvas ? GetParent(rec->canvas) : nullptr;
    if (child)
        SendMessage(hwndMDIClient, WM_MDIDESTROY, (WPARAM)child, 0);
}

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector and no failure, so tests check the size
// before they index into the result.
Bytes ReadAll(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string &path, const Bytes &bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// Paths the program builds may separate their parts with backslashes.
std::string Native(std::string path)
{
    // Only for comparing and opening paths on the host: the string is taken by value, so the
    // program's own copy keeps its backslashes.
    for (char &c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// True for folders as well as files, which the temporary folder tests rely on.
bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A small uncompressed 24-bit TGA of one colour.
void WriteTga(const std::string &path, int w, int h, uint8_t b, uint8_t g, uint8_t r)
{
    // The header is 18 bytes, with sizes stored low byte first. Only the low bytes are set, so
    // width and height must stay at or below 255. Pixels follow as blue, green, red: a 2 by 3
    // picture takes 18 + 2 * 3 * 3 = 36 bytes.
    Bytes t(18, 0);
    t[2] = 2;
    t[12] = (uint8_t)w;
    t[14] = (uint8_t)h;
    t[16] = 24;
    for (int i = 0; i < w * h; i++) {
        t.push_back(b);
        t.push_back(g);
        t.push_back(r);
    }
    WriteAll(path, t);
}

// Runs a command and gives back its standard output. The exit status is dropped and a command that
// cannot be started gives an empty string, so callers judge success by the text they expect.
std::string Shell(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    // A line longer than the buffer arrives in pieces of up to 255 characters, and appending them
    // joins it again.
    while (fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out;
}

// Every test works in a folder of its own as the current folder, where the
// temporary bitmap folders are made.
class ObjioTest : public ::testing::Test {
protected:
    std::string dir, oldCwd;

    void SetUp() override
    {
        char cwd[4096];
        oldCwd = getcwd(cwd, sizeof cwd);
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder bears the test's name, and it is deleted and made anew so that files left by
        // an earlier run cannot change which temporary folder number is free or what a listing
        // shows.
        dir = std::string(PELLORA_BINARY_DIR) + "/objio_work/" + info->name();
        Shell("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // The box records and the two settings below are globals that outlive a test, so each test
        // starts them from the same values.
        Boxes = 0;
        LastBox.clear();
        LastTitle.clear();
        SaveBitmapsWithObjects = 0;
        ObjectEditMode = 1;
    }
    void TearDown() override
    {
        RemoveObjectTempFiles();
        SaveBitmapsWithObjects = 0;
        // The windows of the test body are closed by now and their objects freed with them. The
        // selection globals may still point there, so they are cleared before another test reads
        // them.
        SelectedCount = 0;
        CurrentObject = nullptr;
        if (chdir(oldCwd.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << oldCwd;
    }
    // Builds a full path from the test's folder, which stays right after a test changes the
    // current folder.
    std::string At(const std::string &name) const { return dir + "/" + name; }
};

// A draw-mode image window of the program, zoom 1:1, with a layer
// list of the given names (index 0 the top) whose active layer is the
// given index. Several may live at once; the row store goes with the last.
struct Window {
    static int live;
    HWND window;
    IMAGEWINSTRUCT *record;
    // The record is given a pointer to this member, and list.layers points into the vector below.
    // Copying or moving a Window would leave the record pointing at the old object, so tests keep
    // each one in place.
    LAYERLISTSTRUCT list{};
    std::vector<LAYERSTRUCT> layers;
    Window(int w, int h, std::vector<std::string> names = {"A Layer"}, int active = 0)
    {
        live++;
        NEWIMAGESTRUCT request = UiToolState.newImage;
        request.width = w;
        request.height = h;
        window = NewVImage(hwndFrame, &request, 1);
        record = window ? (IMAGEWINSTRUCT *)GetWindowLongPtr(window, 0) : nullptr;
        // The gtest ASSERT macros return from a function and cannot be used in a constructor, so a
        // missing window is raised as an exception, which gtest reports as a failure of the test.
        if (!record)
            throw std::runtime_error("no image window");
        // The window's own layer list and document give way to the test's.
        LayerListInitFree(record, 0);
        FreeObjectDoc(record);
        record->zoomX = record->zoomY = (DWORD)MAKELONG(1, 1);
        record->viewRect = {0, 0, w - 1, h - 1};
        record->stateFlags = STATE_DRAWMODE;
        // The document made with the window has just been freed, so the pointer must be set again
        // before anything reads objects through the record.
        record->objDoc = NewObjectDoc();
        SetObjectViewMapping(record);
        for (size_t i = 0; i < names.size(); i++) {
            LAYERSTRUCT l{};
            // Ids are one more than the index, so the two cannot be confused unnoticed: with
            // active index 1 the objects must carry layer id 2.
            l.id = (INT)(i + 1);
            snprintf(l.name, sizeof l.name, "%s", names[i].c_str());
            l.flags = LAYER_EDITABLE | LAYER_VISIBLE | LAYER_EDITABLEKEPT |
                      ((int)i == active ? LAYER_ACTIVE : 0);
            layers.push_back(l);
        }
        list.count = (INT)layers.size();
        list.activeIndex = active;
        // The address is taken after the last push_back, because a growing vector moves its
        // elements.
        list.layers = layers.data();
        record->layers = &list;
    }
    ~Window()
    {
        // The reader may have replaced the array with its copy.
        if (list.layers != layers.data())
            MemFree(list.layers);
        // The list is a member of this struct, not memory of the program, so it is detached before
        // the window frees its record.
        record->layers = nullptr;
        CloseImageWindow(record);
        // The rows are shared by the open windows, so they go only when the count of live ones
        // falls to zero.
        if (--live == 0)
            DiscardPreviewRows();
    }
    IMAGEWINSTRUCT *rec() const { return record; }
    OBJDOCSTRUCT *doc() const { return record->objDoc; }
    // Reads through list.layers and not the vector, since a file read may have put its own array
    // there.
    INT activeId() const { return list.layers[list.activeIndex].id; }
};

int Window::live;

// Walks the next links from the head, so it counts one level and not the children of groups.
int CountObjects(const OBJLISTSTRUCT &l)
{
    int n = 0;
    for (OBJSTRUCT *o = l.head; o; o = o->next)
        n++;
    return n;
}

// ---- building documents

COLORSTRUCT Colour(BYTE b, BYTE g, BYTE r, BYTE a = 255)
{
    // The arguments come in the order blue, green, red: Colour(10, 20, 30) has red 30. The other
    // colour models are derived from RGB, and then the three alpha values are set again so that
    // they agree whatever the conversion left in them.
    COLORSTRUCT c{};
    c.blue = b;
    c.green = g;
    c.red = r;
    c.alpha = a;
    ConvertColorRecord(&c, COLOR_FROM_RGB);
    c.alpha = c.hlsAlpha = c.cmykAlpha = a;
    return c;
}

// Fills a table with colours that differ from entry to entry, so a shifted or swapped entry shows
// in a comparison. Sums wrap at 256. StopTable(5, 255) has blue 8, green 13 and red 252 in entry
// 3. The style that receives the table owns it.
COLORSTRUCT *StopTable(int seed, BYTE alpha)
{
    COLORSTRUCT *t = (COLORSTRUCT *)MemCalloc(RampStopCount, sizeof(COLORSTRUCT));
    for (int i = 0; i < RampStopCount; i++)
        t[i] = Colour((BYTE)(seed + i), (BYTE)(seed * 2 + i), (BYTE)(255 - i), alpha);
    return t;
}

// Gives the eight keys distinct places and colours. With seed 1, key 2 gets the position 1 + 14 =
// 15 and -1 - 6 = -7, blue 3 and red 2.
void Keys(RAMPVERTEXSTRUCT *keys, int seed, BYTE alpha)
{
    for (int i = 0; i < 8; i++)
        keys[i] = {seed + i * 7, -seed - i * 3, Colour((BYTE)(seed + i), 9, (BYTE)i, alpha)};
}

// Every field of a style set to something other than its default.
void RichStyle(OBJSTYLESTRUCT *s, int seed, int interior, int edge, int transparency,
               int interiorBitmap = -1, int edgeBitmap = -1)
{
    // Starting from the defaults leaves the stop pointers null for fill kinds that have no table,
    // so freeing or copying the style later meets no stray pointer.
    InitObjectStyle(s);
    s->edgeOverFill = (BYTE)(seed & 1);
    s->styleByte2 = (BYTE)seed;
    s->shadowOn = 1;
    s->shadowCast = (BYTE)((seed >> 1) & 1);
    s->shadowOffset = -seed;
    s->shadowAngle = 3599 - seed;
    s->shadowSoftness = seed + 2;
    s->shadowTransparency = 100 + seed;
    s->shadowColor = Colour(1, 2, (BYTE)seed);
    s->edgeTransparency = 90 + seed;
    s->nibShape = 1 + (seed & 1);
    s->nibWidth = 30 + seed;
    s->nibHeight = 40 + seed;
    s->nibAngle = seed % 90;
    s->edgeSoftness = seed % 7;
    s->edgeColor = Colour((BYTE)seed, 99, 7);
    s->fillSoftness = seed % 5;
    s->flatTransparency = 120 + seed;

    s->interiorFill.kind = interior;
    s->interiorFill.angle = 100 + seed;
    s->interiorFill.centreX = 300 + seed;
    s->interiorFill.centreY = 700 - seed;
    // The stop counts stay inside the table of 20: this one runs from 2 to 19, the edge's from 3
    // to 19 and the transparency's from 4 to 19. The reader lowers larger counts to 20, and such a
    // value would not come back as it was.
    s->interiorFill.stopCount = 2 + seed % 18;
    // Circular and linear ramps are the two kinds that own a table; the others are described by
    // their keys or a bitmap.
    if (interior == FILL_CIRCULAR || interior == FILL_LINEAR)
        s->interiorFill.stops = StopTable(seed, 255);
    Keys(s->interiorFill.keys, seed, 255);
    s->interiorFill.bitmapIndex = interiorBitmap;
    // The bits are set only together with a bitmap, so a style without one holds 0 here.
    s->interiorFill.bitmapBits = interiorBitmap >= 0 ? 0x23 : 0;

    s->edgeFill.kind = edge;
    s->edgeFill.angle = 200 + seed;
    s->edgeFill.centreX = 10 + seed;
    s->edgeFill.centreY = 20 + seed;
    s->edgeFill.stopCount = 3 + seed % 17;
    if (edge == FILL_CIRCULAR || edge == FILL_LINEAR)
        s->edgeFill.stops = StopTable(seed + 40, 255);
    Keys(s->edgeFill.keys, seed + 50, 255);
    s->edgeFill.bitmapIndex = edgeBitmap;

    s->transparencyRamp.kind = transparency;
    s->transparencyRamp.angle = 900 + seed;
    s->transparencyRamp.centreX = 400 + seed;
    s->transparencyRamp.centreY = 600 - seed;
    s->transparencyRamp.stopCount = 4 + seed % 16;
    if (transparency == FILL_CIRCULAR || transparency == FILL_LINEAR)
        s->transparencyRamp.stops = StopTable(seed + 80, (BYTE)(seed * 13));
    // Transparency colours get a varying alpha because the reader keeps it for this ramp. The
    // interior and edge use 255, since the reader puts 255 there whatever was stored and another
    // value would not survive a round trip. With seed 2 the keys have alpha 22.
    Keys(s->transparencyRamp.keys, seed + 90, (BYTE)(seed * 11));
}

OBJSTRUCT *Leaf(int type, int seed, INT layer, int interior = FILL_SOLID, int edge = FILL_SOLID,
                int transparency = FILL_SOLID, int bitmap = -1, int edgeBitmap = -1)
{
    // Builds one object without children whose style, place and transform all follow from the
    // seed, so two leaves of different seeds do not pass for each other. The object owns its data,
    // and the list it is appended to takes it over.
    OBJSTRUCT *o = NewObject();
    o->type = (BYTE)type;
    o->layerId = layer;
    for (int i = 0; i < 4; i++)
        o->glyphBox[i] = seed * 10 + i;
    RichStyle(o->style, seed, interior, edge, transparency, bitmap, edgeBitmap);
    if (type == OBJ_RECT || type == OBJ_OVAL) {
        const INT r[4] = {-3000 - seed * 100, -2000, 4000, 3000 + seed * 50};
        InitRectObjectData(o, r);
    } else {
        PATHSTRUCT *p = (PATHSTRUCT *)MemCalloc(1, sizeof(PATHSTRUCT));
        // Each node gets its handles 500 to the left and right, and node 1 has other flags than
        // its neighbours, so a round trip must keep flags node by node.
        p->count = 4;
        p->nodes = (NODESTRUCT *)MemCalloc(4, sizeof(NODESTRUCT));
        const INT xy[4][2] = {{-5000, -5000}, {5000, -4000}, {6000, 5000}, {-4000, 4000}};
        for (int i = 0; i < 4; i++)
            p->nodes[i] = {xy[i][0], xy[i][1], xy[i][0] - 500, xy[i][1], xy[i][0] + 500, xy[i][1],
                           (DWORD)(i == 1 ? NODE_CUSP | NODE_ASYMMETRIC : NODE_OUTSTRAIGHT)};
        o->data = p;
        // The box given here is the extent of the four nodes, x from -5000 to 6000 and y from
        // -5000 to 5000. The translation is set afterwards because the call initialises the whole
        // transform.
        InitXform(o->xform, -5000, -5000, 6000, 5000);
        o->xform->transX = 1000 * seed;
        o->xform->transY = -700 * seed;
    }
    // With a rotation and a skew the measured box depends on the complete transform, not just on
    // size and place.
    o->xform->angle = seed * 37 % 3600;
    o->xform->skew = seed * 11;
    return o;
}

// Takes over the children passed in and links them in the given order. Its style has a linear
// interior and no edge, so containers too carry a stop table through the file.
OBJSTRUCT *Container(int type, INT layer, std::initializer_list<OBJSTRUCT *> children, int seed)
{
    OBJSTRUCT *o = NewObject();
    o->type = (BYTE)type;
    o->layerId = layer;
    RichStyle(o->style, seed, FILL_LINEAR, FILL_NONE, FILL_SOLID);
    OBJLISTSTRUCT *list = (OBJLISTSTRUCT *)MemCalloc(1, sizeof(OBJLISTSTRUCT));
    for (OBJSTRUCT *c : children)
        ObjListAppend(list, c);
    o->data = list;
    InitXform(o->xform, -8000, -8000, 8000, 8000);
    o->xform->transX = 2000 + seed;
    return o;
}

OBJSTRUCT *Text(INT layer, int seed)
{
    OBJSTRUCT *o = NewObject();
    o->type = OBJ_TEXT;
    o->layerId = layer;
    RichStyle(o->style, seed, FILL_SOLID, FILL_SOLID, FILL_SOLID);
    TEXTOBJSTRUCT *t = (TEXTOBJSTRUCT *)MemCalloc(1, sizeof(TEXTOBJSTRUCT));
    // Copies four letters without a terminator and relies on the zeroed record for what follows
    // them.
    memcpy(t->state.options.face, "Libe", 4);
    t->state.options.size = 36;
    t->state.options.width = 90;
    t->state.options.alignment = 28106;
    t->state.options.tracking = -20;
    t->state.options.spacing = 15;
    snprintf(t->state.fontFace, sizeof t->state.fontFace, "Liberation Serif");
    t->state.startX = -1234;
    t->state.startY = 5678;
    t->state.fontBounds[0] = -10;
    t->state.fontBounds[1] = -20;
    t->state.fontBounds[2] = 900;
    t->state.fontBounds[3] = 1100;
    t->state.logFontValid = 1;
    t->state.logFont.lfHeight = -48;
    t->state.logFont.lfWeight = 700;
    t->state.logFont.lfItalic = 1;
    t->state.logFont.lfCharSet = 0;
    t->state.logFont.lfQuality = 2;
    snprintf(t->state.logFont.lfFaceName, 32, "Liberation Serif");
    t->lineCount = 2;
    t->lines = (TEXTLINESTRUCT *)MemCalloc(2, sizeof(TEXTLINESTRUCT));
    // The lines differ in length and baseline: the first has two glyphs at 0, the second three at
    // -3000. Swapped or merged lines therefore show in a comparison.
    for (int l = 0; l < 2; l++) {
        t->lines[l].baseline = -3000 * l;
        for (int g = 0; g < 2 + l; g++) {
            OBJSTRUCT *glyph = Leaf(OBJ_CLOSEDPATH, seed + g, layer);
            glyph->glyphChar = (BYTE)('a' + g);
            ObjListAppend(&t->lines[l].glyphs, glyph);
            // The count is kept equal to the glyphs linked, because the reader counts them itself
            // and ignores the stored number. A different count here would not come back the same.
            t->lines[l].charCount++;
        }
    }
    o->data = t;
    InitXform(o->xform, -1000, -1000, 1000, 1000);
    return o;
}

// Every object type, fill kind and style field, nested groups, a
// compound and a drilled crop; all on the window's active layer.
void BuildEverything(Window &w, int bitmapA, int bitmapB)
{
    // Objects are put on the active layer because reading places them there whatever the file
    // says, and another layer would make the comparison fail.
    const INT id = w.activeId();
    OBJLISTSTRUCT *objs = &w.doc()->objects;
    ObjListAppend(objs, Leaf(OBJ_RECT, 1, id, FILL_SOLID, FILL_SOLID, FILL_SOLID));
    ObjListAppend(objs, Leaf(OBJ_OVAL, 2, id, FILL_4PT, FILL_CIRCULAR, FILL_LINEAR));
    ObjListAppend(objs, Leaf(OBJ_CLOSEDPATH, 3, id, FILL_5PT, FILL_4PT, FILL_CIRCULAR));
    ObjListAppend(objs, Leaf(OBJ_OPENPATH, 4, id, FILL_NONE, FILL_5PT, FILL_4PT));
    // The two bitmaps go to different fills of one object, so a reader that mixed up interior and
    // edge would be noticed. Tests that need no picture files pass -1 for both.
    ObjListAppend(objs, Leaf(OBJ_RECT, 5, id, FILL_BITMAP, FILL_BITMAP, FILL_5PT, bitmapB, bitmapA));
    ObjListAppend(objs, Leaf(OBJ_OVAL, 6, id, FILL_NONE, FILL_LINEAR, FILL_SOLID));
    ObjListAppend(objs, Leaf(OBJ_RECT, 7, id, FILL_CIRCULAR, FILL_NONE, FILL_SOLID));
    ObjListAppend(objs, Text(id, 8));
    OBJSTRUCT *compound = Container(OBJ_COMPOUND, id,
                                    {Leaf(OBJ_RECT, 9, id), Leaf(OBJ_CLOSEDPATH, 10, id)}, 11);
    compound->flags = OBJF_UNION;
    ObjListAppend(objs, compound);
    OBJSTRUCT *inner = Container(OBJ_GROUP, id, {Leaf(OBJ_OVAL, 12, id), Text(id, 13)}, 14);
    // The outer group holds a group that holds a text with its glyphs, so reading and writing have
    // to call themselves through several levels.
    ObjListAppend(objs, Container(OBJ_GROUP, id, {inner, Leaf(OBJ_OPENPATH, 15, id)}, 16));
    // A cropped object has exactly two children; a file with one or three is refused as damaged.
    OBJSTRUCT *crop = Container(OBJ_CROPPED, id, {Leaf(OBJ_RECT, 17, id), Leaf(OBJ_OVAL, 18, id)}, 19);
    crop->flags = OBJF_DRILL;
    ObjListAppend(objs, crop);
    // The boxes are those a render measures, so that reading (which
    // redraws) leaves them as they were.
    for (OBJSTRUCT *o = objs->head; o; o = o->next)
        ComputeObjectBounds(o, o->xform, w.rec());
}

// ---- comparing documents field by field

void ExpectSameList(const OBJLISTSTRUCT &a, const OBJLISTSTRUCT &b, const std::string &where);

void ExpectSameRamp(INT kind, const COLORSTRUCT *sa, const COLORSTRUCT *sb,
                    const RAMPVERTEXSTRUCT *ka, const RAMPVERTEXSTRUCT *kb, const std::string &where)
{
    // Other kinds have no table, and their pointers are not looked at.
    if (kind == FILL_CIRCULAR || kind == FILL_LINEAR) {
        // This ASSERT leaves the helper only, not the test, and saves the memcmp below from a null
        // pointer.
        ASSERT_TRUE(sa && sb) << where;
        EXPECT_EQ(memcmp(sa, sb, RampStopCount * sizeof(COLORSTRUCT)), 0) << where << " stops";
    }
    EXPECT_EQ(memcmp(ka, kb, 8 * sizeof(RAMPVERTEXSTRUCT)), 0) << where << " keys";
}

void ExpectSameStyle(const OBJSTYLESTRUCT &a, const OBJSTYLESTRUCT &b, const std::string &where)
{
    // Everything but the stop table pointers compares as bytes.
    OBJSTYLESTRUCT x = a, y = b;
    // Equal styles own separate tables, so their addresses differ. The pointers are cleared in the
    // shallow local copies alone, and the originals keep theirs for the ramp comparisons that
    // follow.
    x.interiorFill.stops = y.interiorFill.stops = nullptr;
    x.edgeFill.stops = y.edgeFill.stops = nullptr;
    x.transparencyRamp.stops = y.transparencyRamp.stops = nullptr;
    EXPECT_EQ(memcmp(&x, &y, sizeof x), 0) << where << " style";

    ExpectSameRamp(a.interiorFill.kind, a.interiorFill.stops, b.interiorFill.stops,
                   a.interiorFill.keys, b.interiorFill.keys, where + " interior");
    ExpectSameRamp(a.edgeFill.kind, a.edgeFill.stops, b.edgeFill.stops, a.edgeFill.keys,
                   b.edgeFill.keys, where + " edge");
    ExpectSameRamp(a.transparencyRamp.kind, a.transparencyRamp.stops, b.transparencyRamp.stops,
                   a.transparencyRamp.keys, b.transparencyRamp.keys, where + " transparency");
}

void ExpectSameObject(const OBJSTRUCT *a, const OBJSTRUCT *b, const std::string &where)
{
    // The type decides how data is cast below, so a mismatch must stop here before one structure
    // is read as another.
    ASSERT_EQ(a->type, b->type) << where;
    EXPECT_EQ(a->flags, b->flags) << where;
    EXPECT_EQ(a->glyphChar, b->glyphChar) << where;
    EXPECT_EQ(a->layerId, b->layerId) << where;
    EXPECT_EQ(memcmp(a->glyphBox, b->glyphBox, sizeof a->glyphBox), 0) << where;
    EXPECT_EQ(memcmp(a->box, b->box, sizeof a->box), 0) << where;
    EXPECT_EQ(memcmp(a->dataBox, b->dataBox, sizeof a->dataBox), 0) << where;
    EXPECT_EQ(memcmp(a->xform, b->xform, sizeof(XFORMSTRUCT)), 0) << where;
    ExpectSameStyle(*a->style, *b->style, where);
    switch (a->type) {
    case OBJ_RECT:
    case OBJ_OVAL:
        // Rectangles and ovals store the same thing, four edge coordinates, and share one
        // comparison.
        EXPECT_EQ(memcmp(a->data, b->data, 4 * sizeof(INT)), 0) << where;
        break;
    case OBJ_CLOSEDPATH:
    case OBJ_OPENPATH: {
        const PATHSTRUCT *pa = (const PATHSTRUCT *)a->data, *pb = (const PATHSTRUCT *)b->data;
        // The count is asserted first, since it sets how many nodes are read from both arrays.
        ASSERT_EQ(pa->count, pb->count) << where;
        EXPECT_EQ(memcmp(pa->nodes, pb->nodes, (size_t)pa->count * sizeof(NODESTRUCT)), 0) << where;
        break;
    }
    case OBJ_TEXT: {
        const TEXTOBJSTRUCT *ta = (const TEXTOBJSTRUCT *)a->data, *tb = (const TEXTOBJSTRUCT *)b->data;
        EXPECT_EQ(memcmp(&ta->state, &tb->state, sizeof ta->state), 0) << where << " text state";
        ASSERT_EQ(ta->lineCount, tb->lineCount) << where;
        // The line counts are equal by now, so one index serves both arrays. The glyph lists go
        // back through ExpectSameList and are compared as full objects.
        for (int i = 0; i < ta->lineCount; i++) {
            EXPECT_EQ(ta->lines[i].reserved, tb->lines[i].reserved);
            EXPECT_EQ(ta->lines[i].baseline, tb->lines[i].baseline);
            EXPECT_EQ(ta->lines[i].charCount, tb->lines[i].charCount);
            ExpectSameList(ta->lines[i].glyphs, tb->lines[i].glyphs, where + " line");
        }
        break;
    }
    default:
        // Groups, compounds and cropped objects keep a child list as their data, so they recurse
        // with a longer label.
        ExpectSameList(*(const OBJLISTSTRUCT *)a->data, *(const OBJLISTSTRUCT *)b->data,
                       where + " child");
    }
}

void ExpectSameList(const OBJLISTSTRUCT &a, const OBJLISTSTRUCT &b, const std::string &where)
{
    // The loop tests x alone, so equal lengths must be certain before it starts or y would become
    // null first.
    ASSERT_EQ(CountObjects(a), CountObjects(b)) << where;
    // The index goes into the failure label. A text inside the inner group of BuildEverything is
    // reported as "object 9 child 0 child 1".
    int i = 0;
    for (OBJSTRUCT *x = a.head, *y = b.head; x; x = x->next, y = y->next, i++)
        ExpectSameObject(x, y, where + " " + std::to_string(i));
}

// ---- round trips and sizes

TEST_F(ObjioTest, EveryKindOfObjectAndStyleComesBackToTheSameBytes)
{
    WriteTga(At("a.tga"), 2, 3, 0, 0, 255);
    WriteTga(At("b.tga"), 4, 5, 255, 0, 0);
    // The two entries get different load options and pictures of different sizes, so that a
    // swapped index cannot go unnoticed.
    const int bitmapA = AddBitmapFill(At("a.tga").c_str(), nullptr, 0, 1, 3, 1, 0);
    const int bitmapB = AddBitmapFill(At("b.tga").c_str(), nullptr, 0, 1, 0, 0, 0);
    ASSERT_GE(bitmapA, 0);
    ASSERT_GE(bitmapB, 0);
    const std::vector<std::string> layers = {"Top", "Middle", "Bottom"};
    Window original(640, 480, layers, 1);
    original.rec()->background = Colour(10, 20, 30);
    BuildEverything(original, bitmapA, bitmapB);
    // The bit is set by hand so that the check after the save shows that a successful save clears
    // it.
    original.rec()->stateFlags |= STATE_OBJMODIFIED;
    ASSERT_EQ(WriteObjectsFile(At("one.pld").c_str(), original.rec(), 0), 0);
    EXPECT_FALSE(original.rec()->stateFlags & STATE_OBJMODIFIED);

    Window copy(640, 480, layers, 1);
    copy.rec()->background = original.rec()->background;  // an open keeps the window's canvas
    ReadObjectsFile(At("one.pld").c_str(), copy.rec(), 0, 0);
    EXPECT_EQ(Boxes, 0) << LastBox;
    ExpectSameList(original.doc()->objects, copy.doc()->objects, "object");
    EXPECT_STREQ(copy.doc()->fileName, At("one.pld").c_str());
    ASSERT_EQ(WriteObjectsFile(At("two.pld").c_str(), copy.rec(), 0), 0);
    // The copy is saved and the two files compared byte by byte. This also catches values that the
    // field comparison leaves out, such as the layer table and the canvas header.
    const Bytes one = ReadAll(At("one.pld")), two = ReadAll(At("two.pld"));
    EXPECT_GT(one.size(), 10000u);
    EXPECT_EQ(one.size(), two.size());
    // Only the first difference is reported, as one lost byte would shift everything after it.
    for (size_t i = 0; i < one.size() && i < two.size(); i++)
        if (one[i] != two[i]) {
            ADD_FAILURE() << "the second file differs from offset " << i;
            break;
        }
    // The layer table: three layers, top first, the active one's index on
    // every object.
    ASSERT_GT(one.size(), 49u + 3 * 260);
    // The layer count is a four-byte number at offset 45, and the layers follow from 49 in records
    // of 260 bytes, each with four bytes of flags before the name. The name "Middle" therefore
    // begins at 49 + 260 + 4 = 313.
    EXPECT_EQ(one[45], 3);
    EXPECT_STREQ((const char *)&one[49 + 4], "Top");
    EXPECT_STREQ((const char *)&one[49 + 260 + 4], "Middle");
    // The table ends at 49 + 780 = 829, and the byte looked at is 58 further on, at 887. It holds
    // the index 1 of the active layer and not its id, which is 2.
    EXPECT_EQ(one[49 + 3 * 260 + 4 + 1 + 4 + 1 + 48], 1);  // the first object's layer index
}

TEST_F(ObjioTest, SizesOfAnEmptyDocumentAndOfOneRectangle)
{
    Window w(640, 480);
    ASSERT_EQ(WriteObjectsFile(At("empty.pld").c_str(), w.rec(), 0), 0);
    const Bytes empty = ReadAll(At("empty.pld"));
    // 45 bytes of header, 4 for the layer count and 260 for the one layer make 309. The remaining
    // 4 end the object list.
    ASSERT_EQ(empty.size(), 313u);
    // The third byte is the kind of file, 'o' without embedded bitmaps, and the fourth is the
    // version, 13.
    EXPECT_EQ(memcmp(empty.data(), "zvo\x0d", 4), 0);
    EXPECT_EQ(empty[4] | empty[5] << 8, 640);
    EXPECT_EQ(empty[8] | empty[9] << 8, 480);

    OBJSTRUCT *r = NewObject();
    r->type = OBJ_RECT;
    r->layerId = 1;
    const INT rect[4] = {0, 0, 100, 100};
    InitRectObjectData(r, rect);
    r->style->edgeFill.kind = FILL_SOLID;
    ObjListAppend(&w.doc()->objects, r);
    ASSERT_EQ(WriteObjectsFile(At("rect.pld").c_str(), w.rec(), 0), 0);
    // An object with solid fills and no stop table or bitmap has a fixed size, so a change of this
    // number means the format itself has changed.
    EXPECT_EQ(ReadAll(At("rect.pld")).size(), 313u + 760);
}

TEST_F(ObjioTest, SavingTheSelectionWritesOnlySelectedTopLevelObjects)
{
    Window w(640, 480);
    BuildEverything(w, -1, -1);
    int selected = 0;
    // The assignment inside the condition both marks the object and decides whether it is counted.
    // The text inside the group is not visited, as the walk covers the top level, so two objects
    // are selected.
    for (OBJSTRUCT *o = w.doc()->objects.head; o; o = o->next)
        if ((o->selected = (o->type == OBJ_GROUP || o->type == OBJ_TEXT)))
            selected++;
    w.rec()->stateFlags |= STATE_OBJMODIFIED;
    ASSERT_EQ(WriteObjectsFile(At("sel.pld").c_str(), w.rec(), 1), 0);
    // Saving part of the drawing clears the modified bit just as a full save does.
    EXPECT_FALSE(w.rec()->stateFlags & STATE_OBJMODIFIED);
    Window r(640, 480);
    ReadObjectsFile(At("sel.pld").c_str(), r.rec(), 0, 0);
    ASSERT_EQ(CountObjects(r.doc()->objects), selected);
    // The selected objects keep their drawing order, in which the text comes before the group.
    EXPECT_EQ(r.doc()->objects.head->type, OBJ_TEXT);
    EXPECT_EQ(r.doc()->objects.tail->type, OBJ_GROUP);
}

// ---- files of every version, made by hand

TEST_F(ObjioTest, NewestVersionReadsToTheExpectedObjects)
{
    // The bytes are put together by hand and not by the program's writer, so a mistake shared by
    // writer and reader cannot hide itself.
    PldBytes b(13);
    b.header('o');
    b.layers({"A Layer", "B Layer"});
    b.u32(1);
    b.record(OBJ_RECT, 0, 0);
    b.style(0, FILL_CIRCULAR, 1000);
    b.transform();
    b.rect();
    b.u32(1);
    b.record(OBJ_TEXT);
    b.style(1, FILL_SOLID);
    b.transform();
    // 144 letters are one more than fit the font name: 143 are kept there, and 31 in the shorter
    // name of the logical font.
    b.text1(std::string(144, 'F'), 2);
    b.end();
    WriteAll("v13.pld", b.v);

    // The window's layers have other names than the file's and the second is active, which shows
    // that opening into an existing window uses the window's layers.
    Window w(640, 480, {"Top", "Second"}, 1);
    ReadObjectsFile("v13.pld", w.rec(), 0, 0);
    ASSERT_EQ(Boxes, 0) << LastBox;
    ASSERT_EQ(CountObjects(w.doc()->objects), 2);
    const OBJSTRUCT *rect = w.doc()->objects.head;
    EXPECT_EQ(rect->layerId, 2);  // the active layer's, whatever the file says
    EXPECT_EQ(rect->glyphBox[3], 4);
    const OBJSTYLESTRUCT *s = rect->style;
    EXPECT_EQ(s->styleByte2, 7);
    EXPECT_EQ(s->edgeTransparency, 200);
    // A nib shape of 0: an oval nib and no edge.
    EXPECT_EQ(s->nibShape, 2);
    EXPECT_EQ(s->edgeFill.kind, FILL_NONE);
    EXPECT_EQ(s->nibWidth, 30);
    EXPECT_EQ(s->nibAngle, 15);
    EXPECT_EQ(s->edgeColor.red, 30);
    EXPECT_EQ(s->edgeColor.blue, 10);
    EXPECT_EQ(s->edgeColor.alpha, 255);  // stored 0
    EXPECT_EQ(s->edgeColor.cyan, 1);
    EXPECT_EQ(s->edgeColor.hue, 5);
    EXPECT_EQ(s->flatTransparency, 180);
    EXPECT_EQ(s->interiorFill.kind, FILL_CIRCULAR);
    EXPECT_EQ(s->interiorFill.centreX, 500);
    // A count above the table size is lowered to its 20 entries.
    EXPECT_EQ(s->interiorFill.stopCount, 20);  // 1000 stored
    ASSERT_TRUE(s->interiorFill.stops);
    EXPECT_EQ(s->interiorFill.stops[19].red, 19);
    EXPECT_EQ(s->interiorFill.stops[19].alpha, 255);
    EXPECT_EQ(s->interiorFill.keys[7].x, 70);
    EXPECT_EQ(s->interiorFill.keys[7].color.red, 107);
    EXPECT_EQ(s->interiorFill.keys[7].color.hlsAlpha, 255);
    EXPECT_EQ(s->edgeSoftness, 3);
    EXPECT_EQ(s->fillSoftness, 4);
    EXPECT_EQ(s->shadowOn, 1);
    EXPECT_EQ(s->shadowCast, 0);
    EXPECT_EQ(s->shadowOffset, 9);
    EXPECT_EQ(s->shadowAngle, 900);
    EXPECT_EQ(s->shadowTransparency, 128);
    EXPECT_EQ(s->shadowColor.blue, 3);
    EXPECT_EQ(s->shadowColor.cmykAlpha, 255);
    // The transparency ramp keeps its stored alpha.
    EXPECT_EQ(s->transparencyRamp.kind, FILL_CIRCULAR);
    EXPECT_EQ(s->transparencyRamp.centreY, 600);
    EXPECT_EQ(s->transparencyRamp.stopCount, 3);
    ASSERT_TRUE(s->transparencyRamp.stops);
    // The interior stops above came back with alpha 255 while these stay at 0. Here alpha is part
    // of the data, so it must not be filled in.
    EXPECT_EQ(s->transparencyRamp.stops[5].alpha, 0);
    EXPECT_EQ(s->transparencyRamp.keys[0].color.alpha, 0);
    EXPECT_EQ(rect->xform->curHeight, 3000);
    EXPECT_EQ(rect->xform->transY, 2000);

    const OBJSTRUCT *text = rect->next;
    // The text was written with nib shape 1, so unlike the rectangle it keeps both its nib and its
    // edge fill.
    EXPECT_EQ(text->style->nibShape, 1);
    EXPECT_EQ(text->style->edgeFill.kind, FILL_LINEAR);
    ASSERT_TRUE(text->style->edgeFill.stops);
    EXPECT_EQ(text->style->edgeFill.stops[3].alpha, 255);
    const TEXTOBJSTRUCT *t = (const TEXTOBJSTRUCT *)text->data;
    EXPECT_STREQ(t->state.options.face, "Aria");
    EXPECT_EQ(t->state.options.alignment, 28105);
    EXPECT_EQ(t->state.options.spacing, -5);
    EXPECT_EQ(t->state.options.style, 0u);
    EXPECT_EQ(strlen(t->state.fontFace), 143u);
    EXPECT_EQ(strlen(t->state.logFont.lfFaceName), 31u);
    EXPECT_EQ(t->state.logFont.lfWeight, 700);
    EXPECT_EQ(t->state.logFont.lfItalic, 1);
    EXPECT_EQ(t->state.logFont.lfPitchAndFamily, 34);
    EXPECT_EQ(t->state.fontBounds[3], 2000);
    ASSERT_EQ(t->lineCount, 1);
    EXPECT_EQ(t->lines[0].baseline, 123);
    EXPECT_EQ(t->lines[0].charCount, 2);  // counted, not the stored 99
    ASSERT_EQ(CountObjects(t->lines[0].glyphs), 2);
    EXPECT_EQ(t->lines[0].glyphs.tail->glyphChar, 'b');
    EXPECT_EQ(t->lines[0].glyphs.tail->layerId, 2);
}

TEST_F(ObjioTest, OldestVersionReadsWithItsConversions)
{
    WriteTga("pic.tga", 2, 2, 1, 2, 3);
    PldBytes b(1);
    // Version 1 has no layer table, so the first object follows the header directly.
    b.header('o');
    b.u32(1);
    b.record(OBJ_RECT, 0, 0);
    b.style(2, FILL_4PT);
    b.transform();
    b.rect();
    b.u32(1);
    b.record(OBJ_OVAL);
    b.style(2, FILL_BITMAP, 0, "pic.tga");
    b.transform();
    b.rect();
    b.u32(1);
    b.record(OBJ_TEXT);
    b.style(2, FILL_SOLID);
    b.transform();
    b.text1("", 1);
    b.end();
    WriteAll("v1.pld", b.v);

    Window w(640, 480);
    ReadObjectsFile("v1.pld", w.rec(), 0, 0);
    ASSERT_EQ(Boxes, 0) << LastBox;
    ASSERT_EQ(CountObjects(w.doc()->objects), 3);
    const OBJSTRUCT *rect = w.doc()->objects.head;
    // The record of this version leaves the flags and the glyph box at 0, whereas the newest
    // version fills both.
    EXPECT_EQ(rect->flags, 0u);
    EXPECT_EQ(rect->glyphBox[3], 0);
    const OBJSTYLESTRUCT *s = rect->style;
    OBJSTYLESTRUCT defaults;
    // A fresh default style is made for comparison, so this test need not repeat default values
    // that may change.
    InitObjectStyle(&defaults);
    // Four-byte colours: the edge blue first, the keys red first; the other
    // models computed.
    EXPECT_EQ(s->edgeColor.red, 30);
    EXPECT_EQ(s->edgeColor.green, 20);
    EXPECT_EQ(s->edgeColor.blue, 10);
    EXPECT_EQ(s->edgeColor.alpha, 255);
    // The old file gives RGB alone. The expected cyan and hue come from the same conversion,
    // applied to blue 10, green 20 and red 30.
    COLORSTRUCT expected = Colour(10, 20, 30);
    EXPECT_EQ(s->edgeColor.cyan, expected.cyan);
    EXPECT_EQ(s->edgeColor.hue, expected.hue);
    EXPECT_EQ(s->interiorFill.keys[2].color.red, 102);
    EXPECT_EQ(s->interiorFill.keys[2].color.blue, 60);
    // Centres in 116ths of the box.
    EXPECT_EQ(s->interiorFill.centreX, 500);
    EXPECT_EQ(s->interiorFill.centreY, 250);
    // No softness, shadow, edge fill or transparency ramp: the defaults.
    EXPECT_EQ(s->edgeSoftness, 0);
    EXPECT_EQ(s->shadowOn, 0);
    EXPECT_EQ(s->shadowAngle, defaults.shadowAngle);
    EXPECT_EQ(s->edgeFill.kind, FILL_SOLID);
    EXPECT_EQ(s->transparencyRamp.kind, FILL_SOLID);

    const OBJSTRUCT *oval = rect->next;
    EXPECT_EQ(oval->style->interiorFill.kind, FILL_BITMAP);
    BITMAPFILLSTRUCT entry;
    ASSERT_TRUE(GetBitmapFill(oval->style->interiorFill.bitmapIndex, &entry));
    // The stored path is kept as it stands, relative to the current folder, when the file has no
    // embedded bitmaps.
    EXPECT_STREQ(entry.path, "pic.tga");
    // This version stores no load options, so the entry gets -1 and 0.
    EXPECT_EQ(entry.option1, -1);
    EXPECT_EQ(entry.option2, 0);
    EXPECT_EQ(oval->style->interiorFill.bitmapBits, 0u);

    const TEXTOBJSTRUCT *t = (const TEXTOBJSTRUCT *)oval->next->data;
    EXPECT_EQ(t->state.options.size, 0);
    // Without a stored logical font the text must say so, or later code would take the zeroed
    // record for a real font.
    EXPECT_EQ(t->state.logFontValid, 0u);
    ASSERT_EQ(t->lineCount, 1);
    EXPECT_EQ(t->lines[0].charCount, 1);
}

TEST_F(ObjioTest, MiddleVersionsReadTheirOwnFields)
{
    // Version 7: the shadow is reset after it is read, its on byte kept.
    PldBytes v7(7);
    v7.header('o');
    v7.layers({"A Layer"});
    v7.u32(1);
    v7.record(OBJ_RECT, 2);
    v7.style(2, FILL_SOLID);
    v7.transform();
    v7.rect();
    v7.end();
    WriteAll("v7.pld", v7.v);
    // Version 8: 256 stored stop colours; 0..18 and 255 are kept. Bitmap
    // load options are stored.
    WriteTga("p8.tga", 1, 1, 0, 0, 0);
    PldBytes v8(8);
    v8.header('o');
    v8.layers({"A Layer"});
    v8.u32(1);
    v8.record(OBJ_RECT);
    v8.style(2, FILL_LINEAR, 300);
    v8.transform();
    v8.rect();
    v8.u32(1);
    v8.record(OBJ_RECT);
    v8.style(2, FILL_BITMAP, 0, "p8.tga");
    v8.transform();
    v8.rect();
    v8.end();
    WriteAll("v8.pld", v8.v);

    Window w(640, 480);
    ReadObjectsFile("v7.pld", w.rec(), 0, 0);
    ASSERT_EQ(Boxes, 0) << LastBox;
    const OBJSTRUCT *o = w.doc()->objects.head;
    ASSERT_TRUE(o);
    EXPECT_EQ(o->flags, 2u);
    EXPECT_EQ(o->style->shadowOn, 1);
    EXPECT_EQ(o->style->shadowOffset, 5);
    // The reset gives an angle of 0 and not the 450 of a new object, so the old shadow defaults
    // are not those of InitObjectStyle. The other values below do match a new object's.
    EXPECT_EQ(o->style->shadowAngle, 0);
    EXPECT_EQ(o->style->shadowSoftness, 3);
    EXPECT_EQ(o->style->shadowTransparency, 255);
    EXPECT_EQ(o->style->shadowCast, 1);
    EXPECT_EQ(o->style->shadowColor.red, 1);
    EXPECT_EQ(o->style->fillSoftness, 4);

    ReadObjectsFile("v8.pld", w.rec(), 0, 0);
    ASSERT_EQ(Boxes, 0) << LastBox;
    // The second open has replaced the document's objects, so the pointer from the first read is
    // stale and must be fetched again.
    o = w.doc()->objects.head;
    ASSERT_TRUE(o && o->style->interiorFill.stops);
    EXPECT_EQ(o->style->interiorFill.stopCount, 20);
    EXPECT_EQ(o->style->interiorFill.stops[18].red, 18);
    // The table has 20 entries for 256 stored colours. Entries 0 to 18 take the stored colours of
    // the same number and entry 19 takes the last, so its red is 255 and not 19.
    EXPECT_EQ(o->style->interiorFill.stops[19].red, 255);
    EXPECT_EQ(o->style->interiorFill.keys[0].color.red, 100);
    BITMAPFILLSTRUCT entry;
    ASSERT_TRUE(GetBitmapFill(o->next->style->interiorFill.bitmapIndex, &entry));
    EXPECT_EQ(entry.option1, 3);
    EXPECT_EQ(entry.option2, 1);
    // The bits come from the file for a bitmap fill in this version, where version 1 leaves them
    // at 0.
    EXPECT_EQ(o->next->style->interiorFill.bitmapBits, 0x21u);
}

// ---- new windows, merging and recentring


TEST_F(ObjioTest, NewWindowsTakeTheCanvasOfTheFileAtMost640)
{
    // A canvas wider than 640 becomes 640 by 640, without keeping its proportions: 800 by 400 does
    // not turn into 640 by 320. One that fits is used as it is. Version 9 gets 640 by 640 although
    // 123 by 456 would fit.
    struct Case {
        int version;
        uint32_t w, h;
        DWORD expectW, expectH;
    } cases[] = {{13, 800, 400, 640, 640}, {13, 300, 200, 300, 200}, {9, 123, 456, 640, 640}};
    for (const Case &c : cases) {
        PldBytes b(c.version);
        b.header('o', c.w, c.h);
        b.layers({"A Layer"});
        b.u32(1);
        b.record(OBJ_RECT);
        b.style(2, FILL_SOLID);
        b.transform();
        b.rect();
        b.end();
        WriteAll("new.pld", b.v);
        ReadObjectsFile("new.pld", nullptr, 0, 1);
        // With a null record and the last argument 1 the reader makes a window of its own, and
        // this global is how a caller gets at it.
        IMAGEWINSTRUCT *rec = ObjectsFileLastImage;
        ASSERT_TRUE(rec && rec->objDoc) << c.version;
        EXPECT_EQ(rec->width, c.expectW);
        EXPECT_EQ(rec->height, c.expectH);
        EXPECT_EQ(CountObjects(rec->objDoc->objects), 1);
        EXPECT_FALSE(rec->stateFlags & STATE_OBJMODIFIED);
        EXPECT_TRUE(rec->stateFlags & STATE_OBJFILEREAD);
        // The background colour is taken from the file from version 10 on; older files get white.
        if (c.version >= 10) {
            EXPECT_EQ(rec->background.red, 11);
            EXPECT_EQ(rec->background.alpha, 255);
        } else {
            const COLORSTRUCT &bg = rec->background;
            // The four values are bytes, so the sum 1020 is reached only when each of them is 255.
            EXPECT_EQ(bg.blue + bg.green + bg.red + bg.alpha, 4 * 255);
            EXPECT_EQ(bg.lightness, 100);
            EXPECT_EQ(bg.cyan + bg.hue + bg.saturation, 0);
        }
        CloseImageWindow(rec);
    }
}

TEST_F(ObjioTest, MergingAppendsTheFileSelectedAndMakesTheTopLayerActive)
{
    Window source(640, 480);
    BuildEverything(source, -1, -1);
    ASSERT_EQ(WriteObjectsFile("m.pld", source.rec(), 0), 0);
    const int fileObjects = CountObjects(source.doc()->objects);

    Window w(640, 480, {"Top", "Under"}, 1);
    // The window's own object is on layer id 2, the active one, and is selected by hand below so
    // that the merge has a selection to replace.
    OBJSTRUCT *mine = Leaf(OBJ_RECT, 1, 2);
    mine->selected = 1;
    ObjListAppend(&w.doc()->objects, mine);
    SelectedCount = 1;
    CurrentObject = mine;
    w.rec()->stateFlags |= STATE_OBJMODIFIED;
    strcpy(w.doc()->fileName, "mine.pld");

    // The third argument asks for a merge: the file's objects go behind those already there, and
    // the window keeps its file name and modified bit.
    ReadObjectsFile("m.pld", w.rec(), 1, 0);
    ASSERT_EQ(Boxes, 0) << LastBox;
    ASSERT_EQ(CountObjects(w.doc()->objects), 1 + fileObjects);
    EXPECT_EQ(w.doc()->objects.head, mine);
    EXPECT_EQ(mine->selected, 0);
    int selected = 0;
    for (OBJSTRUCT *o = mine->next; o; o = o->next) {
        // The selected field holds 0 or 1, so the sum counts the selected objects.
        selected += o->selected;
        EXPECT_EQ(o->layerId, 2);  // read onto the active layer
    }
    EXPECT_EQ(selected, fileObjects);
    EXPECT_EQ(SelectedCount, fileObjects);
    EXPECT_EQ(CurrentObject, w.doc()->objects.tail);
    // The layer changes after the objects are placed. They sit on the layer that was active during
    // the read, id 2, while the top layer is active afterwards.
    EXPECT_EQ(w.list.activeIndex, 0);
    EXPECT_TRUE(w.list.layers[0].flags & LAYER_ACTIVE);
    EXPECT_FALSE(w.list.layers[1].flags & LAYER_ACTIVE);
    EXPECT_TRUE(w.rec()->stateFlags & STATE_OBJMODIFIED);
    EXPECT_STREQ(w.doc()->fileName, "mine.pld");

    // Opening replaces, clears the selection and the modified bit.
    ReadObjectsFile("m.pld", w.rec(), 0, 0);
    // The same file opened instead of merged leaves just its own objects. The pointer mine is no
    // longer part of the document and must not be used from here on.
    EXPECT_EQ(CountObjects(w.doc()->objects), fileObjects);
    EXPECT_EQ(SelectedCount, 0);
    EXPECT_EQ(CurrentObject, nullptr);
    EXPECT_FALSE(w.rec()->stateFlags & STATE_OBJMODIFIED);
    EXPECT_STREQ(w.doc()->fileName, "m.pld");
}

TEST_F(ObjioTest, ObjectsAreRecentredOnlyOnACanvasOfOtherProportions)
{
    Window source(640, 480);
    OBJSTRUCT *r = Leaf(OBJ_RECT, 1, 1);
    // Without rotation and skew the box follows directly from size and translation, and the extra
    // 5000 moves it off centre so that recentring has something to change.
    r->xform->angle = r->xform->skew = 0;
    r->xform->transX += 5000;
    ObjListAppend(&source.doc()->objects, r);
    // The measured box is written with the object, so it must match the changed transform before
    // the save.
    ComputeObjectBounds(r, r->xform, source.rec());
    ASSERT_EQ(WriteObjectsFile("c.pld", source.rec(), 0), 0);

    // 320 by 240 has the same proportions as 640 by 480, both 4 to 3, so the translation must come
    // back exactly.
    Window same(320, 240);
    ReadObjectsFile("c.pld", same.rec(), 0, 0);
    ASSERT_TRUE(same.doc()->objects.head);
    EXPECT_EQ(same.doc()->objects.head->xform->transX, r->xform->transX);

    // 480 by 480 has other proportions, and the middle of the drawing is moved to the middle of
    // the canvas.
    Window square(480, 480);
    ReadObjectsFile("c.pld", square.rec(), 0, 0);
    const OBJSTRUCT *moved = square.doc()->objects.head;
    ASSERT_TRUE(moved);
    EXPECT_NE(moved->xform->transX, r->xform->transX);
    INT cx, cy;
    ImageCentreToObject(&cx, &cy, square.rec());
    // Two units of tolerance allow for integer rounding in halving and mapping.
    EXPECT_NEAR((moved->box[0] + moved->box[2]) / 2, cx, 2);
    EXPECT_NEAR((moved->box[1] + moved->box[3]) / 2, cy, 2);

    // Coordinates at the ends of the range wrap as 32-bit words.
    Window distant(640, 480);
    OBJSTRUCT *f = Leaf(OBJ_RECT, 1, 1);
    // This is 255 below the largest 32-bit value, so a larger move to the right goes past the end.
    f->xform->transX = 0x7fffff00;
    // The left and right edges add up to -3900000000, which does not fit in 32 bits. The test asks
    // that the object is read without an error box and leaves its final place open.
    const INT box[4] = {-2000000000, -2000000000, -1900000000, -1900000000};
    memcpy(f->box, box, sizeof box);
    ObjListAppend(&distant.doc()->objects, f);
    ASSERT_EQ(WriteObjectsFile("far.pld", distant.rec(), 0), 0);
    ReadObjectsFile("far.pld", square.rec(), 0, 0);
    ASSERT_TRUE(square.doc()->objects.head);
    EXPECT_EQ(Boxes, 0);
}

// ---- embedded bitmaps

std::string Identify(const std::string &path)
{
    // An outside program reads the picture, so the check does not depend on the image code under
    // test. The tga: prefix names the format outright, and a picture that cannot be read gives an
    // empty string.
    std::string out = Shell("identify -format '%w %h' 'tga:" + path + "' 2>/dev/null");
    return out;
}

uint32_t U32At(const Bytes &b, size_t at)
{
    // Reads a number stored low byte first. The top byte is widened to unsigned before the shift,
    // as a byte of 128 or more would otherwise be shifted into the sign bit. The caller makes sure
    // that four bytes exist at the offset.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

TEST_F(ObjioTest, BitmapsOfOneNameFromTwoFoldersStayApart)
{
    mkdir("a", 0777);
    mkdir("b", 0777);
    mkdir("open", 0777);
    WriteTga(At("a/pic.tga"), 2, 3, 0, 0, 255);
    WriteTga(At("b/pic.tga"), 4, 5, 255, 0, 0);
    Window w(640, 480);
    const int ia = AddBitmapFill(At("a/pic.tga").c_str(), nullptr, 0, 1, 0, 0, 0);
    const int ib = AddBitmapFill(At("b/pic.tga").c_str(), nullptr, 0, 1, 0, 0, 0);
    // Entries are told apart by their whole path, so the same file name in two folders gives two
    // indexes.
    ASSERT_NE(ia, ib);
    ObjListAppend(&w.doc()->objects, Leaf(OBJ_RECT, 1, 1, FILL_BITMAP, FILL_SOLID, FILL_SOLID, ia));
    ObjListAppend(&w.doc()->objects,
                  Container(OBJ_GROUP, 1, {Leaf(OBJ_OVAL, 2, 1, FILL_BITMAP, FILL_SOLID, FILL_SOLID, ib)}, 3));
    // An open path's bitmap is not embedded.
    ObjListAppend(&w.doc()->objects, Leaf(OBJ_OPENPATH, 4, 1, FILL_BITMAP, FILL_SOLID, FILL_SOLID, ib));
    // With this setting on, a save puts the picture files themselves into the objects file.
    SaveBitmapsWithObjects = 1;
    ASSERT_EQ(WriteObjectsFile(At("x.pld").c_str(), w.rec(), 0), 0);
    const Bytes x = ReadAll(At("x.pld"));
    ASSERT_GT(x.size(), 100u);
    // The kind letter changes to 'b' when bitmaps are embedded. Their count then stands at offset
    // 45 and the first stored path at 49, ahead of the layer table.
    EXPECT_EQ(x[2], 'b');
    EXPECT_EQ(U32At(x, 45), 2u);
    EXPECT_EQ(std::string((const char *)&x[49]), At("a/pic.tga"));

    // The read happens in another folder, so the temporary copies land away from the originals and
    // cannot be mistaken for them.
    ASSERT_EQ(chdir("open"), 0);
    ReadObjectsFile(At("x.pld").c_str(), nullptr, 0, 1);
    IMAGEWINSTRUCT *rec = ObjectsFileLastImage;
    ASSERT_TRUE(rec && rec->objDoc);
    EXPECT_EQ(Boxes, 0) << LastBox;
    OBJSTRUCT *first = rec->objDoc->objects.head;
    ASSERT_TRUE(first && first->next);
    // The second bitmap belongs to an oval inside a group, which shows that embedded bitmaps are
    // matched to nested objects too.
    OBJSTRUCT *second = ((OBJLISTSTRUCT *)first->next->data)->head;
    BITMAPFILLSTRUCT ea, eb;
    ASSERT_TRUE(GetBitmapFill(first->style->interiorFill.bitmapIndex, &ea));
    ASSERT_TRUE(GetBitmapFill(second->style->interiorFill.bitmapIndex, &eb));
    EXPECT_STRNE(ea.path, eb.path);
    EXPECT_EQ(ea.temporary, 1u);
    EXPECT_EQ(eb.temporary, 1u);
    EXPECT_EQ(ReadAll(Native(ea.path)), ReadAll(At("a/pic.tga")));
    EXPECT_EQ(ReadAll(Native(eb.path)), ReadAll(At("b/pic.tga")));
    // rfind with a start of 0 tests for a prefix. The backslashes are turned round first so that
    // it can match.
    EXPECT_EQ(Native(ea.path).rfind(At("open/temp1/"), 0), 0u) << ea.path;
    // Each extracted copy is the bitmap it was, to an independent reader.
    const std::string copyA = At("open/temp1/1/pic.tga"), copyB = At("open/temp1/2/pic.tga");
    EXPECT_EQ(Identify(copyA), "2 3");
    EXPECT_EQ(Identify(copyB), "4 5");

    // Saved again, both are embedded once more.
    ASSERT_EQ(WriteObjectsFile(At("y.pld").c_str(), rec, 0), 0);
    const Bytes y = ReadAll(At("y.pld"));
    EXPECT_EQ(U32At(y, 45), 2u);
    // An embedded entry is a path of 260 bytes, a four-byte length and then the content, so the
    // first length is at 49 + 260 = 309. It is 36 for the 2 by 3 picture.
    EXPECT_EQ(U32At(y, 49 + 260), ReadAll(copyA).size());

    // A second read uses the same temporary folder.
    ReadObjectsFile(At("y.pld").c_str(), rec, 0, 0);
    // The numbers inside the folder go on counting: the first read used 1 and 2, so the second
    // bitmap of this read is in 4.
    EXPECT_TRUE(Exists(At("open/temp1/4/pic.tga")));
    EXPECT_FALSE(Exists(At("open/temp2")));
    CloseImageWindow(rec);

    // The cleanup takes away the numbered folders along with the files and their parent.
    RemoveObjectTempFiles();
    EXPECT_FALSE(Exists(At("open/temp1")));
}

// Builds a file with one embedded bitmap, one layer and no objects. The declared length is
// separate from the content, and the reader takes exactly that many bytes before it expects the
// layer table.
PldBytes EmbeddedFile(const std::string &stored, uint32_t declaredLength, const Bytes &content)
{
    PldBytes b(13);
    b.header('b');
    b.u32(1);
    b.text(stored, 260);
    b.u32(declaredLength);
    b.bytes(content.data(), content.size());
    b.layers({"A Layer"});
    b.end();
    return b;
}

TEST_F(ObjioTest, TheTemporaryFolderTakesTheFirstFreeNumber)
{
    for (const char *d : {"temp1", "temp2", "temp3"})
        mkdir(d, 0777);
    // The stored path uses a drive and backslashes that mean nothing here; its last part, x.tga,
    // is enough to name the extracted file.
    const PldBytes b = EmbeddedFile("C:\\pics\\x.tga", 3, {1, 2, 3});
    WriteAll("e.pld", b.v);
    Window w(640, 480);
    ReadObjectsFile("e.pld", w.rec(), 0, 0);
    EXPECT_EQ(Boxes, 0) << LastBox;
    // The content is three plain bytes and no picture, so extraction copies the data as it is.
    EXPECT_EQ(ReadAll(At("temp4/1/x.tga")), (Bytes{1, 2, 3}));
}

TEST_F(ObjioTest, StoredBitmapNamesCannotLeaveTheTemporaryFolder)
{
    // Working one level down leaves the parent inside the test's folder, where a file written
    // through the dots would be found by the check below.
    mkdir("deep", 0777);
    ASSERT_EQ(chdir("deep"), 0);
    // Only the last part of a stored name is used.
    WriteAll("up.pld", EmbeddedFile("..\\../escaped.tga", 2, {7, 7}).v);
    Window w(640, 480);
    ReadObjectsFile("up.pld", w.rec(), 0, 0);
    EXPECT_EQ(Boxes, 0) << LastBox;
    EXPECT_FALSE(Exists(At("escaped.tga")));
    EXPECT_TRUE(Exists(At("deep/temp1/1/escaped.tga")));
    // Names without a file part are refused.
    for (const char *stored : {"pics\\..", "pics/.", "pics\\", ""}) {
        WriteAll("bad.pld", EmbeddedFile(stored, 2, {7, 7}).v);
        // The count is cleared for each name, so every refusal has to show exactly one box of its
        // own.
        Boxes = 0;
        ReadObjectsFile("bad.pld", w.rec(), 0, 0);
        EXPECT_EQ(Boxes, 1) << stored;
    }
}

// ---- damaged files and failed saves

// What a window holds before a read that must change nothing.
struct Snapshot {
    // The address of the first object is kept as well as the count, so a read that replaced the
    // list with an equal one would still be noticed.
    OBJSTRUCT *head;
    int count;
    DWORD flags;
    LAYERLISTSTRUCT layers;
    // The layer list above is a shallow copy whose array may be changed in place, so the first
    // layer is also kept by value.
    LAYERSTRUCT first;
};

Snapshot Take(const Window &w)
{
    return {w.doc()->objects.head, CountObjects(w.doc()->objects), w.rec()->stateFlags, w.list,
            w.list.layers[0]};
}

void ExpectUnchanged(const Window &w, const Snapshot &s, const std::string &what)
{
    EXPECT_EQ(w.doc()->objects.head, s.head) << what;
    EXPECT_EQ(CountObjects(w.doc()->objects), s.count) << what;
    EXPECT_EQ(w.list.count, s.layers.count) << what;
    EXPECT_EQ(w.list.activeIndex, s.layers.activeIndex) << what;
    // Covers flags and name together, so a change of the active mark is found as well as a new
    // name.
    EXPECT_EQ(memcmp(&w.list.layers[0], &s.first, sizeof s.first), 0) << what;
}

TEST_F(ObjioTest, AFileCutAnywhereIsInvalidAndChangesNothing)
{
    Window source(640, 480);
    const INT id = source.activeId();
    // These three objects have ramps with stop tables, text lines with glyphs and nested children,
    // so the cuts fall inside many different structures.
    ObjListAppend(&source.doc()->objects, Leaf(OBJ_OVAL, 1, id, FILL_LINEAR, FILL_CIRCULAR, FILL_LINEAR));
    ObjListAppend(&source.doc()->objects, Text(id, 2));
    ObjListAppend(&source.doc()->objects,
                  Container(OBJ_CROPPED, id, {Leaf(OBJ_RECT, 3, id), Leaf(OBJ_CLOSEDPATH, 4, id)}, 5));
    ASSERT_EQ(WriteObjectsFile("whole.pld", source.rec(), 0), 0);
    const Bytes whole = ReadAll("whole.pld");

    Window w(640, 480);
    ObjListAppend(&w.doc()->objects, Leaf(OBJ_RECT, 9, 1));
    const Snapshot before = Take(w);
    int refused = 0;
    // The cut file grows by one byte a step (appending is cheap where
    // truncating is not).
    FILE *cutFile = fopen("cut.pld", "wb");
    ASSERT_TRUE(cutFile);
    // The lengths run from 0 to one byte short of the whole, so the complete file, which would be
    // accepted, is never read.
    for (size_t cut = 0; cut < whole.size(); cut++) {
        if (cut)
            fputc(whole[cut - 1], cutFile);
        // The reader opens the file by name for itself and would not see bytes still held in this
        // stream's buffer.
        fflush(cutFile);
        Boxes = 0;
        // Even lengths are opened and odd ones merged, so both ways of reading meet damaged files.
        ReadObjectsFile("cut.pld", w.rec(), cut % 2, 0);
        // A refusal counts only when one box was shown and its text is exact.
        refused += Boxes == 1 && LastBox == "Invalid Object File:\n'cut.pld'";
        ExpectUnchanged(w, before, "cut at " + std::to_string(cut));
        // Stops at the first failing length, as the following ones would probably repeat the same
        // message thousands of times.
        if (HasFailure())
            break;
    }
    fclose(cutFile);
    EXPECT_EQ(refused, (int)whole.size());
}

TEST_F(ObjioTest, DamagedFilesAreRefusedAndChangeNothing)
{
    // Writes a valid header and lets the case add the rest, so each case can be wrong in one
    // place. The defaults give a sound canvas and kind unless a case replaces them.
    auto file = [](int version, std::function<void(PldBytes &)> body, char kind = 'o',
                   uint32_t w = 640, uint32_t h = 480) {
        PldBytes b(version);
        b.header(kind, w, h);
        body(b);
        return b.v;
    };
    // Writes an object up to its transform. The data that belongs to the type must follow, or for
    // a container the children and an end.
    auto object = [](PldBytes &b, int type) {
        b.u32(1);
        b.record(type);
        b.style(2, FILL_SOLID);
        b.transform();
    };
    // Opens the groups one inside another and then closes them. Depth 2 needs three ends: one for
    // each group and one for the list of the file.
    auto nested = [&](PldBytes &b, int depth) {
        b.layers({"A Layer"});
        for (int i = 0; i < depth; i++)
            object(b, OBJ_GROUP);
        for (int i = 0; i <= depth; i++)
            b.end();
    };
    struct Case {
        const char *what;
        Bytes bytes;
    };
    // The file is sound until its second byte is changed, so the wrong signature is the one reason
    // to refuse it.
    Bytes badMagic = file(13, [](PldBytes &b) { b.layers({"A"}); b.end(); });
    badMagic[1] = 'x';
    std::vector<Case> cases = {
        {"empty file", {}},
        {"magic", badMagic},
        {"kind", file(13, [](PldBytes &b) { b.layers({"A"}); b.end(); }, 'x')},
        {"version 0", file(0, [](PldBytes &b) { b.end(); })},
        {"version 14", file(14, [](PldBytes &b) { b.end(); })},
        {"version -1", file(-1, [](PldBytes &b) { b.end(); })},
        {"canvas width 0", file(13, [](PldBytes &b) { b.layers({"A"}); b.end(); }, 'o', 0, 480)},
        {"canvas height 0", file(13, [](PldBytes &b) { b.layers({"A"}); b.end(); }, 'o', 640, 0)},
        {"huge layer count", file(13, [](PldBytes &b) { b.u32(0x10000000); b.end(); })},
        {"object type 8", file(13, [&](PldBytes &b) { b.layers({"A"}); object(b, 8); b.rect(); b.end(); })},
        {"path of one node",
         file(13, [&](PldBytes &b) { b.layers({"A"}); object(b, OBJ_CLOSEDPATH); b.path(1); b.end(); })},
        {"huge node count",
         file(13, [&](PldBytes &b) { b.layers({"A"}); object(b, OBJ_OPENPATH); b.u32(0x7fffffff); b.end(); })},
        {"huge line count",
         file(13, [&](PldBytes &b) {
             b.layers({"A"});
             object(b, OBJ_TEXT);
             b.u32(0xffffffff);
             b.u32(0);
             b.zeros(204);
             b.u32(0);
             b.end();
         })},
        {"cropped object of one child",
         file(13, [&](PldBytes &b) {
             b.layers({"A"});
             object(b, OBJ_CROPPED);
             object(b, OBJ_RECT);
             b.rect();
             b.end();
             b.end();
         })},
        {"cropped object of three children",
         file(13, [&](PldBytes &b) {
             b.layers({"A"});
             object(b, OBJ_CROPPED);
             for (int i = 0; i < 3; i++) {
                 object(b, OBJ_RECT);
                 b.rect();
             }
             // The first end closes the cropped object and the second the list of the file, so the
             // wrong number of children is the only damage.
             b.end();
             b.end();
         })},
        {"compound holding a group",
         file(13, [&](PldBytes &b) {
             b.layers({"A"});
             object(b, OBJ_COMPOUND);
             object(b, OBJ_GROUP);
             // Three ends close the group, the compound and the list, which leaves the forbidden
             // nesting as the sole reason for the refusal.
             b.end();
             b.end();
             b.end();
         })},
        {"nesting past the limit", file(13, [&](PldBytes &b) { nested(b, MaxObjectNesting + 2); })},
        {"huge embedded count", file(13, [](PldBytes &b) { b.u32(0x01000000); }, 'b')},
        {"huge embedded length",
         file(13, [](PldBytes &b) { b.u32(1); b.text("x.tga", 260); b.u32(0xfffffff0); b.zeros(8); }, 'b')},
        {"no end marker", file(13, [&](PldBytes &b) { b.layers({"A"}); object(b, OBJ_RECT); b.rect(); })},
    };
    Window w(640, 480);
    ObjListAppend(&w.doc()->objects, Leaf(OBJ_RECT, 9, 1));
    // One snapshot serves all the cases, because a refused read must leave the window as it was
    // for the next one.
    const Snapshot before = Take(w);
    for (const Case &c : cases) {
        WriteAll("bad.pld", c.bytes);
        Boxes = 0;
        ReadObjectsFile("bad.pld", w.rec(), 0, 0);
        EXPECT_EQ(Boxes, 1) << c.what;
        // All of these give the same message, whatever the damage was.
        EXPECT_EQ(LastBox, "Invalid Object File:\n'bad.pld'") << c.what;
        ExpectUnchanged(w, before, c.what);
        // Into a new window, a refused header makes no window.
        ReadObjectsFile("bad.pld", nullptr, 0, 1);
        // When the damage comes after a sound header, a window may already have been made, and it
        // is closed here so that windows do not pile up over the cases.
        if (ObjectsFileLastImage)
            CloseImageWindow(ObjectsFileLastImage);
    }
    // Nesting right at the limit still reads.
    WriteAll("deep.pld", file(13, [&](PldBytes &b) { nested(b, MaxObjectNesting); }));
    Boxes = 0;
    // Unlike the cases above this read succeeds and replaces the window's objects, so the snapshot
    // no longer holds.
    ReadObjectsFile("deep.pld", w.rec(), 0, 0);
    EXPECT_EQ(Boxes, 0) << LastBox;

    // A missing file is a system error, titled with its path.
    Boxes = 0;
    ReadObjectsFile("missing.pld", w.rec(), 0, 0);
    EXPECT_EQ(Boxes, 1);
    // The path is in the title here, where a damaged file has it in the text.
    EXPECT_EQ(LastTitle, "missing.pld") << LastBox;
}

TEST_F(ObjioTest, AFailedSaveKeepsTheOldFileWhole)
{
    Window w(640, 480);
    WriteTga("gone.tga", 1, 1, 1, 1, 1);
    const int index = AddBitmapFill(At("gone.tga").c_str(), nullptr, 0, 1, 0, 0, 0);
    ObjListAppend(&w.doc()->objects, Leaf(OBJ_RECT, 1, 1, FILL_BITMAP, FILL_SOLID, FILL_SOLID, index));
    // Embedding is still off, so this save needs only the path of the bitmap and gives a good file
    // to compare with.
    ASSERT_EQ(WriteObjectsFile("keep.pld", w.rec(), 0), 0);
    const Bytes good = ReadAll("keep.pld");

    // With the picture gone, the next save fails while it embeds, after the object file has been
    // asked for but before it may replace the old one.
    unlink("gone.tga");
    SaveBitmapsWithObjects = 1;
    w.rec()->stateFlags |= STATE_OBJMODIFIED;
    Boxes = 0;
    EXPECT_EQ(WriteObjectsFile("keep.pld", w.rec(), 0), -4);
    EXPECT_EQ(Boxes, 1);
    // A failed save leaves the modified bit set, so the drawing still counts as unsaved.
    EXPECT_TRUE(w.rec()->stateFlags & STATE_OBJMODIFIED);
    EXPECT_EQ(ReadAll("keep.pld"), good);
    EXPECT_EQ(Shell("ls"), "keep.pld\n");  // no temporary file left

    // A folder that does not exist: nothing is written.
    EXPECT_EQ(WriteObjectsFile("nofolder/x.pld", w.rec(), 0), -4);
    // No window or document: nothing done, no failure.
    EXPECT_EQ(WriteObjectsFile("x.pld", nullptr, 0), 0);
}

TEST_F(ObjioTest, TheBitmapFillTableKeepsOneEntryAPath)
{
    WriteTga("t.tga", 1, 1, 0, 0, 0);
    WriteTga("T.tga", 1, 1, 0, 0, 0);
    const int a = AddBitmapFill(At("t.tga").c_str(), nullptr, 0, 1, 0, 0, 0);
    // The path is known already, so the entry is found again and the new options do not make a
    // second one.
    EXPECT_EQ(AddBitmapFill(At("t.tga").c_str(), nullptr, 0, 1, 5, 6, 0), a);
    EXPECT_NE(AddBitmapFill(At("T.tga").c_str(), nullptr, 0, 0, 0, 0, 0), a);  // case differs
    BITMAPFILLSTRUCT e;
    ASSERT_TRUE(GetBitmapFill(a, &e));
    // The handle is remembered because a reload keeps the index, which styles refer to, and
    // changes only what lies behind it.
    const INT handle = e.handle;
    // The third argument forces a reload: the index stays a, while the handle and the options
    // become new.
    EXPECT_EQ(AddBitmapFill(At("t.tga").c_str(), nullptr, 1, 1, 7, 8, 0), a);  // reload
    ASSERT_TRUE(GetBitmapFill(a, &e));
    EXPECT_NE(e.handle, handle);
    EXPECT_EQ(e.option1, 7);
    EXPECT_EQ(AddBitmapFill("", nullptr, 0, 1, 0, 0, 0), -1);
    // A picture that cannot be loaded gives a negative number, so callers test the sign before
    // using the result as an index.
    EXPECT_LT(AddBitmapFill(At("none.tga").c_str(), nullptr, 0, 1, 0, 0, 0), 0);
    EXPECT_EQ(ObjFeatureStub("x.pld", nullptr), 1);
}

}  // namespace

// A new window has the default layer: its drawing is saved with that one
// layer (its flags as they stand) and every object on it, and reads back
// into a new window the same way.
TEST_F(ObjioTest, ANewDrawingIsSavedWithItsDefaultLayer)
{
    // The window is made directly and not through the Window helper, which would replace the
    // default layer that this test is about.
    NEWIMAGESTRUCT request = UiToolState.newImage;
    request.width = 64;
    request.height = 48;
    HWND child = NewVImage(hwndFrame, &request, 1);
    ASSERT_NE(child, nullptr);
    IMAGEWINSTRUCT *rec = (IMAGEWINSTRUCT *)GetWindowLongPtr(child, 0);
    ASSERT_TRUE(rec && rec->layers && rec->objDoc);
    ObjListAppend(&rec->objDoc->objects, Leaf(OBJ_RECT, 1, 1));
    ObjListAppend(&rec->objDoc->objects, Leaf(OBJ_OVAL, 2, 1));
    ASSERT_EQ(WriteObjectsFile("new.pld", rec, 0), 0);
    // The window is closed before the file is read, so what follows can only come from the file.
    CloseImageWindow(rec);

    const Bytes file = ReadAll("new.pld");
    const std::string name = "A Layer";
    // The layer is found by its name, and the fields are then read at distances before it, which
    // works without knowing the length of the header.
    auto at = std::search(file.begin(), file.end(), name.begin(), name.end());
    ASSERT_NE(at, file.end());
    const size_t pos = (size_t)(at - file.begin());
    ASSERT_GE(pos, 8u);
    // The count and the flags are four bytes each and stand right before the name: the count at 8
    // bytes back, the flags at 4.
    EXPECT_EQ(U32At(file, pos - 8), 1u);  // one layer
    EXPECT_EQ(U32At(file, pos - 4), (uint32_t)(LAYER_ACTIVE | LAYER_EDITABLE | LAYER_VISIBLE | LAYER_EDITABLEKEPT));

    ReadObjectsFile("new.pld", nullptr, 0, 1);
    IMAGEWINSTRUCT *read = ObjectsFileLastImage;
    ASSERT_TRUE(read && read->objDoc && read->layers);
    EXPECT_EQ(Boxes, 0) << LastBox;
    // A new window made by the reader must end up with one layer, not with its own default layer
    // and the file's beside it.
    ASSERT_EQ(read->layers->count, 1);
    EXPECT_STREQ(read->layers->layers[0].name, "A Layer");
    EXPECT_EQ(CountObjects(read->objDoc->objects), 2);
    for (OBJSTRUCT *o = read->objDoc->objects.head; o; o = o->next)
        EXPECT_EQ(o->layerId, read->layers->layers[0].id);
    CloseImageWindow(read);
}
