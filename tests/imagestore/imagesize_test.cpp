// Image sizes from files that no virtual image can hold: a height whose
// block count would wrap in 32 bits is refused by the open, before
// anything is made.
#include "filetest.h"
#include "imagestore/tiff.h"

namespace {

void Put(std::vector<BYTE> &f, size_t at, DWORD v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        f[at + i] = (BYTE)(v >> (8 * i));
}

// A grey, uncompressed, one-strip TIFF of 640 columns claiming `height`
// rows; its one strip holds a single row.
std::vector<BYTE> OneStripTiff(DWORD height)
{
    const DWORD width = 640;
    const WORD SHORT_ = 3, LONG_ = 4;
    const struct { WORD tag, type; DWORD value; } tags[] = {
        {256, SHORT_, width}, {257, LONG_, height}, {258, SHORT_, 8}, {259, SHORT_, 1}, {262, SHORT_, 1},
        {273, LONG_, 0}, {277, SHORT_, 1}, {278, LONG_, height}, {279, LONG_, width},
    };
    const size_t count = sizeof tags / sizeof tags[0], strip = 8 + 2 + count * 12 + 4;
    std::vector<BYTE> f(strip + width, 0x80);
    f[0] = f[1] = 'I';
    Put(f, 2, 42, 2);
    Put(f, 4, 8, 4);
    Put(f, 8, (DWORD)count, 2);
    for (size_t i = 0; i < count; i++) {
        size_t at = 10 + i * 12;
        Put(f, at, tags[i].tag, 2);
        Put(f, at + 2, tags[i].type, 2);
        Put(f, at + 4, 1, 4);
        Put(f, at + 8, 0, 4);
        Put(f, at + 8, tags[i].tag == 273 ? (DWORD)strip : tags[i].value, tags[i].type == SHORT_ ? 2 : 4);
    }
    Put(f, 10 + count * 12, 0, 4);
    return f;
}

TEST(ImageSize, TiffTallerThanTheStoreNumbersIsRefused)
{
    const std::string good = TestFile("size-one-row.tif"), tall = TestFile("size-tall.tif");
    ASSERT_TRUE(PutFile(good, OneStripTiff(1)));
    ASSERT_TRUE(PutFile(tall, OneStripTiff(0xFFFFFFF0)));
    // The fixture is a sound file but for its height.
    EXPECT_EQ(Shell("tiffinfo '" + good + "' 2>&1 | grep -c 'Image Width: 640 Image Length: 1'"), "1\n");

    Picture read;
    EXPECT_EQ(DriverRead(good, 1, &read), ERR_OK);
    ASSERT_EQ(read.height, 1u);
    EXPECT_EQ(read.At(639, 0)[1], 0x80);

    IMAGEWINSTRUCT *img = NewFileRecord(1);
    EXPECT_EQ(TifOpenRead(tall.c_str(), img, 4, 1), ERR_UNSUPPORTED);
    EXPECT_EQ(img->driverState, nullptr);
    FreeFileRecord(img);
}

} // namespace
