// The interface's constants that .rc files name: window, dialog and
// control styles, dialog answers and virtual keys.
#include "rc.h"

#include <cstring>
#include <unordered_map>

namespace rc {

// Turns names and text from resource scripts into values. builtinConstant looks a name up in a
// table that is built on the first call and never changes afterwards. toUtf16 converts bytes to
// UTF-16, reading them as UTF-8 where they form a valid sequence and as cp1252 where they do not.
// The two paths share no state.
static const std::unordered_map<std::string, long> &table()
{
    // The language runs this initialiser once, even when several threads make the first call
    // together.
    static const std::unordered_map<std::string, long> t = [] {
        // Values are those of the Windows headers. Names may share a value, as WS_GROUP and
        // WS_MINIMIZEBOX do, because the lookup goes from name to value only. Combined styles are
        // written out as sums: WS_OVERLAPPEDWINDOW is caption 0xC00000, system menu 0x80000, thick
        // frame 0x40000 and the two boxes 0x20000 and 0x10000, together 0xCF0000. If a name is
        // listed twice, the first entry stays and the second is dropped without an error.
        std::unordered_map<std::string, long> m = {
            {"WS_OVERLAPPED", 0}, {"WS_TILED", 0}, {"WS_POPUP", 0x80000000L}, {"WS_CHILD", 0x40000000L},
            {"WS_CHILDWINDOW", 0x40000000L}, {"WS_MINIMIZE", 0x20000000L}, {"WS_ICONIC", 0x20000000L},
            {"WS_VISIBLE", 0x10000000L}, {"WS_DISABLED", 0x08000000L}, {"WS_CLIPSIBLINGS", 0x04000000L},
            {"WS_CLIPCHILDREN", 0x02000000L}, {"WS_MAXIMIZE", 0x01000000L}, {"WS_CAPTION", 0x00C00000L},
            {"WS_BORDER", 0x00800000L}, {"WS_DLGFRAME", 0x00400000L}, {"WS_VSCROLL", 0x00200000L},
            {"WS_HSCROLL", 0x00100000L}, {"WS_SYSMENU", 0x00080000L}, {"WS_THICKFRAME", 0x00040000L},
            {"WS_SIZEBOX", 0x00040000L}, {"WS_GROUP", 0x00020000L}, {"WS_TABSTOP", 0x00010000L},
            {"WS_MINIMIZEBOX", 0x00020000L}, {"WS_MAXIMIZEBOX", 0x00010000L},
            {"WS_OVERLAPPEDWINDOW", 0x00CF0000L}, {"WS_TILEDWINDOW", 0x00CF0000L},
            {"WS_POPUPWINDOW", 0x80880000L},
            {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_NOPARENTNOTIFY", 0x4}, {"WS_EX_TOPMOST", 0x8},
            {"WS_EX_ACCEPTFILES", 0x10}, {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_MDICHILD", 0x40},
            {"WS_EX_TOOLWINDOW", 0x80}, {"WS_EX_WINDOWEDGE", 0x100}, {"WS_EX_CLIENTEDGE", 0x200},
            {"WS_EX_CONTEXTHELP", 0x400}, {"WS_EX_RIGHT", 0x1000}, {"WS_EX_LEFT", 0},
            {"WS_EX_STATICEDGE", 0x20000}, {"WS_EX_APPWINDOW", 0x40000},
            {"DS_ABSALIGN", 0x1}, {"DS_SYSMODAL", 0x2}, {"DS_3DLOOK", 0x4}, {"DS_FIXEDSYS", 0x8},
            {"DS_NOFAILCREATE", 0x10}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80},
            {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200}, {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800},
            {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000}, {"DS_SHELLFONT", 0x48},
            {"BS_PUSHBUTTON", 0}, {"BS_DEFPUSHBUTTON", 1}, {"BS_CHECKBOX", 2}, {"BS_AUTOCHECKBOX", 3},
            {"BS_RADIOBUTTON", 4}, {"BS_3STATE", 5}, {"BS_AUTO3STATE", 6}, {"BS_GROUPBOX", 7},
            {"BS_USERBUTTON", 8}, {"BS_AUTORADIOBUTTON", 9}, {"BS_PUSHBOX", 0xA}, {"BS_OWNERDRAW", 0xB},
            {"BS_TYPEMASK", 0xF}, {"BS_LEFTTEXT", 0x20}, {"BS_RIGHTBUTTON", 0x20}, {"BS_TEXT", 0},
            {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80}, {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200},
            {"BS_CENTER", 0x300}, {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800}, {"BS_VCENTER", 0xC00},
            {"BS_PUSHLIKE", 0x1000}, {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000}, {"BS_FLAT", 0x8000},
            {"ES_LEFT", 0}, {"ES_CENTER", 1}, {"ES_RIGHT", 2}, {"ES_MULTILINE", 4}, {"ES_UPPERCASE", 8},
            {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
            {"ES_NOHIDESEL", 0x100}, {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800},
            {"ES_WANTRETURN", 0x1000}, {"ES_NUMBER", 0x2000},
            {"SS_LEFT", 0}, {"SS_CENTER", 1}, {"SS_RIGHT", 2}, {"SS_ICON", 3}, {"SS_BLACKRECT", 4},
            {"SS_GRAYRECT", 5}, {"SS_WHITERECT", 6}, {"SS_BLACKFRAME", 7}, {"SS_GRAYFRAME", 8},
            {"SS_WHITEFRAME", 9}, {"SS_USERITEM", 0xA}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC},
            {"SS_OWNERDRAW", 0xD}, {"SS_BITMAP", 0xE}, {"SS_ENHMETAFILE", 0xF}, {"SS_ETCHEDHORZ", 0x10},
            {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12}, {"SS_TYPEMASK", 0x1F}, {"SS_NOPREFIX", 0x80},
            {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200}, {"SS_RIGHTJUST", 0x400},
            {"SS_REALSIZEIMAGE", 0x800}, {"SS_SUNKEN", 0x1000},
            {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
            {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
            {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
            {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
            {"LBS_NODATA", 0x2000}, {"LBS_NOSEL", 0x4000}, {"LBS_STANDARD", 0x00A00003L},
            {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3},
            {"CBS_OWNERDRAWFIXED", 0x10}, {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40},
            {"CBS_OEMCONVERT", 0x80}, {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200},
            {"CBS_NOINTEGRALHEIGHT", 0x400}, {"CBS_DISABLENOSCROLL", 0x800}, {"CBS_UPPERCASE", 0x2000},
            {"CBS_LOWERCASE", 0x4000},
            {"SBS_HORZ", 0}, {"SBS_VERT", 1}, {"SBS_TOPALIGN", 2}, {"SBS_LEFTALIGN", 2},
            {"SBS_BOTTOMALIGN", 4}, {"SBS_RIGHTALIGN", 4}, {"SBS_SIZEBOXTOPLEFTALIGN", 2},
            {"SBS_SIZEBOXBOTTOMRIGHTALIGN", 4}, {"SBS_SIZEBOX", 8}, {"SBS_SIZEGRIP", 0x10},
            {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5}, {"IDYES", 6},
            {"IDNO", 7}, {"IDCLOSE", 8}, {"IDHELP", 9}, {"IDC_STATIC", -1},
            {"VK_LBUTTON", 1}, {"VK_RBUTTON", 2}, {"VK_CANCEL", 3}, {"VK_MBUTTON", 4}, {"VK_BACK", 8},
            {"VK_TAB", 9}, {"VK_CLEAR", 0xC}, {"VK_RETURN", 0xD}, {"VK_SHIFT", 0x10}, {"VK_CONTROL", 0x11},
            {"VK_MENU", 0x12}, {"VK_PAUSE", 0x13}, {"VK_CAPITAL", 0x14}, {"VK_ESCAPE", 0x1B},
            {"VK_SPACE", 0x20}, {"VK_PRIOR", 0x21}, {"VK_NEXT", 0x22}, {"VK_END", 0x23}, {"VK_HOME", 0x24},
            {"VK_LEFT", 0x25}, {"VK_UP", 0x26}, {"VK_RIGHT", 0x27}, {"VK_DOWN", 0x28}, {"VK_SELECT", 0x29},
            {"VK_PRINT", 0x2A}, {"VK_EXECUTE", 0x2B}, {"VK_SNAPSHOT", 0x2C}, {"VK_INSERT", 0x2D},
            {"VK_DELETE", 0x2E}, {"VK_HELP", 0x2F}, {"VK_MULTIPLY", 0x6A}, {"VK_ADD", 0x6B},
            {"VK_SEPARATOR", 0x6C}, {"VK_SUBTRACT", 0x6D}, {"VK_DECIMAL", 0x6E}, {"VK_DIVIDE", 0x6F},
            {"VK_NUMLOCK", 0x90}, {"VK_SCROLL", 0x91},
            {"WM_USER", 0x400}, {"LANG_NEUTRAL", 0}, {"SUBLANG_NEUTRAL", 0}, {"SUBLANG_DEFAULT", 1},
            {"LANG_ENGLISH", 9}, {"SUBLANG_ENGLISH_US", 1}, {"SUBLANG_ENGLISH_UK", 2},
        };
        // The digits run from 0x60 to 0x69, just below VK_MULTIPLY at 0x6A.
        for (int i = 0; i <= 9; i++)
            m["VK_NUMPAD" + std::to_string(i)] = 0x60 + i;
        // Counts from 1, so the base is one below the first key: VK_F1 is 0x70 and VK_F24 is 0x87.
        // The base 0x6F itself is VK_DIVIDE.
        for (int i = 1; i <= 24; i++)
            m["VK_F" + std::to_string(i)] = 0x6F + i;
        return m;
    }();
    return t;
}

// Success is told apart from the value because 0 and -1 are real values, as for WS_OVERLAPPED and
// IDC_STATIC. The name must match exactly, case included. With a null value the call only asks
// whether the name exists, and for an unknown name *value is left as it was.
bool builtinConstant(const std::string &name, long *value)
{
    auto it = table().find(name);
    if (it == table().end())
        return false;
    if (value)
        *value = it->second;
    return true;
}

// cp1252's 0x80-0x9F; the rest of the page is Latin-1.
static const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Chooses the encoding anew at each position, so a string that mixes UTF-8 and cp1252 still
// converts. No input is refused, each step adds one UTF-16 unit, and an empty string gives an
// empty result.
std::u16string toUtf16(const std::string &s)
{
    std::u16string out;
    size_t i = 0;
    while (i < s.size()) {
        // Plain char may be signed; without the cast a byte such as 0xE9 would be negative and
        // pass the ASCII test below.
        unsigned char c = (unsigned char)s[i];
        if (c < 0x80) {
            out += (char16_t)c;
            i++;
            continue;
        }
        // The lead byte's top bits give the sequence length. A length of 0 means that it starts no
        // two- or three-byte sequence, and the byte goes to the cp1252 branch.
        int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
        // A sequence cut short by the end of the string is turned down here, before the loop could
        // read past it.
        bool ok = len != 0 && i + len <= s.size();
        // Keeps the lead byte's payload, and each following byte adds six bits. For C3 A9 this
        // starts at 3, and 3 << 6 | 0x29 gives 0xE9, an e with acute accent.
        unsigned cp = len == 2 ? (c & 0x1F) : (c & 0x0F);
        for (int k = 1; ok && k < len; k++) {
            unsigned char d = (unsigned char)s[i + k];
            if ((d & 0xC0) != 0x80)
                ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms are refused: C1 81 would decode to 0x41, the letter A, which is below
        // 0x80 and so must be a single byte. Its two bytes are then read as cp1252.
        if (ok && ((len == 2 && cp >= 0x80) || (len == 3 && cp >= 0x800))) {
            out += (char16_t)cp;
            i += len;
        } else { // not UTF-8: a cp1252 byte
            // Only one byte is used up, so the next gets its own chance. In E9 20 the first byte
            // becomes 0x00E9 and the space stays a space. Byte 0x80 takes table entry 0, the euro
            // sign 0x20AC, while bytes from 0xA0 up equal their code points.
            out += c < 0xA0 ? kCp1252High[c - 0x80] : (char16_t)c;
            i++;
        }
    }
    return out;
}

} // namespace rc
