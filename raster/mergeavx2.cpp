// The Normal blend of four-byte rows eight pixels at a time, for machines
// with AVX2; this file alone is compiled for them (merge.cpp asks the
// processor before calling it).
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <string.h>

// Types only: no inline code of other headers is built for AVX2 here.
#include "platform/w32types.h"

#if defined(__AVX2__)
namespace {

typedef __m256i Vec;
const DWORD Lanes = 8;

inline Vec Load(const BYTE *p) { return _mm256_loadu_si256((const __m256i *)p); }
inline void Store(BYTE *p, Vec v) { _mm256_storeu_si256((__m256i *)p, v); }
inline Vec Zero() { return _mm256_setzero_si256(); }
inline Vec Set32(unsigned v) { return _mm256_set1_epi32((int)v); }
inline Vec Set16(int v) { return _mm256_set1_epi16((short)v); }
inline Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
inline Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
inline Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
inline Vec Equal32(Vec a, Vec b) { return _mm256_cmpeq_epi32(a, b); }
inline Vec Equal16(Vec a, Vec b) { return _mm256_cmpeq_epi16(a, b); }
inline bool AllSet(Vec m) { return _mm256_movemask_epi8(m) == -1; }
inline Vec WidenLo(Vec v) { return _mm256_unpacklo_epi8(v, Zero()); }
inline Vec WidenHi(Vec v) { return _mm256_unpackhi_epi8(v, Zero()); }
inline Vec Narrow(Vec lo, Vec hi) { return _mm256_packus_epi16(lo, hi); }
inline Vec Mul16(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
inline Vec Add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
inline Vec Sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
inline Vec Shift8(Vec v) { return _mm256_srli_epi16(v, 8); }
inline Vec Alphas(Vec v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }
inline Vec AlphaLanes() { return _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0); }

#include "raster/mergevec.h"

}  // namespace

DWORD MergeRowNormalAvx2(const BYTE *source, BYTE *target, DWORD count, bool straight, bool keepAlpha)
{
    return MergeVectorsOf(source, target, count, straight, keepAlpha);
}
#else
DWORD MergeRowNormalAvx2(const BYTE *, BYTE *, DWORD, bool, bool)
{
    return 0;
}
#endif
