// The x11 driver (not yet written): refuses to open, so the layer falls
// back to the headless driver.
#include "driver/driver.h"

static bool X11Open(int *, int *, int *)
{
    return false;
}

const DisplayDriver X11Driver = {
    "x11", X11Open, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
