// Merging a 640 x 640 RGBA layer into image rows: MergeRowIntoWindow into
// an image in the image store (Normal straight and premultiplied, Multiply,
// a fully clear layer) and PasteRowThroughAlpha into plain rows, beside
// memcpy of the same bytes and pixman's OVER of the same pixels. The
// store's own row read and write (the floor under every merge) is shown
// too.
#include <benchmark/benchmark.h>
#include <math.h>
#include <pixman.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench/ratio.h"
#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "raster/merge.h"
#include "shell/shell.h"

namespace {

const int Side = 640;
const size_t RowBytes = (size_t)Side * 4;

// The image store as the program starts it, and one blank 640 x 640 image
// window under a stand-in MDI client.
struct World {
    IMAGEWINSTRUCT *img = nullptr;
    HWND window = nullptr;
    std::string folder;

    World()
    {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/mergebench-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (!mkdtemp(name.data())) {
            fprintf(stderr, "mergebench: no temporary folder\n");
            exit(1);
        }
        folder = name.data();
        setenv("TMPDIR", folder.c_str(), 1);
        InitializeCriticalSection(&ImageLock);
        InitVIMemory();
        OpenSpillFile();
        WNDCLASS wc = {};
        wc.lpfnWndProc = DefWindowProc;
        wc.cbWndExtra = 16;
        wc.lpszClassName = "CHILDCLASS";
        RegisterClass(&wc);
        wc.lpszClassName = "MERGEBENCHCLIENT";
        RegisterClass(&wc);
        hwndMDIClient = CreateWindowEx(0, "MERGEBENCHCLIENT", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL,
                                       NULL, NULL, NULL);
        img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
        img->width = Side;
        img->height = Side;
        img->bytesPerPixel = 4;
        img->sourceHandle = INVALID_HANDLE_VALUE;
        img->maskState = MASK_OFF;
        img->maskMode = MASK_NORMAL;
        img->colorModel = MODEL_RGB;
        // A new image's rows are blank (they read as the background) until
        // written; without the mark every row would need a source file.
        if (AllocVImageTables(img, 1) != 0 || !img->vimage.rowFlags) {
            fprintf(stderr, "mergebench: no image tables\n");
            exit(1);
        }
        memset(img->vimage.rowFlags, VIROW_BLANK, Side);
        window = CreateWindowEx(0, "CHILDCLASS", "", WS_CHILD, 0, 0, 10, 10, hwndMDIClient, NULL, NULL, NULL);
        SetWindowLongPtr(window, 0, (LONG_PTR)img);
        std::vector<BYTE> row(RowBytes, 128);
        for (int y = 0; y < Side; y++)
            if (PutVImageRow(window, row.data(), 0, Side - 1, y, PVR_NOSCREEN) != 0) {
                fprintf(stderr, "mergebench: row %d not written\n", y);
                exit(1);
            }
    }
    ~World()
    {
        DestroyWindow(window);
        FreeImageBlocks(img);
        AllocVImageTables(img, 0);
        MemFree(img);
        CloseSpillFile();
        (void)system(("rm -rf '" + folder + "'").c_str());
    }
};

World &TheWorld()
{
    static World world;
    return world;
}

// A layer as objects leave it: an opaque disc with an anti-aliased rim 32
// pixels wide, a band whose alpha changes every pixel, clear elsewhere.
// Colour bytes blue, green, red, alpha last; straight or premultiplied.
std::vector<BYTE> Layer(bool premultiplied, bool clear)
{
    std::vector<BYTE> layer(RowBytes * Side);
    for (int y = 0; y < Side; y++)
        for (int x = 0; x < Side; x++) {
            BYTE *p = &layer[(size_t)y * RowBytes + (size_t)x * 4];
            const double d = hypot(x - 320.0, y - 300.0);
            int a = (int)((250 - d) * 8);
            a = a < 0 ? 0 : a > 255 ? 255 : a;
            const int band = (x * y + y) & 255;
            if (x >= 40 && x < 200 && band > a)
                a = band;
            if (clear)
                a = 0;
            const int c[3] = {(x * 7) & 255, (y * 3) & 255, (255 - x) & 255};
            for (int i = 0; i < 3; i++)
                p[i] = (BYTE)(premultiplied ? (c[i] * a + 127) / 255 : c[i]);
            p[3] = (BYTE)a;
        }
    return layer;
}

// One row merged through the window into a grey row of the image holds
// what the row routine makes of the same grey row: the merge reached the
// image rather than answering an error.
bool MergeReachesImage(World &w, std::vector<BYTE> &layer, DWORD flags)
{
    const int y = 300;
    std::vector<BYTE> grey(RowBytes, 128), expect(RowBytes, 128), row(RowBytes);
    BYTE *source = &layer[(size_t)y * RowBytes];
    if (flags & MERGE_MODEMASK)
        MergeRowModeStraight(source, expect.data(), Side, 4, 0, flags);
    else if (flags & MERGE_STRAIGHT)
        MergeRowStraight(source, expect.data(), Side, 4, 0);
    else
        MergeRowPremultiplied(source, expect.data(), Side, 4, 0);
    return PutVImageRow(w.window, grey.data(), 0, Side - 1, y, PVR_NOSCREEN) == 0 &&
           MergeRowIntoWindow(w.window, source, 0, Side - 1, y, 0, PVR_NOSCREEN, 255, flags) == 0 &&
           GetVImageRow(w.window, row.data(), 0, Side - 1, y, 0) == 0 && row == expect;
}

void MergeLayer(benchmark::State &state, DWORD flags, bool clear)
{
    World &w = TheWorld();
    std::vector<BYTE> layer = Layer(!(flags & MERGE_STRAIGHT), clear);
    if (!MergeReachesImage(w, layer, flags)) {
        state.SkipWithError("the merged row does not hold the merge of the layer");
        return;
    }
    for (auto _ : state) {
        for (int y = 0; y < Side; y++) {
            const int rc = MergeRowIntoWindow(w.window, &layer[(size_t)y * RowBytes], 0, Side - 1, y, 0,
                                              PVR_NOSCREEN, 255, flags);
            if (rc != 0) {
                state.SkipWithError(("MergeRowIntoWindow answered " + std::to_string(rc)).c_str());
                return;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(RowBytes * Side));
}

void BM_MergeStraight(benchmark::State &state)
{
    MergeLayer(state, MERGE_STRAIGHT, false);
}

void BM_MergePremultiplied(benchmark::State &state)
{
    MergeLayer(state, 0, false);
}

void BM_MergeClear(benchmark::State &state)
{
    MergeLayer(state, MERGE_STRAIGHT, true);
}

void BM_MergeMultiplyStraight(benchmark::State &state)
{
    MergeLayer(state, MERGE_STRAIGHT | MERGE_MULTIPLY | MERGE_MULTIPLYBASE, false);
}

// PasteRowThroughAlpha over plain rows: the merge without the store.
void PasteLayer(benchmark::State &state, DWORD flags, bool clear)
{
    const std::vector<BYTE> layer = Layer(!(flags & MERGE_STRAIGHT), clear);
    std::vector<BYTE> image(RowBytes * Side, 128);
    for (auto _ : state) {
        for (int y = 0; y < Side; y++)
            PasteRowThroughAlpha(&layer[(size_t)y * RowBytes], &image[(size_t)y * RowBytes], Side, 4, flags);
        benchmark::ClobberMemory();
    }
    if (!clear && memcmp(&image[300 * RowBytes + 320 * 4], &layer[300 * RowBytes + 320 * 4], 4) != 0)
        state.SkipWithError("the pasted rows do not hold the layer's pixel");
    state.SetBytesProcessed(state.iterations() * (int64_t)(RowBytes * Side));
}

void BM_PasteStraight(benchmark::State &state)
{
    PasteLayer(state, MERGE_STRAIGHT, false);
}

void BM_PastePremultiplied(benchmark::State &state)
{
    PasteLayer(state, 0, false);
}

void BM_PasteClear(benchmark::State &state)
{
    PasteLayer(state, MERGE_STRAIGHT, true);
}

// The store's read and write of the same rows, without the merge.
void BM_StoreReadWrite(benchmark::State &state)
{
    World &w = TheWorld();
    std::vector<BYTE> row(RowBytes);
    for (auto _ : state) {
        for (int y = 0; y < Side; y++) {
            const int rc = GetVImageRow(w.window, row.data(), 0, Side - 1, y, 0);
            const int wc = rc ? rc : PutVImageRow(w.window, row.data(), 0, Side - 1, y, PVR_NOSCREEN);
            if (wc != 0) {
                state.SkipWithError(("the store answered " + std::to_string(wc)).c_str());
                return;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(RowBytes * Side));
}

// Anchors: memcpy of the layer's bytes, and pixman's OVER of its
// premultiplied pixels onto an image of the same grey.
void BM_Memcpy(benchmark::State &state)
{
    const std::vector<BYTE> layer = Layer(false, false);
    std::vector<BYTE> image(layer.size());
    for (auto _ : state) {
        memcpy(image.data(), layer.data(), layer.size());
        benchmark::ClobberMemory();
    }
    if (memcmp(image.data(), layer.data(), layer.size()) != 0)
        state.SkipWithError("memcpy copied wrongly");
    state.SetBytesProcessed(state.iterations() * (int64_t)(RowBytes * Side));
}

void PixmanOver(benchmark::State &state, bool clear)
{
    std::vector<BYTE> layer = Layer(true, clear);
    std::vector<BYTE> image(RowBytes * Side, 128);
    pixman_image_t *source = pixman_image_create_bits(PIXMAN_a8r8g8b8, Side, Side, (uint32_t *)layer.data(),
                                                      (int)RowBytes);
    pixman_image_t *target = pixman_image_create_bits(PIXMAN_a8r8g8b8, Side, Side, (uint32_t *)image.data(),
                                                      (int)RowBytes);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, 0, 0, 0, 0, 0, 0, Side, Side);
        benchmark::ClobberMemory();
    }
    if (!clear && memcmp(&image[300 * RowBytes + 320 * 4], &layer[300 * RowBytes + 320 * 4], 4) != 0)
        state.SkipWithError("pixman did not composite");
    pixman_image_unref(source);
    pixman_image_unref(target);
    state.SetBytesProcessed(state.iterations() * (int64_t)(RowBytes * Side));
}

void BM_PixmanOver(benchmark::State &state)
{
    PixmanOver(state, false);
}

void BM_PixmanOverClear(benchmark::State &state)
{
    PixmanOver(state, true);
}

BENCHMARK(BM_MergeStraight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergePremultiplied)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeClear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeMultiplyStraight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasteStraight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PastePremultiplied)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasteClear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreReadWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanOver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanOverClear)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    TheWorld();
    return RunBenchmarksWithRatios(
        argc, argv,
        {
            {"BM_MergeStraight", "BM_Memcpy", 3},
            {"BM_MergePremultiplied", "BM_Memcpy", 3},
            {"BM_MergeClear", "BM_Memcpy", 3},
            {"BM_PasteStraight", "BM_Memcpy", 3},
            {"BM_PastePremultiplied", "BM_Memcpy", 3},
            {"BM_PasteClear", "BM_Memcpy", 3},
            {"BM_MergeStraight", "BM_PixmanOver", 1},
            {"BM_MergePremultiplied", "BM_PixmanOver", 1},
            {"BM_MergeClear", "BM_PixmanOverClear", 1},
            {"BM_PasteStraight", "BM_PixmanOver", 1},
            {"BM_PastePremultiplied", "BM_PixmanOver", 1},
            {"BM_PasteClear", "BM_PixmanOverClear", 1},
        });
}
