// BitBlt and StretchBlt of a 640 x 640 32-bit bitmap and a screen-sized
// blit, each with its bytes per second beside memcpy of the same bytes.
#include "platform/surface.h"
#include "platform/win32.h"

#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

namespace {

// Measures blits between 32-bit bitmaps in memory, with memcpy as the yardstick. A Section is a
// memory device context with a bitmap selected into it and serves as source or destination.
// Buffers are made before the timed loop and released after it, so only the copying is timed.
// Rates count destination bytes, which lets results of one size be compared directly.
struct Section {
    HDC dc;
    HBITMAP bm;
    HGDIOBJ old;
    void *bits;
    Section(int w, int h)
    {
        BITMAPINFO bi;
        memset(&bi, 0, sizeof bi);
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bm);
        memset(bits, 0x5A, (size_t)w * h * 4);
    }
    ~Section()
    {
        // The bitmap has to leave the device context before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
};

void Memcpy(benchmark::State &st, int w, int h)
{
    std::vector<BYTE> a((size_t)w * h * 4, 1), b(a.size());
    for (auto _ : st) {
        memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)a.size());
}

void Blit(benchmark::State &st, int w, int h)
{
    Section src(w, h), dst(w, h);
    for (auto _ : st)
        BitBlt(dst.dc, 0, 0, w, h, src.dc, 0, 0, SRCCOPY);
    // The iteration count is widened first, so the product is taken in 64 bits: 2000 blits of 640
    // x 640 already make 3,276,800,000 bytes.
    st.SetBytesProcessed((int64_t)st.iterations() * w * h * 4);
}

// A window surface as the window manager would hand it over.
void BlitToSurface(benchmark::State &st, int w, int h)
{
    Section src(w, h);
    std::vector<BYTE> px((size_t)w * h * 4);
    Surface s;
    s.bits = px.data();
    s.width = w;
    s.height = h;
    // Rows follow each other without padding: 1024 pixels take 4096 bytes.
    s.stride = w * 4;
    // One visible rectangle covers the whole surface, so none of the blit is clipped away.
    RECT vis = {0, 0, w, h};
    HDC dc = GdiCreateSurfaceDC(&s, nullptr, 0, 0, &vis, 1);
    for (auto _ : st)
        BitBlt(dc, 0, 0, w, h, src.dc, 0, 0, SRCCOPY);
    st.SetBytesProcessed((int64_t)st.iterations() * w * h * 4);
    // The surface only points at the pixels in px, so the device context goes while they still
    // exist.
    GdiDeleteSurfaceDC(dc);
}

// Destination bytes per second: zoom 2:1 (source of half the size) and a
// mirrored 1:1 copy.
void Stretch(benchmark::State &st, int w, int h, bool mirror)
{
    // For the zoom a 320 x 320 source fills 640 x 640, four destination pixels for each source
    // pixel; the mirrored copy needs a source of full size.
    Section src(mirror ? w : w / 2, mirror ? h : h / 2), dst(w, h);
    for (auto _ : st) {
        // A negative height draws upwards from the given row, so the mirrored copy starts at the
        // last one, 639 for a height of 640.
        if (mirror)
            StretchBlt(dst.dc, 0, h - 1, w, -h, src.dc, 0, 0, w, h, SRCCOPY);
        else
            StretchBlt(dst.dc, 0, 0, w, h, src.dc, 0, 0, w / 2, h / 2, SRCCOPY);
    }
    st.SetBytesProcessed((int64_t)st.iterations() * w * h * 4);
}

} // namespace

BENCHMARK_CAPTURE(Memcpy, 640x640, 640, 640);
BENCHMARK_CAPTURE(Blit, 640x640, 640, 640);
BENCHMARK_CAPTURE(Stretch, 640x640_zoom2, 640, 640, false);
BENCHMARK_CAPTURE(Stretch, 640x640_mirror, 640, 640, true);
BENCHMARK_CAPTURE(Memcpy, screen_1024x768, 1024, 768);
BENCHMARK_CAPTURE(BlitToSurface, screen_1024x768, 1024, 768);
BENCHMARK_MAIN();
