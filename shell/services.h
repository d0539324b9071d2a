// Services of the other subsystems that start-up and shutdown call,
// declared here with their owners' signatures until the owners' headers
// carry them.
#ifndef PELLORA_SHELL_SERVICES_H
#define PELLORA_SHELL_SERVICES_H

#include "win32.h"
#include "raster/colorrec.h"
#include "objects/objio.h"
#include "objects/objiolater.h"

struct IMAGEWINSTRUCT;

// Image windows and display.
int InitDisplay(void);
void ExitDisplay(void);
int InitDIBSection(void);
void LoadSaveDefaultGuides(int write);
void InitGridGuideDefaults(void);
void DefaultCaptionFont(void);
void UpdateImageCursor(IMAGEWINSTRUCT *record, int mode);

// Image store.
void CloseImageLibraryMutex(void);
void CloseSystemClipboardImage(void);
void ResetClipboardWindow(HWND window);

// Drawing objects.
void InitObjectModule(void);
void DestroyLayersToolbox(void);

// Raster operations and colour.
extern COLORSTRUCT CurrentColor;
void RGBTableToColorRecords(BYTE *buffer);
int ReadPaletteFile(const char *path, COLORSTRUCT *palette);
void InitDisplayCalibration(int on);
void InitCMYKTables(int on);
int DensitometerShow(void);
void DensitometerDestroy(void);

#endif
