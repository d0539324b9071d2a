// System metrics and colours: the classic fixed tables, the same under
// both drivers so that geometry and pictures are repeatable.
#include "user/user.h"

#include <atomic>
#include <mutex>

namespace user {

// Answers questions about screen size, window metrics and system colours, and hands out brushes
// for those colours. Metrics are fixed numbers except the few computed from the screen size
// variables. Colours sit in a table of atomics, so SysColor reads them without a lock. Brushes are
// made on first request and checked against the table at each later one, so SetSysColors only
// stores the new values and tells the windows.
int g_screenWidth = 1024;
int g_screenHeight = 768;
int g_screenBits = 32;

// Colours of the classic scheme, by COLOR_ index; SetSysColors changes them.
static std::atomic<COLORREF> g_colors[COLOR_INFOBK + 1] = {
    {RGB(192, 192, 192)}, // COLOR_SCROLLBAR
    {RGB(0, 128, 128)},   // COLOR_BACKGROUND
    {RGB(0, 0, 128)},     // COLOR_ACTIVECAPTION
    {RGB(128, 128, 128)}, // COLOR_INACTIVECAPTION
    {RGB(192, 192, 192)}, // COLOR_MENU
    {RGB(255, 255, 255)}, // COLOR_WINDOW
    {RGB(0, 0, 0)},       // COLOR_WINDOWFRAME
    {RGB(0, 0, 0)},       // COLOR_MENUTEXT
    {RGB(0, 0, 0)},       // COLOR_WINDOWTEXT
    {RGB(255, 255, 255)}, // COLOR_CAPTIONTEXT
    {RGB(192, 192, 192)}, // COLOR_ACTIVEBORDER
    {RGB(192, 192, 192)}, // COLOR_INACTIVEBORDER
    {RGB(128, 128, 128)}, // COLOR_APPWORKSPACE
    {RGB(0, 0, 128)},     // COLOR_HIGHLIGHT
    {RGB(255, 255, 255)}, // COLOR_HIGHLIGHTTEXT
    {RGB(192, 192, 192)}, // COLOR_BTNFACE
    {RGB(128, 128, 128)}, // COLOR_BTNSHADOW
    {RGB(128, 128, 128)}, // COLOR_GRAYTEXT
    {RGB(0, 0, 0)},       // COLOR_BTNTEXT
    {RGB(192, 192, 192)}, // COLOR_INACTIVECAPTIONTEXT
    {RGB(255, 255, 255)}, // COLOR_BTNHIGHLIGHT
    {RGB(0, 0, 0)},       // COLOR_3DDKSHADOW
    {RGB(223, 223, 223)}, // COLOR_3DLIGHT
    {RGB(0, 0, 0)},       // COLOR_INFOTEXT
    {RGB(255, 255, 225)}, // COLOR_INFOBK
};

// An index outside the table gives 0, which is also the value of black, so a caller cannot tell
// the two apart.
COLORREF SysColor(int index)
{
    if (index < 0 || index > COLOR_INFOBK)
        return 0;
    return g_colors[index];
}

bool UserFillRectWithBrush(HDC hdc, const RECT *rc, HBRUSH brush)
{
    return FillRect(hdc, rc, brush) != 0;
}

// Allocated once and never destroyed, so a call made while the program exits still finds a usable
// mutex.
static std::mutex &g_brushLock = *new std::mutex;
static HBRUSH g_brushes[COLOR_INFOBK + 1];
// The colour each cached brush was made with; comparing it with the current colour is how a stale
// brush is noticed.
static COLORREF g_brushColors[COLOR_INFOBK + 1];

} // namespace user

using namespace user;

int WINAPI GetSystemMetrics(int index)
{
    UserStart();
    int frame = 4, dlg = 3, caption = 19;
    switch (index) {
    case SM_CXSCREEN: return g_screenWidth;
    case SM_CYSCREEN: return g_screenHeight;
    case SM_CXVSCROLL: return 16;
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return caption;
    case SM_CXBORDER: return 1;
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: return dlg;
    case SM_CYDLGFRAME: return dlg;
    case SM_CYVTHUMB: return 16;
    case SM_CXHTHUMB: return 16;
    case SM_CXICON: return 32;
    case SM_CYICON: return 32;
    case SM_CXCURSOR: return 32;
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_CXFULLSCREEN: return g_screenWidth;
    // Only the caption is taken off the height: 768 - 19 gives 749 on the default screen.
    case SM_CYFULLSCREEN: return g_screenHeight - caption;
    case SM_MOUSEPRESENT: return 1;
    case SM_CYVSCROLL: return 16;
    case SM_CXHSCROLL: return 16;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXSIZE: return 18;
    case SM_CYSIZE: return 18;
    case SM_CXFRAME: return frame;
    case SM_CYFRAME: return frame;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK: return 4;
    case SM_CYDOUBLECLK: return 4;
    case SM_CXICONSPACING: return 75;
    case SM_CYICONSPACING: return 75;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_CXEDGE: return 2;
    case SM_CYEDGE: return 2;
    case SM_CXSMICON: return 16;
    case SM_CYSMICON: return 16;
    case SM_CYSMCAPTION: return 15;
    case SM_CXMINIMIZED: return 160;
    case SM_CYMINIMIZED: return 24;
    // A frame on both sides plus 4 more: 1024 + 2 * 4 + 4 = 1036, while the maximized width below
    // leaves out the last 4 and gives 1032.
    case SM_CXMAXTRACK: return g_screenWidth + 2 * frame + 4;
    case SM_CYMAXTRACK: return g_screenHeight + 2 * frame + 4;
    case SM_CXMAXIMIZED: return g_screenWidth + 2 * frame;
    case SM_CYMAXIMIZED: return g_screenHeight + 2 * frame;
    }
    // An index without a case above answers 0.
    return 0;
}

DWORD WINAPI GetSysColor(int index)
{
    return SysColor(index);
}

// One solid brush per system colour, made again when the colour changes;
// the old brush is kept, since callers may still hold it.
HBRUSH WINAPI GetSysColorBrush(int index)
{
    if (index < 0 || index > COLOR_INFOBK)
        return nullptr;
    std::lock_guard<std::mutex> g(g_brushLock);
    COLORREF c = SysColor(index);
    // If CreateSolidBrush fails, the slot stays null and the next call tries again.
    if (!g_brushes[index] || g_brushColors[index] != c) {
        g_brushes[index] = CreateSolidBrush(c);
        g_brushColors[index] = c;
    }
    return g_brushes[index];
}

BOOL WINAPI SetSysColors(int count, const INT *indices, const COLORREF *colors)
{
    if (!indices || !colors)
        return FALSE;
    // Indices out of range are skipped without failing the call, and a count of zero or less
    // changes nothing. The mask keeps the red, green and blue bytes and drops the top one.
    for (int i = 0; i < count; i++)
        if (indices[i] >= 0 && indices[i] <= COLOR_INFOBK)
            g_colors[indices[i]] = colors[i] & 0xFFFFFF;
    // Sent after the whole loop, so a handler that reads colours or brushes sees every new value.
    SendMessageA(HWND_BROADCAST, WM_SYSCOLORCHANGE, 0, 0);
    InvalidateRect(nullptr, nullptr, TRUE);
    return TRUE;
}
