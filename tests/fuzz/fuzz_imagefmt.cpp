// The image-format library as the program calls it, under libFuzzer:
// "IMAGEFMT.DLL" by LoadLibrary, its ordinals by GetProcAddress, the input
// as a file opened with OpenFile. Each input is described (ordinals 78 and
// 52), read row by row through the callbacks (14) on its first two pages,
// loaded at a size of the input's choosing with a status callback that
// may stop the load (79, 51, 12, 5), and its DIB taken (6) and freed (4).
// What the callbacks see is checked against what the header announced.
#include "platform/imagefmt/imagefmt.h"
#include "win32.h"

#include <stdio.h>
#include <string.h>

static const char InputPath[] = "input.img";

template <typename T>
static T Proc(HMODULE m, int ordinal)
{
    return (T)(void (*)())GetProcAddress(m, MAKEINTRESOURCE(ordinal));
}

static IMGREADFILEPROC Read;
static IMGSETSTATUSPROCPROC Status;
static IMGPAGECOUNTPROC Pages;
static IMGFILEINFOPROC Info;
static IMGSETLOADSIZEPROC LoadSize;
static IMGLOADPATHPROC LoadPath;
static IMGLOADFILEPROC LoadFile;
static IMGGETDIBPROC GetDib;
static IMGFREEIMAGEPROC FreeImage;

struct ReadState {
    bool header = false;
    LONG width = 0, height = 0;
    int bits = 0, rows = 0;
};

static int CALLBACK Header(LPVOID context, const BITMAPINFO *info)
{
    ReadState *s = (ReadState *)context;
    const BITMAPINFOHEADER &h = info->bmiHeader;
    int bits = h.biBitCount;
    if (s->header || h.biWidth <= 0 || h.biHeight <= 0 || h.biWidth > IMG_MAX_SIDE || h.biHeight > IMG_MAX_SIDE ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) || (bits <= 8 && h.biClrUsed > (1u << bits)))
        __builtin_trap();
    volatile BYTE sum = 0;
    for (DWORD i = 0; bits <= 8 && i < h.biClrUsed; i++)
        sum = (BYTE)(sum + info->bmiColors[i].rgbRed + info->bmiColors[i].rgbReserved);
    s->header = true;
    s->width = h.biWidth;
    s->height = h.biHeight;
    s->bits = bits;
    return 0;
}

static int CALLBACK Row(LPVOID context, int row, LPBYTE data, int bytes)
{
    ReadState *s = (ReadState *)context;
    // Rows come top first, one each, as wide as the header said.
    if (!s->header || row != s->rows || row >= s->height || bytes != (int)(((long long)s->width * s->bits + 7) / 8))
        __builtin_trap();
    volatile BYTE sum = data[0];
    sum = (BYTE)(sum + data[bytes - 1]);
    s->rows++;
    return 0;
}

static int StopAfter;

static int CALLBACK Progress(LPVOID, int count)
{
    (void)count;
    return --StopAfter == 0 ? 1 : 0;
}

static HFILE Open()
{
    OFSTRUCT of;
    memset(&of, 0, sizeof of);
    return OpenFile(InputPath, &of, OF_READ | OF_SHARE_DENY_WRITE);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    HMODULE m = LoadLibrary("IMAGEFMT.DLL");
    Read = Proc<IMGREADFILEPROC>(m, IMGORD_READFILE);
    Status = Proc<IMGSETSTATUSPROCPROC>(m, IMGORD_SETSTATUSPROC);
    Pages = Proc<IMGPAGECOUNTPROC>(m, IMGORD_PAGECOUNT);
    Info = Proc<IMGFILEINFOPROC>(m, IMGORD_FILEINFO);
    LoadSize = Proc<IMGSETLOADSIZEPROC>(m, IMGORD_SETLOADSIZE);
    LoadPath = Proc<IMGLOADPATHPROC>(m, IMGORD_LOADPATH);
    LoadFile = Proc<IMGLOADFILEPROC>(m, IMGORD_LOADFILE);
    GetDib = Proc<IMGGETDIBPROC>(m, IMGORD_GETDIB);
    FreeImage = Proc<IMGFREEIMAGEPROC>(m, IMGORD_FREEIMAGE);
    return Read && Status && Pages && Info && LoadSize && LoadPath && LoadFile && GetDib && FreeImage ? 0 : 1;
}

// The loaded image's DIB holds the rows its header announces.
static void TakeDib(int id)
{
    LONG w = 0, h = 0;
    int bits = 0;
    HGLOBAL dib = GetDib(id, &w, &h, &bits);
    if (!dib)
        return;
    const BITMAPINFOHEADER *bi = (const BITMAPINFOHEADER *)GlobalLock(dib);
    size_t colours = bi->biBitCount <= 8 ? (bi->biClrUsed ? bi->biClrUsed : 1u << bi->biBitCount) : 0;
    size_t stride = ((size_t)bi->biWidth * bi->biBitCount + 31) / 32 * 4;
    if (bi->biWidth != w || bi->biHeight != h || bi->biBitCount != bits ||
        GlobalSize(dib) < bi->biSize + colours * 4 + stride * (size_t)h)
        __builtin_trap();
    GlobalUnlock(dib);
    GlobalFree(dib);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = fopen(InputPath, "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    IMGFILEINFO info;
    memset(&info, 0, sizeof info);
    if (Info(InputPath, &info) == 0 && (info.width <= 0 || info.height <= 0 || info.pages < 1))
        __builtin_trap();
    int pages = Pages(InputPath);
    for (int page = 0; page < 2; page++) {
        HFILE in = Open();
        if (in == HFILE_ERROR)
            return 0;
        ReadState s;
        int result = Read(in, 0, page, Row, &s, Header);
        _lclose(in);
        if (result == 0 && (!s.header || s.rows != s.height))
            __builtin_trap();
        if (result == 0 && page == 0 && pages < 1)
            __builtin_trap();
    }

    // The load's size and where its status callback stops it come from
    // the input's last two bytes.
    BYTE a = size ? data[size - 1] : 0, b = size > 1 ? data[size - 2] : 0;
    LoadSize(a & 1 ? (a >> 1) : 0, a & 1 ? b : 0);
    StopAfter = b & 1 ? (b >> 1) + 1 : 0;
    Status(nullptr, Progress, StopAfter ? 1 : 0);
    HFILE in = Open();
    if (in != HFILE_ERROR) {
        int id = LoadFile(in, 0, 0);
        _lclose(in);
        if (id >= 0) {
            TakeDib(id);
            FreeImage(id);
        }
    }
    Status(nullptr, nullptr, 0);
    LoadSize(0, 0);
    int id = LoadPath(InputPath);
    if (id >= 0) {
        TakeDib(id);
        FreeImage(id);
        FreeImage(id); // freed twice: the second answers nothing
    }
    return 0;
}
