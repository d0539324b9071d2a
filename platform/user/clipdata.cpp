// Conversions between the layer's clipboard formats and those other
// programs exchange. Everything read from outside is checked against the
// size of the block it came in before a byte of it is used.
#include "user/clipdata.h"

#include "layer.h"
#include "win32.h"

#include <png.h>
#include <setjmp.h>
#include <string.h>

namespace {

// Pictures from outside larger than this are refused rather than allocated.
const unsigned long long MaxPixels = 1ull << 26;
// At this limit a 32-bit row takes 65536 * 4 = 262144 bytes and a whole picture 2^34, so the size
// sums in ClipDibBitsOffset cannot overflow 64 bits.
const long long MaxSide = 1 << 16;

// memcpy is used because file fields fall on odd boundaries, such as the DWORD at offset 2 of a
// BMP. The vector must already be long enough.
void Put16(std::vector<BYTE> &v, size_t at, WORD x) { memcpy(&v[at], &x, 2); }
void Put32(std::vector<BYTE> &v, size_t at, DWORD x) { memcpy(&v[at], &x, 4); }

} // namespace

// The other DIB routines here call this first and read the header again only after a nonzero
// result. Zero can stand for failure because a real offset is at least the 12 bytes of a core
// header.
size_t ClipDibBitsOffset(const BYTE *p, size_t size)
{
    if (!p || size < sizeof(DWORD))
        return 0;
    DWORD hs;
    memcpy(&hs, p, sizeof hs);
    // The 108- and 124-byte headers begin with the same fields as the 40-byte one, so all three
    // are read below as a BITMAPINFOHEADER.
    if (hs != sizeof(BITMAPCOREHEADER) && hs != 40 && hs != 108 && hs != 124)
        return 0;
    if (size < hs)
        return 0;
    long long w, h;
    int bpp;
    size_t table;
    if (hs == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER bc;
        memcpy(&bc, p, sizeof bc);
        w = bc.bcWidth;
        h = bc.bcHeight;
        bpp = bc.bcBitCount;
        // Core tables hold three bytes a colour, so 8 bits a pixel gives 256 * 3 = 768. Testing
        // bpp first also keeps the shift in range, since the depth itself is checked only further
        // down.
        table = bpp <= 8 ? ((size_t)1 << bpp) * 3 : 0;
    } else {
        BITMAPINFOHEADER bi;
        memcpy(&bi, p, sizeof bi);
        w = bi.biWidth;
        // A negative height marks top-down rows. Widening before the negation lets even the lowest
        // 32-bit value turn positive, to be refused by the MaxSide test.
        h = bi.biHeight < 0 ? -(long long)bi.biHeight : bi.biHeight;
        bpp = bi.biBitCount;
        if (bi.biCompression != BI_RGB && bi.biCompression != BI_BITFIELDS)
            return 0;
        if (bi.biCompression == BI_BITFIELDS && bpp != 16 && bpp != 32)
            return 0;
        // Zero in biClrUsed means a full table, so a 4-bit DIB then has 16 colours. A larger count
        // than the depth can index is cut to that maximum.
        size_t colours = bi.biClrUsed ? bi.biClrUsed : (bpp <= 8 ? (size_t)1 << bpp : 0);
        if (bpp <= 8 && colours > ((size_t)1 << bpp))
            colours = (size_t)1 << bpp;
        if (bpp > 8)
            colours = 0; // a table beside true colour is only advice
        table = colours * 4;
        // With the 40-byte header the three DWORD masks follow it. The longer headers hold the
        // masks inside themselves, so nothing is added for them.
        if (bi.biCompression == BI_BITFIELDS && hs == 40)
            table += 12;
    }
    if (w <= 0 || h <= 0 || w > MaxSide || h > MaxSide ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return 0;
    // Rows are padded to whole DWORDs: 5 pixels at 24 bits are 120 bits, and (120 + 31) / 32 * 4
    // gives 16 bytes.
    unsigned long long stride = ((unsigned long long)w * bpp + 31) / 32 * 4;
    unsigned long long need = hs + table + stride * (unsigned long long)h;
    if (need > size)
        return 0;
    return hs + table;
}

std::vector<RGBQUAD> ClipDibColorTable(const BYTE *p, size_t size)
{
    std::vector<RGBQUAD> out;
    size_t off = ClipDibBitsOffset(p, size);
    if (!off)
        return out;
    DWORD hs;
    memcpy(&hs, p, sizeof hs);
    if (hs == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER bc;
        memcpy(&bc, p, sizeof bc);
        if (bc.bcBitCount > 8)
            return out;
        for (size_t i = 0; i < ((size_t)1 << bc.bcBitCount); i++) {
            const BYTE *t = p + hs + i * 3;
            out.push_back(RGBQUAD{t[0], t[1], t[2], 0});
        }
        return out;
    }
    BITMAPINFOHEADER bi;
    memcpy(&bi, p, sizeof bi);
    if (bi.biBitCount > 8)
        return out;
    // Masks are refused at 8 bits and below, so everything between header and rows is table. A
    // 4-bit DIB with a full table has off 104, and (104 - 40) / 4 gives 16 entries.
    out.resize((off - hs) / sizeof(RGBQUAD));
    memcpy(out.data(), p + hs, out.size() * sizeof(RGBQUAD));
    return out;
}

std::string ClipTextToUtf8(const char *text, size_t len)
{
    std::string plain;
    // Only a CR directly before an LF is dropped, so a lone CR survives. Stopping at the first NUL
    // means c_str() below hands over the whole string.
    for (size_t i = 0; i < len && text[i]; i++)
        if (!(text[i] == '\r' && i + 1 < len && text[i + 1] == '\n'))
            plain += text[i];
    return PlatformCp1252ToUtf8(plain.c_str());
}

std::string ClipTextToLatin1(const char *text, size_t len)
{
    std::string out;
    // Bytes from 0xA0 up mean the same in both sets and pass through unchanged.
    for (size_t i = 0; i < len && text[i]; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c == '\r' && i + 1 < len && text[i + 1] == '\n')
            continue;
        // Code page 1252's letters in 0x80..0x9F have no Latin-1 form.
        out += (c >= 0x80 && c < 0xA0) ? '?' : (char)c;
    }
    return out;
}

static std::string WithCrLf(const std::string &s)
{
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (size_t i = 0; i < s.size(); i++) {
        // An LF that already follows a CR is left alone, so "a\nb\r\nc" becomes "a\r\nb\r\nc" with
        // no doubled CR.
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
            out += '\r';
        out += s[i];
    }
    return out;
}

// Empty text from another program comes as no bytes at all: a null
// pointer that must not reach strnlen.
std::string ClipTextFromUtf8(const char *utf8, size_t len)
{
    std::string s(utf8, utf8 ? strnlen(utf8, len) : 0);
    return WithCrLf(PlatformUtf8ToCp1252(s.c_str()));
}

std::string ClipTextFromLatin1(const char *latin1, size_t len)
{
    return WithCrLf(std::string(latin1, latin1 ? strnlen(latin1, len) : 0));
}

bool ClipDibToBmpFile(const BYTE *dib, size_t size, std::vector<BYTE> *file)
{
    size_t off = ClipDibBitsOffset(dib, size);
    // The BMP header stores the file size in 32 bits, so the block plus its 14-byte file header
    // must fit in a DWORD.
    if (!off || size > 0xFFFFFFFFu - 14)
        return false;
    file->assign(14 + size, 0);
    (*file)[0] = 'B';
    (*file)[1] = 'M';
    Put32(*file, 2, (DWORD)(14 + size));
    // The rows' offset counts from the start of the file: a 24-bit DIB with a 40-byte header gets
    // 14 + 40 = 54.
    Put32(*file, 10, (DWORD)(14 + off));
    memcpy(file->data() + 14, dib, size);
    return true;
}

bool ClipBmpFileToDib(const BYTE *file, size_t size, std::vector<BYTE> *dib)
{
    if (!file || size < 14 + 4 || file[0] != 'B' || file[1] != 'M')
        return false;
    DWORD bitsAt, hs;
    memcpy(&bitsAt, file + 10, 4);
    memcpy(&hs, file + 14, 4);
    // The size is already known to be at least 18, so size - 14 cannot wrap. Together these tests
    // keep the header before the rows and the rows' start inside the file, which the two copies
    // below depend on.
    if (hs > size - 14 || bitsAt < 14 + (size_t)hs || bitsAt > size)
        return false;
    // Header and table, then the rows, which may stand apart from them in
    // the file: the block is checked whole as a packed DIB, then any gap
    // between the table the header names and the rows is dropped.
    size_t headAndTable = bitsAt - 14;
    std::vector<BYTE> packed(file + 14, file + bitsAt);
    packed.insert(packed.end(), file + bitsAt, file + size);
    size_t off = ClipDibBitsOffset(packed.data(), packed.size());
    // An offset beyond headAndTable would mean that the rows start inside the colour table.
    if (!off || off > headAndTable)
        return false;
    if (off < headAndTable) {
        packed.erase(packed.begin() + (long)off, packed.begin() + (long)headAndTable);
        // The first check counted the gap as row data. With the gap gone the block is shorter, so
        // the rows must be shown to fit again. For example, bitsAt 70 with a 40-byte header and no
        // table drops 56 - 40 = 16 bytes.
        if (ClipDibBitsOffset(packed.data(), packed.size()) != off)
            return false;
    }
    // The caller's vector changes only here, so a refused file leaves it as it was.
    dib->swap(packed);
    return true;
}

// The DIB's pixels as top-down BGRX rows, through GDI's own DIB reading.
static bool DibToBgrx(const BYTE *dib, size_t size, int *width, int *height, std::vector<BYTE> *out)
{
    size_t off = ClipDibBitsOffset(dib, size);
    if (!off)
        return false;
    DWORD hs;
    memcpy(&hs, dib, 4);
    long w, h;
    if (hs == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER bc;
        memcpy(&bc, dib, sizeof bc);
        w = bc.bcWidth, h = bc.bcHeight;
    } else {
        BITMAPINFOHEADER bi;
        memcpy(&bi, dib, sizeof bi);
        w = bi.biWidth, h = bi.biHeight < 0 ? -(long)bi.biHeight : bi.biHeight;
    }
    // Both sides may pass MaxSide and still be too much together: 65536 by 1024 is just allowed,
    // and already takes 256 MB as BGRX.
    if ((unsigned long long)w * (unsigned long long)h > MaxPixels)
        return false;
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    // The negative height makes the section top-down, so its first row in memory is the top of the
    // picture whichever way the source runs.
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP section = CreateDIBSection(NULL, &bmi, DIB_RGB_COLORS, &bits, NULL, 0);
    if (!section || !bits) {
        if (section)
            DeleteObject(section);
        return false;
    }
    // A copy keeps the caller's block free of GDI's alignment needs.
    std::vector<BYTE> copy(dib, dib + size);
    // Anything but the full count of lines is a failure. The pixels are copied out before
    // DeleteObject, which frees the memory behind bits.
    int lines = SetDIBits(NULL, section, 0, (UINT)h, copy.data() + off, (const BITMAPINFO *)copy.data(), DIB_RGB_COLORS);
    if (lines == h)
        out->assign((const BYTE *)bits, (const BYTE *)bits + (size_t)w * (size_t)h * 4);
    DeleteObject(section);
    *width = (int)w;
    *height = (int)h;
    return lines == h;
}

namespace {

struct PngOut {
    std::vector<BYTE> *bytes;
};

void PngWrite(png_structp png, png_bytep data, png_size_t n)
{
    auto *o = (PngOut *)png_get_io_ptr(png);
    o->bytes->insert(o->bytes->end(), data, data + n);
}

void PngFlush(png_structp) {}

struct PngIn {
    const BYTE *data;
    size_t size, at;
};

void PngRead(png_structp png, png_bytep out, png_size_t n)
{
    auto *in = (PngIn *)png_get_io_ptr(png);
    // at never passes size, so the subtraction cannot wrap. png_error does not return, so a short
    // file never reaches the memcpy.
    if (n > in->size - in->at)
        png_error(png, "cut short");
    memcpy(out, in->data + in->at, n);
    in->at += n;
}

void PngQuiet(png_structp, png_const_charp) {}

// libpng requires that an error handler does not return. This one jumps to the setjmp of whichever
// conversion is running, which frees the libpng structures and returns false.
[[noreturn]] void PngFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

} // namespace

bool ClipDibToPng(const BYTE *dib, size_t size, std::vector<BYTE> *out)
{
    int w = 0, h = 0;
    std::vector<BYTE> bgrx;
    if (!DibToBgrx(dib, size, &w, &h, &bgrx))
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // The row buffer exists before setjmp, so a jump back from an error leaves it in scope and it
    // is freed normally.
    std::vector<BYTE> row((size_t)w * 3);
    out->clear();
    PngOut sink = {out};
    // Control comes back here with a nonzero value when PngFail jumps. The bytes written so far
    // are thrown away, so a failure leaves the output empty.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out->clear();
        return false;
    }
    png_set_write_fn(png, &sink, PngWrite, PngFlush);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; y++) {
        const BYTE *src = bgrx.data() + (size_t)y * w * 4;
        for (int x = 0; x < w; x++) {
            row[(size_t)x * 3] = src[x * 4 + 2];
            row[(size_t)x * 3 + 1] = src[x * 4 + 1];
            row[(size_t)x * 3 + 2] = src[x * 4];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// PNG rows decoded to 8-bit RGBA; transparent parts are laid over white,
// as a picture pasted onto a white page shows them.
bool ClipPngToDib(const BYTE *data, size_t size, std::vector<BYTE> *dib)
{
    // The signature is only looked at here. Reading starts again at offset 0, because libpng
    // expects to see those 8 bytes itself.
    if (!data || size < 8 || png_sig_cmp((png_const_bytep)data, 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngIn in = {data, size, 0};
    std::vector<BYTE> rgba;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &in, PngRead);
    png_set_user_limits(png, (png_uint_32)MaxSide, (png_uint_32)MaxSide);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // png_error is used instead of a plain return so that the setjmp branch above does the
    // freeing.
    if (!w || !h || (unsigned long long)w * h > MaxPixels)
        png_error(png, "too large");
    // These transforms bring every PNG colour type to four 8-bit channels. The 0xFF filler is
    // added only where the picture has no alpha of its own. They must be set before
    // png_read_update_info, which works out the new row size.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The buffer below is sized for four bytes a pixel, so any other row size has to stop here
    // before libpng writes into it.
    if (png_get_rowbytes(png, info) != (size_t)w * 4)
        png_error(png, "unexpected layout");
    rgba.resize((size_t)w * h * 4);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; y++)
        rows[y] = rgba.data() + (size_t)y * w * 4;
    png_read_image(png, rows.data());
    // Reading on to the end chunk makes a file that is cut off after its last row fail too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    size_t stride = ((size_t)w * 3 + 3) / 4 * 4;
    // The zero fill also supplies the row padding and the header fields not set below, among them
    // biCompression, where 0 is BI_RGB.
    dib->assign(sizeof(BITMAPINFOHEADER) + stride * h, 0);
    Put32(*dib, 0, sizeof(BITMAPINFOHEADER));
    Put32(*dib, 4, w);
    Put32(*dib, 8, h);
    Put16(*dib, 12, 1);
    Put16(*dib, 14, 24);
    Put32(*dib, 20, (DWORD)(stride * h));
    for (png_uint_32 y = 0; y < h; y++) {
        const BYTE *src = rgba.data() + (size_t)y * w * 4;
        // The positive height means bottom-up rows, so the PNG's first row goes to the last place
        // in the DIB.
        BYTE *dst = dib->data() + sizeof(BITMAPINFOHEADER) + (size_t)(h - 1 - y) * stride;
        for (png_uint_32 x = 0; x < w; x++) {
            unsigned a = src[x * 4 + 3];
            // Each channel is weighted by alpha against white, and 127 rounds to nearest. Black at
            // alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127; alpha 255 keeps the colour and
            // alpha 0 gives 255. The index 2 - c turns RGB into BGR.
            for (int c = 0; c < 3; c++)
                dst[x * 3 + 2 - c] = (BYTE)((src[x * 4 + c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return true;
}
