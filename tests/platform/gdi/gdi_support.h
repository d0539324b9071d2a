// Helpers for the GDI tests: DIB sections to draw into, and a surface that
// stands in for a window's.
#ifndef PELLORA_TESTS_GDI_SUPPORT_H
#define PELLORA_TESTS_GDI_SUPPORT_H

#include "platform/surface.h"
#include "platform/win32.h"

#include <vector>

// A memory DC holding a top-down 32-bit DIB section of w x h.
struct Dib32 {
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
    HGDIOBJ old = nullptr;
    DWORD *bits = nullptr;
    int w = 0, h = 0;
    Dib32(int width, int height, bool bottomUp = false);
    ~Dib32();
    DWORD &At(int x, int y) { return bits[(size_t)y * w + x]; } // rows top-down in memory unless bottomUp
    void Fill(DWORD v);
    void Noise(unsigned seed); // every pixel different
    std::vector<DWORD> Copy() const { return std::vector<DWORD>(bits, bits + (size_t)w * h); }
    bool bottomUp = false;
};

// A memory DC over a DIB section of any depth, with a grey ramp table.
struct DibN {
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
    HGDIOBJ old = nullptr;
    BYTE *bits = nullptr;
    int w = 0, h = 0, bpp = 0, stride = 0;
    DibN(int width, int height, int bitCount);
    ~DibN();
    std::vector<BYTE> Copy() const { return std::vector<BYTE>(bits, bits + (size_t)stride * h); }
};

// A surface of w x h owned by the test, and a DC over part of it.
struct TestSurface {
    Surface s;
    std::vector<BYTE> pixels;
    TestSurface(int w, int h);
    DWORD At(int x, int y) const { return *(const DWORD *)&pixels[(size_t)y * s.stride + 4 * (size_t)x]; }
};

#endif
