// The TGA driver: slot 0 of FileDriverTable. Rows are read and written in
// buffers of many rows; a run-length file is read one row at a time
// through the packet decoder and written a buffer at a time.
#include "imagestore/tga.h"
#include "imagestore/filetypes.h"
#include "display/display.h"
#include "shell/shell.h"

#include <string.h>

// Opens, reads, patches and creates TGA images for an IMAGEWINSTRUCT, keeping its working data in
// a record hung on driverState. Opening turns the header into sizes, flags and a first-pixel
// position. Sequential reading then goes through FillBuffer, or the packet decoder for run-length
// files, and DeliverPixels converts the rows in place. Spans are read and written at computed file
// positions, with adjacent writes collected until FlushSpans. Creation hands out buffer slots, and
// WriteHeldRows converts, packs and possibly encodes a full batch. TgaFinishWrite must follow the
// last row, because only it puts the new file in place of the target.
static TGASTATESTRUCT *State(IMAGEWINSTRUCT *img)
{
    return (TGASTATESTRUCT *)img->driverState;
}

static void FreeReadBuffers(TGASTATESTRUCT *state);

// A record left from an earlier file starts again empty: its buffers were
// sized for that file.
static TGASTATESTRUCT *MakeState(IMAGEWINSTRUCT *img)
{
    // TgaClose keeps the record after a read, so an image that is opened again can arrive here
    // with one. Both branches end with a zeroed record, which later code relies on for its null
    // pointers and zero counts.
    TGASTATESTRUCT *state = State(img);
    if (state) {
        FreeReadBuffers(state);
        MemFree(state->colorTable);
        memset(state, 0, sizeof *state);
    } else {
        img->driverState = state = (TGASTATESTRUCT *)MemCalloc(1, sizeof(TGASTATESTRUCT));
    }
    if (state)
        state->file = INVALID_HANDLE_VALUE;
    return state;
}

// Frees only the record itself. Buffers, tables and the file handle it refers to have to be
// released first, since their pointers are lost with it.
static void DropState(IMAGEWINSTRUCT *img)
{
    MemFree(img->driverState);
    img->driverState = nullptr;
}

// Pixel format code of a depth: 15- and 16-bit files are 5-5-5 pixels.
static int FormatOfBits(DWORD bits)
{
    return bits == 15 ? PIXFMT_15BIT : (int)(bits / 8);
}

// Both values mean no file: MakeState stores INVALID_HANDLE_VALUE, while a zeroed field reads as
// NULL.
static bool IsOpen(HANDLE file)
{
    return file != INVALID_HANDLE_VALUE && file != NULL;
}

// ---- Delivered rows ----

// 5-5-5 pixels of a file that gives them no alpha bit are opaque.
static void SetAlphaBits(BYTE *pixels, DWORD count)
{
    // The pixels are little-endian words, so bit 15 is the top bit of the second byte of a pair.
    for (DWORD i = 0; i < count; i++)
        pixels[i * 2 + 1] |= 0x80;
}

// Grey and alpha byte pairs as pixels of the wanted size, in place:
// widening from the end backwards, narrowing from the start.
static void ExpandGreyAlpha(BYTE *row, DWORD count, DWORD wanted)
{
    // One or two bytes per pixel need no more room than the pair they come from, so going forward
    // overwrites only pairs already read. The pair is copied to locals first because pixel 0 lands
    // on its own source.
    if (wanted <= 2) {
        for (DWORD i = 0; i < count; i++) {
            BYTE grey = row[i * 2], alpha = row[i * 2 + 1];
            if (wanted == 1) {
                row[i] = grey;
            } else {
                // Multiplying by 0x421 (bits 0, 5 and 10) copies the five-bit grey into the three
                // colour fields. Grey 200 gives 200 >> 3 = 25 and 25 * 0x421 = 0x6739; with alpha
                // 128 or more, bit 15 makes it 0xE739, stored as 0x39, 0xE7.
                WORD w = (WORD)((grey >> 3) * 0x421 | (alpha >= 128 ? 0x8000 : 0));
                row[i * 2] = (BYTE)w;
                row[i * 2 + 1] = (BYTE)(w >> 8);
            }
        }
        return;
    }
    // Wider pixels would run over pairs not yet read if written from the start. Backwards, with
    // wanted 4, pixel 3 fills bytes 12 to 15 while pairs 0 to 2 still lie in bytes 0 to 5.
    for (DWORD i = count; i-- > 0;) {
        BYTE grey = row[i * 2], alpha = row[i * 2 + 1];
        BYTE *p = row + i * wanted;
        p[0] = p[1] = p[2] = grey;
        if (wanted >= 4)
            p[3] = alpha;
        if (wanted >= 5)
            p[4] = 0;
    }
}

// Turns one file row, lying at the start of row, into the wanted pixels
// in place. Colour-mapped rows expand from the end backwards.
static void DeliverPixels(TGASTATESTRUCT *state, BYTE *row, DWORD count)
{
    // The table already holds entries of the wanted size, so a mapped row is finished once its
    // indices are replaced. Index i lies at byte i and its pixel starts at i * size, so going
    // backwards leaves the lower indices intact. The row must have room for count * size bytes.
    if (state->colorMapped) {
        DWORD size = state->colorTableEntryBytes;
        for (DWORD i = count; i-- > 0;)
            memmove(row + i * size, state->colorTable + row[i] * size, size);
        return;
    }
    if (state->greyAlpha) {
        ExpandGreyAlpha(row, count, state->wantedBytesPerPixel);
        return;
    }
    // The alpha bit has to be set while the pixels are still 16-bit words; after ConvertPixelRow
    // it would no longer be at that place.
    if (state->opaque16)
        SetAlphaBits(row, count);
    if (state->convert)
        ConvertPixelRow(row, count, FormatOfBits(state->fileBits), (int)state->wantedBytesPerPixel);
}

// Reads up to one buffer of file rows and delivers them, each in a slot
// of one unit.
static int FillBuffer(TGASTATESTRUCT *state)
{
    // rowsLeft stops the read at the image's last row, so data that follows the pixels in the file
    // is not taken for rows.
    DWORD rows = state->rowsPerBuffer < state->rowsLeft ? state->rowsPerBuffer : state->rowsLeft;
    state->rowsHeld = 0;
    state->currentRow = 0;
    if (rows == 0)
        return ERR_EOF;
    state->bufferPosition = FileTell(state->file);
    DWORD got = 0;
    if (!ReadFile(state->file, state->buffer, rows * state->fileRowBytes, &got, NULL))
        return SaveLastError(ERR_SYSTEM);
    // Only whole rows count. With 300-byte rows, 1000 bytes read give 3 rows and the last 100
    // bytes are dropped; less than one row is an early end.
    rows = got / state->fileRowBytes;
    if (rows == 0)
        return ERR_EOF;
    // The rows arrive packed and are spread to their slots from the last one down, so that no row
    // is overwritten before it has moved. With 300-byte rows and a unit of 400, row 2 goes from
    // 600 to 800, then row 1 from 300 to 400; row 0 is already in place. This must be complete
    // before the conversion below, which may widen a row to its full slot.
    if (state->unit != state->fileRowBytes)
        for (DWORD i = rows; i-- > 1;)
            memmove(state->buffer + i * state->unit, state->buffer + i * state->fileRowBytes, state->fileRowBytes);
    for (DWORD i = 0; i < rows; i++)
        DeliverPixels(state, state->buffer + i * state->unit, state->width);
    state->rowsHeld = rows;
    state->rowsLeft -= rows;
    return ERR_OK;
}

// The read buffer: FileBufferSize or one unit, halved while memory is
// short down to one unit. A run-length file gets one unit and the decoder.
static int AllocReadBuffers(TGASTATESTRUCT *state)
{
    // Opening, TgaStartRead and TgaRewind can each ask for the buffers; whichever comes first
    // allocates them and later calls keep them.
    if (state->buffer)
        return ERR_OK;
    if (state->rle) {
        state->bufferSize = state->unit;
        state->buffer = (BYTE *)MemAlloc(state->unit);
        state->decoder = state->buffer ? TgaOpenDecoder(state->file, state->width, state->fileBytesPerPixel) : nullptr;
        // The buffer is given back when the decoder fails, so for a run-length file a non-null
        // buffer implies a decoder. TgaReadNextRow tests only the buffer and depends on this.
        if (!state->decoder) {
            MemFree(state->buffer);
            state->buffer = nullptr;
            return ERR_NOMEMORY;
        }
    } else {
        DWORD size = FileBufferSize > state->unit ? FileBufferSize : state->unit;
        for (;;) {
            state->buffer = (BYTE *)MemAlloc(size);
            // Stops before the size would fall below one unit. With a unit of 1000, a size of 4000
            // is tried as 4000, 2000 and 1000; half of that is 500, so the loop ends there.
            if (state->buffer || size / 2 < state->unit)
                break;
            size /= 2;
        }
        if (!state->buffer)
            return ERR_NOMEMORY;
        state->bufferSize = size;
    }
    // A slot is one unit, not one file row, so rowsPerBuffer rows still fit after they have been
    // spread and widened.
    state->rowsPerBuffer = state->rle ? 1 : state->bufferSize / state->unit;
    state->readSize = state->rowsPerBuffer * state->fileRowBytes;
    return ERR_OK;
}

// Drops collected span bytes without writing them, so a caller that wants them in the file must
// call FlushSpans first. The pointers are cleared so that AllocReadBuffers can build the buffers
// anew.
static void FreeReadBuffers(TGASTATESTRUCT *state)
{
    MemFree(state->spanBuffer);
    state->spanBuffer = nullptr;
    state->spanBytes = 0;
    TgaCloseDecoder(state->decoder);
    state->decoder = nullptr;
    MemFree(state->buffer);
    state->buffer = nullptr;
    state->rowsHeld = state->currentRow = 0;
}

// ---- Opening ----

// The format flags a header gives, as the open and the file information
// set them.
static DWORD TgaFormatFlags(const TGAHEADERSTRUCT *header)
{
    DWORD flags = 0;
    BYTE type = header->imageType;
    if (header->descriptor & TGADESC_TOPDOWN)
        flags |= FMT_TOPDOWN;
    // A mirrored row has its pixels in reverse order in the file, while SpanPosition counts x from
    // the row's start; the flags keep such files from being read or written back at random.
    if (header->descriptor & TGADESC_RIGHTTOLEFT)
        flags |= FMT_MIRRORED | FMT_NOREREAD | FMT_NOWRITEBACK;
    if ((type & 7) == TGA_COLORMAPPED)
        flags |= FMT_COLORMAPPED | FMT_NOREREAD | FMT_NOWRITEBACK;
    if ((type & 7) == TGA_GREY)
        flags |= FMT_GREY;
    if (header->depth < 8) {
        flags |= FMT_MONOCHROME | FMT_NOREREAD | FMT_NOWRITEBACK;
        // A one-bit image of the grey type counts as monochrome, not as grey, so the flag set just
        // above is taken away again.
        flags &= ~(DWORD)FMT_GREY;
    }
    // Grey and alpha pairs have no format of the image's to go back to.
    if ((type & 7) == TGA_GREY && header->depth == 16)
        flags |= FMT_NOWRITEBACK;
    // Packets vary in length, so the position of a row in the file cannot be computed and neither
    // rereading nor writing back is offered.
    if (type & TGA_RLE)
        flags |= FMT_COMPRESSED | FMT_NOREREAD | FMT_NOWRITEBACK;
    return flags;
}

// Reads the map entries from the first index on and brings them to the
// wanted size; entries the file does not give stay zero.
static int ReadColorTable(TGASTATESTRUCT *state, const TGAHEADERSTRUCT *header)
{
    DWORD entryBytes = (header->mapEntryBits + 7) / 8;
    DWORD wanted = state->wantedBytesPerPixel;
    // The table is sized for the larger of the file's entry and the wanted entry, because raw
    // entries are read into it and converted in place. For 3-byte entries wanted as 1 byte it
    // takes 256 * 3 bytes, although the finished entries use only the first 256.
    DWORD slot = wanted > entryBytes ? wanted : entryBytes;
    state->colorTable = (BYTE *)MemCalloc(256, slot);
    if (!state->colorTable)
        return ERR_NOMEMORY;
    state->colorTableEntryBytes = wanted;
    // The offset uses the wanted size, since DeliverPixels looks entries up by index * wanted.
    // With mapFirst 16 and 4-byte entries the map starts at byte 64. IsSupportedTga has already
    // kept mapFirst + mapLength within 256.
    BYTE *base = state->colorTable + header->mapFirst * wanted;
    DWORD bytes = header->mapLength * entryBytes;
    if (FileRead(state->file, base, bytes) != bytes)
        return ERR_EOF;
    int source = FormatOfBits(header->mapEntryBits == 15 ? 16 : header->mapEntryBits);
    if (source == PIXFMT_15BIT && state->opaque16)
        SetAlphaBits(base, header->mapLength);
    if (source != (int)wanted)
        ConvertPixelRow(base, header->mapLength, source, (int)wanted);
    return ERR_OK;
}

// Decides whether map bytes lie before the pixels of an image that does not use them. A map length
// with colorMapType 0 is believed only for the extensions PIX and BPX; for other files the pixels
// are taken to start right after the identification bytes.
static bool MapPresent(const TGAHEADERSTRUCT *header, const char *path)
{
    if (header->mapLength == 0)
        return false;
    const char *extension = PathExtensionOf(path);
    return header->colorMapType == 1 || stricmp(extension, "PIX") == 0 || stricmp(extension, "BPX") == 0;
}

// The common way out once the file is open: it releases what the record owns, then the record, and
// passes the result through. Afterwards driverState is null, so the other entry points treat the
// image as not open.
static int FailOpen(IMAGEWINSTRUCT *img, TGASTATESTRUCT *state, int result)
{
    FreeReadBuffers(state);
    MemFree(state->colorTable);
    FileClose(state->file);
    img->sourceHandle = INVALID_HANDLE_VALUE;
    DropState(img);
    return result;
}

// Reads the header and map and works out the row layout; no pixels are read yet. A bytesPerPixel
// of 0 asks for the file's natural size. Bit 0 of flags allocates the read buffers at once,
// otherwise TgaStartRead or TgaRewind does so; bit 1 is handed on to OpenImageSource.
int TgaOpenRead(const char *path, IMAGEWINSTRUCT *img, DWORD bytesPerPixel, DWORD flags)
{
    TGASTATESTRUCT *state = MakeState(img);
    if (!state)
        return ERR_NOMEMORY;
    state->file = OpenImageSource(img, path, (flags & 2) != 0);
    if (!IsOpen(state->file)) {
        int result = SaveLastError(ERR_SYSTEM);
        DropState(img);
        return result;
    }
    img->sourceHandle = state->file;

    TGAHEADERSTRUCT header;
    if (!TgaReadHeaderAt(state->file, &header, nullptr) || IsSupportedTga(&header) != 0) {
        MessageBoxF(NULL, "", MB_OK, "%s %s", "This Is Not a TGA Type Image", path);
        return FailOpen(img, state, ERR_REPORTED);
    }
    // No virtual image holds an empty row.
    if (header.width == 0 || header.height == 0)
        return FailOpen(img, state, ERR_UNSUPPORTED);

    // A 15-bit pixel takes two bytes like a 16-bit one. Treating it as 16 makes the test wanted *
    // 8 != depth come out as no conversion when two bytes are wanted.
    DWORD depth = header.depth == 15 ? 16 : header.depth;
    state->descriptor = header.descriptor & (TGADESC_TOPDOWN | TGADESC_RIGHTTOLEFT);
    state->width = img->width = header.width;
    state->height = img->height = header.height;
    state->originX = img->originX = header.originX;
    state->originY = img->originY = header.originY;
    img->resolutionX = DefaultResolutionX;
    img->resolutionY = DefaultResolutionY;
    img->pixelAspect = TgaPixelAspect;
    img->aspectBase = 100;
    img->formatFlags |= TgaFormatFlags(&header);
    img->fileBitsPerPixel = depth;

    state->colorMapped = (header.imageType & 7) == TGA_COLORMAPPED;
    state->rle = (header.imageType & TGA_RLE) != 0;
    state->fileBits = depth;
    state->fileBytesPerPixel = (depth + 7) / 8;
    state->greyAlpha = (header.imageType & 7) == TGA_GREY && depth == 16;
    // A 16-bit pixel's top bit is its alpha only when the file says it
    // has an attribute bit; otherwise it is unused and usually clear.
    DWORD mapBits = state->colorMapped ? header.mapEntryBits : depth;
    state->opaque16 = !state->greyAlpha && (mapBits == 15 || mapBits == 16) &&
                      (header.descriptor & TGADESC_ATTRIBUTEBITS) == 0;
    DWORD wanted = bytesPerPixel;
    // Natural sizes: a mapped image takes its entry size, so 15-bit entries give (15 + 7) / 8 = 2.
    // Mapped 24-bit entries and grey and alpha pairs are delivered as 4 bytes.
    if (wanted == 0) {
        wanted = state->colorMapped ? (header.mapEntryBits + 7) / 8 : state->fileBytesPerPixel;
        if (wanted == 3 && state->colorMapped)
            wanted = 4;
        if (state->greyAlpha)
            wanted = 4;
    }
    state->wantedBytesPerPixel = img->bytesPerPixel = wanted;
    state->rowBytes = state->width * wanted;
    if (CheckVImageSize(state->width, state->height, wanted) != ERR_OK)
        return FailOpen(img, state, ERR_UNSUPPORTED);

    if (state->colorMapped) {
        int result = ReadColorTable(state, &header);
        if (result != ERR_OK)
            return FailOpen(img, state, result);
    } else if (MapPresent(&header, path)) {
        // The map is of no use to this image but has to be passed over, as the position taken next
        // becomes firstPixel, the base of later seeks.
        FileSeek(state->file, header.mapLength * ((header.mapEntryBits + 7) / 8), 1);
    }
    state->firstPixel = FileTell(state->file);
    // Mapped rows get their final form from the table, so they are excluded. Grey and alpha pairs
    // count as converted even when two bytes are wanted, because their layout differs from a 5-5-5
    // pixel.
    state->convert = !state->colorMapped && (wanted * 8 != depth || state->greyAlpha);
    state->fileRowBytes = depth < 8 ? depth * state->width / 8 : state->width * state->fileBytesPerPixel;
    // A one-bit image fewer than 8 pixels wide comes to 0 bytes here, for example 5 / 8, and
    // FillBuffer divides by this size.
    if (state->fileRowBytes == 0)
        return FailOpen(img, state, ERR_UNSUPPORTED);
    // A slot holds the larger of the row as stored and the row as delivered, which lets the
    // conversions work in place in either direction.
    state->unit = state->fileRowBytes > state->rowBytes ? state->fileRowBytes : state->rowBytes;
    // The decoder writes whole file pixels, which a row of 1-bit pixels
    // would not leave room for.
    if (state->rle && state->unit < state->width * state->fileBytesPerPixel)
        state->unit = state->width * state->fileBytesPerPixel;
    state->rowsLeft = state->height;
    if (flags & 1) {
        int result = AllocReadBuffers(state);
        if (result != ERR_OK)
            return FailOpen(img, state, result);
    }
    return ERR_OK;
}

// Works on the record that TgaClose left behind, so the header is not parsed again. An image whose
// handle is still open is left alone.
int TgaReopen(IMAGEWINSTRUCT *img)
{
    TGASTATESTRUCT *state = State(img);
    if (!state)
        return ERR_NOFILEINFO;
    if (IsOpen(img->sourceHandle))
        return ERR_OK;
    HANDLE file = ReopenImageSource(img);
    if (!IsOpen(file))
        return SaveLastError(ERR_SYSTEM);
    state->file = img->sourceHandle = file;
    // The decoder holds its own copy of the handle and would go on reading from the closed one.
    if (state->decoder)
        state->decoder->file = file;
    return ERR_OK;
}

static int FlushSpans(TGASTATESTRUCT *state);

// Closing a file being written abandons it: the file it would replace is
// left as it was.
int TgaClose(IMAGEWINSTRUCT *img)
{
    TGASTATESTRUCT *state = State(img);
    if (!state)
        return ERR_OK;
    if (state->writing) {
        FileClose(state->file);
        DiscardSafeFile(&state->safe);
        MemFree(state->buffer);
        MemFree(state->packets);
        MemFree(state->errorBuffer);
        img->sourceHandle = INVALID_HANDLE_VALUE;
        DropState(img);
        return ERR_OK;
    }
    // Flushing comes first because it needs both the open file and the span buffer, and
    // FreeReadBuffers resets the count of collected bytes. The record itself stays, for TgaReopen.
    FlushSpans(state);
    FreeReadBuffers(state);
    MemFree(state->colorTable);
    state->colorTable = nullptr;
    FileClose(state->file);
    state->file = img->sourceHandle = INVALID_HANDLE_VALUE;
    return ERR_OK;
}

// ---- Reading ----

int TgaStartRead(IMAGEWINSTRUCT *img)
{
    TGASTATESTRUCT *state = State(img);
    if (!state)
        return ERR_NOFILEINFO;
    int result = AllocReadBuffers(state);
    if (result != ERR_OK)
        return result;
    if (FileSeek(state->file, (LONG)state->firstPixel, 0) == INVALID_SET_FILE_POINTER)
        return SaveLastError(ERR_SYSTEM);
    // Restarts the count that FillBuffer runs down, so an image can be read from the top more than
    // once. The first batch is read here, so an empty file is reported now and not at the first
    // row.
    state->rowsLeft = state->height;
    state->skipBytes = 0;
    // The decoder reads from the file's current position, so this has to come after the seek to
    // the first pixel.
    if (state->rle)
        return TgaFillDecoder(state->decoder);
    return FillBuffer(state);
}

// Hands out a pointer into the driver's own buffer, which stays valid only until a later call
// refills it. A null row skips one row; in a run-length file it must still be decoded, since only
// its packets tell where the next row starts.
int TgaReadNextRow(IMAGEWINSTRUCT *img, BYTE **row)
{
    TGASTATESTRUCT *state = State(img);
    if (!state || !state->buffer)
        return ERR_NOFILEINFO;
    if (state->rle) {
        int result = TgaDecodeRow(state->decoder, row ? state->buffer : nullptr);
        if (result != ERR_OK || !row)
            return result;
        DeliverPixels(state, state->buffer, state->width);
        *row = state->buffer;
        return ERR_OK;
    }
    if (state->currentRow >= state->rowsHeld) {
        int result = FillBuffer(state);
        if (result != ERR_OK)
            return result;
    }
    if (row)
        *row = state->buffer + state->currentRow * state->unit;
    state->currentRow++;
    return ERR_OK;
}

// x1 is inclusive, so it has to be less than width. The signs are tested before the casts, as a
// negative value would turn into a large unsigned one.
static bool SpanInside(TGASTATESTRUCT *state, int x0, int x1, int y)
{
    return x0 >= 0 && x0 <= x1 && (DWORD)x1 < state->width && y >= 0 && (DWORD)y < state->height;
}

static DWORD SpanPosition(TGASTATESTRUCT *state, int x0, int y)
{
    // In a top-down file y counts from the last stored row: with height 100, y 0 is file row 99.
    // For 10 pixels of 3 bytes in a bottom-up file, x0 4 and y 2 give firstPixel + 2 * 30 + 4 * 3,
    // that is 72 bytes on.
    DWORD fileRow = (state->descriptor & TGADESC_TOPDOWN) ? state->height - 1 - (DWORD)y : (DWORD)y;
    return state->firstPixel + fileRow * state->fileRowBytes + (DWORD)x0 * state->fileBytesPerPixel;
}

// Only uncompressed files are read at random (their format flags lack
// FMT_NOREREAD).
int TgaReadRowSpan(IMAGEWINSTRUCT *img, BYTE *buffer, int x0, int x1, int y)
{
    TGASTATESTRUCT *state = State(img);
    if (!state)
        return ERR_NOFILEINFO;
    if (state->rle || state->colorMapped || state->fileBits < 8 || !SpanInside(state, x0, x1, y))
        return ERR_UNSUPPORTED;
    DWORD count = (DWORD)(x1 - x0 + 1);
    DWORD bytes = count * state->fileBytesPerPixel;
    DWORD delivered = count * state->wantedBytesPerPixel;
    BYTE *target = buffer;
    // The caller's buffer only has to hold delivered pixels. When file pixels are larger, as with
    // 10 pixels of 4 bytes wanted as 3, the 40 bytes are read into a block of their own and 30 are
    // copied back; otherwise the conversion happens in the caller's buffer.
    if (bytes > delivered && !(target = (BYTE *)MemAlloc(bytes)))
        return ERR_NOMEMORY;
    int result = ERR_OK;
    DWORD got = 0;
    if (FileSeek(state->file, (LONG)SpanPosition(state, x0, y), 0) == INVALID_SET_FILE_POINTER ||
        !ReadFile(state->file, target, bytes, &got, NULL))
        result = SaveLastError(ERR_SYSTEM);
    else if (got < bytes)
        result = ERR_EOF;
    else
        DeliverPixels(state, target, count);
    if (target != buffer) {
        if (result == ERR_OK)
            memcpy(buffer, target, delivered);
        MemFree(target);
    }
    return result;
}

// Prepares for TgaReadRawRow: unlike TgaStartRead it reads nothing ahead. The held rows are
// forgotten because raw rows are read over the same buffer.
int TgaRewind(IMAGEWINSTRUCT *img)
{
    TGASTATESTRUCT *state = State(img);
    if (!state)
        return ERR_NOFILEINFO;
    int result = AllocReadBuffers(state);
    if (result != ERR_OK)
        return result;
    if (FileSeek(state->file, (LONG)state->firstPixel, 0) == INVALID_SET_FILE_POINTER)
        return SaveLastError(ERR_SYSTEM);
    state->skipBytes = 0;
    state->currentRow = state->rowsHeld = 0;
    return ERR_OK;
}

int TgaReadRawRow(IMAGEWINSTRUCT *img, BYTE **row)
{
    TGASTATESTRUCT *state = State(img);
    if (!state || !state->buffer)
        return ERR_NOFILEINFO;
    if (state->rle)
        return ERR_UNSUPPORTED;
    // Skipped rows are only added up, and the next wanted row makes one relative seek for them.
    // Three skipped rows of 300 bytes become a single seek of 900.
    if (!row) {
        state->skipBytes += state->fileRowBytes;
        return ERR_OK;
    }
    if (state->skipBytes && FileSeek(state->file, (LONG)state->skipBytes, 1) == INVALID_SET_FILE_POINTER)
        return SaveLastError(ERR_SYSTEM);
    state->skipBytes = 0;
    DWORD got = 0;
    if (!ReadFile(state->file, state->buffer, state->fileRowBytes, &got, NULL))
        return SaveLastError(ERR_SYSTEM);
    if (got < state->fileRowBytes)
        return ERR_EOF;
    // Raw refers to the reading row by row; the pixels are still delivered in the wanted format.
    DeliverPixels(state, state->buffer, state->width);
    *row = state->buffer;
    return ERR_OK;
}

// ---- Writing back spans ----

// Collected span bytes live in a block of their own beside the read
// buffer, so that rows still being read are never overwritten.
static BYTE *SpanBuffer(TGASTATESTRUCT *state)
{
    // Allocated on the first collected span, so an image that is only read does without it. A null
    // answer is handled in TgaWriteRowSpan by writing directly.
    if (!state->spanBuffer)
        state->spanBuffer = (BYTE *)MemAlloc(state->bufferSize);
    return state->spanBuffer;
}

static int FlushSpans(TGASTATESTRUCT *state)
{
    if (!state->spanBytes)
        return ERR_OK;
    int result = WriteFileAt(state->file, state->spanPosition, SpanBuffer(state), state->spanBytes);
    // The count is cleared even when the write failed, so the same bytes are not tried again.
    state->spanBytes = 0;
    return result;
}

// Collects spans that follow one another in the file into one write; a null row flushes what is
// held. The caller's row is converted in place, so its contents change and it needs room for the
// file's pixels if those are larger.
int TgaWriteRowSpan(IMAGEWINSTRUCT *img, BYTE *row, int x0, int x1, int y)
{
    TGASTATESTRUCT *state = State(img);
    if (!state)
        return ERR_NOFILEINFO;
    if (!row)
        return FlushSpans(state);
    if (state->rle || state->colorMapped || state->greyAlpha || state->fileBits < 8 || !SpanInside(state, x0, x1, y))
        return ERR_UNSUPPORTED;
    DWORD count = (DWORD)(x1 - x0 + 1);
    ConvertPixelRow(row, count, (int)img->bytesPerPixel, FormatOfBits(state->fileBits));
    DWORD bytes = count * state->fileBytesPerPixel;
    DWORD position = SpanPosition(state, x0, y);
    if (!state->buffer || state->rle)
        return WriteFileAt(state->file, position, row, bytes);
    // A span joins the batch only if it starts exactly where the batch ends and still fits. After
    // 300 bytes at position 1000, a span at 1300 is appended, while one at 700 first sends the
    // batch out.
    if (state->spanBytes &&
        (position != state->spanPosition + state->spanBytes || state->spanBytes + bytes > state->bufferSize)) {
        int result = FlushSpans(state);
        if (result != ERR_OK)
            return result;
    }
    // Nothing is waiting when this writes directly: a span larger than the buffer has just forced
    // a flush, and a missing span buffer means nothing was ever collected.
    if (bytes > state->bufferSize || !SpanBuffer(state))
        return WriteFileAt(state->file, position, row, bytes);
    if (!state->spanBytes)
        state->spanPosition = position;
    memcpy(SpanBuffer(state) + state->spanBytes, row, bytes);
    state->spanBytes += bytes;
    return ERR_OK;
}

// ---- Writing ----

static int FailCreate(IMAGEWINSTRUCT *img, TGASTATESTRUCT *state, int result)
{
    // Also serves failures before CreateSafeFile has run; the file is then still
    // INVALID_HANDLE_VALUE and state->safe is zero from MakeState.
    FileClose(state->file);
    DiscardSafeFile(&state->safe);
    MemFree(state->buffer);
    MemFree(state->packets);
    MemFree(state->errorBuffer);
    img->sourceHandle = INVALID_HANDLE_VALUE;
    DropState(img);
    return result;
}

static void PutWord(BYTE *p, DWORD value)
{
    p[0] = (BYTE)value;
    p[1] = (BYTE)(value >> 8);
}

// The file is written under a temporary name and takes the target's name
// when FinishWrite has completed it.
int TgaCreate(const char *path, IMAGEWINSTRUCT *img, DWORD bytesPerPixel, DWORD flags)
{
    (void)flags;
    // Width and height are 16-bit fields in the header, hence the limit of 0xFFFF. These checks
    // come before MakeState, so a refusal leaves an existing record untouched.
    DWORD bits = img->fileBitsPerPixel;
    if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || img->width == 0 || img->width > 0xFFFF ||
        img->height == 0 || img->height > 0xFFFF || bytesPerPixel == 0 || bytesPerPixel > 5)
        return ERR_UNSUPPORTED;
    TGASTATESTRUCT *state = MakeState(img);
    if (!state)
        return ERR_NOMEMORY;
    state->writing = TRUE;
    state->rle = (img->formatFlags & FMT_COMPRESSED) != 0;
    BYTE header[TgaHeaderSize] = {0};
    header[2] = (BYTE)(state->rle ? TGA_TRUECOLOR + TGA_RLE : TGA_TRUECOLOR);
    if (state->rle)
        img->formatFlags |= FMT_NOREREAD;
    // The grey type is one above the true-colour type in both forms: 2 becomes 3, and 10 becomes
    // 11.
    if (bits == 8)
        header[2]++;
    // Only 32-bit files declare attribute bits, eight of them. A 16-bit file declares none, so
    // TgaOpenRead will treat its pixels as opaque.
    BYTE descriptor = bits == 32 ? 8 : 0;
    if (img->formatFlags & FMT_TOPDOWN)
        descriptor |= TGADESC_TOPDOWN;
    if (img->formatFlags & FMT_MIRRORED) {
        descriptor |= TGADESC_RIGHTTOLEFT;
        img->formatFlags |= FMT_NOREREAD;
    }
    PutWord(header + 8, (DWORD)img->originX);
    PutWord(header + 10, (DWORD)img->originY);
    PutWord(header + 12, img->width);
    PutWord(header + 14, img->height);
    header[16] = (BYTE)bits;
    header[17] = descriptor;

    state->width = img->width;
    state->height = img->height;
    state->fileBits = bits;
    state->fileBytesPerPixel = (bits + 7) / 8;
    state->givenBytesPerPixel = bytesPerPixel;
    state->givenRowBytes = state->width * bytesPerPixel;
    state->fileRowBytes = state->width * state->fileBytesPerPixel;
    state->convert = bytesPerPixel != state->fileBytesPerPixel;
    // A slot fits the row as given and as stored, so WriteHeldRows can convert it in place.
    state->unit = state->width * (bytesPerPixel > state->fileBytesPerPixel ? bytesPerPixel : state->fileBytesPerPixel);

    if (img->formatFlags & FMT_DIFFUSE) {
        int result = CubeBuildLevels(&state->errorBuffer, state->width, nullptr, 32);
        if (result != ERR_OK)
            return FailCreate(img, state, result);
        state->diffuse = TRUE;
    }

    state->file = CreateSafeFile(&state->safe, path, GENERIC_READ | GENERIC_WRITE);
    if (!IsOpen(state->file))
        return FailCreate(img, state, SaveLastError(ERR_SYSTEM));
    if (FileWrite(state->file, header, TgaHeaderSize) != TgaHeaderSize)
        return FailCreate(img, state, SaveLastError(ERR_SYSTEM));

    // A run-length buffer is a whole number of rows with their largest
    // packet overhead, less 1/128 of it kept for packet headers, so it
    // holds fewer rows than a plain one. Packets never span two buffers,
    // so the rows a buffer holds decide the file's bytes.
    DWORD size = FileBufferSize > state->unit ? FileBufferSize : state->unit;
    DWORD minimum = state->unit;
    if (state->rle) {
        // With a unit of 3000 the minimum is 3000 + 3127 / 32 = 3097. A size of 65536 would be cut
        // to 21 * 3097 = 65037; taking off 65037 / 128 = 508 leaves room for 21 rows.
        minimum = state->unit + (state->unit + 127) / 32;
        size = size > minimum ? size - size % minimum : minimum;
    }
    for (;;) {
        state->buffer = (BYTE *)MemCalloc(size, 1);
        if (state->buffer || (size + 1) / 2 < minimum)
            break;
        size = (size + 1) / 2;
    }
    if (!state->buffer)
        return FailCreate(img, state, ERR_NOMEMORY);
    state->bufferSize = size;
    state->rowsPerBuffer = (size - (state->rle ? size / 128 : 0)) / state->unit;
    if (state->rle) {
        DWORD data = state->rowsPerBuffer * state->fileRowBytes;
        // This is the room TgaEncodeRle asks for: one and a half times the data plus 2. Headers
        // can make the output longer than the input; one-byte pixels A B B take 2 bytes for the
        // raw A and 2 for the run.
        state->packets = (BYTE *)MemAlloc(data + data / 2 + 2);
        if (!state->packets)
            return FailCreate(img, state, ERR_NOMEMORY);
    } else {
        // A plain file's pixel size is known beforehand, so its space is claimed now and a full
        // disk can show up before any row is written. A run-length file's size depends on its
        // pixels.
        int result = PreallocateFile(path, state->file, state->height * state->fileRowBytes);
        if (result != ERR_OK)
            return FailCreate(img, state, result);
    }
    img->sourceHandle = state->file;
    return ERR_OK;
}

// Starts the row exchange: the caller fills the slot it gets here, and TgaPutWriteRow accepts it
// and answers the next one.
int TgaGetWriteRow(IMAGEWINSTRUCT *img, BYTE **row)
{
    TGASTATESTRUCT *state = State(img);
    if (!state || !state->writing)
        return ERR_NOFILEINFO;
    state->rowsInBuffer = 0;
    state->bufferPosition = FileTell(state->file);
    *row = state->buffer;
    return ERR_OK;
}

// Converts the held rows to the file's pixels, packs them, encodes them
// when the file is run-length encoded, and writes them.
static int WriteHeldRows(TGASTATESTRUCT *state)
{
    DWORD rows = state->rowsInBuffer;
    // Cleared before the work, so the next row goes to the start of the buffer and a failed batch
    // is not written twice.
    state->rowsInBuffer = 0;
    if (rows == 0)
        return ERR_OK;
    // Going upwards is right here because file rows are no longer than slots. With a unit of 400
    // and 300-byte rows, row 2 is converted at 800 and moved to 600, clear of row 3 at 1200.
    for (DWORD i = 0; i < rows; i++) {
        BYTE *row = state->buffer + i * state->unit;
        if (state->convert)
            ConvertPixelRow(row, state->width, (int)state->givenBytesPerPixel, FormatOfBits(state->fileBits));
        if (state->unit != state->fileRowBytes)
            memmove(state->buffer + i * state->fileRowBytes, row, state->fileRowBytes);
    }
    const BYTE *out = state->buffer;
    DWORD bytes = rows * state->fileRowBytes;
    if (state->rle) {
        // The batch is encoded as one stream of pixels, so a packet may cross from one row into
        // the next; TgaDecodeRow keeps the rest of such a packet pending.
        bytes = TgaEncodeRle(state->buffer, rows * state->width, state->fileBytesPerPixel, state->packets);
        out = state->packets;
    }
    if (FileWrite(state->file, out, bytes) != bytes)
        return SaveLastError(ERR_SYSTEM);
    return ERR_OK;
}

int TgaPutWriteRow(IMAGEWINSTRUCT *img, BYTE **row)
{
    TGASTATESTRUCT *state = State(img);
    if (!state || !state->writing)
        return ERR_NOFILEINFO;
    // The first failure is remembered and answered to later calls, so no more rows are written
    // after a gap, and TgaFinishWrite sees it too.
    if (state->writeResult != ERR_OK)
        return state->writeResult;
    BYTE *filled = state->buffer + state->rowsInBuffer * state->unit;
    // Diffusion works on the pixels as given, before WriteHeldRows converts them to the file's
    // depth.
    if (state->diffuse)
        CubeDiffuseRow(filled, state->errorBuffer, state->width, nullptr, (int)state->givenBytesPerPixel);
    state->rowsInBuffer++;
    if (state->rowsInBuffer >= state->rowsPerBuffer) {
        int result = WriteHeldRows(state);
        if (result != ERR_OK) {
            state->writeResult = result;
            return result;
        }
    }
    *row = state->buffer + state->rowsInBuffer * state->unit;
    return ERR_OK;
}

// Writes the last partial batch, then either commits the temporary file to the target's name or
// discards it. The record is gone afterwards in both cases, so a following TgaClose finds nothing
// to do.
int TgaFinishWrite(IMAGEWINSTRUCT *img)
{
    TGASTATESTRUCT *state = State(img);
    if (!state || !state->writing)
        return ERR_NOFILEINFO;
    int result = state->writeResult;
    if (result == ERR_OK)
        result = WriteHeldRows(state);
    // What preallocation reserved beyond the rows is cut off.
    if (result == ERR_OK && !SetEndOfFile(state->file))
        result = SaveLastError(ERR_SYSTEM);
    // The handle is closed before the commit or discard, so neither has to deal with a file this
    // driver still holds open.
    FileClose(state->file);
    state->file = INVALID_HANDLE_VALUE;
    if (result == ERR_OK)
        result = CommitSafeFile(&state->safe);
    else
        DiscardSafeFile(&state->safe);
    MemFree(state->buffer);
    MemFree(state->packets);
    MemFree(state->errorBuffer);
    img->sourceHandle = INVALID_HANDLE_VALUE;
    DropState(img);
    return result;
}

// ---- File information ----

int GetTgaFileInfo(const char *path, IMAGEINFOSTRUCT *info)
{
    TGAHEADERSTRUCT header;
    HFILE file = ReadTgaHeader(path, &header, nullptr);
    if (file == HFILE_ERROR)
        return -1;
    // A file too short for a header also ends here, because ReadTgaHeader gives it image type 0.
    // No message is shown, unlike in TgaOpenRead, and the descriptor must be closed on this path
    // too.
    if (IsSupportedTga(&header) != 0) {
        _lclose(file);
        return -1;
    }
    info->width = header.width;
    info->height = header.height;
    info->originX = header.originX;
    info->originY = header.originY;
    info->resolutionX = (LONG)DefaultResolutionX;
    info->resolutionY = (LONG)DefaultResolutionY;
    info->bitsPerPixel = header.depth == 15 ? 16 : header.depth;
    info->formatFlags = TgaFormatFlags(&header);
    GetFileDateSize((HANDLE)(INT_PTR)file, info->dateText, &info->fileSize);
    _lclose(file);
    AddReadOnlyFlag(path, info);
    return 0;
}
