// The palette, the ramp defaults and the palette files, the files checked
// byte for byte and read by ImageMagick as TGA colour maps.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "raster/palette.h"
#include "tests/support/fileprobe.h"

namespace {

std::string TempPath(const char *name)
{
    return std::string(PELLORA_BINARY_DIR) + "/" + name;
}

// A file that can't be opened gives an empty vector, the same as an empty file, so the callers
// check the size before they index or compare the bytes.
std::vector<BYTE> FileBytes(const std::string &path)
{
    std::vector<BYTE> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    // An int, because fgetc answers EOF outside the byte range; in a signed char a 0xFF byte would
    // look like the end of the file.
    int c;
    while ((c = fgetc(f)) != EOF)
        bytes.push_back((BYTE)c);
    fclose(f);
    return bytes;
}

void WriteBytes(const std::string &path, const std::vector<BYTE> &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    // A fatal assertion returns only from this helper, not from the test that called it, and it
    // needs the helper to return void.
    ASSERT_TRUE(f);
    // An empty vector may hand out a null pointer, so nothing is written then; opening with "wb"
    // has already left a file of zero length.
    if (!bytes.empty())
        fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// A header of a colour-map-only file.
std::vector<BYTE> Header(int mapLength, int entryBits, int mapType = 1, int imageType = 0)
{
    std::vector<BYTE> h(18, 0);
    h[1] = (BYTE)mapType;
    h[2] = (BYTE)imageType;
    // The length is stored low byte first: 300 is 0x012C, so byte 5 gets 0x2C and byte 6 gets 1;
    // 256 gives 0 and 1.
    h[5] = (BYTE)mapLength;
    h[6] = (BYTE)(mapLength >> 8);
    h[7] = (BYTE)entryBits;
    return h;
}

// One palette to write and one to read into. They start out different, so a reader that reports
// success but fills nothing fails the comparison.
struct Palettes {
    COLORSTRUCT built[PaletteEntries], read[PaletteEntries];
    Palettes()
    {
        DefaultPalette(built);
        // Every byte distinct from its neighbours, spare bytes included.
        for (int k = 0; k < PaletteEntries; k++)
            built[k].spare[0] = (BYTE)k, built[k].spare[1] = (BYTE)~k, built[k].spare[2] = 7;
        memset(read, 0x5C, sizeof read);
    }
};

TEST(Palette, DefaultEntriesAndRecords)
{
    COLORSTRUCT p[PaletteEntries];
    DefaultPalette(p);
    const struct { int k; BYTE r, g, b; } cases[] = {
        {0, 0, 0, 0}, {1, 255, 0, 0}, {31, 255, 0, 255}, {96, 0xe7, 0xd4, 0xb6},
        {112, 255, 255, 255}, {127, 0, 0, 0}, {224, 0, 0x40, 0x40}, {254, 255, 255, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(p[c.k].red, c.r) << c.k;
        EXPECT_EQ(p[c.k].green, c.g) << c.k;
        EXPECT_EQ(p[c.k].blue, c.b) << c.k;
        EXPECT_EQ(p[c.k].alpha, 255) << c.k;
    }
    EXPECT_EQ(p[112].lightness, 255);  // the HLS and CMYK halves are filled in
    EXPECT_EQ(p[1].cyan, 0);
}

TEST(Ramp, DefaultsAndPatchRange)
{
    // The second argument changes only alphas among the fields checked here: keys[2] has alpha 255
    // with 0 and alpha 0 with 1, while the red of patches[2] is 255 in the ramp made with 1.
    RAMPSTRUCT fill, clear;
    DefaultRamp(&fill, 0);
    DefaultRamp(&clear, 1);
    EXPECT_EQ(fill.type, RAMP_4PT);
    EXPECT_EQ(fill.reserved, 255);
    EXPECT_EQ(fill.centreX, 500);
    EXPECT_EQ(fill.keys[0].lightness, 100);  // stored as listed, not converted
    EXPECT_EQ(fill.keys[2].alpha, 255);
    EXPECT_EQ(clear.keys[2].alpha, 0);
    EXPECT_EQ(clear.patches[1].alpha, 0);
    EXPECT_EQ(clear.patches[2].red, 255);
    EXPECT_EQ(fill.keys[4].cyan, 50);
    // Both ends are clamped to 0..19, then a first patch above the last is lowered to it: 1..31
    // gives 1..19, 40..255 gives 19..19, and the reversed 9..3 gives 3..3, not 9..9.
    const struct { int first, last, wantFirst, wantLast; } cases[] = {
        {1, 31, 1, 19}, {0, 5, 0, 5}, {40, 255, 19, 19}, {9, 3, 3, 3}, {-4, -2, 0, 0},
    };
    for (const auto &c : cases) {
        fill.firstPatch = c.first;
        fill.lastPatch = c.last;
        int f, l;
        RampPatchRange(&fill, &f, &l);
        EXPECT_EQ(f, c.wantFirst) << c.first << " " << c.last;
        EXPECT_EQ(l, c.wantLast) << c.first << " " << c.last;
    }
}

TEST(PaletteFile, PalRoundTripsEveryByte)
{
    Palettes p;
    const std::string path = TempPath("round.pal");
    ASSERT_EQ(WritePaletteFile(path.c_str(), p.built, PALFILE_PAL), 0);
    const std::vector<BYTE> bytes = FileBytes(path);
    // An 18-byte header and 256 records of 16 bytes: 18 + 4096 = 4114. The size must hold before
    // the iterators and the memcmp below reach into the vector.
    ASSERT_EQ(bytes.size(), 4114u);
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 18), Header(256, 128));
    // The PAL form is the records as they lie in memory, so a change to the layout of COLORSTRUCT
    // changes the file format and fails here.
    EXPECT_EQ(memcmp(bytes.data() + 18, p.built, 4096), 0);
    ASSERT_EQ(ReadPaletteFile(path.c_str(), p.read), 0);
    EXPECT_EQ(memcmp(p.read, p.built, sizeof p.built), 0);
}

TEST(PaletteFile, ColKeepsColoursAndRecomputesTheOtherModels)
{
    Palettes p;
    p.built[5].lightness = 3;  // out of step: the reader recomputes it
    // The form follows the extension, whatever the kind asked for.
    const std::string path = TempPath("round.CoL");
    ASSERT_EQ(WritePaletteFile(path.c_str(), p.built, PALFILE_PAL), 0);
    const std::vector<BYTE> bytes = FileBytes(path);
    // Four bytes an entry instead of sixteen: 18 + 256 * 4 = 1042. The mixed case of the name
    // shows that the extension is matched without regard to case.
    ASSERT_EQ(bytes.size(), 1042u);
    EXPECT_EQ(bytes[7], 32);
    for (int k = 0; k < PaletteEntries; k++)
        ASSERT_EQ(memcmp(bytes.data() + 18 + 4 * k, &p.built[k], 4), 0) << k;
    ASSERT_EQ(ReadPaletteFile(path.c_str(), p.read), 0);
    // Compared with a fresh default palette and not with p.built, whose entry 5 carries the wrong
    // lightness on purpose. The colours are the same in both, so the recomputed models must match
    // the defaults.
    COLORSTRUCT want[PaletteEntries];
    DefaultPalette(want);
    for (int k = 0; k < PaletteEntries; k++) {
        // A grey keeps the hue byte that stood in the record.
        EXPECT_EQ(memcmp(&p.read[k], &want[k], 6), 0) << k;
        EXPECT_EQ(memcmp(&p.read[k].hlsAlpha, &want[k].hlsAlpha, 6), 0) << k;
        // Without saturation the colour doesn't determine a hue, so the file can't restore it and
        // the byte is left unchecked.
        if (want[k].saturation) {
            EXPECT_EQ(p.read[k].hue, want[k].hue) << k;
        }
    }
    // Kind 2 writes the COL form under any name.
    ASSERT_EQ(WritePaletteFile(TempPath("kind2.pal").c_str(), p.built, PALFILE_COL), 0);
    EXPECT_EQ(FileBytes(TempPath("kind2.pal")).size(), 1042u);
}

TEST(PaletteFile, NarrowAndForeignColourMaps)
{
    Palettes p;
    // The target starts as a known palette, so that the entries beyond a short map can be shown to
    // stay untouched.
    memcpy(p.read, p.built, sizeof p.built);
    // Sixteen entries of 24 bits under a true-colour header.
    std::vector<BYTE> file = Header(16, 24, 0, 2);
    // Entries are stored blue, green, red. The largest blue is 15 * 16 = 240, so none wraps in the
    // byte.
    for (int k = 0; k < 16; k++)
        file.insert(file.end(), {(BYTE)(k * 16), (BYTE)k, 200});
    const std::string path = TempPath("sixteen.tga");
    WriteBytes(path, file);
    ASSERT_EQ(ReadPaletteFile(path.c_str(), p.read), 0);
    for (int k = 0; k < 16; k++) {
        EXPECT_EQ(p.read[k].blue, k * 16);
        EXPECT_EQ(p.read[k].green, k);
        EXPECT_EQ(p.read[k].red, 200);
        // A 24-bit entry has no alpha byte, so the reader supplies one: entry 0 becomes
        // transparent and the others opaque.
        EXPECT_EQ(p.read[k].alpha, k ? 255 : 0);
    }
    EXPECT_EQ(memcmp(p.read + 16, p.built + 16, sizeof(COLORSTRUCT) * 240), 0);
    // A map of 300 entries reads the first 256.
    file = Header(300, 32);
    for (int k = 0; k < 300; k++)
        file.insert(file.end(), {(BYTE)k, 1, 2, 3});
    WriteBytes(path, file);
    ASSERT_EQ(ReadPaletteFile(path.c_str(), p.read), 0);
    // Entry 255 is the last that fits the palette; the 44 entries after it have no record to go to
    // and must not be written past the array.
    EXPECT_EQ(p.read[255].blue, 255);
    EXPECT_EQ(p.read[255].alpha, 3);
}

TEST(PaletteFile, DamagedFilesLeaveThePaletteAsItWas)
{
    Palettes p;
    const std::string good = TempPath("good.pal");
    ASSERT_EQ(WritePaletteFile(good.c_str(), p.built, PALFILE_PAL), 0);
    const std::vector<BYTE> whole = FileBytes(good);
    // 136 bits are 17 bytes, one more than a record holds. The map is given its full length, so
    // the file is refused for its entry width and not for being short.
    std::vector<BYTE> wide = Header(256, 136);
    wide.resize(18 + 256 * 17, 9);
    std::vector<BYTE> zeroBits = Header(256, 0);
    // The short map keeps 4000 - 18 = 3982 bytes, which is 248 whole records and 14 bytes of the
    // next. Even the whole records must not reach the palette, so a reader has to check the full
    // map before it changes anything.
    const struct { const char *name; std::vector<BYTE> bytes; } cases[] = {
        {"short map", std::vector<BYTE>(whole.begin(), whole.begin() + 4000)},
        {"short header", std::vector<BYTE>(whole.begin(), whole.begin() + 10)},
        {"empty", {}},
        {"17-byte entries", wide},
        {"0-bit entries", zeroBits},
    };
    const std::string path = TempPath("damaged.pal");
    for (const auto &c : cases) {
        WriteBytes(path, c.bytes);
        memcpy(p.read, p.built, sizeof p.built);
        EXPECT_EQ(ReadPaletteFile(path.c_str(), p.read), -2) << c.name;
        EXPECT_EQ(memcmp(p.read, p.built, sizeof p.built), 0) << c.name;
    }
    // A file that can't be opened answers -1, apart from the -2 of a file that opens but holds no
    // usable map.
    EXPECT_EQ(ReadPaletteFile(TempPath("no such file.pal").c_str(), p.read), -1);
    EXPECT_EQ(WritePaletteFile(TempPath("no/such/folder.pal").c_str(), p.built, 1), -1);
}

// A save that fails part-way (the file may not pass half its size) keeps
// the file that was there, in either form, and leaves nothing beside it; a
// save that succeeds replaces it.
TEST(PaletteFile, AFailedSaveKeepsTheOldFile)
{
    Palettes p;
    const std::string folder = TempPath("palsave");
    // The folder is emptied of an earlier run's files, since the listing below must show the saved
    // file alone.
    ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir '" + folder + "'").c_str()), 0);
    COLORSTRUCT other[PaletteEntries];
    memset(other, 0x33, sizeof other);
    // Both limits stop the write before its end: a PAL file needs 4114 bytes and gets 2048, a COL
    // file needs 1042 and gets 1024.
    const struct { const char *name; rlim_t limit; } cases[] = {{"keep.pal", 2048}, {"keep.col", 1024}};
    for (const auto &c : cases) {
        const std::string path = folder + "/" + c.name;
        ASSERT_EQ(WritePaletteFile(path.c_str(), p.built, 0), 0) << c.name;
        const std::vector<BYTE> before = FileBytes(path);
        {
            // The limit lives only in this block; the save after it has to succeed without one.
            FileSizeLimit limit(c.limit);
            EXPECT_EQ(WritePaletteFile(path.c_str(), other, 0), -3) << c.name;
        }
        EXPECT_EQ(FileBytes(path), before) << c.name;
        // The listing would also show a partly written temporary file, which a failed save has to
        // remove.
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{c.name}) << c.name;
        ASSERT_EQ(WritePaletteFile(path.c_str(), other, 0), 0) << c.name;
        EXPECT_EQ(FileBytes(path).size(), before.size()) << c.name;
        EXPECT_NE(FileBytes(path), before) << c.name;
        // Removed so that the next case again finds its own file alone in the folder.
        unlink(path.c_str());
    }
}

TEST(PaletteFile, ImageMagickReadsTheColourMap)
{
    if (system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    COLORSTRUCT palette[PaletteEntries];
    DefaultPalette(palette);
    for (int k = 0; k < PaletteEntries; k++)  // distinct colours, so none merge
        palette[k].blue = (BYTE)k, palette[k].green = (BYTE)(k * 7), palette[k].red = (BYTE)(255 - k);
    const std::string path = TempPath("magick.col");
    ASSERT_EQ(WritePaletteFile(path.c_str(), palette, PALFILE_COL), 0);
    // A map without pixels is no image to ImageMagick: the file as written
    // gets a 16 x 16 top-down image of the indexes 0..255 after its map, so
    // every pixel shows one entry of the map.
    std::vector<BYTE> bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), 1042u);
    // The header now describes a colour-mapped image (type 1) with low size bytes of 16 and 8-bit
    // indexes; 0x20 puts the first row at the top, so index k lands at column k % 16, row k / 16.
    bytes[2] = 1;
    bytes[12] = bytes[14] = 16;
    bytes[16] = 8;
    bytes[17] = 0x20;
    for (int k = 0; k < PaletteEntries; k++)
        bytes.push_back((BYTE)k);
    const std::string image = TempPath("magick.tga");
    WriteBytes(image, bytes);
    // The error output is joined to the text, so a complaint from convert shows up in the failure
    // message below.
    const std::string command = "convert 'tga:" + image + "' -depth 8 txt:- 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    pclose(pipe);
    int found = 0;
    for (int k = 0; k < PaletteEntries; k++) {
        char entry[64];
        // The leading newline ties the match to the start of a line, or "1,0:" would also be found
        // inside "11,0:". The bracket stays open because an alpha value may follow. Entry 17 looks
        // for "1,1: (238,119,17".
        snprintf(entry, sizeof entry, "\n%d,%d: (%d,%d,%d", k % 16, k / 16, palette[k].red,
                 palette[k].green, palette[k].blue);
        found += text.find(entry) != std::string::npos;
    }
    EXPECT_EQ(found, PaletteEntries) << text.substr(0, 2000);
}

}  // namespace
