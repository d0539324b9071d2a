// Stand-ins for GDI's half of the surface seam, used only while the layer
// is built without platform/gdi: a DC handle that draws nothing. GDI's own
// definitions replace these.
#include "surface.h"

#include <atomic>

static std::atomic<uintptr_t> g_fakeDC{0x7F000000};

__attribute__((weak)) HDC GdiCreateSurfaceDC(Surface *, HWND, int, int, const RECT *, int)
{
    return (HDC)(g_fakeDC += 0x10);
}

__attribute__((weak)) void GdiSetSurfaceDCClip(HDC, int, int, const RECT *, int)
{
}

__attribute__((weak)) void GdiDeleteSurfaceDC(HDC)
{
}
