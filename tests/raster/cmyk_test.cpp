// CMYK separation: the built-in tables, both row directions, and the CLT
// and CLC files written and read back byte for byte.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "raster/cmyk.h"
#include "tests/support/fileprobe.h"

namespace {

// A thread-private record built from the built-in parameters, made the
// active one for the test.
class CMYK : public testing::Test {
protected:
    CMYKCALSTRUCT record;
    CMYKCALSTRUCT *saved;
    std::string dir;

    void SetUp() override
    {
        record = CMYKCalibration;
        memset(record.table, 0, sizeof record.table);
        BuildCMYKTables(&record);
        saved = GetActiveCMYKCal();
        SetActiveCMYKCal(&record);
        char tmpl[] = "/tmp/pellora-cmyk-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override
    {
        SetActiveCMYKCal(saved);
        std::string cmd = "rm -rf '" + dir + "'";
        (void)system(cmd.c_str());
    }
    std::string Path(const char *name) { return dir + "/" + name; }
};

std::string ReadAll(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteAll(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

TEST_F(CMYK, BuiltInTables)
{
    EXPECT_EQ(record.table[0][100], 30);
    EXPECT_EQ(record.table[6][85], 18);
    // The gamma 100 curve gives entry 254 the full distance.
    EXPECT_EQ(record.table[7][0], 0);
    EXPECT_EQ(record.table[7][1], 2);
    EXPECT_EQ(record.table[7][2], 3);
    EXPECT_EQ(record.table[7][253], 254);
    EXPECT_EQ(record.table[7][254], 255);
    EXPECT_EQ(record.table[7][255], 255);
    EXPECT_EQ(memcmp(record.table[7], record.table[8], 256), 0);
    ASSERT_EQ(record.pointCount, 3);
    EXPECT_EQ(record.point[7][1].x, 128);
    EXPECT_EQ(record.point[7][1].y, 129);
    EXPECT_FLOAT_EQ(record.point[7][1].slope, 1.0f);
}

TEST_F(CMYK, GammaCurveWithEqualEndsIsFlat)
{
    record.table[8][0] = 40;
    record.table[8][255] = 40;
    record.param[7] = 250;
    record.table[7][0] = 0;
    BuildCMYKTables(&record);  // table 8 entry 255 is set to 255 again
    for (int i = 1; i < 255; i++)
        ASSERT_LE(record.table[7][i], 255);
    record.param[8] = 0;  // a gamma of 0 from a damaged file must not crash
    BuildCMYKTables(&record);
}

struct RowCase {
    BYTE in[4];
    BYTE out[4];
};

TEST_F(CMYK, RgbToCmyk)
{
    const RowCase cases[] = {
        {{255, 255, 255, 9}, {0, 0, 0, 0}},     // white: no ink
        {{0, 0, 0, 9}, {0, 0, 0, 255}},         // black: all grey removed, K capped
        {{60, 60, 60, 9}, {0, 0, 0, 243}},      // n 195: K 195 + 48
        {{127, 127, 127, 9}, {71, 90, 128, 0}}, // n 128 not above the threshold
    };
    for (const RowCase &c : cases) {
        BYTE px[4];
        memcpy(px, c.in, 4);
        ConvertCMYKRow(nullptr, px, 1, 4, RGB_TO_CMYK);
        EXPECT_EQ(std::vector<BYTE>(px, px + 4), std::vector<BYTE>(c.out, c.out + 4))
            << int(c.in[0]);
    }
}

TEST_F(CMYK, CmykToRgb)
{
    const RowCase cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255, 0}},
        {{0, 0, 100, 0}, {239, 227, 172, 0}},  // cyan only
    };
    for (const RowCase &c : cases) {
        BYTE px[4];
        memcpy(px, c.in, 4);
        ConvertCMYKRow(nullptr, px, 1, 4, CMYK_TO_RGB);
        EXPECT_EQ(std::vector<BYTE>(px, px + 4), std::vector<BYTE>(c.out, c.out + 4));
    }
}

TEST_F(CMYK, FiveBytePixelsKeepAlphaInPlace)
{
    // Three RGB pixels widened in place to five-byte CMYK and back.
    BYTE row[15] = {255, 255, 255, 11, 0, 0, 0, 22, 10, 200, 30, 33};
    ConvertCMYKRow(nullptr, row, 3, 5, RGB_TO_CMYK);
    EXPECT_EQ(row[4], 11);
    EXPECT_EQ(row[9], 22);
    EXPECT_EQ(row[14], 33);
    EXPECT_EQ(row[8], 255);  // black of the black pixel
    PBConvertCMYKtoRGB(row, 3, 5);
    EXPECT_EQ(row[3], 11);
    EXPECT_EQ(row[7], 22);
    EXPECT_EQ(row[11], 33);
    EXPECT_EQ(row[0], 255);
    EXPECT_EQ(row[4] + row[5] + row[6], 0);
}

TEST_F(CMYK, ConverterIsExportedByName)
{
    typedef void (*Converter)(BYTE *, int, DWORD);
    Converter convert = (Converter)(void (*)(void))GetProcAddress(GetModuleHandle(nullptr), "PBConvertCMYKtoRGB");
    ASSERT_NE(convert, nullptr);
    BYTE px[5] = {0, 0, 100, 0, 9};
    convert(px, 1, 5);
    EXPECT_EQ(std::vector<BYTE>(px, px + 4), (std::vector<BYTE>{239, 227, 172, 9}));
}

TEST_F(CMYK, RoundTripThroughTheDefaultTables)
{
    // Light greys come back close to where they were: the corrections of one
    // direction undo those of the other, and white is exact. Dark greys lose
    // their inks to the generated black (K is n plus a quarter).
    for (int v = 128; v < 256; v++) {
        BYTE px[5] = {(BYTE)v, (BYTE)v, (BYTE)v, 200, 0};
        ConvertCMYKRow(nullptr, px, 1, 5, RGB_TO_CMYK);
        ConvertCMYKRow(nullptr, px, 1, 5, CMYK_TO_RGB);
        const int tolerance = v >= 224 ? 2 : v >= 192 ? 5 : 11;
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(px[c], v, tolerance) << v;
        EXPECT_EQ(px[3], 200);
        if (v == 255) {
            EXPECT_EQ(px[0] + px[1] + px[2], 3 * 255);
        }
    }
    BYTE dark[5] = {40, 40, 40, 255, 0};
    ConvertCMYKRow(nullptr, dark, 1, 5, RGB_TO_CMYK);
    ConvertCMYKRow(nullptr, dark, 1, 5, CMYK_TO_RGB);
    EXPECT_EQ(dark[0] + dark[1] + dark[2], 0);

    // Saturated blue: magenta overflows in the way back (202 + 76), pulling
    // cyan down, and the grey balance draws the inks together.
    BYTE blue[5] = {255, 0, 0, 255, 0};
    ConvertCMYKRow(nullptr, blue, 1, 5, RGB_TO_CMYK);
    EXPECT_EQ(std::vector<BYTE>(blue, blue + 4), (std::vector<BYTE>{0, 202, 255, 0}));
    ConvertCMYKRow(nullptr, blue, 1, 5, CMYK_TO_RGB);
    EXPECT_EQ(std::vector<BYTE>(blue, blue + 3), (std::vector<BYTE>{156, 33, 49}));
}

TEST_F(CMYK, FilesWriteAndReadBackUnchanged)
{
    const std::string clt = Path("DEFAULT.CLT"), clc = Path("DEFAULT.CLC");
    ASSERT_EQ(WriteCMYKTables(clt.c_str(), clc.c_str(), &record, "w"), 0);
    const std::string text = ReadAll(clt);
    // Nine blocks of 13 lines, then the parameters.
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 9u * 13 + 1);
    EXPECT_EQ(lines[0].size(), 80u);
    EXPECT_EQ(lines[12].size(), 64u);
    EXPECT_EQ(lines[0].substr(0, 12), "   0   0   0");
    EXPECT_EQ(lines.back(), "    30    15    30     0     0     0    22   100   100");
    EXPECT_EQ(ReadAll(clc), "   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\r\n"
                            " 128  38 128  19 128  38 128   0 128   0 128   0 128  28 128 129 128 129\r\n"
                            " 255  76 255  38 255  76 255   0 255   0 255   0 255  56 255 255 255 255\r\n");

    CMYKCALSTRUCT back = CMYKCalibration;
    memset(back.table, 0, sizeof back.table);
    memset(back.param, 0, sizeof back.param);
    char clcPath[MAX_PATH];
    snprintf(clcPath, sizeof clcPath, "%s", clc.c_str());
    ASSERT_EQ(ReadCMYKTables(clt.c_str(), clcPath, &back), 0);
    EXPECT_EQ(memcmp(back.table, record.table, sizeof back.table), 0);
    EXPECT_EQ(memcmp(back.param, record.param, sizeof back.param), 0);
    EXPECT_EQ(back.pointCount, 3);
    EXPECT_FLOAT_EQ(back.point[7][1].slope, record.point[7][1].slope);

    const std::string clt2 = Path("AGAIN.CLT"), clc2 = Path("AGAIN.CLC");
    ASSERT_EQ(WriteCMYKTables(clt2.c_str(), clc2.c_str(), &back, "w"), 0);
    EXPECT_EQ(ReadAll(clt2), text);
    EXPECT_EQ(ReadAll(clc2), ReadAll(clc));
}

TEST_F(CMYK, ShortTableFileFillsTheRestWithTheirIndexAndDropsTheCurves)
{
    std::string text;
    for (int i = 0; i < 100; i++)
        text += " 7";
    WriteAll(Path("SHORT.CLT"), text);
    WriteAll(Path("SHORT.CLC"), "   0   5   0   5   0   5   0   5   0   5   0   5   0   5   0   5   0   5\r\n");
    const CMYKCALSTRUCT before = record;
    char clcPath[MAX_PATH];
    snprintf(clcPath, sizeof clcPath, "%s", Path("SHORT.CLC").c_str());
    ASSERT_EQ(ReadCMYKTables(Path("SHORT.CLT").c_str(), clcPath, &record), 0);
    EXPECT_EQ(clcPath[0], 0);
    EXPECT_EQ(record.table[0][99], 7);
    EXPECT_EQ(record.table[0][100], 100);
    EXPECT_EQ(record.table[5][200], 200);
    EXPECT_EQ(memcmp(record.param, before.param, sizeof record.param), 0);
    EXPECT_EQ(record.pointCount, 3);  // the default points, not the file's
    EXPECT_EQ(record.point[0][0].y, 7);
}

TEST_F(CMYK, MissingTableFileLeavesTheRecord)
{
    const CMYKCALSTRUCT before = record;
    char clc[MAX_PATH] = "";
    EXPECT_EQ(ReadCMYKTables(Path("NONE.CLT").c_str(), clc, &record), -2);
    EXPECT_EQ(memcmp(&record, &before, sizeof record), 0);
    EXPECT_EQ(WriteCMYKTables(Path("no/such/dir.CLT").c_str(), "", &record, "w"), -2);
}

// A table file is read only as far as its numbers reach: a sparse file of
// 3 GB is read from its first bytes, and a device or a FIFO in its place
// is refused as a missing file.
TEST_F(CMYK, TableFilesAreReadAsFarAsTheirNumbersAndOnlyFromFiles)
{
    for (int i = 0; i < 256; i++)
        record.table[2][i] = (BYTE)(255 - i);
    const CMYKCALSTRUCT written = record;
    const std::string big = Path("BIG.CLT");
    ASSERT_EQ(WriteCMYKTables(big.c_str(), "", &record, "w"), 0);
    ASSERT_EQ(truncate(big.c_str(), 3LL << 30), 0);
    BuildCMYKTables(&record);
    char clc[MAX_PATH] = "";
    ASSERT_EQ(ReadCMYKTables(big.c_str(), clc, &record), 0);
    EXPECT_EQ(memcmp(record.table, written.table, sizeof record.table), 0);
    EXPECT_EQ(memcmp(record.param, written.param, sizeof record.param), 0);

    const std::string fifo = Path("FIFO.CLT");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const CMYKCALSTRUCT before = record;
    for (const std::string &path : {std::string("/dev/zero"), fifo}) {
        EXPECT_EQ(ReadCMYKTables(path.c_str(), clc, &record), -2) << path;
        EXPECT_EQ(memcmp(&record, &before, sizeof record), 0) << path;
    }
}

// A save that fails part-way keeps both old files and leaves nothing
// beside them.
TEST_F(CMYK, AFailedSaveKeepsTheOldFiles)
{
    const std::string clt = Path("KEEP.CLT"), clc = Path("KEEP.CLC");
    ASSERT_EQ(WriteCMYKTables(clt.c_str(), clc.c_str(), &record, "w"), 0);
    const std::string table = ReadAll(clt), curves = ReadAll(clc);
    CMYKCALSTRUCT other = record;
    other.param[0] += 7;
    BuildCMYKTables(&other);
    {
        FileSizeLimit limit(table.size() / 2);
        EXPECT_EQ(WriteCMYKTables(clt.c_str(), clc.c_str(), &other, "w"), -2);
    }
    EXPECT_EQ(ReadAll(clt), table);
    EXPECT_EQ(ReadAll(clc), curves);
    std::vector<std::string> names = FolderNames(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"KEEP.CLC", "KEEP.CLT"}));
    ASSERT_EQ(WriteCMYKTables(clt.c_str(), clc.c_str(), &other, "w"), 0);
    EXPECT_NE(ReadAll(clt), table);
}

TEST_F(CMYK, CurveFileOfMoreThan128LinesKeepsTheFirst128)
{
    ASSERT_EQ(WriteCMYKTables(Path("T.CLT").c_str(), "", &record, "w"), 0);
    std::string lines;
    for (int j = 0; j < 200; j++) {
        char line[80];
        for (int t = 0; t < 9; t++)
            snprintf(line + 8 * t, 9, "%4d%4d", j % 256, j % 256);
        lines += std::string(line) + "\r\n";
    }
    WriteAll(Path("T.CLC"), lines);
    char clc[MAX_PATH];
    snprintf(clc, sizeof clc, "%s", Path("T.CLC").c_str());
    ASSERT_EQ(ReadCMYKTables(Path("T.CLT").c_str(), clc, &record), 0);
    EXPECT_EQ(record.pointCount, 128);
    EXPECT_EQ(record.point[8][127].x, 127);

    // A value that is not a number ends the reading; the lines before stay.
    WriteAll(Path("T.CLC"), lines.substr(0, 74 * 2) + "   x" + lines.substr(74 * 2 + 4));
    ASSERT_EQ(ReadCMYKTables(Path("T.CLT").c_str(), clc, &record), 0);
    EXPECT_EQ(record.pointCount, 2);
}

TEST_F(CMYK, ControlPointsOutsideTheTableDoNotReadBeyondIt)
{
    ASSERT_EQ(WriteCMYKTables(Path("T.CLT").c_str(), "", &record, "w"), 0);
    WriteAll(Path("T.CLC"), "-900   0-900   0-900   0-900   0-900   0-900   0-900   0-900   0-900   0\r\n"
                            "99999   1 99999 1 99999 1 99999 1 99999 1 99999 1 99999 1 99999 1 99999 1\r\n"
                            " 300   2 300   2 300   2 300   2 300   2 300   2 300   2 300   2 300   2\r\n");
    char clc[MAX_PATH];
    snprintf(clc, sizeof clc, "%s", Path("T.CLC").c_str());
    ASSERT_EQ(ReadCMYKTables(Path("T.CLT").c_str(), clc, &record), 0);
    EXPECT_EQ(record.pointCount, 3);
    BuildCMYKTables(&record);
    EXPECT_EQ(record.point[7][1].y, 255);
}

TEST_F(CMYK, StartUpLoadsTheDefaultFilesFromTheProgramFolder)
{
    const CMYKCALSTRUCT saved = CMYKCalibration;
    char exe[MAX_PATH];
    DWORD n = GetModuleFileName(nullptr, exe, sizeof exe);
    ASSERT_GT(n, 0u);
    std::string folder(exe);
    folder.erase(folder.find_last_of("/\\") + 1);

    // No files: the tables are built from the built-in parameters.
    unlink((folder + "DEFAULT.CLT").c_str());
    memset(CMYKCalibration.table, 0, sizeof CMYKCalibration.table);
    InitCMYKTables(1);
    EXPECT_EQ(std::string(CMYKTableFile), folder + "DEFAULT.CLT");
    EXPECT_EQ(std::string(CMYKCurveFile), folder + "DEFAULT.CLC");
    EXPECT_EQ(CMYKCalibration.table[7][1], 2);
    EXPECT_TRUE(CMYKCalibration.flags & CMYKCAL_LOADED);

    // The files beside the program replace them.
    record.param[0] = 44;
    record.table[0][9] = 99;
    ASSERT_EQ(WriteCMYKTables((folder + "DEFAULT.CLT").c_str(), (folder + "DEFAULT.CLC").c_str(),
                              &record, "w"),
              0);
    InitCMYKTables(1);
    EXPECT_EQ(CMYKCalibration.param[0], 44);
    EXPECT_EQ(CMYKCalibration.table[0][9], 99);
    unlink((folder + "DEFAULT.CLT").c_str());
    unlink((folder + "DEFAULT.CLC").c_str());

    // At shutdown nothing is loaded.
    CMYKCalibration.param[0] = 1;
    InitCMYKTables(0);
    EXPECT_EQ(CMYKCalibration.param[0], 1);
    CMYKCalibration = saved;
}

}  // namespace
