// Merging rows: the nine modes with their integer formulas, the Normal
// blends, opacity, protection and the mask step. The opaque mode results are
// checked against ImageMagick's compose operators as an independent reader.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "raster/cmyk.h"
#include "raster/merge.h"

namespace {

// Runs short pixel rows through the row blending functions and compares the bytes they leave in
// the target row with worked values, with ImageMagick's output or with a second path through the
// same functions. A row is a flat byte vector of four or five bytes a pixel with alpha last, and
// the functions write into the target, so a test sets its target up again before it blends anew.
// Two pieces of state outlive a call: the MergeFastRows switch between fast and plain loops, and
// the active CMYK calibration. Tests that change either put it back before they end.
typedef std::vector<BYTE> Px;

// The index is the mode number that MergeModeOfFlags must return, so the tests below loop over 1
// to 8 and look the flags up here. Entry 0 is the Normal blend, which has functions of its own and
// carries no mode flag.
const DWORD ModeFlags[9] = {0,     MERGE_ADD,     MERGE_DARKER,   MERGE_DIFFERENCE, 0x104,
                            MERGE_LIGHTER, 0x408, MERGE_SUBSOURCE, MERGE_SUBTARGET};

TEST(Merge, ModeOfFlags)
{
    for (int m = 1; m <= 8; m++)
        EXPECT_EQ(MergeModeOfFlags(ModeFlags[m]), m);
    EXPECT_EQ(MergeModeOfFlags(0), 0);
    EXPECT_EQ(MergeModeOfFlags(MERGE_DOUBLEBASE), 4);
    EXPECT_EQ(MergeModeOfFlags(MERGE_MULTIPLYBASE), 6);
    // With two mode flags set together the lower mode number wins here: add (1) over subtract
    // target (8).
    EXPECT_EQ(MergeModeOfFlags(MERGE_ADD | MERGE_SUBTARGET), 1);
}

// Each mode on t = 200, s = 100: the mode value, then the straight and the
// premultiplied blend at source alpha 128.
TEST(Merge, ModesOnAPixelPair)
{
    // Straight mixes the mode value with the target: for mode 6, (127 x 200 + 128 x 78 + 255) >> 8
    // = 139. Premultiplied adds the mode value to the weakened target, (127 x 200 + 255) >> 8 =
    // 100, and stops at 255: 78 + 100 = 178, but 222 + 100 gives 255.
    struct Case {
        int mode, r, straight, premultiplied;
    } cases[] = {
        {1, 255, 227, 255}, {2, 100, 150, 200}, {3, 100, 150, 200}, {4, 222, 211, 255},
        {5, 200, 200, 255}, {6, 78, 139, 178}, {7, 100, 150, 200}, {8, 0, 100, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(MergeModeValue(c.mode, 200, 100), c.r);
        Px s = {100, 100, 100, 128}, t = {200, 200, 200, 128};
        MergeRowModeStraight(s.data(), t.data(), 1, 4, 0, ModeFlags[c.mode]);
        // The alpha of 192 is 128 plus the source's share of what was left, about 127 x 128 / 255.
        // The casts are needed because braces refuse to narrow an int to a BYTE.
        EXPECT_EQ(t, (Px{(BYTE)c.straight, (BYTE)c.straight, (BYTE)c.straight, 192}));
        // The straight blend has overwritten t, so the premultiplied one needs the start values
        // again.
        t = {200, 200, 200, 128};
        MergeRowModePremultiplied(s.data(), t.data(), 1, 4, 0, ModeFlags[c.mode]);
        EXPECT_EQ(t, (Px{(BYTE)c.premultiplied, (BYTE)c.premultiplied, (BYTE)c.premultiplied, 192}));
    }
}

// Writes pixels as a binary PPM (red, green, blue).
void WritePpm(const std::string &path, const std::vector<Px> &bgr)
{
    FILE *f = fopen(path.c_str(), "wb");
    // An ASSERT may stand only in a function returning void, and it leaves this helper, not the
    // test that called it.
    ASSERT_TRUE(f);
    fprintf(f, "P6\n%zu 1\n255\n", bgr.size());
    // Pixels are held blue first while PPM wants red first, hence the reversed indices. The comma
    // operator keeps the three writes in order.
    for (const Px &p : bgr)
        fputc(p[2], f), fputc(p[1], f), fputc(p[0], f);
    fclose(f);
}

// Gives an empty vector when the file can't be opened or its header or width doesn't fit, so the
// caller has to compare the size before it indexes the result.
std::vector<Px> ReadPpm(const std::string &path, size_t count)
{
    std::vector<Px> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    int w, h, maxv;
    // The extra fgetc takes the single whitespace byte that ends a PPM header. Left in place, it
    // would shift the colours by one byte.
    if (fscanf(f, "P6 %d %d %d", &w, &h, &maxv) == 3 && fgetc(f) != EOF && (size_t)w == count)
        for (size_t i = 0; i < count; i++) {
            // Declarators are evaluated from left to right, so the three reads follow the file's
            // order. As arguments of one function call they would have no fixed order.
            int r = fgetc(f), g = fgetc(f), b = fgetc(f);
            out.push_back({(BYTE)b, (BYTE)g, (BYTE)r});
        }
    fclose(f);
    return out;
}

TEST(Merge, OpaqueModesMatchImageMagickCompose)
{
    if (system("convert -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    const char *compose[9] = {"Over",     "Plus",     "Darken",   "Difference", "Screen",
                              "Lighten", "Multiply", "MinusSrc", "MinusDst"};
    std::vector<Px> targets, sources;
    // Nine target values by six source values make 54 pixels. The other two channels are derived
    // from the same pair, so one pixel tests three combinations: t = 200, s = 50 gives target 200,
    // 55, 160 and source 50, 16, 205.
    for (int t : {0, 1, 64, 100, 127, 128, 200, 254, 255})
        for (int s : {0, 3, 50, 128, 150, 255}) {
            targets.push_back({(BYTE)t, (BYTE)(255 - t), (BYTE)(t / 2 + 60)});
            sources.push_back({(BYTE)s, (BYTE)(s / 3), (BYTE)(255 - s)});
        }
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/pellora-merge-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    WritePpm(dir + "/t.ppm", targets);
    WritePpm(dir + "/s.ppm", sources);
    for (int mode = 0; mode <= 8; mode++) {
        SCOPED_TRACE(compose[mode]);
        const std::string out = dir + "/out.ppm";
        // The first image named is the one composed onto and the second is the source, so the
        // target has to come first for the two subtract modes to match.
        const std::string cmd = "convert " + dir + "/t.ppm " + dir + "/s.ppm -compose " +
                                compose[mode] + " -composite -depth 8 " + out;
        ASSERT_EQ(system(cmd.c_str()), 0);
        std::vector<Px> want = ReadPpm(out, targets.size());
        ASSERT_EQ(want.size(), targets.size());
        for (size_t i = 0; i < targets.size(); i++) {
            Px s = sources[i], t = targets[i];
            // The PPM files hold no alpha. An alpha of 255 on both sides makes the straight blend
            // return the mode value itself, since (r x 255 + 255) >> 8 = r.
            s.push_back(255);
            t.push_back(255);
            if (mode == 0)
                MergeRowStraight(s.data(), t.data(), 1, 4, 0);
            else
                MergeRowModeStraight(s.data(), t.data(), 1, 4, 0, ModeFlags[mode]);
            // Shifting by 8 instead of dividing by 255 can differ by one. Multiply of 127 by 128
            // is 127 - ((127 x 127 + 255) >> 8) = 63 here, while the exact quotient is about 63.7
            // and rounds to 64.
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(t[c], want[i][c], 1) << "pixel " << i << " channel " << c;
        }
    }
    (void)system(("rm -rf '" + dir + "'").c_str());
}

TEST(Merge, TransparentSourceLeavesTheTargetInEveryMode)
{
    for (int mode = 0; mode <= 8; mode++)
        for (int straight = 0; straight < 2; straight++)
            for (DWORD n : {4u, 5u}) {
                // The source colour is 77 and not 0, so a premultiplied blend that simply added it
                // would show. Alpha 0 must leave the target alone whatever the colour bytes hold.
                Px s(n, 77), t(n, 0);
                s[n - 1] = 0;
                for (DWORD i = 0; i < n; i++)
                    t[i] = (BYTE)(10 * i + 5);
                Px before = t;
                if (mode == 0 && straight)
                    MergeRowStraight(s.data(), t.data(), 1, n, 0);
                else if (mode == 0)
                    MergeRowPremultiplied(s.data(), t.data(), 1, n, 0);
                else if (straight)
                    MergeRowModeStraight(s.data(), t.data(), 1, n, 0, ModeFlags[mode]);
                else
                    MergeRowModePremultiplied(s.data(), t.data(), 1, n, 0, ModeFlags[mode]);
                EXPECT_EQ(t, before) << mode << straight << n;
            }
}

TEST(Merge, NormalBlendsAndTargetAlpha)
{
    Px s = {1, 2, 3, 255}, t = {9, 9, 9, 0};
    // An opaque source replaces the colours, and the target alpha of 0 becomes 255.
    MergeRowStraight(s.data(), t.data(), 1, 4, 0);
    EXPECT_EQ(t, (Px{1, 2, 3, 255}));

    s = {100, 100, 100, 128};
    t = {200, 200, 200, 0};
    // The target's colour counts even though its alpha is 0: 100 + ((127 x 200 + 255) >> 8) = 200.
    MergeRowPremultiplied(s.data(), t.data(), 1, 4, 0);
    EXPECT_EQ(t, (Px{200, 200, 200, 128}));  // alpha 0 takes the source's
    t = {200, 200, 200, 255};
    MergeRowStraight(s.data(), t.data(), 1, 4, 0);
    EXPECT_EQ(t, (Px{150, 150, 150, 255}));  // alpha 255 stays

    // Add of black over black stays black; opaque Multiply of white keeps t.
    for (int premultiplied = 0; premultiplied < 2; premultiplied++) {
        Px b = {0, 0, 0, 255}, tb = {0, 0, 0, 255};
        (premultiplied ? MergeRowModePremultiplied : MergeRowModeStraight)(b.data(), tb.data(), 1, 4, 0, MERGE_ADD);
        EXPECT_EQ(tb, (Px{0, 0, 0, 255}));
    }
    Px white = {255, 255, 255, 255}, tm = {0, 127, 201, 255};
    // With s = 255 the amount taken off is (0 x t + 255) >> 8 = 0, so t comes through exactly.
    MergeRowModeStraight(white.data(), tm.data(), 1, 4, 0, 0x408);
    EXPECT_EQ(tm, (Px{0, 127, 201, 255}));
    // Opaque premultiplied mode blends add one where t >= 128.
    tm = {0, 127, 128, 9};
    Px dark = {0, 0, 0, 255};
    MergeRowModePremultiplied(dark.data(), tm.data(), 1, 4, 0, MERGE_DARKER);
    // The values 127 and 128 stand on either side of that limit, and the opaque source lifts alpha
    // from 9 to 255.
    EXPECT_EQ(tm, (Px{0, 0, 1, 255}));
}

TEST(Merge, ProtectedChannelsKeepTheirValueInEveryMode)
{
    for (int mode = 0; mode <= 8; mode++) {
        // Source and target lie far apart in the two guarded channels, so an unguarded Normal
        // blend would clearly move both.
        Px s = {250, 10, 128, 200}, t = {3, 240, 77, 66};
        // Blue (4) and alpha (8) guarded.
        if (mode == 0)
            MergeRowStraight(s.data(), t.data(), 1, 4, 4 | 8);
        else
            MergeRowModeStraight(s.data(), t.data(), 1, 4, 4 | 8, ModeFlags[mode]);
        EXPECT_EQ(t[0], 3) << mode;
        EXPECT_EQ(t[3], 66) << mode;
    }
}

TEST(Merge, CmykRows)
{
    // Normal changes black; modes work on light values and leave black.
    Px s = {200, 0, 100, 255, 255}, t = {0, 50, 100, 10, 0};
    // A target alpha of 0 and an opaque source give a plain copy, black included.
    MergeRowStraight(s.data(), t.data(), 1, 5, 0);
    EXPECT_EQ(t, (Px{200, 0, 100, 255, 255}));
    for (int mode = 1; mode <= 8; mode++) {
        // Source black is 255 against 10 here, so a mode that touched black would show, while
        // alpha still rises from 40 to 255.
        t = {0, 50, 100, 10, 40};
        MergeRowModeStraight(s.data(), t.data(), 1, 5, 0, ModeFlags[mode]);
        EXPECT_EQ(t[3], 10) << mode;
        EXPECT_EQ(t[4], 255) << mode;
    }
    // Darker of light values is more ink: max of the inks.
    t = {0, 50, 100, 10, 40};
    // Protection bit 8 means yellow in a five-byte row but alpha in a four-byte one. Unguarded,
    // yellow would become max(0, 200) = 200.
    MergeRowModeStraight(s.data(), t.data(), 1, 5, 8, MERGE_DARKER);
    EXPECT_EQ(t, (Px{0, 50, 100, 10, 255}));  // yellow guarded by 8
    t = {0, 50, 100, 10, 40};
    MergeRowModePremultiplied(s.data(), t.data(), 1, 5, 16, MERGE_LIGHTER);
    EXPECT_EQ(t, (Px{0, 0, 100, 10, 40}));  // alpha guarded by 16
}

TEST(Merge, PasteOpacityAndMaskStep)
{
    Px s = {100, 100, 100, 128}, t = {200, 200, 200, 128};
    // The colours are mixed as (127 x 200 + 128 x 100 + 255) >> 8 = 150, and the flag holds alpha
    // at 128. The second call has neither flag, so it adds as premultiplied and alpha grows to
    // 192.
    PasteRowThroughAlpha(s.data(), t.data(), 1, 4, MERGE_STRAIGHT | MERGE_KEEPALPHA);
    EXPECT_EQ(t, (Px{150, 150, 150, 128}));
    t = {200, 200, 200, 128};
    PasteRowThroughAlpha(s.data(), t.data(), 1, 4, 0);
    EXPECT_EQ(t, (Px{200, 200, 200, 192}));

    Px saved = {0, 100, 255, 7}, row = {255, 0, 10, 200};
    // The blend overwrites its first row, so each opacity starts from a fresh copy.
    Px r0 = row;
    BlendRowOpacity(r0.data(), saved.data(), 0, 1, 4);
    EXPECT_EQ(r0, saved);
    Px r255 = row;
    BlendRowOpacity(r255.data(), saved.data(), 255, 1, 4);
    EXPECT_EQ(r255, row);
    Px r128 = row;
    BlendRowOpacity(r128.data(), saved.data(), 128, 1, 4);
    // Alpha is mixed like the colours: (127 x 7 + 128 x 200 + 255) >> 8 = 104. The added 255 is
    // what makes opacity 0 and 255 exact.
    EXPECT_EQ(r128, (Px{128, 50, 132, 104}));

    // The mask is the target's alpha; outside mode removes the source where
    // the mask is full.
    Px src = {100, 100, 100, 200}, mask = {0, 0, 0, 255};
    MultiplyRowAlphaByMask(src.data(), mask.data(), 1, 4, MASKSTEP_INVERT | MASKSTEP_STRAIGHT);
    EXPECT_EQ(src, (Px{100, 100, 100, 0}));
    src = {100, 100, 100, 200};
    mask = {0, 0, 0, 128};
    // Straight colours don't depend on alpha, so only alpha is scaled: (200 x 128 + 255) >> 8 =
    // 100.
    MultiplyRowAlphaByMask(src.data(), mask.data(), 1, 4, MASKSTEP_STRAIGHT);
    EXPECT_EQ(src, (Px{100, 100, 100, 100}));
    // This goes on from the row just made. Without the straight flag the colours are scaled along
    // with alpha, from 100 to 50.
    MultiplyRowAlphaByMask(src.data(), mask.data(), 1, 4, 0);
    EXPECT_EQ(src, (Px{50, 50, 50, 50}));
}

TEST(Merge, RowFormatThroughTheSeparationTables)
{
    CMYKCALSTRUCT record = CMYKCalibration;
    BuildCMYKTables(&record);
    CMYKCALSTRUCT *saved = GetActiveCMYKCal();
    // The active calibration now points at a local record, so the old pointer must be set again
    // before the function returns. The checks in between are EXPECTs, which don't leave early.
    SetActiveCMYKCal(&record);
    BYTE row[10] = {0, 0, 100, 0, 5, 0, 0, 0, 0, 6};
    ConvertRowFormat(row, 2, 5, 4, ROWMODEL_CMYK, ROWMODEL_RGB);
    EXPECT_EQ(Px(row, row + 8), (Px{239, 227, 172, 5, 255, 255, 255, 6}));
    // The row widens in place: the second pixel moves from bytes 4 to 7 to bytes 5 to 9, so the
    // array needs room for ten. White must come back as no ink with its alpha of 6 intact.
    ConvertRowFormat(row, 2, 4, 5, ROWMODEL_RGB, ROWMODEL_CMYK);
    EXPECT_EQ(Px(row + 5, row + 10), (Px{0, 0, 0, 0, 6}));
    SetActiveCMYKCal(saved);
}

// A row of runs as layers hold them: clear, opaque and partly covered runs
// of random lengths, alpha 0 and 255 among the partial ones too.
Px RunRow(unsigned *seed, size_t pixels)
{
    Px row;
    while (row.size() < pixels * 4) {
        const int kind = rand_r(seed) % 3, length = 1 + rand_r(seed) % 23;
        for (int i = 0; i < length; i++) {
            // Clear pixels get random colours too, so a path that lets them through changes the
            // result.
            for (int c = 0; c < 3; c++)
                row.push_back((BYTE)rand_r(seed));
            const int a = rand_r(seed) & 255;
            // Partial runs turn alphas below 8 into 0 and those above 247 into 255, which puts
            // clear and opaque pixels inside a mixed run.
            row.push_back((BYTE)(kind == 0 ? 0 : kind == 1 ? 255 : a < 8 ? 0 : a > 247 ? 255 : a));
        }
    }
    // The last run may overshoot, so the row is cut to length. Zero pixels give an empty row.
    row.resize(pixels * 4);
    return row;
}

// The fast paths of the Normal blend against the plain per-pixel loops:
// random rows of every length to 70 at every start offset, over targets of
// runs too, straight and premultiplied, keeping the target alpha or not.
TEST(Merge, FastRowsMatchThePlainLoops)
{
    unsigned seed = 22;
    for (int round = 0; round < 400; round++) {
        // Lengths 0 to 70 come round at least five times in 400 rounds. The offset counts whole
        // pixels, so it moves the start by 0 to 12 bytes.
        const size_t count = (size_t)(round % 71), offset = (size_t)(rand_r(&seed) % 4);
        const Px source = RunRow(&seed, count + offset), target = RunRow(&seed, count + offset);
        for (int kind = 0; kind < 8; kind++) {
            // The three bits of kind select straight, keep alpha and paste, which makes eight
            // combinations.
            const bool straight = kind & 1, keep = kind & 2, paste = kind & 4;
            Px out[2] = {target, target};
            for (int fast = 0; fast < 2; fast++) {
                // Pass 0 fills out[0] with the plain loops and pass 1 fills out[1] with the fast
                // paths, both from the same target.
                MergeFastRows = fast;
                const BYTE *s = source.data() + offset * 4;
                BYTE *t = out[fast].data() + offset * 4;
                if (paste)
                    PasteRowThroughAlpha(s, t, (DWORD)count, 4,
                                         (straight ? MERGE_STRAIGHT : 0) | (keep ? MERGE_KEEPALPHA : 0));
                else if (straight)
                    MergeRowStraight(s, t, (DWORD)count, 4, keep ? 8 : 0);
                else
                    MergeRowPremultiplied(s, t, (DWORD)count, 4, keep ? 8 : 0);
            }
            MergeFastRows = 1;
            ASSERT_EQ(out[1], out[0]) << "round " << round << " kind " << kind;
        }
    }
}

// Every pair of source alpha and target byte, under random source colours
// (premultiplied ones past their alpha too), blended fast and plain.
TEST(Merge, FastRowsMatchThePlainLoopsForEveryAlphaAndTarget)
{
    unsigned seed = 256;
    Px source(65536 * 4), target(65536 * 4);
    // The low byte of p is the source alpha and the high byte the target value, so 65536 pixels
    // cover each pair once: p = 0x8040 blends alpha 64 over 128.
    for (int p = 0; p < 65536; p++) {
        for (int c = 0; c < 3; c++) {
            source[p * 4 + c] = (BYTE)rand_r(&seed);
            target[p * 4 + c] = (BYTE)(p >> 8);
        }
        source[p * 4 + 3] = (BYTE)p;  // every vector of pixels a mix of alphas
        target[p * 4 + 3] = (BYTE)(p >> 8);
    }
    for (int kind = 0; kind < 4; kind++) {
        const bool straight = kind & 1, keep = kind & 2;
        Px out[2] = {target, target};
        for (int fast = 0; fast < 2; fast++) {
            MergeFastRows = fast;
            if (straight)
                MergeRowStraight(source.data(), out[fast].data(), 65536, 4, keep ? 8 : 0);
            else
                MergeRowPremultiplied(source.data(), out[fast].data(), 65536, 4, keep ? 8 : 0);
        }
        MergeFastRows = 1;
        EXPECT_EQ(out[1], out[0]) << "kind " << kind;
    }
}

TEST(Merge, ClearPixelsAreCountedFromEitherEnd)
{
    unsigned seed = 7;
    for (int round = 0; round < 300; round++) {
        const DWORD count = (DWORD)(round % 90);
        Px row = RunRow(&seed, count);
        // Either count may reach the whole row, and the two ends may overlap. The + 1 also keeps
        // the modulus above zero for an empty row.
        const DWORD left = (DWORD)(rand_r(&seed) % (count + 1)), right = (DWORD)(rand_r(&seed) % (count + 1));
        for (DWORD p = 0; p < count; p++)
            if (p < left || p >= count - right)
                row[p * 4 + 3] = 0;
        for (int fromRight = 0; fromRight < 2; fromRight++) {
            DWORD expect = 0;
            // The expected count is scanned and not taken from left or right, because RunRow may
            // have put more clear pixels next to the cleared end.
            while (expect < count && row[(fromRight ? count - 1 - expect : expect) * 4 + 3] == 0)
                expect++;
            EXPECT_EQ(CountClearPixels(row.data(), count, 4, fromRight), expect) << round;
        }
    }
    const Px five = {1, 2, 3, 4, 0, 5, 6, 7, 8, 9};
    // Alpha is the fifth byte here: 0 in the first pixel and 9 in the second, so one is clear from
    // the left and none from the right.
    EXPECT_EQ(CountClearPixels(five.data(), 2, 5, 0), 1u);
    EXPECT_EQ(CountClearPixels(five.data(), 2, 5, 1), 0u);
}

}  // namespace
