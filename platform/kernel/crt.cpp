// The C run-time names of Windows that Linux lacks, the kernel's string
// calls, MulDiv and the command line. Paths given to them follow the
// path policy.
#include "kernel/kernel_private.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

// Splits, joins and compares paths and text, turns numbers into text, and reaches the Linux folder
// calls with names that PlatformResolvePath has translated. Differently named entry points share a
// few static helpers: Lower underlies the caseless comparisons and Digits the number conversions,
// while CopyPart makes bounded copies that skip a null target, cut the text to size - 1 bytes and
// add a terminator, so size must be at least 1. The state is small: a random seed for each thread
// and a command line built once per process.
static void CopyPart(char *out, size_t size, const char *from, size_t length)
{
    if (!out)
        return;
    length = std::min(length, size - 1);
    memcpy(out, from, length);
    out[length] = 0;
}

void _splitpath(const char *path, char *drive, char *dir, char *fname, char *ext)
{
    const char *p = path ? path : "";
    if (p[0] && p[1] == ':') {
        CopyPart(drive, _MAX_DRIVE, p, 2);
        p += 2;
    } else {
        CopyPart(drive, _MAX_DRIVE, p, 0);
    }
    const char *name = p;
    for (const char *q = p; *q; q++)
        if (*q == '\\' || *q == '/')
            name = q + 1;
    CopyPart(dir, _MAX_DIR, p, (size_t)(name - p));
    // The search starts at name, not at p, so a dot in a folder is not taken for the extension.
    // "C:\a.b\read.me.txt" splits into "C:", "\a.b\", "read.me" and ".txt". With no dot, dot
    // points at the terminator and ext becomes empty.
    const char *dot = strrchr(name, '.');
    if (!dot)
        dot = name + strlen(name);
    CopyPart(fname, _MAX_FNAME, name, (size_t)(dot - name));
    CopyPart(ext, _MAX_EXT, dot, strlen(dot));
}

// The folder gets a separator of its own style ("\" when it uses one,
// else "/") when it lacks a final one.
void _makepath(char *path, const char *drive, const char *dir, const char *fname, const char *ext)
{
    std::string s;
    if (drive && *drive) {
        s += drive[0];
        s += ':';
    }
    if (dir && *dir) {
        s += dir;
        char last = s.back();
        if (last != '\\' && last != '/')
            s += strchr(dir, '\\') ? '\\' : '/';
    }
    if (fname)
        s += fname;
    if (ext && *ext) {
        if (*ext != '.')
            s += '.';
        s += ext;
    }
    CopyPart(path, _MAX_PATH, s.c_str(), s.size());
}

// An empty or null relPath means the current folder. With a null absPath the result comes from
// malloc, belongs to the caller, and maxLength is ignored; otherwise a result that does not fit
// with its terminator fails with ERANGE and leaves the buffer untouched.
char *_fullpath(char *absPath, const char *relPath, size_t maxLength)
{
    std::string full = KernelFullPath(relPath && *relPath ? relPath : ".");
    if (full.empty())
        return nullptr;
    if (!absPath) {
        char *p = static_cast<char *>(malloc(full.size() + 1));
        if (p)
            memcpy(p, full.c_str(), full.size() + 1);
        return p;
    }
    if (full.size() + 1 > maxLength) {
        errno = ERANGE;
        return nullptr;
    }
    memcpy(absPath, full.c_str(), full.size() + 1);
    return absPath;
}

// Folds A to Z alone, whatever the locale, so bytes from 0x80 up compare by their plain value.
static int Lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

int strnicmp(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        int x = Lower((unsigned char)a[i]), y = Lower((unsigned char)b[i]);
        // Two terminators end the loop as well, so nothing past them is read. The result is a
        // difference, not just a sign: "abe" against "ABC" gives 2.
        if (x != y || x == 0)
            return x - y;
    }
    return 0;
}

int stricmp(const char *a, const char *b)
{
    return strnicmp(a, b, (size_t)-1);
}

int _stricmp(const char *a, const char *b)
{
    return stricmp(a, b);
}

int _strnicmp(const char *a, const char *b, size_t n)
{
    return strnicmp(a, b, n);
}

int strcmpi(const char *a, const char *b)
{
    return stricmp(a, b);
}

char *_strlwr(char *s)
{
    for (char *p = s; *p; p++)
        *p = (char)Lower((unsigned char)*p);
    return s;
}

char *_strupr(char *s)
{
    for (char *p = s; *p; p++)
        if (*p >= 'a' && *p <= 'z')
            *p = (char)(*p - 32);
    return s;
}

char *strlwr(char *s)
{
    return _strlwr(s);
}

char *strupr(char *s)
{
    return _strupr(s);
}

char *_getcwd(char *buffer, int maxlen)
{
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return nullptr;
    std::string s = PlatformUtf8ToCp1252(cwd);
    if (!buffer) {
        // Here maxlen is a minimum for the allocation, and a negative one counts as 0. The caller
        // frees the buffer.
        size_t size = std::max(s.size() + 1, (size_t)std::max(maxlen, 0));
        buffer = static_cast<char *>(malloc(size));
        if (!buffer) {
            errno = ENOMEM;
            return nullptr;
        }
    } else if ((int)s.size() + 1 > maxlen) {
        errno = ERANGE;
        return nullptr;
    }
    memcpy(buffer, s.c_str(), s.size() + 1);
    return buffer;
}

int _chdir(const char *dirname)
{
    return chdir(PlatformResolvePath(dirname).c_str());
}

int _mkdir(const char *dirname)
{
    return mkdir(PlatformResolvePath(dirname).c_str(), 0777);
}

int _rmdir(const char *dirname)
{
    return rmdir(PlatformResolvePath(dirname).c_str());
}

int _unlink(const char *filename)
{
    return unlink(PlatformResolvePath(filename).c_str());
}

int _access(const char *path, int mode)
{
    // F_OK is 0, so mode 0 asks just whether the file exists; mode 6 asks for both reading and
    // writing.
    int how = F_OK;
    if (mode & 2)
        how |= W_OK;
    if (mode & 4)
        how |= R_OK;
    return access(PlatformResolvePath(path).c_str(), how);
}

// The digits of u in radix (2..36) after an optional minus sign.
static char *Digits(unsigned long long u, bool negative, char *str, int radix)
{
    if (radix < 2 || radix > 36) {
        str[0] = 0;
        return str;
    }
    char digits[72];
    int n = 0;
    // The digits come out lowest first and are written back in reverse. The do-while makes 0 give
    // "0", and the longest case, 64 binary digits, fits in the array.
    do {
        int d = (int)(u % (unsigned)radix);
        digits[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
        u /= (unsigned)radix;
    } while (u);
    char *p = str;
    if (negative)
        *p++ = '-';
    while (n)
        *p++ = digits[--n];
    *p = 0;
    return str;
}

// Negative only in radix 10; other radixes show a 32-bit value's two's
// complement, as Windows does.
static char *ToText(long long value, char *str, int radix)
{
    // Adding 1 before the negation keeps the lowest long long from overflowing; -5 goes through 4
    // and back to 5.
    if (radix == 10 && value < 0)
        return Digits((unsigned long long)(-(value + 1)) + 1, true, str, radix);
    // -255 in radix 16 becomes "ffffff01" here; a value below INT32_MIN goes on to the last line
    // and shows 64 bits.
    if (value < 0 && value >= INT32_MIN)
        return Digits((uint32_t)value, false, str, radix);
    return Digits((unsigned long long)value, false, str, radix);
}

char *itoa(int value, char *str, int radix)
{
    return ToText(value, str, radix);
}

char *_itoa(int value, char *str, int radix)
{
    return ToText(value, str, radix);
}

char *ltoa(long value, char *str, int radix)
{
    return ToText(value, str, radix);
}

char *_ltoa(long value, char *str, int radix)
{
    return ToText(value, str, radix);
}

char *_ultoa(unsigned long value, char *str, int radix)
{
    return Digits(value, false, str, radix);
}

static thread_local unsigned int randState = 1;

int CrtRand(void)
{
    // The state wraps modulo 2 to the 32nd, and its bits 16 to 30 are the result, 0 to 32767. From
    // the starting state 1 the next state is 2745024 and the first number 41.
    randState = randState * 214013u + 2531011u;
    return (int)((randState >> 16) & 0x7FFF);
}

void CrtSrand(unsigned int seed)
{
    randState = seed;
}

// ---------------------------------------------------------------- strings

int WINAPI lstrlen(LPCSTR s)
{
    return s ? (int)strlen(s) : 0;
}

LPSTR WINAPI lstrcpy(LPSTR a, LPCSTR b)
{
    return strcpy(a, b);
}

// n counts the terminator: with n 4, "abcdef" is copied as "abc".
LPSTR WINAPI lstrcpyn(LPSTR a, LPCSTR b, int n)
{
    if (n <= 0)
        return a;
    CopyPart(a, (size_t)n, b, strlen(b));
    return a;
}

LPSTR WINAPI lstrcat(LPSTR a, LPCSTR b)
{
    return strcat(a, b);
}

int WINAPI lstrcmp(LPCSTR a, LPCSTR b)
{
    int c = strcmp(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int WINAPI lstrcmpi(LPCSTR a, LPCSTR b)
{
    int c = stricmp(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// number * numerator / denominator in 64 bits, rounded half away from
// zero; -1 when the denominator is 0 or the result does not fit.
int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    if (nDenominator == 0)
        return -1;
    long long p = (long long)nNumber * nNumerator;
    long long d = nDenominator;
    bool negative = (p < 0) != (d < 0);
    unsigned long long ap = (unsigned long long)(p < 0 ? -p : p), ad = (unsigned long long)(d < 0 ? -d : d);
    // Adding half the divisor rounds the magnitude: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 gives
    // -4. The product stays within 2 to the 62nd, so neither the negation nor the sum overflows.
    unsigned long long q = (ap + ad / 2) / ad;
    // A negative result may reach 2147483648, one more than a positive one.
    if (q > (unsigned long long)INT32_MAX + (negative ? 1 : 0))
        return -1;
    return negative ? (int)-(long long)q : (int)q;
}

LPSTR WINAPI GetCommandLine(void)
{
    // Built at the first call and kept for the life of the process, so the returned pointer stays
    // valid; callers share one writable buffer.
    static std::string *line = [] {
        auto *s = new std::string;
        int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return s;
        std::string raw;
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            raw.append(buf, (size_t)n);
        close(fd);
        size_t i = 0;
        while (i < raw.size()) {
            std::string arg = PlatformUtf8ToCp1252(raw.c_str() + i);
            // Advances by the length of the raw argument, since the converted text may differ in
            // length.
            i += strlen(raw.c_str() + i) + 1;
            if (!s->empty())
                *s += ' ';
            if (arg.find_first_of(" \t") != std::string::npos || arg.empty())
                *s += "\"" + arg + "\"";
            else
                *s += arg;
        }
        return s;
    }();
    return &(*line)[0];
}
