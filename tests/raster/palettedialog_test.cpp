// The palette file dialog as a user drives it: the form written follows the
// filter and the name, the filter chosen is kept for the next dialog, a
// file read back gives the palette written, and a damaged file or a cancel
// leaves the palette as it was.
#include "imagestore/filetest.h"
#include "platform/ui/uitest.h"
#include "user/dialog.h"

#include "raster/palette.h"
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Box {
    std::string text, title;
};
// Global because the message box hook is a plain function and can't reach the fixture; SetUp
// empties it for each test.
std::vector<Box> Boxes;

// Stands in for the message box and answers OK at once, so no test waits for a user. The texts are
// copied into strings, with null kept as an empty one.
int RecordBox(HWND, const char *text, const char *title, UINT)
{
    Boxes.push_back({text ? text : "", title ? title : ""});
    return IDOK;
}

struct PaletteDialog : ::testing::Test {
    std::string folder, cwd;
    TOOLSTATESTRUCT *savedState = nullptr;
    TOOLSTATESTRUCT *state = nullptr;
    COLORSTRUCT palette[PaletteEntries];

    void SetUp() override
    {
        InitializeCriticalSection(&DialogLock);
        char buffer[4096];
        // TearDown goes back to this directory before it removes the folder, so the process
        // doesn't stay in a deleted directory, wherever a test ended.
        cwd = getcwd(buffer, sizeof buffer) ? buffer : ".";
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        folder = std::string(PELLORA_BINARY_DIR) + "/paldlg-" + std::to_string(getpid());
        ASSERT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        snprintf(PaletteFilePath, sizeof PaletteFilePath, "%s/", folder.c_str());
        // Each test gets its own tool state, so the file name kept by one dialog doesn't reach the
        // next test; TearDown puts the earlier pointer back before it deletes this one.
        savedState = tlsToolState;
        state = new TOOLSTATESTRUCT();
        tlsToolState = state;
        DefaultPalette(palette);
        // Marks the spare bytes, so a comparison of whole records also proves that the PAL form
        // carries them.
        for (int k = 0; k < PaletteEntries; k++)
            palette[k].spare[0] = (BYTE)k, palette[k].spare[2] = (BYTE)~k;
        Boxes.clear();
        MessageBoxSink = RecordBox;
    }
    void TearDown() override
    {
        MessageBoxSink = nullptr;
        tlsToolState = savedState;
        delete state;
        EXPECT_EQ(chdir(cwd.c_str()), 0);
        EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
    }

    // Runs the dialog with the script's lines; answers LoadSavePaletteFile's
    // result and whether the dialog carried the title.
    int Run(COLORSTRUCT *p, int save, std::vector<std::string> lines, bool *titled = nullptr)
    {
        int result = 0;
        bool seen = false;
        const char *title = save ? "Save Color Palette" : "Load Color Palette";
        // The first function is the script that works the dialog, the second the call that opens
        // it. The title is looked for before any line is played, because the closing line takes
        // the dialog away. A script has to end with "ok" or "cancel".
        WithScript(
            [&] {
                Idle();
                seen = dlg::DialogWithCaption(title);
                for (const std::string &line : lines)
                    DialogLine(line.c_str());
            },
            [&] { result = LoadSavePaletteFile(NULL, p, save); });
        if (titled)
            *titled = seen;
        return result;
    }
    std::string In(const char *name) const { return folder + "/" + name; }
};

TEST_F(PaletteDialog, TheFormFollowsTheFilterAndTheName)
{
    bool titled = false;
    // In the script, 1152 is the field for the file name and 1136 the list of filters, chosen by
    // index from 0.
    ASSERT_EQ(Run(palette, 1, {"1152 text mine", "ok"}, &titled), 1);
    EXPECT_TRUE(titled);
    // The default extension as the dialog adds it.
    EXPECT_EQ(std::string(state->fileNames[ToolFilePalette]), In("mine.PAL"));
    EXPECT_EQ(std::string(PaletteFilePath), folder + "/");
    std::vector<BYTE> bytes = FileBytes(In("mine.PAL"));
    ASSERT_EQ(bytes.size(), 4114u);
    EXPECT_EQ(memcmp(bytes.data() + 18, palette, sizeof palette), 0);

    // The order matters, because each save starts with the filter the last one left. The second
    // gets the RGB form only through the first, and the fourth runs under "all files", where the
    // name alone makes it 1042 bytes and not 4114.
    const struct {
        std::vector<std::string> lines;
        const char *file;
        size_t size;
    } saves[] = {
        {{"1136 select 1", "1152 text rgb.pal", "ok"}, "rgb.pal", 1042},  // the RGB filter
        {{"1152 text again.pal", "ok"}, "again.pal", 1042},               // kept from the last
        {{"1136 select 2", "1152 text any.dat", "ok"}, "any.dat", 4114},  // all files
        {{"1152 text low.col", "ok"}, "low.col", 1042},                   // the name
    };
    for (const auto &s : saves) {
        EXPECT_EQ(Run(palette, 1, s.lines), 1) << s.file;
        EXPECT_EQ(FileBytes(In(s.file)).size(), s.size) << s.file;
    }

    COLORSTRUCT read[PaletteEntries] = {};
    // The saves above left another filter chosen, so the load selects the first again. The target
    // starts zeroed and can match only if the file filled it.
    ASSERT_EQ(Run(read, 0, {"1136 select 0", "1152 text mine.PAL", "ok"}, &titled), 1);
    EXPECT_TRUE(titled);
    EXPECT_EQ(memcmp(read, palette, sizeof palette), 0);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(PaletteDialog, ADamagedFileOrACancelLeavesThePalette)
{
    ASSERT_EQ(WritePaletteFile(In("short.pal").c_str(), palette, PALFILE_PAL), 0);
    // 1000 bytes leave 982 for the map: 61 whole records and 6 bytes, so a reader that stored
    // records as they came would be caught.
    ASSERT_EQ(truncate(In("short.pal").c_str(), 1000), 0);
    COLORSTRUCT kept[PaletteEntries];
    memset(kept, 0x33, sizeof kept);
    COLORSTRUCT read[PaletteEntries];
    memcpy(read, kept, sizeof kept);

    // A refused file and a cancel both answer 2; what tells them apart is the message box, one for
    // the damaged file and none for the cancels below.
    EXPECT_EQ(Run(read, 0, {"1152 text short.pal", "ok"}), 2);
    EXPECT_EQ(memcmp(read, kept, sizeof kept), 0);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].title, In("short.pal"));
    EXPECT_FALSE(Boxes[0].text.empty());

    Boxes.clear();
    EXPECT_EQ(Run(read, 0, {"cancel"}), 2);
    // A name is typed before the cancel, to show that leaving the dialog saves nothing even when
    // it has a name to save under.
    EXPECT_EQ(Run(palette, 1, {"1152 text never", "cancel"}), 2);
    EXPECT_EQ(memcmp(read, kept, sizeof kept), 0);
    EXPECT_EQ(access(In("never.pal").c_str(), F_OK), -1);
    EXPECT_TRUE(Boxes.empty());
}

}  // namespace
