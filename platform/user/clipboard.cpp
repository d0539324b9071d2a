// The clipboard: one store for the process, opened by one thread at a time.
// Data handed to SetClipboardData belongs to the clipboard from then on:
// global memory for CF_TEXT, CF_DIB and registered formats, GDI objects for
// CF_BITMAP and CF_PALETTE; EmptyClipboard frees it. CF_BITMAP is made from
// CF_DIB and CF_DIB from CF_BITMAP on first request, as Windows does; the
// made one is kept until the clipboard is emptied.
#include "win32.h"

#include <string.h>

#include <map>
#include <mutex>
#include <vector>

namespace {

struct Entry {
    HANDLE data = nullptr;
    bool synthesized = false; // made here from another format
};

struct Clipboard {
    std::recursive_mutex lock;
    DWORD openThread = 0;   // 0: closed
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    std::vector<UINT> order; // formats in the order they were set
    std::map<UINT, Entry> entries;
};

Clipboard &Clip()
{
    static Clipboard *c = new Clipboard; // lives as long as the process
    return *c;
}

bool OpenedHere(Clipboard &c)
{
    return c.openThread != 0 && c.openThread == GetCurrentThreadId();
}

void FreeData(UINT format, HANDLE h)
{
    if (!h)
        return;
    if (format == CF_BITMAP || format == CF_PALETTE)
        DeleteObject((HGDIOBJ)h);
    else
        GlobalFree((HGLOBAL)h);
}

bool Has(Clipboard &c, UINT format)
{
    return c.entries.count(format) != 0;
}

// Checks a packed DIB's header, masks, colour table and rows against the
// block it came in; answers the offset of the rows, or 0 when it does not fit.
size_t DibBitsOffset(const BYTE *p, size_t size)
{
    if (size < sizeof(DWORD))
        return 0;
    DWORD hs;
    memcpy(&hs, p, sizeof hs);
    if (hs != sizeof(BITMAPCOREHEADER) && hs != 40 && hs != 108 && hs != 124)
        return 0;
    if (size < hs)
        return 0;
    long long w, h;
    int bpp;
    size_t table;
    if (hs == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER bc;
        memcpy(&bc, p, sizeof bc);
        w = bc.bcWidth;
        h = bc.bcHeight;
        bpp = bc.bcBitCount;
        table = bpp <= 8 ? ((size_t)1 << bpp) * 3 : 0;
    } else {
        BITMAPINFOHEADER bi;
        memcpy(&bi, p, sizeof bi);
        w = bi.biWidth;
        h = bi.biHeight < 0 ? -(long long)bi.biHeight : bi.biHeight;
        bpp = bi.biBitCount;
        if (bi.biCompression != BI_RGB && bi.biCompression != BI_BITFIELDS)
            return 0;
        size_t colours = bi.biClrUsed ? bi.biClrUsed : (bpp <= 8 ? (size_t)1 << bpp : 0);
        if (bpp <= 8 && colours > ((size_t)1 << bpp))
            colours = (size_t)1 << bpp;
        if (bpp > 8)
            colours = 0; // a table beside true colour is only advice
        table = colours * 4;
        if (bi.biCompression == BI_BITFIELDS && hs == 40)
            table += 12;
    }
    if (w <= 0 || h <= 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return 0;
    unsigned long long stride = ((unsigned long long)w * bpp + 31) / 32 * 4;
    unsigned long long need = hs + table + stride * (unsigned long long)h;
    if (need > size)
        return 0;
    return hs + table;
}

HANDLE BitmapFromDib(HGLOBAL dib)
{
    size_t size = GlobalSize(dib);
    const BYTE *p = (const BYTE *)GlobalLock(dib);
    if (!p)
        return nullptr;
    HBITMAP bm = nullptr;
    size_t off = DibBitsOffset(p, size);
    if (off) {
        HDC screen = GetDC(NULL);
        bm = CreateDIBitmap(screen, (const BITMAPINFOHEADER *)p, CBM_INIT, p + off, (const BITMAPINFO *)p, DIB_RGB_COLORS);
        ReleaseDC(NULL, screen);
    }
    GlobalUnlock(dib);
    return bm;
}

HANDLE DibFromBitmap(HBITMAP bm)
{
    BITMAP b;
    if (!GetObject(bm, sizeof b, &b) || b.bmWidth <= 0 || b.bmHeight <= 0)
        return nullptr;
    int bpp = b.bmBitsPixel * b.bmPlanes;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24)
        bpp = bpp > 24 ? 32 : 24;
    if (bpp == 16)
        bpp = 24; // no masks to carry: write plain 24-bit rows
    size_t table = bpp <= 8 ? ((size_t)1 << bpp) * sizeof(RGBQUAD) : 0;
    size_t stride = ((size_t)b.bmWidth * bpp + 31) / 32 * 4;
    size_t total = sizeof(BITMAPINFOHEADER) + table + stride * (size_t)b.bmHeight;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, total);
    if (!g)
        return nullptr;
    BYTE *p = (BYTE *)GlobalLock(g);
    BITMAPINFOHEADER *h = (BITMAPINFOHEADER *)p;
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = b.bmWidth;
    h->biHeight = b.bmHeight;
    h->biPlanes = 1;
    h->biBitCount = (WORD)bpp;
    h->biCompression = BI_RGB;
    h->biSizeImage = (DWORD)(stride * (size_t)b.bmHeight);
    HDC screen = GetDC(NULL);
    int lines = GetDIBits(screen, bm, 0, (UINT)b.bmHeight, p + sizeof(BITMAPINFOHEADER) + table, (BITMAPINFO *)p, DIB_RGB_COLORS);
    ReleaseDC(NULL, screen);
    GlobalUnlock(g);
    if (lines != b.bmHeight) {
        GlobalFree(g);
        return nullptr;
    }
    return g;
}

// The other of CF_DIB and CF_BITMAP, made now when only one was set.
HANDLE Synthesize(Clipboard &c, UINT format)
{
    HANDLE made = nullptr;
    if (format == CF_BITMAP && Has(c, CF_DIB))
        made = BitmapFromDib((HGLOBAL)c.entries[CF_DIB].data);
    else if (format == CF_DIB && Has(c, CF_BITMAP))
        made = DibFromBitmap((HBITMAP)c.entries[CF_BITMAP].data);
    if (made) {
        Entry e;
        e.data = made;
        e.synthesized = true;
        c.entries[format] = e;
        c.order.push_back(format);
    }
    return made;
}

bool CanSynthesize(Clipboard &c, UINT format)
{
    return (format == CF_BITMAP && Has(c, CF_DIB)) || (format == CF_DIB && Has(c, CF_BITMAP));
}

} // namespace

BOOL WINAPI OpenClipboard(HWND hWndNewOwner)
{
    Clipboard &c = Clip();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    if (c.openThread != 0) {
        // Open already: by this thread for the same window it still counts.
        if (OpenedHere(c) && c.openWindow == hWndNewOwner)
            return TRUE;
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.openThread = GetCurrentThreadId();
    c.openWindow = hWndNewOwner;
    return TRUE;
}

BOOL WINAPI CloseClipboard(void)
{
    Clipboard &c = Clip();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    if (!OpenedHere(c))
        return FALSE;
    c.openThread = 0;
    c.openWindow = nullptr;
    return TRUE;
}

BOOL WINAPI EmptyClipboard(void)
{
    Clipboard &c = Clip();
    HWND oldOwner;
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        if (!OpenedHere(c))
            return FALSE;
        for (auto &e : c.entries)
            FreeData(e.first, e.second.data);
        c.entries.clear();
        c.order.clear();
        oldOwner = c.owner;
        c.owner = c.openWindow;
    }
    if (oldOwner && IsWindow(oldOwner))
        SendMessageA(oldOwner, WM_DESTROYCLIPBOARD, 0, 0);
    return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem)
{
    Clipboard &c = Clip();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    if (!OpenedHere(c) || uFormat == 0 || !hMem)
        return nullptr;
    auto it = c.entries.find(uFormat);
    if (it != c.entries.end()) {
        if (it->second.data != hMem)
            FreeData(uFormat, it->second.data);
    } else {
        c.order.push_back(uFormat);
    }
    // A format set now replaces one made from the other.
    UINT other = uFormat == CF_DIB ? CF_BITMAP : uFormat == CF_BITMAP ? CF_DIB : 0;
    auto o = other ? c.entries.find(other) : c.entries.end();
    if (o != c.entries.end() && o->second.synthesized) {
        FreeData(other, o->second.data);
        c.entries.erase(o);
        for (size_t i = 0; i < c.order.size(); i++)
            if (c.order[i] == other) {
                c.order.erase(c.order.begin() + (long)i);
                break;
            }
    }
    Entry e;
    e.data = hMem;
    c.entries[uFormat] = e;
    return hMem;
}

HANDLE WINAPI GetClipboardData(UINT uFormat)
{
    Clipboard &c = Clip();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    if (!OpenedHere(c))
        return nullptr;
    auto it = c.entries.find(uFormat);
    if (it != c.entries.end())
        return it->second.data;
    return Synthesize(c, uFormat);
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format)
{
    Clipboard &c = Clip();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    return Has(c, format) || CanSynthesize(c, format);
}

UINT WINAPI EnumClipboardFormats(UINT format)
{
    Clipboard &c = Clip();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    if (!OpenedHere(c)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    std::vector<UINT> all = c.order;
    for (UINT f : {(UINT)CF_DIB, (UINT)CF_BITMAP})
        if (!Has(c, f) && CanSynthesize(c, f))
            all.push_back(f);
    SetLastError(0);
    if (format == 0)
        return all.empty() ? 0 : all[0];
    for (size_t i = 0; i + 1 < all.size(); i++)
        if (all[i] == format)
            return all[i + 1];
    return 0;
}

int WINAPI CountClipboardFormats(void)
{
    Clipboard &c = Clip();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    int n = (int)c.entries.size();
    for (UINT f : {(UINT)CF_DIB, (UINT)CF_BITMAP})
        if (!Has(c, f) && CanSynthesize(c, f))
            n++;
    return n;
}

HWND WINAPI GetOpenClipboardWindow(void)
{
    Clipboard &c = Clip();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    return c.openThread ? c.openWindow : nullptr;
}

HWND WINAPI GetClipboardOwner(void)
{
    Clipboard &c = Clip();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    return c.owner && IsWindow(c.owner) ? c.owner : nullptr;
}

// Registered formats share the atom table of registered messages, as on
// Windows, so both answer from 0xC000 up.
UINT WINAPI RegisterClipboardFormatA(LPCSTR lpszFormat)
{
    return RegisterWindowMessageA(lpszFormat);
}
