// Start-up and shutdown of Pellora: the single-instance check, the splash,
// the program-wide objects in their fixed order, the frame, the message
// loop, and after it the settings file. The teardown of what belongs to
// the frame runs inside the frame's close handling (TearDownApplication).
#include "shell/shell.h"
#include "raster/palette.h"
#include "objects/layers.h"
#include "objects/objio.h"
#include "raster/cmyk.h"
#include "display/display.h"
#include "imagestore/imagestore.h"
#include "resources/commands.h"
#include "resources/messages.h"
#include "zovcc/zovcc.h"

#include <stdlib.h>
#include <string.h>

// Brings the program up in a fixed order, runs the message loop and shuts down. WinMain settles
// the platform and the single instance first, then loads the settings, creates the frame and calls
// InitApplication, which builds the shared tables, spill files, locks and tool state before any
// tool window. The starting values and default palette come after that, because they are written
// to the tool state of this thread. TearDownApplication releases what InitApplication made, and
// once the loop has ended WinMain saves the settings and lets go of the display, menu and control
// library.
HINSTANCE hInst;
HMENU hDrawMenu;
HMENU hWindowMenu;
HACCEL hAccelTable;
char FrameTitle[64];
DWORD WindowsVersion;
// Set once by ChooseFrameTitle. Tasks also depend on it: when it is set they run on the calling
// thread instead of a new one.
BOOL IsWin32s;
HMODULE hControlLibrary;
COLORSTRUCT CurrentColor;
int UndoPreference = 1;            // PREFERENCES:VMM UNDO=
int LassoToolboxVisible, BrushToolboxVisible, ToolbarVisible, TaskManagerVisible, ToolboxVisible = 1;
SHORT ScreenAspect[2];             // PREFERENCES:DISPLAY ASPECT=
static HANDLE InstanceSemaphore;
static char SettingsFileName[MAX_PATH];

// GetVersion sets the top bit on systems outside the NT family and keeps the major version in the
// low byte. With the top bit set, major version 3 means Win32s and 4 means Windows 95.
// CheckSingleInstance needs both the flag and the title, so this has to run before it.
static void ChooseFrameTitle()
{
    WindowsVersion = GetVersion();
    bool high = (WindowsVersion & 0x80000000u) != 0;
    int major = (int)(WindowsVersion & 0xFF);
    IsWin32s = high && major < 4;
    const char *title = !high ? "Pellora for Windows NT" : IsWin32s ? "Pellora for Windows" : "Pellora for Windows 95";
    snprintf(FrameTitle, sizeof FrameTitle, "%s", title);
}

static void RaiseFrame(HWND frame)
{
    SetForegroundWindow(frame);
    if (IsIconic(frame))
        ShowWindow(frame, SW_RESTORE);
}

// Answers 1 for the first instance, 0 when another one runs.
int CheckSingleInstance(const char *semaphore, const char *className, const char *title)
{
    if (IsWin32s) {
        HWND other = FindWindow(className, title);
        if (!other)
            return 1;
        SetForegroundWindow(other);
        return 0;
    }
    // The count is never used; the existence of the name is the whole test. If the semaphore
    // cannot be created at all, the program starts as the first instance.
    HANDLE h = CreateSemaphore(NULL, 0, 1, semaphore);
    if (!h || GetLastError() != ERROR_ALREADY_EXISTS) {
        InstanceSemaphore = h;  // held for the life of the process
        return 1;
    }
    // For an existing name CreateSemaphore still returns a handle, which would keep the name alive
    // if it stayed open.
    CloseHandle(h);
    // The other instance may not have made its frame yet; this one gives way all the same.
    if (HWND other = FindWindow(className, title))
        RaiseFrame(other);
    return 0;
}

// Fits the MDI client between the bars: with a frame client height of 700, a top of 30 and a
// bottom of 20, it gets 650. The move itself does not repaint, as the RedrawWindow call paints the
// frame and its children in one go.
static void LayOutFrame()
{
    RECT client;
    GetClientRect(hwndMDIClient, &client);
    LPARAM size = MAKELPARAM(client.right, client.bottom);
    int top = SizeToolbar(hwndFrame, WM_SIZE, 0, size);
    int bottom = ResizeBottomBars(hwndFrame, WM_SIZE, 0, size);
    RECT frame;
    GetClientRect(hwndFrame, &frame);
    MoveWindow(hwndMDIClient, 0, top, frame.right, frame.bottom - top - bottom, FALSE);
    RedrawWindow(hwndFrame, NULL, NULL, RDW_INTERNALPAINT | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Returns 1 only on success; a failure gives 0 or ERR_REPORTED, so callers must compare with 1
// rather than test for nonzero.
int InitApplication(void)
{
    ToolStateGlobals.mode = DrawingMode;
    ToolbarVisible = 0;
    SetCCRowCacheLimit(RowsPerBand);  // ROWS=, shared with the screen output
    InitDIBSection();
    SplashPrintf("%s", MessageText(MSG_MEASURING));
    if (!InitVIMemory())
        return ReportError(ERR_NOMEMORY, NULL), 0;
    for (int i = 0; i < 2; i++) {
        tlsRowBuffer[i] = (BYTE *)MemCalloc(5, MaxImageWidth);
        if (!tlsRowBuffer[i]) {
            // When the second buffer fails, the first one is released here.
            MemFree(tlsRowBuffer[0]);
            tlsRowBuffer[0] = NULL;
            return 0;
        }
    }
    // The palette and ramp go into the globals before InitToolState copies them into this thread's
    // record; set later, they would not reach it.
    DefaultPalette(ToolStateGlobals.palette);
    DefaultRamp(&ToolStateGlobals.fillRamp, 0);
    // Applies only when both values are 0; a display that gives an aspect of 0 counts as 100.
    if (ScreenAspect[0] == 0 && ScreenAspect[1] == 0 && DisplayInfo)
        ScreenAspect[0] = ScreenAspect[1] = (SHORT)(DisplayInfo->aspect ? DisplayInfo->aspect : 100);
    SplashPrintf("%s", MessageText(MSG_SPILLOPEN));
    if (OpenSpillFile() != 0)
        return ERR_REPORTED;
    SplashPrintf("%s", MessageText(MSG_CLIPSPILLOPEN));
    if (OpenClipboardSpillFile() != 0)
        return ERR_REPORTED;
    // Task threads enter ToolStateLock when they set up their state, so it has to exist before the
    // first task starts.
    InitializeCriticalSection(&ToolStateLock);
    InitializeCriticalSection(&DialogLock);
    DefaultCaptionFont();
    if (!InitToolState(1))
        return 0;
    // The earliest point at which tlsToolState may be read, since InitToolState has just set it.
    CurrentColor = tlsToolState->primaryColor;
    LoadSaveDefaultGuides(0);
    InitDisplayCalibration(1);
    InitGridGuideDefaults();
    InitCMYKTables(1);
    SplashPrintf("%s", MessageText(MSG_INITTOOLS));
    ShowToolbar(hDrawMenu);
    ShowStatusBar();
    ShowPaletteBar();
    // Follows the bars, because the room they take decides the size of the MDI client.
    LayOutFrame();
    ShowToolbox();
    CreateFillFlyout(hwndToolbox, 2112);
    LassoToolboxVisible = 0;
    ShowLassoToolbox();
    BrushToolboxVisible = 0;
    DensitometerVisible = 0;
    DensitometerShow();
    CreateNodesToolbox();
    TaskManagerVisible = 0;
    ShowTaskManager();
    SplashPrintf("%s", "");
    InitObjectModule();
    return 1;
}

// Runs inside the frame's close handling once no image window is left.
void TearDownApplication(void)
{
    StopAllQueues();
    DestroyFillFlyout();
    DestroyToolbox();
    DestroyLassoToolbox();
    DensitometerDestroy();
    DestroyNodesToolbox();
    DestroyLayersToolbox();
    QuitTaskManager();
    CloseImageLibraryMutex();
    InitDisplayCalibration(0);
    LoadSaveDefaultGuides(1);
    // No task thread may still be running here, as its worker enters this lock and ImageLock.
    DeleteCriticalSection(&ToolStateLock);
    DeleteCriticalSection(&DialogLock);
    CloseSystemClipboardImage();
    ResetClipboardWindow(NULL);
    EnumImageWindows(NULL, 0, 0);
    InitCMYKTables(0);
    // Writes this thread's settings back to ToolStateGlobals before freeing the record;
    // tlsToolState is NULL from here on.
    InitToolState(0);
    for (int i = 0; i < 2; i++) {
        MemFree(tlsRowBuffer[i]);
        tlsRowBuffer[i] = NULL;
    }
    CloseSpillFile();
    CloseClipboardSpillFile();
    DeleteCriticalSection(&ImageLock);
}

// Needs InitApplication to have succeeded, because it writes through tlsToolState. The changes
// reach ToolStateGlobals only when the tool state is copied back at teardown.
static void ApplyStartingValues()
{
    TOOLSTATESTRUCT *t = tlsToolState;
    t->edge.color = t->secondaryColor;
    ObjectEditMode = 1;
    t->newImage.width = DefaultNewImageX;
    t->newImage.height = DefaultNewImageY;
    GridState = 31402;
    NewImageCanvasColor = t->canvasColor;
    SetFocus(hwndFrame);
}

static void LoadDefaultPalette()
{
    char path[MAX_PATH + 16];
    // No separator is added, so PaletteFilePath must already end in one: "C:\PAL\" gives
    // "C:\PAL\default.pal".
    snprintf(path, sizeof path, "%sdefault.pal", PaletteFilePath);
    ReadPaletteFile(path, tlsToolState->palette);
    RedrawPaletteBar();
}

// Busy until the seconds field has moved on by 2 from when the splash came.
static void KeepSplashUp(WORD shownSecond)
{
    for (;;) {
        SYSTEMTIME now;
        GetSystemTime(&now);
        if (abs((int)now.wSecond - (int)shownSecond) >= 2)
            break;
        // Gives up the processor between two looks at the clock.
        Sleep(10);
    }
    ShowSplash(NULL, 0);
}

static bool RegisterFrameClass()
{
    WNDCLASS wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = FrameWndProc;
    wc.cbWndExtra = 16;
    wc.hInstance = hInst;
    wc.hIcon = LoadIcon(hInst, "PELLORA");
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    // A system colour used as a class brush is passed as its index plus 1.
    wc.hbrBackground = (HBRUSH)(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = "FRAMECLASS";
    return RegisterClass(&wc) != 0;
}

// Each message is offered first to the active tool window, then to the MDI system keys, then to
// the accelerator table. A message that one of them takes must not be dispatched again. The loop
// ends when GetMessage returns 0 for WM_QUIT.
static void MessageLoop()
{
    MSG msg;
    while (GetMessage(&msg, NULL, 0, 0)) {
        if (ActiveToolWindow && IsDialogMessage(ActiveToolWindow, &msg))
            continue;
        if (!TranslateMDISysAccel(hwndMDIClient, &msg) && !TranslateAccelerator(hwndFrame, hAccelTable, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    (void)hPrevInstance;
    (void)lpCmdLine;
    SetErrorMode(SEM_NOOPENFILEERRORBOX);
    ChooseFrameTitle();
    if (!CheckSingleInstance("GALDEKSEM", "FRAMECLASS", FrameTitle))
        return 0;
    ShowSplash(NULL, SW_SHOW);
    SYSTEMTIME shown;
    GetSystemTime(&shown);

    hInst = GetModuleHandle(NULL);
    SettingsFileName[0] = 0;
    // Made early because image and task code share it; TearDownApplication deletes it last.
    InitializeCriticalSection(&ImageLock);
    hDrawMenu = LoadMenu(hInst, "DRAWMENU");
    // Menu positions count from 0, so this is the seventh entry of the menu bar.
    hWindowMenu = hDrawMenu ? GetSubMenu(hDrawMenu, 6) : NULL;
    hAccelTable = LoadAccelerators(hInst, "XAJWIN_ACCELERATORS");
    if (!InitDisplay())
        return 0;
    LoadSettings(SettingsFileName);
    // Set after LoadSettings, so these values replace whatever it stored in the same variables.
    UndoPreference = 0;
    LassoToolboxVisible = 0;
    BrushToolboxVisible = 0;
    GridShow = 1;

    int sw = DisplayInfo->screenWidth, sh = DisplayInfo->screenHeight;
    // Left, top, width and height, with a margin of about one percent. A 1920 by 1080 screen gives
    // 19, 10, 1881 and 1058, as the integer division drops the fractions.
    int frame[4] = {sw / 100, sh / 100, 98 * sw / 100, 98 * sh / 100};
    RestoreFrameRect(MainWindowPosition, frame);
    if (!RegisterFrameClass()) {
        MessageBoxF(NULL, NULL, 0, "Unable to register class '%s'\n", "FRAMECLASS");
        return 0;
    }
    hwndFrame = CreateWindowEx(0, "FRAMECLASS", FrameTitle, WS_OVERLAPPEDWINDOW, frame[0], frame[1], frame[2],
                               frame[3], NULL, hDrawMenu, hInst, NULL);
    if (!hwndFrame)
        return 0;
    // A stored state of 1 opens the frame maximized and overrides the show mode the program was
    // started with.
    ShowWindow(hwndFrame, MainWindowState == 1 ? SW_SHOWMAXIMIZED : nCmdShow);
    UpdateWindow(hwndFrame);
    ShowSplash(NULL, 0);
    ShowSplash(hwndFrame, SW_SHOW);

    hControlLibrary = LoadLibrary("ZovCC.DLL");
    if (!hControlLibrary) {
        MessageBoxF(hwndFrame, NULL, 0, MessageText(MSG_MISSINGFILE), "ZovCC.DLL");
        return 0;
    }
    Ctl3dRegister(hInstance);
    Ctl3dAutoSubclass(hInstance);
    if (InitApplication() != 1) {
        Ctl3dUnregister(hInstance);
        return 0;
    }
    InstallHelpHook(1);
    ApplyStartingValues();
    LoadDefaultPalette();
    // The time counts from the first splash, so a start-up that was slow enough adds no wait here.
    KeepSplashUp(shown.wSecond);
    NewObjectsWindow(0, 0, NULL, 0);
    RefreshToolWindows(NULL);
    MessageLoop();

    RemoveObjectTempFiles();
    // Runs after the loop, and is skipped when EndedBySession is set.
    if (!EndedBySession)
        SaveSettings(SettingsFileName);
    DestroyMenu(hDrawMenu);
    ExitDisplay();
    Ctl3dUnregister(hInstance);
    FreeLibrary(hControlLibrary);
    return FrameExitCode;
}
