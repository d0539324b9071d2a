// PNG reading and writing through libpng, RGBA on disk.
#include "pngfile.h"

#include <png.h>
#include <stdio.h>

// Writes and reads whole PNG files through libpng's simplified interface, with pixels in packed
// BGRA rows, top row first. A failed read leaves width and height alone.
bool WritePngBGRA(const std::string &path, int width, int height, const unsigned char *pixels)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)width;
    image.height = (png_uint_32)height;
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr) != 0;
}

bool ReadPngBGRA(const std::string &path, int *width, int *height, std::vector<unsigned char> *pixels)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Set after the header is read, because that call fills in the file's own format.
    // PNG_IMAGE_SIZE then counts 4 bytes a pixel: 3 x 2 pixels give 24.
    image.format = PNG_FORMAT_BGRA;
    pixels->assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr))
        return false;
    *width = (int)image.width;
    *height = (int)image.height;
    return true;
}
