// Image records in image windows under a stand-in MDI client, and the
// tests' file driver over rows kept in memory.
#include <gtest/gtest.h>
#include <string.h>

#include "storetest.h"

#include "display/display.h"

namespace {

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The stand-in MDI client, made with the first image window.
void EnsureImageClient()
{
    // The client and both window classes are made once and then serve every later image.
    if (hwndMDIClient)
        return;
    WNDCLASS wc = {};
    wc.lpfnWndProc = PlainProc;
    // Room for two 8-byte pointers; MakeImageWindow puts the image record in the first.
    wc.cbWndExtra = 16;
    wc.lpszClassName = "CHILDCLASS";
    RegisterClass(&wc);
    wc.lpszClassName = "STORETESTCLIENT";
    RegisterClass(&wc);
    hwndMDIClient = CreateWindowEx(0, "STORETESTCLIENT", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL, NULL,
                                   NULL);
    ASSERT_NE(hwndMDIClient, nullptr);
}

FakeSource *SourceOf(IMAGEWINSTRUCT *img)
{
    return (FakeSource *)img->driverState;
}

int FakeReopen(IMAGEWINSTRUCT *img)
{
    // There is no file to open, so having a source attached counts as success.
    return img->driverState ? ERR_OK : ERR_NOFILEINFO;
}

int FakeReadRowSpan(IMAGEWINSTRUCT *img, BYTE *buffer, int x0, int x1, int y)
{
    FakeSource *source = SourceOf(img);
    // Counted before the failure check, so failed reads are included in the total.
    source->reads++;
    for (int row : source->failRows)
        if (row == y)
            return source->failRead;
    // A row that was written replaces the generated one entirely. Such rows are kept at full
    // width, so x indexes them directly even when the span starts past 0.
    auto kept = source->written.find((DWORD)y);
    for (int x = x0; x <= x1; x++)
        for (DWORD b = 0; b < source->bpp; b++)
            *buffer++ = kept != source->written.end() ? kept->second[x * source->bpp + b]
                                                      : source->pixel((DWORD)x, (DWORD)y, b);
    return ERR_OK;
}

int FakeWriteRowSpan(IMAGEWINSTRUCT *img, BYTE *buffer, int x0, int x1, int y)
{
    FakeSource *source = SourceOf(img);
    source->writes++;
    // The lookup adds an empty row on the first write. It is then filled from pixel, so that a
    // write of part of a row leaves the rest as the source had it.
    std::vector<BYTE> &row = source->written[(DWORD)y];
    if (row.empty()) {
        row.resize(source->width * source->bpp);
        for (DWORD x = 0; x < source->width; x++)
            for (DWORD b = 0; b < source->bpp; b++)
                row[x * source->bpp + b] = source->pixel(x, (DWORD)y, b);
    }
    // Both ends are included: at 4 bytes a pixel, x0 = 10 and x1 = 19 copy 40 bytes to offset 40.
    memcpy(&row[x0 * source->bpp], buffer, (size_t)(x1 - x0 + 1) * source->bpp);
    return ERR_OK;
}

HWND MakeImageWindow(IMAGEWINSTRUCT *img)
{
    EnsureImageClient();
    HWND hwnd = CreateWindowEx(0, "CHILDCLASS", "", WS_CHILD, 0, 0, 10, 10, hwndMDIClient, NULL, NULL, NULL);
    SetWindowLongPtr(hwnd, 0, (LONG_PTR)img);
    return hwnd;
}

}  // namespace

TestImage::TestImage(DWORD width, DWORD height, DWORD bytesPerPixel)
{
    img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
    img->width = width;
    img->height = height;
    img->bytesPerPixel = bytesPerPixel;
    img->sourceHandle = INVALID_HANDLE_VALUE;
    img->typeCode = FakeDriverType;
    EXPECT_EQ(AllocVImageTables(img, 1), 0);
    // The expectation above does not stop the constructor, so the table is checked before it is
    // filled.
    if (img->vimage.rowFlags)
        memset(img->vimage.rowFlags, VIROW_BLANK, height);
    hwnd = MakeImageWindow(img);
}

TestImage::TestImage(FakeSource *src, DWORD formatFlags) : source(src)
{
    // The driver table is global; setting the same three entries again for each opened image does
    // no harm.
    FileDriverTable.Reopen[FakeDriverType] = FakeReopen;
    FileDriverTable.ReadRowSpan[FakeDriverType] = FakeReadRowSpan;
    FileDriverTable.WriteRowSpan[FakeDriverType] = FakeWriteRowSpan;
    img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
    img->width = src->width;
    img->height = src->height;
    img->bytesPerPixel = src->bpp;
    img->formatFlags = formatFlags;
    img->sourceHandle = INVALID_HANDLE_VALUE;
    img->typeCode = FakeDriverType;
    // The source still belongs to the caller: it must outlive the image, and the destructor does
    // not free it.
    img->driverState = src;
    EXPECT_EQ(AllocVImageTables(img, 1), 0);
    hwnd = MakeImageWindow(img);
}

TestImage::~TestImage()
{
    // The window goes first because it holds a pointer to the record. Blocks are freed while the
    // tables that list them still exist, then the tables, and last the record that holds them.
    DestroyWindow(hwnd);
    FreeImageBlocks(img);
    AllocVImageTables(img, 0);
    MemFree(img);
}

