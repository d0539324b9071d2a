// Merging rows: the one vocabulary of blends that rendering, pasting and the
// clipboard share. All routines work in place on the caller's rows.
// The intrinsics' headers come before the layer's min and max macros.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <string.h>

#include "raster/merge.h"

#include "raster/rowops.h"

// Blends a row of source pixels over a target row, weighting each pixel by the source alpha in its
// last byte and passing over those where it is 0. The straight and premultiplied entry points
// choose between the Normal path and a mode path. Normal rows of four bytes go through AVX2, then
// SSE2, then a scalar tail; other sizes and protected colours take a plain loop with the same
// arithmetic. Mode rows are dispatched once per row to a loop built for that mode. The mask step
// belongs before a blend and the opacity step after it, with a copy of the target saved in
// between.
int MergeFastRows = 1;

// The protection bits run opposite to the bytes: with n = 4, byte 0 is bit 2 and byte 2 is bit 0.
// Index i must stay below n - 1, or the shift count wraps.
static inline bool Guarded(DWORD protect, DWORD n, DWORD i)
{
    return (protect >> (n - 2 - i)) & 1;
}

// Alpha takes the bit just above the colours, so bit 3 for four-byte pixels and bit 4 for
// five-byte ones.
static inline bool AlphaGuarded(DWORD protect, DWORD n)
{
    return (protect >> (n - 1)) & 1;
}

int MergeModeOfFlags(DWORD mergeFlags)
{
    // The eight mode flags are consecutive bits from MERGE_ADD up. If several are set, the lowest
    // one wins.
    for (int mode = 1; mode <= 8; mode++)
        if (mergeFlags & (MERGE_ADD << (mode - 1)))
            return mode;
    // The two base flags are looked at after the eight mode bits, so they matter only when none of
    // those is set; they select the same formulas as modes 4 and 6.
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
    // Adding 255 before the shift makes the ends exact: s = 0 leaves t and s = 255 gives 255. With
    // t = 100 and s = 128, (155 * 128 + 255) >> 8 is 78, so the result is 178.
    case 4: return t + (((255 - t) * s + 255) >> 8);
    case 5: return max(t, s);
    // The mirror of mode 4: s = 255 leaves t and s = 0 gives 0. With t = 100 and s = 128, (127 *
    // 100 + 255) >> 8 is 50, so the result is 50.
    case 6: return t - (((255 - s) * t + 255) >> 8);
    case 7: return max(t - s, 0);
    case 8: return max(s - t, 0);
    default: return s;
    }
}

// Turns a runtime mode into the template's constant, so single-value callers and the row loops
// share one set of formulas. An unknown mode answers s, as Normal does.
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

// The weights add up to 255 and the added 255 makes both ends exact: a = 0 gives t, a = 255 gives
// s. With t = 100, s = 200, a = 128 the sum 38555 shifts down to 150. The sum never passes 65280,
// so the vector form can use unsigned 16-bit lanes.
static inline int BlendStraight(int t, int s, int a)
{
    return (t * (255 - a) + s * a + 255) >> 8;
}

// The source already carries its alpha, so only the target is scaled. Rounding can pass the top
// even for valid input: t = 255, s = 128, a = 128 gives 128 + 128 = 256, hence the min.
static inline int BlendPremultiplied(int t, int s, int a)
{
    return min(255, s + ((t * (256 - a) + 128) >> 8));
}

#if defined(__SSE2__)
// Whether the count (4 or 16) four-byte pixels at p are all clear.
static inline bool AllClear(const BYTE *p, int count)
{
    __m128i any = _mm_loadu_si128((const __m128i *)p);
    // ORing the pixels together lets one comparison answer for the whole group, since a single
    // nonzero alpha survives in its lane.
    for (int i = 16; i < count * 4; i += 16)
        any = _mm_or_si128(any, _mm_loadu_si128((const __m128i *)(p + i)));
    const __m128i alpha = _mm_and_si128(any, _mm_set1_epi32((int)0xFF000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xFFFF;
}

#endif

DWORD CountClearPixels(const BYTE *row, DWORD count, DWORD bytesPerPixel, int fromRight)
{
    const DWORD n = bytesPerPixel < 1 ? 4 : bytesPerPixel;
    DWORD k = 0;
#if defined(__SSE2__)
    if (n == 4 && MergeFastRows) {
        // The group size is 16, then 4, then the loop ends. A run of 23 clear pixels in a longer
        // row is counted as 16, then 4, then 3 by the scalar loop below.
        for (int group = 16; group >= 4; group -= 12) {
            // The bound is tested before the load, so a group never reaches outside the row from
            // either end.
            if (!fromRight)
                while (k + group <= count && AllClear(row + (size_t)k * 4, group))
                    k += group;
            else
                while (k + group <= count && AllClear(row + (size_t)(count - k - group) * 4, group))
                    k += group;
        }
    }
#endif
    // Finds the exact edge inside the group that failed, and does the whole count for other pixel
    // sizes or with the fast paths off.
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
    // guard has room for four colour bytes, so n may not exceed 5 here.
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
        // Copying is not just quicker: the premultiplied formula still gives the target a weight
        // of 1 at a = 255, which adds 1 wherever the target byte is 128 or more.
        if (a == 255) {
            for (DWORD i = 0; i + 1 < n; i++)
                if (!guard[i])
                    target[i] = source[i];
            if (!keepAlpha)
                target[n - 1] = 255;
            continue;
        }
        // Colour is mixed by the source alpha alone; the target's alpha enters only the union
        // below.
        for (DWORD i = 0; i + 1 < n; i++)
            if (!guard[i])
                target[i] = (BYTE)(straight ? BlendStraight(target[i], source[i], a)
                                            : BlendPremultiplied(target[i], source[i], a));
        if (!keepAlpha)
            target[n - 1] = (BYTE)UnionAlpha(a, target[n - 1]);
    }
}

#if defined(__SSE2__)
namespace {

// These names are what mergevec.h is written against. They must be defined before it is included,
// and must behave like their AVX2 counterparts or the two paths would give different bytes.
typedef __m128i Vec;
const DWORD Lanes = 4;

inline Vec Load(const BYTE *p) { return _mm_loadu_si128((const __m128i *)p); }
inline void Store(BYTE *p, Vec v) { _mm_storeu_si128((__m128i *)p, v); }
inline Vec Zero() { return _mm_setzero_si128(); }
inline Vec Set32(unsigned v) { return _mm_set1_epi32((int)v); }
inline Vec Set16(int v) { return _mm_set1_epi16((short)v); }
inline Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
inline Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }
inline Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
inline Vec Equal32(Vec a, Vec b) { return _mm_cmpeq_epi32(a, b); }
inline Vec Equal16(Vec a, Vec b) { return _mm_cmpeq_epi16(a, b); }
inline bool AllSet(Vec m) { return _mm_movemask_epi8(m) == 0xFFFF; }
// The low half holds the first two pixels and the high half the last two; Narrow puts them back in
// the same order.
inline Vec WidenLo(Vec v) { return _mm_unpacklo_epi8(v, Zero()); }
inline Vec WidenHi(Vec v) { return _mm_unpackhi_epi8(v, Zero()); }
// Lanes above 255 saturate to 255, which does the work of the min in BlendPremultiplied.
inline Vec Narrow(Vec lo, Vec hi) { return _mm_packus_epi16(lo, hi); }
inline Vec Mul16(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
inline Vec Add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
inline Vec Sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
// The shift has to be logical: a blend sum can reach 65280, which an arithmetic shift would treat
// as negative.
inline Vec Shift8(Vec v) { return _mm_srli_epi16(v, 8); }
// Selector 0xFF picks word 3 of each half four times, and word 3 is a pixel's alpha.
inline Vec Alphas(Vec v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }
// The arguments run from the highest lane down, so the set lanes are 7 and 3, the two alphas.
inline Vec AlphaLanes() { return _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0); }

#include "raster/mergevec.h"

}  // namespace
#endif

// In mergeavx2.cpp: whole vectors of eight pixels; answers the pixels done.
DWORD MergeRowNormalAvx2(const BYTE *source, BYTE *target, DWORD count, bool straight, bool keepAlpha);

static bool HasAvx2(void)
{
#if defined(__x86_64__) || defined(__i386__)
    // A function-local static, so the processor is asked once and later rows reuse the answer.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// The Normal blend of four-byte pixels with no colour byte protected: whole
// vectors of pixels (eight where the processor has AVX2, else four), then
// the last few one at a time.
template <bool Straight, bool KeepAlpha>
static void MergeRowNormal4(const BYTE *source, BYTE *target, DWORD count)
{
    DWORD p = 0;
    // The AVX2 routine answers 0 when it was built without AVX2, and the row then simply starts
    // with the SSE2 step.
    if (HasAvx2())
        p = MergeRowNormalAvx2(source, target, count, Straight, KeepAlpha);
#if defined(__SSE2__)
    // Takes up where AVX2 stopped. Of 23 pixels AVX2 does 16, this step 4 and the loop below the
    // last 3.
    p += MergeVectors<Straight, KeepAlpha>(source + (size_t)p * 4, target + (size_t)p * 4, count - p);
#endif
    // The vector routines advance their own copies of the pointers, so both are moved here by the
    // pixels done.
    source += (size_t)p * 4;
    target += (size_t)p * 4;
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
    // The low three bits protect the colours of a four-byte pixel. The fast form has no test per
    // colour, so any of them sends the row to the plain loop; alpha protection alone does not.
    if (!MergeFastRows || n != 4 || (protect & 7)) {
        MergeRowNormalPlain(source, target, count, n, protect, straight);
        return;
    }
    const bool keepAlpha = AlphaGuarded(protect, n);
    // The two flags become template arguments here, which keeps their tests out of the pixel loop.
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
    // Three entries are enough: a five-byte pixel's black, at index 3, is never written by this
    // loop.
    bool guard[3];
    for (DWORD i = 0; i < 3; i++)
        guard[i] = Guarded(protect, N, i);
    const bool keepAlpha = AlphaGuarded(protect, N);
    for (DWORD p = 0; p < count; p++, source += N, target += N) {
        const int a = source[N - 1];
        if (a == 0)
            continue;
        // Opaque pixels must come through here too, since the mode's result depends on the target
        // even at a = 255.
        for (DWORD i = 0; i < 3; i++) {
            if (guard[i])
                continue;
            const int t = target[i];
            // Inverting makes a mode act on light instead of ink. For mode 1 with inks 200 and
            // 180, the light values 55 + 75 make 130, so the ink becomes 125; adding the inks
            // themselves would have capped at 255.
            const int r = N == 5 ? 255 - ModeValue<Mode>(255 - t, 255 - source[i])
                                 : ModeValue<Mode>(t, source[i]);
            target[i] = (BYTE)(Straight ? BlendStraight(t, r, a) : BlendPremultiplied(t, r, a));
        }
        if (!keepAlpha)
            target[N - 1] = (BYTE)UnionAlpha(a, target[N - 1]);
    }
}

// The case numbers must match those in ModeValue and MergeModeOfFlags.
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
    // Mode 0 makes the source value the result, and the double inversion for CMYK cancels out.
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
    // The flags are decoded once for the row, not for each pixel.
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
    // Only 5 selects the CMYK form, so a byte count of 0 ends up as four-byte pixels, as in the
    // Normal blends.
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

// The Normal blend without a protection word: colours are always open and only alpha can be kept.
void PasteRowThroughAlpha(const BYTE *source, BYTE *target, DWORD count, DWORD bytesPerPixel,
                          DWORD flags)
{
    const DWORD n = bytesPerPixel < 1 ? 4 : bytesPerPixel;
    const bool straight = flags & MERGE_STRAIGHT;
    const bool keepAlpha = flags & MERGE_KEEPALPHA;
    if (n == 4 && MergeFastRows) {
        // The value 8 is bit 3, where AlphaGuarded looks for four-byte pixels. No colour bit is
        // set, so the fast form is taken.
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

// On entry row holds the merged result and saved the target from before the merge. Alpha is mixed
// like the colours. Opacity runs from 0, which gives saved back, to 255, which leaves row; 40
// saved and 200 merged at opacity 64 give 80.
void BlendRowOpacity(BYTE *row, const BYTE *saved, int opacity, DWORD count, DWORD bytesPerPixel)
{
    const DWORD bytes = count * (bytesPerPixel < 1 ? 4 : bytesPerPixel);
    const int o = opacity;
    for (DWORD i = 0; i < bytes; i++)
        row[i] = (BYTE)((saved[i] * (255 - o) + row[i] * o + 255) >> 8);
}

// The mask is the alpha byte of maskPixels, which step by the same n as the source. Run this
// before the blend, because a merge may change the alpha that serves as the mask.
void MultiplyRowAlphaByMask(BYTE *source, const BYTE *maskPixels, DWORD count,
                            DWORD bytesPerPixel, DWORD flags)
{
    const DWORD n = bytesPerPixel < 1 ? 4 : bytesPerPixel;
    for (DWORD p = 0; p < count; p++, source += n, maskPixels += n) {
        int m = maskPixels[n - 1];
        if (flags & MASKSTEP_INVERT)
            m = 255 - m;
        // The formula below would give the same bytes at 255, so skipping only saves work.
        if (m == 255)
            continue;
        // Clearing alpha is enough for the blends, which pass over such pixels whatever their
        // colours hold.
        if (m == 0) {
            source[n - 1] = 0;
            continue;
        }
        // Straight colours do not depend on alpha, so alpha alone is scaled. Premultiplied colours
        // must shrink along with it, or they would be too bright for their new alpha: at m = 128 a
        // byte of 200 becomes 100.
        if (flags & MASKSTEP_STRAIGHT) {
            source[n - 1] = (BYTE)((source[n - 1] * m + 255) >> 8);
        } else {
            for (DWORD i = 0; i < n; i++)
                source[i] = (BYTE)((source[i] * m + 255) >> 8);
        }
    }
}
