// Spill files: their layout when made, the replacement of a left-over
// file, slot allocation and release, and deletion at close.
#include <gtest/gtest.h>
#include <string.h>

#include "storetest.h"

namespace {

// Handle and bitmap are linked by address and so follow a reopened file, but slotCount is copied:
// call this after OpenSpillFile.
VIMAGESTRUCT OnImageSpillFile()
{
    VIMAGESTRUCT vi = {};
    vi.spillFileName = ImageSpillFile.path;
    vi.spillFileHandle = &ImageSpillFile.file;
    vi.slotBitmap = &ImageSpillSlotBitmap;
    vi.slotCount = ImageSpillSlotCount;
    return vi;
}

void ExpectFreshFile()
{
    HANDLE file = ImageSpillFile.file;
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A new file is already one whole block long, though its header takes only 18 bytes.
    EXPECT_EQ(GetFileSize(file, NULL), VIBlockSize);
    BYTE head[18];
    DWORD read = 0;
    ASSERT_NE(SetFilePointer(file, 0, NULL, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    ASSERT_TRUE(ReadFile(file, head, sizeof head, &read, NULL));
    ASSERT_EQ(read, sizeof head);
    for (BYTE b : head)
        EXPECT_EQ(b, 0);
    // Slot n starts at 18 + n * 262,144, so the last of 8,191 slots ends at 2,147,221,522, just
    // under 2^31; one more would pass it.
    EXPECT_EQ(ImageSpillSlotCount, 8191u);
    EXPECT_EQ(SlotsInUse(ImageSpillSlotBitmap, ImageSpillSlotCount), 0);
}

TEST(SpillFile, MadeWithZeroHeaderAndNoSlotsTaken)
{
    ExpectFreshFile();
    EXPECT_NE(strstr(ImageSpillFile.path, "XAJSPILL.TMP"), nullptr);
    EXPECT_NE(strstr(ClipboardSpillFile.path, "XAJCLIPB.TMP"), nullptr);
    EXPECT_EQ(OpenSpillFile(), 0);  // already open: nothing happens
}

TEST(SpillFile, LeftOverFileIsReplaced)
{
    // The file is open from the start-up and must be closed before another can be put in its
    // place.
    CloseSpillFile();
    HANDLE old = CreateFile(ImageSpillFile.path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(old, INVALID_HANDLE_VALUE);
    BYTE junk[1000];
    // Bytes of 0xFF reach past the 18-byte header, so remains of the old file would show in the
    // zero check.
    memset(junk, 0xFF, sizeof junk);
    DWORD written = 0;
    WriteFile(old, junk, sizeof junk, &written, NULL);
    CloseHandle(old);
    ASSERT_EQ(OpenSpillFile(), 0);
    ExpectFreshFile();
}

TEST(SpillFile, SlotsAreTakenFirstFreeFirst)
{
    VIMAGESTRUCT vi = OnImageSpillFile();
    EXPECT_EQ(AllocSpillSlot(&vi), 0);
    EXPECT_EQ(AllocSpillSlot(&vi), 1);
    EXPECT_EQ(SpillSlotOffset(0), 18u);
    EXPECT_EQ(SpillSlotOffset(1), 262162u);
    FreeSpillSlot(&vi, 5);  // below the header: ignored
    EXPECT_EQ(SlotsInUse(ImageSpillSlotBitmap, ImageSpillSlotCount), 2);
    FreeSpillSlot(&vi, SpillSlotOffset(0));
    EXPECT_EQ(AllocSpillSlot(&vi), 0);
    // Slots are counted from the top bit down: slots 0 and 1 are 0x80 and 0x40, together 0xC0.
    EXPECT_EQ(ImageSpillSlotBitmap[0], 0xC0);
    // The bitmap is shared by the tests of this process, so both slots are given back.
    FreeSpillSlot(&vi, SpillSlotOffset(0));
    FreeSpillSlot(&vi, SpillSlotOffset(1));
}

TEST(SpillFile, FullFileGivesNoSlotAndChangesNothing)
{
    VIMAGESTRUCT vi = OnImageSpillFile();
    for (DWORD slot = 0; slot < ImageSpillSlotCount; slot++)
        ASSERT_EQ(AllocSpillSlot(&vi), (LONG)slot);
    EXPECT_EQ(AllocSpillSlot(&vi), -1);
    EXPECT_EQ(SlotsInUse(ImageSpillSlotBitmap, ImageSpillSlotCount), (int)ImageSpillSlotCount);
    // Slot 8190 is now the only free one, so the search has to reach the very last slot.
    FreeSpillSlot(&vi, SpillSlotOffset(8190));
    EXPECT_EQ(AllocSpillSlot(&vi), 8190);
    // Clears all slots at once: (8191 + 7) / 8 = 1024 bytes.
    memset(ImageSpillSlotBitmap, 0, (ImageSpillSlotCount + 7) / 8);
}

TEST(SpillFile, ClosingDeletesTheFile)
{
    char path[MAX_PATH];
    strcpy(path, ImageSpillFile.path);
    CloseSpillFile();
    EXPECT_EQ(ImageSpillFile.file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ImageSpillSlotBitmap, nullptr);
    EXPECT_EQ(GetFileAttributes(path), INVALID_FILE_ATTRIBUTES);
    CloseSpillFile();  // closed twice: nothing happens
    // Later tests and the final clean-up expect an open spill file.
    ASSERT_EQ(OpenSpillFile(), 0);
}

}  // namespace
