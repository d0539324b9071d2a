// Non-client areas, drawn by the layer for every window with the classic
// metrics: frames, caption with its buttons, menu bar space, scroll bars;
// hit-testing, and the mouse loops that move and size windows.
#include "user/menu.h"
#include "user/user.h"

#include <algorithm>
#include <string.h>

namespace user {

// Derives a window's non-client geometry from its style bits, and uses it to paint the frame,
// hit-test it and run the mouse loops. The metrics computed here feed the client rectangle, the
// caption layout, NcHitTest and NcPaint, so what is drawn and what is clicked come from the same
// numbers. A press travels as a hit code into NcButtonDown, which sends WM_SYSCOMMAND; SysCommand
// then starts MoveSizeLoop, TrackScrollBar or a menu. Caption buttons differ: ButtonLoop runs
// first and sends the command on release. Functions ending in Locked expect the caller to hold
// UserLock, and messages are sent after that lock's scope has closed.
FrameMetrics FrameOf(DWORD style, DWORD exStyle, bool hasMenu, bool hs, bool vs)
{
    FrameMetrics f = {};
    // One frame kind wins, the thickest first. WS_CAPTION contains both WS_BORDER and WS_DLGFRAME,
    // so a captioned window that cannot be sized lands in the dialog-frame case.
    if (style & WS_THICKFRAME) {
        f.frameX = GetSystemMetrics(SM_CXFRAME);
        f.frameY = GetSystemMetrics(SM_CYFRAME);
    } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        f.frameX = GetSystemMetrics(SM_CXDLGFRAME);
        f.frameY = GetSystemMetrics(SM_CYDLGFRAME);
    } else if (style & WS_BORDER) {
        f.frameX = GetSystemMetrics(SM_CXBORDER);
        f.frameY = GetSystemMetrics(SM_CYBORDER);
    }
    // The sunken edge is added to the frame width, so code that needs the outer frame alone has to
    // subtract it again, as CaptionOf and NcPaint do.
    if (exStyle & WS_EX_CLIENTEDGE) {
        f.frameX += GetSystemMetrics(SM_CXEDGE);
        f.frameY += GetSystemMetrics(SM_CYEDGE);
    }
    // WS_CAPTION is two bits, so the whole mask is compared; a plain & test would give a caption
    // to a window that has just WS_BORDER.
    if ((style & WS_CAPTION) == WS_CAPTION)
        f.caption = GetSystemMetrics(SM_CYCAPTION);
    // A child window gets no menu row, even when hasMenu is true.
    if (hasMenu && !(style & WS_CHILD))
        f.menu = GetSystemMetrics(SM_CYMENU);
    f.hscroll = hs ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    f.vscroll = vs ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    return f;
}

// A minimized window gets all-zero metrics, which turns off its caption layout, menu row and frame
// for the callers.
static FrameMetrics FrameOfLocked(const Wnd *w)
{
    if (w->style & WS_MINIMIZE)
        return FrameMetrics{};
    return FrameOf(w->style, w->exStyle, w->menu != nullptr, (w->style & WS_HSCROLL) != 0, (w->style & WS_VSCROLL) != 0);
}

// Gives the client rectangle in window coordinates. For 200 x 100 with a frame of 4, a caption of
// 19, no menu and a vertical bar of 16 it is {4, 23, 180, 96}.
RECT CalcClientLocked(const Wnd *w, int width, int height)
{
    FrameMetrics f = FrameOfLocked(w);
    RECT c = {f.frameX, f.frameY + f.caption + f.menu, width - f.frameX - f.vscroll, height - f.frameY - f.hscroll};
    // A window smaller than its own frame gets an empty client area rather than an inverted
    // rectangle with negative width or height.
    if (c.right < c.left)
        c.right = c.left;
    if (c.bottom < c.top)
        c.bottom = c.top;
    return c;
}

// ---- caption layout, window coordinates ----

struct CaptionLayout {
    // Ends one pixel above the caption's full height; NcPaint fills that last row with the button
    // face colour.
    RECT bar;        // the coloured caption bar
    RECT sysMenu;    // system menu box (empty without WS_SYSMENU)
    RECT close, max, min; // empty when absent
};

// Lays the buttons out from the right edge inwards. With width 200, frame 4, caption 19 and
// SM_CXSIZE 18, the bar is {4, 4, 196, 22}, close {178, 6, 194, 20}, max {160, 6, 176, 20} and min
// {144, 6, 160, 20}. Without a caption every rectangle stays empty.
static CaptionLayout CaptionOf(const Wnd *w)
{
    CaptionLayout c = {};
    FrameMetrics f = FrameOfLocked(w);
    if (!f.caption)
        return c;
    int width = w->rect.right - w->rect.left;
    // The client edge surrounds the client area and not the caption, so it is taken off to let the
    // bar reach the outer frame.
    int inner = f.frameX - ((w->exStyle & WS_EX_CLIENTEDGE) ? GetSystemMetrics(SM_CXEDGE) : 0);
    int innerY = f.frameY - ((w->exStyle & WS_EX_CLIENTEDGE) ? GetSystemMetrics(SM_CYEDGE) : 0);
    c.bar = {inner, innerY, width - inner, innerY + f.caption - 1};
    int bh = f.caption - 5, bw = GetSystemMetrics(SM_CXSIZE) - 2;
    int top = c.bar.top + 2;
    int right = c.bar.right - 2;
    if (w->style & WS_SYSMENU) {
        c.sysMenu = {c.bar.left + 1, c.bar.top + 1, c.bar.left + 1 + f.caption - 2, c.bar.bottom - 1};
        c.close = {right - bw, top, right, top + bh};
        right = c.close.left - 2;
        // Either style brings both boxes. NcPaint greys the glyph of the one whose style is
        // missing, and NcButtonDown ignores a press on it. Both also depend on WS_SYSMENU.
        if (w->style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
            c.max = {right - bw, top, right, top + bh};
            c.min = {c.max.left - bw, top, c.max.left, top + bh};
        }
    }
    return c;
}

// Right and bottom are exclusive, so an empty rectangle contains no point. Hit tests rely on this
// for absent buttons, which need no check of their own.
static bool In(const RECT &r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Tests from the most general area to the particular ones, and the first match wins. It takes
// UserLock itself and accepts a screen point, so the mouse loops can call it with a message's
// position.
LRESULT NcHitTest(HWND hwnd, POINT screen)
{
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w)
        return HTERROR;
    // The point is made relative to the window, because the client, caption and scroll bar
    // rectangles are kept that way. w->rect serves here just for the size.
    POINT o = WindowOriginLocked(w);
    POINT p = {screen.x - o.x, screen.y - o.y};
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    RECT all = {0, 0, width, height};
    if (!In(all, p))
        return HTNOWHERE;
    if (In(w->client, p))
        return HTCLIENT;
    if (w->style & WS_MINIMIZE)
        return HTCAPTION;
    FrameMetrics f = FrameOfLocked(w);
    if (w->style & WS_THICKFRAME) {
        int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
        // Corners reach further along the edges than the frame is thick, which makes them easier
        // to grab. With a frame of 4 and a caption of 19 the reach is 23: on the left edge, y = 10
        // gives HTTOPLEFT and y = 50 in a tall window gives HTLEFT.
        int corner = GetSystemMetrics(SM_CYCAPTION) + fy;
        bool left = p.x < fx, right = p.x >= width - fx, top = p.y < fy, bottom = p.y >= height - fy;
        if (left || right || top || bottom) {
            bool nearTop = p.y < corner, nearBottom = p.y >= height - corner;
            bool nearLeft = p.x < corner, nearRight = p.x >= width - corner;
            // Corners are tested before plain edges. In a window too small to keep the corner
            // zones apart, the earlier test wins, so top-left comes first.
            if ((top && nearLeft) || (left && nearTop))
                return HTTOPLEFT;
            if ((top && nearRight) || (right && nearTop))
                return HTTOPRIGHT;
            if ((bottom && nearLeft) || (left && nearBottom))
                return HTBOTTOMLEFT;
            if ((bottom && nearRight) || (right && nearBottom))
                return HTBOTTOMRIGHT;
            if (left)
                return HTLEFT;
            if (right)
                return HTRIGHT;
            if (top)
                return HTTOP;
            return HTBOTTOM;
        }
    } else if (p.x < f.frameX || p.x >= width - f.frameX || p.y < f.frameY || p.y >= height - f.frameY) {
        // A frame that cannot be sized answers HTBORDER, for which NcButtonDown has no case, so a
        // press there does nothing.
        return HTBORDER;
    }
    CaptionLayout c = CaptionOf(w);
    // Whatever part of the bar no box claims is the caption itself, the area that moves the
    // window.
    if (f.caption && In(c.bar, p)) {
        if (In(c.sysMenu, p))
            return HTSYSMENU;
        if (In(c.close, p))
            return HTCLOSE;
        if (In(c.max, p))
            return HTMAXBUTTON;
        if (In(c.min, p))
            return HTMINBUTTON;
        return HTCAPTION;
    }
    int menuTop = f.frameY + f.caption;
    if (f.menu && p.y >= menuTop && p.y < menuTop + f.menu)
        return HTMENU;
    // The thumb rectangle is a required output here and is not used; both calls may overwrite the
    // same one.
    RECT hs, vs, thumb;
    ScrollBarRects(w, SB_HORZ, &hs, &thumb);
    ScrollBarRects(w, SB_VERT, &vs, &thumb);
    if (In(hs, p))
        return HTHSCROLL;
    if (In(vs, p))
        return HTVSCROLL;
    // With both bars present, the square where they meet belongs to neither. It takes its columns
    // from the vertical bar and its rows from the horizontal one.
    if ((w->style & WS_HSCROLL) && (w->style & WS_VSCROLL)) {
        RECT box = {vs.left, hs.top, vs.right, hs.bottom};
        if (In(box, p))
            return HTSIZE;
    }
    return HTNOWHERE;
}

// ---- drawing straight into the surface ----

struct Painter {
    // Borrowed pointer: NcPaint takes the reference that keeps it alive and releases it after the
    // last drawing.
    Surface *s = nullptr;
    POINT origin = {0, 0};     // surface position of the window's top-left
    // Drawing is limited to these rectangles, and an empty list means nothing is drawn.
    std::vector<RECT> clip;    // surface coordinates

    // Takes window coordinates, moves them to the surface and cuts the rectangle against each clip
    // rectangle, then sends the pieces in one call. With origin {5, 5} and clip {0, 0, 8, 20}, {0,
    // 0, 10, 10} becomes {5, 5, 8, 15}.
    void Fill(RECT r, COLORREF c)
    {
        r.left += origin.x;
        r.right += origin.x;
        r.top += origin.y;
        r.bottom += origin.y;
        std::vector<RECT> parts;
        for (const RECT &k : clip) {
            RECT i = {std::max(r.left, k.left), std::max(r.top, k.top), std::min(r.right, k.right), std::min(r.bottom, k.bottom)};
            // An empty intersection has inverted or equal sides and must not reach the surface
            // fill.
            if (i.right > i.left && i.bottom > i.top)
                parts.push_back(i);
        }
        if (!parts.empty())
            FillSurfaceRects(s, parts, c);
    }
    void Pixel(int x, int y, COLORREF c) { Fill({x, y, x + 1, y + 1}, c); }
    // A raised (or sunken) box: light top-left, dark bottom-right.
    void Edge(RECT r, bool raised, bool face)
    {
        COLORREF hi = SysColor(COLOR_BTNHIGHLIGHT), lo = SysColor(COLOR_BTNSHADOW), dk = SysColor(COLOR_3DDKSHADOW),
                 lt = SysColor(COLOR_3DLIGHT);
        // o1 and o2 colour the outer ring, i1 and i2 the inner one; the 1s are top-left and the 2s
        // bottom-right. Sunken swaps light and dark as well as the shades used in each ring.
        COLORREF o1 = raised ? lt : lo, o2 = raised ? dk : hi, i1 = raised ? hi : dk, i2 = raised ? lo : lt;
        // The bottom and right lines come after the top and left ones in each ring, so they own
        // the two corners that the lines share.
        Fill({r.left, r.top, r.right, r.top + 1}, o1);
        Fill({r.left, r.top, r.left + 1, r.bottom}, o1);
        Fill({r.left, r.bottom - 1, r.right, r.bottom}, o2);
        Fill({r.right - 1, r.top, r.right, r.bottom}, o2);
        Fill({r.left + 1, r.top + 1, r.right - 1, r.top + 2}, i1);
        Fill({r.left + 1, r.top + 1, r.left + 2, r.bottom - 1}, i1);
        Fill({r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1}, i2);
        Fill({r.right - 2, r.top + 1, r.right - 1, r.bottom - 1}, i2);
        // Without face the inside stays as it was, which lets NcPaint put a ring around the whole
        // window after filling its border.
        if (face)
            Fill({r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, SysColor(COLOR_BTNFACE));
    }
};

enum Glyph { GlyphClose, GlyphMax, GlyphRestore, GlyphMin, GlyphUp, GlyphDown, GlyphLeft, GlyphRight };

// Draws fixed-size shapes in pixels around the centre of r; they do not scale with the box, and
// the clip alone cuts them.
static void DrawGlyph(Painter &p, RECT r, Glyph g, COLORREF c)
{
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    switch (g) {
    case GlyphClose:
        // Seven rows, each with two runs two pixels wide that mirror each other around cx and meet
        // in the middle row, forming the cross.
        for (int i = -3; i <= 3; i++) {
            p.Fill({cx + i - 1, cy + i, cx + i + 1, cy + i + 1}, c);
            p.Fill({cx - i - 1, cy + i, cx - i + 1, cy + i + 1}, c);
        }
        break;
    case GlyphMax:
        // A box 9 wide and 8 high, whose two-pixel top line stands for a title bar.
        p.Fill({cx - 4, cy - 4, cx + 5, cy - 2}, c);
        p.Fill({cx - 4, cy - 4, cx - 3, cy + 4}, c);
        p.Fill({cx + 4, cy - 4, cx + 5, cy + 4}, c);
        p.Fill({cx - 4, cy + 3, cx + 5, cy + 4}, c);
        break;
    case GlyphRestore:
        // The back window comes first, with just the top and right lines that the front one leaves
        // visible; the remaining five fills are the front window.
        p.Fill({cx - 2, cy - 4, cx + 5, cy - 3}, c);
        p.Fill({cx + 4, cy - 4, cx + 5, cy + 1}, c);
        p.Fill({cx - 4, cy - 1, cx + 3, cy + 1}, c);
        p.Fill({cx - 4, cy - 1, cx - 3, cy + 4}, c);
        p.Fill({cx + 2, cy - 1, cx + 3, cy + 4}, c);
        p.Fill({cx - 4, cy + 3, cx + 3, cy + 4}, c);
        break;
    case GlyphMin:
        p.Fill({cx - 4, cy + 2, cx + 2, cy + 4}, c);
        break;
    case GlyphUp:
    case GlyphDown:
        // Rows of 1, 3, 5 and 7 pixels form the triangle. Up starts at its tip and grows
        // downwards; down starts at its tip and grows upwards.
        for (int i = 0; i < 4; i++) {
            int y = g == GlyphUp ? cy - 2 + i : cy + 1 - i;
            p.Fill({cx - i, y, cx + i + 1, y + 1}, c);
        }
        break;
    case GlyphLeft:
    case GlyphRight:
        // The same triangle turned on its side, built from columns instead of rows.
        for (int i = 0; i < 4; i++) {
            int x = g == GlyphLeft ? cx - 2 + i : cx + 1 - i;
            p.Fill({x, cy - i, x + 1, cy + i + 1}, c);
        }
        break;
    }
}

// A copy of what a scroll bar needs for drawing, taken under UserLock so that DrawScrollBar can
// run without touching the window.
struct BarLook {
    bool shown = false;
    bool vert = false;
    bool disabled = false;
    RECT whole = {0, 0, 0, 0};
    RECT thumb = {0, 0, 0, 0};
};

// The caller holds UserLock, since the window's style and scroll state are read here.
static BarLook BarLookLocked(const Wnd *w, int bar)
{
    BarLook b;
    b.vert = bar == SB_VERT;
    b.shown = (w->style & (b.vert ? WS_VSCROLL : WS_HSCROLL)) != 0;
    ScrollBarRects(w, bar, &b.whole, &b.thumb);
    const ScrollBar &sb = b.vert ? w->vscroll : w->hscroll;
    // An empty range has nothing to scroll, so it looks the same as a bar whose two arrows were
    // disabled.
    b.disabled = sb.disabled == ESB_DISABLE_BOTH || sb.max <= sb.min;
    return b;
}

static void DrawScrollBar(Painter &p, const BarLook &b)
{
    const RECT &whole = b.whole;
    if (!b.shown || whole.right <= whole.left || whole.bottom <= whole.top)
        return;
    int a = b.vert ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
    RECT first = whole, second = whole;
    if (b.vert) {
        // The limits keep an arrow box inside a short bar. If the bar is 20 long and an arrow 16,
        // the boxes are 0 to 16 and 4 to 20; they overlap and the second is drawn on top.
        first.bottom = std::min(whole.bottom, whole.top + a);
        second.top = std::max(whole.top, whole.bottom - a);
    } else {
        first.right = std::min(whole.right, whole.left + a);
        second.left = std::max(whole.left, whole.right - a);
    }
    p.Fill(whole, SysColor(COLOR_SCROLLBAR));
    COLORREF gc = b.disabled ? SysColor(COLOR_GRAYTEXT) : SysColor(COLOR_BTNTEXT);
    p.Edge(first, true, true);
    p.Edge(second, true, true);
    DrawGlyph(p, first, b.vert ? GlyphUp : GlyphLeft, gc);
    DrawGlyph(p, second, b.vert ? GlyphDown : GlyphRight, gc);
    // A disabled bar shows its trough and grey arrows without a thumb.
    if (!b.disabled && b.thumb.right > b.thumb.left && b.thumb.bottom > b.thumb.top)
        p.Edge(b.thumb, true, true);
}

// The caption's title, drawn with GDI between left and right (window
// coordinates) of the caption bar, in the classic bold caption font.
static void DrawCaptionText(HWND hwnd, Surface *s, POINT origin, const std::vector<RECT> &clip, RECT bar, int left,
                            int right, const std::string &title, COLORREF color)
{
    // Created on the first call and shared by all later ones, so it is not deleted here. The
    // negative height asks for a character height of 11 pixels rather than a cell height.
    static HFONT font = CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, "MS Sans Serif");
    if (clip.empty())
        return;
    HDC dc = GdiCreateSurfaceDC(s, hwnd, origin.x, origin.y, clip.data(), (int)clip.size());
    if (!dc)
        return;
    // The previous font is put back before the DC goes, so that the shared font is not left
    // selected in a deleted DC.
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    RECT r = {left + 3, bar.top, right - 2, bar.bottom};
    // DT_NOPREFIX shows an ampersand in a title as it is, and DT_END_ELLIPSIS shortens a title
    // that would run into the buttons.
    DrawText(dc, title.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    GdiDeleteSurfaceDC(dc);
}

// Works in stages: copy everything needed under UserLock, draw the shapes under the surface's
// lock, then draw the title and the menu with neither held. The window may change between stages;
// the paint goes on with its copies.
void NcPaint(HWND hwnd, bool active)
{
    Painter p;
    std::string title;
    CaptionLayout cap;
    RECT all;
    FrameMetrics f;
    DWORD style, ex;
    bool zoomed;
    BarLook hbar, vbar;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return;
        Wnd *top = TopLevelOf(w);
        // A child draws into the surface of its top-level window. Without one, or when the window
        // is hidden, there is nothing to paint.
        if (!top || !top->surface || !IsVisibleLocked(w))
            return;
        p.s = top->surface;
        POINT to = WindowOriginLocked(top), wo = WindowOriginLocked(w);
        // Both origins come from the same call, so their difference is the window's place in the
        // shared surface.
        p.origin = {wo.x - to.x, wo.y - to.y};
        p.clip = VisibleRectsLocked(w, false, false);
        // The client area is the procedure's.
        RECT cl = {p.origin.x + w->client.left, p.origin.y + w->client.top, p.origin.x + w->client.right,
                   p.origin.y + w->client.bottom};
        std::vector<RECT> clip;
        // Each visible rectangle is split into up to four strips around the client area. {0, 0,
        // 100, 100} minus {10, 30, 90, 90} leaves {0, 0, 100, 30} above, {0, 90, 100, 100} below,
        // {0, 30, 10, 90} left and {90, 30, 100, 90} right.
        for (const RECT &r : p.clip) {
            // keep the parts of r outside cl
            RECT i = {std::max(r.left, cl.left), std::max(r.top, cl.top), std::min(r.right, cl.right), std::min(r.bottom, cl.bottom)};
            if (i.right <= i.left || i.bottom <= i.top) {
                clip.push_back(r);
                continue;
            }
            // The top and bottom strips take the full width; the side strips below are limited to
            // the rows between them, so no pixel is listed twice.
            if (r.top < i.top) clip.push_back({r.left, r.top, r.right, i.top});
            if (i.bottom < r.bottom) clip.push_back({r.left, i.bottom, r.right, r.bottom});
            if (r.left < i.left) clip.push_back({r.left, i.top, i.left, i.bottom});
            if (i.right < r.right) clip.push_back({i.right, i.top, r.right, i.bottom});
        }
        p.clip.swap(clip);
        // Taken while UserLock still protects the window's pointer, so the surface outlives the
        // lock. SurfaceRelease near the end pairs with it, and a new early return in between would
        // leak it.
        SurfaceAddRefLocked(p.s);
        all = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
        f = FrameOfLocked(w);
        cap = CaptionOf(w);
        style = w->style;
        ex = w->exStyle;
        zoomed = (style & WS_MAXIMIZE) != 0;
        title = w->text;
        hbar = BarLookLocked(w, SB_HORZ);
        vbar = BarLookLocked(w, SB_VERT);
    }
    {
        std::lock_guard<std::recursive_mutex> sl(p.s->lock);
        int edge = (ex & WS_EX_CLIENTEDGE) ? GetSystemMetrics(SM_CXEDGE) : 0;
        int fx = f.frameX - edge, fy = f.frameY - edge;
        if (style & WS_MINIMIZE) {
            p.Fill(all, SysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        } else if (fx > 0) {
            // A one-pixel frame is a plain outline in the window frame colour. A wider one is
            // filled with the border colour, and the raised ring is drawn over it.
            if (fx == 1) {
                COLORREF c = SysColor(COLOR_WINDOWFRAME);
                p.Fill({0, 0, all.right, 1}, c);
                p.Fill({0, all.bottom - 1, all.right, all.bottom}, c);
                p.Fill({0, 0, 1, all.bottom}, c);
                p.Fill({all.right - 1, 0, all.right, all.bottom}, c);
            } else {
                COLORREF border = SysColor(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
                p.Fill({0, 0, all.right, fy}, border);
                p.Fill({0, all.bottom - fy, all.right, all.bottom}, border);
                p.Fill({0, 0, fx, all.bottom}, border);
                p.Fill({all.right - fx, 0, all.right, all.bottom}, border);
                p.Edge(all, true, false);
            }
        }
        if (edge) {
            // The sunken ring encloses the client area together with its scroll bars, which is why
            // their widths are not subtracted.
            RECT in = {fx, fy + f.caption + f.menu, all.right - fx, all.bottom - fy};
            p.Edge(in, false, false);
        }
        if (f.caption) {
            COLORREF bar = SysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
            p.Fill(cap.bar, bar);
            p.Fill({cap.bar.left, cap.bar.bottom, cap.bar.right, cap.bar.bottom + 1}, SysColor(COLOR_BTNFACE));
            if (cap.sysMenu.right > cap.sysMenu.left) {
                p.Edge(cap.sysMenu, true, true);
                RECT r = cap.sysMenu;
                int cy = (r.top + r.bottom) / 2;
                p.Fill({r.left + 3, cy - 1, r.right - 3, cy + 1}, SysColor(COLOR_BTNTEXT));
            }
            // Close has no style of its own to grey it. A box the layout left out has an empty
            // rectangle and is skipped in the loop.
            struct { RECT r; Glyph g; bool enabled; } buttons[] = {
                {cap.close, GlyphClose, true},
                {cap.max, zoomed ? GlyphRestore : GlyphMax, (style & WS_MAXIMIZEBOX) != 0},
                {cap.min, GlyphMin, (style & WS_MINIMIZEBOX) != 0},
            };
            for (auto &b : buttons) {
                if (b.r.right <= b.r.left)
                    continue;
                p.Edge(b.r, true, true);
                DrawGlyph(p, b.r, b.g, SysColor(b.enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
            }
        }
        if (f.menu) {
            int t = fy + f.caption;
            // Just the background of the row; menu::PaintBar draws on it at the end.
            p.Fill({fx, t, all.right - fx, t + f.menu}, SysColor(COLOR_MENU));
        }
        DrawScrollBar(p, hbar);
        DrawScrollBar(p, vbar);
        if (hbar.shown && vbar.shown)
            p.Fill({vbar.whole.left, hbar.whole.top, vbar.whole.right, hbar.whole.bottom}, SysColor(COLOR_BTNFACE));
    }
    // The title runs from the system menu box, or the bar's left end, to the leftmost button
    // present: min, else close, else the bar's right end.
    if (f.caption && !title.empty())
        DrawCaptionText(hwnd, p.s, p.origin, p.clip, cap.bar, cap.sysMenu.right > cap.sysMenu.left ? cap.sysMenu.right : cap.bar.left,
                        (cap.min.right > cap.min.left ? cap.min.left : cap.close.right > cap.close.left ? cap.close.left : cap.bar.right),
                        title, SysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    SurfaceRelease(p.s);
    if (f.menu)
        menu::PaintBar(hwnd, nullptr, nullptr);
}

// ---- mouse loops ----

// A modal loop over the thread's messages while the mouse button is down.
// each is given every message; it answers false to end the loop. Other
// messages than mouse and keys are dispatched as usual, after the
// message-filter hook had its say.
// The loops' own timer (scroll arrows repeat while held); its WM_TIMER
// goes to the loop, never to the window's procedure.
static const UINT_PTR LoopTimerId = 0xFFFE;

// The loop ends when each answers false, on WM_QUIT, or when hwnd loses the capture. Callers can't
// tell which it was, so state they need afterwards must live in variables that each captures.
template <typename F>
static void MouseLoop(HWND hwnd, int filterCode, F each)
{
    // With the capture, moves and the release arrive even when the mouse has left the window.
    SetCapture(hwnd);
    {
        Guard g(UserLock());
        // A count rather than a flag, so nested loops on one thread add up. Each way out of the
        // loop passes the matching decrement below.
        CurrentQueueLocked()->modalLoops++;
    }
    MSG m;
    for (;;) {
        // Zero means WM_QUIT was taken from the queue. It is posted again with its exit code so
        // that the program's own loop also ends.
        if (!GetMessageA(&m, nullptr, 0, 0)) {
            PostQuitMessage((int)m.wParam);
            break;
        }
        if (CallMsgFilterA(&m, filterCode))
            continue;
        // Keys and mouse messages go to each and are not dispatched, so the window's procedure
        // doesn't see them during the loop. Timers with another id or window are dispatched
        // normally.
        bool input = (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
                     (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
                     (m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == LoopTimerId);
        if (input) {
            if (!each(m))
                break;
            continue;
        }
        if (m.message == WM_CAPTURECHANGED && m.hwnd == hwnd)
            break;
        DispatchMessageA(&m);
        // A dispatched handler may have moved the capture or destroyed the window; going on would
        // wait for a release that may not come here.
        if (GetCapture() != hwnd)
            break;
    }
    {
        Guard g(UserLock());
        CurrentQueueLocked()->modalLoops--;
    }
    // Released just when this window still owns it, so a capture taken by another window is left
    // alone.
    if (GetCapture() == hwnd)
        ReleaseCapture();
}

// Each step is computed from the original rectangle and the start point, not from the previous
// step, so clamping and handler changes do not add up over a drag.
static void MoveSizeLoop(HWND hwnd, int hit, POINT start)
{
    RECT orig;
    HWND parent;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return;
        orig = w->rect;
        // Null stands for a top-level window, whose parent is the desktop.
        parent = w->parent == g_desktop ? nullptr : w->parent->hwnd;
    }
    MINMAXINFO mmi = {};
    GetMinMax(hwnd, &mmi);
    SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    bool moving = hit == HTCAPTION;
    // keyShift gathers the arrow steps on top of the mouse movement; last is the latest mouse
    // position used.
    POINT keyShift = {0, 0}, last = start;
    MouseLoop(hwnd, moving ? MSGF_MOVE : MSGF_SIZE, [&](const MSG &m) {
        // Escape returns to the original place and size, and the loop ends without a further step.
        if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
            SetWindowPos(hwnd, nullptr, orig.left, orig.top, orig.right - orig.left, orig.bottom - orig.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return false;
        }
        // The keyboard works too: arrows step 8 pixels, Return keeps the place.
        if (m.message == WM_KEYDOWN && m.wParam == VK_RETURN)
            return false;
        POINT at = m.pt;
        // The four arrow codes are consecutive, so one range test covers them. The step reuses the
        // last mouse position, so the key press moves the window by its 8 pixels alone.
        if (m.message == WM_KEYDOWN && m.wParam >= VK_LEFT && m.wParam <= VK_DOWN) {
            keyShift.x += m.wParam == VK_LEFT ? -8 : m.wParam == VK_RIGHT ? 8 : 0;
            keyShift.y += m.wParam == VK_UP ? -8 : m.wParam == VK_DOWN ? 8 : 0;
            at = last;
        } else if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP) {
            return true;
        }
        last = at;
        // With the start at x = 100, the mouse at 130 and two presses of Right, dx is 30 + 16 =
        // 46.
        int dx = at.x - start.x + keyShift.x, dy = at.y - start.y + keyShift.y;
        RECT r = orig;
        if (moving) {
            OffsetRect(&r, dx, dy);
            SendMessageA(hwnd, WM_MOVING, 0, (LPARAM)&r);
        } else {
            // The dragged edge stops at the minimum size while the opposite edge stays put. For
            // left 100, right 300, minimum width 120 and dx 150, left becomes min(250, 180) = 180.
            if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT)
                r.left = std::min<LONG>(r.left + dx, r.right - mmi.ptMinTrackSize.x);
            if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT)
                r.right = std::max<LONG>(r.right + dx, r.left + mmi.ptMinTrackSize.x);
            if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT)
                r.top = std::min<LONG>(r.top + dy, r.bottom - mmi.ptMinTrackSize.y);
            if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT)
                r.bottom = std::max<LONG>(r.bottom + dy, r.top + mmi.ptMinTrackSize.y);
            // Hit codes and WMSZ codes list the edges in the same order, so an offset converts
            // them: HTTOPLEFT, 13, becomes 13 - 10 + 1 = 4, WMSZ_TOPLEFT. The handler may alter r,
            // and the altered rectangle is what gets applied below.
            SendMessageA(hwnd, WM_SIZING, (WPARAM)(hit - HTLEFT + WMSZ_LEFT), (LPARAM)&r);
        }
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | (moving ? SWP_NOSIZE : 0));
        // Paints during the drag instead of waiting for the loop to end; for a child the parent is
        // updated, since the move uncovers parts of it.
        UpdateWindow(parent ? parent : hwnd);
        // The release is handled as a last step before it ends the loop, so the final mouse
        // position counts.
        return m.message != WM_LBUTTONUP;
    });
    SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

static void ButtonLoop(HWND hwnd, int hit)
{
    bool inside = true;
    MouseLoop(hwnd, MSGF_MOVE, [&](const MSG &m) {
        if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
            // Tested anew on each move and on release, so dragging off the button cancels the
            // press and coming back restores it.
            inside = NcHitTest(hwnd, m.pt) == hit;
            return m.message != WM_LBUTTONUP;
        }
        return true;
    });
    if (!inside)
        return;
    // The one remaining code is the maximize box, which restores a window that is already
    // maximized.
    WPARAM cmd = hit == HTCLOSE ? SC_CLOSE : hit == HTMINBUTTON ? SC_MINIMIZE : IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE;
    POINT pt;
    GetCursorPos(&pt);
    SendMessageA(hwnd, WM_SYSCOMMAND, cmd, MAKELPARAM(pt.x, pt.y));
}

// Tracks a press on a window scroll bar until the button is released:
// arrows and the page areas send one step, the thumb sends SB_THUMBTRACK
// while it moves and SB_THUMBPOSITION where it is let go; SB_ENDSCROLL ends.
LRESULT TrackScrollBar(HWND hwnd, int bar, POINT screen)
{
    bool vert = bar == SB_VERT;
    UINT msg = vert ? WM_VSCROLL : WM_HSCROLL;
    RECT whole, thumb;
    int min, maxPos, arrow;
    POINT p;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return 0;
        ScrollBarRects(w, bar, &whole, &thumb);
        const ScrollBar &sb = vert ? w->vscroll : w->hscroll;
        if (sb.disabled == ESB_DISABLE_BOTH)
            return 0;
        min = sb.min;
        // The highest position puts the last page at the end of the range: min 0, max 99 and page
        // 10 give 90. A page larger than the range falls back to min.
        maxPos = std::max(sb.min, sb.max - (sb.page ? (int)sb.page - 1 : 0));
        POINT o = WindowOriginLocked(w);
        p = {screen.x - o.x, screen.y - o.y};
        arrow = vert ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
    }
    int at = vert ? p.y : p.x;
    int start = (vert ? whole.top : whole.left), end = (vert ? whole.bottom : whole.right);
    int t0 = vert ? thumb.top : thumb.left, t1 = vert ? thumb.bottom : thumb.right;
    bool hasThumb = t1 > t0;
    if (hasThumb && at >= t0 && at < t1) {
        // grab keeps the thumb at the same place under the mouse. trackLen is how far the thumb
        // can travel: a bar of 200 with arrows of 16 and a thumb of 20 leaves 148.
        int grab = at - t0, trackStart = start + arrow, trackLen = end - start - 2 * arrow - (t1 - t0);
        // No real position is expected to equal this, so the first move sends a message even if
        // the position is min.
        int last = INT32_MIN;
        int pos = min;
        MouseLoop(hwnd, MSGF_SCROLLBAR, [&](const MSG &m) {
            if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP)
                return true;
            POINT q = m.pt;
            {
                Guard g(UserLock());
                Wnd *w = WndLocked(hwnd);
                if (!w)
                    return false;
                POINT o = WindowOriginLocked(w);
                q = {q.x - o.x, q.y - o.y};
            }
            int v = (vert ? q.y : q.x) - grab - trackStart;
            // Maps the clamped pixel offset to the range: 74 of 148 pixels with min 0 and maxPos
            // 90 gives 45. The product is 64 bits wide because a large range would overflow an
            // int, and a bar without room to travel yields min instead of dividing by zero.
            pos = trackLen > 0 ? min + (int)((long long)std::max(0, std::min(v, trackLen)) * (maxPos - min) / trackLen) : min;
            // pos is already updated for the release point, and SB_THUMBPOSITION after the loop
            // reports it.
            if (m.message == WM_LBUTTONUP)
                return false;
            if (pos != last) {
                last = pos;
                {
                    Guard g(UserLock());
                    // The message carries just 16 bits of the position, so 70000 would arrive as
                    // 4464. The full value is stored before sending, so it is in place when the
                    // handler runs.
                    if (Wnd *w = WndLocked(hwnd))
                        (vert ? w->vscroll : w->hscroll).trackPos = pos;
                }
                SendMessageA(hwnd, msg, MAKEWPARAM(SB_THUMBTRACK, (WORD)pos), 0);
            }
            return true;
        });
        SendMessageA(hwnd, msg, MAKEWPARAM(SB_THUMBPOSITION, (WORD)pos), 0);
    } else {
        WORD code;
        // The arrows are tested before the page areas. SB_LINEUP and its relatives share their
        // values with the left and right codes, so one set serves both directions.
        if (at < start + arrow)
            code = SB_LINEUP;
        else if (at >= end - arrow)
            code = SB_LINEDOWN;
        else if (hasThumb && at < t0)
            code = SB_PAGEUP;
        else if (hasThumb)
            code = SB_PAGEDOWN;
        else
            return 0;
        SendMessageA(hwnd, msg, MAKEWPARAM(code, 0), 0);
        // Held down, the step repeats: first after 400 ms, then every 50 ms,
        // while the mouse stays on the part that was pressed.
        int hitPart = (int)NcHitTest(hwnd, screen);
        // Started before the loop, which recognises its WM_TIMER by this id and window. Setting it
        // again with the same id inside the loop changes the delay to 50 ms.
        SetTimer(hwnd, LoopTimerId, 400, nullptr);
        MouseLoop(hwnd, MSGF_SCROLLBAR, [&](const MSG &m) {
            if (m.message == WM_TIMER) {
                POINT now;
                GetCursorPos(&now);
                RECT w2, t2;
                bool same = NcHitTest(hwnd, now) == hitPart;
                if (same && (code == SB_PAGEUP || code == SB_PAGEDOWN)) {
                    // A page step goes on only while the thumb has not reached the mouse.
                    Guard g(UserLock());
                    Wnd *w = WndLocked(hwnd);
                    POINT o = w ? WindowOriginLocked(w) : POINT{0, 0};
                    if (w)
                        ScrollBarRects(w, bar, &w2, &t2);
                    int a2 = vert ? now.y - o.y : now.x - o.x;
                    int th0 = vert ? t2.top : t2.left, th1 = vert ? t2.bottom : t2.right;
                    // Paging down with the mouse at 120 and the thumb at 60 to 80 continues until
                    // the thumb's end passes 120. A destroyed window or a vanished thumb also
                    // stops the step.
                    same = w && th1 > th0 && (code == SB_PAGEUP ? a2 < th0 : a2 >= th1);
                }
                if (same)
                    SendMessageA(hwnd, msg, MAKEWPARAM(code, 0), 0);
                SetTimer(hwnd, LoopTimerId, 50, nullptr);
                return true;
            }
            return m.message != WM_LBUTTONUP;
        });
        KillTimer(hwnd, LoopTimerId);
    }
    // Both the thumb drag and the repeated steps come through here, so the handler gets its end
    // notice after the last step or position.
    SendMessageA(hwnd, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    return 0;
}

// Turns a hit code into WM_SYSCOMMAND sent to the window's own procedure, which can then change or
// refuse the action. The low four bits of the command carry the detail that SysCommand reads back.
LRESULT NcButtonDown(HWND hwnd, UINT msg, WPARAM hit, LPARAM lParam)
{
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    DWORD style = (DWORD)GetWindowLongA(hwnd, GWL_STYLE);
    // A double click on the caption toggles the size if the window can be maximized, and one on
    // the system menu box closes it. Other areas ignore the second click.
    if (msg == WM_NCLBUTTONDBLCLK) {
        if (hit == HTCAPTION && (style & WS_MAXIMIZEBOX))
            SendMessageA(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) || IsIconic(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        else if (hit == HTSYSMENU)
            SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
        return 0;
    }
    switch (hit) {
    case HTCAPTION:
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lParam);
        break;
    case HTLEFT: case HTRIGHT: case HTTOP: case HTTOPLEFT: case HTTOPRIGHT:
    case HTBOTTOM: case HTBOTTOMLEFT: case HTBOTTOMRIGHT:
        // The edge goes into the low bits as a WMSZ code, so HTTOPLEFT sends SC_SIZE + 4.
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE + (hit - HTLEFT + WMSZ_LEFT), lParam);
        break;
    case HTCLOSE: case HTMINBUTTON: case HTMAXBUTTON:
        // A greyed box does not start the loop, so the press has no effect.
        if (hit == HTCLOSE || (hit == HTMINBUTTON && (style & WS_MINIMIZEBOX)) || (hit == HTMAXBUTTON && (style & WS_MAXIMIZEBOX)))
            ButtonLoop(hwnd, (int)hit);
        break;
    case HTHSCROLL:
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_HSCROLL + HTHSCROLL, lParam);
        break;
    case HTVSCROLL:
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_VSCROLL + HTVSCROLL, lParam);
        break;
    case HTSYSMENU:
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + HTSYSMENU, lParam);
        break;
    case HTMENU:
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU, lParam);
        break;
    }
    (void)pt;
    return 0;
}

// Carries out the system commands, whether they come from NcButtonDown, from ButtonLoop or from a
// program. The move, size and scroll cases run a modal loop and return when it is over.
LRESULT SysCommand(HWND hwnd, WPARAM cmd, LPARAM lParam)
{
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (lParam == 0) {
        // Sent by a program without a point (a press in its own caption):
        // the loops start where the message being handled happened.
        DWORD pos = GetMessagePos();
        // The casts to SHORT keep the sign: a monitor left of or above the primary one has
        // negative coordinates.
        pt = {(SHORT)LOWORD(pos), (SHORT)HIWORD(pos)};
    }
    // The low four bits hold an edge or hit code and are masked off to find the command.
    switch (cmd & 0xFFF0) {
    case SC_CLOSE:
        // This is a request; the window's procedure decides what WM_CLOSE does.
        SendMessageA(hwnd, WM_CLOSE, 0, 0);
        break;
    case SC_MINIMIZE:
        ShowWindow(hwnd, SW_MINIMIZE);
        break;
    case SC_MAXIMIZE:
        ShowWindow(hwnd, SW_MAXIMIZE);
        break;
    case SC_RESTORE:
        ShowWindow(hwnd, SW_RESTORE);
        break;
    case SC_MOVE:
        // A maximized window stays where it is.
        if (!IsZoomed(hwnd))
            MoveSizeLoop(hwnd, HTCAPTION, pt);
        break;
    case SC_SIZE:
        // An edge of 0 names nothing to drag, so a bare SC_SIZE does nothing. Otherwise the WMSZ
        // code is turned back into a hit code: 4 - 1 + 10 = 13, HTTOPLEFT.
        if ((cmd & 0xF) && !IsZoomed(hwnd) && !IsIconic(hwnd))
            MoveSizeLoop(hwnd, (int)(cmd & 0xF) - WMSZ_LEFT + HTLEFT, pt);
        break;
    case SC_HSCROLL:
        TrackScrollBar(hwnd, SB_HORZ, pt);
        break;
    case SC_VSCROLL:
        TrackScrollBar(hwnd, SB_VERT, pt);
        break;
    case SC_MOUSEMENU:
        // The system menu box opens through the keyboard path with a space, the key that Alt+Space
        // sends; the menu bar uses the mouse point.
        if ((cmd & 0xF) == HTSYSMENU)
            menu::TrackBarKey(hwnd, ' ');
        else
            menu::TrackBarMouse(hwnd, pt);
        break;
    case SC_KEYMENU:
        // For this command lParam is the key's character, not a point.
        menu::TrackBarKey(hwnd, (UINT)lParam);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace user

// Every program with windows matches the caption font through fontconfig,
// which keeps a few bytes of the configuration it parses without a pointer
// to them: the library's own, so leak checking (ASan builds) leaves it out.
// Weak: a program or test that names its own suppressions keeps them.
extern "C" __attribute__((weak)) const char *__lsan_default_suppressions()
{
    // LeakSanitizer reads one suppression per line and matches the text after leak: against the
    // frames of the allocation's stack.
    return "leak:libfontconfig.so\n";
}
