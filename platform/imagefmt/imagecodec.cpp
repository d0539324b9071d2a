// Helpers shared by the codecs, and the choice of reader by a file's
// contents.
#include "imagecodec.h"

#include <string.h>

#include <new>

// Separates nonsense sizes (corrupt) from ones merely too large (no memory). The sides are tested
// before the product, so only bounded values are multiplied.
int ImgCheckSize(long width, long height)
{
    if (width <= 0 || height <= 0)
        return IMGERR_CORRUPT;
    if (width > IMG_MAX_SIDE || height > IMG_MAX_SIDE || width * height > IMG_MAX_PIXELS)
        return IMGERR_NOMEMORY;
    return 0;
}

// The caller sets width, height and bits first. All pixels start as 0, and any failure, even a bad
// size, is reported as lack of memory.
int ImgAllocPixels(ImgImage *image)
{
    if (ImgCheckSize(image->width, image->height))
        return IMGERR_NOMEMORY;
    try {
        image->pixels.assign(ImgRowBytes(image->width, image->bits) * (size_t)image->height, 0);
    } catch (const std::bad_alloc &) {
        return IMGERR_NOMEMORY;
    }
    return 0;
}

void ImgGreyPalette(ImgImage *image, int n)
{
    image->colours = n;
    for (int i = 0; i < n; i++) {
        // Spreads n levels evenly: 4 give 0, 85, 170, 255. A single level would divide by zero, so
        // it is made black.
        BYTE v = (BYTE)(n > 1 ? i * 255 / (n - 1) : 0);
        image->palette[i] = RGBQUAD{v, v, v, 255};
    }
}

// The size test comes first so that the comparison stays inside the data.
static bool IsPhotoCd(const BYTE *data, size_t size)
{
    return size >= 0x800 + 7 && memcmp(data + 0x800, "PCD_IPI", 7) == 0;
}

// Looks only at signatures, so a match does not mean the file is sound. Returns null when nothing
// matches.
ImgReader FindImageReader(const BYTE *data, size_t size)
{
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return ReadBmp;
    if (size >= 4 && memcmp(data, "GIF8", 4) == 0)
        return ReadGif;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return ReadJpeg;
    if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                      (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42)))
        return ReadTiff;
    if (size >= 3 && data[0] == 0x0A && data[1] <= 5 && data[2] == 1)
        return ReadPcx;
    if (IsPhotoCd(data, size))
        return ReadPhotoCd;
    return nullptr;
}

int ReadImage(const BYTE *data, size_t size, int page, bool headerOnly, ImgImage *image)
{
    ImgReader reader = FindImageReader(data, size);
    if (!reader)
        return IMGERR_FORMAT;
    // Tested here for all readers; an unknown format is reported ahead of a bad page.
    if (page < 0)
        return IMGERR_NOPAGE;
    int r = reader(data, size, page, headerOnly, image);
    // Index values and palette stay the same, only the packing changes. With headerOnly there are
    // no pixels, but bits still becomes 4 to agree with a full read.
    if (r == 0 && image->bits == 2) {
        // The program reads 1-, 4- and 8-bit indices only: widen 2 bits to 4.
        if (!headerOnly) {
            const size_t from = ImgRowBytes(image->width, 2), to = ImgRowBytes(image->width, 4);
            std::vector<BYTE> wide;
            try {
                wide.assign(to * image->height, 0);
            } catch (const std::bad_alloc &) {
                return IMGERR_NOMEMORY;
            }
            for (int y = 0; y < image->height; y++)
                for (int x = 0; x < image->width; x++)
                    ImgSetIndex(&wide[to * y], x, 4, ImgGetIndex(&image->pixels[from * y], x, 2));
            image->pixels.swap(wide);
        }
        image->bits = 4;
    }
    return r;
}
