// GDI32's exports that the program finds by name through LoadLibrary and
// GetProcAddress rather than by linking.
#include "gdi.h"
#include "modules.h"

void RegisterGdiModule()
{
    static const BuiltinExport exports[] = {
        {"CreateDIBSection", 0, (FARPROC)(void *)&CreateDIBSection},
        {"StretchDIBits", 0, (FARPROC)(void *)&StretchDIBits},
        {"GdiFlush", 0, (FARPROC)(void *)&GdiFlush},
    };
    static const BuiltinModule gdi32 = {"GDI32.DLL", exports, (int)(sizeof exports / sizeof exports[0])};
    RegisterBuiltinModule(&gdi32);
}
