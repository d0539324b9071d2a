// The one header of the platform layer that the program includes: the
// Win32 interface as Pellora uses it. Each area of the layer declares its
// part in a header of its own.
#ifndef PELLORA_WIN32_H
#define PELLORA_WIN32_H

#include "w32types.h"
#include "w32kernel.h"
#include "w32user.h"
#include "w32gdi.h"
#include "w32comdlg.h"
#include "w32shell.h"

// The program's entry, called by the layer's process entry.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

#endif
