// A test double of the image store's row interface over real windows:
// window long 0 holds each fake image's record.
#include "rowstoredouble.h"

#include <string.h>

#include <memory>

// Keeps images as rows of bytes and serves them through GetVImageRow and PutVImageRow. Window long
// 0 points to the record inside a FakeImage, and FakeImageOf looks for that address in this list
// to get from a handle to the rows. The list holds pointers, so the records stay at their
// addresses while it grows.
static std::vector<std::unique_ptr<FakeImage>> Images;

static const char *FakeImageClass()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc = {};
        wc.lpfnWndProc = DefWindowProc;
        wc.cbWndExtra = 2 * sizeof(LONG_PTR);
        wc.lpszClassName = "FAKEIMAGECLASS";
        RegisterClass(&wc);
        registered = true;
    }
    return "FAKEIMAGECLASS";
}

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
    image->window = CreateWindowEx(0, FakeImageClass(), "", WS_POPUP, 0, 0, width, height, NULL, NULL,
                                   NULL, NULL);
    SetWindowLongPtr(image->window, 0, (LONG_PTR)&image->record);
    // The canvas is the window itself, so a transfer through record.canvas reaches the same image.
    image->record.canvas = image->window;
    Images.push_back(std::move(image));
    return Images.back()->window;
}

HWND NewWindowWithoutImage()
{
    return CreateWindowEx(0, FakeImageClass(), "", WS_POPUP, 0, 0, 4, 4, NULL, NULL, NULL, NULL);
}

// Answers null for a null window and for one whose window long 0 matches no listed record.
FakeImage *FakeImageOf(HWND window)
{
    const IMAGEWINSTRUCT *record = window ? (const IMAGEWINSTRUCT *)GetWindowLongPtr(window, 0) : nullptr;
    for (auto &image : Images)
        if (&image->record == record)
            return image.get();
    return nullptr;
}

void FreeFakeImages()
{
    for (auto &image : Images)
        DestroyWindow(image->window);
    Images.clear();
}

int GetVImageRow(HWND hwnd, BYTE *buffer, int x0, int x1, int y, DWORD flags)
{
    FakeImage *image = FakeImageOf(hwnd);
    if (!image)
        return -4;
    // Counted before readResult is looked at, so a read that is told to fail still shows in the
    // counters.
    image->reads++;
    image->lastReadFlags = flags;
    image->lastReadHadBuffer = buffer != nullptr;
    if (image->readResult)
        return image->readResult;
    const DWORD n = image->record.bytesPerPixel;
    // x1 is inclusive: x0 = 2 to x1 = 4 at 4 bytes a pixel copies 12 bytes from offset 8. The
    // caller keeps x1 inside the row. Without a buffer nothing is copied and the answer is still
    // 0.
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
