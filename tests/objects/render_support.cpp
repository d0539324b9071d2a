#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "render_support.h"

#include "imagestore/imagestore.h"
#include "objects/objrow.h"
#include "objects/objxform.h"
#include "objects/renderstate.h"
#include "support/pngfile.h"
#include "support/rowstoredouble.h"

TestCanvas::TestCanvas(int w, int h, BYTE fill) : width(w), height(h)
{
    window = NewFakeImage(w, h, 4, fill);
    rec = &FakeImageOf(window)->record;
    rec->canvas = window;
    rec->zoomX = rec->zoomY = (DWORD)MAKELONG(1, 1);
    rec->viewRect = {0, 0, w - 1, h - 1};
    rec->stateFlags = STATE_DRAWMODE;
    rec->objDoc = NewObjectDoc();
    SetObjectViewMapping(rec);
}

TestCanvas::~TestCanvas()
{
    DiscardPreviewRows();
    FreeObjectDoc(rec);
    FreeFakeImages();
}

INT TestCanvas::UnitsX(double x) const
{
    return (INT)(x * (rec->objDoc->unitsPerPixel / 4096.0) + (x >= 0 ? 0.5 : -0.5));
}

INT TestCanvas::UnitsY(double y) const
{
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
