// The display driver interface, private to the layer. A driver only makes,
// places and flushes the surfaces of top-level windows, sets the cursor
// and hands input to the window manager; windows, messages, painting and
// the non-client areas live once in platform/user for both drivers.
#ifndef PELLORA_DRIVER_DRIVER_H
#define PELLORA_DRIVER_DRIVER_H

#include "surface.h"
#include "w32types.h"

#include <string>
#include <vector>

struct DisplayDriver {
    const char *name;
    // Opens the display; fills the screen size and depth. False: unusable.
    bool (*open)(int *width, int *height, int *bits);
    // A top-level surface was made (hidden), is to be placed, shown or
    // hidden, or is going away. Called without the window manager's lock
    // held or with it; a driver never calls back into the window manager
    // from these.
    void (*surfaceCreated)(Surface *s, int x, int y);
    void (*surfaceConfigure)(Surface *s, int x, int y, int width, int height, bool visible);
    void (*surfaceDestroyed)(Surface *s);
    void (*surfaceRaise)(Surface *s, bool focus);
    void (*surfaceTitle)(Surface *s, const char *title);
    // Shows rc (surface coordinates) of the surface's pixels.
    void (*flush)(Surface *s, const RECT *rc);
    // Cursor: a system cursor id (IDC_ number), and its position.
    void (*setCursor)(int idc);
    void (*setCursorPos)(int x, int y);
    // Script input under this driver (null: straight into the window
    // manager). Each answers once the event has entered the layer.
    void (*injectMouse)(UINT message, int x, int y);
    void (*injectKey)(UINT vk, bool down, BYTE ch);
    // The window class of a top-level surface, for other processes' FindWindow.
    void (*surfaceClass)(Surface *s, const char *className);
    // Top-level windows of other processes on the same display (null: none):
    // find one by class and title (either may be null; case does not
    // matter), answering its id and filling its title; and raise one.
    unsigned long (*findForeign)(const char *className, const char *title, std::string *foundTitle);
    void (*activateForeign)(unsigned long id);
    // A cursor of the program's own (null: the display shows the arrow).
    void (*setCursorImage)(const struct CursorImage *image);
    // The display's clipboard, shared with other programs (all null: the
    // layer's own store is the only clipboard). clipboardOwn: the layer's
    // clipboard changed; take the display's and serve it through
    // UserClipboardTargets and UserClipboardExport. clipboardForeign: true
    // when another program holds the display's clipboard, with the types
    // it offers (X atom names such as "UTF8_STRING" or "image/png").
    // clipboardFetch: one of those types as bytes; false when refused or
    // not there in time. Called from the program's threads, never with the
    // window manager's lock held.
    void (*clipboardOwn)();
    bool (*clipboardForeign)(std::vector<std::string> *targets);
    bool (*clipboardFetch)(const char *target, std::vector<unsigned char> *data);
};

// A monochrome cursor: rows top-down, one bit a pixel, the lowest bit the
// leftmost, each row padded to whole bytes. shape marks the pixels shown;
// light those shown white (the others black).
struct CursorImage {
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<unsigned char> shape, light;
};

extern const DisplayDriver HeadlessDriver;
extern const DisplayDriver X11Driver;

// The driver in use, chosen when the layer starts (PELLORA_DRIVER, else
// x11 where DISPLAY is set, else headless).
const DisplayDriver *Driver();
void DriverStart();
// Puts another driver in place once the layer has started, the screen
// kept as it was: the fuzz targets' stand-in for a display whose
// clipboard another program holds.
void DriverReplace(const DisplayDriver *d);

// --- what drivers call: input into the window manager, any thread ---

// message: WM_MOUSEMOVE or WM_[LRM]BUTTON{DOWN,UP}; screen coordinates.
void UserMouseInput(UINT message, int x, int y);
// A key went down or up; ch is the cp1252 character it types (0: derive
// it from the key and the shift state).
void UserKeyInput(UINT vk, bool down, BYTE ch, bool extended);
// The display server moved the focus to the top-level window of surface s.
void UserFocusInput(Surface *s);
// Writes every dirty surface through the driver.
void UserFlushAll();

// The clipboard as the display serves it to other programs (clipboard.cpp):
// the types the layer's clipboard offers now, and one of them as bytes
// with the type to label them (TEXT is answered as UTF8_STRING). The
// layer no longer holds the display's clipboard: its store is emptied
// before it is next used.
std::vector<std::string> UserClipboardTargets();
bool UserClipboardExport(const char *target, std::vector<unsigned char> *data, std::string *type);
void UserClipboardLost();

// --- the script (script.cpp) ---
void ScriptStart();
// Waits until the program is idle, at most ms; false on time-out.
bool WaitIdle(DWORD ms);
// Writes the composed screen as a PNG file; false with a reason on failure.
bool WriteScreenPng(const char *path, std::string *error);

// One line of the script as read: the command with what it needs. cmd is
// empty for a blank line or a comment.
struct ScriptLine {
    std::string line;      // without its leading blanks and CR
    std::string cmd;
    std::vector<UINT> mods; // key, keydown, keyup: modifiers, key, extended
    UINT vk = 0;
    bool ext = false;
    int v[4] = {0, 0, 0, 0}; // move .. dblclick: X Y; drag: X1 Y1 X2 Y2
    bool right = false;     // the right button
    int steps = 8;          // drag
    int number = 0;         // command: ID; wait: ms
    std::string what;       // expect: window, dialog or message
    std::string text;       // type, snap, expect, dialog: the rest
};
// Parses one line of the script; false with the reason for a line that is
// not a command or lacks what it needs.
bool ParseScriptLine(const std::string &raw, ScriptLine *out, std::string *error);

#endif
