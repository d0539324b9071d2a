// Object row output: the spans of the scan converter and the pen written
// into the calling thread's preview buffer, into its crop mask, through the
// crop mask into the preview, or into the image's own rows; and the life
// of the preview buffer and the crop mask. Span pixels are 4 bytes (three
// colour bytes, then alpha) for the preview and the mask, and of the
// image's bytes per pixel (alpha last) into the image.
#ifndef PELLORA_OBJECTS_OBJROW_H
#define PELLORA_OBJECTS_OBJROW_H

#include "objects/objects.h"
#include "objects/pixbuf.h"

// The span writers' answer when their scratch row cannot be made.
#define SpanOutOfMemory (-14)

// Row flags of the image store that the row writes pass on (never set).
extern int ImageRowOption2, ImageRowOption4;

int BeginPreviewRows(IMAGEWINSTRUCT *image);
int BeginWhitePreviewRows(IMAGEWINSTRUCT *image);
void CopyPreviewRows(PIXBUFSTRUCT *target);
void ShowPreviewRows(IMAGEWINSTRUCT *image, const INT *rect);
void EndPreviewRows(IMAGEWINSTRUCT *image);
void DiscardPreviewRows(void);
int NewCropMask(IMAGEWINSTRUCT *image);
void FreeCropMask(IMAGEWINSTRUCT *image);

void WriteOpaqueSpan(BYTE *span, int x1, int x2, int y, IMAGEWINSTRUCT *image);
int WriteObjectSpan(const BYTE *colorRow, int x1, int x2, int y, IMAGEWINSTRUCT *image);
int WriteMaskedSpan(BYTE *colorRow, int x1, int x2, int y, const BYTE *coverage,
                    IMAGEWINSTRUCT *image);
int WriteCoverageSpan(const BYTE *colorRow, int x1, int x2, int row, const BYTE *coverage,
                      IMAGEWINSTRUCT *image);
void CoverageToAlpha(const BYTE *colorRow, int x1, int x2, int row, const BYTE *coverage,
                     IMAGEWINSTRUCT *image);

#endif
