// The Normal blend of four-byte rows, written once over a vector type:
// the file that includes it first defines the vector operations (SSE2 in
// merge.cpp, AVX2 in mergeavx2.cpp, compiled for AVX2 alone), each inside
// an unnamed namespace of its own. Lanes pixels a vector; the arithmetic
// is the per-pixel loop's, in 16-bit lanes.
//
// Needs: Vec, Lanes, Load, Store, Zero, Set32, Set16, And, AndNot (~a & b),
// Or, Equal32, Equal16, AllSet (every byte of a mask set), WidenLo, WidenHi
// (bytes to 16-bit lanes), Narrow (16-bit lanes to bytes, saturated),
// Mul16, Add16, Sub16, Shift8 (16-bit lanes right by 8), Alphas
// (each pixel's alpha lane copied to its four lanes), AlphaLanes.

// Pixels in 16-bit lanes: the straight blend leaves a clear pixel's colour
// and takes an opaque one's as it stands, so only the premultiplied blend
// and the alpha need the clear and opaque cases picked out.
template <bool Straight, bool KeepAlpha>
inline Vec BlendWide(Vec s, Vec t)
{
    const Vec c255 = Set16(255);
    const Vec a = Alphas(s);
    const Vec clear = Equal16(a, Zero());
    Vec color;
    if (Straight) {
        color = Add16(Mul16(t, Sub16(c255, a)), Mul16(s, a));
        color = Shift8(Add16(color, c255));
    } else {
        // An opaque pixel keeps none of the target (its factor 256 - 255
        // less one); the sum past 255 is cut by Narrow's saturation.
        const Vec factor = Add16(Sub16(Set16(256), a), Equal16(a, c255));
        color = Add16(s, Shift8(Add16(Mul16(t, factor), Set16(128))));
        color = Or(And(clear, t), AndNot(clear, color));
    }
    Vec alpha = t;
    if (!KeepAlpha) {
        const Vec product = Mul16(Sub16(c255, a), Sub16(c255, t));
        alpha = Sub16(c255, Shift8(Add16(product, Set16(128))));
        const Vec blank = Equal16(t, Zero());
        alpha = Or(And(blank, a), AndNot(blank, alpha));
        alpha = Or(And(clear, t), AndNot(clear, alpha));
    }
    return Or(And(AlphaLanes(), alpha), AndNot(AlphaLanes(), color));
}

// Whether the four vectors of pixels at p are all clear (0) or all opaque.
inline bool FourClear(const BYTE *p)
{
    const Vec any = Or(Or(Load(p), Load(p + sizeof(Vec))), Or(Load(p + 2 * sizeof(Vec)), Load(p + 3 * sizeof(Vec))));
    return AllSet(Equal32(And(any, Set32(0xFF000000u)), Zero()));
}

inline bool FourOpaque(const BYTE *p)
{
    const Vec all =
        And(And(Load(p), Load(p + sizeof(Vec))), And(Load(p + 2 * sizeof(Vec)), Load(p + 3 * sizeof(Vec))));
    return AllSet(Equal32(And(all, Set32(0xFF000000u)), Set32(0xFF000000u)));
}

// Blends whole vectors of pixels from the start of the row; answers how
// many pixels it took. Within a clear run four vectors are passed over at
// once, within an opaque one (the target's alpha not kept) four copied.
template <bool Straight, bool KeepAlpha>
DWORD MergeVectors(const BYTE *source, BYTE *target, DWORD count)
{
    const DWORD run = 4 * Lanes;
    const Vec alphaBytes = Set32(0xFF000000u);
    bool clearBefore = false, opaqueBefore = false;
    DWORD p = 0;
    for (; p + Lanes <= count; p += Lanes, source += 4 * Lanes, target += 4 * Lanes) {
        if (clearBefore)
            while (p + run + Lanes <= count && FourClear(source)) {
                p += run;
                source += 4 * run;
                target += 4 * run;
            }
        if (!KeepAlpha && opaqueBefore)
            while (p + run + Lanes <= count && FourOpaque(source)) {
                memcpy(target, source, 4 * run);
                p += run;
                source += 4 * run;
                target += 4 * run;
            }
        const Vec s = Load(source);
        const Vec sa = And(s, alphaBytes);
        clearBefore = AllSet(Equal32(sa, Zero()));
        if (clearBefore)
            continue;
        opaqueBefore = AllSet(Equal32(sa, alphaBytes));
        if (!KeepAlpha && opaqueBefore) {
            Store(target, s);
            continue;
        }
        const Vec t = Load(target);
        if (opaqueBefore)
            Store(target, Or(AndNot(alphaBytes, s), And(alphaBytes, t)));
        else
            Store(target, Narrow(BlendWide<Straight, KeepAlpha>(WidenLo(s), WidenLo(t)),
                                 BlendWide<Straight, KeepAlpha>(WidenHi(s), WidenHi(t))));
    }
    return p;
}

// The four forms, by the flags.
inline DWORD MergeVectorsOf(const BYTE *source, BYTE *target, DWORD count, bool straight, bool keepAlpha)
{
    if (straight)
        return keepAlpha ? MergeVectors<true, true>(source, target, count)
                         : MergeVectors<true, false>(source, target, count);
    return keepAlpha ? MergeVectors<false, true>(source, target, count)
                     : MergeVectors<false, false>(source, target, count);
}
