// What the files of the control library share: class registration, the
// cached brushes, notifications, and the value record of spins and sliders.
#ifndef PELLORA_ZOVCC_PRIVATE_H
#define PELLORA_ZOVCC_PRIVATE_H

#include "zovcc/zovcc.h"

namespace zcc {

// LoadLibrary's hook (zovcc.cpp): registers the classes; FALSE while the
// library is made missing.
BOOL LoadHook();
// PELLORA_ZOVCC_MISSING, read when the module is registered.
void ReadSettings();

// Each class file registers its class (false when RegisterClass failed).
bool RegisterBitmapButton();
bool RegisterSpinButton();
bool RegisterSliderbar();
bool RegisterPictureBox();
bool RegisterCaptionBar();

// Brushes made from the system colours; rebuilt by ZovCCUpdateSystemColors
// (from any thread: a copy is answered).
struct Brushes {
    HBRUSH face, shadow, highlight, dark, window, caption, inactiveCaption;
};
Brushes GetBrushes();
void RebuildBrushes();

// Picture boxes draw in bands of this many rows.
int BandRows();

// Sends WM_COMMAND (MAKEWPARAM(id, code), hwnd) to the parent of hwnd; the
// second form sends lParam in place of hwnd.
LRESULT Notify(HWND hwnd, WORD code);
LRESULT NotifyWith(HWND hwnd, WORD code, LPARAM lParam);

// The font of the control's parent (WM_GETFONT), else the GUI font.
HFONT ControlFont(HWND hwnd);

// A raised or sunken 3-D frame just inside rc.
void Frame3D(HDC dc, const RECT &rc, bool sunken);

// The record of a control, in its window long 0 (allocated zeroed at
// WM_NCCREATE, freed at WM_NCDESTROY by the class file).
template <class T> T *Record(HWND hwnd)
{
    return (T *)GetWindowLongPtr(hwnd, 0);
}

// --- spins and sliders ---
struct Value {
    bool decimal;        // doubles, else 32-bit integers
    double min, max, step, value;
    int decimals;        // shown in a decimal spin
    int partner;         // id of the partner edit box in the parent, 0 for none
    COLORREF color;
    bool hasColor;
    // What CCM_GETVALUE answered: valid until the next message.
    LONG answerLong;
    double answerDouble;
};

// Posted to a spin or slider when it is made: the partner edit, which a
// template may list after the control, shows the value.
const UINT MsgShowPartner = WM_USER + 900;

// Reads "min max step [partner]" (whole or decimal numbers).
void ParseValueText(Value *v, const char *text);
// A value as a LONG, saturated at the type's limits.
LONG ToLong(double value);
// The value as text, as the partner edit shows it.
void FormatValue(const Value *v, double value, char *out, int size);
// Clamped to the range and, for whole values, rounded.
double ClampValue(const Value *v, double value);
// Rewrites the partner edit (when there is one) with the value.
void ShowInPartner(HWND hwnd, const Value *v);
// The messages 1323..1333 and 1424 for either class. Answers true when msg
// was one of them; *result is what the window procedure answers. changed is
// set when the value or range moved (so the control repaints).
bool ValueMessage(HWND hwnd, Value *v, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result);

} // namespace zcc

#endif
