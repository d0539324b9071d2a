// The settings file "zw.ini" and the settings variables it keeps.
#ifndef PELLORA_SHELL_SETTINGS_H
#define PELLORA_SHELL_SETTINGS_H

#include "win32.h"
#include "raster/colorrec.h"

// One row of the settings table (sorted by key, case-insensitively).
struct SETTINGSSTRUCT {
    const char *key;
    DWORD id;              // the control or command that edits it
    void *variable;
    DWORD type;            // 0..16
    LONG minimum;
    LONG maximum;
    DWORD length;          // text: characters kept; type 16: bytes; else 1
    DWORD flag;
    const char *description;
    DWORD size;            // the variable's size in bytes
    const char *builtin;   // the value text it holds before the file is read
};
extern const SETTINGSSTRUCT SettingsTable[];
extern const int SettingsCount;

// Drive and folder of the program, ending in "\".
extern char ProgramFolderPath[MAX_PATH];
extern char PaletteFilePath[MAX_PATH];
extern char PluginsPath[MAX_PATH];
extern char QueuePath[MAX_PATH];
extern char CalibrationPath[MAX_PATH];
extern char SeparationPath[MAX_PATH];
extern char ObjectFilePath[MAX_PATH];
extern char ImageFilePath[MAX_PATH];
extern char PaletteDefaultName[MAX_PATH];
extern char HelpFile[MAX_PATH];
extern char FontSampleString[256];

extern COLORSTRUCT NewImageCanvasColor;  // written as CanvasColor
extern int DefaultNewImageX, DefaultNewImageY;
extern int UndoPreference;       // PREFERENCES:VMM UNDO=, 1 on
extern int DensitometerDisplayBottom, DensitometerDisplayCoords, DensitometerDisplayTop;
extern int DensitometerMethod, DensitometerPosition[2], DensitometerRadius, DensitometerVisible;
extern int DupeHorzOffset, DupeVertOffset;
extern int GridColor, GridDpi[2], GridFlag, GridFrequency[2], GridOrigin[2], GridShow, GridState;
extern int GridTopOrigin, GridUnits, HeapMemory, KeyRepeatTimes;
extern BOOL ImageMemoryFromTotal;  // defined by the image store
extern int LayersDeleteOption, LayersToolboxPosition[2], LayersToolboxVisible;
extern int MainWindowPosition[4], MainWindowState, MaxShadowDrop;
extern int MDIWindowColorBlu, MDIWindowColorGrn, MDIWindowColorRed;
extern int ObjectBitmapRotateMethod, ObjectBitmapScaleMethod, ObjectDragDisplay, ObjectDrawCursor;
extern int ObjectDrawMode, ObjectDupeOffsetX, ObjectDupeOffsetY, ObjectEditMode;
extern int ObjectMinFindRadius, ObjectMinNodeDistance, ObjectNodeMarkerRadius;
extern int PaletteIxEnd, PaletteIxStart, PaletteWindowVisible;
extern int RulerDpi[2], RulerFlag, RulerGuidesColor, RulerOrigin[2], RulerShowGuides, RulerState;
extern int RulerTopOrigin, RulerUnits, SaveBitmapsWithObjects, ScrollStep, StatusPalettePatchIncr;
// The PREFERENCES:WARN word; bit 64 asks before unsaved objects are lost.
extern int WarningFlags;
enum { WARN_SAVEOBJS = 0x4, WARN_CLEARCLIPBOARD = 0x10, WARN_UNSAVEDOBJS = 64 };
extern int StatusWindowVisible, SystemClipboardDepth, TabletButtonDownDelay, ToolboxPosition[2];

void LoadSettings(char *settingsFile);
int SaveSettings(const char *settingsFile);
// The file steps alone, on a given file name.
void ReadSettingsFile(const char *path);
int WriteSettingsFile(const char *path);
// Puts every settings variable back to its built-in value.
void ResetSettings(void);
void HexBytes(BYTE *bytes, char *text, int count, int direction);
void JoinProgramPath(char *path, const char *baseFile);
int CompareSettingKey(const void *lineKey, const void *row);

#endif
