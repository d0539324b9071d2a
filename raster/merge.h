// Merging rows into an image: the Normal and mode blends of straight and
// premultiplied sources, opacity, the mask step, row format conversion and
// MergeRowIntoWindow. Rows are count pixels of N bytes, alpha last.
#ifndef PELLORA_RASTER_MERGE_H
#define PELLORA_RASTER_MERGE_H

#include "raster/raster.h"

// ConvertRowFormat colour models.
#define ROWMODEL_RGB 1
#define ROWMODEL_CMYK 2

// MultiplyRowAlphaByMask flags.
#define MASKSTEP_INVERT 0x1
#define MASKSTEP_STRAIGHT 0x2

// 1 (the default): four-byte rows take the fast paths of the Normal blend;
// 0: every row goes through the plain per-pixel loops, the reference the
// fast paths are checked against. The bytes are the same either way.
extern int MergeFastRows;

// The merge mode of a flags word, 0 (Normal) to 8 (Subtract Target) in the
// order of the commands 6430..6438.
int MergeModeOfFlags(DWORD mergeFlags);
// One channel of a mode: t the target value, s the source value.
int MergeModeValue(int mode, int t, int s);

// How many of count pixels from the left (fromRight 0) or the right are
// clear (alpha 0); count when all are.
DWORD CountClearPixels(const BYTE *row, DWORD count, DWORD bytesPerPixel, int fromRight);

void MergeRowStraight(const BYTE *source, BYTE *target, DWORD count, DWORD bytesPerPixel,
                      DWORD protect);
void MergeRowPremultiplied(const BYTE *source, BYTE *target, DWORD count, DWORD bytesPerPixel,
                           DWORD protect);
void MergeRowModeStraight(const BYTE *source, BYTE *target, DWORD count, DWORD bytesPerPixel,
                          DWORD protect, DWORD mergeFlags);
void MergeRowModePremultiplied(const BYTE *source, BYTE *target, DWORD count,
                               DWORD bytesPerPixel, DWORD protect, DWORD mergeFlags);
void MergeRowModeStraightCMYK(const BYTE *source, BYTE *target, DWORD count, DWORD protect,
                              DWORD mergeFlags);
void MergeRowModePremultipliedCMYK(const BYTE *source, BYTE *target, DWORD count, DWORD protect,
                                   DWORD mergeFlags);
void PasteRowThroughAlpha(const BYTE *source, BYTE *target, DWORD count, DWORD bytesPerPixel,
                          DWORD flags);
void BlendRowOpacity(BYTE *row, const BYTE *saved, int opacity, DWORD count, DWORD bytesPerPixel);
void MultiplyRowAlphaByMask(BYTE *source, const BYTE *maskPixels, DWORD count,
                            DWORD bytesPerPixel, DWORD flags);

#endif
