// File and global-memory access of the library.
// TEMPORARY: plain POSIX until the kernel's files and global memory land.
#include "imagelib.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int ImgFileReadAll(HFILE file, std::vector<BYTE> &data)
{
    if (file < 0)
        return IMGERR_BADHANDLE;
    data.clear();
    if (lseek(file, 0, SEEK_SET) < 0)
        return IMGERR_READ;
    BYTE buf[65536];
    for (;;) {
        ssize_t n = read(file, buf, sizeof buf);
        if (n < 0)
            return IMGERR_READ;
        if (n == 0)
            return 0;
        data.insert(data.end(), buf, buf + n);
    }
}

int ImgPathReadAll(LPCSTR path, std::vector<BYTE> &data)
{
    if (!path)
        return IMGERR_NOFILE;
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return IMGERR_NOFILE;
    int r = ImgFileReadAll(fd, data);
    close(fd);
    return r;
}

int ImgFileWriteAll(HFILE file, const std::vector<BYTE> &data)
{
    if (file < 0)
        return IMGERR_BADHANDLE;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(file, data.data() + done, data.size() - done);
        if (n <= 0)
            return IMGERR_DISKFULL;
        done += (size_t)n;
    }
    return 0;
}

HGLOBAL ImgGlobalCopy(const std::vector<BYTE> &bytes)
{
    void *p = malloc(bytes.size() ? bytes.size() : 1);
    if (p)
        memcpy(p, bytes.data(), bytes.size());
    return p;
}
