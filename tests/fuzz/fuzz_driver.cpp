// The program's own TGA or TIFF driver under libFuzzer: the input as a
// file, opened, read row by row, read at random where the driver allows,
// and described for the file dialogs.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "imagestore/filedriver.h"
#include "imagestore/imagestore.h"
#include "imagestore/tga.h"
#include "imagestore/tiff.h"
#include "shell/shell.h"

static std::string InputPath()
{
    const char *folder = getenv("TMPDIR");
    return std::string(folder ? folder : "/tmp") + "/fuzz-driver-" + std::to_string(getpid()) +
           (FUZZ_TYPE == 0 ? ".tga" : ".tif");
}

// The drivers report a damaged file in a box; under the fuzzer it is
// answered at once instead of waiting in its modal loop.
static int SwallowBox(HWND, const char *, const char *, UINT)
{
    return IDOK;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = InputPath();
    MessageBoxSink = SwallowBox;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    IMAGEWINSTRUCT *img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
    img->typeCode = FUZZ_TYPE;
    img->sourceHandle = INVALID_HANDLE_VALUE;
    if (FileDriverTable.OpenRead[FUZZ_TYPE](path.c_str(), img, 4, 1) == ERR_OK) {
        if (img->width == 0 || img->height == 0 || !img->driverState)
            __builtin_trap();
        int result = FileDriverTable.StartRead[FUZZ_TYPE](img);
        BYTE *row;
        for (DWORD y = 0; y < img->height && y < 4096 && result == ERR_OK; y++)
            result = FileDriverTable.ReadNextRow[FUZZ_TYPE](img, (y & 3) == 3 ? nullptr : &row);
        if (!(img->formatFlags & FMT_NOREREAD) && img->width <= 4096) {
            BYTE *span = (BYTE *)MemAlloc((size_t)img->width * 5);
            for (DWORD y = 0; y < img->height && y < 8 && span; y++)
                FileDriverTable.ReadRowSpan[FUZZ_TYPE](img, span, 0, (int)img->width - 1, (int)y);
            MemFree(span);
        }
        FileDriverTable.Close[FUZZ_TYPE](img);
    }
    MemFree(img->driverState);
    MemFree(img);
    IMAGEINFOSTRUCT info = {};
    if (FUZZ_TYPE == 0)
        GetTgaFileInfo(path.c_str(), &info);
    else
        GetTifFileInfo(path.c_str(), &info);
    return 0;
}
