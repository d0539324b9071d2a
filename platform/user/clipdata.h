// The clipboard's data as other programs exchange it: text in UTF-8 with
// LF line ends, pictures as BMP and PNG files. The layer keeps text in
// code page 1252 with CR LF and pictures as packed DIBs; these convert
// between the two, checking every size read from outside.
#ifndef PELLORA_USER_CLIPDATA_H
#define PELLORA_USER_CLIPDATA_H

#include "w32types.h"

#include <stddef.h>

#include <string>
#include <vector>

// A packed DIB (header, masks, colour table, rows) checked against the
// size of its block: the offset of the rows, or 0 when it does not fit.
size_t ClipDibBitsOffset(const BYTE *dib, size_t size);
// The colour table of a packed DIB of at most 8 bits a pixel (as RGBQUADs,
// a core header's triples widened); empty when it has none or does not fit.
std::vector<RGBQUAD> ClipDibColorTable(const BYTE *dib, size_t size);

// Code page 1252 with CR LF (up to the first NUL) and UTF-8 or Latin-1
// with LF, each way.
std::string ClipTextToUtf8(const char *text, size_t len);
std::string ClipTextToLatin1(const char *text, size_t len);
std::string ClipTextFromUtf8(const char *utf8, size_t len);
std::string ClipTextFromLatin1(const char *latin1, size_t len);

// A packed DIB as a BMP file and as a PNG file (24-bit RGB); false when the
// DIB does not fit its block.
bool ClipDibToBmpFile(const BYTE *dib, size_t size, std::vector<BYTE> *file);
bool ClipDibToPng(const BYTE *dib, size_t size, std::vector<BYTE> *png);
// A BMP or PNG file from another program into a packed DIB; false for a
// file that is damaged, cut short or of absurd size.
bool ClipBmpFileToDib(const BYTE *file, size_t size, std::vector<BYTE> *dib);
bool ClipPngToDib(const BYTE *png, size_t size, std::vector<BYTE> *dib);

#endif
