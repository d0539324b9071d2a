// The status bar along the bottom of the frame: a progress pane and a
// message pane drawn into a bitmap of the whole bar, and the progress
// record that each image window keeps for its task. Text and progress
// come from the user-interface thread and from task threads alike: every
// draw and copy to the window is made under one lock, with a device
// context of its own.
#include "shell/shell.h"
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "resources/commands.h"
#include "resources/messages.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// Runs a child window whose picture is kept in a bitmap: text is drawn into the bitmap and copied
// out, and WM_PAINT only copies. The progress strip is the exception, painted straight onto the
// window. The frame's window slot 8 holds the bar's handle and the bar's slot 0 holds its record,
// so every entry point finds its state through these two and does nothing when either is empty. A
// task calls Progress with a positive total, then negative steps, then zero, while StatusText
// keeps its latest message in the same image record.
struct STATUSPANESTRUCT {
    DWORD flags;                 // non-zero: sunken frame; 4: the text is the bar's
    RECT rect;                   // in bar coordinates
    char *text;
    HBITMAP bitmap;
    void (*draw)(void);
};

enum { STATUS_PANES = 2, STATUS_PROGRESS = 0, STATUS_MESSAGE = 1 };

struct STATUSBARSTRUCT {
    LONG height;
    LONG bitmapWidth;            // the screen width when the bitmap was built
    HBITMAP bitmap;              // the whole bar as last drawn
    HFONT font;
    // The message pane's last text, kept because rebuilding the bitmap erases it and it must be
    // drawn again.
    char message[64];
    LONG paneCount;
    STATUSPANESTRUCT panes[STATUS_PANES];
};

// The template copied into each new bar. It stays unchanged, so PlaceBar can work out the message
// pane's right edge from the original 268 each time.
const STATUSBARSTRUCT StatusBarDescriptor = {
    22, 0, NULL, NULL, "", STATUS_PANES,
    {{3, {8, 2, 70, 18}, NULL, NULL, NULL}, {5, {72, 2, 268, 18}, NULL, NULL, NULL}},
};

const int StatusBarId = 2020;
const int StatusTimerId = 105;
const UINT UM_PLACEBAR = WM_USER + 1;  // the frame's client size in lParam

CRITICAL_SECTION *StatusLock(void)
{
    static CRITICAL_SECTION lock;
    // A local static is initialised exactly once even when two threads arrive together, so the
    // lock is ready before either can enter it.
    static bool made = [] {
        InitializeCriticalSection(&lock);
        return true;
    }();
    (void)made;
    return &lock;
}

// Releases the lock on every return path. A thread that already holds it may enter again.
struct StatusLocked {
    StatusLocked() { EnterCriticalSection(StatusLock()); }
    ~StatusLocked() { LeaveCriticalSection(StatusLock()); }
};

HWND StatusBarWindow(void)
{
    // The frame's window class must reserve extra bytes for a pointer at offset 8.
    return hwndFrame ? (HWND)GetWindowLongPtr(hwndFrame, 8) : NULL;
}

// Null while the window is being created and after FreeBar, so callers test the result before
// using it.
STATUSBARSTRUCT *BarRecord(HWND bar)
{
    return bar ? (STATUSBARSTRUCT *)GetWindowLongPtr(bar, 0) : NULL;
}

IMAGEWINSTRUCT *ImageRecordOf(HWND window)
{
    // The window's slot 0 is taken for an image record without further checks, so pass only
    // windows that keep one there, or null.
    return window && IsWindow(window) ? (IMAGEWINSTRUCT *)GetWindowLongPtr(window, 0) : NULL;
}

// A kept text: 63 characters at most.
void CopyText(char *to, const char *from)
{
    // Stops at 63 so that the terminator fits the 64-byte fields this fills.
    size_t n = strnlen(from, 63);
    memcpy(to, from, n);
    to[n] = 0;
}

// The bar's face, its top line and each pane's sunken frame.
void BuildBarBitmap(HWND bar, STATUSBARSTRUCT *sb)
{
    // The caller holds the lock. If the new bitmap cannot be made, sb->bitmap is left null, and
    // DrawPaneText and BlitBar then do nothing.
    if (sb->bitmap)
        DeleteObject(sb->bitmap);
    HDC screen = GetDC(NULL);
    sb->bitmapWidth = GetDeviceCaps(screen, HORZRES);
    // Made from the screen's context, since a fresh memory context would give a monochrome bitmap.
    // Screen width lets it cover the bar as the frame grows.
    sb->bitmap = CreateCompatibleBitmap(screen, sb->bitmapWidth, sb->height);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(NULL, screen);
    if (!sb->bitmap || !dc) {
        if (dc)
            DeleteDC(dc);
        return;
    }
    HGDIOBJ old = SelectObject(dc, sb->bitmap);
    RECT all = {0, 0, sb->bitmapWidth, sb->height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveToEx(dc, 0, 0, NULL);
    LineTo(dc, sb->bitmapWidth, 0);
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    for (int i = 0; i < sb->paneCount; i++) {
        const RECT &r = sb->panes[i].rect;
        if (!sb->panes[i].flags)
            continue;
        SelectObject(dc, GetStockObject(WHITE_PEN));
        // White right and bottom edges with shadowed left and top edges look sunken. LineTo omits
        // its end pixel, hence left - 1: for the pane {8, 2, 70, 18} the bottom line covers x from
        // 70 down to 8.
        MoveToEx(dc, r.right, r.top, NULL);
        LineTo(dc, r.right, r.bottom);
        LineTo(dc, r.left - 1, r.bottom);
        SelectObject(dc, shadow);
        MoveToEx(dc, r.left, r.bottom - 1, NULL);
        LineTo(dc, r.left, r.top);
        LineTo(dc, r.right, r.top);
    }
    // GDI does not delete a pen that is still selected, so the old one goes back before the shadow
    // pen is deleted.
    SelectObject(dc, oldPen);
    DeleteObject(shadow);
    SelectObject(dc, old);
    DeleteDC(dc);
    (void)bar;
}

// Copies a rectangle of the bar bitmap to the window. The caller holds the lock.
void BlitBar(HWND bar, STATUSBARSTRUCT *sb, const RECT *r, HDC target)
{
    if (!sb->bitmap)
        return;
    // A context passed in, as from BeginPaint, stays the caller's to release; only one obtained
    // here is released below.
    HDC dc = target ? target : GetDC(bar);
    if (!dc)
        return;
    HDC mem = CreateCompatibleDC(dc);
    if (mem) {
        HGDIOBJ old = SelectObject(mem, sb->bitmap);
        BitBlt(dc, r->left, r->top, r->right - r->left, r->bottom - r->top, mem, r->left, r->top, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    if (!target)
        ReleaseDC(bar, dc);
}

// Writes text into a pane of the bar bitmap and shows it. The caller
// holds the lock; 0 when the bar cannot draw.
int DrawPaneText(HWND bar, STATUSBARSTRUCT *sb, int pane, const char *text)
{
    if (!sb || !sb->font || !sb->bitmap || pane < 0 || pane >= sb->paneCount)
        return 0;
    HDC screen = GetDC(bar);
    if (!screen)
        return 0;
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(bar, screen);
    if (!dc)
        return 0;
    HGDIOBJ oldBitmap = SelectObject(dc, sb->bitmap);
    HGDIOBJ oldFont = SelectObject(dc, sb->font);
    RECT r = sb->panes[pane].rect;
    // Clears the old text but spares the frame: the shadow lines lie on left and top, and FillRect
    // leaves out the right and bottom edges where the white lines are.
    RECT inner = {r.left + 1, r.top + 1, r.right, r.bottom};
    FillRect(dc, &inner, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT textRect = {r.left + 2, r.top + 1, r.right, r.bottom};
    DrawText(dc, text, -1, &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    // A bitmap can be selected into only one context at a time, so it must be released here before
    // BlitBar selects it into its own.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    BlitBar(bar, sb, &r, NULL);
    return 1;
}

// Places the bar along the bottom of a frame client of width x height.
void PlaceBar(HWND bar, STATUSBARSTRUCT *sb, int width, int height)
{
    // A client area lower than the bar leaves the bar where it was.
    if (sb->height > height)
        return;
    // The extra pixels push the window's one-pixel border past the frame's left, right and bottom
    // edges, leaving only the top border in view.
    MoveWindow(bar, -1, height - sb->height, width + 2, sb->height + 1, TRUE);
    const STATUSPANESTRUCT *built = StatusBarDescriptor.panes;
    // Once the pane has been stretched, later sizes must be worked out again even at 640 or less.
    // A width of 800 moves the right edge to 268 + 160 = 428, and going back to 640 restores 268.
    bool widened = sb->panes[STATUS_MESSAGE].rect.right != built[STATUS_MESSAGE].rect.right;
    if (width <= 640 && !widened)
        return;
    int grow = width - 640;
    StatusLocked locked;
    // The message pane is the last, so only its right edge moves.
    sb->panes[STATUS_MESSAGE].rect.right = built[STATUS_MESSAGE].rect.right + grow;
    BuildBarBitmap(bar, sb);
    DrawPaneText(bar, sb, STATUS_MESSAGE, sb->message);
}

// Frees the record and clears both slots under one hold of the lock, so a task thread waiting to
// draw finds no bar afterwards instead of a freed record.
void FreeBar(HWND bar)
{
    STATUSBARSTRUCT *sb = BarRecord(bar);
    KillTimer(bar, StatusTimerId);
    StatusLocked locked;
    if (sb) {
        if (sb->font)
            DeleteObject(sb->font);
        if (sb->bitmap)
            DeleteObject(sb->bitmap);
        for (int i = 0; i < sb->paneCount; i++) {
            // Only a pane with flag 4 owns its text; other panes' text is not freed here.
            if (sb->panes[i].flags & 4)
                MemFree(sb->panes[i].text);
            if (sb->panes[i].bitmap)
                DeleteObject(sb->panes[i].bitmap);
        }
        MemFree(sb);
    }
    SetWindowLongPtr(bar, 0, 0);
    // Cleared only while the frame still names this bar, so another bar's handle is not lost.
    if (hwndFrame && StatusBarWindow() == bar)
        SetWindowLongPtr(hwndFrame, 8, 0);
}

LRESULT CALLBACK StatusBarWndProc(HWND bar, UINT msg, WPARAM wParam, LPARAM lParam)
{
    STATUSBARSTRUCT *sb = BarRecord(bar);
    switch (msg) {
    case UM_PLACEBAR:
        if (sb)
            PlaceBar(bar, sb, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(bar, &ps);
        if (sb) {
            StatusLocked locked;
            RECT r = ps.rcPaint;
            if (IsRectEmpty(&r))
                GetClientRect(bar, &r);
            BlitBar(bar, sb, &r, dc);
        }
        EndPaint(bar, &ps);
        return 0;
    }
    // The system colours are drawn into the bitmap, so it is rebuilt, and the message is then
    // drawn back over the empty pane.
    case WM_SYSCOLORCHANGE:
        if (sb) {
            StatusLocked locked;
            BuildBarBitmap(bar, sb);
            DrawPaneText(bar, sb, STATUS_MESSAGE, sb->message);
        }
        InvalidateRect(bar, NULL, FALSE);
        return 0;
    case WM_TIMER:
        return 0;
    case WM_DESTROY:
        FreeBar(bar);
        return 0;
    default:
        return DefWindowProc(bar, msg, wParam, lParam);
    }
}

// A client rectangle starts at 0, 0, so its right and bottom are the width and height.
void FrameClientSize(HWND frame, int *width, int *height)
{
    RECT r;
    GetClientRect(frame, &r);
    *width = r.right;
    *height = r.bottom;
}

}  // namespace

int CreateStatusBar(HWND frame, const void *descriptor)
{
    // The class stays registered for later bars, because hiding the bar destroys only its window.
    static bool registered;
    if (!registered) {
        WNDCLASS wc = {};
        wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = StatusBarWndProc;
        // Room for the record pointer that BarRecord reads back.
        wc.cbWndExtra = sizeof(LONG_PTR);
        wc.hInstance = GetModuleHandle(NULL);
        wc.hCursor = LoadCursor(NULL, IDC_ARROW);
        wc.lpszClassName = "STATUSBARCLASS";
        if (!RegisterClass(&wc)) {
            MessageBoxF(NULL, NULL, MB_ICONHAND, MessageText(MSG_REGISTERCLASS), "STATUSBARCLASS");
            return -1;
        }
        registered = true;
    }
    // The descriptor is then copied over the whole record, so it must point to a complete
    // STATUSBARSTRUCT.
    STATUSBARSTRUCT *sb = (STATUSBARSTRUCT *)MemCalloc(1, sizeof(STATUSBARSTRUCT));
    if (!sb)
        return -1;
    *sb = *(const STATUSBARSTRUCT *)descriptor;
    HWND bar = CreateWindowEx(0, "STATUSBARCLASS", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 0, 24, frame,
                              (HMENU)(INT_PTR)StatusBarId, GetModuleHandle(NULL), NULL);
    // The record is not yet in the window's slot, so FreeBar could not reach it and it is freed
    // here.
    if (!bar) {
        MemFree(sb);
        MessageBoxF(NULL, NULL, MB_ICONHAND, "%s", MessageText(MSG_CREATEWINDOW));
        return 0;
    }
    sb->font = CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, PROOF_QUALITY, 0, "ARIAL");
    if (!sb->font) {
        int height = sb->height;
        MemFree(sb);
        return height + 2;
    }
    {
        // The slots and the bitmap are set under one hold of the lock, so other threads that draw
        // under it see either no bar or one with its bitmap already attempted.
        StatusLocked locked;
        SetWindowLongPtr(bar, 0, (LONG_PTR)sb);
        SetWindowLongPtr(frame, 8, (LONG_PTR)bar);
        BuildBarBitmap(bar, sb);
    }
    int width, height;
    FrameClientSize(frame, &width, &height);
    // The window was created with no width; this first placement gives it its real position and
    // size.
    SendMessage(bar, UM_PLACEBAR, 0, MAKELPARAM(width, height));
    InvalidateRect(bar, NULL, FALSE);
    SetTimer(bar, StatusTimerId, 5000, NULL);
    return sb->height + 2;
}

// Makes the window and the menu tick follow StatusWindowVisible, so change that setting first and
// then call this. Destroying the window frees the record through WM_DESTROY.
int ShowStatusBar(void)
{
    HWND bar = StatusBarWindow();
    if (StatusWindowVisible && !bar)
        CreateStatusBar(hwndFrame, &StatusBarDescriptor);
    else if (!StatusWindowVisible && bar)
        DestroyWindow(bar);
    HMENU menu = hwndFrame ? GetMenu(hwndFrame) : NULL;
    if (menu)
        CheckMenuItem(menu, IDM_SHOW_STATUSBAR, MF_BYCOMMAND | (StatusWindowVisible ? MF_CHECKED : MF_UNCHECKED));
    return StatusWindowVisible;
}

// Without a bar both outputs are 0. The height is the record's own, 22 from the built-in template,
// without the 2 that CreateStatusBar adds.
int GetBottomBarsHeight(HWND frame, int *width, int *height)
{
    HWND bar = frame ? (HWND)GetWindowLongPtr(frame, 8) : NULL;
    STATUSBARSTRUCT *sb = BarRecord(bar);
    int h = sb ? sb->height : 0;
    int w = 0, ignored;
    if (h)
        FrameClientSize(frame, &w, &ignored);
    if (width)
        *width = w;
    if (height)
        *height = h;
    return h;
}

// lParam must carry the client width in its low word and the height in its high word, as
// UM_PLACEBAR unpacks them.
int ResizeBottomBars(HWND frame, UINT, WPARAM, LPARAM lParam)
{
    HWND bar = frame ? (HWND)GetWindowLongPtr(frame, 8) : NULL;
    if (!BarRecord(bar))
        return 0;
    SendMessage(bar, UM_PLACEBAR, 0, lParam);
    return BarRecord(bar)->height;
}

// The repaint copies the bitmap over the window, which wipes a progress strip painted directly on
// it.
void ResetStatusBar(IMAGEWINSTRUCT *)
{
    HWND bar = StatusBarWindow();
    if (bar)
        InvalidateRect(bar, NULL, FALSE);
}

// The old record is freed first, so img->progress must be null or a valid record on entry.
int AllocProgressRecord(IMAGEWINSTRUCT *img)
{
    FreeProgressRecord(img);
    img->progress = (PROGRESSSTRUCT *)MemCalloc(1, sizeof(PROGRESSSTRUCT));
    return img->progress != NULL;
}

void FreeProgressRecord(IMAGEWINSTRUCT *img)
{
    MemFree(img->progress);
    img->progress = NULL;
}

// Formats before taking the lock, then draws and stores under it. Answers the characters
// formatted, at most 1023, or 0 when the bar cannot draw, in which case nothing is stored either.
static int PaneTextV(HWND window, int pane, bool keep, const char *format, va_list args)
{
    if (!format)
        return 0;
    char text[1024];
    int n = vsnprintf(text, sizeof text, format, args);
    if (n < 0)
        return 0;
    if (n >= (int)sizeof text)
        n = (int)sizeof text - 1;
    IMAGEWINSTRUCT *record = keep ? ImageRecordOf(window) : NULL;
    StatusLocked locked;
    HWND bar = StatusBarWindow();
    STATUSBARSTRUCT *sb = BarRecord(bar);
    if (!DrawPaneText(bar, sb, pane, text))
        return 0;
    // Only the message pane's text is remembered, cut to 63 characters; text in another pane lasts
    // until the bitmap is next rebuilt.
    if (pane == STATUS_MESSAGE)
        CopyText(sb->message, text);
    if (record) {
        // The record is made on first use, so a task may send text before it reports any progress.
        if (!record->progress)
            record->progress = (PROGRESSSTRUCT *)MemCalloc(1, sizeof(PROGRESSSTRUCT));
        if (record->progress)
            CopyText(record->progress->text, text);
    }
    return n;
}

int StatusText(HWND hwnd, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = PaneTextV(hwnd, STATUS_MESSAGE, true, format, args);
    va_end(args);
    return n;
}

int StatusPaneText(HWND, int pane, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = PaneTextV(NULL, pane, false, format, args);
    va_end(args);
    return n;
}

// Paints the progress pane's inside: dark grey for what remains, light
// grey for what is done. The caller holds the lock.
static void PaintProgress(HWND bar, STATUSBARSTRUCT *sb, LONG remaining)
{
    HDC dc = GetDC(bar);
    if (!dc)
        return;
    // The dark strip shrinks towards the left edge. In the pane from 8 to 70, a remaining value of
    // 45 fills 9 to 54 dark and 54 to 70 light.
    const RECT &r = sb->panes[STATUS_PROGRESS].rect;
    RECT dark = {r.left + 1, r.top + 1, r.left + 1 + remaining, r.bottom};
    RECT light = {r.left + 1 + remaining, r.top + 1, r.right, r.bottom};
    FillRect(dc, &light, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
    if (remaining > 0)
        FillRect(dc, &dark, (HBRUSH)GetStockObject(DKGRAY_BRUSH));
    ReleaseDC(bar, dc);
}

// Appends, so buffer must already hold a terminated string and have room for the formats.
void FormatStatusNumbers(char *buffer, int kind, int count)
{
    const char *format = kind == 2 ? "%.2f" : kind == 1 ? "%.1f" : "%d";
    for (int i = 0; i < count; i++) {
        if (i)
            strcat(buffer, ",");
        strcat(buffer, format);
    }
}

void StatusShowRect(IMAGEWINSTRUCT *image, INT x1, INT y1, INT x2, INT y2)
{
    if (!image)
        return;
    LONG left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
    LONG bottom = y1 < y2 ? y1 : y2, top = y1 < y2 ? y2 : y1;
    POINT lower = {left, bottom}, upper = {right, top};
    // Both corner pixels count: x from 10 to 19 is a width of 10.
    POINT size = {right - left + 1, top - bottom + 1};
    RulerPointToUnits(image, &lower, 1);
    RulerPointToUnits(image, &upper, 1);
    // The kind answered for the size picks the number format for all three pairs.
    int kind = RulerPointToUnits(image, &size, 0);
    char format[64] = "Llc=";
    FormatStatusNumbers(format, kind, 2);
    strcat(format, " Urc=");
    FormatStatusNumbers(format, kind, 2);
    strcat(format, " Siz=");
    FormatStatusNumbers(format, kind, 2);
    // The arguments must match the format: integers for "%d" here, doubles for the other kinds
    // below.
    if (!kind) {
        StatusText(image->canvas, format, (int)lower.x, (int)lower.y, (int)upper.x, (int)upper.y, (int)size.x,
                   (int)size.y);
        return;
    }
    // The converted values are whole hundredths or tenths: 1234 of kind 2 shows as 12.34.
    double step = kind == 2 ? 0.01 : 0.1;
    StatusText(image->canvas, format, lower.x * step, lower.y * step, upper.x * step, upper.y * step,
               size.x * step, size.y * step);
}

int StatusPaneFromPoint(POINT *point, RECT *rect)
{
    StatusLocked locked;
    HWND bar = StatusBarWindow();
    STATUSBARSTRUCT *sb = BarRecord(bar);
    if (!sb)
        return 0;
    ScreenToClient(bar, point);
    for (int i = 0; i < sb->paneCount; i++) {
        RECT r = sb->panes[i].rect;
        // The right and bottom edges are outside, so x = 71, between the two panes, answers 0.
        if (!PtInRect(&r, *point))
            continue;
        if (rect) {
            // The rectangle is passed as its two corner points.
            MapWindowPoints(bar, NULL, (POINT *)&r, 2);
            *rect = r;
        }
        return 2021 + i;
    }
    return 0;
}

// A copy of the image's progress as its task last wrote it, for readers on
// other threads; 0 when the image has no progress record.
int CopyProgress(IMAGEWINSTRUCT *record, PROGRESSSTRUCT *copy)
{
    // Progress and text are written under the same lock, so the copy cannot mix two updates.
    StatusLocked locked;
    if (!record || !record->progress)
        return 0;
    *copy = *record->progress;
    return 1;
}

// A positive n starts a run of n units, a negative n reports -n units done, and 0 ends the run.
void Progress(HWND hwnd, int n)
{
    // Comes before the lock: a task held here by the task manager would otherwise block all
    // drawing in the bar.
    TaskPollPoint();
    IMAGEWINSTRUCT *record = ImageRecordOf(hwnd);
    if (!record || !StatusBarWindow())
        return;
    // Asked before the lock: the active window is the user-interface thread's answer.
    bool active = n <= 0 && GetActiveImage() == record;
    StatusLocked locked;
    HWND bar = StatusBarWindow();
    STATUSBARSTRUCT *sb = BarRecord(bar);
    if (!sb)
        return;
    if (!record->progress)
        record->progress = (PROGRESSSTRUCT *)MemCalloc(1, sizeof(PROGRESSSTRUCT));
    PROGRESSSTRUCT *p = record->progress;
    if (!p)
        return;
    if (n > 0) {
        const RECT &r = sb->panes[STATUS_PROGRESS].rect;
        // Leaves out the frame; the built-in pane gives 70 - 8 - 2 = 60 pixels.
        LONG width = r.right - r.left - 2;
        // With more units than pixels, several calls go to one pixel: 600 units over 60 pixels
        // give a reload of 10. With fewer, each call takes several: 25 units give 60 / 25 = 2.
        if (n >= width) {
            p->mode = 1;
            p->reload = p->counter = n / width;
        } else {
            p->mode = 0;
            p->reload = width / n;
        }
        p->remaining = width;
        p->done = 0;
        p->total = n;
        p->startTick = GetTickCount();
        // A startTick of 0 means the strip may be shown, so a real tick of 0 is stored as 1.
        if (!p->startTick)
            p->startTick = 1;
        return;
    }
    if (n < 0) {
        // Only done depends on the size of n; the strip moves by calls, whatever each one reports.
        p->done += -n;
        if (!p->remaining)
            return;
        // Nothing is painted until a step arrives more than 250 ms after the start, so shorter
        // runs never show a strip. The unsigned difference stays right when the tick count wraps.
        if (p->startTick && GetTickCount() - p->startTick > 250)
            p->startTick = 0;
        if (p->mode == 1) {
            if (p->counter-- != 0)
                return;
            p->remaining--;
            p->counter = p->reload;
        } else {
            // Rounding down can leave pixels over: 25 steps of 2 take 50 of 60, and the closing
            // call with 0 clears the rest. Extra calls stop at 0.
            p->remaining -= p->reload;
            if (p->remaining < 0)
                p->remaining = 0;
        }
        // An image that is not active still counts down, so its strip is at the right place when a
        // step comes after it is activated.
        if (!p->startTick && active)
            PaintProgress(bar, sb, p->remaining);
        return;
    }
    p->done = p->total = 0;
    // A strip already on show is painted fully light; a run that ends before the delay has passed
    // paints nothing and only clears its tick.
    if (p->remaining) {
        p->remaining = 0;
        if (!p->startTick && active)
            PaintProgress(bar, sb, 0);
        else
            p->startTick = 0;
    }
}

void DiskActivityHook(HWND bar)
{
    (void)bar;
}
