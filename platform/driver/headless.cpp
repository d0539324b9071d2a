// The headless driver: a screen in memory of PELLORA_SCREEN
// (WIDTHxHEIGHTxBITS, default 1024x768x32). Surfaces need no more than the
// window manager keeps; the screen is composed from them when it is read.
#include "driver/driver.h"

#include <stdio.h>
#include <stdlib.h>

static bool HeadlessOpen(int *width, int *height, int *bits)
{
    const char *s = getenv("PELLORA_SCREEN");
    if (!s || !*s)
        return true;
    int w = 0, h = 0, b = 32;
    int n = sscanf(s, "%dx%dx%d", &w, &h, &b);
    if (n < 2 || w < 64 || h < 64 || w > 8192 || h > 8192 || (b != 8 && b != 16 && b != 24 && b != 32)) {
        fprintf(stderr, "pellora: PELLORA_SCREEN '%s' is not WIDTHxHEIGHTxBITS (bits 8, 16, 24 or 32); using %dx%dx%d\n",
                s, *width, *height, *bits);
        return true;
    }
    *width = w;
    *height = h;
    *bits = b;
    return true;
}

static void NoSurface(Surface *) {}
static void NoCreate(Surface *, int, int) {}
static void NoConfigure(Surface *, int, int, int, int, bool) {}
static void NoRaise(Surface *, bool) {}
static void NoTitle(Surface *, const char *) {}
static void NoFlush(Surface *, const RECT *) {}
static void NoCursor(int) {}
static void NoCursorPos(int, int) {}

const DisplayDriver HeadlessDriver = {
    "headless", HeadlessOpen, NoCreate, NoConfigure, NoSurface, NoRaise, NoTitle, NoFlush, NoCursor, NoCursorPos,
    nullptr, nullptr, NoTitle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
