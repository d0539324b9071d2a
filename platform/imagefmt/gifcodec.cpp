// GIF through giflib: every frame is a page, placed on the logical screen
// (filled with the transparent index, or else the background index);
// interlaced frames are put back in order; the transparent index has alpha
// 0. Writes one 8-bit (or 1- or 4-bit) frame with the image's palette.
#include "imagecodec.h"

#include <gif_lib.h>
#include <string.h>

#include <new>

namespace {

// The read position that giflib hands back through UserData. The data is borrowed and must outlive
// the open file; pos never passes size.
struct MemIn {
    const BYTE *data;
    size_t size;
    size_t pos;
};

// Copies what is left when fewer than n bytes remain, so giflib sees the end of the data as a
// short count.
int ReadMem(GifFileType *gif, GifByteType *buf, int n)
{
    MemIn *in = (MemIn *)gif->UserData;
    if (n <= 0)
        return 0;
    size_t take = in->size - in->pos;
    if ((size_t)n < take)
        take = (size_t)n;
    memcpy(buf, in->data + in->pos, take);
    in->pos += take;
    return (int)take;
}

int WriteMem(GifFileType *gif, const GifByteType *buf, int n)
{
    std::vector<BYTE> *out = (std::vector<BYTE> *)gif->UserData;
    // giflib is C code, so an exception must not travel through it; a count of 0 reports the
    // failure instead.
    try {
        out->insert(out->end(), buf, buf + n);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return n;
}

// Takes codes from both reading and writing. Everything that is not a memory failure counts as a
// corrupt file.
int GifError(int code)
{
    // Writes go to memory, so a failed write is a failed allocation.
    return (code == D_GIF_ERR_NOT_ENOUGH_MEM || code == E_GIF_ERR_NOT_ENOUGH_MEM || code == E_GIF_ERR_WRITE_FAILED)
               ? IMGERR_NOMEMORY
               : IMGERR_CORRUPT;
}

// Skips the data of the current frame without decoding it.
bool SkipFrame(GifFileType *gif)
{
    // giflib hands out the compressed blocks one at a time and a null block at the end. All must
    // be consumed before the next record can be read.
    int codeSize;
    GifByteType *block;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

// Walks the records to the end even after the wanted page is found, because the number of pages is
// known only by counting frames. For page 1 of 3, frame 0 is skipped, frame 1 decoded and frame 2
// skipped, giving pages = 3.
int ReadGifFile(GifFileType *gif, int page, bool headerOnly, ImgImage *image)
{
    int r = ImgCheckSize(gif->SWidth, gif->SHeight);
    if (r)
        return r;
    image->width = gif->SWidth;
    image->height = gif->SHeight;
    image->compression = 1;
    image->format = IMGFMT_GIF;
    int frame = 0;
    // Set by a graphics control extension for the frame that follows it; -1 means none.
    int transparent = -1;
    bool found = false;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            if (found)
                break; // the pages after the one read may be damaged
            return GifError(gif->Error);
        }
        if (type == TERMINATE_RECORD_TYPE)
            break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType *ext;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
                if (found)
                    break;
                return GifError(gif->Error);
            }
            // ext[0] is the length of the block and the content starts at ext + 1, so a block
            // shorter than 4 bytes is passed over.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks have to be drained, or the next record type would be read
            // from the middle of the extension.
            while (ext)
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
                    // A break would leave only this inner loop, hence the jump.
                    if (found)
                        goto done;
                    return GifError(gif->Error);
                }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            return IMGERR_CORRUPT;
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            if (found)
                break;
            return GifError(gif->Error);
        }
        if (frame != page || found) {
            if (!SkipFrame(gif)) {
                if (found)
                    break;
                return GifError(gif->Error);
            }
            frame++;
            // Cleared so that a skipped frame's transparency is not applied to a later frame
            // without its own extension.
            transparent = -1;
            continue;
        }
        found = true;
        frame++;
        const GifImageDesc &d = gif->Image;
        // The frame's own palette takes precedence over the one shared by the file. With neither,
        // 256 greys are used.
        const ColorMapObject *cm = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (cm && cm->ColorCount > 0 && cm->ColorCount <= 256) {
            image->colours = cm->ColorCount;
            for (int k = 0; k < cm->ColorCount; k++)
                image->palette[k] = RGBQUAD{cm->Colors[k].Blue, cm->Colors[k].Green, cm->Colors[k].Red, 255};
        } else {
            ImgGreyPalette(image, 256);
        }
        if (transparent >= 0 && transparent < image->colours)
            image->palette[transparent].rgbReserved = 0;
        // The smallest depth the program reads that holds all the indices: a palette of 8 colours
        // is stored in 4 bits.
        image->bits = image->colours <= 2 ? 1 : image->colours <= 16 ? 4 : 8;
        if (headerOnly) {
            // Damage in the data is no error here: the page's header is already known, and the
            // count simply ends with this frame.
            if (!SkipFrame(gif))
                break;
            continue;
        }
        if (d.Width <= 0 || d.Height <= 0 || d.Width > IMG_MAX_SIDE || d.Height > IMG_MAX_SIDE)
            return IMGERR_CORRUPT;
        // The canvas holds one byte per pixel for the whole logical screen; line holds one row of
        // the frame, which may be wider than the screen.
        std::vector<BYTE> canvas, line;
        try {
            canvas.assign((size_t)image->width * image->height, 0);
            line.assign((size_t)d.Width, 0);
        } catch (const std::bad_alloc &) {
            return IMGERR_NOMEMORY;
        }
        int fill = transparent >= 0 ? transparent : gif->SBackGroundColor;
        // An index outside the palette falls back to 0, so every canvas pixel remains a valid
        // index.
        if (fill < 0 || fill >= image->colours)
            fill = 0;
        memset(canvas.data(), fill, canvas.size());
        // Starting row and step of each interlace pass. With 10 rows they arrive as 0, 8, then 4,
        // then 2, 6, then 1, 3, 5, 7, 9.
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        const int passes = d.Interlace ? 4 : 1;
        for (int p = 0; p < passes; p++) {
            for (int y = d.Interlace ? start[p] : 0; y < d.Height; y += d.Interlace ? step[p] : 1) {
                // Each row is read even if it lies off the screen, as the compressed data can only
                // be taken in sequence. Unlike damage in later frames, a failure here fails the
                // whole read.
                if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR)
                    return GifError(gif->Error);
                long cy = (long)d.Top + y;
                for (int x = 0; x < d.Width; x++) {
                    if (line[x] >= image->colours)
                        return IMGERR_CORRUPT;
                    long cx = (long)d.Left + x;
                    // Parts of the frame outside the logical screen are dropped, though their
                    // indices have been checked all the same.
                    if (cy < image->height && cx < image->width)
                        canvas[(size_t)cy * image->width + cx] = line[x];
                }
            }
        }
        // Must follow the choice of image->bits, which determines the row size into which the
        // canvas is packed.
        if (ImgAllocPixels(image))
            return IMGERR_NOMEMORY;
        const size_t rowBytes = ImgRowBytes(image->width, image->bits);
        for (int y = 0; y < image->height; y++)
            for (int x = 0; x < image->width; x++)
                ImgSetIndex(&image->pixels[rowBytes * y], x, image->bits, canvas[(size_t)y * image->width + x]);
    }
done:
    // Reached when the file ends normally with fewer frames than asked for.
    if (!found)
        return IMGERR_NOPAGE;
    // Counts the frames up to the end or to the first damage after the wanted page.
    image->pages = frame;
    return 0;
}

} // namespace

int ReadGif(const BYTE *data, size_t size, int page, bool headerOnly, ImgImage *image)
{
    // Lives on the stack, so the file has to be closed before this function returns. The result of
    // closing is not allowed to replace r.
    MemIn in{data, size, 0};
    int err = 0;
    GifFileType *gif = DGifOpen(&in, ReadMem, &err);
    if (!gif)
        return GifError(err);
    int r = ReadGifFile(gif, page, headerOnly, image);
    DGifCloseFile(gif, &err);
    return r;
}

int WriteGif(const ImgImage &image, std::vector<BYTE> &out)
{
    if (image.bits > 8)
        return IMGERR_DEPTH;
    // giflib wants a palette whose size is a power of two, at least 2 here: 5 colours give mapBits
    // 3 and 8 entries, the last three black.
    int mapBits = 1;
    while ((1 << mapBits) < image.colours)
        mapBits++;
    ColorMapObject *map = GifMakeMapObject(1 << mapBits, nullptr);
    if (!map)
        return IMGERR_NOMEMORY;
    for (int k = 0; k < map->ColorCount; k++) {
        const RGBQUAD q = k < image.colours ? image.palette[k] : RGBQUAD{0, 0, 0, 0};
        map->Colors[k] = GifColorType{q.rgbRed, q.rgbGreen, q.rgbBlue};
    }
    int err = 0;
    GifFileType *gif = EGifOpen(&out, WriteMem, &err);
    if (!gif) {
        // The map remains owned by this function, so it is freed on this exit and again on the
        // normal one.
        GifFreeMapObject(map);
        return GifError(err);
    }
    int r = 0;
    std::vector<BYTE> line((size_t)image.width);
    const size_t rowBytes = ImgRowBytes(image.width, image.bits);
    if (EGifPutScreenDesc(gif, image.width, image.height, mapBits, 0, map) == GIF_ERROR ||
        EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr) == GIF_ERROR)
        r = GifError(gif->Error);
    // A non-zero r from an earlier step ends the loop, so the first error is the one returned.
    for (int y = 0; !r && y < image.height; y++) {
        // giflib takes one index per byte, so 1- and 4-bit rows are unpacked first.
        for (int x = 0; x < image.width; x++)
            line[x] = (BYTE)ImgGetIndex(&image.pixels[rowBytes * y], x, image.bits);
        if (EGifPutLine(gif, line.data(), image.width) == GIF_ERROR)
            r = GifError(gif->Error);
    }
    // Called even after an error because it also releases gif. Its own error counts only if
    // nothing failed before.
    if (EGifCloseFile(gif, &err) == GIF_ERROR && !r)
        r = GifError(err);
    GifFreeMapObject(map);
    return r;
}
