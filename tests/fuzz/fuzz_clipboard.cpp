// The clipboard under libFuzzer, with the display's clipboard played by a
// stand-in driver. The input's first byte chooses:
// - bit 7 clear: another program holds the clipboard, offering the types
//   of bits 0..6 (the text types, image/png, image/bmp), each fetched as
//   the rest of the input; the layer's calls read it as CF_TEXT, CF_DIB,
//   CF_BITMAP and CF_PALETTE.
// - bit 7 set: the program puts the rest of the input on the clipboard,
//   as CF_TEXT (bit 6) or a packed CF_DIB, takes CF_BITMAP and CF_PALETTE
//   made from it, and serves every type it offers to other programs; a
//   picture served reads back.
#include "driver/driver.h"
#include "user/clipdata.h"
#include "win32.h"

#include <string.h>

#include <string>
#include <vector>

static const char *const Offered[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING",
                                      "TEXT",        "image/png",                "image/bmp"};

static DisplayDriver Stand;
static bool ForeignNow;
static std::vector<std::string> Targets;
static std::vector<unsigned char> Bytes;

static void Own() { ForeignNow = false; }

static bool Foreign(std::vector<std::string> *targets)
{
    if (ForeignNow)
        *targets = Targets;
    return ForeignNow;
}

static bool Fetch(const char *target, std::vector<unsigned char> *data)
{
    (void)target;
    *data = Bytes;
    return true;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    GetDesktopWindow(); // the layer started, with its own driver
    Stand = *Driver();
    Stand.clipboardOwn = Own;
    Stand.clipboardForeign = Foreign;
    Stand.clipboardFetch = Fetch;
    DriverReplace(&Stand);
    return 0;
}

static HGLOBAL Copy(const uint8_t *data, size_t size, bool terminate)
{
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, size + (terminate ? 1 : 0) + (size ? 0 : 1));
    if (!g)
        return nullptr;
    BYTE *p = (BYTE *)GlobalLock(g);
    memcpy(p, data, size);
    if (terminate || !size)
        p[size] = 0;
    GlobalUnlock(g);
    return g;
}

// What the program reads back: text ends within its block, a picture
// fits its block, a bitmap and a palette are real objects.
static void TakeEverything()
{
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
        if (f != CF_TEXT && f != CF_DIB && f != CF_BITMAP && f != CF_PALETTE)
            __builtin_trap();
    if (HGLOBAL text = (HGLOBAL)GetClipboardData(CF_TEXT)) {
        const char *t = (const char *)GlobalLock(text);
        if (strnlen(t, GlobalSize(text)) == GlobalSize(text))
            __builtin_trap();
        GlobalUnlock(text);
    }
    if (HGLOBAL dib = (HGLOBAL)GetClipboardData(CF_DIB)) {
        const BYTE *p = (const BYTE *)GlobalLock(dib);
        size_t fits = ClipDibBitsOffset(p, GlobalSize(dib));
        GlobalUnlock(dib);
        if (!fits && ForeignNow)
            __builtin_trap(); // a picture read from another program always fits
    }
    if (HBITMAP bm = (HBITMAP)GetClipboardData(CF_BITMAP)) {
        BITMAP b;
        if (!GetObject(bm, sizeof b, &b) || b.bmWidth <= 0 || b.bmHeight <= 0)
            __builtin_trap();
    }
    if (HPALETTE pal = (HPALETTE)GetClipboardData(CF_PALETTE)) {
        PALETTEENTRY e[256];
        GetPaletteEntries(pal, 0, 256, e);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    BYTE choice = data[0];
    data++, size--;
    if (!(choice & 0x80)) {
        Targets.clear();
        for (int i = 0; i < 7; i++)
            if (choice & (1 << i))
                Targets.push_back(Offered[i]);
        Bytes.assign(data, data + size);
        ForeignNow = true;
        if (!OpenClipboard(NULL))
            __builtin_trap();
        TakeEverything();
        CloseClipboard();
        ForeignNow = false;
        return 0;
    }

    if (!OpenClipboard(NULL))
        __builtin_trap();
    EmptyClipboard();
    bool text = choice & 0x40;
    HGLOBAL g = Copy(data, size, text);
    if (g && !SetClipboardData(text ? CF_TEXT : CF_DIB, g))
        GlobalFree(g);
    TakeEverything();
    CloseClipboard();
    for (const std::string &t : UserClipboardTargets()) {
        std::vector<unsigned char> served;
        std::string type;
        if (!UserClipboardExport(t.c_str(), &served, &type))
            continue;
        std::vector<BYTE> dib;
        if ((t == "image/png" && !ClipPngToDib(served.data(), served.size(), &dib)) ||
            (t == "image/bmp" && !ClipBmpFileToDib(served.data(), served.size(), &dib)))
            __builtin_trap();
        // The text back as the program keeps it.
        if (t == "STRING")
            ClipTextFromLatin1((const char *)served.data(), served.size());
        else if (t == "UTF8_STRING")
            ClipTextFromUtf8((const char *)served.data(), served.size());
    }
    return 0;
}
