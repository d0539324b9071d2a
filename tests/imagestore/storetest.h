// Shared set-up of the image store tests: the locks and spill files of a
// started program, image windows under a stand-in MDI client, and a file
// driver over rows kept in memory.
#ifndef PELLORA_TESTS_STORETEST_H
#define PELLORA_TESTS_STORETEST_H

#include <functional>
#include <map>
#include <vector>

#include "imagestore/filedriver.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"

// The driver slot the tests' in-memory driver takes.
const int FakeDriverType = 60;

// A source file of rows in memory. ReadRowSpan answers `failRead` for
// rows in `failRows`; WriteRowSpan keeps whole rows.
struct FakeSource {
    DWORD width = 0, height = 0, bpp = 0;
    std::function<BYTE(DWORD x, DWORD y, DWORD byte)> pixel;
    std::map<DWORD, std::vector<BYTE>> written;
    std::vector<int> failRows;
    int failRead = ERR_EOF;
    int reads = 0, writes = 0;
};

// An image record in window long 0 of a "CHILDCLASS" window under the
// stand-in MDI client, freed with its blocks and tables by the destructor.
struct TestImage {
    IMAGEWINSTRUCT *img = nullptr;
    HWND hwnd = nullptr;
    FakeSource *source = nullptr;

    // A new image: every row blank, reading as the background colour.
    TestImage(DWORD width, DWORD height, DWORD bytesPerPixel);
    // An opened image whose rows come from source through the fake driver.
    TestImage(FakeSource *source, DWORD formatFlags = 0);
    ~TestImage();
    TestImage(const TestImage &) = delete;
    TestImage &operator=(const TestImage &) = delete;

    VIMAGESTRUCT &vi() const { return img->vimage; }
    DWORD rowBytes() const { return img->vimage.rowBytes; }
};

// The byte a test writes at byte b of pixel x of row y of image `tag`.
inline BYTE PatternByte(DWORD tag, DWORD x, DWORD y, DWORD b)
{
    DWORD h = tag * 2654435761u ^ (y * 40503u) ^ (x * 97u) ^ (b * 131u);
    return (BYTE)(h ^ (h >> 11) ^ (h >> 19));
}

std::vector<BYTE> PatternRow(DWORD tag, DWORD x0, DWORD x1, DWORD y, DWORD bpp);

// Slots taken in a spill file's bitmap.
int SlotsInUse(const BYTE *bitmap, DWORD slotCount);

// Blocks of an image that are in memory, and that are spilled.
int BlocksInMemory(const VIMAGESTRUCT &vi);
int BlocksSpilled(const VIMAGESTRUCT &vi);

// Bytes of budget that hold exactly n blocks.
inline LONG BudgetOfBlocks(int n)
{
    return (LONG)(n * (VIBlockSize + sizeof(VIMEMSTRUCT)));
}

// Keeps HeapAvailBytes and the LRU counter of a test apart from the next.
struct BudgetGuard {
    LONG saved;
    explicit BudgetGuard(LONG budget) : saved(HeapAvailBytes) { HeapAvailBytes = budget; }
    ~BudgetGuard() { HeapAvailBytes = saved; }
};

#endif
