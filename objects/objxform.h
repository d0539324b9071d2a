// Transforms, angles and object units: the transform arithmetic, the view
// mapping each document keeps, the conversions between object units, image
// pixels, window pixels and the supersampled device grid, and two
// nearest-neighbour row resamplers.
#ifndef PELLORA_OBJECTS_OBJXFORM_H
#define PELLORA_OBJECTS_OBJXFORM_H

#include "objects/objects.h"

void RotatePoint(INT angle, INT *x, INT *y, double sine, double cosine);
void RotateVector(INT angle, INT length, INT *x, INT *y);
void InverseXformPoint(const XFORMSTRUCT *xform, INT *x, INT *y, double sine, double cosine);
void ComposeXform(XFORMSTRUCT *out, const XFORMSTRUCT *outer, XFORMSTRUCT *inner);
// The image centre in object units.
void ImageCentreToObject(INT *x, INT *y, IMAGEWINSTRUCT *image);

void ShrinkRowNearest(BYTE *row, int width, int count, int step, int fraction, int bytesPerPixel);
void StretchRowNearest(BYTE *row, int width, int count, int repeat, int fraction,
                       int bytesPerPixel);

#endif

// The resolution text objects are laid out at (dots per inch): the image's
// horizontal resolution, or 300 when it has none; set with the view mapping.
extern int TextResolution;

void SetObjectViewMapping(IMAGEWINSTRUCT *image);
void SetRenderViewMapping(IMAGEWINSTRUCT *image);
void BeginSupersample(IMAGEWINSTRUCT *image);
void EndSupersample(IMAGEWINSTRUCT *image);

void UnitsToPixels(const IMAGEWINSTRUCT *image, INT *x, INT *y);
void UnitsToWindowSize(const IMAGEWINSTRUCT *image, INT *w, INT *h);
void WindowToUnitsSize(const IMAGEWINSTRUCT *image, INT *w, INT *h);
void UnitsToDeviceSize(const IMAGEWINSTRUCT *image, INT *w, INT *h);
void WindowToUnits(IMAGEWINSTRUCT *image, INT *x, INT *y);
void UnitsToDevice(IMAGEWINSTRUCT *image, INT *x, INT *y);
int WindowToImage(IMAGEWINSTRUCT *image, INT *x, INT *y);
void ImageToWindow(IMAGEWINSTRUCT *image, INT *x, INT *y);
