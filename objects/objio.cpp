// Objects files: a plain little-endian stream of fields with no offsets or
// lengths, read strictly in order. Every count and length is checked
// against the bytes left before anything is allocated for it, so a damaged
// or crafted file is refused as invalid and never read past. Runs on the
// user-interface thread; the temporary bitmap folder is per thread.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "objects/objio.h"

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/bitmapfill.h"
#include "objects/layers.h"
#include "objects/objdisp.h"
#include "objects/objselect.h"
#include "objects/objmisc.h"
#include "objects/objtext.h"
#include "objects/objxform.h"
#include "shell/shell.h"

// Reads and writes objects files through small field routines that must keep to one fixed order of
// fields. Reading goes from the header through any embedded bitmaps and the layer table to a
// recursive object list; everything lands in a separate list that is merged into the document, or
// replaces it, only once the whole read has succeeded. The reader and the writer each carry a
// failure flag that turns later calls into no-ops, so errors can be checked late. Older versions
// are handled by tests on the version number while reading, whereas writing produces the current
// version alone. Bitmaps unpacked along the way stay on disk until RemoveObjectTempFiles runs on
// the same thread.
static const char Module[] = "objio";
static const char InvalidFileText[] = "Invalid Object File:\n'%s'";

// Sizes of the fixed fields.
enum {
    HeaderReserved = 20,
    ColorBytes = 13,
    OldColorBytes = 4,
    PathBytes = 260,
    OldPathBytes = 144,
    LayerNameBytes = 256,
    FaceNameBytes = 144,
    NodeBytes = 28,
    OldStopColors = 256,
};

// Cleared when a read begins and set once the header has been accepted. It can still be null after
// that, if the new window could not be made.
IMAGEWINSTRUCT *ObjectsFileLastImage;

// Set by the first bitmap of a file that could not be read for a reason
// other than its absence: the file's later bitmap fills are not tried.
static int BitmapFailure;

// Per thread: the temporary bitmap folder (made on first need, kept until
// exit) and the number of its subfolders, one per extracted bitmap.
static thread_local char *TempFolder;
// Counts the subfolder numbers tried, including those that already existed; the number is used
// again at the end to walk over the folders and remove them.
static thread_local int TempSubfolders;
// Every copy this thread extracted, referenced by a fill or not.
static thread_local std::vector<std::string> *ExtractedCopies;

// ---------------------------------------------------------------- reading

struct ObjReader {
    FILE *file;
    // Every successful Take lowers this, so it can serve as the upper limit for any count or
    // length found in the file.
    long long left;  // bytes of the file not read yet
    int version;
    int kind;        // 'o' or 'b'
    // Once set it stays set, and Take then refuses all further reads.
    bool bad;        // invalid content: the file is refused
    // Set together with bad; it keeps the user from getting an invalid-file message after the
    // memory message.
    bool noMemory;   // out of memory, already reported
    DWORD canvasWidth, canvasHeight;
    COLORSTRUCT canvasColor;
    IMAGEWINSTRUCT *image;
    INT layerId;     // every read object goes onto this layer
    // The embedded bitmaps of this file: the path each was stored under
    // and the path of its extracted copy.
    std::vector<std::pair<std::string, std::string>> extracted;
};

// Returns false so that a caller can mark the file and leave in one statement.
static bool Fail(ObjReader *r)
{
    r->bad = true;
    return false;
}

static bool NoMemory(ObjReader *r, int line)
{
    ReportObjOutOfMemory(Module, line);
    r->noMemory = true;
    r->bad = true;
    return false;
}

// All reading passes through here. The request is compared with the bytes left before fread is
// called, and a short read counts as a damaged file just like an oversized request.
static bool Take(ObjReader *r, void *buffer, size_t n)
{
    if (r->bad)
        return false;
    if ((long long)n > r->left || fread(buffer, 1, n, r->file) != n)
        return Fail(r);
    r->left -= (long long)n;
    return true;
}

// Skipped bytes are read and dropped, not seeked over, so the count of bytes left stays right and
// a skip past the end fails. Skipping 1300 bytes takes steps of 512, 512 and 276.
static bool Skip(ObjReader *r, long long n)
{
    BYTE scratch[512];
    while (n > 0) {
        const size_t step = n > (long long)sizeof scratch ? sizeof scratch : (size_t)n;
        if (!Take(r, scratch, step))
            return false;
        n -= (long long)step;
    }
    return !r->bad;
}

static bool U8(ObjReader *r, BYTE *v)
{
    return Take(r, v, 1);
}

static bool U32(ObjReader *r, DWORD *v)
{
    // The value is put together byte by byte, so the result does not depend on the machine's byte
    // order. Bytes 1, 2, 0, 0 give 1 + 2 x 256 = 513.
    BYTE b[4];
    if (!Take(r, b, 4))
        return false;
    *v = (DWORD)b[0] | (DWORD)b[1] << 8 | (DWORD)b[2] << 16 | (DWORD)b[3] << 24;
    return true;
}

static bool I32(ObjReader *r, INT *v)
{
    // Signed values are stored as their 32-bit pattern, so four bytes of 255 come back as -1.
    DWORD u;
    if (!U32(r, &u))
        return false;
    *v = (INT)u;
    return true;
}

static bool I32s(ObjReader *r, INT *v, int n)
{
    for (int i = 0; i < n; i++)
        if (!I32(r, &v[i]))
            return false;
    return true;
}

// A fixed text field; its last byte is always made the terminator.
static bool Text(ObjReader *r, char *buffer, size_t n)
{
    // The size must be at least 1, and the buffer must have room for the full field.
    if (!Take(r, buffer, n))
        return false;
    buffer[n - 1] = 0;
    return true;
}

// The byte positions in the record of the 13 stored colour bytes.
static const int ColorOrder[ColorBytes] = {2, 1, 0, 3, 10, 9, 8, 11, 12, 6, 5, 4, 7};

static bool ReadColorRecord(ObjReader *r, COLORSTRUCT *color, int forceAlpha)
{
    // WriteColorRecord uses the same order table in the opposite direction, so both must change
    // together. Record bytes that the file does not store are left at zero.
    BYTE stored[ColorBytes], record[sizeof(COLORSTRUCT)] = {};
    if (!Take(r, stored, sizeof stored))
        return false;
    for (int i = 0; i < ColorBytes; i++)
        record[ColorOrder[i]] = stored[i];
    memcpy(color, record, sizeof record);
    // All three colour models have their own alpha, so they are made opaque together and cannot
    // disagree.
    if (forceAlpha)
        color->alpha = color->cmykAlpha = color->hlsAlpha = 255;
    return true;
}

// Colours of versions 1 to 5: four bytes, red green blue in the given
// order and one ignored byte; the other models computed from RGB.
static bool ReadOldColor(ObjReader *r, COLORSTRUCT *color, bool redFirst)
{
    BYTE b[OldColorBytes];
    if (!Take(r, b, sizeof b))
        return false;
    memset(color, 0, sizeof *color);
    // Stored bytes 10, 20, 30 give red 10 and blue 30 when red comes first, and red 30 and blue 10
    // otherwise. Green is the middle byte either way.
    color->red = redFirst ? b[0] : b[2];
    color->green = b[1];
    color->blue = redFirst ? b[2] : b[0];
    color->alpha = 255;
    ConvertColorRecord(color, COLOR_FROM_RGB);
    return true;
}

// A stop or edge colour (blue first in the oldest files), or a key entry's
// colour (red first there).
static bool ReadStyleColor(ObjReader *r, COLORSTRUCT *color, bool keyColor, int forceAlpha)
{
    // The old form is always opaque, so forceAlpha matters only for the 13-byte records of version
    // 6 onwards.
    if (r->version <= 5)
        return ReadOldColor(r, color, keyColor);
    return ReadColorRecord(r, color, forceAlpha);
}

// The kind alone decides whether a stop table is present in the file, so the reader and writer
// have to agree on this test or every later field is read from the wrong place.
static bool HasStopTable(INT kind)
{
    return kind == FILL_CIRCULAR || kind == FILL_LINEAR;
}

// The stop table of a ramp of kind 5 or 7. Files before version 9 store
// 256 colours, of which 0 to 18 and 255 are kept.
static bool ReadStops(ObjReader *r, COLORSTRUCT **stops, int forceAlpha)
{
    // The table is zeroed and handed to the style before it is filled, so a read that breaks off
    // leaves it to be freed with the object.
    COLORSTRUCT *table = (COLORSTRUCT *)MemCalloc(RampStopCount, sizeof(COLORSTRUCT));
    if (!table)
        return NoMemory(r, __LINE__);
    *stops = table;
    if (r->version >= 9) {
        for (int i = 0; i < RampStopCount; i++)
            if (!ReadStyleColor(r, &table[i], false, forceAlpha))
                return false;
        return true;
    }
    // All 256 entries must be read even though few are kept, because the next field starts after
    // them. Entry 18 goes to slot 18, entries 19 to 254 are dropped and entry 255 becomes slot 19,
    // which keeps the ramp's end colour.
    for (int i = 0; i < OldStopColors; i++) {
        COLORSTRUCT color;
        if (!ReadStyleColor(r, &color, false, forceAlpha))
            return false;
        if (i < RampStopCount - 1)
            table[i] = color;
        else if (i == OldStopColors - 1)
            table[RampStopCount - 1] = color;
    }
    return true;
}

static bool ReadKeys(ObjReader *r, RAMPVERTEXSTRUCT *keys, int forceAlpha)
{
    for (int i = 0; i < 8; i++)
        if (!I32(r, &keys[i].x) || !I32(r, &keys[i].y) ||
            !ReadStyleColor(r, &keys[i].color, true, forceAlpha))
            return false;
    return true;
}

// A stop count is never more than the table holds.
static void CapStopCount(INT *count)
{
    // The unsigned comparison catches negative counts too: -1 becomes 4294967295 and is cut to 20.
    // Zero passes unchanged.
    if ((DWORD)*count > RampStopCount)
        *count = RampStopCount;
}

// The extracted copy of a bitmap stored under path: the one stored under
// exactly that path, else one of the same file name, else the file name in
// the temporary folder. In place.
static void RedirectToTempFolder(char *path, const ObjReader *r)
{
    // Without a name or a temporary folder there is nothing to redirect to, and the path stays as
    // stored.
    if (!path[0] || !TempFolder)
        return;
    // The full stored path is tried first, since two embedded bitmaps may share a file name but
    // come from different folders.
    for (const auto &e : r->extracted)
        if (e.first == path) {
            snprintf(path, MAX_PATH, "%s", e.second.c_str());
            return;
        }
    char name[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(path, nullptr, nullptr, name, ext);
    const std::string file = std::string(name) + ext;
    // Going backwards means that among several copies with the same file name the one extracted
    // last is chosen.
    for (auto e = r->extracted.rbegin(); e != r->extracted.rend(); ++e) {
        char n2[_MAX_FNAME], x2[_MAX_EXT];
        _splitpath(e->first.c_str(), nullptr, nullptr, n2, x2);
        if (file == std::string(n2) + x2) {
            snprintf(path, MAX_PATH, "%s", e->second.c_str());
            return;
        }
    }
    char redirected[MAX_PATH];
    snprintf(redirected, sizeof redirected, "%s\\%s", TempFolder, file.c_str());
    // A full MAX_PATH bytes are written, so the caller's buffer must be at least that large.
    memcpy(path, redirected, MAX_PATH);
}

// Registers a bitmap fill met in a style: its index, or kind 0 when it
// cannot be read. A failure worse than a missing file stops the file's
// later bitmap fills from being tried.
static void RegisterBitmapFill(ObjReader *r, char *path, INT option1, INT option2, INT *kind,
                               INT *index)
{
    *index = -1;
    // The index is already -1 here, so a fill that is not tried ends up with neither a kind nor a
    // bitmap.
    if (BitmapFailure) {
        *kind = FILL_NONE;
        return;
    }
    // Only files of kind 'b' carry their bitmaps; for the others the stored path is used as it
    // stands.
    if (r->kind == 'b')
        RedirectToTempFolder(path, r);
    const int result = AddBitmapFill(path, r->image, 0, 1, option1, option2, r->kind == 'b' ? 1 : 0);
    if (result >= 0) {
        *index = result;
        return;
    }
    *kind = FILL_NONE;
    // A result of -1 drops just this fill; anything lower also stops later attempts. Neither marks
    // the file as bad, so the object itself is still read.
    if (result < -1)
        BitmapFailure = 1;
}

static bool ReadInteriorFill(ObjReader *r, INTERIORFILLSTRUCT *fill)
{
    // Holds a word that versions up to 10 store between the centre and the stop count. It is read
    // only to get past it.
    DWORD extra;
    if (!I32(r, &fill->kind) || !I32(r, &fill->angle) || !I32(r, &fill->centreX) ||
        !I32(r, &fill->centreY))
        return false;
    if (r->version <= 10 && !U32(r, &extra))
        return false;
    if (!I32(r, &fill->stopCount))
        return false;
    // The count is limited at once, before anything can use it as an index into the 20 entries.
    CapStopCount(&fill->stopCount);
    if (HasStopTable(fill->kind) && !ReadStops(r, &fill->stops, 1))
        return false;
    if (!ReadKeys(r, fill->keys, 1))
        return false;
    if (fill->kind == FILL_BITMAP) {
        char path[MAX_PATH] = {};
        // These stand in for the load options in versions before 8, which do not store them. The
        // mask bits likewise stay 0 before version 3.
        INT option1 = -1, option2 = 0;
        DWORD bits = 0;
        // The name field grew from 144 to 260 bytes in version 5, and the larger size still fits
        // the MAX_PATH buffer.
        if (!Text(r, path, r->version >= 5 ? PathBytes : OldPathBytes))
            return false;
        if (r->version >= 8 && (!I32(r, &option1) || !I32(r, &option2)))
            return false;
        if (r->version >= 3 && !U32(r, &bits))
            return false;
        fill->bitmapBits = bits;
        // This comes after every bitmap field has been read, so that a fill turned off here does
        // not change how many bytes are taken from the file.
        RegisterBitmapFill(r, path, option1, option2, &fill->kind, &fill->bitmapIndex);
    }
    if (r->version <= 4) {
        // Versions up to 4 measure the centre on a scale of 116, later ones in thousandths. A
        // middle of 58 becomes 58 x 1000 / 116 = 500. The product is formed in 64 bits because the
        // stored value can be any 32-bit number.
        fill->centreX = (INT)((long long)fill->centreX * 1000 / 116);
        fill->centreY = (INT)((long long)fill->centreY * 1000 / 116);
    }
    return true;
}

static bool ReadEdgeFill(ObjReader *r, EDGEFILLSTRUCT *fill)
{
    // The kind is stored first here although the record holds the centre first, so the fields are
    // read one by one by name. Edge fills exist only from version 11, which is why no older
    // layouts are handled.
    if (!I32(r, &fill->kind) || !I32(r, &fill->angle) || !I32(r, &fill->centreX) ||
        !I32(r, &fill->centreY) || !I32(r, &fill->stopCount))
        return false;
    CapStopCount(&fill->stopCount);
    if (HasStopTable(fill->kind) && !ReadStops(r, &fill->stops, 1))
        return false;
    if (!ReadKeys(r, fill->keys, 1))
        return false;
    if (fill->kind == FILL_BITMAP) {
        char path[MAX_PATH];
        INT option1, option2;
        DWORD bits;
        if (!Text(r, path, PathBytes) || !I32(r, &option1) || !I32(r, &option2) || !U32(r, &bits))
            return false;
        fill->bitmapBits = 0;
        RegisterBitmapFill(r, path, option1, option2, &fill->kind, &fill->bitmapIndex);
    }
    return true;
}

static bool ReadTransparencyRamp(ObjReader *r, TRANSPRAMPSTRUCT *ramp)
{
    if (!I32(r, &ramp->kind) || !I32(r, &ramp->angle) || !I32(r, &ramp->centreX) ||
        !I32(r, &ramp->centreY) || !I32(r, &ramp->stopCount))
        return false;
    CapStopCount(&ramp->stopCount);
    // Unlike the two fills, the ramp keeps the alpha stored with its colours: both this call and
    // ReadKeys pass 0 for forceAlpha.
    if (HasStopTable(ramp->kind) && !ReadStops(r, &ramp->stops, 0))
        return false;
    return ReadKeys(r, ramp->keys, 0);
}

static bool ReadShadow(ObjReader *r, OBJSTYLESTRUCT *s)
{
    if (!I32(r, &s->edgeSoftness) || !I32(r, &s->fillSoftness))
        return false;
    // Versions 7 to 10 have one byte and three words here that are no longer used, 13 bytes in
    // all.
    if (r->version <= 10 && !Skip(r, 1 + 3 * 4))
        return false;
    if (!U8(r, &s->shadowOn) || !U8(r, &s->shadowCast) || !I32(r, &s->shadowOffset) ||
        !I32(r, &s->shadowAngle) || !I32(r, &s->shadowSoftness) || !I32(r, &s->shadowTransparency))
        return false;
    // Version 7 values are read, to stay in step with the file, and then replaced by fixed ones.
    // The shadow switch and the colour are kept as stored.
    if (r->version == 7) {
        s->shadowOffset = 5;
        s->shadowAngle = 0;
        s->shadowSoftness = 3;
        s->shadowTransparency = 255;
        s->shadowCast = 1;
    }
    // A second, unused colour comes before the real one in versions up to 10.
    if (r->version <= 10 && !Skip(r, ColorBytes))
        return false;
    return ReadColorRecord(r, &s->shadowColor, 1);
}

// The style over the new-object defaults: a field a version does not
// store keeps its default.
static bool ReadObjectStyle(ObjReader *r, OBJSTYLESTRUCT *s)
{
    if (!U8(r, &s->edgeOverFill))
        return false;
    // Two bytes of the older layout lie between the first two style bytes and have to be passed
    // over.
    if (r->version <= 10 && !Skip(r, 2))
        return false;
    if (!U8(r, &s->styleByte2) || !I32(r, &s->edgeTransparency) || !I32(r, &s->nibShape) ||
        !I32(r, &s->nibWidth) || !I32(r, &s->nibHeight) || !I32(r, &s->nibAngle) ||
        !ReadStyleColor(r, &s->edgeColor, false, 1) || !I32(r, &s->flatTransparency) ||
        !ReadInteriorFill(r, &s->interiorFill))
        return false;
    // Each block was added by a later version, so the tests build on each other: version 8 gets
    // the shadow but keeps the default edge fill and ramp, and version 11 lacks only the ramp.
    if (r->version >= 7 && !ReadShadow(r, s))
        return false;
    if (r->version >= 11 && !ReadEdgeFill(r, &s->edgeFill))
        return false;
    if (r->version >= 12 && !ReadTransparencyRamp(r, &s->transparencyRamp))
        return false;
    // A stored nib shape of 0 marks an object without an edge.
    if (s->nibShape == 0) {
        // This must follow ReadEdgeFill, which would otherwise put the stored kind back. The shape
        // returns to oval so that the nib is usable if an edge is turned on later.
        s->nibShape = 2;
        s->edgeFill.kind = FILL_NONE;
    }
    return true;
}

static bool ReadTransform(ObjReader *r, XFORMSTRUCT *x)
{
    // The ten words are in the order of the XFORMSTRUCT fields and of WriteTransform. They go into
    // the transform only when all of them have been read.
    INT v[10];
    if (!I32s(r, v, 10))
        return false;
    *x = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
    return true;
}

static bool ReadRectData(ObjReader *r, OBJSTRUCT *o)
{
    INT *rect = (INT *)MemAlloc(4 * sizeof(INT));
    if (!rect)
        return NoMemory(r, __LINE__);
    // Ownership passes to the object before the values are read, so a failure needs no clean-up
    // here.
    o->data = rect;
    return I32s(r, rect, 4);
}

// A path has at least two nodes.
static bool ReadPathData(ObjReader *r, OBJSTRUCT *o)
{
    DWORD count;
    if (!U32(r, &count))
        return false;
    // The division bounds the count without a multiplication that could overflow. With 280 bytes
    // left, at most 280 / 28 = 10 nodes are accepted.
    if (count < 2 || count > r->left / NodeBytes)
        return Fail(r);
    PATHSTRUCT *path = (PATHSTRUCT *)MemCalloc(1, sizeof(PATHSTRUCT));
    if (!path)
        return NoMemory(r, __LINE__);
    o->data = path;
    path->nodes = (NODESTRUCT *)MemAlloc((size_t)count * sizeof(NODESTRUCT));
    if (!path->nodes)
        return NoMemory(r, __LINE__);
    // The count is set while the nodes are still unread. If reading stops part way, the object is
    // only freed, and freeing does not look at the nodes.
    path->count = (INT)count;
    for (DWORD i = 0; i < count; i++) {
        NODESTRUCT *n = &path->nodes[i];
        if (!I32(r, &n->x) || !I32(r, &n->y) || !I32(r, &n->inX) || !I32(r, &n->inY) ||
            !I32(r, &n->outX) || !I32(r, &n->outY) || !U32(r, &n->flags))
            return false;
    }
    return true;
}

static bool ReadObjectList(ObjReader *r, OBJLISTSTRUCT *list, int depth);

static bool ReadTextState(ObjReader *r, TEXTSTATESTRUCT *st)
{
    TEXTOPTSTRUCT *opt = &st->options;
    // The skipped 8 and 4 bytes are the places where WriteTextData puts zero words.
    if (!Take(r, opt->face, 4) || !Skip(r, 8) || !I32(r, &opt->size) || !I32(r, &opt->width) ||
        !I32(r, &opt->alignment) || !I32(r, &opt->tracking) || !I32(r, &opt->spacing) ||
        !Skip(r, 4) || !Text(r, st->fontFace, FaceNameBytes) || !I32(r, &st->startX) ||
        !I32(r, &st->startY) || !I32s(r, st->fontBounds, 4))
        return false;
    // Fields not present in an older version keep the zeros they were allocated with, so
    // logFontValid is then 0.
    if (r->version < 5)
        return true;
    if (!U32(r, &st->logFontValid))
        return false;
    // When the flag is zero the file has no font fields at all, and reading them would use up the
    // start of the first line.
    if (!st->logFontValid)
        return true;
    LOGFONTA *lf = &st->logFont;
    INT v[5];
    BYTE b[8];
    if (!I32s(r, v, 5) || !Take(r, b, sizeof b))
        return false;
    // The font record is stored as five words and eight bytes and assigned field by field, so the
    // file does not depend on the structure's own layout.
    lf->lfHeight = v[0];
    lf->lfWidth = v[1];
    lf->lfEscapement = v[2];
    lf->lfOrientation = v[3];
    lf->lfWeight = v[4];
    lf->lfItalic = b[0];
    lf->lfUnderline = b[1];
    lf->lfStrikeOut = b[2];
    lf->lfCharSet = b[3];
    lf->lfOutPrecision = b[4];
    lf->lfClipPrecision = b[5];
    lf->lfQuality = b[6];
    lf->lfPitchAndFamily = b[7];
    // The face name is not stored a second time but taken from the text field, cut to what
    // lfFaceName holds with its terminator: 31 characters in a 32-byte field.
    const size_t face = strnlen(st->fontFace, sizeof lf->lfFaceName - 1);
    memcpy(lf->lfFaceName, st->fontFace, face);
    lf->lfFaceName[face] = 0;
    return true;
}

// The line's character count is that of the glyphs it holds.
static bool ReadTextData(ObjReader *r, OBJSTRUCT *o, int depth)
{
    TEXTOBJSTRUCT *text = (TEXTOBJSTRUCT *)MemCalloc(1, sizeof(TEXTOBJSTRUCT));
    if (!text)
        return NoMemory(r, __LINE__);
    o->data = text;
    DWORD lines, reserved;
    if (!U32(r, &lines) || !U32(r, &reserved))
        return false;
    if (r->version >= 2 && !ReadTextState(r, &text->state))
        return false;
    if (lines == 0)
        return true;
    // Every line needs at least 16 bytes, so 160 bytes left allow no more than 10 lines and the
    // allocation stays in proportion to the file.
    if (lines > r->left / 16)  // each line: three words and its end marker
        return Fail(r);
    // Zeroed lines have empty glyph lists, so after a failure FreeObject can walk all of them,
    // including those never reached.
    text->lines = (TEXTLINESTRUCT *)MemCalloc(lines, sizeof(TEXTLINESTRUCT));
    if (!text->lines)
        return NoMemory(r, __LINE__);
    text->lineCount = (INT)lines;
    for (DWORD i = 0; i < lines; i++) {
        TEXTLINESTRUCT *line = &text->lines[i];
        INT charCount;
        // The stored count is read only to move past it. Glyph lists go one level deeper and so
        // count towards the nesting limit.
        if (!I32(r, &line->reserved) || !I32(r, &line->baseline) || !I32(r, &charCount) ||
            !ReadObjectList(r, &line->glyphs, depth + 1))
            return false;
        line->charCount = 0;
        for (OBJSTRUCT *g = line->glyphs.head; g; g = g->next)
            line->charCount++;
    }
    return true;
}

// The children of a compound path are paths, rectangles or ovals; a
// cropped object has exactly two.
static bool ReadContainerData(ObjReader *r, OBJSTRUCT *o, int depth)
{
    OBJLISTSTRUCT *list = (OBJLISTSTRUCT *)MemCalloc(1, sizeof(OBJLISTSTRUCT));
    if (!list)
        return NoMemory(r, __LINE__);
    // The list is attached while still empty, so children read before a failure are released with
    // their parent.
    o->data = list;
    if (!ReadObjectList(r, list, depth + 1))
        return false;
    int count = 0;
    for (OBJSTRUCT *c = list->head; c; c = c->next) {
        count++;
        // The path, rectangle and oval types are numbered 0 to 3, so this comparison refuses text
        // and nested containers in a compound. It looks at direct children only, which is enough
        // because none of those types has children.
        if (o->type == OBJ_COMPOUND && c->type > OBJ_OPENPATH)
            return Fail(r);
    }
    if (o->type == OBJ_CROPPED && count != 2)
        return Fail(r);
    return true;
}

static bool ReadCompoundData(ObjReader *r, OBJSTRUCT *o, int depth)
{
    return ReadContainerData(r, o, depth);
}

static bool ReadObjectRecord(ObjReader *r, OBJSTRUCT **out, int depth)
{
    *out = nullptr;
    BYTE type;
    if (!U8(r, &type))
        return false;
    // Checked before anything is allocated; 7 is the highest type, which also lets the last switch
    // treat its default as group or cropped.
    if (type > OBJ_CROPPED)
        return Fail(r);
    OBJSTRUCT *o = NewObject();
    if (!o) {
        // NewObject has already reported the failure, so the flags are set directly instead of
        // through NoMemory, which would report it again.
        r->noMemory = r->bad = true;
        return false;
    }
    o->type = type;
    // The object is handed out next, before its fields are read, so that the caller can link it
    // into the list even if the read fails further on.
    o->layerId = r->layerId;
    *out = o;
    INT layerIndex;
    // Files before version 4 have no flags, and the object keeps the zero it was made with.
    if (r->version >= 4 && !U32(r, &o->flags))
        return false;
    if (!U8(r, &o->glyphChar) || !I32s(r, o->box, 4) || !I32s(r, o->dataBox, 4))
        return false;
    if (r->version >= 2 && !I32s(r, o->glyphBox, 4))
        return false;
    // The stored layer index is dropped; the object stays on the reader's layer, since the file's
    // layer table is not loaded either.
    if (r->version >= 7 && !I32(r, &layerIndex))
        return false;
    if (!ReadObjectStyle(r, o->style) || !ReadTransform(r, o->xform))
        return false;
    switch (type) {
    case OBJ_RECT:
    case OBJ_OVAL: return ReadRectData(r, o);
    case OBJ_CLOSEDPATH:
    case OBJ_OPENPATH: return ReadPathData(r, o);
    case OBJ_TEXT: return ReadTextData(r, o, depth);
    case OBJ_COMPOUND: return ReadCompoundData(r, o, depth);
    default: return ReadContainerData(r, o, depth);
    }
}

// Objects are appended as they are read, so that a failure leaves them all
// in the list for the caller to free.
static bool ReadObjectList(ObjReader *r, OBJLISTSTRUCT *list, int depth)
{
    // The depth comes from the file, so the limit keeps deep nesting from using up the stack. The
    // top-level list is depth 0.
    if (depth > MaxObjectNesting)
        return Fail(r);
    for (;;) {
        // A word before each record tells whether one follows: zero ends the list, any other value
        // announces an object. An empty list is therefore a single zero word.
        DWORD marker;
        if (!U32(r, &marker))
            return false;
        if (!marker)
            return true;
        OBJSTRUCT *o;
        const bool ok = ReadObjectRecord(r, &o, depth);
        // The object is linked in before the result is looked at; a half-read one would otherwise
        // have no owner.
        if (o)
            ObjListAppend(list, o);
        if (!ok)
            return false;
    }
}

static void WhiteCanvas(COLORSTRUCT *c)
{
    memset(c, 0, sizeof *c);
    c->blue = c->green = c->red = c->alpha = 255;
    // A white colour has lightness 100 with hue and saturation zero, so the record can be filled
    // in directly without a conversion.
    c->lightness = 100;
}

// Magic, kind, version and canvas; with newWindow the window is made here
// (at most 640 x 640).
static bool ReadObjectsHeader(ObjReader *r, IMAGEWINSTRUCT **image, int newWindow)
{
    BYTE head[4];
    if (!Take(r, head, sizeof head))
        return false;
    r->kind = head[2];
    // The version byte is taken as signed, so a byte of 200 becomes -56 and is refused by the
    // lower limit.
    r->version = (signed char)head[3];
    if (head[0] != 'z' || head[1] != 'v' || (r->kind != 'o' && r->kind != 'b') || r->version < 1 ||
        r->version > ObjectsFileVersion)
        return Fail(r);
    // Versions before 10 do not store a canvas; these values take its place. They are set first so
    // that the stored ones, when present, overwrite them.
    r->canvasWidth = r->canvasHeight = MaxImageSize;
    WhiteCanvas(&r->canvasColor);
    if (r->version >= 10 &&
        (!U32(r, &r->canvasWidth) || !U32(r, &r->canvasHeight) ||
         !ReadColorRecord(r, &r->canvasColor, 1)))
        return false;
    if (r->version >= 13 && !Skip(r, HeaderReserved))
        return false;
    // A zero side is refused because the canvas size is later used for a new window and for
    // comparing proportions.
    if (r->canvasWidth == 0 || r->canvasHeight == 0)
        return Fail(r);
    if (!newWindow)
        return true;
    DWORD w = r->canvasWidth, h = r->canvasHeight;
    // If either side is too large, both become the maximum and the window is square. The stored
    // size stays in the reader unchanged.
    if (w > MaxImageSize || h > MaxImageSize)
        w = h = MaxImageSize;
    *image = NewObjectsWindow(w, h, &r->canvasColor, 1);
    // A window that comes without an object document gets one here, along with the view mapping.
    // If that fails, the document stays null, which ReadObjectsFile tests for.
    if (*image && !(*image)->objDoc) {
        (*image)->objDoc = NewObjectDoc();
        if ((*image)->objDoc)
            SetObjectViewMapping(*image);
    }
    return true;
}

// Makes one folder per thread on first use and keeps it for later files. A failure marks the file
// as bad.
static bool MakeTempFolder(ObjReader *r)
{
    if (TempFolder)
        return true;
    char *folder = (char *)MemCalloc(1, MAX_PATH);
    if (!folder)
        return NoMemory(r, __LINE__);
    char current[MAX_PATH];
    if (!_getcwd(current, sizeof current)) {
        MemFree(folder);
        return Fail(r);
    }
    for (int n = 1; n <= 9999; n++) {
        // A result as long as the buffer means the name was cut off, and longer numbers would not
        // fit either.
        if (snprintf(folder, MAX_PATH, "%s\\temp%d", current, n) >= MAX_PATH)
            break;
        if (_mkdir(folder) == 0) {
            TempFolder = folder;
            TempSubfolders = 0;
            return true;
        }
        // An existing name makes _mkdir fail and the next number is tried. ENOENT means the parent
        // folder is missing, so no number could succeed.
        if (errno == ENOENT)
            break;
    }
    MemFree(folder);
    return Fail(r);
}

// The last part of a stored name; empty, "." and ".." are refused so that
// no copy is written outside its own subfolder.
static bool StoredFileName(const char *stored, std::string *name)
{
    // Both kinds of separator count, so "a\b/c.bmp" yields "c.bmp". A name ending in a separator
    // yields an empty one, which is refused below.
    const char *p = stored;
    for (const char *s = stored; *s; s++)
        if (*s == '\\' || *s == '/')
            p = s + 1;
    *name = p;
    return !name->empty() && *name != "." && *name != "..";
}

static bool CopyBytes(ObjReader *r, FILE *target, DWORD length)
{
    BYTE buffer[16384];
    bool written = true;
    while (length > 0) {
        const size_t step = length > sizeof buffer ? sizeof buffer : length;
        if (!Take(r, buffer, step))
            return false;
        // After a failed write the rest of the data is still read but no longer written, and the
        // result is false at the end.
        if (written && fwrite(buffer, 1, step, target) != step)
            written = false;
        length -= (DWORD)step;
    }
    return written;
}

// Each bitmap is written into a subfolder of its own, so that bitmaps of
// one name from different folders or files keep apart.
static bool ExtractEmbeddedBitmaps(ObjReader *r)
{
    DWORD count;
    if (!U32(r, &count))
        return false;
    // Each entry has at least a 260-byte path and a 4-byte length, so the count cannot exceed the
    // bytes left divided by 264.
    if (count > r->left / (PathBytes + 4))
        return Fail(r);
    if (!MakeTempFolder(r))
        return false;
    for (DWORD i = 0; i < count; i++) {
        char stored[PathBytes];
        DWORD length;
        std::string name;
        if (!Text(r, stored, sizeof stored) || !U32(r, &length))
            return false;
        // The length is checked before any folder or file is made, so an impossible one leaves
        // nothing on disk.
        if (length > r->left || !StoredFileName(stored, &name))
            return Fail(r);
        char sub[MAX_PATH];
        bool made = false;
        // Numbers already taken are stepped over; any other error ends the search. The counter is
        // never turned back, so later files on this thread get new folders.
        while (!made && TempSubfolders < 99999) {
            snprintf(sub, sizeof sub, "%s\\%d", TempFolder, ++TempSubfolders);
            made = _mkdir(sub) == 0;
            if (!made && errno != EEXIST)
                break;
        }
        if (!made)
            return Fail(r);
        char target[MAX_PATH];
        // A target that does not fit is refused, since a cut-off path would name a different file.
        if (snprintf(target, sizeof target, "%s\\%s", sub, name.c_str()) >= (int)sizeof target)
            return Fail(r);
        FILE *f = CrtFopen(target, "wb");
        if (!f)
            return Fail(r);
        const bool copied = CopyBytes(r, f, length);
        // fclose stands first so that it runs even when the copy failed; it can also report writes
        // that fail only on flushing. The incomplete file is then deleted.
        if (fclose(f) != 0 || !copied) {
            _unlink(target);
            return Fail(r);
        }
        // This entry lasts for the current read and serves to redirect paths. The one in
        // ExtractedCopies lasts until clean-up, so the file is deleted even if no fill ends up
        // using it.
        r->extracted.emplace_back(stored, target);
        if (!ExtractedCopies)
            ExtractedCopies = new std::vector<std::string>;
        ExtractedCopies->push_back(target);
    }
    return true;
}

static bool SkipLayerTable(ObjReader *r)
{
    // The table's contents are not used, but the objects start right after it. Each layer takes 4
    // + 256 bytes, so three layers mean skipping 780.
    DWORD count;
    if (!U32(r, &count))
        return false;
    if (count > r->left / (4 + LayerNameBytes))
        return Fail(r);
    return Skip(r, (long long)count * (4 + LayerNameBytes));
}

// A copy of the window's layer list, put back if the read fails.
struct LayerCopy {
    LAYERLISTSTRUCT list;
    // False when the window had no layer list, in which case there is nothing to put back.
    bool held;
};

static bool CopyLayerList(IMAGEWINSTRUCT *image, LayerCopy *copy)
{
    copy->held = false;
    copy->list = {};
    const LAYERLISTSTRUCT *from = image->layers;
    if (!from)
        return true;
    copy->list = *from;
    // The structure copy took the window's array pointer; clearing it keeps FreeLayerCopy from
    // ever freeing the window's own layers.
    copy->list.layers = nullptr;
    if (from->count > 0 && from->layers) {
        copy->list.layers = (LAYERSTRUCT *)MemAlloc((size_t)from->count * sizeof(LAYERSTRUCT));
        if (!copy->list.layers) {
            ReportObjOutOfMemory(Module, __LINE__);
            return false;
        }
        memcpy(copy->list.layers, from->layers, (size_t)from->count * sizeof(LAYERSTRUCT));
    }
    copy->held = true;
    return true;
}

static void RestoreLayerList(IMAGEWINSTRUCT *image, LayerCopy *copy)
{
    LAYERLISTSTRUCT *list = image->layers;
    if (!copy->held || !list)
        return;
    // With an unchanged count the contents are written back into the existing array, so pointers
    // to it remain valid.
    if (list->layers && copy->list.layers && list->count == copy->list.count) {
        memcpy(list->layers, copy->list.layers, (size_t)list->count * sizeof(LAYERSTRUCT));
        list->activeIndex = copy->list.activeIndex;
        return;
    }
    {
        // With a different count the arrays trade places. The window's former array is now in the
        // copy, so FreeLayerCopy has to follow to release it.
        std::swap(image->layers->layers, copy->list.layers);
        image->layers->count = copy->list.count;
        image->layers->activeIndex = copy->list.activeIndex;
    }
}

static void FreeLayerCopy(LayerCopy *copy)
{
    // Works on an empty or already freed copy as well, because the pointer is cleared each time.
    MemFree(copy->list.layers);
    copy->list.layers = nullptr;
    copy->held = false;
}

static void MakeTopLayerActive(IMAGEWINSTRUCT *image)
{
    LAYERLISTSTRUCT *list = image->layers;
    if (!list || !list->layers || list->count < 1)
        return;
    // The mark is removed from all layers before one is set, and the index is changed with it, so
    // the flags and activeIndex name the same layer.
    for (int i = 0; i < list->count; i++)
        list->layers[i].flags &= ~(DWORD)LAYER_ACTIVE;
    list->layers[0].flags |= LAYER_ACTIVE;
    list->activeIndex = 0;
}

static void SetImageWindowTitle(IMAGEWINSTRUCT *image)
{
    HWND frame = image->canvas ? GetParent(image->canvas) : nullptr;
    if (frame)
        SetWindowTextA(frame, GetImageWindowTitle(image->canvas));
}

static void ShowInvalidFile(const char *path)
{
    MessageBoxF(nullptr, nullptr, MB_ICONEXCLAMATION, InvalidFileText, path);
}

// A record being built off screen has no canvas and nothing to redraw.
static void RedrawRead(IMAGEWINSTRUCT *image)
{
    if (image->canvas)
        RedrawObjects(image, 0);
}

// The read objects appended to the document, selected; the top layer
// becomes the active one.
static void MergeReadObjects(IMAGEWINSTRUCT *image, OBJLISTSTRUCT *read)
{
    OBJDOCSTRUCT *doc = image->objDoc;
    while (OBJSTRUCT *o = read->head) {
        // The object must leave the read list before it is appended, because ObjListAppend expects
        // its next link to be null.
        ObjListUnlink(read, o);
        ObjListAppend(&doc->objects, o);
        // In outline view each object is drawn as it joins the document. If that fails, objects
        // already moved stay there and only the remaining ones are freed.
        if (doc->outlineView && image->canvas && !RenderObjectTree(o, o->xform, image)) {
            FreeObjList(read);
            return;
        }
        o->selected = 1;
        SelectedCount++;
        // After the loop the last object read, which is the topmost, is the current one. The count
        // is added to, so the caller clears the old selection first.
        CurrentObject = o;
    }
    UpdateSelectionBounds(0, image);
    if (!doc->outlineView)
        RedrawRead(image);
    ToggleSelectionFeedback(image);
    MakeTopLayerActive(image);
}

static void ReplaceWithReadObjects(IMAGEWINSTRUCT *image, OBJLISTSTRUCT *read, const char *path)
{
    OBJDOCSTRUCT *doc = image->objDoc;
    FreeObjList(&doc->objects);
    // The document takes over both ends of the list, and the source is emptied right after, so the
    // objects have a single owner.
    doc->objects = *read;
    *read = {};
    if (doc->outlineView && image->canvas)
        InvalidateObjRect(doc->updateRect, image);
    RedrawRead(image);
    // The document now matches the file, so it counts as unmodified and takes over the file's
    // name. Merging does neither.
    image->stateFlags &= ~(DWORD)STATE_OBJMODIFIED;
    snprintf(doc->fileName, sizeof doc->fileName, "%s", path);
}

static bool OpenForReading(ObjReader *r, const char *path)
{
    r->file = CrtFopen(path, "rb");
    if (!r->file)
        return false;
    if (fseek(r->file, 0, SEEK_END) == 0) {
        // If the size cannot be found, the bytes left end up as 0 and the first read fails, so the
        // file is reported as invalid.
        r->left = ftell(r->file);
        rewind(r->file);
    }
    if (r->left < 0)
        r->left = 0;
    return true;
}

// Steps after the header, with the window's document in place; false when
// the read failed (everything reported, nothing of the window changed).
static bool ReadObjectsBody(ObjReader *r, const char *path, OBJLISTSTRUCT *read, LayerCopy *layers)
{
    // Embedded bitmaps come first in the file and must be unpacked before any style is read, since
    // bitmap fills are redirected to the copies as they are met.
    if (r->kind == 'b' && !ExtractEmbeddedBitmaps(r)) {
        if (!r->noMemory)
            ShowInvalidFile(path);
        return false;
    }
    if (!CopyLayerList(r->image, layers))
        return false;
    // The active layer is looked up once, so all objects of the file, nested ones included, share
    // one layer.
    r->layerId = ActiveLayerId(r->image);
    // The objects read so far are freed and the layers put back before any message is shown.
    if ((r->version >= 7 && !SkipLayerTable(r)) || !ReadObjectList(r, read, 0)) {
        FreeObjList(read);
        RestoreLayerList(r->image, layers);
        FreeLayerCopy(layers);
        if (!r->noMemory)
            ShowInvalidFile(path);
        return false;
    }
    return true;
}

void ReadObjectsFile(const char *path, IMAGEWINSTRUCT *image, int merge, int newWindow)
{
    // A bitmap failure applies to one file only, so each read starts with a clean flag.
    BitmapFailure = 0;
    ObjectsFileLastImage = nullptr;
    ObjReader r{};
    if (!OpenForReading(&r, path)) {
        SaveLastError(ERR_SYSTEM);
        ReportError(ERR_SYSTEM, path);
        return;
    }
    if (!ReadObjectsHeader(&r, &image, newWindow)) {
        fclose(r.file);
        ShowInvalidFile(path);
        return;
    }
    ObjectsFileLastImage = image;
    // The header routine may have replaced image with the new window, or with null if none could
    // be made. In either case the file still has to be closed here.
    if (!image || !image->objDoc) {
        fclose(r.file);
        return;
    }
    r.image = image;
    image->stateFlags |= STATE_OBJFILEREAD;
    HCURSOR cursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));

    OBJLISTSTRUCT read = {};
    LayerCopy layers = {};
    const bool ok = ReadObjectsBody(&r, path, &read, &layers);
    fclose(r.file);
    if (!ok) {
        SetCursor(cursor);
        return;
    }
    // The undo copy is taken after the file has proved readable and before the document changes.
    // If it cannot be made, the read objects are dropped and the document stays as it was.
    if (!SaveObjectUndoAll(image)) {
        FreeObjList(&read);
        FreeLayerCopy(&layers);
        SetCursor(cursor);
        return;
    }
    if (newWindow) {
        image->stateFlags &= ~(DWORD)STATE_OBJMODIFIED;
        SetImageWindowTitle(image);
    }
    // Nothing may keep pointing at objects about to be freed or moved.
    DeselectAllObjects(image);
    if (!newWindow && (image->width != r.canvasWidth || image->height != r.canvasHeight) &&
        image->width && image->height) {
        // Compares proportions, not sizes. A 400 x 200 file in a 200 x 100 window gives 2 - 2 = 0
        // and stays put; in a 200 x 200 window it gives 2 - 1 = 1 and the objects are recentred.
        // Both window sides were tested for zero before the divisions.
        const double skew = (double)r.canvasWidth / image->width - (double)r.canvasHeight / image->height;
        INT box[4];
        if ((skew < 0 ? -skew : skew) > 0.01 && read.head)
            RecentreObjects(image, read.head, box);
    }
    if (merge)
        MergeReadObjects(image, &read);
    else
        ReplaceWithReadObjects(image, &read, path);
    FreeLayerCopy(&layers);
    RefreshLayersList(image);
    SetCursor(cursor);
    SetImageWindowTitle(image);
}

// Object units wrap around as 32-bit words do; only files made to do so
// hold coordinates that far out.
static INT AddUnits(INT a, long long b)
{
    // The sum is formed in unsigned 64-bit arithmetic, where overflow is defined, and then cut to
    // 32 bits. Adding 1 to 2147483647 gives -2147483648.
    return (INT)(DWORD)((unsigned long long)(long long)a + (unsigned long long)b);
}

void RecentreObjects(IMAGEWINSTRUCT *image, OBJSTRUCT *first, INT *rect)
{
    if (!first)
        return;
    // The boxes of all objects are joined first, so the group is moved as a whole and distances
    // inside it stay the same. They must be filled in already; nothing is measured before this.
    INT box[4] = {first->box[0], first->box[1], first->box[2], first->box[3]};
    for (OBJSTRUCT *o = first->next; o; o = o->next)
        UnionObjRect(box, o->box);
    const long long cx = ((long long)box[0] + box[2]) / 2;
    const long long cy = ((long long)box[1] + box[3]) / 2;
    INT ix, iy;
    ImageCentreToObject(&ix, &iy, image);
    // A joint box of 0, 0, 100, 60 has its centre at 50, 30. With the image centre at 200, 200 the
    // shift is 150, 170, and rect becomes 150, 170, 250, 230.
    const long long dx = ix - cx, dy = iy - cy;
    for (OBJSTRUCT *o = first; o; o = o->next) {
        o->xform->transX = AddUnits(o->xform->transX, dx);
        o->xform->transY = AddUnits(o->xform->transY, dy);
        // Moving the translation makes the stored box out of date, so it is measured again at
        // once.
        ComputeObjectBounds(o, o->xform, image);
    }
    rect[0] = AddUnits(box[0], dx);
    rect[1] = AddUnits(box[1], dy);
    rect[2] = AddUnits(box[2], dx);
    rect[3] = AddUnits(box[3], dy);
}

// ---------------------------------------------------------------- writing

struct ObjWriter {
    FILE *file;
    // Stays set after the first failed write. That is why most callers ignore the results of the
    // Put routines and look at this once at the end.
    bool bad;
    IMAGEWINSTRUCT *image;
};

static bool Put(ObjWriter *w, const void *bytes, size_t n)
{
    if (!w->bad && fwrite(bytes, 1, n, w->file) != n)
        w->bad = true;
    return !w->bad;
}

static bool PutU8(ObjWriter *w, BYTE v)
{
    return Put(w, &v, 1);
}

static bool PutU32(ObjWriter *w, DWORD v)
{
    // The low byte goes first, which is the order U32 puts back together.
    const BYTE b[4] = {(BYTE)v, (BYTE)(v >> 8), (BYTE)(v >> 16), (BYTE)(v >> 24)};
    return Put(w, b, 4);
}

static bool PutI32s(ObjWriter *w, const INT *v, int n)
{
    for (int i = 0; i < n; i++)
        PutU32(w, (DWORD)v[i]);
    return !w->bad;
}

// A fixed text field: the text, zeros after it, the last byte always 0.
static bool PutText(ObjWriter *w, const char *text, size_t n)
{
    char field[PathBytes > FaceNameBytes ? PathBytes : FaceNameBytes] = {};
    if (n > sizeof field)
        n = sizeof field;
    // At most n - 1 characters are copied into the zeroed field, so longer text is cut and still
    // ends in a zero. n must be at least 1.
    memcpy(field, text, strnlen(text, n - 1));
    return Put(w, field, n);
}

static bool WriteColorRecord(ObjWriter *w, const COLORSTRUCT *color)
{
    BYTE record[sizeof(COLORSTRUCT)], stored[ColorBytes];
    memcpy(record, color, sizeof record);
    for (int i = 0; i < ColorBytes; i++)
        stored[i] = record[ColorOrder[i]];
    return Put(w, stored, sizeof stored);
}

static bool WriteStops(ObjWriter *w, INT kind, const COLORSTRUCT *stops)
{
    if (!HasStopTable(kind))
        return true;
    // A fill whose kind calls for a table but has none is written with 20 zero colours, because
    // the reader expects the full table for that kind.
    static const COLORSTRUCT none = {};
    for (int i = 0; i < RampStopCount; i++)
        WriteColorRecord(w, stops ? &stops[i] : &none);
    return !w->bad;
}

static bool WriteKeys(ObjWriter *w, const RAMPVERTEXSTRUCT *keys)
{
    for (int i = 0; i < 8; i++) {
        PutU32(w, (DWORD)keys[i].x);
        PutU32(w, (DWORD)keys[i].y);
        WriteColorRecord(w, &keys[i].color);
    }
    return !w->bad;
}

// The path and load options of a bitmap-fill entry, then the mask bits.
static bool WriteBitmapPart(ObjWriter *w, INT index, DWORD bits)
{
    // The entry starts as zeros and the lookup's result is not tested: the fields are written in
    // any case, so the record keeps the length that the reader expects.
    BITMAPFILLSTRUCT entry = {};
    GetBitmapFill(index, &entry);
    PutText(w, entry.path, PathBytes);
    PutU32(w, (DWORD)entry.option1);
    PutU32(w, (DWORD)entry.option2);
    return PutU32(w, bits);
}

// Writes the style as ReadObjectStyle expects it for the current version: nib and edge colour,
// interior fill, softness and shadow, edge fill, then the ramp. A field added or moved here needs
// the same change there, together with a new version number.
static bool WriteObjectStyle(ObjWriter *w, const OBJSTYLESTRUCT *s)
{
    PutU8(w, s->edgeOverFill);
    PutU8(w, s->styleByte2);
    const INT edge[5] = {s->edgeTransparency, s->nibShape, s->nibWidth, s->nibHeight, s->nibAngle};
    PutI32s(w, edge, 5);
    WriteColorRecord(w, &s->edgeColor);
    PutU32(w, (DWORD)s->flatTransparency);

    const INTERIORFILLSTRUCT *in = &s->interiorFill;
    const INT fill[5] = {in->kind, in->angle, in->centreX, in->centreY, in->stopCount};
    PutI32s(w, fill, 5);
    WriteStops(w, in->kind, in->stops);
    WriteKeys(w, in->keys);
    if (in->kind == FILL_BITMAP)
        WriteBitmapPart(w, in->bitmapIndex, in->bitmapBits);

    PutU32(w, (DWORD)s->edgeSoftness);
    PutU32(w, (DWORD)s->fillSoftness);
    PutU8(w, s->shadowOn);
    PutU8(w, s->shadowCast);
    const INT shadow[4] = {s->shadowOffset, s->shadowAngle, s->shadowSoftness, s->shadowTransparency};
    PutI32s(w, shadow, 4);
    WriteColorRecord(w, &s->shadowColor);

    const EDGEFILLSTRUCT *ef = &s->edgeFill;
    // The values are listed by name because the edge fill record keeps its fields in another order
    // than the file does.
    const INT efv[5] = {ef->kind, ef->angle, ef->centreX, ef->centreY, ef->stopCount};
    PutI32s(w, efv, 5);
    WriteStops(w, ef->kind, ef->stops);
    WriteKeys(w, ef->keys);
    if (ef->kind == FILL_BITMAP)
        WriteBitmapPart(w, ef->bitmapIndex, ef->bitmapBits);

    const TRANSPRAMPSTRUCT *tr = &s->transparencyRamp;
    const INT trv[5] = {tr->kind, tr->angle, tr->centreX, tr->centreY, tr->stopCount};
    PutI32s(w, trv, 5);
    WriteStops(w, tr->kind, tr->stops);
    return WriteKeys(w, tr->keys);
}

static bool WriteTransform(ObjWriter *w, const XFORMSTRUCT *x)
{
    static const XFORMSTRUCT none = {};
    // A missing transform is written as ten zeros, so the type data that follows still starts at
    // the right place.
    if (!x)
        x = &none;
    const INT v[10] = {x->centreX, x->centreY, x->skew, x->refWidth, x->refHeight,
                       x->curWidth, x->curHeight, x->angle, x->transX, x->transY};
    return PutI32s(w, v, 10);
}

static bool WriteRectData(ObjWriter *w, const OBJSTRUCT *o)
{
    // A rectangle without data is written as four zeros for the same reason: the reader always
    // takes four words.
    static const INT none[4] = {};
    return PutI32s(w, o->data ? (const INT *)o->data : none, 4);
}

static bool WritePathData(ObjWriter *w, const OBJSTRUCT *o)
{
    const PATHSTRUCT *path = (const PATHSTRUCT *)o->data;
    const INT count = path && path->nodes && path->count > 0 ? path->count : 0;
    PutU32(w, (DWORD)count);
    for (INT i = 0; i < count; i++) {
        const NODESTRUCT *n = &path->nodes[i];
        const INT v[7] = {n->x, n->y, n->inX, n->inY, n->outX, n->outY, (INT)n->flags};
        PutI32s(w, v, 7);
    }
    return !w->bad;
}

static bool WriteObjectList(ObjWriter *w, const OBJLISTSTRUCT *list, bool selectedOnly);

static bool WriteTextData(ObjWriter *w, const OBJSTRUCT *o)
{
    static const TEXTOBJSTRUCT none = {};
    const TEXTOBJSTRUCT *text = o->data ? (const TEXTOBJSTRUCT *)o->data : &none;
    const INT lines = text->lines && text->lineCount > 0 ? text->lineCount : 0;
    const TEXTSTATESTRUCT *st = &text->state;
    const TEXTOPTSTRUCT *opt = &st->options;
    PutU32(w, (DWORD)lines);
    PutU32(w, 0);
    Put(w, opt->face, 4);
    PutU32(w, 0);
    PutU32(w, 0);
    const INT o5[5] = {opt->size, opt->width, opt->alignment, opt->tracking, opt->spacing};
    PutI32s(w, o5, 5);
    PutU32(w, 0);
    PutText(w, st->fontFace, FaceNameBytes);
    const INT place[6] = {st->startX, st->startY, st->fontBounds[0], st->fontBounds[1],
                          st->fontBounds[2], st->fontBounds[3]};
    PutI32s(w, place, 6);
    PutU32(w, st->logFontValid);
    // The font fields are written only when the flag just before them is not zero, the same
    // condition ReadTextState uses.
    if (st->logFontValid) {
        const LOGFONTA *lf = &st->logFont;
        const INT v[5] = {(INT)lf->lfHeight, (INT)lf->lfWidth, (INT)lf->lfEscapement,
                          (INT)lf->lfOrientation, (INT)lf->lfWeight};
        const BYTE b[8] = {lf->lfItalic, lf->lfUnderline, lf->lfStrikeOut, lf->lfCharSet,
                           lf->lfOutPrecision, lf->lfClipPrecision, lf->lfQuality,
                           lf->lfPitchAndFamily};
        PutI32s(w, v, 5);
        Put(w, b, sizeof b);
    }
    for (INT i = 0; i < lines; i++) {
        const TEXTLINESTRUCT *line = &text->lines[i];
        const INT v[3] = {line->reserved, line->baseline, line->charCount};
        PutI32s(w, v, 3);
        // Glyphs are written without regard to selection; picking by selection applies to
        // top-level objects only.
        WriteObjectList(w, &line->glyphs, false);
    }
    return !w->bad;
}

static bool WriteContainerData(ObjWriter *w, const OBJSTRUCT *o)
{
    // A container without data is written as an empty list, which is just the end marker.
    static const OBJLISTSTRUCT none = {};
    return WriteObjectList(w, o->data ? (const OBJLISTSTRUCT *)o->data : &none, false);
}

static bool WriteCompoundData(ObjWriter *w, const OBJSTRUCT *o)
{
    return WriteContainerData(w, o);
}

static INT LayerIndexOf(const IMAGEWINSTRUCT *image, INT id)
{
    const LAYERLISTSTRUCT *list = image->layers;
    // The result is a position and not the layer's id, matching the order in which WriteLayerTable
    // stores the layers. An id that is not found gives -1.
    for (int i = 0; list && list->layers && i < list->count; i++)
        if (list->layers[i].id == id)
            return i;
    return -1;
}

static bool WriteObjectRecord(ObjWriter *w, const OBJSTRUCT *o)
{
    PutU8(w, o->type);
    PutU32(w, o->flags);
    PutU8(w, o->glyphChar);
    PutI32s(w, o->box, 4);
    PutI32s(w, o->dataBox, 4);
    PutI32s(w, o->glyphBox, 4);
    PutU32(w, (DWORD)LayerIndexOf(w->image, o->layerId));
    OBJSTYLESTRUCT defaults;
    // The default style is filled in only when it will be used. It has solid fills and no stop
    // tables, so it can be written like any other.
    if (!o->style)
        InitObjectStyle(&defaults);
    WriteObjectStyle(w, o->style ? o->style : &defaults);
    WriteTransform(w, o->xform);
    switch (o->type) {
    case OBJ_RECT:
    case OBJ_OVAL: return WriteRectData(w, o);
    case OBJ_CLOSEDPATH:
    case OBJ_OPENPATH: return WritePathData(w, o);
    case OBJ_TEXT: return WriteTextData(w, o);
    case OBJ_COMPOUND: return WriteCompoundData(w, o);
    default: return WriteContainerData(w, o);
    }
}

static bool WriteObjectList(ObjWriter *w, const OBJLISTSTRUCT *list, bool selectedOnly)
{
    for (const OBJSTRUCT *o = list->head; o && !w->bad; o = o->next) {
        // Skipped objects leave no trace in the file. When nothing is selected, the list consists
        // of the end marker alone.
        if (selectedOnly && !o->selected)
            continue;
        // Announces a record to ReadObjectList; the zero after the loop ends the list.
        PutU32(w, 1);
        WriteObjectRecord(w, o);
    }
    return PutU32(w, 0);
}

static bool WriteObjectsHeader(ObjWriter *w, int kind)
{
    const BYTE head[4] = {'z', 'v', (BYTE)kind, ObjectsFileVersion};
    static const BYTE reserved[HeaderReserved] = {};
    // The reserved bytes are the same 20 that the reader skips from version 13 on.
    Put(w, head, sizeof head);
    PutU32(w, w->image->width);
    PutU32(w, w->image->height);
    WriteColorRecord(w, &w->image->background);
    return Put(w, reserved, sizeof reserved);
}

static bool WriteLayerTable(ObjWriter *w)
{
    const LAYERLISTSTRUCT *list = w->image->layers;
    const INT count = list && list->layers && list->count > 0 ? list->count : 0;
    PutU32(w, (DWORD)count);
    for (INT i = 0; i < count; i++) {
        PutU32(w, list->layers[i].flags);
        char name[LayerNameBytes];
        memcpy(name, list->layers[i].name, sizeof name);
        // The terminator is forced in a local copy, so the layer in the window is not altered.
        name[sizeof name - 1] = 0;
        Put(w, name, sizeof name);
    }
    return !w->bad;
}

// Paths of the interior bitmap fills of the list, children first, each
// path once (compared exactly). Open paths and text glyphs do not count.
static void CollectObjectBitmapPaths(const OBJLISTSTRUCT *list, std::vector<std::string> *paths)
{
    for (const OBJSTRUCT *o = list->head; o; o = o->next) {
        // A container is searched first and then falls through to the test of its own fill, so
        // both can add a path.
        if ((o->type == OBJ_COMPOUND || o->type == OBJ_GROUP || o->type == OBJ_CROPPED) && o->data)
            CollectObjectBitmapPaths((const OBJLISTSTRUCT *)o->data, paths);
        if (!o->style || o->style->interiorFill.kind != FILL_BITMAP || o->type == OBJ_OPENPATH)
            continue;
        BITMAPFILLSTRUCT entry;
        // An index with no table entry, or an entry with an empty path, has no file to embed and
        // is passed over.
        if (!GetBitmapFill(o->style->interiorFill.bitmapIndex, &entry) || !entry.path[0])
            continue;
        bool known = false;
        for (const auto &p : *paths)
            known = known || p == entry.path;
        if (!known)
            paths->push_back(entry.path);
    }
}

static void CollectBitmapFillPaths(const IMAGEWINSTRUCT *image, std::vector<std::string> *paths)
{
    // Sized by the number of registered bitmap fills so that the vector seldom has to grow; it is
    // not a limit.
    paths->reserve((size_t)BitmapFillCount);
    CollectObjectBitmapPaths(&image->objDoc->objects, paths);
}

// A bitmap file that cannot be read fails the write.
static bool WriteEmbeddedBitmaps(ObjWriter *w)
{
    std::vector<std::string> paths;
    CollectBitmapFillPaths(w->image, &paths);
    // The number of paths goes out before the first of them, so they are all collected before
    // anything is written.
    PutU32(w, (DWORD)paths.size());
    for (const auto &p : paths) {
        FILE *f = CrtFopen(p.c_str(), "rb");
        if (!f) {
            w->bad = true;
            return false;
        }
        long long length = -1;
        if (fseek(f, 0, SEEK_END) == 0) {
            length = ftell(f);
            rewind(f);
        }
        // The length is stored in 32 bits, so a file it cannot describe fails the save, as does
        // one whose size cannot be found.
        if (length < 0 || length > 0xFFFFFFFFLL) {
            fclose(f);
            w->bad = true;
            return false;
        }
        PutText(w, p.c_str(), PathBytes);
        PutU32(w, (DWORD)length);
        BYTE buffer[16384];
        size_t n;
        long long copied = 0;
        while (!w->bad && (n = fread(buffer, 1, sizeof buffer, f)) > 0) {
            Put(w, buffer, n);
            copied += (long long)n;
        }
        // The length is already in the output by now. If the bitmap changed size during copying,
        // the stored length would be wrong and the reader would lose its place, so the save fails.
        const bool readOk = !ferror(f) && copied == length;
        fclose(f);
        if (!readOk)
            w->bad = true;
        if (w->bad)
            return false;
    }
    return !w->bad;
}

static int SaveFailed(const char *path, SAFEFILESTRUCT *safe, HCURSOR cursor)
{
    // The error code is saved before the clean-up calls, which could overwrite it.
    SaveLastError(ERR_SYSTEM);
    DiscardSafeFile(safe);
    // Callers that have not changed the cursor yet pass null.
    if (cursor)
        SetCursor(cursor);
    ReportError(ERR_SYSTEM, path);
    return ERR_REPORTED;
}

// The new file is written beside the target (a safe save) and put in the
// target's place only when it is complete, so a failed save keeps the old
// file whole.
int WriteObjectsFile(const char *path, IMAGEWINSTRUCT *image, int selectedOnly)
{
    // With no document there is nothing to save, and the result is the same 0 as for success.
    if (!image || !image->objDoc)
        return 0;
    SAFEFILESTRUCT safe;
    HANDLE made = CreateSafeFile(&safe, path, GENERIC_WRITE);
    if (made == INVALID_HANDLE_VALUE)
        return SaveFailed(path, &safe, nullptr);
    // The handle only served to create the file; it is closed so that the same file can be opened
    // again by name as a C stream.
    CloseHandle(made);
    ObjWriter w{};
    w.image = image;
    w.file = CrtFopen(safe.temporary, "wb");
    if (!w.file)
        return SaveFailed(path, &safe, nullptr);
    const int kind = SaveBitmapsWithObjects ? 'b' : 'o';
    WriteObjectsHeader(&w, kind);
    HCURSOR cursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    if (kind == 'b')
        WriteEmbeddedBitmaps(&w);
    // Each part is started only if the ones before it succeeded, which avoids walking the whole
    // document after a full disk.
    if (!w.bad)
        WriteLayerTable(&w);
    if (!w.bad)
        WriteObjectList(&w, &image->objDoc->objects, selectedOnly != 0);
    // Buffered data may fail to reach the disk only now, so the flush and the close are both
    // checked before the file counts as complete.
    if (fflush(w.file) != 0 || ferror(w.file))
        w.bad = true;
    if (fclose(w.file) != 0)
        w.bad = true;
    // The stream is closed by this point, so the file can take the target's place. A failed write
    // skips the commit and the old file stays.
    if (w.bad || CommitSafeFile(&safe) != ERR_OK)
        return SaveFailed(path, &safe, cursor);
    image->stateFlags &= ~(DWORD)STATE_OBJMODIFIED;
    SetCursor(cursor);
    SetImageWindowTitle(image);
    return 0;
}

// ------------------------------------------------------------ the rest

void RemoveObjectTempFiles(void)
{
    // The folder, the counter and the list of copies belong to the thread, so this must run on the
    // thread that did the reading. Without a folder nothing was ever extracted there.
    if (!TempFolder)
        return;
    // The bitmap-fill table is shared, so the lock is held while it is walked.
    EnterCriticalSection(&ImageLock);
    for (int i = 0; i < BitmapFillCount; i++)
        if (BitmapFills[i].temporary)
            _unlink(BitmapFills[i].path);
    LeaveCriticalSection(&ImageLock);
    // Some of these files were already deleted in the loop above; deleting them again just fails
    // and does no harm.
    if (ExtractedCopies) {
        for (const auto &copy : *ExtractedCopies)
            _unlink(copy.c_str());
        delete ExtractedCopies;
        ExtractedCopies = nullptr;
    }
    char sub[MAX_PATH];
    for (int k = 1; k <= TempSubfolders; k++) {
        snprintf(sub, sizeof sub, "%s\\%d", TempFolder, k);
        // _rmdir removes only empty folders, so the files had to go first, and the parent folder
        // can go only after its subfolders.
        _rmdir(sub);
    }
    _rmdir(TempFolder);
    MemFree(TempFolder);
    // Once the state is reset, a later read on this thread makes a new folder and starts numbering
    // afresh.
    TempFolder = nullptr;
    TempSubfolders = 0;
}

int ObjFeatureStub(const char *path, IMAGEWINSTRUCT *image)
{
    (void)path;
    (void)image;
    // The answer is 1 for every path and image, and neither argument is used.
    return 1;
}
