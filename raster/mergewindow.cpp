// MergeRowIntoWindow: finished rows enter an image window's rows through the
// image's mask, colour model, channel protection, noise and opacity.
#include <string.h>

#include "raster/merge.h"

#include "imagestore/imagestore.h"
#include "raster/rowops.h"

// The thread's two scratch rows: the target row read from the image, and its
// unmerged copy for opacity.
static thread_local BYTE MergeTargetRow[MaxImageSize * 5];
static thread_local BYTE MergeSavedRow[MaxImageSize * 5];

static bool NoiseOn(const IMAGEWINSTRUCT *img)
{
    for (int k = 0; k < 4; k++)
        if (img->channelValues[k] != 0)
            return true;
    return false;
}

// Merges count = x1 - x0 + 1 source pixels (of the image's bytes per pixel,
// changed in place) into columns x0..x1 of image row y, through the image's
// mask, colour model, channel protection and noise. Answers 0 or the row
// store's result code.
int MergeRowIntoWindow(HWND window, BYTE *source, int x0, int x1, int y, DWORD readFlags,
                       DWORD writeFlags, int opacity, DWORD mergeFlags)
{
    IMAGEWINSTRUCT *img = (IMAGEWINSTRUCT *)GetWindowLongPtrA(window, 0);
    if (!img)
        return -4;
    const long long span = (long long)x1 - x0 + 1;
    const DWORD n = img->bytesPerPixel;
    if (span < 1)
        return 0;
    if (span > (long long)MaxImageSize || n < 1 || n > 5)
        return -4;  // wider than any image row, or not a pixel row at all
    DWORD count = (DWORD)span;
    const bool straight = mergeFlags & MERGE_STRAIGHT;
    const bool copy = !straight && (mergeFlags & MERGE_COPY);
    const bool hls = img->colorModel == MODEL_HLS;
    const bool masked = img->maskState != MASK_OFF;
    const bool noise = NoiseOn(img);

    // Clear source pixels leave their target pixels as they are, so the
    // clear ends of the span need not be read or written. Not in copy mode
    // (it writes them), nor with noise (its sequence runs over the whole
    // span), nor where the mask or colorize change the source in place. A
    // wholly clear span still writes one pixel, so the row is marked as
    // written all the same. The Normal blend of four-byte pixels at full
    // opacity passes over clear runs by itself, so there the ends are left
    // to it: a row merged in place is neither copied in nor out.
    const bool blendSkipsClear =
        n == 4 && !(mergeFlags & MERGE_MODEMASK) && opacity >= 255 && !(img->protectBits & 7);
    if (MergeFastRows && !copy && !noise && !masked && !hls && !blendSkipsClear) {
        const DWORD left = CountClearPixels(source, count, n, 0);
        const DWORD right = left == count ? count - 1 : CountClearPixels(source, count, n, 1);
        const DWORD skip = left == count ? 0 : left;
        source += (size_t)skip * n;
        x0 += (int)skip;
        x1 -= (int)right;
        count = (DWORD)(x1 - x0 + 1);
    }

    DWORD protect = img->protectBits;
    if (hls)
        protect &= ~7u;  // the colour channels are steered by colorize instead
    if (masked)
        protect |= 1u << (n - 1);  // the mask lives in the target's alpha

    // A row in a block in memory is merged where it lies; any other is
    // read into the scratch row and written back. In copy mode the target
    // is only made present, unless the mask or colorize needs to see it.
    BYTE *target = MergeFastRows ? LockVImageRow(img, x0, x1, y, writeFlags) : nullptr;
    const bool inPlace = target != nullptr;
    if (!inPlace) {
        target = MergeTargetRow;
        const bool readTarget = !copy || masked || hls;
        const int rc = GetVImageRow(window, readTarget ? target : nullptr, x0, x1, y, readFlags);
        if (rc != 0)
            return rc;
    }
    const bool blendOpacity = opacity < 255 && !copy;
    if (blendOpacity)
        memcpy(MergeSavedRow, target, (size_t)count * n);

    if (masked)
        MultiplyRowAlphaByMask(source, target, count, n,
                               (img->maskMode == MASK_INVERTED ? MASKSTEP_INVERT : 0) |
                                   (straight ? MASKSTEP_STRAIGHT : 0));
    if (hls)
        RGBToHLSRow(source, count);
    if (noise)
        AddNoiseRow(source, source, count, (const DWORD *)img->channelValues, (WORD)CrtRand(), n);  // per-thread sequence
    if (hls)
        HLSMergeRow(source, target, count, img->protectBits);

    const bool byMode = mergeFlags & MERGE_MODEMASK;
    BYTE *row = target;
    if (straight) {
        if (byMode)
            MergeRowModeStraight(source, target, count, n, protect, mergeFlags);
        else
            MergeRowStraight(source, target, count, n, protect);
    } else if (copy) {
        row = source;
    } else if (byMode) {
        MergeRowModePremultiplied(source, target, count, n, protect, mergeFlags);
    } else {
        MergeRowPremultiplied(source, target, count, n, protect);
    }
    if (blendOpacity)
        BlendRowOpacity(target, MergeSavedRow, opacity, count, n);
    if (inPlace) {
        if (row != target)
            memcpy(target, row, (size_t)count * n);
        UnlockVImageRow(window, img, target, x0, x1, y, writeFlags);
        return 0;
    }
    return PutVImageRow(window, row, x0, x1, y, writeFlags);
}
