// Colour records: the three models of a COLORSTRUCT kept in step.
#include "raster/color.h"

#include "imagestore/imagestore.h"

int HueToByte(int hue)
{
    return (hue * 255 + 768) / 1536;
}

int ByteToHue(int hueByte)
{
    return (hueByte * 1535 + 128) / 255;
}

// Saturation, lightness and (unless the colour is a grey, which keeps the
// hue it had) the hue byte of the record from the blue, green and red of
// another (or the same) record.
void HLSFromRGB(COLORSTRUCT *color, const COLORSTRUCT *rgb)
{
    int hue, lightness, saturation;
    RGBtoHLS(rgb->red, rgb->green, rgb->blue, &hue, &lightness, &saturation);
    if (hue != -1)
        color->hue = (BYTE)HueToByte(hue);
    color->saturation = (BYTE)saturation;
    color->lightness = (BYTE)lightness;
}

void ColorRecordCMYK(COLORSTRUCT *color, int direction)
{
    if (direction == RECORD_RGB_TO_CMYK) {
        color->yellow = (BYTE)(255 - color->blue);
        color->magenta = (BYTE)(255 - color->green);
        color->cyan = (BYTE)(255 - color->red);
        BYTE k = color->cyan;
        if (color->magenta < k)
            k = color->magenta;
        if (color->yellow < k)
            k = color->yellow;
        color->black = k;  // no under-colour removal at record level
        color->cmykAlpha = color->alpha;
    } else {
        color->blue = (BYTE)(255 - max(color->yellow, color->black));
        color->green = (BYTE)(255 - max(color->magenta, color->black));
        color->red = (BYTE)(255 - max(color->cyan, color->black));
        color->alpha = color->cmykAlpha;
    }
}

void ConvertColorRecord(COLORSTRUCT *color, int mode)
{
    switch (mode) {
    case COLOR_FROM_RGB:
        HLSFromRGB(color, color);
        color->hlsAlpha = color->alpha;
        ColorRecordCMYK(color, RECORD_RGB_TO_CMYK);
        break;
    case COLOR_FROM_HLS: {
        int red, green, blue;
        HLStoRGB(&red, &green, &blue, ByteToHue(color->hue), color->lightness, color->saturation);
        color->red = (BYTE)red;
        color->green = (BYTE)green;
        color->blue = (BYTE)blue;
        ColorRecordCMYK(color, RECORD_RGB_TO_CMYK);
        break;
    }
    case COLOR_FROM_CMYK:
        ColorRecordCMYK(color, RECORD_CMYK_TO_RGB);
        HLSFromRGB(color, color);
        color->hlsAlpha = color->alpha;
        break;
    default:
        break;
    }
}

// Entry k of the table (bytes 3k..3k+2) becomes record k (bytes 16k..16k+15);
// walking from the last entry lets the expansion run in place.
void RGBTableToColorRecords(BYTE *buffer)
{
    for (int k = 255; k >= 0; k--) {
        BYTE blue = buffer[3 * k], green = buffer[3 * k + 1], red = buffer[3 * k + 2];
        COLORSTRUCT *color = (COLORSTRUCT *)(buffer + 16 * k);
        color->blue = blue;
        color->green = green;
        color->red = red;
        color->alpha = color->hlsAlpha = color->cmykAlpha = 255;
        int hue, lightness, saturation;
        RGBtoHLS(red, green, blue, &hue, &lightness, &saturation);
        color->hue = (BYTE)(hue == -1 ? 0 : HueToByte(hue));
        color->saturation = (BYTE)saturation;
        color->lightness = (BYTE)lightness;
        ColorRecordCMYK(color, RECORD_RGB_TO_CMYK);
    }
}

// The buffer is bottom-up: its last row is the frame's top line. Two rings
// one pixel wide, the outer light and the inner dark; sides bit 2 leaves out
// the left columns, bit 1 the right ones.
void DrawSwatchFrame(DWORD *pixels, int bufferWidth, int bufferHeight, int frameWidth,
                     int frameHeight, int sides, int cmykView)
{
    const DWORD light = cmykView ? 0u : 0x00FFFFFFu;
    const DWORD dark = cmykView ? 0xFFFFFFFFu : 0u;
    const int w = frameWidth;
    if (w < 1 || frameHeight < 1 || w > bufferWidth || frameHeight > bufferHeight)
        return;
    auto line = [&](int fromTop) { return pixels + (size_t)(bufferHeight - 1 - fromTop) * bufferWidth; };

    DWORD *top = line(0);
    for (int x = 0; x < w; x++)
        top[x] = light;
    if (frameHeight > 1) {
        DWORD *below = line(1);
        for (int x = 0; x < w; x++)
            below[x] = dark;
    }
    for (int y = 1; y < frameHeight - 1; y++) {
        DWORD *p = line(y);
        if (!(sides & 2)) {
            p[0] = light;
            if (w > 1)
                p[1] = dark;
        }
        if (!(sides & 1) && w > 1) {
            p[w - 2] = dark;
            p[w - 1] = light;
        }
    }
    if (frameHeight > 2) {
        DWORD *above = line(frameHeight - 2);
        for (int x = 1; x < w - 1; x++)
            above[x] = dark;
    }
    if (frameHeight > 1) {
        DWORD *bottom = line(frameHeight - 1);
        for (int x = 0; x < w; x++)
            bottom[x] = light;
    }
}

// The colour model of the tool state's colour-plane block, used when no
// image is given. The block arrives with the shell's tool state; until then
// every thread works in RGB.
int ToolStateColorModel(void)
{
    return MODEL_RGB;
}

// Recomputes the HLS bytes from the colour in the image's model (or the tool
// state's): a CMYK model takes the colour from the inks.
void RefreshColorRecord(COLORSTRUCT *color, const IMAGEWINSTRUCT *image)
{
    const int model = image ? image->colorModel : ToolStateColorModel();
    COLORSTRUCT copy = *color;
    if (model == MODEL_CMYK)
        ColorRecordCMYK(&copy, RECORD_CMYK_TO_RGB);
    HLSFromRGB(color, &copy);
    color->hlsAlpha = color->alpha;
}
