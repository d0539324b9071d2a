// Realized fonts (font.cpp), shared with text.cpp: a LOGFONT matched to a
// TrueType face through fontconfig and scaled to pixels.
//
// FreeType faces are not safe to use from two threads at once: every use of
// a RealFont's face happens under FontLock().
#ifndef PELLORA_GDI_FONT_H
#define PELLORA_GDI_FONT_H

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include "gdi.h"

#include <string>

struct RealFont {
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    std::string family;     // the face's own family name
    LOGFONT lf = {};
    double xppem = 0, yppem = 0; // pixels per em across and down
    int ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
    int aveWidth = 0, maxWidth = 0, weight = FW_NORMAL;
    int underlinePos = 0, underlineThick = 1; // pixels below the baseline, thickness
    int strikePos = 0, strikeThick = 1;       // pixels above the baseline
    double angle = 0;      // escapement in radians, counter-clockwise
    bool fixedPitch = false;
    bool synthBold = false, synthItalic = false; // styles the face lacks, made by FreeType
    BYTE family_ = FF_SWISS;
};

std::recursive_mutex &FontLock();
// The realized font for a DC's selected font; null when none can be found.
// Call with FontLock() held; the font lives for the rest of the process.
RealFont *RealizeFont(const LOGFONT &lf);
RealFont *DCFont(DCObj *d);
// Loads a cp1252 character's glyph, hinted for monochrome, into the face's
// slot. With rotate, the font's escapement is applied. False for a
// character the face lacks (its .notdef glyph is loaded instead).
bool LoadChar(RealFont *rf, unsigned char ch, bool rotate);
// The advance of a character in whole pixels, unrotated.
int CharAdvance(RealFont *rf, unsigned char ch);
void FillTextMetrics(RealFont *rf, TEXTMETRIC *tm);

#endif
