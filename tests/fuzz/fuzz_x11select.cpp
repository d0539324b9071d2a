// The x11 driver's reading of other programs' selections under libFuzzer,
// on an Xvfb server of the target's own. A second connection plays the
// other program, with a new window for every input, and answers the
// layer's requests from the input.
//
// Byte 0, bit 7 clear: the other program holds the CLIPBOARD while the
// layer reads CF_TEXT, CF_DIB and CF_BITMAP through the driver. Bits 0-1
// of byte 0 say how TARGETS is answered (format 32, 8 or 16, or refused),
// bit 2 typed STRING instead of ATOM; bit 3 the data in INCR pieces,
// bits 4-5 its format (8, 16 or 32), bit 6 refused. Byte 1 is the size of
// the INCR pieces, bytes 2-9 the targets offered (each a known name, a raw
// atom number or none), the rest the data every target answers with.
//
// Bit 7 set: the other program drags onto a window of the layer's that
// takes files, by XDND. Byte 1: bits 0-2 the protocol version, bit 3 the
// types listed in XdndTypeList rather than the message, bits 4-5 that
// list's format, bit 6 the URI list answered in format 16, bit 7 typed
// INCR. Bytes 2-9 the types offered, the rest the URI list dropped; the
// window reads every name of the WM_DROPFILES that comes.
#include "win32.h"
#include "user/clipdata.h"
#include "tests/support/xserver.h"

// After the layer's headers: Xlib's None and Bool would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

static Display *Other;
static Atom A_CLIPBOARD, A_TARGETS, A_INCR, A_XdndEnter, A_XdndPosition, A_XdndStatus, A_XdndDrop, A_XdndLeave,
    A_XdndFinished, A_XdndSelection, A_XdndTypeList, A_XdndActionCopy;
static Window DropWindow; // the X window of the layer's window that takes files
static HWND DropTarget;
static const char *const Names[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING",
                                    "TEXT",        "image/png",                "image/bmp",  "TARGETS",
                                    "INCR",        "MULTIPLE",                 "text/uri-list"};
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
// The drop's replies from the layer.
static std::condition_variable Replied;
static bool StatusCame, FinishCame, Taken;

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

// Bytes 2-9 of the input as atoms, 4 bytes each: a known name, a raw atom
// number or none.
static std::vector<unsigned char> OfferedAtoms(const std::vector<unsigned char> &in)
{
    const size_t known = sizeof Known / sizeof *Known;
    std::vector<unsigned char> atoms;
    for (size_t i = 2; i < 10 && i < in.size(); i++) {
        BYTE b = in[i];
        uint32_t a = b < 2 * known ? (uint32_t)Known[b % known] : b < 0xF0 ? (uint32_t)b << 4 : 0;
        atoms.insert(atoms.end(), (unsigned char *)&a, (unsigned char *)&a + 4);
    }
    return atoms;
}

static void AnswerDrop(const XSelectionRequestEvent &r, XEvent *reply)
{
    const std::vector<unsigned char> &in = Input;
    BYTE how = in.size() > 1 ? in[1] : 0;
    const unsigned char *data = in.size() > 10 ? in.data() + 10 : nullptr;
    size_t size = data ? in.size() - 10 : 0;
    Put(r.requestor, r.property, how & 0x80 ? A_INCR : r.target, how & 0x40 ? 16 : 8, data, size);
    (void)reply;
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
    if (r.selection == A_XdndSelection) {
        AnswerDrop(r, &reply);
    } else if (r.target == A_TARGETS) {
        if ((how & 3) == 3) {
            reply.xselection.property = 0;
        } else {
            std::vector<unsigned char> atoms = OfferedAtoms(in);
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
        else if (ev.type == ClientMessage) {
            std::lock_guard<std::mutex> g(Lock);
            StatusCame |= ev.xclient.message_type == A_XdndStatus;
            if (ev.xclient.message_type == A_XdndFinished) {
                FinishCame = true;
                Taken = ev.xclient.data.l[1] & 1;
            }
            Replied.notify_all();
        }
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
    struct {
        Atom *atom;
        const char *name;
    } dnd[] = {{&A_XdndEnter, "XdndEnter"},         {&A_XdndPosition, "XdndPosition"},
               {&A_XdndStatus, "XdndStatus"},       {&A_XdndDrop, "XdndDrop"},
               {&A_XdndLeave, "XdndLeave"},         {&A_XdndFinished, "XdndFinished"},
               {&A_XdndSelection, "XdndSelection"}, {&A_XdndTypeList, "XdndTypeList"},
               {&A_XdndActionCopy, "XdndActionCopy"}};
    for (auto &a : dnd)
        *a.atom = XInternAtom(Other, a.name, False);
    for (size_t i = 0; i < sizeof Names / sizeof *Names; i++)
        Known[i] = XInternAtom(Other, Names[i], False);
    // A window of the layer's that takes files, and its X window (the
    // root's child of that name: Xvfb runs no window manager).
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "FuzzDropTarget";
    RegisterClass(&wc);
    DropTarget = CreateWindow("FuzzDropTarget", "fuzz drop", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, NULL, NULL,
                              NULL, NULL);
    if (!DropTarget)
        return 1;
    DragAcceptFiles(DropTarget, TRUE);
    UpdateWindow(DropTarget);
    for (int tries = 0; tries < 200 && !DropWindow; tries++) {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(Other, DefaultRootWindow(Other), &root, &parent, &children, &n)) {
            for (unsigned i = 0; i < n && !DropWindow; i++) {
                char *name = nullptr;
                if (XFetchName(Other, children[i], &name) && name) {
                    if (strcmp(name, "fuzz drop") == 0)
                        DropWindow = children[i];
                    XFree(name);
                }
            }
            if (children)
                XFree(children);
        }
        if (!DropWindow)
            usleep(10000);
    }
    if (!DropWindow) {
        fprintf(stderr, "fuzz_x11select: the drop window is not on the server\n");
        return 1;
    }
    std::thread(Serve).detach();
    return 0;
}

static void Send(Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = DropWindow;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    long l[5] = {l0, l1, l2, l3, l4};
    memcpy(ev.xclient.data.l, l, sizeof l);
    XSendEvent(Other, DropWindow, False, NoEventMask, &ev);
    XFlush(Other);
}

static bool AwaitReply(bool *came)
{
    std::unique_lock<std::mutex> g(Lock);
    return Replied.wait_for(g, std::chrono::seconds(2), [&] { return *came; });
}

// One drag from the source window over the drop window and a drop there.
static void Drop(Window source)
{
    BYTE how = Input.size() > 1 ? Input[1] : 0;
    long version = how & 7;
    std::vector<unsigned char> types = OfferedAtoms(Input);
    long first[3] = {0, 0, 0};
    for (size_t i = 0; i < 3 && 4 * i + 4 <= types.size(); i++) {
        uint32_t a;
        memcpy(&a, &types[4 * i], 4);
        first[i] = (long)a;
    }
    if (how & 8)
        Put(source, A_XdndTypeList, XA_ATOM, FormatOf((how >> 4) & 3), types.data(), types.size());
    XSetSelectionOwner(Other, A_XdndSelection, source, CurrentTime);
    {
        std::lock_guard<std::mutex> g(Lock);
        StatusCame = FinishCame = false;
    }
    Send(A_XdndEnter, (long)source, version << 24 | (how & 8 ? 1 : 0), first[0], first[1], first[2]);
    Send(A_XdndPosition, (long)source, 0, 150L << 16 | 160, CurrentTime, (long)A_XdndActionCopy);
    // A source newer than the layer's protocol is ignored: no answer comes.
    if (version > 5 || !AwaitReply(&StatusCame)) {
        Send(A_XdndLeave, (long)source, 0, 0, 0, 0);
        XSync(Other, False);
        return;
    }
    Send(A_XdndDrop, (long)source, 0, CurrentTime, 0, 0);
    if (!AwaitReply(&FinishCame))
        __builtin_trap(); // every drop is finished, taken or not
    // WM_DROPFILES is posted before the drop is finished; from version 5
    // on the finish says whether it was taken.
    MSG m;
    bool posted = PeekMessage(&m, DropTarget, WM_DROPFILES, WM_DROPFILES, PM_REMOVE);
    if (version >= 5 && posted != Taken)
        __builtin_trap();
    if (!posted)
        return;
    HDROP drop = (HDROP)m.wParam;
    char name[MAX_PATH];
    for (UINT i = 0, n = DragQueryFile(drop, 0xFFFFFFFF, NULL, 0); i < n; i++)
        if (DragQueryFile(drop, i, name, sizeof name) == 0)
            __builtin_trap(); // no empty names
    DragFinish(drop);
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
    if (size && (data[0] & 0x80)) {
        Drop(owner);
        XDestroyWindow(Other, owner);
        XSync(Other, False);
        return 0;
    }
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
