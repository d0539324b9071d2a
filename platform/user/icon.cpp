// Icons from resources and the system's own (IDI_*), drawn with their
// transparency.
#include "user/controls.h"
#include "user/resource.h"
#include "win32.h"

#include <strings.h>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Turns icon resources and a few built-in drawings into plain pixel arrays, and paints them pixel
// by pixel. LoadIcon picks an image from a resource group and passes it to Decode, while
// SystemIcon makes its pictures with DrawSystem; both store the result through Add, which gives
// out the handle. DrawIcon and DestroyIcon look that handle up again in the shared table g_icons.
// A handle is only a key into this table, so an unknown one is simply not found.
struct Icon {
    int width = 0, height = 0;
    std::vector<DWORD> pixels; // 0xAARRGGBB, top row first
    bool shared = false;       // system icons and LoadIcon results are never freed
};

// Guards g_icons and g_next. It is not recursive, so code that holds it must not call Add or Get.
std::mutex g_lock;
// Kept to the end of the process: icons are used until the last paint.
std::unordered_map<HICON, Icon *> &g_icons = *new std::unordered_map<HICON, Icon *>;
ULONG_PTR g_next = 0x30000;

// The table keeps the pointer from here on. Handles go up by 4 and are not reused, so a destroyed
// icon's handle cannot come to mean another icon.
HICON Add(Icon *ic)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_next += 4;
    HICON h = (HICON)g_next;
    g_icons[h] = ic;
    return h;
}

// One image of an icon resource: a DIB of twice the height, the colours
// (with alpha at 32 bits) over the AND mask.
Icon *Decode(const BYTE *p, DWORD size)
{
    if (size < 40 || RcDword(p) < 40)
        return nullptr;
    int w = (int)(LONG)RcDword(p + 4), h2 = (int)(LONG)RcDword(p + 8);
    int bits = RcWord(p + 14);
    // The header's height covers colours and mask together: a 32 x 32 icon says 64. Negative
    // heights are refused below.
    int h = h2 / 2;
    if (w <= 0 || h <= 0 || w > 256 || h > 256)
        return nullptr;
    DWORD hdr = RcDword(p);
    // A colour count of zero means the full palette for the depth, such as 16 entries at 4 bits;
    // deeper images have no palette.
    int colours = bits <= 8 ? (RcDword(p + 32) ? (int)RcDword(p + 32) : 1 << bits) : 0;
    const BYTE *pal = p + hdr;
    const BYTE *xorBits = pal + 4 * colours;
    // Rows are padded to 4 bytes. At 20 pixels and 4 bits, (80 + 31) / 32 = 3 units make 12 bytes,
    // and the mask row takes 4.
    int xorStride = ((w * bits + 31) / 32) * 4;
    int andStride = ((w + 31) / 32) * 4;
    const BYTE *andBits = xorBits + xorStride * h;
    // A 32-bit image may lack its mask, since its alpha can do the same work; other depths are
    // refused without one.
    if (andBits + andStride * h > p + size && !(bits == 32 && xorBits + xorStride * h <= p + size))
        return nullptr;
    bool haveAnd = andBits + andStride * h <= p + size;
    Icon *ic = new Icon;
    ic->width = w;
    ic->height = h;
    ic->pixels.resize((size_t)w * h);
    bool anyAlpha = false;
    for (int y = 0; y < h; y++) {
        // Rows are stored bottom first, so they are read in reverse to put the top row first in
        // pixels.
        const BYTE *row = xorBits + (size_t)(h - 1 - y) * xorStride;
        for (int x = 0; x < w; x++) {
            DWORD c = 0;
            BYTE a = 255;
            if (bits == 32) {
                c = row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16);
                a = row[4 * x + 3];
                if (a)
                    anyAlpha = true;
            } else if (bits == 24) {
                c = row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
            } else {
                // Within a byte the leftmost pixel is in the highest bits: 0x5A at 4 bits gives
                // index 5, then 10.
                int idx = bits == 8 ? row[x] : bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15 : (row[x / 8] >> (7 - x % 8)) & 1;
                if (idx < colours)
                    c = pal[4 * idx] | (pal[4 * idx + 1] << 8) | (pal[4 * idx + 2] << 16);
            }
            ic->pixels[(size_t)y * w + x] = c | ((DWORD)a << 24);
        }
    }
    // A 32-bit image whose alpha is zero throughout would be invisible, so it takes its
    // transparency from the mask like the shallower ones. A set mask bit means transparent.
    if (bits != 32 || !anyAlpha) {
        for (int y = 0; y < h && haveAnd; y++) {
            const BYTE *row = andBits + (size_t)(h - 1 - y) * andStride;
            for (int x = 0; x < w; x++)
                if ((row[x / 8] >> (7 - x % 8)) & 1)
                    ic->pixels[(size_t)y * w + x] &= 0x00FFFFFF;
                else
                    ic->pixels[(size_t)y * w + x] |= 0xFF000000;
        }
    }
    return ic;
}

// The system icons, drawn here: a red stop, a yellow warning, a blue
// question and information mark, and the application's window.
Icon *DrawSystem(int id)
{
    Icon *ic = new Icon;
    ic->width = ic->height = 32;
    ic->pixels.assign(32 * 32, 0);
    ic->shared = true;
    // Ignores points outside the 32 x 32 square and makes the others opaque; pixels never put stay
    // transparent.
    auto put = [&](int x, int y, DWORD c) {
        if (x >= 0 && x < 32 && y >= 0 && y < 32)
            ic->pixels[y * 32 + x] = c | 0xFF000000;
    };
    DWORD fill = 0xFFFFFF, edge = 0;
    char glyph = 0;
    bool triangle = false;
    switch (id) {
    case 32513: fill = 0xFF0000; glyph = 'x'; break;          // IDI_HAND
    case 32514: fill = 0x0000FF; glyph = '?'; break;          // IDI_QUESTION
    case 32515: fill = 0xFFFF00; glyph = '!'; triangle = true; break; // IDI_EXCLAMATION
    case 32516: fill = 0x0000FF; glyph = 'i'; break;          // IDI_ASTERISK
    default: fill = 0xFFFFFF; glyph = 0; break;               // IDI_APPLICATION and others
    }
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            if (triangle) {
                // The half width grows by one every two rows. In row 20 it is 10, so columns 5 to
                // 25 are drawn, with 5, 6, 24 and 25 as the edge.
                int half = (y * 15) / 30;
                if (y >= 1 && y <= 30 && std::abs(x - 15) <= half)
                    put(x, y, std::abs(x - 15) >= half - 1 || y >= 29 ? edge : fill);
            } else if (glyph) {
                // The centre lies between pixels 15 and 16, which keeps the disc symmetrical in an
                // even-sized square.
                double d = std::hypot(x - 15.5, y - 15.5);
                if (d <= 14.5)
                    put(x, y, d >= 13.5 ? edge : fill);
            } else {
                if (x >= 2 && x <= 29 && y >= 4 && y <= 27)
                    put(x, y, x == 2 || x == 29 || y == 4 || y == 27 ? edge : (y <= 8 ? 0x000080 : fill));
            }
        }
    DWORD ink = id == 32515 ? 0x000000 : 0xFFFFFF;
    auto bar = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                put(x, y, ink);
    };
    switch (glyph) {
    case 'x':
        for (int k = -7; k <= 7; k++)
            for (int t = -1; t <= 1; t++) {
                put(15 + k + t, 15 + k, ink);
                put(15 + k + t, 15 - k, ink);
            }
        break;
    case '!': bar(14, 9, 16, 21); bar(14, 24, 16, 26); break;
    case 'i': bar(14, 7, 17, 10); bar(14, 13, 17, 24); break;
    case '?':
        bar(11, 7, 20, 9); bar(18, 9, 20, 14); bar(14, 14, 20, 16); bar(14, 16, 16, 19); bar(14, 22, 16, 24);
        bar(11, 9, 13, 11);
        break;
    }
    return ic;
}

// The pointer is used after the lock is released. That holds because LoadIcon and SystemIcon mark
// their icons shared and DestroyIcon does not free those.
Icon *Get(HICON h)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_icons.find(h);
    return it == g_icons.end() ? nullptr : it->second;
}

} // namespace

namespace ctl {

HICON SystemIcon(LPCSTR name)
{
    static std::mutex m;
    static std::unordered_map<int, HICON> made;
    // A name given as a string becomes 0, which is outside the range and yields null.
    int id = IS_INTRESOURCE(name) ? (int)(ULONG_PTR)name : 0;
    if (id < 32512 || id > 32517)
        return nullptr;
    // Held across drawing and storing, so two threads cannot both make the same icon. Add takes
    // g_lock inside it; keep that order.
    std::lock_guard<std::mutex> g(m);
    auto it = made.find(id);
    if (it != made.end())
        return it->second;
    HICON h = Add(DrawSystem(id));
    made[id] = h;
    return h;
}

} // namespace ctl

HICON WINAPI LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName)
{
    if (!lpIconName)
        return NULL;
    if (!hInstance) {
        HICON sys = ctl::SystemIcon(lpIconName);
        if (sys)
            return sys;
    }
    const RcEntry *group = RcFind(RT_GROUP_ICON, lpIconName);
    if (!group || group->size < 6) {
        // Numbers in the system range still find the system's icon.
        return ctl::SystemIcon(lpIconName);
    }
    // The entry nearest 32 x 32, the deeper on a tie.
    int count = RcWord(group->data + 4), best = -1, bestScore = 1 << 30;
    // The directory has a 6-byte header and 14-byte entries; the loop stops at the last entry that
    // fits, whatever count says.
    for (int i = 0; i < count && 6 + 14 * (DWORD)(i + 1) <= group->size; i++) {
        const BYTE *e = group->data + 6 + 14 * i;
        // A width byte of 0 stands for 256.
        int w = e[0] ? e[0] : 256, bits = RcWord(e + 6);
        // One pixel of width weighs 64, more than 32 bits of depth. At 32 pixels, 8 bits score -8
        // and 32 bits -32, which wins; 48 pixels at 32 bits score 992.
        int score = std::abs(w - 32) * 64 - bits;
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    if (best < 0)
        return NULL;
    WORD id = RcWord(group->data + 6 + 14 * best + 12);
    const RcEntry *img = RcFind(RT_ICON, MAKEINTRESOURCE(id));
    if (!img)
        return NULL;
    Icon *ic = Decode(img->data, img->size);
    if (!ic)
        return NULL;
    ic->shared = true;
    return Add(ic);
}

BOOL WINAPI DestroyIcon(HICON hIcon)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_icons.find(hIcon);
    if (it == g_icons.end())
        return FALSE;
    // A shared icon reports success but stays in the table, so its handle goes on working for
    // other users.
    if (!it->second->shared) {
        delete it->second;
        g_icons.erase(it);
    }
    return TRUE;
}

BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON hIcon)
{
    Icon *ic = Get(hIcon);
    if (!ic || !hdc)
        return FALSE;
    for (int j = 0; j < ic->height; j++)
        for (int i = 0; i < ic->width; i++) {
            DWORD p = ic->pixels[(size_t)j * ic->width + i];
            BYTE a = (BYTE)(p >> 24);
            if (a == 0)
                continue;
            BYTE r = (BYTE)(p >> 16), g = (BYTE)(p >> 8), b = (BYTE)p;
            // Partly transparent pixels are mixed with what the DC already shows: 200 over 100 at
            // alpha 128 gives (25600 + 12700) / 255 = 150. Opaque ones skip the slow read.
            if (a < 255) {
                COLORREF under = GetPixel(hdc, x + i, y + j);
                r = (BYTE)((r * a + GetRValue(under) * (255 - a)) / 255);
                g = (BYTE)((g * a + GetGValue(under) * (255 - a)) / 255);
                b = (BYTE)((b * a + GetBValue(under) * (255 - a)) / 255);
            }
            SetPixelV(hdc, x + i, y + j, RGB(r, g, b));
        }
    return TRUE;
}
