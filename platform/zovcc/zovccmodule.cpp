// "ZovCC.DLL" in the kernel's table of built-in modules. The kernel calls
// RegisterZovCCModule in every program that links the layer, so this file
// refers to the library only weakly: the library's code, which needs the
// window manager, is linked into the programs that call into it (the
// program itself, the library's tests) and into no other, where the module
// is then not registered and LoadLibrary of it fails as for a missing DLL.
#include "zovcc/zovcc_private.h"
#include "modules.h"

extern LRESULT WINAPI CrackCCMessage(HWND, UINT *, WPARAM *, LPARAM *) __attribute__((weak));
extern BOOL WINAPI EnableGroupButton(HWND, int, int, int) __attribute__((weak));
extern void WINAPI ZovCCUpdateSystemColors(void) __attribute__((weak));
extern void WINAPI SetCCRowCacheLimit(int) __attribute__((weak));
namespace zcc {
extern BOOL LoadHook() __attribute__((weak));
extern void ReadSettings() __attribute__((weak));
} // namespace zcc

void RegisterZovCCModule()
{
    if (!CrackCCMessage || !EnableGroupButton || !ZovCCUpdateSystemColors || !SetCCRowCacheLimit || !zcc::LoadHook ||
        !zcc::ReadSettings)
        return;
    static const BuiltinExport exports[] = {
        {"CrackCCMessage", 0, (FARPROC)(void *)&CrackCCMessage},
        {"EnableGroupButton", 0, (FARPROC)(void *)&EnableGroupButton},
        {"ZovCCUpdateSystemColors", 0, (FARPROC)(void *)&ZovCCUpdateSystemColors},
        {"SetCCRowCacheLimit", 0, (FARPROC)(void *)&SetCCRowCacheLimit},
    };
    static const BuiltinModule module = {"ZovCC.DLL", exports, (int)(sizeof exports / sizeof exports[0])};
    zcc::ReadSettings();
    RegisterBuiltinModule(&module);
    SetBuiltinModuleLoadHook(module.name, zcc::LoadHook);
}
