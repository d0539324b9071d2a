// The settings file and the CMYK tables under libFuzzer, each input handed
// over as a file in memory. FUZZ_CMYK set: the input is a CLT file, up to
// its first byte 0x1C, and the CLC file after it (none without that byte);
// the record read is built, written out again and put to use on a row of
// pixels. Otherwise the input is the settings file, read into the settings
// variables, which are written out again and put back to their built-in
// values. Seeds are written by the program's own writers into the corpus
// folder before the run starts.
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <initializer_list>

#include "raster/cmyk.h"
#include "shell/settings.h"
#include "shell/shell.h"

static int InputFd[2] = {-1, -1};
static char InputPath[2][64];

static bool Hand(int i, const uint8_t *data, size_t size)
{
    return ftruncate(InputFd[i], 0) == 0 && pwrite(InputFd[i], data, size, 0) == (ssize_t)size;
}

static void WriteSeeds()
{
#ifdef FUZZ_CMYK
    CMYKCALSTRUCT record = {};
    for (int t = 0; t < CMYKCurveCount; t++)
        record.param[t] = t < 7 ? 10 * t : 180;
    BuildCMYKTables(&record);
    for (int t = 0; t < CMYKCurveCount; t++)
        SetDefaultControlPoints(&record, t);
    WriteCMYKTables("corpus/seed.clt", "corpus/seed.clc", &record, "w");
    // The two joined as one input.
    FILE *out = fopen("corpus/seed-both", "wb");
    for (const char *name : {"corpus/seed.clt", "corpus/seed.clc"}) {
        FILE *in = fopen(name, "rb");
        char buf[4096];
        size_t n;
        while (in && out && (n = fread(buf, 1, sizeof buf, in)) > 0)
            fwrite(buf, 1, n, out);
        if (in)
            fclose(in);
        if (out && name[13] == 't')
            fputc(0x1C, out);
    }
    if (out)
        fclose(out);
#else
    WriteSettingsFile("corpus/seed.ini");
#endif
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    for (int i = 0; i < 2; i++) {
        InputFd[i] = memfd_create("settings-input", 0);
        snprintf(InputPath[i], sizeof InputPath[i], "/proc/self/fd/%d", InputFd[i]);
    }
    WriteSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
#ifdef FUZZ_CMYK
    const uint8_t *split = (const uint8_t *)memchr(data, 0x1C, size);
    size_t tableSize = split ? (size_t)(split - data) : size;
    if (!Hand(0, data, tableSize) || !Hand(1, split ? split + 1 : data, split ? size - tableSize - 1 : 0))
        return 0;
    static CMYKCALSTRUCT record;
    memset(&record, 0, sizeof record);
    char curves[MAX_PATH];
    snprintf(curves, sizeof curves, "%s", split ? InputPath[1] : "");
    if (ReadCMYKTables(InputPath[0], curves, &record) != 0)
        return 0;
    for (int t = 0; t < CMYKCurveCount; t++)
        SetDefaultControlPoints(&record, t);
    WriteCMYKTables("out.clt", "out.clc", &record, "w");
    BuildCMYKTables(&record);
    CMYKCALSTRUCT *was = GetActiveCMYKCal();
    SetActiveCMYKCal(&record);
    BYTE row[5 * 64];
    for (size_t i = 0; i < sizeof row; i++)
        row[i] = (BYTE)(i * 37);
    ConvertCMYKRow(&record, row, 64, 5, CMYK_TO_RGB);
    ConvertCMYKRow(&record, row, 64, 5, RGB_TO_CMYK);
    SetActiveCMYKCal(was);
#else
    if (!Hand(0, data, size))
        return 0;
    ReadSettingsFile(InputPath[0]);
    WriteSettingsFile("out.ini");
    ResetSettings();
#endif
    return 0;
}
