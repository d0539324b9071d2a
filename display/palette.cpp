// Palette displays: the shared 6 x 6 x 6 cube palette, the ordered dither of
// 32-bit rows to cube indices for 8-bit screens, and the per-window display
// palette records. The screen tables and the shared palette are written once
// at start-up (InitDisplay) and only read afterwards.
#include "display/display.h"
#include "imagestore/imagestore.h"

#include <string.h>

// Cube dither tables: level[v] = v / 51, rem[v] = v - 51 * level[v], and
// the 16 x 16 threshold matrix indexed [x mod 16][y mod 16].
static LONG ScreenLevel[256], ScreenRem[256], ScreenMatrix[16][16];
static LOGPALETTE *SharedLogPalette;
static HPALETTE SharedPalette;
// One remembered DC and previous palette for the whole program: selections
// are not nested (used under ImageLock by every drawing step).
static HDC SelectedDC;
static HPALETTE PreviousPalette;

void BuildCubeTables(LONG *level, LONG *rem, LONG (*matrix)[16])
{
    static const int base[4][4] = {{0, 14, 3, 13}, {11, 5, 8, 6}, {12, 2, 15, 1}, {7, 9, 4, 10}};
    for (int v = 0; v < 256; v++) {
        level[v] = v / 51;
        rem[v] = v - 51 * level[v];
    }
    for (int x = 0; x < 16; x++)
        for (int y = 0; y < 16; y++)
            matrix[x][y] = (LONG)(0.5 + 3.125 * (base[x % 4][y % 4] + base[x / 4][y / 4] / 16.0));
}

LONG CubeThreshold(int x, int y)
{
    return ScreenMatrix[x & 15][y & 15];
}

int CreateSharedDitherPalette(void)
{
    BuildCubeTables(ScreenLevel, ScreenRem, ScreenMatrix);
    if (SharedLogPalette)
        return 1;
    SharedLogPalette = (LOGPALETTE *)MemCalloc(1, sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    if (!SharedLogPalette)
        return 0;  // palette displays then draw without it
    SharedLogPalette->palVersion = 0x300;
    SharedLogPalette->palNumEntries = 256;
    for (int i = 0; i < 256; i++) {
        int c = i < 216 ? i : i - 216;  // entries 216..255 repeat 0..39
        PALETTEENTRY *e = &SharedLogPalette->palPalEntry[i];
        e->peRed = (BYTE)(c % 6 * 51);
        e->peGreen = (BYTE)(c / 6 % 6 * 51);
        e->peBlue = (BYTE)(c / 36 % 6 * 51);
        e->peFlags = 0;
    }
    SharedPalette = CreatePalette(SharedLogPalette);
    return 1;
}

void FreeSharedDitherPalette(void)
{
    if (SharedPalette)
        DeleteObject(SharedPalette);
    SharedPalette = nullptr;
    MemFree(SharedLogPalette);
    SharedLogPalette = nullptr;
}

HPALETTE GetSharedPalette(void)
{
    return SharedPalette;
}

const LOGPALETTE *GetSharedLogPalette(void)
{
    return SharedLogPalette;
}

int PaletteIndexTableSize(void)
{
    return 1032;
}

int UseSharedPalette(IMAGEWINSTRUCT *image)
{
    DISPPALSTRUCT *p = image->dispPal;
    p->flags |= 1;
    p->palette = SharedPalette;
    p->logPalette = SharedLogPalette;
    p->colorCount = SharedLogPalette ? SharedLogPalette->palNumEntries : 0;
    return 1;
}

void FreeImagePalette(IMAGEWINSTRUCT *image)
{
    DISPPALSTRUCT *p = image->dispPal;
    if (!p)
        return;
    if (!(p->flags & 1)) {
        MemFree(p->logPalette);
        if (p->palette)
            DeleteObject(p->palette);
    }
    MemFree(p);
    image->dispPal = nullptr;
}

int CreateImagePalette(IMAGEWINSTRUCT *image, const DISPPALSTRUCT *initial)
{
    FreeImagePalette(image);
    image->dispPal = (DISPPALSTRUCT *)MemCalloc(1, sizeof(DISPPALSTRUCT));
    if (!image->dispPal)
        return 0;
    if (initial)
        *image->dispPal = *initial;
    return 1;
}

// The other palette modes are reserved: their handler does nothing.
static int EmptyPaletteMode(IMAGEWINSTRUCT *image)
{
    (void)image;
    return 0;
}

int SetImagePaletteMode(IMAGEWINSTRUCT *image, int mode, int unused)
{
    (void)unused;
    if (!image->dispPal && !CreateImagePalette(image, nullptr))
        return 0;
    image->dispPal->mode = mode;
    static const int reserved[] = {1, 2, 4, 8, 16};
    for (int bit : reserved)
        if (mode & bit)
            return EmptyPaletteMode(image);
    return UseSharedPalette(image);
}

HPALETTE GetImagePaletteHandle(IMAGEWINSTRUCT *image)
{
    return image && image->dispPal ? image->dispPal->palette : nullptr;
}

int SelectImagePalette(IMAGEWINSTRUCT *image, HDC dc, int restore)
{
    if (!restore) {
        if (!image || !image->dispPal)
            return -1;
        SelectedDC = dc;
        PreviousPalette = SelectPalette(dc, image->dispPal->palette, FALSE);
        return (int)RealizePalette(dc);
    }
    int result = -1;
    if (dc == SelectedDC && PreviousPalette) {
        SelectPalette(dc, PreviousPalette, FALSE);
        result = 0;
    }
    SelectedDC = nullptr;
    PreviousPalette = nullptr;
    return result;
}

void DitherRowsToPalette(const BYTE *rows, BYTE *output, int bytesPerPixel, int x0, int pixels, int count, int y0)
{
    if (!rows || !output || pixels <= 0)
        return;
    int pad = (4 - pixels % 4) % 4;
    const BYTE *in = rows;
    BYTE *out = output;
    for (int r = 0; r < count; r++) {
        int y = y0 + r;
        const BYTE *p = CalibrateBuffer((BYTE *)in, pixels, bytesPerPixel, 1);
        int x = r == 0 ? x0 : 0;
        for (int i = 0; i < pixels; i++, x++, p += bytesPerPixel) {
            LONG t = ScreenMatrix[x & 15][y & 15];
            int lr = ScreenLevel[p[2]] + (ScreenRem[p[2]] > t);
            int lg = ScreenLevel[p[1]] + (ScreenRem[p[1]] > t);
            int lb = ScreenLevel[p[0]] + (ScreenRem[p[0]] > t);
            *out++ = (BYTE)(lr + 6 * lg + 36 * lb);
        }
        out += pad;
        in += pixels * bytesPerPixel;
    }
}
