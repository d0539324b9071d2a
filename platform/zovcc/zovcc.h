// The control library "ZovCC.DLL": five window classes used in dialog
// templates and tool windows, their messages and notifications, and four
// functions. LoadLibrary("ZovCC.DLL") registers the classes.
//
// Every notification reaches the control's parent as
// WM_COMMAND (MAKEWPARAM(id, code), lParam = the control), except the
// picture box's mouse codes, whose lParam holds the box-client x and y
// (low and high signed word).
#ifndef PELLORA_ZOVCC_H
#define PELLORA_ZOVCC_H

#include "win32.h"

// --- class names ---
#define CC_BITMAPBUTTON_CLASS "Bitmap Button Class"
#define CC_SPINBUTTON_CLASS "Spin Button Class"
#define CC_SLIDERBAR_CLASS "Sliderbar Class"
#define CC_PICTUREBOX_CLASS "Picture Box Class"
#define CC_CAPTIONBAR_CLASS "Tiny Caption Bar Class"

// --- messages (wParam, lParam) ---
// Bitmap buttons.
#define CCM_BUTTON_SETBITMAP 1124   // (0, HBITMAP): shown from now on; the caller keeps it
#define CCM_BUTTON_PUSH 1125        // show pushed, silently
#define CCM_BUTTON_RELEASE 1126     // show released, silently
#define CCM_DISABLE 1127            // any class: like EnableWindow(FALSE)
#define CCM_ENABLE 1128             // any class: like EnableWindow(TRUE)
#define CCM_BUTTON_SETTEXT 1129     // (0, text): a bitmap resource name, else a label
// Caption bars.
#define CCM_CAPTION_ROLLUP 1224     // roll the tool window up to its caption, silently
#define CCM_CAPTION_ROLLDOWN 1225   // and back down
#define CCM_CAPTION_SETTITLE 1226   // (0, text)
#define CCM_CAPTION_ISROLLED 1227   // answers 1 while rolled up
#define CCM_CAPTION_GETMENU 1228    // (0, HMENU *): the menu the glyph opens
#define CCM_CAPTION_SETMENU 1229    // (0, HMENU): use that menu (the caller keeps it)
#define CCM_CAPTION_SETTARGET 1230  // (HWND or 0, 0): window for the menu's commands (0: the parent)
// Spin buttons and sliders. Values are 32-bit integers, or doubles in a
// decimal spin; every lParam below points at values of that type.
#define CCM_SETMAX 1323             // (0, &max)
#define CCM_SETRANGE 1324           // (0, &pair): pair = {minimum, maximum}
#define CCM_SETVALUE 1325           // (0 or CC_VALUE_TYPED, &value): clamped, the clamped value
                                    // written back; silent; the partner edit is rewritten unless typed
#define CCM_GETVALUE 1326           // answers a pointer to the value (valid until the next message),
                                    // or 0 while the partner edit holds no number
#define CCM_VALUE_DISABLE 1327      // like CCM_DISABLE
#define CCM_VALUE_ENABLE 1328       // like CCM_ENABLE
#define CCM_SPIN_WHOLE 1330         // (1, 0): integer values
#define CCM_SPIN_DECIMAL 1331       // (1, 0): double values
#define CCM_SPIN_DECIMALS 1332      // (1, n): n decimals shown
#define CCM_SPIN_SETSTEP 1333       // (1, &step): step (a double in a decimal spin)
#define CCM_SETCOLOR 1424           // slider, spin: (0, COLORREF) the control's colour
#define CCM_SETPICTURE 1424         // picture box: (0, CCPICTURE *), copied before the return

#define CC_VALUE_TYPED 4            // wParam of CCM_SETVALUE: the value came from the partner edit

// --- notification codes ---
#define CCN_CLICKED 1000            // button pushed by a click; caption bar rolled up by the user
#define CCN_CHANGED 1001            // value changed; caption bar rolled down by the user
#define CCN_RELEASED 1002           // pushed button released by a click; spin arrow let go
#define CCN_ACTIVATED 1003          // auto-repeat button: on the press and while held
#define CCN_DOUBLECLICKED 5         // bitmap button double click (as BN_DOUBLECLICKED)
#define CCN_PICT_LDOWN 2424
#define CCN_PICT_RDOWN 2427
#define CCN_PICT_LUP 2428
#define CCN_PICT_RUP 2430
#define CCN_PICT_LDBLCLK 2431
#define CCN_PICT_RDBLCLK 2433
#define CCN_PICT_KEY 2434           // lParam = the virtual key
#define CCN_PICT_MOVE 2435          // the mouse moved while the box holds the capture

// --- styles (low word) ---
// Bitmap buttons: no style bits releases itself after its click; the
// auto-repeat bit makes an arrow button; any other bits latch.
#define CCBS_LATCH 0x0010
#define CCBS_AUTOREPEAT 0x1000
#define CCBS_DEEPBITMAP 0xA000      // the bitmap has 8 bits per pixel or more (any depth is shown)
// Spin buttons.
#define CCSS_WHOLE 0x0001
#define CCSS_DECIMAL 0x0002
// Picture boxes.
#define CCPS_CENTER 0x0002          // centre the picture (or the DIB named by the text)

// The picture sent with CCM_SETPICTURE: ten 32-bit fields, the pixel field
// pointer-sized. Rows are bottom-up, width x 4 bytes each.
typedef struct tagCCPICTURE {
    LONG reserved0;
    LONG reserved1;
    LONG kind;          // bit CCPK_CMYK: bytes Y, M, C, K; else B, G, R, unused
    BYTE *pixels;
    LONG bitsPerPixel;  // 32
    LONG width;
    LONG height;
    LONG reserved7;
    LONG reserved8;
    LONG reserved9;
} CCPICTURE;

#define CCPK_CMYK 0x10

// Rewrites a message of a control into its WM_COMMAND form; the controls
// already send that form, so this leaves every message as it is. Answers 0.
LRESULT WINAPI CrackCCMessage(HWND hwnd, UINT *message, WPARAM *wParam, LPARAM *lParam);
// Among the parent's children from id first to id last (either order), in
// creation order: pushes the bitmap button id and releases the others.
BOOL WINAPI EnableGroupButton(HWND parent, int first, int last, int id);
// After a system colour change: the library's cached brushes are made
// again and its controls redrawn.
void WINAPI ZovCCUpdateSystemColors(void);
// Picture boxes draw in bands of this many rows (default 50; 0 or less
// restores that).
void WINAPI SetCCRowCacheLimit(int rows);

// --- for tests ---
// The picture a box shows (its copy, already B, G, R), bottom-up; false
// when the window is no picture box or holds no picture.
BOOL ZovCCGetPicture(HWND box, int *width, int *height, const BYTE **pixels);
// While set, LoadLibrary("ZovCC.DLL") fails with ERROR_MOD_NOT_FOUND (the
// environment variable PELLORA_ZOVCC_MISSING=1 sets it when the layer starts).
void ZovCCSetMissing(BOOL missing);

#endif
