// Modules built into the program, private to the layer. LoadLibrary,
// GetModuleHandle, GetProcAddress and FreeLibrary work over this table:
// the control library, the image-format library and GDI32's exports are
// registered here when the layer starts, so that the program finds them by
// name and ordinal as it would find DLLs.
#ifndef PELLORA_MODULES_H
#define PELLORA_MODULES_H

#include "w32types.h"

struct BuiltinExport {
    const char *name;  // exported name, or null for an export by ordinal only
    WORD ordinal;      // 0 for an export by name only
    FARPROC proc;
};

struct BuiltinModule {
    const char *name;  // file name as LoadLibrary is given it, matched without case ("ZovCC.DLL")
    const BuiltinExport *exports;
    int exportCount;
};

// Implemented by the kernel. Registering the same name twice replaces the
// first entry. Safe from any thread.
void RegisterBuiltinModule(const BuiltinModule *module);

// Gives a registered module a function that LoadLibrary calls, outside the
// table's lock, on every load of it before answering (as a DLL's entry
// point runs on attach): FALSE fails the load with the last error it set.
void SetBuiltinModuleLoadHook(const char *name, BOOL (*onLoad)());

// Each area of the layer that exports a module defines its Register*
// function; the kernel calls every one of them once, from
// RegisterBuiltinModules (platform/kernel), when the layer starts.
void RegisterBuiltinModules();

#endif
