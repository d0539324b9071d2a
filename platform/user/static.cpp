// The STATIC class: text (left, centred, right, simple, without word
// wrap), icons, filled rectangles, frames and etched lines; SS_NOTIFY
// clicks.
#include "user/controls.h"
#include "win32.h"

#include <strings.h>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ctl {

namespace {

struct Static {
    HFONT font = nullptr;
    HICON icon = nullptr;
};

UINT Type(HWND h)
{
    // The masked bits hold one number, not separate flags, so types are compared with == and not
    // tested with &.
    return (UINT)GetWindowLongA(h, GWL_STYLE) & SS_TYPEMASK;
}

void LoadIconFromText(HWND h, Static *s, LPCSTR text)
{
    // Empty text leaves the current icon in place, while a name that is not found clears it.
    if (!text || !*text)
        return;
    HINSTANCE inst = (HINSTANCE)GetWindowLongPtrA(h, GWLP_HINSTANCE);
    HICON icon = nullptr;
    // "#5" is tried as number 5 in the window's module, then as text, and last as number 5 among
    // the system icons, which a null instance selects.
    if (text[0] == '#')
        icon = LoadIcon(inst, MAKEINTRESOURCE(atoi(text + 1)));
    if (!icon)
        icon = LoadIcon(inst, text);
    if (!icon && text[0] == '#')
        icon = LoadIcon(NULL, MAKEINTRESOURCE(atoi(text + 1)));
    s->icon = icon;
    // The control takes the icon's size unless a style asks for centring or real size.
    if (icon && !(GetWindowLongA(h, GWL_STYLE) & (SS_CENTERIMAGE | SS_REALSIZEIMAGE)))
        SetWindowPos(h, NULL, 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Paint(HWND h, HDC dc)
{
    Static *s = State<Static>(h);
    DWORD style = (DWORD)GetWindowLongA(h, GWL_STYLE);
    RECT rc;
    GetClientRect(h, &rc);
    UINT type = style & SS_TYPEMASK;
    // Types that draw no text return from inside the switch; the rest go on to the text code below
    // it.
    switch (type) {
    case SS_ICON: {
        HBRUSH br = ParentBrush(h, dc, WM_CTLCOLORSTATIC);
        FillRect(dc, &rc, br);
        if (s->icon) {
            int x = 0, y = 0;
            // With a control 100 wide and an icon 32 wide, x is 34.
            if (style & SS_CENTERIMAGE) {
                x = (rc.right - GetSystemMetrics(SM_CXICON)) / 2;
                y = (rc.bottom - GetSystemMetrics(SM_CYICON)) / 2;
            }
            DrawIcon(dc, x, y, s->icon);
        }
        return;
    }
    case SS_BLACKRECT: case SS_GRAYRECT: case SS_WHITERECT: {
        int c = type == SS_BLACKRECT ? COLOR_WINDOWFRAME : type == SS_GRAYRECT ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT;
        FillRect(dc, &rc, GetSysColorBrush(c));
        return;
    }
    case SS_BLACKFRAME: case SS_GRAYFRAME: case SS_WHITEFRAME: {
        int c = type == SS_BLACKFRAME ? COLOR_WINDOWFRAME : type == SS_GRAYFRAME ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT;
        FrameRect(dc, &rc, GetSysColorBrush(c));
        return;
    }
    case SS_ETCHEDHORZ: case SS_ETCHEDVERT: case SS_ETCHEDFRAME: {
        // An etched edge is two pixels thick, so a line is a rectangle of that thickness with only
        // its two long sides drawn.
        RECT r = rc;
        if (type == SS_ETCHEDHORZ)
            r.bottom = r.top + 2;
        else if (type == SS_ETCHEDVERT)
            r.right = r.left + 2;
        DrawEdge(dc, &r, EDGE_ETCHED, type == SS_ETCHEDHORZ ? BF_TOP | BF_BOTTOM : type == SS_ETCHEDVERT ? BF_LEFT | BF_RIGHT : BF_RECT);
        return;
    }
    case SS_OWNERDRAW: {
        DRAWITEMSTRUCT dis;
        memset(&dis, 0, sizeof dis);
        dis.CtlType = ODT_STATIC;
        dis.CtlID = (UINT)GetDlgCtrlID(h);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = rc;
        // dis lives on the stack, so the parent can use it only while it handles this message.
        SendMessageA(GetParent(h), WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
        return;
    }
    default:
        break;
    }
    HBRUSH br = ParentBrush(h, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &rc, br);
    char text[2048];
    // Text beyond 2047 characters is not drawn, as one byte goes to the terminator.
    int n = GetWindowTextA(h, text, sizeof text);
    if (n <= 0)
        return;
    UINT flags = DT_EXPANDTABS;
    switch (type) {
    case SS_CENTER: flags |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: flags |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE: case SS_LEFTNOWORDWRAP: flags |= DT_LEFT | DT_SINGLELINE; break;
    default: flags |= DT_LEFT | DT_WORDBREAK; break;
    }
    if (style & SS_NOPREFIX)
        flags |= DT_NOPREFIX;
    // DT_VCENTER works only together with DT_SINGLELINE, so word breaking has to go.
    if (style & SS_CENTERIMAGE)
        flags = (flags & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    HGDIOBJ old = SelectObject(dc, DrawFont(s->font));
    SetBkMode(dc, TRANSPARENT);
    // Set after ParentBrush, because the parent may choose a text colour while handling
    // WM_CTLCOLORSTATIC and grey must win.
    if (style & WS_DISABLED)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text, n, &rc, flags);
    SelectObject(dc, old);
}

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Static *s = State<Static>(h);
    LRESULT life;
    if (Lifetime<Static>(h, msg, wParam, lParam, &life))
        return life;
    if (!s)
        return DefWindowProcA(h, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        if (Type(h) == SS_ICON)
            LoadIconFromText(h, s, ((LPCREATESTRUCT)lParam)->lpszName);
        return 0;
    case WM_NCHITTEST:
        // HTTRANSPARENT lets the mouse fall through to the window beneath, so a control without
        // SS_NOTIFY gets no clicks.
        return (GetWindowLongA(h, GWL_STYLE) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
        if (GetWindowLongA(h, GWL_STYLE) & SS_NOTIFY)
            Notify(h, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (GetWindowLongA(h, GWL_STYLE) & SS_NOTIFY)
            Notify(h, STN_DBLCLK);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintWith(h, Paint);
        return 0;
    case WM_SETFONT:
        s->font = (HFONT)wParam;
        if (LOWORD(lParam))
            InvalidateRect(h, NULL, TRUE);
        return 0;
    case WM_GETFONT:
        return (LRESULT)s->font;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_SETTEXT: {
        // The default procedure stores the text first, so Paint reads the new text; for an icon
        // control the text also names the icon to load.
        LRESULT r = DefWindowProcA(h, msg, wParam, lParam);
        if (Type(h) == SS_ICON)
            LoadIconFromText(h, s, (LPCSTR)lParam);
        InvalidateRect(h, NULL, TRUE);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(h, NULL, TRUE);
        return 0;
    case STM_SETICON: {
        // The previous icon goes back to the caller. Unlike an icon loaded from text, this one
        // does not resize the control.
        HICON old = s->icon;
        s->icon = (HICON)wParam;
        InvalidateRect(h, NULL, TRUE);
        return (LRESULT)old;
    }
    case STM_GETICON:
        return (LRESULT)s->icon;
    case STM_SETIMAGE:
        // STM_SETIMAGE carries the type in wParam and the handle in lParam, while STM_SETICON
        // expects the handle in wParam, hence the move; other image types answer 0.
        if (wParam == IMAGE_ICON)
            return StaticProc(h, STM_SETICON, (WPARAM)lParam, 0);
        return 0;
    case STM_GETIMAGE:
        return wParam == IMAGE_ICON ? (LRESULT)s->icon : 0;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

} // namespace

void RegisterStatic()
{
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive, and so for STN_DBLCLK.
    RegisterControl("STATIC", StaticProc, CS_DBLCLKS, LoadCursorA(NULL, IDC_ARROW));
}

} // namespace ctl
