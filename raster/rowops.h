// Pixel-row primitives: compositing with channel protection, alpha moves,
// blends through a mask, noise, and the HLS row steps of colorize. Each is
// one pass over count pixels of N bytes, alpha last; N below 1 counts as 4.
#ifndef PELLORA_RASTER_ROWOPS_H
#define PELLORA_RASTER_ROWOPS_H

#include "raster/raster.h"

// AlphaCompositeRow flags above the protect bits: the target alpha mode and,
// in bits 16..31, the fill value.
#define COMPOSITE_ERASE 0x4000
#define COMPOSITE_FILL 0x8000

void CopyAlphaRow(const BYTE *source, BYTE *target, DWORD count, int invert, DWORD bytesPerPixel);
void MultiplyAlphaRow(const BYTE *source, BYTE *target, DWORD count, int invert,
                      DWORD bytesPerPixel);
void BlendRowThroughMask(const BYTE *source, BYTE *target, const BYTE *mask, DWORD count,
                         DWORD protect, const BYTE *maskTable, DWORD bytesPerPixel);
void ExtractInsertAlphaRow(BYTE *destination, const BYTE *source, DWORD count, int insert,
                           DWORD bytesPerPixel);
void AddNoiseRow(const BYTE *source, BYTE *target, DWORD count, const DWORD *amounts, WORD seed,
                 DWORD bytesPerPixel);
void RGBToHLSRow(BYTE *row, DWORD count);
void HLSMergeRow(BYTE *source, const BYTE *target, DWORD count, DWORD protect);
LRESULT CALLBACK BrushToolProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The target alpha b after a source alpha a is laid over it.
static inline int UnionAlpha(int a, int b)
{
    if (b == 0)
        return a;
    if (b == 255)
        return 255;
    return 255 - (((255 - a) * (255 - b) + 128) >> 8);
}

#endif
