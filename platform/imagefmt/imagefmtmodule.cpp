// The module entry "IMAGEFMT.DLL": the library's operations exported by
// ordinal only, as the program imports them.
#include "imagefmt.h"
#include "modules.h"

// Through void (*)(), the one function pointer type that casts to any other
// without a warning.
#define EXPORT_PROC(f) ((FARPROC)(void (*)())(f))

void RegisterImageFmtModule()
{
    static const BuiltinExport exports[] = {
        {nullptr, IMGORD_FREEIMAGE, EXPORT_PROC(ImgFreeImage)},
        {nullptr, IMGORD_LOADPATH, EXPORT_PROC(ImgLoadPath)},
        {nullptr, IMGORD_GETDIB, EXPORT_PROC(ImgGetDIB)},
        {nullptr, IMGORD_LOADFILE, EXPORT_PROC(ImgLoadFile)},
        {nullptr, IMGORD_READFILE, EXPORT_PROC(ImgReadFile)},
        {nullptr, IMGORD_WRITEFILE, EXPORT_PROC(ImgWriteFile)},
        {nullptr, IMGORD_SETJPEGQUALITY, EXPORT_PROC(ImgSetJpegQuality)},
        {nullptr, IMGORD_SETSTATUSPROC, EXPORT_PROC(ImgSetStatusProc)},
        {nullptr, IMGORD_PAGECOUNT, EXPORT_PROC(ImgPageCount)},
        {nullptr, IMGORD_FILEINFO, EXPORT_PROC(ImgFileInfo)},
        {nullptr, IMGORD_SETLOADSIZE, EXPORT_PROC(ImgSetLoadSize)},
    };
    static const BuiltinModule module = {"IMAGEFMT.DLL", exports, (int)(sizeof exports / sizeof exports[0])};
    RegisterBuiltinModule(&module);
}
