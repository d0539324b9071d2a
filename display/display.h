// Image windows and display: what other subsystems call.
#ifndef PELLORA_DISPLAY_H
#define PELLORA_DISPLAY_H

#include "win32.h"
#include "imagestore/records.h"

struct tagPIXBUFSTRUCT;
struct QUEUESTRUCT;

// Copies the displayed pixels x0..x1 of canvas row y (4 bytes each) into the
// buffer; answers 1 when the buffer holds them, 0 on failure.
int GetViewRow(IMAGEWINSTRUCT *image, BYTE *buffer, int x0, int x1, int y, int unused);
// 1 when the grid or the guides are shown below the objects.
int IsGridOrGuidesBelow(IMAGEWINSTRUCT *image);
// Draws the grid and guides that lie below the objects into the buffer,
// whose x1, y1, x2, y2 give the image area it stands for.
void DrawGridAndGuidesIntoImage(struct tagPIXBUFSTRUCT *buffer, IMAGEWINSTRUCT *image);
// Reverses the order of the buffer's rows in place.
void FlipBufferVertical(struct tagPIXBUFSTRUCT *buffer);
// Draws the grid and guides that lie above the objects over the canvas,
// within the rectangle (right and bottom exclusive; null for all of it).
void DrawGridAndGuides(IMAGEWINSTRUCT *image, const RECT *clip);

// The routines of other subsystems that image windows hand their input,
// paints and notices to (canvas.cpp); tests put recording ones in their
// place.
struct IMAGEROUTESSTRUCT {
    LRESULT (*objectMessage)(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT (*eyedropper)(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT (*fillTool)(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT (*guideMouse)(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam, int unused);
    HCURSOR (*toolCursor)(int tool);
    int (*statusPane)(HWND frame, int pane, const char *format, ...);
    int (*objectFileDialog)(char *fileName, int command);
};
extern IMAGEROUTESSTRUCT ImageRoutes;

// ---- Guides and rulers (rulers.cpp, startup.cpp) ----

// The guides' mouse input on the canvas; 0 when it took the message.
LRESULT GuideMouseMsg(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam, int unused);
void CreateRulerWindows(HWND window);
int LayoutRulers(HWND window, int flags);
void RedrawRulers(IMAGEWINSTRUCT *record, int flags);
void DrawRulerCursorMarks(IMAGEWINSTRUCT *record, HDC dc, const POINT *point, int flags);
void LoadSaveDefaultGuides(int write);
void InitGridGuideDefaults(void);
void DefaultCaptionFont(void);
// Draws the source part of a buffer of 32-bit pixels (size.cx x size.cy,
// bottom-up) at the destination rectangle of the canvas, calibrated and on
// palette displays dithered; flags 1 mirror vertically (a top-down buffer
// shows upright), 2 mirror horizontally, 4 dither in place into the
// pixels. Answers the rows drawn, 0 on failure.
int DrawFrameProxy(IMAGEWINSTRUCT *image, const BYTE *pixels, SIZE size, const RECT *source,
                   const RECT *destination, DWORD flags);

// Image pixel to canvas point and back, without y flip, through the zoom
// tables (extrapolated outside them): 1 inside, 0 when extrapolated.
int ImagePointToView(IMAGEWINSTRUCT *image, const POINT *imagePoint, POINT *canvasPoint);
int ViewPointToImageEx(IMAGEWINSTRUCT *image, const POINT *canvasPoint, POINT *imagePoint);
// Moves an image point to the nearest grid intersection or guide when
// snapping is on: non-zero when it moved the point; 0 when snapping is off.
int SnapPointToGrid(IMAGEWINSTRUCT *image, INT *x, INT *y);
// When set, snaps in SnapPointToGrid's place (tests that need a grid
// before grids and guides exist).
extern int (*SnapPointHook)(IMAGEWINSTRUCT *image, INT *x, INT *y);
// The active MDI child when it is an image window, else null.
HWND GetActiveImageWindow(void);

// A window's display palette record: flags 1 = the shared palette (not
// owned); mode as set by SetImagePaletteMode.
struct DISPPALSTRUCT {
    HPALETTE palette;
    LONG flags;
    LONG mode;
    LONG colorCount;
    LOGPALETTE *logPalette;
};

// Screen capabilities, built once at start-up.
struct DISPLAYSTRUCT {
    LONG bytesPerPixel;
    LONG bitsPerPixel;
    LONG screenWidth, screenHeight;
    LONG dibWidth, dibHeight;  // the same, read by the DIB-section code
    LONG aspect;               // screen pixel aspect, percent
    BYTE *rowBuffer;           // screen width x 4 bytes
    LONG flags;
    LONG paletteSize;
    LONG reservedEntries;
    LONG colorResolution;
};
extern DISPLAYSTRUCT *DisplayInfo;  // null until the display is set up

// Flags of DISPLAYSTRUCT.
enum { DISPLAY_BITBLT = 0x1, DISPLAY_PALETTE8 = 0x100, DISPLAY_CAPS4096 = 0x1000 };
// Rows per band of ZStretchDIBits' fallback (ROWS=, default 50).
extern int RowsPerBand;

// Screen output. InitDisplay answers 1, or 0 after its message; ExitDisplay
// frees what it made, the shared palette and the band scratch.
int InitDisplay(void);
void ExitDisplay(void);
int InitDIBSection(void);
void FreeDIBSections(void);
// Grows the screen DIB section to at least height rows (under ImageLock);
// 1 when a new one was made.
int GetStretchDIBSection(IMAGEWINSTRUCT *image, int height);
// The screen DIB section at least width x height (widened for canvases
// wider than the screen): its memory DC, bits (bottom-up), width and
// height in pixels; answers its bits per pixel (32 or 8), 0 when there is none.
// Call and use under ImageLock.
int GetScreenDIBSection(IMAGEWINSTRUCT *image, LONG width, LONG height, HDC *dc, BYTE **bits, LONG *sectionWidth,
                        LONG *sectionHeight);
// The 552-byte DIB-section header block (header and indices 0..255).
BITMAPINFO *GetDIBSectionHeader(void);
// StretchDIBits that calibrates deep rows (flags 0x200: already
// calibrated); answers the source rows drawn, 0 on failure. Exported.
extern "C" int ZStretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                              int hSrc, const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop, DWORD flags);
// 16-bit, 3- or 4-byte rows to 1 (grey) or 3 bytes per pixel; answers the
// bytes written. Widening runs backwards, so src and dst may coincide.
int ConvertRowToScreen(const BYTE *src, BYTE *dst, int count, int srcBytes, int dstBytes);
void FreeStretchScratch(void);
int IsRectZero(const RECT *r);
// The display calibration of a row (identity until calibration exists);
// answers the calibrated row.
BYTE *CalibrateBuffer(BYTE *row, int count, int bytesPerPixel, int copy);

// The shared 6 x 6 x 6 cube palette and the screen's ordered dither.
int CreateSharedDitherPalette(void);
void FreeSharedDitherPalette(void);
HPALETTE GetSharedPalette(void);
const LOGPALETTE *GetSharedLogPalette(void);
// Level (v / 51), remainder and the 16 x 16 threshold matrix [x][y].
void BuildCubeTables(LONG *level, LONG *rem, LONG (*matrix)[16]);
LONG CubeThreshold(int x, int y);
int PaletteIndexTableSize(void);
int SetImagePaletteMode(IMAGEWINSTRUCT *image, int mode, int unused);
int UseSharedPalette(IMAGEWINSTRUCT *image);
int CreateImagePalette(IMAGEWINSTRUCT *image, const DISPPALSTRUCT *initial);
void FreeImagePalette(IMAGEWINSTRUCT *image);
HPALETTE GetImagePaletteHandle(IMAGEWINSTRUCT *image);
// restore 0: select and realize the record's palette (-1 without one);
// restore 1: select the previous palette back into the same DC.
int SelectImagePalette(IMAGEWINSTRUCT *image, HDC dc, int restore);
// Ordered dither of rows (calibrated first) to cube indices; output rows
// are padded to 4 bytes.
void DitherRowsToPalette(const BYTE *rows, BYTE *output, int bytesPerPixel, int x0, int pixels, int count, int y0);

// The image windows (MDI children of class "CHILDCLASS" with a record), or
// with mode 0 frees the kept list; answers the count, -1 without a list.
int EnumImageWindows(HWND **list, int unused, int mode);

// Image windows ("CHILDCLASS", long 0 the record, long 4 the canvas) and
// their canvases ("CHILDIMAGECLASS", long 0 the record); phantom windows
// are hidden image windows for off-screen images. All of them belong to
// the user-interface thread.
LRESULT CALLBACK ImageChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ImageCanvasWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PhantomWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PhantomImageWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The canvas of an image window, made on its WM_CREATE and kept in its
// window long 4.
HWND CreateImageCanvas(HWND hwnd);
// A hidden image window under the parent, with a zero-allocated record
// (phantom flag, progress record, busy mutex) in long 0 of it and its
// canvas; null after the failure is reported.
HWND CreatePhantomWindow(HWND parent);
// 1 when the record's busy mutex is held by another thread.
int IsImageBusy(IMAGEWINSTRUCT *record);
// Mouse and key input of a canvas to the calling thread's current tool:
// 0 when the tool took it, else the caller runs the default procedure.
LRESULT RouteCanvasInput(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
// Passes the message to the brush or fill tool when it is the overlay (or,
// without one, the current tool); 1525 deactivate, 1526 activate.
LRESULT NotifyPaintTools(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
enum { UM_PAINTTOOLOFF = 1525, UM_PAINTTOOLON = 1526 };
// Moves the cursor by the nudge step for a cursor key: 1 when it moved.
int NudgeCursorByKey(IMAGEWINSTRUCT *record, UINT key);
// The zoom and scroll tools: 0 handled, 1 not handled.
LRESULT ZoomToolProc(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ScrollToolProc(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
// 1 when the window may close, 0 when it stays (unsaved objects kept).
int QuerySaveObjectsOnClose(IMAGEWINSTRUCT *record);
// Queue handlers of WINDOW:SELECT and of WINDOW:NEXT and WINDOW:PREVIOUS.
int QueueWindowSelect(HWND window, QUEUESTRUCT *queue, int phase);
int QueueWindowNext(HWND window, QUEUESTRUCT *queue, int phase);
// The cursor for the mouse position over the record's window; keysOnly 1
// leaves the cursor alone outside the canvas.
void UpdateImageCursor(IMAGEWINSTRUCT *record, int keysOnly);
// The nudge step of the cursor keys: 1 or KeyRepeatTimes.
extern int NudgeStep;
// 1 when some image window's image is busy, except the given record's own
// while a queue works on it.
int AnyImageWindowBusy(IMAGEWINSTRUCT *record);
BOOL CALLBACK FindBusyImageProc(HWND hwnd, LPARAM lParam);
// Installs the frame's menu in the MDI client with its window sub-menu.
void SetImageMenu(int drawMode);

// A window's view cache: its visible canvas pixels, 32 bits each, and on
// palette displays their cube-palette indices. Zero-allocated; every field
// changes under ImageLock.
struct VIEWCACHESTRUCT {
    DWORD state;        // VIEW_* bits
    RECT dirty;         // stored but not yet shown during a batch (right, bottom exclusive)
    LONG pendingRows;   // rows stored since the last flush
    LONG flushLimit;    // flush after this many rows with VIEW_FLUSHLIMIT
    LONG lastBand;      // temporary cache: band of the last row stored
    LONG lastRow;       // temporary cache: canvas row last stored
    LONG width;         // pixels per row: the canvas client width
    LONG height;        // rows: the canvas client height, or a temporary cache's band height
    LONG bytesPerPixel; // 4
    LONG rowPad;        // bytes taking each palette row to a multiple of 4
    BYTE *pixels;       // width x height x 4: blue, green, red, spare; row 0 the canvas top
    BYTE *palettePixels;  // palette displays: (width + rowPad) x height indices
};

// State bits of a view cache.
enum {
    VIEW_FLUSHLIMIT = 0x4,      // flush the dirty rectangle every flushLimit rows
    VIEW_DIRTY = 0x200,         // parts are stale: the next paint reads its area from the image
    VIEW_REPAINT = 0x800,       // the whole cache is stale
    VIEW_BATCH = 0x20000,       // a batch is running
    VIEW_PALSTALE = 0x80000,    // the palette pixels are out of date
    VIEW_PALSCROLLED = 0x100000,  // ... after a scroll
    VIEW_KEEPTEMP = 0x200000,   // the batch keeps its temporary cache when it ends
    VIEW_TEMP = 0x400000,       // a temporary cache: one band of rows for one batch
};

// SetViewBatch options.
enum { BATCH_BEGIN = 1, BATCH_END = 2, BATCH_LIMIT = 4, BATCH_KEEP = 8 };

// PREFERENCES:DISPLAY CACHE= (which windows keep a cache), THOLD= (0 off, or
// refuse caches large against their image) and PAINT= (1 every window
// paints, 0 only the active one). ROWS= is RowsPerBand.
enum { CACHE_ALL = 4, CACHE_TOP = 2, CACHE_NONE = 1 };
extern int ViewCacheMode, ViewCacheThreshold, PaintAllWindows;

// WM_PAINT of a canvas: from the cache when it is clean, else from the
// image rows (kept pending while a task holds the image), then the objects.
void PaintImageWindow(HWND canvas, PAINTSTRUCT *paint);
// The cache of the record's canvas: 1 when made (marked repaint due).
int CreateViewCache(IMAGEWINSTRUCT *img);
int RecreateViewCache(IMAGEWINSTRUCT *img);
void FreeViewCache(IMAGEWINSTRUCT *img);
int CreateTempViewCache(IMAGEWINSTRUCT *img, int rows);
// Options BATCH_*: begin (with a flush limit of count rows), end (keep the
// temporary cache); 1 when something was done.
int SetViewBatch(IMAGEWINSTRUCT *img, int options, HDC dc, int count, int unused);
// Shows 4-byte pixels x0..x1 on canvas row y, through the cache when the
// window has one; 1 when handled.
int PutViewRow(IMAGEWINSTRUCT *img, const BYTE *row, int x0, int x1, int y, int unused);
// Copies the row into cache row y (dither 1: also its palette indices).
int StoreViewRow(IMAGEWINSTRUCT *img, const BYTE *row, int x0, int x1, int y, int dither);
// Shows the canvas rectangle (right, bottom exclusive) from the cache, or
// from the image without one; dc null: the canvas's own.
int FlushView(HWND canvas, IMAGEWINSTRUCT *img, HDC dc, const RECT *rect);
int PaintViewCache(HWND canvas, IMAGEWINSTRUCT *img, HDC dc, const RECT *rect);
// Marks the cache repaint due; 0 without one.
int InvalidateView(IMAGEWINSTRUCT *img);
// Moves the cache contents as ScrollWindowEx moves the canvas; 1 when moved.
int ScrollView(IMAGEWINSTRUCT *img, int dx, int dy, int unused);
// Requests 0x200, 0x800, 0x400, 0x1000 (see the cache states); answers -1
// (no full cache), 0 clean, 512 dirty or 2048 repaint due.
int SetViewState(IMAGEWINSTRUCT *img, DWORD request);
int ViewCacheBandRow(const VIEWCACHESTRUCT *cache, int y, int *band);
int IsInViewCache(IMAGEWINSTRUCT *img, int x, int y);
// The canvas pixels (4 bytes each) of image columns ix0..ix1 of an image
// row read into span: *out gets a MemAlloc'd row (the caller frees it) of
// the visible columns from the answer on; -1 when the row or the columns
// are not in view.
int RenderViewRowFromImage(HWND canvas, const BYTE *span, BYTE **out, int ix0, int ix1, int imageRow);

// The colour cube for the file writers; the tables belong to the calling
// thread and are built per file. CubeBuildPalette fills 216 entries with
// the cube's colours. CubeInitDither builds the ordered dither's tables and
// CubeDitherRow turns a row of 32-bit pixels into cube indices in place
// (byte i the index of pixel i), the threshold taken from phase.x rising
// per pixel and phase.y.
void CubeBuildPalette(RGBQUAD *entries);
void CubeInitDither(void);
void CubeDitherRow(BYTE *row, DWORD count, POINT phase);
// CubeBuildLevels allocates the error buffer (count x 6 bytes, zeroed; the
// caller frees it with MemFree) and builds the diffusion tables for levels
// values per channel, the quantisation table ({output, signed error} per
// value 0..255) into quantTable when given: 0 or -3. It replaces the
// ordered dither's remainder table. CubeDiffuseRow diffuses one row in
// place through quantTable or the thread's own (the fourth channel is
// left); CubeMapRow turns a diffused 32-bit row into cube indices in place.
int CubeBuildLevels(BYTE **errorBuffer, DWORD count, WORD *quantTable, int levels);
void CubeDiffuseRow(BYTE *row, BYTE *errorBuffer, DWORD count, WORD *quantTable, int channels);
void CubeMapRow(BYTE *row, DWORD count);

// An image's grid record (29 values) and rulers record (601 values): the
// first value is the state; the options dialogs own the rest.
struct GRIDSTRUCT {
    LONG state;                  // GRID_ON or GRID_OFF
    LONG values[28];
};
struct RULERSTRUCT {
    LONG state;                  // RULERS_ON or RULERS_OFF
    LONG values[600];
};
enum { GRID_ON = 31401, GRID_OFF = 31402, RULERS_ON = 31501, RULERS_OFF = 31502 };

// Window links (windowlink.cpp): whether the image follows linked windows;
// the link dialog (1 OK) over the tool state's block; applying (on 1) or
// removing (0) a link, 0 when done.
int HasWindowLink(IMAGEWINSTRUCT *record);
int WindowLinkDialog(HWND window, BYTE *block);
int ApplyWindowLink(IMAGEWINSTRUCT *record, const BYTE *block, int on);

// Grid and rulers options (gridrulers.cpp): the default records, the
// dialogs (1 OK) and an image's own record made (make 1).
extern GRIDSTRUCT DefaultGridRecord;
extern RULERSTRUCT DefaultRulerRecord;
int GridOptionsDialog(HWND window, GRIDSTRUCT *grid);
GRIDSTRUCT *AllocGridRecord(IMAGEWINSTRUCT *record, int make);
int RulerOptionsDialog(HWND window, RULERSTRUCT *rulers);
RULERSTRUCT *AllocRulerRecord(IMAGEWINSTRUCT *record, int make);
void ShowHideRulers(HWND window);
// An image point to the ruler unit of the image, in place: a position from
// the ruler origin with flags bit 0, else a size. Answers the decimals the
// values carry (0 pixels, 2 inches, 1 millimetres and points): 0 and the
// point unchanged while the image shows no rulers.
int RulerPointToUnits(IMAGEWINSTRUCT *record, POINT *point, int flags);

// The page setup of an image's print; lengths in inches. The tool state
// holds the default record as 440 bytes.
struct PAGESETUPSTRUCT {
    double leftMargin, topMargin;
    double width, height;        // height 0: derived from the width
    LONG unit;
    WORD aspectX, aspectY;
    char caption[256];
    BYTE rest[144];              // caption layout, marks and wedge: the page setup dialog's
};
static_assert(sizeof(PAGESETUPSTRUCT) == 440, "the page setup record is 440 bytes");

// Printing (printing.cpp): the print task, the page setup dialog over the
// tool state's block (1 OK), an image's page-setup record made (make 1).
int PrintImage(IMAGEWINSTRUCT *record);
int PageSetupDialog(HWND window, BYTE *block);
PAGESETUPSTRUCT *AllocPageSetup(IMAGEWINSTRUCT *record, int make);

// Full screen view (imagebusy.cpp).
int ToggleFullScreen(HWND window);

// View geometry. Zoom ratios: numerator (screen pixels) in the low word,
// denominator (image pixels) in the high word.
extern int InitialViewPercent, Correct1To1, FullScreenView;
extern SHORT ScreenAspect[2];  // ASPECT=; the second is the screen pixel aspect, percent
int GetScreenAspect(void);     // ScreenAspect[1], 100 while unset
extern const DWORD BuiltInZoomRatios[20];  // 8:1 .. 1:512, then 0
void FillZoomTables(const LONG counts[2], const LONG last[2], const DWORD ratios[2], const LONG starts[2],
                    WORD *tables[2]);
// Rebuilds both zoom tables from the zoom state, under ImageLock.
void BuildZoomTables(IMAGEWINSTRUCT *image);
void FitViewToAspect(LONG imageWidth, LONG imageHeight, LONG *w, LONG *h, double screenAspect, double imageAspect,
                     double *xScale, double *yScale);
// The fit zoom and view size for the MDI client; set: reset the view to them.
void GetInitialViewSize(IMAGEWINSTRUCT *image, int set);
// The clamped amount a scroll code moves the view along one axis.
LONG ScrollAmount(IMAGEWINSTRUCT *image, int vertical, int code, int position);
// A move d of the view along one axis (subtracted from the scroll origin),
// cut so that the scaled image keeps covering the view.
LONG ClampScrollAmount(IMAGEWINSTRUCT *image, int vertical, LONG d);
int ScrollImageView(HWND canvas, UINT message, int code, int position);
// The zoom list: the built-in ratios with the record's fit zoom inserted
// (or replacing its equal), trimmed of reductions that make the image
// smaller than 200 x 200; ZoomIndex is the record's zoom.
extern DWORD ZoomList[20];
extern int ZoomCount, ZoomIndex;
void BuildZoomList(IMAGEWINSTRUCT *image);
int GetZoomIndex(int *highest);
// Rebuilds the list and View > Select (item 2 of item 2 of the menu).
void BuildZoomMenu(HWND canvas, HMENU menu);
// Lays the canvas out in its image window (lParam: the client size):
// view size, centring, border, scroll bars, clip region, tables and cache.
void LayoutImageWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, int redraw);
// The scroll bars of the canvas for the view: 1 when the bar is shown.
int UpdateHScrollBar(HWND canvas, IMAGEWINSTRUCT *image);
int UpdateVScrollBar(HWND canvas, IMAGEWINSTRUCT *image);
// The zoom commands 6200, 6201, 6205 (with index), 6235 and 6236 about a
// canvas point (in, canvas coordinates; flipped on return).
void ZoomImageWindow(HWND canvas, int command, int index, POINT *point);
// The zoom list index that shows the canvas rectangle, or -1.
int ZoomToRect(HWND canvas, const RECT *rect);
// Canvas points (y down) to image pixels (rows counted from the bottom)
// and back: null when outside the view or the tables; the Ex forms and
// WindowPointToImage extrapolate and answer 0 then.
POINT *ViewPointToImage(IMAGEWINSTRUCT *image, const POINT *flipped, POINT *imagePoint);
POINT *ImagePointToWindow(IMAGEWINSTRUCT *image, const POINT *imagePoint, POINT *canvasPoint);
int ImagePointToWindowEx(IMAGEWINSTRUCT *image, const POINT *imagePoint, POINT *canvasPoint);
int WindowPointToImage(IMAGEWINSTRUCT *image, const POINT *canvasPoint, POINT *imagePoint);
int WindowRectToImage(IMAGEWINSTRUCT *image, const RECT *canvasRect, RECT *imageRect);

// Shows the canvas rectangle from the view cache through the DC (null:
// the record's paint DC).
int FlushView(HWND canvas, IMAGEWINSTRUCT *image, HDC dc, const RECT *rect);

#endif
