// Menus as data: handles, items and their states, and loading from menu
// templates. Drawing and the menu loops are in menutrack.cpp.
#include "user/menu.h"
#include "user/resource.h"
#include "win32.h"

#include <cctype>
#include <cstring>
#include <unordered_map>

namespace menu {

namespace {

// Handles count up and are never reused, so a stale HMENU stays invalid.
std::unordered_map<HMENU, Menu *> &table()
{
    // Allocated once and never deleted, so the table still works if a menu call comes while other
    // static objects are being destroyed at exit.
    static auto *t = new std::unordered_map<HMENU, Menu *>;
    return *t;
}
// Raised by 4 before use, so the first handle is 0x10004. NewMenu changes it under MenuLock.
ULONG_PTR g_next = 0x10000;

HMENU NewMenu(bool popup)
{
    Guard g(MenuLock());
    Menu *m = new (std::nothrow) Menu;
    if (!m)
        return NULL;
    g_next += 4;
    m->handle = (HMENU)g_next;
    m->popup = popup;
    table()[m->handle] = m;
    return m->handle;
}

// Call with MenuLock held. The handle leaves the table before the items are walked, so a sub-menu
// held twice, or one that leads back to this menu, is not found the second time and is deleted
// only once.
void DestroyLocked(Menu *m)
{
    table().erase(m->handle);
    for (auto &it : m->items)
        if (it.sub) {
            Menu *s = Get(it.sub);
            if (s)
                DestroyLocked(s);
        }
    delete m;
}

// The stored form of an item: MF_POPUP is kept as sub, the verbs and
// MF_BYPOSITION are dropped.
const UINT kStoredFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR |
                          MF_MENUBARBREAK | MF_MENUBREAK | MF_HILITE | MF_DEFAULT | MF_HELP | MF_USECHECKBITMAPS;

// Fills an item from InsertMenu-style arguments. What text means depends on the flags: a bitmap
// handle, the owner-draw value or a string, tested in that order after MF_SEPARATOR. Fails only
// for MF_POPUP with a handle that is not in the table.
bool MakeItem(UINT flags, UINT_PTR idNew, LPCSTR text, Item *it)
{
    it->flags = flags & kStoredFlags;
    it->sub = nullptr;
    it->id = idNew;
    if (flags & MF_POPUP) {
        if (!Get((HMENU)idNew))
            return false;
        it->sub = (HMENU)idNew;
        // A menu made by CreateMenu becomes a pop-up once it is attached to another menu.
        Get(it->sub)->popup = true;
    }
    it->text.clear();
    it->bitmap = nullptr;
    it->data = 0;
    if (flags & MF_SEPARATOR) {
        it->id = flags & MF_POPUP ? idNew : 0;
    } else if (flags & MF_BITMAP) {
        it->bitmap = (HBITMAP)text;
    } else if (flags & MF_OWNERDRAW) {
        it->data = (ULONG_PTR)text;
    } else if (text) {
        it->text = text;
    }
    return true;
}

} // namespace

// Recursive, so a thread that already holds the lock can call the menu functions that take it
// again.
std::recursive_mutex &MenuLock()
{
    static auto *m = new std::recursive_mutex;
    return *m;
}

// Takes no lock itself: hold MenuLock for the call and for as long as the pointer is used, since
// DestroyMenu deletes the Menu behind it. Unknown and destroyed handles give null.
Menu *Get(HMENU h)
{
    auto it = table().find(h);
    return it == table().end() ? nullptr : it->second;
}

// Writes one line per item, with separators left out: id or "popup", state, text, divided by tabs.
// A checked item 101 gives "101", "enabled,checked" and its text. Levels run from the outermost
// menu inwards with "--" between them, and "-" alone means no menu is shown.
std::string DescribeShownMenus()
{
    Guard g(MenuLock());
    std::vector<Menu *> shown;
    for (auto &kv : table())
        if (kv.second->shownIn)
            shown.push_back(kv.second);
    // The outermost is the one no other shown menu holds as a sub-menu.
    Menu *m = nullptr;
    for (Menu *candidate : shown) {
        bool held = false;
        for (Menu *other : shown)
            for (const Item &it : other->items)
                held = held || it.sub == candidate->handle;
        if (!held)
            m = candidate;
    }
    if (!m)
        return "-\n";
    std::string out;
    while (m) {
        Menu *next = nullptr;
        for (const Item &it : m->items) {
            if (it.flags & MF_SEPARATOR)
                continue;
            std::string text;
            // A tab before a shortcut is written as backslash and t, so it can't be taken for a
            // field divider.
            for (char ch : it.text)
                text += ch == '\t' ? std::string("\\t") : std::string(1, ch);
            out += it.sub ? std::string("popup") : std::to_string((unsigned)it.id);
            out += (it.flags & (MF_GRAYED | MF_DISABLED)) ? "\tgrayed" : "\tenabled";
            out += (it.flags & MF_CHECKED) ? ",checked\t" : "\t";
            out += text + "\n";
            // The item whose sub-menu is also shown leads to the next level; if none is, the walk
            // ends here.
            for (Menu *s : shown)
                if (it.sub == s->handle)
                    next = s;
        }
        m = next;
        if (m)
            out += "--\n";
    }
    return out;
}

// By position, only m itself is searched; by command, its sub-menus are too, depth first, and
// owner tells which menu holds the match. owner and pos are left untouched on failure. The result
// points into a vector, so inserting or erasing items in that menu invalidates it.
Item *Find(Menu *m, UINT item, UINT byFlags, Menu **owner, int *pos)
{
    // Lets callers pass the result of Get straight in, and skips sub-menus that have since been
    // destroyed.
    if (!m)
        return nullptr;
    if (byFlags & MF_BYPOSITION) {
        if (item >= m->items.size())
            return nullptr;
        if (owner)
            *owner = m;
        if (pos)
            *pos = (int)item;
        return &m->items[item];
    }
    for (size_t i = 0; i < m->items.size(); i++) {
        Item &it = m->items[i];
        // A pop-up's id is its handle value, so it is not compared with command ids. Separators
        // are passed over as well.
        if (!it.sub && it.id == item && !(it.flags & MF_SEPARATOR)) {
            if (owner)
                *owner = m;
            if (pos)
                *pos = (int)i;
            return &it;
        }
        if (it.sub) {
            // Searched before the items that follow, so with duplicate ids a match inside an
            // earlier pop-up wins over a later item at this level.
            Item *found = Find(Get(it.sub), item, byFlags, owner, pos);
            if (found)
                return found;
        }
    }
    return nullptr;
}

// Gives the upper-case letter after the first single '&', or 0: "E&xit" gives 'X', "A&&B" gives 0.
// Text after a tab is the shortcut and is not searched.
char Mnemonic(const std::string &text)
{
    // Written as i + 1 < size so that empty text doesn't wrap around and text[i + 1] stays in
    // range; a trailing '&' is ignored.
    for (size_t i = 0; i + 1 < text.size(); i++) {
        if (text[i] == '\t')
            break;
        if (text[i] == '&') {
            if (text[i + 1] == '&') {
                i++;
                continue;
            }
            return (char)toupper((unsigned char)text[i + 1]);
        }
    }
    return 0;
}

} // namespace menu

using namespace menu;

HMENU WINAPI CreateMenu(void)
{
    return NewMenu(false);
}

HMENU WINAPI CreatePopupMenu(void)
{
    return NewMenu(true);
}

BOOL WINAPI DestroyMenu(HMENU hMenu)
{
    Guard g(MenuLock());
    Menu *m = Get(hMenu);
    if (!m)
        return FALSE;
    DestroyLocked(m);
    return TRUE;
}

BOOL WINAPI IsMenu(HMENU hMenu)
{
    Guard g(MenuLock());
    return Get(hMenu) != nullptr;
}

// The new item goes before the one named by uPosition. By command that item may lie in a sub-menu,
// and the new one is then inserted there. A position past the end or an unknown id appends to
// hMenu itself.
BOOL WINAPI InsertMenu(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    Guard g(MenuLock());
    Menu *m = Get(hMenu);
    if (!m)
        return FALSE;
    Item it;
    if (!MakeItem(uFlags, uIDNewItem, lpNewItem, &it))
        return FALSE;
    Menu *where = m;
    size_t pos = m->items.size();
    if (uFlags & MF_BYPOSITION) {
        if (uPosition < m->items.size())
            pos = uPosition;
    } else if (uPosition != 0xFFFFFFFFu) {
        int p = 0;
        if (Find(m, uPosition, MF_BYCOMMAND, &where, &p))
            pos = (size_t)p;
        else
            where = m;
    }
    where->items.insert(where->items.begin() + pos, it);
    return TRUE;
}

BOOL WINAPI AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    // By position, 0xFFFFFFFF is past the last item, which InsertMenu treats as the end.
    return InsertMenu(hMenu, 0xFFFFFFFFu, (uFlags & ~MF_BYPOSITION) | MF_BYPOSITION, uIDNewItem, lpNewItem);
}

// uFlags serves twice: MF_BYPOSITION chooses how the item is looked up, the rest describes its
// replacement.
BOOL WINAPI ModifyMenu(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    Guard g(MenuLock());
    Item *it = Find(Get(hMenu), uPosition, uFlags);
    if (!it)
        return FALSE;
    // Built apart from the old item, so a bad pop-up handle leaves the menu unchanged.
    Item n;
    if (!MakeItem(uFlags, uIDNewItem, lpNewItem, &n))
        return FALSE;
    // A pop-up replaced by something else is destroyed, as DeleteMenu would.
    if (it->sub && it->sub != n.sub) {
        Menu *old = Get(it->sub);
        if (old)
            DestroyLocked(old);
    }
    // MakeItem doesn't set rect, so the old rectangle is carried over before the whole item is
    // overwritten.
    n.rect = it->rect;
    *it = n;
    return TRUE;
}

// Shared by DeleteMenu and RemoveMenu, which differ only in whether an attached sub-menu is
// destroyed.
static BOOL RemoveItem(HMENU hMenu, UINT uPosition, UINT uFlags, bool destroy)
{
    Guard g(MenuLock());
    Menu *owner = nullptr;
    int pos = 0;
    Item *it = Find(Get(hMenu), uPosition, uFlags, &owner, &pos);
    if (!it)
        return FALSE;
    if (destroy && it->sub) {
        Menu *s = Get(it->sub);
        if (s)
            DestroyLocked(s);
    }
    // By command the item may sit in a nested menu, so pos counts in owner, not necessarily in
    // hMenu.
    owner->items.erase(owner->items.begin() + pos);
    return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
    return RemoveItem(hMenu, uPosition, uFlags, true);
}

BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
    // The sub-menu's handle stays valid, and destroying it or attaching it elsewhere is left to
    // the caller.
    return RemoveItem(hMenu, uPosition, uFlags, false);
}

int WINAPI GetMenuItemCount(HMENU hMenu)
{
    Guard g(MenuLock());
    Menu *m = Get(hMenu);
    return m ? (int)m->items.size() : -1;
}

// A pop-up gives the same 0xFFFFFFFF as a bad position; a separator gives 0.
UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos)
{
    Guard g(MenuLock());
    Menu *m = Get(hMenu);
    if (!m || nPos < 0 || nPos >= (int)m->items.size())
        return 0xFFFFFFFFu;
    const Item &it = m->items[nPos];
    return it.sub ? 0xFFFFFFFFu : (UINT)it.id;
}

HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos)
{
    Guard g(MenuLock());
    Menu *m = Get(hMenu);
    if (!m || nPos < 0 || nPos >= (int)m->items.size())
        return NULL;
    return m->items[nPos].sub;
}

UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags)
{
    Guard g(MenuLock());
    Item *it = Find(Get(hMenu), uId, uFlags);
    if (!it)
        return 0xFFFFFFFFu;
    if (it->sub) {
        Menu *s = Get(it->sub);
        UINT count = s ? (UINT)s->items.size() : 0;
        // The item count sits above the low byte: a grayed pop-up with 3 items gives 0x311. Flags
        // above 0xFF are masked off because they would mix with the count.
        return (count << 8) | MF_POPUP | (it->flags & 0xFF);
    }
    return it->flags;
}

// cchMax includes the terminator: "Open" with cchMax 3 stores "Op" and returns 2. Without a buffer
// the full length is returned.
int WINAPI GetMenuString(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags)
{
    Guard g(MenuLock());
    Item *it = Find(Get(hMenu), uIDItem, flags);
    if (!it)
        return 0;
    if (!lpString || cchMax <= 0)
        return (int)it->text.size();
    int n = (int)it->text.size() < cchMax - 1 ? (int)it->text.size() : cchMax - 1;
    memcpy(lpString, it->text.data(), n);
    lpString[n] = '\0';
    return n;
}

// uEnable carries both the lookup mode and the new state. MF_ENABLED is 0, so passing it clears
// both bits. The previous bits are returned, or 0xFFFFFFFF if there is no such item.
UINT WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
    Guard g(MenuLock());
    Item *it = Find(Get(hMenu), uIDEnableItem, uEnable);
    if (!it)
        return 0xFFFFFFFFu;
    UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck)
{
    Guard g(MenuLock());
    Item *it = Find(Get(hMenu), uIDCheckItem, uCheck);
    if (!it)
        return 0xFFFFFFFFu;
    DWORD old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (uCheck & MF_CHECKED);
    return old;
}

BOOL WINAPI CheckMenuRadioItem(HMENU hMenu, UINT first, UINT last, UINT check, UINT flags)
{
    Guard g(MenuLock());
    Menu *m = Get(hMenu);
    if (!m)
        return FALSE;
    Menu *owner = m;
    // These hold for lookup by position; by command, Find overwrites all three with positions
    // inside the owning menu.
    int firstPos = (int)first, lastPos = (int)last, checkPos = (int)check;
    if (!(flags & MF_BYPOSITION)) {
        // By command: the three items must be in one menu.
        Menu *o1 = nullptr, *o2 = nullptr, *o3 = nullptr;
        if (!Find(m, first, 0, &o1, &firstPos) || !Find(m, last, 0, &o2, &lastPos) || !Find(m, check, 0, &o3, &checkPos) ||
            o1 != o2 || o1 != o3)
            return FALSE;
        owner = o1;
    }
    if (firstPos > lastPos || lastPos >= (int)owner->items.size() || checkPos < firstPos || checkPos > lastPos)
        return FALSE;
    for (int i = firstPos; i <= lastPos; i++) {
        Item &it = owner->items[i];
        if (it.sub)
            continue;
        // With ids 10 to 12 at positions 4 to 6 and check 11, position 5 is checked and 4 and 6
        // are cleared. Pop-ups in the range are left alone.
        if (i == checkPos)
            it.flags |= MF_CHECKED | MFT_RADIOCHECK;
        else
            it.flags &= ~MF_CHECKED;
    }
    return TRUE;
}

BOOL WINAPI HiliteMenuItem(HWND hwnd, HMENU hMenu, UINT uIDHiliteItem, UINT uHilite)
{
    (void)hwnd;
    Guard g(MenuLock());
    Item *it = Find(Get(hMenu), uIDHiliteItem, uHilite);
    if (!it)
        return FALSE;
    it->flags = (it->flags & ~MF_HILITE) | (uHilite & MF_HILITE);
    return TRUE;
}

// A standard menu template: a header (version 0, offset), then items, a
// pop-up followed by its items; MF_END marks the last item of each level.
static const BYTE *LoadLevel(HMENU h, const BYTE *p, const BYTE *end, bool *ok)
{
    // Each pass reads one item: flags, an id unless it is a pop-up, then zero-terminated UTF-16
    // text. Every read is checked against end first, and a template that runs short clears ok.
    for (;;) {
        if (p + 2 > end) {
            *ok = false;
            return p;
        }
        WORD flags = RcWord(p);
        p += 2;
        WORD id = 0;
        if (!(flags & MF_POPUP)) {
            if (p + 2 > end) {
                *ok = false;
                return p;
            }
            id = RcWord(p);
            p += 2;
        }
        const BYTE *t = p;
        // Stops at the terminator or when no full word is left; the check below tells the two
        // apart.
        while (t + 2 <= end && RcWord(t) != 0)
            t += 2;
        if (t + 2 > end) {
            *ok = false;
            return p;
        }
        std::string text = RcTextFromUtf16(p, (int)((t - p) / 2));
        p = t + 2;
        // MF_END has the same value as MF_HILITE, which MakeItem stores, so letting it through
        // would leave the last item of each level highlighted.
        UINT add = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP | MF_OWNERDRAW);
        if (flags & MF_POPUP) {
            HMENU sub = CreatePopupMenu();
            // The nested level is read before the pop-up is attached to h, so on failure it must
            // be destroyed here; destroying h would not reach it. The returned pointer is where
            // this level goes on.
            p = LoadLevel(sub, p, end, ok);
            if (!*ok) {
                DestroyMenu(sub);
                return p;
            }
            AppendMenu(h, MF_POPUP | MF_STRING | add, (UINT_PTR)sub, text.c_str());
        } else if (id == 0 && text.empty() && !(flags & ~MF_END)) {
            // An item with id 0, no text and no flag but MF_END stands for a separator.
            AppendMenu(h, MF_SEPARATOR, 0, NULL);
        } else {
            AppendMenu(h, MF_STRING | add, id, text.c_str());
        }
        // For a pop-up this is its own flag, tested after its children, so it ends the level the
        // pop-up is in.
        if (flags & MF_END)
            return p;
    }
}

static HMENU LoadTemplate(const BYTE *p, DWORD size)
{
    if (size < 4 || RcWord(p) != 0)
        return NULL;
    HMENU h = CreateMenu();
    bool ok = true;
    // The offset counts from the end of the 4-byte header, so 0 means the items follow it
    // directly.
    LoadLevel(h, p + 4 + RcWord(p + 2), p + size, &ok);
    if (!ok) {
        // Also destroys the pop-ups attached before the failure, so no part of the menu is left
        // behind.
        DestroyMenu(h);
        return NULL;
    }
    return h;
}

HMENU WINAPI LoadMenuIndirect(const void *lpMenuTemplate)
{
    // The template's end is where its last level ends; no size is given.
    return lpMenuTemplate ? LoadTemplate((const BYTE *)lpMenuTemplate, 0x7FFFFFFF) : NULL;
}

HMENU WINAPI LoadMenu(HINSTANCE hInstance, LPCSTR lpMenuName)
{
    (void)hInstance;
    const RcEntry *e = RcFind(RT_MENU, lpMenuName);
    return e ? LoadTemplate(e->data, e->size) : NULL;
}
