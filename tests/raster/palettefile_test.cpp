// Palette files: a TGA file that holds only a 256-entry colour map. A
// short file leaves the palette as it was.
#include "raster/palette.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace {

std::string WritePalette(const char *name, int entries, int idLength)
{
    std::string path = std::string("/tmp/pellora-pal-") + std::to_string(getpid()) + "-" + name;
    FILE *f = fopen(path.c_str(), "wb");
    unsigned char header[18] = {(unsigned char)idLength, 1, 1, 0, 0, 0, 1, 24};
    fwrite(header, 1, sizeof header, f);
    for (int i = 0; i < idLength; i++)
        fputc('i', f);
    for (int k = 0; k < entries; k++) {
        unsigned char bgr[3] = {(unsigned char)k, (unsigned char)(255 - k), 7};
        fwrite(bgr, 1, 3, f);
    }
    fclose(f);
    return path;
}

TEST(PaletteFile, AWholeMapReplacesThePaletteAndAShortOneNothing)
{
    COLORSTRUCT palette[256] = {};
    std::string whole = WritePalette("whole.pal", 256, 5);
    EXPECT_EQ(ReadPaletteFile(whole.c_str(), palette), 0);
    EXPECT_EQ(palette[10].blue, 10);
    EXPECT_EQ(palette[10].green, 245);
    EXPECT_EQ(palette[10].red, 7);
    EXPECT_EQ(palette[10].alpha, 255);

    COLORSTRUCT kept[256];
    memcpy(kept, palette, sizeof kept);
    std::string shortFile = WritePalette("short.pal", 100, 0);
    EXPECT_EQ(ReadPaletteFile(shortFile.c_str(), palette), -2);
    EXPECT_EQ(memcmp(kept, palette, sizeof kept), 0);
    const std::string missing = std::string(PELLORA_BINARY_DIR) + "/no-such-folder/default.pal";
    EXPECT_EQ(ReadPaletteFile(missing.c_str(), palette), -1);
    EXPECT_EQ(memcmp(kept, palette, sizeof kept), 0);
    unlink(whole.c_str());
    unlink(shortFile.c_str());
}

// A device or a FIFO in a palette file's place is refused at once (the
// FIFO has no writer) and leaves the palette as it was.
TEST(PaletteFile, DevicesAndFifosAreRefused)
{
    COLORSTRUCT palette[256] = {}, kept[256];
    for (int k = 0; k < 256; k++)
        palette[k].blue = (BYTE)k;
    memcpy(kept, palette, sizeof kept);
    const std::string fifo = std::string("/tmp/pellora-pal-") + std::to_string(getpid()) + "-fifo.pal";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {std::string("/dev/zero"), fifo}) {
        EXPECT_EQ(ReadPaletteFile(path.c_str(), palette), -2) << path;
        EXPECT_EQ(memcmp(kept, palette, sizeof kept), 0) << path;
    }
    unlink(fifo.c_str());
}

} // namespace
