// The image-format library "IMAGEFMT.DLL" as the program sees it: the
// operations it exports by ordinal, the callbacks it calls back, the
// information record and its error codes.
//
// The program reaches the operations through LoadLibrary("IMAGEFMT.DLL")
// and GetProcAddress(module, MAKEINTRESOURCE(ordinal)), casting the answer
// to the matching IMG*PROC type below. The library keeps global state (the
// loaded images, the JPEG quality, the size of the next load, the status
// callback) guarded by a lock of its own, but the program serialises its
// calls anyway; callbacks run on the calling thread, inside the call.
#ifndef PELLORA_IMAGEFMT_H
#define PELLORA_IMAGEFMT_H

#include "w32types.h"
#include "w32kernel.h"

// Ordinals.
#define IMGORD_FREEIMAGE 4
#define IMGORD_LOADPATH 5
#define IMGORD_GETDIB 6
#define IMGORD_LOADFILE 12
#define IMGORD_READFILE 14
#define IMGORD_WRITEFILE 15
#define IMGORD_SETJPEGQUALITY 40
#define IMGORD_SETSTATUSPROC 51
#define IMGORD_PAGECOUNT 52
#define IMGORD_FILEINFO 78
#define IMGORD_SETLOADSIZE 79

// Format codes of a write (ordinal 15). Reads find the format from the
// file's contents.
#define IMGFMT_TIFF 0
#define IMGFMT_BMP 1
#define IMGFMT_PCX 2
#define IMGFMT_TGA 3
#define IMGFMT_GIF 4
#define IMGFMT_TIFF_LZW 9
#define IMGFMT_BMP_RLE 12
#define IMGFMT_JPEG 13
#define IMGFMT_PHOTOCD 39

// Errors: negative; the absolute value indexes the error texts 1..23.
#define IMGERR_NOMEMORY (-1)       // "Out of Memory"
#define IMGERR_NOFILE (-2)         // "File Not Found"
#define IMGERR_CORRUPT (-3)        // "Corrupted File"
#define IMGERR_BADARG (-5)         // "Bad Return"
#define IMGERR_CREATE (-6)         // "Unable to Create File"
#define IMGERR_FORMAT (-7)         // "Format Not Supported"
#define IMGERR_NOBITMAP (-8)       // "No Bitmap Found"
#define IMGERR_DISKFULL (-9)       // "Disk Is Full"
#define IMGERR_NOPAGE (-11)        // "Page Not Found"
#define IMGERR_READ (-12)          // "Disk Read Error"
#define IMGERR_BADHANDLE (-13)     // "Bad Handle"
#define IMGERR_CANCEL (-18)        // "User Cancel"
#define IMGERR_DEPTH (-21)         // "Pixel Depth Unsupported"

// Largest image the library makes, in pixels per side and in all.
#define IMG_MAX_SIDE 32767
#define IMG_MAX_PIXELS (1L << 26)

// Header callback of a read: called once, before any row, with the image
// as a BITMAPINFO (header and, up to 8 bits per pixel, biClrUsed colour
// entries whose rgbReserved byte is the entry's alpha: 255, or 0 for a
// transparent entry). biBitCount is 1, 4 or 8 (indexed rows), 24 (blue,
// green, red) or 32 (blue, green, red, alpha); biCompression is non-zero
// when the file is compressed; biXPelsPerMeter/biYPelsPerMeter are the
// file's resolution or 0. The BITMAPINFO lives until the read returns.
// A non-zero answer stops the read and becomes its result.
typedef int(CALLBACK *IMGHEADERPROC)(LPVOID context, const BITMAPINFO *info);

// Row callback. Reads: row 0 is the top row; data holds `bytes` bytes of
// the row as the header described it (indices packed from the high bits
// of each byte, no padding). Writes: the callback fills `bytes` bytes:
// width x ((biBitCount + 7) / 8), i.e. one index byte per pixel up to 8
// bits, 5-5-5 pixels at 16 bits, blue, green, red at 24. A non-zero answer
// stops the read or write and becomes its result.
//
// The BITMAPINFO of a write: biWidth, biHeight (rows still come top
// first), biBitCount 1, 4, 8, 16 or 24, the pixels per metre, and up to 8
// bits the table the row bytes index: biClrUsed entries, or 256 when
// biClrUsed is 0 (so the caller's BITMAPINFO must have room for 256
// entries, a 216-entry cube included). A 1- or 4-bit file takes that table
// when it has no more entries than the depth holds, else grey levels.
typedef int(CALLBACK *IMGROWPROC)(LPVOID context, int row, LPBYTE data, int bytes);

// Status callback of a load (ordinals 5 and 12): called once per row of
// the image made (after decoding, before the image is kept), each time with
// the image's row count; 0 goes on, any other answer stops the load, which
// then answers that value when it is negative, else -18.
typedef int(CALLBACK *IMGSTATUSPROC)(LPVOID context, int count);

// Information record of ordinal 78.
typedef struct tagIMGFILEINFO {
    LONG width;
    LONG height;
    LONG bitsPerPixel;    // as the header callback of a read would see it
    LONG xResolution;     // dots per inch, 0 when the file gives none
    LONG yResolution;
    LONG format;          // write format code of the file's kind
    LONG pages;           // 1 for a single image
    LONG compressed;      // non-zero for a compressed file
} IMGFILEINFO, *LPIMGFILEINFO;

// Signatures of the ordinals.
typedef void(WINAPI *IMGFREEIMAGEPROC)(int id);                                         // 4
typedef int(WINAPI *IMGLOADPATHPROC)(LPCSTR path);                                      // 5
typedef HGLOBAL(WINAPI *IMGGETDIBPROC)(int id, LPLONG width, LPLONG height, LPINT bits); // 6
typedef int(WINAPI *IMGLOADFILEPROC)(HFILE file, int reserved, int page);              // 12
typedef int(WINAPI *IMGREADFILEPROC)(HFILE file, int reserved, int page, IMGROWPROC rowProc,
                                     LPVOID context, IMGHEADERPROC headerProc);        // 14
typedef int(WINAPI *IMGWRITEFILEPROC)(HFILE file, const BITMAPINFO *info, int format,
                                      IMGROWPROC rowProc, LPVOID context);             // 15
typedef int(WINAPI *IMGSETJPEGQUALITYPROC)(int quality);                               // 40
typedef int(WINAPI *IMGSETSTATUSPROCPROC)(LPVOID context, IMGSTATUSPROC proc, int install); // 51
typedef int(WINAPI *IMGPAGECOUNTPROC)(LPCSTR path);                                    // 52
typedef int(WINAPI *IMGFILEINFOPROC)(LPCSTR path, LPIMGFILEINFO info);                 // 78
typedef int(WINAPI *IMGSETLOADSIZEPROC)(int width, int height);                        // 79

// The operations themselves, for the layer's own use and its tests.
void WINAPI ImgFreeImage(int id);
int WINAPI ImgLoadPath(LPCSTR path);
HGLOBAL WINAPI ImgGetDIB(int id, LPLONG width, LPLONG height, LPINT bits);
int WINAPI ImgLoadFile(HFILE file, int reserved, int page);
int WINAPI ImgReadFile(HFILE file, int reserved, int page, IMGROWPROC rowProc, LPVOID context,
                       IMGHEADERPROC headerProc);
int WINAPI ImgWriteFile(HFILE file, const BITMAPINFO *info, int format, IMGROWPROC rowProc,
                        LPVOID context);
int WINAPI ImgSetJpegQuality(int quality);
int WINAPI ImgSetStatusProc(LPVOID context, IMGSTATUSPROC proc, int install);
int WINAPI ImgPageCount(LPCSTR path);
int WINAPI ImgFileInfo(LPCSTR path, LPIMGFILEINFO info);
int WINAPI ImgSetLoadSize(int width, int height);

// Registers "IMAGEFMT.DLL" in the layer's table of built-in modules.
void RegisterImageFmtModule();

#endif
