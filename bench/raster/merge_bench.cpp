// MergeRowIntoWindow on 640-pixel rows of a 640 x 480 image in the image
// store, in Normal and Multiply modes, beside memcpy of the same rows and
// beside the store's own row read and write (the floor under every merge).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "imagestore/imagestore.h"
#include "raster/merge.h"
#include "shell/shell.h"

namespace {

const int Width = 640, Height = 480;

// The image store as the program starts it, and one image window under a
// stand-in MDI client.
struct World {
    IMAGEWINSTRUCT *img = nullptr;
    HWND window = nullptr;
    std::string folder;

    World()
    {
        char pattern[] = "/tmp/mergebench-XXXXXX";
        folder = mkdtemp(pattern);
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
        img->width = Width;
        img->height = Height;
        img->bytesPerPixel = 4;
        img->sourceHandle = INVALID_HANDLE_VALUE;
        img->maskState = MASK_OFF;
        img->maskMode = MASK_NORMAL;
        img->colorModel = MODEL_RGB;
        AllocVImageTables(img, 1);
        window = CreateWindowEx(0, "CHILDCLASS", "", WS_CHILD, 0, 0, 10, 10, hwndMDIClient, NULL, NULL, NULL);
        SetWindowLongPtr(window, 0, (LONG_PTR)img);
        std::vector<BYTE> row((size_t)Width * 4, 128);
        for (int y = 0; y < Height; y++)
            PutVImageRow(window, row.data(), 0, Width - 1, y, PVR_NOSCREEN);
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

std::vector<BYTE> SourceRow()
{
    std::vector<BYTE> row((size_t)Width * 4);
    for (int x = 0; x < Width; x++) {
        row[4 * x] = (BYTE)(x * 7);
        row[4 * x + 1] = (BYTE)(x * 3);
        row[4 * x + 2] = (BYTE)(255 - x);
        row[4 * x + 3] = (BYTE)(x % 5 == 0 ? 255 : x * 11);  // opaque, partial and clear pixels
    }
    return row;
}

void Merge(benchmark::State &state, DWORD flags)
{
    World &w = TheWorld();
    const std::vector<BYTE> source = SourceRow();
    std::vector<BYTE> row = source;
    int y = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            MergeRowIntoWindow(w.window, row.data(), 0, Width - 1, y, 0, PVR_NOSCREEN, 255, flags));
        y = (y + 1) % Height;
    }
    state.SetBytesProcessed(state.iterations() * Width * 4);
}

void BM_MergeNormalStraight(benchmark::State &state)
{
    Merge(state, MERGE_STRAIGHT);
}

void BM_MergeNormalPremultiplied(benchmark::State &state)
{
    Merge(state, 0);
}

void BM_MergeMultiplyStraight(benchmark::State &state)
{
    Merge(state, MERGE_STRAIGHT | MERGE_MULTIPLY | MERGE_MULTIPLYBASE);
}

// The store's read and write of the same rows, without the merge.
void BM_StoreReadWrite(benchmark::State &state)
{
    World &w = TheWorld();
    std::vector<BYTE> row((size_t)Width * 4);
    int y = 0;
    for (auto _ : state) {
        GetVImageRow(w.window, row.data(), 0, Width - 1, y, 0);
        PutVImageRow(w.window, row.data(), 0, Width - 1, y, PVR_NOSCREEN);
        y = (y + 1) % Height;
    }
    state.SetBytesProcessed(state.iterations() * Width * 4);
}

void BM_RowCopy(benchmark::State &state)
{
    std::vector<BYTE> a = SourceRow(), b((size_t)Width * 4);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), b.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Width * 4);
}

BENCHMARK(BM_MergeNormalStraight);
BENCHMARK(BM_MergeNormalPremultiplied);
BENCHMARK(BM_MergeMultiplyStraight);
BENCHMARK(BM_StoreReadWrite);
BENCHMARK(BM_RowCopy);

}  // namespace

BENCHMARK_MAIN();
