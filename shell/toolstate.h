// The per-thread tool state and queue records, and the thread-local block.
#ifndef PELLORA_SHELL_TOOLSTATE_H
#define PELLORA_SHELL_TOOLSTATE_H

#include "win32.h"
#include "raster/colorrec.h"
#include "raster/palette.h"
#include "imagestore/records.h"

#include <stdio.h>

enum { MaxImageWidth = 640 };

// The tool state's overlay ids: the frame tool's and the paste preview's.
enum { OVERLAY_FRAME = 2200, OVERLAY_PASTE = 2201 };

// Slots of the tool state's file names that have a known use.
enum {
    ToolFileImage = 0,
    ToolFileMask = 1,
    ToolFilePalette = 4,         // the palette file dialog and the palette reload
    ToolFileObjects = 10,
    ToolFileImport = 11,
};

// One row of the filter presets: the filter's parameters; value 6 is the
// filter's command id, value 9 of the custom filter's row points to the
// custom filter block.
struct FILTERPRESETSTRUCT {
    LONG values[10];
};

// The settings the working code reads, one copy per thread. The globals
// live in ToolStateGlobals; the user-interface thread's record is made
// from them at start-up and written back at shutdown.
struct TOOLSTATESTRUCT {
    LONG mode;                   // 6014 drawing mode
    LONG rememberedIds[5];
    LONG currentTool;
    LONG currentObjectTool;
    LONG overlayMode;
    LONG transparency;
    LONG fourValues[4];
    LONG returnCommand;
    LONG drawObjectTool;
    LONG fillButton;
    LONG oneId;
    LONG openSwitches[5];
    char fileNames[14][260];
    char userProgram[827];
    COLORSTRUCT primaryColor;
    COLORSTRUCT secondaryColor;
    COLORSTRUCT canvasColor;
    BYTE spare;
    NEWIMAGESTRUCT newImage;
    LONG threeValues[3];
    LONG alphaMaskState[4];
    BYTE colorPlane[40];
    FILTERPRESETSTRUCT presets[10];
    FILTERPRESETSTRUCT *currentPreset;
    BYTE glow[32], shadowEfx[32], emboss[44], remap[52];
    union {
        BYTE bytes[44];
        struct { LONG values[9]; COLORSTRUCT *palette; } p;  // value 9: the palette
    } posterize;
    BYTE hiCon[40];
    LONG monochrome[2];
    BYTE windowLink[52];
    BYTE block52[52];
    LONG saveOptions[10];
    BYTE bigBlock[21808];
    BYTE lassoOptions[20];
    BYTE pasteParams[432];
    RAMPSTRUCT fillRamp;         // APPLY:RAMPS
    BYTE resizeRotate[1776];
    BYTE warp[280];
    COLORSTRUCT palette[256];
    BYTE pageSetup[440];
    struct {
        LONG values[7];          // STYLE=, ANGLE=, SIZE= (two), PLACE=, TRANS=, SOFT=
        COLORSTRUCT color;
        LONG last;
    } edge;
    BYTE textOptions[68];
    LONG bitmapFill[70];
    LONG mergeMode;
    LONG softness;
    BYTE customFilter[480];
    BYTE shadow[48];
};

enum {
    QUEUE_RECORDING = 0x1,
    QUEUE_PLAYING = 0x2,
    QUEUE_SYNCHRONOUS = 0x40,    // lines are parsed and checked, no command runs
    QUEUE_LOGOPEN = 0x2000,
    QUEUE_DIALOG = 0x20000,      // a [DIALOG] line asks the next command to show its dialog
};

struct QUEUECMDSTRUCT;
struct QUEUEKEYSTRUCT;

// A queue's working record; the player and recorder fill the rest.
struct QUEUESTRUCT {
    DWORD flags;                 // QUEUE_*
    LONG errorFlag;
    FILE *log;                   // the [LOG] file while open
    const QUEUECMDSTRUCT *command;  // where the parser stands: the line's command
    const QUEUEKEYSTRUCT *key;      // and the parameter read last
    const char *errorText;       // the last error's text (the thread's queue text)
    char line[1024];
    char *parsePos;              // both point into line
    char *lineEnd;
};

// The global side of every tool-state field, and the one working queue
// record that the queue parameter descriptors fill.
extern TOOLSTATESTRUCT ToolStateGlobals;
extern QUEUESTRUCT QueueGlobals;
// The user-interface thread's records, for copies from other threads.
extern TOOLSTATESTRUCT *MainToolState;
extern QUEUESTRUCT *MainQueue;
// Guards every copy between the globals and a tool state, and every
// whole-record copy to or from the user-interface thread's record.
extern CRITICAL_SECTION ToolStateLock;
// Held by every option dialog and common dialog while it works.
extern CRITICAL_SECTION DialogLock;

// The thread-local block, through accessors so that every file reaches
// the same slots.
TOOLSTATESTRUCT *&TlsToolState(void);
QUEUESTRUCT *&TlsQueue(void);
BYTE **TlsRowBuffers(void);       // two rows of 5 x MaxImageWidth bytes
#define tlsToolState (TlsToolState())
#define tlsQueue (TlsQueue())
#define tlsRowBuffer (TlsRowBuffers())

// The tool state every global starts with.
TOOLSTATESTRUCT MakeBuiltinToolState(void);
int InitToolState(int make);
int ThreadToolState(int make);
void PutMainToolState(TOOLSTATESTRUCT *record);
void GetMainToolState(TOOLSTATESTRUCT *record);
void SyncToolState(int toThread);
// Re-points the three pointers of a copied record into the record itself.
void RepointToolState(TOOLSTATESTRUCT *record);
// Writes a line to the queue's open log; kind 2 is an error line.
void LogQueueLine(QUEUESTRUCT *queue, int kind, const char *text, const char *title);

#endif
