// Whole images between the drivers and virtual images, and saves that
// leave a good file behind when they write over their own source or fail
// part-way.
#include <signal.h>
#include <sys/resource.h>

#include "filetest.h"
#include "storetest.h"

namespace {

// The image's rows filled from a TGA file through ReadImageRows.
struct OpenedImage {
    TestImage image;
    int result;
    OpenedImage(const std::string &path, DWORD width, DWORD height) : image(width, height, 4)
    {
        // TestImage leaves FakeDriverType here, so the record is moved to slot 0, the slot of the
        // calls that open and close it.
        image.img->typeCode = 0;
        strcpy(image.img->sourcePath, path.c_str());
        result = FileDriverTable.OpenRead[0](path.c_str(), image.img, 4, 1);
        // The window class reserves 16 extra bytes: the first pointer is the image record, this
        // second one the window itself.
        SetWindowLongPtr(image.hwnd, sizeof(LONG_PTR), (LONG_PTR)image.hwnd);  // its canvas
        // A failed open keeps its own error code in result and no rows are read.
        if (result == ERR_OK)
            result = ReadImageRows(image.hwnd, image.img, 2);
    }
    ~OpenedImage()
    {
        // This body runs before the image member is destroyed, so the driver still has a live
        // record to close.
        FileDriverTable.Close[0](image.img);
        MemFree(image.img->driverState);
        image.img->driverState = nullptr;
    }
    // Image row y (0 the bottom) as the picture's visual row.
    ::testing::AssertionResult RowsMatch(const Picture &p)
    {
        std::vector<BYTE> row(p.width * 4);
        for (DWORD y = 0; y < p.height; y++) {
            if (GetVImageRow(image.hwnd, row.data(), 0, (int)p.width - 1, (int)y, 0) != ERR_OK)
                return ::testing::AssertionFailure() << "row " << y << " unreadable";
            // Stored pixels run blue, green, red, alpha while the picture starts with red, so byte
            // 2 is compared with channel 0 and byte 0 with channel 2. Image row 0 is the picture's
            // last row: with a height of 10 it is checked against visual row 9.
            for (DWORD x = 0; x < p.width; x++)
                if (row[x * 4 + 2] != p.At(x, p.height - 1 - y)[0] || row[x * 4] != p.At(x, p.height - 1 - y)[2])
                    return ::testing::AssertionFailure() << "pixel " << x << " of row " << y;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST(ReadImageRows, TopDownFileFillsTheLastBlockFirst)
{
    // 16,384 pixels of 4 bytes: four rows to a block, so ten rows make
    // blocks of 4, 4 and 2 rows.
    Picture p = Pattern(16384, 10);
    std::string path = TestFile("tall.tga");
    // In a top-down file the first row is the visual top, image row 9, which lies in block 9 / 4 =
    // 2, the last one.
    ASSERT_EQ(DriverWrite(path, 0, p, 24, FMT_TOPDOWN), ERR_OK);
    OpenedImage opened(path, p.width, p.height);
    ASSERT_EQ(opened.result, ERR_OK);
    EXPECT_EQ(opened.image.vi().rowsPerBlock, 4u);
    EXPECT_EQ(opened.image.vi().blockCount, 3u);
    for (DWORD y = 0; y < 10; y++)
        EXPECT_EQ(opened.image.vi().rowFlags[y] & VIROW_LOADED, VIROW_LOADED) << y;
    // The flags only tell that rows were filled; this tells that each went to its own place and
    // not to its mirror image.
    EXPECT_TRUE(opened.RowsMatch(p));
}

TEST(ReadImageRows, EscStopsAndKeepsTheRowsRead)
{
    Picture p = Pattern(30, 20);
    std::string path = TestFile("esc.tga");
    ASSERT_EQ(DriverWrite(path, 0, p, 32, 0), ERR_OK);
    // One keyboard message is eaten per row: the Esc key-up comes at row 5.
    for (int i = 0; i < 5; i++)
        PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, 'A', 0);
    PostThreadMessage(GetCurrentThreadId(), WM_KEYUP, VK_ESCAPE, 0);
    // The constructor does the whole read, so the messages have to be in the queue before it runs.
    OpenedImage opened(path, p.width, p.height);
    EXPECT_EQ(opened.result, ERR_CANCELLED);
    // Without FMT_TOPDOWN the file supplies image row 0 first. Rows 0 to 4 use up the five
    // key-downs and stay loaded; rows 5 to 19 must not be marked.
    for (DWORD y = 0; y < 20; y++)
        EXPECT_EQ((opened.image.vi().rowFlags[y] & VIROW_LOADED) != 0, y < 5) << y;
}

TEST(WriteImageRows, AnImageSavedAsTgaAndTiff)
{
    TestImage image(45, 17, 4);
    Picture p = Pattern(45, 17, true);
    std::vector<BYTE> row(45 * 4);
    for (DWORD y = 0; y < 17; y++) {
        for (DWORD x = 0; x < 45; x++) {
            // Image rows count from the bottom, so row 0 takes visual row 16, and red and blue
            // change places on the way into the image.
            const BYTE *px = p.At(x, 16 - y);
            BYTE bgra[4] = {px[2], px[1], px[0], px[3]};
            memcpy(&row[x * 4], bgra, 4);
        }
        ASSERT_EQ(PutVImageRow(image.hwnd, row.data(), 0, 44, (int)y, PVR_NOSCREEN), ERR_OK);
    }
    for (LONG type : {0, 1}) {
        std::string path = TestFile(type ? "saved.tif" : "saved.tga");
        // The target has a record of its own; the image's record keeps its type and is used only
        // as the source of rows.
        IMAGEWINSTRUCT *file = NewFileRecord(type);
        file->width = 45;
        file->height = 17;
        file->fileBitsPerPixel = 32;
        file->formatFlags = FMT_COMPRESSED;
        file->bytesPerPixel = 4;
        strcpy(file->sourcePath, path.c_str());
        ASSERT_EQ(FileDriverTable.Create[type](path.c_str(), file, 4, 0), ERR_OK);
        ASSERT_EQ(WriteImageRows(image.hwnd, file, 0), ERR_OK);
        // The save counts only once FinishWrite has succeeded; a file closed before that is
        // abandoned, as ClosingAFileBeingWrittenAbandonsIt shows.
        ASSERT_EQ(FileDriverTable.FinishWrite[type](file), ERR_OK);
        FreeFileRecord(file);
        EXPECT_TRUE(SamePicture(MagickPicture(path), p)) << path;
        EXPECT_FALSE(image.img->windowFlags & WIN_MODIFIED);
    }
}

// Rows of the file's own reader inverted into a new file of the same
// name: the reader goes on reading the old file to the end.
TEST(SafeSave, ExportOntoItsOwnFile)
{
    for (LONG type : {0, 1}) {
        SCOPED_TRACE(type);
        std::string path = TestFile(type ? "own.tif" : "own.tga");
        Picture p = Pattern(64, 40);
        ASSERT_EQ(DriverWrite(path, type, p, 24, 0), ERR_OK);
        IMAGEWINSTRUCT *source = NewFileRecord(type);
        ASSERT_EQ(FileDriverTable.OpenRead[type](path.c_str(), source, 4, 0), ERR_OK);
        IMAGEWINSTRUCT *target = NewFileRecord(type);
        target->width = 64;
        target->height = 40;
        target->fileBitsPerPixel = 24;
        // The source is still open on this same path, so creating the target must not truncate or
        // replace what the reader has yet to read.
        ASSERT_EQ(FileDriverTable.Create[type](path.c_str(), target, 4, 0), ERR_OK);
        BYTE *row;
        // GetWriteRow hands out the first buffer; each PutWriteRow then takes the filled one and
        // sets row to the buffer for the next.
        ASSERT_EQ(FileDriverTable.GetWriteRow[type](target, &row), ERR_OK);
        for (DWORD n = 0; n < 40; n++) {
            // Rows are put in file order: the first is image row 39 for a top-down target and row
            // 0 otherwise.
            int y = (int)((target->formatFlags & FMT_TOPDOWN) ? 39 - n : n);
            ASSERT_EQ(FileDriverTable.ReadRowSpan[type](source, row, 0, 63, y), ERR_OK);
            for (int i = 0; i < 64 * 4; i++)
                row[i] = (BYTE)(i % 4 == 3 ? 255 : 255 - row[i]);
            ASSERT_EQ(FileDriverTable.PutWriteRow[type](target, &row), ERR_OK);
        }
        // The new file takes the old one's name while the source record still has the old one
        // open.
        ASSERT_EQ(FileDriverTable.FinishWrite[type](target), ERR_OK);
        FreeFileRecord(target);
        FreeFileRecord(source);
        Picture inverted = p;
        for (size_t i = 0; i < inverted.rgba.size(); i++)
            if (i % 4 != 3)
                inverted.rgba[i] = (BYTE)(255 - inverted.rgba[i]);
        EXPECT_TRUE(SamePicture(MagickPicture(path), inverted));
    }
}

// The file size limit stands in for a full disk: writes past it fail.
struct FileSizeLimit {
    // Both the old limit and the old handler are kept, since they belong to the whole process and
    // later tests need them back.
    rlimit saved;
    void (*handler)(int);
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process; when it is ignored, the write over the limit
        // returns an error that the driver can report.
        handler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the handler, so the low limit is never in force with the
        // signal's old action.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, handler);
    }
};

TEST(SafeSave, FailurePartWayLeavesTheOldFile)
{
    for (LONG type : {0, 1}) {
        for (DWORD flags : {0u, (DWORD)FMT_COMPRESSED}) {
            SCOPED_TRACE(std::to_string(type) + " " + std::to_string(flags));
            std::string path = TestFile(type ? "kept.tif" : "kept.tga");
            Picture old = Pattern(50, 30);
            ASSERT_EQ(DriverWrite(path, type, old, 24, 0), ERR_OK);
            std::vector<BYTE> before = FileBytes(path);
            // Uncompressed, this is 600 * 400 * 4 = 960,000 bytes against a limit of 20,000, so
            // the failure comes after part of the file is written. The old picture has only 50 *
            // 30 * 3 = 4,500 bytes of pixels.
            Picture bigger = Pattern(600, 400, true);
            int result;
            {
                // The inner block lifts the limit before the checks below read files and start a
                // shell.
                FileSizeLimit limit(20000);
                result = DriverWrite(path, type, bigger, 32, flags);
            }
            EXPECT_EQ(result, ERR_SYSTEM);
            EXPECT_EQ(FileBytes(path), before);
            // Temporaries of a save end in a tilde; grep counts such names in the test folder,
            // hidden ones included, and must find none.
            std::string left = Shell("ls -a '" + TestFile("") + "' | grep -c '~$'");
            EXPECT_EQ(left, "0\n");
        }
    }
}

TEST(SafeSave, ClosingAFileBeingWrittenAbandonsIt)
{
    std::string path = TestFile("abandoned.tga");
    ASSERT_EQ(DriverWrite(path, 0, Pattern(8, 8), 24, 0), ERR_OK);
    std::vector<BYTE> before = FileBytes(path);
    IMAGEWINSTRUCT *img = NewFileRecord(0);
    img->width = img->height = 8;
    img->fileBitsPerPixel = 32;
    ASSERT_EQ(TgaCreate(path.c_str(), img, 4, 0), ERR_OK);
    BYTE *row;
    ASSERT_EQ(TgaGetWriteRow(img, &row), ERR_OK);
    // One row of eight is put, so the save is under way but incomplete when it is closed.
    ASSERT_EQ(TgaPutWriteRow(img, &row), ERR_OK);
    EXPECT_EQ(TgaClose(img), ERR_OK);
    EXPECT_EQ(img->driverState, nullptr);
    // With the driver state gone there is no save left to finish, and the call reports that
    // instead of touching the file.
    EXPECT_EQ(TgaFinishWrite(img), ERR_NOFILEINFO);
    FreeFileRecord(img);
    EXPECT_EQ(FileBytes(path), before);
}

}  // namespace

namespace {

// A save reopens its file into the record that read the old one; buffers
// and strip tables sized for the old file must not serve the new one.
TEST(ReopenedRecord, TakesTheNewFilesSizes)
{
    for (LONG type : {0, 1}) {
        SCOPED_TRACE(type);
        std::string small = TestFile(type ? "small.tif" : "small.tga"), big = TestFile(type ? "big.tif" : "big.tga");
        // At 4 bytes a pixel a row grows from 12 to 1,200 bytes and the height from 2 to 200, so
        // anything kept from the first file would be far too small.
        Picture a = Pattern(3, 2), b = Pattern(300, 200);
        ASSERT_EQ(DriverWrite(small, type, a, 24, 0), ERR_OK);
        ASSERT_EQ(DriverWrite(big, type, b, 24, 0), ERR_OK);
        IMAGEWINSTRUCT *img = NewFileRecord(type);
        ASSERT_EQ(FileDriverTable.OpenRead[type](small.c_str(), img, 4, 1), ERR_OK);
        ASSERT_EQ(FileDriverTable.Close[type](img), ERR_OK);
        // The same record is used again without being freed or cleared, as only Close comes
        // between the two opens.
        ASSERT_EQ(FileDriverTable.OpenRead[type](big.c_str(), img, 4, 1), ERR_OK);
        ASSERT_EQ(FileDriverTable.StartRead[type](img), ERR_OK);
        BYTE *row;
        for (DWORD y = 0; y < 200; y++)
            ASSERT_EQ(FileDriverTable.ReadNextRow[type](img, &row), ERR_OK) << y;
        FreeFileRecord(img);
    }
}

}  // namespace
