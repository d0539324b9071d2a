// The TGA codec: the header as the program reads it, the checks that
// decide whether a file is a TGA it can read, and the run-length packets.
#include "imagestore/tga.h"
#include "shell/shell.h"

#include <string.h>

static WORD Word(const BYTE *p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

// Reads the header at the file's position; a file shorter than a header
// gets image type 0, which no check accepts.
static bool ReadHeaderFields(HANDLE file, TGAHEADERSTRUCT *header)
{
    BYTE raw[TgaHeaderSize];
    memset(header, 0, sizeof *header);
    if (FileRead(file, raw, TgaHeaderSize) != TgaHeaderSize)
        return false;
    header->idLength = raw[0];
    header->colorMapType = raw[1];
    header->imageType = raw[2];
    header->mapFirst = Word(raw + 3);
    header->mapLength = Word(raw + 5);
    header->mapEntryBits = raw[7];
    header->originX = Word(raw + 8);
    header->originY = Word(raw + 10);
    header->width = Word(raw + 12);
    header->height = Word(raw + 14);
    header->depth = raw[16];
    header->descriptor = raw[17];
    return true;
}

bool TgaReadHeaderAt(HANDLE file, TGAHEADERSTRUCT *header, char *idBuffer)
{
    if (!ReadHeaderFields(file, header))
        return false;
    if (idBuffer) {
        idBuffer[0] = 0;
        if (header->idLength && FileRead(file, idBuffer, header->idLength) != header->idLength)
            return false;
        if (header->idLength)
            idBuffer[header->idLength] = 0;
    } else if (header->idLength) {
        FileSeek(file, header->idLength, 1);
    }
    return true;
}

// The descriptor is left at the colour map; the caller closes it.
// idBuffer, when given, takes up to 255 identification bytes and a zero.
HFILE ReadTgaHeader(const char *path, TGAHEADERSTRUCT *header, char *idBuffer)
{
    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR)
        return HFILE_ERROR;
    if (!TgaReadHeaderAt((HANDLE)(INT_PTR)file, header, idBuffer))
        header->imageType = 0;
    return file;
}

static bool MapEntryFits(BYTE bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Depths and maps outside these would overrun the four-byte run pixel or
// the 256-entry colour table, so they are refused as not a TGA.
int IsSupportedTga(const TGAHEADERSTRUCT *header)
{
    if (header->colorMapType > 1)
        return -1;
    BYTE type = header->imageType;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
        return -1;
    BYTE depth = header->depth;
    if (depth != 1 && depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return -1;
    if ((type & 7) == TGA_COLORMAPPED) {
        if (header->colorMapType != 1 || depth != 8 || !MapEntryFits(header->mapEntryBits))
            return -1;
        if (header->mapLength == 0 || (DWORD)header->mapFirst + header->mapLength > 256)
            return -1;
    }
    return 0;
}

// ---- Run-length encoding ----

static BYTE *PutPacket(BYTE *out, const BYTE *pixels, DWORD count, bool run, DWORD bytesPerPixel)
{
    *out++ = (BYTE)((run ? 0x80 : 0) | (count - 1));
    DWORD bytes = run ? bytesPerPixel : count * bytesPerPixel;
    memmove(out, pixels, bytes);
    return out + bytes;
}

// Two equal neighbours already make a run, so a raw packet never holds
// two equal neighbours. Packets hold at most 128 pixels. Answers the
// bytes written; out must take count x bytes per pixel x 3 / 2 + 2.
DWORD TgaEncodeRle(const BYTE *pixels, DWORD count, DWORD bytesPerPixel, BYTE *out)
{
    BYTE *start = out;
    DWORD first = 0, length = 0;  // the open packet
    bool run = false;
    for (DWORD i = 0; i < count; i++) {
        const BYTE *pixel = pixels + i * bytesPerPixel;
        if (length == 0) {
            first = i;
            length = 1;
            run = false;
        } else if (memcmp(pixel, pixel - bytesPerPixel, bytesPerPixel) == 0) {
            if (!run) {
                if (length > 1)
                    out = PutPacket(out, pixels + first * bytesPerPixel, length - 1, false, bytesPerPixel);
                first = i - 1;
                length = 1;
                run = true;
            }
            length++;
        } else if (run) {
            out = PutPacket(out, pixels + first * bytesPerPixel, length, true, bytesPerPixel);
            first = i;
            length = 1;
            run = false;
        } else {
            length++;
        }
        if (length == 128) {
            out = PutPacket(out, pixels + first * bytesPerPixel, length, run, bytesPerPixel);
            length = 0;
        }
    }
    if (length)
        out = PutPacket(out, pixels + first * bytesPerPixel, length, run, bytesPerPixel);
    return (DWORD)(out - start);
}

// ---- Run-length decoding ----

TGARLESTRUCT *TgaOpenDecoder(HANDLE file, DWORD width, DWORD bytesPerPixel)
{
    TGARLESTRUCT *decoder = (TGARLESTRUCT *)MemCalloc(1, sizeof(TGARLESTRUCT));
    if (!decoder)
        return nullptr;
    decoder->file = file;
    decoder->width = width;
    decoder->bytesPerPixel = bytesPerPixel;
    decoder->largestPacket = bytesPerPixel * 128 + 1;
    for (DWORD chunk = FileBufferSize; chunk >= decoder->largestPacket; chunk /= 2) {
        decoder->input = (BYTE *)MemAlloc(chunk + decoder->largestPacket);
        if (decoder->input) {
            decoder->chunkSize = chunk;
            break;
        }
    }
    if (!decoder->input) {
        MemFree(decoder);
        return nullptr;
    }
    decoder->end = decoder->position = decoder->input;
    return decoder;
}

void TgaCloseDecoder(TGARLESTRUCT *decoder)
{
    if (!decoder)
        return;
    MemFree(decoder->input);
    MemFree(decoder);
}

// Moves the unread tail to the front and reads one chunk behind it.
static int Refill(TGARLESTRUCT *decoder)
{
    DWORD tail = (DWORD)(decoder->end - decoder->position);
    memmove(decoder->input, decoder->position, tail);
    DWORD got = 0;
    if (!ReadFile(decoder->file, decoder->input + tail, decoder->chunkSize, &got, NULL))
        return SaveLastError(ERR_SYSTEM);
    decoder->position = decoder->input;
    decoder->end = decoder->input + tail + got;
    decoder->atEnd = got < decoder->chunkSize;
    return ERR_OK;
}

// The first fill at the first pixel; nothing there is an early end.
int TgaFillDecoder(TGARLESTRUCT *decoder)
{
    decoder->position = decoder->end = decoder->input;
    decoder->pending = 0;
    decoder->atEnd = FALSE;
    int result = Refill(decoder);
    if (result != ERR_OK)
        return result;
    return decoder->end == decoder->input ? ERR_EOF : ERR_OK;
}

// Makes bytes available at the input position; a packet stream that runs
// past the end of the file is an early end.
static int Need(TGARLESTRUCT *decoder, DWORD bytes)
{
    if ((DWORD)(decoder->end - decoder->position) >= bytes)
        return ERR_OK;
    if (!decoder->atEnd) {
        int result = Refill(decoder);
        if (result != ERR_OK)
            return result;
    }
    return (DWORD)(decoder->end - decoder->position) >= bytes ? ERR_OK : ERR_EOF;
}

// Delivers count pixels of the open packet (a run or raw pixels from the
// input); a null out only passes over them.
static int Deliver(TGARLESTRUCT *decoder, BYTE **out, DWORD count, bool run)
{
    DWORD bpp = decoder->bytesPerPixel;
    if (run) {
        if (*out) {
            for (DWORD i = 0; i < count; i++, *out += bpp)
                memcpy(*out, decoder->runPixel, bpp);
        }
        return ERR_OK;
    }
    int result = Need(decoder, count * bpp);
    if (result != ERR_OK)
        return result;
    if (*out) {
        memcpy(*out, decoder->position, count * bpp);
        *out += count * bpp;
    }
    decoder->position += count * bpp;
    return ERR_OK;
}

// One row of width pixels from the packet stream; a packet longer than the
// row's rest stays pending for the next row.
int TgaDecodeRow(TGARLESTRUCT *decoder, BYTE *row)
{
    DWORD remaining = decoder->width;
    BYTE *out = row;
    while (remaining) {
        if ((decoder->pending & TGARLE_COUNT) == 0) {
            int result = Need(decoder, 1);
            if (result != ERR_OK)
                return result;
            BYTE header = *decoder->position++;
            decoder->pending = (DWORD)(header & 0x7F) + 1;
            if (header & 0x80) {
                result = Need(decoder, decoder->bytesPerPixel);
                if (result != ERR_OK)
                    return result;
                memcpy(decoder->runPixel, decoder->position, decoder->bytesPerPixel);
                decoder->position += decoder->bytesPerPixel;
                decoder->pending |= TGARLE_RUN;
            }
        }
        DWORD count = decoder->pending & TGARLE_COUNT;
        bool run = (decoder->pending & TGARLE_RUN) != 0;
        DWORD take = count < remaining ? count : remaining;
        int result = Deliver(decoder, &out, take, run);
        if (result != ERR_OK)
            return result;
        remaining -= take;
        count -= take;
        decoder->pending = count ? (count | (run ? TGARLE_RUN : 0)) : 0;
    }
    return ERR_OK;
}
