// The file-type table, its lookups and checks, the filter string, and the
// file helpers beside them.
#include "filetest.h"
#include "imagestore/filetypes.h"

namespace {

TEST(FileTypes, ExtensionLookups)
{
    struct Case {
        const char *extension;
        int row;
    };
    // Case and leading dots don't matter, and a shortened extension takes the first row it fits:
    // "T" stops at row 4, while "TI" fits only row 5. Text longer than the extension, as in
    // "TGAX", finds nothing.
    const Case cases[] = {{"bpx", 4}, {"BpX", 4}, {".TIF", 5}, {"..TIF", 5}, {"T", 4},
                          {"TI", 5},  {"", 0},    {"vst", 4}, {"xyz", -1}, {"TGAX", -1}};
    for (const Case &c : cases)
        EXPECT_EQ(FindFileTypeByExtension(c.extension), c.row) << c.extension;
    // An unknown extension falls back to Targa instead of failing.
    EXPECT_EQ(GetFileTypeFromName("C:\\pics\\a.xyz"), FILETYPE_TGA);
    // The dot in the folder name must not count, or this would come back as JPEG.
    EXPECT_EQ(GetFileTypeFromName("dir.jpg/photo.msk"), FILETYPE_TGA);
    EXPECT_EQ(GetFileTypeFromName("photo.jpg"), FILETYPE_JPG);
    // Codes and rows are separate numbers: code 100 sits in row 6, and code 11 has no row.
    EXPECT_EQ(FindFileTypeByCode(100), 6);
    EXPECT_EQ(FindFileTypeByCode(11), -1);
    EXPECT_EQ(FindFileTypeByName("tiff (*.tif)"), 5);
    EXPECT_EQ(FindFileTypeByName(""), 6);
}

TEST(FileTypes, TableEndsAfterTwentySixRows)
{
    int rows = 0;
    while (FileTypeTable[rows].extensions)
        rows++;
    // The row numbers expected in the other tests depend on the table's order, so a row inserted
    // early shifts them too.
    EXPECT_EQ(rows, 26);
    EXPECT_EQ(FileTypeTable[4].bitsPerPixel, 32u);
    EXPECT_EQ(FileTypeTable[2].quality, 50u);
}

TEST(FileTypes, OperationChecks)
{
    testing::internal::CaptureStderr();
    // With -1 the type comes from the name. The refusal returns -1 and prints its message to
    // stderr, hence the capture.
    EXPECT_EQ(GetFileTypeForOperation("a.JPG", -1, FTOP_CLIPBOARD), -1);
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("This File Type:\nJPEG (*.JPG)\nIs Not Supported For This Operation."), std::string::npos);
    EXPECT_EQ(GetFileTypeForOperation("a.JPG", -1, FTOP_BITMAP), FILETYPE_JPG);
    // Row 5 is the one ExtensionLookups finds for TIF; when it is given, the name plays no part.
    EXPECT_EQ(GetFileTypeForOperation("ignored", 5, FTOP_ALPHAMASK), FILETYPE_TIF);
    // Codes without a table row are refused silently, unlike the refusal above.
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckFileTypeOperation(11, FTOP_IMAGE), 0);
    EXPECT_EQ(CheckFileTypeOperation(-1, FTOP_IMAGE), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(CheckFileTypeOperation(FILETYPE_TGA, FTOP_ALPHAMASK), 1);
}

TEST(FileTypes, CodesWithoutADriverAreUnsupported)
{
    IMAGEWINSTRUCT *img = NewFileRecord(11);
    // Slots without a driver still hold callable functions, so a caller gets an error code and
    // need not test for null.
    EXPECT_EQ(FileDriverTable.OpenRead[11]("a.cal", img, 4, 1), ERR_UNSUPPORTED);
    EXPECT_EQ(FileDriverTable.Create[3]("a.bmp", img, 4, 0), ERR_UNSUPPORTED);
    EXPECT_EQ(FileDriverTable.FinishWrite[100](img), ERR_OK);
    FreeFileRecord(img);
}

// The filter as a list of texts between zero bytes.
std::vector<std::string> Texts(const char *filter)
{
    std::vector<std::string> texts;
    // An empty text ends the list, so the filter can't hold one in the middle.
    for (const char *p = filter; *p; p += strlen(p) + 1)
        texts.push_back(p);
    return texts;
}

TEST(FileTypes, DialogFilters)
{
    // The count goes in as the number of table rows and comes back as the number of types listed,
    // with their row numbers in rows.
    int count = FileTypeCount, rows[8];
    char *filter = BuildFileFilter(FileTypeTable, &count, rows, 2, FTOP_BITMAP);
    ASSERT_NE(filter, nullptr);
    std::vector<std::string> texts = Texts(filter);
    // Eight pairs of name and pattern: six types, then all images and all files. Even indexes are
    // names and odd ones patterns, so texts[9] belongs to the fifth pair.
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts[0], "Windows Bitmap (*.BMP)");
    EXPECT_EQ(texts[9], "*.TGA;*.BPX;*.MSK;*.PIX;*.VST");
    EXPECT_EQ(texts[12], "All Images");
    EXPECT_EQ(texts[13], "*.BMP;*.GIF;*.JPG;*.PCX;*.TGA;*.BPX;*.MSK;*.PIX;*.VST;*.TIF");
    EXPECT_EQ(texts[14], "All Files (*.*)");
    EXPECT_EQ(texts[15], "*.*");
    // Sixteen steps, each over a text and its zero, must land on the extra zero that closes the
    // list.
    const char *end = filter;
    for (int i = 0; i < 16; i++)
        end += strlen(end) + 1;
    EXPECT_EQ(*end, 0);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(rows[5], 5);
    MemFree(filter);

    count = FileTypeCount;
    filter = BuildFileFilter(FileTypeTable, &count, nullptr, 4, FTOP_ALPHAMASK);
    texts = Texts(filter);
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[0], "Targa (*.TGA)");
    EXPECT_EQ(texts[2], "Tiff (*.TIF)");
    // With no rows array to fill, the count comes back as 0 although types were listed.
    EXPECT_EQ(count, 0);
    MemFree(filter);
}

TEST(FileHelpers, CopyRowsReversed)
{
    BYTE row[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Source and target are the same buffer here, so rows must be swapped without losing one; with
    // three rows the middle one stays put.
    CopyRowsReversed(row, row, 3, 3);
    const BYTE inPlace[9] = {7, 8, 9, 4, 5, 6, 1, 2, 3};
    EXPECT_EQ(memcmp(row, inPlace, 9), 0);
    BYTE out[4];
    const BYTE in[4] = {1, 2, 3, 4};
    // Four rows of one byte each, so reversing the rows reverses the bytes.
    CopyRowsReversed(out, in, 4, 1);
    const BYTE reversed[4] = {4, 3, 2, 1};
    EXPECT_EQ(memcmp(out, reversed, 4), 0);
}

TEST(FileHelpers, FileWrappers)
{
    std::string path = TestFile("wrapped.bin");
    HANDLE file = FileOpen(path.c_str(), FOPEN_READWRITE | FOPEN_CREATE, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileWrite(file, "abcdef", 6), 6u);
    EXPECT_EQ(FileTell(file), 6u);
    // Two bytes back from the end of six gives position 4, where "ef" starts.
    EXPECT_EQ(FileSeek(file, -2, 2), 4u);
    char two[2];
    EXPECT_EQ(FileRead(file, two, 2), 2u);
    EXPECT_EQ(memcmp(two, "ef", 2), 0);
    FileClose(file);
    // Without the create flag a missing file is not made, and the open fails.
    EXPECT_EQ(FileOpen(TestFile("none.bin").c_str(), 0, 0), INVALID_HANDLE_VALUE);
}

TEST(FileHelpers, EscapeKeyUpIsSeenOneMessageAtATime)
{
    // Each call takes one message off the queue: the key going down doesn't count, its release
    // does, and the third call finds nothing left. The posting order therefore decides the three
    // answers.
    PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    PostThreadMessage(GetCurrentThreadId(), WM_KEYUP, VK_ESCAPE, 0);
    EXPECT_FALSE(EscapePressed(NULL));
    EXPECT_TRUE(EscapePressed(NULL));
    EXPECT_FALSE(EscapePressed(NULL));
}

TEST(FileHelpers, FileInformationByType)
{
    std::string tga = TestFile("info-by-type.tga"), tif = TestFile("info-by-type.tif");
    // Unequal sides make swapped width and height show up.
    ASSERT_TRUE(Command("convert -size 7x3 xc:blue '" + tga + "'"));
    ASSERT_TRUE(Command("convert -size 7x3 xc:blue -depth 8 -compress LZW '" + tif + "'"));
    IMAGEINFOSTRUCT info = {};
    EXPECT_EQ(ReadImageFileInfo(tga.c_str(), -1, &info), 0);
    EXPECT_EQ(info.typeCode, FILETYPE_TGA);
    EXPECT_EQ(info.width, 7u);
    // Cleared so that the height checked next can't be left over from the Targa file.
    info = {};
    EXPECT_EQ(ReadImageFileInfo(tif.c_str(), FILETYPE_TIF, &info), 0);
    EXPECT_EQ(info.height, 3u);
    EXPECT_TRUE(info.formatFlags & FMT_LZW);
    // The type passed in decides, not the content: a readable TIFF still fails under a code that
    // has no reader.
    EXPECT_EQ(ReadImageFileInfo(tif.c_str(), 11, &info), -1);
    EXPECT_EQ(ReadImageFileInfo(tif.c_str(), 100, &info), -1);
}

}  // namespace
