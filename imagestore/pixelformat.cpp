// Pixel formats and small colour routines: pixel rows converted in place
// between the six format codes, RGB and HLS, line clipping and the two
// screen tints of masked and filled pixels.
#include "imagestore/imagestore.h"

#include <string.h>

// Converts pixel rows inside the caller's own buffer, translates colours, clips lines and tints
// pixels. ConvertPixelRow checks the pair with Converts, then runs a dedicated loop for four of
// the pairs or passes each pixel through ReadPixel and WritePixel. The colour, clipping and tint
// routines stand apart from that path; the two tint routines share Blend and read the tint
// globals, the only state kept here.
COLORSTRUCT MaskTintColor = {255, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}};
LONG MaskTintOpacity = 192;
COLORSTRUCT FillTintColor = {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0}};
LONG FillTintOpacity = 128;

// Bytes of one pixel; the 1-bit format takes less than one byte.
static int PixelBytes(int format)
{
    // From grey up the format code doubles as the byte count, so renumbering the codes would break
    // row offsets and lengths.
    return format;
}

// Nothing converts to 1-bit, and the 40-bit format is reached and left only through 32-bit. The
// range tests rely on the codes ascending from grey to 32-bit.
static bool Converts(int source, int target)
{
    switch (source) {
    case PIXFMT_1BIT:
        return target >= PIXFMT_GREY && target <= PIXFMT_32BIT;
    case PIXFMT_GREY:
        return target >= PIXFMT_15BIT && target <= PIXFMT_32BIT;
    case PIXFMT_15BIT:
        return target == PIXFMT_GREY || target == PIXFMT_24BIT || target == PIXFMT_32BIT;
    case PIXFMT_24BIT:
        return target == PIXFMT_GREY || target == PIXFMT_15BIT || target == PIXFMT_32BIT;
    case PIXFMT_32BIT:
        return target == PIXFMT_GREY || target == PIXFMT_15BIT || target == PIXFMT_24BIT || target == PIXFMT_40BIT;
    case PIXFMT_40BIT:
        return target == PIXFMT_32BIT;
    }
    return false;
}

static BYTE Widen5(unsigned c)
{
    // The top bits are repeated below so that the full range is reached: 31 gives 248 | 7 = 255,
    // and 16 gives 128 | 4 = 132.
    return (BYTE)((c << 3) | (c >> 2));
}

static WORD Pack15(BYTE blue, BYTE green, BYTE red)
{
    return (WORD)((blue >> 3) | ((green >> 3) << 5) | ((red >> 3) << 10));
}

// One source pixel as blue, green, red, alpha and, for the grey target,
// its grey value by the source format's own rule.
struct PIXEL {
    BYTE b, g, r, a, grey, extra;
};

static PIXEL ReadPixel(const BYTE *row, DWORD i, int source)
{
    PIXEL p = {0, 0, 0, 0, 0, 0};
    switch (source) {
    case PIXFMT_1BIT: {
        // Bits run from the high end of each byte: pixel 10 is mask 0x20 of byte 1.
        bool set = (row[i / 8] & (0x80 >> (i % 8))) != 0;
        p.b = p.g = p.r = p.grey = set ? 255 : 0;
        p.a = 255;
        break;
    }
    case PIXFMT_GREY:
        p.b = p.g = p.r = p.grey = row[i];
        p.a = 255;
        break;
    case PIXFMT_15BIT: {
        WORD w = (WORD)(row[i * 2] | (row[i * 2 + 1] << 8));
        unsigned b5 = w & 31, g5 = (w >> 5) & 31, r5 = (w >> 10) & 31;
        p.b = Widen5(b5);
        p.g = Widen5(g5);
        p.r = Widen5(r5);
        p.a = (w & 0x8000) ? 255 : 0;
        // The average is rounded in 5 bits before widening: pure red gives 33 / 3 = 11, widened to
        // 90, where the 24-bit rule gives 85.
        p.grey = Widen5((r5 + g5 + b5 + 2) / 3);
        break;
    }
    default: {
        const BYTE *q = row + i * PixelBytes(source);
        p.b = q[0];
        p.g = q[1];
        p.r = q[2];
        p.a = source >= PIXFMT_32BIT ? q[3] : 255;
        p.extra = source == PIXFMT_40BIT ? q[4] : 0;
        p.grey = (BYTE)((p.b + p.g + p.r + 2) / 3);
        break;
    }
    }
    return p;
}

static void WritePixel(BYTE *row, DWORD i, int source, int target, const PIXEL &p)
{
    BYTE *q = row + i * PixelBytes(target);
    switch (target) {
    case PIXFMT_GREY:
        q[0] = p.grey;
        break;
    case PIXFMT_15BIT: {
        WORD w;
        // Multiplying by 0x421 copies the 5-bit grey into all three fields. The top bit is set
        // only from a 32-bit source, by any nonzero alpha, so partial alpha becomes on or off.
        if (source == PIXFMT_1BIT)
            w = p.grey ? 0x7FFF : 0;
        else if (source == PIXFMT_GREY)
            w = (WORD)((p.grey >> 3) * 0x421);
        else
            w = (WORD)(Pack15(p.b, p.g, p.r) | (source == PIXFMT_32BIT && p.a ? 0x8000 : 0));
        q[0] = (BYTE)w;
        q[1] = (BYTE)(w >> 8);
        break;
    }
    case PIXFMT_24BIT:
        q[0] = p.b;
        q[1] = p.g;
        q[2] = p.r;
        break;
    case PIXFMT_32BIT:
        q[0] = p.b;
        q[1] = p.g;
        q[2] = p.r;
        q[3] = p.a;
        break;
    case PIXFMT_40BIT:
        q[0] = p.b;
        q[1] = p.g;
        q[2] = p.r;
        q[3] = p.a;
        q[4] = 0;
        break;
    }
}

// The pairs every file read and write goes through, a pixel at a time
// without the general form's dispatch.
static void Widen24To32(BYTE *row, DWORD width)
{
    for (DWORD i = width; i-- > 0;) {
        const BYTE *q = row + i * 3;
        BYTE *p = row + i * 4;
        // Held in locals because the wider pixel overlaps its source: for pixel 1, p[0] is byte 4,
        // which is also q[1].
        BYTE b = q[0], g = q[1], r = q[2];
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 255;
    }
}

static void Narrow32To24(BYTE *row, DWORD width)
{
    for (DWORD i = 0; i < width; i++) {
        const BYTE *p = row + i * 4;
        BYTE *q = row + i * 3;
        // No locals are needed: target byte 3i + k never lies beyond source byte 4i + k, so
        // nothing unread is overwritten.
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
    }
}

static void Widen15To32(BYTE *row, DWORD width)
{
    for (DWORD i = width; i-- > 0;) {
        unsigned w = row[i * 2] | (row[i * 2 + 1] << 8);
        BYTE *p = row + i * 4;
        p[0] = Widen5(w & 31);
        p[1] = Widen5((w >> 5) & 31);
        p[2] = Widen5((w >> 10) & 31);
        p[3] = (w & 0x8000) ? 255 : 0;
    }
}

static void WidenGreyTo32(BYTE *row, DWORD width)
{
    for (DWORD i = width; i-- > 0;) {
        BYTE v = row[i];
        BYTE *p = row + i * 4;
        p[0] = p[1] = p[2] = v;
        p[3] = 255;
    }
}

// Widening runs from the last pixel back and narrowing from the first on,
// so source and target share the buffer.
DWORD ConvertPixelRow(BYTE *row, DWORD width, int source, int target)
{
    // Counted in the target format even when the row is left untouched, so the result does not
    // tell whether the pair is supported. The buffer must hold the longer of the two rows.
    DWORD length = width * (DWORD)target;
    if (source == target || !Converts(source, target))
        return length;
    if (source == PIXFMT_24BIT && target == PIXFMT_32BIT)
        Widen24To32(row, width);
    else if (source == PIXFMT_15BIT && target == PIXFMT_32BIT)
        Widen15To32(row, width);
    else if (source == PIXFMT_GREY && target == PIXFMT_32BIT)
        WidenGreyTo32(row, width);
    else if (source == PIXFMT_32BIT && target == PIXFMT_24BIT)
        Narrow32To24(row, width);
    else if (target > source)
        for (DWORD i = width; i-- > 0;)
            WritePixel(row, i, source, target, ReadPixel(row, i, source));
    else
        for (DWORD i = 0; i < width; i++)
            WritePixel(row, i, source, target, ReadPixel(row, i, source));
    return length;
}

// For channels of 0..255, lightness and saturation come out in 0..255 and hue in 0..1535, with red
// at 0, green at 512 and blue at 1024. Equal channels have no hue and get -1.
void RGBtoHLS(int red, int green, int blue, int *hue, int *lightness, int *saturation)
{
    int max = red > green ? (red > blue ? red : blue) : (green > blue ? green : blue);
    int min = red < green ? (red < blue ? red : blue) : (green < blue ? green : blue);
    *lightness = (max + min) >> 1;
    if (max == min) {
        *saturation = 0;
        *hue = -1;
        return;
    }
    int range = max - min;
    // Both divisors are nonzero because max exceeds min. Pure red gives 65280 / 255 = 256, hence
    // the cap below.
    int s = *lightness < 128 ? (range << 8) / (max + min) : (range << 8) / (510 - max - min);
    *saturation = s > 255 ? 255 : s;
    // Each term is a channel's distance below max, scaled to 0..256. Red 255, green 0, blue 128
    // gives gc 256 and bc 127, so h is -129 and wraps to 1407.
    int rc = ((max - red) << 8) / range;
    int gc = ((max - green) << 8) / range;
    int bc = ((max - blue) << 8) / range;
    int h;
    if (red == max)
        h = bc - gc;
    else if (green == max)
        h = rc - bc + 512;
    else
        h = gc - rc + 1024;
    *hue = h < 0 ? h + 1536 : h;
}

// One channel of HLStoRGB; hue in sextants of 256, brought into 0..1535.
static int HueValue(int m1, int m2, int h)
{
    while (h < 0)
        h += 1536;
    while (h > 1535)
        h -= 1536;
    // The curve climbs from m1 to m2 over 256 steps, holds m2 up to 767, falls back to m1 by 1023
    // and stays there.
    if (h < 256)
        return m1 + (((m2 - m1) * h) >> 8);
    if (h < 768)
        return m2;
    if (h < 1024)
        return m1 + (((m2 - m1) * (1023 - h)) >> 8);
    return m1;
}

void HLStoRGB(int *red, int *green, int *blue, int hue, int lightness, int saturation)
{
    // Leaving here keeps the -1 hue of a grey from being taken as a position on the colour circle.
    if (saturation == 0) {
        *red = *green = *blue = lightness;
        return;
    }
    // m2 is the highest channel and m1 the lowest, mirrored about the lightness. Hue 0, lightness
    // 127, saturation 255 gives m2 = 65025 >> 8 = 254 and m1 = 0, so the result is red 254 with
    // green and blue 0.
    int m2 = lightness <= 127 ? ((saturation + 255) * lightness + 255) >> 8
                              : lightness - ((lightness * saturation + 255) >> 8) + saturation;
    int m1 = 2 * lightness - m2;
    *red = HueValue(m1, m2, hue + 512);
    *green = HueValue(m1, m2, hue);
    *blue = HueValue(m1, m2, hue - 512);
}

// Points on an edge count as inside. An x bit and a y bit can be set together, for a point beyond
// a corner.
static int OutCode(int x, int y, int left, int top, int right, int bottom)
{
    int code = 0;
    if (x < left)
        code |= 1;
    else if (x > right)
        code |= 2;
    if (y < top)
        code |= 4;
    else if (y > bottom)
        code |= 8;
    return code;
}

// Moves one outside end at a time to an edge until both are inside. Clipping (-50,0)-(50,100) to
// 0..99 both ways gives (0,50)-(49,99). On a 0 return an end may already have been moved.
int ClipLine(int *x0, int *y0, int *x1, int *y1, int left, int top, int right, int bottom)
{
    int code0 = OutCode(*x0, *y0, left, top, right, bottom);
    int code1 = OutCode(*x1, *y1, left, top, right, bottom);
    while (code0 || code1) {
        // Both ends lie beyond the same side, so no part can be visible. Passing this test also
        // means the ends differ along the axis being cut, which keeps the divisions below from
        // dividing by zero.
        if (code0 & code1)
            return 0;
        bool first = code0 != 0;
        int code = first ? code0 : code1;
        int x, y;
        if (code & 3) {
            x = (code & 1) ? left : right;
            y = *y0 + (*y1 - *y0) * (x - *x0) / (*x1 - *x0);
        } else {
            y = (code & 4) ? top : bottom;
            x = *x0 + (*x1 - *x0) * (y - *y0) / (*y1 - *y0);
        }
        if (first) {
            *x0 = x;
            *y0 = y;
            code0 = OutCode(x, y, left, top, right, bottom);
        } else {
            *x1 = x;
            *y1 = y;
            code1 = OutCode(x, y, left, top, right, bottom);
        }
    }
    return 1;
}

static BYTE Blend(BYTE tint, BYTE value, int weight)
{
    // Adding 255 before the shift makes up for dividing by 256 instead of 255: weight 0 returns
    // the value exactly and weight 255 the tint.
    return (BYTE)((tint * weight + value * (255 - weight) + 255) >> 8);
}

void BlendMaskTintAlpha(BYTE *row, DWORD count)
{
    for (DWORD i = 0; i < count; i++, row += 4) {
        // Alpha scales the opacity: with 192, alpha 255 gives weight 192 and alpha 0 gives 0. The
        // alpha byte itself is left as it was.
        int w = (row[3] * MaskTintOpacity + 255) >> 8;
        if (w == 0)
            continue;
        row[0] = Blend(MaskTintColor.blue, row[0], w);
        row[1] = Blend(MaskTintColor.green, row[1], w);
        row[2] = Blend(MaskTintColor.red, row[2], w);
    }
}

// Any nonzero alpha gets the same weight, and the colour is the fill tint, not the mask tint. At
// opacity 128 a tint channel of 255 over 0 gives 128.
void BlendMaskTintFixed(BYTE *row, DWORD count)
{
    for (DWORD i = 0; i < count; i++, row += 4) {
        if (row[3] == 0)
            continue;
        row[0] = Blend(FillTintColor.blue, row[0], FillTintOpacity);
        row[1] = Blend(FillTintColor.green, row[1], FillTintOpacity);
        row[2] = Blend(FillTintColor.red, row[2], FillTintOpacity);
    }
}
