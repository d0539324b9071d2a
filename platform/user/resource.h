// Resources linked into the program: the tables the resource compiler
// (tools/rc) generates, their registration, and the readers of the binary
// forms that menus, dialogs and accelerators share. Private to the layer
// and to the sources tools/rc generates.
#ifndef PELLORA_USER_RESOURCE_H
#define PELLORA_USER_RESOURCE_H

#include "w32types.h"

#include <string>
#include <vector>

// One compiled resource. A type or name is an upper-case string, or (when
// the string is null) a 16-bit number.
struct RcEntry {
    const char *typeName;
    WORD typeId;
    const char *name;
    WORD id;
    const BYTE *data;  // in the Win32 binary form of its type; 4-aligned
    DWORD size;
};

struct RcTable {
    const char *source;  // the .rc file's name
    const RcEntry *entries;
    int count;
};

// Adds a table; a table registered twice counts once. Every table belongs
// to the program's module, and lookups search the newest table first.
// Safe from any thread and from static constructors.
void RcRegisterTable(const RcTable *table);

// The entry for a type and name as FindResource takes them (a
// MAKEINTRESOURCE number, "#123", or a name matched without case); null
// when there is none.
const RcEntry *RcFind(LPCSTR type, LPCSTR name);

// Reads the UTF-16 text at p (count units, or up to its terminator when
// count is negative) as cp1252; characters outside cp1252 become '?'.
std::string RcTextFromUtf16(const BYTE *p, int count);

// Appends cp1252 text as UTF-16 code units (no terminator), for
// templates built at run time.
void RcAppendUtf16(std::vector<WORD> &out, const std::string &text);

// Reads a 16-bit little-endian value at p.
inline WORD RcWord(const BYTE *p) { return (WORD)(p[0] | (p[1] << 8)); }
inline DWORD RcDword(const BYTE *p) { return (DWORD)RcWord(p) | ((DWORD)RcWord(p + 2) << 16); }

// A name-or-ordinal field of a template: 0 (none), 0xFFFF and a number,
// or a terminated UTF-16 string. Answers the position after the field.
struct RcNameOrOrd {
    bool present = false;
    bool isOrd = false;
    WORD ord = 0;
    std::string text;
};
const BYTE *RcReadNameOrOrd(const BYTE *p, RcNameOrOrd *out);

#endif
