// What the files of the x11 driver share: the display and the helper
// window, and the selections (x11select.cpp): the CLIPBOARD selection
// served and read, and drops of files by the XDND protocol.
#ifndef PELLORA_DRIVER_X11_H
#define PELLORA_DRIVER_X11_H

#include "surface.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace x11 {

extern Display *g_dpy;
extern Window g_root;
// Unmapped: receives the injection markers, owns the layer's CLIPBOARD
// selection and receives what is fetched from other programs.
extern Window g_helper;

// Once the display is open (before the event thread starts).
void SelectionsOpen();
// A top-level window takes drops (XdndAware).
void DndAware(Window w);
// From the event thread: true when ev was a selection or drop event;
// s is the surface of the event's window, if it is one.
bool SelectionEvent(XEvent &ev, Surface *s);
// From the event thread between reads: drops transfers that stalled.
void SelectionsTick();

// The driver's clipboard entries (see DisplayDriver).
void ClipOwn();
bool ClipForeign(std::vector<std::string> *targets);
bool ClipFetch(const char *target, std::vector<unsigned char> *data);

} // namespace x11

#endif
