/*
 * Builds the targets the tests draw on and exposes their memory, so that results can be compared
 * without going through GDI. The two DIB types select a section into a memory DC and keep the
 * bitmap it displaced, which their destructors need for an orderly release; the surface type only
 * describes a zeroed pixel vector.
 */
#include "gdi_support.h"

#include <string.h>

Dib32::Dib32(int width, int height, bool up) : w(width), h(height), bottomUp(up)
{
    BITMAPINFO bi;
    memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the first row in memory the top one.
    bi.bmiHeader.biHeight = up ? h : -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    dc = CreateCompatibleDC(nullptr);
    void *p = nullptr;
    bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = (DWORD *)p;
    old = SelectObject(dc, bm);
}

Dib32::~Dib32()
{
    // A bitmap cannot be deleted while it is selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
}

void Dib32::Fill(DWORD v)
{
    for (int i = 0; i < w * h; i++)
        bits[i] = v;
}

void Dib32::Noise(unsigned seed)
{
    unsigned x = seed * 2654435761u + 1;
    for (int i = 0; i < w * h; i++) {
        x = x * 1103515245u + 12345u;
        bits[i] = (x >> 8) & 0xFFFFFF;
    }
}

DibN::DibN(int width, int height, int bitCount) : w(width), h(height), bpp(bitCount)
{
    std::vector<BYTE> buf(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    BITMAPINFO *bi = (BITMAPINFO *)buf.data();
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi->bmiHeader.biWidth = w;
    bi->bmiHeader.biHeight = -h;
    bi->bmiHeader.biPlanes = 1;
    bi->bmiHeader.biBitCount = (WORD)bpp;
    if (bpp <= 8) {
        int n = 1 << bpp;
        for (int i = 0; i < n; i++) {
            // Spreads the indices over 0 to 255: at 1 bit the entries are 0 and 255, at 8 bits g
            // equals i.
            BYTE g = (BYTE)(n == 1 ? 0 : i * 255 / (n - 1));
            bi->bmiColors[i] = RGBQUAD{g, (BYTE)(255 - g), g, 0};
        }
    }
    // Rows are padded to whole DWORDs: 64 pixels at 1 bit take 8 bytes.
    stride = ((w * bpp + 31) / 32) * 4;
    dc = CreateCompatibleDC(nullptr);
    void *p = nullptr;
    bm = CreateDIBSection(dc, bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = (BYTE *)p;
    old = SelectObject(dc, bm);
}

DibN::~DibN()
{
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
}

TestSurface::TestSurface(int w, int h)
{
    pixels.assign((size_t)w * h * 4, 0);
    // Points into the vector, so pixels must not be resized afterwards.
    s.bits = pixels.data();
    s.width = w;
    s.height = h;
    s.stride = w * 4;
}

// fontconfig keeps a few bytes of the configuration it parses (reached
// through cairo's PDF fonts) without a pointer to them; that is the
// library's own and not a fault of the layer.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
