// A test double of the image store's row interface.
#include "rowstoredouble.h"

#include <string.h>

#include <memory>

#include "raster/pending.h"

static std::vector<std::unique_ptr<FakeImage>> Images;

HWND NewFakeImage(int width, int height, DWORD n, BYTE fill)
{
    auto image = std::make_unique<FakeImage>();
    memset(&image->record, 0, sizeof image->record);
    image->record.width = (DWORD)width;
    image->record.height = (DWORD)height;
    image->record.bytesPerPixel = n;
    image->record.maskState = MASK_OFF;
    image->record.maskMode = MASK_NORMAL;
    image->record.colorModel = n == 5 ? MODEL_CMYK : MODEL_RGB;
    image->rows.assign(height, std::vector<BYTE>((size_t)width * n, fill));
    Images.push_back(std::move(image));
    return (HWND)(uintptr_t)(0x1000 + Images.size());
}

FakeImage *FakeImageOf(HWND window)
{
    const uintptr_t i = (uintptr_t)window - 0x1000;
    return i >= 1 && i <= Images.size() ? Images[i - 1].get() : nullptr;
}

void FreeFakeImages()
{
    Images.clear();
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index)
{
    FakeImage *image = FakeImageOf(hwnd);
    return image && index == 0 ? (LONG_PTR)&image->record : 0;
}

int GetVImageRow(HWND hwnd, BYTE *buffer, int x0, int x1, int y, DWORD flags)
{
    FakeImage *image = FakeImageOf(hwnd);
    if (!image)
        return -4;
    image->reads++;
    image->lastReadFlags = flags;
    image->lastReadHadBuffer = buffer != nullptr;
    if (image->readResult)
        return image->readResult;
    const DWORD n = image->record.bytesPerPixel;
    if (buffer)
        memcpy(buffer, &image->rows.at(y).at((size_t)x0 * n), (size_t)(x1 - x0 + 1) * n);
    return 0;
}

int PutVImageRow(HWND hwnd, BYTE *buffer, int x0, int x1, int y, DWORD flags)
{
    FakeImage *image = FakeImageOf(hwnd);
    if (!image)
        return -4;
    image->writes++;
    image->lastWriteFlags = flags;
    if (image->writeResult)
        return image->writeResult;
    const DWORD n = image->record.bytesPerPixel;
    memcpy(&image->rows.at(y).at((size_t)x0 * n), buffer, (size_t)(x1 - x0 + 1) * n);
    return 0;
}
