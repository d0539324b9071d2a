// C streams with the Windows run-time's modes: a path through the path
// policy, and text mode (the default, or "t") writing CR LF for each line
// end and reading CR LF or LF alike. Binary mode ("b") is a plain stream.
#include "kernel/kernel_private.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace {

// CrtFopen turns a mode string into open flags and gives the descriptor either to fdopen or, for
// text, to fopencookie with a heap TextStream as the cookie. From then on the C library calls
// TextRead, TextWrite, TextSeek and TextClose with that cookie, and TextClose frees it. Besides
// the descriptor, the only state is a CR held back by one read, which a later read settles and a
// successful seek drops.
struct TextStream {
    int fd = -1;
    bool pendingCR = false;  // a CR read last, not yet known to start CR LF
};

bool ReadByte(int fd, char *c)
{
    for (;;) {
        ssize_t r = read(fd, c, 1);
        if (r < 0 && errno == EINTR)
            continue;
        return r == 1;
    }
}

// Reads raw bytes straight into buf and squeezes them there, so the answer can be smaller than
// what came from the file. An error after some bytes were gathered answers those bytes first; -1
// is for an error with nothing gathered.
ssize_t TextRead(void *cookie, char *buf, size_t size)
{
    TextStream *s = static_cast<TextStream *>(cookie);
    size_t out = 0;
    if (size == 0)
        return 0;
    if (s->pendingCR) {
        s->pendingCR = false;
        char next;
        if (!ReadByte(s->fd, &next)) {
            buf[out++] = '\r';  // a CR at the very end stays
            return (ssize_t)out;
        }
        if (next == '\n') {
            buf[out++] = '\n';
        } else {
            buf[out++] = '\r';
            if (next == '\r')
                s->pendingCR = true;
            else if (out < size)
                buf[out++] = next;
            else {
                lseek(s->fd, -1, SEEK_CUR);
                return (ssize_t)out;
            }
        }
    }
    while (out < size) {
        ssize_t r = read(s->fd, buf + out, size - out);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return out ? (ssize_t)out : -1;
        if (r == 0)
            break;
        // Squeeze CR LF to LF in place; a CR at the end of what was read
        // waits for the next byte.
        size_t w = out;
        // With a, CR, LF, b read into an empty buffer, i passes four bytes while w keeps three: a,
        // LF, b. w never overtakes i, so no unread byte is overwritten.
        for (size_t i = out; i < out + (size_t)r; i++) {
            if (buf[i] == '\r') {
                if (i + 1 == out + (size_t)r) {
                    s->pendingCR = true;
                    continue;
                }
                if (buf[i + 1] == '\n')
                    continue;
            }
            buf[w++] = buf[i];
        }
        out = w;
        if (out > 0 || s->pendingCR)
            break;
    }
    // A read that brought a lone CR leaves out at 0, and answering 0 would mean end of file to the
    // C library. The second call settles the held CR first.
    if (out == 0 && s->pendingCR)
        return TextRead(cookie, buf, size);
    return (ssize_t)out;
}

bool WriteAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

// The answer counts bytes taken from buf, not bytes put in the file: a, LF, b writes four bytes
// and answers 3.
ssize_t TextWrite(void *cookie, const char *buf, size_t size)
{
    TextStream *s = static_cast<TextStream *>(cookie);
    size_t start = 0;
    for (size_t i = 0; i < size; i++) {
        if (buf[i] == '\n') {
            if (!WriteAll(s->fd, buf + start, i - start) || !WriteAll(s->fd, "\r\n", 2))
                return start ? (ssize_t)start : -1;
            start = i + 1;
        }
    }
    if (!WriteAll(s->fd, buf + start, size - start))
        return start ? (ssize_t)start : -1;
    return (ssize_t)size;
}

int TextSeek(void *cookie, off64_t *offset, int whence)
{
    TextStream *s = static_cast<TextStream *>(cookie);
    off64_t r = lseek64(s->fd, *offset, whence);
    if (r < 0)
        return -1;
    s->pendingCR = false;
    *offset = r;
    return 0;
}

int TextClose(void *cookie)
{
    TextStream *s = static_cast<TextStream *>(cookie);
    int r = close(s->fd);
    delete s;
    return r;
}

} // namespace

FILE *CrtFopen(const char *path, const char *mode)
{
    if (!path || !mode || !strchr("rwa", mode[0])) {
        errno = EINVAL;
        return nullptr;
    }
    bool update = strchr(mode, '+') != nullptr;
    bool binary = strchr(mode, 'b') != nullptr;
    int flags = O_CLOEXEC;
    switch (mode[0]) {
    case 'r': flags |= update ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    default: flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    }
    std::string p = PlatformResolvePath(path);
    int fd = KernelOpen(p.c_str(), flags, 0666);
    if (fd < 0)
        return nullptr;
    // Rebuilt from the parsed parts, so a "t" never reaches the C library: "rt+" becomes "r+".
    char plain[4] = {mode[0], 0, 0, 0};
    if (update)
        plain[1] = '+';
    if (binary) {
        FILE *f = fdopen(fd, plain);
        if (!f)
            close(fd);
        return f;
    }
    TextStream *s = new TextStream;
    s->fd = fd;
    cookie_io_functions_t io = {TextRead, TextWrite, TextSeek, TextClose};
    FILE *f = fopencookie(s, plain, io);
    // Without a stream nothing will call TextClose, so the descriptor and the record are released
    // here.
    if (!f) {
        close(fd);
        delete s;
    }
    return f;
}
