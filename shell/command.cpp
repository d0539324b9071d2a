// The command dispatcher: every command of the program, from the menus,
// accelerators, tool windows and queue lines, reaches its owner here. This
// file holds the entry, the steps the handlers share, and the tool,
// macro-key and file commands with the switch between draw and paint mode;
// cmdfamily.cpp holds the other families.
#include "shell/command.h"
#include "resources/commands.h"
#include "imagestore/imagestore.h"
#include "display/display.h"
#include "objects/objects.h"
#include "objects/objio.h"
#include "objects/layers.h"
#include "raster/raster.h"
#include "raster/color.h"
#include "raster/filltool.h"
#include "raster/palette.h"
#include "raster/rowops.h"
#include "zovcc/zovcc.h"

#include <string.h>

// The saved tool of the scroll-tool toggle (0 none), and the brush and
// Lasso toolboxes' shown flags across a change to draw mode. Changed by
// whichever thread runs the command.
static int ScrollToolSaved;
// EnterDrawMode stores both flags and EnterPaintMode copies them back, so a stay in draw mode does
// not lose which toolboxes the user had open.
static int BrushToolboxWasShown, LassoToolboxWasShown;

// ---- Steps the handlers share ----

bool CmdDrawMode(const CMDSTRUCT *c)
{
    // With an image, its own flag decides; the mode in the tool state counts only when the command
    // has no image. The two can differ, so handlers ask here instead of reading tools->mode.
    if (c->record)
        return (c->record->stateFlags & STATE_DRAWMODE) != 0;
    return c->tools && c->tools->mode == DrawingMode;
}

// False when the command runs without a queue, so callers need no test of their own.
bool CmdPlaying(const CMDSTRUCT *c)
{
    return c->queue && (c->queue->flags & QUEUE_PLAYING);
}

// True only for a playing line without the dialog flag: the handler then takes the values already
// in the tool state as the answer. Playing with QUEUE_DIALOG gives false, and so does not playing,
// whatever the flag says.
bool CmdSkipDialog(const CMDSTRUCT *c)
{
    return CmdPlaying(c) && !(c->queue->flags & QUEUE_DIALOG);
}

// Uses up the flag once the handler has its answer. For a playing queue CmdSkipDialog turns true
// after this call, so a handler must make its dialog decisions first.
void CmdClearDialog(const CMDSTRUCT *c)
{
    if (c->queue)
        c->queue->flags &= ~(DWORD)QUEUE_DIALOG;
}

// Does nothing unless the queue is recording, so handlers call it unconditionally. Where a
// cancelled dialog must leave no line in the queue, the handler has to return before it gets here.
void CmdRecord(const CMDSTRUCT *c, int id)
{
    if (c->queue && (c->queue->flags & QUEUE_RECORDING))
        RecordQueueCommand(c->target, c->queue, NULL, id, 3);
}

bool CmdEnabled(const CMDSTRUCT *c)
{
    return IsCommandEnabled(c->record, c->id) != 0;
}

// Builds wParam from c->id and c->code, not from c->wParam, so an id that a handler has changed
// reaches the object layer in its new form. Handlers that pass c->wParam on send the id as it
// first arrived.
LRESULT CmdToObjects(const CMDSTRUCT *c)
{
    return ObjectWindowMessage(c->target, c->message, MAKEWPARAM(c->id, c->code), c->lParam);
}

// Serves ids without a handler and is the last step of several handlers. Outside draw mode it
// returns 1, meaning not handled; a disabled command returns 0 and is neither run nor recorded.
// Otherwise the object layer's result is returned, and the command is recorded whatever that
// result is.
LRESULT CmdDefault(CMDSTRUCT *c)
{
    if (!CmdDrawMode(c))
        return 1;
    if (!CmdEnabled(c))
        return 0;
    LRESULT result = CmdToObjects(c);
    UpdateToolbarButtons(c->record);
    CmdRecord(c, c->id);
    return result;
}

// Runs another command through the whole dispatcher. DoCommand builds a new CMDSTRUCT from
// c->target, so changes the inner command makes to its id or record fields do not come back to the
// caller; changes to the tool state and the image do.
LRESULT CmdAgain(const CMDSTRUCT *c, int id, int code, LPARAM lParam)
{
    return DoCommand(c->target, WM_COMMAND, MAKEWPARAM(id, code), lParam);
}

// Leaves a button that is already checked alone unless always is set, and accepts a toolbox that
// does not exist. The range first to last is the group in which id becomes the checked button.
void ToolGroup(HWND toolWindow, int first, int last, int id, bool always)
{
    if (!toolWindow)
        return;
    if (always || !SendDlgItemMessage(toolWindow, id, BM_GETCHECK, 0, 0))
        EnableGroupButton(toolWindow, first, last, id);
}

// ObjectTool asks this to keep a tool change from the object layer while a frame or paste overlay
// is up.
static bool OverlayUp(const CMDSTRUCT *c)
{
    return c->tools->overlayMode == OVERLAY_FRAME || c->tools->overlayMode == OVERLAY_PASTE;
}

// Asks the object layer to fill a tool-state block from the selected
// object; a playing queue keeps the values of its line.
static void LoadFromSelection(const CMDSTRUCT *c, int request, void *block)
{
    // The test is for playing, not for CmdSkipDialog: a played line that does open its dialog must
    // show the values of the line, not those of the selected object.
    if (!CmdPlaying(c))
        ObjectWindowMessage(c->target, WM_COMMAND, request, (LPARAM)block);
}

// c->child is set only when the command has an image, so without one there is no title to change.
static void SetMdiTitle(const CMDSTRUCT *c)
{
    if (c->child)
        SetWindowText(c->child, GetImageWindowTitle(c->child));
}

// ---- Tools and toolbox ----

static LRESULT ScrollToolToggle(CMDSTRUCT *c)
{
    // The first call stores the current tool and selects the mover; the next finds the mover
    // current and brings the stored tool back. With the brush current, the brush id is saved on
    // the first call and run as a command on the second.
    TOOLSTATESTRUCT *t = c->tools;
    if (t->currentTool == IDM_TOOL_MOVER) {
        int saved = ScrollToolSaved;
        // Cleared before the nested command, so the saved tool is used once. If it was already 0,
        // the mover simply stays current.
        ScrollToolSaved = 0;
        if (saved)
            CmdAgain(c, saved, c->code, 0);
    } else {
        ScrollToolSaved = t->currentTool;
        ToolGroup(hwndToolbox, IDM_TOOL_MOVER, 2109, IDM_TOOL_MOVER, true);
        t->currentTool = IDM_TOOL_MOVER;
    }
    UpdateImageUI(c->record);
    CmdRecord(c, c->id);
    return 0;
}

// Changes currentTool alone: currentObjectTool keeps its value and the object layer is not told.
static LRESULT ZoomTool(CMDSTRUCT *c)
{
    ToolGroup(hwndToolbox, IDM_TOOL_MOVER, 2109, c->id, false);
    c->tools->currentTool = c->id;
    UpdateImageUI(c->record);
    CmdRecord(c, c->id);
    return 0;
}

static LRESULT ObjectTool(CMDSTRUCT *c)
{
    TOOLSTATESTRUCT *t = c->tools;
    ToolGroup(hwndToolbox, IDM_TOOL_MOVER, 2109, c->id, false);
    FillToolCommand(c->target, 10);
    t->currentTool = c->id;
    // While an overlay is up the new tool becomes current, but currentObjectTool keeps its value
    // and the object layer does not get the message, so the result is 0 instead of the layer's
    // own.
    bool overlay = OverlayUp(c);
    if (!overlay)
        t->currentObjectTool = c->id;
    UpdateImageUI(c->record);
    CmdRecord(c, c->id);
    return overlay ? 0 : ObjectWindowMessage(c->target, c->message, c->wParam, c->lParam);
}

static LRESULT FillKind(CMDSTRUCT *c)
{
    // The solid fill has its button in the flyout; the other kinds of this range are checked in
    // the toolbox group. The button and fillButton change in both modes, as CmdDefault turns paint
    // mode away only afterwards.
    if (c->id == IDM_FILL_SOLID)
        ToolGroup(hwndFillFlyout, IDM_FILL_SOLID, IDM_APPLY_NONE, c->id, false);
    else
        ToolGroup(hwndToolbox, IDM_FILL_SOLID, IDM_APPLY_EFX, c->id, false);
    c->tools->fillButton = c->id;
    UpdateImageUI(c->record);
    return CmdDefault(c);
}

static LRESULT FillTypeButton(CMDSTRUCT *c)
{
    // The flyout ids share this handler, and from here on they all count as IDM_APPLY_EFX, for the
    // button as well as for the flyout.
    c->id = IDM_APPLY_EFX;
    if (!CmdDrawMode(c)) {
        ToolGroup(hwndFillFlyout, IDM_FILL_SOLID, IDM_APPLY_NONE, c->id, false);
        c->tools->fillButton = c->id;
        UpdateImageUI(c->record);
        return CmdDefault(c);
    }
    // In draw mode the command only opens the flyout, after the toolbox fill has been synchronised
    // with the selection. Nothing is applied or recorded, and with the toolbox hidden nothing
    // happens.
    if (hwndToolbox && IsWindowVisible(hwndToolbox)) {
        SyncToolboxFillFromSelection(c->record);
        ShowFillFlyout(hwndToolbox, c->id);
    }
    return 0;
}

static LRESULT NoFill(CMDSTRUCT *c)
{
    // Tested here although CmdDefault tests it again: the button and fillButton are changed before
    // that call, and a disabled command must leave them as they were.
    if (!CmdEnabled(c))
        return 0;
    ToolGroup(hwndToolbox, IDM_FILL_SOLID, IDM_APPLY_EFX, c->id, false);
    c->tools->fillButton = c->id;
    UpdateImageUI(c->record);
    return CmdDefault(c);
}

// Returning 0 marks the command as handled, so it does not fall through to CmdDefault and the
// object layer.
static LRESULT NothingToDo(CMDSTRUCT *)
{
    return 0;
}

// Returns 1 in both modes. Without a table row the id would go to CmdDefault, which in draw mode
// passes it to the object layer.
static LRESULT NotHandled(CMDSTRUCT *)
{
    return 1;
}

static LRESULT ColorSwatch(CMDSTRUCT *c)
{
    TOOLSTATESTRUCT *t = c->tools;
    // IDM_COLOR_PRIMARY2 is a second id for the primary colour. Only the local id is mapped; c->id
    // keeps its value for CmdDefault.
    int id = c->id == IDM_COLOR_PRIMARY2 ? IDM_COLOR_PRIMARY : c->id;
    COLORSTRUCT *color = id == IDM_COLOR_CANVAS ? &t->canvasColor
                         : id == IDM_COLOR_PRIMARY ? &t->primaryColor : &t->secondaryColor;
    // A nonzero lParam or code means that a control sent the command, and the picker opens. A call
    // with both 0, such as the one at the end of EnterPaintMode, picks nothing and goes on to
    // repaint the swatch.
    bool interactive = c->lParam || c->code;
    if (interactive && id != IDM_COLOR_CANVAS && CmdDrawMode(c) && !CmdSkipDialog(c))
        LoadFromSelection(c, id == IDM_COLOR_PRIMARY ? IDM_GET_PRIMARY : IDM_GET_SECONDARY, color);
    if (interactive) {
        // For a control's WM_COMMAND lParam is the control's window handle, which tells whether
        // the flyout's button asked and so which window owns the picker.
        bool fromFlyout = hwndFillFlyout && (HWND)c->lParam == GetDlgItem(hwndFillFlyout, IDM_FILL_SOLID);
        int answer = PickColor(fromFlyout ? hwndFillFlyout : hwndFrame, color, ColorChooser);
        // Comes before the answer is tested, so that a cancelled picker passes through it too.
        // BitmapFill and RampEdit keep the same order after their dialogs.
        if (fromFlyout)
            SetFlyoutMouseHook(0);
        if (answer != 1)
            return 0;
    } else if (CmdSkipDialog(c)) {
        RefreshColorRecord(color, c->record);
    }
    CmdClearDialog(c);
    PaintToolboxSwatch(hwndToolbox, id, color);
    return CmdDefault(c);
}

static LRESULT EdgeStyle(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    TOOLSTATESTRUCT *t = c->tools;
    if (!CmdPlaying(c)) {
        // The secondary colour is only the starting value: it is set before the selection is read,
        // so that values from a selected object can replace it.
        t->edge.color = t->secondaryColor;
        LoadFromSelection(c, IDM_GET_EDGE, &t->edge);
    }
    if (!CmdSkipDialog(c) && EdgeStyleDialog(hwndFrame, &t->edge) != 1)
        return 0;
    UpdateImageUI(c->record);
    CmdClearDialog(c);
    // Unlike CmdDefault, this has no draw mode test: an enabled command goes to the object layer
    // in either mode.
    LRESULT result = ObjectWindowMessage(c->target, c->message, c->wParam, c->lParam);
    UpdateToolbarButtons(c->record);
    CmdRecord(c, c->id);
    return result;
}

static LRESULT BitmapFill(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    TOOLSTATESTRUCT *t = c->tools;
    // The object layer decides whether a file has to be chosen: a nonzero answer opens the
    // chooser, 0 goes straight on to applying the fill.
    if (ObjectWindowMessage(c->target, c->message, IDM_GET_BITMAPFILL, (LPARAM)t->bitmapFill)) {
        int chosen = ChooseBitmapObjectFile(hwndFillFlyout, t->bitmapFill);
        SetFlyoutMouseHook(0);
        if (chosen != 1)
            return 0;
    }
    LRESULT result = ObjectWindowMessage(c->target, c->message, IDM_APPLY_BITMAP, c->lParam);
    t->fillButton = c->id;
    return result;
}

static LRESULT RampEdit(CMDSTRUCT *c)
{
    TOOLSTATESTRUCT *t = c->tools;
    if (!CmdPlaying(c) && CmdDrawMode(c))
        LoadFromSelection(c, IDM_GET_FILLRAMP, &t->fillRamp);
    int answer = ColorPaletteDialog(hwndFillFlyout, t->palette, NULL, &t->fillRamp, 3);
    SetFlyoutMouseHook(0);
    if (answer == 1)
        return CmdDefault(c);
    // A cancelled dialog returns 1 only for a playing line that carries the dialog flag; in the
    // other cases it returns 0, as a handled command.
    return CmdPlaying(c) && (c->queue->flags & QUEUE_DIALOG) ? 1 : 0;
}

static LRESULT TextOptions(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    LoadFromSelection(c, IDM_GET_TEXT, c->tools->textOptions);
    LRESULT result = ObjectWindowMessage(c->target, c->message, c->wParam, c->lParam);
    UpdateToolbarButtons(c->record);
    CmdRecord(c, c->id);
    return result;
}

static LRESULT BitmapFillChosen(CMDSTRUCT *c)
{
    // Only the button state follows the choice here; nothing is sent to the object layer or
    // recorded.
    ToolGroup(hwndToolbox, IDM_FILL_SOLID, IDM_APPLY_EFX, IDM_APPLY_BITMAP, false);
    c->tools->fillButton = IDM_APPLY_BITMAP;
    UpdateImageUI(c->record);
    return 0;
}

static LRESULT ShadowStyle(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    TOOLSTATESTRUCT *t = c->tools;
    // The selected object's shadow is read into the tool state before the dialog opens, so the
    // dialog starts from it and the same block is then handed to the object layer.
    LoadFromSelection(c, IDM_GET_SHADOW, t->shadow);
    if (!CmdSkipDialog(c) && ShadowStyleDialog(c->target, t->shadow) != 1)
        return 0;
    ObjectWindowMessage(c->target, WM_COMMAND, IDM_APPLY_SHADOW, (LPARAM)t->shadow);
    CmdClearDialog(c);
    CmdRecord(c, c->id);
    return 0;
}

static LRESULT LassoNew(CMDSTRUCT *c)
{
    // In draw mode the command becomes another one, and the object layer and the recorded line
    // both get the new id. In paint mode CmdDefault returns 1.
    if (CmdDrawMode(c))
        c->id = IDM_EDIT_SELECTNEXT;
    return CmdDefault(c);
}

static LRESULT PaletteReload(CMDSTRUCT *c)
{
    // A file that cannot be read leaves the palette as it was.
    ReadPaletteFile(c->tools->fileNames[ToolFilePalette], c->tools->palette);
    RedrawPaletteBar();
    return 0;
}

static LRESULT DensitometerOptionsCmd(CMDSTRUCT *c)
{
    if (!CmdSkipDialog(c) && DensitometerOptionsDialog(hwndFrame, DensitometerOptions) != 1)
        return 0;
    // The samples are resized before the visible densitometer is hidden and shown again, so it
    // comes back with the new settings. A hidden one stays hidden.
    ResizeDensitometerSamples(DensitometerMethod, DensitometerRadius);
    if (DensitometerVisible) {
        DensitometerHide();
        DensitometerShow();
    }
    CmdClearDialog(c);
    CmdRecord(c, c->id);
    return 0;
}

static LRESULT ToolTipPreference(CMDSTRUCT *)
{
    EnableToolTips(ToolTipsPreference != 0);
    return 0;
}

static LRESULT MacroKey(CMDSTRUCT *c)
{
    // The command id is also the id of the string resource that holds the queue's name, so each
    // macro or function key id needs a string under the same number.
    return PlayNamedQueue(c->target, GetResString((UINT)c->id));
}

// ---- File ----

static LRESULT FileNew(CMDSTRUCT *c)
{
    TOOLSTATESTRUCT *t = c->tools;
    int answer = NewImageDialog(hwndFrame, &t->newImage);
    // Painted before the answer is tested, so the swatch matches canvasColor after a cancelled
    // dialog as well.
    PaintToolboxSwatch(hwndToolbox, IDM_COLOR_CANVAS, &t->canvasColor);
    if (answer != 1)
        return 0;
    CmdClearDialog(c);
    CmdRecord(c, c->id);
    // Set after the dialog, so the screen's aspect replaces whatever the block held.
    t->newImage.pixelAspect = (WORD)ScreenAspect[0];
    HWND child = NewVImage(hwndFrame, &t->newImage, 1);
    // The new image's record comes from its own window; c->record still means the image the
    // command was sent to, or none. The steps below must therefore use the local record.
    IMAGEWINSTRUCT *record = child ? (IMAGEWINSTRUCT *)GetWindowLongPtr(child, 0) : NULL;
    if (!record)
        return 0;
    LONG preset = t->newImage.preset;
    // For these two presets the new image is filled from a clipboard, and the paste's result is
    // returned without the refresh steps below.
    if (preset == PRESET_CLIPBOARDCOPY || preset == PRESET_SYSCLIPBDCOPY)
        return PasteFromClipboard(record->canvas, &ClipboardImage, preset);
    RefreshLayersList(record);
    RedrawWindow(record->canvas, NULL, NULL, RDW_INVALIDATE | RDW_NOERASE);
    UpdateImageUI(record);
    return 0;
}

static LRESULT FileOpen(CMDSTRUCT *c)
{
    // Serves both the open command and dropped files; anything but the answer 1 leaves the dialog
    // flag set and records nothing.
    if (OpenImageFile(c->target, c->id) == 1) {
        CmdClearDialog(c);
        CmdRecord(c, c->id);
    }
    return 0;
}

static LRESULT OpenObjects(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    // Only the plain open asks about unsaved objects, and a playing queue is not stopped by the
    // question.
    if (c->id == IDM_FILE_OPENOBJS && !CmdPlaying(c) && !QuerySaveObjectsOnClose(c->record))
        return 0;
    char *name = c->tools->fileNames[ToolFileObjects];
    if (ObjectFileDialog(name, c->id) != 1)
        return 0;
    StatusText(hwndFrame, "Reading Objects '%s'...", GetObjectsFileName(c->record));
    if (c->id == IDM_FILE_OPENOBJSNEW) {
        ReadObjectsFile(name, c->record, 0, 1);
        // The read can leave another image window active, so record and child are taken again from
        // the active one for the title and buttons below. Both become NULL if there is none, hence
        // the test after the branch. c->target is not changed.
        HWND active = GetActiveImageWindow();
        c->record = active ? (IMAGEWINSTRUCT *)GetWindowLongPtr(active, 0) : NULL;
        c->child = active;
    } else {
        ObjectWindowMessage(c->target, WM_COMMAND, IDM_FILE_OPEN, (LPARAM)name);
    }
    if (c->record) {
        StatusText(hwndFrame, "");
        SetMdiTitle(c);
        UpdateToolbarButtons(c->record);
    }
    return 0;
}

static LRESULT FileClose(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    // The player holds the image while it plays: the close must not wait for it.
    if (CmdPlaying(c) && c->record)
        ReleaseMutex(c->record->busyMutex);
    // The image window itself is asked whether it may close. The answer 0 keeps it open, and the
    // command is not recorded.
    if (!SendMessage(c->target, WM_QUERYENDSESSION, 0, 0))
        return 0;
    // Recorded before the window is destroyed, because the recorder is given c->target.
    CmdRecord(c, c->id);
    SendMessage(hwndMDIClient, WM_MDIDESTROY, (WPARAM)c->child, 0);
    return 0;
}

static LRESULT FileSave(CMDSTRUCT *c)
{
    if (!CmdDrawMode(c))
        return 1;
    // Sent through the dispatcher again under the new id, so SaveObjects makes the enabled test
    // and a recorded line names the object save, not this command.
    c->id = IDM_FILE_SAVEOBJS;
    return CmdAgain(c, c->id, c->code, c->lParam);
}

static LRESULT ExportBitmap(CMDSTRUCT *c)
{
    // The mask choice is global, so it is reset before each export; otherwise a choice left by an
    // earlier dialog would carry over.
    ImageDialogMaskChoice = MASKCHOICE_NONE;
    SaveImageCommand(c->target, c->id);
    return 0;
}

static LRESULT ExportClipboard(CMDSTRUCT *c)
{
    ExportBitmapToClipboard(c->target);
    return 0;
}

static LRESULT PageSetup(CMDSTRUCT *c);

static LRESULT FilePrint(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    // A played line without a dialog prints at once, before the page setup check and without being
    // recorded.
    if (CmdSkipDialog(c)) {
        PrintImage(c->record);
        return 0;
    }
    // An image without a page setup goes through that command first. If there is still none
    // afterwards, because it was cancelled or could not be allocated, printing is given up.
    if (c->record && !c->record->pageSetup) {
        CmdAgain(c, IDM_FILE_PAGESETUP, 0, 0);
        if (!c->record->pageSetup)
            return 0;
    }
    UpdateToolbarButtons(c->record);
    if (PrintSetupDialog(c->target, 0) == 1) {
        CmdClearDialog(c);
        CmdRecord(c, c->id);
    }
    return 0;
}

static LRESULT PrintSetup(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    PrintSetupDialog(c->target, 1);
    CmdClearDialog(c);
    CmdRecord(c, c->id);
    return 0;
}

static LRESULT FileExit(CMDSTRUCT *c)
{
    CmdRecord(c, c->id);
    // Posted, not sent, so this command returns before the frame starts to close.
    PostMessage(hwndFrame, WM_CLOSE, 0, 0);
    return 0;
}

static LRESULT SaveObjectsAs(CMDSTRUCT *c);

static LRESULT SaveObjects(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    // Without a document or a file name there is nowhere to save to yet, so the other handler
    // obtains a name.
    if (!c->doc || !c->doc->fileName[0])
        return SaveObjectsAs(c);
    // The question appears only when the user runs the command and its warning is switched on; a
    // playing queue saves without asking.
    if (!CmdPlaying(c) && (WarningFlags & WARN_SAVEOBJS) &&
        MessageBoxF(NULL, GetObjectsFileName(c->record), MB_OKCANCEL | MB_ICONQUESTION, "Save These Objects?") != IDOK)
        return 0;
    StatusText(hwndFrame, "Saving Objects '%s'...", GetObjectsFileName(c->record));
    CmdToObjects(c);
    StatusText(hwndFrame, "");
    UpdateToolbarButtons(c->record);
    CmdRecord(c, c->id);
    return 0;
}

static LRESULT SaveObjectsAs(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    char *name = c->tools->fileNames[ToolFileObjects];
    if (!CmdSkipDialog(c) && ObjectFileDialog(name, c->id) != 1)
        return 0;
    CmdClearDialog(c);
    // Only a full save under a new name renames the document; saving the selected objects leaves
    // its name alone. The name is set before the status line and title are updated, and snprintf
    // cuts it to the buffer and ends it with a zero.
    if (c->id == IDM_FILE_SAVEOBJSAS && c->doc)
        snprintf(c->doc->fileName, sizeof c->doc->fileName, "%s", name);
    StatusText(hwndFrame, "Saving Objects '%s'...", GetObjectsFileName(c->record));
    ObjectWindowMessage(c->target, WM_COMMAND, MAKEWPARAM(c->id, c->code), (LPARAM)name);
    StatusText(hwndFrame, "");
    SetMdiTitle(c);
    UpdateToolbarButtons(c->record);
    CmdRecord(c, c->id);
    return 0;
}

// Never recorded, and the [DIALOG] flag stays for the player to see.
static LRESULT Preferences(CMDSTRUCT *c)
{
    if (CmdPlaying(c))
        return 0;
    PreferencesDialog(hwndFrame, c->id);
    return 0;
}

static LRESULT Calibration(CMDSTRUCT *c)
{
    // Only the CMYK calibration depends on the enabled test; the display calibration can be run at
    // any time.
    if (c->id == IDM_PREFS_CMYK && !CmdEnabled(c))
        return 0;
    // Starts at 1 so that a played line without a dialog counts as accepted and still reaches the
    // clearing and recording below.
    int answer = 1;
    if (!CmdSkipDialog(c))
        answer = c->id == IDM_PREFS_CMYK ? CMYKCalibrationDialog(c->target, NULL)
                                         : DisplayCalibrationDialog(c->target, NULL);
    if (answer == 1) {
        CmdClearDialog(c);
        CmdRecord(c, c->id);
    }
    return 0;
}

static LRESULT ImportObjects(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    char *name = c->tools->fileNames[ToolFileImport];
    if (!CmdSkipDialog(c) && ObjectFileDialog(name, c->id) != 1)
        return 0;
    CmdClearDialog(c);
    char shortName[MAX_PATH];
    StatusText(hwndFrame, "Importing '%s'...", GetNameAndExt(name, shortName));
    ObjectWindowMessage(c->target, WM_COMMAND, c->wParam, c->lParam);
    StatusText(hwndFrame, "");
    UpdateToolbarButtons(c->record);
    CmdRecord(c, c->id);
    return 0;
}

static LRESULT NewObjects(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    if (!CmdPlaying(c) && !QuerySaveObjectsOnClose(c->record))
        return 0;
    ObjectWindowMessage(c->target, WM_COMMAND, IDM_FILE_NEW, c->lParam);
    // With an empty name the next SaveObjects goes to SaveObjectsAs instead of writing over the
    // old file. The title is refreshed after this for the same reason.
    if (c->doc)
        c->doc->fileName[0] = 0;
    SetMdiTitle(c);
    UpdateToolbarButtons(c->record);
    CmdRecord(c, c->id);
    return 0;
}

static LRESULT AlphaMaskFile(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    int answer;
    if (c->id == IDM_FILE_ALPHASAVE) {
        answer = AlphaMaskSaveCmd(c->target);
    } else {
        // A pending paste overlay gets its hook call before the mask is loaded; saving a mask does
        // not need it.
        if (c->tools->overlayMode == OVERLAY_PASTE)
            WarpToolHook(c->tools->warp, c->target, 5);
        answer = AlphaMaskLoadCmd(c->target, c->id);
    }
    if (answer == 1) {
        CmdClearDialog(c);
        CmdRecord(c, c->id);
    }
    return 0;
}

static LRESULT ClipboardFile(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    // Starts at 0 so that saving an empty clipboard does nothing and is not recorded.
    int answer = 0;
    if (c->id == IDM_FILE_CLIPLOAD)
        answer = LoadClipboardFromFile(c->target, &ClipboardImage);
    else if (ClipboardImage.vimage)
        answer = SaveClipboardToFile(c->target, &ClipboardImage);
    if (answer == 1) {
        CmdClearDialog(c);
        CmdRecord(c, c->id);
    }
    return 0;
}

static LRESULT ClipboardClear(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    // A playing queue, or a user who has switched this warning off, erases without the question.
    if (!CmdPlaying(c) && (WarningFlags & WARN_CLEARCLIPBOARD) &&
        MessageBoxF(NULL, NULL, MB_OKCANCEL | MB_ICONQUESTION, "Erase Contents of Clipboard?") != IDOK)
        return 0;
    FreeClipboardVImage(&ClipboardImage);
    CmdRecord(c, c->id);
    UpdateToolbarButtons(c->record);
    return 0;
}

static LRESULT ClipboardSystem(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    int answer = c->id == IDM_FILE_CLIPCOPYSYS ? CopyClipboardToSystem(c->target, &ClipboardImage)
                                               : CopySystemToClipboard(c->target, &ClipboardImage);
    // For these two calls 0 is the answer that gets recorded, where the file and dialog calls
    // above use 1.
    if (answer == 0)
        CmdRecord(c, c->id);
    return 0;
}

static LRESULT PageSetup(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    TOOLSTATESTRUCT *t = c->tools;
    // The dialog edits the copy in the tool state, filled here from the image's own setup. An
    // image without one starts from the tool state's values, with its own pixel aspect and a width
    // and height of 0. A played line without a dialog skips this, so its values are kept.
    if (!CmdSkipDialog(c) && c->record) {
        PAGESETUPSTRUCT block;
        if (c->record->pageSetup) {
            block = *c->record->pageSetup;
        } else {
            memcpy(&block, t->pageSetup, sizeof block);
            block.aspectX = c->record->pixelAspect;
            block.width = block.height = 0;
        }
        memcpy(t->pageSetup, &block, sizeof block);
    }
    if (!CmdSkipDialog(c) && PageSetupDialog(c->target, t->pageSetup) != 1) {
        UpdateToolbarButtons(c->record);
        return 0;
    }
    // The image's setup is written only after the dialog is accepted, so cancelling leaves it
    // untouched. A setup is allocated just for an image that has none, and if that fails the copy
    // is skipped.
    if (c->record) {
        PAGESETUPSTRUCT *setup = c->record->pageSetup ? c->record->pageSetup : AllocPageSetup(c->record, 1);
        if (setup)
            memcpy(setup, t->pageSetup, sizeof t->pageSetup);
    }
    CmdClearDialog(c);
    CmdRecord(c, c->id);
    UpdateToolbarButtons(c->record);
    return 0;
}

// ---- Draw mode and paint mode ----

static void ShowModeButton(int id)
{
    // A button that is already checked is not set again, and without a toolbox there is nothing to
    // show.
    if (hwndToolbox && !SendDlgItemMessage(hwndToolbox, id, BM_GETCHECK, 0, 0))
        EnableGroupButton(hwndToolbox, IDM_FILE_PAINTMODE, IDM_FILE_DRAWMODE, id);
}

// The image's menu items, title and object layer follow the new mode.
static void RefreshImageForMode(CMDSTRUCT *c)
{
    // Callers set t->mode and the image's STATE_DRAWMODE flag first: the message to the object
    // layer does not carry the new mode.
    BuildZoomMenu(c->target, GetMenu(hwndFrame));
    SetMdiTitle(c);
    ObjectWindowMessage(c->target, WM_COMMAND, IDM_OBJ_MODECHANGE, 0);
}

static LRESULT EnterDrawMode(CMDSTRUCT *c)
{
    TOOLSTATESTRUCT *t = c->tools;
    ShowModeButton(IDM_FILE_DRAWMODE);
    // Nothing is switched only if the tool state and the image, when there is one, are both in
    // draw mode. If either is not, the whole change runs.
    if (t->mode == DrawingMode && (!c->record || (c->record->stateFlags & STATE_DRAWMODE))) {
        RefreshLayersToolbox(c->record);
        return 0;
    }
    SetImageMenu(1);
    // Stored before the Lasso toolbox is hidden, since hiding it may change the flag being saved.
    BrushToolboxWasShown = BrushToolboxVisible;
    LassoToolboxWasShown = LassoToolboxVisible;
    if (LassoToolboxVisible)
        HideLassoToolbox();
    // Each mode keeps its own pair of tools. The paint pair is put into rememberedIds before the
    // draw pair replaces it, so a brush that was current here is what EnterPaintMode brings back.
    // Storing after the assignments would lose it.
    t->rememberedIds[1] = t->currentTool;
    t->rememberedIds[2] = t->currentObjectTool;
    t->currentTool = t->returnCommand;
    t->currentObjectTool = t->drawObjectTool;
    t->mode = DrawingMode;
    if (c->record) {
        c->record->stateFlags |= STATE_DRAWMODE;
        RefreshImageForMode(c);
    }
    UpdateImageUI(c->record);
    return 0;
}

static LRESULT EnterPaintMode(CMDSTRUCT *c)
{
    TOOLSTATESTRUCT *t = c->tools;
    ShowModeButton(IDM_FILE_PAINTMODE);
    // The reverse of the test in EnterDrawMode: it returns early only if neither the tool state
    // nor the image is in draw mode.
    if (t->mode != DrawingMode && !(c->record && (c->record->stateFlags & STATE_DRAWMODE)))
        return 0;
    SetImageMenu(0);
    BrushToolboxVisible = BrushToolboxWasShown;
    LassoToolboxVisible = LassoToolboxWasShown;
    if (LassoToolboxVisible)
        ShowLassoToolbox();
    // The same exchange in the other direction: the draw pair is stored for the next EnterDrawMode
    // before the paint pair is taken back.
    t->returnCommand = t->currentTool;
    t->drawObjectTool = t->currentObjectTool;
    t->currentTool = t->rememberedIds[1];
    t->currentObjectTool = t->rememberedIds[2];
    t->transparency = t->fourValues[0];
    t->mode = PaintingMode;
    if (c->record) {
        c->record->stateFlags &= ~(DWORD)STATE_DRAWMODE;
        RefreshImageForMode(c);
    }
    UpdateImageUI(c->record);
    // With code and lParam 0 ColorSwatch opens no picker and just repaints the primary swatch. It
    // must come after the mode change: CmdDefault then sees paint mode and does not send the
    // colour to the object layer.
    CmdAgain(c, IDM_COLOR_PRIMARY, 0, 0);
    return 0;
}

// Each row covers the ids from first to last, both included; equal ends mean a single id. The
// first matching row wins, so a new range must not cover an id that a later row is meant to serve.
static const CMDHANDLER CommandHandlers[] = {
    {IDM_TOOL_MOVER, IDM_TOOL_MOVER, ScrollToolToggle},
    {IDM_TOOL_ZOOM, IDM_TOOL_ZOOM, ZoomTool},
    {IDM_TOOL_OVAL, IDM_TOOL_OVAL, ObjectTool},
    {IDM_TOOL_RECT, IDM_TOOL_TEXT, ObjectTool},
    {IDM_TOOL_PICK, IDM_TOOL_DRAW, ObjectTool},
    {IDM_FILL_SOLID, IDM_APPLY_RAMPS, FillKind},
    {IDM_APPLY_EFX, IDM_APPLY_EFX, FillTypeButton},
    {IDM_FILL_FLYOUT, IDM_FILL_FLYOUTLAST, FillTypeButton},
    {IDM_FILL_TRANSBUTTON, IDM_FILL_TRANSBUTTON, NothingToDo},
    {IDM_COLOR_CANVAS, IDM_COLOR_SECONDARY, ColorSwatch},
    {IDM_COLOR_PRIMARY2, IDM_COLOR_PRIMARY2, ColorSwatch},
    {IDM_APPLY_EDGES, IDM_APPLY_EDGES, EdgeStyle},
    {IDM_APPLY_BITMAP, IDM_APPLY_BITMAP, BitmapFill},
    {IDM_APPLY_BITMAPEDIT, IDM_APPLY_BITMAPEDIT, BitmapFill},
    {IDM_APPLY_NONE, IDM_APPLY_NONE, NoFill},
    {IDM_RAMP_EDIT, IDM_RAMP_EDIT, RampEdit},
    {IDM_TEXT_OPTIONS, IDM_TEXT_OPTIONS, TextOptions},
    {IDM_FILL_BITMAPSEL, IDM_FILL_BITMAPSEL, BitmapFillChosen},
    {IDM_APPLY_TRANSPARENCY, IDM_APPLY_TRANSPARENCY, NotHandled},
    {IDM_APPLY_SHADOW, IDM_APPLY_SHADOW, ShadowStyle},
    {IDM_LASSO_NEW, IDM_LASSO_NEW, LassoNew},
    {IDM_PALETTE_RELOAD, IDM_PALETTE_RELOAD, PaletteReload},
    {IDM_DENSITOMETER_OPTS, IDM_DENSITOMETER_OPTS, DensitometerOptionsCmd},
    {IDM_TOOLTIPS, IDM_TOOLTIPS, ToolTipPreference},
    {IDM_MACRO_FIRST, IDM_MACRO_LAST, MacroKey},
    {IDM_FKEY_FIRST, IDM_FKEY_LAST, MacroKey},
    {IDM_FILE_NEW, IDM_FILE_NEW, FileNew},
    {IDM_FILE_OPEN, IDM_FILE_OPEN, FileOpen},
    {IDM_FILE_DROPPED, IDM_FILE_DROPPED, FileOpen},
    {IDM_FILE_OPENOBJS, IDM_FILE_OPENOBJS, OpenObjects},
    {IDM_FILE_OPENOBJSNEW, IDM_FILE_OPENOBJSNEW, OpenObjects},
    {IDM_FILE_MERGEOBJS, IDM_FILE_MERGEOBJS, OpenObjects},
    {IDM_FILE_CLOSE, IDM_FILE_CLOSE, FileClose},
    {IDM_FILE_SAVE, IDM_FILE_SAVE, FileSave},
    {IDM_FILE_SAVEAS, IDM_FILE_SAVEAS, ExportBitmap},
    {IDM_FILE_EXPORTCLIP, IDM_FILE_EXPORTCLIP, ExportClipboard},
    {IDM_FILE_PRINT, IDM_FILE_PRINT, FilePrint},
    {IDM_FILE_PRINTSETUP, IDM_FILE_PRINTSETUP, PrintSetup},
    {IDM_FILE_EXIT, IDM_FILE_EXIT, FileExit},
    {IDM_FILE_PAINTMODE, IDM_FILE_PAINTMODE, NothingToDo},
    {IDM_FILE_ACQUIRE, IDM_FILE_UNNAMED, NothingToDo},
    {IDM_FILE_SAVEOBJS, IDM_FILE_SAVEOBJS, SaveObjects},
    {IDM_FILE_SAVEOBJSAS, IDM_FILE_SAVEOBJSAS, SaveObjectsAs},
    {IDM_FILE_SAVESELOBJS, IDM_FILE_SAVESELOBJS, SaveObjectsAs},
    {IDM_PREFS_LAST, IDM_PREFS_PLUGINS, Preferences},
    {IDM_PREFS_OBJECTS, IDM_PREFS_TOOLBAR, Preferences},
    {IDM_PREFS_WARN, IDM_PREFS_WARN, Preferences},
    {IDM_PREFS_CALIB, IDM_PREFS_CALIB, Calibration},
    {IDM_PREFS_CMYK, IDM_PREFS_CMYK, Calibration},
    {IDM_FILE_IMPORTAI, IDM_FILE_IMPORTAI, ImportObjects},
    {IDM_FILE_NEWOBJS, IDM_FILE_NEWOBJS, NewObjects},
    {IDM_FILE_ALPHASAVE, IDM_FILE_ALPHAAND, AlphaMaskFile},
    {IDM_FILE_CLIPLOAD, IDM_FILE_CLIPSAVE, ClipboardFile},
    {IDM_FILE_CLIPCLEAR, IDM_FILE_CLIPCLEAR, ClipboardClear},
    {IDM_FILE_CLIPCOPYSYS, IDM_FILE_CLIPSYSCOPY, ClipboardSystem},
    {IDM_FILE_PAGESETUP, IDM_FILE_PAGESETUP, PageSetup},
    {IDM_ENTER_DRAWMODE, IDM_ENTER_DRAWMODE, EnterDrawMode},
    {IDM_ENTER_PAINTMODE, IDM_ENTER_PAINTMODE, EnterPaintMode},
};

// Searches this table before the family table, so a row here hides a family row for the same id.
// NULL sends the command to CmdDefault.
static const CMDHANDLER *FindHandler(int id)
{
    for (const CMDHANDLER &h : CommandHandlers)
        if (id >= h.first && id <= h.last)
            return &h;
    for (int i = 0; i < FamilyHandlerCount; i++)
        if (id >= FamilyHandlers[i].first && id <= FamilyHandlers[i].last)
            return &FamilyHandlers[i];
    return NULL;
}

// Ends a pending brush stroke or path before the command.
static void EndPendingStroke(const CMDSTRUCT *c)
{
    // The brush takes the cancel message directly, the draw tool through the object layer. It runs
    // before the handler is looked up, while currentTool still names the tool that owns the
    // pending work.
    if (c->tools->currentTool == IDM_TOOL_BRUSH)
        BrushToolProc(c->target, UM_CANCELPENDING, 0, 0);
    else if (c->tools->currentTool == IDM_TOOL_DRAW)
        ObjectWindowMessage(c->target, UM_CANCELPENDING, 0, 0);
}

// Gathers the command's context in one CMDSTRUCT and runs the matching handler, or CmdDefault if
// there is none. Handlers may change the struct, and CmdAgain comes back in here with a new one.
// The result 1 means not handled, also when the thread has no tool state.
LRESULT DoCommand(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CMDSTRUCT c = {};
    c.tools = tlsToolState;
    if (!c.tools)
        return 1;
    // A window that has gone meanwhile is no window.
    if (window && !IsWindow(window))
        window = NULL;
    // Without a window the record, child and doc fields stay NULL from the initialisation, and
    // commands that need no image still run. Handlers must therefore test these fields before
    // following them.
    c.record = window ? (IMAGEWINSTRUCT *)GetWindowLongPtr(window, 0) : NULL;
    c.target = window;
    if (c.record) {
        // Commands act on the canvas if the image has one, otherwise on the given window, and the
        // child is the parent of whichever was chosen.
        c.target = c.record->canvas ? c.record->canvas : window;
        c.child = GetParent(c.target);
        c.doc = c.record->objDoc;
    }
    c.queue = tlsQueue;
    c.message = msg;
    c.wParam = wParam;
    c.lParam = lParam;
    // The low word is the id and the high word the notification code: wParam 0x0001083D gives id
    // 2109 and code 1.
    c.id = LOWORD(wParam);
    c.code = HIWORD(wParam);
    if (c.record)
        EndPendingStroke(&c);
    const CMDHANDLER *handler = FindHandler(c.id);
    return handler ? handler->run(&c) : CmdDefault(&c);
}
