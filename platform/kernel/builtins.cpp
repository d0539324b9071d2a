// The modules built into the program: each area of the layer that
// exports a module defines a register function, which calls
// RegisterBuiltinModule with its table of exports. Add one line to the
// list below for each (and its declaration above it).
#include "modules.h"

void RegisterZovCCModule();              // platform/zovcc: "ZovCC.DLL"
void RegisterImageFmtModule();            // platform/imagefmt: "IMAGEFMT.DLL"
void RegisterGdiModule();                 // platform/gdi: "GDI32.DLL"

void RegisterBuiltinModules()
{
    RegisterZovCCModule();
    RegisterImageFmtModule();
    RegisterGdiModule();
}
