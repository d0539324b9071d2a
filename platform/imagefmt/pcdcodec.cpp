// PhotoCD image packs: the three uncompressed resolutions, chosen by the
// page index as the program passes its resolution index: 0 Base (768 x
// 512), 1 Base/4 (384 x 256), 2 Base/16 (192 x 128). The higher ones (3 to
// 5) are Huffman-coded and not read here. Images come as stored
// (landscape); 24 bits from PhotoYCC.
#include "imagecodec.h"

#include <string.h>

namespace {

const size_t kSector = 0x800;

struct Resolution {
    int width, height;
    size_t offset; // first byte of the luma and chroma rows
};

const Resolution kResolutions[3] = {
    {768, 512, 96 * kSector},
    {384, 256, 23 * kSector},
    {192, 128, 4 * kSector},
};

inline BYTE Clamp(double v)
{
    return v <= 0 ? 0 : v >= 255 ? 255 : (BYTE)(v + 0.5);
}

} // namespace

int ReadPhotoCd(const BYTE *data, size_t size, int page, bool headerOnly, ImgImage *image)
{
    if (size < kSector + 7 || memcmp(data + kSector, "PCD_IPI", 7) != 0)
        return IMGERR_CORRUPT;
    if (page >= 3 && page <= 5)
        return IMGERR_FORMAT;
    if (page < 0 || page > 5)
        return IMGERR_NOPAGE;
    const Resolution &r = kResolutions[page];
    // Each pair of rows is stored as two luma rows and two half-width
    // chroma rows (C1, then C2).
    const size_t pairBytes = (size_t)r.width * 3;
    if (r.offset > size || (size - r.offset) / pairBytes < (size_t)r.height / 2)
        return IMGERR_CORRUPT;
    image->width = r.width;
    image->height = r.height;
    image->bits = 24;
    image->colours = 0;
    image->compression = 0;
    image->format = IMGFMT_PHOTOCD;
    image->pages = 1;
    if (headerOnly)
        return 0;
    if (ImgAllocPixels(image))
        return IMGERR_NOMEMORY;
    const size_t rowBytes = (size_t)r.width * 3;
    for (int y = 0; y < r.height; y += 2) {
        const BYTE *pair = data + r.offset + pairBytes * (size_t)(y / 2);
        const BYTE *c1 = pair + 2 * (size_t)r.width, *c2 = c1 + r.width / 2;
        for (int k = 0; k < 2; k++) {
            const BYTE *luma = pair + (size_t)k * r.width;
            BYTE *dst = &image->pixels[rowBytes * (size_t)(y + k)];
            for (int x = 0; x < r.width; x++) {
                double l = 1.3584 * luma[x];
                double cb = 2.2179 * (c1[x / 2] - 156.0);
                double cr = 1.8215 * (c2[x / 2] - 137.0);
                dst[3 * x] = Clamp(l + cb);
                dst[3 * x + 1] = Clamp(l - 0.194 * cb - 0.509 * cr);
                dst[3 * x + 2] = Clamp(l + cr);
            }
        }
    }
    return 0;
}
