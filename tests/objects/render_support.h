// The canvas that the renderer tests draw on: a draw-mode image window of
// the program's store whose canvas shows the whole image at zoom 1:1, its
// document mapped onto the whole view, and helpers to build polygons and
// objects in pixel coordinates. The frame world (support/frameworld.h) of
// the tests' program is set up here, its boxes kept in ShownBoxes.
#ifndef PELLORA_TESTS_RENDER_SUPPORT_H
#define PELLORA_TESTS_RENDER_SUPPORT_H

#include <string>
#include <vector>

#include "imagestore/records.h"
#include "objects/object.h"

// The texts of the boxes shown, in order, in place of showing them.
extern std::vector<std::string> ShownBoxes;

// One canvas at a time: its end closes its image window.
struct TestCanvas {
    HWND image;   // the image window
    HWND window;  // its canvas
    IMAGEWINSTRUCT *rec;
    int width, height;
    TestCanvas(int w, int h, BYTE fill = 0xFF);
    ~TestCanvas();
    OBJDOCSTRUCT *doc() const { return rec->objDoc; }
    // Object units of a point given in window pixels (top-down).
    INT UnitsX(double x) const;
    INT UnitsY(double y) const;
    // The preview buffer's pixel (x, y), 4 bytes.
    const BYTE *Preview(int x, int y) const;
    std::vector<BYTE> PreviewCopy() const;
    // The canvas as the screen shows it, top-down, 4 bytes a pixel; a
    // pixel nothing was drawn on since the canvas was made (or Unpaint)
    // reads all 0.
    std::vector<BYTE> Shown() const;
    void Unpaint() const;
};

// A polygon list (terminator included) of rings given in window pixels.
struct PolyList {
    std::vector<std::vector<INT>> rings;
    std::vector<POLYSTRUCT> list;
    POLYSTRUCT *Build(const TestCanvas &c, const std::vector<std::vector<double>> &pixelRings);
};

void SolidStyle(OBJSTYLESTRUCT *style, BYTE b, BYTE g, BYTE r);

// Compares the picture with a stored fixture, or writes the fixture when
// PELLORA_WRITE_FIXTURES is set; the picture is always kept as a snapshot
// in the build folder.
void ExpectMatchesFixture(const std::string &name, int width, int height,
                          const std::vector<BYTE> &pixels);

#endif
