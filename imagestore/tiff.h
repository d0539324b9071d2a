// The TIFF driver (type code 1) and the TIFF codec under it: header and
// byte order, the directory chain, tags of five types, strips, LZW (with
// the horizontal predictor on reading) and PackBits. The codec's reader
// and writer states are the calling thread's own.
#ifndef PELLORA_IMAGESTORE_TIFF_H
#define PELLORA_IMAGESTORE_TIFF_H

#include "imagestore/imagestore.h"

enum {
    TIFFTAG_NEWSUBFILETYPE = 254,
    TIFFTAG_SUBFILETYPE = 255,
    TIFFTAG_IMAGEWIDTH = 256,
    TIFFTAG_IMAGELENGTH = 257,
    TIFFTAG_BITSPERSAMPLE = 258,
    TIFFTAG_COMPRESSION = 259,
    TIFFTAG_PHOTOMETRIC = 262,
    TIFFTAG_STRIPOFFSETS = 273,
    TIFFTAG_ORIENTATION = 274,
    TIFFTAG_SAMPLESPERPIXEL = 277,
    TIFFTAG_ROWSPERSTRIP = 278,
    TIFFTAG_STRIPBYTECOUNTS = 279,
    TIFFTAG_XRESOLUTION = 282,
    TIFFTAG_YRESOLUTION = 283,
    TIFFTAG_PLANARCONFIG = 284,
    TIFFTAG_RESOLUTIONUNIT = 296,
    TIFFTAG_PREDICTOR = 317,
};

enum {
    TIFFTYPE_BYTE = 1,
    TIFFTYPE_ASCII = 2,
    TIFFTYPE_SHORT = 3,
    TIFFTYPE_LONG = 4,
    TIFFTYPE_RATIONAL = 5,
};

enum {
    TIFFCOMP_NONE = 1,
    TIFFCOMP_LZW = 5,
    TIFFCOMP_PACKBITS = 32773,
};

// The driver record, followed in the same block by the strip offsets of
// the first image and, for separate planes, a plane buffer of one file
// row.
struct TIFSTATESTRUCT {
    HANDLE file;
    BOOL writing;
    BOOL colorMapped;
    BOOL convert;
    DWORD width, height;
    DWORD fileBits, fileBytesPerPixel, wantedBytesPerPixel;
    DWORD fileRowBytes, rowBytes;
    DWORD unit;           // the stride of the buffer's rows
    DWORD rowsPerFill;
    DWORD nextRow;        // file rows read or written so far
    DWORD rowsLeft;
    BYTE *buffer;         // read buffer, or the strip buffer when writing
    DWORD bufferSize;
    DWORD rowsHeld, currentRow;
    BOOL singleRows;      // after a skip every fill reads one row
    DWORD samplesPerPixel, photometric, planar, compression;
    DWORD stripCount, rowsPerStrip;
    DWORD *stripOffsets;
    BYTE *planeBuffer;    // one file row, for separate planes
    // Span write-behind while the read buffer is held.
    BYTE *spanBuffer;
    DWORD spanPosition, spanBytes;
    DWORD planeSpanPosition[8], planeSpanBytes[8];
    // Writing.
    DWORD givenBytesPerPixel, givenRowBytes;
    SAFEFILESTRUCT safe;
    int writeResult;
};

// The codec.
BOOL CheckTiffHeader(HANDLE file, BYTE header[8]);
BOOL FindTiffImage(HANDLE file, DWORD subfileType, DWORD *entryCount, DWORD *pointerPosition);
DWORD GetTiffTag(HANDLE file, DWORD subfileType, WORD tag, void *buffer, DWORD bufferSize);
LONG GetTiffStripCount(HANDLE file, DWORD subfileType);
LONG GetTiffTagCount(HANDLE file, DWORD subfileType, WORD tag);  // -1 when absent
int ReadTiffStripOffsets(HANDLE file, DWORD subfileType, DWORD *offsets);
DWORD ReadTiffRows(HANDLE file, DWORD subfileType, DWORD plane, DWORD firstRow, DWORD rowCount, BYTE *destination,
                   DWORD destinationSize);
int CloseTiffReader(HANDLE file);
BOOL SetTiffTag(HANDLE file, DWORD subfileType, WORD tag, const void *value, DWORD byteCount);
DWORD WriteTiffRows(HANDLE file, DWORD subfileType, DWORD plane, DWORD firstRow, DWORD rowCount, const BYTE *rows);
BOOL FinishTiffFile(HANDLE file);
int CloseTiffWriter(HANDLE file);  // 1 when the writer state was that file's and is released

// Strip compressions: each answers the bytes written, or -1 when the input
// is bad or the output would not fit.
// storeSize bounds the bytes of all the strings the LZW table holds at
// once; output beyond outSize is dropped, and bytes of out between the
// result and outSize may be overwritten.
LONG LzwDecode(const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize, DWORD storeSize);
LONG LzwEncode(const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize);
LONG PackBitsDecode(const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize);
DWORD PackBitsEncodeRow(const BYTE *row, DWORD rowBytes, BYTE *out);
void UndoHorizontalPredictor(BYTE *rows, DWORD rowCount, DWORD rowBytes, DWORD bytesPerPixel);

// The driver.
int TifOpenRead(const char *path, IMAGEWINSTRUCT *img, DWORD bytesPerPixel, DWORD flags);
int TifReopen(IMAGEWINSTRUCT *img);
int TifClose(IMAGEWINSTRUCT *img);
int TifStartRead(IMAGEWINSTRUCT *img);
int TifReadNextRow(IMAGEWINSTRUCT *img, BYTE **row);
int TifCreate(const char *path, IMAGEWINSTRUCT *img, DWORD bytesPerPixel, DWORD flags);
int TifGetWriteRow(IMAGEWINSTRUCT *img, BYTE **row);
int TifPutWriteRow(IMAGEWINSTRUCT *img, BYTE **row);
int TifFinishWrite(IMAGEWINSTRUCT *img);
int TifReadRowSpan(IMAGEWINSTRUCT *img, BYTE *buffer, int x0, int x1, int y);
int TifWriteRowSpan(IMAGEWINSTRUCT *img, BYTE *row, int x0, int x1, int y);
int TifRewind(IMAGEWINSTRUCT *img);
int TifReadRawRow(IMAGEWINSTRUCT *img, BYTE **row);
int GetTifFileInfo(const char *path, IMAGEINFOSTRUCT *info);

#endif
