// Merging rows: the one vocabulary of blends that rendering, pasting and the
// clipboard share. All routines work in place on the caller's rows.
#include "raster/merge.h"

#include "raster/rowops.h"

static inline bool Guarded(DWORD protect, DWORD n, DWORD i)
{
    return (protect >> (n - 2 - i)) & 1;
}

static inline bool AlphaGuarded(DWORD protect, DWORD n)
{
    return (protect >> (n - 1)) & 1;
}

int MergeModeOfFlags(DWORD mergeFlags)
{
    for (int mode = 1; mode <= 8; mode++)
        if (mergeFlags & (MERGE_ADD << (mode - 1)))
            return mode;
    if (mergeFlags & MERGE_DOUBLEBASE)
        return 4;
    if (mergeFlags & MERGE_MULTIPLYBASE)
        return 6;
    return 0;
}

int MergeModeValue(int mode, int t, int s)
{
    switch (mode) {
    case 1: return min(t + s, 255);
    case 2: return min(t, s);
    case 3: return s > t ? s - t : t - s;
    case 4: return t + (((255 - t) * s + 255) >> 8);
    case 5: return max(t, s);
    case 6: return t - (((255 - s) * t + 255) >> 8);
    case 7: return max(t - s, 0);
    case 8: return max(s - t, 0);
    default: return s;
    }
}

static inline int BlendStraight(int t, int s, int a)
{
    return (t * (255 - a) + s * a + 255) >> 8;
}

static inline int BlendPremultiplied(int t, int s, int a)
{
    return min(255, s + ((t * (256 - a) + 128) >> 8));
}

// The Normal blends: every unprotected colour byte (black included for CMYK),
// opaque pixels copied.
static void MergeRowNormal(const BYTE *source, BYTE *target, DWORD count, DWORD n, DWORD protect,
                           bool straight)
{
    const bool keepAlpha = AlphaGuarded(protect, n);
    for (DWORD p = 0; p < count; p++, source += n, target += n) {
        const int a = source[n - 1];
        if (a == 0)
            continue;
        if (a == 255) {
            for (DWORD i = 0; i + 1 < n; i++)
                if (!Guarded(protect, n, i))
                    target[i] = source[i];
            if (!keepAlpha)
                target[n - 1] = 255;
            continue;
        }
        for (DWORD i = 0; i + 1 < n; i++)
            if (!Guarded(protect, n, i))
                target[i] = (BYTE)(straight ? BlendStraight(target[i], source[i], a)
                                            : BlendPremultiplied(target[i], source[i], a));
        if (!keepAlpha)
            target[n - 1] = (BYTE)UnionAlpha(a, target[n - 1]);
    }
}

void MergeRowStraight(const BYTE *source, BYTE *target, DWORD count, DWORD bytesPerPixel,
                      DWORD protect)
{
    MergeRowNormal(source, target, count, bytesPerPixel < 1 ? 4 : bytesPerPixel, protect, true);
}

void MergeRowPremultiplied(const BYTE *source, BYTE *target, DWORD count, DWORD bytesPerPixel,
                           DWORD protect)
{
    MergeRowNormal(source, target, count, bytesPerPixel < 1 ? 4 : bytesPerPixel, protect, false);
}

// The mode blends of 4-byte rows: no copy shortcut for opaque pixels.
static void MergeRowMode4(const BYTE *source, BYTE *target, DWORD count, DWORD protect, int mode,
                          bool straight)
{
    const bool keepAlpha = AlphaGuarded(protect, 4);
    for (DWORD p = 0; p < count; p++, source += 4, target += 4) {
        const int a = source[3];
        if (a == 0)
            continue;
        for (DWORD i = 0; i < 3; i++) {
            if (Guarded(protect, 4, i))
                continue;
            const int r = MergeModeValue(mode, target[i], source[i]);
            target[i] = (BYTE)(straight ? BlendStraight(target[i], r, a)
                                        : BlendPremultiplied(target[i], r, a));
        }
        if (!keepAlpha)
            target[3] = (BYTE)UnionAlpha(a, target[3]);
    }
}

// The mode blends of CMYK rows work on light values: the inks are inverted
// around the mode. Black is left as it is.
static void MergeRowMode5(const BYTE *source, BYTE *target, DWORD count, DWORD protect, int mode,
                          bool straight)
{
    const bool keepAlpha = AlphaGuarded(protect, 5);
    for (DWORD p = 0; p < count; p++, source += 5, target += 5) {
        const int a = source[4];
        if (a == 0)
            continue;
        for (DWORD i = 0; i < 3; i++) {
            if (Guarded(protect, 5, i))
                continue;
            const int r = 255 - MergeModeValue(mode, 255 - target[i], 255 - source[i]);
            target[i] = (BYTE)(straight ? BlendStraight(target[i], r, a)
                                        : BlendPremultiplied(target[i], r, a));
        }
        if (!keepAlpha)
            target[4] = (BYTE)UnionAlpha(a, target[4]);
    }
}

void MergeRowModeStraightCMYK(const BYTE *source, BYTE *target, DWORD count, DWORD protect,
                              DWORD mergeFlags)
{
    MergeRowMode5(source, target, count, protect, MergeModeOfFlags(mergeFlags), true);
}

void MergeRowModePremultipliedCMYK(const BYTE *source, BYTE *target, DWORD count, DWORD protect,
                                   DWORD mergeFlags)
{
    MergeRowMode5(source, target, count, protect, MergeModeOfFlags(mergeFlags), false);
}

void MergeRowModeStraight(const BYTE *source, BYTE *target, DWORD count, DWORD bytesPerPixel,
                          DWORD protect, DWORD mergeFlags)
{
    if (bytesPerPixel == 5)
        MergeRowModeStraightCMYK(source, target, count, protect, mergeFlags);
    else
        MergeRowMode4(source, target, count, protect, MergeModeOfFlags(mergeFlags), true);
}

void MergeRowModePremultiplied(const BYTE *source, BYTE *target, DWORD count,
                               DWORD bytesPerPixel, DWORD protect, DWORD mergeFlags)
{
    if (bytesPerPixel == 5)
        MergeRowModePremultipliedCMYK(source, target, count, protect, mergeFlags);
    else
        MergeRowMode4(source, target, count, protect, MergeModeOfFlags(mergeFlags), false);
}

void PasteRowThroughAlpha(const BYTE *source, BYTE *target, DWORD count, DWORD bytesPerPixel,
                          DWORD flags)
{
    const DWORD n = bytesPerPixel < 1 ? 4 : bytesPerPixel;
    const bool straight = flags & MERGE_STRAIGHT;
    const bool keepAlpha = flags & MERGE_KEEPALPHA;
    for (DWORD p = 0; p < count; p++, source += n, target += n) {
        const int a = source[n - 1];
        if (a == 0)
            continue;
        if (a == 255) {
            for (DWORD i = 0; i + 1 < n; i++)
                target[i] = source[i];
            if (!keepAlpha)
                target[n - 1] = 255;
            continue;
        }
        for (DWORD i = 0; i + 1 < n; i++)
            target[i] = (BYTE)(straight ? BlendStraight(target[i], source[i], a)
                                        : BlendPremultiplied(target[i], source[i], a));
        if (!keepAlpha)
            target[n - 1] = (BYTE)UnionAlpha(a, target[n - 1]);
    }
}

void BlendRowOpacity(BYTE *row, const BYTE *saved, int opacity, DWORD count, DWORD bytesPerPixel)
{
    const DWORD bytes = count * (bytesPerPixel < 1 ? 4 : bytesPerPixel);
    const int o = opacity;
    for (DWORD i = 0; i < bytes; i++)
        row[i] = (BYTE)((saved[i] * (255 - o) + row[i] * o + 255) >> 8);
}

void MultiplyRowAlphaByMask(BYTE *source, const BYTE *maskPixels, DWORD count,
                            DWORD bytesPerPixel, DWORD flags)
{
    const DWORD n = bytesPerPixel < 1 ? 4 : bytesPerPixel;
    for (DWORD p = 0; p < count; p++, source += n, maskPixels += n) {
        int m = maskPixels[n - 1];
        if (flags & MASKSTEP_INVERT)
            m = 255 - m;
        if (m == 255)
            continue;
        if (m == 0) {
            source[n - 1] = 0;
            continue;
        }
        if (flags & MASKSTEP_STRAIGHT) {
            source[n - 1] = (BYTE)((source[n - 1] * m + 255) >> 8);
        } else {
            for (DWORD i = 0; i < n; i++)
                source[i] = (BYTE)((source[i] * m + 255) >> 8);
        }
    }
}
