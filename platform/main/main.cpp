// The process entry: starts the layer and hands over to the program's
// WinMain as Windows would (the executable's instance, no previous
// instance, the command line without the program name, SW_SHOWDEFAULT).
#include "win32.h"
#include "layer.h"

#include <string>

int main(int argc, char **argv)
{
    PlatformEnsureStarted();
    std::string cmdLine;
    for (int i = 1; i < argc; i++) {
        if (i > 1)
            cmdLine += ' ';
        cmdLine += PlatformUtf8ToCp1252(argv[i]);
    }
    return WinMain(GetModuleHandle(NULL), NULL, &cmdLine[0], SW_SHOWDEFAULT);
}
