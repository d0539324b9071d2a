// Colour swatches: a colour record shown in a picture-box control.
#include "raster/color.h"

#include "imagestore/imagestore.h"
#include "display/display.h"

// Picture-box message 1424 shows the picture of this descriptor (ten words
// in the 32-bit program; the pixel address is pointer-sized here).
#define CCM_SETPICTURE 1424
#define PICTURE_BGR 3
#define PICTURE_CMYK 19
typedef struct tagPICTUREDESCSTRUCT {
    DWORD lead[2];
    DWORD kind;
    void *pixels;
    DWORD bitsPerPixel;
    DWORD width, height;
    DWORD spare[3];
} PICTUREDESCSTRUCT;

// CMYK view when the active image window's model is CMYK, or without one,
// the tool state's model.
static bool CMYKView(void)
{
    HWND active = GetActiveImageWindow();
    const IMAGEWINSTRUCT *image = active ? (const IMAGEWINSTRUCT *)GetWindowLongPtrA(active, 0) : nullptr;
    return (image ? image->colorModel : ToolStateColorModel()) == MODEL_CMYK;
}

// Fills the control's client area with the colour (flag 2: its alpha as a
// grey), with flag 1 inside a two-pixel frame. The control copies the
// picture before the message returns.
void PaintColorSwatch(HWND control, const COLORSTRUCT *color, int flags)
{
    if (!control)
        return;
    RECT client;
    if (!GetClientRect(control, &client))
        return;
    const int w = client.right - client.left, h = client.bottom - client.top;
    if (w <= 0 || h <= 0)
        return;
    DWORD *pixels = (DWORD *)MemCalloc((size_t)w * h, sizeof(DWORD));
    if (!pixels)
        return;
    const bool cmyk = CMYKView();
    DWORD value;
    if (flags & SWATCH_ALPHA)
        value = (DWORD)color->alpha * 0x010101u;
    else if (cmyk)
        value = (DWORD)color->yellow | (DWORD)color->magenta << 8 | (DWORD)color->cyan << 16 |
                (DWORD)color->black << 24;
    else
        value = (DWORD)color->blue | (DWORD)color->green << 8 | (DWORD)color->red << 16;
    for (size_t i = 0; i < (size_t)w * h; i++)
        pixels[i] = value;
    if (flags & SWATCH_FRAME)
        DrawSwatchFrame(pixels, w, h, w, h, 0, cmyk);
    PICTUREDESCSTRUCT picture = {{0, 0}, (DWORD)(cmyk ? PICTURE_CMYK : PICTURE_BGR), pixels, 32,
                                 (DWORD)w, (DWORD)h, {0, 0, 0}};
    SendMessageA(control, CCM_SETPICTURE, 0, (LPARAM)&picture);
    MemFree(pixels);
}
