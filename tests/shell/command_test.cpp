// Commands of the dispatcher that work on the tool state.
#include "shell/shell.h"
#include "raster/palette.h"
#include "resources/commands.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

TEST(Command, PaletteReloadReadsThePaletteFileChosenLast)
{
    TOOLSTATESTRUCT *saved = tlsToolState;
    TOOLSTATESTRUCT *t = (TOOLSTATESTRUCT *)calloc(1, sizeof *t);
    tlsToolState = t;
    DefaultPalette(t->palette);
    COLORSTRUCT inFile[PaletteEntries];
    DefaultPalette(inFile);
    inFile[200].red = 1, inFile[200].spare[0] = 9;
    const std::string path = std::string(PELLORA_BINARY_DIR) + "/reload.pal";
    ASSERT_EQ(WritePaletteFile(path.c_str(), inFile, PALFILE_PAL), 0);

    // No name chosen yet, then a name.
    EXPECT_EQ(DoCommand(NULL, WM_COMMAND, IDM_PALETTE_RELOAD, 0), 0);
    EXPECT_NE(memcmp(t->palette, inFile, sizeof inFile), 0);
    snprintf(t->fileNames[ToolFilePalette], MAX_PATH, "%s", path.c_str());
    EXPECT_EQ(DoCommand(NULL, WM_COMMAND, IDM_PALETTE_RELOAD, 0), 0);
    EXPECT_EQ(memcmp(t->palette, inFile, sizeof inFile), 0);

    // A file cut short since leaves the palette as it is.
    DefaultPalette(t->palette);
    FILE *f = fopen(path.c_str(), "r+b");
    ASSERT_TRUE(f);
    ASSERT_EQ(ftruncate(fileno(f), 2000), 0);
    fclose(f);
    EXPECT_EQ(DoCommand(NULL, WM_COMMAND, IDM_PALETTE_RELOAD, 0), 0);
    COLORSTRUCT builtIn[PaletteEntries];
    DefaultPalette(builtIn);
    EXPECT_EQ(memcmp(t->palette, builtIn, sizeof builtIn), 0);

    tlsToolState = saved;
    free(t);
}

}  // namespace
