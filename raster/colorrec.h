// The colour record: one colour held in RGB, HLS and CMYK at once.
#ifndef PELLORA_RASTER_COLORREC_H
#define PELLORA_RASTER_COLORREC_H

#include "win32.h"

// Bytes 0..3 form a BGRA pixel and bytes 8..12 a CMYK pixel with its alpha,
// so rows of either model can be filled straight from the record.
struct COLORSTRUCT {
    BYTE blue, green, red, alpha;                // 0..3
    BYTE saturation, lightness, hue, hlsAlpha;   // 4..7, hue 0..255
    BYTE yellow, magenta, cyan, black, cmykAlpha; // 8..12
    BYTE spare[3];                               // 13..15
};

#endif
