// WinHelp, sndPlaySound, the Ctl3d calls and dropped files.
//
// Help: each request is recorded; a help document installed beside the
// named file (the same name ending in .html or .pdf) is opened with the
// desktop's opener under x11. The answer is always success.
// Sound: a WAV file is played by the system's player (aplay or paplay)
// where one is on PATH and a display is in use; otherwise it beeps.
// Players and openers are started with an argument vector, never a shell.
#include "shell/shellsvc.h"
#include "layer.h"
#include "win32.h"

#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <mutex>
#include <thread>

// Help and sound requests are first recorded in lists under one lock, then acted on by starting an
// outside program when a display is in use. Dropped files travel the other way: a URI list becomes
// paths, ShellDropFiles packs them into a global memory block and posts it to the nearest window
// that accepts files, and the receiver reads it with the DragQuery calls and releases it with
// DragFinish. The accept flag lives in the window's extended style, so no separate table of drop
// targets is kept.
extern char **environ;

namespace {

std::mutex &RecordLock()
{
    // Allocated once and never destroyed, like the two lists below, so a late call during process
    // exit still finds it valid.
    static std::mutex *m = new std::mutex;
    return *m;
}
std::vector<HelpRequest> &Helps()
{
    static auto *v = new std::vector<HelpRequest>;
    return *v;
}
std::vector<std::string> &Sounds()
{
    static auto *v = new std::vector<std::string>;
    return *v;
}

// An explicit "headless" or "x11" setting wins; with any other value, or none, the presence of
// DISPLAY decides.
bool Headless()
{
    const char *d = getenv("PELLORA_DRIVER");
    if (d && strcmp(d, "headless") == 0)
        return true;
    return !(d && strcmp(d, "x11") == 0) && !getenv("DISPLAY");
}

std::string FindOnPath(const char *name)
{
    const char *path = getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::string dir = all.substr(start, end - start);
        // Empty PATH entries are skipped, so the current folder is not searched through them.
        if (!dir.empty()) {
            std::string full = dir + "/" + name;
            if (access(full.c_str(), X_OK) == 0)
                return full;
        }
        start = end + 1;
    }
    return "";
}

// Starts prog with one argument; waits for it when wait is set. False when
// it could not be started or (waited for) did not succeed.
bool Run(const std::string &prog, const std::string &arg, bool wait)
{
    char *argv[] = {(char *)prog.c_str(), (char *)arg.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's output and error streams are discarded so they don't mix with the program's own.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return false;
    if (!wait) {
        // Reaped by a detached waiter so no zombie stays behind.
        std::thread([pid] { int st; waitpid(pid, &st, 0); }).detach();
        return true;
    }
    int st = 0;
    if (waitpid(pid, &st, 0) < 0)
        return false;
    // A player killed by a signal counts as a failure, just as a non-zero exit code does.
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

void OpenHelpDocument(const char *helpFile)
{
    if (!helpFile || !*helpFile || Headless())
        return;
    std::string base = PlatformResolvePath(helpFile);
    size_t dot = base.find_last_of('.');
    size_t slash = base.find_last_of('/');
    // The dot must come after the last slash, or a dot in a folder name would cut the path:
    // "/docs/app.hlp" becomes "/docs/app", while "/v1.2/app" stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        base = base.substr(0, dot);
    std::string opener = FindOnPath("xdg-open");
    if (opener.empty())
        return;
    for (const char *ext : {".html", ".pdf"}) {
        struct stat st;
        std::string doc = base + ext;
        if (stat(doc.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            Run(opener, doc, false);
            return;
        }
    }
}

} // namespace

std::vector<HelpRequest> ShellHelpRequests()
{
    // Returns a copy made under the lock, so the caller can walk it while other threads add
    // requests.
    std::lock_guard<std::mutex> g(RecordLock());
    return Helps();
}

std::vector<std::string> ShellSoundRequests()
{
    std::lock_guard<std::mutex> g(RecordLock());
    return Sounds();
}

void ShellClearRecords()
{
    std::lock_guard<std::mutex> g(RecordLock());
    Helps().clear();
    Sounds().clear();
}

void ShellRecordSound(const std::string &what)
{
    std::lock_guard<std::mutex> g(RecordLock());
    Sounds().push_back(what);
}

BOOL WINAPI WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData)
{
    (void)hWndMain;
    HelpRequest r;
    r.file = lpszHelp ? lpszHelp : "";
    r.command = uCommand;
    r.data = dwData;
    // Only for these two commands is dwData read as a pointer to text; for others it may be a
    // plain number and must not be dereferenced.
    if ((uCommand == HELP_KEY || uCommand == HELP_PARTIALKEY) && dwData)
        r.key = (const char *)dwData;
    {
        // The lock is held only for the append, not while the opener is searched for and started.
        std::lock_guard<std::mutex> g(RecordLock());
        Helps().push_back(r);
    }
    if (uCommand != HELP_QUIT)
        OpenHelpDocument(lpszHelp);
    return TRUE;
}

BOOL WINAPI sndPlaySoundA(LPCSTR lpszSound, UINT fuSound)
{
    if (!lpszSound) {
        ShellRecordSound("");
        return TRUE; // stops a sound playing: none keeps playing here
    }
    // Here the pointer leads to sound data rather than a file name, so it is neither recorded as
    // text nor resolved as a path.
    if (fuSound & SND_MEMORY) {
        ShellRecordSound("");
        MessageBeep(0);
        return TRUE;
    }
    ShellRecordSound(lpszSound);
    std::string path = PlatformResolvePath(lpszSound);
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!exists) {
        // With this flag a missing file is reported as a failure and makes no beep.
        if (fuSound & SND_NODEFAULT)
            return FALSE;
        MessageBeep(0);
        return TRUE;
    }
    if (!Headless()) {
        for (const char *player : {"paplay", "aplay"}) {
            std::string prog = FindOnPath(player);
            // A synchronous call blocks until the player ends, and a failed player lets the next
            // one try. With SND_ASYNC, merely starting a player counts as success.
            if (!prog.empty() && Run(prog, path, !(fuSound & SND_ASYNC)))
                return TRUE;
        }
    }
    MessageBeep(0);
    return TRUE;
}

// The registration and subclass calls do nothing and report success, so callers carry on with
// ordinary controls.
BOOL WINAPI Ctl3dRegister(HINSTANCE) { return TRUE; }
BOOL WINAPI Ctl3dUnregister(HINSTANCE) { return TRUE; }
BOOL WINAPI Ctl3dAutoSubclass(HINSTANCE) { return TRUE; }
BOOL WINAPI Ctl3dColorChange(void) { return TRUE; }
BOOL WINAPI Ctl3dSubclassDlg(HWND, WORD) { return TRUE; }
BOOL WINAPI Ctl3dSubclassDlgEx(HWND, DWORD) { return TRUE; }
BOOL WINAPI Ctl3dSubclassCtl(HWND) { return TRUE; }
HBRUSH WINAPI Ctl3dCtlColorEx(UINT, WPARAM, LPARAM) { return nullptr; }

void WINAPI DragAcceptFiles(HWND hWnd, BOOL fAccept)
{
    LONG ex = GetWindowLongA(hWnd, GWL_EXSTYLE);
    // Only this one bit changes; the other extended styles are written back as read.
    // AcceptingAncestor tests the same bit.
    SetWindowLongA(hWnd, GWL_EXSTYLE, fAccept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~WS_EX_ACCEPTFILES));
}

// An HDROP is global memory holding a DROPFILES and the names (cp1252).
UINT WINAPI DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch)
{
    size_t size = GlobalSize((HGLOBAL)hDrop);
    const char *p = (const char *)GlobalLock((HGLOBAL)hDrop);
    if (!p || size < sizeof(DROPFILES))
        return 0;
    DROPFILES df;
    memcpy(&df, p, sizeof df);
    UINT n = 0, answer = 0;
    // Names lie end to end, each closed by a NUL, and an empty name ends the list. For "a.txt" and
    // "b.txt" the scan visits offsets 0 and 6 from pFiles and stops at 12. The block size also
    // bounds it if the final NUL is absent.
    for (size_t at = df.pFiles; at < size && p[at];) {
        size_t len = strnlen(p + at, size - at);
        if (iFile == n) {
            answer = (UINT)len;
            // Without a buffer the answer is the full length, so a caller can size one. With cch
            // 4, "a.txt" is cut to "a.t" and the answer is 3.
            if (lpszFile && cch) {
                size_t c = len < cch - 1 ? len : cch - 1;
                memcpy(lpszFile, p + at, c);
                lpszFile[c] = 0;
                answer = (UINT)c;
            }
            break;
        }
        n++;
        at += len + 1;
    }
    GlobalUnlock((HGLOBAL)hDrop);
    // Index 0xFFFFFFFF asks for the number of files: it matches no entry, so the loop runs to the
    // end and n holds the count.
    return iFile == 0xFFFFFFFF ? n : answer;
}

BOOL WINAPI DragQueryPoint(HDROP hDrop, LPPOINT lppt)
{
    const DROPFILES *df = (const DROPFILES *)GlobalLock((HGLOBAL)hDrop);
    if (!df || !lppt)
        return FALSE;
    *lppt = df->pt;
    // Read before the unlock, since the pointer should not be used afterwards. TRUE means the drop
    // fell in the client area.
    BOOL client = !df->fNC;
    GlobalUnlock((HGLOBAL)hDrop);
    return client;
}

void WINAPI DragFinish(HDROP hDrop)
{
    GlobalFree((HGLOBAL)hDrop);
}

static HWND AcceptingAncestor(HWND h)
{
    // The window itself is tested first, then its parents; null comes back when none accepts
    // files.
    while (h && !(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
        h = GetParent(h);
    return h;
}

HWND ShellDropTarget(POINT pt)
{
    return AcceptingAncestor(WindowFromPoint(pt));
}

static int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One file: URI to its path; false for any other URI.
static bool FileUriPath(const std::string &uri, std::string *path)
{
    if (uri.size() < 7 || strncasecmp(uri.c_str(), "file://", 7) != 0)
        return false;
    size_t slash = uri.find('/', 7);
    if (slash == std::string::npos)
        return false;
    std::string host = uri.substr(7, slash - 7);
    if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) {
        char mine[256] = "";
        // One byte less is offered than the array holds, so the zeroed last byte still ends a long
        // name.
        if (gethostname(mine, sizeof mine - 1) != 0 || strcasecmp(host.c_str(), mine) != 0)
            return false;
    }
    path->clear();
    for (size_t i = slash; i < uri.size(); i++) {
        char c = uri[i];
        if (c == '%') {
            // Both digits must lie inside the string; "%20" gives 2 * 16 + 0 = 32, a space. A bad
            // or cut-off escape rejects the whole URI, as does "%00", which would end the name
            // early.
            int hi = i + 2 < uri.size() ? HexDigit(uri[i + 1]) : -1;
            int lo = hi >= 0 ? HexDigit(uri[i + 2]) : -1;
            if (lo < 0 || (hi == 0 && lo == 0))
                return false;
            *path += (char)(hi * 16 + lo);
            i += 2;
        } else if (c == 0) {
            return false; // a NUL would split the name in two in the drop
        } else {
            *path += c;
        }
    }
    return true;
}

std::vector<std::string> ShellFilesFromUriList(const std::string &list)
{
    std::vector<std::string> files;
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(at, end - at);
        at = end + 1;
        // Lines may end in CR LF or LF alone. Blank lines, "#" comments and URIs that FileUriPath
        // refuses are skipped without failing the rest.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string path;
        if (!line.empty() && line[0] != '#' && FileUriPath(line, &path))
            files.push_back(path);
    }
    return files;
}

bool ShellDropFiles(HWND target, const std::vector<std::string> &files, POINT pt)
{
    HWND h = AcceptingAncestor(target);
    if (!h || files.empty())
        return false;
    std::string names;
    for (auto &f : files) {
        names += PlatformUtf8ToCp1252(f.c_str());
        names += '\0';
    }
    // This second NUL is the empty name at which DragQueryFileA stops.
    names += '\0';
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + names.size());
    if (!g)
        return false;
    DROPFILES *df = (DROPFILES *)GlobalLock(g);
    df->pFiles = sizeof(DROPFILES);
    POINT client = pt;
    // The caller gives screen coordinates, but the block stores them relative to the accepting
    // window, which may be a parent of target.
    ScreenToClient(h, &client);
    df->pt = client;
    RECT rc;
    GetClientRect(h, &rc);
    df->fNC = !PtInRect(&rc, client);
    memcpy((char *)df + sizeof(DROPFILES), names.data(), names.size());
    GlobalUnlock(g);
    // Once posted, the block belongs to the receiver, which frees it through DragFinish. If
    // posting fails nobody else will see it, so it is freed here.
    if (!PostMessageA(h, WM_DROPFILES, (WPARAM)g, 0)) {
        GlobalFree(g);
        return false;
    }
    return true;
}
