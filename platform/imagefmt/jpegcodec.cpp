// JPEG through libjpeg(-turbo): baseline and progressive, grey (8-bit with
// a grey table), colour (24 bits) and CMYK (turned to 24 bits); writes grey
// or colour at the quality given.
#include "imagecodec.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// Turns JPEG bytes into an ImgImage and back, with libjpeg's fatal errors turned into return
// codes. ReadJpeg and WriteJpeg put the codec state and error block on the heap, install OnError
// and OnMessage, and hand over to DoRead or DoWrite, which set the jump target before their first
// libjpeg call. Those two come back with a code whether they end normally or through the jump, so
// the destroy and delete calls sit in one place in their callers.
struct JpegError {
    // Must stay the first member: cinfo->err points here, and the handlers cast that pointer back
    // to JpegError.
    jpeg_error_mgr mgr;
    jmp_buf jump;
    int code;
    bool writing;
};

// A read's errors are the file's; a write's can only be the image's size
// (beyond what JPEG holds) or memory.
void OnError(j_common_ptr cinfo)
{
    JpegError *e = (JpegError *)cinfo->err;
    e->code = e->mgr.msg_code == JERR_OUT_OF_MEMORY ? IMGERR_NOMEMORY : e->writing ? IMGERR_BADARG : IMGERR_CORRUPT;
    // libjpeg expects error_exit never to return, so control goes back to the setjmp in DoRead or
    // DoWrite, which hands out the code stored above.
    longjmp(e->jump, 1);
}

// Warnings are quiet, except those of a file cut short or damaged inside
// its data, which libjpeg would fill with grey: those fail the read.
void OnMessage(j_common_ptr cinfo, int level)
{
    JpegError *e = (JpegError *)cinfo->err;
    // libjpeg passes -1 for warnings and 0 or more for trace messages.
    if (level == -1 && (e->mgr.msg_code == JWRN_JPEG_EOF || e->mgr.msg_code == JWRN_HIT_MARKER ||
                        e->mgr.msg_code == JWRN_MUST_RESYNC)) {
        e->code = IMGERR_CORRUPT;
        longjmp(e->jump, 1);
    }
}

// Everything that must survive a longjmp lives outside the function that
// calls setjmp.
struct JpegRead {
    jpeg_decompress_struct cinfo;
    JpegError err;
    std::vector<BYTE> line;
};

int DoRead(JpegRead &j, const BYTE *data, size_t size, bool headerOnly, ImgImage *image)
{
    jpeg_decompress_struct &c = j.cinfo;
    if (setjmp(j.err.jump))
        return j.err.code;
    jpeg_create_decompress(&c);
    // libjpeg reads straight from the caller's buffer, which has to stay in place until the read
    // ends; a size of 0 raises an error and comes back as IMGERR_CORRUPT.
    jpeg_mem_src(&c, data, (unsigned long)size);
    jpeg_read_header(&c, TRUE);
    int r = ImgCheckSize((long)c.image_width, (long)c.image_height);
    if (r)
        return r;
    image->width = (int)c.image_width;
    image->height = (int)c.image_height;
    image->compression = 1;
    image->format = IMGFMT_JPEG;
    image->pages = 1;
    if (c.saw_JFIF_marker && c.X_density && c.Y_density && (c.density_unit == 1 || c.density_unit == 2)) {
        // Dots per inch or per centimetre to dots per metre: 72 per inch gives 72 / 0.0254 =
        // 2834.6, stored as 2835.
        double perMetre = c.density_unit == 1 ? 1 / 0.0254 : 100.0;
        image->xPelsPerMeter = (LONG)(c.X_density * perMetre + 0.5);
        image->yPelsPerMeter = (LONG)(c.Y_density * perMetre + 0.5);
    }
    bool grey = c.jpeg_color_space == JCS_GRAYSCALE;
    bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    if (grey) {
        image->bits = 8;
        ImgGreyPalette(image, 256);
    } else {
        image->bits = 24;
    }
    if (headerOnly)
        return 0;
    // Has to be set between reading the header and starting the decompression. libjpeg turns YCCK
    // into CMYK itself but not CMYK into RGB, so that last step is done by hand below.
    c.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&c);
    if (ImgAllocPixels(image))
        return IMGERR_NOMEMORY;
    const size_t rowBytes = ImgRowBytes(image->width, image->bits);
    if (cmyk)
        j.line.assign((size_t)image->width * 4, 0);
    // Adobe writes CMYK inverted; others plain.
    const bool inverted = c.saw_Adobe_marker;
    while (c.output_scanline < c.output_height) {
        BYTE *dst = &image->pixels[rowBytes * c.output_scanline];
        // Grey and BGR rows decode straight into the image; CMYK needs four bytes a pixel, more
        // than the image row holds, so it goes through the side buffer.
        JSAMPROW row = cmyk ? j.line.data() : dst;
        jpeg_read_scanlines(&c, &row, 1);
        if (cmyk) {
            for (int x = 0; x < image->width; x++) {
                int cc = row[4 * x], m = row[4 * x + 1], yy = row[4 * x + 2], k = row[4 * x + 3];
                if (!inverted) {
                    cc = 255 - cc;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                // Here 255 means no ink, so colour and black multiply as shares of light, with 127
                // added to round: 200 and 128 give (25600 + 127) / 255 = 100.
                dst[3 * x] = (BYTE)((yy * k + 127) / 255);
                dst[3 * x + 1] = (BYTE)((m * k + 127) / 255);
                dst[3 * x + 2] = (BYTE)((cc * k + 127) / 255);
            }
        }
    }
    jpeg_finish_decompress(&c);
    return 0;
}

struct JpegWrite {
    jpeg_compress_struct cinfo;
    JpegError err;
    unsigned char *buf = nullptr;
    unsigned long len = 0;
    std::vector<BYTE> line;
};

int DoWrite(JpegWrite &j, const ImgImage &image, int quality)
{
    jpeg_compress_struct &c = j.cinfo;
    if (setjmp(j.err.jump))
        return j.err.code;
    jpeg_create_compress(&c);
    // libjpeg allocates the output since buf is null, and stores the final address and length when
    // the compression finishes.
    jpeg_mem_dest(&c, &j.buf, &j.len);
    c.image_width = (JDIMENSION)image.width;
    c.image_height = (JDIMENSION)image.height;
    // Indexed rows go out as grey when the palette is grey, else as colour.
    bool grey = image.bits <= 8;
    // One coloured entry is enough to end the loop and choose three components.
    for (int k = 0; grey && k < image.colours; k++)
        grey = image.palette[k].rgbRed == image.palette[k].rgbGreen && image.palette[k].rgbGreen == image.palette[k].rgbBlue;
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // The defaults depend on in_color_space and overwrite the quality and density fields, so this
    // comes after the first and before the others.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (image.xPelsPerMeter > 0 && image.yPelsPerMeter > 0) {
        c.write_JFIF_header = TRUE;
        c.density_unit = 1;
        c.X_density = (UINT16)(image.xPelsPerMeter * 0.0254 + 0.5);
        c.Y_density = (UINT16)(image.yPelsPerMeter * 0.0254 + 0.5);
    }
    jpeg_start_compress(&c, TRUE);
    const size_t rowBytes = ImgRowBytes(image.width, image.bits);
    j.line.assign((size_t)image.width * 3, 0);
    while (c.next_scanline < c.image_height) {
        const BYTE *src = &image.pixels[rowBytes * c.next_scanline];
        JSAMPROW row = j.line.data();
        if (image.bits == 24) {
            memcpy(row, src, rowBytes);
        } else {
            for (int x = 0; x < image.width; x++) {
                int idx = ImgGetIndex(src, x, image.bits);
                const RGBQUAD q = idx < image.colours ? image.palette[idx] : RGBQUAD{0, 0, 0, 0};
                if (grey) {
                    row[x] = q.rgbRed;
                } else {
                    row[3 * x] = q.rgbBlue;
                    row[3 * x + 1] = q.rgbGreen;
                    row[3 * x + 2] = q.rgbRed;
                }
            }
        }
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    return 0;
}

} // namespace

int ReadJpeg(const BYTE *data, size_t size, int page, bool headerOnly, ImgImage *image)
{
    if (page != 0)
        return IMGERR_NOPAGE;
    // The parentheses zero the state, so that the destroy call finds no memory pool to release if
    // creation fails early, and leave err.writing false.
    JpegRead *j = new (std::nothrow) JpegRead();
    if (!j)
        return IMGERR_NOMEMORY;
    j->cinfo.err = jpeg_std_error(&j->err.mgr);
    j->err.mgr.error_exit = OnError;
    j->err.mgr.emit_message = OnMessage;
    j->err.code = IMGERR_CORRUPT;
    int r = DoRead(*j, data, size, headerOnly, image);
    jpeg_destroy_decompress(&j->cinfo);
    delete j;
    return r;
}

int WriteJpeg(const ImgImage &image, int quality, std::vector<BYTE> &out)
{
    if (image.bits != 1 && image.bits != 4 && image.bits != 8 && image.bits != 24)
        return IMGERR_DEPTH;
    if (quality < 1)
        quality = 1;
    if (quality > 100)
        quality = 100;
    JpegWrite *j = new (std::nothrow) JpegWrite();
    if (!j)
        return IMGERR_NOMEMORY;
    j->cinfo.err = jpeg_std_error(&j->err.mgr);
    j->err.mgr.error_exit = OnError;
    j->err.mgr.emit_message = OnMessage;
    j->err.code = IMGERR_NOMEMORY;
    j->err.writing = true;
    int r = DoWrite(*j, image, quality);
    jpeg_destroy_compress(&j->cinfo);
    if (!r)
        out.insert(out.end(), j->buf, j->buf + j->len);
    // The buffer came from malloc inside libjpeg, hence free and not delete.
    free(j->buf);
    delete j;
    return r;
}
