// Merging rows: the one vocabulary of blends that rendering, pasting and the
// clipboard share. All routines work in place on the caller's rows.
// The intrinsics' headers come before the layer's min and max macros.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <string.h>

#include "raster/merge.h"

#include "raster/rowops.h"

int MergeFastRows = 1;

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

template <int Mode>
static inline int ModeValue(int t, int s)
{
    switch (Mode) {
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

int MergeModeValue(int mode, int t, int s)
{
    switch (mode) {
    case 1: return ModeValue<1>(t, s);
    case 2: return ModeValue<2>(t, s);
    case 3: return ModeValue<3>(t, s);
    case 4: return ModeValue<4>(t, s);
    case 5: return ModeValue<5>(t, s);
    case 6: return ModeValue<6>(t, s);
    case 7: return ModeValue<7>(t, s);
    case 8: return ModeValue<8>(t, s);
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

#if defined(__SSE2__)
// Whether the count (4 or 16) four-byte pixels at p are all clear.
static inline bool AllClear(const BYTE *p, int count)
{
    __m128i any = _mm_loadu_si128((const __m128i *)p);
    for (int i = 16; i < count * 4; i += 16)
        any = _mm_or_si128(any, _mm_loadu_si128((const __m128i *)(p + i)));
    const __m128i alpha = _mm_and_si128(any, _mm_set1_epi32((int)0xFF000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xFFFF;
}

// Whether the count four-byte pixels at p are all opaque.
static inline bool AllOpaque(const BYTE *p, int count)
{
    __m128i all = _mm_loadu_si128((const __m128i *)p);
    for (int i = 16; i < count * 4; i += 16)
        all = _mm_and_si128(all, _mm_loadu_si128((const __m128i *)(p + i)));
    const __m128i alphaBytes = _mm_set1_epi32((int)0xFF000000u);
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, alphaBytes), alphaBytes)) == 0xFFFF;
}
#endif

DWORD CountClearPixels(const BYTE *row, DWORD count, DWORD bytesPerPixel, int fromRight)
{
    const DWORD n = bytesPerPixel < 1 ? 4 : bytesPerPixel;
    DWORD k = 0;
#if defined(__SSE2__)
    if (n == 4 && MergeFastRows) {
        for (int group = 16; group >= 4; group -= 12) {
            if (!fromRight)
                while (k + group <= count && AllClear(row + (size_t)k * 4, group))
                    k += group;
            else
                while (k + group <= count && AllClear(row + (size_t)(count - k - group) * 4, group))
                    k += group;
        }
    }
#endif
    for (; k < count; k++)
        if (row[(size_t)(fromRight ? count - 1 - k : k) * n + n - 1] != 0)
            break;
    return k;
}

// The Normal blends: every unprotected colour byte (black included for CMYK),
// opaque pixels copied. This per-pixel loop is the reference form of the
// four-byte fast path below.
static void MergeRowNormalPlain(const BYTE *source, BYTE *target, DWORD count, DWORD n, DWORD protect,
                                bool straight)
{
    if (n > 5)
        n = 5;
    bool guard[4] = {false, false, false, false};
    for (DWORD i = 0; i + 1 < n; i++)
        guard[i] = Guarded(protect, n, i);
    const bool keepAlpha = AlphaGuarded(protect, n);
    for (DWORD p = 0; p < count; p++, source += n, target += n) {
        const int a = source[n - 1];
        if (a == 0)
            continue;
        if (a == 255) {
            for (DWORD i = 0; i + 1 < n; i++)
                if (!guard[i])
                    target[i] = source[i];
            if (!keepAlpha)
                target[n - 1] = 255;
            continue;
        }
        for (DWORD i = 0; i + 1 < n; i++)
            if (!guard[i])
                target[i] = (BYTE)(straight ? BlendStraight(target[i], source[i], a)
                                            : BlendPremultiplied(target[i], source[i], a));
        if (!keepAlpha)
            target[n - 1] = (BYTE)UnionAlpha(a, target[n - 1]);
    }
}

#if defined(__SSE2__)
// Two pixels in 16-bit lanes, the arithmetic of the per-pixel loop: the
// straight blend leaves a clear pixel's colour and takes an opaque one's
// as it stands, so only the premultiplied blend and the alpha need the
// clear and opaque cases picked out.
template <bool Straight, bool KeepAlpha>
static inline __m128i BlendTwoPixels(__m128i s, __m128i t)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m128i clear = _mm_cmpeq_epi16(a, zero);
    __m128i color;
    if (Straight) {
        color = _mm_add_epi16(_mm_mullo_epi16(t, _mm_sub_epi16(c255, a)), _mm_mullo_epi16(s, a));
        color = _mm_srli_epi16(_mm_add_epi16(color, c255), 8);
    } else {
        const __m128i kept = _mm_mullo_epi16(t, _mm_sub_epi16(_mm_set1_epi16(256), a));
        color = _mm_add_epi16(s, _mm_srli_epi16(_mm_add_epi16(kept, _mm_set1_epi16(128)), 8));
        color = _mm_min_epi16(color, c255);
        const __m128i opaque = _mm_cmpeq_epi16(a, c255);
        color = _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, color));
        color = _mm_or_si128(_mm_and_si128(clear, t), _mm_andnot_si128(clear, color));
    }
    __m128i alpha = t;
    if (!KeepAlpha) {
        const __m128i product =
            _mm_mullo_epi16(_mm_sub_epi16(c255, a), _mm_sub_epi16(c255, t));
        alpha = _mm_sub_epi16(c255, _mm_srli_epi16(_mm_add_epi16(product, _mm_set1_epi16(128)), 8));
        const __m128i blank = _mm_cmpeq_epi16(t, zero);
        alpha = _mm_or_si128(_mm_and_si128(blank, a), _mm_andnot_si128(blank, alpha));
        alpha = _mm_or_si128(_mm_and_si128(clear, t), _mm_andnot_si128(clear, alpha));
    }
    return _mm_or_si128(_mm_and_si128(alphaLanes, alpha), _mm_andnot_si128(alphaLanes, color));
}
#endif

// The Normal blend of four-byte pixels with no colour byte protected: four
// pixels at a time, a run of clear ones passed over and a run of opaque
// ones copied whole.
template <bool Straight, bool KeepAlpha>
static void MergeRowNormal4(const BYTE *source, BYTE *target, DWORD count)
{
    DWORD p = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBytes = _mm_set1_epi32((int)0xFF000000u);
    bool clearBefore = false, opaqueBefore = false;
    for (; p + 4 <= count; p += 4, source += 16, target += 16) {
        // Within a clear run, sixteen pixels at a time; within an opaque
        // run (the target's alpha not kept) sixteen copied at once.
        if (clearBefore)
            while (p + 20 <= count && AllClear(source, 16)) {
                p += 16;
                source += 64;
                target += 64;
            }
        if (!KeepAlpha && opaqueBefore)
            while (p + 20 <= count && AllOpaque(source, 16)) {
                memcpy(target, source, 64);
                p += 16;
                source += 64;
                target += 64;
            }
        const __m128i s = _mm_loadu_si128((const __m128i *)source);
        const __m128i sa = _mm_and_si128(s, alphaBytes);
        clearBefore = _mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xFFFF;
        if (clearBefore)
            continue;
        opaqueBefore = _mm_movemask_epi8(_mm_cmpeq_epi32(sa, alphaBytes)) == 0xFFFF;
        if (!KeepAlpha && opaqueBefore) {
            _mm_storeu_si128((__m128i *)target, s);
            continue;
        }
        const __m128i t = _mm_loadu_si128((const __m128i *)target);
        __m128i r;
        if (opaqueBefore) {
            r = _mm_or_si128(_mm_andnot_si128(alphaBytes, s), _mm_and_si128(alphaBytes, t));
        } else {
            const __m128i lo = BlendTwoPixels<Straight, KeepAlpha>(_mm_unpacklo_epi8(s, zero),
                                                                  _mm_unpacklo_epi8(t, zero));
            const __m128i hi = BlendTwoPixels<Straight, KeepAlpha>(_mm_unpackhi_epi8(s, zero),
                                                                  _mm_unpackhi_epi8(t, zero));
            r = _mm_packus_epi16(lo, hi);
        }
        _mm_storeu_si128((__m128i *)target, r);
    }
#endif
    for (; p < count; p++, source += 4, target += 4) {
        const int a = source[3];
        if (a == 0)
            continue;
        if (a == 255) {
            memcpy(target, source, 3);
            if (!KeepAlpha)
                target[3] = 255;
            continue;
        }
        for (int i = 0; i < 3; i++)
            target[i] = (BYTE)(Straight ? BlendStraight(target[i], source[i], a)
                                        : BlendPremultiplied(target[i], source[i], a));
        if (!KeepAlpha)
            target[3] = (BYTE)UnionAlpha(a, target[3]);
    }
}

static void MergeRowNormal(const BYTE *source, BYTE *target, DWORD count, DWORD n, DWORD protect,
                           bool straight)
{
    if (!MergeFastRows || n != 4 || (protect & 7)) {
        MergeRowNormalPlain(source, target, count, n, protect, straight);
        return;
    }
    const bool keepAlpha = AlphaGuarded(protect, n);
    if (straight)
        keepAlpha ? MergeRowNormal4<true, true>(source, target, count)
                  : MergeRowNormal4<true, false>(source, target, count);
    else
        keepAlpha ? MergeRowNormal4<false, true>(source, target, count)
                  : MergeRowNormal4<false, false>(source, target, count);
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

// The mode blends: every pixel with a > 0, no copy shortcut for opaque
// pixels. CMYK rows (n = 5) work on light values, the inks inverted around
// the mode, and leave black as it is.
template <int Mode, bool Straight, DWORD N>
static void MergeRowModeT(const BYTE *source, BYTE *target, DWORD count, DWORD protect)
{
    bool guard[3];
    for (DWORD i = 0; i < 3; i++)
        guard[i] = Guarded(protect, N, i);
    const bool keepAlpha = AlphaGuarded(protect, N);
    for (DWORD p = 0; p < count; p++, source += N, target += N) {
        const int a = source[N - 1];
        if (a == 0)
            continue;
        for (DWORD i = 0; i < 3; i++) {
            if (guard[i])
                continue;
            const int t = target[i];
            const int r = N == 5 ? 255 - ModeValue<Mode>(255 - t, 255 - source[i])
                                 : ModeValue<Mode>(t, source[i]);
            target[i] = (BYTE)(Straight ? BlendStraight(t, r, a) : BlendPremultiplied(t, r, a));
        }
        if (!keepAlpha)
            target[N - 1] = (BYTE)UnionAlpha(a, target[N - 1]);
    }
}

template <bool Straight, DWORD N>
static void MergeRowModeDispatch(const BYTE *source, BYTE *target, DWORD count, DWORD protect,
                                 int mode)
{
    switch (mode) {
    case 1: MergeRowModeT<1, Straight, N>(source, target, count, protect); break;
    case 2: MergeRowModeT<2, Straight, N>(source, target, count, protect); break;
    case 3: MergeRowModeT<3, Straight, N>(source, target, count, protect); break;
    case 4: MergeRowModeT<4, Straight, N>(source, target, count, protect); break;
    case 5: MergeRowModeT<5, Straight, N>(source, target, count, protect); break;
    case 6: MergeRowModeT<6, Straight, N>(source, target, count, protect); break;
    case 7: MergeRowModeT<7, Straight, N>(source, target, count, protect); break;
    case 8: MergeRowModeT<8, Straight, N>(source, target, count, protect); break;
    default: MergeRowModeT<0, Straight, N>(source, target, count, protect); break;
    }
}

static void MergeRowMode4(const BYTE *source, BYTE *target, DWORD count, DWORD protect, int mode,
                          bool straight)
{
    if (straight)
        MergeRowModeDispatch<true, 4>(source, target, count, protect, mode);
    else
        MergeRowModeDispatch<false, 4>(source, target, count, protect, mode);
}

static void MergeRowMode5(const BYTE *source, BYTE *target, DWORD count, DWORD protect, int mode,
                          bool straight)
{
    if (straight)
        MergeRowModeDispatch<true, 5>(source, target, count, protect, mode);
    else
        MergeRowModeDispatch<false, 5>(source, target, count, protect, mode);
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
    if (n == 4 && MergeFastRows) {
        MergeRowNormal(source, target, count, 4, keepAlpha ? 8u : 0u, straight);
        return;
    }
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
