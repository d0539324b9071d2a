// The image store and image files: what other subsystems may call.
#ifndef PELLORA_IMAGESTORE_H
#define PELLORA_IMAGESTORE_H

#include "win32.h"
#include "imagestore/records.h"

// Ordinary allocation of every subsystem. MemCalloc zero-fills; all three
// accept and answer NULL as malloc, calloc and free do.
void *MemAlloc(size_t size);
void *MemCalloc(size_t count, size_t size);
void MemFree(void *p);

// ---- Block memory (vimemory.cpp) ----

extern LONG HeapAvailBytes;          // budget still free for heap and global blocks; under ImageLock
extern DWORD ImageMemoryBudget;      // the budget measured at start-up
extern LONG MAXMEM;                  // percent of physical memory the budget may take
extern BOOL ImageMemoryFromTotal;    // budget from total rather than available memory
extern const DWORD VISpareBlocks;    // blocks that odd-sized requests leave free

DWORD InitVIMemory(void);
DWORD GetVIMemory(void);
LONG GetHeapAvailBytes(void);
void *AllocVIMemory(DWORD userSize, void **handle, DWORD request);
BOOL FreeVIMemory(void *handle);

// ---- Spill files (spillfile.cpp) ----

extern SPILLFILESTRUCT ImageSpillFile;
extern SPILLFILESTRUCT ClipboardSpillFile;
extern DWORD ImageSpillSlotCount, ClipboardSpillSlotCount;
extern BYTE *ImageSpillSlotBitmap, *ClipboardSpillSlotBitmap;

int OpenSpillFile(void);
int OpenClipboardSpillFile(void);
void CloseSpillFile(void);
void CloseClipboardSpillFile(void);
LONG AllocSpillSlot(VIMAGESTRUCT *vi);
void FreeSpillSlot(VIMAGESTRUCT *vi, DWORD slotOffset);
DWORD SpillSlotOffset(DWORD slot);

// ---- Virtual image rows (zovvimag.cpp, vireclaim.cpp) ----

// GetVImageRow flags.
enum {
    GVR_UNCACHED = 0x1,   // read the span from the source, keep nothing
    GVR_SPILLED = 0x2,    // read a spilled row straight from the spill file
    GVR_HOLDER = 0x200,   // use the thread's block holder instead of caching
};
// PutVImageRow flags.
enum {
    PVR_TOSLOT = 0x2,       // write into a spilled block's slot directly
    PVR_SCREENONLY = 32,    // show on the screen only, store nothing
    PVR_NOSCREEN = 64,      // do not update the screen
    PVR_KEEPBUFFER = 128,   // the caller's buffer must stay unchanged
    PVR_NOTDIRTY = 0x100,   // do not mark the row dirty or the image modified
};
// ReclaimVIMemory flags.
enum {
    RECLAIM_SPAREOWN = 1,
    RECLAIM_SPARECLIPBOARD = 64,
};

// One thread's borrowed block: lets a reader pass through rows of blocks
// that are not in memory without caching them.
struct VIBLOCKHOLDER {
    void *handle;
    BYTE *data;
    VIBLOCKSTRUCT *lentTo;  // the entry that shows this memory, or null
    VIBLOCKSTRUCT saved;    // that entry as it was before
};
extern thread_local VIBLOCKHOLDER tlsBlockHolder;

extern DWORD VILRUCounter;  // starts at 1; under ImageLock

// 0 when an image of width x height pixels of that many bytes can be a
// virtual image; -5 when it is empty, a row is wider than a block, or its
// rows or blocks are more than the store can number. Readers check a
// file's size with it before they make anything.
int CheckVImageSize(DWORD width, DWORD height, DWORD bytesPerPixel);
int AllocVImageTables(IMAGEWINSTRUCT *img, int create);
int GetVImageRow(HWND hwnd, BYTE *buffer, int x0, int x1, int y, DWORD flags);
int PutVImageRow(HWND hwnd, BYTE *buffer, int x0, int x1, int y, DWORD flags);
// When set, sees every row transfer first (put 0 for GetVImageRow, 1 for
// PutVImageRow); an answer other than 0 is the transfer's result and the
// row is left alone. Tests watch the transfers and fail them through it.
extern int (*VImageRowHook)(HWND hwnd, const BYTE *buffer, int y, DWORD flags, int put);
// The merge's way into a row of the image window's record img (looked up
// once by the caller): LockVImageRow answers columns x0..x1 of row y where
// they lie in their block, with ImageLock held, when the row is
// loaded and its block in memory; else null, the lock not held, and the
// caller goes through GetVImageRow and PutVImageRow instead. The answer
// touches the block as a read does. UnlockVImageRow then marks the row
// written as PutVImageRow does with the same flags, shows the span unless
// PVR_NOSCREEN, and leaves ImageLock. Nothing else may use it.
BYTE *LockVImageRow(IMAGEWINSTRUCT *img, int x0, int x1, int y, DWORD writeFlags);
void UnlockVImageRow(HWND hwnd, IMAGEWINSTRUCT *img, const BYTE *row, int x0, int x1, int y, DWORD writeFlags);
void FillBackground(IMAGEWINSTRUCT *img, BYTE *buffer, DWORD count);
void RefreshViewRow(HWND hwnd, const BYTE *buffer, int x0, int x1, int y, int unused);
int ReclaimVIMemory(HWND hwnd, DWORD blockIndex, DWORD flags);
void *AllocVIBlockWait(HWND hwnd, DWORD *size, void **handle, DWORD fallbackSize, DWORD request);
int SwapVIBlockHolder(HWND hwnd, VIBLOCKHOLDER *holder, VIBLOCKSTRUCT *entry, int mode);
void MarkVImageClean(IMAGEWINSTRUCT *img);
int CloseIdleSourceHandle(HWND hwnd);
void FreeImageBlocks(IMAGEWINSTRUCT *img);
void FreeVImageBlocks(VIMAGESTRUCT *vi);
int BinarySearchU16(WORD value, const WORD *table, int count, int *difference);
int InitClipboardVImage(VIMAGESTRUCT *vi, DWORD size[2], int create);
int GetBareVImageRow(HWND hwnd, VIMAGESTRUCT *vi, BYTE *buffer, int x0, int x1, int y, DWORD flags);
int PutBareVImageRow(HWND hwnd, VIMAGESTRUCT *vi, BYTE *buffer, int x0, int x1, int y);

// ---- Clipboard image (clipboard.cpp) and import images (importcache.cpp) ----

extern CLIPBOARDSTRUCT ClipboardImage;
// 1 when a task holds the clipboard image; a thread that plays a queue
// waits for it instead and is answered 0.
int IsClipboardBusy(CLIPBOARDSTRUCT *clip);
// Empties the clipboard image, under ImageLock.
void FreeClipboardVImage(CLIPBOARDSTRUCT *clip);
// The clipboard's file commands answer 1 when done; the exchanges with the
// Windows clipboard 0 when done.
int LoadClipboardFromFile(HWND window, CLIPBOARDSTRUCT *clip);
int SaveClipboardToFile(HWND window, CLIPBOARDSTRUCT *clip);
int PasteFromClipboard(HWND canvas, CLIPBOARDSTRUCT *clip, int preset);
int CopyClipboardToSystem(HWND window, CLIPBOARDSTRUCT *clip);
int CopySystemToClipboard(HWND window, CLIPBOARDSTRUCT *clip);
int PasteClipboardText(HWND window);

// ---- The file commands (filecmds.cpp): each answers 1 when done ----

// The image file dialog's None / Alpha / Matte choice.
enum { MASKCHOICE_NONE = 28203 };
extern int ImageDialogMaskChoice;
// New-image presets that paste the clipboard into the new window.
enum { PRESET_CLIPBOARDCOPY = 1985, PRESET_SYSCLIPBDCOPY = 1987 };
int NewImageDialog(HWND owner, NEWIMAGESTRUCT *block);
int OpenImageFile(HWND window, int command);
int SaveImageCommand(HWND window, int command);
int ExportBitmapToClipboard(HWND window);
int ChooseBitmapObjectFile(HWND owner, LONG *bitmapFill);
// setupOnly 1: the printer set-up; 0: the print dialog, then printing.
int PrintSetupDialog(HWND window, int setupOnly);

LONG FindImportLRUBlock(VIMAGESTRUCT **vi, DWORD *lowest);
void ClearImportImageStamps(void);
int UseImageLibrary(const char *path, LONG typeCode, int pageFlag);  // 0 own driver, 1 library, 1025 pages

// ---- Image records (imagerec.cpp) ----

void DestroyImageRecord(HWND canvas);

// ---- Pixel formats and colour conversions (pixelformat.cpp) ----

// Pixel format codes; the code is also the bytes per pixel (but for 0).
enum {
    PIXFMT_1BIT = 0,
    PIXFMT_GREY = 1,
    PIXFMT_15BIT = 2,
    PIXFMT_24BIT = 3,
    PIXFMT_32BIT = 4,
    PIXFMT_40BIT = 5,
};

extern COLORSTRUCT MaskTintColor;  // tints of masked and filled pixels on the screen
extern LONG MaskTintOpacity;
extern COLORSTRUCT FillTintColor;
extern LONG FillTintOpacity;

DWORD ConvertPixelRow(BYTE *row, DWORD width, int source, int target);
void HLStoRGB(int *red, int *green, int *blue, int hue, int lightness, int saturation);
void RGBtoHLS(int red, int green, int blue, int *hue, int *lightness, int *saturation);
int ClipLine(int *x0, int *y0, int *x1, int *y1, int left, int top, int right, int bottom);
void BlendMaskTintAlpha(BYTE *row, DWORD count);
void BlendMaskTintFixed(BYTE *row, DWORD count);

// ---- File helpers (filehelp.cpp) ----

extern BOOL PreallocateFiles;  // PREFERENCES:SYSTEM PREALLOC=: 0 check the free space only
extern BOOL FileWriteThrough;  // PREFERENCES:SYSTEM CACHE=NO: writes go through to the disk
extern DWORD DefaultResolutionX, DefaultResolutionY;  // PREFERENCES:SYSTEM DEFRES=, dots per inch
extern WORD TgaPixelAspect;    // PREFERENCES:DISPLAY TGAASPECT=, percent, 50..200
extern BOOL TifSquarePixels;   // PREFERENCES:DISPLAY TIF1TO1=

const DWORD FileBufferSize = 65520;  // bytes of one file buffer before halving

int PreallocateFile(const char *path, HANDLE file, DWORD byteCount);
int CheckFreeDiskSpace(const char *path, DWORD byteCount);

// FileOpen mode bits (share bits: 0x100 others may read, 0x80 write).
enum {
    FOPEN_WRITE = 0x1,
    FOPEN_READWRITE = 0x2,
    FOPEN_CREATE = 0x100,    // CREATE_ALWAYS
    FOPEN_TRUNCATE = 0x200,  // with FOPEN_WRITE: TRUNCATE_EXISTING
    FSHARE_READ = 0x100,
    FSHARE_WRITE = 0x80,
};
HANDLE FileOpen(const char *path, DWORD mode, DWORD share);
HANDLE FileCreate(const char *path, DWORD access, DWORD disposition, DWORD share);
void FileClose(HANDLE file);
DWORD FileWrite(HANDLE file, const void *buffer, DWORD count);
DWORD FileRead(HANDLE file, void *buffer, DWORD count);
DWORD FileSeek(HANDLE file, LONG offset, int origin);  // origin 0 start, 1 current, 2 end
DWORD FileTell(HANDLE file);

// A file written under a temporary name in the target's folder and
// renamed over the target only when it is complete, so a failed or
// abandoned save leaves the old file as it was.
struct SAFEFILESTRUCT {
    char target[MAX_PATH];
    char temporary[MAX_PATH];
};
HANDLE CreateSafeFile(SAFEFILESTRUCT *safe, const char *path, DWORD access);
int CommitSafeFile(SAFEFILESTRUCT *safe);
void DiscardSafeFile(SAFEFILESTRUCT *safe);

void CopyRowsReversed(void *destination, const void *source, DWORD count, DWORD itemSize);
BOOL EscapePressed(HWND hwnd);

// The information of one image or image file, zero-filled by whoever
// fills it.
struct IMAGEINFOSTRUCT {
    const char *name;     // the file name; for an open image its record (whose first field is the path)
    LONG typeCode;
    DWORD fileSize;       // bytes, 0 unknown
    char *dateText;       // a buffer of at least 32 characters, or null
    DWORD width, height;
    LONG originX, originY;
    LONG resolutionX, resolutionY;  // dots per inch, 0 or less unknown
    DWORD bitsPerPixel;
    DWORD formatFlags;    // FMT_*, plus FMT_READONLY and FMT_NOREREAD for removable drives
    LONG page;            // in: the page to describe; out: the last page of multi-page files
    DWORD options;        // bit 0: wait for the image-format library
};
void GetFileDateSize(HANDLE file, char *dateText, DWORD *size);

// Shared by the program's own drivers.
HANDLE OpenImageSource(IMAGEWINSTRUCT *img, const char *path, bool readOnly);
HANDLE ReopenImageSource(IMAGEWINSTRUCT *img);  // read-only when the image is
int WriteFileAt(HANDLE file, DWORD position, const BYTE *bytes, DWORD count);  // -2 on failure
void AddReadOnlyFlag(const char *path, IMAGEINFOSTRUCT *info);
int ReadImageFileInfo(const char *path, LONG typeCode, IMAGEINFOSTRUCT *info);

// ---- Row transfer (rowtransfer.cpp) ----

// mode bit 1: show only, rows are decoded where visible and not stored.
int ReadImageRows(HWND child, IMAGEWINSTRUCT *img, int mode);
// mode GVR_HOLDER: do not use the thread's block holder.
int WriteImageRows(HWND hwnd, IMAGEWINSTRUCT *file, int mode);
void BuildViewRow(IMAGEWINSTRUCT *img, const BYTE *source, BYTE *destination, int firstColumn, int count);

// ---- New images, titles and image information (newimage.cpp, imageinfo.cpp) ----

// A new blank image in a new image window: the child, or null after the
// box. show 1 paints it at once; show 0 leaves it unpainted and the
// calling thread holding the image's busy mutex, to fill the rows first.
HWND NewVImage(HWND owner, NEWIMAGESTRUCT *request, int show);
// The window of an image read through the image-format library: NewVImage
// with show 0.
HWND CreateLibraryImageWindow(HWND owner, NEWIMAGESTRUCT *request, int show);
// The MDI child for a record whose initial view size is known, centred in
// the MDI client; made on the user-interface thread from any thread.
HWND CreateImageChildWindow(IMAGEWINSTRUCT *img);
// " (zoom) name (w x h)" and " *" when the objects changed, in the calling
// thread's buffer; "" for a window without a record.
const char *GetImageWindowTitle(HWND hwnd);
// The objects file's name and extension, or "(untitled)", in the calling
// thread's buffer (either may be null).
const char *GetObjectsFileName(IMAGEWINSTRUCT *img);
// The kind of an image by its format flags ("LZW Compressed,True Color").
void ImageKindText(DWORD formatFlags, DWORD bitsPerPixel, char *text, size_t size);
// "(WxHxBITS kind)" into the buffer; null without a buffer.
char *GetImageTypeText(IMAGEWINSTRUCT *img, char *buffer, int length);

// flags bit 0: info describes the open image of canvas, else a file.
enum { IMAGEINFO_OPEN = 1 };
void ShowImageInfo(IMAGEINFOSTRUCT *info, HWND canvas, int flags);
// The text ShowImageInfo shows and the box's title; answers the length.
int FormatImageInfo(const IMAGEINFOSTRUCT *info, HWND canvas, int flags, char *text, size_t size,
                    const char **title);
void ImageInfoCommand(IMAGEWINSTRUCT *img);
void GetImageFileDateSize(IMAGEWINSTRUCT *img, char *dateText, DWORD *size);

// ---- Window utilities (winutil.cpp) ----

// Rectangles with inclusive right and bottom: 1 when they meet, with the
// intersection in out; no b copies a; no out only tests. Any thread.
int IntersectRects(const RECT *a, const RECT *b, RECT *out);
void AddRulerSizeToRect(IMAGEWINSTRUCT *img, RECT *rect);
// Paints the rectangle (null: the canvas's client area) from the view
// cache with the record's paint DC.
int RepaintImageView(IMAGEWINSTRUCT *img, const RECT *rect);
// Moves edges outside the window's client area onto it; 0 and an empty
// rectangle when the client area cannot be read.
int ClampRectToClient(RECT *rect, HWND hwnd);
// The whole visible image, fitted into the window; for iconic windows.
void RenderImagePreview(HWND hwnd, PAINTSTRUCT *paint);

// ---- Image-format library access (imagelib.cpp) ----

int SelectImagePage(const char *path, IMAGEWINSTRUCT *img, int page);
int GetLibraryImageInfo(const char *path, IMAGEINFOSTRUCT *info);
void CloseImageLibraryMutex(void);

// ---- The clipboard image (clipboard.cpp) ----

void CloseSystemClipboardImage(void);
void ResetClipboardWindow(HWND window);
// The brush tool's notice of a canvas event.
void BrushToolNotify(HWND canvas, int code);

// ---- The import-image cache (importcache.cpp) ----

// Reads an image file at screen resolution and answers its handle (1 or
// more), or a value below 1 on failure.
int LoadImportImage(IMAGEWINSTRUCT *image, const char *path, int zero, int *width, int *height,
                    LONG *option1, LONG *option2);
// Opens an image file only to learn its size, into a temporary record
// (null when the cache gives none); 1 or more on success.
int OpenImportImage(IMAGEWINSTRUCT *image, IMAGEWINSTRUCT **record, const char *path, int zero,
                    LONG option1, LONG option2);
void CloseImportImageFile(IMAGEWINSTRUCT *record);
void ReleaseImportImage(INT handle);

// ---- File and colour dialogs (filedlg.cpp, colordlg.cpp) ----

// The program's file dialog: the name (260 characters) and the folder in
// and out, open (save 0) or save (1), a filter list of pairs ended by an
// empty text and the 1-based filter index in and out; 1 on OK, 2 when
// cancelled or failed.
int FileDialog(HWND owner, char *name, char *folder, const char *defaultExt, int save,
               const char *title, const char *filters, DWORD *filterIndex);
// The objects file dialog of a command: the chosen name into the buffer;
// 1 on OK, 2 when cancelled.
int ObjectFileDialog(char *fileName, int command);
// The Windows colour dialog with the program's template: the colour in the
// program's order (blue in the low byte, then green, then red) in and out;
// 1 when one was chosen, 0 when cancelled or failed (failures reported).
int ChooseColorDialog(HWND owner, DWORD *color);
// When set, answers in the dialog's place (tests that must not block on it).
extern int (*ColorDialogHook)(HWND owner, DWORD *color);

#endif
