// Fonts and text.
#include "gdi_support.h"

#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>

// Checks fonts and text by comparing the metrics GDI reports with each other and with the pixels
// that drawing leaves in a 32-bit bitmap. The tests select a font into a Dib32's DC, measure or
// draw with it, and often reduce the result to a box of changed pixels with Ink. GDI wants a font
// out of the DC before it is deleted, so tests put the stock font back before DeleteObject.
// Heights follow the Win32 rule: negative gives the em size, positive the cell height. Escapement
// is passed as the orientation too.
static HFONT Font(const char *face, int height, int width = 0, int escapement = 0, int weight = FW_NORMAL)
{
    return CreateFont(height, width, escapement, escapement, weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH, face);
}

// FIXED holds a signed whole part and an unsigned fraction in 65536ths, so value -1 with fract
// 32768 is -0.5.
static double Fx(const FIXED &f) { return f.value + f.fract / 65536.0; }

TEST(GdiText, GlyphOutlineOfOInTheWin32Form)
{
    Dib32 d(4, 4);
    HFONT f = Font("Arial", -100);
    SelectObject(d.dc, f);
    // The identity matrix. FIXED lists its fraction first, so {0, 1} means 1.0 and not 1/65536.
    MAT2 id = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm;
    ASSERT_NE(GetGlyphOutline(d.dc, 'O', GGO_METRICS, &gm, 0, nullptr, &id), GDI_ERROR);
    // A null buffer of size 0 asks only for the byte count, which then sizes buf.
    DWORD size = GetGlyphOutline(d.dc, 'O', GGO_NATIVE, &gm, 0, nullptr, &id);
    ASSERT_NE(size, GDI_ERROR);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> buf(size);
    // A buffer one byte too small has to be refused, not filled in part.
    EXPECT_EQ(GetGlyphOutline(d.dc, 'O', GGO_NATIVE, &gm, size - 1, buf.data(), &id), GDI_ERROR);
    ASSERT_EQ(GetGlyphOutline(d.dc, 'O', GGO_NATIVE, &gm, size, buf.data(), &id), size);
    int contours = 0, splines = 0;
    // The extremes start far outside the glyph, so the first point replaces all four.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    DWORD off = 0;
    // Each contour is a header followed by curve records, and h.cb counts both, so off + h.cb is
    // where the next contour starts.
    while (off < size) {
        TTPOLYGONHEADER h;
        // Copied out with memcpy because a byte buffer gives no promise of alignment for the
        // structure.
        memcpy(&h, &buf[off], sizeof h);
        ASSERT_EQ(h.dwType, (DWORD)TT_POLYGON_TYPE);
        ASSERT_GE(h.cb, sizeof h);
        ASSERT_LE(off + h.cb, size);
        contours++;
        POINTFX last = h.pfxStart;
        DWORD p = off + sizeof h;
        // A curve record is a type and a count of two bytes each, then n points of eight bytes:
        // three points take 4 + 8 * 3 = 28 bytes. The n > 0 check catches an empty record.
        while (p < off + h.cb) {
            WORD type, n;
            memcpy(&type, &buf[p], 2);
            memcpy(&n, &buf[p + 2], 2);
            ASSERT_TRUE(type == TT_PRIM_LINE || type == TT_PRIM_QSPLINE) << type;
            ASSERT_GT(n, 0);
            splines += type == TT_PRIM_QSPLINE;
            for (WORD k = 0; k < n; k++) {
                POINTFX pt;
                memcpy(&pt, &buf[p + 4 + 8 * k], sizeof pt);
                x0 = std::min(x0, Fx(pt.x));
                x1 = std::max(x1, Fx(pt.x));
                y0 = std::min(y0, Fx(pt.y));
                y1 = std::max(y1, Fx(pt.y));
                last = pt;
            }
            p += 4 + 8 * n;
        }
        // The records must fill the contour exactly; a wrong count would leave p past or short of
        // its end and put the next header out of step.
        ASSERT_EQ(p, off + h.cb);
        // Each contour ends where it started: it is closed.
        EXPECT_EQ(memcmp(&last, &h.pfxStart, sizeof last), 0);
        off += h.cb;
    }
    // An "O" has an outer edge and an inner one.
    EXPECT_EQ(contours, 2);
    EXPECT_GT(splines, 0);
    // The points' box (y up) agrees with the black box within a pixel.
    EXPECT_NEAR(x0, gm.gmptGlyphOrigin.x, 1.0);
    // gmptGlyphOrigin is the upper left corner of the black box, so with y pointing up it pairs
    // with the largest y.
    EXPECT_NEAR(y1, gm.gmptGlyphOrigin.y, 1.0);
    EXPECT_NEAR(x1 - x0, (double)gm.gmBlackBoxX, 1.0);
    EXPECT_NEAR(y1 - y0, (double)gm.gmBlackBoxY, 1.0);
    EXPECT_GT(gm.gmBlackBoxY, 60u);   // an "O" of a 100-pixel em
    EXPECT_LT(gm.gmBlackBoxY, 80u);
    EXPECT_GT(y0, -2.0);              // sits on the baseline
    // A blank has no outline.
    EXPECT_EQ(GetGlyphOutline(d.dc, ' ', GGO_NATIVE, &gm, 0, nullptr, &id), 0u);
    EXPECT_EQ(GetGlyphOutline(d.dc, 'O', GGO_NATIVE, &gm, 0, nullptr, nullptr), GDI_ERROR);
    SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

// Three separate calls must give the same advance for a character, and their sum must be the width
// of the string.
TEST(GdiText, ExtentsWidthsAndAdvancesAgree)
{
    Dib32 d(4, 4);
    HFONT f = Font("Times New Roman", 23);
    SelectObject(d.dc, f);
    MAT2 id = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    const char *s = "Waxy quilt, j0b!";
    int n = (int)strlen(s);
    int sum = 0;
    for (int i = 0; i < n; i++) {
        // Going through unsigned char keeps a character code from turning negative where char is
        // signed.
        unsigned char ch = (unsigned char)s[i];
        INT w;
        ABC abc;
        GLYPHMETRICS gm;
        ASSERT_TRUE(GetCharWidth32(d.dc, ch, ch, &w));
        ASSERT_TRUE(GetCharABCWidths(d.dc, ch, ch, &abc));
        ASSERT_NE(GetGlyphOutline(d.dc, ch, GGO_METRICS, &gm, 0, nullptr, &id), GDI_ERROR);
        EXPECT_EQ(w, gm.gmCellIncX) << s[i];
        // abcA and abcC can be negative while abcB is unsigned; the cast keeps the whole sum
        // signed.
        EXPECT_EQ(abc.abcA + (int)abc.abcB + abc.abcC, w) << s[i];
        if (ch != ' ' && ch != ',') {
            EXPECT_EQ(abc.abcA, gm.gmptGlyphOrigin.x) << s[i];
        }
        sum += w;
    }
    SIZE sz;
    ASSERT_TRUE(GetTextExtentPoint32(d.dc, s, n, &sz));
    // The extent is the plain sum of the advances, with no kerning between pairs.
    EXPECT_EQ(sz.cx, sum);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(d.dc, &tm));
    EXPECT_EQ(sz.cy, tm.tmHeight);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_NEAR(tm.tmHeight, 23, 1); // a positive height is the cell's
    EXPECT_EQ(tm.tmFirstChar, 0x20);
    EXPECT_EQ(tm.tmLastChar, 0xFF);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
    SetTextCharacterExtra(d.dc, 3);
    ASSERT_TRUE(GetTextExtentPoint32(d.dc, s, n, &sz));
    EXPECT_EQ(sz.cx, sum + 3 * n);
    SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

// The box of the pixels that differ from the background.
static RECT Ink(Dib32 &d, DWORD bg)
{
    // The box starts inside out, so a bitmap with no ink comes back as {w, h, -1, -1}. Right and
    // bottom are exclusive: a lone pixel at (3, 4) gives {3, 4, 4, 5}. The top byte of a pixel is
    // masked off, so bg must be given without one.
    RECT r = {d.w, d.h, -1, -1};
    for (int y = 0; y < d.h; y++)
        for (int x = 0; x < d.w; x++)
            if ((d.At(x, y) & 0xFFFFFF) != bg) {
                r.left = std::min<LONG>(r.left, x);
                r.right = std::max<LONG>(r.right, x + 1);
                r.top = std::min<LONG>(r.top, y);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    return r;
}

TEST(GdiText, HalfWidthFontDrawsNarrowerText)
{
    RECT ink[2];
    SIZE ext[2];
    int i = 0;
    for (int width : {0, 20}) {
        // Each pass gets a fresh bitmap, so the ink of one font can't widen the box of the other.
        Dib32 d(300, 80);
        d.Fill(0xFFFFFF);
        HFONT f = Font("Arial", -40, width);
        SelectObject(d.dc, f);
        SetBkMode(d.dc, TRANSPARENT);
        TextOut(d.dc, 5, 5, "Mmmm wide", 9);
        ink[i] = Ink(d, 0xFFFFFF);
        GetTextExtentPoint32(d.dc, "Mmmm wide", 9, &ext[i]);
        SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
        i++;
    }
    // The width has to shrink by more than a tenth. Multiplying before dividing keeps the limit
    // exact enough in integers: 201 gives 180.
    EXPECT_LT(ink[1].right - ink[1].left, (ink[0].right - ink[0].left) * 9 / 10);
    EXPECT_LT(ext[1].cx, ext[0].cx * 9 / 10);
    // Only the width may change; the height of the ink and of the cell stays as it was.
    EXPECT_NEAR(ink[1].bottom - ink[1].top, ink[0].bottom - ink[0].top, 1);
    EXPECT_EQ(ext[1].cy, ext[0].cy);
}

TEST(GdiText, TextOutPlacesTheCellAsAligned)
{
    Dib32 d(200, 60);
    HFONT f = Font("Arial", -20);
    SelectObject(d.dc, f);
    SIZE sz;
    GetTextExtentPoint32(d.dc, "Ag", 2, &sz);
    // Opaque: the whole cell takes the background colour.
    d.Fill(0x00FF00);
    SetBkColor(d.dc, RGB(0, 0, 255));
    // The DC's background mode is still the default OPAQUE here, so the blue cell covers the green
    // and Ink returns the cell itself, not the letters.
    TextOut(d.dc, 10, 5, "Ag", 2);
    RECT r = Ink(d, 0x00FF00);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right, 10 + sz.cx);
    EXPECT_EQ(r.bottom, 5 + sz.cy);
    // COLORREF keeps blue in its third byte, while the bitmap's pixels keep it in the lowest, so
    // RGB(0, 0, 255) reads back as 0x0000FF.
    EXPECT_EQ(d.At(10, 5), 0x0000FFu);
    // Transparent, right-aligned on the baseline: ink ends left of x and
    // sits mostly above y.
    d.Fill(0xFFFFFF);
    SetBkMode(d.dc, TRANSPARENT);
    SetTextAlign(d.dc, TA_RIGHT | TA_BASELINE);
    TextOut(d.dc, 150, 40, "Ag", 2);
    r = Ink(d, 0xFFFFFF);
    EXPECT_LE(r.right, 150);
    // The two spare pixels allow for a glyph that reaches a little left of its cell.
    EXPECT_GT(r.left, 150 - sz.cx - 2);
    EXPECT_LT(r.top, 40 - 10);
    EXPECT_GT(r.bottom, 40); // the g descends
    // Centred.
    d.Fill(0xFFFFFF);
    SetTextAlign(d.dc, TA_CENTER | TA_TOP);
    TextOut(d.dc, 100, 0, "Ag", 2);
    r = Ink(d, 0xFFFFFF);
    // This is the middle of the ink, not of the cell; the blank space at the two sides may differ,
    // hence the tolerance.
    EXPECT_NEAR((r.left + r.right) / 2.0, 100, 3);
    SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(GdiText, EscapementTurnsTheText)
{
    Dib32 d(80, 200);
    d.Fill(0xFFFFFF);
    // Escapement counts tenths of a degree anticlockwise, so 900 runs the line straight up the
    // bitmap. That is why the text starts near the bottom, at y = 180.
    HFONT f = Font("Arial", -16, 0, 900);
    SelectObject(d.dc, f);
    SetBkMode(d.dc, TRANSPARENT);
    TextOut(d.dc, 20, 180, "Vertical ruler", 14);
    RECT r = Ink(d, 0xFFFFFF);
    EXPECT_GT(r.bottom - r.top, 3 * (r.right - r.left));
    EXPECT_LE(r.bottom, 181);       // drawn upwards from the reference point
    EXPECT_GE(r.left, 19);          // the cell's top faces left: the text is right of x
    SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(GdiText, FaceNamesGoThroughTheAliases)
{
    Dib32 d(4, 4);
    TEXTMETRIC a, l, t;
    HFONT fa = Font("ARIAL", 16), fl = Font("Liberation Sans", 16), ft = Font("Times New Roman", 16), fm = Font("MS Sans Serif", 16);
    SelectObject(d.dc, fa);
    GetTextMetrics(d.dc, &a);
    char face[LF_FACESIZE];
    // The name comes back as it was asked for, capitals included, even though the metrics are
    // those of another face. The count of 5 leaves out the terminator.
    EXPECT_EQ(GetTextFace(d.dc, sizeof face, face), 5);
    EXPECT_STREQ(face, "ARIAL");
    SelectObject(d.dc, fl);
    GetTextMetrics(d.dc, &l);
    EXPECT_EQ(a.tmAveCharWidth, l.tmAveCharWidth);
    SelectObject(d.dc, fm);
    GetTextMetrics(d.dc, &l);
    // l now holds the metrics of "MS Sans Serif", which must resolve to the same face as "ARIAL".
    EXPECT_EQ(a.tmAveCharWidth, l.tmAveCharWidth);
    SIZE sa, st;
    SelectObject(d.dc, fa);
    GetTextExtentPoint32(d.dc, "Hamburgefonts", 13, &sa);
    SelectObject(d.dc, ft);
    GetTextExtentPoint32(d.dc, "Hamburgefonts", 13, &st);
    EXPECT_NE(sa.cx, st.cx); // a serif face of its own
    // An unknown face still gives a font.
    HFONT fu = Font("No Such Face", 16);
    SelectObject(d.dc, fu);
    EXPECT_TRUE(GetTextMetrics(d.dc, &t));
    SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
    for (HFONT f : {fa, fl, ft, fm, fu})
        DeleteObject(f);
}

TEST(GdiText, DrawTextWrapsCentresAndUnderlinesPrefixes)
{
    Dib32 d(200, 100);
    HFONT f = Font("Arial", -14);
    SelectObject(d.dc, f);
    TEXTMETRIC tm;
    GetTextMetrics(d.dc, &tm);
    const char *s = "the quick brown fox jumps over the lazy dog";
    // The bottom starts at 0 because DT_CALCRECT fills it in and draws nothing; only the width of
    // 90 guides the wrapping.
    RECT r = {0, 0, 90, 0};
    int h = DrawText(d.dc, s, -1, &r, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_GE(h, 3 * tm.tmHeight);
    // Lines follow each other at tmHeight with nothing between them, so the total is a whole
    // number of cell heights.
    EXPECT_EQ(h % tm.tmHeight, 0);
    EXPECT_LE(r.right, 90);
    EXPECT_EQ(r.bottom, h);
    SIZE whole;
    GetTextExtentPoint32(d.dc, s, (int)strlen(s), &whole);
    RECT one = {0, 0, 0, 0};
    DrawText(d.dc, s, -1, &one, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(one.right, whole.cx);
    EXPECT_EQ(one.bottom, tm.tmHeight);
    // Single line, centred both ways.
    d.Fill(0xFFFFFF);
    SetBkMode(d.dc, TRANSPARENT);
    RECT box = {0, 0, 200, 100};
    DrawText(d.dc, "Centre", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    RECT ink = Ink(d, 0xFFFFFF);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 50, 4);
    // "&File" draws "File" with F underlined; "&&" is one ampersand.
    RECT a = {0, 0, 0, 0}, b = {0, 0, 0, 0};
    DrawText(d.dc, "&File", -1, &a, DT_CALCRECT | DT_SINGLELINE);
    DrawText(d.dc, "File", -1, &b, DT_CALCRECT | DT_SINGLELINE);
    // The prefix mark takes no room, so both strings measure the same.
    EXPECT_EQ(a.right, b.right);
    DrawText(d.dc, "A&&B", -1, &a, DT_CALCRECT | DT_SINGLELINE);
    DrawText(d.dc, "A&B", -1, &b, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(a.right, b.right);
    // The same word is drawn on two bitmaps that differ only in the prefix, so the pixels that
    // differ are the underline.
    Dib32 u(60, 30), v(60, 30);
    for (Dib32 *x : {&u, &v}) {
        x->Fill(0xFFFFFF);
        SelectObject(x->dc, f);
        SetBkMode(x->dc, TRANSPARENT);
    }
    RECT ub = {0, 0, 60, 30};
    DrawText(u.dc, "&File", -1, &ub, DT_SINGLELINE);
    DrawText(v.dc, "File", -1, &ub, DT_SINGLELINE);
    int extra = 0;
    for (int i = 0; i < 60 * 30; i++)
        extra += u.bits[i] != v.bits[i];
    EXPECT_GT(extra, 2);
    // The font is selected into three DCs, and all of them must let go of it before it is deleted.
    for (Dib32 *x : {&d, &u, &v})
        SelectObject(x->dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

// Gathers the face names in the vector passed through lp. Answering 0 ends the enumeration, and
// that answer becomes the result of EnumFontFamilies, so a list that reaches 100 names returns 0.
static int CALLBACK Collect(const LOGFONT *lf, const TEXTMETRIC *tm, DWORD type, LPARAM lp)
{
    auto *names = (std::vector<std::string> *)lp;
    EXPECT_EQ(type, (DWORD)TRUETYPE_FONTTYPE);
    EXPECT_TRUE(tm->tmPitchAndFamily & TMPF_TRUETYPE);
    names->push_back(lf->lfFaceName);
    return names->size() < 100 ? 1 : 0;
}

TEST(GdiText, EnumFontFamiliesListsTrueTypeFaces)
{
    Dib32 d(4, 4);
    std::vector<std::string> names;
    // With no family given, the result is the callback's last answer: 1 means the list ran to its
    // end.
    EXPECT_EQ(EnumFontFamilies(d.dc, nullptr, Collect, (LPARAM)&names), 1);
    std::set<std::string> set(names.begin(), names.end());
    EXPECT_EQ(set.size(), names.size()); // each family once
    // Names that are aliases are listed beside the real face.
    for (const char *want : {"Arial", "Times New Roman", "Courier New", "Liberation Sans"})
        EXPECT_TRUE(set.count(want)) << want;
    // One family: its styles.
    std::vector<std::string> styles;
    EXPECT_EQ(EnumFontFamilies(d.dc, "Liberation Serif", Collect, (LPARAM)&styles), 1);
    // Regular, bold, italic and bold italic.
    EXPECT_EQ(styles.size(), 4u);
    // A callback that answers 0 stops the enumeration.
    std::vector<std::string> stop(99);
    EXPECT_EQ(EnumFontFamilies(d.dc, nullptr, Collect, (LPARAM)&stop), 0);
    EXPECT_EQ(stop.size(), 100u);
}

TEST(GdiText, DrawTextTabsEllipsisAndPlacement)
{
    Dib32 d(200, 60);
    HFONT f = Font("Arial", -14);
    SelectObject(d.dc, f);
    TEXTMETRIC tm;
    GetTextMetrics(d.dc, &tm);
    SIZE b;
    GetTextExtentPoint32(d.dc, "b", 1, &b);
    RECT r = {0, 0, 0, 0};
    DrawText(d.dc, "a\tb", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    // "a" is narrower than the first stop, so "b" starts right on it: with an average width of 6,
    // at x = 48.
    EXPECT_EQ(r.right, 8 * tm.tmAveCharWidth + b.cx); // the tab stops every eight average widths
    // Too long for its box: cut, with "..." at the end.
    RECT e = {0, 0, 60, 20};
    const char *longText = "A rather long caption";
    SIZE whole;
    GetTextExtentPoint32(d.dc, longText, (int)strlen(longText), &whole);
    d.Fill(0xFFFFFF);
    SetBkMode(d.dc, TRANSPARENT);
    DrawText(d.dc, longText, -1, &e, DT_SINGLELINE | DT_END_ELLIPSIS);
    RECT ink = Ink(d, 0xFFFFFF);
    EXPECT_LE(ink.right, 60);
    // Shows that the text really is too long for the box, since otherwise the check above would
    // prove nothing about the cut.
    EXPECT_GT(whole.cx, 60);
    // Right and bottom.
    d.Fill(0xFFFFFF);
    RECT box = {0, 0, 200, 60};
    DrawText(d.dc, "x", -1, &box, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
    ink = Ink(d, 0xFFFFFF);
    EXPECT_GE(ink.left, 200 - 12);
    EXPECT_GE(ink.top, 60 - tm.tmHeight);
    // Clipped to its rectangle unless DT_NOCLIP.
    d.Fill(0xFFFFFF);
    // A box of 4 x 4 pixels is far smaller than the text, so anything drawn without clipping would
    // show outside it.
    RECT small = {10, 10, 14, 14};
    DrawText(d.dc, "WWW", -1, &small, DT_SINGLELINE);
    ink = Ink(d, 0xFFFFFF);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 14);
    EXPECT_LE(ink.bottom, 14);
    SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(GdiText, UnderlineAndStrikeOutSpanTheText)
{
    // Kind 0 is the underline, kind 1 the strike-out.
    for (int kind = 0; kind < 2; kind++) {
        Dib32 d(120, 40);
        d.Fill(0xFFFFFF);
        HFONT f = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, kind == 0, kind == 1, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        SelectObject(d.dc, f);
        SetBkMode(d.dc, TRANSPARENT);
        SetTextAlign(d.dc, TA_BASELINE);
        TextOut(d.dc, 10, 25, "i i", 3);
        SIZE sz;
        GetTextExtentPoint32(d.dc, "i i", 3, &sz);
        // A row drawn across the whole run, gaps included: below the
        // baseline for the underline, above it for the strike-out.
        int row = -1;
        // Takes the first row from the top that is black from x = 10 across the full extent. The
        // gaps in "i i" keep the letters alone from filling a row, so only the drawn line can
        // match; row stays -1 if none does.
        for (int y = 0; y < 40 && row < 0; y++) {
            bool full = true;
            for (int x = 10; x < 10 + sz.cx && full; x++)
                full = d.At(x, y) == 0;
            if (full)
                row = y;
        }
        ASSERT_GE(row, 0) << kind;
        if (kind == 0) {
            EXPECT_GT(row, 25);
        } else {
            EXPECT_LT(row, 25);
            // With the baseline at 25, the strike-out must lie in rows 12 to 24.
            EXPECT_GT(row, 25 - 14);
        }
        SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
    }
}

// A face with no bold or italic of its own still draws them.
TEST(GdiText, MissingStylesAreMadeUp)
{
    // Draws the same word in the given style and hands back its pixels, the number of fully black
    // ones and its extent. Blended edge pixels are not counted.
    auto draw = [](int weight, BYTE italic, int *inkCount, SIZE *ext) {
        Dib32 d(200, 50);
        d.Fill(0xFFFFFF);
        HFONT f = CreateFont(-30, 0, 0, 0, weight, italic, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "DejaVu Math TeX Gyre");
        SelectObject(d.dc, f);
        SetBkMode(d.dc, TRANSPARENT);
        SetTextAlign(d.dc, TA_BASELINE); // the face's cell is very tall
        TextOut(d.dc, 5, 35, "Hamburg", 7);
        GetTextExtentPoint32(d.dc, "Hamburg", 7, ext);
        *inkCount = 0;
        for (int i = 0; i < 200 * 50; i++)
            *inkCount += d.bits[i] == 0;
        std::vector<DWORD> px = d.Copy();
        SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
        return px;
    };
    int regular, bold, italic;
    SIZE er, eb, ei;
    auto pr = draw(FW_NORMAL, 0, &regular, &er);
    draw(FW_BOLD, 0, &bold, &eb);
    auto pi = draw(FW_NORMAL, 1, &italic, &ei);
    // Bold must add more than a fifth: 1000 black pixels in the regular face call for more than
    // 1200.
    EXPECT_GT(bold, regular * 6 / 5);
    EXPECT_GT(eb.cx, er.cx);          // heavier strokes take more room
    EXPECT_EQ(ei.cx, er.cx);          // slanting does not
    // The extents are equal, so only the pixels can show that the slant was applied.
    EXPECT_FALSE(pi == pr);
}
