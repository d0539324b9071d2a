// Raster operations and colour: the records and routines that other
// subsystems call. Each module of raster/ declares the rest of its own
// interface in its own header.
#ifndef PELLORA_RASTER_H
#define PELLORA_RASTER_H

#include "win32.h"
#include "raster/colorrec.h"

// ConvertColorRecord modes: the model the record is completed from.
#define COLOR_FROM_RGB 0
#define COLOR_FROM_HLS 1
#define COLOR_FROM_CMYK 2

// ConvertCMYKRow directions.
#define CMYK_TO_RGB 1
#define RGB_TO_CMYK 0

// Merge flags of a source row.
#define MERGE_STRAIGHT 0x1      // source alpha straight; clear: premultiplied
#define MERGE_KEEPALPHA 0x2     // keep the target's alpha
#define MERGE_DOUBLEBASE 0x4    // Double Expose when no mode bit is set
#define MERGE_MULTIPLYBASE 0x8  // Multiply when no mode bit is set
#define MERGE_COPY 0x10         // premultiplied source written without merging
#define MERGE_ADD 0x20
#define MERGE_DARKER 0x40
#define MERGE_DIFFERENCE 0x80
#define MERGE_DOUBLE 0x100
#define MERGE_LIGHTER 0x200
#define MERGE_MULTIPLY 0x400
#define MERGE_SUBSOURCE 0x800
#define MERGE_SUBTARGET 0x1000
#define MERGE_MODEMASK 0x1fec   // any of these: the row is merged by mode

struct tagCMYKCALSTRUCT;
struct IMAGEWINSTRUCT;

// The colour pick tool's canvas input; 0 when it took the message.
LRESULT EyedropperClick(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
// The CMYK sample picker's canvas input; 0 when it took the message.
LRESULT CMYKSamplePick(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);

// The display calibration and the densitometer.
void InitDisplayCalibration(int on);
int DensitometerShow(void);
void DensitometerDestroy(void);
// The densitometer's reading at the pointer (lParam: its position).
void DensitometerUpdate(IMAGEWINSTRUCT *record, void *options, LPARAM position);
extern BYTE DensitometerOptions[16];

void ConvertColorRecord(COLORSTRUCT *color, int mode);
int PickColor(HWND owner, COLORSTRUCT *color, int chooser);
void PaintColorSwatch(HWND control, const COLORSTRUCT *color, int flags);

int MergeRowIntoWindow(HWND window, BYTE *source, int x0, int x1, int y, DWORD readFlags,
                       DWORD writeFlags, int opacity, DWORD mergeFlags);
void AlphaCompositeRow(const BYTE *source, BYTE *target, DWORD count, DWORD flags,
                       const BYTE *alphaTable, DWORD bytesPerPixel);
void ConvertCMYKRow(struct tagCMYKCALSTRUCT *record, BYTE *pixels, DWORD count,
                    DWORD bytesPerPixel, int direction);
int ConvertRowFormat(BYTE *row, DWORD count, DWORD bytesIn, DWORD bytesOut, int modelIn,
                     int modelOut);

struct RAMPSTRUCT;

// The raster commands' dialogs (1 OK) and mask operations (rastercmds.cpp).
enum { DENSITY_AVERAGE = 2945, MaxDensitometerRadius = 255 };
extern void *DensitometerSamples;   // (2r+1) squared entries of 8 bytes
int ColorPaletteDialog(HWND owner, COLORSTRUCT *palette, COLORSTRUCT *color, RAMPSTRUCT *ramp, int mode);
int DensitometerOptionsDialog(HWND owner, BYTE *options);
// Makes the sample table again for the sample method and radius: 0 or -3.
int ResizeDensitometerSamples(int method, int radius);
void DensitometerHide(void);
int DisplayCalibrationDialog(HWND window, void *calibration);
int CMYKCalibrationDialog(HWND window, void *calibration);
int AlphaMaskSaveCmd(HWND window);
int AlphaMaskLoadCmd(HWND window, int command);
int AlphaMaskOpCmd(HWND window, int command);
int AlphaMaskDialog(HWND window, LONG *mask);
int ColorPlaneDialog(HWND window, BYTE *block);
void WarpToolHook(BYTE *warp, HWND window, int code);

#endif
