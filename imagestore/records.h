// Records of the image store: the image record shared by every subsystem,
// the virtual image with its block table, the block-memory header and the
// spill-file descriptor.
#ifndef PELLORA_IMAGESTORE_RECORDS_H
#define PELLORA_IMAGESTORE_RECORDS_H

#include "win32.h"
#include "raster/colorrec.h"

// Records of other subsystems that the image record points at; each is
// defined by its owner.
struct OBJDOCSTRUCT;     // objects
struct LAYERLISTSTRUCT;  // objects
struct DISPPALSTRUCT;    // display
struct VIEWCACHESTRUCT;  // display
struct GRIDSTRUCT;       // display
struct RULERSTRUCT;      // display
struct PAGESETUPSTRUCT;  // display
struct PROGRESSSTRUCT;   // shell
struct QUEUESTRUCT;      // shell
struct FILLTOOLSTRUCT;   // raster
struct tagPDA;           // the layer's PRINTDLG record
struct IMAGEWINSTRUCT;

// Bytes of one block of image memory; an image keeps
// VIBlockSize / row bytes rows in each block.
const DWORD VIBlockSize = 262144;

// Widest image the program makes or opens, in pixels.
const DWORD MaxImageSize = 640;

// Row flags, one byte per row of a virtual image.
enum {
    VIROW_LOADED = 0x01,  // the pixels are in the row's block (in memory or spilled)
    VIROW_DIRTY = 0x02,   // changed since the image was opened or saved
    VIROW_BLANK = 0x08,   // never written: reads as the background colour
};

// Block flags.
enum {
    VIBLOCK_DIRTY = 0x01,    // holds changes not yet in the source file
    VIBLOCK_SPILLED = 0x02,  // data is the byte offset of its spill-file slot
    VIBLOCK_LENT = 0x04,     // shows a thread's block holder: never reclaimed
};

// One entry of a virtual image's block table.
struct VIBLOCKSTRUCT {
    void *handle;  // from AllocVIMemory; 0 while the block has no memory
    union {
        BYTE *data;         // the block's memory
        DWORD spillOffset;  // while spilled: byte offset of its slot
    };
    DWORD stamp;  // least-recently-used stamp (VILRUCounter); under ImageLock
    BYTE flags;   // VIBLOCK_*
};

// The pixel store of one image. Row 0 is the bottom line. Every field and
// everything it points at changes only under ImageLock.
struct VIMAGESTRUCT {
    DWORD width;          // pixels per row
    DWORD height;         // rows
    DWORD bytesPerPixel;  // 4 RGB with alpha, 5 CMYK with alpha, 1 mask
    DWORD rowBytes;       // width x bytes per pixel ((width + 7) / 8 for a packed 1-bit mask)
    char *spillFileName;      // the spill file that takes this image's spilled blocks
    HANDLE *spillFileHandle;  // that file's shared handle
    BYTE **slotBitmap;        // that file's slot bitmap (one bit per slot)
    DWORD slotCount;          // slots of that file
    BYTE *rowFlags;           // VIROW_*, one per row
    VIBLOCKSTRUCT *blocks;    // one per block
    DWORD blockCount;         // ceiling of height / rows per block
    DWORD rowsPerBlock;       // VIBlockSize / row bytes
};

// Kinds of block memory.
enum {
    VIMEM_HEAP = 0x20,
    VIMEM_GLOBAL = 0x40,
    VIMEM_MAPPED = 0x80,
};

// Request flags of AllocVIMemory.
enum {
    VIREQ_HEAP = 1,       // C run-time heap, within the budget
    VIREQ_GLOBAL = 2,     // GlobalAlloc, within the budget (bit 1 clear)
    VIREQ_MAPPED = 4,     // a file-mapped block only
    VIREQ_FALLBACK = 8,   // fall back to a file-mapped block
    VIREQ_ZERO = 16,      // zero the user area of a heap or global block
    VIREQ_BLOCK = 32,     // a block request: treated as VIREQ_HEAP
};

// The header in front of every block of AllocVIMemory; the block's handle
// is the address right behind it.
struct VIMEMSTRUCT {
    DWORD headerSize;  // sizeof(VIMEMSTRUCT)
    DWORD kind;        // VIMEM_*
    DWORD userSize;    // bytes asked for
    void *base;        // start of the allocation: this header
    char tempFileName[MAX_PATH];  // file behind a mapped block, else empty
    HANDLE file;       // mapped blocks only
    HANDLE mapping;    // mapped blocks only
};

// One spill file. The image spill file serves every image window and fill
// mask, the clipboard spill file the clipboard image and the import images.
struct SPILLFILESTRUCT {
    char path[MAX_PATH];
    HANDLE file;        // INVALID_HANDLE_VALUE while closed
    BOOL deleteAtExit;  // always set
    DWORD initialSize;  // bytes the file is made with
    DWORD maximumSize;  // bytes it may grow to; slot count = maximumSize / VIBlockSize
};

// Format flags of an image record: how its file is stored.
enum {
    FMT_COMPRESSED = 0x1,
    FMT_COLORMAPPED = 0x2,
    FMT_MIRRORED = 0x4,
    FMT_TOPDOWN = 0x8,
    FMT_MONOCHROME = 0x100,
    FMT_NOREREAD = 0x200,       // clean blocks must be spilled, not dropped
    FMT_NOWRITEBACK = 0x400,
    FMT_SPILLTOSOURCE = 0x800,  // rows go straight into the source file
    FMT_CMYK = 0x2000,
    FMT_LZW = 0x4000,
    FMT_KEEPROWS = 0x8000,      // last written through a saver: the source cannot be re-read
    FMT_DIFFUSE = 0x10000,
    FMT_GREY = 0x20000,
    FMT_READONLY = 0x40000,
    FMT_LIBRARY = 0x80000,
};

// Window flags of an image record.
enum {
    WIN_HASFILE = 0x1,
    WIN_MODIFIED = 0x2,
    WIN_HSCROLL = 0x20,
    WIN_VSCROLL = 0x40,
    WIN_RULERS = 0x80,
    WIN_INTZOOM = 0x100,
    WIN_NOUNDO = 0x800,
    WIN_NOREDO = 0x1000,
    WIN_LAYOUT = 0x2000,
    WIN_LIBSAVED = 0x4000,
    WIN_GRID = 0x10000,
    WIN_UNDOSUSPENDED = 0x20000,
};

// State flags of an image record.
enum {
    STATE_DRAWMODE = 0x1,
    STATE_ACTIVE = 0x2,
    STATE_SKIPRESTORE = 0x4,
    STATE_SUSPENDED = 0x8,
    STATE_LINKEDBUSY = 0x10,
    STATE_FILLOVERLAY = 0x20,
    STATE_OBJMODIFIED = 0x40,
    STATE_UNRENDERED = 0x80,
    STATE_WASICONIC = 0x100,
    STATE_WASZOOMED = 0x200,
    STATE_RESIZEFULL = 0x400,
    STATE_MAXFULL = 0x800,
    STATE_PHANTOM = 0x1000,
    STATE_OBJFILEREAD = 0x2000,
};

// Mask display modes and the colour models of an image.
enum {
    MASK_OFF = 30901,
    MASK_BUILD = 2129,
    MASK_USE = 2128,
    MASK_NORMAL = 30904,
    MASK_INVERTED = 30905,
    MODEL_RGB = 31001,
    MODEL_HLS = 31002,
    MODEL_CMYK = 31003,
};

// Applied to every row on its way to the screen (count pixels, in place).
typedef void (*ROWFILTERPROC)(IMAGEWINSTRUCT *img, BYTE *row, DWORD count);

// The record of one image, in window long 0 of its image window and of its
// canvas, or windowless (clipboard image, import images, previews, files
// being written). Zero-allocated by its maker; freed by DestroyImageRecord
// under ImageLock. The virtual image, the source handle and the block
// tables change only under ImageLock.
struct IMAGEWINSTRUCT {
    // Image store: the file and the pixel store.
    char sourcePath[MAX_PATH];   // "(untitled)" for a new image
    char displayName[MAX_PATH];  // name with extension, shown in the title
    DWORD width;                 // pixels, at most MaxImageSize
    DWORD height;
    LONG originX, originY;       // from the file's header, written back on save
    DWORD formatFlags;           // FMT_*
    DWORD fileBitsPerPixel;
    DWORD resolutionX, resolutionY;  // dots per inch
    HANDLE sourceHandle;         // INVALID_HANDLE_VALUE while closed
    LONG typeCode;               // file type; the FileDriverTable slot
    COLORSTRUCT background;      // blank rows read as it
    WORD scaleX, scaleY;         // percent, 100
    WORD pixelAspect;            // pixel width relative to height, percent
    WORD aspectBase;             // 100

    // Display: zoom state and view geometry (ratios: numerator screen
    // pixels in the low word, denominator image pixels in the high word).
    DWORD zoomX, zoomY, zoomFit;

    // Image store: the pixel store.
    VIMAGESTRUCT vimage;

    // Display: view geometry, canvas pixels; the view's lines count upward
    // from its bottom line.
    RECT viewRect;               // inclusive; left and top are 0
    LONG xTableLength, yTableLength;
    LONG xTableFirst, yTableFirst;
    LONG scrollOriginX, scrollOriginY;
    LONG scaledExtentX, scaledExtentY;
    LONG fitViewWidth, fitViewHeight;
    WORD *xTable, *yTable;       // image column / row shown by each view column / line
    LONG xTableCapacity, yTableCapacity;  // entries allocated in each table

    // Image store: import-image cache handle (records of that cache only).
    DWORD importHandle;
    DWORD windowFlags;           // WIN_*, owners as the flags say
    void *driverState;           // the file driver's record while a file is open

    // Raster: mask and colour-model settings.
    LONG maskState;              // MASK_OFF, MASK_BUILD or MASK_USE
    LONG maskMode;               // MASK_NORMAL or MASK_INVERTED
    LONG maskRefresh;
    LONG maskValue;
    LONG overlayOpacity;         // 255 at creation
    LONG colorModel;             // MODEL_*
    DWORD protectBits;
    LONG channelValues[9];       // channel and noise values

    // Display.
    RECT pendingPaint;           // still to be painted while the image is busy
    struct tagPDA *printDlg;     // the image's printer set-up
    HGLOBAL devNames;
    HDC printerDC;
    HRGN clipRegion;

    // Objects.
    OBJDOCSTRUCT *objDoc;

    DWORD stateFlags;            // STATE_*, owners as the flags say

    // Display.
    DISPPALSTRUCT *dispPal;
    VIEWCACHESTRUCT *viewCache;
    HWND canvas;
    HDC paintDC;                 // kept for the window's life

    // Image store: row format of the virtual image.
    DWORD bytesPerPixel;         // 4 RGB, 5 CMYK, 1 mask

    // Shell: progress, busy mutex and task.
    PROGRESSSTRUCT *progress;
    HANDLE busyMutex;            // held by a task for its whole run
    HANDLE taskThread;
    DWORD taskThreadId;

    // Raster.
    FILLTOOLSTRUCT *fillTool;

    // Display.
    GRIDSTRUCT *grid;
    RULERSTRUCT *rulers;

    // Shell.
    QUEUESTRUCT *queue;          // the queue working on this image

    // Display.
    PAGESETUPSTRUCT *pageSetup;
    ROWFILTERPROC rowFilter;     // CMYK images: CMYK to RGB for the screen

    // Objects.
    LAYERLISTSTRUCT *layers;

    // Raster.
    void *softnessBuffer;

    // Image store: image-format library reader and page.
    void *libraryProxy;
    LONG page;
    LONG undoCount;
};

// The parameters of a new image; the live copy is the new-image block of
// each thread's tool state. Eighteen 32-bit values in this order.
struct NEWIMAGESTRUCT {
    LONG proportion;      // PROP=: 0 none, 1 35 mm, 2 4 x 5, 3 square
    LONG orientation;     // ORIEN=: 1970 portrait, 1971 landscape
    LONG preset;          // PRESET=: 0 or a size preset id
    LONG width, height;   // pixels
    LONG resolution;      // DPI=, dots per inch
    LONG carried1[2];
    LONG units;           // 1972 pixels, 1973 inches, 1974 millimetres, 1975 points
    WORD pixelAspect;     // percent, 50..200
    WORD aspectBase;      // 100
    LONG resolutions[2];  // carried
    LONG bitsPerPixel;    // 32 RGB, 40 CMYK
    LONG carried2[3];
    LONG bytesPerPixel;   // 4 RGB, 5 CMYK
    LONG colorModel;      // MODEL_RGB or MODEL_CMYK
};
static_assert(sizeof(NEWIMAGESTRUCT) == 72, "the new-image block is eighteen 32-bit values");

// The program's own clipboard image: a windowless virtual image on the
// clipboard spill file, guarded by the busy mutex of its phantom record.
struct CLIPBOARDSTRUCT {
    VIMAGESTRUCT *vimage;        // &image while the clipboard holds an image, else null
    VIMAGESTRUCT image;
    HWND phantom;
    IMAGEWINSTRUCT *phantomRecord;
    DWORD bytesPerPixel;
    LONG originX, originY;
    WORD pixelAspect, aspectBase;
    HGLOBAL systemData;
    BYTE *systemPixels;
    BITMAPINFOHEADER *systemHeader;
    DWORD *systemMasks;
    RGBQUAD *systemColors;
    DWORD systemRowBytes;
    DWORD flags;
};

#endif
