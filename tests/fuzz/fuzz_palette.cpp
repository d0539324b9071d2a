// The palette file reader and the queue line parser under libFuzzer.
// FUZZ_QUEUE set: every input is one APPLY:RAMPS-style queue line, parsed
// into a tool state whose fill ramp is then put to use; otherwise every
// input is read as a palette file, handed over as a file in memory. Seeds
// are written into the corpus folder before the run starts.
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "imagestore/imagestore.h"
#include "raster/palette.h"
#include "shell/queue.h"
#include "shell/shell.h"

static int InputFd = -1;
static char InputPath[64];
static TOOLSTATESTRUCT *State;
static QUEUESTRUCT *Queue;

static void WriteSeed(const char *name, const void *bytes, size_t size)
{
    char path[128];
    snprintf(path, sizeof path, "corpus/%s", name);
    FILE *f = fopen(path, "wb");
    if (!f)
        return;
    fwrite(bytes, 1, size, f);
    fclose(f);
}

static void WriteSeeds()
{
#ifdef FUZZ_QUEUE
    static const char *lines[] = {
        "APPLY:RAMPS TYPE=CIRC MODE=ALPHA ANGLE=45 CENTER=250,750 RANGE=0,19",
        "apply:ramps p=1,2,3,4 pc=5,6,7,8,9 PATCH5=0x10,010,255,0 ty=l",
        "APPLY:RAMPS FILENAME=\"a b\" RANGE=300,5",
    };
    for (size_t i = 0; i < sizeof lines / sizeof *lines; i++) {
        char name[32];
        snprintf(name, sizeof name, "seed-%zu.que", i);
        WriteSeed(name, lines[i], strlen(lines[i]));
    }
#else
    COLORSTRUCT palette[PaletteEntries];
    DefaultPalette(palette);
    WritePaletteFile("corpus/seed.pal", palette, PALFILE_PAL);
    WritePaletteFile("corpus/seed.col", palette, PALFILE_COL);
    static const unsigned char narrow[18 + 2 + 3 * 4] = {2, 1, 0, 0, 0, 4, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'i', 'd'};
    WriteSeed("seed-narrow.tga", narrow, sizeof narrow);
#endif
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    InitializeCriticalSection(&ToolStateLock);
    InputFd = memfd_create("palette-input", 0);
    snprintf(InputPath, sizeof InputPath, "/proc/self/fd/%d", InputFd);
    State = (TOOLSTATESTRUCT *)MemCalloc(1, sizeof(TOOLSTATESTRUCT));
    Queue = (QUEUESTRUCT *)MemCalloc(1, sizeof(QUEUESTRUCT));
    if (!State || !Queue)
        return 1;
    DefaultPalette(State->palette);
    DefaultRamp(&State->fillRamp, 0);
    tlsToolState = State;
    tlsQueue = Queue;
    WriteSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
#ifdef FUZZ_QUEUE
    size_t n = size < sizeof Queue->line - 1 ? size : sizeof Queue->line - 1;
    memcpy(Queue->line, data, n);
    Queue->line[n] = 0;
    Queue->parsePos = Queue->line;
    Queue->lineEnd = Queue->line + n;
    ParseQueueLine(NULL, Queue);
    // The patches in use stay within the twenty, whatever RANGE= gave.
    int first, last;
    RampPatchRange(&State->fillRamp, &first, &last);
    volatile BYTE sum = 0;
    for (int i = first; i <= last; i++)
        sum = (BYTE)(sum + State->fillRamp.patches[i].red);
    (void)sum;
#else
    if (ftruncate(InputFd, 0) != 0 || pwrite(InputFd, data, size, 0) != (ssize_t)size)
        return 0;
    ReadPaletteFile(InputPath, State->palette);
    WritePaletteFile("out.pal", State->palette, PALFILE_PAL);
#endif
    return 0;
}
