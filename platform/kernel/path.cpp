// The path policy: Win32 paths (code page 1252, "\" or "/", an optional
// drive letter) to Linux paths (UTF-8), resolved without regard to ASCII
// case where they do not exist as written; the program folder; the
// private temporary folder and the runtime folder.
#include "kernel/kernel_private.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// ------------------------------------------------------- code page 1252

// Unicode code points of 0x80..0x9F; the five unassigned bytes map to the
// C1 controls of the same value, so every byte round-trips.
static const unsigned short Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

static void AppendUtf8(std::string &out, unsigned cp)
{
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | (cp >> 6));
        out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xE0 | (cp >> 12));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}

std::string PlatformCp1252ToUtf8(const char *text)
{
    std::string out;
    if (!text)
        return out;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        unsigned c = *p;
        AppendUtf8(out, c >= 0x80 && c < 0xA0 ? Cp1252High[c - 0x80] : c);
    }
    return out;
}

std::string PlatformUtf8ToCp1252(const char *text)
{
    std::string out;
    if (!text)
        return out;
    const unsigned char *p = (const unsigned char *)text;
    while (*p) {
        unsigned cp;
        int extra;
        if (*p < 0x80) {
            cp = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07;
            extra = 3;
        } else {
            out += '?';  // not UTF-8
            p++;
            continue;
        }
        p++;
        bool ok = true;
        for (int i = 0; i < extra; i++) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*p & 0x3F);
            p++;
        }
        // An overlong form (a NUL or a '/' spelt in two bytes) is not UTF-8.
        static const unsigned Shortest[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < Shortest[extra])
            ok = false;
        char c = '?';
        if (ok) {
            if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
                c = (char)cp;
            else
                for (int i = 0; i < 32; i++)
                    if (Cp1252High[i] == cp)
                        c = (char)(0x80 + i);
        }
        out += c;
    }
    return out;
}

// ----------------------------------------------------------- resolution

static bool Exists(const std::string &p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to ASCII
// case; the first in byte order when several do.
static bool FindWithoutCase(const std::string &folder, const std::string &name, std::string *found)
{
    DIR *d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return false;
    bool any = false;
    while (struct dirent *e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0 && (!any || strcmp(e->d_name, found->c_str()) < 0)) {
            *found = e->d_name;
            any = true;
        }
    }
    closedir(d);
    return any;
}

// Separators made "/" and a drive letter dropped; still code page 1252.
static std::string Normalise(const char *path)
{
    std::string p = path;
    for (char &c : p)
        if (c == '\\')
            c = '/';
    if (p.size() >= 2 && isalpha((unsigned char)p[0]) && p[1] == ':')
        p.erase(0, 2);
    return p;
}

std::string PlatformResolvePath(const char *path)
{
    if (!path)
        return "";
    std::string p = PlatformCp1252ToUtf8(Normalise(path).c_str());
    if (p.empty() || Exists(p))
        return p;

    std::string out;
    size_t i = 0;
    if (p[0] == '/') {
        out = "/";
        while (i < p.size() && p[i] == '/')
            i++;
    }
    bool resolving = true;
    while (i < p.size()) {
        size_t end = p.find('/', i);
        if (end == std::string::npos)
            end = p.size();
        std::string part = p.substr(i, end - i);
        std::string candidate = out + part;
        if (resolving && part != "." && part != ".." && !Exists(candidate)) {
            std::string found;
            if (FindWithoutCase(out, part, &found))
                candidate = out + found;
            else
                resolving = false;  // the rest does not exist: keep it as written
        }
        out = candidate;
        while (end < p.size() && p[end] == '/')
            end++;
        if (end > i + part.size())
            out += '/';
        i = end;
    }
    return out;
}

// "." and ".." removed from an absolute Win32 path ("/" separators).
static std::string Collapse(const std::string &abs)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= abs.size()) {
        size_t end = abs.find('/', i);
        if (end == std::string::npos)
            end = abs.size();
        std::string part = abs.substr(i, end - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    std::string out;
    for (const std::string &part : parts)
        out += "/" + part;
    if (out.empty())
        out = "/";
    else if (!abs.empty() && abs.back() == '/')
        out += '/';
    return out;
}

std::string KernelFullPath(const char *path)
{
    std::string p = Normalise(path);
    if (p.empty() || p[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return "";
        p = PlatformUtf8ToCp1252(cwd) + "/" + p;
    }
    return Collapse(p);
}

// -------------------------------------------------------------- folders

std::string PlatformProgramFolder()
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "./";
    exe[n] = 0;
    std::string s = exe;
    return s.substr(0, s.rfind('/') + 1);
}

// A folder private to the user: a real folder (not a link) owned by the
// user with no access for others.
bool KernelPrivateFolder(const std::string &dir)
{
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0)
        return false;
    return true;
}

static std::string MakeRuntimeFolder()
{
    const char *run = getenv("XDG_RUNTIME_DIR");
    if (run && run[0] == '/') {
        std::string dir = std::string(run) + "/pellora";
        if (KernelPrivateFolder(dir))
            return dir + "/";
    }
    return KernelUserTempFolder();
}

std::string PlatformRuntimeFolder()
{
    static const std::string *folder = new std::string(MakeRuntimeFolder());
    return *folder;
}
