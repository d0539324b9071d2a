// The settings file: lines byte for byte, every key kept through a write
// and a read, and what a damaged or hostile file can and cannot change.
#include "shell/shell.h"
#include "tests/support/fileprobe.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string TempDir()
{
    static std::string dir;
    if (dir.empty()) {
        // mkdtemp overwrites the X's in place, so the template must be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/pellora-settings-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    return dir;
}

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

// Splits at CR LF only and drops a tail without one: "a\r\nb" gives just "a". A line count
// therefore also shows that the last line was ended.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::vector<std::string> Boxes;
// Takes the place of the real box through MessageBoxSink and answers IDOK at once, so a failing
// write cannot stop the run to wait for a click.
int RecordBox(HWND, const char *text, const char *, UINT)
{
    Boxes.push_back(text);
    return IDOK;
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSettings();
        Boxes.clear();
        MessageBoxSink = RecordBox;
        path = TempDir() + "/zw.ini";
        // Removes whatever an earlier test left under this name. For a symbolic link that is the
        // link itself, not its target.
        unlink(path.c_str());
    }
    void TearDown() override
    {
        MessageBoxSink = nullptr;
        ResetSettings();
    }
    // Replaces the whole file but does not reset the variables, so a second Read in one test works
    // on top of the first.
    void Read(const std::string &text)
    {
        WriteAll(path, text);
        ReadSettingsFile(path.c_str());
    }
    std::string path;
};

// The result points into SettingsTable, so subtracting the table gives the row's index, which is
// also its line in a written file.
const SETTINGSSTRUCT *Row(const char *key)
{
    for (int i = 0; i < SettingsCount; i++)
        if (strcmp(SettingsTable[i].key, key) == 0)
            return &SettingsTable[i];
    return nullptr;
}

TEST(SettingsTable, SortedWithoutCaseForTheBinarySearch)
{
    ASSERT_EQ(SettingsCount, 69);
    // Strictly less, so two keys that differ only in case fail here too.
    for (int i = 1; i < SettingsCount; i++)
        EXPECT_LT(stricmp(SettingsTable[i - 1].key, SettingsTable[i].key), 0) << SettingsTable[i].key;
}

TEST_F(Settings, BuiltInValuesAreWrittenByteForByte)
{
    GridShow = 1;  // as start-up sets it
    ASSERT_EQ(WriteSettingsFile(path.c_str()), 0);
    std::string text = ReadAll(path);
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 69u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
    // The space counts put the value at column 32, counted from 0, and the semicolon at column 48,
    // or 72 after the two 32-digit colours. GridShow: 8 letters, a comma and 23 spaces make 32;
    // the digit and 15 spaces make 48.
    struct { const char *key, *value; int afterComma, afterValue; } cases[] = {
        {"GridShow", "1", 23, 15},
        {"DupeHorzOffset", "10", 17, 14},
        {"GridDpi", "300,300", 24, 9},
        {"MainWindowPosition", "-1,-1,-1,-1", 13, 5},
        {"FontSampleString", "\"AaBbYyZz\"", 15, 6},
        {"ImageFilePath", "\"\"", 18, 14},
        {"CanvasColor", "0000000000000000FFFFFFFF00000000", 20, 8},
        {"PrimaryColor", "FFFFFFFF006400000000000000000000", 19, 8},
        {"ObjectBitmapRotateMethod", "2", 7, 15},
    };
    for (const auto &c : cases) {
        const SETTINGSSTRUCT *row = Row(c.key);
        ASSERT_NE(row, nullptr) << c.key;
        std::string want = std::string(c.key) + "," + std::string(c.afterComma, ' ') + c.value +
                           std::string(c.afterValue, ' ') + ";" + row->description;
        EXPECT_EQ(lines[row - SettingsTable], want);
    }
    // GridShow is the twentieth row: lines follow table order.
    EXPECT_EQ(lines[0].substr(0, 12), "CanvasColor,");
    EXPECT_EQ(lines[68].substr(0, 16), "ToolboxPosition,");
}

TEST_F(Settings, EveryKeyIsKeptThroughAWriteAndARead)
{
    // Every byte of every variable changed (text variables keep a short
    // text), then written, reset and read back.
    std::vector<std::vector<BYTE>> want;
    for (int i = 0; i < SettingsCount; i++) {
        const SETTINGSSTRUCT *row = &SettingsTable[i];
        BYTE *v = (BYTE *)row->variable;
        if (row->type == 4) {
            snprintf((char *)v, row->size, "Key %d value", i);
        } else {
            // The start value differs from row to row and the step from byte to byte (row 0 begins
            // 3, 14, 25 and row 1 begins 40, 51, 62), so mixed-up rows or bytes show.
            for (DWORD k = 0; k < row->size; k++)
                v[k] = (BYTE)(37 * i + 11 * k + 3);
            if (row->size == 4 && i % 2)
                *(int *)v = -*(int *)v;  // negative numbers too
        }
        want.emplace_back(v, v + row->size);
    }
    ScrollStep = 77;        // held to its range when read
    DensitometerRadius = 9;
    // These two are recorded again because the loop stored their byte patterns, which the read
    // would clamp. 77 and 9 lie inside the ranges and come back unchanged.
    want[Row("ScrollStep") - SettingsTable].assign((BYTE *)&ScrollStep, (BYTE *)&ScrollStep + 4);
    want[Row("DensitometerRadius") - SettingsTable].assign((BYTE *)&DensitometerRadius,
                                                           (BYTE *)&DensitometerRadius + 4);
    ASSERT_EQ(WriteSettingsFile(path.c_str()), 0);
    // Without the reset, a key that was never written or read would still hold its pattern in
    // memory and pass.
    ResetSettings();
    ReadSettingsFile(path.c_str());
    for (int i = 0; i < SettingsCount; i++) {
        const SETTINGSSTRUCT *row = &SettingsTable[i];
        std::vector<BYTE> got((BYTE *)row->variable, (BYTE *)row->variable + row->size);
        // Texts are compared up to the terminator; what follows it in the buffer need not survive
        // the trip.
        if (row->type == 4)
            EXPECT_STREQ((char *)row->variable, (char *)want[i].data()) << row->key;
        else
            EXPECT_EQ(got, want[i]) << row->key;
    }
}

TEST_F(Settings, LinesChangeOnlyWhatTheyName)
{
    Read("GridShow, 0\r\n");
    // Set by hand so that the 1 checked below can only come from the next read, whose line has no
    // space after the comma.
    GridShow = 0;
    Read("GridShow,1\r\n");
    EXPECT_EQ(GridShow, 1);
    EXPECT_EQ(DefaultNewImageX, 640);
    EXPECT_EQ(GridState, 31402);

    // Keys match in any case, and one value for a two-value key sets GridDpi[0] and leaves
    // GridDpi[1] at 300.
    Read("gridshow, 0\r\nGRIDDPI, 150 ;one value\r\n");
    EXPECT_EQ(GridShow, 0);
    EXPECT_EQ(GridDpi[0], 150);
    EXPECT_EQ(GridDpi[1], 300);

    // An empty text leaves the built-in one in place. Two hex digits change only the first byte of
    // the colour: byte 1 stays 00 and byte 8 stays FF.
    Read("FontSampleString, \"\" ;empty\r\nCanvasColor, FF\r\n");
    EXPECT_STREQ(FontSampleString, "AaBbYyZz");
    const BYTE *canvas = (const BYTE *)&ToolStateGlobals.canvasColor;
    EXPECT_EQ(canvas[0], 0xFF);
    EXPECT_EQ(canvas[1], 0x00);
    EXPECT_EQ(canvas[8], 0xFF);

    // A shortened key matches the row it begins; a key of no row is skipped.
    Read("MainWindowSt, 1\r\nNoSuchKey, 5\r\n,,;;\r\n\r\n");
    EXPECT_EQ(MainWindowState, 1);
}

TEST_F(Settings, MissingEmptyOrDamagedFilesKeepTheBuiltInValues)
{
    ReadSettingsFile((TempDir() + "/none.ini").c_str());
    Read("");
    std::string junk;
    // 131 is odd, so each run of 256 steps yields every byte value once, zero, quotes and line
    // ends included, and the same junk on every run.
    for (int i = 0; i < 5000; i++)
        junk += (char)((i * 131 + 7) % 256);
    Read(junk);
    EXPECT_EQ(DefaultNewImageX, 640);
    EXPECT_EQ(ScrollStep, 8);
    EXPECT_STREQ(FontSampleString, "AaBbYyZz");
    // A long text and a long comment beside valid lines: the valid ones stay.
    Read("FontSampleString, \"" + std::string(300, 'x') + "\"\r\nGridShow, 0 ;" + std::string(2000, 'c') +
         "\r\nKeyRepeatTimes, 4\r\n");
    EXPECT_EQ(strlen(FontSampleString), 255u);
    EXPECT_EQ(GridShow, 0);
    EXPECT_EQ(KeyRepeatTimes, 4);
}

// A device or a FIFO in the settings file's place is not read: the read
// ends at once and the built-in values stay. A read still going after
// half a minute has hung, and the test run ends there.
TEST_F(Settings, DevicesAndFifosAreNotRead)
{
    for (const char *kind : {"/dev/zero", "fifo"}) {
        SCOPED_TRACE(kind);
        // The second pass must clear the first pass's link, or mkfifo would fail because the name
        // exists.
        unlink(path.c_str());
        if (strcmp(kind, "fifo") == 0)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            ASSERT_EQ(symlink(kind, path.c_str()), 0);
        // Reading happens on another thread because a plain open of a FIFO with no writer blocks,
        // and the test could then never report it.
        auto read = std::async(std::launch::async, [&] { ReadSettingsFile(path.c_str()); });
        if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            fprintf(stderr, "ReadSettingsFile did not end on %s\n", kind);
            // Leaving the test normally would not help: the future from std::async waits for its
            // thread when destroyed, so it would hang as well.
            _exit(1);
        }
        EXPECT_EQ(DefaultNewImageX, 640);
        EXPECT_STREQ(FontSampleString, "AaBbYyZz");
    }
    unlink(path.c_str());
}

// Both ends of both ranges are tried: ScrollStep is held to 1 through 524287, DensitometerRadius
// to 0 through 255.
TEST_F(Settings, OutOfRangeValuesThatWouldBreakTheirReadersAreClamped)
{
    Read("ScrollStep, 0\r\nDensitometerRadius, 100000\r\nMainWindowState, 7\r\nGridState, 31402\r\n");
    EXPECT_EQ(ScrollStep, 1);
    EXPECT_EQ(DensitometerRadius, 255);
    EXPECT_EQ(MainWindowState, 7);  // stored as read
    Read("ScrollStep, 9999999\r\nDensitometerRadius, -4\r\n");
    EXPECT_EQ(ScrollStep, 524287);
    EXPECT_EQ(DensitometerRadius, 0);
}

TEST_F(Settings, ATextFillsItsBufferWithTheTerminatorInside)
{
    // First byte of another text variable, compared afterwards to show that the 400 characters did
    // not spill into it.
    char after = PaletteFilePath[0];
    Read("PaletteDefaultName, \"" + std::string(400, 'p') + "\"\r\n");
    EXPECT_EQ(strlen(PaletteDefaultName), (size_t)MAX_PATH - 1);
    EXPECT_EQ(PaletteFilePath[0], after);
}

TEST_F(Settings, AFailedWriteKeepsTheOldFile)
{
    WriteAll(path, "GridShow, 0\r\n");
    {
        // The disk fills part-way through the new file.
        FileSizeLimit limit(1000);
        // A write that fails part-way still returns 0, so the box and the unchanged old file are
        // what show the failure. Failing to create the file, below, returns ERR_REPORTED instead.
        EXPECT_EQ(WriteSettingsFile(path.c_str()), 0);
    }
    EXPECT_EQ(ReadAll(path), "GridShow, 0\r\n");
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], std::string(strerror(EFBIG)) + " " + path);
    // Only zw.ini may remain, so a part-written new file must not be left beside it.
    EXPECT_EQ(FolderNames(TempDir()), std::vector<std::string>{"zw.ini"});

    // A file that cannot be created at all: -4 after the box.
    Boxes.clear();
    const std::string nowhere = TempDir() + '/' + "none" + '/' + "zw.ini";
    EXPECT_EQ(WriteSettingsFile(nowhere.c_str()), ERR_REPORTED);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], std::string(strerror(ENOENT)) + " " + nowhere);
}

// A write-protected file is left alone after the box; a private one is
// replaced and stays private.
TEST_F(Settings, AWriteProtectedFileIsKeptAndAFileKeepsItsMode)
{
    WriteAll(path, "GridShow, 0\r\n");
    // Renaming over a file needs write permission on the folder only, so the EACCES expected below
    // has to come from the mode of the file itself.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(WriteSettingsFile(path.c_str()), 0);
    EXPECT_EQ(ReadAll(path), "GridShow, 0\r\n");
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], std::string(strerror(EACCES)) + " " + path);
    EXPECT_EQ(FolderNames(TempDir()), std::vector<std::string>{"zw.ini"});

    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    Boxes.clear();
    EXPECT_EQ(WriteSettingsFile(path.c_str()), 0);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(Lines(ReadAll(path)).size(), (size_t)SettingsCount);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SettingsPaths, HexBytesBothWaysAndJoinedPaths)
{
    BYTE bytes[4] = {0x00, 0xAB, 0x7F, 0xFF};
    char text[16];
    HexBytes(bytes, text, 4, 1);
    EXPECT_STREQ(text, "00AB7FFF");
    BYTE back[4] = {1, 2, 3, 4};
    char lower[] = "ff0a";
    // A last argument of 0 turns text into bytes, 1 the reverse. Four digits fill two bytes, and
    // the other two keep their old values.
    HexBytes(back, lower, 4, 0);
    EXPECT_EQ(back[0], 0xFF);
    EXPECT_EQ(back[1], 0x0A);
    EXPECT_EQ(back[2], 3);  // the token ended
    char path[MAX_PATH] = "COLORS\\";
    // Works in place: the program's folder, without zw.exe, goes in front of the text, so the
    // buffer needs room for both.
    JoinProgramPath(path, "C:\\Prog\\ZW\\zw.exe");
    EXPECT_STREQ(path, "C:\\Prog\\ZW\\COLORS\\");
}

} // namespace
