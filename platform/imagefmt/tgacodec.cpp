// TGA: writes 8-bit colour-mapped files (type 1, top-left origin, 24-bit
// colour map entries) with the palette given.
#include "imagecodec.h"

int WriteTga(const ImgImage &image, std::vector<BYTE> &out)
{
    if (image.bits > 8)
        return IMGERR_DEPTH;
    if (image.width > 65535 || image.height > 65535)
        return IMGERR_DEPTH;
    const int colours = image.colours > 0 ? image.colours : 1;
    out.push_back(0);     // no image id
    out.push_back(1);     // has a colour map
    out.push_back(1);     // colour-mapped, uncompressed
    PutLe16(out, 0);      // first map entry
    PutLe16(out, (unsigned)colours);
    out.push_back(24);    // bits per map entry
    PutLe16(out, 0);      // x origin
    PutLe16(out, 0);      // y origin
    PutLe16(out, (unsigned)image.width);
    PutLe16(out, (unsigned)image.height);
    out.push_back(8);     // bits per pixel
    out.push_back(0x20);  // top-left origin, no alpha bits
    for (int k = 0; k < colours; k++) {
        out.push_back(image.palette[k].rgbBlue);
        out.push_back(image.palette[k].rgbGreen);
        out.push_back(image.palette[k].rgbRed);
    }
    const size_t rowBytes = ImgRowBytes(image.width, image.bits);
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            out.push_back((BYTE)ImgGetIndex(&image.pixels[rowBytes * y], x, image.bits));
    return 0;
}
