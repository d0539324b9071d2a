// "Tiny Caption Bar Class": the small caption of a floating tool window.
// Text "MENU INDEX TITLE": the glyph at the left opens popup INDEX of menu
// resource MENU (or the menu set with 1229) and its commands go to the
// window set with 1230, else the parent; the button at the right rolls the
// tool window up to its caption and down again; a drag on the title moves
// the tool window.
#include "zovcc/zovcc_private.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct Caption {
    HMENU loaded;     // the menu resource, destroyed with the bar
    HMENU popup;      // what the glyph opens: a popup of loaded, or the 1229 menu
    HWND target;      // 1230's window, or null for the parent
    bool rolled;
    int fullHeight;   // the tool window's height before rolling up
    bool glyphDown;
    char title[128];
    HFONT font;
};

void ParseText(HWND hwnd, Caption *c, const char *text, HINSTANCE instance)
{
    c->title[0] = 0;
    if (!text)
        return;
    char menu[128];
    int index, used = 0;
    if (sscanf(text, "%127s %d %n", menu, &index, &used) >= 2 && used > 0) {
        snprintf(c->title, sizeof c->title, "%s", text + used);
        c->loaded = LoadMenu(instance, menu);
        if (!c->loaded && instance)
            c->loaded = LoadMenu(NULL, menu);
        c->popup = c->loaded ? GetSubMenu(c->loaded, index) : NULL;
    } else {
        snprintf(c->title, sizeof c->title, "%s", text);
    }
    (void)hwnd;
}

void Parts(HWND hwnd, RECT *glyph, RECT *roll, RECT *title)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    int side = rc.bottom;
    *glyph = {0, 0, side, rc.bottom};
    *roll = {rc.right - side, 0, rc.right, rc.bottom};
    *title = {side, 0, rc.right - side, rc.bottom};
}

void Paint(HWND hwnd, Caption *c)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const zcc::Brushes &br = zcc::GetBrushes();
    RECT glyph, roll, title;
    Parts(hwnd, &glyph, &roll, &title);
    FillRect(dc, &title, br.caption);
    HGDIOBJ oldFont = SelectObject(dc, c->font ? c->font : zcc::ControlFont(hwnd));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    RECT t = title;
    InflateRect(&t, -3, 0);
    DrawText(dc, c->title, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    // The glyph: a bar, as the system menu's; the roll button: a triangle
    // pointing the way the window would go.
    for (int i = 0; i < 2; i++) {
        RECT r = i == 0 ? glyph : roll;
        FillRect(dc, &r, br.face);
        zcc::Frame3D(dc, r, i == 0 && c->glyphDown);
        int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        int half = (r.bottom - r.top) / 4;
        if (half < 2)
            half = 2;
        if (i == 0) {
            RECT bar = {cx - half, cy - 1, cx + half + 1, cy + 1};
            FillRect(dc, &bar, br.dark);
        } else {
            for (int k = 0; k < half; k++) {
                int y = c->rolled ? cy - half / 2 + k : cy + half / 2 - k;
                RECT line = {cx - (half - 1 - k), y, cx + (half - k), y + 1};
                FillRect(dc, &line, br.dark);
            }
        }
    }
    EndPaint(hwnd, &ps);
}

HWND Target(HWND hwnd, const Caption *c)
{
    return c->target && IsWindow(c->target) ? c->target : GetParent(hwnd);
}

// Rolls the tool window (the bar's parent) up to the bar's bottom or back.
void Roll(HWND hwnd, Caption *c, bool up)
{
    if (c->rolled == up)
        return;
    HWND tool = GetParent(hwnd);
    if (!tool)
        return;
    RECT wr, cr, bar;
    GetWindowRect(tool, &wr);
    GetClientRect(tool, &cr);
    GetWindowRect(hwnd, &bar);
    POINT barBottom = {0, bar.bottom};
    ScreenToClient(tool, &barBottom);
    int width = wr.right - wr.left;
    int height;
    if (up) {
        c->fullHeight = wr.bottom - wr.top;
        height = (wr.bottom - wr.top) - cr.bottom + barBottom.y;
    } else {
        height = c->fullHeight;
    }
    c->rolled = up;
    SetWindowPos(tool, NULL, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd, NULL, TRUE);
}

void UserRoll(HWND hwnd, Caption *c)
{
    bool up = !c->rolled;
    Roll(hwnd, c, up);
    zcc::Notify(hwnd, up ? CCN_CLICKED : CCN_CHANGED);
}

void OpenMenu(HWND hwnd, Caption *c)
{
    if (!c->popup)
        return;
    RECT glyph, roll, title;
    Parts(hwnd, &glyph, &roll, &title);
    POINT pt = {0, glyph.bottom};
    ClientToScreen(hwnd, &pt);
    c->glyphDown = true;
    InvalidateRect(hwnd, &glyph, TRUE);
    UpdateWindow(hwnd);
    UINT cmd = (UINT)TrackPopupMenu(c->popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD, pt.x,
                                    pt.y, 0, hwnd, NULL);
    if (!IsWindow(hwnd))
        return;
    c->glyphDown = false;
    InvalidateRect(hwnd, &glyph, TRUE);
    if (cmd)
        PostMessage(Target(hwnd, c), WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
}

LRESULT CALLBACK CaptionProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Caption *c = zcc::Record<Caption>(hwnd);
    if (!c && msg != WM_NCCREATE)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE: {
        c = (Caption *)calloc(1, sizeof(Caption));
        if (!c)
            return FALSE;
        const CREATESTRUCT *cs = (const CREATESTRUCT *)lParam;
        ParseText(hwnd, c, cs->lpszName, cs->hInstance);
        c->font = CreateFont(-9, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
        SetWindowLongPtr(hwnd, 0, (LONG_PTR)c);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_NCDESTROY:
        if (c->loaded)
            DestroyMenu(c->loaded);
        if (c->font)
            DeleteObject(c->font);
        SetWindowLongPtr(hwnd, 0, 0);
        free(c);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        Paint(hwnd, c);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case CCM_CAPTION_ROLLUP:
    case CCM_CAPTION_ROLLDOWN:
        Roll(hwnd, c, msg == CCM_CAPTION_ROLLUP);
        return 0;
    case CCM_CAPTION_SETTITLE:
        snprintf(c->title, sizeof c->title, "%s", lParam ? (const char *)lParam : "");
        InvalidateRect(hwnd, NULL, TRUE);
        return 0;
    case CCM_CAPTION_ISROLLED:
        return c->rolled ? 1 : 0;
    case CCM_CAPTION_GETMENU:
        if (lParam)
            *(HMENU *)lParam = c->popup;
        return (LRESULT)c->popup;
    case CCM_CAPTION_SETMENU:
        c->popup = (HMENU)lParam;
        return 0;
    case CCM_CAPTION_SETTARGET:
        c->target = (HWND)wParam;
        return 0;
    case CCM_DISABLE:
    case CCM_ENABLE:
        EnableWindow(hwnd, msg == CCM_ENABLE);
        return 0;
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
        // The command window sets its items up as for its own menus.
        return SendMessage(Target(hwnd, c), msg, wParam, lParam);
    case WM_LBUTTONDOWN: {
        RECT glyph, roll, title;
        Parts(hwnd, &glyph, &roll, &title);
        POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        if (PtInRect(&glyph, pt)) {
            OpenMenu(hwnd, c);
        } else if (PtInRect(&roll, pt)) {
            UserRoll(hwnd, c);
        } else {
            HWND top = GetAncestor(hwnd, GA_ROOT);
            POINT sp = pt;
            ClientToScreen(hwnd, &sp);
            if (top)
                SendMessage(top, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(sp.x, sp.y));
        }
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        RECT glyph, roll, title;
        Parts(hwnd, &glyph, &roll, &title);
        POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        if (!PtInRect(&glyph, pt))
            UserRoll(hwnd, c);
        return 0;
    }
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace

namespace zcc {

bool RegisterCaptionBar()
{
    WNDCLASS wc = {};
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = CaptionProc;
    wc.cbWndExtra = sizeof(void *);
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.lpszClassName = CC_CAPTIONBAR_CLASS;
    return RegisterClass(&wc) != 0;
}

} // namespace zcc
