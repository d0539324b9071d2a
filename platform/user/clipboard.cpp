// The clipboard: one store for the process, opened by one thread at a time.
// Data handed to SetClipboardData belongs to the clipboard from then on:
// global memory for CF_TEXT, CF_DIB and registered formats, GDI objects for
// CF_BITMAP and CF_PALETTE; EmptyClipboard frees it. CF_BITMAP is made from
// CF_DIB and CF_DIB from CF_BITMAP on first request, as Windows does; the
// made one is kept until the clipboard is emptied. CF_PALETTE is made from
// a CF_DIB's colour table the same way.
//
// Under a display shared with other programs (the x11 driver) the store is
// offered to them when it is closed after a change, and while another
// program holds the display's clipboard the calls read that one instead:
// its text as CF_TEXT, its PNG or BMP picture as CF_DIB (and CF_BITMAP).
// Data fetched from it lasts until CloseClipboard.
#include "driver/driver.h"
#include "user/user.h"
#include "user/clipdata.h"
#include "win32.h"

#include <string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Entry {
    HANDLE data = nullptr;
    bool synthesized = false; // made here from another format
    bool fetched = false;     // read from another program's clipboard
};

struct Clipboard {
    std::recursive_mutex lock;
    DWORD openThread = 0;   // 0: closed
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    std::vector<UINT> order; // formats in the order they were set
    std::map<UINT, Entry> entries;
    bool changed = false;    // emptied or set since it was opened
};

// What other programs are served: copies taken when the store was closed
// after a change, and the files made from them on request (the event
// thread of the driver asks; it never takes the store's lock).
struct Published {
    std::mutex lock;
    bool hasText = false, hasDib = false;
    std::string text;        // code page 1252, CR LF
    std::vector<BYTE> dib;   // packed
    std::map<std::string, std::vector<BYTE>> made;
};

Published &Pub()
{
    static Published *p = new Published;
    return *p;
}

std::atomic<bool> g_lost{false};

Clipboard &Clip()
{
    user::UserStart(); // the driver decides whether the clipboard is shared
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

HANDLE BitmapFromDib(HGLOBAL dib)
{
    size_t size = GlobalSize(dib);
    const BYTE *p = (const BYTE *)GlobalLock(dib);
    if (!p)
        return nullptr;
    HBITMAP bm = nullptr;
    size_t off = ClipDibBitsOffset(p, size);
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

bool DibHasTable(HGLOBAL dib)
{
    const BYTE *p = (const BYTE *)GlobalLock(dib);
    bool has = p && !ClipDibColorTable(p, GlobalSize(dib)).empty();
    GlobalUnlock(dib);
    return has;
}

HANDLE PaletteFromDib(HGLOBAL dib)
{
    const BYTE *p = (const BYTE *)GlobalLock(dib);
    std::vector<RGBQUAD> table = p ? ClipDibColorTable(p, GlobalSize(dib)) : std::vector<RGBQUAD>();
    GlobalUnlock(dib);
    if (table.empty())
        return nullptr;
    std::vector<BYTE> block(sizeof(LOGPALETTE) + table.size() * sizeof(PALETTEENTRY));
    LOGPALETTE *lp = (LOGPALETTE *)block.data();
    lp->palVersion = 0x300;
    lp->palNumEntries = (WORD)table.size();
    for (size_t i = 0; i < table.size(); i++) {
        lp->palPalEntry[i].peRed = table[i].rgbRed;
        lp->palPalEntry[i].peGreen = table[i].rgbGreen;
        lp->palPalEntry[i].peBlue = table[i].rgbBlue;
        lp->palPalEntry[i].peFlags = 0;
    }
    return CreatePalette(lp);
}

void AddEntry(Clipboard &c, UINT format, HANDLE data, bool synthesized, bool fetched)
{
    Entry e;
    e.data = data;
    e.synthesized = synthesized;
    e.fetched = fetched;
    c.entries[format] = e;
    c.order.push_back(format);
}

// CF_BITMAP, CF_DIB or CF_PALETTE made now from what was set.
HANDLE Synthesize(Clipboard &c, UINT format)
{
    UINT from = format == CF_DIB ? CF_BITMAP : CF_DIB;
    if ((format != CF_BITMAP && format != CF_DIB && format != CF_PALETTE) || !Has(c, from))
        return nullptr;
    HANDLE source = c.entries[from].data;
    HANDLE made = format == CF_BITMAP ? BitmapFromDib((HGLOBAL)source)
                  : format == CF_DIB  ? DibFromBitmap((HBITMAP)source)
                                      : PaletteFromDib((HGLOBAL)source);
    if (made)
        AddEntry(c, format, made, true, c.entries[from].fetched);
    return made;
}

bool CanSynthesize(Clipboard &c, UINT format)
{
    if (format == CF_PALETTE)
        return Has(c, CF_DIB) && DibHasTable((HGLOBAL)c.entries[CF_DIB].data);
    return (format == CF_BITMAP && Has(c, CF_DIB)) || (format == CF_DIB && Has(c, CF_BITMAP));
}

void ClearEntries(Clipboard &c, bool fetchedOnly)
{
    for (auto it = c.entries.begin(); it != c.entries.end();) {
        if (fetchedOnly && !it->second.fetched) {
            ++it;
            continue;
        }
        FreeData(it->first, it->second.data);
        for (size_t i = 0; i < c.order.size(); i++)
            if (c.order[i] == it->first) {
                c.order.erase(c.order.begin() + (long)i);
                break;
            }
        it = c.entries.erase(it);
    }
}

// ---- another program's clipboard ----

const char *const TextTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"};
const char *const ImageTargets[] = {"image/png", "image/bmp"};

bool Offers(const std::vector<std::string> &targets, const char *t)
{
    for (auto &x : targets)
        if (x == t)
            return true;
    return false;
}

// True when another program holds the display's clipboard, with the
// formats it can be read as, in the order they are listed.
bool Foreign(std::vector<UINT> *formats)
{
    const DisplayDriver *d = Driver();
    std::vector<std::string> targets;
    if (!d->clipboardForeign || !d->clipboardForeign(&targets))
        return false;
    formats->clear();
    for (const char *t : TextTargets)
        if (Offers(targets, t)) {
            formats->push_back(CF_TEXT);
            break;
        }
    for (const char *t : ImageTargets)
        if (Offers(targets, t)) {
            formats->push_back(CF_DIB);
            formats->push_back(CF_BITMAP);
            break;
        }
    return true;
}

// The store, read from the display when another program holds it: true
// when that decides the answer (whether or not it has formats).
bool ReadsForeign(Clipboard &c, std::vector<UINT> *formats)
{
    if (c.openThread && c.changed)
        return false;
    if (!Foreign(formats))
        return false;
    // The layer's own data is no longer the clipboard, even before the
    // driver has said so (its owner is told when the store is next used);
    // a thread that has it open keeps what it read.
    if (!c.openThread || OpenedHere(c))
        for (auto &e : c.entries)
            if (!e.second.fetched) {
                ClearEntries(c, false);
                g_lost = true;
                break;
            }
    return true;
}

HGLOBAL GlobalCopy(const void *p, size_t n)
{
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, n ? n : 1);
    if (!g)
        return nullptr;
    memcpy(GlobalLock(g), p, n);
    GlobalUnlock(g);
    return g;
}

HGLOBAL FetchText()
{
    std::vector<std::string> targets;
    const DisplayDriver *d = Driver();
    if (!d->clipboardForeign(&targets))
        return nullptr;
    for (const char *t : TextTargets) {
        std::vector<unsigned char> bytes;
        if (!Offers(targets, t) || !d->clipboardFetch(t, &bytes))
            continue;
        std::string text = strcmp(t, "STRING") == 0 ? ClipTextFromLatin1((const char *)bytes.data(), bytes.size())
                                                    : ClipTextFromUtf8((const char *)bytes.data(), bytes.size());
        return GlobalCopy(text.c_str(), text.size() + 1);
    }
    return nullptr;
}

HGLOBAL FetchDib()
{
    std::vector<std::string> targets;
    const DisplayDriver *d = Driver();
    if (!d->clipboardForeign(&targets))
        return nullptr;
    for (const char *t : ImageTargets) {
        std::vector<unsigned char> bytes;
        if (!Offers(targets, t) || !d->clipboardFetch(t, &bytes))
            continue;
        std::vector<BYTE> dib;
        bool ok = strcmp(t, "image/png") == 0 ? ClipPngToDib(bytes.data(), bytes.size(), &dib)
                                              : ClipBmpFileToDib(bytes.data(), bytes.size(), &dib);
        if (ok)
            return GlobalCopy(dib.data(), dib.size());
    }
    return nullptr;
}

HANDLE FetchForeign(Clipboard &c, UINT format, const std::vector<UINT> &formats)
{
    bool offered = false;
    for (UINT f : formats)
        offered |= f == format;
    if (!offered)
        return nullptr;
    if (format == CF_TEXT) {
        HGLOBAL g = FetchText();
        if (g)
            AddEntry(c, CF_TEXT, g, false, true);
        return g;
    }
    if (!Has(c, CF_DIB)) {
        HGLOBAL g = FetchDib();
        if (!g)
            return nullptr;
        AddEntry(c, CF_DIB, g, false, true);
    }
    if (format == CF_DIB)
        return c.entries[CF_DIB].data;
    return Synthesize(c, format);
}

// A copy of the store for other programs, and the display's clipboard taken.
void Publish(Clipboard &c)
{
    const DisplayDriver *d = Driver();
    if (!d->clipboardOwn)
        return;
    {
        Published &p = Pub();
        std::lock_guard<std::mutex> g(p.lock);
        p.hasText = p.hasDib = false;
        p.text.clear();
        p.dib.clear();
        p.made.clear();
        if (Has(c, CF_TEXT)) {
            HGLOBAL h = (HGLOBAL)c.entries[CF_TEXT].data;
            const char *t = (const char *)GlobalLock(h);
            if (t) {
                p.text.assign(t, strnlen(t, GlobalSize(h)));
                p.hasText = true;
            }
            GlobalUnlock(h);
        }
        HGLOBAL dib = Has(c, CF_DIB) ? (HGLOBAL)c.entries[CF_DIB].data : (HGLOBAL)Synthesize(c, CF_DIB);
        if (dib) {
            const BYTE *b = (const BYTE *)GlobalLock(dib);
            size_t n = GlobalSize(dib);
            if (b && ClipDibBitsOffset(b, n)) {
                p.dib.assign(b, b + n);
                p.hasDib = true;
            }
            GlobalUnlock(dib);
        }
    }
    g_lost = false;
    d->clipboardOwn();
}

// After another program took the display's clipboard the store is emptied
// (when no thread has it open); answers the owner to tell.
HWND DropIfLost(Clipboard &c)
{
    if (c.openThread || !g_lost.exchange(false))
        return nullptr;
    ClearEntries(c, false);
    HWND owner = c.owner;
    c.owner = nullptr;
    return owner;
}

void TellDestroyed(HWND owner)
{
    if (owner && IsWindow(owner))
        SendMessageA(owner, WM_DESTROYCLIPBOARD, 0, 0);
}

} // namespace

BOOL WINAPI OpenClipboard(HWND hWndNewOwner)
{
    Clipboard &c = Clip();
    HWND lostOwner;
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        if (c.openThread != 0) {
            // Open already: by this thread for the same window it still counts.
            if (OpenedHere(c) && c.openWindow == hWndNewOwner)
                return TRUE;
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        lostOwner = DropIfLost(c);
        c.openThread = GetCurrentThreadId();
        c.openWindow = hWndNewOwner;
        c.changed = false;
    }
    TellDestroyed(lostOwner);
    return TRUE;
}

BOOL WINAPI CloseClipboard(void)
{
    Clipboard &c = Clip();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    if (!OpenedHere(c))
        return FALSE;
    if (c.changed)
        Publish(c);
    else
        ClearEntries(c, true);
    c.changed = false;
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
        ClearEntries(c, false);
        oldOwner = c.owner;
        c.owner = c.openWindow;
        c.changed = true;
    }
    TellDestroyed(oldOwner);
    return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem)
{
    Clipboard &c = Clip();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    if (!OpenedHere(c) || uFormat == 0 || !hMem)
        return nullptr;
    if (!c.changed)
        ClearEntries(c, true); // what was read from another program is not ours to offer
    c.changed = true;
    auto it = c.entries.find(uFormat);
    if (it != c.entries.end()) {
        if (it->second.data != hMem)
            FreeData(uFormat, it->second.data);
    } else {
        c.order.push_back(uFormat);
    }
    // A picture set now replaces the pictures and palette made from the old one.
    for (UINT other : {(UINT)CF_DIB, (UINT)CF_BITMAP, (UINT)CF_PALETTE}) {
        auto o = c.entries.find(other);
        if (uFormat != CF_DIB && uFormat != CF_BITMAP)
            break;
        if (other == uFormat || o == c.entries.end() || !o->second.synthesized)
            continue;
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
    std::vector<UINT> formats;
    bool foreign = ReadsForeign(c, &formats);
    auto it = c.entries.find(uFormat);
    if (it != c.entries.end())
        return it->second.data;
    return foreign ? FetchForeign(c, uFormat, formats) : Synthesize(c, uFormat);
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format)
{
    Clipboard &c = Clip();
    HWND lostOwner;
    BOOL answer = FALSE;
    {
        std::lock_guard<std::recursive_mutex> g(c.lock);
        lostOwner = DropIfLost(c);
        std::vector<UINT> formats;
        if (ReadsForeign(c, &formats)) {
            for (UINT f : formats)
                answer |= f == format;
        } else {
            answer = Has(c, format) || CanSynthesize(c, format);
        }
    }
    TellDestroyed(lostOwner);
    return answer;
}

// Every format the store can give now, in order.
static std::vector<UINT> AllFormats(Clipboard &c)
{
    std::vector<UINT> all;
    if (ReadsForeign(c, &all))
        return all;
    all = c.order;
    for (UINT f : {(UINT)CF_DIB, (UINT)CF_BITMAP, (UINT)CF_PALETTE})
        if (!Has(c, f) && CanSynthesize(c, f))
            all.push_back(f);
    return all;
}

UINT WINAPI EnumClipboardFormats(UINT format)
{
    Clipboard &c = Clip();
    std::lock_guard<std::recursive_mutex> g(c.lock);
    if (!OpenedHere(c)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    std::vector<UINT> all = AllFormats(c);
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
    return (int)AllFormats(c).size();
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

// ---- the display's side ----

std::vector<std::string> UserClipboardTargets()
{
    Published &p = Pub();
    std::lock_guard<std::mutex> g(p.lock);
    std::vector<std::string> t;
    if (p.hasText)
        t.insert(t.end(), {"UTF8_STRING", "STRING", "TEXT", "text/plain", "text/plain;charset=utf-8"});
    if (p.hasDib)
        t.insert(t.end(), {"image/png", "image/bmp"});
    return t;
}

bool UserClipboardExport(const char *target, std::vector<unsigned char> *data, std::string *type)
{
    Published &p = Pub();
    std::lock_guard<std::mutex> g(p.lock);
    std::string t = target;
    *type = t == "TEXT" ? "UTF8_STRING" : t;
    bool text = t == "UTF8_STRING" || t == "STRING" || t == "TEXT" || t == "text/plain" ||
                t == "text/plain;charset=utf-8";
    if (text && p.hasText) {
        std::string s = t == "STRING" ? ClipTextToLatin1(p.text.data(), p.text.size())
                                      : ClipTextToUtf8(p.text.data(), p.text.size());
        data->assign(s.begin(), s.end());
        return true;
    }
    if (!p.hasDib || (t != "image/png" && t != "image/bmp"))
        return false;
    auto it = p.made.find(t);
    if (it == p.made.end()) {
        std::vector<BYTE> file;
        bool ok = t == "image/png" ? ClipDibToPng(p.dib.data(), p.dib.size(), &file)
                                   : ClipDibToBmpFile(p.dib.data(), p.dib.size(), &file);
        if (!ok)
            return false;
        it = p.made.emplace(t, std::move(file)).first;
    }
    data->assign(it->second.begin(), it->second.end());
    return true;
}

void UserClipboardLost()
{
    {
        Published &p = Pub();
        std::lock_guard<std::mutex> g(p.lock);
        p.hasText = p.hasDib = false;
        p.text.clear();
        p.dib.clear();
        p.made.clear();
    }
    g_lost = true;
}
