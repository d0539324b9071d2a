// The library as the program reaches it: "IMAGEFMT.DLL" by LoadLibrary,
// its operations by ordinal, files opened with OpenFile, DIBs in global
// memory.
#include "imagefmt_util.h"
#include "win32.h"

using namespace imgtest;

namespace {

// Looks up an operation by number; MAKEINTRESOURCE packs the ordinal into the name argument.
// Nothing checks that T matches the real signature, so each type must be paired with the right
// ordinal. A missing export stays null.
template <typename T>
T Proc(HMODULE m, int ordinal)
{
    return (T)(void (*)())GetProcAddress(m, MAKEINTRESOURCE(ordinal));
}

struct Lib {
    // Must remain the first member: members are initialised in the order of declaration, and every
    // lookup below uses this handle.
    HMODULE m = LoadLibrary("imagefmt.dll");
    IMGREADFILEPROC read = Proc<IMGREADFILEPROC>(m, 14);
    IMGWRITEFILEPROC write = Proc<IMGWRITEFILEPROC>(m, 15);
    IMGSETJPEGQUALITYPROC quality = Proc<IMGSETJPEGQUALITYPROC>(m, 40);
    IMGSETSTATUSPROCPROC status = Proc<IMGSETSTATUSPROCPROC>(m, 51);
    IMGPAGECOUNTPROC pages = Proc<IMGPAGECOUNTPROC>(m, 52);
    IMGFILEINFOPROC info = Proc<IMGFILEINFOPROC>(m, 78);
    IMGSETLOADSIZEPROC size = Proc<IMGSETLOADSIZEPROC>(m, 79);
    IMGLOADPATHPROC loadPath = Proc<IMGLOADPATHPROC>(m, 5);
    IMGLOADFILEPROC loadFile = Proc<IMGLOADFILEPROC>(m, 12);
    IMGGETDIBPROC dib = Proc<IMGGETDIBPROC>(m, 6);
    IMGFREEIMAGEPROC free = Proc<IMGFREEIMAGEPROC>(m, 4);
    // The function pointers lead into the module, so none may be called after the Lib is gone.
    ~Lib() { FreeLibrary(m); }
};

TEST(Module, EveryOrdinalIsExported)
{
    Lib lib;
    ASSERT_NE(lib.m, nullptr);
    EXPECT_TRUE(lib.read && lib.write && lib.quality && lib.status && lib.pages && lib.info && lib.size &&
                lib.loadPath && lib.loadFile && lib.dib && lib.free);
    // An ordinal that is not exported has to give null and not some neighbouring function.
    EXPECT_EQ(GetProcAddress(lib.m, MAKEINTRESOURCE(7)), nullptr);
}

// Gives HFILE_ERROR when the file cannot be opened. Otherwise the caller owns the handle and
// closes it with _lclose.
HFILE Open(const std::string &path, UINT style)
{
    OFSTRUCT of;
    memset(&of, 0, sizeof of);
    return OpenFile(path.c_str(), &of, style);
}

// Supplies rows for writing, so here the callback fills the buffer that RecordRow would read. In a
// picture of 50 x 30 the largest visible value is 49 * 4 + 29 = 225, so nothing wraps.
int CALLBACK GreyRow(LPVOID, int row, LPBYTE data, int bytes)
{
    for (int x = 0; x < bytes; x++)
        data[x] = (BYTE)(x * 4 + row);
    return 0;
}

TEST(Module, ReadAndWriteThroughOpenFileHandles)
{
    Lib lib;
    WritePicture("mod.ppm", Picture(kRgb), false);
    ASSERT_EQ(Shell("convert mod.ppm BMP3:mod.bmp"), 0);
    HFILE in = Open(Scratch("mod.bmp"), OF_READ | OF_SHARE_DENY_WRITE);
    ASSERT_NE(in, HFILE_ERROR);
    LibRead r;
    r.result = lib.read(in, 0, 0, RecordRow, &r, RecordHeader);
    _lclose(in);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(MaxDiff(r.image(), Picture(kRgb)), 0);

    // A grey 8-bit GIF and BMP at 300 dpi, written through a created file.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[256];
    } info = {};
    // 300 dots per inch are 300 / 0.0254 = 11811 per metre. The last two zeros leave the number of
    // colours at its default, 256 entries for 8 bits.
    info.h = {40, 50, 30, 1, 8, BI_RGB, 0, 11811, 11811, 0, 0};
    for (int i = 0; i < 256; i++)
        info.colours[i] = RGBQUAD{(BYTE)i, (BYTE)i, (BYTE)i, 0};
    HFILE out = Open(Scratch("mod-out.bmp"), OF_CREATE | OF_WRITE);
    ASSERT_NE(out, HFILE_ERROR);
    EXPECT_EQ(lib.write(out, (const BITMAPINFO *)&info, IMGFMT_BMP, GreyRow, nullptr), 0);
    _lclose(out);
    // A search from position 0 that finds its text at 0 means the output starts with it.
    // ImageMagick gives the resolution per centimetre, 118.11 for 300 dpi; further digits and the
    // unit are left open.
    EXPECT_EQ(ShellOut("identify -format '%w %h %z %x' mod-out.bmp").rfind("50 30 8 118.1", 0), 0u);
    Rgba back = ImRead(Scratch("mod-out.bmp"));
    ASSERT_EQ(back.w, 50);
    EXPECT_EQ(back.at(7, 3)[0], 7 * 4 + 3);

    // A full disk answers -9, a file that could not be made -6.
    HFILE full = Open("/dev/full", OF_WRITE);
    // Linux lets this device be opened for writing but fails every write with "no space left",
    // which gives a full disk without filling one.
    ASSERT_NE(full, HFILE_ERROR);
    EXPECT_EQ(lib.write(full, (const BITMAPINFO *)&info, IMGFMT_BMP, GreyRow, nullptr), IMGERR_DISKFULL);
    _lclose(full);
    EXPECT_EQ(lib.write(HFILE_ERROR, (const BITMAPINFO *)&info, IMGFMT_BMP, GreyRow, nullptr), IMGERR_CREATE);
}

TEST(Module, PathsPagesInformationAndDibs)
{
    Lib lib;
    WritePicture("mod-a.ppm", Picture(kPal16, 37, 23, 0), false);
    WritePicture("mod-b.ppm", Picture(kPal16, 37, 23, 1), false);
    // The first and last pages are the same picture, so only page 1 matches variant 1.
    ASSERT_EQ(Shell("convert mod-a.ppm mod-b.ppm mod-a.ppm -type palette -depth 8 -density 300 -units PixelsPerInch "
                    "mod3.tif"),
              0);
    std::string path = Scratch("mod3.tif");
    EXPECT_EQ(lib.pages(path.c_str()), 3);
    IMGFILEINFO fi = {};
    ASSERT_EQ(lib.info(path.c_str(), &fi), 0);
    EXPECT_EQ(fi.width, 37);
    EXPECT_EQ(fi.xResolution, 300);
    EXPECT_EQ(fi.pages, 3);
    EXPECT_EQ(lib.pages(Scratch("missing.tif").c_str()), IMGERR_NOFILE);
    EXPECT_EQ(lib.info(Scratch("missing.tif").c_str(), &fi), IMGERR_NOFILE);
    EXPECT_EQ(lib.loadPath(Scratch("missing.tif").c_str()), IMGERR_NOFILE);

    // Page 1 by open file, reduced to 20 x 12, as a packed DIB in global
    // memory that the caller frees.
    HFILE in = Open(path, OF_READ | OF_SHARE_DENY_WRITE);
    ASSERT_NE(in, HFILE_ERROR);
    // Has to come before the load it applies to.
    ASSERT_EQ(lib.size(20, 12), 0);
    int id = lib.loadFile(in, 0, 1);
    // The file can be closed before the DIB is asked for, because the loaded image no longer needs
    // it.
    _lclose(in);
    ASSERT_GE(id, 0);
    LONG w = 0, h = 0;
    int bits = 0;
    HGLOBAL mem = lib.dib(id, &w, &h, &bits);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(bits, 4);
    const BITMAPINFOHEADER *hd = (const BITMAPINFOHEADER *)GlobalLock(mem);
    ASSERT_NE(hd, nullptr);
    EXPECT_EQ(hd->biSize, 40u);
    EXPECT_EQ(hd->biWidth, 20);
    EXPECT_EQ(hd->biHeight, 12);
    EXPECT_EQ(hd->biBitCount, 4);
    // Header, 16 table entries and 12 rows; 20 pixels of 4 bits are 80 bits, rounded up to 12
    // bytes. The block may be larger, as GlobalSize can report a rounded size.
    EXPECT_GE(GlobalSize(mem), 40 + 16 * 4 + 12 * 12u);
    // The top-left pixel of page 1 is the last row of the DIB.
    const RGBQUAD *table = (const RGBQUAD *)(hd + 1);
    const BYTE *top = (const BYTE *)(table + 16) + 12 * 11;
    Rgba page1 = Picture(kPal16, 37, 23, 1);
    // The left pixel of a pair sits in the high four bits. Nearest-pixel reduction takes it from
    // source column 37 / 40 = 0 and row 23 / 24 = 0, so it equals pixel (0, 0) of the page.
    const RGBQUAD q = table[top[0] >> 4];
    const BYTE *want = page1.at(0, 0);
    EXPECT_EQ(q.rgbRed, want[0]);
    EXPECT_EQ(q.rgbGreen, want[1]);
    EXPECT_EQ(q.rgbBlue, want[2]);
    GlobalUnlock(mem);
    GlobalFree(mem);
    lib.free(id);
    EXPECT_EQ(lib.dib(id, &w, &h, &bits), nullptr);

    id = lib.loadPath(path.c_str());
    ASSERT_GE(id, 0);
    mem = lib.dib(id, &w, &h, &bits);
    // Full width again, as the reduced size applied to the previous load only.
    EXPECT_EQ(w, 37);
    GlobalFree(mem);
    lib.free(id);
}

} // namespace
