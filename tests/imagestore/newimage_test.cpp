// New images in real image windows under the frame's MDI client: size,
// colour, depth and records; the busy mutex of a window made to be filled;
// a BMP read through the image-format library into a window; titles,
// kinds, the information box and the window utilities.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "objects/layers.h"
#include "objects/objects.h"
#include "platform/imagefmt/imagefmt.h"
#include "shell/shell.h"
#include "support/frameworld.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> Boxes;  // "title: text" of every box shown through MessageBoxF

// Stands in for the real message box. Answering IDOK lets the code that raised the box carry on at
// once, and a null title is recorded as an empty one. The text goes straight into a std::string,
// so it must not be null.
int RecordBox(HWND, const char *text, const char *title, UINT)
{
    Boxes.push_back(std::string(title ? title : "") + ": " + text);
    return IDOK;
}

::testing::Environment *const world =
    ::testing::AddGlobalTestEnvironment(new FrameWorld("newimage", "New Image Test", RecordBox));

// Starts from the built-in tool state, so the fields not set here keep their built-in values. RGB
// gives 4 bytes and 32 bits a pixel. A model other than MODEL_RGB gives 5 bytes and 40 bits, which
// is four inks and alpha.
NEWIMAGESTRUCT Request(LONG width, LONG height, LONG model = MODEL_RGB)
{
    NEWIMAGESTRUCT n = MakeBuiltinToolState().newImage;
    n.width = width;
    n.height = height;
    n.colorModel = model;
    n.bytesPerPixel = model == MODEL_RGB ? 4 : 5;
    n.bitsPerPixel = model == MODEL_RGB ? 32 : 40;
    return n;
}

COLORSTRUCT Colour(BYTE red, BYTE green, BYTE blue)
{
    // Zeroing the whole structure first matters because the background is later compared with
    // memcmp over its full size, not field by field.
    COLORSTRUCT c = {};
    c.red = red;
    c.green = green;
    c.blue = blue;
    c.alpha = 255;
    return c;
}

// Slot 0 of the extra window bytes holds the record, both in the MDI child and in its canvas, so
// either handle may be passed. A null handle gives a null record.
IMAGEWINSTRUCT *RecordOf(HWND hwnd)
{
    return hwnd ? (IMAGEWINSTRUCT *)GetWindowLongPtr(hwnd, 0) : nullptr;
}

// The list answers -1 until it has been made once.
int ImageWindowCount()
{
    int n = EnumImageWindows(nullptr, 0, 1);
    // Counting -1 as 0 keeps before and after comparable. Otherwise the first test to run would
    // see -1 before and 0 after its window closed, and report a difference that is not there.
    return n < 0 ? 0 : n;
}

// Goes through the MDI client, which keeps its own list of children. The message is sent and not
// posted, so the window is gone on return and the count can be compared straight away.
void Close(HWND child)
{
    SendMessage(hwndMDIClient, WM_MDIDESTROY, (WPARAM)child, 0);
}

// Handles what is waiting and returns without blocking. PeekMessage also delivers messages sent
// from other threads, which is how a task thread gets its window created while the test thread
// loops here.
void Pump()
{
    MSG msg;
    while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// Waits on another thread for the mutex without blocking: true when it
// could be taken (and gives it back).
bool FreeOnAnotherThread(HANDLE mutex)
{
    bool taken = false;
    // A mutex can be taken again by the thread that already owns it, so a wait on the calling
    // thread would succeed even while the mutex is held. Only a second thread gives a true answer.
    std::thread([&] {
        // The zero timeout makes this a query and not a wait. WAIT_ABANDONED is not accepted, so a
        // mutex whose owner ended without releasing it counts as not free.
        taken = WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0;
        if (taken)
            ReleaseMutex(mutex);
    }).join();
    return taken;
}

TEST(NewImage, WindowOfTheRequestedSizeColourAndDepth)
{
    struct Case {
        LONG width, height, model;
        DWORD bytes;
        LONG typeCode;
    } cases[] = {
        {640, 480, MODEL_RGB, 4, 0},
        {320, 200, MODEL_CMYK, 5, 1},
        {17, 700, MODEL_RGB, 4, 0},  // only the width is refused
    };
    // Three different channel values, so that swapped red and blue bytes show up in the
    // comparisons below.
    UiToolState.canvasColor = Colour(200, 64, 32);
    int before = ImageWindowCount();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " model " << c.model);
        NEWIMAGESTRUCT request = Request(c.width, c.height, c.model);
        // The last argument of 1 asks for a window that is shown at once and left unlocked. The
        // tests that fill a window pass 0 and release the busy mutex themselves.
        HWND child = NewVImage(hwndFrame, &request, 1);
        ASSERT_NE(child, nullptr);
        char className[32];
        GetClassName(child, className, sizeof className);
        EXPECT_STREQ(className, "CHILDCLASS");
        EXPECT_EQ(GetParent(child), hwndMDIClient);
        // The child keeps its canvas handle at offset 4 of its extra bytes, behind the record
        // slot. The checks below confirm that child, canvas and record all lead to one another.
        HWND canvas = (HWND)GetWindowLongPtr(child, 4);
        IMAGEWINSTRUCT *img = RecordOf(child);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(RecordOf(canvas), img);
        EXPECT_EQ(img->canvas, canvas);
        EXPECT_EQ(img->width, (DWORD)c.width);
        EXPECT_EQ(img->height, (DWORD)c.height);
        EXPECT_EQ(img->bytesPerPixel, c.bytes);
        EXPECT_EQ(img->vimage.bytesPerPixel, c.bytes);
        EXPECT_EQ(img->typeCode, c.typeCode);
        EXPECT_EQ((img->formatFlags & FMT_CMYK) != 0, c.model == MODEL_CMYK);
        // Only a CMYK image needs a filter, because its five-byte pixels have to become screen
        // colours before they can be drawn.
        EXPECT_EQ(img->rowFilter != nullptr, c.model == MODEL_CMYK);
        EXPECT_STREQ(img->sourcePath, "(untitled)");
        EXPECT_STREQ(img->displayName, "(untitled)");
        EXPECT_EQ(img->sourceHandle, INVALID_HANDLE_VALUE);
        EXPECT_EQ(img->windowFlags & WIN_HASFILE, 0u);
        EXPECT_NE(img->objDoc, nullptr);
        EXPECT_NE(img->paintDC, nullptr);
        EXPECT_EQ(memcmp(&img->background, &UiToolState.canvasColor, sizeof(COLORSTRUCT)), 0);
        // Blank rows read as the canvas colour: its RGB bytes, or its CMYK
        // bytes in a CMYK image.
        std::vector<BYTE> row((size_t)c.width * c.bytes);
        // Rows are numbered from the bottom, so height - 1 is the top row, the one the canvas
        // shows at its pixel 0, 0. The column range includes both ends, and 0 means success.
        ASSERT_EQ(GetVImageRow(child, row.data(), 0, c.width - 1, c.height - 1, 0), 0);
        // The CMYK bytes of a COLORSTRUCT begin at offset 8, the blue, green and red ones at
        // offset 0.
        const BYTE *colour = (const BYTE *)&img->background + (c.model == MODEL_CMYK ? 8 : 0);
        // Looks at the last pixel, to show that the fill reaches the right edge. For the 320 wide
        // CMYK image that is offset 319 * 5 = 1595. Alpha is the last byte of a pixel and is left
        // out of the comparison by the - 1.
        EXPECT_EQ(memcmp(&row[(size_t)(c.width - 1) * c.bytes], colour, c.bytes - 1), 0);
        // Shown at once: the view shows the blank rows (a CMYK image's
        // through its row filter), and the image is free.
        BYTE shown[8] = {};
        // One pixel is copied out because the row filter works in place. Afterwards blue, green
        // and red are in bytes 0 to 2 for either model, so one comparison with the screen serves
        // both.
        memcpy(shown, row.data(), c.bytes);
        if (img->rowFilter)
            img->rowFilter(img, shown, 1);
        else
            EXPECT_EQ(RGB(shown[2], shown[1], shown[0]), RGB(200, 64, 32));
        HDC dc = GetDC(canvas);
        EXPECT_EQ(GetPixel(dc, 0, 0), RGB(shown[2], shown[1], shown[0]));
        ReleaseDC(canvas, dc);
        EXPECT_TRUE(FreeOnAnotherThread(img->busyMutex));
        Close(child);
        // Each case closes its own window, so the count must be back at its starting value every
        // time round and not just at the end.
        EXPECT_EQ(ImageWindowCount(), before);
    }
}

// Every new window has the default layer, made with the image's tables,
// so that objects drawn in it go on that layer.
TEST(NewImage, NewWindowHasTheDefaultLayer)
{
    NEWIMAGESTRUCT request = Request(64, 48, MODEL_RGB);
    HWND child = NewVImage(hwndFrame, &request, 1);
    ASSERT_NE(child, nullptr);
    IMAGEWINSTRUCT *img = RecordOf(child);
    ASSERT_NE(img->layers, nullptr);
    ASSERT_EQ(img->layers->count, 1);
    // The active index is a position that starts at 0, while the id of that same first layer is 1.
    // The two are not interchangeable.
    EXPECT_EQ(img->layers->activeIndex, 0);
    const LAYERSTRUCT &layer = img->layers->layers[0];
    EXPECT_EQ(layer.id, 1);
    EXPECT_STREQ(layer.name, "A Layer");
    EXPECT_EQ(layer.flags, (DWORD)(LAYER_ACTIVE | LAYER_EDITABLE | LAYER_VISIBLE | LAYER_EDITABLEKEPT));
    EXPECT_TRUE(FreeOnAnotherThread(img->busyMutex));
    Close(child);
}

TEST(NewImage, WidthAboveTheMaximumIsRefusedWithItsBox)
{
    int before = ImageWindowCount();
    // Emptied first, so that the single box expected below can only come from this refusal.
    Boxes.clear();
    // One pixel over the limit. Together with the 640 that is accepted further down, this pins the
    // boundary exactly.
    NEWIMAGESTRUCT request = Request(641, 100);
    EXPECT_EQ(NewVImage(hwndFrame, &request, 1), nullptr);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "Pellora: (untitled) Image Width Exceeds the Maximum Allowed");
    // A refusal must leave no half-made window behind in the list.
    EXPECT_EQ(ImageWindowCount(), before);
    request.width = 640;
    HWND child = NewVImage(hwndFrame, &request, 1);
    EXPECT_NE(child, nullptr);
    Close(child);
}

TEST(NewImage, HorizontalResolutionFollowsThePixelAspect)
{
    // The aspect is a percentage applied to the horizontal resolution only: 300 * 75 / 100 = 225
    // and 300 * 133 / 100 = 399, while the vertical one stays at 300. The divisor of 100 is kept
    // in the record as aspectBase.
    struct {
        WORD aspect;
        DWORD x, y;
    } cases[] = {{100, 300, 300}, {50, 150, 300}, {75, 225, 300}, {133, 399, 300}};
    for (const auto &c : cases) {
        NEWIMAGESTRUCT request = Request(64, 64);
        request.pixelAspect = c.aspect;
        request.resolution = 300;
        HWND child = NewVImage(hwndFrame, &request, 1);
        ASSERT_NE(child, nullptr);
        IMAGEWINSTRUCT *img = RecordOf(child);
        EXPECT_EQ(img->resolutionX, c.x) << c.aspect;
        EXPECT_EQ(img->resolutionY, c.y) << c.aspect;
        EXPECT_EQ(img->pixelAspect, c.aspect);
        EXPECT_EQ(img->aspectBase, 100);
        Close(child);
    }
}

// A window made to be filled, on a task thread: the user-interface thread
// creates it, nothing paints it, and the task holds the busy mutex until
// it lets go.
TEST(NewImage, ShowZeroLeavesTheCallerHoldingTheBusyMutex)
{
    std::atomic<bool> done{false};
    HWND child = nullptr;
    bool heldAfterReturn = false;
    std::atomic<bool> release{false};
    std::thread task([&] {
        // The tool state is reached through a pointer that belongs to the thread, so the task
        // needs a copy of its own before it calls into the image code. The pointer is cleared
        // again at the end, before the copy goes out of scope.
        TOOLSTATESTRUCT own = UiToolState;
        tlsToolState = &own;
        NEWIMAGESTRUCT request = Request(200, 100);
        child = NewVImage(hwndFrame, &request, 0);
        // Set after child has been written. The test thread reads child only once it has seen this
        // flag, so the plain variable needs no lock.
        done = true;
        // The task has to stay alive here. A mutex can be released only by the thread that owns
        // it, and the test still has to look at it while it is held.
        while (!release)
            Sleep(1);
        if (child)
            ReleaseMutex(RecordOf(child)->busyMutex);
        tlsToolState = nullptr;
    });
    // The window is created on this thread, so it must keep handling messages until the task
    // reports back. A plain join here would leave the two threads waiting for each other.
    while (!done) {
        Pump();
        Sleep(1);
    }
    ASSERT_NE(child, nullptr);
    IMAGEWINSTRUCT *img = RecordOf(child);
    RECT pending;
    // FALSE from GetUpdateRect means that no part of the canvas is waiting to be painted.
    EXPECT_FALSE(GetUpdateRect(img->canvas, &pending, FALSE));
    heldAfterReturn = !FreeOnAnotherThread(img->busyMutex);
    release = true;
    task.join();
    EXPECT_TRUE(heldAfterReturn);
    EXPECT_TRUE(FreeOnAnotherThread(img->busyMutex));
    Close(child);
}

// ---- A BMP read through the image-format library into a window ----

struct LibraryRead {
    HWND child = nullptr;
    IMAGEWINSTRUCT *img = nullptr;
    int width = 0, height = 0, bytes = 0;
};

// Must run before the first row, because it makes the window the rows go into. The window is
// created with show 0, so the reading thread owns its busy mutex from here until the task releases
// it. The answer is 0 when there is a record and -1 when no window could be made.
int CALLBACK ReadHeader(LPVOID context, const BITMAPINFO *info)
{
    LibraryRead *read = (LibraryRead *)context;
    read->width = info->bmiHeader.biWidth;
    read->height = info->bmiHeader.biHeight;
    // A 24-bit file gives 3 here, which serves directly as the source format code for
    // ConvertPixelRow.
    read->bytes = info->bmiHeader.biBitCount / 8;
    NEWIMAGESTRUCT request = Request(read->width, read->height);
    read->child = CreateLibraryImageWindow(hwndFrame, &request, 0);
    read->img = RecordOf(read->child);
    return read->img ? 0 : -1;
}

int CALLBACK ReadRow(LPVOID context, int row, LPBYTE data, int bytes)
{
    LibraryRead *read = (LibraryRead *)context;
    // Sized for the converted row, because the conversion widens it in place: three pixels grow
    // from 9 bytes to 12. The incoming byte count must not exceed this size.
    std::vector<BYTE> pixels((size_t)read->width * 4);
    memcpy(pixels.data(), data, (size_t)bytes);
    ConvertPixelRow(pixels.data(), (DWORD)read->width, read->bytes, 4);
    // The library counts rows from the top and the image from the bottom, so in a file of two
    // rows, row 0 is stored as row 1 and row 1 as row 0. A nonzero answer from the store becomes
    // -1 for the library.
    return PutVImageRow(read->child, pixels.data(), 0, read->width - 1, read->height - 1 - row, 0) ? -1 : 0;
}

TEST(NewImage, LibraryFileOpensIntoANewWindow)
{
    // Three by two pixels, top row first, written as a BMP by ImageMagick.
    const BYTE rgb[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                               {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}};
    std::string ppm = Folder + "/pattern.ppm", bmp = Folder + "/pattern.bmp";
    FILE *f = fopen(ppm.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fprintf(f, "P6\n3 2\n255\n");
    fwrite(rgb, 1, sizeof rgb, f);
    fclose(f);
    // Needs ImageMagick's convert program on the path. The BMP3 prefix selects version 3 of the
    // BMP format.
    ASSERT_EQ(system(("convert '" + ppm + "' BMP3:'" + bmp + "'").c_str()), 0);

    HMODULE lib = LoadLibrary("IMAGEFMT.DLL");
    ASSERT_NE(lib, nullptr);
    // The function is exported by ordinal and not by name. The intermediate cast to a plain
    // function pointer avoids a compiler warning about incompatible function types.
    IMGREADFILEPROC readFile = (IMGREADFILEPROC)(void (*)())GetProcAddress(lib, MAKEINTRESOURCE(IMGORD_READFILE));
    ASSERT_NE(readFile, nullptr);
    LibraryRead read;
    // The value 1 means still running and keeps the message loop below going. The task replaces it
    // with 0 for success, -2 when the file did not open, or the library's own error.
    std::atomic<int> result{1};
    std::thread task([&] {
        TOOLSTATESTRUCT own = UiToolState;
        tlsToolState = &own;
        OFSTRUCT of = {};
        HFILE file = OpenFile(bmp.c_str(), &of, OF_READ | OF_SHARE_DENY_WRITE);
        int r = file == HFILE_ERROR ? -2 : readFile(file, 0, 0, ReadRow, &read, ReadHeader);
        if (file != HFILE_ERROR)
            _lclose(file);
        // ReadHeader ran on this thread and left it owning the mutex, so it is released here, also
        // when the read failed after the window was made.
        if (read.img)
            ReleaseMutex(read.img->busyMutex);
        tlsToolState = nullptr;
        result = r;
    });
    while (result == 1) {
        Pump();
        Sleep(1);
    }
    task.join();
    // Only after the join, since the task runs code inside the library until then.
    FreeLibrary(lib);
    ASSERT_EQ(result, 0);
    ASSERT_NE(read.img, nullptr);
    EXPECT_EQ(RecordOf((HWND)GetWindowLongPtr(read.child, 4)), read.img);
    EXPECT_EQ(read.img->width, 3u);
    EXPECT_EQ(read.img->height, 2u);
    EXPECT_EQ(read.img->bytesPerPixel, 4u);
    for (int y = 0; y < 2; y++) {
        BYTE row[12];
        // The pattern is listed from the top and the image counts from the bottom, hence 1 - y.
        // Twelve bytes hold the three pixels of 4 bytes.
        ASSERT_EQ(GetVImageRow(read.child, row, 0, 2, 1 - y, 0), 0);
        for (int x = 0; x < 3; x++) {
            // Pixels are stored blue first, so red is byte 2. The first pixel, 255, 0, 0 in the
            // pattern, must read back as 0, 0, 255.
            EXPECT_EQ(row[x * 4 + 2], rgb[y][x][0]) << x << "," << y;
            EXPECT_EQ(row[x * 4 + 1], rgb[y][x][1]) << x << "," << y;
            EXPECT_EQ(row[x * 4 + 0], rgb[y][x][2]) << x << "," << y;
        }
    }
    Close(read.child);
}

// ---- Titles, names and kinds ----

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A bare window with a record in slot 0, enough for functions that only look the record up,
// without a canvas or an MDI frame. It does not take over the record, which must outlive it, and
// the caller destroys the window. A null record is allowed.
HWND RecordWindow(IMAGEWINSTRUCT *img)
{
    static bool registered;
    // The class can be registered only once in a process. A failed attempt leaves the flag false,
    // so the next call tries again.
    if (!registered) {
        WNDCLASS wc = {};
        wc.lpfnWndProc = PlainProc;
        wc.cbWndExtra = 16;
        wc.lpszClassName = "NEWIMAGETESTCLASS";
        registered = RegisterClass(&wc) != 0;
    }
    HWND hwnd = CreateWindowEx(0, "NEWIMAGETESTCLASS", "", WS_OVERLAPPED, 0, 0, 100, 50, NULL, NULL, NULL, NULL);
    SetWindowLongPtr(hwnd, 0, (LONG_PTR)img);
    return hwnd;
}

TEST(NewImage, StartUpWindowTitleIsTheFitZoomNameAndSize)
{
    NEWIMAGESTRUCT request = Request(640, 480);
    HWND child = NewVImage(hwndFrame, &request, 1);
    ASSERT_NE(child, nullptr);
    IMAGEWINSTRUCT *img = RecordOf(child);
    // The title shows (P) in place of a ratio exactly when these two are equal.
    EXPECT_EQ(img->zoomX, img->zoomFit);
    char title[128];
    GetWindowText(child, title, sizeof title);
    EXPECT_STREQ(title, " (P) (untitled) (640 x 480)");
    img->stateFlags |= STATE_OBJMODIFIED;
    // The title is built from the record at the time of the call, so the star appears without the
    // window text being set again. The canvas handle on the next line gives the same answer as the
    // child's.
    EXPECT_STREQ(GetImageWindowTitle(child), " (P) (untitled) (640 x 480) *");
    EXPECT_STREQ(GetImageWindowTitle((HWND)GetWindowLongPtr(child, 4)), " (P) (untitled) (640 x 480) *");
    Close(child);
}

TEST(NewImage, TitleCases)
{
    OBJDOCSTRUCT doc = {};
    // A zoom holds its numerator in the low word and its denominator in the high word, so
    // MAKELONG(2, 1) reads as 2:1. The objects' file name is shown without its folder, whether a
    // slash or a backslash separates them, and an empty name reads as (untitled).
    struct Case {
        DWORD zoom, fit, state;
        const char *objectsFile;  // null: no object document
        const char *title;
    } cases[] = {
        {MAKELONG(1, 2), MAKELONG(1, 2), 0, nullptr, " (P) (untitled) (320 x 200)"},
        {MAKELONG(2, 1), MAKELONG(1, 2), 0, nullptr, " (2:1) (untitled) (320 x 200)"},
        {MAKELONG(1, 512), MAKELONG(1, 1), 0, "", " (1:512) (untitled) (320 x 200)"},
        // The fit's numerator and denominator both count.
        {MAKELONG(1, 3), MAKELONG(1, 2), STATE_OBJMODIFIED, "drawings/sea shore.pld",
         " (1:3) sea shore.pld (320 x 200) *"},
        {MAKELONG(3, 4), MAKELONG(3, 4), 0, "art\\BOAT.PLD", " (P) BOAT.PLD (320 x 200)"},
    };
    for (const Case &c : cases) {
        IMAGEWINSTRUCT img = {};
        img.width = 320;
        img.height = 200;
        img.zoomX = c.zoom;
        img.zoomFit = c.fit;
        img.stateFlags = c.state;
        if (c.objectsFile) {
            snprintf(doc.fileName, sizeof doc.fileName, "%s", c.objectsFile);
            img.objDoc = &doc;
        }
        HWND hwnd = RecordWindow(&img);
        // Each window is destroyed before the record on the stack goes out of scope, because its
        // slot still points there.
        EXPECT_STREQ(GetImageWindowTitle(hwnd), c.title);
        DestroyWindow(hwnd);
    }
    // A window without a record and a null handle both give an empty string, not a null pointer.
    HWND bare = RecordWindow(nullptr);
    EXPECT_STREQ(GetImageWindowTitle(bare), "");
    EXPECT_STREQ(GetImageWindowTitle(NULL), "");
    DestroyWindow(bare);
    EXPECT_STREQ(GetObjectsFileName(nullptr), "(untitled)");
}

// Two threads naming two images at once each get their own name.
TEST(NewImage, ObjectsFileNamesOfTwoThreadsDoNotMix)
{
    OBJDOCSTRUCT docs[2] = {};
    IMAGEWINSTRUCT imgs[2] = {};
    // Names of different lengths, so that a mixed or cut-off result cannot match either of them.
    const char *names[2] = {"first-drawing.pld", "second.pld"};
    for (int i = 0; i < 2; i++) {
        snprintf(docs[i].fileName, sizeof docs[i].fileName, "work/%s", names[i]);
        imgs[i].objDoc = &docs[i];
    }
    std::atomic<int> wrong{0};
    // GetObjectsFileName returns text without being given a buffer, so one buffer shared between
    // threads could be overwritten before strcmp reads it. Thousands of calls on each side give
    // the two threads many chances to overlap.
    auto name = [&](int i) {
        for (int n = 0; n < 3000; n++)
            if (strcmp(GetObjectsFileName(&imgs[i]), names[i]) != 0)
                wrong++;
    };
    std::thread a(name, 0), b(name, 1);
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
}

TEST(NewImage, TypeTextNamesSizeDepthAndKind)
{
    // Only one kind is named, and color mapped comes before monochrome and grayscale when several
    // flags are set. CMYK gets +Alpha at 40 bits but not at 32. With no flags the image is true
    // color.
    struct Case {
        DWORD flags, bits;
        const char *text;
    } cases[] = {
        {0, 24, "(640x480x24 True Color)"},
        {FMT_COMPRESSED | FMT_LZW | FMT_COLORMAPPED, 8, "(640x480x8 LZW Compressed,Color Mapped)"},
        {FMT_COMPRESSED | FMT_MONOCHROME, 1, "(640x480x1 Compressed,Monochrome)"},
        {FMT_LZW | FMT_GREY, 8, "(640x480x8 Grayscale)"},  // LZW only counts when compressed
        {FMT_CMYK, 40, "(640x480x40 CMYK+Alpha)"},
        {FMT_CMYK, 32, "(640x480x32 CMYK)"},
        {FMT_COLORMAPPED | FMT_MONOCHROME | FMT_GREY, 1, "(640x480x1 Color Mapped)"},
    };
    for (const Case &c : cases) {
        IMAGEWINSTRUCT img = {};
        img.width = 640;
        img.height = 480;
        img.formatFlags = c.flags;
        img.fileBitsPerPixel = c.bits;
        char text[64];
        EXPECT_STREQ(GetImageTypeText(&img, text, sizeof text), c.text);
    }
    IMAGEWINSTRUCT img = {};
    img.width = 640;
    img.height = 480;
    img.fileBitsPerPixel = 24;
    // A null buffer is answered with null, whatever size is passed.
    EXPECT_EQ(GetImageTypeText(&img, nullptr, 10), nullptr);
    char shortText[8];
    // The text is cut to fit: seven characters and the terminator fill the eight bytes.
    EXPECT_STREQ(GetImageTypeText(&img, shortText, sizeof shortText), "(640x48");
}

// ---- Image information ----

TEST(NewImage, NewImageInformationHasNameAndNoFileLines)
{
    NEWIMAGESTRUCT request = Request(640, 480);
    HWND child = NewVImage(hwndFrame, &request, 1);
    ASSERT_NE(child, nullptr);
    IMAGEWINSTRUCT *img = RecordOf(child);
    IMAGEINFOSTRUCT info = {};
    // With IMAGEINFO_OPEN the name field carries the image record and not a string, hence the
    // cast. The flag and this field must be changed together.
    info.name = (const char *)img;
    info.width = img->width;
    info.height = img->height;
    info.resolutionX = (LONG)img->resolutionX;
    info.resolutionY = (LONG)img->resolutionY;
    info.bitsPerPixel = img->fileBitsPerPixel;
    char text[2048];
    const char *title = nullptr;
    FormatImageInfo(&info, img->canvas, IMAGEINFO_OPEN, text, sizeof text, &title);
    // A row takes 640 * 4 = 2560 bytes, and 480 rows at 102 a block need 5 blocks. Each block
    // counts in full: 5 * 262144 = 1310720. An image without a file gets no lines for file type,
    // size or date.
    EXPECT_STREQ(text,
                 "File Name:\t(untitled)\n"
                 "File Access:\tRead and Write\n"
                 "Objects Name:\t(untitled)\n"
                 "Memory Used:\t1310720 bytes\n"  // 102 rows of 2560 bytes a block: 5 blocks
                 "Image Type:  \tTrue Color\n"
                 "Bit Depth:  \t32 bits\n"
                 "Dimensions:\t640 cols, 480 rows\n"
                 "Resolution:\tX=300 dpi, Y=300 dpi\n"
                 "Origin:\t\tBottom Left\n"
                 "Offset:\t\tX=0, Y=0\n");
    EXPECT_STREQ(title, "Image Information");
    Close(child);
}

TEST(NewImage, FileInformationLines)
{
    char date[32] = "3/14/2024 (9:5:7)";
    IMAGEINFOSTRUCT info = {};
    info.name = "scan.tif";
    // A type code of -1 reads as Unknown, while 0 is a known type, as the second half of the test
    // shows.
    info.typeCode = -1;
    info.fileSize = 123456;
    info.dateText = date;
    info.width = 50;
    info.height = 40;
    info.originX = -3;
    info.originY = 7;
    info.bitsPerPixel = 8;
    // The two orientation flags combine into one corner: top-down with mirrored gives Top Right,
    // and neither gives Bottom Left.
    info.formatFlags = FMT_READONLY | FMT_TOPDOWN | FMT_MIRRORED | FMT_COMPRESSED | FMT_GREY;
    char text[2048];
    const char *title = nullptr;
    FormatImageInfo(&info, NULL, 0, text, sizeof text, &title);
    EXPECT_STREQ(text,
                 "File Name:\tscan.tif\n"
                 "File Access:\tRead Only\n"
                 "File Type:  \tUnknown\n"
                 "File Size:  \t123456 bytes\n"
                 "File Date/Time:\t3/14/2024 (9:5:7)\n"
                 "Image Type:  \tCompressed,Grayscale\n"
                 "Bit Depth:  \t8 bits\n"
                 "Dimensions:\t50 cols, 40 rows\n"
                 "Resolution:\tUnknown\n"
                 "Origin:\t\tTop Right\n"
                 "Offset:\t\tX=-3, Y=7\n");
    EXPECT_STREQ(title, "File Information");

    // A known type, one resolution unknown, no name, a date that ends its line.
    snprintf(date, sizeof date, "1/2/2003 (4:5:6)\n");
    info.name = nullptr;
    info.typeCode = 0;
    // Only the horizontal value is set. Both must be known, so the line still says Unknown. A
    // missing name and a size of 0 drop their lines altogether.
    info.resolutionX = 72;
    info.fileSize = 0;
    FormatImageInfo(&info, NULL, 0, text, sizeof text, &title);
    EXPECT_EQ(strstr(text, "File Name:"), nullptr);
    EXPECT_EQ(strstr(text, "File Size:"), nullptr);
    // The date brings its own line end here, and no second one may be added: Image Type follows
    // directly.
    EXPECT_NE(strstr(text, "File Date/Time:\t1/2/2003 (4:5:6)\nImage Type:"), nullptr);
    EXPECT_EQ(strstr(text, "File Type:  \tUnknown"), nullptr);
    EXPECT_NE(strstr(text, "Resolution:\tUnknown\n"), nullptr);
}

// The box's text and the help context while it is up, read on the box's
// own thread by a timer inside its modal loop, which then presses OK.
struct BoxAnswer {
    std::string text;
    int helpContext = 0;
};
// A global, because a timer procedure has no argument through which a caller could hand it a
// context.
BoxAnswer Answer;

// Runs on every tick until the box is up and its text can be read. An early tick finds nothing,
// returns with the timer still running, and the next one tries again.
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = FindWindow("#32770", "Image Information");
    // Walks the controls of the box and keeps the text of the last static one that has any, which
    // passes over a static control without text, such as an icon.
    for (HWND c = box ? GetWindow(box, GW_CHILD) : NULL; c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[32], buffer[2048];
        GetClassName(c, cls, sizeof cls);
        if (strcasecmp(cls, "STATIC") == 0 && GetWindowText(c, buffer, sizeof buffer) > 0)
            Answer.text = buffer;
    }
    if (Answer.text.empty())
        return;
    // Read before OK is pressed, since the caller expects the old value back once the box has
    // closed.
    Answer.helpContext = HelpContext;
    KillTimer(NULL, timer);
    // Posted and not sent, so this procedure returns to the modal loop before the box starts to
    // close.
    PostMessage(box, WM_COMMAND, IDOK, 0);
}

std::string ShowInfoAndAnswer(IMAGEWINSTRUCT *img)
{
    Answer = BoxAnswer();
    // The timer must be set before the command, which does not return until the box is closed. It
    // belongs to no window, so its ticks arrive through the thread's queue and are dispatched by
    // the box's own loop.
    SetTimer(NULL, 0, 10, AnswerBox);
    ImageInfoCommand(img);
    return Answer.text;
}

TEST(NewImage, ImageInformationOfAnImageWithAFile)
{
    std::string path = Folder + "/kept.tga";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite("0123456789", 1, 10, f);
    fclose(f);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);

    NEWIMAGESTRUCT request = Request(64, 32);
    HWND child = NewVImage(hwndFrame, &request, 1);
    ASSERT_NE(child, nullptr);
    IMAGEWINSTRUCT *img = RecordOf(child);
    // The path and the WIN_HASFILE flag together make the new image count as one that has a file
    // on disk.
    snprintf(img->sourcePath, sizeof img->sourcePath, "%s", path.c_str());
    img->windowFlags |= WIN_HASFILE;
    // An arbitrary value that differs from the box's own 6514, so that both the change and the
    // restoring of it can be seen.
    HelpContext = 77;
    std::string shown = ShowInfoAndAnswer(img);
    EXPECT_EQ(Answer.helpContext, 6514);
    EXPECT_EQ(HelpContext, 77);
    EXPECT_NE(shown.find("File Name:\t" + path + "\nFile Access:\tRead Only\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("File Size:  \t10 bytes\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("File Date/Time:\t"), std::string::npos) << shown;

    // The file gone: its error is reported with the path as title, and the
    // box comes without size and date.
    unlink(path.c_str());
    Boxes.clear();
    shown = ShowInfoAndAnswer(img);
    // Only the error goes through the recorder. The information box is a real dialog that the
    // timer answers, so it adds nothing to Boxes.
    ASSERT_EQ(Boxes.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // box's title is the path.
    EXPECT_EQ(Boxes[0].rfind(path + ": ", 0), 0u) << Boxes[0];
    EXPECT_NE(shown.find("File Access:\tRead and Write\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("File Size:"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("File Date/Time:"), std::string::npos) << shown;
    Close(child);
}

// ---- Window utilities ----

TEST(NewImage, IntersectRectsCases)
{
    // Both edges belong to a rectangle here, unlike in the Windows IntersectRect. Right edge 10
    // and left edge 10 meet in a strip from 10 to 10, and the gap begins at 11. Each miss is tried
    // in both orders, so all four comparisons are exercised.
    struct Case {
        RECT a, b;
        int meet;
        RECT out;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, 1, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {10, 3, 20, 4}, 1, {10, 3, 10, 4}},  // sharing an edge: one pixel wide
        {{2, 2, 8, 8}, {0, 0, 10, 10}, 1, {2, 2, 8, 8}},
        {{0, 0, 10, 10}, {11, 0, 20, 10}, 0, {}},
        {{11, 0, 20, 10}, {0, 0, 10, 10}, 0, {}},
        {{0, 0, 10, 10}, {0, 11, 10, 20}, 0, {}},
        {{0, 11, 10, 20}, {0, 0, 10, 10}, 0, {}},
    };
    for (const Case &c : cases) {
        // Starts at -1 so that a miss can be shown to leave the caller's rectangle alone.
        RECT out = {-1, -1, -1, -1};
        EXPECT_EQ(IntersectRects(&c.a, &c.b, &out), c.meet);
        EXPECT_EQ(IntersectRects(&c.a, &c.b, nullptr), c.meet);
        if (c.meet)
            EXPECT_TRUE(EqualRect(&out, &c.out)) << out.left << "," << out.top << "," << out.right << ","
                                                 << out.bottom;
        else
            EXPECT_EQ(out.left, -1);  // untouched
    }
    RECT a = {3, 4, 5, 6}, out = {};
    // A null second rectangle sets no limit, so the first one comes back unchanged.
    EXPECT_EQ(IntersectRects(&a, nullptr, &out), 1);
    EXPECT_TRUE(EqualRect(&out, &a));
}

TEST(NewImage, ClampRectToClientMovesOnlyTheEdgesOutside)
{
    HWND hwnd = RecordWindow(nullptr);
    RECT client;
    GetClientRect(hwnd, &client);
    RECT outside = {-5, -7, client.right + 9, client.bottom + 3};
    EXPECT_EQ(ClampRectToClient(&outside, hwnd), 1);
    EXPECT_TRUE(EqualRect(&outside, &client));
    RECT inside = {2, 3, client.right - 1, client.bottom - 2}, kept = inside;
    EXPECT_EQ(ClampRectToClient(&inside, hwnd), 1);
    EXPECT_TRUE(EqualRect(&inside, &kept));
    // Two edges lie outside and two inside, which shows that each edge is handled by itself: -2
    // becomes 0 and right + 1 becomes right, while 4 and 5 stay.
    RECT partly = {4, -2, client.right + 1, 5};
    ClampRectToClient(&partly, hwnd);
    EXPECT_EQ(partly.left, 4);
    EXPECT_EQ(partly.top, 0);
    EXPECT_EQ(partly.right, client.right);
    EXPECT_EQ(partly.bottom, 5);
    DestroyWindow(hwnd);
    RECT gone = {1, 2, 3, 4};
    // The window no longer exists, so there is no client area to clamp to. The answer is 0 and the
    // rectangle is emptied.
    EXPECT_EQ(ClampRectToClient(&gone, hwnd), 0);
    EXPECT_TRUE(IsRectEmpty(&gone));
}

}  // namespace
