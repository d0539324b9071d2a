// The standard scroll bars of a window (WS_HSCROLL, WS_VSCROLL): ranges,
// positions, pages and their place in the non-client area. Ranges may be
// negative; positions are kept in 32 bits and sent in 16.
#include "user/user.h"

#include <algorithm>

namespace user {

// The highest position that can be scrolled to. The last page ends at max, so with range 0 to 100
// and page 10 it is 100 - 9 = 91; without a page it is max. It never falls below min, which keeps
// the clamps in ApplyInfo and ScrollBarRects well ordered.
static int MaxPos(const ScrollBar &sb)
{
    int page = sb.page ? (int)sb.page - 1 : 0;
    return std::max(sb.min, sb.max - page);
}

void ScrollBarRects(const Wnd *w, int bar, RECT *whole, RECT *thumb)
{
    *whole = {0, 0, 0, 0};
    *thumb = {0, 0, 0, 0};
    bool vert = bar == SB_VERT;
    if (!(w->style & (vert ? WS_VSCROLL : WS_HSCROLL)) || (w->style & WS_MINIMIZE))
        return;
    const RECT &c = w->client;
    if (vert)
        *whole = {c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
    else
        *whole = {c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    const ScrollBar &sb = vert ? w->vscroll : w->hscroll;
    int arrow = vert ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
    int start = (vert ? whole->top : whole->left) + arrow;
    int end = (vert ? whole->bottom : whole->right) - arrow;
    int track = end - start;
    int range = MaxPos(sb) - sb.min;
    // The bar itself stays in whole, but a bar with nowhere to scroll gets no thumb.
    if (range <= 0 || sb.disabled == ESB_DISABLE_BOTH)
        return;
    int len = vert ? GetSystemMetrics(SM_CYVTHUMB) : GetSystemMetrics(SM_CXHTHUMB);
    // The thumb shows the page's share of the range: a track of 200 with page 10 over 0 to 99
    // gives 200 * 10 / 100 = 20 pixels, and never less than 8.
    if (sb.page)
        len = std::max(8, (int)((long long)track * sb.page / ((long long)sb.max - sb.min + 1)));
    if (track < len)
        return;
    int pos = std::max(sb.min, std::min(sb.pos, MaxPos(sb)));
    // Maps 0..range onto the free part of the track. With start 16, track 200, thumb 20 and range
    // 90, position 45 lands at 16 + 45 * 180 / 90 = 106.
    int at = start + (int)((long long)(pos - sb.min) * (track - len) / range);
    if (vert)
        *thumb = {whole->left, at, whole->right, at + len};
    else
        *thumb = {at, whole->top, at + len, whole->bottom};
}

// Shows or hides a window scroll bar; the client area follows.
static void SetBarVisible(HWND hwnd, int bar, bool show)
{
    bool changed = false;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return;
        DWORD bits = (bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL | WS_VSCROLL);
        DWORD before = w->style;
        if (show)
            w->style |= bits;
        else
            w->style &= ~bits;
        changed = before != w->style;
        if (bar != SB_VERT)
            w->hscroll.visible = show;
        if (bar != SB_HORZ)
            w->vscroll.visible = show;
    }
    // Only a real style change is worth a new frame calculation. The call waits until the lock is
    // released, because SetWindowPos sends messages to the window procedure.
    if (changed)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

static void RedrawBar(HWND hwnd)
{
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return;
        w->ncDirty = true;
        WakeLocked(w->queue);
        // Another thread's window is only marked and its queue woken; a window of this thread goes
        // on to painting at once, after the lock is released.
        if (w->tid != CurrentTid())
            return;
    }
    SendNcPaintIfNeeded(hwnd);
}

// Applies info to bar; answers the new position and whether the bar should
// now be shown (range not empty) or kept.
static int ApplyInfo(HWND hwnd, int bar, const SCROLLINFO *info, bool redraw)
{
    bool show = false, decide = false;
    int pos;
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return 0;
        ScrollBar &sb = bar == SB_HORZ ? w->hscroll : w->vscroll;
        // The order matters: the page is capped by the new range, and the position is clamped
        // against both. Setting range 0 to 100, page 10 and position 95 together stores 91.
        if (info->fMask & SIF_RANGE) {
            sb.min = info->nMin;
            sb.max = info->nMax;
        }
        // Counted in 64 bits, since max - min + 1 can overflow an int; an inverted range gives a
        // cap of 0.
        if (info->fMask & SIF_PAGE)
            sb.page = std::min<UINT>(info->nPage, (UINT)std::max(0LL, (long long)sb.max - sb.min + 1));
        if (info->fMask & SIF_POS)
            sb.pos = info->nPos;
        sb.pos = std::max(sb.min, std::min(sb.pos, MaxPos(sb)));
        pos = sb.pos;
        // Setting the position alone never shows or hides the bar.
        if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
            decide = true;
            // Empty also means that one page covers everything: page 100 over 0 to 99 satisfies
            // 100 > 99.
            bool empty = sb.min >= sb.max || (sb.page && (long long)sb.page > (long long)sb.max - sb.min);
            // SIF_DISABLENOSCROLL keeps an empty bar on screen but disabled, and enables it again
            // once there is something to scroll.
            show = !empty || (info->fMask & SIF_DISABLENOSCROLL);
            if (info->fMask & SIF_DISABLENOSCROLL)
                sb.disabled = empty ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH;
        }
    }
    if (decide)
        SetBarVisible(hwnd, bar, show);
    if (redraw)
        RedrawBar(hwnd);
    return pos;
}

} // namespace user

using namespace user;

int WINAPI SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw)
{
    if (!info || (bar != SB_HORZ && bar != SB_VERT))
        return 0;
    // Answers the position after clamping, which may differ from the one asked for.
    return ApplyInfo(hwnd, bar, info, redraw != 0);
}

BOOL WINAPI GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info)
{
    if (!info || (bar != SB_HORZ && bar != SB_VERT))
        return FALSE;
    Guard g(UserLock());
    Wnd *w = WndLocked(hwnd);
    if (!w)
        return FALSE;
    const ScrollBar &sb = bar == SB_HORZ ? w->hscroll : w->vscroll;
    // Fields not named in fMask are left as the caller had them.
    if (info->fMask & SIF_RANGE) {
        info->nMin = sb.min;
        info->nMax = sb.max;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = sb.page;
    if (info->fMask & SIF_POS)
        info->nPos = sb.pos;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = sb.trackPos;
    return TRUE;
}

int WINAPI SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    // Read first, because SetScrollInfo answers the new position.
    int old = GetScrollPos(hwnd, bar);
    SCROLLINFO si = {sizeof si, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

int WINAPI GetScrollPos(HWND hwnd, int bar)
{
    SCROLLINFO si = {sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    // A failed call answers 0, which cannot be told from a real position 0.
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL WINAPI SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw)
{
    SCROLLINFO si = {sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
    if (bar != SB_HORZ && bar != SB_VERT)
        return FALSE;
    SetScrollInfo(hwnd, bar, &si, redraw);
    return TRUE;
}

BOOL WINAPI GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos)
{
    SCROLLINFO si = {sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &si))
        return FALSE;
    if (minPos)
        *minPos = si.nMin;
    if (maxPos)
        *maxPos = si.nMax;
    return TRUE;
}

BOOL WINAPI ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
    if (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH)
        return FALSE;
    if (!IsWindow(hwnd))
        return FALSE;
    SetBarVisible(hwnd, bar, show != 0);
    return TRUE;
}

BOOL WINAPI EnableScrollBar(HWND hwnd, UINT bar, UINT arrows)
{
    {
        Guard g(UserLock());
        Wnd *w = WndLocked(hwnd);
        if (!w)
            return FALSE;
        // Storing ESB_DISABLE_BOTH also takes the thumb away, as ScrollBarRects then leaves it
        // empty.
        if (bar == SB_HORZ || bar == SB_BOTH)
            w->hscroll.disabled = arrows;
        if (bar == SB_VERT || bar == SB_BOTH)
            w->vscroll.disabled = arrows;
    }
    RedrawBar(hwnd);
    return TRUE;
}
