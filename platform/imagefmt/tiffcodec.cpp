// TIFF through libtiff, over memory. Reads every page (directory) of a
// file: 1-, 2-, 4- and 8-bit colour-mapped and grey strips as indices,
// everything else libtiff's RGBA interface can read as 24 bits (32 with an
// alpha sample). Writes one page, plain or LZW: 1, 4 and 8 bits colour-
// mapped with the table given, 24 bits RGB.
#include "imagecodec.h"

#include <math.h>
#include <stdarg.h>
#include <string.h>

#include <new>

#include <tiffio.h>

namespace {

// Memory file for libtiff: reads over a fixed buffer, writes into a
// growing vector.
struct MemFile {
    // Borrowed from the caller, and not read while writing, when out holds the bytes.
    const BYTE *data;
    size_t size;
    std::vector<BYTE> *out; // writing when set
    // May lie past the end after a seek; MemRead then gives 0 bytes and MemWrite fills the gap
    // with zeros.
    size_t pos;
};

tmsize_t MemRead(thandle_t h, void *buf, tmsize_t n)
{
    MemFile *f = (MemFile *)h;
    size_t size = f->out ? f->out->size() : f->size;
    const BYTE *data = f->out ? f->out->data() : f->data;
    if (n <= 0 || f->pos >= size)
        return 0;
    // A read near the end comes back short: at position 90 of 100, asking for 20 bytes gives 10.
    size_t take = size - f->pos;
    if ((size_t)n < take)
        take = (size_t)n;
    memcpy(buf, data + f->pos, take);
    f->pos += take;
    return (tmsize_t)take;
}

tmsize_t MemWrite(thandle_t h, void *buf, tmsize_t n)
{
    MemFile *f = (MemFile *)h;
    if (!f->out || n < 0)
        return -1;
    try {
        // Grows the vector only when the write passes its end; libtiff also goes back to patch
        // offsets it wrote earlier, and those writes must not cut the file.
        if (f->pos + (size_t)n > f->out->size())
            f->out->resize(f->pos + (size_t)n);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    memcpy(f->out->data() + f->pos, buf, (size_t)n);
    f->pos += (size_t)n;
    return n;
}

toff_t MemSeek(thandle_t h, toff_t off, int whence)
{
    MemFile *f = (MemFile *)h;
    size_t size = f->out ? f->out->size() : f->size;
    // off is unsigned, so a step back relies on wrap-around: from 100, an offset of -20 gives 80.
    uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? size : 0;
    uint64_t to = base + off;
    // A position before the start wraps to a huge number and is refused here, as is one beyond 2
    // to the 40th.
    if (to > ((uint64_t)1 << 40))
        return (toff_t)-1;
    f->pos = (size_t)to;
    return to;
}

// Nothing to release: the buffers belong to ReadTiff's caller or to WriteTiff.
int MemClose(thandle_t) { return 0; }

toff_t MemSize(thandle_t h)
{
    MemFile *f = (MemFile *)h;
    return f->out ? f->out->size() : f->size;
}

// Reads map the buffer: libtiff's unmapped reading of tiles is not
// reliable for tiles that stick out of the image.
int MemMap(thandle_t h, void **base, toff_t *size)
{
    MemFile *f = (MemFile *)h;
    // The vector can move as it grows, so no lasting address can be given; returning 0 leaves
    // libtiff to its read and write calls.
    if (f->out)
        return 0;
    *base = (void *)f->data;
    *size = f->size;
    return 1;
}
void MemUnmap(thandle_t, void *, toff_t) {}

// Returning 1 marks the message as handled, which keeps libtiff from passing it to its global
// handlers.
int Quiet(TIFF *, void *, const char *, const char *, va_list) { return 1; }

// Opens a TIFF over f, which must outlive the handle since the callbacks get it back. The options
// can be freed at once, as libtiff copies them while opening.
TIFF *OpenMem(MemFile *f, const char *mode)
{
    TIFFOpenOptions *opts = TIFFOpenOptionsAlloc();
    if (!opts)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, Quiet, nullptr);
    // Caps a single allocation at four bytes for each pixel of the largest image, so a damaged
    // file can't ask for more.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, (tmsize_t)IMG_MAX_PIXELS * 4);
    TIFF *tif = TIFFClientOpenExt("image", mode, (thandle_t)f, MemRead, MemWrite, MemSeek, MemClose, MemSize,
                                  MemMap, MemUnmap, opts);
    TIFFOpenOptionsFree(opts);
    return tif;
}

LONG PerMetre(float res, uint16_t unit)
{
    // Written this way round so that NaN fails too. The upper limit keeps the result inside a
    // LONG.
    if (!(res > 0) || res > 1e6)
        return 0;
    // 300 per inch gives 11811 per metre.
    if (unit == RESUNIT_INCH)
        return (LONG)(res / 0.0254 + 0.5);
    if (unit == RESUNIT_CENTIMETER)
        return (LONG)(res * 100 + 0.5);
    return 0;
}

// Reads the directory that ReadTiff has made current, in one of two ways: scan lines copied as
// indices, or the whole page converted by libtiff to RGBA.
int ReadPage(TIFF *tif, bool headerOnly, ImgImage *image)
{
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE, unit = RESUNIT_INCH;
    float xres = 0, yres = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
        return IMGERR_CORRUPT;
    int r = ImgCheckSize((long)w, (long)h);
    if (r)
        return r;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
    image->width = (int)w;
    image->height = (int)h;
    // Any compression counts, so a page packed by another method is also reported as
    // IMGFMT_TIFF_LZW.
    image->compression = compression != COMPRESSION_NONE ? 1 : 0;
    image->xPelsPerMeter = PerMetre(xres, unit);
    image->yPelsPerMeter = PerMetre(yres, unit);
    image->format = image->compression ? IMGFMT_TIFF_LZW : IMGFMT_TIFF;

    // Tiled pages are kept out because TIFFReadScanline works on strips only; they take the RGBA
    // path.
    const bool indexed = spp == 1 && (bps == 1 || bps == 2 || bps == 4 || bps == 8) && !TIFFIsTiled(tif) &&
                         (photometric == PHOTOMETRIC_PALETTE || photometric == PHOTOMETRIC_MINISBLACK ||
                          photometric == PHOTOMETRIC_MINISWHITE);
    if (indexed) {
        const int n = 1 << bps;
        image->bits = bps;
        if (photometric == PHOTOMETRIC_PALETTE) {
            uint16_t *red, *green, *blue;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
                return IMGERR_CORRUPT;
            // Old writers stored 8-bit values in the 16-bit table.
            bool eight = true;
            // One value above 255 in the entries in use marks the table as 16-bit, and the values
            // are then shifted down by 8.
            for (int k = 0; k < n; k++)
                if (red[k] > 255 || green[k] > 255 || blue[k] > 255)
                    eight = false;
            image->colours = n;
            for (int k = 0; k < n; k++) {
                int s = eight ? 0 : 8;
                image->palette[k] = RGBQUAD{(BYTE)(blue[k] >> s), (BYTE)(green[k] >> s), (BYTE)(red[k] >> s), 255};
            }
        } else {
            ImgGreyPalette(image, n);
            // Index 0 stands for white here; inverting the table lets the pixels be copied
            // unchanged.
            if (photometric == PHOTOMETRIC_MINISWHITE)
                for (int k = 0; k < n; k++) {
                    BYTE v = (BYTE)(255 - image->palette[k].rgbRed);
                    image->palette[k] = RGBQUAD{v, v, v, 255};
                }
        }
    } else {
        uint16_t extra = 0, *types = nullptr;
        TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &types);
        bool alpha = extra > 0 && types &&
                     (types[0] == EXTRASAMPLE_ASSOCALPHA || types[0] == EXTRASAMPLE_UNASSALPHA);
        char msg[1024];
        // Asks libtiff whether it can convert the page before any pixels are decoded, so a
        // header-only read refuses it too.
        if (!TIFFRGBAImageOK(tif, msg))
            return bps > 16 || spp > 8 ? IMGERR_DEPTH : IMGERR_FORMAT;
        image->bits = alpha ? 32 : 24;
        image->colours = 0;
    }
    if (headerOnly)
        return 0;
    if (ImgAllocPixels(image))
        return IMGERR_NOMEMORY;
    const size_t rowBytes = ImgRowBytes(image->width, image->bits);
    if (indexed) {
        tmsize_t lineSize = TIFFScanlineSize(tif);
        // The buffer takes libtiff's own line length, because TIFFReadScanline fills that much;
        // the copy below needs at least rowBytes of it.
        if (lineSize <= 0 || (size_t)lineSize < rowBytes)
            return IMGERR_CORRUPT;
        std::vector<BYTE> line;
        try {
            line.assign((size_t)lineSize, 0);
        } catch (const std::bad_alloc &) {
            return IMGERR_NOMEMORY;
        }
        for (uint32_t y = 0; y < h; y++) {
            if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
                return IMGERR_CORRUPT;
            memcpy(&image->pixels[rowBytes * y], line.data(), rowBytes);
        }
        return 0;
    }
    std::vector<uint32_t> raster;
    try {
        raster.assign((size_t)w * h, 0);
    } catch (const std::bad_alloc &) {
        return IMGERR_NOMEMORY;
    }
    // Asks for the top row first; libtiff's plain RGBA call puts the bottom row first.
    if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        return IMGERR_CORRUPT;
    const int out = image->bits / 8;
    for (size_t i = 0; i < raster.size(); i++) {
        // The flat index relies on rows following one another without padding.
        BYTE *d = &image->pixels[i * out];
        uint32_t v = raster[i];
        d[0] = (BYTE)TIFFGetB(v);
        d[1] = (BYTE)TIFFGetG(v);
        d[2] = (BYTE)TIFFGetR(v);
        if (out == 4)
            d[3] = (BYTE)TIFFGetA(v);
    }
    return 0;
}

} // namespace

int ReadTiff(const BYTE *data, size_t size, int page, bool headerOnly, ImgImage *image)
{
    MemFile f{data, size, nullptr, 0};
    TIFF *tif = OpenMem(&f, "r");
    if (!tif)
        return IMGERR_CORRUPT;
    int pages = (int)TIFFNumberOfDirectories(tif);
    int r;
    if (pages < 1)
        r = IMGERR_CORRUPT;
    else if (page >= pages)
        r = IMGERR_NOPAGE;
    else if (!TIFFSetDirectory(tif, (tdir_t)page))
        r = IMGERR_CORRUPT;
    else {
        image->pages = pages;
        r = ReadPage(tif, headerOnly, image);
    }
    // Closed here for each outcome, while f still exists; ReadPage leaves the handle open.
    TIFFClose(tif);
    return r;
}

int WriteTiff(const ImgImage &image, bool lzw, std::vector<BYTE> &out)
{
    if (image.bits != 1 && image.bits != 4 && image.bits != 8 && image.bits != 24)
        return IMGERR_DEPTH;
    // TIFF offsets count from the start of the file, and out may already hold bytes, so the file
    // is built apart and appended once complete.
    std::vector<BYTE> file;
    MemFile f{nullptr, 0, &file, 0};
    // The l asks for little-endian order whatever the machine.
    TIFF *tif = OpenMem(&f, "wl");
    if (!tif)
        return IMGERR_NOMEMORY;
    const bool colour = image.bits == 24;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)image.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, (uint16_t)(colour ? 8 : image.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, (uint16_t)(colour ? 3 : 1));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_PALETTE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Comes after size, depth and compression, since libtiff works out the strip height from them.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (image.xPelsPerMeter > 0 && image.yPelsPerMeter > 0) {
        // Dots per inch, kept whole when the pixels per metre came from a
        // whole number of dots per inch.
        auto dpi = [](LONG ppm) {
            double d = ppm * 0.0254;
            return fabs(d - floor(d + 0.5)) < 0.01 ? (float)floor(d + 0.5) : (float)d;
        };
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, dpi(image.xPelsPerMeter));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, dpi(image.yPelsPerMeter));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    std::vector<uint16_t> map(3 * 256, 0);
    if (!colour) {
        const int n = 1 << image.bits;
        for (int k = 0; k < n && k < image.colours; k++) {
            // Times 257 spreads 8 bits over 16: 255 becomes 65535 and 128 becomes 32896, which
            // ReadPage shifts back to 128.
            map[k] = (uint16_t)(image.palette[k].rgbRed * 257);
            map[256 + k] = (uint16_t)(image.palette[k].rgbGreen * 257);
            map[512 + k] = (uint16_t)(image.palette[k].rgbBlue * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, &map[0], &map[256], &map[512]);
    }
    const size_t rowBytes = ImgRowBytes(image.width, image.bits);
    std::vector<BYTE> line(rowBytes);
    int r = 0;
    for (int y = 0; y < image.height && !r; y++) {
        // Works on a copy, because the image is const and the colour bytes are swapped from blue
        // first to red first.
        memcpy(line.data(), &image.pixels[rowBytes * y], rowBytes);
        if (colour)
            for (int x = 0; x < image.width; x++) {
                BYTE t = line[3 * x];
                line[3 * x] = line[3 * x + 2];
                line[3 * x + 2] = t;
            }
        if (TIFFWriteScanline(tif, line.data(), (uint32_t)y, 0) < 0)
            r = IMGERR_NOMEMORY;
    }
    // TIFFClose returns nothing, so flushing first is the way to notice that the last writes
    // failed.
    if (!r && !TIFFFlush(tif))
        r = IMGERR_NOMEMORY;
    TIFFClose(tif);
    if (!r)
        out.insert(out.end(), file.begin(), file.end());
    return r;
}
