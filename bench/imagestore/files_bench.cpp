// Reading and writing a 640 x 640 image through the program's own drivers
// (TGA plain and run-length, TIFF plain, LZW and PackBits). Each path with
// an aim runs beside its anchor in the same run: TIFF LZW beside libtiff
// on the same strips (read and write at most libtiff's time), 24-bit TGA
// reading beside a plain stdio reader (within 1.2 x). The ratios are
// printed at the end; a failed step or a missed aim fails the run. All
// files live in a folder of the run's own, removed at the end.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "imagestore/filedriver.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

namespace {

const DWORD Side = 640;

std::string Folder;

std::string BenchFile(const char *name)
{
    return Folder + "/" + name;
}

bool MakeFolder()
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pellora-bench-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data()))
        return false;
    Folder = name.data();
    return true;
}

void RemoveFolder()
{
    if (Folder.empty())
        return;
    if (DIR *dir = opendir(Folder.c_str())) {
        while (struct dirent *e = readdir(dir))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                unlink((Folder + "/" + e->d_name).c_str());
        closedir(dir);
    }
    rmdir(Folder.c_str());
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

const std::vector<BYTE> &Source()
{
    static const std::vector<BYTE> pixels = Pixels();
    return pixels;
}

int Write(LONG type, const std::string &path, DWORD bits, DWORD flags)
{
    const std::vector<BYTE> &pixels = Source();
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

// Reads every row; a sum over the rows keeps the work from being dropped
// and is checked against the first read.
int Read(LONG type, const std::string &path, DWORD *sum)
{
    IMAGEWINSTRUCT *img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
    img->typeCode = type;
    img->sourceHandle = INVALID_HANDLE_VALUE;
    int result = FileDriverTable.OpenRead[type](path.c_str(), img, 4, 1);
    if (result == ERR_OK && img->height != Side)
        result = ERR_UNSUPPORTED;
    if (result == ERR_OK)
        result = FileDriverTable.StartRead[type](img);
    BYTE *row;
    *sum = 0;
    for (DWORD y = 0; y < img->height && result == ERR_OK; y++) {
        result = FileDriverTable.ReadNextRow[type](img, &row);
        if (result == ERR_OK)
            *sum = *sum * 31 + row[(y * 7) % (Side * 4)];
    }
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
    {"tga-24.tga", 0, 24, 0},
};
enum { TgaPlain, TgaRle, TifPlain, TifLzw, TifPackBits, Tga24 };

void BM_DriverWrite(benchmark::State &state)
{
    const Variant &v = Variants[state.range(0)];
    std::string path = BenchFile(v.name);
    for (auto _ : state)
        if (Write(v.type, path, v.bits, v.flags) != ERR_OK) {
            state.SkipWithError("write failed");
            break;
        }
    state.SetLabel(v.name);
    state.SetBytesProcessed((int64_t)state.iterations() * Side * Side * 4);
}

void BM_DriverRead(benchmark::State &state)
{
    const Variant &v = Variants[state.range(0)];
    std::string path = BenchFile(v.name);
    DWORD first = 0, sum = 0;
    if (Write(v.type, path, v.bits, v.flags) != ERR_OK || Read(v.type, path, &first) != ERR_OK) {
        state.SkipWithError("preparing the file failed");
        return;
    }
    for (auto _ : state)
        if (Read(v.type, path, &sum) != ERR_OK || sum != first) {
            state.SkipWithError("read failed");
            break;
        }
    state.SetLabel(v.name);
    state.SetBytesProcessed((int64_t)state.iterations() * Side * Side * 4);
}

// ---- Anchors ----

// libtiff writing the driver's own strips: one row a strip, LZW, four
// samples of red, green, blue, alpha.
bool LibtiffWrite(const std::string &path)
{
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, Side);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, Side);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    const std::vector<BYTE> &pixels = Source();
    std::vector<BYTE> row(Side * 4);
    bool ok = true;
    for (DWORD y = 0; y < Side && ok; y++) {
        // The same byte exchange the driver makes.
        const BYTE *in = &pixels[(size_t)y * Side * 4];
        for (DWORD x = 0; x < Side * 4; x += 4) {
            row[x] = in[x + 2];
            row[x + 1] = in[x + 1];
            row[x + 2] = in[x];
            row[x + 3] = in[x + 3];
        }
        ok = TIFFWriteEncodedStrip(tif, y, row.data(), Side * 4) == (tmsize_t)(Side * 4);
    }
    TIFFClose(tif);
    return ok;
}

bool LibtiffRead(const std::string &path, DWORD *sum)
{
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return false;
    std::vector<BYTE> strip(TIFFStripSize(tif));
    tstrip_t strips = TIFFNumberOfStrips(tif);
    bool ok = strips == Side;
    *sum = 0;
    for (tstrip_t s = 0; s < strips && ok; s++) {
        ok = TIFFReadEncodedStrip(tif, s, strip.data(), (tmsize_t)strip.size()) == (tmsize_t)(Side * 4);
        // The driver's byte exchange, so that both deliver the same rows.
        for (DWORD x = 0; x < Side * 4; x += 4) {
            BYTE t = strip[x];
            strip[x] = strip[x + 2];
            strip[x + 2] = t;
        }
        *sum = *sum * 31 + strip[(s * 7) % (Side * 4)];
    }
    TIFFClose(tif);
    return ok;
}



// A plain stdio reader of an uncompressed 24-bit TGA: the header, then
// each row read and widened to four bytes a pixel.
bool StdioTgaRead(const std::string &path, DWORD *sum)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    BYTE header[18];
    bool ok = fread(header, 1, 18, f) == 18 && header[16] == 24;
    DWORD width = header[12] | (header[13] << 8), height = header[14] | (header[15] << 8);
    ok = ok && fseek(f, header[0], SEEK_CUR) == 0 && width == Side && height == Side;
    std::vector<BYTE> in(width * 3), out(width * 4);
    *sum = 0;
    for (DWORD y = 0; y < height && ok; y++) {
        ok = fread(in.data(), 1, in.size(), f) == in.size();
        for (DWORD x = 0; x < width; x++) {
            out[x * 4] = in[x * 3];
            out[x * 4 + 1] = in[x * 3 + 1];
            out[x * 4 + 2] = in[x * 3 + 2];
            out[x * 4 + 3] = 255;
        }
        *sum = *sum * 31 + out[(y * 7) % (Side * 4)];
    }
    fclose(f);
    return ok;
}


// ---- Paths with an aim, each timed beside its anchor ----

struct Aim {
    const char *path, *anchorName;
    double most;                  // the largest ratio allowed
    bool (*prepare)(DWORD *sum);  // makes the files both sides use
    bool (*ours)(DWORD sum);
    bool (*anchor)(DWORD sum);
};

bool PrepareNothing(DWORD *sum)
{
    *sum = 0;
    return true;
}

bool OursLzwWrite(DWORD)
{
    return Write(1, BenchFile("aim-lzw.tif"), 32, FMT_COMPRESSED) == ERR_OK;
}

bool LibtiffLzwWrite(DWORD)
{
    return LibtiffWrite(BenchFile("aim-libtiff-lzw.tif"));
}

bool PrepareLzwRead(DWORD *sum)
{
    return Write(1, BenchFile("aim-read-lzw.tif"), 32, FMT_COMPRESSED) == ERR_OK &&
           Read(1, BenchFile("aim-read-lzw.tif"), sum) == ERR_OK;
}

bool OursLzwRead(DWORD expected)
{
    DWORD sum = 0;
    return Read(1, BenchFile("aim-read-lzw.tif"), &sum) == ERR_OK && sum == expected;
}

bool LibtiffLzwRead(DWORD expected)
{
    DWORD sum = 0;
    return LibtiffRead(BenchFile("aim-read-lzw.tif"), &sum) && sum == expected;
}

bool PrepareTgaRead(DWORD *sum)
{
    return Write(0, BenchFile("aim-24.tga"), 24, 0) == ERR_OK && Read(0, BenchFile("aim-24.tga"), sum) == ERR_OK;
}

bool OursTgaRead(DWORD expected)
{
    DWORD sum = 0;
    return Read(0, BenchFile("aim-24.tga"), &sum) == ERR_OK && sum == expected;
}

bool StdioTgaReadAnchor(DWORD expected)
{
    DWORD sum = 0;
    return StdioTgaRead(BenchFile("aim-24.tga"), &sum) && sum == expected;
}

const Aim Aims[] = {
    {"TIFF LZW write", "libtiff", 1.0, PrepareNothing, OursLzwWrite, LibtiffLzwWrite},
    {"TIFF LZW read", "libtiff", 1.0, PrepareLzwRead, OursLzwRead, LibtiffLzwRead},
    {"TGA 24-bit read", "stdio reader", 1.2, PrepareTgaRead, OursTgaRead, StdioTgaReadAnchor},
};

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Ours and the anchor alternate within each iteration, so that a machine
// busy with other work slows both alike.
void BM_Aim(benchmark::State &state)
{
    const Aim &aim = Aims[state.range(0)];
    DWORD sum = 0;
    if (!aim.prepare(&sum)) {
        state.SkipWithError("preparing the files failed");
        return;
    }
    double ours = 0, anchor = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bool ok = aim.ours(sum);
        auto t1 = std::chrono::steady_clock::now();
        ok = aim.anchor(sum) && ok;
        auto t2 = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("a run failed or gave other rows");
            break;
        }
        ours += Seconds(t0, t1);
        anchor += Seconds(t1, t2);
    }
    state.SetLabel(aim.path);
    state.counters["ours_ms"] = benchmark::Counter(ours * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["anchor_ms"] = benchmark::Counter(anchor * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = anchor > 0 ? ours / anchor : 0;
}

// ImageMagick decoding the same file and encoding it again in the same
// format and compression (one process per iteration): a rough outside
// figure for the paths without an aim.
void BM_MagickConvert(benchmark::State &state)
{
    const Variant &v = Variants[state.range(0)];
    std::string path = BenchFile(v.name), out = BenchFile((std::string("magick-") + v.name).c_str());
    if (Write(v.type, path, v.bits, v.flags) != ERR_OK) {
        state.SkipWithError("write failed");
        return;
    }
    const char *compress = !(v.flags & FMT_COMPRESSED) ? "None" : v.type == 0 ? "RLE" : v.bits <= 8 ? "RLE" : "LZW";
    std::string command = "convert '" + path + "' -compress " + compress + " '" + out + "' 2>/dev/null";
    for (auto _ : state)
        if (system(command.c_str()) != 0) {
            state.SkipWithError("convert failed");
            break;
        }
    state.SetLabel(v.name);
    state.SetBytesProcessed((int64_t)state.iterations() * Side * Side * 4);
}

BENCHMARK(BM_DriverWrite)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverRead)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aim)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MagickConvert)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeps each aim's figures and whether any run failed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Run> aims;
    bool failed = false;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                failed = true;
            else if (run.run_type == Run::RT_Iteration && run.counters.count("ratio"))
                aims[run.report_label] = run;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The aims that ran; a missed aim or a failed run fails.
bool PrintRatios(const RatioReporter &reporter)
{
    bool ok = !reporter.failed;
    printf("\n%-16s %10s %10s  %-13s %6s  %s\n", "path", "ours ms", "anchor ms", "anchor", "ratio", "aim");
    for (const Aim &aim : Aims) {
        auto found = reporter.aims.find(aim.path);
        if (found == reporter.aims.end())
            continue;
        const benchmark::UserCounters &c = found->second.counters;
        double ratio = c.at("ratio");
        bool met = ratio <= aim.most;
        ok = ok && met;
        printf("%-16s %10.3f %10.3f  %-13s %6.2f  at most %.1f: %s\n", aim.path, (double)c.at("ours_ms"),
               (double)c.at("anchor_ms"), aim.anchorName, ratio, aim.most, met ? "met" : "MISSED");
    }
    if (reporter.failed)
        printf("a benchmark failed\n");
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!MakeFolder()) {
        fprintf(stderr, "cannot make the benchmark folder\n");
        return 1;
    }
    TIFFSetWarningHandler(nullptr);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    RemoveFolder();
    benchmark::Shutdown();
    return PrintRatios(reporter) ? 0 : 1;
}
