// Pixel buffer primitives. Pixels are addressed ((y x width) + x) x bytes
// per pixel from the pixel pointer: rows are packed without padding.
#include "objects/pixbuf.h"

#include <string.h>

void BufPixelAddress(const PIXBUFSTRUCT *buffer, int x, int y, BYTE **address)
{
    *address = buffer->pixels + ((size_t)y * buffer->width + x) * buffer->bytesPerPixel;
}

void BufPutPixel(PIXBUFSTRUCT *buffer, const BYTE *value, int x, int y, int reserved, int rop)
{
    (void)reserved;
    BYTE *p;
    BufPixelAddress(buffer, x, y, &p);
    const int n = buffer->bytesPerPixel;
    for (int i = 0; i < n; i++) {
        switch (rop) {
        case BUFROP_AND: p[i] &= value[i]; break;
        case BUFROP_OR: p[i] |= value[i]; break;
        case BUFROP_XOR: p[i] ^= value[i]; break;
        default: p[i] = value[i]; break;
        }
    }
}

// Vertical and horizontal lines run from the smaller end; any other line is
// drawn with y increasing. The shallow decision starts one above the steep
// one's, which decides ties towards the next row.
void WalkLinePixels(int x1, int y1, int x2, int y2, LINEVISITPROC visit, void *context)
{
    if (x1 == x2) {
        for (int y = y1 < y2 ? y1 : y2, e = y1 < y2 ? y2 : y1; y <= e; y++)
            visit(x1, y, context);
        return;
    }
    if (y1 == y2) {
        for (int x = x1 < x2 ? x1 : x2, e = x1 < x2 ? x2 : x1; x <= e; x++)
            visit(x, y1, context);
        return;
    }
    if (y2 < y1) {
        int t = x1; x1 = x2; x2 = t;
        t = y1; y1 = y2; y2 = t;
    }
    const int s = x2 >= x1 ? 1 : -1;
    const int dx = x2 >= x1 ? x2 - x1 : x1 - x2;
    const int dy = y2 - y1;
    int x = x1, y = y1;
    if (dy > dx) {
        int e = 2 * dx - dy;
        for (int i = 0; i <= dy; i++) {
            visit(x, y, context);
            if (e > 0) {
                x += s;
                e -= 2 * dy;
            }
            y++;
            e += 2 * dx;
        }
    } else {
        int e = 2 * dy - dx + 1;
        for (int i = 0; i <= dx; i++) {
            visit(x, y, context);
            if (e > 0) {
                y++;
                e -= 2 * dx;
            }
            x += s;
            e += 2 * dy;
        }
    }
}

struct LineContext {
    PIXBUFSTRUCT *buffer;
    const BYTE *value;
    int reserved, rop;
};

static void PutLinePixel(int x, int y, void *context)
{
    LineContext *c = (LineContext *)context;
    BufPutPixel(c->buffer, c->value, x, y, c->reserved, c->rop);
}

void BufDrawLine(PIXBUFSTRUCT *buffer, const BYTE *value, int x1, int y1, int x2, int y2,
                 int reserved, int rop)
{
    LineContext c = {buffer, value, reserved, rop};
    WalkLinePixels(x1, y1, x2, y2, PutLinePixel, &c);
}

void BufCopySpan(PIXBUFSTRUCT *buffer, const BYTE *source, int x1, int x2, int y)
{
    BYTE *p;
    BufPixelAddress(buffer, x1, y, &p);
    memcpy(p, source, (size_t)(x2 - x1 + 1) * buffer->bytesPerPixel);
}

// The first row is written pixel by pixel, then copied into the others.
void BufFillRect(PIXBUFSTRUCT *buffer, const BYTE *value, int x1, int y1, int x2, int y2)
{
    if (x2 < x1) {
        int t = x1; x1 = x2; x2 = t;
    }
    if (y2 < y1) {
        int t = y1; y1 = y2; y2 = t;
    }
    for (int x = x1; x <= x2; x++)
        BufPutPixel(buffer, value, x, y1, 0, BUFROP_COPY);
    BYTE *first;
    BufPixelAddress(buffer, x1, y1, &first);
    for (int y = y1 + 1; y <= y2; y++)
        BufCopySpan(buffer, first, x1, x2, y);
}

void BufGetPixel(const PIXBUFSTRUCT *buffer, int x, int y, BYTE *value)
{
    BYTE *p;
    BufPixelAddress(buffer, x, y, &p);
    memcpy(value, p, (size_t)buffer->bytesPerPixel);
}
