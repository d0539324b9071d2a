// Resource lookup over the compiled tables: FindResource, LoadResource,
// LockResource, SizeofResource and LoadString. Resources are read-only
// data linked into the program, so loading never copies and never fails
// once found.
#include "user/resource.h"
#include "win32.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct Registry {
    std::mutex lock;
    // Tables are kept by address, not copied, so a registered table must stay alive as long as
    // lookups run.
    std::vector<const RcTable *> tables;
};

// Built on first use, so that generated sources may register from their
// static constructors in any order.
Registry &registry()
{
    // Never deleted, so lookups from static destructors still find it.
    static Registry *r = new Registry;
    return *r;
}

// A type or name as the caller gave it: a number, or a string.
struct Key {
    bool isNumber;
    WORD number;
    const char *text;
};

Key keyOf(LPCSTR p)
{
    // This test comes first because a number passed as a pointer must not be dereferenced.
    if (IS_INTRESOURCE(p))
        return {true, (WORD)(ULONG_PTR)p, nullptr};
    // "#123" becomes number 123, while "#12x" and "#70000" fail on the trailing text or the 16-bit
    // limit and stay plain names.
    if (p[0] == '#' && isdigit((unsigned char)p[1])) {
        char *end;
        unsigned long v = strtoul(p + 1, &end, 10);
        if (*end == '\0' && v <= 0xFFFF)
            return {true, (WORD)v, nullptr};
    }
    return {false, 0, p};
}

bool matches(const Key &k, const char *entryName, WORD entryId)
{
    if (k.isNumber)
        return entryName == nullptr && entryId == k.number;
    return entryName != nullptr && strcasecmp(entryName, k.text) == 0;
}

// cp1252's 0x80-0x9F.
const WORD kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char cp1252Of(WORD u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return (char)u;
    // The table index is the byte's offset from 0x80: 0x20AC sits at index 0 and gives 0x80.
    for (int i = 0; i < 32; i++)
        if (kCp1252High[i] == u)
            return (char)(0x80 + i);
    return '?';
}

} // namespace

void RcRegisterTable(const RcTable *table)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    // Compares addresses, so a second table with equal contents would still be added.
    for (const RcTable *t : r.tables)
        if (t == table)
            return;
    r.tables.push_back(table);
}

const RcEntry *RcFind(LPCSTR type, LPCSTR name)
{
    if (!type || !name)
        return nullptr;
    Key kt = keyOf(type), kn = keyOf(name);
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    // Tables run from last to first, so a later registration overrides an earlier one; within one
    // table the first match wins.
    for (auto it = r.tables.rbegin(); it != r.tables.rend(); ++it)
        for (int i = 0; i < (*it)->count; i++) {
            const RcEntry *e = &(*it)->entries[i];
            if (matches(kt, e->typeName, e->typeId) && matches(kn, e->name, e->id))
                return e;
        }
    return nullptr;
}

std::string RcTextFromUtf16(const BYTE *p, int count)
{
    std::string s;
    // A given count reads on through zero units; a negative one stops at the first zero.
    for (int i = 0; count < 0 || i < count; i++) {
        WORD u = RcWord(p + 2 * i);
        if (count < 0 && u == 0)
            break;
        s += cp1252Of(u);
    }
    return s;
}

void RcAppendUtf16(std::vector<WORD> &out, const std::string &text)
{
    for (unsigned char c : text)
        out.push_back(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : (WORD)c);
}

const BYTE *RcReadNameOrOrd(const BYTE *p, RcNameOrOrd *out)
{
    *out = RcNameOrOrd();
    WORD first = RcWord(p);
    if (first == 0)
        return p + 2;
    out->present = true;
    // The marker and the number take two bytes each, hence the step of four.
    if (first == 0xFFFF) {
        out->isOrd = true;
        out->ord = RcWord(p + 2);
        return p + 4;
    }
    out->text = RcTextFromUtf16(p, -1);
    // Walks the string again to find its end; "AB" takes six bytes with its terminator.
    while (RcWord(p) != 0)
        p += 2;
    return p + 2;
}

HRSRC WINAPI FindResource(HMODULE hModule, LPCSTR lpName, LPCSTR lpType)
{
    (void)hModule;
    return (HRSRC)RcFind(lpType, lpName);
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo)
{
    (void)hModule;
    if (!hResInfo)
        return NULL;
    // The HRSRC is the entry's address, and the handle given back is the address of its data,
    // which LockResource can return unchanged.
    return (HGLOBAL)((const RcEntry *)hResInfo)->data;
}

LPVOID WINAPI LockResource(HGLOBAL hResData)
{
    return hResData;
}

BOOL WINAPI FreeResource(HGLOBAL hResData)
{
    (void)hResData;
    return FALSE;
}

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo)
{
    (void)hModule;
    return hResInfo ? ((const RcEntry *)hResInfo)->size : 0;
}

int WINAPI LoadString(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax)
{
    (void)hInstance;
    if (!lpBuffer || cchBufferMax <= 0)
        return 0;
    lpBuffer[0] = '\0';
    // String 35 lies in block (35 >> 4) + 1 = 3, at index 35 & 15 = 3.
    const RcEntry *e = RcFind(RT_STRING, MAKEINTRESOURCE((uID >> 4) + 1));
    if (!e)
        return 0;
    // A block holds 16 counted strings; walk to ours.
    const BYTE *p = e->data, *end = e->data + e->size;
    for (UINT i = 0; i < (uID & 15); i++) {
        if (p + 2 > end)
            return 0;
        p += 2 + 2 * RcWord(p);
    }
    if (p + 2 > end)
        return 0;
    int len = RcWord(p);
    // A zero length marks an unused slot in the block and is answered like a missing string.
    if (len == 0)
        return 0;
    std::string s = RcTextFromUtf16(p + 2, len);
    // One byte is kept for the terminator: with room for 4, "Hello" becomes "Hel" and 3 is
    // returned. Each character is one cp1252 byte, so the cut never splits one.
    int n = (int)s.size() < cchBufferMax - 1 ? (int)s.size() : cchBufferMax - 1;
    memcpy(lpBuffer, s.data(), n);
    lpBuffer[n] = '\0';
    return n;
}
