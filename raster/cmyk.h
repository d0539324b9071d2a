// CMYK separation: the tables of a CMYK calibration record, the row
// conversion between CMYK and RGB pixels, and the CLT and CLC files.
#ifndef PELLORA_RASTER_CMYK_H
#define PELLORA_RASTER_CMYK_H

#include "raster/raster.h"

#define CMYKCurveCount 9
#define CMYKMaxPoints 128

// CMYKCALSTRUCT flags.
#define CMYKCAL_LOADED 0x1
#define CMYKCAL_NEWSAMPLE 0x4
#define CMYKCAL_DRAGCHANGED 0x10
#define CMYKCAL_SAMPLEPAINTED 0x40
#define CMYKCAL_FIRSTSAMPLE 0x80
#define CMYKCAL_REREADFIRST 0x100
#define CMYKCAL_REDRAWALL 0x200
#define CMYKCAL_REDRAWTARGET 0x400
#define CMYKCAL_PREVIEWED 0x800
#define CMYKCAL_CHANGEDSINCEPREVIEW 0x1000
#define CMYKCAL_CHANGED 0x2000

// One control point of a separation curve: x and y 0..255.
typedef struct tagCMYKPOINTSTRUCT {
    INT x;
    INT y;
    FLOAT slope;
} CMYKPOINTSTRUCT;

// One CMYK calibration record. Tables 0..5 correct one ink by another
// (magenta from cyan, yellow from cyan, yellow from magenta, cyan from
// magenta, cyan from yellow, magenta from yellow), 6 is the grey balance,
// 7 the black and 8 the output table.
typedef struct tagCMYKCALSTRUCT {
    DWORD showMask;          // bit t: curve t drawn in the dialog's graph
    INT curve;               // the curve selected in the dialog, 0..8
    INT sampleWidth;         // pixels of the image sample the dialog previews
    INT sampleHeight;
    void *samplePixels;      // in the format of the image they come from, or null
    INT param[CMYKCurveCount];  // 0..6 percentages, 7 and 8 gammas in hundredths
    INT pointCount;          // control points of every curve (same x positions)
    BYTE table[CMYKCurveCount][256];
    CMYKPOINTSTRUCT point[CMYKCurveCount][CMYKMaxPoints];
    INT *paramLink;          // the dialog's copy: its own param field; else null
    INT curveCount;          // 9
    HDC graphDC;             // the dialog's curve graph while it runs
    HGDIOBJ graphOldBrush;
    DWORD flags;             // CMYKCAL_*
    INT sampleRect[4];       // left, bottom, right, top in image rows
    INT firstSampleRect[4];
} CMYKCALSTRUCT;

// The black threshold of under-colour removal. The tool state carries it for
// every thread; nothing changes it.
#define CMYKBlackThreshold 128

// The program-wide record, and each thread's active and edited records (the
// CMYK dialog points the user-interface thread at its copy while it runs).
// Every thread starts with the program-wide record active and none edited.
extern CMYKCALSTRUCT CMYKCalibration;
CMYKCALSTRUCT *GetActiveCMYKCal(void);
void SetActiveCMYKCal(CMYKCALSTRUCT *record);
CMYKCALSTRUCT *GetEditedCMYKCal(void);
void SetEditedCMYKCal(CMYKCALSTRUCT *record);

// File names of the separation tables (PREFERENCES:CMYK): at start-up
// "DEFAULT.CLT" and "DEFAULT.CLC" in the program folder.
extern char CMYKTableFile[MAX_PATH];
extern char CMYKCurveFile[MAX_PATH];

struct IMAGEWINSTRUCT;

// CMYK to RGB with the image's bytes per pixel: the row converter of CMYK
// image records.
void ConvertCMYKRowOfImage(IMAGEWINSTRUCT *image, BYTE *pixels, DWORD count);
extern "C" __attribute__((visibility("default"))) void PBConvertCMYKtoRGB(BYTE *pixels, int count,
                                                                          DWORD bytesPerPixel);
void BuildCMYKTables(CMYKCALSTRUCT *record);
int ReadCMYKTables(const char *cltPath, char *clcPath, CMYKCALSTRUCT *record);
int WriteCMYKTables(const char *cltPath, const char *clcPath, const CMYKCALSTRUCT *record,
                    const char *openMode);
void InitCMYKTables(int start);
void SetDefaultControlPoints(CMYKCALSTRUCT *record, int curve);
double SlopeBetween(int x0, int y0, int x1, int y1);

#endif
