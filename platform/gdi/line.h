// The stroker behind LineTo, Polyline and the outlines of shapes (line.cpp).
// Use it with a DrawCtx open; it draws as lines are given, except for wide
// pens, whose pixels it gathers and draws once when it is flushed or ends.
#ifndef PELLORA_GDI_LINE_H
#define PELLORA_GDI_LINE_H

#include "gdi.h"

#include <map>
#include <utility>
#include <vector>

struct Stroker {
    DrawCtx &c;
    int phase;           // pixels into the pen's style pattern
    int style = PS_SOLID;
    int width = 1;
    int rop2 = R2_COPYPEN;
    DWORD penPix = 0, bkPix = 0;
    bool opaque = true;
    const int *pattern = nullptr;
    int patternLen = 0, period = 0;
    std::map<int, std::vector<std::pair<int, int>>> spans; // wide pens: row -> [x0, x1)

    Stroker(DrawCtx &ctx, int startPhase);
    ~Stroker();
    // A line in DC coordinates, its last point left out.
    void Line(int x0, int y0, int x1, int y1);
    // One pixel of the path in target coordinates.
    void Pixel(int x, int y);
    void Flush();
    bool PatternOn() const;
};

#endif
