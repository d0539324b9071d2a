// MergeRowIntoWindow on 640-pixel rows in Normal and Multiply modes, beside
// memcpy of the same rows. The rows live in the row-interface double, whose
// read and write are one memcpy each: the "ReadWriteCopy" figure is that
// floor, "RowCopy" a single copy of one row.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "raster/merge.h"
#include "support/rowstoredouble.h"

namespace {

const int Width = 640;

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
    HWND w = NewFakeImage(Width, 64, 4, 128);
    std::vector<BYTE> source = SourceRow();
    int y = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MergeRowIntoWindow(w, source.data(), 0, Width - 1, y, 0, 0, 255, flags));
        y = (y + 1) & 63;
    }
    state.SetBytesProcessed(state.iterations() * Width * 4);
    FreeFakeImages();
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

void BM_RowCopy(benchmark::State &state)
{
    std::vector<BYTE> a = SourceRow(), b((size_t)Width * 4);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), b.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Width * 4);
}

void BM_ReadWriteCopy(benchmark::State &state)
{
    std::vector<BYTE> image((size_t)Width * 4 * 64, 128), scratch((size_t)Width * 4);
    int y = 0;
    for (auto _ : state) {
        memcpy(scratch.data(), &image[(size_t)y * Width * 4], scratch.size());
        memcpy(&image[(size_t)y * Width * 4], scratch.data(), scratch.size());
        benchmark::ClobberMemory();
        y = (y + 1) & 63;
    }
    state.SetBytesProcessed(state.iterations() * Width * 4);
}

BENCHMARK(BM_MergeNormalStraight);
BENCHMARK(BM_MergeNormalPremultiplied);
BENCHMARK(BM_MergeMultiplyStraight);
BENCHMARK(BM_RowCopy);
BENCHMARK(BM_ReadWriteCopy);

}  // namespace

BENCHMARK_MAIN();
