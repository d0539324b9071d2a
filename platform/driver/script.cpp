// The input script of PELLORA_SCRIPT (a file, or "-" for standard input):
// one command a line, each run on the layer's own thread once the program
// is idle. A line that fails stops the program with a message and exit
// status 1. Screen snapshots are written as PNG files through libpng.
#include "layer.h"
#include "driver/driver.h"
#include "user/dialog.h"
#include "user/menu.h"
#include "user/user.h"

#include <png.h>

#include <chrono>
#include <ctype.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <thread>
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace user {
extern HWND g_mainWindow;
}

using namespace user;

// Whether every other thread of the process is waiting (sleeping in the
// kernel) rather than running: a task that computes keeps the program busy
// although every message queue is empty.
static bool OtherThreadsWaiting()
{
    // The calling thread is running by definition, so it has to be left out or the answer would
    // never be true.
    pid_t self = (pid_t)syscall(SYS_gettid);
    DIR *d = opendir("/proc/self/task");
    // Without /proc there is nothing to judge by, and WaitIdle then relies on the other idle tests
    // alone.
    if (!d)
        return true;
    bool waiting = true;
    while (struct dirent *e = readdir(d)) {
        // atoi gives 0 for "." and "..", which drops them along with anything else that is not a
        // thread id.
        pid_t tid = (pid_t)atoi(e->d_name);
        if (tid <= 0 || tid == self)
            continue;
        char path[64], buf[512];
        snprintf(path, sizeof path, "/proc/self/task/%d/stat", (int)tid);
        FILE *f = fopen(path, "r");
        // A thread can end between being listed and being opened; it is then no longer busy.
        if (!f)
            continue;
        size_t n = fread(buf, 1, sizeof buf - 1, f);
        fclose(f);
        buf[n] = 0;
        // The state letter follows the thread name in parentheses, and the name may itself contain
        // spaces or a ')'. Searching from the end finds the right one: in "71 (a) b) R 1" the
        // letter is R. States other than R count as waiting.
        const char *close = strrchr(buf, ')');
        if (close && close[1] == ' ' && close[2] == 'R') {
            waiting = false;
            break;
        }
    }
    closedir(d);
    return waiting;
}

// Polls until the message queues, starting threads and running threads all look quiet in two
// rounds in a row. Takes the window manager's lock itself and gives it up while it looks at the
// threads and while it waits.
bool WaitIdle(DWORD ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int calm = 0;
    Guard g(UserLock());
    for (;;) {
        bool idle = IsIdleLocked();
        if (idle) {
            // Reading /proc is slow and other threads may need the lock to get on, so it is
            // released. Something may have been posted meanwhile, hence the second IsIdleLocked
            // under the lock.
            g.unlock();
            idle = PlatformThreadsStarting() == 0 && OtherThreadsWaiting();
            g.lock();
            idle = idle && IsIdleLocked();
        }
        if (idle) {
            // Idle twice in a row, a moment apart, so that a thread that is
            // between two messages is not taken for idle.
            if (++calm >= 2)
                return true;
        } else {
            calm = 0;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The wait is bounded because a thread's state in the kernel can change without a signal
        // on g_idleCv. Each round therefore looks again after 5 ms at the latest.
        g_idleCv.wait_for(g, std::chrono::milliseconds(5));
    }
}

bool WriteScreenPng(const char *path, std::string *error)
{
    Surface *s = UserGetScreenSurface();
    // Held until the function returns, so drawing that takes the same lock cannot change the
    // picture between rows.
    std::lock_guard<std::recursive_mutex> sl(s->lock);
    FILE *f = fopen(path, "wb");
    if (!f) {
        *error = std::string("cannot write ") + path + ": " + strerror(errno);
        return false;
    }
    // With no error handlers given, libpng reports an error by jumping to the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        *error = "out of memory";
        return false;
    }
    // Allocated before setjmp, so a jump back from a failed write still finds it whole and it is
    // freed on return.
    std::vector<BYTE> row((size_t)s->width * 3);
    // Control comes back here with a nonzero value when a later png_ call fails. The cleanup
    // covers both the libpng structures and the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        *error = std::string("cannot write ") + path;
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)s->width, (png_uint_32)s->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < s->height; y++) {
        const BYTE *src = s->bits + (size_t)y * s->stride;
        // The surface stores four bytes a pixel in the order blue, green, red, unused, and PNG
        // wants red, green, blue. Bytes 10, 20, 30, 0 become 30, 20, 10.
        for (int x = 0; x < s->width; x++) {
            row[(size_t)x * 3] = src[x * 4 + 2];
            row[(size_t)x * 3 + 1] = src[x * 4 + 1];
            row[(size_t)x * 3 + 2] = src[x * 4];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only now, so a full disk can first show up at the close.
    if (fclose(f) != 0) {
        *error = std::string("cannot write ") + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- keys by name

struct KeyName {
    const char *name;
    UINT vk;
    bool extended;
};

// Searched in order and without regard to case, before function keys and single characters are
// tried. Several names may share one key, such as Prior and PageUp.
static const KeyName KeyNames[] = {
    {"Escape", VK_ESCAPE, false}, {"Esc", VK_ESCAPE, false}, {"Return", VK_RETURN, false},
    {"Enter", VK_RETURN, false}, {"Tab", VK_TAB, false}, {"Space", VK_SPACE, false},
    {"BackSpace", VK_BACK, false}, {"Back", VK_BACK, false}, {"Delete", VK_DELETE, true},
    {"Del", VK_DELETE, true}, {"Insert", VK_INSERT, true}, {"Home", VK_HOME, true}, {"End", VK_END, true},
    {"Prior", VK_PRIOR, true}, {"PageUp", VK_PRIOR, true}, {"Next", VK_NEXT, true}, {"PageDown", VK_NEXT, true},
    {"Left", VK_LEFT, true}, {"Right", VK_RIGHT, true}, {"Up", VK_UP, true}, {"Down", VK_DOWN, true},
    {"Shift", VK_SHIFT, false}, {"Ctrl", VK_CONTROL, false}, {"Control", VK_CONTROL, false},
    {"Alt", VK_MENU, false}, {"Menu", VK_MENU, false}, {"Pause", VK_PAUSE, false},
    {"Multiply", VK_MULTIPLY, false}, {"Add", VK_ADD, false}, {"Subtract", VK_SUBTRACT, false},
    {"Decimal", VK_DECIMAL, false}, {"Divide", VK_DIVIDE, true}, {"CapsLock", VK_CAPITAL, false},
};

// The key and the shift state that type c on the layout; vk 0 when none.
static void KeyForChar(BYTE c, UINT *vk, bool *shift)
{
    // Only the Shift entry is ever set, so the search covers what a key types alone or with Shift.
    // Unshifted comes first: 'a' is found in the first pass, 'A' in the second with the same key
    // and shift true.
    BYTE keys[256] = {};
    for (int sh = 0; sh < 2; sh++) {
        keys[VK_SHIFT] = sh ? 0x80 : 0;
        for (UINT v = 1; v < 0xE0; v++) {
            // The numeric pad types some characters without Shift. Unless skipped, '*' would be
            // taken from the pad rather than from its key in the main block.
            if (v >= VK_NUMPAD0 && v <= VK_DIVIDE)
                continue;
            WORD out = 0;
            // Exactly one character is wanted; dead keys and pairs give other results and are
            // passed over.
            if (ToAscii(v, 0, keys, &out, 0) == 1 && out == c) {
                *vk = v;
                *shift = sh != 0;
                return;
            }
        }
    }
    *vk = 0;
    *shift = false;
}

// Splits modifiers off the front, then resolves what is left as a table name, a function key, a
// pad digit or a single character. "Ctrl+Shift+F4" gives mods Ctrl, Shift and the key F4. False
// when a modifier or the key is unknown.
static bool ParseKey(const std::string &text, std::vector<UINT> *mods, UINT *vk, bool *ext)
{
    std::string rest = text;
    mods->clear();
    for (;;) {
        size_t plus = rest.find('+');
        // A '+' at the start or end is not a separator, so "Ctrl++" means Ctrl with the plus key:
        // the first round takes "Ctrl" and leaves "+".
        if (plus == std::string::npos || plus == 0 || plus + 1 >= rest.size())
            break;
        std::string m = rest.substr(0, plus);
        if (strcasecmp(m.c_str(), "ctrl") == 0 || strcasecmp(m.c_str(), "control") == 0)
            mods->push_back(VK_CONTROL);
        else if (strcasecmp(m.c_str(), "alt") == 0)
            mods->push_back(VK_MENU);
        else if (strcasecmp(m.c_str(), "shift") == 0)
            mods->push_back(VK_SHIFT);
        else
            return false;
        rest = rest.substr(plus + 1);
    }
    *ext = false;
    for (const KeyName &k : KeyNames)
        if (strcasecmp(k.name, rest.c_str()) == 0) {
            *vk = k.vk;
            *ext = k.extended;
            return true;
        }
    // A digit must follow, so a lone "F" goes on to be the letter key. "F5" gives VK_F1 + 4.
    if ((rest[0] == 'F' || rest[0] == 'f') && rest.size() > 1 && isdigit((unsigned char)rest[1])) {
        int n = atoi(rest.c_str() + 1);
        if (n >= 1 && n <= 24) {
            *vk = VK_F1 + (UINT)n - 1;
            return true;
        }
    }
    if (strncasecmp(rest.c_str(), "NumPad", 6) == 0 && rest.size() == 7 && isdigit((unsigned char)rest[6])) {
        *vk = VK_NUMPAD0 + (UINT)(rest[6] - '0');
        return true;
    }
    if (rest.size() == 1) {
        char c = rest[0];
        // Case makes no difference for a letter: "a" and "A" are the same key without Shift. Shift
        // has to be written out, as in "Shift+A".
        if (isalpha((unsigned char)c)) {
            *vk = (UINT)toupper((unsigned char)c);
            return true;
        }
        bool shift;
        KeyForChar((BYTE)c, vk, &shift);
        // A character that needs Shift on the layout brings it along, so the script can name it
        // directly.
        if (*vk && shift)
            mods->push_back(VK_SHIFT);
        return *vk != 0;
    }
    return false;
}

// ---------------------------------------------------------------- running

static void Key(UINT vk, bool down, BYTE ch, bool ext)
{
    const DisplayDriver *d = Driver();
    // A driver with its own injection sends the event through the display; otherwise it goes
    // straight to the window manager. injectKey has no extended flag, so ext matters only on the
    // direct path.
    if (d->injectKey)
        d->injectKey(vk, down, ch);
    else
        UserKeyInput(vk, down, ch, ext);
}

static void Mouse(UINT msg, int x, int y)
{
    const DisplayDriver *d = Driver();
    if (d->injectMouse)
        d->injectMouse(msg, x, y);
    else
        UserMouseInput(msg, x, y);
}

[[noreturn]] static void Fail(int line, const std::string &text, const std::string &why)
{
    // _exit ends the process without running exit handlers or destructors while other threads are
    // still at work. It does not flush stdio either, hence the fflush.
    fprintf(stderr, "pellora: script line %d: %s: %s\n", line, text.c_str(), why.c_str());
    fflush(stderr);
    _exit(1);
}

static bool ReadInts(std::istringstream &in, int *v, int n)
{
    for (int i = 0; i < n; i++)
        if (!(in >> v[i]))
            return false;
    return true;
}

static bool AnyVisibleWindowTitled(const std::string &title)
{
    Guard g(UserLock());
    // The title must match exactly, case included. The desktop is left out, and the lock keeps the
    // window map steady during the walk.
    for (auto &kv : g_windows)
        if (kv.second != g_desktop && IsVisibleLocked(kv.second) && kv.second->text == title)
            return true;
    return false;
}

static const DWORD DefaultWait = 10000;

// Only parses and touches nothing in the program; RunLine does the work later and relies on the
// checks made here. A blank line or comment is a success with an empty cmd.
bool ParseScriptLine(const std::string &raw, ScriptLine *out, std::string *error)
{
    *out = ScriptLine();
    std::string line = raw;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#')
        return true;
    line = line.substr(first);
    // Stored before anything can fail, so that the error message can quote the line.
    out->line = line;
    std::istringstream in(line);
    std::string &cmd = out->cmd;
    in >> cmd;
    auto bad = [&](const char *why) {
        *error = why;
        return false;
    };
    if (cmd == "key" || cmd == "keydown" || cmd == "keyup") {
        std::string name;
        in >> name;
        if (name.empty() || !ParseKey(name, &out->mods, &out->vk, &out->ext))
            return bad("unknown key name");
    } else if (cmd == "type") {
        // Skips the word and one separator; further blanks belong to the text. "type  hi" with two
        // blanks types a blank, then "hi".
        out->text = line.size() > 5 ? line.substr(5) : "";
    } else if (cmd == "move" || cmd == "down" || cmd == "up" || cmd == "click" || cmd == "dblclick") {
        if (!ReadInts(in, out->v, 2))
            return bad("needs X Y");
        std::string opt;
        in >> opt;
        out->right = opt == "right";
        if (!opt.empty() && !out->right) {
            *error = "unknown option '" + opt + "'";
            return false;
        }
    } else if (cmd == "drag") {
        if (!ReadInts(in, out->v, 4))
            return bad("needs X1 Y1 X2 Y2");
        // A failed read can leave 0 behind, so the default is put back.
        if (!(in >> out->steps))
            out->steps = 8;
        // RunLine divides by the number of steps, so it must not be zero.
        if (out->steps < 1 || out->steps > 10000)
            return bad("STEPS must be 1 to 10000");
    } else if (cmd == "command") {
        if (!(in >> out->number))
            return bad("needs ID");
    } else if (cmd == "wait") {
        if (!(in >> out->number))
            out->number = (int)DefaultWait;
    } else if (cmd == "snap") {
        in >> out->text;
        if (out->text.empty())
            return bad("needs FILE.png");
    } else if (cmd == "expect") {
        in >> out->what;
        // The text runs from the first quote to the last, so it may contain quotes itself. A
        // single quote makes q1 and q2 equal and is rejected, while "" passes as empty text.
        size_t q1 = line.find('"'), q2 = line.rfind('"');
        if ((out->what != "window" && out->what != "dialog" && out->what != "message") || q1 == std::string::npos ||
            q2 <= q1)
            return bad("expected: expect window|dialog|message \"TEXT\"");
        out->text = line.substr(q1 + 1, q2 - q1 - 1);
    } else if (cmd == "dialog") {
        out->text = line.substr(6);
    } else if (cmd == "menu") {
        in >> out->text;
        if (out->text.empty())
            return bad("needs FILE");
    } else if (cmd != "quit") {
        return bad("unknown command");
    }
    return true;
}

static void RunLine(int n, const ScriptLine &s)
{
    const std::string &line = s.line, &cmd = s.cmd;
    if (cmd == "key" || cmd == "keydown" || cmd == "keyup") {
        if (cmd != "keyup") {
            // Modifiers go down in the order written and come up in reverse, as a hand would do
            // it: Ctrl, Shift, S down, then S, Shift, Ctrl up. keydown leaves them held until a
            // keyup.
            for (UINT m : s.mods)
                Key(m, true, 0, false);
            Key(s.vk, true, 0, s.ext);
        }
        if (cmd != "keydown") {
            // Lets the program handle the press while the keys are still down, before the releases
            // arrive.
            if (cmd == "key")
                WaitIdle(DefaultWait);
            Key(s.vk, false, 0, s.ext);
            for (auto it = s.mods.rbegin(); it != s.mods.rend(); ++it)
                Key(*it, false, 0, false);
        }
    } else if (cmd == "type") {
        for (char c : s.text) {
            UINT vk;
            bool shift;
            KeyForChar((BYTE)c, &vk, &shift);
            if (shift)
                Key(VK_SHIFT, true, 0, false);
            // The character travels with the key, so one that no key types is still sent, with vk
            // 0.
            Key(vk, true, (BYTE)c, false);
            Key(vk, false, 0, false);
            if (shift)
                Key(VK_SHIFT, false, 0, false);
            WaitIdle(DefaultWait);
        }
    } else if (cmd == "move" || cmd == "down" || cmd == "up" || cmd == "click" || cmd == "dblclick") {
        const int *v = s.v;
        UINT downMsg = s.right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, upMsg = s.right ? WM_RBUTTONUP : WM_LBUTTONUP;
        // The pointer is moved there first, so the button events happen where it already is.
        Mouse(WM_MOUSEMOVE, v[0], v[1]);
        if (cmd == "down")
            Mouse(downMsg, v[0], v[1]);
        else if (cmd == "up")
            Mouse(upMsg, v[0], v[1]);
        else if (cmd != "move") {
            int clicks = cmd == "dblclick" ? 2 : 1;
            // The two clicks of a dblclick follow each other with no idle wait, which keeps them
            // close together in time.
            for (int i = 0; i < clicks; i++) {
                Mouse(downMsg, v[0], v[1]);
                Mouse(upMsg, v[0], v[1]);
            }
        }
    } else if (cmd == "drag") {
        const int *v = s.v;
        Mouse(WM_MOUSEMOVE, v[0], v[1]);
        Mouse(WM_LBUTTONDOWN, v[0], v[1]);
        for (int i = 1; i <= s.steps; i++) {
            // Waiting before each move lets the program handle the earlier one, so that it sees a
            // path rather than just its end.
            if (!WaitIdle(DefaultWait))
                Fail(n, line, "the program did not become idle");
            // Multiplying before dividing avoids losing the fraction at each step. From 0 to 100
            // in 8 steps the first move is to 12, the second to 25 and the last exactly to 100.
            Mouse(WM_MOUSEMOVE, v[0] + (v[2] - v[0]) * i / s.steps, v[1] + (v[3] - v[1]) * i / s.steps);
        }
        if (!WaitIdle(DefaultWait))
            Fail(n, line, "the program did not become idle");
        Mouse(WM_LBUTTONUP, v[2], v[3]);
    } else if (cmd == "command") {
        HWND active = GetActiveWindow();
        if (!active)
            Fail(n, line, "no active window");
        // Posted rather than sent, so a command that opens a modal dialog does not hold up the
        // script, which may have to operate that dialog.
        PostMessageA(GetAncestor(active, GA_ROOT), WM_COMMAND, MAKEWPARAM(s.number, 0), 0);
    } else if (cmd == "wait") {
        if (!WaitIdle((DWORD)std::max(0, s.number)))
            Fail(n, line, "the program did not become idle in time");
    } else if (cmd == "snap") {
        std::string err;
        if (!WriteScreenPng(s.text.c_str(), &err))
            Fail(n, line, err);
    } else if (cmd == "expect") {
        const std::string &title = s.text;
        // The checks look once at the present state; RunScript has already waited for the program
        // to be idle.
        if (s.what == "dialog" && !dlg::DialogWithCaption(title.c_str()))
            Fail(n, line, "no open dialog has that caption");
        if (s.what == "message" && !dlg::DialogWithText(title.c_str()))
            Fail(n, line, "no open dialog or message box shows that text");
        if (s.what == "window" && !AnyVisibleWindowTitled(title))
            Fail(n, line, "no visible window has that title");
    } else if (cmd == "dialog") {
        std::string err;
        if (!dlg::DialogCommand(s.text.c_str(), &err))
            Fail(n, line, err);
    } else if (cmd == "menu") {
        // Opened for appending, so the menus of several lines collect in one file, each under its
        // line number.
        std::ofstream out(s.text, std::ios::app);
        out << "== line " << n << "\n" << menu::DescribeShownMenus();
        if (!out)
            Fail(n, line, "cannot write " + s.text);
    } else if (cmd == "quit") {
        HWND main;
        {
            Guard g(UserLock());
            main = g_mainWindow;
        }
        if (!main)
            Fail(n, line, "the program has no main window");
        PostMessageA(main, WM_CLOSE, 0, 0);
        // Normally the process ends during this sleep and takes the thread with it. Waking up
        // means it is still alive after ten seconds, so lines after quit are never run.
        std::this_thread::sleep_for(std::chrono::milliseconds(DefaultWait));
        Fail(n, line, "the program did not end");
    }
}

static void RunScript(std::string path)
{
    std::ifstream file;
    std::istream *in = &std::cin;
    if (path != "-") {
        file.open(path);
        if (!file)
            Fail(0, path, "cannot read the script");
        in = &file;
    }
    std::string line;
    int n = 0;
    while (std::getline(*in, line)) {
        n++;
        ScriptLine parsed;
        std::string error;
        bool ok = ParseScriptLine(line, &parsed, &error);
        // Blank lines and comments are passed over without waiting for the program.
        if (parsed.cmd.empty() && ok)
            continue;
        // The wait comes before a parse error is reported, so the effects of earlier lines have
        // settled by the time the program is stopped.
        if (!WaitIdle(DefaultWait))
            Fail(n, parsed.line, "the program did not become idle");
        if (!ok)
            Fail(n, parsed.line, error);
        RunLine(n, parsed);
    }
}

void ScriptStart()
{
    const char *path = getenv("PELLORA_SCRIPT");
    if (!path || !*path)
        return;
    // The thread outlives this call, so it gets its own copy of the path. Being detached, it does
    // not have to be joined when the script runs out, and the program carries on.
    std::thread(RunScript, std::string(path)).detach();
}
