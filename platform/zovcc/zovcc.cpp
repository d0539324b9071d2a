// The control library as the built-in module "ZovCC.DLL": its exports,
// the load that registers the five classes, and the library's functions.
#include "zovcc/zovcc_private.h"

#include <atomic>
#include <mutex>
#include <stdlib.h>
#include <string.h>

namespace {

// Atomic because loads and callers of the setters may be on different threads, and neither this
// flag nor bandRows is covered by a lock.
std::atomic<bool> missing{false};
std::atomic<int> bandRows{50};

// Guards brushes and brushesMade. MakeBrushes and DeleteBrushes do not lock, so their callers must
// hold it; locking inside them as well would lock a std::mutex twice on one thread.
std::mutex brushLock;
zcc::Brushes brushes;
bool brushesMade;

void MakeBrushes()
{
    brushes.face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    brushes.shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    brushes.highlight = CreateSolidBrush(GetSysColor(COLOR_BTNHIGHLIGHT));
    brushes.dark = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
    brushes.window = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    brushes.caption = CreateSolidBrush(GetSysColor(COLOR_ACTIVECAPTION));
    brushes.inactiveCaption = CreateSolidBrush(GetSysColor(COLOR_INACTIVECAPTION));
    brushesMade = true;
}

void DeleteBrushes()
{
    HBRUSH all[] = {brushes.face, brushes.shadow, brushes.highlight, brushes.dark,
                    brushes.window, brushes.caption, brushes.inactiveCaption};
    for (HBRUSH b : all)
        if (b)
            DeleteObject(b);
    // The handles are zeroed so that a second call cannot delete them again.
    brushes = zcc::Brushes{};
    brushesMade = false;
}

} // namespace

// The library's entry on each load: the classes are registered once; a
// class that cannot be registered fails the load.
BOOL zcc::LoadHook()
{
    // Tested before done, so a load fails while the flag is set even if the classes are already
    // registered.
    if (missing) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    static std::mutex lock;
    static bool done;
    // Held through the registration, so that two loads at once do not both register the classes.
    std::lock_guard<std::mutex> g(lock);
    if (done)
        return TRUE;
    if (!zcc::RegisterBitmapButton() || !zcc::RegisterSpinButton() || !zcc::RegisterSliderbar() ||
        !zcc::RegisterPictureBox() || !zcc::RegisterCaptionBar())
        return FALSE;
    done = true;
    return TRUE;
}

namespace {

bool IsLibraryClass(HWND hwnd)
{
    char name[64];
    if (!GetClassName(hwnd, name, sizeof name))
        return false;
    for (const char *c : {CC_BITMAPBUTTON_CLASS, CC_SPINBUTTON_CLASS, CC_SLIDERBAR_CLASS, CC_PICTUREBOX_CLASS,
                          CC_CAPTIONBAR_CLASS})
        if (strcmp(name, c) == 0)
            return true;
    return false;
}

BOOL CALLBACK RedrawChild(HWND hwnd, LPARAM)
{
    if (IsLibraryClass(hwnd))
        InvalidateRect(hwnd, NULL, TRUE);
    return TRUE;
}

BOOL CALLBACK RedrawTopLevel(HWND hwnd, LPARAM)
{
    // EnumChildWindows also visits children of children, so controls nested in dialogs and panels
    // are reached without recursion here.
    EnumChildWindows(hwnd, RedrawChild, 0);
    return TRUE;
}

} // namespace

namespace zcc {

Brushes GetBrushes()
{
    std::lock_guard<std::mutex> g(brushLock);
    // Brushes are made on first use, under the lock, so two threads painting for the first time do
    // not make two sets.
    if (!brushesMade)
        MakeBrushes();
    return brushes;
}

void RebuildBrushes()
{
    std::lock_guard<std::mutex> g(brushLock);
    // Old brushes are deleted; a control drawing with one meanwhile keeps
    // a valid object (GDI objects live until their last use).
    DeleteBrushes();
    MakeBrushes();
}

int BandRows()
{
    return bandRows;
}

LRESULT NotifyWith(HWND hwnd, WORD code, LPARAM lParam)
{
    HWND parent = GetParent(hwnd);
    if (!parent)
        return 0;
    // SendMessage returns only after the parent's handler has run, so controls must have their
    // state in order before they notify.
    return SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), lParam);
}

LRESULT Notify(HWND hwnd, WORD code)
{
    return NotifyWith(hwnd, code, (LPARAM)hwnd);
}

HFONT ControlFont(HWND hwnd)
{
    HWND parent = GetParent(hwnd);
    // A parent that uses the system font answers null, hence the fallback. The caller does not own
    // the font and must not delete it.
    HFONT f = parent ? (HFONT)SendMessage(parent, WM_GETFONT, 0, 0) : NULL;
    return f ? f : (HFONT)GetStockObject(DEFAULT_GUI_FONT);
}

void Frame3D(HDC dc, const RECT &rc, bool sunken)
{
    // DrawEdge takes a non-const RECT but changes it only with BF_ADJUST, which is not passed, so
    // the cast leaves rc as it was.
    DrawEdge(dc, (RECT *)&rc, sunken ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

} // namespace zcc

LRESULT WINAPI CrackCCMessage(HWND, UINT *, WPARAM *, LPARAM *)
{
    return 0;
}

BOOL WINAPI EnableGroupButton(HWND parent, int first, int last, int id)
{
    if (!IsWindow(parent))
        return FALSE;
    bool inside = false;
    int other = 0;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        int cid = GetDlgCtrlID(c);
        // The walk starts at whichever end comes first. For first 12 and last 10, with control 10
        // created earlier, it begins at 10 and other becomes 12. If both ids are equal, the group
        // is that single control.
        if (!inside) {
            if (cid != first && cid != last)
                continue;
            inside = true;
            other = cid == first ? last : first;
        }
        char name[64];
        if (GetClassName(c, name, sizeof name) && strcmp(name, CC_BITMAPBUTTON_CLASS) == 0)
            SendMessage(c, cid == id ? CCM_BUTTON_PUSH : CCM_BUTTON_RELEASE, 0, 0);
        // Tested after the button has been handled, so the closing end of the group is pushed or
        // released too.
        if (cid == other)
            break;
    }
    // False when neither end was found among the children.
    return inside;
}

void WINAPI ZovCCUpdateSystemColors(void)
{
    // The brushes come first: controls fetch them when they paint, so redrawing earlier could
    // still use the old colours.
    zcc::RebuildBrushes();
    EnumWindows(RedrawTopLevel, 0);
}

void WINAPI SetCCRowCacheLimit(int rows)
{
    bandRows = rows > 0 ? rows : 50;
}

void ZovCCSetMissing(BOOL value)
{
    missing = value != FALSE;
}

void zcc::ReadSettings()
{
    const char *env = getenv("PELLORA_ZOVCC_MISSING");
    // Unset, empty and "0" leave the flag as it is; this function can set it but not clear it.
    if (env && *env && strcmp(env, "0") != 0)
        missing = true;
}
