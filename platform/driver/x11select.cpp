// The x11 driver's selections: the CLIPBOARD selection, owned by the
// helper window while the layer's clipboard holds what it last set, and
// read from whichever program owns it otherwise; and drops of files onto
// the layer's windows by the XDND protocol (versions up to 5).
//
// The state below is never destroyed: the event thread runs until the
// process is gone.
//
// Threads: the event thread answers other programs' requests, feeds
// incremental (INCR) transfers both ways and handles the drop messages.
// A program thread that takes the clipboard or fetches from it asks the
// server, then waits for the event thread under g_selLock, which is never
// held across a call into the window manager.
#include "driver/driver.h"
#include "driver/x11.h"
#include "shell/shellsvc.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string.h>

namespace x11 {

namespace {

// Deadlines are measured on the steady clock, so setting the system time neither ends a transfer
// early nor keeps a dead one alive.
typedef std::chrono::steady_clock Clock;

// Fetches larger than this are refused.
const size_t MaxFetch = (size_t)256 << 20;
// How long a transfer may go without progress.
const auto Stall = std::chrono::seconds(3);

// Both the version announced on the layer's windows and the highest one accepted from a source in
// DndEnter.
const long DndVersion = 5;

Atom A_CLIPBOARD, A_TARGETS, A_TIMESTAMP, A_MULTIPLE, A_INCR, A_STAMP, A_CLIPDATA, A_ATOM_PAIR;
Atom A_XdndAware, A_XdndEnter, A_XdndPosition, A_XdndStatus, A_XdndLeave, A_XdndDrop, A_XdndFinished,
    A_XdndSelection, A_XdndTypeList, A_XdndActionCopy, A_UriList, A_DNDDATA;

int g_fixesEvent = -1; // XFixes' first event, or -1 without it

std::mutex &g_selLock = *new std::mutex; // guards everything below
std::condition_variable &g_selCv = *new std::condition_variable;

// Ownership of CLIPBOARD.
bool g_takePending = false; // asked for a timestamp to take it with
// The layer's own view of ownership. TakeOwnership sets it from what the server reports and
// LostOwnership clears it; ServeRequest refuses every request while it is false.
bool g_owned = false;
// Server time at which the selection was taken. Requests stamped earlier were meant for a previous
// owner and are refused.
Time g_ownTime = 0;
// Stays at 0 without XFixes, which is why ClipForeign then also limits the age of its cache.
unsigned long g_ownerChanges = 0; // counted from XFixes' notices

// What another owner offers, kept until the owner changes.
Window g_cachedOwner = None;
unsigned long g_cachedChanges = 0;
Clock::time_point g_cachedAt;
std::vector<std::string> &g_cachedTargets = *new std::vector<std::string>;

// One fetch from another owner at a time (g_fetchOne), fed by the event thread.
std::mutex &g_fetchOne = *new std::mutex;
// State of the one fetch under way. ClipFetch fills in the request and waits; FetchArrived and
// FetchPiece add the data and set done. A default-constructed value means no fetch, so answers
// that come in late find active false and are dropped.
struct Fetch {
    bool active = false, done = false, ok = false, incr = false;
    Atom target = None;
    Atom type = None;
    int format = 8;
    std::vector<unsigned char> data;
    // Renewed by each answer or piece, so the time limit applies to the gap between pieces and not
    // to the whole transfer.
    Clock::time_point progress;
};
Fetch &g_fetch = *new Fetch;

// Outgoing transfers in pieces, one per requestor and property.
struct Outgoing {
    Window requestor;
    Atom property, type;
    std::vector<unsigned char> data;
    // Bytes already written, which is also the offset of the next piece in data.
    size_t sent = 0;
    bool finished = false; // the empty piece that ends it was written
    Clock::time_point progress;
};
std::vector<Outgoing> &g_outgoing = *new std::vector<Outgoing>;
// Both the largest answer sent in one property and the size of a piece. SelectionsOpen fits it to
// the server before the event thread starts, and it does not change afterwards.
size_t g_chunk = 65536;

// The drag in progress over one of the layer's windows.
struct Drag {
    // A source of None means no drag: position and drop messages are ignored until an enter
    // message has set it.
    Window source = None, window = None;
    long version = 0;
    bool uriList = false;
    // accepted is the answer to the last position message. dropping is set from the drop message
    // until its data has arrived, and keeps a leave message from clearing the state in between.
    bool accepted = false, dropping = false;
    HWND target = nullptr;
    POINT pt = {0, 0};
};
// Used by the event thread alone: the drop handlers are all reached through SelectionEvent. They
// take no lock around it, so they can call into the shell with it.
Drag &g_drag = *new Drag;

// ---- properties ----

// Reads a whole property; format-32 items become 32-bit values. Deletes it
// when del. False when it is absent or larger than MaxFetch.
bool ReadProperty(Window w, Atom prop, bool del, Atom *type, int *format, std::vector<unsigned char> *out)
{
    out->clear();
    // Counted in 32-bit units whatever the property's format, as XGetWindowProperty expects.
    long offset = 0;
    for (;;) {
        Atom t;
        int f;
        unsigned long n, after;
        unsigned char *p = nullptr;
        // One read returns at most 1 << 22 units of 4 bytes, 16 MiB; a longer property takes
        // several turns of the loop. It is not deleted by the read itself, so a failure part way
        // leaves it on the window.
        if (XGetWindowProperty(g_dpy, w, prop, offset, 1 << 22, False, AnyPropertyType, &t, &f, &n, &after, &p) !=
                Success ||
            t == None) {
            if (p)
                XFree(p);
            return false;
        }
        *type = t;
        *format = f;
        size_t itemSize = f == 32 ? 4 : f == 16 ? 2 : 1;
        // Checked before the copy, so out never grows past MaxFetch. On this path it may still
        // hold the earlier parts, so callers must not use it after false.
        if (out->size() + n * itemSize > MaxFetch) {
            XFree(p);
            return false;
        }
        for (unsigned long i = 0; i < n; i++) {
            if (f == 32) {
                // Xlib hands format-32 items over as C longs, 8 bytes each on 64-bit systems, so
                // they are read as longs and narrowed. Copying the raw bytes would put padding
                // between the values.
                uint32_t v = (uint32_t)((long *)p)[i];
                out->insert(out->end(), (unsigned char *)&v, (unsigned char *)&v + 4);
            } else if (f == 16) {
                uint16_t v = (uint16_t)((short *)p)[i];
                out->insert(out->end(), (unsigned char *)&v, (unsigned char *)&v + 2);
            } else {
                out->push_back(p[i]);
            }
        }
        XFree(p);
        // A full read of 4194304 format-32 items moves the offset by 4194304 * 4 / 4 = 4194304
        // units. A remainder lost to the division can only come from the last part, after which
        // the loop ends.
        offset += (long)(n * itemSize / 4);
        if (after == 0 || n == 0)
            break;
    }
    // Deleted only once everything is read. In an INCR transfer the deletion is also the signal
    // for the owner to write the next piece.
    if (del)
        XDeleteProperty(g_dpy, w, prop);
    return true;
}

// Takes the packed 32-bit values ReadProperty produces, not Xlib's longs. Bytes after the last
// whole value are ignored: 10 bytes give two atoms.
std::vector<Atom> AtomsOf(const std::vector<unsigned char> &data)
{
    std::vector<Atom> atoms;
    for (size_t i = 0; i + 4 <= data.size(); i += 4) {
        uint32_t v;
        memcpy(&v, &data[i], 4);
        atoms.push_back((Atom)v);
    }
    return atoms;
}

// Asks the server, so each call costs a round trip. Gives an empty string for None or when the
// server returns no name.
std::string AtomName(Atom a)
{
    std::string s;
    if (a == None)
        return s;
    if (char *n = XGetAtomName(g_dpy, a)) {
        s = n;
        XFree(n);
    }
    return s;
}

// With an empty event mask the message goes to the client that created the window. Nothing is
// flushed here; the callers do that once their requests are complete.
void SendClient(Window to, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = to;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(g_dpy, to, False, NoEventMask, &ev);
}

// ---- serving the layer's clipboard (event thread) ----

bool WriteAnswer(Window requestor, Atom property, Atom target)
{
    if (target == A_TARGETS) {
        std::vector<Atom> list = {A_TARGETS, A_TIMESTAMP};
        for (auto &t : UserClipboardTargets())
            list.push_back(XInternAtom(g_dpy, t.c_str(), False));
        // Format-32 data must be passed to Xlib as an array of longs, whatever the width of the
        // values on the wire.
        std::vector<long> items(list.begin(), list.end());
        XChangeProperty(g_dpy, requestor, property, XA_ATOM, 32, PropModeReplace, (unsigned char *)items.data(),
                        (int)items.size());
        return true;
    }
    if (target == A_TIMESTAMP) {
        // Read without the lock because TakeOwnership, its only writer, runs on this same thread.
        long t = (long)g_ownTime;
        XChangeProperty(g_dpy, requestor, property, XA_INTEGER, 32, PropModeReplace, (unsigned char *)&t, 1);
        return true;
    }
    // Any other target is looked up by name in the window manager's clipboard. No lock is held
    // here, as g_selLock must not be held across that call.
    std::string name = AtomName(target);
    std::vector<unsigned char> data;
    std::string typeName;
    if (name.empty() || !UserClipboardExport(name.c_str(), &data, &typeName))
        return false;
    Atom type = XInternAtom(g_dpy, typeName.c_str(), False);
    // An answer of exactly g_chunk bytes still goes out whole; one byte more starts a transfer in
    // pieces.
    if (data.size() > g_chunk) {
        // In pieces: each written once the requestor deleted the last.
        XSelectInput(g_dpy, requestor, PropertyChangeMask);
        // The INCR property carries the total size, not data. The requestor's deletion of it
        // brings the first piece. That event cannot be handled before the entry below is stored,
        // since both happen on the event thread.
        long size = (long)data.size();
        XChangeProperty(g_dpy, requestor, property, A_INCR, 32, PropModeReplace, (unsigned char *)&size, 1);
        std::lock_guard<std::mutex> g(g_selLock);
        Outgoing o;
        o.requestor = requestor;
        o.property = property;
        o.type = type;
        o.data.swap(data);
        o.progress = Clock::now();
        g_outgoing.push_back(std::move(o));
        return true;
    }
    XChangeProperty(g_dpy, requestor, property, type, 8, PropModeReplace, data.data(), (int)data.size());
    return true;
}

// Every request gets a SelectionNotify, refused or not, since the requestor is waiting for one.
// The reply starts as a refusal (property None) and names the property only after WriteAnswer has
// written it. Requests for MULTIPLE are refused.
void ServeRequest(const XSelectionRequestEvent &r)
{
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None;
    Atom property = r.property != None ? r.property : r.target; // obsolete requestors name none
    bool mine;
    {
        // Let go before WriteAnswer, which calls into the window manager and may take this lock
        // itself to queue a transfer.
        std::lock_guard<std::mutex> g(g_selLock);
        mine = g_owned && r.selection == A_CLIPBOARD && r.owner == g_helper &&
               (r.time == CurrentTime || r.time >= g_ownTime);
    }
    if (mine && r.target != A_MULTIPLE && WriteAnswer(r.requestor, property, r.target))
        reply.xselection.property = property;
    XSendEvent(g_dpy, r.requestor, False, NoEventMask, &reply);
    XFlush(g_dpy);
}

// The requestor deleted the property: the next piece, or the empty one.
void FeedOutgoing(const XPropertyEvent &p)
{
    std::unique_lock<std::mutex> g(g_selLock);
    for (size_t i = 0; i < g_outgoing.size(); i++) {
        Outgoing &o = g_outgoing[i];
        if (o.requestor != p.window || o.property != p.atom)
            continue;
        // The requestor has now deleted the empty piece too, so the transfer is over and its
        // property events are no longer needed.
        if (o.finished) {
            XSelectInput(g_dpy, o.requestor, NoEventMask);
            g_outgoing.erase(g_outgoing.begin() + (long)i);
            return;
        }
        // With a g_chunk of 262144, 600000 bytes go out as 262144, 262144 and 75712, then as an
        // empty piece that tells the requestor the data is complete. Each deletion brings one
        // write, and the fifth removes the entry.
        size_t n = o.data.size() - o.sent < g_chunk ? o.data.size() - o.sent : g_chunk;
        XChangeProperty(g_dpy, o.requestor, o.property, o.type, 8, PropModeReplace, o.data.data() + o.sent, (int)n);
        o.sent += n;
        o.finished = n == 0;
        o.progress = Clock::now();
        XFlush(g_dpy);
        return;
    }
}

// The timestamp for taking the clipboard has come back.
void TakeOwnership(Time t)
{
    // The server ignores this request without an error when t is older than the current owner's
    // time, so the result is read back rather than assumed.
    XSetSelectionOwner(g_dpy, A_CLIPBOARD, g_helper, t);
    bool got = XGetSelectionOwner(g_dpy, A_CLIPBOARD) == g_helper;
    std::lock_guard<std::mutex> g(g_selLock);
    g_takePending = false;
    g_owned = got;
    g_ownTime = t;
    // Wakes ClipOwn, which waits for g_takePending to clear. It is woken even when ownership was
    // not obtained.
    g_selCv.notify_all();
}

void LostOwnership()
{
    // A notice of an older ownership, or one that is being taken again, is stale.
    {
        std::lock_guard<std::mutex> g(g_selLock);
        if (g_takePending)
            return;
    }
    // The server is asked again because the notice may be older than a later, successful take; the
    // clipboard's contents must then stay.
    if (XGetSelectionOwner(g_dpy, A_CLIPBOARD) == g_helper)
        return;
    {
        std::lock_guard<std::mutex> g(g_selLock);
        g_owned = false;
    }
    // Called with the lock released, as it goes into the window manager.
    UserClipboardLost();
}

// ---- fetching from another owner (event thread side) ----

void FetchFinished(bool ok)
{
    // The caller must hold g_selLock. Setting done also makes FetchArrived and FetchPiece ignore
    // whatever still comes in.
    g_fetch.done = true;
    g_fetch.ok = ok;
    g_selCv.notify_all();
}

void FetchArrived(const XSelectionEvent &e)
{
    std::lock_guard<std::mutex> g(g_selLock);
    // Drops answers to a fetch that was given up or that asked for another target.
    if (!g_fetch.active || g_fetch.done || e.target != g_fetch.target)
        return;
    // The owner refused, or nobody owns the selection.
    if (e.property == None) {
        FetchFinished(false);
        return;
    }
    Atom type;
    int format;
    std::vector<unsigned char> data;
    if (!ReadProperty(g_helper, e.property, true, &type, &format, &data)) {
        FetchFinished(false);
        return;
    }
    // Sends the deletion out now: an owner sending in pieces waits for it before it writes the
    // next one.
    XFlush(g_dpy);
    g_fetch.progress = Clock::now();
    if (type == A_INCR) {
        g_fetch.incr = true; // deleting the property asked for the first piece
        return;
    }
    g_fetch.type = type;
    g_fetch.format = format;
    g_fetch.data.swap(data);
    FetchFinished(true);
}

void FetchPiece(const XPropertyEvent &p)
{
    std::lock_guard<std::mutex> g(g_selLock);
    // The owner's first write also raises a new-value event, before its SelectionNotify. incr is
    // still false then, so that property is left for FetchArrived to read.
    if (!g_fetch.active || g_fetch.done || !g_fetch.incr || p.atom != A_CLIPDATA)
        return;
    Atom type;
    int format;
    std::vector<unsigned char> piece;
    if (!ReadProperty(g_helper, A_CLIPDATA, true, &type, &format, &piece) ||
        g_fetch.data.size() + piece.size() > MaxFetch) {
        FetchFinished(false);
        return;
    }
    XFlush(g_dpy);
    g_fetch.progress = Clock::now();
    // A zero-length piece is the end marker of an INCR transfer, so the data gathered so far is
    // complete.
    if (piece.empty()) {
        FetchFinished(true);
        return;
    }
    g_fetch.type = type;
    g_fetch.format = format;
    g_fetch.data.insert(g_fetch.data.end(), piece.begin(), piece.end());
}

// ---- drops ----

void DndReset()
{
    g_drag = Drag();
}

void DndEnter(const XClientMessageEvent &m)
{
    DndReset();
    // The top byte is the version and bit 0 says that there are more than three types: 0x05000001
    // is version 5 with its types in a property on the source window.
    long version = (unsigned long)m.data.l[1] >> 24;
    if (version > DndVersion)
        return; // a source newer than the layer: ignored, as the protocol asks
    g_drag.source = (Window)m.data.l[0];
    g_drag.window = m.window;
    g_drag.version = version;
    std::vector<Atom> types;
    // With more than three types the full list is in XdndTypeList, which belongs to the source and
    // is therefore not deleted. Otherwise the message itself carries up to three, with zero for
    // unused places.
    if (m.data.l[1] & 1) {
        Atom type;
        int format;
        std::vector<unsigned char> data;
        if (ReadProperty(g_drag.source, A_XdndTypeList, false, &type, &format, &data) && format == 32)
            types = AtomsOf(data);
    } else {
        for (int i = 2; i < 5; i++)
            if (m.data.l[i])
                types.push_back((Atom)m.data.l[i]);
    }
    for (Atom a : types)
        g_drag.uriList |= a == A_UriList;
}

void DndPosition(const XClientMessageEvent &m)
{
    if (!g_drag.source || (Window)m.data.l[0] != g_drag.source)
        return;
    // Root coordinates packed as x in the high half and y in the low half: 0x012C00C8 is x 300, y
    // 200.
    POINT pt = {(LONG)(((unsigned long)m.data.l[2] >> 16) & 0xFFFF), (LONG)(m.data.l[2] & 0xFFFF)};
    g_drag.pt = pt;
    // The shell is asked for a target only if the source offers a file list. Target and point are
    // kept because the drop message carries neither; DndDataArrived uses those of the last
    // position.
    g_drag.target = g_drag.uriList ? ShellDropTarget(pt) : nullptr;
    g_drag.accepted = g_drag.target != nullptr;
    // No rectangle to be quiet in: every move is asked about again.
    SendClient(g_drag.source, A_XdndStatus, (long)g_drag.window, g_drag.accepted ? 1 : 0, 0, 0,
               g_drag.accepted ? (long)A_XdndActionCopy : None);
    XFlush(g_dpy);
}

void DndFinish(bool ok)
{
    // The result and action fields exist from version 5 on; an older source gets zeros there.
    if (g_drag.version >= 5)
        SendClient(g_drag.source, A_XdndFinished, (long)g_drag.window, ok ? 1 : 0, ok ? (long)A_XdndActionCopy : None, 0, 0);
    else
        SendClient(g_drag.source, A_XdndFinished, (long)g_drag.window, 0, 0, 0, 0);
    XFlush(g_dpy);
    // Must come after the message, which needs the source, window and version that this clears.
    DndReset();
}

void DndDrop(const XClientMessageEvent &m)
{
    if (!g_drag.source || (Window)m.data.l[0] != g_drag.source)
        return;
    // The source is told that the drag is finished even when nothing was accepted, as it keeps its
    // data until then.
    if (!g_drag.accepted) {
        DndFinish(false);
        return;
    }
    g_drag.dropping = true;
    // Drop messages carry a timestamp from version 1 on. Using it asks for the selection as it was
    // at the time of the drop.
    Time t = g_drag.version >= 1 ? (Time)m.data.l[2] : CurrentTime;
    // Removes what an earlier drop may have left, so that only the new answer can be read. The
    // drop is completed in DndDataArrived when the SelectionNotify comes.
    XDeleteProperty(g_dpy, g_helper, A_DNDDATA);
    XConvertSelection(g_dpy, A_XdndSelection, A_UriList, A_DNDDATA, g_helper, t);
    XFlush(g_dpy);
}

void DndDataArrived(const XSelectionEvent &e)
{
    if (!g_drag.dropping)
        return;
    std::vector<std::string> files;
    Atom type;
    int format;
    std::vector<unsigned char> data;
    // Only a list of bytes in a single property is taken. A refusal, a transfer in pieces or
    // another format leaves files empty, and the drop is reported as failed.
    if (e.property != None && ReadProperty(g_helper, e.property, true, &type, &format, &data) && type != A_INCR &&
        format == 8)
        files = ShellFilesFromUriList(std::string(data.begin(), data.end()));
    bool ok = !files.empty() && ShellDropFiles(g_drag.target, files, g_drag.pt);
    DndFinish(ok);
}

bool DndMessage(const XClientMessageEvent &m)
{
    if (m.message_type == A_XdndEnter)
        DndEnter(m);
    else if (m.message_type == A_XdndPosition)
        DndPosition(m);
    else if (m.message_type == A_XdndLeave) {
        // Once the drop is under way a leave message must not clear the target and source that
        // DndDataArrived still needs.
        if ((Window)m.data.l[0] == g_drag.source && !g_drag.dropping)
            DndReset();
    } else if (m.message_type == A_XdndDrop)
        DndDrop(m);
    else
        return false;
    // True for any XDND message, even one its handler ignored. Others, such as the close request,
    // give false and go on to the driver.
    return true;
}

} // namespace

void SelectionsOpen()
{
    // The atoms come first: the code below and DndAware, called for each new window, use them.
    struct {
        Atom *atom;
        const char *name;
    } atoms[] = {
        {&A_CLIPBOARD, "CLIPBOARD"},        {&A_TARGETS, "TARGETS"},
        {&A_TIMESTAMP, "TIMESTAMP"},        {&A_MULTIPLE, "MULTIPLE"},
        {&A_INCR, "INCR"},                  {&A_STAMP, "_PELLORA_STAMP"},
        {&A_CLIPDATA, "_PELLORA_CLIPBOARD"}, {&A_ATOM_PAIR, "ATOM_PAIR"},
        {&A_XdndAware, "XdndAware"},        {&A_XdndEnter, "XdndEnter"},
        {&A_XdndPosition, "XdndPosition"},  {&A_XdndStatus, "XdndStatus"},
        {&A_XdndLeave, "XdndLeave"},        {&A_XdndDrop, "XdndDrop"},
        {&A_XdndFinished, "XdndFinished"},  {&A_XdndSelection, "XdndSelection"},
        {&A_XdndTypeList, "XdndTypeList"},  {&A_XdndActionCopy, "XdndActionCopy"},
        {&A_UriList, "text/uri-list"},      {&A_DNDDATA, "_PELLORA_DROP"},
    };
    for (auto &a : atoms)
        *a.atom = XInternAtom(g_dpy, a.name, False);
    // Both ClipOwn's timestamp and the pieces of an INCR fetch arrive as property events on the
    // helper, so without this mask those waits would run out.
    XSelectInput(g_dpy, g_helper, PropertyChangeMask);
    long maxRequest = XExtendedMaxRequestSize(g_dpy);
    if (maxRequest <= 0)
        maxRequest = XMaxRequestSize(g_dpy);
    // The limit is given in 4-byte units; 1024 bytes are kept back for the request's own header. A
    // maximum of 65535 units gives 262140 - 1024 = 261116 bytes, while a larger one is capped at
    // 262144.
    size_t limit = (size_t)maxRequest * 4 - 1024;
    g_chunk = limit < ((size_t)256 << 10) ? limit : ((size_t)256 << 10);
    int event, error;
    if (XFixesQueryExtension(g_dpy, &event, &error)) {
        g_fixesEvent = event;
        XFixesSelectSelectionInput(g_dpy, g_helper, A_CLIPBOARD,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    }
}

void DndAware(Window w)
{
    long version = DndVersion;
    XChangeProperty(g_dpy, w, A_XdndAware, XA_ATOM, 32, PropModeReplace, (unsigned char *)&version, 1);
}

bool SelectionEvent(XEvent &ev, Surface *s)
{
    // XFixes events are numbered from a base known only at run time, so they cannot be a case of
    // the switch below.
    if (g_fixesEvent >= 0 && ev.type == g_fixesEvent + XFixesSelectionNotify) {
        std::lock_guard<std::mutex> g(g_selLock);
        g_ownerChanges++;
        return true;
    }
    switch (ev.type) {
    case SelectionRequest:
        ServeRequest(ev.xselectionrequest);
        return true;
    case SelectionClear:
        if (ev.xselectionclear.selection == A_CLIPBOARD && ev.xselectionclear.window == g_helper)
            LostOwnership();
        return true;
    case SelectionNotify:
        if (ev.xselection.requestor != g_helper)
            return false;
        if (ev.xselection.selection == A_CLIPBOARD)
            FetchArrived(ev.xselection);
        else if (ev.xselection.selection == A_XdndSelection)
            DndDataArrived(ev.xselection);
        return true;
    case PropertyNotify:
        // Events on the helper concern the layer's own requests; those on other windows come from
        // requestors that WriteAnswer is watching.
        if (ev.xproperty.window == g_helper) {
            if (ev.xproperty.atom == A_STAMP && ev.xproperty.state == PropertyNewValue) {
                bool pending;
                {
                    std::lock_guard<std::mutex> g(g_selLock);
                    pending = g_takePending;
                }
                if (pending)
                    TakeOwnership(ev.xproperty.time);
            } else if (ev.xproperty.state == PropertyNewValue) {
                // Also reached by the other properties written on the helper, such as drop data;
                // FetchPiece picks out its own by the atom.
                FetchPiece(ev.xproperty);
            }
        } else if (ev.xproperty.state == PropertyDelete) {
            FeedOutgoing(ev.xproperty);
        }
        return true;
    case ClientMessage:
        // The helper has no surface, so the driver's marker messages give false here and reach its
        // own handler.
        return s && DndMessage(ev.xclient);
    }
    return false;
}

void SelectionsTick()
{
    std::lock_guard<std::mutex> g(g_selLock);
    Clock::time_point now = Clock::now();
    for (size_t i = 0; i < g_outgoing.size();) {
        // A requestor that has deleted nothing for 9 seconds (3 * 3) is given up, which frees the
        // data held for it.
        if (now - g_outgoing[i].progress > Stall * 3) {
            XSelectInput(g_dpy, g_outgoing[i].requestor, NoEventMask);
            g_outgoing.erase(g_outgoing.begin() + (long)i);
        } else {
            i++;
        }
    }
}

void ClipOwn()
{
    // Taken with a timestamp of the server's: a zero-length append to a
    // property of the helper comes back as a PropertyNotify carrying one.
    std::unique_lock<std::mutex> g(g_selLock);
    // Set before the append: SelectionEvent acts on the stamp only while this is true.
    g_takePending = true;
    XChangeProperty(g_dpy, g_helper, A_STAMP, XA_INTEGER, 8, PropModeAppend, (const unsigned char *)"", 0);
    XFlush(g_dpy);
    // Lets go of the lock while waiting, so that TakeOwnership can finish. Must not run on the
    // event thread, which would be waiting for itself until the 2 seconds are over.
    g_selCv.wait_for(g, std::chrono::seconds(2), [] { return !g_takePending; });
    // After a timeout this makes a stamp that arrives late count for nothing.
    g_takePending = false;
}

bool ClipFetch(const char *target, std::vector<unsigned char> *data)
{
    // Held for the whole fetch, as there is one g_fetch and one property to receive into. It is
    // taken before g_selLock, which the wait below releases while this one stays held.
    std::lock_guard<std::mutex> one(g_fetchOne);
    Atom atom = XInternAtom(g_dpy, target, False);
    std::unique_lock<std::mutex> g(g_selLock);
    g_fetch = Fetch();
    g_fetch.active = true;
    g_fetch.target = atom;
    g_fetch.progress = Clock::now();
    // Clears what an abandoned fetch may have left. The deletion event this causes on the helper
    // is ignored by SelectionEvent.
    XDeleteProperty(g_dpy, g_helper, A_CLIPDATA);
    XConvertSelection(g_dpy, A_CLIPBOARD, atom, A_CLIPDATA, g_helper, CurrentTime);
    XFlush(g_dpy);
    // Waits on the gap since the last progress, so a large transfer may take far longer than 3
    // seconds while pieces keep coming. The short waits let that limit be checked again without a
    // notice.
    while (!g_fetch.done && Clock::now() - g_fetch.progress < Stall)
        g_selCv.wait_for(g, std::chrono::milliseconds(100));
    bool ok = g_fetch.done && g_fetch.ok;
    if (ok)
        data->swap(g_fetch.data);
    if (!g_fetch.done)
        XDeleteProperty(g_dpy, g_helper, A_CLIPDATA);
    // Makes the fetch inactive, so answers that arrive from now on are ignored.
    g_fetch = Fetch();
    return ok;
}

bool ClipForeign(std::vector<std::string> *targets)
{
    unsigned long changes;
    {
        std::lock_guard<std::mutex> g(g_selLock);
        // While the layer is taking the clipboard, the owner the server still names is about to be
        // replaced.
        if (g_takePending)
            return false;
        // Read before the owner and its targets are asked for. A change during the fetch then
        // leaves the cache with an old count, and the next call asks again.
        changes = g_ownerChanges;
    }
    Window owner = XGetSelectionOwner(g_dpy, A_CLIPBOARD);
    if (owner == None || owner == g_helper)
        return false;
    {
        // Without XFixes an owner that sets the clipboard again goes
        // unnoticed: what it offers is asked again after a moment.
        std::lock_guard<std::mutex> g(g_selLock);
        bool fresh = g_fixesEvent >= 0 || Clock::now() - g_cachedAt < std::chrono::seconds(1);
        // The owner alone is not enough: one program may set the clipboard twice from the same
        // window, which shows only in the count or, without XFixes, in the age.
        if (owner == g_cachedOwner && changes == g_cachedChanges && fresh) {
            *targets = g_cachedTargets;
            return true;
        }
    }
    std::vector<unsigned char> data;
    std::vector<std::string> names;
    if (ClipFetch("TARGETS", &data))
        for (Atom a : AtomsOf(data))
            names.push_back(AtomName(a));
    std::lock_guard<std::mutex> g(g_selLock);
    g_cachedOwner = owner;
    g_cachedChanges = changes;
    g_cachedAt = Clock::now();
    g_cachedTargets = names;
    *targets = names;
    // True means that another program owns the clipboard; the list is empty when it did not answer
    // with its targets.
    return true;
}

} // namespace x11
