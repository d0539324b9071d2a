// The library's operations over memory, under the ordinals: the ordinals
// read a file into memory and call these; tests call them directly.
// Private to platform/imagefmt and its tests.
#ifndef PELLORA_IMAGELIB_H
#define PELLORA_IMAGELIB_H

#include "imagecodec.h"

// Ordinal 14 over a file's bytes.
int ImgReadMemory(const BYTE *data, size_t size, int page, IMGROWPROC rowProc, LPVOID context,
                  IMGHEADERPROC headerProc);
// Ordinal 15 into out (appended).
int ImgWriteMemory(std::vector<BYTE> &out, const BITMAPINFO *info, int format, IMGROWPROC rowProc,
                   LPVOID context);
// Ordinals 5 and 12 over a file's bytes: an image id or an error.
int ImgLoadMemory(const BYTE *data, size_t size, int page);
// Ordinals 52 and 78 over a file's bytes.
int ImgPageCountMemory(const BYTE *data, size_t size);
int ImgFileInfoMemory(const BYTE *data, size_t size, LPIMGFILEINFO info);
// The packed DIB of a loaded image in a plain vector (ordinal 6 copies it
// into global memory).
int ImgMakeDib(int id, std::vector<BYTE> &dib, LONG *width, LONG *height, int *bits);

// File access through the kernel: 0 or an IMGERR_* code.
int ImgFileReadAll(HFILE file, std::vector<BYTE> &data);
int ImgPathReadAll(LPCSTR path, std::vector<BYTE> &data);
int ImgFileWriteAll(HFILE file, const std::vector<BYTE> &data);
// A global memory block holding a copy of bytes, or null.
HGLOBAL ImgGlobalCopy(const std::vector<BYTE> &bytes);

#endif
