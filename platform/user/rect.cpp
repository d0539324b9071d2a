// Rectangle and point arithmetic. Rectangles exclude their right and
// bottom edges; an empty rectangle has no width or no height.
#include "w32user.h"

#include <algorithm>

BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE;
    *rect = {left, top, right, bottom};
    return TRUE;
}

BOOL WINAPI SetRectEmpty(LPRECT rect)
{
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL WINAPI CopyRect(LPRECT dst, const RECT *src)
{
    if (!dst || !src)
        return FALSE;
    *dst = *src;
    return TRUE;
}

BOOL WINAPI IsRectEmpty(const RECT *rect)
{
    // A null rectangle counts as empty, and so does an inverted one: left 10 and right 5 give no
    // width.
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL WINAPI EqualRect(const RECT *a, const RECT *b)
{
    if (!a || !b)
        return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL WINAPI IntersectRect(LPRECT dst, const RECT *a, const RECT *b)
{
    if (!dst || !a || !b)
        return FALSE;
    // The result is built in a local first, so dst may be the same rectangle as a or b. For 0..10
    // and 5..20 across, the overlap runs from max(0, 5) to min(10, 20), which is 5..10.
    RECT r = {std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
              std::min(a->bottom, b->bottom)};
    // Rectangles that merely touch end here: 0..10 and 10..20 give 10..10, which has no width.
    if (IsRectEmpty(&r)) {
        SetRectEmpty(dst);
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL WINAPI UnionRect(LPRECT dst, const RECT *a, const RECT *b)
{
    if (!dst || !a || !b)
        return FALSE;
    // An empty input must not stretch the result, so its coordinates are ignored and the other
    // rectangle is taken as it is.
    if (IsRectEmpty(a)) {
        if (IsRectEmpty(b)) {
            SetRectEmpty(dst);
            return FALSE;
        }
        *dst = *b;
        return TRUE;
    }
    if (IsRectEmpty(b)) {
        *dst = *a;
        return TRUE;
    }
    *dst = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom)};
    return TRUE;
}

// What is left of a when b is taken away, as far as that is a rectangle:
// b must span a fully in one direction to cut it.
BOOL WINAPI SubtractRect(LPRECT dst, const RECT *a, const RECT *b)
{
    if (!dst || !a || !b)
        return FALSE;
    RECT r = *a;
    RECT i;
    if (IsRectEmpty(a)) {
        SetRectEmpty(dst);
        return FALSE;
    }
    if (IntersectRect(&i, a, b)) {
        // Here b covers the full width of a. With a at 0..10 down and b over 0..4, r becomes
        // 4..10. If b reaches neither top nor bottom, a is kept whole, because two pieces would
        // remain. If b covers all of a, r.top becomes a's bottom and the empty test below answers
        // FALSE.
        if (i.left == a->left && i.right == a->right) {
            if (i.top == a->top)
                r.top = i.bottom;
            else if (i.bottom == a->bottom)
                r.bottom = i.top;
        } else if (i.top == a->top && i.bottom == a->bottom) {
            if (i.left == a->left)
                r.left = i.right;
            else if (i.right == a->right)
                r.right = i.left;
        }
    }
    if (IsRectEmpty(&r)) {
        SetRectEmpty(dst);
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    // Both sides move, so the width grows by 2 * dx; negative values shrink it and can turn the
    // rectangle inside out, which IsRectEmpty reports as empty.
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL WINAPI PtInRect(const RECT *rect, POINT pt)
{
    // In 0..10, x 9 hits and x 10 misses, so adjoining rectangles never both claim a point.
    return rect && pt.x >= rect->left && pt.x < rect->right && pt.y >= rect->top && pt.y < rect->bottom;
}
