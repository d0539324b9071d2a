// Full repaints of a 640 x 640 image window through the view cache, in
// frames per second: read from the image rows (the cache repaint due) at
// 1:1 and at 2:1, and shown from a clean cache, beside a plain BitBlt of
// the same pixels onto the same canvas in the same run.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

// Times full repaints of one image window against a plain blit to the same canvas. One World,
// built by the first benchmark that asks for it, holds the image, its windows and the display
// state for the whole run. Zoom therefore has to be called before a repaint loop, since it sets
// the scale and makes the view cache anew, and Paint then draws the window once. This function
// runs before ordinary static initialisers and before main, so the screen setting is already in
// the environment when the display starts.
__attribute__((constructor(101))) static void SetScreen()
{
    setenv("PELLORA_SCREEN", "800x700x32", 1);
}

namespace {

const int Side = 640;

// A failure would show a modal box: it goes to standard error instead.
int BoxToStderr(HWND, const char *text, const char *title, UINT)
{
    fprintf(stderr, "%s: %s\n", title, text);
    // The caller gets the answer of a pressed OK button, so the run goes on with nobody at the
    // screen.
    return IDOK;
}

// The start-up a paint needs and one image window of the pattern.
struct World {
    IMAGEWINSTRUCT *img = nullptr;
    HWND frame = nullptr, canvas = nullptr;
    std::string folder;

    World()
    {
        char name[] = "/tmp/paintbench-XXXXXX";
        if (mkdtemp(name))
            folder = name;
        setenv("TMPDIR", folder.c_str(), 1);
        MessageBoxSink = BoxToStderr;
        InitializeCriticalSection(&ImageLock);
        InitVIMemory();
        OpenSpillFile();
        InitDisplay();
        WNDCLASS wc = {};
        wc.lpfnWndProc = DefWindowProc;
        // Leaves room for the image pointer that is stored at offset 0 below.
        wc.cbWndExtra = 16;
        wc.lpszClassName = "PAINTBENCH";
        RegisterClass(&wc);
        frame = CreateWindowEx(0, "PAINTBENCH", "", WS_POPUP | WS_VISIBLE, 0, 0, Side, Side, nullptr, nullptr,
                               nullptr, nullptr);
        canvas = CreateWindowEx(0, "PAINTBENCH", "", WS_CHILD | WS_VISIBLE, 0, 0, Side, Side, frame, nullptr,
                                nullptr, nullptr);
        img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
        img->width = img->height = Side;
        img->bytesPerPixel = 4;
        img->fileBitsPerPixel = 32;
        img->pixelAspect = img->aspectBase = 100;
        img->sourceHandle = INVALID_HANDLE_VALUE;
        AllocVImageTables(img, 1);
        memset(img->vimage.rowFlags, VIROW_BLANK, Side);
        img->canvas = canvas;
        // PutVImageRow is given the window and not the image, so the pointer must be in the window
        // before the first row is stored.
        SetWindowLongPtr(canvas, 0, (LONG_PTR)img);
        std::vector<DWORD> row(Side);
        for (int y = 0; y < Side; y++) {
            // The pattern changes with both x and y. For x = 10 and y = 3 the terms are 53, 9 and
            // 9, giving 0x090935; larger terms run over into the next byte and are or-ed with it.
            for (int x = 0; x < Side; x++)
                row[x] = (DWORD)(x * 5 + y) | (DWORD)(y * 3) << 8 | (DWORD)(x ^ y) << 16;
            PutVImageRow(canvas, (BYTE *)row.data(), 0, Side - 1, y, PVR_NOSCREEN);
        }
    }
    // Runs at program exit. The frame takes its child canvas with it, so no window still points at
    // the image when its blocks, tables and structure are freed, in that order.
    ~World()
    {
        DestroyWindow(frame);
        FreeImageBlocks(img);
        AllocVImageTables(img, 0);
        MemFree(img);
        ExitDisplay();
        CloseSpillFile();
        if (!folder.empty() && system(("rm -rf '" + folder + "'").c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", folder.c_str());
    }

    // The low word of ratio is the multiplier and the high word the divisor. Tables and cache are
    // rebuilt last, once the ratio, view and extent they belong to are set.
    void Zoom(DWORD ratio)
    {
        img->zoomX = img->zoomY = ratio;
        img->zoomFit = MAKELONG(7, 1000);
        img->viewRect = {0, 0, Side - 1, Side - 1};
        img->scrollOriginX = img->scrollOriginY = 0;
        LONG n = LOWORD(ratio), d = HIWORD(ratio);
        // The extent is the last scaled pixel, not a count: 2:1 gives 1280 - 1 = 1279 and 1:1
        // gives 639. Adding d / 2 rounds to the nearest pixel.
        img->scaledExtentX = img->scaledExtentY = (Side * n + d / 2) / d - 1;
        BuildZoomTables(img);
        RecreateViewCache(img);
    }

    // Fills in the paint structure by hand instead of calling BeginPaint, so each call covers the
    // whole window whether or not any of it is invalid.
    void Paint()
    {
        PAINTSTRUCT ps = {};
        ps.hdc = GetDC(canvas);
        // The right and bottom edges lie outside the rectangle, hence Side here but Side - 1 in
        // viewRect.
        ps.rcPaint = {0, 0, Side, Side};
        PaintImageWindow(canvas, &ps);
        ReleaseDC(canvas, ps.hdc);
    }
};

World &TheWorld()
{
    // Built on the first call and kept, so repeated runs of a benchmark do not repeat the
    // start-up. Callers fetch it before their timed loop.
    static World world;
    return world;
}

void Frames(benchmark::State &st)
{
    // A rate counter is divided by the elapsed time: 200 iterations in half a second show as 400.
    st.counters["fps"] = benchmark::Counter((double)st.iterations(), benchmark::Counter::kIsRate);
}

void RepaintFromImage(benchmark::State &st, DWORD ratio)
{
    World &w = TheWorld();
    w.Zoom(ratio);
    for (auto _ : st) {
        // Stands inside the timed loop because the paint before it has filled the cache; without
        // it only the first pass would read the image rows.
        InvalidateView(w.img);
        w.Paint();
    }
    Frames(st);
}

void RepaintFromCache(benchmark::State &st)
{
    World &w = TheWorld();
    w.Zoom(MAKELONG(1, 1));
    // Zoom has just recreated the cache, so one untimed paint fills it first.
    w.Paint();
    for (auto _ : st)
        w.Paint();
    Frames(st);
}

// The same 640 x 640 pixels from a DIB section onto the canvas.
void PlainBitBlt(benchmark::State &st)
{
    World &w = TheWorld();
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = Side;
    bi.bmiHeader.biHeight = Side;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bm);
    memset(bits, 0x5A, (size_t)Side * Side * 4);
    for (auto _ : st) {
        HDC dc = GetDC(w.canvas);
        BitBlt(dc, 0, 0, Side, Side, mem, 0, 0, SRCCOPY);
        // GDI may batch calls; the flush makes the blit finish within its own iteration.
        GdiFlush();
        ReleaseDC(w.canvas, dc);
    }
    Frames(st);
    // A bitmap cannot be deleted while it is selected, so the old one goes back first.
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
}

}  // namespace

// Real time makes the frame rate count wall-clock time and not just the processor time of this
// thread.
BENCHMARK(PlainBitBlt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RepaintFromCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RepaintFromImage, OneToOne, MAKELONG(1, 1))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RepaintFromImage, TwoToOne, MAKELONG(2, 1))->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
