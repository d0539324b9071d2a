// The TIFF codec: the structure of TIFF files on a file handle and plain
// buffers. Its state is per thread, so each thread reads one TIFF file
// and writes one at a time without locks.
#include "imagestore/tiff.h"
#include "shell/shell.h"

#include <string.h>
#include <vector>

namespace {

const DWORD MaxDirectories = 4096;         // a longer chain is taken as damaged
const DWORD MaxStripBytes = 64u << 20;     // decoded strips larger than this are refused
const DWORD LzwTableSize = 4096;
const WORD LzwClear = 256, LzwEnd = 257, LzwFirst = 258;

struct TIFFENTRY {
    WORD tag, type;
    DWORD count;
    BYTE value[4];  // as in the file
};

// The reading side; it belongs to one handle.
struct TIFFREADER {
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD compression, predictor, width, length, rowsPerStrip;
    WORD bits[8];
    DWORD samplesPerPixel, planar, rowBytes, stripsPerPlane, stripCount;
    std::vector<DWORD> offsets, byteCounts;
    std::vector<BYTE> input, strip;
    DWORD inputStart, inputHeld, fileEnd;  // the file bytes the input holds
    DWORD storeSize;  // the LZW strings a strip's table may hold, in bytes
    LONG lastStrip = -1;
};

struct LZWNODE {
    BYTE byte;
    WORD sibling, child;  // 0: none
};

struct TIFFWRITER {
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD subfileType, compression, width, length, rowsPerStrip, samplesPerPixel, bitsPerSample, planar;
    DWORD rowBytes, stripCount, nextStrip;
    std::vector<DWORD> offsets, byteCounts;
    std::vector<BYTE> output;
};

struct TIFFTHREADSTATE {
    bool bigEndian = false;
    TIFFREADER reader;
    TIFFWRITER writer;
    DWORD nextFree = 0;  // the tag writer's next free file offset
};

thread_local TIFFTHREADSTATE tls;

WORD Get16(const BYTE *p)
{
    return tls.bigEndian ? (WORD)((p[0] << 8) | p[1]) : (WORD)(p[0] | (p[1] << 8));
}

DWORD Get32(const BYTE *p)
{
    return tls.bigEndian ? ((DWORD)p[0] << 24) | ((DWORD)p[1] << 16) | ((DWORD)p[2] << 8) | p[3]
                         : (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

// The program writes only "II" files.
void Put16(BYTE *p, DWORD v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}

void Put32(BYTE *p, DWORD v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (BYTE)(v >> (8 * i));
}

DWORD TypeSize(WORD type)
{
    switch (type) {
    case TIFFTYPE_BYTE:
    case TIFFTYPE_ASCII:
        return 1;
    case TIFFTYPE_SHORT:
        return 2;
    case TIFFTYPE_LONG:
        return 4;
    case TIFFTYPE_RATIONAL:
        return 8;
    }
    return 0;
}

bool ReadAt(HANDLE file, DWORD offset, void *buffer, DWORD count)
{
    return FileSeek(file, (LONG)offset, 0) != INVALID_SET_FILE_POINTER && FileRead(file, buffer, count) == count;
}

bool WriteAt(HANDLE file, DWORD offset, const void *buffer, DWORD count)
{
    return FileSeek(file, (LONG)offset, 0) != INVALID_SET_FILE_POINTER && FileWrite(file, buffer, count) == count;
}

DWORD FileEnd(HANDLE file)
{
    return FileSeek(file, 0, 2);
}

// The subfile type of a directory comes from its first entry alone; -1
// when that entry's count is not 1.
LONG SubfileTypeOf(const BYTE raw[12])
{
    WORD tag = Get16(raw), type = Get16(raw + 2);
    if (Get32(raw + 4) != 1)
        return -1;
    if (tag == TIFFTAG_NEWSUBFILETYPE && type == TIFFTYPE_LONG)
        return (LONG)Get32(raw + 8);
    if (tag == TIFFTAG_SUBFILETYPE) {
        if (type != TIFFTYPE_SHORT)
            return -1;
        WORD value = Get16(raw + 8);
        return value == 2 ? 1 : value == 3 ? 2 : 0;
    }
    return 0;
}

// The directory's entries in ascending file order, and where it stands.
bool LoadDirectory(HANDLE file, DWORD subfileType, std::vector<TIFFENTRY> *entries, DWORD *pointerPosition)
{
    DWORD count = 0;
    if (!FindTiffImage(file, subfileType, &count, pointerPosition))
        return false;
    std::vector<BYTE> raw(count * 12);
    if (FileRead(file, raw.data(), (DWORD)raw.size()) != raw.size())
        return false;
    entries->resize(count);
    for (DWORD i = 0; i < count; i++) {
        TIFFENTRY &e = (*entries)[i];
        e.tag = Get16(&raw[i * 12]);
        e.type = Get16(&raw[i * 12 + 2]);
        e.count = Get32(&raw[i * 12 + 4]);
        memcpy(e.value, &raw[i * 12 + 8], 4);
    }
    return true;
}

// Value elements converted to the machine's order, element by element.
void ConvertValue(BYTE *bytes, WORD type, DWORD count)
{
    if (!tls.bigEndian)
        return;
    DWORD size = TypeSize(type);
    DWORD elements = type == TIFFTYPE_RATIONAL ? count * 2 : count;
    DWORD elementSize = type == TIFFTYPE_RATIONAL ? 4 : size;
    for (DWORD i = 0; i < elements && elementSize > 1; i++) {
        BYTE *p = bytes + i * elementSize;
        for (DWORD a = 0, b = elementSize - 1; a < b; a++, b--) {
            BYTE t = p[a];
            p[a] = p[b];
            p[b] = t;
        }
    }
}

}  // namespace

BOOL CheckTiffHeader(HANDLE file, BYTE header[8])
{
    if (!ReadAt(file, 0, header, 8))
        return FALSE;
    if (header[0] == 'I' && header[1] == 'I')
        tls.bigEndian = false;
    else if (header[0] == 'M' && header[1] == 'M')
        tls.bigEndian = true;
    else
        return FALSE;
    return Get16(header + 2) == 42;
}

// Walks the chain from the header. A directory offset already visited
// ends the walk, so a looping chain cannot hang it.
BOOL FindTiffImage(HANDLE file, DWORD subfileType, DWORD *entryCount, DWORD *pointerPosition)
{
    BYTE header[8];
    *pointerPosition = 4;
    tls.nextFree = FileEnd(file);
    if (!CheckTiffHeader(file, header))
        return FALSE;
    DWORD pointer = 4, offset = Get32(header + 4);
    std::vector<DWORD> visited;
    while (offset != 0 && visited.size() < MaxDirectories) {
        for (DWORD seen : visited)
            if (seen == offset)
                goto failed;
        visited.push_back(offset);
        BYTE countBytes[2], first[12];
        if (!ReadAt(file, offset, countBytes, 2))
            break;
        WORD count = Get16(countBytes);
        if (count == 0 || FileRead(file, first, 12) != 12)
            break;
        LONG type = SubfileTypeOf(first);
        if (type < 0)
            break;
        if ((DWORD)type == subfileType) {
            FileSeek(file, (LONG)(offset + 2), 0);
            *entryCount = count;
            *pointerPosition = pointer;
            tls.nextFree = offset;
            return TRUE;
        }
        BYTE next[4];
        pointer = offset + 2 + count * 12;
        *pointerPosition = pointer;
        if (!ReadAt(file, pointer, next, 4))
            break;
        offset = Get32(next);
    }
failed:
    *pointerPosition = pointer;
    tls.nextFree = FileEnd(file);
    return FALSE;
}

DWORD GetTiffTag(HANDLE file, DWORD subfileType, WORD tag, void *buffer, DWORD bufferSize)
{
    std::vector<TIFFENTRY> entries;
    DWORD pointer;
    if (!LoadDirectory(file, subfileType, &entries, &pointer))
        return 0;
    for (const TIFFENTRY &e : entries) {
        if (e.tag != tag)
            continue;
        DWORD size = TypeSize(e.type);
        if (size == 0 || e.count == 0 || e.count > 0xFFFFFFFFu / size)
            return 0;
        DWORD bytes = e.count * size;
        if (bytes <= 4) {
            if (bytes == 2 && bufferSize == 4) {
                DWORD value = Get16(e.value);
                memcpy(buffer, &value, 4);
                return 4;
            }
            if (bytes > bufferSize)
                return 0;
            BYTE value[4];
            memcpy(value, e.value, 4);
            ConvertValue(value, e.type, e.count);
            memcpy(buffer, value, bytes);
            return bytes;
        }
        if (bytes > bufferSize)
            return 0;
        DWORD position = FileTell(file);
        bool read = ReadAt(file, Get32(e.value), buffer, bytes);
        FileSeek(file, (LONG)position, 0);
        if (!read)
            return 0;
        ConvertValue((BYTE *)buffer, e.type, e.count);
        return bytes;
    }
    return 0;
}

namespace {

// SHORT or LONG values of a tag as 32-bit numbers.
bool ReadLongs(HANDLE file, DWORD subfileType, WORD tag, std::vector<DWORD> *values)
{
    std::vector<TIFFENTRY> entries;
    DWORD pointer;
    if (!LoadDirectory(file, subfileType, &entries, &pointer))
        return false;
    for (const TIFFENTRY &e : entries) {
        if (e.tag != tag)
            continue;
        if ((e.type != TIFFTYPE_SHORT && e.type != TIFFTYPE_LONG) || e.count == 0 || e.count > (1u << 24))
            return false;
        DWORD size = TypeSize(e.type);
        if (e.count * size > 4 && (unsigned long long)Get32(e.value) + e.count * size > FileEnd(file))
            return false;
        std::vector<BYTE> raw(e.count * size);
        if (raw.size() <= 4)
            memcpy(raw.data(), e.value, raw.size());
        else if (!ReadAt(file, Get32(e.value), raw.data(), (DWORD)raw.size()))
            return false;
        values->resize(e.count);
        for (DWORD i = 0; i < e.count; i++)
            (*values)[i] = size == 2 ? Get16(&raw[i * 2]) : Get32(&raw[i * 4]);
        return true;
    }
    return false;
}

}  // namespace

LONG GetTiffTagCount(HANDLE file, DWORD subfileType, WORD tag)
{
    std::vector<TIFFENTRY> entries;
    DWORD pointer;
    if (!LoadDirectory(file, subfileType, &entries, &pointer))
        return -1;
    for (const TIFFENTRY &e : entries)
        if (e.tag == tag)
            return (LONG)e.count;
    return -1;
}

LONG GetTiffStripCount(HANDLE file, DWORD subfileType)
{
    std::vector<DWORD> offsets;
    if (!ReadLongs(file, subfileType, TIFFTAG_STRIPOFFSETS, &offsets))
        return -1;
    return (LONG)offsets.size();
}

int ReadTiffStripOffsets(HANDLE file, DWORD subfileType, DWORD *offsets)
{
    std::vector<DWORD> values;
    if (!ReadLongs(file, subfileType, TIFFTAG_STRIPOFFSETS, &values))
        return ERR_SYSTEM;
    memcpy(offsets, values.data(), values.size() * sizeof(DWORD));
    return ERR_OK;
}

// ---- Reading rows ----

namespace {

void ReleaseReader()
{
    tls.reader = TIFFREADER();
}

DWORD Tag(HANDLE file, DWORD subfileType, WORD tag, DWORD absent)
{
    std::vector<DWORD> values;
    return ReadLongs(file, subfileType, tag, &values) ? values[0] : absent;
}

bool SetUpReader(HANDLE file, DWORD subfileType)
{
    ReleaseReader();
    TIFFREADER &r = tls.reader;
    r.compression = Tag(file, subfileType, TIFFTAG_COMPRESSION, TIFFCOMP_NONE);
    r.width = Tag(file, subfileType, TIFFTAG_IMAGEWIDTH, 0);
    r.length = Tag(file, subfileType, TIFFTAG_IMAGELENGTH, 0);
    if (r.width == 0 || r.length == 0)
        return false;
    if (r.compression != TIFFCOMP_NONE && r.compression != TIFFCOMP_LZW && r.compression != TIFFCOMP_PACKBITS)
        return false;
    r.predictor = r.compression == TIFFCOMP_LZW ? Tag(file, subfileType, TIFFTAG_PREDICTOR, 1) : 1;
    r.rowsPerStrip = Tag(file, subfileType, TIFFTAG_ROWSPERSTRIP, r.length);
    if (r.rowsPerStrip == 0)
        return false;
    if (r.rowsPerStrip > r.length)
        r.rowsPerStrip = r.length;
    r.samplesPerPixel = Tag(file, subfileType, TIFFTAG_SAMPLESPERPIXEL, 1);
    if (r.samplesPerPixel == 0 || r.samplesPerPixel > 8)
        return false;
    std::vector<DWORD> bits;
    if (!ReadLongs(file, subfileType, TIFFTAG_BITSPERSAMPLE, &bits))
        bits.assign(1, 1);
    for (DWORD i = 0; i < 8; i++)
        r.bits[i] = (WORD)(bits.size() == r.samplesPerPixel && i < bits.size() ? bits[i] : bits[0]);
    if (r.bits[0] == 0 || r.bits[0] > 32)
        return false;
    r.planar = r.samplesPerPixel > 1 ? Tag(file, subfileType, TIFFTAG_PLANARCONFIG, 1) : 1;
    if (r.planar != 1 && r.planar != 2)
        return false;
    unsigned long long samples = r.planar == 1 ? r.samplesPerPixel : 1;
    unsigned long long rowBytes = (samples * r.bits[0] * r.width + 7) / 8;
    if (rowBytes == 0 || rowBytes > VIBlockSize * 2)
        return false;
    r.rowBytes = (DWORD)rowBytes;
    r.stripsPerPlane = (r.length - 1) / r.rowsPerStrip + 1;
    DWORD planes = r.planar == 2 ? r.samplesPerPixel : 1;
    r.stripCount = r.stripsPerPlane * planes;
    // Tables shorter than the strips they must describe are refused.
    if (!ReadLongs(file, subfileType, TIFFTAG_STRIPOFFSETS, &r.offsets) || r.offsets.size() < r.stripCount)
        return false;
    if (r.compression == TIFFCOMP_NONE) {
        r.file = file;
        return true;
    }
    if (!ReadLongs(file, subfileType, TIFFTAG_STRIPBYTECOUNTS, &r.byteCounts)) {
        DWORD end = FileEnd(file);
        if (r.stripCount != 1 || (unsigned long long)r.rowBytes * r.length >= FileBufferSize || r.offsets[0] > end)
            return false;
        r.byteCounts.assign(1, end - r.offsets[0]);
    }
    if (r.byteCounts.size() < r.stripCount)
        return false;
    unsigned long long stripBytes = (unsigned long long)r.rowsPerStrip * r.rowBytes;
    if (stripBytes > MaxStripBytes)
        return false;
    DWORD largest = FileBufferSize, end = FileEnd(file);
    for (DWORD i = 0; i < r.stripCount; i++)
        if (r.byteCounts[i] > largest)
            largest = r.byteCounts[i];
    // A strip cannot hold more bytes than the file.
    if (largest > end)
        largest = end;
    r.fileEnd = end;
    r.inputStart = r.inputHeld = 0;
    try {
        r.input.resize(largest ? largest : 1);
        r.strip.resize((size_t)stripBytes);
    } catch (const std::bad_alloc &) {
        ReleaseReader();
        return false;
    }
    r.storeSize = (DWORD)stripBytes * 2 + 512;
    r.file = file;
    return true;
}

DWORD StripRows(const TIFFREADER &r, DWORD strip)
{
    DWORD stripInPlane = strip % r.stripsPerPlane;
    return stripInPlane == r.length / r.rowsPerStrip ? r.length % r.rowsPerStrip : r.rowsPerStrip;
}

// Decodes into target, which takes the strip's rows; only a decode into
// the reader's own strip buffer is kept for later reads.
bool DecodeStrip(HANDLE file, DWORD strip, BYTE *target)
{
    TIFFREADER &r = tls.reader;
    DWORD rows = StripRows(r, strip);
    DWORD expected = rows * r.rowBytes;
    DWORD count = r.byteCounts[strip];
    DWORD offset = r.offsets[strip];
    r.lastStrip = -1;
    // The input is filled a buffer at a time from the strip on, so that
    // strips that follow each other in the file take one read between them.
    if (offset < r.inputStart || (unsigned long long)offset + count > (unsigned long long)r.inputStart + r.inputHeld) {
        if (count > r.input.size() || offset > r.fileEnd)
            return false;
        DWORD fill = r.fileEnd - offset < r.input.size() ? r.fileEnd - offset : (DWORD)r.input.size();
        if (fill < count)
            fill = count;
        r.inputHeld = 0;
        if (!ReadAt(file, offset, r.input.data(), fill))
            return false;
        r.inputStart = offset;
        r.inputHeld = fill;
    }
    const BYTE *in = r.input.data() + (offset - r.inputStart);
    LONG decoded;
    if (r.compression == TIFFCOMP_LZW) {
        decoded = LzwDecode(in, count, target, expected, r.storeSize);
        if (decoded == (LONG)expected && r.predictor >= 2)
            UndoHorizontalPredictor(target, rows, r.rowBytes,
                                    r.planar == 1 ? r.samplesPerPixel * ((r.bits[0] + 7) / 8) : (r.bits[0] + 7) / 8);
    } else {
        decoded = PackBitsDecode(in, count, target, expected);
    }
    if (decoded != (LONG)expected)
        return false;
    if (target == r.strip.data())
        r.lastStrip = (LONG)strip;
    return true;
}

}  // namespace

DWORD ReadTiffRows(HANDLE file, DWORD subfileType, DWORD plane, DWORD firstRow, DWORD rowCount, BYTE *destination,
                   DWORD destinationSize)
{
    if (tls.reader.file != file && !SetUpReader(file, subfileType))
        return 0;
    TIFFREADER &r = tls.reader;
    if (firstRow >= r.length || plane >= (r.planar == 2 ? r.samplesPerPixel : 1))
        return 0;
    if (rowCount > r.length - firstRow)
        rowCount = r.length - firstRow;
    if ((unsigned long long)rowCount * r.rowBytes > destinationSize)
        return 0;
    DWORD done = 0;
    while (done < rowCount) {
        DWORD row = firstRow + done;
        DWORD strip = row / r.rowsPerStrip + plane * r.stripsPerPlane;
        DWORD inStrip = row % r.rowsPerStrip;
        DWORD take = r.rowsPerStrip - inStrip;
        if (take > rowCount - done)
            take = rowCount - done;
        BYTE *out = destination + done * r.rowBytes;
        if (r.compression == TIFFCOMP_NONE) {
            if (!ReadAt(file, r.offsets[strip] + inStrip * r.rowBytes, out, take * r.rowBytes))
                return 0;
        } else {
            if (r.lastStrip != (LONG)strip && inStrip == 0 && take == StripRows(r, strip)) {
                // A whole strip goes straight to the caller.
                if (!DecodeStrip(file, strip, out))
                    return 0;
            } else {
                if (r.lastStrip != (LONG)strip && !DecodeStrip(file, strip, r.strip.data()))
                    return 0;
                memcpy(out, r.strip.data() + inStrip * r.rowBytes, take * r.rowBytes);
            }
        }
        done += take;
    }
    return rowCount;
}

int CloseTiffReader(HANDLE file)
{
    if (tls.reader.file != file)
        return 0;
    ReleaseReader();
    return 1;
}

// ---- Strip codecs ----

void UndoHorizontalPredictor(BYTE *rows, DWORD rowCount, DWORD rowBytes, DWORD bytesPerPixel)
{
    for (DWORD y = 0; y < rowCount; y++) {
        BYTE *row = rows + y * rowBytes;
        for (DWORD i = bytesPerPixel; i < rowBytes; i++)
            row[i] = (BYTE)(row[i] + row[i - bytesPerPixel]);
    }
}

namespace {

// A code's string in one word: its first bytes as they stand in memory,
// then its length in the last two bytes. Every string of two or more
// bytes is the previous code's string followed by the first byte of the
// code after it, so it also stands whole in the strip's output already,
// at its offset; the short strings, most of them, are written from the
// word alone.
const DWORD HeadBytes = 6;

#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline unsigned long long HeadByte(BYTE byte, DWORD i)
{
    return (unsigned long long)byte << (56 - 8 * i);
}
inline unsigned long long LengthBits(DWORD length)
{
    return length;
}
inline DWORD CodeLength(unsigned long long code)
{
    return (DWORD)(code & 0xFFFF);
}
const unsigned long long HeadMask = ~0xFFFFull;
inline BYTE FirstByte(unsigned long long code)
{
    return (BYTE)(code >> 56);
}
#else
inline unsigned long long HeadByte(BYTE byte, DWORD i)
{
    return (unsigned long long)byte << (8 * i);
}
inline unsigned long long LengthBits(DWORD length)
{
    return (unsigned long long)length << 48;
}
inline DWORD CodeLength(unsigned long long code)
{
    return (DWORD)(code >> 48);
}
const unsigned long long HeadMask = 0xFFFFFFFFFFFFull;
inline BYTE FirstByte(unsigned long long code)
{
    return (BYTE)code;
}
#endif

// The decoder's table, one a thread. Codes 0..255 are the same in every
// strip and never replaced, so they are set when it is made.
struct LZWDECODER {
    unsigned long long codes[LzwTableSize];
    DWORD offsets[LzwTableSize];
};

struct LZWDECODERHOLDER {
    LZWDECODER *decoder = nullptr;
    ~LZWDECODERHOLDER() { MemFree(decoder); }
};

thread_local LZWDECODERHOLDER decoderHolder;

// Made with the thread's first decoding; null when memory is short.
LZWDECODER *ThreadDecoder()
{
    if (!decoderHolder.decoder) {
        LZWDECODER *d = (LZWDECODER *)MemCalloc(1, sizeof(LZWDECODER));
        if (!d)
            return nullptr;
        for (DWORD i = 0; i < 256; i++)
            d->codes[i] = HeadByte((BYTE)i, 0) | LengthBits(1);
        decoderHolder.decoder = d;
    }
    return decoderHolder.decoder;
}

// Tops up the bits held (the next one at the top of the word) to at least
// 56 where the input allows.
inline void FillBits(const BYTE *in, DWORD inSize, DWORD *position, unsigned long long *bits, DWORD *held)
{
    if (*position + 8 <= inSize) {
        unsigned long long word;
        memcpy(&word, in + *position, 8);
#if __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__
        word = __builtin_bswap64(word);
#endif
        DWORD take = (64 - *held) / 8;
        DWORD now = *held + take * 8;
        *bits |= (word >> *held) & (~0ull << (64 - now));
        *position += take;
        *held = now;
        return;
    }
    while (*held <= 56 && *position < inSize) {
        *bits |= (unsigned long long)in[(*position)++] << (56 - *held);
        *held += 8;
    }
}

}  // namespace

namespace {

// The decoder between calls of the loop below, one a code width.
struct LZWSTATE {
    const BYTE *in;
    DWORD inSize, position;
    unsigned long long bits;  // unread bits, the next one at the top
    DWORD held;
    BYTE *out;
    DWORD outSize, written;
    DWORD next, storeUsed, storeSize;
    bool countStore;
    unsigned long long previous;  // the previous code's word; 0 after Clear
    DWORD previousStart;          // where its string stands
    unsigned long long *table;
    DWORD *offsets;
};

enum { LZW_DONE, LZW_WIDEN, LZW_CLEAR, LZW_BAD };

// Writes a string that does not fit the fast cases: a long one, or one at
// the strip's end, which keeps only what fits.
void PutLongString(LZWSTATE &d, unsigned long long string, DWORD offset, DWORD length)
{
    BYTE *out = d.out, *to = out + d.written;
    DWORD room = d.outSize - d.written;
    if (length <= room && length > HeadBytes) {
        // The next free code's string runs one byte into the bytes being
        // written, so its last byte is taken once the others stand.
        memcpy(to, out + offset, length - 1);
        to[length - 1] = out[offset + length - 1];
        d.written += length;
        return;
    }
    DWORD take = length < room ? length : room;
    if (length <= HeadBytes)
        memcpy(to, &string, take);
    else
        for (DWORD k = 0; k < take; k++)
            to[k] = out[offset + k];
    d.written += take;
}

// Decodes codes of Width bits until the width must grow, a Clear, the end
// of the strip or its data, or a bad code. The width is a constant here so
// that every shift is one.
template <DWORD Width>
int DecodeAtWidth(LZWSTATE &d)
{
    const DWORD widen = (1u << Width) - 1;
    unsigned long long bits = d.bits, previous = d.previous;
    DWORD held = d.held, written = d.written, next = d.next, previousStart = d.previousStart;
    unsigned long long *table = d.table;
    DWORD *offsets = d.offsets;
    BYTE *out = d.out;
    int result = LZW_DONE;
    while (written < d.outSize) {
        if (held < Width) {
            FillBits(d.in, d.inSize, &d.position, &bits, &held);
            if (held < Width)
                break;
        }
        DWORD code = (DWORD)(bits >> (64 - Width));
        bits <<= Width;
        held -= Width;
        if (code - LzwClear < 2) {
            result = code == LzwEnd ? LZW_DONE : LZW_CLEAR;
            break;
        }
        if (previous == 0) {
            if (code > 255) {
                result = LZW_BAD;
                break;
            }
            previousStart = written;
            out[written++] = (BYTE)code;
            previous = table[code];
            continue;
        }
        if (code > next || next >= LzwTableSize) {
            result = LZW_BAD;
            break;
        }
        // The new entry is the previous string and the first byte of this
        // code's string; for the next free code that byte is the previous
        // string's own first one.
        DWORD previousLength = CodeLength(previous), length = previousLength + 1;
        if (d.countStore) {
            d.storeUsed += length;
            if (d.storeUsed > d.storeSize) {
                result = LZW_BAD;
                break;
            }
        }
        unsigned long long string = table[code];
        BYTE suffix = FirstByte(code < next ? string : previous);
        unsigned long long head = previous & HeadMask;
        if (previousLength < HeadBytes)
            head |= HeadByte(suffix, previousLength);
        unsigned long long added = head | LengthBits(length);
        table[next] = added;
        offsets[next] = previousStart;
        if (code == next)
            string = added;
        next++;
        DWORD offset = offsets[code];
        BYTE *to = out + written;
        DWORD room = d.outSize - written;
        previousStart = written;
        previous = string;
        length = CodeLength(string);
        if (length <= HeadBytes && room >= 8) {
            // The whole word; the bytes past the string are written over
            // by the codes that follow.
            memcpy(to, &string, 8);
            written += length;
        } else if (length <= HeadBytes + 8 && room >= 16) {
            // The head, then the last eight bytes (or the one byte a
            // string of seven has past its head) from the output. For the
            // next free code the last byte is the first, which the head
            // has just put in place.
            memcpy(to, &string, 8);
            if (length >= 8) {
                unsigned long long tail;
                memcpy(&tail, out + offset + length - 8, 8);
                memcpy(to + length - 8, &tail, 8);
            } else {
                to[length - 1] = out[offset + length - 1];
            }
            written += length;
        } else {
            d.written = written;
            PutLongString(d, string, offset, length);
            written = d.written;
        }
        // The width grows when the next code reaches 511, 1023 and 2047.
        if (Width < 12 && next == widen) {
            result = LZW_WIDEN;
            break;
        }
    }
    d.bits = bits;
    d.held = held;
    d.written = written;
    d.next = next;
    d.previous = previous;
    d.previousStart = previousStart;
    return result;
}

}  // namespace

// Codes most significant bit first; Clear resets the table, and a code
// beyond the next free one, a table past 4,096 entries, or strings past
// storeSize bytes in all fail the strip. Output beyond outSize is dropped:
// decoding ends when the strip is full. Bytes of out past the result may
// be overwritten.
LONG LzwDecode(const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize, DWORD storeSize)
{
    LZWDECODER *decoder = ThreadDecoder();
    if (!decoder || storeSize < 256)
        return -1;
    LZWSTATE d;
    d.in = in;
    d.inSize = inSize;
    d.position = 0;
    d.bits = 0;
    d.held = 0;
    d.out = out;
    d.outSize = outSize;
    d.written = 0;
    d.next = LzwFirst;
    d.storeUsed = 256;
    d.storeSize = storeSize;
    // Each string added is a string written and one byte more, so a
    // table's strings never pass twice the output: only a store smaller
    // than that needs counting.
    d.countStore = storeSize < 256 + 2ull * outSize;
    d.previous = 0;
    d.previousStart = 0;
    d.table = decoder->codes;
    d.offsets = decoder->offsets;
    DWORD width = 9;
    for (;;) {
        int result = width == 9    ? DecodeAtWidth<9>(d)
                     : width == 10 ? DecodeAtWidth<10>(d)
                     : width == 11 ? DecodeAtWidth<11>(d)
                                   : DecodeAtWidth<12>(d);
        if (result == LZW_BAD)
            return -1;
        if (result == LZW_DONE)
            return (LONG)d.written;
        if (result == LZW_WIDEN) {
            width++;
        } else {
            width = 9;
            d.next = LzwFirst;
            d.storeUsed = 256;
            d.previous = 0;
        }
    }
}

namespace {

// Codes packed most significant bit first into 16-bit words, each written
// high byte first.
struct BITWRITER {
    BYTE *out, *end;
    DWORD bits = 0, held = 0;
    bool full = false;
    void Put(DWORD code, DWORD width)
    {
        bits = (bits << width) | code;
        held += width;
        if (held >= 16) {
            held -= 16;
            if (out + 2 > end) {
                full = true;
                return;
            }
            out[0] = (BYTE)(bits >> (held + 8));
            out[1] = (BYTE)(bits >> held);
            out += 2;
        }
    }
    // The last word is completed with zero bits.
    void Finish()
    {
        if (held)
            Put(0, 16 - held);
    }
};

// The encoder's dictionary, one a thread. Strings of three or more bytes
// hang in a tree of first-child and next-sibling links. The children of
// the single bytes, where every search starts and whose sibling lists
// are long, are found directly in a table of byte pairs; its entries
// count only when stamped with the current dictionary's generation, so
// starting a dictionary again clears nothing.
struct LZWENCODER {
    LZWNODE tree[LzwTableSize];
    WORD pairCode[65536];
    WORD pairStamp[65536];
    WORD generation;
};

struct LZWENCODERHOLDER {
    LZWENCODER *encoder = nullptr;
    ~LZWENCODERHOLDER() { MemFree(encoder); }
};

thread_local LZWENCODERHOLDER encoderHolder;

// Made with the thread's first encoding; null when memory is short.
LZWENCODER *ThreadEncoder()
{
    if (!encoderHolder.encoder)
        encoderHolder.encoder = (LZWENCODER *)MemCalloc(1, sizeof(LZWENCODER));
    return encoderHolder.encoder;
}

// Generation 0 is never used, so the zeroed table starts empty; when the
// generations wrap, the stamps are cleared once.
void NewDictionary(LZWENCODER *e)
{
    if (++e->generation == 0) {
        memset(e->pairStamp, 0, sizeof e->pairStamp);
        e->generation = 1;
    }
}

inline DWORD WidthAfter(DWORD next, DWORD width)
{
    if (next == 512)
        return 10;
    if (next == 1024)
        return 11;
    if (next == 2048)
        return 12;
    return width;
}

}  // namespace

// The code width grows at 512, 1024 and 2048; after code 4094 the
// dictionary starts again with Clear.
LONG LzwEncode(const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize)
{
    LZWENCODER *e = ThreadEncoder();
    if (!e || outSize < 8)
        return -1;
    LZWNODE *tree = e->tree;
    BITWRITER writer;
    writer.out = out;
    writer.end = out + outSize;
    const BYTE *limit = writer.end - 6;
    DWORD width = 9, next = LzwFirst;
    NewDictionary(e);
    WORD generation = e->generation;
    writer.Put(LzwClear, width);
    if (inSize == 0) {
        writer.Put(LzwEnd, width);
        writer.Finish();
        return writer.full ? -1 : (LONG)(writer.out - out);
    }
    DWORD current = in[0];
    for (DWORD i = 1; i < inSize; i++) {
        if (writer.out >= limit)
            return -1;
        BYTE byte = in[i];
        DWORD child, pair = current << 8 | byte;
        if (current < 256) {
            child = e->pairStamp[pair] == generation ? e->pairCode[pair] : 0;
        } else {
            child = tree[current].child;
            while (child && tree[child].byte != byte)
                child = tree[child].sibling;
        }
        if (child) {
            current = child;
            continue;
        }
        writer.Put(current, width);
        DWORD added = next++;
        tree[added].byte = byte;
        tree[added].child = 0;
        if (current < 256) {
            e->pairStamp[pair] = generation;
            e->pairCode[pair] = (WORD)added;
        } else {
            tree[added].sibling = tree[current].child;
            tree[current].child = (WORD)added;
        }
        width = WidthAfter(next, width);
        if (added == 4094) {
            writer.Put(byte, width);
            writer.Put(LzwClear, width);
            NewDictionary(e);
            generation = e->generation;
            width = 9;
            next = LzwFirst;
            if (++i >= inSize) {
                writer.Put(LzwEnd, width);
                writer.Finish();
                return writer.full ? -1 : (LONG)(writer.out - out);
            }
            current = in[i];
            continue;
        }
        current = byte;
    }
    writer.Put(current, width);
    // The decoder adds an entry for this last code before it reads the
    // end code, so the width moves on as it will there.
    width = WidthAfter(next + 1, width);
    writer.Put(LzwEnd, width);
    writer.Finish();
    if (writer.full)
        return -1;
    return (LONG)(writer.out - out);
}

LONG PackBitsDecode(const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize)
{
    DWORD i = 0, written = 0;
    while (i < inSize && written < outSize) {
        signed char n = (signed char)in[i++];
        if (n >= 0) {
            DWORD count = (DWORD)n + 1;
            if (count > inSize - i || count > outSize - written)
                return -1;
            memcpy(out + written, in + i, count);
            i += count;
            written += count;
        } else if (n != -128) {
            DWORD count = (DWORD)(1 - n);
            if (i >= inSize || count > outSize - written)
                return -1;
            memset(out + written, in[i++], count);
            written += count;
        }
    }
    return (LONG)written;
}

namespace {

BYTE *PutLiteral(BYTE *out, const BYTE *bytes, DWORD count)
{
    while (count > 128) {
        *out++ = 127;
        memcpy(out, bytes, 128);
        out += 128;
        bytes += 128;
        count -= 128;
    }
    *out++ = (BYTE)(count - 1);
    memcpy(out, bytes, count);
    return out + count;
}

BYTE *PutRun(BYTE *out, BYTE byte, DWORD count)
{
    *out++ = (BYTE)(1 - (int)count);
    *out++ = byte;
    return out;
}

}  // namespace

// One row; groups of equal bytes of at most 127, pairs kept pending so
// that a pair between single bytes joins their literal.
DWORD PackBitsEncodeRow(const BYTE *row, DWORD rowBytes, BYTE *out)
{
    BYTE *start = out;
    DWORD literalStart = 0, literalLength = 0;
    bool pair = false;
    BYTE pairByte = 0;
    DWORD pairStart = 0;
    DWORD i = 0;
    while (i < rowBytes) {
        DWORD group = 1;
        while (i + group < rowBytes && row[i + group] == row[i] && group < 127)
            group++;
        if (pair) {
            if (group == 1) {
                literalStart = pairStart;
                literalLength = 3;
                pair = false;
            } else {
                out = PutRun(out, pairByte, 2);
                pair = false;
                if (group == 2) {
                    pair = true;
                    pairByte = row[i];
                    pairStart = i;
                } else {
                    out = PutRun(out, row[i], group);
                }
            }
        } else if (literalLength) {
            if (group <= 2) {
                literalLength += group;
            } else {
                out = PutLiteral(out, row + literalStart, literalLength);
                literalLength = 0;
                out = PutRun(out, row[i], group);
            }
        } else if (group == 1) {
            literalStart = i;
            literalLength = 1;
        } else if (group == 2) {
            pair = true;
            pairByte = row[i];
            pairStart = i;
        } else {
            out = PutRun(out, row[i], group);
        }
        i += group;
    }
    if (literalLength)
        out = PutLiteral(out, row + literalStart, literalLength);
    if (pair)
        out = PutRun(out, pairByte, 2);
    return (DWORD)(out - start);
}

// ---- Writing tags ----

namespace {

WORD TagType(WORD tag)
{
    static const WORD shorts[] = {255, 258, 259, 262, 263, 264, 265, 266, 273, 274, 277,
                                  280, 281, 284, 290, 291, 296, 297, 301, 317, 320};
    static const WORD longs[] = {254, 256, 257, 278, 279, 288, 289, 292, 293};
    static const WORD rationals[] = {282, 283, 286, 287};
    static const WORD texts[] = {269, 270, 271, 272, 285, 305, 306, 315, 316};
    for (WORD t : shorts)
        if (t == tag)
            return TIFFTYPE_SHORT;
    for (WORD t : longs)
        if (t == tag)
            return TIFFTYPE_LONG;
    for (WORD t : rationals)
        if (t == tag)
            return TIFFTYPE_RATIONAL;
    for (WORD t : texts)
        if (t == tag)
            return TIFFTYPE_ASCII;
    return 0;
}

TIFFENTRY MakeEntry(WORD tag, WORD type, DWORD value)
{
    TIFFENTRY e = {tag, type, 0, {0, 0, 0, 0}};
    Put32(e.value, value);
    return e;
}

// A value of more than 4 bytes goes to its old place when the count is
// unchanged, else to the next free offset; a smaller one into the entry.
bool PlaceValue(HANDLE file, TIFFENTRY *e, const void *value, DWORD byteCount, DWORD oldCount)
{
    DWORD size = TypeSize(e->type);
    DWORD count = byteCount / size;
    if (byteCount > 4) {
        DWORD offset;
        if (count == oldCount && oldCount * size > 4) {
            offset = Get32(e->value);
        } else {
            offset = tls.nextFree;
            tls.nextFree += byteCount;
        }
        if (!WriteAt(file, offset, value, byteCount))
            return false;
        Put32(e->value, offset);
    } else {
        memset(e->value, 0, 4);
        memcpy(e->value, value, byteCount);
    }
    e->count = count;
    return true;
}

bool WriteDirectory(HANDLE file, const std::vector<TIFFENTRY> &entries, DWORD pointer)
{
    std::vector<BYTE> raw(2 + entries.size() * 12 + 4, 0);
    Put16(raw.data(), (DWORD)entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        BYTE *p = &raw[2 + i * 12];
        Put16(p, entries[i].tag);
        Put16(p + 2, entries[i].type);
        Put32(p + 4, entries[i].count);
        memcpy(p + 8, entries[i].value, 4);
    }
    DWORD offset = tls.nextFree;
    BYTE where[4];
    Put32(where, offset);
    return WriteAt(file, offset, raw.data(), (DWORD)raw.size()) && WriteAt(file, pointer, where, 4);
}

}  // namespace

// The directory is rewritten behind the values at each call, so while
// tags are set it is always the last thing in the file.
BOOL SetTiffTag(HANDLE file, DWORD subfileType, WORD tag, const void *value, DWORD byteCount)
{
    BYTE header[8];
    if (!CheckTiffHeader(file, header)) {
        const BYTE fresh[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
        if (!WriteAt(file, 0, fresh, 8))
            return FALSE;
        tls.bigEndian = false;
    }
    std::vector<TIFFENTRY> entries;
    DWORD pointer = 4;
    if (!LoadDirectory(file, subfileType, &entries, &pointer)) {
        entries.clear();
        entries.push_back(MakeEntry(TIFFTAG_NEWSUBFILETYPE, TIFFTYPE_LONG, subfileType));
        entries.back().count = 1;
        entries.push_back(MakeEntry(TIFFTAG_STRIPOFFSETS, TIFFTYPE_LONG, 0));
        entries.push_back(MakeEntry(TIFFTAG_STRIPBYTECOUNTS, TIFFTYPE_LONG, 0));
    }
    size_t at = 0;
    while (at < entries.size() && entries[at].tag < tag)
        at++;
    if (at < entries.size() && entries[at].tag == tag) {
        TIFFENTRY &e = entries[at];
        if (TypeSize(e.type) == 0 || !PlaceValue(file, &e, value, byteCount, e.count))
            return FALSE;
    } else {
        WORD type = TagType(tag);
        if (type == 0)
            return FALSE;
        TIFFENTRY e = MakeEntry(tag, type, 0);
        if (!PlaceValue(file, &e, value, byteCount, 0))
            return FALSE;
        entries.insert(entries.begin() + (long)at, e);
    }
    return WriteDirectory(file, entries, pointer);
}

// ---- Writing rows ----

namespace {

void ReleaseWriter()
{
    tls.writer = TIFFWRITER();
}

bool SetUpWriter(HANDLE file, DWORD subfileType)
{
    ReleaseWriter();
    TIFFWRITER &w = tls.writer;
    w.subfileType = subfileType;
    w.width = Tag(file, subfileType, TIFFTAG_IMAGEWIDTH, 0);
    w.length = Tag(file, subfileType, TIFFTAG_IMAGELENGTH, 0);
    w.compression = Tag(file, subfileType, TIFFTAG_COMPRESSION, TIFFCOMP_NONE);
    if (w.width == 0 || w.length == 0)
        return false;
    if (w.compression == TIFFCOMP_LZW && Tag(file, subfileType, TIFFTAG_PREDICTOR, 1) != 1)
        return false;
    w.rowsPerStrip = Tag(file, subfileType, TIFFTAG_ROWSPERSTRIP, w.length);
    w.samplesPerPixel = Tag(file, subfileType, TIFFTAG_SAMPLESPERPIXEL, 1);
    w.bitsPerSample = Tag(file, subfileType, TIFFTAG_BITSPERSAMPLE, 1);
    w.planar = w.samplesPerPixel >= 2 ? Tag(file, subfileType, TIFFTAG_PLANARCONFIG, 1) : 1;
    if (w.rowsPerStrip == 0 || w.samplesPerPixel == 0 || w.bitsPerSample == 0)
        return false;
    unsigned long long rowBytes = ((unsigned long long)w.bitsPerSample * w.samplesPerPixel * w.width + 7) / 8;
    if (rowBytes > VIBlockSize * 2)
        return false;
    w.rowBytes = (DWORD)rowBytes;
    w.stripCount = (w.length + w.rowsPerStrip - 1) / w.rowsPerStrip;
    try {
        w.offsets.assign(w.stripCount, 0);
        w.byteCounts.assign(w.stripCount, 0);
        if (w.compression != TIFFCOMP_NONE)
            w.output.resize((size_t)w.rowsPerStrip * w.rowBytes * 2 + 16);
    } catch (const std::bad_alloc &) {
        ReleaseWriter();
        return false;
    }
    FileEnd(file);
    w.nextStrip = 0;
    w.file = file;
    return true;
}

LONG EncodeStrip(const BYTE *rows, DWORD rowCount)
{
    TIFFWRITER &w = tls.writer;
    if (w.compression == TIFFCOMP_LZW)
        return LzwEncode(rows, rowCount * w.rowBytes, w.output.data(), (DWORD)w.output.size());
    DWORD written = 0;
    for (DWORD y = 0; y < rowCount; y++)
        written += PackBitsEncodeRow(rows + y * w.rowBytes, w.rowBytes, w.output.data() + written);
    return (LONG)written;
}

}  // namespace

DWORD WriteTiffRows(HANDLE file, DWORD subfileType, DWORD plane, DWORD firstRow, DWORD rowCount, const BYTE *rows)
{
    if (tls.writer.file != file && !SetUpWriter(file, subfileType))
        return 0;
    TIFFWRITER &w = tls.writer;
    if (plane != 0 || rowCount == 0 || firstRow >= w.length || rowCount > w.length - firstRow ||
        firstRow % w.rowsPerStrip != 0 || rowCount > w.rowsPerStrip || w.nextStrip >= w.stripCount)
        return 0;
    DWORD offset = FileSeek(file, 0, 2);
    DWORD bytes = rowCount * w.rowBytes;
    const BYTE *data = rows;
    if (w.compression != TIFFCOMP_NONE) {
        LONG encoded = EncodeStrip(rows, rowCount);
        if (encoded <= 0)
            return 0;
        bytes = (DWORD)encoded;
        data = w.output.data();
    }
    if (FileWrite(file, data, bytes) != bytes) {
        ReleaseWriter();
        return 0;
    }
    w.offsets[w.nextStrip] = offset;
    w.byteCounts[w.nextStrip] = bytes;
    w.nextStrip++;
    return rowCount;
}

namespace {

// Rewrites the strip table's entry in place: with two or more strips the
// table goes to the end of the file, with one the entry holds the value.
bool WriteStripTable(HANDLE file, WORD tag, const std::vector<DWORD> &values, DWORD count)
{
    DWORD entryCount, pointer;
    if (!FindTiffImage(file, tls.writer.subfileType, &entryCount, &pointer))
        return false;
    DWORD first = FileTell(file);
    for (DWORD i = 0; i < entryCount; i++) {
        BYTE raw[12];
        if (!ReadAt(file, first + i * 12, raw, 12))
            return false;
        if (Get16(raw) != tag)
            continue;
        DWORD value = values.empty() ? 0 : values[0];
        if (count >= 2) {
            std::vector<BYTE> table(count * 4);
            for (DWORD s = 0; s < count; s++)
                Put32(&table[s * 4], values[s]);
            value = FileEnd(file);
            if (FileWrite(file, table.data(), (DWORD)table.size()) != table.size())
                return false;
        }
        Put16(raw + 2, TIFFTYPE_LONG);
        Put32(raw + 4, count);
        Put32(raw + 8, value);
        return WriteAt(file, first + i * 12, raw, 12);
    }
    return false;
}

}  // namespace

int CloseTiffWriter(HANDLE file)
{
    if (tls.writer.file != file)
        return 0;
    ReleaseWriter();
    return 1;
}

BOOL FinishTiffFile(HANDLE file)
{
    if (tls.writer.file != file)
        return FALSE;
    TIFFWRITER &w = tls.writer;
    bool done = WriteStripTable(file, TIFFTAG_STRIPOFFSETS, w.offsets, w.nextStrip) &&
                WriteStripTable(file, TIFFTAG_STRIPBYTECOUNTS, w.byteCounts, w.nextStrip);
    ReleaseWriter();
    return done;
}
