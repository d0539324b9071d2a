// The image-format library's operations by ordinal, the table of loaded
// images and the module entry "IMAGEFMT.DLL".
//
// Every operation holds LibLock for its whole run: the loaded images, the
// JPEG quality, the size of the next load and the status callback are
// global. The lock is recursive, so a callback may call the library again.
#include "imagelib.h"

#include <string.h>

#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

// The file-based ordinals take this lock and then call an Img...Memory function or ImgMakeDib,
// which takes it again on the same thread. A plain mutex would deadlock there even with no
// callback involved.
std::recursive_mutex LibLock;
int JpegQuality = 75;
// Size asked for by ImgSetLoadSize and used up by ImgLoadMemory. 0 means not given: both 0 keep
// the file's size, one 0 is worked out from the other side.
int LoadWidth = 0, LoadHeight = 0;
IMGSTATUSPROC StatusProc = nullptr;
LPVOID StatusContext = nullptr;
// Owns each loaded image from the end of ImgLoadMemory until ImgFreeImage erases its id.
std::map<int, std::unique_ptr<ImgImage>> Images;
int NextImageId = 0;

typedef std::lock_guard<std::recursive_mutex> Guard;

// The BITMAPINFO of an image as the header callback and the DIB show it.
void FillInfo(const ImgImage &image, BITMAPINFOHEADER *h, RGBQUAD *colours)
{
    memset(h, 0, sizeof *h);
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = image.width;
    // Positive, which in a DIB means bottom-up rows, although ImgImage stores them top first;
    // ImgMakeDib turns the rows over to match.
    h->biHeight = image.height;
    h->biPlanes = 1;
    h->biBitCount = (WORD)image.bits;
    h->biCompression = image.compression;
    h->biXPelsPerMeter = image.xPelsPerMeter;
    h->biYPelsPerMeter = image.yPelsPerMeter;
    h->biClrUsed = image.bits <= 8 ? (DWORD)image.colours : 0;
    // The caller's table needs room for image.colours entries. ImgMakeDib passes null because it
    // copies the palette itself.
    if (colours && image.bits <= 8)
        memcpy(colours, image.palette, sizeof(RGBQUAD) * image.colours);
}

// Nearest-pixel scaling of a decoded image to w x h (pixel-centre rule).
int Scale(ImgImage &image, int w, int h)
{
    if (w <= 0 && h <= 0)
        return 0;
    // A missing side follows the image's proportions: 400 x 300 with h = 150 gives w = 400 * 150 /
    // 300 = 200. The product is taken in 64 bits so that it cannot overflow an int.
    if (w <= 0)
        w = (int)((long long)image.width * h / image.height);
    if (h <= 0)
        h = (int)((long long)image.height * w / image.width);
    // The division above can round down to 0 for a very narrow image: 10 x 3000 at h = 100 gives
    // 10 * 100 / 3000 = 0, which becomes 1.
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    if (w == image.width && h == image.height)
        return 0;
    if (ImgCheckSize(w, h))
        return IMGERR_NOMEMORY;
    ImgImage out;
    out.width = w;
    out.height = h;
    out.bits = image.bits;
    if (ImgAllocPixels(&out))
        return IMGERR_NOMEMORY;
    const size_t inRow = ImgRowBytes(image.width, image.bits), outRow = ImgRowBytes(w, image.bits);
    // Bytes per pixel, used only for 24 and 32 bits; indexed pixels go through ImgGetIndex and
    // ImgSetIndex.
    const int px = image.bits / 8;
    for (int y = 0; y < h; y++) {
        // Takes the source row under the centre of output row y, (y + 0.5) * height / h in whole
        // numbers. Going from 4 rows to 2 picks rows 1 and 3; from 2 to 4 it picks 0, 0, 1, 1. As
        // 2y + 1 is below 2h, the result stays below image.height.
        const int sy = (int)(((long long)y * 2 + 1) * image.height / (2LL * h));
        const BYTE *src = &image.pixels[inRow * sy];
        BYTE *dst = &out.pixels[outRow * y];
        for (int x = 0; x < w; x++) {
            const int sx = (int)(((long long)x * 2 + 1) * image.width / (2LL * w));
            // Indices are copied, not blended, so they stay valid for the unchanged palette.
            if (image.bits <= 8)
                ImgSetIndex(dst, x, image.bits, ImgGetIndex(src, sx, image.bits));
            else
                memcpy(dst + px * x, src + px * sx, px);
        }
    }
    // Only the pixels and the two sides are replaced; palette, resolution, page count and format
    // stay those of the file.
    image.pixels.swap(out.pixels);
    image.width = w;
    image.height = h;
    return 0;
}

// Rows of a write, as the callback gives them, turned into the image that
// the writers take. For bits up to 8 each byte is an index into the
// caller's table; 1- and 4-bit files take the table itself when it fits,
// else its entries reduced to grey levels.
int CollectRows(const BITMAPINFO *info, int bits, IMGROWPROC rowProc, LPVOID context, ImgImage &image)
{
    const BITMAPINFOHEADER &h = info->bmiHeader;
    // A negative height counts as its absolute value and does not change the row order.
    // ImgWriteMemory has already refused the one value that cannot be negated.
    const int w = h.biWidth, ht = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    image.width = w;
    image.height = ht;
    image.xPelsPerMeter = h.biXPelsPerMeter > 0 ? h.biXPelsPerMeter : 0;
    image.yPelsPerMeter = h.biYPelsPerMeter > 0 ? h.biYPelsPerMeter : 0;
    // Bytes per pixel in the callback's row: 1 up to 8 bits, 2 at 16, 3 at 24. This differs from
    // the packed size in the image, where a 1-bit row of 10 pixels takes 2 bytes instead of 10.
    const int bpp = (bits + 7) / 8;
    // 16-bit pixels are kept as they come; ImgWriteMemory widens them later for the formats that
    // need it.
    const int fileBits = bits <= 8 ? bits : bits == 16 ? 16 : 24;
    int tableSize = 0;
    int levels = 0; // grey levels of a reduced table, or 0
    if (bits <= 8) {
        tableSize = h.biClrUsed ? (int)h.biClrUsed : 256;
        if (tableSize > 256)
            return IMGERR_BADARG;
        if (tableSize <= (1 << bits)) {
            image.colours = tableSize;
            for (int k = 0; k < tableSize; k++) {
                image.palette[k] = info->bmiColors[k];
                image.palette[k].rgbReserved = 0;
            }
        } else if (bits < 8) {
            // A non-zero levels also tells the row loop to turn indices into greys. A 4-bit file
            // with a 216-entry table gets 16 levels.
            levels = 1 << bits;
            ImgGreyPalette(&image, levels);
        } else {
            image.colours = tableSize;
            for (int k = 0; k < tableSize; k++) {
                image.palette[k] = info->bmiColors[k];
                image.palette[k].rgbReserved = 0;
            }
        }
    }
    image.bits = fileBits;
    if (ImgAllocPixels(&image))
        return IMGERR_NOMEMORY;
    std::vector<BYTE> row;
    try {
        row.assign((size_t)w * bpp, 0);
    } catch (const std::bad_alloc &) {
        return IMGERR_NOMEMORY;
    }
    const size_t rowBytes = ImgRowBytes(w, fileBits);
    for (int y = 0; y < ht; y++) {
        // Clears what the last row left, so bytes the callback does not fill read as 0 and not as
        // the row above.
        memset(row.data(), 0, row.size());
        int r = rowProc(context, y, row.data(), (int)row.size());
        if (r)
            return r;
        BYTE *dst = &image.pixels[rowBytes * y];
        if (bits <= 8) {
            for (int x = 0; x < w; x++) {
                int v = row[x];
                // Keeps the lookup in bmiColors below within the caller's table, and stops an
                // index the file's palette has no entry for.
                if (v >= tableSize)
                    return IMGERR_BADARG;
                if (levels) {
                    const RGBQUAD &q = info->bmiColors[v];
                    // Weighted brightness, rounded, from 0 to 255; the weights add up to 1000. The
                    // next step rounds it to the nearest level. Pure red at 16 levels: (255 * 299
                    // + 500) / 1000 = 76, then (76 * 15 + 127) / 255 = 4. With 2 levels, 127 gives
                    // 0 and 128 gives 1.
                    int lum = (q.rgbRed * 299 + q.rgbGreen * 587 + q.rgbBlue * 114 + 500) / 1000;
                    v = (lum * (levels - 1) + 127) / 255;
                }
                ImgSetIndex(dst, x, fileBits, v);
            }
        } else if (bits == 16 || bits == 24) {
            // At these depths the callback's row already has the image's layout, and rowBytes
            // equals the row's size.
            memcpy(dst, row.data(), rowBytes);
        }
    }
    return 0;
}

// 16-bit 5-5-5 rows widened to 24 bits, for the formats that have no
// 16-bit kind.
void Widen16(ImgImage &image)
{
    std::vector<BYTE> wide((size_t)image.width * 3 * image.height);
    for (size_t i = 0; i < (size_t)image.width * image.height; i++) {
        // Rows have no padding, so pixel i starts at byte 2 * i whatever its row. The top bit of
        // the 16 is ignored.
        unsigned v = Le16(&image.pixels[2 * i]);
        unsigned b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
        // Repeating the top three bits in the low ones spreads 0..31 over the whole of 0..255: 31
        // becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A shift alone would stop at 248.
        wide[3 * i] = (BYTE)((b << 3) | (b >> 2));
        wide[3 * i + 1] = (BYTE)((g << 3) | (g >> 2));
        wide[3 * i + 2] = (BYTE)((r << 3) | (r >> 2));
    }
    image.pixels.swap(wide);
    image.bits = 24;
}

// Formats that can be written. IMGFMT_PHOTOCD is absent because it has a reader but no writer.
bool KnownFormat(int format)
{
    switch (format) {
    case IMGFMT_TIFF: case IMGFMT_BMP: case IMGFMT_PCX: case IMGFMT_TGA: case IMGFMT_GIF:
    case IMGFMT_TIFF_LZW: case IMGFMT_BMP_RLE: case IMGFMT_JPEG:
        return true;
    default:
        return false;
    }
}

} // namespace

// Reads in two passes: the header alone first, so that the header callback can stop the read
// before any pixels are decoded, then the whole image for the rows.
int ImgReadMemory(const BYTE *data, size_t size, int page, IMGROWPROC rowProc, LPVOID context,
                  IMGHEADERPROC headerProc)
{
    Guard g(LibLock);
    ImgImage image;
    int r = ReadImage(data, size, page, true, &image);
    if (r)
        return r;
    // Laid out as a BITMAPINFO with a full 256-entry table, since BITMAPINFO itself declares room
    // for one colour only.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[256];
    } info;
    FillInfo(image, &info.h, info.colours);
    if (headerProc) {
        r = headerProc(context, (const BITMAPINFO *)&info);
        if (r)
            return r;
    }
    // Starts the full read from default fields, with nothing left over from the header pass.
    image = ImgImage();
    r = ReadImage(data, size, page, false, &image);
    if (r)
        return r;
    const size_t rowBytes = ImgRowBytes(image.width, image.bits);
    std::vector<BYTE> row(rowBytes);
    // With no row callback the image is still decoded, so errors in the pixels are reported all
    // the same.
    for (int y = 0; y < image.height && rowProc; y++) {
        // The callback gets a copy in a scratch row, so writing to it does not touch the decoded
        // image.
        memcpy(row.data(), &image.pixels[rowBytes * y], rowBytes);
        r = rowProc(context, y, row.data(), (int)rowBytes);
        if (r)
            return r;
    }
    return 0;
}

// Collects every row before a writer runs, so a refused argument or a callback that stops leaves
// out as it was.
int ImgWriteMemory(std::vector<BYTE> &out, const BITMAPINFO *info, int format, IMGROWPROC rowProc,
                   LPVOID context)
{
    Guard g(LibLock);
    if (!info || !rowProc)
        return IMGERR_BADARG;
    if (!KnownFormat(format))
        return IMGERR_FORMAT;
    const BITMAPINFOHEADER &h = info->bmiHeader;
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24)
        return IMGERR_DEPTH;
    // The lowest LONG has no positive counterpart, so negating it below would overflow.
    if (h.biHeight == -2147483647L - 1)
        return IMGERR_BADARG;
    // ImgCheckSize answers -3 for a side of 0 or below, which as an IMGERR code would mean a
    // corrupted file. Here the caller's header is at fault, so that case becomes IMGERR_BADARG and
    // a size over the limits IMGERR_NOMEMORY.
    if (ImgCheckSize(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight))
        return h.biWidth <= 0 || h.biHeight == 0 ? IMGERR_BADARG : IMGERR_NOMEMORY;
    // Refuse depths the format cannot hold before asking for any row.
    if ((format == IMGFMT_GIF || format == IMGFMT_TGA) && bits > 8)
        return IMGERR_DEPTH;
    ImgImage image;
    int r = CollectRows(info, bits, rowProc, context, image);
    if (r)
        return r;
    // Only BMP takes 16-bit pixels as they are. GIF and TGA were refused above, so this serves
    // PCX, TIFF and JPEG.
    if (image.bits == 16 && format != IMGFMT_BMP && format != IMGFMT_BMP_RLE)
        Widen16(image);
    switch (format) {
    case IMGFMT_BMP: return WriteBmp(image, false, out);
    case IMGFMT_BMP_RLE: return WriteBmp(image, true, out);
    case IMGFMT_PCX: return WritePcx(image, out);
    case IMGFMT_TGA: return WriteTga(image, out);
    case IMGFMT_GIF: return WriteGif(image, out);
    // The quality is read after the rows are in, so a row callback that calls ImgSetJpegQuality
    // changes the file being written.
    case IMGFMT_JPEG: return WriteJpeg(image, JpegQuality, out);
    case IMGFMT_TIFF: return WriteTiff(image, false, out);
    case IMGFMT_TIFF_LZW: return WriteTiff(image, true, out);
    default: return IMGERR_FORMAT;
    }
}

int ImgLoadMemory(const BYTE *data, size_t size, int page)
{
    Guard g(LibLock);
    const int w = LoadWidth, h = LoadHeight;
    // Cleared before decoding, so a load that fails to decode uses up the size as well.
    LoadWidth = LoadHeight = 0; // the size holds for one load
    std::unique_ptr<ImgImage> image(new (std::nothrow) ImgImage());
    if (!image)
        return IMGERR_NOMEMORY;
    int r = ReadImage(data, size, page, false, image.get());
    if (r)
        return r;
    r = Scale(*image, w, h);
    if (r)
        return r;
    if (StatusProc)
        for (int y = 0; y < image->height; y++) {
            r = StatusProc(StatusContext, image->height);
            if (r)
                return r < 0 ? r : IMGERR_CANCEL;
        }
    // An id is taken only once nothing more can stop the load, so a cancelled load leaves no entry
    // in Images.
    int id = NextImageId++;
    if (NextImageId < 0)
        NextImageId = 0;
    Images[id] = std::move(image);
    return id;
}

int ImgPageCountMemory(const BYTE *data, size_t size)
{
    Guard g(LibLock);
    ImgImage image;
    int r = ReadImage(data, size, 0, true, &image);
    return r ? r : image.pages;
}

int ImgFileInfoMemory(const BYTE *data, size_t size, LPIMGFILEINFO info)
{
    Guard g(LibLock);
    if (!info)
        return IMGERR_BADARG;
    ImgImage image;
    int r = ReadImage(data, size, 0, true, &image);
    if (r)
        return r;
    info->width = image.width;
    info->height = image.height;
    info->bitsPerPixel = image.bits;
    // Pixels per metre to dots per inch, rounded: 2835 * 0.0254 + 0.5 = 72.5, stored as 72. A
    // resolution of 0 stays 0.
    info->xResolution = (LONG)(image.xPelsPerMeter * 0.0254 + 0.5);
    info->yResolution = (LONG)(image.yPelsPerMeter * 0.0254 + 0.5);
    info->format = image.format;
    info->pages = image.pages;
    info->compressed = image.compression ? 1 : 0;
    return 0;
}

int ImgMakeDib(int id, std::vector<BYTE> &dib, LONG *width, LONG *height, int *bits)
{
    Guard g(LibLock);
    auto it = Images.find(id);
    if (it == Images.end())
        return IMGERR_BADHANDLE;
    const ImgImage &image = *it->second;
    // DIB rows are padded to 4 bytes, while the image's are not. 5 pixels at 24 bits take 15 bytes
    // in the image and (120 + 31) / 32 * 4 = 16 here.
    const size_t stride = (((size_t)image.width * image.bits + 31) / 32) * 4;
    const size_t rowBytes = ImgRowBytes(image.width, image.bits);
    // The table has the full size for the depth, whatever the image uses. With 10 colours at 4
    // bits it has 16 entries, the last 6 left zero by the assign below.
    const size_t colours = image.bits <= 8 ? (size_t)1 << image.bits : 0;
    const size_t head = sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
    try {
        dib.assign(head + stride * image.height, 0);
    } catch (const std::bad_alloc &) {
        return IMGERR_NOMEMORY;
    }
    BITMAPINFOHEADER h;
    FillInfo(image, &h, nullptr);
    // Replaces the file's compression set by FillInfo, as the pixels copied here are already
    // decoded.
    h.biCompression = BI_RGB;
    h.biSizeImage = (DWORD)(stride * image.height);
    h.biClrUsed = (DWORD)colours;
    memcpy(dib.data(), &h, sizeof h);
    if (colours)
        memcpy(dib.data() + sizeof h, image.palette, sizeof(RGBQUAD) * image.colours);
    // Image row 0, the top one, goes to the last row of the DIB. Padding bytes keep the zeros of
    // the assign.
    for (int y = 0; y < image.height; y++)
        memcpy(&dib[head + stride * (image.height - 1 - y)], &image.pixels[rowBytes * y], rowBytes);
    if (width)
        *width = image.width;
    if (height)
        *height = image.height;
    if (bits)
        *bits = image.bits;
    return 0;
}

void WINAPI ImgFreeImage(int id)
{
    Guard g(LibLock);
    // An id that is not in the table is ignored.
    Images.erase(id);
}

int WINAPI ImgLoadPath(LPCSTR path)
{
    Guard g(LibLock);
    std::vector<BYTE> data;
    int r = ImgPathReadAll(path, data);
    return r ? r : ImgLoadMemory(data.data(), data.size(), 0);
}

HGLOBAL WINAPI ImgGetDIB(int id, LPLONG width, LPLONG height, LPINT bits)
{
    Guard g(LibLock);
    std::vector<BYTE> dib;
    // Null stands for every failure here, so the caller cannot tell an unknown id from a lack of
    // memory. If only the global copy fails, the sizes have already been stored.
    if (ImgMakeDib(id, dib, width, height, bits))
        return nullptr;
    return ImgGlobalCopy(dib);
}

// The second argument is not used.
int WINAPI ImgLoadFile(HFILE file, int, int page)
{
    Guard g(LibLock);
    std::vector<BYTE> data;
    int r = ImgFileReadAll(file, data);
    return r ? r : ImgLoadMemory(data.data(), data.size(), page);
}

int WINAPI ImgReadFile(HFILE file, int, int page, IMGROWPROC rowProc, LPVOID context, IMGHEADERPROC headerProc)
{
    Guard g(LibLock);
    std::vector<BYTE> data;
    int r = ImgFileReadAll(file, data);
    return r ? r : ImgReadMemory(data.data(), data.size(), page, rowProc, context, headerProc);
}

int WINAPI ImgWriteFile(HFILE file, const BITMAPINFO *info, int format, IMGROWPROC rowProc, LPVOID context)
{
    Guard g(LibLock);
    std::vector<BYTE> out;
    // The file is complete in memory before the first byte goes to the handle, so an error in the
    // rows or the writer leaves the handle unwritten. A failure in ImgFileWriteAll can leave part
    // of the data there.
    int r = ImgWriteMemory(out, info, format, rowProc, context);
    return r ? r : ImgFileWriteAll(file, out);
}

int WINAPI ImgSetJpegQuality(int quality)
{
    Guard g(LibLock);
    // A refused value leaves the earlier quality in force.
    if (quality < 1 || quality > 100)
        return IMGERR_BADARG;
    JpegQuality = quality;
    return 0;
}

int WINAPI ImgSetStatusProc(LPVOID context, IMGSTATUSPROC proc, int install)
{
    Guard g(LibLock);
    if (install) {
        StatusProc = proc;
        StatusContext = context;
    } else {
        StatusProc = nullptr;
        StatusContext = nullptr;
    }
    return 0;
}

int WINAPI ImgPageCount(LPCSTR path)
{
    Guard g(LibLock);
    std::vector<BYTE> data;
    int r = ImgPathReadAll(path, data);
    return r ? r : ImgPageCountMemory(data.data(), data.size());
}

int WINAPI ImgFileInfo(LPCSTR path, LPIMGFILEINFO info)
{
    Guard g(LibLock);
    std::vector<BYTE> data;
    int r = ImgPathReadAll(path, data);
    return r ? r : ImgFileInfoMemory(data.data(), data.size(), info);
}

int WINAPI ImgSetLoadSize(int width, int height)
{
    Guard g(LibLock);
    // 0 is allowed: it leaves that side to be worked out by Scale, and 0 for both cancels a size
    // set earlier.
    if (width < 0 || height < 0)
        return IMGERR_BADARG;
    LoadWidth = width;
    LoadHeight = height;
    return 0;
}
