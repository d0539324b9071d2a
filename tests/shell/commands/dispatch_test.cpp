// The command dispatcher driven as the user drives it: the mode switch from
// the menu and the accelerators, and every command id reaching its owner.
#include "commandworld.h"
#include "display/display.h"
#include "resources/commands.h"

#include "objects/object.h"
#include "objects/objects.h"
#include "raster/raster.h"
#include "shell/shellsvc.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <memory>
#include <thread>

namespace {

enum Mode { PAINT, DRAW };

// An image window in the mode, active, with a selected rectangle when asked.
struct Image {
    HWND child;
    IMAGEWINSTRUCT *r;
    OBJSTRUCT *object = nullptr;
    // The mode is set by a command sent to the frame, so the test starts from a real mode switch
    // and not from flags written by hand. The rectangle is built by hand and appended to the
    // window's object document, already marked as selected; a window without such a document gets
    // none, and object stays null. The last step throws away the trace lines of all this, leaving
    // the test to see its own.
    explicit Image(Mode mode, bool selection = false)
    {
        child = NewImage(300, 200);
        r = RecordOf(child);
        SendMessage(hwndFrame, WM_COMMAND, mode == DRAW ? IDM_ENTER_DRAWMODE : IDM_ENTER_PAINTMODE, 0);
        Pump();
        if (selection && r && r->objDoc) {
            object = NewObject();
            INT rect[4] = {10, 10, 60, 40};
            InitRectObjectData(object, rect);
            object->selected = 1;
            ObjListAppend(&r->objDoc->objects, object);
        }
        TakeTraces();
    }
    ~Image()
    {
        // A command under test may have closed the window, and its record must not be read then.
        // The object is unlinked before it is freed so that the list keeps no pointer to it when
        // the window closes.
        if (object && IsWindow(child)) {
            ObjListUnlink(&r->objDoc->objects, object);
            FreeObject(object);
        }
        // Closes the other image windows as well, such as one a test opened underneath this one.
        CloseAllImages();
        TakeTraces();
    }
    // Calls the dispatcher directly and hands back its own answer, taken before the pump. The pump
    // then lets posted messages take effect, so a test can look at the window right after the
    // call. The code goes into the high word of wParam, where Windows puts 1 for an accelerator
    // and 0 for a menu choice.
    LRESULT Command(int id, LPARAM lParam = 0, int code = 0)
    {
        LRESULT result = DoCommand(child, WM_COMMAND, MAKEWPARAM(id, code), lParam);
        Pump();
        return result;
    }
};

std::string GetWindowTextString(HWND window)
{
    char text[256] = {};
    GetWindowText(window, text, sizeof text);
    return text;
}

// Keeps the part of each line before its first colon, or the whole line if it has none. The lines
// "GridOptionsDialog: a" and "PrintImage" become "GridOptionsDialog, PrintImage".
std::string Joined(const std::vector<std::string> &lines)
{
    std::string all;
    for (const std::string &l : lines)
        all += (all.empty() ? "" : ", ") + l.substr(0, l.find(':'));
    return all;
}

// Command ids whose owner is a service still to be built: the services it
// reaches, in order, each leaving its trace line.
struct OwnerRow {
    int id;
    Mode mode;
    bool selection;
    // The expected names as Joined writes them; an empty text means that the command must leave no
    // trace line at all.
    const char *owners;
};

// The text is compared as a whole, so the order of the owners counts and an extra line fails the
// row. IDM_RAMP_EDIT shows why the mode is part of a row: in paint mode it goes straight to the
// dialog, in draw mode it asks the object window first.
const OwnerRow Owners[] = {
    // The object option dialogs start from the selected object's values.
    {IDM_APPLY_EDGES, DRAW, true, "ObjectWindowMessage 2143, EdgeStyleDialog"},
    {IDM_APPLY_BITMAP, DRAW, true, "ObjectWindowMessage 2146, ChooseBitmapObjectFile"},
    {IDM_APPLY_BITMAPEDIT, DRAW, true, "ObjectWindowMessage 2146, ChooseBitmapObjectFile"},
    {IDM_TEXT_OPTIONS, DRAW, true, "ObjectWindowMessage 2144, ObjectWindowMessage 2132"},
    {IDM_RAMP_EDIT, PAINT, false, "ColorPaletteDialog"},
    {IDM_RAMP_EDIT, DRAW, true, "ObjectWindowMessage 2145, ColorPaletteDialog"},
    {IDM_APPLY_SHADOW, DRAW, true, "ObjectWindowMessage 2150, ShadowStyleDialog"},
    // The object layer's own commands, and those no table names in draw
    // mode; in paint mode the frame passes those on.
    {IDM_TOOL_RECT, PAINT, false, "ObjectWindowMessage 2108"},
    {IDM_ARRANGE_FRONT, DRAW, true, "ObjectWindowMessage 6600"},
    {IDM_ARRANGE_FRONT, PAINT, true, ""},
    {IDM_EDIT_APPLYTOOL, DRAW, true, "ObjectWindowMessage 6111"},
    {IDM_LASSO_NEW, DRAW, true, "ObjectWindowMessage 6113"},
    {IDM_FILE_NEWOBJS, DRAW, false, "ObjectWindowMessage 6000"},
    {IDM_VIEW_LAYOUT, DRAW, false, "ObjectWindowMessage 6027"},
    {IDM_NODE_FIRST, DRAW, true, "ObjectWindowMessage 28302"},
    {IDM_NODE_LAST, DRAW, true, "ObjectWindowMessage 28311"},
    {IDM_DENSITOMETER_OPTS, PAINT, false, "DensitometerOptionsDialog"},
    {IDM_TOOLTIPS, PAINT, false, "EnableToolTips"},
    {IDM_FILL_FLYOUT, DRAW, false, ""},  // no toolbox shown: no flyout
    {IDM_FILE_NEW, PAINT, false, "NewImageDialog"},
    {IDM_FILE_OPEN, PAINT, false, "OpenImageFile"},
    {IDM_FILE_DROPPED, PAINT, false, "OpenImageFile"},
    {IDM_FILE_SAVEAS, PAINT, false, "SaveImageCommand"},
    {IDM_FILE_EXPORTCLIP, PAINT, false, "ExportBitmapToClipboard"},
    // Without a page setup, printing asks for one first.
    {IDM_FILE_PRINT, PAINT, false, "PageSetupDialog"},
    {IDM_FILE_PRINTSETUP, PAINT, false, "PrintSetupDialog"},
    {IDM_FILE_PAGESETUP, PAINT, false, "PageSetupDialog"},
    {IDM_PREFS_LAST, PAINT, false, "PreferencesDialog"},
    {IDM_PREFS_DISPLAY, PAINT, false, "PreferencesDialog"},
    {IDM_PREFS_TOOLBAR, PAINT, false, "PreferencesDialog"},
    {IDM_PREFS_WARN, PAINT, false, "PreferencesDialog"},
    {IDM_PREFS_CALIB, PAINT, false, "DisplayCalibrationDialog"},
    {IDM_FILE_ALPHASAVE, PAINT, false, "AlphaMaskSaveCmd"},
    {IDM_FILE_ALPHALOAD, PAINT, false, "AlphaMaskLoadCmd"},
    {IDM_FILE_ALPHAAND, PAINT, false, "AlphaMaskLoadCmd"},
    {IDM_FILE_CLIPLOAD, PAINT, false, "LoadClipboardFromFile"},
    {IDM_EDIT_QUEUESUSPEND, PAINT, false, "SuspendResumeQueue"},
    {IDM_EXEC_USER, PAINT, false, "RunUserProgram"},
    {IDM_VIEW_FULL, PAINT, false, "ToggleFullScreen"},
    {IDM_VIEW_GRID, PAINT, false, "GridOptionsDialog"},
    {IDM_VIEW_RULERS, PAINT, false, "RulerOptionsDialog"},
    {IDM_IMAGE_ALPHAMASK, PAINT, false, "AlphaMaskDialog"},
    {IDM_IMAGE_COLORPLANE, PAINT, false, "ColorPlaneDialog"},
    {IDM_RENDER_OBJECTS, PAINT, false, "RenderObjectsInPaintMode"},
    {IDM_LAYERS_OPTIONS, DRAW, false, "LayersOptionsDialog"},
    {IDM_MASK_INVERT, PAINT, false, "AlphaMaskOpCmd"},
    {IDM_MASK_WIPE, PAINT, false, "AlphaMaskOpCmd"},
    {IDM_MASK_ERASE, PAINT, false, "AlphaMaskOpCmd"},
    {IDM_MASK_REFRESH, PAINT, false, "AlphaMaskOpCmd"},
    {IDM_LAYERS_OPTIONS, PAINT, false, "LayersOptionsDialog"},
    // Refused by the rules before any owner: draw-only commands in paint
    // mode, a CMYK command on an RGB image, an empty clipboard, no queue.
    {IDM_APPLY_EDGES, PAINT, false, ""},
    {IDM_APPLY_SHADOW, PAINT, false, ""},
    {IDM_PREFS_CMYK, PAINT, false, ""},
    {IDM_FILE_CLIPSAVE, PAINT, false, ""},
    {IDM_FILE_CLIPCOPYSYS, PAINT, false, ""},
    {IDM_EDIT_QUEUEPLAY, PAINT, false, ""},
    {IDM_EDIT_QUEUERESUME, PAINT, false, ""},
    {IDM_WINDOW_LINK, PAINT, false, ""},
};

TEST(Dispatch, EachCommandReachesItsOwner)
{
    for (const OwnerRow &row : Owners) {
        SCOPED_TRACE(std::to_string(row.id) + (row.mode == DRAW ? " in draw mode" : " in paint mode"));
        // A new window for each row keeps the mode, the selection and the trace lines of one
        // command away from the next.
        Image image(row.mode, row.selection);
        ASSERT_TRUE(image.r);
        TakeTraces();
        image.Command(row.id);
        EXPECT_EQ(Joined(TakeTraces()), row.owners);
    }
}

TEST(Dispatch, DrawAndPaintModeSwitchFromTheMenuAndTheAccelerators)
{
    HWND child = NewImage(300, 200);
    IMAGEWINSTRUCT *r = RecordOf(child);
    ASSERT_TRUE(r);
    SendMessage(hwndFrame, WM_COMMAND, IDM_ENTER_PAINTMODE, 0);
    Pump();
    // Two different tools are put in place so that the swap shows: after the switch to draw mode
    // the current tool must be IDM_TOOL_PICK, and after the way back IDM_TOOL_MOVER again.
    UiToolState.currentTool = IDM_TOOL_MOVER;
    UiToolState.returnCommand = IDM_TOOL_PICK;
    // True when the tool state and the window's own flag both say draw mode. It is false as soon
    // as one of them does not, which is why the end of the test checks the painting mode by
    // itself. The menu check holds in both modes: the frame keeps the drawing menu throughout.
    auto drawing = [&] {
        EXPECT_EQ(GetMenu(hwndFrame), hDrawMenu);
        return UiToolState.mode == DrawingMode && (r->stateFlags & STATE_DRAWMODE);
    };
    ASSERT_FALSE(drawing());

    RunScript({"key ctrl+shift+d", "wait"});
    EXPECT_TRUE(drawing());
    // Draw mode takes its own pair of tools; paint mode gets its own back.
    EXPECT_EQ(UiToolState.currentTool, IDM_TOOL_PICK);
    // The same switch by way of the menu: Alt+F opens it, then T leaves draw mode and, further
    // down, W enters it.
    RunScript({"key alt+f", "wait", "key t", "wait"});
    EXPECT_FALSE(drawing());
    EXPECT_EQ(UiToolState.currentTool, IDM_TOOL_MOVER);
    RunScript({"key alt+f", "wait", "key w", "wait"});
    EXPECT_TRUE(drawing());
    RunScript({"key ctrl+shift+p", "wait"});
    EXPECT_FALSE(drawing());
    EXPECT_EQ(UiToolState.mode, PaintingMode);
    CloseAllImages();
}

TEST(Dispatch, TheScrollToolToggleReturnsToTheToolBeforeIt)
{
    Image image(PAINT);
    // Starts from a tool other than the scroll tool, so that the command has something to return
    // to. Sent while the scroll tool is current, the same command brings the zoom tool back.
    UiToolState.currentTool = IDM_TOOL_ZOOM;
    image.Command(IDM_TOOL_MOVER);
    EXPECT_EQ(UiToolState.currentTool, IDM_TOOL_MOVER);
    image.Command(IDM_TOOL_MOVER);
    EXPECT_EQ(UiToolState.currentTool, IDM_TOOL_ZOOM);
    // A third time saves the tool before it again.
    image.Command(IDM_TOOL_MOVER);
    EXPECT_EQ(UiToolState.currentTool, IDM_TOOL_MOVER);
    image.Command(IDM_TOOL_MOVER);
    EXPECT_EQ(UiToolState.currentTool, IDM_TOOL_ZOOM);
}

// The answer of the dispatcher tells the two cases apart: 1 for a command it passes on, 0 for one
// it handled or refused. The same ids give different answers in the two modes, so both are tried.
TEST(Dispatch, CommandsNoTableNamesArePassedOnInPaintModeAndCheckedInDrawMode)
{
    {
        // The inner block closes the paint window before the draw mode window is opened.
        Image paint(PAINT);
        EXPECT_EQ(paint.Command(IDM_EDIT_SELECTALL), 1);
        EXPECT_EQ(paint.Command(IDM_APPLY_TRANSPARENCY), 1);
    }
    Image draw(DRAW);
    // Refused: no objects to select, no selection to bring to the front.
    EXPECT_EQ(draw.Command(IDM_EDIT_SELECTALL), 0);
    EXPECT_EQ(draw.Command(IDM_ARRANGE_FRONT), 0);
    // Ctrl+A is Select All in draw mode, refused alike; EDIT:PASTE asks
    // the menu's Paste, which has no objects to paste.
    EXPECT_EQ(draw.Command(IDM_EDIT_APPLYTOOL, 0, 1), 0);
    EXPECT_EQ(draw.Command(IDM_EDIT_PASTE), 0);
    // APPLY:TRANSPARENCY is never handled here, in draw mode either.
    EXPECT_EQ(draw.Command(IDM_APPLY_TRANSPARENCY), 1);
}

TEST(Dispatch, CommandsForAGoneWindowOrABusyImageChangeNothing)
{
    HWND gone;
    {
        Image image(PAINT);
        // Keeps the handle past the end of the block, where the destructor closes the window it
        // belongs to.
        gone = image.child;
    }
    ASSERT_FALSE(IsWindow(gone));
    TakeTraces();
    // The first merge mode is set beforehand so that a change by IDM_CALC_FIRST + 2 in the loop
    // would be seen.
    UiToolState.mergeMode = IDM_CALC_FIRST;
    for (int id : {IDM_FILE_CLOSE, IDM_VIEW_ZOOMIN, IDM_CALC_FIRST + 2, IDM_WINDOW_CLOSEALL, IDM_MASK_INVERT})
        EXPECT_EQ(DoCommand(gone, WM_COMMAND, id, 0), 0) << id;
    EXPECT_EQ(UiToolState.mergeMode, IDM_CALC_FIRST);
    EXPECT_EQ(Joined(TakeTraces()), "");

    Image image(PAINT);
    HANDLE taken = CreateEvent(NULL, TRUE, FALSE, NULL), stop = CreateEvent(NULL, TRUE, FALSE, NULL);
    // The mutex has to be held by another thread. A Windows mutex lets its owner take it again, so
    // if this thread held it, the dispatcher running here would get it at once and the image would
    // not look busy.
    std::thread task([&] {
        WaitForSingleObject(image.r->busyMutex, INFINITE);
        SetEvent(taken);
        WaitForSingleObject(stop, INFINITE);
        ReleaseMutex(image.r->busyMutex);
    });
    // Without this wait the commands could run before the task has the mutex.
    WaitForSingleObject(taken, INFINITE);
    // The values to compare with are read after the mutex is taken and before the first command,
    // so a difference can come only from what runs in between.
    DWORD zoom = image.r->zoomX;
    LONG merge = UiToolState.mergeMode;
    image.Command(IDM_FILE_CLOSE);
    image.Command(IDM_WINDOW_CLOSEALL);
    image.Command(IDM_VIEW_SELECT + 1);
    image.Command(IDM_VIEW_ZOOMIN);
    image.Command(IDM_CALC_FIRST + 3);
    image.Command(IDM_IMAGE_ALPHAMASK);
    EXPECT_TRUE(IsWindow(image.child));
    EXPECT_EQ(image.r->zoomX, zoom);
    EXPECT_EQ(UiToolState.mergeMode, merge);
    EXPECT_EQ(Joined(TakeTraces()), "");
    // The task waits for this event without a time limit, so it has to be set before the join. The
    // join in turn has to come before the handles are closed and before the image is destroyed,
    // since the task uses both.
    SetEvent(stop);
    task.join();
    CloseHandle(taken);
    CloseHandle(stop);
}

// A task started on the image but not yet holding its mutex: closing the
// window then would free the record under it.
TEST(Dispatch, AnImageWhoseTaskHasNotStartedIsNotClosed)
{
    Image image(PAINT);
    // The mutex stays free here, so the thread field alone has to keep the window open.
    image.r->taskThread = (HANDLE)1;
    image.Command(IDM_FILE_CLOSE);
    image.Command(IDM_WINDOW_CLOSEALL);
    EXPECT_TRUE(IsWindow(image.child));
    // With the field cleared, the same close command goes through, which shows that it was the
    // field that held it back.
    image.r->taskThread = NULL;
    image.Command(IDM_FILE_CLOSE);
    EXPECT_FALSE(IsWindow(image.child));
}

TEST(Dispatch, APlayingQueueSkipsTheDialogUnlessADialogLineAsksForIt)
{
    Image image(PAINT);
    // The queue lives on the stack while tlsQueue points to it, so the pointer is set back to null
    // before the test returns; otherwise the next test would work with a queue that no longer
    // exists.
    QUEUESTRUCT queue = {};
    queue.flags = QUEUE_PLAYING;
    tlsQueue = &queue;
    TakeTraces();
    image.Command(IDM_VIEW_GRID);
    EXPECT_EQ(Joined(TakeTraces()), "");
    // With [DIALOG] the dialog runs; cancelled, the flag stays for the
    // player to see.
    queue.flags |= QUEUE_DIALOG;
    image.Command(IDM_VIEW_GRID);
    EXPECT_EQ(Joined(TakeTraces()), "GridOptionsDialog");
    EXPECT_TRUE(queue.flags & QUEUE_DIALOG);
    // Printing from a queue without [DIALOG] prints at once.
    queue.flags = QUEUE_PLAYING;
    image.Command(IDM_FILE_PRINT);
    EXPECT_EQ(Joined(TakeTraces()), "PrintImage");
    tlsQueue = nullptr;
}

TEST(Dispatch, UndoSuspendFromAQueueLeavesASuspendedImageSuspended)
{
    Image image(PAINT);
    int saved = UndoPreference;
    UndoPreference = 1;
    // The count is raised by hand without an undo step being made, so it goes back to 0 before the
    // window is closed.
    image.r->undoCount = 1;
    image.Command(IDM_EDIT_UNDOSUSPEND);
    EXPECT_TRUE(image.r->windowFlags & WIN_UNDOSUSPENDED);
    QUEUESTRUCT queue = {};
    queue.flags = QUEUE_PLAYING;
    tlsQueue = &queue;
    // In a playing queue the two ids are plain orders: suspend leaves the flag set and resume
    // leaves it clear, however often they come. Each is sent in a state where a toggle would give
    // the opposite result.
    image.Command(IDM_EDIT_UNDOSUSPEND);
    EXPECT_TRUE(image.r->windowFlags & WIN_UNDOSUSPENDED);
    image.Command(IDM_EDIT_UNDORESUME);
    EXPECT_FALSE(image.r->windowFlags & WIN_UNDOSUSPENDED);
    image.Command(IDM_EDIT_UNDORESUME);
    EXPECT_FALSE(image.r->windowFlags & WIN_UNDOSUSPENDED);
    tlsQueue = nullptr;
    // Interactively the command toggles.
    image.Command(IDM_EDIT_UNDORESUME);
    // The flag was clear before this resume, so it can be set now only because the command turned
    // it over.
    EXPECT_TRUE(image.r->windowFlags & WIN_UNDOSUSPENDED);
    image.r->undoCount = 0;
    UndoPreference = saved;
}

std::vector<std::string> Reported;
// Stands in for the message box: it notes title and text as one line and answers OK without
// waiting for a user. A null title leaves the part before the colon empty.
int CatchBox(HWND, const char *text, const char *title, UINT)
{
    Reported.push_back(std::string(title ? title : "") + ": " + text);
    return IDOK;
}

// The densitometer's sample table is (2r+1) squared entries of 8 bytes,
// none for the average method; a radius past the largest is refused.
TEST(Dispatch, DensitometerOptionsRemakeTheSampleTable)
{
    Image image(PAINT);
    QUEUESTRUCT queue = {};
    // A playing queue skips the dialog, so the command works directly from the method and radius
    // set below.
    queue.flags = QUEUE_PLAYING;
    tlsQueue = &queue;
    MessageBoxSink = CatchBox;
    int method = DensitometerMethod, radius = DensitometerRadius;
    DensitometerMethod = DENSITY_AVERAGE + 1;
    // By the rule above, radius 3 gives 7 by 7 or 49 entries, 392 bytes in all.
    DensitometerRadius = 3;
    image.Command(IDM_DENSITOMETER_OPTS);
    EXPECT_NE(DensitometerSamples, nullptr);
    DensitometerMethod = DENSITY_AVERAGE;
    image.Command(IDM_DENSITOMETER_OPTS);
    EXPECT_EQ(DensitometerSamples, nullptr);
    DensitometerMethod = DENSITY_AVERAGE + 1;
    // For this radius 2r+1 is 2147483649, already more than a 32-bit signed integer holds, before
    // it is even squared.
    DensitometerRadius = 1 << 30;
    image.Command(IDM_DENSITOMETER_OPTS);
    EXPECT_EQ(DensitometerSamples, nullptr);
    // One report in all also shows that the two earlier calls raised no message.
    ASSERT_EQ(Reported.size(), 1u);
    // Compares the 22 characters of the title with its colon and leaves the wording of the message
    // open.
    EXPECT_EQ(Reported[0].compare(0, 22, "Sample Area Too Large:"), 0) << Reported[0];
    Reported.clear();
    MessageBoxSink = nullptr;
    DensitometerMethod = method, DensitometerRadius = radius;
    tlsQueue = nullptr;
}

int BoxAnswer = IDOK;
// Notes the question as CatchBox does but gives the answer that the test has chosen in BoxAnswer.
int AnswerBox(HWND, const char *text, const char *title, UINT)
{
    Reported.push_back(std::string(title ? title : "") + ": " + text);
    return BoxAnswer;
}

// Clearing the clipboard asks first, unless a queue plays or the warning
// is off.
TEST(Dispatch, ClearingTheClipboardAsksFirst)
{
    Image image(PAINT);
    MessageBoxSink = AnswerBox;
    int warnings = WarningFlags;
    // Adds the one warning bit and leaves the others alone; the full set is put back at the end.
    WarningFlags |= WARN_CLEARCLIPBOARD;
    // A non-null image pointer makes the clipboard count as filled. It points to the clipboard's
    // own image member, so the test need not copy anything.
    ClipboardImage.vimage = &ClipboardImage.image;
    BoxAnswer = IDCANCEL;
    image.Command(IDM_FILE_CLIPCLEAR);
    ASSERT_EQ(Reported.size(), 1u);
    EXPECT_EQ(Reported[0], "Pellora: Erase Contents of Clipboard?");  // no title: the product name
    EXPECT_NE(ClipboardImage.vimage, nullptr);
    BoxAnswer = IDOK;
    image.Command(IDM_FILE_CLIPCLEAR);
    EXPECT_EQ(ClipboardImage.vimage, nullptr);
    QUEUESTRUCT queue = {};
    queue.flags = QUEUE_PLAYING;
    tlsQueue = &queue;
    ClipboardImage.vimage = &ClipboardImage.image;
    image.Command(IDM_FILE_CLIPCLEAR);
    EXPECT_EQ(ClipboardImage.vimage, nullptr);
    // Still the two questions from before: the queue's command cleared the clipboard without
    // asking.
    EXPECT_EQ(Reported.size(), 2u);
    tlsQueue = nullptr;
    // An empty clipboard is not cleared: the rules refuse.
    image.Command(IDM_FILE_CLIPCLEAR);
    // The queue is gone and the warning is still on, so a question would be asked here if the
    // command got that far.
    EXPECT_EQ(Reported.size(), 2u);
    Reported.clear();
    WarningFlags = warnings;
    MessageBoxSink = nullptr;
}

TEST(Dispatch, TheLassoEditorInDrawModeIsTheLayersToolbox)
{
    Image image(DRAW);
    int layers = LayersToolboxVisible, lasso = LassoToolboxVisible;
    image.Command(IDM_SHOW_LASSOEDIT);
    // The layers flag must turn while the lasso flag stays. The second command turns it back, so
    // the test leaves the toolbox as it found it.
    EXPECT_NE(LayersToolboxVisible, layers);
    EXPECT_EQ(LassoToolboxVisible, lasso);
    image.Command(IDM_SHOW_LASSOEDIT);
    EXPECT_EQ(LayersToolboxVisible, layers);
}

// The string table names each macro key's file in the queue folder.
TEST(Dispatch, MacroKeysPlayTheirQueueFileWhenItExists)
{
    Image image(PAINT);
    char saved[MAX_PATH];
    snprintf(saved, sizeof saved, "%s", QueuePath);
    // The slash is part of the path, since the file name is put straight behind it.
    snprintf(QueuePath, sizeof QueuePath, "%s/", WorldFolder.c_str());
    // Empty files are enough, as the test goes no further than the call that would play them.
    for (const char *name : {"MACRO_A.QUE", "CF2.QUE"}) {
        FILE *f = fopen((WorldFolder + "/" + name).c_str(), "w");
        ASSERT_TRUE(f);
        fclose(f);
    }
    TakeTraces();
    // Two files exist, so two of the six keys may play. The others are the first and last key of
    // both ranges and the key right before the second hit, where a shift by one in the string
    // numbers would show.
    struct { int id; const char *owners; } keys[] = {
        {IDM_MACRO_FIRST, ""}, {IDM_MACRO_FIRST + 9, "PlayNamedQueue"}, {IDM_MACRO_LAST, ""},
        {IDM_FKEY_FIRST + 12, ""}, {IDM_FKEY_FIRST + 13, "PlayNamedQueue"}, {IDM_FKEY_LAST, ""},
    };
    for (const auto &key : keys) {
        image.Command(key.id);
        EXPECT_EQ(Joined(TakeTraces()), key.owners) << key.id;
    }
    snprintf(QueuePath, sizeof QueuePath, "%s", saved);
}

TEST(Dispatch, HelpCommandsOpenTheHelpFile)
{
    Image image(PAINT);
    snprintf(HelpFile, sizeof HelpFile, "%s", "ZW.HLP");
    snprintf(HelpTopic, sizeof HelpTopic, "%s", "Masks");
    // Forgets earlier help requests, so that the five counted below come from this test.
    ShellClearRecords();
    for (int id : {IDM_HELP_CONTENTS, IDM_HELP_SEARCH, IDM_HELP_ONHELP, IDM_HELP_FIND, IDM_HELP_CONTEXT})
        image.Command(id);
    std::vector<HelpRequest> asked = ShellHelpRequests();
    ASSERT_EQ(asked.size(), 5u);
    // In the order of the ids sent above, so that request i belongs to command i.
    const UINT commands[] = {HELP_CONTENTS, HELP_PARTIALKEY, HELP_HELPONHELP, HELP_KEY, HELP_CONTEXT};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(asked[i].command, commands[i]);
        EXPECT_EQ(asked[i].file, "ZW.HLP");
    }
    // The find command passes the topic on as its key, while the context command passes its own id
    // as the number of the topic.
    EXPECT_EQ(asked[3].key, "Masks");
    EXPECT_EQ(asked[4].data, (ULONG_PTR)IDM_HELP_CONTEXT);
}

// Command ids whose owner is built: what each one changes.
struct EffectRow {
    int id;
    Mode mode;
    const char *what;
    // A plain function pointer, so the checks in the table capture nothing; they get the image as
    // an argument and read the rest from global state.
    bool (*done)(Image &image);
};

// Asks the MDI client for its active child, because focus may lie elsewhere.
HWND Active()
{
    return (HWND)SendMessage(hwndMDIClient, WM_MDIGETACTIVE, 0, 0);
}

// The checks rely on the starting values the test sets before each command: the scroll tool, no
// fill button, toolbox and layers shown, status bar hidden. A status bar flag of 1 afterwards
// therefore means that the command turned it.
const EffectRow Effects[] = {
    {IDM_TOOL_ZOOM, PAINT, "the zoom tool", [](Image &) { return UiToolState.currentTool == IDM_TOOL_ZOOM; }},
    {IDM_TOOL_PICK, DRAW, "the pick tool for tool and object tool",
     [](Image &) { return UiToolState.currentTool == IDM_TOOL_PICK && UiToolState.currentObjectTool == IDM_TOOL_PICK; }},
    {IDM_FILL_SOLID, PAINT, "solid fill", [](Image &) { return UiToolState.fillButton == IDM_FILL_SOLID; }},
    {IDM_APPLY_RAMPS, PAINT, "ramp fill", [](Image &) { return UiToolState.fillButton == IDM_APPLY_RAMPS; }},
    {IDM_APPLY_NONE, DRAW, "no fill", [](Image &) { return UiToolState.fillButton == IDM_APPLY_NONE; }},
    {IDM_FILL_BITMAPSEL, PAINT, "bitmap fill", [](Image &) { return UiToolState.fillButton == IDM_APPLY_BITMAP; }},
    {IDM_FILE_CLOSE, PAINT, "the window closed", [](Image &i) { return !IsWindow(i.child); }},
    {IDM_WINDOW_CLOSEALL, PAINT, "every window closed", [](Image &i) { return !IsWindow(i.child); }},
    {IDM_WINDOW_CLOSEFRAME, PAINT, "every window closed", [](Image &i) { return !IsWindow(i.child); }},
    {IDM_FILE_SAVE, PAINT, "nothing: passed on", [](Image &i) { return IsWindow(i.child) != 0; }},
    {IDM_ENTER_DRAWMODE, PAINT, "draw mode", [](Image &i) { return (i.r->stateFlags & STATE_DRAWMODE) != 0; }},
    {IDM_ENTER_PAINTMODE, DRAW, "paint mode", [](Image &i) { return !(i.r->stateFlags & STATE_DRAWMODE); }},
    {IDM_VIEW_ZOOMIN, PAINT, "zoomed in", [](Image &i) { return GetWindowTextString(i.child).find(" (2:1) ") == 0; }},
    {IDM_VIEW_SELECT + 1, PAINT, "the second zoom of the list",
     [](Image &i) { return GetWindowTextString(i.child).find(" (4:1) ") == 0; }},
    {IDM_CALC_FIRST + 5, PAINT, "the merge mode", [](Image &) { return UiToolState.mergeMode == IDM_CALC_FIRST + 5; }},
    {IDM_SHOW_TOOLBOX, PAINT, "the toolbox hidden", [](Image &) { return ToolboxVisible == 0; }},
    {IDM_SHOW_STATUSBAR, PAINT, "the status bar flag turned", [](Image &) { return StatusWindowVisible == 1; }},
    {IDM_SHOW_LAYERS, DRAW, "the layers flag turned", [](Image &) { return LayersToolboxVisible == 0; }},
    {IDM_WINDOW_NEXT, PAINT, "the other window active", [](Image &i) { return Active() != i.child; }},
    {IDM_WINDOW_TILE, PAINT, "the windows side by side", [](Image &i) {
         // Compares the top left corners of this window and the next one below it. If there is no
         // next window, it is compared with itself and the check fails.
         RECT a, b;
         GetWindowRect(i.child, &a);
         GetWindowRect(GetWindow(i.child, GW_HWNDNEXT) ? GetWindow(i.child, GW_HWNDNEXT) : i.child, &b);
         return a.left != b.left || a.top != b.top;
     }},
};

TEST(Dispatch, EachBuiltCommandDoesItsWork)
{
    for (const EffectRow &row : Effects) {
        SCOPED_TRACE(std::to_string(row.id) + ": " + row.what);
        // A second window under the first, for the window commands.
        NewImage(200, 150);
        // Created after the other window, so it lies on top and is active; its destructor closes
        // both.
        Image image(row.mode);
        ASSERT_TRUE(image.r);
        // Set after the mode switch in the constructor, which brings in tools of its own and would
        // overwrite these.
        UiToolState.currentTool = IDM_TOOL_MOVER;
        UiToolState.fillButton = 0;
        ToolboxVisible = 1, StatusWindowVisible = 0, LayersToolboxVisible = 1;
        image.Command(row.id);
        EXPECT_TRUE(row.done(image));
    }
}

// Which commands a recording queue receives. The queue also plays, so that
// every dialog is skipped and each command runs to its end.
struct RecordRow {
    int id;
    Mode mode;
    bool selection;
    // Not always the id that was sent: IDM_SHOW_LASSOEDIT in draw mode is recorded as
    // IDM_SHOW_LAYERS, the toolbox it really turns.
    int recorded;                // the id recorded, 0 for none
};

// A 0 covers different reasons: a command that is not meant for a queue, one that failed and one
// that was refused. IDM_ARRANGE_FRONT stands here twice to show that the selection alone decides
// whether it is recorded.
const RecordRow Recorded[] = {
    {IDM_TOOL_MOVER, PAINT, false, IDM_TOOL_MOVER},
    {IDM_TOOL_ZOOM, PAINT, false, IDM_TOOL_ZOOM},
    {IDM_TOOL_RECT, PAINT, false, IDM_TOOL_RECT},
    {IDM_APPLY_EDGES, DRAW, true, IDM_APPLY_EDGES},
    {IDM_APPLY_SHADOW, DRAW, true, IDM_APPLY_SHADOW},
    {IDM_TEXT_OPTIONS, DRAW, true, IDM_TEXT_OPTIONS},
    {IDM_DENSITOMETER_OPTS, PAINT, false, IDM_DENSITOMETER_OPTS},
    {IDM_FILE_PRINT, PAINT, false, 0},  // printed from the queue, not recorded again
    {IDM_FILE_PRINTSETUP, PAINT, false, IDM_FILE_PRINTSETUP},
    {IDM_FILE_PAGESETUP, PAINT, false, IDM_FILE_PAGESETUP},
    {IDM_PREFS_DISPLAY, PAINT, false, 0},
    {IDM_PREFS_CALIB, PAINT, false, IDM_PREFS_CALIB},
    {IDM_FILE_OPEN, PAINT, false, 0},  // the open failed
    {IDM_FILE_CLOSE, PAINT, false, IDM_FILE_CLOSE},
    {IDM_ENTER_DRAWMODE, PAINT, false, 0},
    {IDM_WINDOW_REFRESH, PAINT, false, IDM_WINDOW_REFRESH},
    {IDM_VIEW_PAGE, PAINT, false, IDM_VIEW_PAGE},
    {IDM_VIEW_SELECT, PAINT, false, 0},
    {IDM_VIEW_ZOOMIN, PAINT, false, IDM_VIEW_ZOOMIN},
    {IDM_VIEW_FULL, PAINT, false, IDM_VIEW_FULL},
    {IDM_VIEW_GRID, PAINT, false, IDM_VIEW_GRID},
    {IDM_IMAGE_ALPHAMASK, PAINT, false, IDM_IMAGE_ALPHAMASK},
    {IDM_IMAGE_COLORPLANE, PAINT, false, IDM_IMAGE_COLORPLANE},
    {IDM_CALC_FIRST + 4, PAINT, false, IDM_CALC_FIRST + 4},
    {IDM_WINDOW_TILE, PAINT, false, IDM_WINDOW_TILE},
    {IDM_SHOW_TOOLBOX, PAINT, false, IDM_SHOW_TOOLBOX},
    {IDM_SHOW_LASSOEDIT, DRAW, false, IDM_SHOW_LAYERS},
    {IDM_WINDOW_NEXT, PAINT, false, 0},
    {IDM_LAYERS_OPTIONS, PAINT, false, IDM_LAYERS_OPTIONS},
    {IDM_NODE_FIRST, DRAW, true, IDM_NODE_FIRST},
    {IDM_MASK_INVERT, PAINT, false, IDM_MASK_INVERT},
    {IDM_MASK_REFRESH, PAINT, false, 0},
    {IDM_ARRANGE_FRONT, DRAW, true, IDM_ARRANGE_FRONT},  // the object layer's, on the default path
    {IDM_ARRANGE_FRONT, DRAW, false, 0},                 // refused: nothing selected
};

// Picks the recording lines out of all traces; the prefix with its space is 19 characters long and
// the id runs from there to the colon. "RecordQueueCommand 2108: x" gives "2108". Ids are joined
// by spaces, so a command recorded twice gives "2108 2108" and fails the comparison.
std::string RecordedIds(const std::vector<std::string> &traces)
{
    std::string ids;
    for (const std::string &t : traces)
        if (t.compare(0, 19, "RecordQueueCommand ") == 0)
            ids += (ids.empty() ? "" : " ") + t.substr(19, t.find(':') - 19);
    return ids;
}

TEST(Dispatch, ARecordingQueueGetsEachCommandThatRan)
{
    for (const RecordRow &row : Recorded) {
        SCOPED_TRACE(row.id);
        Image image(row.mode, row.selection);
        QUEUESTRUCT queue = {};
        queue.flags = QUEUE_RECORDING | QUEUE_PLAYING;
        tlsQueue = &queue;
        TakeTraces();
        image.Command(row.id);
        // Cleared before the row ends, so that closing this window and opening the next do not run
        // under the queue.
        tlsQueue = nullptr;
        EXPECT_EQ(RecordedIds(TakeTraces()), row.recorded ? std::to_string(row.recorded) : "");
    }
}

// Ctrl+F2 turns recording on and off, in paint mode only.
TEST(Dispatch, TheRecordCommandTogglesTheQueuesRecording)
{
    Image image(PAINT);
    QUEUESTRUCT queue = {};
    // The queue starts with no flags, neither playing nor recording, so the first key press has to
    // turn recording on.
    tlsQueue = &queue;
    RunScript({"key ctrl+F2", "wait"});
    EXPECT_TRUE(queue.flags & QUEUE_RECORDING);
    RunScript({"key ctrl+F2", "wait"});
    EXPECT_FALSE(queue.flags & QUEUE_RECORDING);
    // Recording is off at this point, so a key press that still worked in draw mode would set the
    // flag and be noticed.
    SendMessage(hwndFrame, WM_COMMAND, IDM_ENTER_DRAWMODE, 0);
    RunScript({"key ctrl+F2", "wait"});
    EXPECT_FALSE(queue.flags & QUEUE_RECORDING);
    tlsQueue = nullptr;
}

}  // namespace
