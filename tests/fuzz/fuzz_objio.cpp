// The objects file reader under libFuzzer: every input is read into a new
// image window, which is then closed, and merged into one that lives for
// the whole run, both under the program's frame and MDI client. The input
// is handed over as a file in memory; seeds are written by the program's
// own writer into the corpus folder before the run starts.
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/objio.h"
#include "objects/layers.h"
#include "objects/objects.h"
#include "objects/objselect.h"
#include "objects/objxform.h"
#include "objects/objtext.h"
#include "display/display.h"
#include "objects/objects.h"
#include "shell/shell.h"

static int InputFd = -1;
static char InputPath[64];
static IMAGEWINSTRUCT *Kept;

static OBJSTRUCT *Leaf(int type, int kind)
{
    OBJSTRUCT *o = NewObject();
    o->type = (BYTE)type;
    o->layerId = 1;
    o->style->interiorFill.kind = kind;
    o->style->edgeFill.kind = kind == FILL_LINEAR ? FILL_CIRCULAR : FILL_SOLID;
    o->style->transparencyRamp.kind = FILL_LINEAR;
    for (COLORSTRUCT **t : {&o->style->interiorFill.stops, &o->style->edgeFill.stops,
                            &o->style->transparencyRamp.stops})
        *t = (COLORSTRUCT *)MemCalloc(RampStopCount, sizeof(COLORSTRUCT));
    if (type == OBJ_RECT || type == OBJ_OVAL) {
        const INT r[4] = {-1000, -1000, 2000, 3000};
        InitRectObjectData(o, r);
        return o;
    }
    PATHSTRUCT *p = (PATHSTRUCT *)MemCalloc(1, sizeof(PATHSTRUCT));
    p->count = 3;
    p->nodes = (NODESTRUCT *)MemCalloc(3, sizeof(NODESTRUCT));
    p->nodes[1].x = 5000;
    p->nodes[2].y = 5000;
    o->data = p;
    InitXform(o->xform, 0, 0, 5000, 5000);
    return o;
}

static OBJSTRUCT *Container(int type, OBJSTRUCT *a, OBJSTRUCT *b)
{
    OBJSTRUCT *o = NewObject();
    o->type = (BYTE)type;
    o->layerId = 1;
    OBJLISTSTRUCT *list = (OBJLISTSTRUCT *)MemCalloc(1, sizeof(OBJLISTSTRUCT));
    ObjListAppend(list, a);
    ObjListAppend(list, b);
    o->data = list;
    InitXform(o->xform, -1000, -1000, 1000, 1000);
    return o;
}

static OBJSTRUCT *Text()
{
    OBJSTRUCT *o = NewObject();
    o->type = OBJ_TEXT;
    o->layerId = 1;
    TEXTOBJSTRUCT *t = (TEXTOBJSTRUCT *)MemCalloc(1, sizeof(TEXTOBJSTRUCT));
    strcpy(t->state.fontFace, "Liberation Sans");
    t->state.logFontValid = 1;
    t->lineCount = 1;
    t->lines = (TEXTLINESTRUCT *)MemCalloc(1, sizeof(TEXTLINESTRUCT));
    ObjListAppend(&t->lines[0].glyphs, Leaf(OBJ_CLOSEDPATH, FILL_SOLID));
    t->lines[0].charCount = 1;
    o->data = t;
    InitXform(o->xform, -1000, -1000, 1000, 1000);
    return o;
}

static void WriteSeeds()
{
    mkdir("corpus", 0777);
    OBJDOCSTRUCT *doc = Kept->objDoc;
    ObjListAppend(&doc->objects, Leaf(OBJ_RECT, FILL_4PT));
    ObjListAppend(&doc->objects, Leaf(OBJ_OVAL, FILL_LINEAR));
    ObjListAppend(&doc->objects, Container(OBJ_GROUP, Leaf(OBJ_OPENPATH, FILL_5PT), Text()));
    ObjListAppend(&doc->objects, Container(OBJ_CROPPED, Leaf(OBJ_RECT, FILL_CIRCULAR),
                                           Container(OBJ_COMPOUND, Leaf(OBJ_CLOSEDPATH, FILL_SOLID),
                                                     Leaf(OBJ_OVAL, FILL_NONE))));
    WriteObjectsFile("corpus/seed-objects.pld", Kept, 0);
    FreeObjList(&doc->objects);
    WriteObjectsFile("corpus/seed-empty.pld", Kept, 0);
    // One embedded bitmap.
    FILE *f = fopen("corpus/seed-embedded.pld", "wb");
    if (f) {
        static const unsigned char head[45] = {'z', 'v', 'b', 13, 0x80, 2, 0, 0, 0x80, 2, 0, 0};
        fwrite(head, 1, sizeof head, f);
        const unsigned char one[4] = {1, 0, 0, 0}, len[4] = {3, 0, 0, 0}, zero[4] = {};
        char name[260] = "C:\\pics\\a.tga";
        fwrite(one, 1, 4, f);
        fwrite(name, 1, sizeof name, f);
        fwrite(len, 1, 4, f);
        fwrite("abc", 1, 3, f);
        fwrite(zero, 1, 4, f);
        fwrite(zero, 1, 4, f);
        fclose(f);
    }
}

static int SwallowBox(HWND, const char *, const char *, UINT)
{
    return IDOK;
}

static TOOLSTATESTRUCT UiToolState;

static void Pump()
{
    MSG msg;
    while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

static void CloseWindowOf(IMAGEWINSTRUCT *image)
{
    HWND child = image && image->canvas ? GetParent(image->canvas) : NULL;
    if (child)
        SendMessage(hwndMDIClient, WM_MDIDESTROY, (WPARAM)child, 0);
    Pump();
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    // The program as far as objects windows need it: display, image store,
    // the user-interface thread's tool state and the frame with its MDI
    // client, in the work folder the run starts in.
    MessageBoxSink = SwallowBox;
    InitializeCriticalSection(&ImageLock);
    InitializeCriticalSection(&ToolStateLock);
    if (!InitDisplay() || InitVIMemory() == 0 || OpenSpillFile() != 0)
        return 1;
    UiToolState = MakeBuiltinToolState();
    tlsToolState = &UiToolState;
    WNDCLASS wc = {};
    wc.lpfnWndProc = FrameWndProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = "FRAMECLASS";
    if (!RegisterClass(&wc))
        return 1;
    hwndFrame = CreateWindowEx(0, "FRAMECLASS", "Objects Fuzz", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700,
                               NULL, NULL, NULL, NULL);
    if (!hwndFrame || !hwndMDIClient)
        return 1;
    InputFd = memfd_create("objio-input", 0);
    snprintf(InputPath, sizeof InputPath, "/proc/self/fd/%d", InputFd);
    COLORSTRUCT white = {};
    white.blue = white.green = white.red = white.alpha = 255;
    // The window merged into, open for the whole run.
    Kept = NewObjectsWindow(640, 480, &white, 1);
    if (!Kept)
        return 1;
    if (!Kept->objDoc) {
        Kept->objDoc = NewObjectDoc();
        SetObjectViewMapping(Kept);
    }
    Pump();
    WriteSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (ftruncate(InputFd, 0) != 0 || pwrite(InputFd, data, size, 0) != (ssize_t)size)
        return 0;
    // Into a new window, which is closed again.
    ReadObjectsFile(InputPath, nullptr, 0, 1);
    if (IMAGEWINSTRUCT *made = ObjectsFileLastImage) {
        if (!made->canvas)
            __builtin_trap(); // a new window is a real one
        CloseWindowOf(made);
    }
    ReadObjectsFile(InputPath, Kept, 1, 0);
    Pump();
    // The merged document is written out again, then dropped.
    WriteObjectsFile("out.pld", Kept, 0);
    FreeObjList(&Kept->objDoc->objects);
    SelectedCount = 0;
    CurrentObject = nullptr;
    RemoveObjectTempFiles();
    return 0;
}
