// The seam between the window manager (platform/user) and GDI
// (platform/gdi), private to the layer: program code never includes it.
//
// Every top-level window, and the screen, has a Surface: 32-bit BGRA
// pixels, top-down rows. Child windows draw into their top-level
// window's surface, clipped to their visible area. The window manager owns
// surfaces (made, sized and flushed through the driver); GDI draws into
// them through device contexts made over them.
#ifndef PELLORA_SURFACE_H
#define PELLORA_SURFACE_H

#include "w32types.h"

#include <mutex>

struct Surface {
    std::recursive_mutex lock; // held while pixels are drawn, read or flushed
    BYTE *bits = nullptr;      // width * height BGRA pixels, row 0 at the top
    int width = 0;
    int height = 0;
    int stride = 0;            // bytes per row
    RECT dirty = {0, 0, 0, 0}; // changed since the last flush (empty: none)
    HWND owner = nullptr;      // the top-level window, or null for the screen
    void *driverData = nullptr;
    unsigned long long changes = 0; // the number of its last change of pixels (marked dirty) or size
};

// --- implemented by the window manager ---

// Adds rc (surface coordinates) to the surface's dirty rectangle; the
// window manager flushes it through the driver when the thread is idle or
// when GdiFlush is called. Call with the surface's lock held or not.
void SurfaceAddDirty(Surface *surface, const RECT *rc);

// The screen as GetDC(NULL) sees it: the composition of every visible
// top-level window over the desktop, brought up to date before it returns.
Surface *UserGetScreenSurface();

// --- implemented by GDI ---

// A device context that draws into surface with its origin at
// (originX, originY) in surface coordinates, clipped to the union of
// nRects rectangles (surface coordinates; nRects 0 clips everything away).
// hwnd is what WindowFromDC answers. The window manager frees it with
// GdiDeleteSurfaceDC (ReleaseDC and EndPaint end there).
HDC GdiCreateSurfaceDC(Surface *surface, HWND hwnd, int originX, int originY, const RECT *rects, int nRects);
void GdiSetSurfaceDCClip(HDC hdc, int originX, int originY, const RECT *rects, int nRects);
void GdiDeleteSurfaceDC(HDC hdc);

// A DC over the screen for GetDC(NULL): each call reads and writes the
// surface UserGetScreenSurface() answers at that moment. Freed with
// GdiDeleteSurfaceDC.
HDC GdiCreateScreenDC();

// --- implemented by the window manager, for GDI ---

// The screen the driver opened: its size and bits per pixel (8, 16, 24 or
// 32). Called often (every drawing call asks for the depth): keep it cheap,
// and call nothing of GDI from it.
bool UserScreenMode(int *width, int *height, int *bits);

// GdiFlush was called: push the dirty parts of every surface to the
// driver now. Called with no GDI lock held.
void UserFlushSurfaces();

// GDI sits below the window manager and cannot call up into it by name: it
// reaches SurfaceAddDirty, UserGetScreenSurface, UserScreenMode and
// UserFlushSurfaces through this table, which the window manager hands it
// with GdiSetWindowManager as the process loads, before any DC is made.
// Without it (GDI linked alone: its own tests, tools) GDI keeps no dirt, has
// no screen, reads the screen mode from PELLORA_SCREEN and flushes nothing.
struct GdiWindowManager {
    void (*addDirty)(Surface *surface, const RECT *rc);
    Surface *(*screenSurface)();
    bool (*screenMode)(int *width, int *height, int *bits);
    void (*flushSurfaces)();
};

// Implemented by GDI: makes wm (which must live as long as the process) the
// window manager GDI calls.
void GdiSetWindowManager(const GdiWindowManager *wm);

// --- implemented by the window manager; GDI has a default that does nothing ---

// RealizePalette changed the system palette of an 8-bit screen: the window
// manager sends WM_PALETTECHANGED (wParam hwndRealizer) to the top-level
// windows. Called with no GDI lock held.
void UserSystemPaletteChanged(HWND hwndRealizer);

#endif
