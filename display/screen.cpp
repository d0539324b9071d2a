// Screen output: the screen's capabilities, the program-wide DIB section
// rows are copied into and blitted from, and ZStretchDIBits, which
// calibrates every row of a deep source on its way to the screen. Every use
// of the DIB section and every run of the band fallback holds ImageLock.
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "shell/shell.h"
#include "shell/frame.h"

#include <string.h>

// Carries image rows to the screen by one of two routes: through a shared 32-bit DIB section, or
// in bands through a scratch bitmap at a depth the screen takes. InitDisplay records what the
// screen can do, and the section and scratch objects are made on first use and kept between calls.
// ZStretchDIBits picks the route; other drawing code borrows the section through
// GetScreenDIBSection. Because a larger request replaces the section's bitmap, its DC and bits
// stay valid only while the lock is held. ExitDisplay releases everything.
DISPLAYSTRUCT *DisplayInfo;
// Upper limit of source rows in one band of BandFallback; values below 1 count as 1.
int RowsPerBand = 50;

// The row header (header + one colour entry, or + the 256-index table on
// displays of 8 bits or less), its device-dependent test bitmap and the
// dither row of palette displays.
static BITMAPINFO *RowHeader;
static HBITMAP RowBitmap;
static BYTE *DitherRow;

// The DIB-section header block: header and 256 16-bit indices 0..255.
static BYTE DibHeaderBlock[552];
static int DibSectionSetUp;
static int DibSectionAvailable;

// The screen DIB section (bottom-up; height grows and never shrinks).
static HBITMAP SectionBitmap;
// Points into SectionBitmap's own memory, so it dies with that bitmap.
static BYTE *SectionBits;
static LONG SectionWidth, SectionHeight;
static WORD SectionBits8;  // bits per pixel of the section
static HDC SectionDC;
// The bitmap SectionDC held before the section; it is selected back before the section's bitmap is
// deleted, since GDI does not delete a bitmap that is selected into a DC.
static HGDIOBJ SectionPrevious;

// The band fallback's scratch objects.
static int ScratchScreenBytes;
// Set when the device handles bitmaps above 64K, which lifts the size limit on a band.
static int ScratchNo64K;
static int ScratchKnown;
static BYTE *ScratchBuffer;
static HBITMAP ScratchBitmap;
static int ScratchWidth, ScratchHeight;
static HDC ScratchDC;

// Callers go on with the returned pointer rather than the row they passed in, so a version that
// returns another buffer needs no change in them.
BYTE *CalibrateBuffer(BYTE *row, int count, int bytesPerPixel, int copy)
{
    // Display calibration: identity until calibration curves exist.
    (void)count;
    (void)bytesPerPixel;
    (void)copy;
    return row;
}

// A null rectangle counts as zero, but an empty one away from the origin, such as 5,5,5,5, does
// not.
int IsRectZero(const RECT *r)
{
    return !r || (!r->left && !r->top && !r->right && !r->bottom);
}

// With DIB_PAL_COLORS the colour table holds 16-bit indices into the selected palette, so this
// identity table makes pixel value i mean palette entry i.
static void FillIndexTable(WORD *table)
{
    for (int i = 0; i < 256; i++)
        table[i] = (WORD)i;
}

// Returns 0 at the first failure. What was allocated by then stays in the statics, where
// ExitDisplay finds it. The shared palette's result is not checked, because drawing can do without
// it.
int InitDisplay(void)
{
    OnSysColorChange();
    CreateSharedDitherPalette();
    DisplayInfo = (DISPLAYSTRUCT *)MemCalloc(1, sizeof(DISPLAYSTRUCT));
    if (!DisplayInfo) {
        ReportError(-3, nullptr);
        return 0;
    }
    HDC dc = GetDC(hwndFrame);
    if (!dc) {
        MessageBoxF(nullptr, nullptr, MB_ICONHAND, "Unable to get a Device Context.");
        return 0;
    }
    if (GetDeviceCaps(dc, DRIVERVERSION) < 0x300) {
        MessageBoxF(nullptr, nullptr, MB_ICONHAND, "This Software Needs A Display Driver V3.00 Or Higher");
        ReleaseDC(hwndFrame, dc);
        return 0;
    }
    DISPLAYSTRUCT *d = DisplayInfo;
    d->bitsPerPixel = GetDeviceCaps(dc, BITSPIXEL);
    d->bytesPerPixel = d->bitsPerPixel / 8;
    d->screenWidth = d->dibWidth = GetDeviceCaps(dc, HORZRES);
    d->screenHeight = d->dibHeight = GetDeviceCaps(dc, VERTRES);
    d->aspect = 100;
    int raster = GetDeviceCaps(dc, RASTERCAPS);
    // The palette fields stay zero on other screens, so flag 0x100 tells whether they hold
    // anything.
    if ((raster & RC_PALETTE) && d->bitsPerPixel == 8) {
        d->flags |= 0x100;
        d->paletteSize = GetDeviceCaps(dc, SIZEPALETTE);
        d->reservedEntries = GetDeviceCaps(dc, NUMRESERVED);
        d->colorResolution = GetDeviceCaps(dc, COLORRES);
    }
    if (GetDeviceCaps(dc, 4096))
        d->flags |= 0x1000;
    if (!(raster & RC_BITBLT)) {
        MessageBoxF(nullptr, nullptr, MB_ICONHAND, "This Software Requires Raster Capabilities 'RC_BITBLT'");
        ReleaseDC(hwndFrame, dc);
        return 0;
    }
    d->flags |= 0x1;
    size_t headerSize = sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD);
    // The block grows from 44 to 44 + 1032 = 1076 bytes, ample for the 256 two-byte indices
    // written from bmiColors on.
    if (d->bitsPerPixel < 9) {
        headerSize += PaletteIndexTableSize();
        DitherRow = (BYTE *)MemCalloc(640, 1);
        if (!DitherRow) {
            ReleaseDC(hwndFrame, dc);
            ReportError(-3, nullptr);
            return 0;
        }
    }
    RowHeader = (BITMAPINFO *)MemCalloc(1, headerSize);
    if (!RowHeader) {
        ReleaseDC(hwndFrame, dc);
        ReportError(-3, nullptr);
        return 0;
    }
    RowHeader->bmiHeader.biSize = 40;
    RowHeader->bmiHeader.biWidth = d->screenWidth;
    RowHeader->bmiHeader.biHeight = 1;
    RowHeader->bmiHeader.biPlanes = 1;
    RowHeader->bmiHeader.biBitCount = 32;
    if (d->bitsPerPixel < 9)
        FillIndexTable((WORD *)RowHeader->bmiColors);
    // No bits are passed, so the bitmap's contents are undefined; what counts is whether the
    // driver can create it.
    RowBitmap = CreateDIBitmap(dc, &RowHeader->bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS);
    ReleaseDC(hwndFrame, dc);
    if (!RowBitmap) {
        MessageBoxF(nullptr, nullptr, MB_ICONHAND, "Call To CreateDIBitmap() Failed");
        return 0;
    }
    // One screen row at 4 bytes a pixel: 1920 pixels take 7680 bytes.
    d->rowBuffer = (BYTE *)MemCalloc((size_t)d->screenWidth, 4);
    if (!d->rowBuffer) {
        ReportError(-3, nullptr);
        return 0;
    }
    return 1;
}

void FreeDIBSections(void)
{
    if (SectionDC) {
        if (SectionPrevious)
            SelectObject(SectionDC, SectionPrevious);
        DeleteDC(SectionDC);
    }
    if (SectionBitmap)
        DeleteObject(SectionBitmap);
    // Clearing the handles and the size makes the next request build a new section instead of
    // trusting the old one.
    SectionDC = nullptr;
    SectionPrevious = nullptr;
    SectionBitmap = nullptr;
    SectionBits = nullptr;
    SectionWidth = SectionHeight = 0;
}

// Also the error exit of BandFallback. ScratchKnown stays set, so the measured screen depth
// outlives the objects.
void FreeStretchScratch(void)
{
    if (ScratchBitmap)
        DeleteObject(ScratchBitmap);
    if (ScratchDC)
        DeleteDC(ScratchDC);
    MemFree(ScratchBuffer);
    ScratchBitmap = nullptr;
    ScratchDC = nullptr;
    ScratchBuffer = nullptr;
    ScratchWidth = ScratchHeight = 0;
}

void ExitDisplay(void)
{
    FreeDIBSections();
    FreeStretchScratch();
    FreeSharedDitherPalette();
    if (RowBitmap)
        DeleteObject(RowBitmap);
    RowBitmap = nullptr;
    MemFree(RowHeader);
    RowHeader = nullptr;
    MemFree(DitherRow);
    DitherRow = nullptr;
    // The row buffer is reached through DisplayInfo, so it goes first.
    if (DisplayInfo)
        MemFree(DisplayInfo->rowBuffer);
    MemFree(DisplayInfo);
    DisplayInfo = nullptr;
    // The next use then fills the header block afresh.
    DibSectionSetUp = 0;
}

int InitDIBSection(void)
{
    memset(DibHeaderBlock, 0, sizeof DibHeaderBlock);
    // The indices follow the 40-byte header: 40 + 256 * 2 = 552 bytes, exactly the block's size.
    FillIndexTable((WORD *)(DibHeaderBlock + sizeof(BITMAPINFOHEADER)));
    DibSectionAvailable = 1;  // CreateDIBSection is always present here
    DibSectionSetUp = 1;
    return 1;
}

BITMAPINFO *GetDIBSectionHeader(void)
{
    if (!DibSectionSetUp)
        InitDIBSection();
    // This is the live block, not a copy: making a section rewrites its header part and leaves the
    // index table alone.
    return (BITMAPINFO *)DibHeaderBlock;
}

static LONG ScreenBits(void)
{
    // Before InitDisplay has run, the depth is asked of the desktop's DC instead.
    if (DisplayInfo)
        return DisplayInfo->bitsPerPixel;
    HDC dc = GetDC(nullptr);
    LONG bits = GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(nullptr, dc);
    return bits;
}

static LONG ScreenWidthPixels(void)
{
    if (DisplayInfo)
        return DisplayInfo->screenWidth;
    HDC dc = GetDC(nullptr);
    LONG w = GetDeviceCaps(dc, HORZRES);
    ReleaseDC(nullptr, dc);
    return w;
}

// Makes the section at least width x height; a canvas wider than the
// screen widens it, so that rows of any canvas width fit.
static int GetStretchDIBSectionWide(IMAGEWINSTRUCT *image, LONG width, LONG height)
{
    if (!DibSectionSetUp)
        InitDIBSection();
    LONG bits = ScreenBits();
    if (bits < 8 || !DibSectionAvailable || height <= 0)
        return 0;
    LONG w = ScreenWidthPixels();
    if (width > w)
        w = width;
    EnterCriticalSection(&ImageLock);
    // A result of 0 means that no new section was made, either because this one is large enough or
    // because something failed. Callers therefore test the section itself.
    if (SectionBitmap && SectionHeight >= height && SectionWidth >= w) {
        LeaveCriticalSection(&ImageLock);
        return 0;
    }
    // Each dimension keeps its larger value: a 1920 x 200 section asked for 2500 x 100 becomes
    // 2500 x 200.
    if (SectionHeight > height)
        height = SectionHeight;
    if (SectionWidth > w)
        w = SectionWidth;
    if (SectionDC && SectionPrevious)
        SelectObject(SectionDC, SectionPrevious);
    SectionPrevious = nullptr;
    if (SectionBitmap)
        DeleteObject(SectionBitmap);
    SectionBitmap = nullptr;
    SectionBits = nullptr;
    // From here until the new bitmap is selected there is no section, so a failure below leaves a
    // state that callers can recognise.
    SectionWidth = SectionHeight = 0;
    HDC dc = GetDC(hwndFrame);
    // DIB_PAL_COLORS indices refer to the palette selected in the DC, so the image's palette must
    // be in place before CreateDIBSection. A result of 0 from SelectImagePalette is success; it
    // means no system entry changed.
    int selected = image && SelectImagePalette(image, dc, 0) >= 0;
    BITMAPINFO *h = (BITMAPINFO *)DibHeaderBlock;
    // Only the header is cleared; the index table behind it is still needed.
    memset(&h->bmiHeader, 0, sizeof h->bmiHeader);
    h->bmiHeader.biSize = 40;
    h->bmiHeader.biWidth = w;
    h->bmiHeader.biHeight = height;
    h->bmiHeader.biPlanes = 1;
    // Screens of 16 and 24 bits also get a 32-bit section, and GDI converts during the blit.
    h->bmiHeader.biBitCount = (WORD)(bits == 8 ? 8 : 32);
    void *pixels = nullptr;
    HBITMAP bm = CreateDIBSection(dc, h, bits == 8 ? DIB_PAL_COLORS : DIB_RGB_COLORS, &pixels, nullptr, 0);
    int made = 0;
    if (bm) {
        // The DC is kept when the section grows; just its bitmap is exchanged.
        if (!SectionDC)
            SectionDC = CreateCompatibleDC(dc);
        if (!SectionDC) {
            DeleteObject(bm);
        } else {
            SectionPrevious = SelectObject(SectionDC, bm);
            SectionBitmap = bm;
            SectionBits = (BYTE *)pixels;
            SectionWidth = w;
            SectionHeight = height;
            SectionBits8 = h->bmiHeader.biBitCount;
            made = 1;
        }
    }
    // The palette must leave the DC before the DC is released.
    if (selected)
        SelectImagePalette(image, dc, 1);
    ReleaseDC(hwndFrame, dc);
    LeaveCriticalSection(&ImageLock);
    return made;
}

int GetStretchDIBSection(IMAGEWINSTRUCT *image, int height)
{
    // Width 0 asks for the screen's width, or the present width if that is larger.
    return GetStretchDIBSectionWide(image, 0, height);
}

// Returns the section's bits per pixel, 8 or 32, or 0 with the outputs untouched. The caller holds
// ImageLock from before this call until it has finished with the DC and bits, since another
// thread's request could replace the bitmap. Taking the lock again inside is fine, as a critical
// section is recursive.
int GetScreenDIBSection(IMAGEWINSTRUCT *image, LONG width, LONG height, HDC *dc, BYTE **bits, LONG *sectionWidth,
                        LONG *sectionHeight)
{
    GetStretchDIBSectionWide(image, width, height);
    if (!SectionBitmap || SectionWidth < width || SectionHeight < height)
        return 0;
    *dc = SectionDC;
    *bits = SectionBits;
    *sectionWidth = SectionWidth;
    *sectionHeight = SectionHeight;
    return SectionBits8;
}

// Returns the number of bytes written. A dstBytes of 1 gives grey; other values give 3 bytes a
// pixel in blue, green, red order.
int ConvertRowToScreen(const BYTE *src, BYTE *dst, int count, int srcBytes, int dstBytes)
{
    if (dstBytes == 1) {
        for (int i = 0; i < count; i++) {
            const BYTE *s = src + i * srcBytes;
            int g;
            if (srcBytes == 2) {
                WORD w = (WORD)(s[0] | s[1] << 8);
                // The 5-bit channels are averaged, rounding up, and widened to 8 bits: 10, 20 and
                // 31 give 63 / 3 = 21, then 168 | 5 = 173. The top value 31 becomes 255.
                int c = ((w >> 10 & 31) + (w >> 5 & 31) + (w & 31) + 2) / 3;
                g = (c * 8) | (c / 4);
            } else {
                g = (s[0] + s[1] + s[2] + 2) / 3;
            }
            // Output never overtakes input, as pixel i is read at i * srcBytes or later, so the
            // row may be converted in place.
            dst[i] = (BYTE)g;
        }
        return count;
    }
    // To 3 bytes: a wider destination runs from the end, so that source and
    // destination may share a buffer.
    if (srcBytes == 2) {
        // Pixel i is written from byte 3 * i on, while the pixels still to be read end before byte
        // 2 * i.
        for (int i = count - 1; i >= 0; i--) {
            WORD w = (WORD)(src[2 * i] | src[2 * i + 1] << 8);
            int b = w & 31, g = w >> 5 & 31, r = w >> 10 & 31;
            // Repeating the high bits in the low ones spreads 0..31 over 0..255: 16 gives 128 | 4
            // = 132.
            dst[3 * i] = (BYTE)((b * 8) | (b / 4));
            dst[3 * i + 1] = (BYTE)((g * 8) | (g / 4));
            dst[3 * i + 2] = (BYTE)((r * 8) | (r / 4));
        }
    } else if (srcBytes == 3) {
        memmove(dst, src, (size_t)count * 3);
    } else {
        // Running forwards suits a narrower destination; the fourth source byte is dropped.
        for (int i = 0; i < count; i++) {
            BYTE b = src[4 * i], g = src[4 * i + 1], r = src[4 * i + 2];
            dst[3 * i] = b;
            dst[3 * i + 1] = g;
            dst[3 * i + 2] = r;
        }
    }
    return count * 3;
}

// Draws the source in bands: convert the rows, set them into a screen-compatible bitmap, then blit
// that. Returns hSrc, or 0 on failure, when earlier bands may already be on the screen. Of hDest
// only the sign is used: rows map one to one, and a negative value turns the image over.
static int BandFallback(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                        int hSrc, const BYTE *bits, const BITMAPINFO *info, UINT usage, DWORD rop, DWORD flags)
{
    if (!hdc || !wDest || !hDest || !wSrc || !hSrc)
        return 0;
    if (!ScratchKnown) {
        // Measured from the first DC and kept. Depths of 16 and 32 bits become 3 bytes, and less
        // than 8 bits becomes 1, so ConvertRowToScreen has just two targets.
        ScratchScreenBytes = GetDeviceCaps(hdc, BITSPIXEL) / 8;
        if (ScratchScreenBytes == 2 || ScratchScreenBytes == 4)
            ScratchScreenBytes = 3;
        if (ScratchScreenBytes < 1)
            ScratchScreenBytes = 1;
        ScratchNo64K = (GetDeviceCaps(hdc, RASTERCAPS) & RC_BITMAP64) != 0;
        ScratchKnown = 1;
    }
    int sb = ScratchScreenBytes;
    int b = info->bmiHeader.biBitCount / 8;
    MemFree(ScratchBuffer);
    ScratchBuffer = nullptr;
    int rows = hSrc;
    int maxRows = RowsPerBand > 0 ? RowsPerBand : 1;
    if (rows > maxRows)
        rows = maxRows;
    if (rows < 1)
        rows = 1;
    // The 4 spare bytes cover the rounding of scrStride: 101 pixels at 3 bytes need 303, the
    // stride is 304 and 307 are allocated.
    long rowBytes = (long)wSrc * sb + 4;
    // For example, 1000 pixels at 3 bytes take 3004 bytes a row, so 50 rows shrink to 21, or 63084
    // bytes.
    if (!ScratchNo64K)
        while (rows > 1 && rows * rowBytes > 65520)
            rows--;
    // Short memory halves the band, 50, 25, 12 and so on, down to a single row before giving up.
    for (;;) {
        ScratchBuffer = (BYTE *)MemCalloc((size_t)rowBytes, (size_t)rows);
        if (ScratchBuffer || rows < 2)
            break;
        rows /= 2;
    }
    if (!ScratchBuffer)
        return 0;
    if (!ScratchDC)
        ScratchDC = CreateCompatibleDC(hdc);
    if (!ScratchDC) {
        FreeStretchScratch();
        return 0;
    }
    long srcStride = ((long)info->bmiHeader.biWidth * b + 3) & ~3L;
    long scrStride = ((long)wSrc * sb + 3) & ~3L;
    // ySrc counts rows from the start of the memory, which is the bottom of a bottom-up image.
    const BYTE *start = bits + ySrc * srcStride + xSrc * b;
    // With yDest 10, 120 rows and bands of 50, line starts at 130 and the bands land at 80, 30 and
    // 10, bottom first. With hDest negative and yDest 129 they land at 10, 60 and 110, top first.
    int line = hDest > 0 ? yDest + hSrc : yDest + 1 - hSrc;
    // The header carries a whole colour table: on an 8-bit screen the grey
    // rows are indices (DIB_PAL_COLORS) or a grey ramp (DIB_RGB_COLORS).
    struct {
        BITMAPINFOHEADER h;
        union {
            WORD indices[256];
            RGBQUAD colours[256];
        };
    } header;
    header.h = info->bmiHeader;
    if (usage == DIB_PAL_COLORS)
        FillIndexTable(header.indices);
    else
        for (int i = 0; i < 256; i++)
            header.colours[i] = {(BYTE)i, (BYTE)i, (BYTE)i, 0};
    header.h.biClrUsed = 0;
    header.h.biBitCount = (WORD)(sb * 8);
    header.h.biWidth = wSrc;
    header.h.biCompression = BI_RGB;
    for (int done = 0; done < hSrc;) {
        int band = hSrc - done < rows ? hSrc - done : rows;
        // The bitmap survives from call to call while the size matches; a shorter last band
        // replaces it.
        if (!ScratchBitmap || ScratchWidth != wSrc || ScratchHeight != band) {
            if (ScratchBitmap)
                DeleteObject(ScratchBitmap);
            ScratchBitmap = CreateCompatibleBitmap(hdc, wSrc, band);
            ScratchWidth = wSrc;
            ScratchHeight = band;
            if (!ScratchBitmap) {
                FreeStretchScratch();
                return 0;
            }
        }
        if (hDest > 0)
            line -= band;
        // Scratch rows are bottom-up like the source: scratch row k holds
        // source row done + k.
        for (int k = 0; k < band; k++) {
            // For a flipped image the band's first source row goes to the top of the bitmap.
            int idx = hDest < 0 ? band - 1 - k : k;
            const BYTE *row = start + (long)(done + k) * srcStride;
            if (!(flags & 0x200))
                row = CalibrateBuffer((BYTE *)row, wSrc, b, 1);
            ConvertRowToScreen(row, ScratchBuffer + idx * scrStride, wSrc, b, sb);
        }
        header.h.biHeight = band;
        // SetDIBits requires that the bitmap is not selected into a DC, so it is selected
        // afterwards and taken out again before the next band.
        if (!SetDIBits(ScratchDC, ScratchBitmap, 0, band, ScratchBuffer, (BITMAPINFO *)&header, usage)) {
            FreeStretchScratch();
            return 0;
        }
        HGDIOBJ old = SelectObject(ScratchDC, ScratchBitmap);
        if (!old) {
            FreeStretchScratch();
            return 0;
        }
        StretchBlt(hdc, xDest, line, wDest, band, ScratchDC, 0, 0, wSrc, band, rop);
        if (hDest < 0)
            line += band;
        SelectObject(ScratchDC, old);
        done += band;
    }
    // The bitmap and DC are kept for the next call; the row buffer is not.
    MemFree(ScratchBuffer);
    ScratchBuffer = nullptr;
    return hSrc;
}

extern "C" __attribute__((visibility("default"))) int ZStretchDIBits(HDC hdc, int xDest, int yDest, int wDest,
                                                                     int hDest, int xSrc, int ySrc, int wSrc,
                                                                     int hSrc, const void *bits,
                                                                     const BITMAPINFO *info, UINT usage, DWORD rop,
                                                                     DWORD flags)
{
    if (!info || !bits)
        return 0;
    int b = info->bmiHeader.biBitCount;
    // Shallow sources go straight to GDI, without calibration and without regard to flags.
    if (b <= 8)
        return StretchDIBits(hdc, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, bits, info, usage, rop);
    LONG width = info->bmiHeader.biWidth;
    if (hSrc > 0 && b == 32) {
        // Held from the size check to the end of the blit, so that no other thread replaces or
        // overwrites the section meanwhile.
        EnterCriticalSection(&ImageLock);
        GetStretchDIBSection(nullptr, hSrc);
        // Fails on 8-bit screens, when no section could be made, and for a source wider than the
        // section, because only the screen's width was asked for. The band fallback then takes
        // over.
        if (SectionBitmap && SectionBits8 == 32 && SectionWidth >= width && SectionHeight >= hSrc) {
            long stride = ((long)width * 4 + 3) & ~3L;
            long sectionStride = (long)SectionWidth * 4;
            // The last row in memory is the section's top row, so the copied rows sit at y = 0 for
            // the blit.
            BYTE *dst = SectionBits + (SectionHeight - 1) * sectionStride;
            const BYTE *src;
            long step;
            if (hDest >= 0) {
                // A bottom-up source has its top row last: with ySrc 0 and 3 rows, rows 2, 1 and 0
                // are copied in that order.
                src = (const BYTE *)bits + (long)(ySrc + hSrc - 1) * stride;
                step = -stride;
            } else {
                src = (const BYTE *)bits + (long)ySrc * stride;
                step = stride;
                // A negative height draws unscaled, with yDest as the lowest line: 129 and 120
                // rows give a top of 10.
                hDest = hSrc;
                yDest = yDest + 1 - hSrc;
            }
            for (int i = 0; i < hSrc; i++, src += step, dst -= sectionStride) {
                const BYTE *row = src;
                if (!(flags & 0x200))
                    row = CalibrateBuffer((BYTE *)src, width, 4, 1);
                // Rows are copied from their first pixel, which is why xSrc is applied in the
                // blit.
                memcpy(dst, row, (size_t)width * 4);
            }
            StretchBlt(hdc, xDest, yDest, wDest, hDest, SectionDC, xSrc, 0, wSrc, hSrc, rop);
            // GDI may batch the blit; it has to finish before the lock is released and another
            // caller writes to the section's memory.
            GdiFlush();
            LeaveCriticalSection(&ImageLock);
            return hSrc;
        }
        LeaveCriticalSection(&ImageLock);
    }
    // The fallback's scratch objects are shared by all threads too.
    EnterCriticalSection(&ImageLock);
    int n = BandFallback(hdc, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, (const BYTE *)bits, info, usage,
                         rop, flags);
    LeaveCriticalSection(&ImageLock);
    return n;
}
