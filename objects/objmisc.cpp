// Object subsystem helpers.
#include <stdio.h>

#include "objects/objmisc.h"

#include "objects/pending.h"

// Out of memory with the place of the failed allocation as its detail.
int ReportObjOutOfMemory(const char *module, int line)
{
    char detail[MAX_PATH + 32];
    snprintf(detail, sizeof detail, "File: '%s', Line: %d", module, line);
    return ReportError(-3, detail);
}

void UnionObjRect(INT *a, const INT *b)
{
    if (b[0] < a[0])
        a[0] = b[0];
    if (b[1] < a[1])
        a[1] = b[1];
    if (b[2] > a[2])
        a[2] = b[2];
    if (b[3] > a[3])
        a[3] = b[3];
}

// Inclusive rectangles: two that share one column meet in that column.
int IntersectObjRect(const INT *a, const INT *b, INT *out)
{
    INT x1 = max(a[0], b[0]), y1 = max(a[1], b[1]);
    INT x2 = min(a[2], b[2]), y2 = min(a[3], b[3]);
    if (x1 > x2 || y1 > y2)
        return 0;
    out[0] = x1;
    out[1] = y1;
    out[2] = x2;
    out[3] = y2;
    return 1;
}
