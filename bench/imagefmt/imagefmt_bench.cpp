// Reading and writing a 640 x 640 24-bit image (8-bit where the format
// holds no more) in each format through the image-format library, beside
// ImageMagick's convert reading and writing the same file in the same run.
// The convert figures include starting the process.
#include "platform/imagefmt/imagelib.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Times the image-format library and the convert program on the same generated pictures. Static
// initialisation registers four benchmarks for each entry of the format table, and main then runs
// them. When writing, the library asks Row for the pixels described by a Job; when reading, it
// decodes from memory what it wrote itself, while convert gets such output as a file. The files
// share one folder, which Dir makes on first use.
const int kSide = 640;

// The name goes into both the benchmark name and the file name, because two entries may share an
// extension. The bit count decides which kind of row is generated.
struct Format {
    const char *name;
    const char *ext;
    int code;
    int bits;
};

const Format kFormats[] = {
    {"bmp", "bmp", IMGFMT_BMP, 24},      {"bmp_rle8", "bmp", IMGFMT_BMP_RLE, 8},
    {"gif", "gif", IMGFMT_GIF, 8},       {"jpeg", "jpg", IMGFMT_JPEG, 24},
    {"pcx", "pcx", IMGFMT_PCX, 24},      {"tiff", "tif", IMGFMT_TIFF, 24},
    {"tiff_lzw", "tif", IMGFMT_TIFF_LZW, 24}, {"tga", "tga", IMGFMT_TGA, 8},
};

std::string Dir()
{
    static std::string dir;
    if (dir.empty()) {
        const char *tmp = getenv("TMPDIR");
        std::string t = std::string(tmp ? tmp : "/tmp") + "/imagefmt-bench-XXXXXX";
        // mkdtemp writes the finished name over its argument, so it needs a writable copy that
        // ends in a zero.
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back(0);
        dir = mkdtemp(buf.data()) ? buf.data() : ".";
    }
    return dir;
}

// Header and colours lie together so that the address can be passed as a BITMAPINFO, which itself
// declares room for just one colour. Zeroing leaves the colours from 216 on black.
struct Job {
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[256];
    } info = {};
};

// Computes each row from its number, so no picture has to be held in memory. The Job passed as
// context tells it the pixel size.
int CALLBACK Row(LPVOID context, int row, LPBYTE data, int bytes)
{
    Job *j = (Job *)context;
    if (j->info.h.biBitCount == 8) {
        // Blocks of 4 x 4 pixels share an index: x = 10 in row 8 gives 2 + 2 = 4. The remainder
        // keeps the index among the 216 colours MakeJob fills in.
        for (int x = 0; x < bytes; x++)
            data[x] = (BYTE)((x / 4 + row / 4) % 216);
    } else {
        // The first byte is a ramp across and the second a ramp down: x = 320 gives 320 * 255 /
        // 640 = 127. The third wraps at 256.
        for (int x = 0; x < bytes / 3; x++) {
            data[3 * x] = (BYTE)(x * 255 / kSide);
            data[3 * x + 1] = (BYTE)(row * 255 / kSide);
            data[3 * x + 2] = (BYTE)((x ^ row) & 0xFF);
        }
    }
    return 0;
}

Job MakeJob(int bits)
{
    Job j;
    j.info.h.biSize = 40;
    j.info.h.biWidth = kSide;
    j.info.h.biHeight = kSide;
    j.info.h.biPlanes = 1;
    j.info.h.biBitCount = (WORD)bits;
    j.info.h.biXPelsPerMeter = j.info.h.biYPelsPerMeter = 11811;
    // A cube of six levels per channel in steps of 51. Index 100 gives blue 4 * 51 = 204, green
    // 204 and red 2 * 51 = 102.
    for (int i = 0; i < 216; i++)
        j.info.colours[i] = RGBQUAD{(BYTE)(i % 6 * 51), (BYTE)(i / 6 % 6 * 51), (BYTE)(i / 36 * 51), 0};
    return j;
}

std::vector<BYTE> Written(const Format &f)
{
    Job j = MakeJob(f.bits);
    std::vector<BYTE> out;
    ImgWriteMemory(out, (const BITMAPINFO *)&j.info, f.code, Row, &j);
    return out;
}

std::string FileOf(const Format &f)
{
    std::string path = Dir() + "/" + f.name + "." + f.ext;
    std::vector<BYTE> bytes = Written(f);
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp) {
        fwrite(bytes.data(), 1, bytes.size(), fp);
        fclose(fp);
    }
    return path;
}

// Drops the decoded rows, so the read figures hold no cost for storing them.
int CALLBACK Skip(LPVOID, int, LPBYTE, int) { return 0; }

void LibraryWrite(benchmark::State &state, const Format &f)
{
    Job j = MakeJob(f.bits);
    for (auto _ : state) {
        // A new vector each time, so growing the output counts towards the write, as does making
        // the rows in Row.
        std::vector<BYTE> out;
        if (ImgWriteMemory(out, (const BITMAPINFO *)&j.info, f.code, Row, &j) != 0)
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(out.data());
    }
}

void LibraryRead(benchmark::State &state, const Format &f)
{
    if (f.code == IMGFMT_TGA) {
        state.SkipWithError("TGA is written only");
        return;
    }
    // Encoded once, ahead of the loop, so only decoding is timed.
    std::vector<BYTE> file = Written(f);
    for (auto _ : state)
        if (ImgReadMemory(file.data(), file.size(), 0, Skip, nullptr, nullptr) != 0)
            state.SkipWithError("read failed");
}

void ConvertRead(benchmark::State &state, const Format &f)
{
    // PPM output is uncompressed and thrown away, which keeps the encoding share of the figure
    // small.
    std::string cmd = "convert '" + FileOf(f) + "' ppm:- >/dev/null 2>&1";
    for (auto _ : state)
        if (system(cmd.c_str()) != 0)
            state.SkipWithError("convert failed");
}

void ConvertWrite(benchmark::State &state, const Format &f)
{
    // A name of its own keeps this file apart from the one made for the bmp entry.
    Format src = {"source", "bmp", IMGFMT_BMP, 24};
    std::string in = FileOf(src);
    std::string out = Dir() + "/convert-" + f.name + "." + f.ext;
    // The run-length BMP is also an 8-bit format, so it has to be tested before the bit count. The
    // other 8-bit formats are reduced to 216 colours, the size of the generated palette.
    std::string opts = f.code == IMGFMT_BMP_RLE ? "-compress RLE -type palette BMP3:"
                       : f.code == IMGFMT_TIFF_LZW ? "-compress LZW "
                       : f.bits == 8 ? "-colors 216 " : "";
    // The run-length options end in a format prefix, which must stand directly before the file
    // name.
    std::string target = f.code == IMGFMT_BMP_RLE ? opts + out : opts + "'" + out + "'";
    std::string cmd = "convert '" + in + "' " + target + " >/dev/null 2>&1";
    for (auto _ : state)
        if (system(cmd.c_str()) != 0)
            state.SkipWithError("convert failed");
}

// Returns a value only so that it can initialise a constant.
int Register()
{
    for (const Format &f : kFormats) {
        benchmark::RegisterBenchmark((std::string("Library/Read/") + f.name).c_str(), LibraryRead, f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Convert/Read/") + f.name).c_str(), ConvertRead, f)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        benchmark::RegisterBenchmark((std::string("Library/Write/") + f.name).c_str(), LibraryWrite, f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Convert/Write/") + f.name).c_str(), ConvertWrite, f)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
    }
    return 0;
}

// Initialising this runs Register before main; the table stands above it and is ready by then.
const int registered = Register();

} // namespace

int main(int argc, char **argv)
{
    (void)registered;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string rm = "rm -rf '" + Dir() + "'";
    return system(rm.c_str()) == 0 ? 0 : 1;
}
