// Whole images between a file driver and a virtual image: ReadImageRows
// fills an image from its file and shows the rows as they arrive,
// WriteImageRows writes an image's rows into a file being saved.
#include "imagestore/filedriver.h"
#include "imagestore/imagestore.h"
#include "display/display.h"
#include "shell/shell.h"

#include <string.h>

// The canvas of an image window: its second window long.
static HWND CanvasOf(HWND child)
{
    return child ? (HWND)GetWindowLongPtr(child, sizeof(LONG_PTR)) : NULL;
}

// Each view column takes the image column its xTable entry names, counted from xTableFirst. With
// entries 0, 2, 4 and 3 bytes a pixel, source bytes 0-2, 6-8 and 12-14 become destination bytes
// 0-8, so the destination needs count pixels and the source a whole image row.
void BuildViewRow(IMAGEWINSTRUCT *img, const BYTE *source, BYTE *destination, int firstColumn, int count)
{
    DWORD bpp = img->vimage.bytesPerPixel ? img->vimage.bytesPerPixel : img->bytesPerPixel;
    const WORD *columns = img->xTable + img->xTableFirst;
    for (int c = 0; c < count; c++)
        memcpy(destination + c * bpp, source + columns[firstColumn + c] * bpp, bpp);
    // The filter and the mask tint work on the picked view pixels only, the filter first, so the
    // tint is blended over filtered colours and the source row stays as read.
    if (img->rowFilter)
        img->rowFilter(img, destination, (DWORD)count);
    if (img->maskState == MASK_BUILD)
        BlendMaskTintAlpha(destination, (DWORD)count);
}

// The view line that shows an image row, or -1; under ImageLock.
static int ViewLineOf(IMAGEWINSTRUCT *img, DWORD row)
{
    if (!img->yTable || img->yTableLength <= 0 || !img->xTable || img->xTableLength <= 0)
        return -1;
    int difference;
    const WORD *lines = img->yTable + img->yTableFirst;
    // Only an exact hit counts: a shrunken view leaves image rows out of its table, and for those
    // the search ends at a neighbour with a difference other than 0.
    int line = BinarySearchU16((WORD)row, lines, img->yTableLength, &difference);
    return difference == 0 ? line : -1;
}

// A block for the rows read: reclaim frees others' blocks (and this
// image's own when its file cannot be re-read) until nothing is left.
static BYTE *TakeBlock(HWND child, IMAGEWINSTRUCT *img, DWORD block)
{
    VIBLOCKSTRUCT *entry = &img->vimage.blocks[block];
    DWORD reclaim = (img->formatFlags & FMT_NOREREAD) ? 0 : RECLAIM_SPAREOWN;
    void *handle = NULL;
    BYTE *data;
    // Each failed allocation is followed by one reclaim, and the loop ends without memory only
    // when a reclaim frees nothing.
    while (!(data = (BYTE *)AllocVIMemory(VIBlockSize, &handle, VIREQ_BLOCK)))
        if (ReclaimVIMemory(child, block, reclaim) == 0)
            return NULL;
    entry->handle = handle;
    entry->data = data;
    entry->flags = 0;
    // The newest stamp makes this the most recently used block. The counter is shared by all
    // images, so it is raised under ImageLock, which the caller holds.
    entry->stamp = ++VILRUCounter;
    return data;
}

// A row that finds no memory goes to the block's slot of the spill file.
static int SpillRow(IMAGEWINSTRUCT *img, DWORD block, DWORD row, const BYTE *pixels, bool firstOfBlock)
{
    VIMAGESTRUCT *vi = &img->vimage;
    VIBLOCKSTRUCT *entry = &vi->blocks[block];
    // The slot is taken once, with the first row of the block to arrive; later rows find it
    // through spillOffset and the spilled flag.
    if (firstOfBlock) {
        LONG slot = AllocSpillSlot(vi);
        if (slot < 0)
            return ERR_SPILLFULL;
        entry->handle = NULL;
        entry->spillOffset = SpillSlotOffset((DWORD)slot);
        entry->flags = VIBLOCK_SPILLED;
    }
    if (!(entry->flags & VIBLOCK_SPILLED))
        return ERR_SPILLFULL;
    // Rows lie in the slot by their place in the block, not by arrival. With 4 rows a block and
    // 300 bytes a row, row 6 goes 2 * 300 = 600 bytes past the slot's start, in a top-down file
    // too.
    DWORD offset = entry->spillOffset + (row % vi->rowsPerBlock) * vi->rowBytes;
    DWORD written = 0;
    if (SetFilePointer(*vi->spillFileHandle, (LONG)offset, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !WriteFile(*vi->spillFileHandle, pixels, vi->rowBytes, &written, NULL) || written != vi->rowBytes)
        return SaveLastError(ERR_SYSTEM);
    return ERR_OK;
}

// Rows are taken in file order, and each is stored in its block and drawn if the view shows it.
// When memory runs out, a file that can be re-read goes on as display only, while one that cannot
// has its remaining rows spilled. Without a canvas nothing is read and ERR_OK is returned.
int ReadImageRows(HWND child, IMAGEWINSTRUCT *img, int mode)
{
    HWND canvas = CanvasOf(child);
    if (!canvas)
        return ERR_OK;
    int slot = FileDriverSlot(img);
    if (slot < 0)
        return ReportError(ERR_UNSUPPORTED, img->sourcePath);
    VIMAGESTRUCT *vi = &img->vimage;
    bool topDown = (img->formatFlags & FMT_TOPDOWN) != 0;
    bool rereadable = !(img->formatFlags & FMT_NOREREAD);
    bool showOnly = (mode & 1) != 0;
    DWORD width = img->width, height = img->height, bpp = vi->bytesPerPixel;
    DWORD rowsPerBlock = vi->rowsPerBlock;
    LONG visibleWidth = img->xTableLength > 0 ? img->xTableLength : 0;
    LONG visibleRows = img->yTableLength > 0 ? img->yTableLength : 0;
    // At least one pixel of at least 4 bytes is asked for, so an image without visible columns
    // still gets a buffer.
    BYTE *display = (BYTE *)MemAlloc((size_t)(visibleWidth ? visibleWidth : 1) * (bpp > 4 ? bpp : 4));
    if (!display)
        return ReportError(ERR_NOBUFFER, img->sourcePath);

    // Showing a small part of a tall file, rows are passed over in the
    // file rather than read into the look-ahead buffer.
    bool raw = showOnly && rereadable && visibleRows > 0 && height / (DWORD)visibleRows > 1;
    // The start call and the fetch call must be of the same kind: Rewind goes with ReadRawRow,
    // StartRead with ReadNextRow. The integer division picks raw reading from a ratio of 2 up:
    // 1000 rows in a view of 500 are read raw, in a view of 600 they are not.
    int result = raw ? FileDriverTable.Rewind[slot](img) : FileDriverTable.StartRead[slot](img);
    DRIVERROWPROC fetch = raw ? FileDriverTable.ReadRawRow[slot] : FileDriverTable.ReadNextRow[slot];
    bool locked = false, outOfMemory = false;
    BYTE *blockData = NULL;
    if (result == ERR_OK)
        Progress(child, (int)height);
    for (DWORD n = 0; n < height && result == ERR_OK; n++) {
        // Image row 0 is the bottom row, so a top-down file delivers the highest row number first.
        DWORD row = topDown ? height - 1 - n : n;
        DWORD block = row / rowsPerBlock;
        // The first and last row of the file also bound a block, since the block may be partial.
        // Top-down with 10 rows and 4 a block, the blocks arrive as rows 9-8, 7-4 and 3-0; row 9
        // opens its block only through n == 0.
        bool firstOfBlock = n == 0 || (topDown ? row % rowsPerBlock == rowsPerBlock - 1 : row % rowsPerBlock == 0);
        bool lastOfBlock = n == height - 1 || (topDown ? row % rowsPerBlock == 0 : row % rowsPerBlock == rowsPerBlock - 1);
        if (firstOfBlock && !locked) {
            // The lock is held from the first to the last row of a block, so other threads do not
            // meet a half-filled one, and is let go between blocks so that they get a turn.
            EnterCriticalSection(&ImageLock);
            locked = true;
        }
        if (EscapePressed(NULL)) {
            result = ERR_CANCELLED;
            break;
        }
        int line = ViewLineOf(img, row);
        BYTE *pixels = NULL;
        // Once memory has run out, the sequential read is given up and just the rows in view are
        // read, each by its number; rows out of view cost no file access.
        if (outOfMemory && rereadable) {
            if (line >= 0) {
                pixels = tlsRowBuffer[0] && width <= MaxImageSize ? tlsRowBuffer[0] : display;
                result = FileDriverTable.ReadRowSpan[slot](img, pixels, 0, (int)width - 1, (int)row);
            }
        } else {
            // A null row pointer asks the driver to pass over the row, which is enough when the
            // row is neither stored nor shown.
            result = fetch(img, (showOnly && line < 0) ? NULL : &pixels);
        }
        if (result != ERR_OK)
            break;
        // The row is turned round in place before it is stored or drawn, so blocks and view both
        // get left-to-right pixels.
        if (pixels && (img->formatFlags & FMT_MIRRORED))
            CopyRowsReversed(pixels, pixels, width, bpp);
        if (pixels && !showOnly) {
            if (firstOfBlock && !outOfMemory) {
                blockData = TakeBlock(child, img, block);
                if (!blockData) {
                    // This holds for the rest of the image: no later block tries for memory again.
                    // It is set only at a block's first row, so a block is never split between
                    // memory and spill file.
                    outOfMemory = true;
                    if (rereadable)
                        showOnly = true;
                }
            }
            if (!outOfMemory) {
                memcpy(blockData + (row % rowsPerBlock) * vi->rowBytes, pixels, vi->rowBytes);
                // The row is marked loaded only after its pixels are in place, so a failure before
                // this leaves it unmarked.
                vi->rowFlags[row] = VIROW_LOADED;
            } else if (!rereadable) {
                result = SpillRow(img, block, row, pixels, firstOfBlock);
                if (result != ERR_OK)
                    break;
                vi->rowFlags[row] = VIROW_LOADED;
            }
        }
        if (pixels && line >= 0) {
            BuildViewRow(img, pixels, display, 0, (int)visibleWidth);
            // View lines count upwards from the bottom of the view rectangle, while window
            // coordinates grow downwards.
            PutViewRow(img, display, 0, (int)visibleWidth - 1, img->viewRect.bottom - line, 0);
        }
        if (lastOfBlock && locked) {
            LeaveCriticalSection(&ImageLock);
            locked = false;
        }
        Progress(child, -1);
    }
    // Cancelling or an error leaves the loop in mid-block with the lock still held.
    if (locked)
        LeaveCriticalSection(&ImageLock);
    if (img->paintDC && canvas) {
        ReleaseDC(canvas, img->paintDC);
        img->paintDC = NULL;
    }
    Progress(child, 0);
    MemFree(display);
    if (result != ERR_OK)
        return ReportError(result, img->sourcePath);
    return ERR_OK;
}

int WriteImageRows(HWND hwnd, IMAGEWINSTRUCT *file, int mode)
{
    int slot = FileDriverSlot(file);
    if (slot < 0)
        return ReportError(ERR_UNSUPPORTED, file->sourcePath);
    // A caller that passes GVR_HOLDER turns the flag off for the row reads here, and the release
    // after the loop is then skipped as well.
    DWORD flags = ((mode & GVR_HOLDER) ? 0 : GVR_HOLDER) + 32;
    bool topDown = (file->formatFlags & FMT_TOPDOWN) != 0;
    DWORD width = file->width, height = file->height;
    Progress(hwnd, (int)height);
    BYTE *row = NULL;
    // The driver lends the buffer for the first row, and PutWriteRow may change the pointer for
    // the next, so row must be taken anew on each pass.
    int result = FileDriverTable.GetWriteRow[slot](file, &row);
    for (DWORD n = 0; n < height && result == ERR_OK; n++) {
        if (EscapePressed(NULL)) {
            result = ERR_CANCELLED;
            break;
        }
        // Rows are fetched in the order the file stores them: for a top-down file of 10 rows, 9
        // comes first and 0 last.
        int y = (int)(topDown ? height - 1 - n : n);
        result = GetVImageRow(hwnd, row, 0, (int)width - 1, y, flags);
        if (result != ERR_OK)
            break;
        if (file->formatFlags & FMT_MIRRORED)
            CopyRowsReversed(row, row, width, file->bytesPerPixel ? file->bytesPerPixel : 4);
        result = FileDriverTable.PutWriteRow[slot](file, &row);
        Progress(hwnd, -1);
    }
    // This runs after failures and cancelling too, so the block holder is not left set when the
    // loop ends early.
    if (flags & GVR_HOLDER)
        SwapVIBlockHolder(hwnd, &tlsBlockHolder, NULL, 0);
    // Only a full run clears the modified state; after an error or a cancel the image still counts
    // as unsaved.
    if (result == ERR_OK) {
        IMAGEWINSTRUCT *img = hwnd ? (IMAGEWINSTRUCT *)GetWindowLongPtr(hwnd, 0) : NULL;
        EnterCriticalSection(&ImageLock);
        if (img) {
            MarkVImageClean(img);
            img->windowFlags &= ~(DWORD)WIN_MODIFIED;
        }
        LeaveCriticalSection(&ImageLock);
    }
    Progress(hwnd, 0);
    if (result != ERR_OK)
        return ReportError(result, file->sourcePath);
    return ERR_OK;
}
