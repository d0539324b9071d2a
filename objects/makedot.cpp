// Pen nib dots. Nib sizes are object units, turned into device pixels of
// the current render (four times finer while supersampling).
#include "objects/makedot.h"

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/objcurv.h"
#include "objects/objxform.h"
#include "objects/pixbuf.h"

// Turns a pen nib into a table of row spans, and draws a nib's outline in a dialog preview.
// MakeDot answers tiny nibs itself with zero reaches and passes larger ones to BuildNibSpans. That
// builds an outline around the origin, rotates it, walks its edges through NibEdgeSpans to widen
// each row's extremes, then turns the left extremes into reaches. DrawNibPreview shares only the
// outline step and works in the preview's own pixels. Outlines are freed here, while a finished
// table belongs to the caller.
static const char Module[] = "makedot";

// Spare entries beyond the nib's rows.
static const int NibSpare = 10;

INT *MakeDot(const OBJSTYLESTRUCT *style, int *rows, int *halfWidth, IMAGEWINSTRUCT *image)
{
    INT w = style->nibWidth, h = style->nibHeight;
    UnitsToDeviceSize(image, &w, &h);
    // Below 3 pixels both ways the nib is a single column and its width is ignored: 2 by 2 gives
    // two rows of reaches 0, 0, which the zeroed allocation already holds.
    if (w >= 3 || h >= 3)
        return BuildNibSpans(style, rows, halfWidth, image);
    const int r = h < 1 ? 1 : h;
    INT *table = (INT *)MemCalloc((size_t)(r + NibSpare) * 2, sizeof(INT));
    if (!table) {
        ReportObjOutOfMemory(Module, 436);
        return nullptr;
    }
    *rows = r;
    *halfWidth = 0;
    return table;
}

void ExtendNibSpan(int x, int y, int rowOffset, INT *table)
{
    // The caller picks rowOffset so that y + rowOffset is a row of the table. Entries are signed x
    // extremes at this stage, not yet reaches.
    INT *entry = &table[2 * (y + rowOffset)];
    if (x < entry[0])
        entry[0] = x;
    // Not an else: the first pixel of a row must set both ends.
    if (x > entry[1])
        entry[1] = x;
}

struct NibWalk {
    int rowOffset;
    INT *table;
};

static void VisitNibPixel(int x, int y, void *context)
{
    NibWalk *walk = (NibWalk *)context;
    ExtendNibSpan(x, y, walk->rowOffset, walk->table);
}

// The same pixels as a line of the pixel buffers.
void NibEdgeSpans(int x0, int y0, int x1, int y1, int rowOffset, INT *table)
{
    NibWalk walk = {rowOffset, table};
    WalkLinePixels(x0, y0, x1, y1, VisitNibPixel, &walk);
}

static int NibOutline(int kind, INT halfW, INT halfH, INT cx, INT cy, POLYSTRUCT *outline)
{
    const INT rect[4] = {cx - halfW, cy - halfH, cx + halfW, cy + halfH};
    // Both polygons repeat their first point at the end, so joining consecutive points closes the
    // outline.
    return kind ? EllipseToPolygon(rect, outline) : RectToPolygon(rect, outline);
}

INT *BuildNibSpans(const OBJSTYLESTRUCT *style, int *rows, int *halfWidth, IMAGEWINSTRUCT *image)
{
    INT w = style->nibWidth, h = style->nibHeight;
    UnitsToDeviceSize(image, &w, &h);
    POLYSTRUCT outline = {0, nullptr};
    if (!NibOutline(style->nibShape == NIB_OVAL, w >> 1, h >> 1, 0, 0, &outline))
        return nullptr;
    // Image rows run the other way from window rows.
    INT angle = style->nibAngle * 10;
    if (image->objDoc->renderingIntoImage)
        angle = -angle;
    double sine = 0, cosine = 1;
    AngleSinCos(angle, &sine, &cosine);
    INT *p = outline.points;
    const int count = outline.count;
    if (angle != 0)
        for (int i = 0; i < count; i++)
            RotatePoint(angle, &p[2 * i], &p[2 * i + 1], sine, cosine);
    INT minX = p[0], maxX = p[0], minY = p[1], maxY = p[1];
    for (int i = 1; i < count; i++) {
        minX = p[2 * i] < minX ? p[2 * i] : minX;
        maxX = p[2 * i] > maxX ? p[2 * i] : maxX;
        minY = p[2 * i + 1] < minY ? p[2 * i + 1] : minY;
        maxY = p[2 * i + 1] > maxY ? p[2 * i + 1] : maxY;
    }
    // Both end rows count: -3 to 3 gives 7 rows, and the offset -minY puts the topmost at index 0.
    const int r = maxY - minY + 1;
    INT *table = (INT *)MemAlloc((size_t)(r + NibSpare) * 2 * sizeof(INT));
    if (!table) {
        MemFree(p);
        return nullptr;
    }
    // Inverted extremes, so the first pixel met in a row replaces both.
    for (int i = 0; i < r + NibSpare; i++) {
        table[2 * i] = 100000;
        table[2 * i + 1] = -100000;
    }
    for (int i = 1; i < count; i++)
        NibEdgeSpans(p[2 * i - 2], p[2 * i - 1], p[2 * i], p[2 * i + 1], -minY, table);
    // A left extreme of -3 becomes a reach of 3; the spare rows keep their start values.
    for (int i = 0; i < r; i++)
        table[2 * i] = -table[2 * i];
    *rows = r;
    *halfWidth = (maxX - minX + 1) >> 1;
    MemFree(p);
    return table;
}

int DrawNibPreview(const RECT *preview, const NIBPREVIEWSTRUCT *nib, HDC dc)
{
    if (nib->kind == 28003)
        return 1;
    const INT cx = (preview->left + preview->right - 1) >> 1;
    const INT cy = (preview->top + preview->bottom - 1) >> 1;
    const INT side = preview->right - preview->left < preview->bottom - preview->top
                         ? preview->right - preview->left
                         : preview->bottom - preview->top;
    // Two thirds leaves room for turning: a square of 60 in a side of 90 has a diagonal of about
    // 85.
    const INT s = side * 2 / 3;
    INT w = s, h = s;
    if (nib->width < nib->height && nib->height > 0)
        w = (INT)((long long)s * nib->width / nib->height);
    else if (nib->width > nib->height && nib->width > 0)
        h = (INT)((long long)s * nib->height / nib->width);
    POLYSTRUCT outline = {0, nullptr};
    if (!NibOutline(nib->kind == 28001, w >> 1, h >> 1, cx, cy, &outline))
        return 0;
    INT *p = outline.points;
    if (nib->angle != 0) {
        const INT angle = nib->angle * 10;
        double sine = 0, cosine = 1;
        AngleSinCos(angle, &sine, &cosine);
        for (int i = 0; i < outline.count; i++) {
            // Rotation is about the origin and stores integers, so offsets from the centre are
            // scaled by 100 to limit rounding error.
            INT x = (p[2 * i] - cx) * 100, y = (p[2 * i + 1] - cy) * 100;
            RotatePoint(angle, &x, &y, sine, cosine);
            p[2 * i] = x / 100 + cx;
            p[2 * i + 1] = y / 100 + cy;
        }
    }
    POINT *points = (POINT *)MemAlloc((size_t)outline.count * sizeof(POINT));
    if (!points) {
        MemFree(p);
        return 0;
    }
    for (int i = 0; i < outline.count; i++)
        points[i] = {p[2 * i], p[2 * i + 1]};
    Polygon(dc, points, outline.count);
    MemFree(points);
    MemFree(p);
    return 1;
}
