// Painting an image window through the view cache on a headless screen of
// TEST_SCREEN: what the screen shows is read back through GetDC(NULL) and
// compared with the image pixel each zoom table entry names, converted the
// way the screen's depth shows it.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "objects/layers.h"
#include "objects/object.h"
#include "objects/objects.h"
#include "objects/objxform.h"
#include "objects/pixbuf.h"
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

__attribute__((constructor(101))) static void SetScreen()
{
    setenv("PELLORA_SCREEN", TEST_SCREEN, 1);
}

namespace {

// The known pattern: every pixel differs from its neighbours in each
// channel, so a pixel taken from the wrong column or row shows.
DWORD Pattern(int x, int y)
{
    BYTE b = (BYTE)(x * 5 + y), g = (BYTE)(y * 3 + x / 4 + 17), r = (BYTE)(x ^ (y * 7));
    return b | g << 8 | (DWORD)r << 16;
}
DWORD Changed(int x, int y)
{
    return Pattern(x, y) ^ 0x808080;
}

// What the screen shows of a 32-bit pixel at canvas (x, y) as COLORREF.
COLORREF Shown(DWORD p, int x, int y)
{
    int b = p & 255, g = p >> 8 & 255, r = p >> 16 & 255;
    if (TEST_DEPTH == 16) {
        r = (r >> 3 << 3) | (r >> 5);
        g = (g >> 2 << 2) | (g >> 6);
        b = (b >> 3 << 3) | (b >> 5);
    } else if (TEST_DEPTH == 8) {
        // The ordered dither to the cube: a level up where the remainder
        // passes the threshold of the pixel's position.
        LONG t = CubeThreshold(x, y);
        r = (r / 51 + (r % 51 > t)) * 51;
        g = (g / 51 + (g % 51 > t)) * 51;
        b = (b / 51 + (b % 51 > t)) * 51;
    }
    return RGB(r, g, b);
}

// The whole screen read back at once, as COLORREF values.
struct ScreenShot {
    int w, h;
    std::vector<DWORD> px;
    ScreenShot()
    {
        HDC screen = GetDC(nullptr);
        w = GetDeviceCaps(screen, HORZRES);
        h = GetDeviceCaps(screen, VERTRES);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = 40;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void *bits = nullptr;
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bm = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(mem, bm);
        BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
        GdiFlush();
        px.assign((DWORD *)bits, (DWORD *)bits + (size_t)w * h);
        SelectObject(mem, old);
        DeleteObject(bm);
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
    }
    COLORREF At(int x, int y) const
    {
        DWORD p = px[(size_t)y * w + x];
        return RGB(p >> 16 & 255, p >> 8 & 255, p & 255);
    }
};

int Paints;

// As the program's canvas paints: the update region is validated first,
// the paint draws with a DC of the whole canvas, and the objects follow
// unless the image is busy.
LRESULT CALLBACK CanvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        ps.hdc = GetDC(hwnd);
        PaintImageWindow(hwnd, &ps);
        IMAGEWINSTRUCT *img = (IMAGEWINSTRUCT *)GetWindowLongPtr(hwnd, 0);
        if (!IsImageBusy(img))
            ObjectWindowMessage(hwnd, WM_PAINT, 0, (LPARAM)&ps);
        ReleaseDC(hwnd, ps.hdc);
        Paints++;
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

void RegisterClasses()
{
    static bool done;
    if (done)
        return;
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = "VIEWTESTFRAME";
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    RegisterClass(&wc);
    wc.lpszClassName = "CHILDCLASS";
    RegisterClass(&wc);
    wc.lpfnWndProc = CanvasProc;
    wc.hbrBackground = nullptr;
    wc.lpszClassName = "VIEWTESTCANVAS";
    RegisterClass(&wc);
    done = true;
}

// An image window showing a width x height image of the pattern: a frame
// at the screen's top-left, its image window and the canvas filling it.
struct ImageView {
    IMAGEWINSTRUCT *img = nullptr;
    HWND frame = nullptr, child = nullptr, canvas = nullptr;

    ImageView(int width, int height)
    {
        RegisterClasses();
        img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
        img->width = width;
        img->height = height;
        img->bytesPerPixel = 4;
        img->fileBitsPerPixel = 32;
        img->pixelAspect = img->aspectBase = 100;
        img->sourceHandle = INVALID_HANDLE_VALUE;
        EXPECT_EQ(AllocVImageTables(img, 1), 0);
        memset(img->vimage.rowFlags, VIROW_BLANK, height);
        frame = CreateWindowEx(0, "VIEWTESTFRAME", "", WS_POPUP | WS_VISIBLE, 0, 0, 8, 8, nullptr, nullptr,
                               nullptr, nullptr);
        child = CreateWindowEx(0, "CHILDCLASS", "", WS_CHILD | WS_VISIBLE, 0, 0, 8, 8, frame, nullptr, nullptr,
                               nullptr);
        canvas = CreateWindowEx(0, "VIEWTESTCANVAS", "", WS_CHILD | WS_VISIBLE, 0, 0, 8, 8, child, nullptr,
                                nullptr, nullptr);
        SetWindowLongPtr(child, 0, (LONG_PTR)img);
        SetWindowLongPtr(child, sizeof(LONG_PTR), (LONG_PTR)canvas);
        SetWindowLongPtr(canvas, 0, (LONG_PTR)img);
        img->canvas = canvas;
        SetForegroundWindow(frame);
        Fill(Pattern);
    }
    ~ImageView()
    {
        DestroyWindow(frame);
        FreeImageBlocks(img);
        AllocVImageTables(img, 0);
        MemFree(img);
    }
    ImageView(const ImageView &) = delete;
    ImageView &operator=(const ImageView &) = delete;

    // Writes the bottom rows image rows (all by default).
    void Fill(DWORD (*pixel)(int, int), DWORD flags = PVR_NOSCREEN, DWORD rows = 0)
    {
        std::vector<DWORD> row(img->width);
        for (DWORD y = 0; y < (rows ? rows : img->height); y++) {
            for (DWORD x = 0; x < img->width; x++)
                row[x] = pixel((int)x, (int)y);
            ASSERT_EQ(PutVImageRow(canvas, (BYTE *)row.data(), 0, (int)img->width - 1, (int)y, flags), 0);
        }
    }

    // Zoom n:d over a view of vw x vh (with the scaled image at origin
    // ox, oy); the windows are sized to the view and the cache made again,
    // as a layout does.
    void Zoom(DWORD ratio, LONG vw, LONG vh, LONG ox = 0, LONG oy = 0)
    {
        img->zoomX = img->zoomY = ratio;
        img->zoomFit = MAKELONG(7, 1000);
        img->viewRect = {0, 0, vw - 1, vh - 1};
        img->scrollOriginX = ox;
        img->scrollOriginY = oy;
        LONG n = LOWORD(ratio), d = HIWORD(ratio);
        img->scaledExtentX = ox + ((LONG)img->width * n + d / 2) / d - 1;
        img->scaledExtentY = oy + ((LONG)img->height * n + d / 2) / d - 1;
        BuildZoomTables(img);
        MoveWindow(frame, 0, 0, vw, vh, FALSE);
        MoveWindow(child, 0, 0, vw, vh, FALSE);
        MoveWindow(canvas, 0, 0, vw, vh, FALSE);
        RecreateViewCache(img);
    }

    void Expose(const RECT *r = nullptr)
    {
        InvalidateRect(canvas, r, FALSE);
        UpdateWindow(canvas);
    }

    // The image pixel the zoom tables name for canvas (x, y).
    POINT ImagePixel(int x, int y) const
    {
        int line = img->viewRect.bottom - y;
        return {img->xTable[img->xTableFirst + x], img->yTable[img->yTableFirst + line]};
    }

    // Canvas pixels that do not show what they should, as text; shift
    // moves the dither's phase (of pixels scrolled on the screen).
    std::string Wrong(DWORD (*pixel)(int, int), RECT area = {0, 0, 0, 0}, POINT shift = {0, 0}) const
    {
        if (IsRectEmpty(&area))
            area = {0, 0, img->viewRect.right + 1, img->viewRect.bottom + 1};
        ScreenShot screen;
        std::string wrong;
        int count = 0;
        for (int y = area.top; y < area.bottom; y++)
            for (int x = area.left; x < area.right; x++) {
                POINT at = {x, y};
                ClientToScreen(canvas, &at);
                POINT p = ImagePixel(x, y);
                COLORREF want = Shown(pixel(p.x, p.y), x + shift.x, y + shift.y), got = screen.At(at.x, at.y);
                if (want != got && count++ < 4) {
                    char text[96];
                    snprintf(text, sizeof text, "(%d,%d) shows %06lX not %06lX of image (%d,%d); ", x, y,
                             (unsigned long)got, (unsigned long)want, (int)p.x, (int)p.y);
                    wrong += text;
                }
            }
        if (count)
            wrong += std::to_string(count) + " wrong";
        return wrong;
    }
};

// The image store's start-up is the store tests' own (storetest.cpp).
struct ViewCache : ::testing::Test {
    static void SetUpTestSuite() { ASSERT_EQ(InitDisplay(), 1); }
    static void TearDownTestSuite() { ExitDisplay(); }
    void TearDown() override
    {
        ViewCacheMode = CACHE_ALL;
        ViewCacheThreshold = 0;
        RowsPerBand = 50;
    }
};

}  // namespace

TEST_F(ViewCache, EachScreenPixelShowsTheImagePixelOfTheZoomTables)
{
    struct Case {
        DWORD ratio;
        LONG vw, vh, ox, oy;
    } cases[] = {
        {MAKELONG(1, 1), 96, 64, 0, 0},  {MAKELONG(1, 1), 96, 64, -200, -300}, {MAKELONG(2, 1), 96, 64, -11, -7},
        {MAKELONG(8, 1), 96, 64, -37, -50}, {MAKELONG(1, 2), 96, 64, 0, 0},   {MAKELONG(1, 512), 1, 1, 0, 0},
    };
    ImageView view(640, 640);
    for (int mode : {CACHE_ALL, CACHE_NONE}) {
        ViewCacheMode = mode;
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << LOWORD(c.ratio) << ":" << HIWORD(c.ratio) << " at " << c.ox << ","
                                            << c.oy << (mode == CACHE_NONE ? " without a cache" : ""));
            view.Zoom(c.ratio, c.vw, c.vh, c.ox, c.oy);
            EXPECT_EQ(view.img->viewCache != nullptr, mode == CACHE_ALL);
            view.Expose();
            EXPECT_EQ(view.Wrong(Pattern), "");
            if (mode == CACHE_ALL) {
                EXPECT_EQ(SetViewState(view.img, 0), 0);  // clean after the full paint
            }
        }
    }
}

TEST_F(ViewCache, RowsWiderThanTheScreenAreShownWhole)
{
    // A canvas wider than the 160-pixel screen: its cache rows go through a
    // DIB section widened for them, one row at a time and flushed whole.
    ImageView view(640, 64);
    view.Zoom(MAKELONG(1, 1), 150, 40);
    MoveWindow(view.frame, 0, 0, 400, 40, FALSE);
    MoveWindow(view.child, 0, 0, 400, 40, FALSE);
    MoveWindow(view.canvas, 0, 0, 400, 40, FALSE);
    ASSERT_EQ(RecreateViewCache(view.img), 1);
    ASSERT_EQ(view.img->viewCache->width, 400);
    view.Expose();
    std::vector<DWORD> row(400);
    for (int x = 0; x < 400; x++)
        row[x] = Pattern(x, 3);
    ASSERT_EQ(PutViewRow(view.img, (BYTE *)row.data(), 0, 399, 7, 0), 1);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass ? "flushed from the cache" : "put as a row");
        HDC dc = GetDC(view.canvas);
        for (int x : {0, 159, 160, 250, 399})
            EXPECT_EQ(GetPixel(dc, x, 7), Shown(row[x], x, 7)) << x;
        ReleaseDC(view.canvas, dc);
        view.Expose();  // clean: the whole canvas from the cache
    }
}

TEST_F(ViewCache, ExposeShowsTheCacheAndInvalidateReadsTheImageAgain)
{
    ImageView view(200, 100);
    view.Zoom(MAKELONG(2, 1), 96, 64, -10, -10);
    view.Expose();
    ASSERT_EQ(view.Wrong(Pattern), "");
    // The image changes behind the window's back: an expose shows the
    // cache as it was, an invalidated view the new rows.
    view.Fill(Changed);
    view.Expose();
    EXPECT_EQ(view.Wrong(Pattern), "");
    RECT part = {10, 10, 20, 20};
    EXPECT_EQ(InvalidateView(view.img), 1);
    EXPECT_EQ(SetViewState(view.img, 0), 2048);
    view.Expose(&part);  // a part exposed repaints the whole view
    EXPECT_EQ(view.Wrong(Changed), "");
    FreeViewCache(view.img);
    EXPECT_EQ(InvalidateView(view.img), 0);
    EXPECT_EQ(SetViewState(view.img, 0), -1);
}

TEST_F(ViewCache, ScrollMovesTheCacheAndPaintsOnlyTheUncoveredStrip)
{
    ImageView view(300, 300);
    // The view moves as the scroll bars move it (dx < 0: to the right,
    // dy > 0: up the image); the image changes meanwhile, so only what is
    // read again shows the new pixels.
    struct Case {
        int dx, dy;
    } cases[] = {{0, 12}, {0, -5}, {-3, 0}, {7, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "by " << c.dx << "," << c.dy);
        view.Fill(Pattern);
        view.Zoom(MAKELONG(1, 1), 96, 64, -50, -50);
        view.Expose();
        ASSERT_EQ(view.Wrong(Pattern), "");
        BYTE before[4], after[4];
        ASSERT_EQ(GetViewRow(view.img, before, 40, 40, 30, 0), 1);
        view.Fill(Changed);
        view.img->scrollOriginX += c.dx;
        view.img->scaledExtentX += c.dx;
        view.img->scrollOriginY -= c.dy;
        view.img->scaledExtentY -= c.dy;
        BuildZoomTables(view.img);
        RECT update;
        ScrollWindowEx(view.canvas, c.dx, c.dy, nullptr, nullptr, nullptr, &update, 0);
        EXPECT_EQ(ScrollView(view.img, c.dx, c.dy, 0), 1);
        ASSERT_EQ(GetViewRow(view.img, after, 40 + c.dx, 40 + c.dx, 30 + c.dy, 0), 1);
        EXPECT_EQ(memcmp(before, after, 4), 0);
        EXPECT_EQ(SetViewState(view.img, 0), 512);
        InvalidateRect(view.canvas, &update, FALSE);
        UpdateWindow(view.canvas);
        RECT kept = {c.dx > 0 ? c.dx : 0, c.dy > 0 ? c.dy : 0, 96 + (c.dx < 0 ? c.dx : 0),
                     64 + (c.dy < 0 ? c.dy : 0)};
        RECT strip;
        SubtractRect(&strip, &update, &kept);
        EXPECT_EQ((strip.right - strip.left) * (strip.bottom - strip.top), c.dx ? 64 * abs(c.dx) : 96 * abs(c.dy));
        EXPECT_EQ(view.Wrong(Changed, strip), "");
        // What the screen moved keeps the dither of where it was.
        EXPECT_EQ(view.Wrong(Pattern, kept, {-c.dx, -c.dy}), "");
        EXPECT_EQ(SetViewState(view.img, 0), 0);
    }
    // Moves beyond the view are refused: the caller repaints it all.
    EXPECT_EQ(ScrollView(view.img, 0, 65, 0), 0);
    EXPECT_EQ(ScrollView(view.img, 0, 0, 0), 0);
}

TEST_F(ViewCache, PaintWhileATaskHoldsTheImageIsKeptAndDoneAfter)
{
    ImageView view(200, 200);
    view.Zoom(MAKELONG(1, 1), 96, 64);
    RowsPerBand = 32;  // the paint's last batch flushes with nothing left pending
    view.Expose();
    ASSERT_EQ(view.Wrong(Pattern), "");
    ASSERT_NE(view.img->busyMutex, nullptr);
    std::atomic<int> step{0};
    std::thread task([&] {
        ASSERT_EQ(WaitForSingleObject(view.img->busyMutex, INFINITE), WAIT_OBJECT_0);
        // The task's rows reach the cache and the screen from its thread,
        // each as it is written.
        view.Fill(Changed, 0, 41);
        step = 1;
        for (int i = 0; i < 6000 && step == 1; i++)
            Sleep(10);
        // Rows written without showing them: only a paint shows them.
        view.Fill(Pattern);
        ReleaseMutex(view.img->busyMutex);
        step = 3;
    });
    while (step == 0)
        Sleep(1);
    EXPECT_EQ(view.Wrong(Changed, {0, 64 - 41, 96, 64}), "");
    EXPECT_EQ(view.Wrong(Pattern, {0, 0, 96, 64 - 41}), "");
    // A paint that needs the image's rows is kept pending, and this thread
    // goes on at once.
    SetViewState(view.img, 0x200);
    const int paints = Paints;
    RECT part = {4, 4, 20, 30};
    view.Expose(&part);
    EXPECT_EQ(Paints, paints + 1);
    EXPECT_EQ(step.load(), 1);  // the task still holds the image
    EXPECT_TRUE(EqualRect(&view.img->pendingPaint, &part));
    step = 2;
    task.join();
    // The next paint, of anything, paints what was kept too.
    RECT other = {40, 40, 41, 41};
    view.Expose(&other);
    EXPECT_TRUE(IsRectZero(&view.img->pendingPaint));
    EXPECT_EQ(SetViewState(view.img, 0), 0);
    RECT both = {4, 4, 41, 41};
    EXPECT_EQ(view.Wrong(Pattern, both), "");
    EXPECT_EQ(view.Wrong(Changed, {41, 64 - 41, 96, 64}), "");
}

TEST_F(ViewCache, EscStopsThePaintWithACheckerboardAndKeepsTheRestPending)
{
    ImageView view(200, 200);
    view.Zoom(MAKELONG(1, 1), 96, 64);
    RowsPerBand = 8;
    PostMessage(view.canvas, WM_KEYUP, VK_ESCAPE, 0);
    view.Expose();
    // Stopped before the first line: all of it pending, nothing of the
    // image shown, the cache dirty.
    RECT whole = {0, 0, 96, 64};
    EXPECT_TRUE(EqualRect(&view.img->pendingPaint, &whole));
    EXPECT_EQ(SetViewState(view.img, 0), 512);
    ScreenShot screen;
    COLORREF a = screen.At(0, 63), b = screen.At(4, 63);
    EXPECT_NE(a, b);  // the squares of the checkerboard
    EXPECT_NE(a, Shown(Pattern(0, 0), 0, 63));
    // The next paint anywhere repaints it.
    RECT corner = {90, 0, 96, 4};
    view.Expose(&corner);
    EXPECT_TRUE(IsRectZero(&view.img->pendingPaint));
    EXPECT_EQ(view.Wrong(Pattern), "");
}

TEST_F(ViewCache, AdmissionFollowsCacheAndThreshold)
{
    // A 32 x 32 image under a 96 x 64 canvas: its pixels take fewer bytes
    // than the cache's.
    struct Case {
        int mode, threshold;
        DWORD width;
        bool cached;
    } cases[] = {
        {CACHE_ALL, 0, 32, true},     {CACHE_ALL, 100, 32, false}, {CACHE_ALL, 100, 640, true},
        {CACHE_TOP, 0, 32, true},     {CACHE_NONE, 0, 640, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "CACHE " << c.mode << " THOLD " << c.threshold << " width " << c.width);
        ViewCacheMode = c.mode;
        ViewCacheThreshold = c.threshold;
        ImageView view((int)c.width, 32);
        view.Zoom(MAKELONG(2, 1), 96, 64);
        ASSERT_EQ(view.img->viewCache != nullptr, c.cached);
        if (c.cached) {
            EXPECT_EQ(view.img->viewCache->width, 96);
            EXPECT_EQ(view.img->viewCache->height, 64);
            EXPECT_EQ(SetViewState(view.img, 0), 2048);  // made repaint due
            EXPECT_EQ(view.img->viewCache->palettePixels != nullptr, TEST_DEPTH == 8);
        }
        view.Expose();
        EXPECT_EQ(view.Wrong(Pattern), "");
    }
}

TEST_F(ViewCache, FrameProxyBuffersShowCalibratedAndDithered)
{
    ImageView view(200, 200);
    view.Zoom(MAKELONG(1, 1), 96, 64);
    // A 10 x 6 buffer of the pattern, top row first, drawn at (20, 30)
    // from its part (2, 1) .. (9, 5).
    const int w = 10, h = 6;
    std::vector<DWORD> top(w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            top[y * w + x] = Pattern(x, y);
    RECT source = {2, 1, 9, 5}, destination = {20, 30, 27, 34};
    struct Case {
        DWORD flags;
        bool mirroredAcross;
    } cases[] = {{1, false}, {1 | 2, true}, {1 | 4, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        std::vector<DWORD> pixels = top;
        EXPECT_EQ(DrawFrameProxy(view.img, (BYTE *)pixels.data(), {w, h}, &source, &destination, c.flags), 4);
        ScreenShot screen;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 7; x++) {
                int sx = c.mirroredAcross ? 8 - x : 2 + x;
                int dx = 20 + x, dy = 30 + y;
                // Mirrored across, the dither's phase still runs from the
                // destination's left edge.
                int phase = c.mirroredAcross ? 20 + (sx - 2) : dx;
                EXPECT_EQ(screen.At(dx, dy), Shown(top[(1 + y) * w + sx], phase, dy)) << x << "," << y;
            }
    }
    // Turned over, the buffer is drawn upright without flag 1.
    std::vector<DWORD> bottomUp = top;
    PIXBUFSTRUCT buffer = {w, h, 0, 0, w - 1, h - 1, {0, 0}, 4, w * 4, (BYTE *)bottomUp.data()};
    FlipBufferVertical(&buffer);
    EXPECT_EQ(bottomUp[0], top[(h - 1) * w]);
    EXPECT_EQ(DrawFrameProxy(view.img, (BYTE *)bottomUp.data(), {w, h}, &source, &destination, 0), 4);
    ScreenShot screen;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 7; x++)
            EXPECT_EQ(screen.At(20 + x, 30 + y), Shown(top[(1 + y) * w + 2 + x], 20 + x, 30 + y)) << x << "," << y;
}

TEST_F(ViewCache, ObjectsAreDrawnOverAllThatWasPainted)
{
    ImageView view(200, 200);
    view.Zoom(MAKELONG(1, 1), 96, 64);
    view.img->stateFlags |= STATE_DRAWMODE;
    view.img->objDoc = NewObjectDoc();
    SetObjectViewMapping(view.img);
    // The image's tables came with the default layer, id 1, visible.
    ASSERT_TRUE(view.img->layers && view.img->layers->count == 1);
    // A solid red rectangle over canvas pixels 20..39 x 10..29.
    OBJDOCSTRUCT *doc = view.img->objDoc;
    auto units = [&](double v) { return (INT)(v * (doc->unitsPerPixel / 4096.0) + 0.5); };
    const INT rect[4] = {units(20), units(view.img->viewRect.bottom - 30), units(40),
                         units(view.img->viewRect.bottom - 10)};
    OBJSTRUCT *o = NewObject();
    InitRectObjectData(o, rect);
    o->type = OBJ_RECT;
    o->layerId = 1;
    o->style->interiorFill.keys[0].color = {0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
    o->style->edgeFill.kind = FILL_NONE;
    o->style->shadowOn = 0;
    ObjListAppend(&doc->objects, o);
    // Painted from the image, exposed again from the cache, and a part
    // exposed while the whole view is to be read again.
    RECT away = {60, 40, 70, 50};
    for (int pass = 0; pass < 3; pass++) {
        SCOPED_TRACE(pass == 0 ? "from the image" : pass == 1 ? "from the cache" : "repaint due");
        if (pass == 2)
            InvalidateView(view.img);
        view.Expose(pass == 2 ? &away : nullptr);
        ScreenShot screen;
        EXPECT_EQ(screen.At(30, 20), Shown(0xFF0000, 30, 20));
        EXPECT_EQ(screen.At(21, 11), Shown(0xFF0000, 21, 11));
        EXPECT_EQ(view.Wrong(Pattern, {50, 0, 96, 64}), "");
    }
    FreeObjectDoc(view.img);
}
