// File and global-memory access of the library, through the kernel: whole
// files are read into memory (the codecs work over bytes) and written in
// one piece once the image is complete.
#include "imagelib.h"
#include "w32kernel.h"

#include <string.h>

#include <new>

// Files larger than this are refused as out of memory.
static const LONG kMaxFile = 0x40000000;

int ImgFileReadAll(HFILE file, std::vector<BYTE> &data)
{
    data.clear();
    if (file == HFILE_ERROR)
        return IMGERR_BADHANDLE;
    LONG size = _llseek(file, 0, 2);
    if (size < 0 || _llseek(file, 0, 0) != 0)
        return IMGERR_READ;
    if (size > kMaxFile)
        return IMGERR_NOMEMORY;
    try {
        data.resize((size_t)size);
    } catch (const std::bad_alloc &) {
        return IMGERR_NOMEMORY;
    }
    size_t done = 0;
    while (done < data.size()) {
        UINT want = (UINT)(data.size() - done < 0x100000 ? data.size() - done : 0x100000);
        UINT got = _lread(file, data.data() + done, want);
        if (got == (UINT)HFILE_ERROR)
            return IMGERR_READ;
        if (got == 0)
            break; // the file shrank while being read
        done += got;
    }
    data.resize(done);
    return 0;
}

int ImgPathReadAll(LPCSTR path, std::vector<BYTE> &data)
{
    if (!path)
        return IMGERR_NOFILE;
    OFSTRUCT of;
    memset(&of, 0, sizeof of);
    HFILE file = OpenFile(path, &of, OF_READ | OF_SHARE_DENY_WRITE);
    if (file == HFILE_ERROR)
        return IMGERR_NOFILE;
    int r = ImgFileReadAll(file, data);
    _lclose(file);
    return r;
}

int ImgFileWriteAll(HFILE file, const std::vector<BYTE> &data)
{
    if (file == HFILE_ERROR)
        return IMGERR_CREATE;
    size_t done = 0;
    while (done < data.size()) {
        UINT want = (UINT)(data.size() - done < 0x100000 ? data.size() - done : 0x100000);
        UINT put = _lwrite(file, (LPCSTR)(data.data() + done), want);
        if (put == (UINT)HFILE_ERROR || put == 0)
            return IMGERR_DISKFULL;
        done += put;
    }
    return 0;
}

HGLOBAL ImgGlobalCopy(const std::vector<BYTE> &bytes)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
    if (!mem)
        return nullptr;
    void *p = GlobalLock(mem);
    if (!p) {
        GlobalFree(mem);
        return nullptr;
    }
    memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(mem);
    return mem;
}
