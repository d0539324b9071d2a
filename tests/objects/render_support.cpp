/*
 * Sets up a real image window as a drawing surface of exact size, converts window pixels to object
 * units, and reads results back from the preview buffer or the screen. The constructor fixes zoom,
 * scroll and view, and the conversions read that same record, so pixel coordinates in a test match
 * buffer positions. The preview lives in the render state, not in the canvas: a test begins it
 * before reading it, and the destructor discards it. Finished pictures go to the fixture
 * comparison as packed rows, blue byte first.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "render_support.h"

#include "display/display.h"
#include "imagestore/imagestore.h"
#include "objects/objrow.h"
#include "objects/objxform.h"
#include "objects/renderstate.h"
#include "shell/shell.h"
#include "support/frameworld.h"
#include "support/pngfile.h"
#include "support/storeimage.h"

std::vector<std::string> ShownBoxes;

static int KeepBox(HWND owner, const char *text, const char *title, UINT flags)
{
    (void)owner;
    (void)title;
    (void)flags;
    ShownBoxes.push_back(text);
    return IDOK;
}

static ::testing::Environment *const world =
    ::testing::AddGlobalTestEnvironment(new FrameWorld("render", "Render Test", KeepBox));

// The canvas's colour before anything is drawn: one the tests never draw.
static const COLORREF Unpainted = RGB(1, 254, 3);

TestCanvas::TestCanvas(int w, int h, BYTE fill) : width(w), height(h)
{
    image = NewStoreImage(w, h, 4, fill);
    rec = StoreRecord(image);
    window = rec->canvas;
    // Room for the whole image at 1:1, whatever the layout made of it.
    SetWindowPos(image, NULL, 0, 0, w + 120, h + 120, SWP_NOZORDER);
    PumpMessages();
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    // The client area must be w by h, so the frame's measured thickness is added: 32 wanted with 4
    // of frame gives 36.
    SetWindowPos(window, NULL, 0, 0, w + (outer.right - outer.left - client.right),
                 h + (outer.bottom - outer.top - client.bottom), SWP_NOMOVE | SWP_NOZORDER);
    PumpMessages();
    // Set after both pumps, so that whatever the resizing messages stored here is replaced before
    // the mapping is made.
    rec->zoomX = rec->zoomY = (DWORD)MAKELONG(1, 1);
    rec->scrollOriginX = rec->scrollOriginY = 0;
    rec->viewRect = {0, 0, w - 1, h - 1};
    BuildZoomTables(rec);
    rec->stateFlags = STATE_DRAWMODE;
    SetObjectViewMapping(rec);
    Unpaint();
}

TestCanvas::~TestCanvas()
{
    DiscardPreviewRows();
    CloseStoreImage(image);
}

void TestCanvas::Unpaint() const
{
    // Drops the pending update region, so a later paint message has no old damage to repaint over
    // the marker colour.
    ValidateRect(window, NULL);
    HDC dc = GetDC(window);
    HBRUSH brush = CreateSolidBrush(Unpainted);
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(window, dc);
}

std::vector<BYTE> TestCanvas::Shown() const
{
    std::vector<BYTE> pixels((size_t)width * height * 4, 0);
    HDC dc = GetDC(window);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const COLORREF c = GetPixel(dc, x, y);
            if (c == Unpainted)
                continue;
            BYTE *p = &pixels[((size_t)y * width + x) * 4];
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
            p[3] = 255;
        }
    ReleaseDC(window, dc);
    return pixels;
}

INT TestCanvas::UnitsX(double x) const
{
    // The scale carries 12 fraction bits. The cast truncates toward zero, so the signed half
    // rounds both ways: at 512 units a pixel, 4.25 gives 2176 and -1 gives -512.
    return (INT)(x * (rec->objDoc->unitsPerPixel / 4096.0) + (x >= 0 ? 0.5 : -0.5));
}

INT TestCanvas::UnitsY(double y) const
{
    // Object units run upward: with 32 rows bottom is 31, so y 31 gives 0 and y 0 gives 31 pixels'
    // worth.
    return UnitsX(rec->viewRect.bottom - y);
}

const BYTE *TestCanvas::Preview(int x, int y) const
{
    return GetRenderState()->preview + (size_t)y * GetRenderState()->previewStride + (size_t)x * 4;
}

std::vector<BYTE> TestCanvas::PreviewCopy() const
{
    return std::vector<BYTE>(GetRenderState()->preview, GetRenderState()->preview + (size_t)width * height * 4);
}

POLYSTRUCT *PolyList::Build(const TestCanvas &c, const std::vector<std::vector<double>> &pixelRings)
{
    rings.clear();
    list.clear();
    for (const auto &r : pixelRings) {
        std::vector<INT> pts;
        for (size_t i = 0; i + 1 < r.size(); i += 2) {
            pts.push_back(c.UnitsX(r[i]));
            pts.push_back(c.UnitsY(r[i + 1]));
        }
        rings.push_back(pts);
    }
    // Pointers are taken once rings is complete; they and the returned list hold until the next
    // Build or the end of this PolyList.
    for (auto &r : rings)
        list.push_back({(INT)(r.size() / 2), r.data()});
    list.push_back({0, nullptr});
    return list.data();
}

void SolidStyle(OBJSTYLESTRUCT *style, BYTE b, BYTE g, BYTE r)
{
    memset(style, 0, sizeof *style);
    InitObjectStyle(style);
    style->interiorFill.kind = FILL_SOLID;
    style->interiorFill.keys[0].color = {b, g, r, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, {0, 0, 0}};
    style->flatTransparency = 255;
    style->transparencyRamp.kind = FILL_SOLID;
    style->edgeFill.kind = FILL_NONE;
    style->shadowOn = 0;
}

void ExpectMatchesFixture(const std::string &name, int width, int height,
                          const std::vector<BYTE> &pixels)
{
    // Written before any check can return, so a failed comparison leaves its picture to look at.
    const std::string snapshot = std::string(PELLORA_BINARY_DIR) + "/" + name + ".png";
    WritePngBGRA(snapshot, width, height, pixels.data());
    const std::string fixture = std::string(PELLORA_FIXTURES) + "/objects/" + name + ".png";
    if (getenv("PELLORA_WRITE_FIXTURES")) {
        ASSERT_TRUE(WritePngBGRA(fixture, width, height, pixels.data()));
        return;
    }
    int w = 0, h = 0;
    std::vector<BYTE> expected;
    ASSERT_TRUE(ReadPngBGRA(fixture, &w, &h, &expected)) << fixture;
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    int differing = 0, firstX = -1, firstY = -1;
    for (int i = 0; i < width * height; i++)
        if (memcmp(&expected[(size_t)i * 4], &pixels[(size_t)i * 4], 4) != 0) {
            if (!differing++) {
                firstX = i % width;
                firstY = i / width;
            }
        }
    EXPECT_EQ(differing, 0) << name << ": first difference at " << firstX << "," << firstY
                            << "; snapshot " << snapshot;
}
