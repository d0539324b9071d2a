// Rows per second through PutVImageRow and GetVImageRow, with the image in
// memory and with a budget of two blocks that makes most rows go through
// the spill file; beside them memcpy of a row and a plain write and read
// of the same bytes to a file, measured in the same run.
#include <benchmark/benchmark.h>

#include <random>
#include <string.h>
#include <vector>

#include "display/display.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

namespace {

// Measures writing and reading single rows at random places in an image, through the image store
// and through two plain yardsticks. BenchImage ties an image to a window, because the row calls
// take a window. RowsThroughStore serves both store benchmarks, which differ only in the memory
// budget. The loops draw row numbers from a generator with the same seed, so they visit the same
// rows in the same order. The store, the window classes and the parent window must be set up by
// main before any benchmark runs.
const DWORD Width = 640, Height = 640, Bpp = 4, RowBytes = Width * Bpp;

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Needs the parent window and the class with extra bytes that main creates. The window is never
// shown, and its size has nothing to do with that of the image.
struct BenchImage {
    IMAGEWINSTRUCT *img;
    HWND hwnd;
    BenchImage()
    {
        img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
        img->width = Width;
        img->height = Height;
        img->bytesPerPixel = Bpp;
        img->sourceHandle = INVALID_HANDLE_VALUE;
        AllocVImageTables(img, 1);
        memset(img->vimage.rowFlags, VIROW_BLANK, Height);
        hwnd = CreateWindowEx(0, "CHILDCLASS", "", WS_CHILD, 0, 0, 10, 10, hwndMDIClient, NULL, NULL, NULL);
        SetWindowLongPtr(hwnd, 0, (LONG_PTR)img);
    }
    // The window goes first because it holds a pointer to the image; the blocks go before the
    // tables and the structure last.
    ~BenchImage()
    {
        DestroyWindow(hwnd);
        FreeImageBlocks(img);
        AllocVImageTables(img, 0);
        MemFree(img);
    }
};

// A budget of 0 leaves the memory limit as it is; otherwise the limit is that many blocks, each
// counted with its header. The inner scope makes the image live and die entirely under the changed
// limit.
void RowsThroughStore(benchmark::State &state, LONG budgetBlocks)
{
    LONG saved = HeapAvailBytes;
    if (budgetBlocks)
        HeapAvailBytes = budgetBlocks * (LONG)(VIBlockSize + sizeof(VIMEMSTRUCT));
    {
        BenchImage image;
        std::vector<BYTE> row(RowBytes, 0x5A);
        // Every row is stored once beforehand, so the timed reads meet written rows and not blank
        // ones.
        for (DWORD y = 0; y < Height; y++)
            PutVImageRow(image.hwnd, row.data(), 0, Width - 1, (int)y, PVR_NOSCREEN);
        std::mt19937 random(7);
        for (auto _ : state) {
            int y = (int)(random() % Height);
            PutVImageRow(image.hwnd, row.data(), 0, Width - 1, y, PVR_NOSCREEN);
            y = (int)(random() % Height);
            GetVImageRow(image.hwnd, row.data(), 0, Width - 1, y, 0);
            benchmark::DoNotOptimize(row.data());
        }
        // An iteration moves two rows, one in and one out, which makes 2 * 2560 = 5120 bytes.
        state.SetItemsProcessed(state.iterations() * 2);
        state.SetBytesProcessed(state.iterations() * 2 * RowBytes);
    }
    HeapAvailBytes = saved;
}

void BM_StoreRowsInMemory(benchmark::State &state)
{
    RowsThroughStore(state, 0);
}
BENCHMARK(BM_StoreRowsInMemory);

void BM_StoreRowsSpilling(benchmark::State &state)
{
    RowsThroughStore(state, 2);
}
BENCHMARK(BM_StoreRowsSpilling);

void BM_MemcpyRows(benchmark::State &state)
{
    std::vector<BYTE> image(RowBytes * Height, 0x5A), row(RowBytes);
    std::mt19937 random(7);
    for (auto _ : state) {
        // Row 639 starts at byte 1,635,840 and ends exactly at the end of the buffer, 1,638,400.
        memcpy(&image[(random() % Height) * RowBytes], row.data(), RowBytes);
        memcpy(row.data(), &image[(random() % Height) * RowBytes], RowBytes);
        benchmark::DoNotOptimize(row.data());
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.SetBytesProcessed(state.iterations() * 2 * RowBytes);
}
BENCHMARK(BM_MemcpyRows);

// The same rows written to and read from a file of the whole image.
void BM_FileRows(benchmark::State &state)
{
    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPath(sizeof folder, folder);
    // With 0 as its number this call creates the file to reserve the name, so the open below has
    // to accept an existing file.
    GetTempFileName(folder, "BNC", 0, path);
    HANDLE file = CreateFile(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    std::vector<BYTE> row(RowBytes, 0x5A);
    DWORD moved;
    // Brings the file to its full size, so that no timed read reaches past its end.
    for (DWORD y = 0; y < Height; y++)
        WriteFile(file, row.data(), RowBytes, &moved, NULL);
    std::mt19937 random(7);
    for (auto _ : state) {
        SetFilePointer(file, (LONG)((random() % Height) * RowBytes), NULL, FILE_BEGIN);
        WriteFile(file, row.data(), RowBytes, &moved, NULL);
        // The write has moved the file position, so the read needs a seek of its own.
        SetFilePointer(file, (LONG)((random() % Height) * RowBytes), NULL, FILE_BEGIN);
        ReadFile(file, row.data(), RowBytes, &moved, NULL);
        benchmark::DoNotOptimize(row.data());
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.SetBytesProcessed(state.iterations() * 2 * RowBytes);
    CloseHandle(file);
    // The file was opened without sharing, so it is closed before it is deleted.
    DeleteFile(path);
}
BENCHMARK(BM_FileRows);

}  // namespace

int main(int argc, char **argv)
{
    InitializeCriticalSection(&ImageLock);
    InitVIMemory();
    if (OpenSpillFile() != 0 || OpenClipboardSpillFile() != 0)
        return 1;
    WNDCLASS wc = {};
    wc.lpfnWndProc = PlainProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = "CHILDCLASS";
    RegisterClass(&wc);
    // The second class differs in name only, so the same structure is registered again.
    wc.lpszClassName = "BENCHCLIENT";
    RegisterClass(&wc);
    // Has to exist before the benchmarks start, since each BenchImage makes its window a child of
    // this one.
    hwndMDIClient = CreateWindowEx(0, "BENCHCLIENT", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyWindow(hwndMDIClient);
    CloseSpillFile();
    CloseClipboardSpillFile();
    DeleteCriticalSection(&ImageLock);
    return 0;
}
