// The TIFF driver: slot 1 of FileDriverTable. It maps the first image of
// a file onto the image record and moves rows through the TIFF codec.
#include "imagestore/tiff.h"
#include "shell/shell.h"

#include <string.h>

namespace {

// The tags of the first image as the driver uses them.
struct TIFFTAGS {
    DWORD width, height, stripCount, rowsPerStrip, bitsPerSample, samplesPerPixel, planar, photometric,
        compression, orientation, resolutionX, resolutionY;
    // Bits of one whole pixel, bitsPerSample times samplesPerPixel: 24 for three 8-bit samples, 1
    // for a bilevel image. Separate planes do not change the value, although the samples of a
    // pixel then lie apart in the file.
    DWORD fileBits;
};

// The value of a numeric tag, or absent when GetTiffTag fails. A tag that is there with the value
// 0 yields 0 and not absent, so callers still have to test for zero where they divide or allocate
// by it.
DWORD TagValue(HANDLE file, WORD tag, DWORD absent)
{
    DWORD value = 0;
    return GetTiffTag(file, 0, tag, &value, sizeof value) ? value : absent;
}

// Whole dots per inch from the fraction in the file: 3000/10 gives 300, and 118/1 per centimetre
// gives 118 * 2.54 + 0.5, cut to 300. A zero numerator counts as no value; a zero denominator
// leaves the numerator as it is, which avoids the division.
DWORD Resolution(HANDLE file, WORD tag, DWORD fallback, bool centimetres)
{
    DWORD rational[2] = {fallback, 1};
    // The pair is set again on failure, so that the result does not depend on what a failed call
    // left in the array.
    if (!GetTiffTag(file, 0, tag, rational, sizeof rational))
        rational[0] = fallback, rational[1] = 1;
    DWORD value = rational[0] == 0 ? fallback : rational[1] ? rational[0] / rational[1] : rational[0];
    return centimetres ? (DWORD)(value * 2.54 + 0.5) : value;
}

// The tags of the first image; -5 for files without the required tags or
// with a planar configuration other than 1 and 2.
int ReadTags(HANDLE file, TIFFTAGS *t)
{
    LONG strips = GetTiffStripCount(file, 0);
    t->width = TagValue(file, TIFFTAG_IMAGEWIDTH, 0);
    t->height = TagValue(file, TIFFTAG_IMAGELENGTH, 0);
    if (strips <= 0 || t->width == 0 || t->height == 0)
        return ERR_UNSUPPORTED;
    t->stripCount = (DWORD)strips;
    // Without the tag the image counts as one strip of full height. A 0 or a value above the
    // height passes through here and is dealt with in CheckLayout.
    t->rowsPerStrip = TagValue(file, TIFFTAG_ROWSPERSTRIP, t->height);
    t->samplesPerPixel = TagValue(file, TIFFTAG_SAMPLESPERPIXEL, 1);
    // There is room for the depths of eight samples, but the first one stands for all of them when
    // fileBits is worked out.
    WORD bits[8] = {1};
    t->bitsPerSample = GetTiffTag(file, 0, TIFFTAG_BITSPERSAMPLE, bits, sizeof bits) ? bits[0] : 1;
    // One sample per pixel means one plane, so the tag is not consulted then and an odd value in
    // it cannot get the file refused. Elsewhere planar == 2 therefore implies at least two
    // samples.
    t->planar = t->samplesPerPixel > 1 ? TagValue(file, TIFFTAG_PLANARCONFIG, 1) : 1;
    if (t->planar != 1 && t->planar != 2)
        return ERR_UNSUPPORTED;
    t->photometric = TagValue(file, TIFFTAG_PHOTOMETRIC, 1);
    t->compression = TagValue(file, TIFFTAG_COMPRESSION, TIFFCOMP_NONE);
    t->orientation = TagValue(file, TIFFTAG_ORIENTATION, 1);
    bool centimetres = TagValue(file, TIFFTAG_RESOLUTIONUNIT, 2) == 3;
    t->resolutionX = Resolution(file, TIFFTAG_XRESOLUTION, DefaultResolutionX, centimetres);
    t->resolutionY = Resolution(file, TIFFTAG_YRESOLUTION, DefaultResolutionY, centimetres);
    t->fileBits = t->bitsPerSample * t->samplesPerPixel;
    return ERR_OK;
}

// -5 for pixels the program has no format for and strip layouts that
// cannot be walked; RowsPerStrip above the height is taken as the height.
int CheckLayout(HANDLE file, TIFFTAGS *t)
{
    // This has to come before the division by rowsPerStrip further down, and before the same
    // divisions in SpanPosition.
    if (t->rowsPerStrip == 0)
        return ERR_UNSUPPORTED;
    if (t->rowsPerStrip > t->height)
        t->rowsPerStrip = t->height;
    // Past this test a pixel is either a single bit or 1, 3, 4 or 5 whole bytes, and separate
    // planes hold 8-bit samples. The plane arithmetic in Fill, ReadSpan and SpanPosition counts
    // one byte per sample and relies on it.
    bool known = (t->samplesPerPixel == 1 && (t->bitsPerSample == 1 || t->bitsPerSample == 8)) ||
                 (t->bitsPerSample == 8 && t->samplesPerPixel >= 3 && t->samplesPerPixel <= 5);
    if (!known)
        return ERR_UNSUPPORTED;
    // Strips per plane rounded up, times the number of planes: 100 rows at 30 per strip give 99 /
    // 30 + 1 = 4, and three separate planes need 12. Subtracting first keeps the rounding from
    // overflowing; ReadTags has already refused a height of 0.
    DWORD needed = ((t->height - 1) / t->rowsPerStrip + 1) * (t->planar == 2 ? t->samplesPerPixel : 1);
    if (t->stripCount < needed)
        return ERR_UNSUPPORTED;
    // A negative count does not refuse the file; a count that is there but too small for the
    // strips needed does.
    LONG counts = GetTiffTagCount(file, 0, TIFFTAG_STRIPBYTECOUNTS);
    if (counts >= 0 && (DWORD)counts < needed)
        return ERR_UNSUPPORTED;
    return ERR_OK;
}

// Builds the record's flags from the tags alone, so TifOpenRead and GetTifFileInfo describe a file
// alike. FMT_NOREREAD and FMT_NOWRITEBACK gather from several tests; one reason is enough to set
// them.
DWORD FormatFlags(const TIFFTAGS *t)
{
    DWORD flags = 0;
    if (t->fileBits < 8)
        flags |= FMT_NOREREAD | FMT_NOWRITEBACK;
    if (t->photometric <= 1 || t->photometric == 4)
        flags |= FMT_MONOCHROME;
    if (t->photometric == 3)
        flags |= FMT_COLORMAPPED | FMT_NOWRITEBACK;
    if (t->photometric == 5)
        flags |= FMT_CMYK | FMT_NOWRITEBACK;
    // Must follow the photometric tests above, because it takes back the monochrome flag they set.
    // An 8-bit file with photometric 1 first becomes FMT_MONOCHROME and ends as FMT_GREY, while a
    // 1-bit file stays monochrome.
    if (t->fileBits == 8 && t->photometric != 3) {
        flags &= ~(DWORD)FMT_MONOCHROME;
        flags |= FMT_GREY;
    }
    if (t->compression == TIFFCOMP_LZW)
        flags |= FMT_COMPRESSED | FMT_LZW | FMT_NOREREAD | FMT_NOWRITEBACK;
    if (t->compression == TIFFCOMP_PACKBITS)
        flags |= FMT_COMPRESSED | FMT_NOREREAD | FMT_NOWRITEBACK;
    // Orientation 1 is top row first, 2 the same but mirrored, 3 mirrored with the bottom row
    // first; 4 leaves both flags clear. FileRowOf turns y into a file row by FMT_TOPDOWN.
    if (t->orientation == 1 || t->orientation == 2)
        flags |= FMT_TOPDOWN;
    if (t->orientation == 2 || t->orientation == 3)
        flags |= FMT_MIRRORED | FMT_NOREREAD | FMT_NOWRITEBACK;
    return flags;
}

// Serves the message for files TifOpenRead refuses. The compressions it accepts are sorted out
// before the call and need no name here.
const char *CompressionName(DWORD compression)
{
    switch (compression) {
    case 2:
        return "Huffman";
    case 3:
        return "Fax Group 3";
    case 4:
        return "Fax Group 4";
    }
    return "Unknown";
}

TIFSTATESTRUCT *State(IMAGEWINSTRUCT *img)
{
    return (TIFSTATESTRUCT *)img->driverState;
}

// Frees the record block and nothing hanging from it: buffer and spanBuffer have to be freed
// first. The strip offsets and the plane row lie inside the block and go with it.
void DropState(IMAGEWINSTRUCT *img)
{
    MemFree(img->driverState);
    img->driverState = nullptr;
}

bool IsOpen(HANDLE file)
{
    return file != INVALID_HANDLE_VALUE && file != NULL;
}

// Exchanges the first and third byte of each pixel, which turns RGB order into BGR order and back,
// so reading and writing use the same routine. Bytes past the third stay where they are. Pixels
// must have at least three bytes.
void Swap13(BYTE *row, DWORD count, DWORD bytesPerPixel)
{
    // Blocks of eight four-byte pixels as whole words, which the compiler
    // turns into vector operations.
    if (bytesPerPixel == 4) {
        DWORD i = 0;
        for (; i + 8 <= count; i += 8) {
            DWORD v[8];
            memcpy(v, row + i * 4, sizeof v);
            // Bytes 1 and 3 stay under the mask while bytes 0 and 2 trade places: 0xAABBCCDD
            // becomes 0xAA00CC00 | 0xBB | 0xDD0000 = 0xAADDCCBB.
            for (int k = 0; k < 8; k++)
                v[k] = (v[k] & 0xFF00FF00u) | ((v[k] >> 16) & 0xFFu) | ((v[k] & 0xFFu) << 16);
            memcpy(row + i * 4, v, sizeof v);
        }
        // The up to seven pixels left over from the blocks of eight; with 19 pixels the blocks
        // cover 16 and this loop does 3.
        for (; i < count; i++) {
            BYTE *p = row + i * 4, t = p[0];
            p[0] = p[2];
            p[2] = t;
        }
        return;
    }
    if (bytesPerPixel == 3) {
        for (DWORD i = 0; i < count; i++) {
            BYTE *p = row + i * 3, t = p[0];
            p[0] = p[2];
            p[2] = t;
        }
        return;
    }
    for (DWORD i = 0; i < count; i++, row += bytesPerPixel) {
        BYTE t = row[0];
        row[0] = row[2];
        row[2] = t;
    }
}

// The format number for ConvertPixelRow is the pixel's byte count, except that 1-bit pixels come
// out as 0 because 1 / 8 is cut off. That tells them from 8-bit pixels, whereas fileBytesPerPixel
// is 1 for both.
int FileFormat(const TIFSTATESTRUCT *state)
{
    return (int)(state->fileBits / 8);
}

// File pixels, lying at the start of row, become the wanted pixels in
// place.
void DeliverPixels(TIFSTATESTRUCT *state, BYTE *row, DWORD count)
{
    // Photometric 0 stores white as zero, so the bits are inverted to make zero black. This works
    // on packed file bytes and therefore has to run before the conversion: 10 one-bit pixels are
    // (10 + 7) / 8 = 2 bytes.
    if (state->fileBytesPerPixel <= 2 && state->fileBits <= 8 && state->photometric == 0) {
        DWORD bytes = (state->fileBits * count + 7) / 8;
        for (DWORD i = 0; i < bytes; i++)
            row[i] = (BYTE)~row[i];
    }
    if (state->fileBytesPerPixel >= 3)
        Swap13(row, count, state->fileBytesPerPixel);
    // Conversion comes last, since the steps above count in file pixels. Where the wanted pixels
    // are wider the row grows in place, so the memory at row must hold count pixels of the larger
    // of the two sizes.
    if (state->convert)
        ConvertPixelRow(row, count, FileFormat(state), (int)state->wantedBytesPerPixel);
}

// Planes of count 8-bit samples each, one behind the other, woven into
// pixels.
void Interleave(BYTE *pixels, const BYTE *planes, DWORD count, DWORD samples, DWORD planeStride)
{
    // With two pixels of three samples, planes R0 R1 G0 G1 B0 B1 become R0 G0 B0 R1 G1 B1. The two
    // areas must not overlap.
    for (DWORD s = 0; s < samples; s++)
        for (DWORD i = 0; i < count; i++)
            pixels[i * samples + s] = planes[s * planeStride + i];
}

// Common exit for a failed open: closes the file, marks the record as having none and hands the
// result back. A state block already allocated has to be dropped by the caller first.
int Fail(IMAGEWINSTRUCT *img, HANDLE file, int result)
{
    FileClose(file);
    img->sourceHandle = INVALID_HANDLE_VALUE;
    return result;
}

}  // namespace

// Opens the file, checks it, and only then builds the state block that the other read calls work
// from. Bit 0 of flags asks for the row buffer; without it TifStartRead, TifReadNextRow and
// TifReadRawRow answer ERR_NOFILEINFO, while spans still work. Bit 1 is handed to OpenImageSource.
// bytesPerPixel 0 means the file's own pixel size.
int TifOpenRead(const char *path, IMAGEWINSTRUCT *img, DWORD bytesPerPixel, DWORD flags)
{
    HANDLE file = OpenImageSource(img, path, (flags & 2) != 0);
    if (!IsOpen(file))
        return SaveLastError(ERR_SYSTEM);
    img->sourceHandle = file;
    // The codec keys its reader by handle, and handle values come again.
    CloseTiffReader(file);
    BYTE header[8];
    if (!CheckTiffHeader(file, header)) {
        MessageBoxF(NULL, "", MB_OK, "%s %s", "This Is Not a TIF Type Image", path);
        return Fail(img, file, ERR_REPORTED);
    }
    TIFFTAGS t;
    int result = ReadTags(file, &t);
    if (result != ERR_OK)
        return Fail(img, file, result);
    // A compression the program cannot read is named before anything else
    // about the pixels is looked at.
    if (t.compression != TIFFCOMP_NONE && t.compression != TIFFCOMP_LZW && t.compression != TIFFCOMP_PACKBITS) {
        MessageBoxF(NULL, "", MB_OK, "%s '%s'", "Unable To Open File\nThis Type of Compression is Not Supported",
                    CompressionName(t.compression));
        return Fail(img, file, ERR_REPORTED);
    }
    result = CheckLayout(file, &t);
    if (result != ERR_OK)
        return Fail(img, file, result);
    DWORD fileBytes = (t.fileBits + 7) / 8;
    DWORD wanted = bytesPerPixel ? bytesPerPixel : fileBytes;
    // Photometric 5 overrides the size the caller asked for: such pixels are delivered with five
    // bytes even if the file holds four, and then state->convert is set.
    if (t.photometric == 5)
        wanted = 5;
    DWORD fileRowBytes = (t.fileBits * t.width + 7) / 8;
    DWORD rowBytes = wanted * t.width;
    if (CheckVImageSize(t.width, t.height, wanted) != ERR_OK || fileRowBytes > VIBlockSize * 2)
        return Fail(img, file, ERR_UNSUPPORTED);

    // The record's block holds this file's strip offsets, so a record left
    // from an earlier file is made again.
    size_t extra = (size_t)t.stripCount * sizeof(DWORD) + (t.planar == 2 ? fileRowBytes : 0);
    if (img->driverState) {
        TIFSTATESTRUCT *old = State(img);
        MemFree(old->buffer);
        MemFree(old->spanBuffer);
        DropState(img);
    }
    img->driverState = MemCalloc(1, sizeof(TIFSTATESTRUCT) + extra);
    TIFSTATESTRUCT *state = State(img);
    if (!state)
        return Fail(img, file, ERR_NOMEMORY);
    state->stripOffsets = (DWORD *)(state + 1);
    state->planeBuffer = t.planar == 2 ? (BYTE *)(state->stripOffsets + t.stripCount) : nullptr;
    if (ReadTiffStripOffsets(file, 0, state->stripOffsets) != ERR_OK) {
        DropState(img);
        return Fail(img, file, ERR_SYSTEM);
    }
    state->file = file;
    state->width = img->width = t.width;
    state->height = img->height = t.height;
    img->originX = img->originY = 0;
    img->resolutionX = t.resolutionX;
    img->resolutionY = t.resolutionY;
    // Aspect in percent, matching aspectBase: 300 by 150 dots give 200. A vertical resolution of 0
    // yields 100 instead of a division by zero.
    img->pixelAspect = (WORD)(TifSquarePixels || t.resolutionY == 0 ? 100 : t.resolutionX * 100 / t.resolutionY);
    img->aspectBase = 100;
    img->formatFlags |= FormatFlags(&t);
    img->fileBitsPerPixel = t.fileBits;
    state->fileBits = t.fileBits;
    state->fileBytesPerPixel = fileBytes;
    state->wantedBytesPerPixel = img->bytesPerPixel = wanted;
    state->colorMapped = t.photometric == 3;
    // Compared in bits, so a 1-bit file read as one byte per pixel still converts (8 against 1),
    // although both sizes are one byte.
    state->convert = wanted * 8 != t.fileBits;
    state->fileRowBytes = fileRowBytes;
    state->rowBytes = rowBytes;
    // The distance between rows in the buffer has to fit a row before and after conversion. At 100
    // pixels, 3 bytes read as 4 give 400, and 3 bytes read as 1 give 300.
    state->unit = fileBytes > wanted ? fileRowBytes : rowBytes;
    if (state->unit < fileRowBytes)
        state->unit = fileRowBytes;
    state->samplesPerPixel = t.samplesPerPixel;
    state->photometric = t.photometric;
    state->planar = t.planar;
    state->compression = t.compression;
    state->stripCount = t.stripCount;
    state->rowsPerStrip = t.rowsPerStrip;
    state->rowsLeft = t.height;
    if (flags & 1) {
        DWORD size = FileBufferSize > state->unit ? FileBufferSize : state->unit;
        DWORD factor = t.planar == 2 ? 2 : 1;
        // Halves the request until memory is found or another halving would no longer hold one
        // row, so rowsPerFill is at least 1. Separate planes need the size twice: Fill reads the
        // planes into the second half and weaves them into the first, and bufferSize records one
        // half.
        for (;;) {
            state->buffer = (BYTE *)MemAlloc((size_t)size * factor);
            if (state->buffer || size / 2 < state->unit)
                break;
            size /= 2;
        }
        if (!state->buffer) {
            DropState(img);
            return Fail(img, file, ERR_NOMEMORY);
        }
        state->bufferSize = size;
        state->rowsPerFill = size / state->unit;
    }
    return ERR_OK;
}

// Gives a record that TifClose has closed its file back; the strip offsets were kept, so no tags
// are read again. The row buffer is not made anew: spans can be read and written, but calls that
// need the buffer return ERR_NOFILEINFO until TifOpenRead runs.
int TifReopen(IMAGEWINSTRUCT *img)
{
    TIFSTATESTRUCT *state = State(img);
    if (!state)
        return ERR_NOFILEINFO;
    if (IsOpen(img->sourceHandle))
        return ERR_OK;
    HANDLE file = ReopenImageSource(img);
    if (!IsOpen(file))
        return SaveLastError(ERR_SYSTEM);
    state->file = img->sourceHandle = file;
    return ERR_OK;
}

static int FlushSpans(TIFSTATESTRUCT *state);

int TifClose(IMAGEWINSTRUCT *img)
{
    TIFSTATESTRUCT *state = State(img);
    if (!state)
        return ERR_OK;
    // Closing in the middle of writing abandons the file: the temporary file is discarded and the
    // state goes too. A completed file has passed through TifFinishWrite, which leaves no state to
    // find here.
    if (state->writing) {
        CloseTiffWriter(state->file);
        FileClose(state->file);
        DiscardSafeFile(&state->safe);
        MemFree(state->buffer);
        img->sourceHandle = INVALID_HANDLE_VALUE;
        DropState(img);
        return ERR_OK;
    }
    // Held span bytes must go out while both spanBuffer and the file still exist. The state block
    // itself stays, which is what lets TifReopen succeed later.
    FlushSpans(state);
    MemFree(state->spanBuffer);
    state->spanBuffer = nullptr;
    MemFree(state->buffer);
    state->buffer = nullptr;
    state->rowsHeld = state->currentRow = 0;
    CloseTiffReader(state->file);
    FileClose(state->file);
    state->file = img->sourceHandle = INVALID_HANDLE_VALUE;
    return ERR_OK;
}

// ---- Reading ----

static int Fill(TIFSTATESTRUCT *state)
{
    DWORD rows = state->singleRows ? 1 : state->rowsPerFill;
    if (rows > state->rowsLeft)
        rows = state->rowsLeft;
    state->rowsHeld = state->currentRow = 0;
    if (rows == 0)
        return ERR_EOF;
    DWORD area = state->bufferSize;
    if (state->planar == 2) {
        // Each plane's rows land behind the interleaved area, one call per
        // plane, so that a compressed strip is decoded once per fill.
        DWORD planeRow = state->width, planeBytes = rows * planeRow;
        BYTE *planes = state->buffer + area;
        for (DWORD s = 0; s < state->samplesPerPixel; s++)
            if (ReadTiffRows(state->file, 0, s, state->nextRow, rows, planes + s * planeBytes, planeBytes) != rows)
                return ERR_EOF;
        for (DWORD y = 0; y < rows; y++) {
            BYTE *pixels = state->buffer + y * state->unit;
            for (DWORD s = 0; s < state->samplesPerPixel; s++)
                for (DWORD x = 0; x < state->width; x++)
                    pixels[x * state->samplesPerPixel + s] = planes[s * planeBytes + y * planeRow + x];
        }
    } else {
        if (ReadTiffRows(state->file, 0, 0, state->nextRow, rows, state->buffer, rows * state->fileRowBytes) != rows)
            return ERR_EOF;
        // The rows arrive packed and are spread out to the unit distance. The last row moves
        // first, or it would be overwritten: with 300 file bytes and a unit of 400, row 2 goes
        // from 600 to 800 before row 1 goes from 300 to 400. Row 0 is already in place.
        if (state->unit != state->fileRowBytes)
            for (DWORD i = rows; i-- > 1;)
                memmove(state->buffer + i * state->unit, state->buffer + i * state->fileRowBytes, state->fileRowBytes);
    }
    for (DWORD i = 0; i < rows; i++)
        DeliverPixels(state, state->buffer + i * state->unit, state->width);
    state->rowsHeld = rows;
    state->nextRow += rows;
    state->rowsLeft -= rows;
    return ERR_OK;
}

// Begins reading in sequence at file row 0 and fills the buffer at once, so the first
// TifReadNextRow finds row 0 held. It also ends the one-row mode that skipping has switched on.
int TifStartRead(IMAGEWINSTRUCT *img)
{
    TIFSTATESTRUCT *state = State(img);
    if (!state || !state->buffer)
        return ERR_NOFILEINFO;
    state->nextRow = 0;
    state->rowsLeft = state->height;
    state->singleRows = FALSE;
    return Fill(state);
}

// Hands out rows in file order; mirroring and direction are left to the caller. The pointer goes
// into the shared buffer and holds good until the next fill. A null row skips one.
int TifReadNextRow(IMAGEWINSTRUCT *img, BYTE **row)
{
    TIFSTATESTRUCT *state = State(img);
    if (!state || !state->buffer)
        return ERR_NOFILEINFO;
    if (state->currentRow < state->rowsHeld) {
        if (row)
            *row = state->buffer + state->currentRow * state->unit;
        state->currentRow++;
        return ERR_OK;
    }
    // Skipping past the held rows moves the counters without reading. From then on fills fetch one
    // row at a time, so rows that may be skipped next are not decoded ahead.
    if (!row) {
        if (state->rowsLeft == 0)
            return ERR_EOF;
        state->nextRow++;
        state->rowsLeft--;
        state->singleRows = TRUE;
        return ERR_OK;
    }
    int result = Fill(state);
    if (result != ERR_OK)
        return result;
    *row = state->buffer;
    state->currentRow = 1;
    return ERR_OK;
}

static bool SpanInside(TIFSTATESTRUCT *state, int x0, int x1, int y)
{
    // Both ends are inclusive and must be in order. The sign tests come before the casts, which
    // would turn negative values into huge ones.
    return x0 >= 0 && x0 <= x1 && (DWORD)x1 < state->width && y >= 0 && (DWORD)y < state->height;
}

static DWORD FileRowOf(IMAGEWINSTRUCT *img, TIFSTATESTRUCT *state, int y)
{
    return (img->formatFlags & FMT_TOPDOWN) ? state->height - 1 - (DWORD)y : (DWORD)y;
}

// Interleaved files: the span's file position; separate planes: the
// position of plane s.
static DWORD SpanPosition(TIFSTATESTRUCT *state, DWORD fileRow, int x0, DWORD plane)
{
    DWORD strip = fileRow / state->rowsPerStrip;
    DWORD inStrip = fileRow % state->rowsPerStrip;
    if (state->planar == 2) {
        DWORD stripsPerPlane = (state->height - 1) / state->rowsPerStrip + 1;
        return state->stripOffsets[strip + plane * stripsPerPlane] + inStrip * state->width + (DWORD)x0;
    }
    return state->stripOffsets[strip] + inStrip * state->fileRowBytes + (DWORD)x0 * state->fileBytesPerPixel;
}

static int ReadSpan(TIFSTATESTRUCT *state, BYTE *target, DWORD fileRow, int x0, DWORD count)
{
    DWORD got = 0;
    if (state->planar == 2) {
        // Each plane's piece goes behind the previous one at a distance of count, not of the full
        // width. Since count is at most the width, the pieces fit the one file row reserved in
        // planeBuffer.
        for (DWORD s = 0; s < state->samplesPerPixel; s++) {
            if (FileSeek(state->file, (LONG)SpanPosition(state, fileRow, x0, s), 0) == INVALID_SET_FILE_POINTER ||
                !ReadFile(state->file, state->planeBuffer + s * count, count, &got, NULL))
                return SaveLastError(ERR_SYSTEM);
            if (got < count)
                return ERR_EOF;
        }
        Interleave(target, state->planeBuffer, count, state->samplesPerPixel, count);
        return ERR_OK;
    }
    DWORD bytes = (state->fileBits * count + 7) / 8;
    if (FileSeek(state->file, (LONG)SpanPosition(state, fileRow, x0, 0), 0) == INVALID_SET_FILE_POINTER ||
        !ReadFile(state->file, target, bytes, &got, NULL))
        return SaveLastError(ERR_SYSTEM);
    return got < bytes ? ERR_EOF : ERR_OK;
}

// Only uncompressed files of whole-byte pixels are read at random.
int TifReadRowSpan(IMAGEWINSTRUCT *img, BYTE *buffer, int x0, int x1, int y)
{
    TIFSTATESTRUCT *state = State(img);
    if (!state)
        return ERR_NOFILEINFO;
    if (state->writing || state->compression != TIFFCOMP_NONE || state->fileBits < 8 || !SpanInside(state, x0, x1, y))
        return ERR_UNSUPPORTED;
    DWORD count = (DWORD)(x1 - x0 + 1);
    DWORD bytes = count * state->fileBytesPerPixel, delivered = count * state->wantedBytesPerPixel;
    BYTE *target = buffer;
    // File pixels are read first and converted in place, so a caller's buffer sized for smaller
    // pixels would overflow. Ten 3-byte pixels wanted as single bytes need 30 bytes against 10,
    // and go through a temporary block.
    if (bytes > delivered && !(target = (BYTE *)MemAlloc(bytes)))
        return ERR_NOMEMORY;
    int result = ReadSpan(state, target, FileRowOf(img, state, y), x0, count);
    if (result == ERR_OK)
        DeliverPixels(state, target, count);
    if (target != buffer) {
        if (result == ERR_OK)
            memcpy(buffer, target, delivered);
        MemFree(target);
    }
    return result;
}

// Sets the counters back without reading. Raw reading starts from here, because the fill in
// TifStartRead has already moved nextRow past the first rows.
int TifRewind(IMAGEWINSTRUCT *img)
{
    TIFSTATESTRUCT *state = State(img);
    if (!state)
        return ERR_NOFILEINFO;
    state->nextRow = 0;
    state->rowsLeft = state->height;
    state->rowsHeld = state->currentRow = 0;
    return ERR_OK;
}

// One row by nextRow through TifReadRowSpan, so despite the name it arrives converted, and
// compressed files or files below 8 bits give ERR_UNSUPPORTED. It overwrites the start of the
// buffer without touching rowsHeld or rowsLeft; do not mix it with TifReadNextRow without a rewind
// or a new start.
int TifReadRawRow(IMAGEWINSTRUCT *img, BYTE **row)
{
    TIFSTATESTRUCT *state = State(img);
    if (!state || !state->buffer)
        return ERR_NOFILEINFO;
    if (state->nextRow >= state->height)
        return ERR_EOF;
    if (!row) {
        state->nextRow++;
        return ERR_OK;
    }
    DWORD fileRow = state->nextRow;
    // FileRowOf will turn y round again for top-down files, so it is turned here beforehand and
    // the two cancel: of 100 rows, file row 0 becomes y 99 and then 0 again.
    int y = (int)((img->formatFlags & FMT_TOPDOWN) ? state->height - 1 - fileRow : fileRow);
    int result = TifReadRowSpan(img, state->buffer, 0, (int)state->width - 1, y);
    if (result != ERR_OK)
        return result;
    state->nextRow++;
    *row = state->buffer;
    return ERR_OK;
}

// ---- Writing back spans ----

// Collected bytes: interleaved files keep one run, separate planes one
// run per plane, in bufferSize / samples bytes each.
static int FlushSpans(TIFSTATESTRUCT *state)
{
    int result = ERR_OK;
    if (state->planar == 2) {
        DWORD share = state->bufferSize / state->samplesPerPixel;
        for (DWORD s = 0; s < state->samplesPerPixel && s < 8; s++) {
            // After a failed write the remaining planes are not written, but their counts are
            // cleared too, so the first error is returned and the collection starts empty.
            if (state->planeSpanBytes[s] && result == ERR_OK)
                result = WriteFileAt(state->file, state->planeSpanPosition[s], state->spanBuffer + s * share,
                                 state->planeSpanBytes[s]);
            state->planeSpanBytes[s] = 0;
        }
        return result;
    }
    if (state->spanBytes)
        result = WriteFileAt(state->file, state->spanPosition, state->spanBuffer, state->spanBytes);
    state->spanBytes = 0;
    return result;
}

static int CollectSpan(TIFSTATESTRUCT *state, BYTE *collected, DWORD capacity, DWORD *position, DWORD *held,
                       DWORD at, const BYTE *bytes, DWORD count)
{
    // Joins spans that follow each other in the file. With 60 bytes held at 1000 and a capacity of
    // 100, 30 bytes at 1060 are appended; 20 more at 1090 would make 110, so the 90 are written
    // and a new run starts at 1090. A gap ends the run as well.
    if (*held && (at != *position + *held || *held + count > capacity)) {
        int result = WriteFileAt(state->file, *position, collected, *held);
        *held = 0;
        if (result != ERR_OK)
            return result;
    }
    // A piece larger than the whole area goes straight to the file. The held run was written just
    // before, so the order of writes is kept.
    if (count > capacity)
        return WriteFileAt(state->file, at, bytes, count);
    if (!*held)
        *position = at;
    memcpy(collected + *held, bytes, count);
    *held += count;
    return ERR_OK;
}

int TifWriteRowSpan(IMAGEWINSTRUCT *img, BYTE *row, int x0, int x1, int y)
{
    TIFSTATESTRUCT *state = State(img);
    if (!state)
        return ERR_NOFILEINFO;
    // A null row is the request to write out what has been collected; the coordinates are ignored
    // then.
    if (!row)
        return state->spanBuffer ? FlushSpans(state) : ERR_OK;
    if (state->writing || state->compression != TIFFCOMP_NONE || state->fileBits < 8 || !SpanInside(state, x0, x1, y))
        return ERR_UNSUPPORTED;
    DWORD count = (DWORD)(x1 - x0 + 1);
    // Works in the caller's row, which holds file pixels afterwards and must have room for them if
    // they are wider than the given ones.
    ConvertPixelRow(row, count, (int)img->bytesPerPixel, FileFormat(state));
    if (state->fileBytesPerPixel >= 3)
        Swap13(row, count, state->fileBytesPerPixel);
    DWORD fileRow = FileRowOf(img, state, y);
    if (state->buffer && !state->spanBuffer)
        state->spanBuffer = (BYTE *)MemAlloc(state->bufferSize);
    // Collecting is an optimisation: without a row buffer, or if spanBuffer cannot be had, the
    // bytes go directly to the file.
    bool collect = state->buffer && state->spanBuffer;
    if (state->planar == 2) {
        DWORD samples = state->samplesPerPixel, share = state->bufferSize / samples;
        BYTE plane[1024];
        for (DWORD s = 0; s < samples; s++) {
            for (DWORD done = 0; done < count;) {
                // A plane's samples are picked out in pieces of up to 1024, so 2500 pixels go as
                // 1024, 1024 and 452. The pieces adjoin in the file, and CollectSpan joins them
                // again where its share has room.
                DWORD n = count - done < sizeof plane ? count - done : (DWORD)sizeof plane;
                for (DWORD i = 0; i < n; i++)
                    plane[i] = row[(done + i) * samples + s];
                DWORD at = SpanPosition(state, fileRow, x0 + (int)done, s);
                int result = collect ? CollectSpan(state, state->spanBuffer + s * share, share,
                                                   &state->planeSpanPosition[s], &state->planeSpanBytes[s], at, plane, n)
                                     : WriteFileAt(state->file, at, plane, n);
                if (result != ERR_OK)
                    return result;
                done += n;
            }
        }
        return ERR_OK;
    }
    DWORD bytes = count * state->fileBytesPerPixel;
    DWORD at = SpanPosition(state, fileRow, x0, 0);
    if (!collect)
        return WriteFileAt(state->file, at, row, bytes);
    return CollectSpan(state, state->spanBuffer, state->bufferSize, &state->spanPosition, &state->spanBytes, at, row,
                       bytes);
}

// ---- Writing ----

static int FailCreate(IMAGEWINSTRUCT *img, TIFSTATESTRUCT *state, int result)
{
    CloseTiffWriter(state->file);
    FileClose(state->file);
    DiscardSafeFile(&state->safe);
    MemFree(state->buffer);
    img->sourceHandle = INVALID_HANDLE_VALUE;
    DropState(img);
    return result;
}

static bool SetShort(HANDLE file, WORD tag, DWORD value)
{
    WORD v = (WORD)value;
    return SetTiffTag(file, 0, tag, &v, 2);
}

static bool SetLong(HANDLE file, WORD tag, DWORD value)
{
    return SetTiffTag(file, 0, tag, &value, 4);
}

static bool SetRational(HANDLE file, WORD tag, DWORD value)
{
    DWORD rational[2] = {value, 1};
    return SetTiffTag(file, 0, tag, rational, 8);
}

// The file is written under a temporary name, top row first, and takes
// the target's name when TifFinishWrite has completed it.
int TifCreate(const char *path, IMAGEWINSTRUCT *img, DWORD bytesPerPixel, DWORD flags)
{
    (void)flags;
    // A record of 16 bits is stored as 24, because the file gets 8-bit samples throughout.
    DWORD bits = img->fileBitsPerPixel == 16 ? 24 : img->fileBitsPerPixel;
    if ((bits != 8 && bits != 24 && bits != 32 && bits != 40) || img->width == 0 || img->height == 0 ||
        bytesPerPixel == 0 || bytesPerPixel > 5)
        return ERR_UNSUPPORTED;
    if (!img->driverState)
        img->driverState = MemCalloc(1, sizeof(TIFSTATESTRUCT));
    TIFSTATESTRUCT *state = State(img);
    if (!state)
        return ERR_NOMEMORY;
    state->writing = TRUE;
    img->formatFlags |= FMT_TOPDOWN;
    img->formatFlags &= ~(DWORD)FMT_MIRRORED;
    state->file = CreateSafeFile(&state->safe, path, GENERIC_READ | GENERIC_WRITE);
    if (!IsOpen(state->file))
        return FailCreate(img, state, SaveLastError(ERR_SYSTEM));
    // As on opening, the handle value may have served before, and a writer left under it must not
    // take this file's tags.
    CloseTiffWriter(state->file);

    state->width = img->width;
    state->height = img->height;
    state->fileBits = bits;
    state->fileBytesPerPixel = (bits + 7) / 8;
    state->fileRowBytes = (state->width * bits + 7) / 8;
    state->givenBytesPerPixel = bytesPerPixel;
    state->givenRowBytes = state->width * bytesPerPixel;
    state->convert = bytesPerPixel != state->fileBytesPerPixel;
    state->unit = bytesPerPixel > state->fileBytesPerPixel ? state->givenRowBytes : state->fileRowBytes;
    bool compress = (img->formatFlags & FMT_COMPRESSED) != 0;
    // Compressed files get a buffer of one row and so one row per strip. Otherwise a strip takes
    // as many rows as fit: with a unit of 3000, a FileBufferSize of 30000 would give 10, limited
    // to the image height.
    DWORD size = (state->unit > FileBufferSize || compress) ? state->unit : FileBufferSize;
    DWORD rows = size / state->unit;
    state->rowsPerStrip = rows < 1 ? 1 : rows > state->height ? state->height : rows;
    state->compression = compress ? (bits <= 8 ? TIFFCOMP_PACKBITS : TIFFCOMP_LZW) : TIFFCOMP_NONE;
    if (compress)
        img->formatFlags |= FMT_NOREREAD;
    state->stripCount = (state->height + state->rowsPerStrip - 1) / state->rowsPerStrip;

    HANDLE file = state->file;
    DWORD samples = bits > 8 ? (bits + 7) / 8 : 1;
    WORD perSample[5] = {8, 8, 8, 8, 8};
    if (bits <= 8)
        perSample[0] = (WORD)bits;
    DWORD photometric = bits > 8 ? ((img->formatFlags & FMT_CMYK) ? 5 : 2) : 1;
    bool tagged = SetLong(file, TIFFTAG_IMAGEWIDTH, state->width) && SetLong(file, TIFFTAG_IMAGELENGTH, state->height) &&
                  SetRational(file, TIFFTAG_XRESOLUTION, img->resolutionX ? img->resolutionX : DefaultResolutionX) &&
                  SetRational(file, TIFFTAG_YRESOLUTION, img->resolutionY ? img->resolutionY : DefaultResolutionY) &&
                  SetShort(file, TIFFTAG_RESOLUTIONUNIT, 2) &&
                  SetTiffTag(file, 0, TIFFTAG_BITSPERSAMPLE, perSample, samples * 2) &&
                  SetShort(file, TIFFTAG_SAMPLESPERPIXEL, samples) && SetShort(file, TIFFTAG_PHOTOMETRIC, photometric) &&
                  (bits <= 8 || SetShort(file, TIFFTAG_PLANARCONFIG, 1)) &&
                  SetLong(file, TIFFTAG_ROWSPERSTRIP, state->rowsPerStrip) &&
                  SetShort(file, TIFFTAG_COMPRESSION, state->compression);
    if (!tagged)
        return FailCreate(img, state, SaveLastError(ERR_SYSTEM));
    state->buffer = (BYTE *)MemCalloc(state->rowsPerStrip, state->unit);
    if (!state->buffer)
        return FailCreate(img, state, ERR_NOMEMORY);
    if (!compress) {
        // The pixel bytes are known in advance only without compression. 100 rows of 300 bytes in
        // 4 strips reserve 30000 + 32 bytes, eight per strip on top of the pixels.
        int result = PreallocateFile(path, file, state->height * state->fileRowBytes + 8 * state->stripCount);
        if (result != ERR_OK)
            return FailCreate(img, state, result);
    }
    img->sourceHandle = file;
    return ERR_OK;
}

// Has to be called once before the first TifPutWriteRow: it sets rowsLeft, without which
// WriteStrip would find no rows to write, and gives the place for row 0.
int TifGetWriteRow(IMAGEWINSTRUCT *img, BYTE **row)
{
    TIFSTATESTRUCT *state = State(img);
    if (!state || !state->writing)
        return ERR_NOFILEINFO;
    state->nextRow = 0;
    state->rowsLeft = state->height;
    state->currentRow = 0;
    *row = state->buffer;
    return ERR_OK;
}

// Converts the held rows to file pixels (packed at the file row size)
// and writes them as one strip.
static int WriteStrip(TIFSTATESTRUCT *state)
{
    // Rows put beyond the image height are dropped here.
    DWORD rows = state->currentRow < state->rowsLeft ? state->currentRow : state->rowsLeft;
    state->currentRow = 0;
    if (rows == 0)
        return ERR_OK;
    for (DWORD i = 0; i < rows; i++) {
        BYTE *row = state->buffer + i * state->unit;
        if (state->convert)
            ConvertPixelRow(row, state->width, (int)state->givenBytesPerPixel, FileFormat(state));
        if (state->fileBytesPerPixel >= 3)
            Swap13(row, state->width, state->fileBytesPerPixel);
        // Packs the rows to the file's row size, the opposite of the spreading in Fill, and so in
        // forward order: a row moves towards the start, over rows already packed, and does not
        // reach the next one still to be converted.
        if (state->unit != state->fileRowBytes)
            memmove(state->buffer + i * state->fileRowBytes, row, state->fileRowBytes);
    }
    if (WriteTiffRows(state->file, 0, 0, state->nextRow, rows, state->buffer) != rows)
        return SaveLastError(ERR_SYSTEM);
    state->nextRow += rows;
    state->rowsLeft -= rows;
    return ERR_OK;
}

// Accepts the row the caller has just filled and returns the place for the next. With 10 rows per
// strip the tenth call writes the strip and returns the start of the buffer again. An error is
// kept in writeResult and returned by later calls, and TifFinishWrite then discards the file.
int TifPutWriteRow(IMAGEWINSTRUCT *img, BYTE **row)
{
    TIFSTATESTRUCT *state = State(img);
    if (!state || !state->writing)
        return ERR_NOFILEINFO;
    if (state->writeResult != ERR_OK)
        return state->writeResult;
    state->currentRow++;
    if (state->currentRow >= state->rowsPerStrip) {
        int result = WriteStrip(state);
        if (result != ERR_OK) {
            state->writeResult = result;
            return result;
        }
    }
    *row = state->buffer + state->currentRow * state->unit;
    return ERR_OK;
}

int TifFinishWrite(IMAGEWINSTRUCT *img)
{
    TIFSTATESTRUCT *state = State(img);
    if (!state || !state->writing)
        return ERR_NOFILEINFO;
    int result = state->writeResult;
    // Writes the last strip, which is shorter when the height is not a multiple of rowsPerStrip;
    // if the rows came out even, nothing is held and the call does nothing.
    if (result == ERR_OK)
        result = WriteStrip(state);
    if (result == ERR_OK && !FinishTiffFile(state->file))
        result = SaveLastError(ERR_SYSTEM);
    CloseTiffWriter(state->file);
    // What preallocation reserved beyond the strip tables is cut off.
    if (result == ERR_OK && (FileSeek(state->file, 0, 2) == INVALID_SET_FILE_POINTER || !SetEndOfFile(state->file)))
        result = SaveLastError(ERR_SYSTEM);
    FileClose(state->file);
    // The handle is closed before the temporary file is committed or discarded. Success or not,
    // the buffer and the state are gone afterwards, so a following TifClose finds nothing to do.
    if (result == ERR_OK)
        result = CommitSafeFile(&state->safe);
    else
        DiscardSafeFile(&state->safe);
    MemFree(state->buffer);
    img->sourceHandle = INVALID_HANDLE_VALUE;
    DropState(img);
    return result;
}

// ---- File information ----

int GetTifFileInfo(const char *path, IMAGEINFOSTRUCT *info)
{
    HANDLE file = FileOpen(path, 0, FSHARE_READ);
    if (!IsOpen(file))
        return -1;
    BYTE header[8];
    TIFFTAGS t;
    // Fax files are described; other compressions the open refuses are not.
    // Depths the driver does not read are described too: files below 8
    // bits go to the image-format library by what this answers.
    if (!CheckTiffHeader(file, header) || ReadTags(file, &t) != ERR_OK ||
        (t.compression > 5 && t.compression != TIFFCOMP_PACKBITS)) {
        FileClose(file);
        return -1;
    }
    info->width = t.width;
    info->height = t.height;
    info->originX = info->originY = 0;
    info->resolutionX = (LONG)t.resolutionX;
    info->resolutionY = (LONG)t.resolutionY;
    info->bitsPerPixel = t.fileBits;
    info->formatFlags = FormatFlags(&t);
    // FormatFlags marks LZW and PackBits as compressed; compressions 2 to 4 get the flag here
    // because they are described but cannot be opened.
    if (t.compression >= 2 && t.compression <= 4)
        info->formatFlags |= FMT_COMPRESSED;
    GetFileDateSize(file, info->dateText, &info->fileSize);
    FileClose(file);
    AddReadOnlyFlag(path, info);
    return 0;
}
