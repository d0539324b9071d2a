// The TGA driver (type code 0) and its codec: header, run-length packets,
// buffered rows.
#ifndef PELLORA_IMAGESTORE_TGA_H
#define PELLORA_IMAGESTORE_TGA_H

#include "imagestore/imagestore.h"

// The eighteen header bytes, field by field (little-endian in the file).
struct TGAHEADERSTRUCT {
    BYTE idLength;
    BYTE colorMapType;
    BYTE imageType;      // 1, 2, 3 plain; 9, 10, 11 run-length encoded
    WORD mapFirst;       // first colour-map index
    WORD mapLength;      // entries
    BYTE mapEntryBits;   // 15, 16, 24 or 32 (128 in PAL palette files)
    WORD originX, originY;
    WORD width, height;
    BYTE depth;          // bits per pixel
    BYTE descriptor;     // 0x10 right-to-left, 0x20 top-down
};
const DWORD TgaHeaderSize = 18;

enum {
    TGA_COLORMAPPED = 1,
    TGA_TRUECOLOR = 2,
    TGA_GREY = 3,
    TGA_RLE = 8,  // added to the plain types
    TGADESC_ATTRIBUTEBITS = 0x0F,  // alpha bits a pixel
    TGADESC_RIGHTTOLEFT = 0x10,
    TGADESC_TOPDOWN = 0x20,
};

enum { TGARLE_COUNT = 0xFF, TGARLE_RUN = 0x100 };

// The run-length decoder: a chunk of the file plus room for one largest
// packet, read as one packet stream over the whole image.
struct TGARLESTRUCT {
    HANDLE file;
    DWORD width;          // pixels per row
    DWORD chunkSize;      // bytes of one input read
    DWORD bytesPerPixel;
    DWORD pending;        // TGARLE_COUNT: pixels of the open packet still due; TGARLE_RUN: a run
    BYTE runPixel[4];
    BYTE *input;          // chunkSize + largest packet bytes
    BYTE *end;            // end of the valid input
    BYTE *position;
    BOOL atEnd;           // the last read reached the end of the file
    DWORD largestPacket;  // bytes per pixel x 128 + 1
};

// The driver record, in the image record's driver state from OpenRead or
// Create until FinishWrite or the record's end. Close keeps it for later
// span reads and writes.
struct TGASTATESTRUCT {
    HANDLE file;
    // Reading.
    BOOL colorMapped;
    BOOL convert;         // the file's pixels differ from the wanted ones
    BOOL rle;
    DWORD descriptor;     // 0x20 and 0x10 of the header
    BOOL opaque16;        // 16-bit pixels or map entries without attribute bits: alpha 255
    BOOL greyAlpha;       // a greyscale file of 16 bits: grey and alpha a byte each
    DWORD width, height;
    LONG originX, originY;
    DWORD fileBits, fileBytesPerPixel, wantedBytesPerPixel;
    DWORD fileRowBytes, rowBytes;  // one file row, one delivered row
    DWORD unit;                    // the larger of the two: the stride of the buffer's rows
    DWORD readSize;       // bytes of one buffer fill
    DWORD rowsHeld;       // delivered rows in the buffer
    DWORD rowsPerBuffer;
    DWORD rowsLeft;       // file rows not yet read into the buffer
    DWORD firstPixel;     // file position of the first pixel
    DWORD bufferPosition; // file position of the buffer's data
    DWORD skipBytes;      // file bytes raw reads pass over
    BYTE *buffer;         // read buffer
    DWORD bufferSize;
    DWORD currentRow;     // index of the next row to hand out
    BYTE *colorTable;     // 256 entries of the wanted size
    DWORD colorTableEntryBytes;
    TGARLESTRUCT *decoder;
    // Span write-behind while the read buffer is held.
    DWORD spanPosition;   // file position of the collected bytes
    DWORD spanBytes;
    BYTE *spanBuffer;     // bufferSize bytes, made by the first span
    // Writing.
    BOOL writing;
    BOOL diffuse;
    DWORD givenBytesPerPixel, givenRowBytes;
    BYTE *packets;        // run-length output of one buffer
    DWORD rowsInBuffer;   // rows filled so far
    BYTE *errorBuffer;    // error-diffusion context
    int writeResult;      // first write failure, kept for FinishWrite
    SAFEFILESTRUCT safe;
};

bool TgaReadHeaderAt(HANDLE file, TGAHEADERSTRUCT *header, char *idBuffer);
HFILE ReadTgaHeader(const char *path, TGAHEADERSTRUCT *header, char *idBuffer);
int IsSupportedTga(const TGAHEADERSTRUCT *header);
int GetTgaFileInfo(const char *path, IMAGEINFOSTRUCT *info);

// Run-length codec.
DWORD TgaEncodeRle(const BYTE *pixels, DWORD count, DWORD bytesPerPixel, BYTE *out);
TGARLESTRUCT *TgaOpenDecoder(HANDLE file, DWORD width, DWORD bytesPerPixel);
void TgaCloseDecoder(TGARLESTRUCT *decoder);
int TgaFillDecoder(TGARLESTRUCT *decoder);
int TgaDecodeRow(TGARLESTRUCT *decoder, BYTE *row);  // a null row skips it

int TgaOpenRead(const char *path, IMAGEWINSTRUCT *img, DWORD bytesPerPixel, DWORD flags);
int TgaReopen(IMAGEWINSTRUCT *img);
int TgaClose(IMAGEWINSTRUCT *img);
int TgaStartRead(IMAGEWINSTRUCT *img);
int TgaReadNextRow(IMAGEWINSTRUCT *img, BYTE **row);
int TgaCreate(const char *path, IMAGEWINSTRUCT *img, DWORD bytesPerPixel, DWORD flags);
int TgaGetWriteRow(IMAGEWINSTRUCT *img, BYTE **row);
int TgaPutWriteRow(IMAGEWINSTRUCT *img, BYTE **row);
int TgaFinishWrite(IMAGEWINSTRUCT *img);
int TgaReadRowSpan(IMAGEWINSTRUCT *img, BYTE *buffer, int x0, int x1, int y);
int TgaWriteRowSpan(IMAGEWINSTRUCT *img, BYTE *row, int x0, int x1, int y);
int TgaRewind(IMAGEWINSTRUCT *img);
int TgaReadRawRow(IMAGEWINSTRUCT *img, BYTE **row);

#endif
