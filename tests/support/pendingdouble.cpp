// Stand-ins for the image store's colour conversions and the shell's error
// services, for tests of raster/ and objects/ until those land. The colour
// conversions follow the store's own arithmetic.
#include "objects/pending.h"

int ObjectEditMode = 1;
int LastReportedCode;
char LastReportedTitle[512];

int ReportError(int code, const char *title)
{
    LastReportedCode = code;
    LastReportedTitle[0] = 0;
    if (title) {
        size_t i = 0;
        for (; title[i] && i + 1 < sizeof LastReportedTitle; i++)
            LastReportedTitle[i] = title[i];
        LastReportedTitle[i] = 0;
    }
    return code;
}

int SaveLastError(int code)
{
    return code;
}

void RGBtoHLS(int red, int green, int blue, int *hue, int *lightness, int *saturation)
{
    int mx = red > green ? red : green, mn = red < green ? red : green;
    if (blue > mx)
        mx = blue;
    if (blue < mn)
        mn = blue;
    *lightness = (mx + mn) >> 1;
    if (mx == mn) {
        *saturation = 0;
        *hue = -1;
        return;
    }
    int s = *lightness < 128 ? ((mx - mn) << 8) / (mx + mn) : ((mx - mn) << 8) / (510 - mx - mn);
    *saturation = s > 255 ? 255 : s;
    int rc = ((mx - red) << 8) / (mx - mn), gc = ((mx - green) << 8) / (mx - mn),
        bc = ((mx - blue) << 8) / (mx - mn);
    int h = red == mx ? bc - gc : green == mx ? rc - bc + 512 : gc - rc + 1024;
    *hue = h < 0 ? h + 1536 : h;
}

static int HueValue(int h, int m1, int m2)
{
    if (h > 1535)
        h -= 1536;
    if (h < 0)
        h += 1536;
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
    if (saturation == 0) {
        *red = *green = *blue = lightness;
        return;
    }
    int m2 = lightness <= 127 ? ((saturation + 255) * lightness + 255) >> 8
                              : lightness - ((lightness * saturation + 255) >> 8) + saturation;
    int m1 = 2 * lightness - m2;
    *red = HueValue(hue + 512, m1, m2);
    *green = HueValue(hue, m1, m2);
    *blue = HueValue(hue - 512, m1, m2);
}

DWORD ConvertPixelRow(BYTE *row, DWORD width, int source, int target)
{
    if (source == 4 && target == 3)
        for (DWORD i = 0; i < width; i++)
            for (int c = 0; c < 3; c++)
                row[i * 3 + c] = row[i * 4 + c];
    return width * (DWORD)target;
}
