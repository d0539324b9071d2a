// Shared between the modules of the virtual image store; not for callers
// outside imagestore/. Everything here runs under ImageLock.
#ifndef PELLORA_IMAGESTORE_VIPRIVATE_H
#define PELLORA_IMAGESTORE_VIPRIVATE_H

#include "imagestore/imagestore.h"

// Win32s: no mutexes, and delete-on-close does not act.
bool OnWin32s(void);
IMAGEWINSTRUCT *ImageRecordOf(HWND hwnd);
void TouchVIBlock(VIBLOCKSTRUCT *entry);
int GetVIBlockMemory(HWND hwnd, DWORD blockIndex, void **handle);
int LoadVIBlock(HWND hwnd, VIMAGESTRUCT *vi, DWORD blockIndex, DWORD flags);
int ReadSpillBytes(VIMAGESTRUCT *vi, DWORD offset, BYTE *dest, DWORD bytes);
int ReadSpilledBlock(VIMAGESTRUCT *vi, DWORD slotOffset, BYTE *dest, VIBLOCKSTRUCT *entry, DWORD flags);
int SpillVIBlock(VIMAGESTRUCT *vi, DWORD blockIndex);
void DropVIBlock(VIMAGESTRUCT *vi, DWORD blockIndex);
int WriteBackVIBlock(IMAGEWINSTRUCT *img, DWORD blockIndex);
int ReopenSource(IMAGEWINSTRUCT *img);
DWORD VIBlockBytes(const VIMAGESTRUCT *vi);
// Width, height, bytes per pixel, row bytes, rows per block and block
// count of a virtual image of that size; -5 when no virtual image holds it
// (see CheckVImageSize).
int SizeVImage(VIMAGESTRUCT *vi, DWORD width, DWORD height, DWORD bytesPerPixel);

#endif
