// Fonts through FreeType and fontconfig: CreateFont, CreateFontIndirect,
// face matching with fixed aliases, GetTextMetrics, GetTextExtentPoint32, GetCharWidth,
// GetCharABCWidths, GetTextFace, EnumFontFamilies and GetGlyphOutline.
//
// "MS Sans Serif", "Arial" and the other sans-serif faces of Windows map to
// Liberation Sans, "Times New Roman" to Liberation Serif, "Courier New" to
// Liberation Mono; a face fontconfig does not know falls back to the
// Liberation (or DejaVu) face of its family. Only TrueType (glyf) fonts are
// used, so outlines are quadratic.
#include "font.h"

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// The caches live until the process ends (never destroyed, so that a
// thread still drawing at exit finds them).
FT_Library library;
// One FT_Face serves every size and style variant of a font file, so its glyph slot, active size
// and transform are shared state. The helpers that use these maps take no lock of their own;
// callers hold FontLock.
auto &faces = *new std::map<std::string, FT_Face>;             // by file and index
// The map owns its RealFont objects and no entry is erased, so a pointer from RealizeFont stays
// valid after the lock is released.
auto &realized = *new std::map<std::string, RealFont *>;       // by LOGFONT bytes
auto &advances = *new std::map<std::string, std::vector<int>>; // by LOGFONT bytes: 256 advances, -1 unknown

// FindFace compares these names with a lower-cased face name, so a new entry must be spelled in
// lower case or it will not match.
const struct {
    const char *name;
    const char *family;
} Aliases[] = {
    {"ms sans serif", "Liberation Sans"}, {"arial", "Liberation Sans"}, {"helv", "Liberation Sans"},
    {"helvetica", "Liberation Sans"}, {"ms shell dlg", "Liberation Sans"}, {"system", "Liberation Sans"},
    {"small fonts", "Liberation Sans"}, {"tahoma", "Liberation Sans"}, {"verdana", "Liberation Sans"},
    {"times new roman", "Liberation Serif"}, {"times", "Liberation Serif"}, {"tms rmn", "Liberation Serif"},
    {"ms serif", "Liberation Serif"}, {"courier new", "Liberation Mono"}, {"courier", "Liberation Mono"},
    {"fixedsys", "Liberation Mono"}, {"terminal", "Liberation Mono"}, {"lucida console", "Liberation Mono"},
};

// The faces ChooseFont lists beside the installed families.
const char *const ListedAliases[] = {"Arial", "Courier New", "Times New Roman"};

// The initializer of the function-local static runs once, and its result is kept: a failed
// FreeType start is not retried, and every later call answers false.
bool InitLibrary()
{
    static bool ok = [] {
        FcInit();
        return FT_Init_FreeType(&library) == 0;
    }();
    return ok;
}

std::string Lower(const char *s)
{
    // The cast to unsigned char matters because tolower is undefined for negative values, which a
    // signed char holding a cp1252 letter would give.
    std::string r;
    for (; *s; s++)
        r += (char)tolower((unsigned char)*s);
    return r;
}

// Face names are cp1252 in the program and UTF-8 in fontconfig.
std::string Utf8FromCp1252(const char *s)
{
    // Three bytes are enough, since the highest code CharToUnicode gives is U+2122. Byte 0x80
    // becomes U+20AC and is written as E2 82 AC; byte 0xE9 becomes C3 A9.
    std::string out;
    for (; *s; s++) {
        unsigned u = CharToUnicode((unsigned char)*s);
        if (u < 0x80) {
            out += (char)u;
        } else if (u < 0x800) {
            out += (char)(0xC0 | (u >> 6));
            out += (char)(0x80 | (u & 0x3F));
        } else {
            out += (char)(0xE0 | (u >> 12));
            out += (char)(0x80 | ((u >> 6) & 0x3F));
            out += (char)(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// The cp1252 spelling of a UTF-8 name; false when it has a character
// cp1252 lacks.
bool Cp1252FromUtf8(const std::string &s, std::string *out)
{
    out->clear();
    // Each round decodes one sequence of one to three bytes. A four-byte lead, a stray
    // continuation byte or a sequence cut off by the end of the string gives false, and out may
    // then hold a partial name.
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        unsigned u;
        int n;
        if (c < 0x80) u = c, n = 1;
        else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) u = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu), n = 2;
        else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) u = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu), n = 3;
        else return false;
        int b = -1;
        // There is no reverse table, so the code is searched for among the 256 bytes that
        // CharToUnicode maps.
        for (int k = 0; k < 256 && b < 0; k++)
            if (CharToUnicode((unsigned char)k) == u)
                b = k;
        // Zero is refused along with "not found", because a NUL byte would end the name early for
        // every C string user.
        if (b <= 0)
            return false;
        *out += (char)b;
        i += (size_t)n;
    }
    return true;
}

// Asks fontconfig for a TrueType face of family with the given weight and
// slant. Empty when it only has a substitute of another family.
// What the match lacks of what was asked, for FreeType to make up.
struct Synthetic {
    bool bold = false, italic = false;
};

// bold and italic are the style put to fontconfig in this round; wantBold and wantItalic are what
// the caller wanted in the first place. The difference between what was wanted and what was found
// ends up in syn.
bool MatchStyle(const char *family, bool bold, bool italic, std::string *file, int *index, std::string *gotFamily, bool exactFamily,
                Synthetic *syn, bool wantBold, bool wantItalic);

// A face of the family in the style asked, or in a plainer style of the
// same family that FreeType then makes bold or slanted.
bool MatchFamily(const char *family, bool bold, bool italic, std::string *file, int *index, std::string *gotFamily, bool exactFamily,
                 Synthetic *syn)
{
    // Bit 0 of plain drops bold and bit 1 drops italic, so the rounds run from the full style to
    // the regular one. For bold italic that is bold italic, italic, bold, regular. Rounds that
    // would drop a style nobody asked for are skipped, as they repeat an earlier query.
    for (int plain = 0; plain < 4; plain++) {
        bool b = bold && !(plain & 1), i = italic && !(plain & 2);
        if ((plain & 1 && !bold) || (plain & 2 && !italic))
            continue;
        if (MatchStyle(family, b, i, file, index, gotFamily, exactFamily, syn, bold, italic))
            return true;
    }
    return false;
}

bool MatchStyle(const char *family, bool bold, bool italic, std::string *file, int *index, std::string *gotFamily, bool exactFamily,
                Synthetic *syn, bool wantBold, bool wantItalic)
{
    // The pattern is completed by the user's configuration and by defaults before the match;
    // fontconfig requires both substitutions ahead of FcFontMatch.
    FcPattern *pat = FcPatternCreate();
    std::string utf8 = Utf8FromCp1252(family);
    FcPatternAddString(pat, FC_FAMILY, (const FcChar8 *)utf8.c_str());
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddString(pat, FC_FONTFORMAT, (const FcChar8 *)"TrueType");
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern *m = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!m)
        return false;
    // These pointers belong to the pattern m, so the strings are copied into the results before m
    // is destroyed.
    FcChar8 *f = nullptr, *fam = nullptr, *fmt = nullptr;
    int idx = 0;
    // FcFontMatch answers with the nearest font it has, whatever was asked, so a result proves
    // nothing by itself. The checks that follow decide whether it is usable.
    bool ok = FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch && f &&
              FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch && fam;
    FcPatternGetInteger(m, FC_INDEX, 0, &idx);
    // A format that is present must be TrueType; a match that carries no format passes.
    if (ok && FcPatternGetString(m, FC_FONTFORMAT, 0, &fmt) == FcResultMatch && fmt)
        ok = strcmp((const char *)fmt, "TrueType") == 0;
    // Without this test a request for a family that is not installed would succeed with a
    // substitute, and FindFace would not get to its own fallbacks. Case is ignored, as Windows
    // does for face names.
    if (ok && exactFamily)
        ok = strcasecmp((const char *)fam, utf8.c_str()) == 0;
    if (ok) {
        *file = (const char *)f;
        *index = idx;
        *gotFamily = (const char *)fam;
        // fontconfig marks what the face lacks (embolden, a slanting
        // matrix) and then reports the style asked for.
        double weight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN, iweight;
        FcBool embolden = FcFalse;
        FcMatrix *mat = nullptr;
        // The weight may be stored as an integer; it is read that way when no double can be had.
        // If neither is there, the regular weight set above stands.
        if (FcPatternGetDouble(m, FC_WEIGHT, 0, &weight) != FcResultMatch && FcPatternGetInteger(m, FC_WEIGHT, 0, &iweight) == FcResultMatch)
            weight = iweight;
        FcPatternGetInteger(m, FC_SLANT, 0, &slant);
        FcPatternGetBool(m, FC_EMBOLDEN, 0, &embolden);
        bool sheared = FcPatternGetMatrix(m, FC_MATRIX, 0, &mat) == FcResultMatch && mat && mat->xy != 0;
        // The test uses the wanted style, not the one queried, so a plainer face found in a later
        // round of MatchFamily is still marked for emboldening. A true bold face has a weight
        // above demibold and no embolden mark, and stays as it is.
        syn->bold = wantBold && (embolden || weight < FC_WEIGHT_DEMIBOLD);
        syn->italic = wantItalic && (sheared || slant == FC_SLANT_ROMAN);
    }
    FcPatternDestroy(m);
    return ok;
}

FT_Face OpenFace(const std::string &file, int index)
{
    // The index is part of the key because one collection file can hold several faces.
    std::string key = file + "#" + std::to_string(index);
    auto it = faces.find(key);
    if (it != faces.end())
        return it->second;
    // A failed open is not stored, so the next request for the same file tries again.
    FT_Face f = nullptr;
    if (FT_New_Face(library, file.c_str(), index, &f) != 0)
        return nullptr;
    faces[key] = f;
    return f;
}

const char *FallbackFamily(const LOGFONT &lf)
{
    // The high four bits of lfPitchAndFamily hold the family and the low two the pitch. Roman is
    // tested first, so a fixed-pitch roman request still gets the serif face.
    int fam = lf.lfPitchAndFamily & 0xF0;
    if (fam == FF_ROMAN)
        return "Liberation Serif";
    if (fam == FF_MODERN || (lf.lfPitchAndFamily & 3) == FIXED_PITCH)
        return "Liberation Mono";
    return "Liberation Sans";
}

// Tries in turn the alias target or the named family, the Liberation face suited to the pitch and
// family bits, and at last DejaVu Sans. An empty name goes straight to the second step. syn is
// filled by whichever step succeeds.
FT_Face FindFace(const LOGFONT &lf, std::string *family, Synthetic *syn)
{
    bool bold = lf.lfWeight >= 600, italic = lf.lfItalic != 0;
    std::string name = Lower(lf.lfFaceName);
    const char *want = nullptr;
    for (auto &a : Aliases)
        if (name == a.name)
            want = a.family;
    std::string file, got;
    int index = 0;
    bool found = false;
    if (want)
        found = MatchFamily(want, bold, italic, &file, &index, &got, true, syn);
    else if (!name.empty())
        found = MatchFamily(lf.lfFaceName, bold, italic, &file, &index, &got, true, syn);
    if (!found)
        found = MatchFamily(FallbackFamily(lf), bold, italic, &file, &index, &got, true, syn);
    // In this last step the family need not match, so any TrueType face fontconfig offers is taken
    // rather than leaving the DC without a font.
    if (!found)
        found = MatchFamily("DejaVu Sans", bold, italic, &file, &index, &got, false, syn);
    if (!found)
        return nullptr;
    *family = got;
    return OpenFace(file, index);
}

// The bytes of the LOGFONT serve as the key, so two requests share a RealFont just when all fields
// agree, underline, strikeout and escapement included.
std::string Key(const LOGFONT &lf)
{
    LOGFONT k = lf;
    // Bytes after the terminator may be leftovers from the caller's buffer. They are cleared so
    // that equal names give equal keys.
    size_t n = strnlen(k.lfFaceName, LF_FACESIZE);
    memset(k.lfFaceName + n, 0, LF_FACESIZE - n);
    return std::string((const char *)&k, sizeof k);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
long Round(double v) { return lround(v); }

} // namespace

// Guards the FreeType library, the shared faces and the caches. It is recursive so that a thread
// already holding it can enter code that takes it again. Where a DC lock is needed too, WithFont
// takes that one first; the reverse order could deadlock against it.
std::recursive_mutex &FontLock()
{
    static std::recursive_mutex m;
    return m;
}

unsigned CharToUnicode(unsigned char c)
{
    static const unsigned short high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Only 0x80 to 0x9F differ from Latin-1; all other bytes are their own code point. Unassigned
    // bytes such as 0x81 map to themselves, which lets every byte convert.
    return c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c;
}

// Turns a LOGFONT into a sized face with its metrics in pixels, or answers null when no face can
// be opened. The caller holds FontLock, as the caches and the active FreeType size are changed
// here. Failures are not cached.
RealFont *RealizeFont(const LOGFONT &lfIn)
{
    if (!InitLibrary())
        return nullptr;
    std::string key = Key(lfIn);
    auto it = realized.find(key);
    if (it != realized.end())
        return it->second;
    LOGFONT lf = lfIn;
    std::string family;
    Synthetic syn;
    FT_Face face = FindFace(lf, &family, &syn);
    // Later steps divide by the em size, and a face that is not scalable reports zero.
    if (!face || !face->units_per_EM)
        return nullptr;
    double upem = face->units_per_EM;
    TT_OS2 *os2 = (TT_OS2 *)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
    TT_HoriHeader *hhea = (TT_HoriHeader *)FT_Get_Sfnt_Table(face, FT_SFNT_HHEA);
    // Windows takes the cell from the OS/2 win metrics. When they are absent the face's own
    // ascender and descender are used; FreeType gives the descender as a negative number, hence
    // the sign change.
    double winAsc = os2 && os2->usWinAscent ? os2->usWinAscent : face->ascender;
    double winDesc = os2 && os2->usWinAscent ? os2->usWinDescent : -face->descender;
    double avg = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
    auto *rf = new RealFont;
    rf->face = face;
    rf->family = family;
    rf->synthBold = syn.bold;
    rf->synthItalic = syn.italic;
    rf->lf = lf;
    // A negative height is the em; a positive one the cell (ascent + descent).
    int h = lf.lfHeight;
    if (h == 0)
        h = 16;
    // With an em of 2048 and win metrics 1854 and 434, a height of 16 gives 16 * 2048 / 2288 =
    // 14.3, rounded to 14 pixels per em. A height of -16 is the em itself and gives 16.
    double ppem = h < 0 ? -h : h * upem / (winAsc + winDesc);
    ppem = (double)Round(ppem);
    if (ppem < 1)
        ppem = 1;
    rf->yppem = ppem;
    // lfWidth asks for an average character width, so it is scaled by em over average: width 8
    // with an average of 1024 in an em of 2048 gives 16 horizontal pixels per em. Zero or less
    // keeps the natural proportions.
    rf->xppem = lf.lfWidth > 0 ? lf.lfWidth * upem / avg : ppem;
    if (rf->xppem < 1)
        rf->xppem = 1;
    // Each RealFont has its own FT_Size on the shared face, so fonts of different sizes can be
    // used in turn without scaling the face again.
    if (FT_New_Size(face, &rf->size) != 0) {
        delete rf;
        return nullptr;
    }
    // FT_New_Size does not make the new size current, and FT_Set_Char_Size changes the current
    // one. Without this call the size of another RealFont would be overwritten.
    FT_Activate_Size(rf->size);
    // At 72 dpi one point is one pixel, so the pixel sizes can be passed directly, in 26.6 units.
    FT_Set_Char_Size(face, (FT_F26Dot6)Round(rf->xppem * 64), (FT_F26Dot6)Round(ppem * 64), 72, 72);
    double ys = ppem / upem, xs = rf->xppem / upem;
    // Continuing the example with 14 pixels per em: 1854 * 14 / 2048 rounds to 13 and 434 * 14 /
    // 2048 to 3. The cell is 16 high, and the internal leading is 13 + 3 - 14 = 2.
    rf->ascent = (int)Round(winAsc * ys);
    rf->descent = (int)Round(winDesc * ys);
    rf->internalLeading = rf->ascent + rf->descent - (int)ppem;
    if (hhea) {
        // The win cell may already contain part of the line gap from hhea. Only what is left over
        // counts as external leading, and never less than zero.
        double gap = hhea->Line_Gap - ((winAsc + winDesc) - (hhea->Ascender - hhea->Descender));
        rf->externalLeading = gap > 0 ? (int)Round(gap * ys) : 0;
    }
    rf->aveWidth = (int)Round(avg * xs);
    rf->maxWidth = (int)Round((face->bbox.xMax - face->bbox.xMin) * xs);
    rf->weight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    rf->fixedPitch = FT_IS_FIXED_WIDTH(face);
    rf->underlineThick = std::max(1, (int)Round(face->underline_thickness * ys));
    // FreeType measures the underline position upwards from the baseline, so it is negative for a
    // line below. Here it becomes a distance downwards of at least one pixel, which keeps the line
    // off the baseline at small sizes.
    rf->underlinePos = std::max(1, (int)Round(-face->underline_position * ys));
    if (os2) {
        rf->strikeThick = std::max(1, (int)Round(os2->yStrikeoutSize * ys));
        rf->strikePos = (int)Round(os2->yStrikeoutPosition * ys);
    } else {
        rf->strikePos = (int)Round(ppem / 3);
    }
    // lfEscapement is in tenths of a degree: 900 becomes pi / 2.
    rf->angle = lf.lfEscapement * M_PI / 1800.0;
    std::string fam = Lower(family.c_str());
    // A guess from the name: fixed pitch wins, then "serif" without "sans" is roman, and
    // everything else is swiss. The second test keeps names such as "Sans Serif" out of the roman
    // family.
    rf->family_ = rf->fixedPitch ? FF_MODERN : fam.find("serif") != std::string::npos && fam.find("sans") == std::string::npos ? FF_ROMAN : FF_SWISS;
    realized[key] = rf;
    return rf;
}

// Null when the DC has no font object or the font cannot be realized. It locks nothing itself; the
// caller holds the DC lock and FontLock.
RealFont *DCFont(DCObj *d)
{
    const FontObj *f = d->st.font.get();
    if (!f)
        return nullptr;
    return RealizeFont(f->lf);
}

// Bold and italic for a face that has no such style: the outline made
// heavier by a 24th of the em (and the advance with it), or slanted.
static void Synthesize(RealFont *rf)
{
    // Works on the glyph just loaded into the shared slot, so it must run once after each
    // FT_Load_Glyph. A second call on the same glyph would slant and thicken it again.
    FT_GlyphSlot slot = rf->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return;
    if (rf->synthItalic) {
        // 0x366A / 0x10000 is about 0.21: a point 10 pixels above the baseline moves some 2 pixels
        // to the right, and points on the baseline stay put.
        FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    if (rf->synthBold) {
        // In 26.6 units: at 24 pixels per em the strength is 64, one whole pixel. It is applied
        // only horizontally, so heights and the line metrics stay unchanged.
        FT_Pos strength = (FT_Pos)lround(rf->yppem * 64 / 24);
        FT_Outline_EmboldenXY(&slot->outline, strength, 0);
        // FreeType does not update the slot when an outline is changed, so advance and width are
        // widened by hand; text extents and ABC widths read them.
        slot->advance.x += strength;
        slot->metrics.horiAdvance += strength;
        slot->metrics.width += strength;
    }
}

// Loads the glyph into the face's slot, where it lasts until the next load on that face, by any
// RealFont sharing it. The answer false also covers a character the font lacks; the font's
// missing-glyph shape, index 0, is then what was loaded.
bool LoadChar(RealFont *rf, unsigned char ch, bool rotate)
{
    // Another RealFont on the same face may have been used last, so the size is selected on every
    // load.
    FT_Activate_Size(rf->size);
    if (rotate && rf->angle != 0) {
        FT_Matrix m;
        // A counter-clockwise rotation in 16.16 fixed point, with y pointing up as in FreeType.
        // FreeType applies it to the outline and to the advance during the load.
        m.xx = (FT_Fixed)Round(cos(rf->angle) * 65536);
        m.xy = (FT_Fixed)Round(-sin(rf->angle) * 65536);
        m.yx = (FT_Fixed)Round(sin(rf->angle) * 65536);
        m.yy = m.xx;
        FT_Set_Transform(rf->face, &m, nullptr);
    } else {
        FT_Set_Transform(rf->face, nullptr, nullptr);
    }
    FT_UInt gi = FT_Get_Char_Index(rf->face, CharToUnicode(ch));
    if (FT_Load_Glyph(rf->face, gi, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) {
        FT_Set_Transform(rf->face, nullptr, nullptr);
        return false;
    }
    // The transform stays with the face, so it is cleared at once; otherwise the next font using
    // this face would come out rotated.
    FT_Set_Transform(rf->face, nullptr, nullptr);
    Synthesize(rf);
    return gi != 0;
}

// Answers the unrotated advance in whole pixels and loads the glyph only on the first request.
// After a cached answer the glyph slot holds some other character, so callers that need the
// outline must call LoadChar themselves.
int CharAdvance(RealFont *rf, unsigned char ch)
{
    std::vector<int> &adv = advances[Key(rf->lf)];
    if (adv.empty())
        adv.assign(256, -1);
    if (adv[ch] < 0) {
        LoadChar(rf, ch, false);
        // Rounds 26.6 to the nearest pixel: 455, about 7.1 pixels, gives (455 + 32) >> 6 = 7.
        adv[ch] = (int)((rf->face->glyph->advance.x + 32) >> 6);
    }
    return adv[ch];
}

void FillTextMetrics(RealFont *rf, TEXTMETRIC *tm)
{
    memset(tm, 0, sizeof *tm);
    tm->tmHeight = rf->ascent + rf->descent;
    tm->tmAscent = rf->ascent;
    tm->tmDescent = rf->descent;
    tm->tmInternalLeading = rf->internalLeading;
    tm->tmExternalLeading = rf->externalLeading;
    tm->tmAveCharWidth = rf->aveWidth;
    tm->tmMaxCharWidth = rf->maxWidth;
    tm->tmWeight = rf->weight;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = rf->lf.lfItalic ? 255 : 0;
    tm->tmUnderlined = rf->lf.lfUnderline ? 255 : 0;
    tm->tmStruckOut = rf->lf.lfStrikeOut ? 255 : 0;
    // TMPF_FIXED_PITCH means the opposite of its name in the Windows API: the bit is set for
    // variable pitch, so it is left out for a fixed-pitch font.
    tm->tmPitchAndFamily = (BYTE)(TMPF_TRUETYPE | TMPF_VECTOR | (rf->fixedPitch ? 0 : TMPF_FIXED_PITCH) | rf->family_);
    tm->tmCharSet = ANSI_CHARSET;
}

// --- creation ---

HFONT WINAPI CreateFontIndirect(const LOGFONT *lplf)
{
    if (!lplf)
        return nullptr;
    // No face is looked up here; that waits until a DC with this font is measured or drawn. A face
    // name that does not exist therefore does not make the creation fail.
    auto f = std::make_shared<FontObj>();
    f->type = OBJ_FONT;
    f->lf = *lplf;
    // Forces an end on the name, because later code such as Lower reads it up to the NUL.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return (HFONT)GdiAddObject(f);
}

HFONT WINAPI CreateFont(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName)
{
    LOGFONT lf;
    // Clearing the structure also empties the face name, so a null pszFaceName leads FindFace to
    // choose by pitch and family.
    memset(&lf, 0, sizeof lf);
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    lf.lfItalic = (BYTE)bItalic;
    lf.lfUnderline = (BYTE)bUnderline;
    lf.lfStrikeOut = (BYTE)bStrikeOut;
    lf.lfCharSet = (BYTE)iCharSet;
    lf.lfOutPrecision = (BYTE)iOutPrecision;
    lf.lfClipPrecision = (BYTE)iClipPrecision;
    lf.lfQuality = (BYTE)iQuality;
    lf.lfPitchAndFamily = (BYTE)iPitchAndFamily;
    if (pszFaceName)
        snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", pszFaceName);
    return CreateFontIndirect(&lf);
}

// --- metrics ---

// Runs fn with the DC's realized font under the font lock.
template <class F> static BOOL WithFont(HDC hdc, F fn)
{
    auto d = GdiGetDC(hdc);
    if (!d)
        return FALSE;
    // The DC lock comes before the font lock. Both are held until fn returns, so fn can use the
    // shared glyph slot and the DC state without another thread changing them.
    std::lock_guard<std::recursive_mutex> g(d->lock);
    std::lock_guard<std::recursive_mutex> gf(FontLock());
    RealFont *rf = DCFont(d.get());
    if (!rf)
        return FALSE;
    return fn(rf, d.get());
}

BOOL WINAPI GetTextMetrics(HDC hdc, LPTEXTMETRIC lptm)
{
    if (!lptm)
        return FALSE;
    return WithFont(hdc, [&](RealFont *rf, DCObj *) {
        FillTextMetrics(rf, lptm);
        return TRUE;
    });
}

BOOL WINAPI GetTextExtentPoint32(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl)
{
    // A null string is accepted together with a count of zero; the result is then width 0 and the
    // full line height.
    if (!psizl || c < 0 || (!lpString && c))
        return FALSE;
    return WithFont(hdc, [&](RealFont *rf, DCObj *d) {
        int w = 0;
        // The extra spacing is added after every character, the last included: three characters of
        // 7 pixels with an extra of 1 measure 24.
        for (int i = 0; i < c; i++)
            w += CharAdvance(rf, (unsigned char)lpString[i]) + d->st.charExtra;
        psizl->cx = w;
        psizl->cy = rf->ascent + rf->descent;
        return TRUE;
    });
}

BOOL WINAPI GetCharWidth32(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer)
{
    // The upper limit keeps c within a byte. The buffer must have room for iLast - iFirst + 1
    // widths.
    if (!lpBuffer || iLast < iFirst || iLast > 0xFF)
        return FALSE;
    return WithFont(hdc, [&](RealFont *rf, DCObj *) {
        for (UINT c = iFirst; c <= iLast; c++)
            lpBuffer[c - iFirst] = CharAdvance(rf, (unsigned char)c);
        return TRUE;
    });
}

BOOL WINAPI GetCharWidth(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer)
{
    return GetCharWidth32(hdc, iFirst, iLast, lpBuffer);
}

BOOL WINAPI GetCharABCWidths(HDC hdc, UINT wFirst, UINT wLast, LPABC lpABC)
{
    if (!lpABC || wLast < wFirst || wLast > 0xFF)
        return FALSE;
    return WithFont(hdc, [&](RealFont *rf, DCObj *) {
        for (UINT c = wFirst; c <= wLast; c++) {
            int adv = CharAdvance(rf, (unsigned char)c);
            // CharAdvance may have answered from its cache without loading anything, so the glyph
            // is loaded here before its metrics are read.
            LoadChar(rf, (unsigned char)c, false);
            FT_Glyph_Metrics &m = rf->face->glyph->metrics;
            // The left edge is rounded down and the right edge up, so the box covers the whole
            // glyph. A bearing of 70 and a width of 300 give a = 1 and b = (433 >> 6) - 1 = 5.
            int a = (int)(m.horiBearingX >> 6), b = (int)((m.horiBearingX + m.width + 63) >> 6) - a;
            if (b <= 0) {
                a = 0;
                b = 1; // an empty glyph still has a black box of one pixel
            }
            ABC &r = lpABC[c - wFirst];
            r.abcA = a;
            r.abcB = (UINT)b;
            // C is what remains, so A + B + C equals the advance exactly. It is negative when the
            // glyph reaches beyond its advance.
            r.abcC = adv - a - b;
        }
        return TRUE;
    });
}

int WINAPI GetTextFace(HDC hdc, int c, LPSTR lpName)
{
    int n = 0;
    BOOL ok = WithFont(hdc, [&](RealFont *rf, DCObj *) {
        // The name the program asked for is reported, not the face that replaced it; the matched
        // family serves only when no name was given.
        const char *name = rf->lf.lfFaceName[0] ? rf->lf.lfFaceName : rf->family.c_str();
        int len = (int)strlen(name);
        if (!lpName) {
            // A null buffer asks for the size needed, terminator included, whereas a copy returns
            // the length without it. "Arial" gives 6 here; copied with c = 5 it is cut to "Aria"
            // and gives 4.
            n = len + 1;
            return TRUE;
        }
        if (c <= 0)
            return FALSE;
        n = std::min(len, c - 1);
        memcpy(lpName, name, (size_t)n);
        lpName[n] = 0;
        return TRUE;
    });
    return ok ? n : 0;
}

// --- enumeration ---

static void EnumEntry(const char *face, bool bold, bool italic, const char *style, LOGFONT *lf, NEWTEXTMETRIC *ntm, ENUMLOGFONT *elf)
{
    memset(elf, 0, sizeof *elf);
    memset(ntm, 0, sizeof *ntm);
    LOGFONT &l = elf->elfLogFont;
    l.lfHeight = 16;
    l.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    l.lfItalic = italic;
    l.lfCharSet = ANSI_CHARSET;
    l.lfOutPrecision = OUT_STROKE_PRECIS;
    l.lfClipPrecision = CLIP_STROKE_PRECIS;
    l.lfQuality = DRAFT_QUALITY;
    snprintf(l.lfFaceName, sizeof l.lfFaceName, "%s", face);
    // Realized with the pitch and family still zero; they are filled in below from the font found.
    // If this fails the metrics stay zero, but names, style and flags are still set.
    RealFont *rf = RealizeFont(l);
    if (rf) {
        // NEWTEXTMETRIC starts with the same fields as TEXTMETRIC, so the common filler can be
        // used. The ntm fields that follow are added afterwards, the em and cell height in font
        // units rather than pixels.
        FillTextMetrics(rf, (TEXTMETRIC *)ntm);
        l.lfPitchAndFamily = (BYTE)((rf->fixedPitch ? FIXED_PITCH : VARIABLE_PITCH) | rf->family_);
        ntm->ntmSizeEM = (UINT)rf->face->units_per_EM;
        ntm->ntmCellHeight = (UINT)(rf->face->ascender - rf->face->descender);
        ntm->ntmAvgWidth = (UINT)rf->aveWidth;
    }
    ntm->ntmFlags = (bold ? NTM_BOLD : 0) | (italic ? NTM_ITALIC : 0) | (!bold && !italic ? NTM_REGULAR : 0);
    snprintf((char *)elf->elfFullName, sizeof elf->elfFullName, "%s%s%s", face, *style ? " " : "", style);
    snprintf((char *)elf->elfStyle, sizeof elf->elfStyle, "%s", *style ? style : "Regular");
    *lf = l;
}

static std::vector<std::string> TrueTypeFamilies()
{
    // Several fonts of one family can yield the same name; the set keeps one of each.
    std::set<std::string> names;
    const char *driver = getenv("PELLORA_DRIVER");
    // An explicit driver setting decides by itself. Only when it is unset does a missing DISPLAY
    // count as headless.
    bool pinned = driver ? strcmp(driver, "headless") == 0 : getenv("DISPLAY") == nullptr;
    FcPattern *pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FONTFORMAT, (const FcChar8 *)"TrueType");
    FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, (char *)0);
    FcFontSet *fs = FcFontList(nullptr, pat, os);
    for (int i = 0; fs && i < fs->nfont; i++) {
        FcChar8 *fam = nullptr;
        if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam) {
            std::string f;
            if (!Cp1252FromUtf8((const char *)fam, &f) || f.size() >= LF_FACESIZE)
                continue; // a name the program could not hold
            // Headless, the list is pinned to the faces the build installs,
            // so that dialogs look the same on every machine.
            if (pinned && f.rfind("Liberation ", 0) != 0 && f.rfind("DejaVu ", 0) != 0)
                continue;
            names.insert(f);
        }
    }
    if (fs)
        FcFontSetDestroy(fs);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    // The count 3 is the length of ListedAliases and must change with it.
    std::vector<std::string> out(ListedAliases, ListedAliases + 3);
    out.insert(out.end(), names.begin(), names.end());
    std::sort(out.begin(), out.end());
    return out;
}

int WINAPI EnumFontFamilies(HDC hdc, LPCSTR lpLogfont, FONTENUMPROC lpProc, LPARAM lParam)
{
    if (!GdiGetDC(hdc) || !lpProc)
        return 0;
    std::vector<std::string> fams;
    {
        // The lock covers only the gathering of names. The list is a private copy, so the loop
        // below can run without it.
        std::lock_guard<std::recursive_mutex> gf(FontLock());
        if (!InitLibrary())
            return 0;
        fams = TrueTypeFamilies();
    }
    // This is the answer when no family matches and the callback is not called; otherwise it is
    // the callback's last return value.
    int last = 1;
    static const struct { bool bold, italic; const char *style; } Styles[] = {
        {false, false, ""}, {false, true, "Italic"}, {true, false, "Bold"}, {true, true, "Bold Italic"}};
    for (const std::string &f : fams) {
        if (lpLogfont && *lpLogfont && strcasecmp(lpLogfont, f.c_str()) != 0)
            continue;
        // With a face name each of the four styles is reported; without one each family is
        // reported once, in its regular style.
        int n = lpLogfont && *lpLogfont ? 4 : 1;
        for (int s = 0; s < n; s++) {
            ENUMLOGFONT elf;
            NEWTEXTMETRIC ntm;
            LOGFONT lf;
            {
                std::lock_guard<std::recursive_mutex> gf(FontLock());
                EnumEntry(f.c_str(), Styles[s].bold, Styles[s].italic, Styles[s].style, &lf, &ntm, &elf);
            }
            // The callback runs with no lock held: it may draw or measure.
            last = lpProc((const LOGFONT *)&elf, (const TEXTMETRIC *)&ntm, TRUETYPE_FONTTYPE, lParam);
            if (!last)
                return 0;
        }
    }
    return last;
}

// --- outlines ---

static FIXED ToFixed(FT_Pos v26_6)
{
    // 1.5 pixels is 96 in 26.6 and becomes 0x18000: value 1, fract 0x8000. For -0.5 the shift
    // rounds down, giving value -1 and fract 0x8000, which together are again -0.5.
    int32_t v = (int32_t)(v26_6 * 1024); // 26.6 to 16.16
    FIXED f;
    f.fract = (WORD)(v & 0xFFFF);
    f.value = (short)(v >> 16);
    return f;
}

static POINTFX ToPointFx(const FT_Vector &p)
{
    POINTFX r;
    r.x = ToFixed(p.x);
    r.y = ToFixed(p.y);
    return r;
}

// Writes an outline in the TTPOLYGONHEADER / TTPOLYCURVE form; answers its
// size. out may be null to measure.
static DWORD BuildNative(const FT_Outline &o, BYTE *out)
{
    DWORD total = 0;
    int start = 0;
    for (int c = 0; c < o.n_contours; c++) {
        int end = o.contours[c];
        int n = end - start + 1;
        // A contour of fewer than two points encloses nothing and is left out of both the size and
        // the data.
        if (n < 2) {
            start = end + 1;
            continue;
        }
        // Indexes wrap around the contour, so a walk may begin at any point and run past the last
        // one.
        auto pt = [&](int i) { return o.points[start + ((i % n) + n) % n]; };
        auto on = [&](int i) { return FT_CURVE_TAG(o.tags[start + ((i % n) + n) % n]) == FT_CURVE_TAG_ON; };
        // Start at an on-curve point, or between two off-curve ones.
        int first = -1;
        for (int i = 0; i < n && first < 0; i++)
            if (on(i))
                first = i;
        FT_Vector startPt;
        std::vector<std::pair<FT_Vector, bool>> seq; // the points after the start, ending at it
        if (first >= 0) {
            startPt = pt(first);
            // i runs up to n, so the last entry is the start point again. The contour is closed
            // explicitly and seq ends on the curve.
            for (int i = 1; i <= n; i++)
                seq.push_back({pt(first + i), on(first + i)});
        } else {
            // TrueType implies an on-curve point midway between two neighbouring off-curve points.
            // With no real one to start from, the midpoint of the last and first points is used,
            // and it is added again to close the contour.
            FT_Vector a = pt(n - 1), b = pt(0);
            startPt = {(a.x + b.x) / 2, (a.y + b.y) / 2};
            for (int i = 0; i < n; i++)
                seq.push_back({pt(i), false});
            seq.push_back({startPt, true});
        }
        DWORD contourStart = total;
        total += sizeof(TTPOLYGONHEADER);
        // Records: runs of on-curve points are one line record; off-curve
        // points up to the next on-curve point are one spline record.
        size_t i = 0;
        // A square with four on-curve points makes one line record of 4 points: 16 bytes of
        // header, 4 of record head and 4 * 8 of points, 52 in all.
        while (i < seq.size()) {
            bool line = seq[i].second;
            size_t j = i;
            if (line)
                while (j < seq.size() && seq[j].second)
                    j++;
            else {
                while (j < seq.size() && !seq[j].second)
                    j++;
                // This cannot run past the end, since seq always closes with an on-curve point.
                j++; // the on-curve point that ends the spline
            }
            WORD cpfx = (WORD)(j - i);
            if (out) {
                BYTE *rec = out + total;
                WORD type = line ? TT_PRIM_LINE : TT_PRIM_QSPLINE;
                memcpy(rec, &type, 2);
                memcpy(rec + 2, &cpfx, 2);
                for (size_t k = i; k < j; k++) {
                    POINTFX p = ToPointFx(seq[k].first);
                    memcpy(rec + 4 + (k - i) * sizeof(POINTFX), &p, sizeof p);
                }
            }
            total += 4 + cpfx * (DWORD)sizeof(POINTFX);
            i = j;
        }
        // The header is written last, because its cb is known only once all records of the contour
        // have been counted.
        if (out) {
            TTPOLYGONHEADER h;
            h.cb = total - contourStart;
            h.dwType = TT_POLYGON_TYPE;
            h.pfxStart = ToPointFx(startPt);
            memcpy(out + contourStart, &h, sizeof h);
        }
        start = end + 1;
    }
    return total;
}

DWORD WINAPI GetGlyphOutline(HDC hdc, UINT uChar, UINT fuFormat, LPGLYPHMETRICS lpgm, DWORD cjBuffer, LPVOID pvBuffer, const MAT2 *lpmat2)
{
    if (!lpmat2)
        return GDI_ERROR;
    UINT format = fuFormat & ~(GGO_GLYPH_INDEX | GGO_UNHINTED);
    if (format != GGO_METRICS && format != GGO_NATIVE)
        return GDI_ERROR;
    // Stays the answer for every early exit of the lambda and for a DC without a font.
    DWORD result = GDI_ERROR;
    WithFont(hdc, [&](RealFont *rf, DCObj *) {
        FT_Activate_Size(rf->size);
        // The font's own escapement is not applied here; only the caller's matrix turns the
        // outline.
        FT_Set_Transform(rf->face, nullptr, nullptr);
        // A character passed as a sign-extended char still names its byte.
        if (!(fuFormat & GGO_GLYPH_INDEX) && (uChar & 0xFFFFFF00u) == 0xFFFFFF00u)
            uChar &= 0xFF;
        if (uChar > 0xFF && !(fuFormat & GGO_GLYPH_INDEX))
            return FALSE;
        FT_UInt gi = (fuFormat & GGO_GLYPH_INDEX) ? uChar : FT_Get_Char_Index(rf->face, CharToUnicode((unsigned char)uChar));
        FT_Int32 flags = FT_LOAD_NO_BITMAP | ((fuFormat & GGO_UNHINTED) ? FT_LOAD_NO_HINTING : FT_LOAD_TARGET_MONO);
        if (FT_Load_Glyph(rf->face, gi, flags) != 0 || rf->face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return FALSE;
        Synthesize(rf);
        FT_GlyphSlot slot = rf->face->glyph;
        FT_Vector adv = {slot->advance.x, 0};
        auto fx = [](const FIXED &f) { return (FT_Fixed)(((int32_t)f.value << 16) | f.fract); };
        // MAT2 multiplies row vectors and FreeType column vectors, so eM12 and eM21 change places:
        // x becomes eM11 * x + eM21 * y.
        FT_Matrix m = {fx(lpmat2->eM11), fx(lpmat2->eM21), fx(lpmat2->eM12), fx(lpmat2->eM22)};
        bool identity = m.xx == 0x10000 && m.yy == 0x10000 && m.xy == 0 && m.yx == 0;
        if (!identity) {
            FT_Outline_Transform(&slot->outline, &m);
            FT_Vector_Transform(&adv, &m);
        }
        if (lpgm) {
            FT_BBox box;
            // The control box also spans off-curve points, so it can be larger than the visible
            // shape but not smaller.
            FT_Outline_Get_CBox(&slot->outline, &box);
            // Rounded outwards to whole pixels: xMin -10 gives -1 and xMax 330 gives 6, a box 7
            // wide. The origin reported below is the top left corner, with y pointing up.
            long x0 = box.xMin >> 6, y1 = (box.yMax + 63) >> 6;
            long x1 = (box.xMax + 63) >> 6, y0 = box.yMin >> 6;
            // A blank glyph such as the space is given a box of one pixel, as in GetCharABCWidths.
            if (slot->outline.n_points == 0) {
                x0 = y0 = 0;
                x1 = y1 = 1;
            }
            lpgm->gmBlackBoxX = (UINT)std::max(1L, x1 - x0);
            lpgm->gmBlackBoxY = (UINT)std::max(1L, y1 - y0);
            lpgm->gmptGlyphOrigin.x = (LONG)x0;
            lpgm->gmptGlyphOrigin.y = (LONG)y1;
            lpgm->gmCellIncX = (short)((adv.x + 32) >> 6);
            lpgm->gmCellIncY = (short)((adv.y + 32) >> 6);
        }
        if (format == GGO_METRICS) {
            result = 0;
            return TRUE;
        }
        // The first pass only measures. Both passes walk the same outline, so the second writes
        // exactly this many bytes, and a smaller buffer is refused before anything is written to
        // it.
        DWORD size = BuildNative(slot->outline, nullptr);
        if (!pvBuffer || cjBuffer == 0) {
            result = size;
            return TRUE;
        }
        if (cjBuffer < size)
            return FALSE;
        BuildNative(slot->outline, (BYTE *)pvBuffer);
        result = size;
        return TRUE;
    });
    return result;
}
