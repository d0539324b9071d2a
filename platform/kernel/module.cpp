// Modules: the table of modules built into the program (the control
// library, the image-format library, GDI32's exports) in place of DLLs,
// and the executable itself, whose exported names are found with dlsym.
// An HMODULE is the address of the module's entry; entries are never
// freed.
#include "kernel/kernel_private.h"
#include "modules.h"

#include <dlfcn.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <errno.h>

namespace {

struct ModuleEntry {
    const BuiltinModule *module = nullptr;  // null for the executable
    int loads = 0;                          // LoadLibrary count
    BOOL (*onLoad)() = nullptr;             // SetBuiltinModuleLoadHook
};

std::mutex modulesLock;
std::vector<ModuleEntry *> &Modules()
{
    static auto *modules = new std::vector<ModuleEntry *>;
    return *modules;
}

ModuleEntry exeEntry;

// System libraries count as loaded from the start, as they are for a
// program linked against them.
const char *const SystemModules[] = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "COMDLG32.DLL",
                                     "SHELL32.DLL", "ADVAPI32.DLL", "WINMM.DLL"};

// The file name part of a module name, with ".DLL" added where it has no
// extension.
std::string ModuleFileName(const char *name)
{
    const char *base = name;
    for (const char *p = name; *p; p++)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    std::string s = base;
    if (s.find('.') == std::string::npos)
        s += ".DLL";
    return s;
}

bool IsSystem(const std::string &file)
{
    for (const char *s : SystemModules)
        if (strcasecmp(s, file.c_str()) == 0)
            return true;
    return false;
}

// modulesLock held.
ModuleEntry *FindEntry(const char *name)
{
    std::string file = ModuleFileName(name);
    for (ModuleEntry *e : Modules())
        if (strcasecmp(e->module->name, file.c_str()) == 0)
            return e;
    return nullptr;
}

// modulesLock held.
bool IsEntry(HMODULE h)
{
    for (ModuleEntry *e : Modules())
        if ((HMODULE)e == h)
            return true;
    return false;
}

FARPROC ExecutableSymbol(const char *name)
{
    static void *self = dlopen(nullptr, RTLD_LAZY);
    void *sym = self ? dlsym(self, name) : nullptr;
    if (!sym)
        return nullptr;
    // Only the executable's own exports: not those of the libraries it uses.
    Dl_info mine, found;
    if (!dladdr((void *)&GetModuleHandle, &mine) || !dladdr(sym, &found) || mine.dli_fbase != found.dli_fbase)
        return nullptr;
    return reinterpret_cast<FARPROC>(sym);
}

} // namespace

void RegisterBuiltinModule(const BuiltinModule *module)
{
    if (!module || !module->name)
        return;
    KernelLock g(modulesLock);
    if (ModuleEntry *e = FindEntry(module->name)) {
        e->module = module;
        return;
    }
    ModuleEntry *e = new ModuleEntry;
    e->module = module;
    Modules().push_back(e);
}

void SetBuiltinModuleLoadHook(const char *name, BOOL (*onLoad)())
{
    KernelLock g(modulesLock);
    if (ModuleEntry *e = FindEntry(name))
        e->onLoad = onLoad;
}

HMODULE WINAPI LoadLibrary(LPCSTR lpLibFileName)
{
    PlatformEnsureStarted();
    if (!lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    BOOL (*onLoad)() = nullptr;
    ModuleEntry *e;
    {
        KernelLock g(modulesLock);
        e = FindEntry(lpLibFileName);
        if (!e) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return NULL;
        }
        onLoad = e->onLoad;
    }
    // The hook may call any part of the layer (registering window classes).
    if (onLoad && !onLoad())
        return NULL;
    KernelLock g(modulesLock);
    e->loads++;
    return (HMODULE)e;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule)
{
    if (hLibModule == (HMODULE)&exeEntry)
        return TRUE;
    KernelLock g(modulesLock);
    if (!IsEntry(hLibModule)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    ModuleEntry *e = (ModuleEntry *)hLibModule;
    if (e->loads > 0)
        e->loads--;
    return TRUE;
}

HMODULE WINAPI GetModuleHandle(LPCSTR lpModuleName)
{
    if (!lpModuleName)
        return (HMODULE)&exeEntry;
    PlatformEnsureStarted();
    KernelLock g(modulesLock);
    ModuleEntry *e = FindEntry(lpModuleName);
    if (!e || (e->loads == 0 && !IsSystem(e->module->name))) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return NULL;
    }
    return (HMODULE)e;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    if (!lpProcName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    bool byOrdinal = IS_INTRESOURCE(lpProcName);
    WORD ordinal = (WORD)(UINT_PTR)lpProcName;
    if (!hModule || hModule == (HMODULE)&exeEntry) {
        FARPROC p = byOrdinal ? nullptr : ExecutableSymbol(lpProcName);
        if (!p)
            SetLastError(ERROR_PROC_NOT_FOUND);
        return p;
    }
    KernelLock g(modulesLock);
    if (!IsEntry(hModule)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return NULL;
    }
    const BuiltinModule *m = ((ModuleEntry *)hModule)->module;
    for (int i = 0; i < m->exportCount; i++) {
        const BuiltinExport &x = m->exports[i];
        if (byOrdinal ? (x.ordinal != 0 && x.ordinal == ordinal) : (x.name && strcmp(x.name, lpProcName) == 0))
            return x.proc;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return NULL;
}

DWORD WINAPI GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    std::string path;
    if (!hModule || hModule == (HMODULE)&exeEntry) {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) {
            PlatformSetLastErrorFromErrno(errno);
            return 0;
        }
        exe[n] = 0;
        path = PlatformUtf8ToCp1252(exe);
    } else {
        KernelLock g(modulesLock);
        if (!IsEntry(hModule)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = PlatformUtf8ToCp1252(PlatformProgramFolder().c_str()) + ((ModuleEntry *)hModule)->module->name;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() + 1 > nSize) {
        // Truncated and terminated; the size of the buffer is answered.
        memcpy(lpFilename, path.c_str(), nSize - 1);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    memcpy(lpFilename, path.c_str(), path.size() + 1);
    return (DWORD)path.size();
}
