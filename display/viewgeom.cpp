// View geometry: zoom ratios (numerator = screen pixels in the low word,
// denominator = image pixels in the high word), the per-axis zoom tables,
// the initial view size and the scrolling steps. Vertical quantities count
// upward from the view's bottom line. The view geometry and the zoom
// tables change under ImageLock, since tasks read them to refresh rows.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "shell/settings.h"
#include "shell/shell.h"

#include <stdio.h>

// Maps an image onto its window, pixel by pixel. GetInitialViewSize fits the image to the room
// there is and records the fit ratio; BuildZoomTables then turns the current ratios, view
// rectangle and scroll origins into one image column or row for each screen pixel. Scrolling
// shifts origin and extent together, moves or invalidates the view cache, and rebuilds the tables
// last. The zoom list merges the window's fit ratio into the built-in ratios and supplies the
// menu, so BuildZoomList has to run before GetZoomIndex describes that window.
int InitialViewPercent = 90;  // INIT=, percent of the MDI client area
// When set, a full-screen image small enough for 1:1 still goes through the aspect fit.
int Correct1To1;              // CORRECT1TO1=
int FullScreenView;           // 1 in the full-screen view

// Aspect in hundredths, 100 meaning 1.0. The fallback keeps the result above zero, which
// BuildZoomList relies on when it divides by it.
int GetScreenAspect(void)
{
    return ScreenAspect[1] > 0 ? ScreenAspect[1] : 100;
}

// 8:1 .. 1:512 and the closing zero entry.
const DWORD BuiltInZoomRatios[20] = {
    MAKELONG(8, 1),  MAKELONG(4, 1),  MAKELONG(2, 1),  MAKELONG(1, 1),   MAKELONG(1, 2),
    MAKELONG(1, 3),  MAKELONG(1, 4),  MAKELONG(1, 6),  MAKELONG(1, 8),   MAKELONG(1, 12),
    MAKELONG(1, 16), MAKELONG(1, 24), MAKELONG(1, 32), MAKELONG(1, 48),  MAKELONG(1, 64),
    MAKELONG(1, 96), MAKELONG(1, 128), MAKELONG(1, 256), MAKELONG(1, 512), 0,
};

// Entry i is the image position den * (start + i) / num, rounded to nearest by adding num / 2. At
// 1:4 the entries from start 0 are 0, 4, 8; at 2:1 they are 0, 1, 1, 2. A missing table or a zero
// numerator skips that axis, which also avoids dividing by zero.
void FillZoomTables(const LONG counts[2], const LONG last[2], const DWORD ratios[2], const LONG starts[2],
                    WORD *tables[2])
{
    for (int a = 0; a < 2; a++) {
        LONG num = LOWORD(ratios[a]), den = HIWORD(ratios[a]);
        if (!tables[a] || num == 0)
            continue;
        for (LONG i = 0; i < counts[a]; i++) {
            LONG e = (den * (starts[a] + i) + num / 2) / num;
            // Rounding up near the end could name a pixel past the image, so the entry stops at
            // the last one.
            if (e > last[a])
                e = last[a];
            tables[a][i] = (WORD)e;
        }
    }
}

// The tables start at the screen's size, but a window may be made larger
// than the screen: they grow to the view, under ImageLock. When they cannot
// grow, the view is cut to the room there is.
static void GrowZoomTable(WORD **table, LONG *capacity, LONG *count)
{
    if (!*table || *count <= *capacity)
        return;
    // The old entries are not carried over; BuildZoomTables fills the table afresh.
    WORD *grown = (WORD *)MemCalloc((size_t)*count, sizeof(WORD));
    if (!grown) {
        *count = *capacity;
        return;
    }
    MemFree(*table);
    *table = grown;
    *capacity = *count;
}

// View rectangles include their right and bottom lines, hence the + 1 and - 1. A count cut for
// lack of memory pulls the rectangle in, so that view and table keep the same length.
static void MakeZoomTableRoom(IMAGEWINSTRUCT *r, LONG *across, LONG *down)
{
    GrowZoomTable(&r->xTable, &r->xTableCapacity, across);
    GrowZoomTable(&r->yTable, &r->yTableCapacity, down);
    if (*across < r->viewRect.right - r->viewRect.left + 1)
        r->viewRect.right = r->viewRect.left + *across - 1;
    if (*down < r->viewRect.bottom - r->viewRect.top + 1)
        r->viewRect.bottom = r->viewRect.top + *down - 1;
}

void BuildZoomTables(IMAGEWINSTRUCT *r)
{
    EnterCriticalSection(&ImageLock);
    LONG counts[2] = {r->viewRect.right - r->viewRect.left + 1, r->viewRect.bottom - r->viewRect.top + 1};
    // Goes before the starts and the end tests below, since it may shorten both the counts and the
    // view rectangle.
    MakeZoomTableRoom(r, &counts[0], &counts[1]);
    LONG last[2] = {(LONG)r->width - 1, (LONG)r->height - 1};
    DWORD ratios[2];
    if (r->zoomX == r->zoomFit) {
        // zoomFit may have been reduced to 1:n and describes the width only, so the fit view takes
        // each axis from its own view and image size.
        ratios[0] = MAKELONG(r->fitViewWidth, r->width);
        ratios[1] = MAKELONG(r->fitViewHeight, r->height);
        if (LOWORD(r->zoomFit) == 1 || HIWORD(r->zoomFit) == 1)
            r->windowFlags |= 0x100;
        else
            r->windowFlags &= ~0x100u;
    } else {
        ratios[0] = r->zoomX;
        ratios[1] = r->zoomY;
        r->windowFlags |= 0x100;
    }
    // The origins become negative as the view moves right or up: an origin of -80 starts the table
    // at scaled pixel 80, which at 1:4 is image column 320.
    LONG starts[2] = {r->viewRect.left - r->scrollOriginX, r->viewRect.top - r->scrollOriginY};
    WORD *tables[2] = {r->xTable, r->yTable};
    FillZoomTables(counts, last, ratios, starts, tables);
    r->xTableFirst = r->yTableFirst = 0;
    r->xTableLength = counts[0];
    r->yTableLength = counts[1];
    // When the view reaches the image's end, the last entry is pinned to the last pixel. Fitting
    // 1000 columns into 300 would otherwise end at 997 instead of 999.
    if (r->xTable && counts[0] > 0 && r->scaledExtentX == r->viewRect.right)
        r->xTable[counts[0] - 1] = (WORD)(r->width - 1);
    if (r->yTable && counts[1] > 0 && r->scaledExtentY == r->viewRect.bottom)
        r->yTable[counts[1] - 1] = (WORD)(r->height - 1);
    LeaveCriticalSection(&ImageLock);
}

// Shrinks w and h to the largest size with the right proportions, never enlarging the box beyond
// the image. The scales returned are image pixels per view pixel.
void FitViewToAspect(LONG imageWidth, LONG imageHeight, LONG *w, LONG *h, double screenAspect, double imageAspect,
                     double *xScale, double *yScale)
{
    double sx = 1.0, sy = 1.0;
    if (*w > imageWidth)
        *w = imageWidth;
    if (*h > imageHeight)
        *h = imageHeight;
    if (imageWidth && imageHeight && *w > 0 && *h > 0 && imageAspect > 0) {
        double r = screenAspect / imageAspect;
        sx = (double)imageWidth / *w;
        // Width is tried first. With equal aspects, 1000 x 500 in a 400 x 300 box gives h1 = 200
        // and fits as 400 x 200; 500 x 1000 gives 800, too tall, so the height decides and the
        // result is 150 x 300.
        LONG h1 = (LONG)(imageHeight / sx / r + 0.5);
        if (*h >= h1) {
            if (h1 == 0)
                h1 = imageHeight;
            sy = (double)imageHeight / h1;
            *h = h1;
        } else {
            sy = (double)imageHeight / *h;
            LONG w1 = (LONG)(imageWidth / sy * r + 0.5);
            if (w1 == 0)
                w1 = imageWidth;
            sx = (double)imageWidth / w1;
            *w = w1;
        }
    }
    if (xScale)
        *xScale = sx;
    if (yScale)
        *yScale = sy;
}

// With set zero only the fit ratio and fit size are recorded; otherwise the window is also
// switched to that fit, unscrolled. The table entries themselves are left to BuildZoomTables.
void GetInitialViewSize(IMAGEWINSTRUCT *r, int set)
{
    RECT client = {0, 0, 0, 0};
    if (hwndMDIClient)
        GetClientRect(hwndMDIClient, &client);
    LONG w = client.right, h = client.bottom;
    int exact = 0;
    if (!FullScreenView) {
        w = (LONG)((DWORD)w * (DWORD)InitialViewPercent / 100);
        h = (LONG)((DWORD)h * (DWORD)InitialViewPercent / 100);
        // The percentage covers the whole window, so its frame and caption come off to leave the
        // image area.
        w -= 2 * GetSystemMetrics(SM_CXFRAME);
        h -= 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
    } else if (!Correct1To1 && (LONG)r->width <= w && (LONG)r->height <= h) {
        w = (LONG)r->width;
        h = (LONG)r->height;
        exact = 1;
    }
    // A tiny or minimised client leaves no room: keep at least one pixel.
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    double imageAspect = r->aspectBase ? (double)r->pixelAspect / r->aspectBase : 1.0;
    if (!exact)
        FitViewToAspect((LONG)r->width, (LONG)r->height, &w, &h, GetScreenAspect() / 100.0, imageAspect, nullptr,
                        nullptr);
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    EnterCriticalSection(&ImageLock);
    r->zoomFit = MAKELONG(w, r->width);
    // An even reduction with matching aspects is stored in lowest form, 300 of 1200 as 1:4, the
    // form the built-in ratios use. The aspects are compared by cross-multiplying, without
    // division.
    if (r->width % w == 0 && r->pixelAspect * 100 == (DWORD)GetScreenAspect() * (r->aspectBase ? r->aspectBase : 100))
        r->zoomFit = MAKELONG(1, r->width / w);
    r->fitViewWidth = w;
    r->fitViewHeight = h;
    if (set) {
        r->zoomX = r->zoomFit;
        r->zoomY = MAKELONG(h, r->height);
        r->viewRect = {0, 0, w - 1, h - 1};
        MakeZoomTableRoom(r, &w, &h);
        r->scrollOriginX = r->scrollOriginY = 0;
        r->scaledExtentX = w - 1;
        r->scaledExtentY = h - 1;
        r->xTableLength = w;
        r->yTableLength = h;
        r->xTableFirst = r->yTableFirst = 0;
        if (FullScreenView)
            r->stateFlags |= 0x400;
    }
    LeaveCriticalSection(&ImageLock);
}

// A positive result moves right or up. A line is the view size divided by ScrollStep, so 800
// pixels with a step of 10 move 80.
LONG ScrollAmount(IMAGEWINSTRUCT *r, int vertical, int code, int position)
{
    LONG vw = r->viewRect.right - r->viewRect.left + 1;
    LONG vh = r->viewRect.bottom - r->viewRect.top + 1;
    LONG step = ScrollStep > 0 ? ScrollStep : 1;
    LONG lx = vw / step, ly = vh / step;
    LONG d;
    switch (code) {
    case SB_LINEUP: d = vertical ? ly : -lx; break;
    case SB_LINEDOWN: d = vertical ? -ly : lx; break;
    case SB_PAGEUP: d = vertical ? vh : -vw; break;
    case SB_PAGEDOWN: d = vertical ? -vh : vw; break;
    case SB_THUMBPOSITION: d = vertical ? r->scrollOriginY - position : position + r->scrollOriginX; break;
    default: return 0;
    }
    return ClampScrollAmount(r, vertical, d);
}

// Keeps the view inside the scaled image. With origin -50 a move of -80 becomes -50; with extent
// 999 and edge 399 a move of 700 becomes 600. An image that ends within the view gives 0.
LONG ClampScrollAmount(IMAGEWINSTRUCT *r, int vertical, LONG d)
{
    LONG origin = vertical ? r->scrollOriginY : r->scrollOriginX;
    LONG extent = vertical ? r->scaledExtentY : r->scaledExtentX;
    LONG edge = vertical ? r->viewRect.bottom : r->viewRect.right;
    if (d < 0 && d < origin)
        d = origin;
    if (d > 0 && extent - d < edge)
        d = extent - edge > 0 ? extent - edge : 0;
    return d;
}

int ScrollImageView(HWND canvas, UINT message, int code, int position)
{
    IMAGEWINSTRUCT *r = canvas ? (IMAGEWINSTRUCT *)GetWindowLongPtr(GetParent(canvas), 0) : nullptr;
    if (!r)
        return 0;
    int vertical = message == WM_VSCROLL;
    EnterCriticalSection(&ImageLock);
    LONG d = ScrollAmount(r, vertical, code, position);
    if (d) {
        if (vertical) {
            // Origin and extent move by the same amount, so the scaled size stays unchanged.
            r->scrollOriginY -= d;
            r->scaledExtentY -= d;
            r->yTableFirst += d;
        } else {
            r->scrollOriginX -= d;
            r->scaledExtentX -= d;
            r->xTableFirst += d;
        }
    }
    LONG size = vertical ? r->viewRect.bottom - r->viewRect.top + 1 : r->viewRect.right - r->viewRect.left + 1;
    LeaveCriticalSection(&ImageLock);
    if (!d)
        return 0;
    if (vertical)
        SetScrollPos(canvas, SB_VERT, r->scrollOriginY, TRUE);
    else
        SetScrollPos(canvas, SB_HORZ, -r->scrollOriginX, TRUE);
    // A part of a page moves what is shown and paints only the strip it
    // uncovers; a whole page or a thumb jump paints the whole view.
    if (d != size && d != -size && code != SB_THUMBPOSITION) {
        // The pixels move against the horizontal scroll direction; vertically, moving the view up
        // shifts them down the screen. The cache gets the same shift as the window.
        int dx = vertical ? 0 : (int)-d, dy = vertical ? (int)d : 0;
        RECT update = {0, 0, 0, 0};
        ScrollWindowEx(canvas, dx, dy, nullptr, nullptr, nullptr, &update, IsWin32s ? SW_INVALIDATE : 0);
        ScrollView(r, dx, dy, 0);
        RedrawWindow(canvas, &update, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT);
    } else {
        InvalidateView(r);
        RedrawWindow(canvas, nullptr, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT);
    }
    // RedrawWindow has only marked the area, so the tables are refilled from the new origin before
    // that paint is handled.
    BuildZoomTables(r);
    return 1;
}

// The program-wide zoom list behind View > Select, rebuilt for the window
// being activated.
DWORD ZoomList[20];
int ZoomCount;
int ZoomIndex;

// Drops the last entry, which is the closing zero, so all 20 places then hold ratios.
static void InsertZoom(int at, DWORD f)
{
    for (int k = 19; k > at; k--)
        ZoomList[k] = ZoomList[k - 1];
    ZoomList[at] = f;
    ZoomCount = 20;
}

void BuildZoomList(IMAGEWINSTRUCT *r)
{
    for (int i = 0; i < 20; i++)
        ZoomList[i] = BuiltInZoomRatios[i];
    ZoomCount = 19;
    DWORD f = r->zoomFit;
    DWORD fn = LOWORD(f), fd = HIWORD(f);
    int sa = GetScreenAspect();
    bool sameAspect = (r->aspectBase ? r->pixelAspect * 100 / r->aspectBase : 100) == (DWORD)sa;
    if (fn && fd) {
        if (fn < fd) {
            WORD q = (WORD)(fd / fn);
            int i = 0;
            while (i < 19 && LOWORD(ZoomList[i]) != 1)
                i++;
            if (!sameAspect)
                i++;
            while (i < 19 && HIWORD(ZoomList[i]) <= q)
                i++;
            // A fit equal to a listed 1:q replaces it in its own encoding, so 300:1200 takes the
            // place of 1:4 and still matches zoomX. A fit of 300:1000 has q = 3 and goes in
            // between 1:3 and 1:4.
            if (fd % fn == 0 && i > 0 && HIWORD(ZoomList[i - 1]) == q)
                ZoomList[i - 1] = f;
            else
                InsertZoom(i, f);
        } else {
            WORD q = (WORD)(fn / fd);
            int i = 0;
            while (i < 19 && LOWORD(ZoomList[i]) > q)
                i++;
            // When the aspects differ, a fit of ratio one goes in ahead of 1:1 and both stay.
            if (fn % fd == 0 && LOWORD(ZoomList[i]) == q && (sameAspect || q != 1))
                ZoomList[i] = f;
            else
                InsertZoom(i, f);
        }
    }
    LONG minW = 200, minH = 200;
    if (r->windowFlags & 0x80) {
        minW = 189;
        minH = 188;
    }
    long long pa = r->pixelAspect ? r->pixelAspect : 100;
    // Trims reductions that would show the image too small. With equal aspects, 1600 x 1200 loses
    // 1:8, which is only 150 high, and keeps 1:6 at 267 x 200. An entry whose numerator is not 1
    // ends the trimming.
    while (ZoomCount > 0) {
        DWORD z = ZoomList[ZoomCount - 1];
        long long d = HIWORD(z);
        if (LOWORD(z) != 1 || d <= 1)
            break;
        if ((LONG)((r->width + d / 2) / d) < minW || (r->height * pa + d * sa / 2) / (d * sa) < minH)
            ZoomCount--;
        else
            break;
    }
    for (int i = 0; i < ZoomCount; i++)
        if (ZoomList[i] == r->zoomX) {
            ZoomIndex = i;
            break;
        }
}

int GetZoomIndex(int *highest)
{
    if (highest)
        *highest = ZoomCount - 1;
    return ZoomIndex;
}

void BuildZoomMenu(HWND canvas, HMENU menu)
{
    IMAGEWINSTRUCT *r = canvas ? (IMAGEWINSTRUCT *)GetWindowLongPtr(GetParent(canvas), 0) : nullptr;
    if (!r)
        return;
    BuildZoomList(r);
    HMENU view = menu ? GetSubMenu(menu, 2) : nullptr;
    HMENU select = view ? GetSubMenu(view, 2) : nullptr;
    if (!select)
        return;
    while (GetMenuItemCount(select) > 0)
        DeleteMenu(select, 0, MF_BYPOSITION);
    for (int i = 0; i < ZoomCount; i++) {
        char text[24];
        if (ZoomList[i] == r->zoomFit)
            snprintf(text, sizeof text, "PAGE");
        else
            snprintf(text, sizeof text, "%u:%u", (unsigned)LOWORD(ZoomList[i]), (unsigned)HIWORD(ZoomList[i]));
        // The command id less 6205 is the index into ZoomList.
        AppendMenu(select, MF_STRING, 6205 + i, text);
    }
    DrawMenuBar(hwndFrame);
}
