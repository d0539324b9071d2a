// The x11 driver's reading of another program's CLIPBOARD under libFuzzer,
// on an Xvfb server of the target's own. A second connection plays the
// other program: for every input it takes the clipboard with a new window
// and answers the layer's requests from the input, while the layer reads
// CF_TEXT, CF_DIB and CF_BITMAP through the driver.
//
// The input: byte 0 how TARGETS is answered (bits 0-1: format 32, 8 or 16,
// or refused; bit 2: typed STRING instead of ATOM), how the data is
// answered (bit 3: in INCR pieces; bits 4-5: format 8, 16 or 32; bit 6:
// refused), byte 1 the size of the INCR pieces, bytes 2-9 the targets
// offered (each a known name, a raw atom number or none), and the rest
// the data every target answers with.
#include "win32.h"
#include "user/clipdata.h"
#include "tests/support/xserver.h"

// After the layer's headers: Xlib's None and Bool would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

static Display *Other;
static Atom A_CLIPBOARD, A_TARGETS, A_INCR;
static const char *const Names[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING",
                                    "TEXT",        "image/png",                "image/bmp",  "TARGETS",
                                    "INCR",        "MULTIPLE"};
static Atom Known[sizeof Names / sizeof *Names];

// What the other program answers now, and an INCR transfer it is feeding.
static std::mutex Lock;
static std::vector<unsigned char> Input;
static struct {
    Window requestor = 0;
    Atom property = 0, type = 0;
    int format = 8;
    size_t sent = 0, piece = 1;
    bool active = false;
} Feed;

static int FormatOf(int code)
{
    return code == 1 ? 8 : code == 2 ? 16 : 32;
}

// Sets a property from bytes in the given format (8, 16 or 32 bits an item).
static void Put(Window w, Atom property, Atom type, int format, const unsigned char *bytes, size_t size)
{
    size_t item = (size_t)format / 8, n = size / item;
    if (format == 8) {
        XChangeProperty(Other, w, property, type, 8, PropModeReplace, bytes, (int)n);
    } else if (format == 16) {
        std::vector<short> v(n);
        for (size_t i = 0; i < n; i++)
            v[i] = (short)(bytes[2 * i] | bytes[2 * i + 1] << 8);
        XChangeProperty(Other, w, property, type, 16, PropModeReplace, (unsigned char *)v.data(), (int)n);
    } else {
        std::vector<long> v(n);
        for (size_t i = 0; i < n; i++) {
            uint32_t u;
            memcpy(&u, bytes + 4 * i, 4);
            v[i] = (long)u;
        }
        XChangeProperty(Other, w, property, type, 32, PropModeReplace, (unsigned char *)v.data(), (int)n);
    }
}

static void Answer(const XSelectionRequestEvent &r)
{
    std::lock_guard<std::mutex> g(Lock);
    const std::vector<unsigned char> &in = Input;
    BYTE how = in.size() > 0 ? in[0] : 0, piece = in.size() > 1 ? in[1] : 0;
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = r.property;
    if (r.target == A_TARGETS) {
        if ((how & 3) == 3) {
            reply.xselection.property = 0;
        } else {
            std::vector<unsigned char> atoms;
            for (size_t i = 2; i < 10 && i < in.size(); i++) {
                BYTE b = in[i];
                uint32_t a = b < 2 * (sizeof Known / sizeof *Known) ? (uint32_t)Known[b % (sizeof Known / sizeof *Known)]
                             : b < 0xF0                               ? (uint32_t)b << 4
                                                                      : 0;
                atoms.insert(atoms.end(), (unsigned char *)&a, (unsigned char *)&a + 4);
            }
            Put(r.requestor, r.property, how & 4 ? XA_STRING : XA_ATOM, FormatOf(how & 3), atoms.data(), atoms.size());
        }
    } else if (how & 0x40) {
        reply.xselection.property = 0;
    } else {
        const unsigned char *data = in.size() > 10 ? in.data() + 10 : nullptr;
        size_t size = in.size() > 10 ? in.size() - 10 : 0;
        int format = FormatOf((how >> 4) & 3);
        if (how & 8) {
            // In pieces: each once the requestor deleted the last.
            XSelectInput(Other, r.requestor, PropertyChangeMask);
            long total = (long)size;
            XChangeProperty(Other, r.requestor, r.property, A_INCR, 32, PropModeReplace, (unsigned char *)&total, 1);
            Feed.requestor = r.requestor;
            Feed.property = r.property;
            Feed.type = r.target;
            Feed.format = format;
            Feed.sent = 0;
            Feed.piece = (size_t)(piece % 64 + 1) * 4;
            Feed.active = true;
        } else {
            Put(r.requestor, r.property, r.target, format, data, size);
        }
    }
    XSendEvent(Other, r.requestor, False, NoEventMask, &reply);
    XFlush(Other);
}

static void FeedPiece(const XPropertyEvent &p)
{
    std::lock_guard<std::mutex> g(Lock);
    if (!Feed.active || p.window != Feed.requestor || p.atom != Feed.property || p.state != PropertyDelete)
        return;
    const unsigned char *rest = Input.size() > 10 ? Input.data() + 10 : nullptr;
    size_t size = rest ? Input.size() - 10 : 0;
    size_t n = size - Feed.sent < Feed.piece ? size - Feed.sent : Feed.piece;
    Put(Feed.requestor, Feed.property, Feed.type, Feed.format, rest ? rest + Feed.sent : rest, n);
    Feed.sent += n;
    if (n == 0) {
        Feed.active = false;
        XSelectInput(Other, Feed.requestor, NoEventMask);
    }
    XFlush(Other);
}

static void Serve()
{
    for (;;) {
        XEvent ev;
        XNextEvent(Other, &ev);
        if (ev.type == SelectionRequest)
            Answer(ev.xselectionrequest);
        else if (ev.type == PropertyNotify)
            FeedPiece(ev.xproperty);
    }
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    XInitThreads();
    std::string display = StartOwnXServer(&Other);
    if (display.empty()) {
        fprintf(stderr, "fuzz_x11select: Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("PELLORA_DRIVER", "x11", 1);
    A_CLIPBOARD = XInternAtom(Other, "CLIPBOARD", False);
    A_TARGETS = XInternAtom(Other, "TARGETS", False);
    A_INCR = XInternAtom(Other, "INCR", False);
    for (size_t i = 0; i < sizeof Names / sizeof *Names; i++)
        Known[i] = XInternAtom(Other, Names[i], False);
    GetDesktopWindow(); // the layer started, on the x11 driver
    std::thread(Serve).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        std::lock_guard<std::mutex> g(Lock);
        Input.assign(data, data + size);
        Feed.active = false;
    }
    // A new owner for every input, so that nothing the layer keeps of the
    // last one's offer is used again.
    Window owner = XCreateSimpleWindow(Other, DefaultRootWindow(Other), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(Other, A_CLIPBOARD, owner, CurrentTime);
    XSync(Other, False);
    if (OpenClipboard(NULL)) {
        if (HGLOBAL text = (HGLOBAL)GetClipboardData(CF_TEXT)) {
            const char *t = (const char *)GlobalLock(text);
            if (strnlen(t, GlobalSize(text)) == GlobalSize(text))
                __builtin_trap(); // text ends within its block
            GlobalUnlock(text);
        }
        if (HGLOBAL dib = (HGLOBAL)GetClipboardData(CF_DIB)) {
            const BYTE *p = (const BYTE *)GlobalLock(dib);
            if (!ClipDibBitsOffset(p, GlobalSize(dib)))
                __builtin_trap(); // a picture read fits its block
            GlobalUnlock(dib);
        }
        if (HBITMAP bm = (HBITMAP)GetClipboardData(CF_BITMAP)) {
            BITMAP b;
            if (!GetObject(bm, sizeof b, &b) || b.bmWidth <= 0 || b.bmHeight <= 0)
                __builtin_trap();
        }
        CloseClipboard();
    }
    XDestroyWindow(Other, owner);
    XSync(Other, False);
    return 0;
}
