// Object attributes.
#include "objects/objattr.h"

#include "objects/objxform.h"

// At least one window pixel; the edge's nib, softness and one more pixel
// when the edge is painted; the fill softness when the inside is; the
// shadow's reach when it is on; and every child's margin for groups and
// cropped objects (compound objects are drawn as one outline).
INT GetObjectMargin(const OBJSTRUCT *object, const IMAGEWINSTRUCT *image)
{
    INT u = 1, uh = 1;
    WindowToUnitsSize(image, &u, &uh);
    const OBJSTYLESTRUCT *s = object->style;
    long long margin = u;
    if (s->edgeFill.kind != FILL_NONE) {
        long long nib = max((long long)s->nibWidth + u, (long long)s->nibHeight + u);
        margin = max(margin, nib + u + s->edgeSoftness);
    }
    if (s->interiorFill.kind != FILL_NONE)
        margin = max(margin, (long long)s->fillSoftness + u);
    if (s->shadowOn) {
        long long offset = s->shadowOffset < 0 ? -(long long)s->shadowOffset : s->shadowOffset;
        margin = max(margin, (long long)s->shadowSoftness + offset + u);
    }
    if ((object->type == OBJ_GROUP || object->type == OBJ_CROPPED) && object->data)
        for (const OBJSTRUCT *c = ((const OBJLISTSTRUCT *)object->data)->head; c; c = c->next) {
            // Once per child: max evaluates its arguments twice.
            const long long child = GetObjectMargin(c, image);
            margin = max(margin, child);
        }
    return margin > 0x7fffffffLL ? 0x7fffffff : (INT)margin;
}

// Least forms until the attribute commands exist: the object keeps the
// style it was made with.
int SetEdgeAttr(OBJSTRUCT *object, const LONG *parameters, IMAGEWINSTRUCT *image, const COLORSTRUCT *color,
                int colorOnly)
{
    (void)object, (void)parameters, (void)image, (void)color, (void)colorOnly;
    return 1;
}

int SetFillAttr(OBJSTRUCT *object, const RAMPSTRUCT *ramp, int mode, LONG transparency)
{
    (void)object, (void)ramp, (void)mode, (void)transparency;
    return 1;
}

void SetShadowAttr(OBJSTRUCT *object, const BYTE *shadow, IMAGEWINSTRUCT *image)
{
    (void)object, (void)shadow, (void)image;
}
