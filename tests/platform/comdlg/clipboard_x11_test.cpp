// The clipboard and drops under the x11 driver, on an Xvfb server of the
// test's own: pictures and text the layer puts on the clipboard read by
// xclip (pictures checked by ImageMagick), text and pictures xclip puts
// there read by the layer, and files dropped onto a window by an X client
// of the test's speaking XDND.
#include <gtest/gtest.h>

#include "win32.h"
#include "xserver.h"

// After GoogleTest: Xlib's None and Bool would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// SetUp fills this before the first test runs, and NEED_X reads it at the start of each test. An
// environment that cannot start thus skips the tests with a reason instead of failing them.
std::string g_skip;        // why the tests cannot run, or empty
// By default an X server resets once its last client leaves, which would drop its selections and
// atoms. This connection keeps one client present between the layer's and xclip's own.
Display *g_probe = nullptr; // the test's own connection, open to the end

// The shell's own lookup answers through its exit status, 0 when the program is found. Both output
// streams are discarded so that nothing reaches the test log.
bool OnPath(const char *prog)
{
    std::string cmd = std::string("command -v ") + prog + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

// Starts Xvfb and points the layer at it, before the layer starts.
class XServer : public ::testing::Environment {
public:
    // GoogleTest runs global environments before the first test, so the variables below are in
    // place before any test makes the layer's first call. An early return leaves them untouched.
    void SetUp() override
    {
        if (!OnPath("Xvfb")) {
            g_skip = "Xvfb is not installed";
            return;
        }
        std::string display = StartOwnXServer(&g_probe);
        if (display.empty()) {
            g_skip = "Xvfb did not start";
            return;
        }
        // The last argument, 1, overwrites a DISPLAY inherited from the user's desktop. Programs
        // started through system and popen inherit the new value, and XOpenDisplay(nullptr) in
        // DragSource reads it too, so they all meet on the same server.
        setenv("DISPLAY", display.c_str(), 1);
        setenv("PELLORA_DRIVER", "x11", 1);
    }
};

::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new XServer);

// Skips the test without the server or one of the programs it runs.
#define NEED_X(...)                                                                                                  \
    do {                                                                                                             \
        if (!g_skip.empty())                                                                                         \
            GTEST_SKIP() << g_skip;                                                                                  \
        for (const char *p : std::vector<const char *>{__VA_ARGS__})                                                 \
            if (!OnPath(p))                                                                                          \
                GTEST_SKIP() << p << " is not installed";                                                            \
    } while (0)

// Runs a command line; answers its standard output.
std::string Command(const std::string &cmd, int *status = nullptr)
{
    // Output is gathered by byte count, so binary data with zero bytes, such as raw RGB, survives
    // whole. When popen fails the result is empty and *status is left as it was, which is why
    // callers start it at -1. Otherwise it holds the wait status from pclose, 0 only for a clean
    // exit with code 0.
    std::string out;
    FILE *f = popen(cmd.c_str(), "r");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    int st = pclose(f);
    if (status)
        *status = st;
    return out;
}

// The process id keeps two runs of the tests at the same time from writing over each other's
// files.
std::string TempName(const char *name)
{
    return ::testing::TempDir() + "pellora_clipx11_" + std::to_string(getpid()) + "_" + name;
}

// Makes a block for SetClipboardData, which wants movable memory. The extra byte holds the
// terminating zero that readers of CF_TEXT rely on. Once handed to Put the block belongs to the
// clipboard, so the tests do not free it.
HGLOBAL Text(const char *s)
{
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, strlen(s) + 1);
    strcpy((char *)GlobalLock(g), s);
    GlobalUnlock(g);
    return g;
}

// A packed 24-bit bottom-up DIB; pixel (x, y) = (x % 256, y % 256, (x + y) % 256).
HGLOBAL Dib(int w, int h)
{
    // Each DIB row is padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16,
    // while a width of 400 needs exactly 1200.
    int stride = (w * 3 + 3) / 4 * 4;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + (size_t)stride * h);
    BYTE *p = (BYTE *)GlobalLock(g);
    BITMAPINFOHEADER *bi = (BITMAPINFOHEADER *)p;
    bi->biSize = sizeof *bi;
    bi->biWidth = w;
    bi->biHeight = h;
    bi->biPlanes = 1;
    bi->biBitCount = 24;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Row 0 of the picture is stored last, because a positive biHeight means bottom-up.
            // Within a pixel the bytes run blue, green, red, so the sum goes first and x last.
            BYTE *px = p + sizeof *bi + (size_t)(h - 1 - y) * stride + x * 3;
            px[0] = (BYTE)(x + y), px[1] = (BYTE)y, px[2] = (BYTE)x;
        }
    GlobalUnlock(g);
    return g;
}

// Replaces the clipboard's whole content with one format and passes the data's ownership to it.
// EmptyClipboard has to come between opening and setting, since it drops the old formats and
// records the new owner. A failed ASSERT leaves only this helper; the calling test goes on.
void Put(UINT format, HANDLE data, HWND owner = NULL)
{
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    SetClipboardData(format, data);
    ASSERT_TRUE(CloseClipboard());
}

// True once cond holds, trying for a few seconds.
template <class F> bool Eventually(F cond)
{
    // At most 100 tries with 50 ms between them, about five seconds. The condition runs many
    // times, so it must leave the clipboard closed whenever it returns.
    for (int i = 0; i < 100; i++) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The raw RGB bytes ImageMagick reads from a file.
std::string RgbOf(const std::string &file)
{
    return Command("convert '" + file + "' -depth 8 rgb:- 2>/dev/null");
}

// Puts one DIB on the clipboard, fetches it through xclip once as PNG and once as BMP, and
// compares each pixel with the formula Dib used.
TEST(ClipboardX11, PicturesGoToOtherProgramsAsPngAndBmp)
{
    // GTEST_SKIP returns from the function it stands in, so NEED_X is a macro and has to be used
    // directly in the test body.
    NEED_X("xclip", "convert");
    // Large enough that its BMP goes in pieces (INCR).
    const int w = 400, h = 300;
    Put(CF_DIB, Dib(w, h));
    std::string targets = Command("timeout 10 xclip -selection clipboard -o -t TARGETS");
    for (const char *t : {"TARGETS", "image/png", "image/bmp"})
        EXPECT_NE(targets.find(t), std::string::npos) << t << " in " << targets;
    EXPECT_EQ(targets.find("UTF8_STRING"), std::string::npos); // no text to offer

    for (const char *type : {"png", "bmp"}) {
        std::string file = TempName((std::string("out.") + type).c_str());
        // Starting at -1 makes a failed popen show up as an error, since Command would then leave
        // st alone.
        int st = -1;
        Command("timeout 10 xclip -selection clipboard -o -t image/" + std::string(type) + " > '" + file + "'", &st);
        EXPECT_EQ(st, 0) << type;
        EXPECT_EQ(Command("identify -format '%wx%h' '" + file + "'"), "400x300") << type;
        std::string rgb = RgbOf(file);
        // The size is asserted before the loop because the loop indexes rgb without further
        // checks: 400 * 300 * 3 = 360000 bytes.
        ASSERT_EQ(rgb.size(), (size_t)w * h * 3) << type;
        int bad = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // The rgb: output runs from the top row down in red, green, blue order, the
                // reverse of the DIB in both respects. The casts repeat Dib's wrapping: x = 300
                // gives 44, and x + y = 698 in the last corner gives 186.
                const unsigned char *px = (const unsigned char *)rgb.data() + ((size_t)y * w + x) * 3;
                // Mismatches are counted and checked once, so a broken picture yields one failure
                // rather than up to 120000.
                bad += px[0] != (BYTE)x || px[1] != (BYTE)y || px[2] != (BYTE)(x + y);
            }
        EXPECT_EQ(bad, 0) << type;
        unlink(file.c_str());
    }
}

TEST(ClipboardX11, TextGoesOutInUtf8WithLineFeeds)
{
    NEED_X("xclip");
    // In the Windows Latin code page \xe9 is an e with an acute accent and \x80 is the euro sign.
    // The pair tells the two encodings apart, as Latin-1 has the first but not the second.
    Put(CF_TEXT, Text("Line one\r\ncaf\xe9 \x80\r\n"));
    std::string targets = Command("timeout 10 xclip -selection clipboard -o -t TARGETS");
    for (const char *t : {"UTF8_STRING", "STRING", "TEXT", "text/plain"})
        EXPECT_NE(targets.find(t), std::string::npos) << t;
    EXPECT_EQ(targets.find("image/png"), std::string::npos);
    // The accented letter becomes two bytes in UTF-8 and the euro sign three; each CR LF becomes a
    // single LF.
    EXPECT_EQ(Command("timeout 10 xclip -selection clipboard -o -t UTF8_STRING"), "Line one\ncaf\xc3\xa9 \xe2\x82\xac\n");
    // STRING is Latin-1 by X convention, so the letter keeps its one byte and the euro sign, which
    // has no code there, comes out as a question mark.
    EXPECT_EQ(Command("timeout 10 xclip -selection clipboard -o -t STRING"), "Line one\ncaf\xe9 ?\n");
    int st = -1;
    Command("timeout 10 xclip -selection clipboard -o -t image/png 2>/dev/null", &st);
    EXPECT_NE(st, 0); // refused: there is no picture
}

// Records the loss of ownership in the window's user data, which starts at 0, so the test can ask
// later whether the message came.
LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_DESTROYCLIPBOARD)
        SetWindowLongPtr(h, GWLP_USERDATA, 1);
    return DefWindowProc(h, m, w, l);
}

// Answers the clipboard's data as a string, or a bracketed word when it cannot be opened or lacks
// the format, so a failed comparison shows which happened. The text is copied before
// CloseClipboard because the handle belongs to the clipboard and may not be used after that.
std::string Clipped(UINT format = CF_TEXT)
{
    std::string s;
    if (!OpenClipboard(NULL))
        return "(not opened)";
    HGLOBAL g = (HGLOBAL)GetClipboardData(format);
    if (g) {
        s = (const char *)GlobalLock(g);
        GlobalUnlock(g);
    } else {
        s = "(none)";
    }
    CloseClipboard();
    return s;
}

// Another program taking the clipboard ends the layer's hold on it: its
// text is what the layer reads, and the old owner is told.
TEST(ClipboardX11, TextFromAnotherProgramIsReadAndPasted)
{
    NEED_X("xclip");
    WNDCLASS wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "ClipOwnerX";
    RegisterClass(&wc);
    HWND owner = CreateWindow("ClipOwnerX", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, NULL, NULL, NULL, NULL);
    Put(CF_TEXT, Text("ours"), owner);
    EXPECT_EQ(Clipped(), "ours");

    // The doubled backslashes leave the escapes for the shell's printf; octal 303 251 is the UTF-8
    // form of \xe9. xclip goes to the background to serve the selection, so system returns while
    // its text is still on offer.
    ASSERT_EQ(system("printf 'from xclip\\ncaf\\303\\251' | xclip -selection clipboard -i"), 0);
    // The layer learns of the new owner through the X server, so the change may take a moment. LF
    // is expected back as CR LF, and UTF-8 as the single byte.
    EXPECT_TRUE(Eventually([] { return Clipped() == "from xclip\r\ncaf\xe9"; })) << Clipped();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(GetWindowLongPtr(owner, GWLP_USERDATA), 1);
    ASSERT_TRUE(OpenClipboard(NULL));
    // Enumeration needs the clipboard open. Starting from 0 gives the first format, and passing
    // that one back gives the next; 0 there means CF_TEXT is the sole format.
    EXPECT_EQ(EnumClipboardFormats(0), (UINT)CF_TEXT);
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), 0u);
    CloseClipboard();

    // The edit control must be multiline, or it could not keep the line break the comparison looks
    // for. As a child of owner it goes away with it at the end.
    HWND edit = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 60, owner, NULL, NULL, NULL);
    SendMessage(edit, WM_PASTE, 0, 0);
    char buf[64] = "";
    GetWindowText(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "from xclip\r\ncaf\xe9");

    // Taking it back: xclip gives up, and other programs read the layer's text.
    Put(CF_TEXT, Text("back again"));
    EXPECT_EQ(Command("timeout 10 xclip -selection clipboard -o"), "back again");
    DestroyWindow(owner);
}

// Feeds the layer pictures through xclip in three stages: small ones in two formats with known
// colours, a large one compared with ImageMagick's reading, and a damaged one that must yield no
// data.
TEST(ClipboardX11, PicturesFromAnotherProgramAreCheckedAndRead)
{
    NEED_X("xclip", "convert");
    std::string png = TempName("in.png"), bmp = TempName("in.bmp"), junk = TempName("junk.png");
    // 3 x 2: a red, green and blue row over a grey, white and black one.
    ASSERT_EQ(system(("convert -size 3x2 xc:gray50 -fill red -draw 'point 0,0' -fill lime -draw 'point 1,0'"
                      " -fill blue -draw 'point 2,0' -fill white -draw 'point 1,1' -fill black -draw 'point 2,1' '" +
                      png + "' && convert '" + png + "' -type truecolor 'BMP3:" + bmp + "'")
                         .c_str()),
              0);
    FILE *f = fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The first eight bytes are a genuine PNG signature, so a check of the signature alone would
    // let this through. The first chunk should follow, but plain text stands there, and the
    // decoder has to notice.
    fputs("\x89PNG\r\n\x1a\nthis is no picture", f);
    fclose(f);

    // Indexed by row and then column with the top row first, matching GetPixel's y that grows
    // downwards.
    const COLORREF want[2][3] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
                                 {RGB(127, 127, 127), RGB(255, 255, 255), RGB(0, 0, 0)}};
    struct Case {
        const std::string *file;
        const char *type;
    } cases[] = {{&png, "image/png"}, {&bmp, "image/bmp"}};
    for (const Case &c : cases) {
        ASSERT_EQ(system(("xclip -selection clipboard -t " + std::string(c.type) + " -i '" + *c.file + "'").c_str()), 0);
        ASSERT_TRUE(Eventually([] { return IsClipboardFormatAvailable(CF_DIB) != FALSE; })) << c.type;
        // xclip offers a single image type, yet both picture formats must be reported, since the
        // layer can derive either from it.
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
        EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
        ASSERT_TRUE(OpenClipboard(NULL));
        // The bitmap stays the clipboard's property: it is used only while the clipboard is open
        // and is not deleted here.
        HBITMAP bm = (HBITMAP)GetClipboardData(CF_BITMAP);
        ASSERT_NE(bm, (HBITMAP)NULL) << c.type;
        HDC dc = CreateCompatibleDC(NULL);
        HGDIOBJ old = SelectObject(dc, bm);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) {
                COLORREF got = GetPixel(dc, x, y);
                // gray50 may be 127 or 128 by the reader's rounding.
                EXPECT_LE(abs(GetRValue(got) - GetRValue(want[y][x])), 1) << c.type << " " << x << "," << y;
                EXPECT_LE(abs(GetGValue(got) - GetGValue(want[y][x])), 1) << c.type << " " << x << "," << y;
                EXPECT_LE(abs(GetBValue(got) - GetBValue(want[y][x])), 1) << c.type << " " << x << "," << y;
            }
        // The bitmap is taken out of the device context before that is deleted and the clipboard
        // closed, so nothing still holds it when the clipboard is emptied next.
        SelectObject(dc, old);
        DeleteDC(dc);
        CloseClipboard();
        Put(CF_TEXT, Text("next")); // this xclip gives up, so the next is seen arriving
    }

    // A large picture comes in pieces (INCR), pixel for pixel as ImageMagick reads it.
    std::string big = TempName("big.bmp");
    ASSERT_EQ(system(("convert -size 400x300 gradient:red-blue -type truecolor 'BMP3:" + big + "'").c_str()), 0);
    std::string rgb = RgbOf(big);
    ASSERT_EQ(rgb.size(), 400u * 300 * 3);
    ASSERT_EQ(system(("xclip -selection clipboard -t image/bmp -i '" + big + "'").c_str()), 0);
    std::vector<BYTE> dib;
    // Each try opens the clipboard, asks for the picture and closes it again, until a full one has
    // been copied into dib. The copy is needed because the checks run after the clipboard is
    // closed.
    ASSERT_TRUE(Eventually([&] {
        if (!OpenClipboard(NULL))
            return false;
        HGLOBAL g = (HGLOBAL)GetClipboardData(CF_DIB);
        // A 40-byte header and 360000 bytes of pixels make 360040, so a full picture exceeds this
        // bound, while the 3 x 2 picture used earlier would not.
        if (g && GlobalSize(g) > 400 * 300 * 3) {
            const BYTE *p = (const BYTE *)GlobalLock(g);
            dib.assign(p, p + GlobalSize(g));
            GlobalUnlock(g);
        }
        CloseClipboard();
        return !dib.empty();
    }));
    const BITMAPINFOHEADER *bi = (const BITMAPINFOHEADER *)dib.data();
    ASSERT_EQ(bi->biWidth, 400);
    ASSERT_EQ(bi->biHeight, 300);
    ASSERT_EQ(bi->biBitCount, 24);
    int bad = 0;
    for (int y = 0; y < 300; y++)
        for (int x = 0; x < 400; x++) {
            // With 24 bits there is no colour table, so pixels start right after the header. Row y
            // of the picture is stored row 299 - y: the top row begins 299 * 1200 = 358800 bytes
            // in.
            const BYTE *px = dib.data() + bi->biSize + (size_t)(299 - y) * 1200 + x * 3;
            const BYTE *want = (const BYTE *)rgb.data() + ((size_t)y * 400 + x) * 3;
            bad += px[2] != want[0] || px[1] != want[1] || px[0] != want[2];
        }
    EXPECT_EQ(bad, 0);
    unlink(big.c_str());
    Put(CF_TEXT, Text("next"));

    // Damaged data from outside is refused without harm.
    ASSERT_EQ(system(("xclip -selection clipboard -t image/png -i '" + junk + "'").c_str()), 0);
    ASSERT_TRUE(Eventually([] {
        if (!OpenClipboard(NULL))
            return false;
        // Both halves are needed. Until xclip's offer is noticed the clipboard still holds "next",
        // and asking it for a DIB gives NULL as well. Only a format that is announced but yields
        // no data shows a refused picture.
        bool refused = IsClipboardFormatAvailable(CF_DIB) && GetClipboardData(CF_DIB) == NULL;
        CloseClipboard();
        return refused;
    }));
    ASSERT_TRUE(OpenClipboard(NULL));
    // The bitmap would be made from the same damaged bytes, so this route must fail too.
    EXPECT_EQ(GetClipboardData(CF_BITMAP), (HANDLE)NULL);
    CloseClipboard();
    Put(CF_TEXT, Text("done")); // ends the last xclip
    unlink(png.c_str());
    unlink(bmp.c_str());
    unlink(junk.c_str());
}

// ---- drops ----

struct DropSeen {
    bool seen = false;
    std::vector<std::string> files;
    POINT pt = {0, 0};
    BOOL client = FALSE;
};
// DropProc runs inside DispatchMessage on the test's main thread, and the drag thread does not
// touch this, so no lock is needed.
DropSeen g_drop;

LRESULT CALLBACK DropProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_DROPFILES) {
        HDROP d = (HDROP)w;
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT n = DragQueryFile(d, 0xFFFFFFFF, NULL, 0);
        for (UINT i = 0; i < n; i++) {
            char buf[MAX_PATH];
            DragQueryFile(d, i, buf, sizeof buf);
            g_drop.files.push_back(buf);
        }
        // The point is in the client coordinates of the window that got the message; the result is
        // nonzero when the drop fell in its client area.
        g_drop.client = DragQueryPoint(d, &g_drop.pt);
        // DragFinish releases the drop's memory, so names and point have to be read before it.
        DragFinish(d);
        // Set last, because PumpUntil stops on it and the test then reads the other fields.
        g_drop.seen = true;
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

// Searches only the root's direct children, where top-level windows sit unless a window manager
// reparents them. Answers 0 when none has the name or the query fails. Names and the child list
// are allocated by Xlib and released with XFree.
Window FindByName(Display *d, const char *name)
{
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n))
        return 0;
    for (unsigned i = 0; i < n && !found; i++) {
        char *t = nullptr;
        if (XFetchName(d, kids[i], &t) && t) {
            if (strcmp(t, name) == 0)
                found = kids[i];
            XFree(t);
        }
    }
    if (kids)
        XFree(kids);
    return found;
}

// A drag source of the test's own: enters the target window, moves to
// (x, y), drops, serves the URI list and reports what it was told.
struct DragSource {
    Display *d = nullptr;
    Window win = 0, target = 0;
    Atom aware, enter, position, status, drop, finished, selection, uriList, copy;
    long awareVersion = 0;
    bool accepted = false, finishedOk = false, gotFinished = false;
    std::string uris;

    // Connects, waits for the target window, reads its XDND version and claims the drag selection.
    // Answers false when there is no server or the window has not appeared after about five
    // seconds. It must succeed before DragTo is called.
    bool Open(const char *targetName)
    {
        d = XOpenDisplay(nullptr);
        if (!d)
            return false;
        // This window is never mapped; it exists to own the selection and to be the address for
        // the target's replies.
        win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        aware = XInternAtom(d, "XdndAware", False);
        enter = XInternAtom(d, "XdndEnter", False);
        position = XInternAtom(d, "XdndPosition", False);
        status = XInternAtom(d, "XdndStatus", False);
        drop = XInternAtom(d, "XdndDrop", False);
        finished = XInternAtom(d, "XdndFinished", False);
        selection = XInternAtom(d, "XdndSelection", False);
        uriList = XInternAtom(d, "text/uri-list", False);
        copy = XInternAtom(d, "XdndActionCopy", False);
        // The layer names its X window a moment after making it.
        for (int i = 0; i < 100 && !target; i++) {
            target = FindByName(d, targetName);
            if (!target)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!target)
            return false;
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char *p = nullptr;
        if (XGetWindowProperty(d, target, aware, 0, 1, False, XA_ATOM, &type, &format, &n, &after, &p) == Success && p) {
            if (n == 1)
                awareVersion = *(long *)p;
            XFree(p);
        }
        // Claimed before any drag message goes out, so that the target finds an owner when it asks
        // for the list. Requests on one connection keep their order.
        XSetSelectionOwner(d, selection, win, CurrentTime);
        return true;
    }
    // Sends one XDND client message. In each of them the first slot names the source window, which
    // the target needs to reply; the other four depend on the type.
    void Send(Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent ev = {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = target;
        ev.xclient.message_type = type;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = (long)win;
        ev.xclient.data.l[1] = l1;
        ev.xclient.data.l[2] = l2;
        ev.xclient.data.l[3] = l3;
        ev.xclient.data.l[4] = l4;
        // With an empty event mask the event goes to the client that created the window, here the
        // layer. The flush sends it at once instead of leaving it in Xlib's buffer.
        XSendEvent(d, target, False, NoEventMask, &ev);
        XFlush(d);
    }
    // Handles events until want arrives (a client message type), serving
    // the URI list on the way; false on time-out.
    bool WaitFor(Atom want)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            // XNextEvent would block on an empty queue and outlast the deadline, so it is called
            // only when an event is waiting.
            if (!XPending(d)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == SelectionRequest) {
                XSelectionRequestEvent &r = ev.xselectionrequest;
                XEvent reply = {};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.time = r.time;
                // A property of None tells the requestor that the conversion was refused. It stays
                // so for any target but the URI list, and the reply is sent either way so the
                // requestor need not wait in vain.
                reply.xselection.property = None;
                if (r.target == uriList) {
                    // The data is stored on the requestor's window before the notification goes
                    // out, since the notification tells it to read the property.
                    XChangeProperty(d, r.requestor, r.property, uriList, 8, PropModeReplace,
                                    (const unsigned char *)uris.data(), (int)uris.size());
                    reply.xselection.property = r.property;
                }
                XSendEvent(d, r.requestor, False, NoEventMask, &reply);
                XFlush(d);
            } else if (ev.type == ClientMessage && ev.xclient.message_type == want) {
                if (want == status)
                    accepted = (ev.xclient.data.l[1] & 1) && (Atom)ev.xclient.data.l[4] == copy;
                if (want == finished) {
                    gotFinished = true;
                    // The finished message has the same accept bit, but its action is in the third
                    // slot rather than the fifth.
                    finishedOk = (ev.xclient.data.l[1] & 1) && (Atom)ev.xclient.data.l[2] == copy;
                }
                return true;
            }
        }
        return false;
    }
    // One whole drag: enter, move to (x, y), drop (or leave when the
    // target refused).
    void DragTo(int x, int y, bool offerUris = true)
    {
        // The top byte of the second slot carries the protocol version, 5. Bit 0 is left clear,
        // which says that the types offered, three at most, stand in the message itself.
        Send(enter, 5L << 24, offerUris ? (long)uriList : (long)XInternAtom(d, "text/plain", False), 0, 0);
        // Root coordinates share one slot, x in the upper half and y in the lower: (125, 137)
        // becomes 125 * 65536 + 137 = 8192137.
        Send(position, 0, (long)x << 16 | y, CurrentTime, (long)copy);
        // Without a status inside five seconds no drop is sent, gotFinished stays false and the
        // test reports it.
        if (!WaitFor(status))
            return;
        Send(drop, 0, CurrentTime, 0, 0);
        WaitFor(finished);
    }
    ~DragSource()
    {
        if (d)
            XCloseDisplay(d);
    }
};

// Runs the window's message loop on the calling thread until the flag is set or the time is up.
// The flag is a reference because a window procedure called from this loop may set it.
bool PumpUntil(const bool &flag, int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!flag && std::chrono::steady_clock::now() < until) {
        MSG m;
        while (PeekMessage(&m, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return flag;
}

TEST(DropX11, FilesDroppedByAnotherProgramReachTheAcceptingWindow)
{
    NEED_X();
    WNDCLASS wc = {};
    wc.lpfnWndProc = DropProc;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "DropTargetX";
    RegisterClass(&wc);
    HWND top = CreateWindow("DropTargetX", "Drop here", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, NULL, NULL, NULL, NULL);
    HWND child = CreateWindow("DropTargetX", "", WS_CHILD | WS_VISIBLE, 20, 30, 100, 80, top, NULL, NULL, NULL);
    DragAcceptFiles(child, TRUE);
    UpdateWindow(top);
    // A flag that stays false makes PumpUntil run for its whole time, which gives the new windows
    // a chance to settle.
    bool never = false;
    PumpUntil(never, 200);

    std::string base = ::testing::TempDir();
    // The windows have no borders to shift them: the child covers 120 to 220 across and 130 to 210
    // down. (125, 137) is therefore (5, 7) inside it, and (300, 250) lies on the parent alone. The
    // last case reuses the first point, so only the offered type differs.
    struct Case {
        const char *what;
        int x, y;
        bool uris, accepted;
    } cases[] = {
        {"onto the child that accepts files", 100 + 20 + 5, 100 + 30 + 7, true, true},
        {"onto the top-level window, which does not", 100 + 200, 100 + 150, true, false},
        {"of no URI list", 100 + 25, 100 + 37, false, false},
    };
    for (const Case &c : cases) {
        g_drop = DropSeen();
        DragSource src;
        // The middle entry is no local file and has to be left out, so two names are expected from
        // three lines. The others check percent decoding, with %C3%A9 turning from UTF-8 into the
        // single byte \xe9.
        src.uris = "file://" + base + "a%20b.tga\r\nhttp://example.com/skipped.gif\r\nfile://" + base + "caf%C3%A9.tif\r\n";
        ASSERT_TRUE(src.Open("Drop here")) << c.what;
        EXPECT_EQ(src.awareVersion, 5);
        // The source runs on its own thread because this one must dispatch WM_DROPFILES meanwhile.
        // Its X connection is used by that thread alone until the join. In the refused cases
        // nothing is pumped before the join, so the target's replies have to come without this
        // thread's message loop.
        std::thread t([&] { src.DragTo(c.x, c.y, c.uris); });
        if (c.accepted)
            PumpUntil(g_drop.seen, 5000);
        t.join();
        // A little more pumping gives a WM_DROPFILES posted by mistake in a refused case time to
        // arrive and be caught below.
        PumpUntil(never, 100);
        EXPECT_EQ(src.accepted, c.accepted) << c.what;
        // A refused drop is answered as well, with the accept bit clear, so the source is not left
        // waiting.
        EXPECT_TRUE(src.gotFinished) << c.what;
        EXPECT_EQ(src.finishedOk, c.accepted) << c.what;
        EXPECT_EQ(g_drop.seen, c.accepted) << c.what;
        if (!c.accepted)
            continue;
        ASSERT_EQ(g_drop.files.size(), 2u);
        EXPECT_EQ(g_drop.files[0], base + "a b.tga");
        EXPECT_EQ(g_drop.files[1], base + "caf\xe9.tif");
        EXPECT_TRUE(g_drop.client);
        EXPECT_EQ(g_drop.pt.x, 5);
        EXPECT_EQ(g_drop.pt.y, 7);
    }
    DestroyWindow(top);
}

} // namespace
