// The image store tests' start-up: locks, budget and spill files in a
// temporary folder of each test process; pattern and block helpers.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "storetest.h"

namespace {

// Message boxes of the tests go to the standard error stream, where the
// tests read what was shown, and answer OK.
int BoxToStderr(HWND, const char *text, const char *title, UINT)
{
    fprintf(stderr, "%s: %s\n", title, text);
    return IDOK;
}

// The program's start-up as far as the image store needs it. Each test
// process gets a temporary folder of its own, so that test programs run
// side by side do not share one spill file.
struct StoreWorld : ::testing::Environment {
    std::string folder;

    void SetUp() override
    {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/storetest-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        folder = name.data();
        setenv("TMPDIR", folder.c_str(), 1);
        MessageBoxSink = BoxToStderr;
        InitializeCriticalSection(&ImageLock);
        ASSERT_GT(InitVIMemory(), 0u);
        ASSERT_EQ(OpenSpillFile(), 0);
        ASSERT_EQ(OpenClipboardSpillFile(), 0);
    }
    void TearDown() override
    {
        CloseSpillFile();
        CloseClipboardSpillFile();
        DeleteCriticalSection(&ImageLock);
        std::string cleanup = "rm -rf '" + folder + "'";
        if (system(cleanup.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << folder;
    }
};

::testing::Environment *const world = ::testing::AddGlobalTestEnvironment(new StoreWorld);

}  // namespace

std::vector<BYTE> PatternRow(DWORD tag, DWORD x0, DWORD x1, DWORD y, DWORD bpp)
{
    std::vector<BYTE> row;
    for (DWORD x = x0; x <= x1; x++)
        for (DWORD b = 0; b < bpp; b++)
            row.push_back(PatternByte(tag, x, y, b));
    return row;
}

int SlotsInUse(const BYTE *bitmap, DWORD slotCount)
{
    int used = 0;
    for (DWORD slot = 0; bitmap && slot < slotCount; slot++)
        used += (bitmap[slot / 8] & (0x80 >> (slot % 8))) != 0;
    return used;
}

int BlocksInMemory(const VIMAGESTRUCT &vi)
{
    int count = 0;
    for (DWORD b = 0; b < vi.blockCount; b++)
        count += vi.blocks[b].handle != nullptr;
    return count;
}

int BlocksSpilled(const VIMAGESTRUCT &vi)
{
    int count = 0;
    for (DWORD b = 0; b < vi.blockCount; b++)
        count += !vi.blocks[b].handle && (vi.blocks[b].flags & VIBLOCK_SPILLED);
    return count;
}
