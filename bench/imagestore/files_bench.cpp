// Reading and writing a 640 x 640 image through the program's own drivers
// (TGA plain and run-length, TIFF plain, LZW and PackBits), beside
// ImageMagick converting the same files in the same run.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "imagestore/filedriver.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

namespace {

const DWORD Side = 640;

// The run's files live in a folder of its own under TMPDIR, removed with
// them when the program ends: the benchmarks leave nothing behind.
std::string BenchFolder;

void RemoveBenchFolder()
{
    if (!BenchFolder.empty() && system(("rm -rf '" + BenchFolder + "'").c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", BenchFolder.c_str());
}

std::string BenchFile(const char *name)
{
    if (BenchFolder.empty()) {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/pellora-bench-XXXXXX";
        std::vector<char> folder(pattern.begin(), pattern.end());
        folder.push_back(0);
        if (!mkdtemp(folder.data())) {
            fprintf(stderr, "no temporary folder under %s\n", pattern.c_str());
            exit(1);
        }
        BenchFolder = folder.data();
        atexit(RemoveBenchFolder);
    }
    return BenchFolder + "/" + name;
}

// A photograph-like row mix: smooth areas the encoders shorten and noise
// they cannot.
std::vector<BYTE> Pixels()
{
    std::vector<BYTE> p((size_t)Side * Side * 4);
    DWORD seed = 1;
    for (DWORD y = 0; y < Side; y++)
        for (DWORD x = 0; x < Side; x++) {
            BYTE *px = &p[((size_t)y * Side + x) * 4];
            seed = seed * 1103515245 + 12345;
            bool noisy = ((x / 32) + (y / 32)) % 4 == 0;
            px[0] = noisy ? (BYTE)(seed >> 24) : (BYTE)(x / 3);
            px[1] = noisy ? (BYTE)(seed >> 16) : (BYTE)(y / 3);
            px[2] = (BYTE)((x + y) / 6);
            px[3] = 255;
        }
    return p;
}

int Write(LONG type, const std::string &path, DWORD bits, DWORD flags, const std::vector<BYTE> &pixels)
{
    IMAGEWINSTRUCT *img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
    img->width = img->height = Side;
    img->fileBitsPerPixel = bits;
    img->formatFlags = flags;
    img->typeCode = type;
    img->sourceHandle = INVALID_HANDLE_VALUE;
    BYTE *row;
    int result = FileDriverTable.Create[type](path.c_str(), img, 4, 0);
    if (result == ERR_OK)
        result = FileDriverTable.GetWriteRow[type](img, &row);
    for (DWORD y = 0; y < Side && result == ERR_OK; y++) {
        memcpy(row, &pixels[(size_t)y * Side * 4], Side * 4);
        result = FileDriverTable.PutWriteRow[type](img, &row);
    }
    if (result == ERR_OK)
        result = FileDriverTable.FinishWrite[type](img);
    else
        FileDriverTable.Close[type](img);
    MemFree(img->driverState);
    MemFree(img);
    return result;
}

int Read(LONG type, const std::string &path)
{
    IMAGEWINSTRUCT *img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
    img->typeCode = type;
    img->sourceHandle = INVALID_HANDLE_VALUE;
    int result = FileDriverTable.OpenRead[type](path.c_str(), img, 4, 1);
    if (result == ERR_OK)
        result = FileDriverTable.StartRead[type](img);
    BYTE *row;
    for (DWORD y = 0; y < img->height && result == ERR_OK; y++)
        result = FileDriverTable.ReadNextRow[type](img, &row);
    FileDriverTable.Close[type](img);
    MemFree(img->driverState);
    MemFree(img);
    return result;
}

struct Variant {
    const char *name;
    LONG type;
    DWORD bits, flags;
};

const Variant Variants[] = {
    {"tga-plain.tga", 0, 32, 0},
    {"tga-rle.tga", 0, 32, FMT_COMPRESSED},
    {"tif-plain.tif", 1, 24, 0},
    {"tif-lzw.tif", 1, 32, FMT_COMPRESSED},
    {"tif-packbits.tif", 1, 8, FMT_COMPRESSED},
};

void BM_DriverWrite(benchmark::State &state)
{
    const Variant &v = Variants[state.range(0)];
    std::vector<BYTE> pixels = Pixels();
    std::string path = BenchFile(v.name);
    for (auto _ : state)
        if (Write(v.type, path, v.bits, v.flags, pixels) != ERR_OK)
            state.SkipWithError("write failed");
    state.SetLabel(v.name);
    state.SetBytesProcessed((int64_t)state.iterations() * Side * Side * 4);
}

void BM_DriverRead(benchmark::State &state)
{
    const Variant &v = Variants[state.range(0)];
    std::string path = BenchFile(v.name);
    if (Write(v.type, path, v.bits, v.flags, Pixels()) != ERR_OK) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state)
        if (Read(v.type, path) != ERR_OK)
            state.SkipWithError("read failed");
    state.SetLabel(v.name);
    state.SetBytesProcessed((int64_t)state.iterations() * Side * Side * 4);
}

// The reference: ImageMagick decoding the same file and encoding it
// again in the same format and compression (one process per iteration).
void BM_MagickConvert(benchmark::State &state)
{
    const Variant &v = Variants[state.range(0)];
    std::string path = BenchFile(v.name), out = BenchFile((std::string("magick-") + v.name).c_str());
    if (Write(v.type, path, v.bits, v.flags, Pixels()) != ERR_OK) {
        state.SkipWithError("write failed");
        return;
    }
    const char *compress = !(v.flags & FMT_COMPRESSED) ? "None" : v.type == 0 ? "RLE" : v.bits <= 8 ? "RLE" : "LZW";
    std::string command = "convert '" + path + "' -compress " + compress + " '" + out + "' 2>/dev/null";
    for (auto _ : state)
        if (system(command.c_str()) != 0)
            state.SkipWithError("convert failed");
    state.SetLabel(v.name);
    state.SetBytesProcessed((int64_t)state.iterations() * Side * Side * 4);
}

BENCHMARK(BM_DriverWrite)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverRead)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagickConvert)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
