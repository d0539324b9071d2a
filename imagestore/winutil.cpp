// Window utilities the subsystems share: rectangle intersection and
// clamping, repainting a view from its cache, and the reduced picture of
// an iconic image window.
#include "imagestore/imagestore.h"
#include "display/display.h"
#include "shell/shell.h"

#include <string.h>

#include <vector>

int IntersectRects(const RECT *a, const RECT *b, RECT *out)
{
    if (!b) {
        if (out)
            *out = *a;
        return 1;
    }
    if (a->right < b->left || b->right < a->left || b->top > a->bottom || a->top > b->bottom)
        return 0;
    if (out) {
        RECT r;
        r.left = a->left > b->left ? a->left : b->left;
        r.top = a->top > b->top ? a->top : b->top;
        r.right = a->right < b->right ? a->right : b->right;
        r.bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
        *out = r;
    }
    return 1;
}

// Image windows carry no rulers yet, so their thickness adds nothing.
void AddRulerSizeToRect(IMAGEWINSTRUCT *img, RECT *rect)
{
    (void)img;
    (void)rect;
}

int RepaintImageView(IMAGEWINSTRUCT *img, const RECT *rect)
{
    RECT r;
    if (rect)
        r = *rect;
    else
        GetClientRect(img->canvas, &r);
    return FlushView(img->canvas, img, img->paintDC, &r);
}

int ClampRectToClient(RECT *rect, HWND hwnd)
{
    RECT client;
    if (!GetClientRect(hwnd, &client)) {
        SetRectEmpty(rect);
        return 0;
    }
    if (rect->left < client.left)
        rect->left = client.left;
    if (rect->top < client.top)
        rect->top = client.top;
    if (rect->right > client.right)
        rect->right = client.right;
    if (rect->bottom > client.bottom)
        rect->bottom = client.bottom;
    return 1;
}

// ---- The picture of an iconic window ----

// Which source pixel each of the destination's pixels shows, stepping
// through the longer length in whole steps with an 8-bit fraction.
// Enlarging, each source pixel fills one step; reducing, each destination
// pixel takes the first source pixel of its step.
static std::vector<LONG> ScaleMap(LONG source, LONG destination)
{
    std::vector<LONG> map((size_t)destination, source - 1);
    LONG p = source > destination ? source : destination;
    LONG q = source > destination ? destination : source;
    LONG whole = p / q, fraction = ((p % q) * 256 + q / 2) / q, acc = fraction;
    auto nextStep = [&] {
        LONG step = whole;
        if (acc >= 256) {
            acc -= 256;
            step++;
        }
        acc += fraction;
        return step;
    };
    if (destination >= source) {
        LONG d = 0;
        for (LONG s = 0; s < source && d < destination; s++)
            for (LONG k = nextStep(); k > 0 && d < destination; k--)
                map[(size_t)d++] = s;
    } else {
        LONG s = 0;
        for (LONG d = 0; d < destination; d++) {
            map[(size_t)d] = s < source ? s : source - 1;
            s += nextStep();
        }
    }
    return map;
}

static DWORD BackgroundPixel(HDC dc)
{
    COLORREF c = GetSysColor(COLOR_APPWORKSPACE);
    if (DisplayInfo && DisplayInfo->bytesPerPixel <= 1)
        c = GetNearestColor(dc, c);
    BYTE pixel[4] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
    DWORD value;
    memcpy(&value, pixel, 4);
    return value;
}

void RenderImagePreview(HWND hwnd, PAINTSTRUCT *paint)
{
    IMAGEWINSTRUCT *img = (IMAGEWINSTRUCT *)GetWindowLongPtr(hwnd, 0);
    RECT client;
    if (!img || !GetClientRect(hwnd, &client) || client.right <= 0 || client.bottom <= 0)
        return;
    LONG cw = client.right, ch = client.bottom;
    DWORD *pixels = (DWORD *)MemAlloc((size_t)cw * (size_t)ch * 4);
    if (!pixels)
        return;
    DWORD background = BackgroundPixel(paint->hdc);
    for (size_t i = 0; i < (size_t)cw * (size_t)ch; i++)
        pixels[i] = background;

    long long vw = img->viewRect.right - img->viewRect.left + 1, vh = img->viewRect.bottom - img->viewRect.top + 1;
    long long a = img->pixelAspect ? img->pixelAspect : 100, s = GetScreenAspect();
    long long dw = cw, dh = vw > 0 ? (a * cw * vh + s * vw / 2) / (s * vw) : 0;
    if (dh > ch) {
        dh = ch;
        dw = vh > 0 ? (s * ch * vw + a * vh / 2) / (a * vh) : 0;
    }
    // A view too thin for one pixel of picture leaves only the background.
    if (vw > 0 && vh > 0 && dw >= 1 && dh >= 1 && dw <= cw) {
        std::vector<LONG> columns = ScaleMap((LONG)vw, (LONG)dw), rows = ScaleMap((LONG)vh, (LONG)dh);
        // The view can be wider than the thread's row buffers.
        std::vector<BYTE> row((size_t)vw * 4);
        LONG left = (LONG)(cw - dw) / 2, top = (LONG)(ch - dh) / 2, fetched = -1;
        for (LONG y = 0; y < (LONG)dh; y++) {
            LONG sy = rows[(size_t)y];
            if (sy != fetched && !GetViewRow(img, row.data(), 0, (int)vw - 1, img->viewRect.top + sy, 0))
                break;
            fetched = sy;
            DWORD *out = pixels + (size_t)(top + y) * (size_t)cw + left;
            for (LONG x = 0; x < (LONG)dw; x++)
                memcpy(out + x, &row[(size_t)columns[(size_t)x] * 4], 4);
        }
    }
    IMAGEWINSTRUCT view = *img;
    view.paintDC = paint->hdc;
    view.bytesPerPixel = 4;
    SIZE size = {cw, ch};
    RECT whole = {0, 0, cw, ch};
    DrawFrameProxy(&view, (const BYTE *)pixels, size, &whole, &whole, 1);
    MemFree(pixels);
}
