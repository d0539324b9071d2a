// Pixel-row primitives shared by the row merge, the softness filter, the
// alpha-mask writer and the clipboard transfers. None allocates or fails.
#include "raster/rowops.h"

#include "imagestore/imagestore.h"

static inline DWORD PixelBytes(DWORD n)
{
    return n < 1 ? 4 : n;
}

// Colour byte i of an n-byte pixel is guarded by bit n - 2 - i.
static inline bool Guarded(DWORD protect, DWORD n, DWORD i)
{
    return (protect >> (n - 2 - i)) & 1;
}

void AlphaCompositeRow(const BYTE *source, BYTE *target, DWORD count, DWORD flags,
                       const BYTE *alphaTable, DWORD bytesPerPixel)
{
    const DWORD n = PixelBytes(bytesPerPixel);
    const bool keepAlpha = (flags >> (n - 1)) & 1;
    const int fill = (int)((flags >> 16) & 0xffff);
    for (DWORD p = 0; p < count; p++, source += n, target += n) {
        int a = source[n - 1];
        if (alphaTable)
            a = alphaTable[a];
        if (a == 0)
            continue;
        for (DWORD i = 0; i + 1 < n; i++) {
            if (Guarded(flags, n, i))
                continue;
            target[i] = a == 255 ? source[i]
                                 : (BYTE)((target[i] * (255 - a) + source[i] * a + 255) >> 8);
        }
        if (keepAlpha)
            continue;
        int b = target[n - 1];
        if (flags & COMPOSITE_FILL)
            b = a == 255 ? (fill & 255) : (((b * (255 - a) + fill * a + 255) >> 8) & 255);
        else if (flags & COMPOSITE_ERASE)
            b = a == 255 ? 0 : (b * (255 - a) + 255) >> 8;
        else
            b = UnionAlpha(a, b);
        target[n - 1] = (BYTE)b;
    }
}

void CopyAlphaRow(const BYTE *source, BYTE *target, DWORD count, int invert, DWORD bytesPerPixel)
{
    const DWORD n = PixelBytes(bytesPerPixel);
    for (DWORD p = 0; p < count; p++)
        target[p * n + n - 1] = (BYTE)(invert ? 255 - source[p * n + n - 1] : source[p * n + n - 1]);
}

void MultiplyAlphaRow(const BYTE *source, BYTE *target, DWORD count, int invert,
                      DWORD bytesPerPixel)
{
    const DWORD n = PixelBytes(bytesPerPixel);
    for (DWORD p = 0; p < count; p++) {
        int m = source[p * n + n - 1];
        if (invert)
            m = 255 - m;
        BYTE *alpha = &target[p * n + n - 1];
        if (m == 0)
            *alpha = 0;
        else if (m != 255)
            *alpha = (BYTE)((*alpha * m + 255) >> 8);
    }
}

// The alpha byte is blended like a colour byte here, under its own protect bit.
void BlendRowThroughMask(const BYTE *source, BYTE *target, const BYTE *mask, DWORD count,
                         DWORD protect, const BYTE *maskTable, DWORD bytesPerPixel)
{
    const DWORD n = PixelBytes(bytesPerPixel);
    for (DWORD p = 0; p < count; p++, source += n, target += n) {
        int m = maskTable ? maskTable[mask[p]] : mask[p];
        if (m == 0)
            continue;
        for (DWORD i = 0; i < n; i++) {
            DWORD bit = i + 1 < n ? n - 2 - i : n - 1;
            if ((protect >> bit) & 1)
                continue;
            target[i] = m == 255 ? source[i]
                                 : (BYTE)((target[i] * (255 - m) + source[i] * m + 255) >> 8);
        }
    }
}

void ExtractInsertAlphaRow(BYTE *destination, const BYTE *source, DWORD count, int insert,
                           DWORD bytesPerPixel)
{
    const DWORD n = PixelBytes(bytesPerPixel);
    for (DWORD p = 0; p < count; p++) {
        if (insert)
            destination[p * n + n - 1] = source[p];
        else
            destination[p] = source[p * n + n - 1];
    }
}

// A 16-bit Galois shift register (toggle mask 0xB400) seeded per call; it
// steps only for bytes whose amount is not 0. Noise lies in -A .. A - 1.
void AddNoiseRow(const BYTE *source, BYTE *target, DWORD count, const DWORD *amounts, WORD seed,
                 DWORD bytesPerPixel)
{
    const DWORD n = PixelBytes(bytesPerPixel);
    unsigned state = seed;
    for (DWORD p = 0; p < count; p++, source += n, target += n) {
        for (DWORD i = 0; i + 1 < n; i++) {
            const int amount = (int)min(amounts[n - 2 - i], 255u);
            if (amount == 0) {
                target[i] = source[i];
                continue;
            }
            state = (state & 1) ? (state >> 1) ^ 0xB400u : state >> 1;
            int v = source[i] + (int)(state % (unsigned)(2 * amount)) - amount;
            target[i] = (BYTE)(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        target[n - 1] = source[n - 1];
    }
}

void RGBToHLSRow(BYTE *row, DWORD count)
{
    for (DWORD p = 0; p < count; p++, row += 4) {
        int hue, lightness, saturation;
        RGBtoHLS(row[2], row[1], row[0], &hue, &lightness, &saturation);
        row[0] = (BYTE)saturation;
        row[1] = (BYTE)lightness;
        row[2] = (BYTE)(hue == -1 ? 0 : hue / 6);
    }
}

// Colorize: the source's HLS bytes become blue, green and red again, with
// the hue (bit 1), lightness (bit 2) or saturation (bit 4) taken from the
// target where those bits are set.
void HLSMergeRow(BYTE *source, const BYTE *target, DWORD count, DWORD protect)
{
    for (DWORD p = 0; p < count; p++, source += 4, target += 4) {
        int hue = 0, lightness = 0, saturation = 0;
        if (protect)
            RGBtoHLS(target[2], target[1], target[0], &hue, &lightness, &saturation);
        if (!(protect & 4))
            saturation = source[0];
        if (!(protect & 2))
            lightness = source[1];
        if (!(protect & 1)) {
            const int h = source[2];
            if (h == 0 && source[0] == 0) {
                hue = 0;
                saturation = 0;
            } else {
                hue = 6 * h + ((6 * h) >> 8);
            }
        }
        int red, green, blue;
        HLStoRGB(&red, &green, &blue, hue, lightness, saturation);
        source[0] = (BYTE)blue;
        source[1] = (BYTE)green;
        source[2] = (BYTE)red;
    }
}

// The brush tool draws nothing.
LRESULT CALLBACK BrushToolProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)window;
    (void)message;
    (void)wParam;
    (void)lParam;
    return 1;
}
