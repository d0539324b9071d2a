// The EDIT class: single-line and multi-line text with a selection, the
// caret keys, number-only and read-only boxes, the EM_ messages and the
// EN_ notifications. Multi-line text keeps "\r\n" between lines.
#include "user/controls.h"
#include "win32.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <vector>

namespace ctl {

namespace {

// Runs one text box per window: EditProc turns messages into changes of an Edit object whose
// pointer sits in the window's extra bytes from WM_NCCREATE to WM_NCDESTROY. Typing, deleting,
// pasting and EM_REPLACESEL meet in Replace, which edits the text and hands over to Changed to
// scroll, repaint and notify; WM_SETTEXT and undo set the text themselves. Caret keys and the
// mouse go through MoveCaret. Positions are byte offsets into text, and line starts are worked out
// afresh from it whenever needed, so no line table has to be kept in step. Paint draws from the
// same state and changes none of it.
struct Edit {
    // Borrowed from whoever sent WM_SETFONT; nothing here deletes it.
    HFONT font = nullptr;
    std::string text;
    int anchor = 0, caret = 0;  // the selection runs between them
    // In bytes, with each "\r\n" counting as two.
    int limit = 30000;
    bool modified = false;
    bool focus = false;
    // True while a drag that began in this box is selecting text; losing the capture clears it.
    bool tracking = false;
    int scrollX = 0;            // pixels scrolled off to the left
    int firstLine = 0;          // multi-line: top visible line
    char password = '*';
    // The whole text as it was before the last Replace, not a list of steps, so there is one level
    // of undo.
    std::string undo;
    bool canUndo = false;
};

DWORD Style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }
bool Multi(HWND h) { return (Style(h) & ES_MULTILINE) != 0; }

int SelMin(const Edit *e) { return std::min(e->anchor, e->caret); }
int SelMax(const Edit *e) { return std::max(e->anchor, e->caret); }

// Line starts of the text (multi-line: after each "\r\n").
std::vector<int> LineStarts(const std::string &t)
{
    // The first entry is 0 even for empty text, so indexing with a line from LineOf is valid.
    // "ab\r\ncde" gives {0, 4}, and a text ending in "\r\n" gets a last, empty line.
    std::vector<int> v{0};
    for (size_t i = 0; i + 1 < t.size(); i++)
        if (t[i] == '\r' && t[i + 1] == '\n')
            v.push_back((int)i + 2);
    return v;
}

// The last line whose start is not beyond pos. A position on the line break counts to the line it
// ends, and one past the text to the last line.
int LineOf(const std::vector<int> &starts, int pos)
{
    int l = 0;
    for (size_t i = 0; i < starts.size(); i++)
        if (starts[i] <= pos)
            l = (int)i;
    return l;
}

int LineEnd(const std::string &t, const std::vector<int> &starts, int line)
{
    if (line + 1 < (int)starts.size())
        return starts[line + 1] - 2;
    return (int)t.size();
}

std::string Shown(HWND h, const Edit *e, const std::string &s)
{
    // One mask character stands for each byte, so offsets into the masked string match offsets
    // into the text. Multi-line boxes are not masked.
    return (Style(h) & ES_PASSWORD) && !Multi(h) ? std::string(s.size(), e->password) : s;
}

// The client area less a one-pixel margin. Painting, hit testing and scrolling share it, so a
// change here moves all three together.
RECT TextRect(HWND h)
{
    RECT rc;
    GetClientRect(h, &rc);
    InflateRect(&rc, -1, -1);
    if (rc.right < rc.left)
        rc.right = rc.left;
    return rc;
}

// Measures the string as it is displayed, mask included, so that caret and hit positions agree
// with what Paint draws.
int Width(HWND h, Edit *e, const std::string &s)
{
    HDC dc = GetDC(h);
    // The old font goes back before the DC is released, since a font should not stay selected in a
    // DC that is given up.
    HGDIOBJ old = SelectObject(dc, DrawFont(e->font));
    std::string shown = Shown(h, e, s);
    int w = TextWidth(dc, shown.c_str(), (int)shown.size());
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    return w;
}

// Keeps the caret inside the visible area.
void ScrollToCaret(HWND h, Edit *e)
{
    RECT rc = TextRect(h);
    auto starts = LineStarts(e->text);
    int line = Multi(h) ? LineOf(starts, e->caret) : 0;
    int ls = Multi(h) ? starts[line] : 0;
    // The caret's distance from the start of its line, before scrolling is taken off.
    int x = Width(h, e, e->text.substr(ls, e->caret - ls));
    int w = rc.right - rc.left;
    // Past the right edge the view jumps so that about a quarter of the width is free beyond the
    // caret, which avoids scrolling at each key. With w = 100 and x = 150, scrollX becomes 150 -
    // 100 + 25 + 2 = 77 and the caret shows at 73.
    if (x - e->scrollX > w - 2)
        e->scrollX = x - w + w / 4 + 2;
    // Past the left edge it jumps back likewise: x = 50 with scrollX = 77 gives 50 - 25 = 25.
    if (x < e->scrollX)
        e->scrollX = std::max(0, x - w / 4);
    if (!(Style(h) & ES_AUTOHSCROLL) && !Multi(h))
        e->scrollX = std::max(0, std::min(e->scrollX, x));
    if (Multi(h)) {
        int lh = LineHeight(e->font);
        // At least one row, so that a box lower than a line of text still follows the caret.
        int rows = std::max(1, (int)(rc.bottom - rc.top) / lh);
        if (line < e->firstLine)
            e->firstLine = line;
        if (line >= e->firstLine + rows)
            e->firstLine = line - rows + 1;
    }
}

// The common end of an edit. Text and caret must be final before the call, because scrolling reads
// them and the owner may query the box from either notification.
void Changed(HWND h, Edit *e, bool notify)
{
    e->modified = true;
    ScrollToCaret(h, e);
    InvalidateRect(h, NULL, FALSE);
    if (notify) {
        Notify(h, EN_UPDATE);
        Notify(h, EN_CHANGE);
    }
}

// Replaces the selection with s, within the limit; false when nothing fitted.
bool Replace(HWND h, Edit *e, std::string s, bool notify)
{
    DWORD st = Style(h);
    if (!Multi(h)) {
        size_t cut = s.find_first_of("\r\n");
        if (cut != std::string::npos)
            s.resize(cut);
    }
    for (auto &c : s) {
        if (st & ES_UPPERCASE)
            c = (char)toupper((unsigned char)c);
        else if (st & ES_LOWERCASE)
            c = (char)tolower((unsigned char)c);
    }
    // The selected bytes are about to go, so they count as free room. With a limit of 10, 9 bytes
    // of text and 3 selected, room is 10 - (9 - 3) = 4.
    int a = SelMin(e), b = SelMax(e);
    int room = e->limit - ((int)e->text.size() - (b - a));
    if ((int)s.size() > room) {
        // Room is negative when the limit was lowered below the present length; nothing is
        // inserted then, but a selection is still removed below.
        s.resize(room > 0 ? room : 0);
        Notify(h, EN_MAXTEXT);
        if (s.empty() && a == b)
            return false;
    }
    // Must be saved before the text changes; it replaces the previous undo copy.
    e->undo = e->text;
    e->canUndo = true;
    e->text.replace(a, b - a, s);
    e->anchor = e->caret = a + (int)s.size();
    Changed(h, e, notify);
    return true;
}

// Turns a client point into the nearest caret offset. Points above the text fall on the first
// visible line and points below it on the last line, which keeps a drag outside the box
// meaningful.
int HitChar(HWND h, Edit *e, POINT p)
{
    RECT rc = TextRect(h);
    auto starts = LineStarts(e->text);
    int line = 0;
    if (Multi(h)) {
        int lh = LineHeight(e->font);
        // With a line height of 16, firstLine 2 and a point 40 pixels down, the line is 2 + 40 /
        // 16 = 4.
        line = e->firstLine + std::max(0, (int)(p.y - rc.top)) / lh;
        if (line >= (int)starts.size())
            line = (int)starts.size() - 1;
    }
    int ls = Multi(h) ? starts[line] : 0;
    int le = Multi(h) ? LineEnd(e->text, starts, line) : (int)e->text.size();
    int x = p.x - rc.left + e->scrollX;
    int best = ls;
    // Measures ever longer prefixes of the line until one passes the point; the whole prefix is
    // measured each time rather than adding up single characters.
    for (int i = ls; i <= le; i++) {
        int w = Width(h, e, e->text.substr(ls, i - ls));
        if (w <= x + 2)
            best = i;
        else
            break;
    }
    // Round to the nearer side of the character.
    if (best < le) {
        int w1 = Width(h, e, e->text.substr(ls, best - ls));
        int w2 = Width(h, e, e->text.substr(ls, best + 1 - ls));
        // If the character spans 20 to 28, its middle is 24: x = 25 puts the caret after it, x =
        // 23 before it.
        if (x > (w1 + w2) / 2)
            best++;
    }
    return best;
}

void Paint(HWND h, HDC dc)
{
    Edit *e = State<Edit>(h);
    DWORD st = Style(h);
    RECT all;
    GetClientRect(h, &all);
    bool gray = (st & (ES_READONLY | WS_DISABLED)) != 0;
    // Asked for before GetTextColor below, because the parent may set the DC's text colour while
    // it answers the colour message.
    HBRUSH br = ParentBrush(h, dc, gray ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(dc, &all, br);
    COLORREF textColor = (st & WS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : GetTextColor(dc);
    RECT rc = TextRect(h);
    HGDIOBJ oldFont = SelectObject(dc, DrawFont(e->font));
    // Confines text to the inner rectangle, as scrolled lines start left of it and long ones run
    // past its right side. Selecting a clip region copies it, so clip remains ours to delete at
    // the end.
    HRGN clip = CreateRectRgn(rc.left, rc.top, rc.right, rc.bottom);
    SelectClipRgn(dc, clip);
    SetBkMode(dc, TRANSPARENT);
    int lh = LineHeight(e->font);
    auto starts = LineStarts(e->text);
    int first = Multi(h) ? e->firstLine : 0;
    int last = Multi(h) ? (int)starts.size() - 1 : 0;
    int a = SelMin(e), b = SelMax(e);
    bool showSel = e->focus || (st & ES_NOHIDESEL);
    for (int line = first; line <= last; line++) {
        int y = rc.top + (line - first) * lh;
        if (y > rc.bottom)
            break;
        int ls = Multi(h) ? starts[line] : 0;
        int le = Multi(h) ? LineEnd(e->text, starts, line) : (int)e->text.size();
        std::string shown = Shown(h, e, e->text.substr(ls, le - ls));
        int x0 = rc.left - e->scrollX;
        int textW = TextWidth(dc, shown.c_str(), (int)shown.size());
        // Centred and right-aligned text is placed by its own width, and scrollX plays no part.
        if (!Multi(h)) {
            if ((st & 3) == ES_CENTER)
                x0 = rc.left + ((rc.right - rc.left) - textW) / 2;
            else if ((st & 3) == ES_RIGHT)
                x0 = rc.right - textW - 1;
        }
        SetTextColor(dc, textColor);
        TextOut(dc, x0, y, shown.c_str(), (int)shown.size());
        // The part of the selection that lies on this line: selection 3 to 7 on a line from 5 to 9
        // gives 5 to 7. An empty result means that the line has no highlight.
        int sa = std::max(a, ls), sb = std::min(b, le);
        if (showSel && sa < sb) {
            int xa = x0 + TextWidth(dc, shown.c_str(), sa - ls);
            int xb = x0 + TextWidth(dc, shown.c_str(), sb - ls);
            RECT sel = {xa, y, xb, y + lh};
            // The line is already drawn in its normal colour; the highlight covers the selected
            // stretch and that stretch is drawn again on top.
            FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            TextOut(dc, xa, y, shown.c_str() + (sa - ls), sb - sa);
        }
        // The caret is a one-pixel bar painted here, so moving it needs an InvalidateRect to show.
        if (e->focus && e->caret >= ls && e->caret <= le) {
            int xc = x0 + TextWidth(dc, shown.c_str(), e->caret - ls);
            RECT caret = {xc, y, xc + 1, y + lh};
            FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
        }
    }
    SelectClipRgn(dc, NULL);
    DeleteObject(clip);
    SelectObject(dc, oldFont);
}

// Takes a position beyond either end and clamps it, so callers may pass caret - 1 or caret + 1
// unchecked. With extend the anchor stays and the selection grows or shrinks; without it the
// selection collapses.
void MoveCaret(HWND h, Edit *e, int pos, bool extend)
{
    pos = std::max(0, std::min(pos, (int)e->text.size()));
    // Never land between "\r" and "\n".
    if (pos > 0 && pos < (int)e->text.size() && e->text[pos - 1] == '\r' && e->text[pos] == '\n')
        pos += pos > e->caret ? 1 : -1;
    e->caret = pos;
    if (!extend)
        e->anchor = pos;
    ScrollToCaret(h, e);
    InvalidateRect(h, NULL, FALSE);
}

void KeyDown(HWND h, Edit *e, WPARAM vk)
{
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    auto starts = LineStarts(e->text);
    int line = LineOf(starts, e->caret);
    switch (vk) {
    case VK_LEFT:
        // With a selection and no Shift, the arrow only drops the selection and leaves the caret
        // at its edge on that side.
        if (!shift && e->anchor != e->caret)
            MoveCaret(h, e, SelMin(e), false);
        else
            MoveCaret(h, e, e->caret - 1, shift);
        break;
    case VK_RIGHT:
        if (!shift && e->anchor != e->caret)
            MoveCaret(h, e, SelMax(e), false);
        else
            MoveCaret(h, e, e->caret + 1, shift);
        break;
    case VK_HOME:
        MoveCaret(h, e, ctrl || !Multi(h) ? 0 : starts[line], shift);
        break;
    case VK_END:
        MoveCaret(h, e, ctrl || !Multi(h) ? (int)e->text.size() : LineEnd(e->text, starts, line), shift);
        break;
    case VK_UP:
    case VK_DOWN:
        if (Multi(h)) {
            int target = line + (vk == VK_UP ? -1 : 1);
            if (target < 0 || target >= (int)starts.size())
                break;
            // The column is counted in bytes and cut to the target line's length. It is not
            // remembered, so passing a short line loses the original column.
            int col = e->caret - starts[line];
            int len = LineEnd(e->text, starts, target) - starts[target];
            MoveCaret(h, e, starts[target] + std::min(col, len), shift);
        }
        break;
    case VK_DELETE:
        if (Style(h) & ES_READONLY)
            break;
        if (shift) {
            SendMessageA(h, WM_CUT, 0, 0);
            break;
        }
        if (e->anchor == e->caret) {
            if (e->caret >= (int)e->text.size())
                break;
            // Selects the character after the caret, or a whole line break, so that Replace with
            // an empty string removes it.
            e->caret += (e->text.compare(e->caret, 2, "\r\n") == 0) ? 2 : 1;
        }
        Replace(h, e, "", true);
        break;
    case VK_INSERT:
        if (shift)
            SendMessageA(h, WM_PASTE, 0, 0);
        else if (ctrl)
            SendMessageA(h, WM_COPY, 0, 0);
        break;
    }
}

void Char(HWND h, Edit *e, WPARAM ch)
{
    DWORD st = Style(h);
    switch (ch) {
    // Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+Z arrive as these control characters. They come before the
    // read-only test because copying has to work there too; cut and paste test the style in their
    // own handlers.
    case 3: SendMessageA(h, WM_COPY, 0, 0); return;
    case 0x16: SendMessageA(h, WM_PASTE, 0, 0); return;
    case 0x18: SendMessageA(h, WM_CUT, 0, 0); return;
    case 0x1A: SendMessageA(h, WM_UNDO, 0, 0); return;
    }
    if (st & ES_READONLY)
        return;
    if (ch == 8) {
        if (e->anchor == e->caret) {
            if (e->caret == 0)
                return;
            // Backspace moves the anchor back instead of the caret, taking both bytes of a line
            // break so that no lone "\r" is left behind.
            e->anchor = e->caret - ((e->caret >= 2 && e->text.compare(e->caret - 2, 2, "\r\n") == 0) ? 2 : 1);
        }
        Replace(h, e, "", true);
        return;
    }
    if (ch == '\r') {
        if (Multi(h))
            Replace(h, e, "\r\n", true);
        return;
    }
    if (ch < ' ' && ch != '\t')
        return;
    if (ch == '\t' && !Multi(h))
        return;
    if ((st & ES_NUMBER) && !isdigit((int)ch)) {
        MessageBeep(0);
        return;
    }
    Replace(h, e, std::string(1, (char)ch), true);
}

// The selection as CF_TEXT on the clipboard.
static void CopySelection(HWND h, Edit *e)
{
    int a = std::min(e->anchor, e->caret), b = std::max(e->anchor, e->caret);
    if (!OpenClipboard(h))
        return;
    EmptyClipboard();
    // One byte more than the selection, for the terminator that CF_TEXT requires.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, (SIZE_T)(b - a) + 1);
    if (char *p = mem ? (char *)GlobalLock(mem) : NULL) {
        memcpy(p, e->text.data() + a, (size_t)(b - a));
        p[b - a] = 0;
        GlobalUnlock(mem);
        // After success the clipboard owns the memory and it must not be freed here; only a
        // refused block is still ours.
        if (!SetClipboardData(CF_TEXT, mem))
            GlobalFree(mem);
    }
    CloseClipboard();
}

// The clipboard's text in place of the selection; a single-line edit takes
// it up to its first line break.
static void PasteText(HWND h, Edit *e)
{
    if (!OpenClipboard(h))
        return;
    std::string text;
    HGLOBAL mem = GetClipboardData(CF_TEXT);
    if (const char *p = mem ? (const char *)GlobalLock(mem) : NULL) {
        // The length is bounded by the block's size, in case the data has no terminator. The copy
        // is made before CloseClipboard, since the handle belongs to the clipboard.
        size_t n = strnlen(p, GlobalSize(mem));
        text.assign(p, n);
        GlobalUnlock(mem);
    }
    CloseClipboard();
    // Cutting here as well as in Replace matters when the text begins with a line break: it
    // becomes empty, and the test below then leaves the selection in place.
    if (!(Style(h) & ES_MULTILINE)) {
        size_t end = text.find_first_of("\r\n");
        if (end != std::string::npos)
            text.resize(end);
    }
    if (!text.empty())
        Replace(h, e, text.c_str(), true);
}

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Edit *e = State<Edit>(h);
    // Messages can arrive before WM_NCCREATE and after WM_NCDESTROY, when there is no state; they
    // get the default handling.
    if (!e && msg != WM_NCCREATE)
        return DefWindowProcA(h, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE: {
        e = new (std::nothrow) Edit;
        if (!e)
            return FALSE;
        SetWindowLongPtrA(h, 0, (LONG_PTR)e);
        LPCREATESTRUCT cs = (LPCREATESTRUCT)lParam;
        if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            e->text = cs->lpszName;
        return DefWindowProcA(h, msg, wParam, lParam);
    }
    case WM_NCDESTROY:
        // The slot is cleared before the delete, so that a later message finds null and not a dead
        // pointer.
        SetWindowLongPtrA(h, 0, 0);
        delete e;
        return DefWindowProcA(h, msg, wParam, lParam);
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so erasing first would only add flicker.
        return 1;
    case WM_PAINT:
        PaintWith(h, Paint);
        return 0;
    case WM_SETFONT:
        e->font = (HFONT)wParam;
        if (LOWORD(lParam))
            InvalidateRect(h, NULL, TRUE);
        return 0;
    case WM_GETFONT:
        return (LRESULT)e->font;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // Without this a dialog would take Enter for its default button and no line break could be
        // typed.
        if (Multi(h) && (Style(h) & ES_WANTRETURN))
            code |= DLGC_WANTALLKEYS;
        LPMSG m = (LPMSG)lParam;
        if (Multi(h) && m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN && (Style(h) & ES_WANTRETURN))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETTEXT: {
        DefWindowProcA(h, msg, wParam, lParam);
        e->text = lParam ? (LPCSTR)lParam : "";
        if ((int)e->text.size() > e->limit)
            e->text.resize(e->limit);
        // Offsets into the old text may lie beyond the new one, so caret and scrolling start again
        // from zero.
        e->anchor = e->caret = 0;
        e->scrollX = 0;
        e->firstLine = 0;
        e->modified = false;
        e->canUndo = false;
        InvalidateRect(h, NULL, TRUE);
        Notify(h, EN_UPDATE);
        Notify(h, EN_CHANGE);
        return TRUE;
    }
    case WM_GETTEXT: {
        if (!lParam || wParam == 0)
            return 0;
        // wParam counts the terminator: a buffer of 5 receives 4 bytes of "abcdef" and a zero, and
        // 4 is returned.
        size_t n = std::min(e->text.size(), (size_t)wParam - 1);
        memcpy((char *)lParam, e->text.data(), n);
        ((char *)lParam)[n] = '\0';
        return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH:
        return (LRESULT)e->text.size();
    case WM_SETFOCUS:
        e->focus = true;
        InvalidateRect(h, NULL, FALSE);
        Notify(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        e->focus = false;
        InvalidateRect(h, NULL, FALSE);
        Notify(h, EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        InvalidateRect(h, NULL, TRUE);
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(h);
        POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        MoveCaret(h, e, HitChar(h, e, p), (wParam & MK_SHIFT) != 0);
        e->tracking = true;
        // With the capture, moves and the button release still reach the box when the pointer
        // leaves it.
        SetCapture(h);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (e->tracking) {
            POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            MoveCaret(h, e, HitChar(h, e, p), true);
        }
        return 0;
    case WM_LBUTTONUP:
        if (e->tracking) {
            // Cleared first, because ReleaseCapture itself brings a WM_CAPTURECHANGED.
            e->tracking = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        e->tracking = false;
        return 0;
    case WM_LBUTTONDBLCLK: {
        // A word: the run of non-spaces around the caret.
        int a = e->caret, b = e->caret;
        // The first click of the pair has already placed the caret. With "foo bar" and the caret
        // at 5, a stops at 4 and b at 7.
        while (a > 0 && !isspace((unsigned char)e->text[a - 1]))
            a--;
        while (b < (int)e->text.size() && !isspace((unsigned char)e->text[b]))
            b++;
        e->anchor = a;
        MoveCaret(h, e, b, true);
        return 0;
    }
    case WM_KEYDOWN:
        KeyDown(h, e, wParam);
        return 0;
    case WM_CHAR:
        Char(h, e, wParam);
        return 0;
    case WM_COPY:
    case WM_CUT:
        // Masked text does not go to the clipboard.
        if (e->anchor != e->caret && !(Style(h) & ES_PASSWORD))
            CopySelection(h, e);
        if (msg == WM_CUT && !(Style(h) & ES_READONLY) && e->anchor != e->caret)
            Replace(h, e, "", true);
        return 0;
    case WM_PASTE:
        if (!(Style(h) & ES_READONLY))
            PasteText(h, e);
        return 0;
    case WM_CLEAR:
        if (!(Style(h) & ES_READONLY) && e->anchor != e->caret)
            Replace(h, e, "", true);
        return 0;
    case WM_UNDO:
    case EM_UNDO:
        if (e->canUndo) {
            // Swapping keeps the newer text in undo, so a second undo brings it back.
            std::swap(e->text, e->undo);
            e->anchor = e->caret = (int)e->text.size();
            Changed(h, e, true);
        }
        return TRUE;
    case EM_CANUNDO:
        return e->canUndo;
    case EM_EMPTYUNDOBUFFER:
        e->canUndo = false;
        return 0;
    case EM_GETSEL:
        if (wParam)
            *(DWORD *)wParam = (DWORD)SelMin(e);
        if (lParam)
            *(DWORD *)lParam = (DWORD)SelMax(e);
        // The return value has only 16 bits for each end, so larger offsets are capped at 65535;
        // the two pointers receive the full values.
        return MAKELRESULT(std::min(SelMin(e), 0xFFFF), std::min(SelMax(e), 0xFFFF));
    case EM_SETSEL: {
        int n = (int)e->text.size();
        int a = (int)wParam, b = (int)lParam;
        if (a == -1) {
            e->anchor = e->caret;
        } else {
            // Out-of-range ends mean the end of the text, so the usual 0 and -1 select everything.
            if (a < 0 || a > n)
                a = n;
            if (b < 0 || b > n)
                b = n;
            e->anchor = a;
            e->caret = b;
        }
        ScrollToCaret(h, e);
        InvalidateRect(h, NULL, FALSE);
        return 0;
    }
    case EM_REPLACESEL:
        Replace(h, e, lParam ? (LPCSTR)lParam : "", true);
        return 0;
    case EM_GETMODIFY:
        return e->modified;
    case EM_SETMODIFY:
        e->modified = wParam != 0;
        return 0;
    case EM_LIMITTEXT:
        // Zero asks for the largest limit. Existing text is not shortened; the limit acts on later
        // changes.
        e->limit = wParam ? (int)std::min<WPARAM>(wParam, 0x7FFFFFFE) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return e->limit;
    case EM_SETREADONLY: {
        LONG st = GetWindowLongA(h, GWL_STYLE);
        SetWindowLongA(h, GWL_STYLE, wParam ? (st | ES_READONLY) : (st & ~ES_READONLY));
        InvalidateRect(h, NULL, TRUE);
        return TRUE;
    }
    case EM_SETPASSWORDCHAR:
        e->password = wParam ? (char)wParam : '*';
        InvalidateRect(h, NULL, TRUE);
        return 0;
    case EM_GETLINECOUNT:
        return (LRESULT)LineStarts(e->text).size();
    case EM_LINEINDEX: {
        auto starts = LineStarts(e->text);
        int line = (int)wParam == -1 ? LineOf(starts, e->caret) : (int)wParam;
        return line >= 0 && line < (int)starts.size() ? starts[line] : -1;
    }
    case EM_LINEFROMCHAR: {
        auto starts = LineStarts(e->text);
        return LineOf(starts, (int)wParam == -1 ? e->caret : (int)wParam);
    }
    case EM_LINELENGTH: {
        auto starts = LineStarts(e->text);
        int line = LineOf(starts, (int)wParam == -1 ? e->caret : (int)wParam);
        return LineEnd(e->text, starts, line) - starts[line];
    }
    case EM_GETLINE: {
        auto starts = LineStarts(e->text);
        int line = (int)wParam;
        if (line < 0 || line >= (int)starts.size() || !lParam)
            return 0;
        int len = LineEnd(e->text, starts, line) - starts[line];
        // The caller puts the buffer's capacity in its first two bytes, which must be read before
        // the copy overwrites them. No terminator is added.
        WORD max = *(WORD *)lParam;
        int n = std::min(len, (int)max);
        memcpy((char *)lParam, e->text.data() + starts[line], n);
        return n;
    }
    case EM_GETFIRSTVISIBLELINE:
        return e->firstLine;
    case EM_SCROLLCARET:
        ScrollToCaret(h, e);
        InvalidateRect(h, NULL, FALSE);
        return TRUE;
    case EM_GETRECT:
        if (lParam)
            *(RECT *)lParam = TextRect(h);
        return 0;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

} // namespace

void RegisterEdit()
{
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all, and word selection depends on
    // it.
    RegisterControl("EDIT", EditProc, CS_DBLCLKS, LoadCursorA(NULL, IDC_IBEAM));
}

} // namespace ctl
