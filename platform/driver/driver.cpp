// Choosing the display driver when the layer starts.
#include "driver/driver.h"
#include "user/user.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Starts out as the headless driver, so Driver() never answers null, even before DriverStart.
static const DisplayDriver *g_driver = &HeadlessDriver;

const DisplayDriver *Driver()
{
    return g_driver;
}

void DriverStart()
{
    const char *want = getenv("PELLORA_DRIVER");
    // An empty variable counts as unset, both here and for DISPLAY.
    if (!want || !*want)
        want = getenv("DISPLAY") && *getenv("DISPLAY") ? "x11" : "headless";
    const DisplayDriver *d = strcmp(want, "x11") == 0 ? &X11Driver : &HeadlessDriver;
    if (strcmp(want, "x11") != 0 && strcmp(want, "headless") != 0)
        fprintf(stderr, "pellora: unknown PELLORA_DRIVER '%s'; using headless\n", want);
    int w = 1024, h = 768, bits = 32;
    if (!d->open(&w, &h, &bits)) {
        fprintf(stderr, "pellora: the %s driver cannot start; using headless\n", d->name);
        d = &HeadlessDriver;
        // A failed open may have changed the sizes, so they are set back before the headless
        // driver reads them as its defaults.
        w = 1024, h = 768, bits = 32;
        d->open(&w, &h, &bits);
    }
    g_driver = d;
    user::g_screenWidth = w;
    user::g_screenHeight = h;
    user::g_screenBits = bits;
}

void DriverReplace(const DisplayDriver *d)
{
    g_driver = d;
}
