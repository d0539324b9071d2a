// Text: TextOut, ExtTextOut, DrawText.
//
// Glyphs are rendered one bit per pixel (no smoothing), in the text colour
// and whatever the ROP2 mode; in OPAQUE mode the text's cell is filled with
// the background colour first. The text is laid out with the same whole-
// pixel advances that GetTextExtentPoint32 and GetCharWidth answer, and
// rotated by the font's escapement.
#include "font.h"

#include FT_OUTLINE_H

#include <math.h>
#include <string.h>

#include <string>

namespace {

// Fills the quadrilateral p[0..3] (DC coordinates) with pix: the pixels
// whose centres lie inside. An axis-aligned one covers [x0, x1) x [y0, y1).
void FillQuad(DrawCtx &c, const double *px, const double *py, DWORD pix)
{
    // The corners must follow one another round the shape, because each is joined to the next.
    // Taking the leftmost and rightmost crossing of a row works because the shape is convex.
    double x0 = px[0], x1 = px[0], y0 = py[0], y1 = py[0];
    for (int i = 1; i < 4; i++) {
        x0 = std::min(x0, px[i]);
        x1 = std::max(x1, px[i]);
        y0 = std::min(y0, py[i]);
        y1 = std::max(y1, py[i]);
    }
    for (int y = (int)floor(y0); y < (int)ceil(y1); y++) {
        double yc = y + 0.5;
        double lo = 1e18, hi = -1e18;
        for (int i = 0; i < 4; i++) {
            double ax = px[i], ay = py[i], bx = px[(i + 1) % 4], by = py[(i + 1) % 4];
            // Skips an edge whose ends lie on the same side of the row's centre. Level edges go
            // too, so the division below cannot be by zero.
            if ((yc < ay) == (yc < by))
                continue;
            double x = ax + (yc - ay) * (bx - ax) / (by - ay);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        if (lo > hi)
            continue;
        // Crossings at 0 and 10 give pixels 0 to 9. A band so thin that it holds no pixel centre
        // draws nothing.
        int a = (int)ceil(lo - 0.5), b = (int)ceil(hi - 0.5);
        if (b > a)
            FillSpan(c, y + c.oy, a + c.ox, b + c.ox, pix, R2_COPYPEN);
    }
}

// Lets text be laid out as if it were level and turned at the last step. DC y grows downwards, so
// a positive angle turns the text anticlockwise: at 90 degrees, u = 10 gives (ox, oy - 10), and v
// = 5 gives (ox + 5, oy).
struct Frame {
    double ox, oy;   // the baseline origin, DC coordinates
    double cs, sn;   // rotation
    // A point u along the baseline and v below it, in DC coordinates.
    double X(double u, double v) const { return ox + u * cs + v * sn; }
    double Y(double u, double v) const { return oy - u * sn + v * cs; }
};

// Fills a rectangle given in text coordinates, where a negative v is above the baseline. The
// corners go round in the order FillQuad needs.
void FillBand(DrawCtx &c, const Frame &f, double u0, double u1, double v0, double v1, DWORD pix)
{
    double px[4] = {f.X(u0, v0), f.X(u1, v0), f.X(u1, v1), f.X(u0, v1)};
    double py[4] = {f.Y(u0, v0), f.Y(u1, v0), f.Y(u1, v1), f.Y(u0, v1)};
    FillQuad(c, px, py, pix);
}

// A FreeType face has one glyph slot, which the next load overwrites, so hold the font lock until
// the pixels are copied. A glyph that cannot be rendered is skipped, but DrawRun still moves on by
// its advance.
void DrawGlyph(DrawCtx &c, RealFont *rf, unsigned char ch, int gx, int gy, DWORD pix)
{
    LoadChar(rf, ch, true);
    FT_GlyphSlot slot = rf->face->glyph;
    // A glyph that already comes as a bitmap needs no rendering.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
        return;
    const FT_Bitmap &bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO)
        return;
    for (unsigned r = 0; r < bm.rows; r++) {
        // FreeType allows a negative pitch, so the offset is computed as a signed number.
        const unsigned char *row = bm.buffer + (ptrdiff_t)r * bm.pitch;
        // bitmap_top counts upwards from the baseline: with gy = 100 and bitmap_top = 12 the first
        // row is at y = 88.
        int y = gy - slot->bitmap_top + (int)r + c.oy;
        for (unsigned x = 0; x < bm.width; x++)
            if (row[x >> 3] & (0x80 >> (x & 7)))
                PlotPixel(c, gx + slot->bitmap_left + (int)x + c.ox, y, pix, R2_COPYPEN);
    }
}

// The advances of a run of text: lpDx when given, else each glyph's
// advance plus the character extra.
std::vector<int> Advances(RealFont *rf, const char *s, int n, int extra, const INT *dx)
{
    // Given advances replace the character extra as well. The extra also follows the last
    // character, so it is part of the run's width.
    std::vector<int> adv((size_t)n);
    for (int i = 0; i < n; i++)
        adv[(size_t)i] = dx ? dx[i] : CharAdvance(rf, (unsigned char)s[i]) + extra;
    return adv;
}

// Draws a run whose reference point is (x, y) as the DC's text alignment
// says. Call with the DrawCtx open and the font lock held. Answers the
// run's width.
int DrawRun(DrawCtx &c, RealFont *rf, int x, int y, UINT align, const char *s, int n, const INT *dx, bool opaqueCell,
            int underlineFrom = -1)
{
    DCObj *d = c.d;
    std::vector<int> adv = Advances(rf, s, n, d->st.charExtra, dx);
    int width = 0;
    for (int a : adv)
        width += a;
    // u and v lead from the reference point to the start of the baseline. The alignment bits are
    // compared as whole values because TA_CENTER contains the bit of TA_RIGHT.
    double u = 0, v = 0;
    switch (align & (TA_LEFT | TA_RIGHT | TA_CENTER)) {
    case TA_RIGHT: u = -width; break;
    case TA_CENTER: u = -width / 2; break;
    default: break;
    }
    switch (align & (TA_TOP | TA_BOTTOM | TA_BASELINE)) {
    case TA_BASELINE: v = 0; break;
    case TA_BOTTOM: v = -rf->descent; break;
    default: v = rf->ascent; break;
    }
    Frame f;
    f.cs = cos(rf->angle);
    f.sn = sin(rf->angle);
    // The frame first sits at zero to turn the offset, and moves to the baseline's start
    // afterwards. For level text at (100, 50), right aligned, with width 40 and ascent 12, that
    // start is (60, 62).
    f.ox = 0;
    f.oy = 0;
    double bx = x + f.X(u, v), by = y + f.Y(u, v);
    f.ox = bx;
    f.oy = by;
    // The background must be filled before the glyphs, or it would cover them.
    if (opaqueCell && d->st.bkMode == OPAQUE)
        FillBand(c, f, 0, width, -rf->ascent, rf->descent, ColorToPix(c.pb, ResolveColor(d, d->st.bkColor)));
    DWORD pix = ColorToPix(c.pb, ResolveColor(d, d->st.textColor));
    int pen = 0;
    for (int i = 0; i < n; i++) {
        // The unrounded position is worked out anew from the whole-number pen, so rounding errors
        // do not add up along a rotated run.
        int gx = (int)lround(f.X(pen, 0)), gy = (int)lround(f.Y(pen, 0));
        DrawGlyph(c, rf, (unsigned char)s[i], gx, gy, pix);
        pen += adv[(size_t)i];
    }
    if (rf->lf.lfUnderline)
        FillBand(c, f, 0, width, rf->underlinePos, rf->underlinePos + rf->underlineThick, pix);
    if (rf->lf.lfStrikeOut)
        FillBand(c, f, 0, width, -rf->strikePos, -rf->strikePos + rf->strikeThick, pix);
    // Underlines the one character marked by a prefix, one pixel thick whatever the font's own
    // underline.
    if (underlineFrom >= 0 && underlineFrom < n) {
        int a = 0;
        for (int i = 0; i < underlineFrom; i++)
            a += adv[(size_t)i];
        FillBand(c, f, a, a + adv[(size_t)underlineFrom], rf->underlinePos, rf->underlinePos + 1, pix);
    }
    return width;
}

} // namespace

BOOL WINAPI ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT *lprect, LPCSTR lpString, UINT c, const INT *lpDx)
{
    // A null string with a count of zero is allowed, so a call can just fill the rectangle with
    // ETO_OPAQUE.
    if (!lpString && c)
        return FALSE;
    DrawCtx ctx(hdc);
    if (!ctx.d)
        return FALSE;
    // Taken after the DrawCtx is open, in the same order as in DrawText, and kept while the font's
    // face is in use.
    std::lock_guard<std::recursive_mutex> gf(FontLock());
    RealFont *rf = DCFont(ctx.d);
    if (!rf)
        return FALSE;
    DCObj *d = ctx.d;
    bool update = (d->st.textAlign & TA_UPDATECP) != 0;
    // With TA_UPDATECP the current position replaces the x and y passed in.
    if (update) {
        x = d->st.cur.x;
        y = d->st.cur.y;
    }
    if (ctx.ok) {
        if (lprect && (options & ETO_OPAQUE)) {
            DWORD bk = ColorToPix(ctx.pb, ResolveColor(d, d->st.bkColor));
            for (int yy = lprect->top; yy < lprect->bottom; yy++)
                FillSpan(ctx, yy + ctx.oy, lprect->left + ctx.ox, lprect->right + ctx.ox, bk, R2_COPYPEN);
        }
        if (lprect && (options & ETO_CLIPPED)) {
            // ctx.clip is in target coordinates, so the rectangle is shifted first. The narrower
            // clip belongs to this context; the DC's st.clip is not changed.
            RECT r = {lprect->left + ctx.ox, lprect->top + ctx.oy, lprect->right + ctx.ox, lprect->bottom + ctx.oy};
            ctx.clip = RectsIntersectRect(ctx.clip, r);
        }
    }
    int width;
    if (ctx.ok) {
        // The cell behind the text is left out when the rectangle has just been filled with the
        // same colour.
        width = DrawRun(ctx, rf, x, y, d->st.textAlign, lpString, (int)c, lpDx, !(options & ETO_OPAQUE) || !lprect);
    } else {
        // Even with nothing to draw on, the width is measured, so that the current position still
        // moves.
        width = 0;
        for (int a : Advances(rf, lpString, (int)c, d->st.charExtra, lpDx))
            width += a;
    }
    // Moves along the rotated baseline, and for left-aligned text alone. With width 40 at 90
    // degrees, y falls by 40 and x stays.
    if (update && (d->st.textAlign & (TA_RIGHT | TA_CENTER)) == TA_LEFT) {
        d->st.cur.x = x + (int)lround(width * cos(rf->angle));
        d->st.cur.y = y - (int)lround(width * sin(rf->angle));
    }
    return TRUE;
}

BOOL WINAPI TextOut(HDC hdc, int x, int y, LPCSTR lpString, int c)
{
    // A negative count would turn into a huge one when cast to UINT.
    if (c < 0)
        return FALSE;
    return ExtTextOut(hdc, x, y, 0, nullptr, lpString, (UINT)c, nullptr);
}

BOOL WINAPI GetTextExtentPoint(HDC hdc, LPCSTR lpString, int c, LPSIZE lpsz)
{
    return GetTextExtentPoint32(hdc, lpString, c, lpsz);
}

// --- DrawText ---

namespace {

struct DtLine {
    std::string text;   // prefixes taken out, tabs kept
    int underline = -1; // index of the character a prefix marks
    int width = 0;
};

// A tab goes to the next stop past the current width, counted from the start of the line: with
// tabWidth 64, a width of 10 becomes 64 and a width of 64 becomes 128. With tabWidth 0 a tab is
// measured like other characters.
int MeasureDt(RealFont *rf, int extra, const std::string &s, int tabWidth)
{
    int w = 0;
    for (unsigned char ch : s) {
        if (ch == '\t' && tabWidth > 0)
            w = (w / tabWidth + 1) * tabWidth;
        else
            w += CharAdvance(rf, ch) + extra;
    }
    return w;
}

// Takes the & prefixes out of a line: "&&" is one "&", "&x" marks x.
std::string StripPrefix(const std::string &s, int *underline)
{
    // "&File" becomes "File" with mark 0, and "A&&B" becomes "A&B" with mark -1. An & at the very
    // end is kept, and of several marks the last counts.
    std::string out;
    *underline = -1;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '&' && i + 1 < s.size()) {
            i++;
            if (s[i] != '&')
                *underline = (int)out.size();
        }
        out += s[i];
    }
    return out;
}

} // namespace

int WINAPI DrawText(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format)
{
    if (!lpchText || !lprc)
        return 0;
    // A negative count means the text ends at its zero byte.
    std::string text = cchText < 0 ? std::string(lpchText) : std::string(lpchText, (size_t)cchText);
    DrawCtx ctx(hdc);
    if (!ctx.d)
        return 0;
    std::lock_guard<std::recursive_mutex> gf(FontLock());
    RealFont *rf = DCFont(ctx.d);
    if (!rf)
        return 0;
    DCObj *d = ctx.d;
    int extra = d->st.charExtra;
    int lineH = rf->ascent + rf->descent + ((format & DT_EXTERNALLEADING) ? rf->externalLeading : 0);
    // Under DT_TABSTOP, bits 8 to 15 of the format hold the tab size in characters. If they are
    // zero, tabWidth is 0 and tabs are not expanded.
    int tabChars = (format & DT_TABSTOP) ? (int)((format >> 8) & 0xFF) : 8;
    int tabWidth = (format & DT_EXPANDTABS) ? tabChars * rf->aveWidth : 0;
    int maxW = lprc->right - lprc->left;
    bool single = (format & DT_SINGLELINE) != 0;

    // Split into lines, then wrap at blanks when asked.
    std::vector<std::string> paras;
    if (single) {
        std::string s;
        // Line breaks are dropped and not turned into blanks: "a\nb" is drawn as "ab".
        for (char ch : text)
            if (ch != '\r' && ch != '\n')
                s += ch;
        paras.push_back(s);
    } else {
        std::string cur;
        for (size_t i = 0; i < text.size(); i++) {
            if (text[i] == '\r' || text[i] == '\n') {
                // A carriage return and line feed together make one break.
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    i++;
                paras.push_back(cur);
                cur.clear();
            } else {
                cur += text[i];
            }
        }
        // The last piece is added even when empty, so "a\n" gives two lines and an empty text
        // gives one line of height.
        paras.push_back(cur);
    }
    std::vector<DtLine> lines;
    for (const std::string &p : paras) {
        if (!(format & DT_WORDBREAK) || single) {
            lines.push_back({p});
            continue;
        }
        // Lines are cut from the raw text, prefixes included, and measured without them. Stripping
        // comes once, further down; doing it here too would turn "&&" into a live prefix.
        size_t start = 0;
        while (true) {
            std::string rest = p.substr(start);
            int ignored;
            std::string shown = (format & DT_NOPREFIX) ? rest : StripPrefix(rest, &ignored);
            if (rest.empty() || MeasureDt(rf, extra, shown, tabWidth) <= maxW) {
                lines.push_back({rest});
                break;
            }
            // The longest run of whole words that fits; a word longer than
            // the line stands alone.
            size_t cut = std::string::npos;
            for (size_t i = 1; i <= rest.size(); i++) {
                // Tries a cut at each blank and at the end of the text. If "one two" fits and "one
                // two three" does not, cut stays at 7.
                if (i < rest.size() && rest[i] != ' ')
                    continue;
                int u;
                std::string part = rest.substr(0, i);
                if (!(format & DT_NOPREFIX))
                    part = StripPrefix(part, &u);
                if (MeasureDt(rf, extra, part, tabWidth) > maxW)
                    break;
                cut = i;
            }
            // Not even the first word fits, so the line runs over up to the next blank, or to the
            // end when there is none.
            if (cut == std::string::npos) {
                cut = rest.find(' ');
                if (cut == std::string::npos) {
                    lines.push_back({rest});
                    break;
                }
            }
            lines.push_back({rest.substr(0, cut)});
            start += cut;
            // Blanks at the break belong to neither line. Skipping them also moves start on when
            // cut is 0, so the loop cannot stall; if nothing follows them, no empty line is added.
            while (start < p.size() && p[start] == ' ')
                start++;
            if (start >= p.size())
                break;
        }
    }
    int widest = 0;
    for (DtLine &l : lines) {
        if (!(format & DT_NOPREFIX))
            l.text = StripPrefix(l.text, &l.underline);
        l.width = MeasureDt(rf, extra, l.text, tabWidth);
        // Characters are taken off until the rest fits together with the dots. If nothing fits,
        // the dots stand alone, even when wider than the rectangle.
        if ((format & DT_END_ELLIPSIS) && l.width > maxW) {
            while (!l.text.empty() && MeasureDt(rf, extra, l.text + "...", tabWidth) > maxW)
                l.text.pop_back();
            l.text += "...";
            l.width = MeasureDt(rf, extra, l.text, tabWidth);
        }
        widest = std::max(widest, l.width);
    }
    int height = lineH * (int)lines.size();
    // Comes before the check of ctx.ok, so measuring works without anything to draw on. Left and
    // top stay as given.
    if (format & DT_CALCRECT) {
        lprc->right = lprc->left + widest;
        lprc->bottom = lprc->top + height;
        return height;
    }
    if (!ctx.ok)
        return height;
    int top = lprc->top;
    // Vertical placement is for single lines. A 16-pixel line in a 40-pixel rectangle starts 12
    // pixels down.
    if (single && (format & DT_VCENTER))
        top = lprc->top + (lprc->bottom - lprc->top - lineH) / 2;
    else if (single && (format & DT_BOTTOM))
        top = lprc->bottom - lineH;
    if (!(format & DT_NOCLIP)) {
        RECT r = {lprc->left + ctx.ox, lprc->top + ctx.oy, lprc->right + ctx.ox, lprc->bottom + ctx.oy};
        ctx.clip = RectsIntersectRect(ctx.clip, r);
    }
    for (size_t i = 0; i < lines.size(); i++) {
        const DtLine &l = lines[i];
        int x = lprc->left;
        if (format & DT_CENTER)
            x = lprc->left + (maxW - l.width) / 2;
        else if (format & DT_RIGHT)
            x = lprc->right - l.width;
        int y = top + (int)i * lineH;
        // Tabs split a line into runs drawn at their stops.
        size_t s0 = 0;
        int pen = 0;
        int underline = l.underline;
        // The <= lets a line that is empty or ends in a tab take one more pass with nothing to
        // draw; the break then ends it.
        while (s0 <= l.text.size()) {
            size_t tab = tabWidth > 0 ? l.text.find('\t', s0) : std::string::npos;
            size_t e = tab == std::string::npos ? l.text.size() : tab;
            // Turns the mark's index in the line into one in this run, or -1 when the mark lies in
            // another run.
            int ul = underline >= (int)s0 && underline < (int)e ? underline - (int)s0 : -1;
            // The alignment is fixed, because x and y already hold the placement; the DC's own
            // text alignment plays no part.
            if (e > s0)
                pen += DrawRun(ctx, rf, x + pen, y, TA_LEFT | TA_TOP, l.text.data() + s0, (int)(e - s0), nullptr, true, ul);
            if (tab == std::string::npos)
                break;
            // The same rule as in MeasureDt, so the runs land where the measured width expects
            // them. A tab is looked for just when tabWidth is above 0, so the division holds.
            pen = (pen / tabWidth + 1) * tabWidth;
            s0 = tab + 1;
        }
    }
    return height;
}
