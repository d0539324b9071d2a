// "Picture Box Class": shows the 32-bit picture sent with 1424 (copied
// before the message returns; CMYK pictures converted to RGB through the
// program's exported converter), or the bitmap resource its text names,
// and reports the mouse to its parent with x and y in lParam.
#include "zovcc/zovcc_private.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Pictures larger than this many pixels are refused (a 640 x 640 image
// window's picture is well inside it).
const long MaxPixels = 16L * 1024 * 1024;

// One record per window. A sent picture and a named bitmap can both be held; Paint prefers the
// sent picture.
struct Box {
    BYTE *pixels;   // B, G, R, 0; bottom-up rows of width x 4 bytes
    int width, height;
    HBITMAP named;  // the bitmap resource the text names
    HINSTANCE instance;
    // Kept per button so that the capture is released only when both are up.
    bool leftDown, rightDown;
};

// The signature the exported converter must match; it works in place on the pixels.
typedef void (*CmykConverter)(BYTE *pixels, int count, DWORD bytesPerPixel);

// Without the program's converter (a test, another program): ink taken
// straight off white.
void PlainCmykToRgb(BYTE *p, long count)
{
    for (long i = 0; i < count; i++, p += 4) {
        int k = p[3];
        for (int c = 0; c < 3; c++) {
            // Black is added to each ink and the sum taken from 255: ink 100 with black 50 gives
            // 105, while 200 with 100 passes 255 and gives 0. Each result replaces the ink byte at
            // the same offset.
            int ink = p[c] + k;
            p[c] = (BYTE)(ink > 255 ? 0 : 255 - ink);
        }
        p[3] = 0;
    }
}

void ConvertCmyk(BYTE *pixels, long count)
{
    // A null module name means the program's own executable, so the function has to be among its
    // exports under exactly this name.
    CmykConverter convert =
        (CmykConverter)(void *)GetProcAddress(GetModuleHandle(NULL), "PBConvertCMYKtoRGB");
    if (!convert) {
        PlainCmykToRgb(pixels, count);
        return;
    }
    convert(pixels, (int)count, 4);
    // Clears the fourth byte, so both converters leave the same layout behind.
    for (long i = 0; i < count; i++)
        pixels[i * 4 + 3] = 0;
}

// Copies the picture; false (and the old picture kept) when it is not one
// the box can show.
bool SetPicture(Box *b, const CCPICTURE *pic)
{
    // The limit itself is allowed: 4096 x 4096 is exactly MaxPixels and passes.
    if (!pic || !pic->pixels || pic->bitsPerPixel != 32 || pic->width <= 0 || pic->height <= 0 ||
        (long)pic->width * pic->height > MaxPixels)
        return false;
    long count = (long)pic->width * pic->height;
    // The copy is made and converted before the old picture is freed, so a failed allocation
    // leaves the box as it was. Converting the copy also leaves the sender's pixels unchanged.
    BYTE *copy = (BYTE *)malloc((size_t)count * 4);
    if (!copy)
        return false;
    memcpy(copy, pic->pixels, (size_t)count * 4);
    if (pic->kind & CCPK_CMYK)
        ConvertCmyk(copy, count);
    free(b->pixels);
    b->pixels = copy;
    b->width = pic->width;
    b->height = pic->height;
    return true;
}

// Replaces the named bitmap; null or empty text just removes it. The caller redraws.
void TakeText(Box *b, const char *text)
{
    if (b->named)
        DeleteObject(b->named);
    b->named = NULL;
    if (text && *text) {
        b->named = LoadBitmap(b->instance, text);
        if (!b->named && b->instance)
            b->named = LoadBitmap(NULL, text);
    }
}

// Gives the top left corner of a w by h picture. When centred, a picture larger than the box
// starts at a negative position and shows its middle: 300 wide in 100 gives x = -100.
void Origin(HWND hwnd, int w, int h, int *x, int *y)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    *x = *y = 0;
    if (GetWindowLong(hwnd, GWL_STYLE) & CCPS_CENTER) {
        *x = (rc.right - w) / 2;
        *y = (rc.bottom - h) / 2;
    }
}

void Paint(HWND hwnd, Box *b)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, zcc::GetBrushes().face);
    int x, y;
    if (b->pixels) {
        Origin(hwnd, b->width, b->height, &x, &y);
        // In bands of rows, top first; each band is a bottom-up DIB of its own.
        int band = zcc::BandRows();
        BITMAPINFO bmi = {};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = b->width;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        for (int top = 0; top < b->height; top += band) {
            // The last band takes what is left: 100 rows in bands of 32 give 32, 32, 32 and 4.
            int n = b->height - top < band ? b->height - top : band;
            // Bands wholly above or below the area to repaint are skipped.
            if (y + top >= ps.rcPaint.bottom || y + top + n <= ps.rcPaint.top)
                continue;
            // A positive height marks the band as bottom-up, matching the stored rows. At 4 bytes
            // a pixel the rows need no padding.
            bmi.bmiHeader.biHeight = n;
            // The top of the picture lies at the end of the buffer. For 100 rows, the band at top
            // 0 with 32 rows starts at stored row 68, and the last one, top 96 with 4 rows, at
            // stored row 0.
            const BYTE *rows = b->pixels + (size_t)(b->height - top - n) * b->width * 4;
            StretchDIBits(dc, x, y + top, b->width, n, 0, 0, b->width, n, rows, &bmi, DIB_RGB_COLORS, SRCCOPY);
        }
    } else if (b->named) {
        BITMAP bm;
        if (GetObject(b->named, sizeof bm, &bm)) {
            Origin(hwnd, bm.bmWidth, bm.bmHeight, &x, &y);
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, b->named);
            BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
        }
    }
    EndPaint(hwnd, &ps);
}

// Passes the client position on as two 16-bit halves. Under capture they can be negative, so the
// receiver must read them as signed.
void Mouse(HWND hwnd, WORD code, LPARAM lParam)
{
    zcc::NotifyWith(hwnd, code, MAKELPARAM(LOWORD(lParam), HIWORD(lParam)));
}

LRESULT CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Box *b = zcc::Record<Box>(hwnd);
    if (!b && msg != WM_NCCREATE)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE: {
        b = (Box *)calloc(1, sizeof(Box));
        if (!b)
            return FALSE;
        const CREATESTRUCT *cs = (const CREATESTRUCT *)lParam;
        b->instance = cs->hInstance;
        SetWindowLongPtr(hwnd, 0, (LONG_PTR)b);
        TakeText(b, cs->lpszName);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_NCDESTROY:
        free(b->pixels);
        if (b->named)
            DeleteObject(b->named);
        // Cleared before the record is freed, so no later message can reach it.
        SetWindowLongPtr(hwnd, 0, 0);
        free(b);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
        TakeText(b, (const char *)lParam);
        InvalidateRect(hwnd, NULL, TRUE);
        return r;
    }
    case CCM_SETPICTURE:
        // A refused picture changes nothing on screen, and the sender learns of it from FALSE.
        if (!SetPicture(b, (const CCPICTURE *)lParam))
            return FALSE;
        InvalidateRect(hwnd, NULL, TRUE);
        return TRUE;
    case CCM_DISABLE:
    case CCM_VALUE_DISABLE:
    case CCM_ENABLE:
    case CCM_VALUE_ENABLE:
        EnableWindow(hwnd, msg == CCM_ENABLE || msg == CCM_VALUE_ENABLE);
        return 0;
    case WM_PAINT:
        Paint(hwnd, b);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        (msg == WM_LBUTTONDOWN ? b->leftDown : b->rightDown) = true;
        // Captured so that moves and the button-up still arrive when the mouse leaves the box.
        SetCapture(hwnd);
        Mouse(hwnd, msg == WM_LBUTTONDOWN ? CCN_PICT_LDOWN : CCN_PICT_RDOWN, lParam);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        (msg == WM_LBUTTONUP ? b->leftDown : b->rightDown) = false;
        Mouse(hwnd, msg == WM_LBUTTONUP ? CCN_PICT_LUP : CCN_PICT_RUP, lParam);
        // The parent may have destroyed the box in its handler, freeing b, so IsWindow is tested
        // before the flags are read. With the other button still down the capture stays.
        if (IsWindow(hwnd) && !b->leftDown && !b->rightDown && GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    // With CS_DBLCLKS this replaces the second button-down, so it must set the flag and the
    // capture just as a press does.
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        (msg == WM_LBUTTONDBLCLK ? b->leftDown : b->rightDown) = true;
        SetCapture(hwnd);
        Mouse(hwnd, msg == WM_LBUTTONDBLCLK ? CCN_PICT_LDBLCLK : CCN_PICT_RDBLCLK, lParam);
        return 0;
    case WM_CAPTURECHANGED:
        // When another window takes the capture, the button-ups may never arrive, so both flags
        // are cleared. A message naming the box itself leaves them alone.
        if ((HWND)lParam != hwnd)
            b->leftDown = b->rightDown = false;
        return 0;
    case WM_MOUSEMOVE:
        // Moves are reported only during a press, not while the mouse merely passes over.
        if (GetCapture() == hwnd)
            Mouse(hwnd, CCN_PICT_MOVE, lParam);
        return 0;
    case WM_KEYDOWN:
        zcc::NotifyWith(hwnd, CCN_PICT_KEY, (LPARAM)wParam);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace

namespace zcc {

bool RegisterPictureBox()
{
    WNDCLASS wc = {};
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = BoxProc;
    wc.cbWndExtra = sizeof(void *);
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.lpszClassName = CC_PICTUREBOX_CLASS;
    return RegisterClass(&wc) != 0;
}

} // namespace zcc

// Lends out the box's own buffer: the caller must not free it, and it is valid only until the box
// accepts another picture or is destroyed. On FALSE the outputs are left untouched.
BOOL ZovCCGetPicture(HWND box, int *width, int *height, const BYTE **pixels)
{
    char name[64];
    // The class is checked first because another class's extra bytes would not hold a Box.
    if (!GetClassName(box, name, sizeof name) || strcmp(name, CC_PICTUREBOX_CLASS) != 0)
        return FALSE;
    Box *b = zcc::Record<Box>(box);
    if (!b || !b->pixels)
        return FALSE;
    *width = b->width;
    *height = b->height;
    *pixels = b->pixels;
    return TRUE;
}
