// Command enabling: the one rule book of which commands may run now, asked
// by the dispatcher, the menus as they open, the toolbar and the toolbox.
// Every answer is computed from the state at the moment of the call.
#include "shell/shell.h"

#include <string.h>

#include "shell/queue.h"
#include "resources/commands.h"
#include "imagestore/imagestore.h"
#include "display/display.h"
#include "objects/objects.h"
#include "raster/filltool.h"

// What the rules read, gathered once per question.
struct ENABLESTATE {
    // NULL when there is no image. busy and fill are then false, so a rule must test image or busy
    // before it reads through this pointer.
    IMAGEWINSTRUCT *record;
    // May be NULL; overlay, wand and objectTool then stay false.
    TOOLSTATESTRUCT *tools;
    bool image, busy, draw, overlay, fill, wand, objectTool;
};

// Takes the snapshot a rule works from. The busy test does not hold on to the image, so an answer
// describes one moment: a task may take the image right after it.
static ENABLESTATE GetEnableState(IMAGEWINSTRUCT *record)
{
    // The empty braces clear every member, which is what leaves the tool flags false when there is
    // no tool state.
    ENABLESTATE s = {};
    s.record = record;
    s.tools = tlsToolState;
    s.image = record != NULL;
    s.busy = record && IsMutexBusy(record->busyMutex);
    // An image answers with its own draw flag. The mode of the tool state is consulted when there
    // is no image, so draw can be true while image is false.
    s.draw = record ? (record->stateFlags & STATE_DRAWMODE) != 0 : s.tools && s.tools->mode == DrawingMode;
    if (s.tools) {
        // Read once, so that both comparisons below judge the same value even if the mode changes
        // in between.
        LONG overlay = s.tools->overlayMode;
        s.overlay = overlay == OVERLAY_FRAME || overlay == OVERLAY_PASTE;
        s.wand = s.tools->currentTool == IDM_TOOL_MAGIC;
        LONG tool = s.tools->currentObjectTool;
        s.objectTool = tool == IDM_TOOL_OVAL || tool == IDM_TOOL_RECT || tool == IDM_TOOL_TEXT ||
                       tool == IDM_TOOL_PICK || tool == IDM_TOOL_NODES || tool == IDM_TOOL_DRAW;
    }
    s.fill = record && IsFillMaskActive(record);
    return s;
}

static bool ClipBusy(void)
{
    // Concerns the program's own clipboard image. ClipBusy and ClipFull look at that one, SysOpen
    // and SysPicture at the clipboard of Windows.
    return IsClipboardBusy(&ClipboardImage) != 0;
}

static bool ClipFull(void)
{
    return ClipboardImage.vimage != NULL;
}

static bool SysOpen(void)
{
    // Windows returns NULL here both when the clipboard is closed and when it was opened without
    // an owner window, so the second case counts as not open.
    return GetOpenClipboardWindow() != NULL;
}

static bool SysPicture(void)
{
    return IsClipboardFormatAvailable(CF_DIB) || IsClipboardFormatAvailable(CF_BITMAP);
}

// No task holds the image (if any), no overlay is up and no fill mask shown.
static bool Unhindered(const ENABLESTATE &s)
{
    // busy and fill are false without an image, so this also holds when no image is open. That is
    // the difference from FreeImage, which demands one.
    return !s.busy && !s.overlay && !s.fill;
}

// An image that no task holds, with no overlay and no fill mask shown.
static bool FreeImage(const ENABLESTATE &s)
{
    return s.image && !s.busy && !s.overlay && !s.fill;
}

// Undo and redo steps of paint mode. The caller names the window flag that says there is no such
// step: WIN_NOUNDO for ids 6100 and 6119, WIN_NOREDO for 6101. FreeImage comes before the flag
// test because it proves that record is not NULL.
static bool RasterUndo(const ENABLESTATE &s, DWORD noStepFlag)
{
    return !s.draw && FreeImage(s) && UndoPreference && !(s.record->windowFlags & noStepFlag);
}

// With freeOnly, windows whose image is held by a task are left out of the count. Three windows
// with two of them busy satisfy a count of 2 without freeOnly but fail it with freeOnly.
static bool ImageWindowCountAtLeast(int count, bool freeOnly)
{
    HWND *windows = NULL;
    int n = EnumImageWindows(&windows, 0, 1), found = 0;
    for (int i = 0; i < n; i++) {
        // The window's extra bytes at offset 0 hold the pointer to its image record. A window
        // without a record is not counted.
        IMAGEWINSTRUCT *r = (IMAGEWINSTRUCT *)GetWindowLongPtr(windows[i], 0);
        if (r && (!freeOnly || !IsMutexBusy(r->busyMutex)))
            found++;
    }
    return found >= count;
}

static bool ZoomIn(const ENABLESTATE &s)
{
    // Index 0 is the end of the zoom scale in this direction, so there is nothing closer to go to.
    return s.image && !s.busy && GetZoomIndex(NULL) > 0;
}

static bool ZoomOut(const ENABLESTATE &s)
{
    int highest = 0;
    return s.image && !s.busy && GetZoomIndex(&highest) < highest;
}

// Tests in order of what Esc would stop: first a running task, then typing in draw mode, then an
// overlay, a fill mask or typing in paint mode. CancelText chooses the wording of the menu item
// for the same situations.
static bool CancelEnabled(const ENABLESTATE &s)
{
    if (!s.image)
        return false;
    // A running task can be cancelled in either mode, which is why this stands before the draw
    // test. An image that is busy without a task thread falls through to the tests below.
    if (s.busy && ImageTaskThread(s.record))
        return true;
    if (s.draw)
        return TextTypingActive != 0;
    return s.overlay || s.fill || TextTypingActive;
}

// Three different pastes share this rule: objects in draw mode, the options of a frame already up,
// and a new paste from the program's clipboard image.
static bool PasteEnabled(const ENABLESTATE &s)
{
    if (s.draw)
        return HasObjectClipboard(s.record) != 0;
    if (!s.image || s.busy)
        return false;
    // With a frame up the command leads to its options, so the state of the clipboard image does
    // not matter here.
    if (s.tools && s.tools->overlayMode == OVERLAY_FRAME)
        return !s.fill;
    // A paste overlay that is already up blocks a second one until it is finished or cancelled.
    return ClipFull() && !ClipBusy() && !(s.tools && s.tools->overlayMode == OVERLAY_PASTE) && !s.fill;
}

// Shared by several ids, with exceptions for two of them. A frame blocks them all; a fill mask
// blocks them too unless a paste overlay is up.
static bool WarpEnabled(const ENABLESTATE &s, int id)
{
    if (s.draw || !s.image || s.busy || !s.tools)
        return false;
    LONG overlay = s.tools->overlayMode;
    if (overlay == OVERLAY_FRAME || (s.fill && overlay != OVERLAY_PASTE))
        return false;
    if (id == IDM_IMAGE_SHADE) {
        LONG last;
        // The last LONG of the warp block is read. The offset is counted in bytes, and memcpy
        // makes the read independent of the block's alignment. Bit 0 of the value decides: 3
        // enables the command, 2 does not.
        memcpy(&last, s.tools->warp + sizeof s.tools->warp - sizeof last, sizeof last);
        return (last & 1) != 0;
    }
    // While a paste overlay is up IDM_IMAGE_WARP is refused, but the other ids that reach this
    // line stay enabled.
    return id != IDM_IMAGE_WARP || overlay != OVERLAY_PASTE;
}

static bool RestoreEnabled(const ENABLESTATE &s)
{
    if (!s.image || s.busy || FullScreenView)
        return false;
    // The canvas sits inside the MDI child window, and it is the child that is minimized or
    // maximized. A child at its normal size has nothing to restore.
    HWND child = s.record->canvas ? GetParent(s.record->canvas) : NULL;
    return child && (IsIconic(child) || IsZoomed(child));
}

// One rule: the ids first..last are enabled exactly when the rule says.
struct ENABLERULE {
    int first, last;
    // The id is passed along so that one row can treat a member of its range apart, as the row
    // 6304 to 6308 does for IDM_EFX_REMAP on CMYK images.
    bool (*enabled)(const ENABLESTATE &s, int id);
};

// A lambda without captures converts to a plain function pointer, so an expression may use s, id
// and globals but no local variables. The casts to void keep rows that ignore s or id free of
// warnings. A comma in an expression must stand inside parentheses, or the preprocessor takes it
// for another argument.
#define RULE(first, last, expr) {first, last, [](const ENABLESTATE &s, int id) -> bool { (void)s; (void)id; return expr; }}

// The first row whose range holds the id decides, so ranges should not overlap. Rows that read
// s.record directly test image or busy earlier in the expression and rely on short-circuit
// evaluation; keep that order. Rows with a question mark give one id two meanings: 6100 asks for
// an object undo step in draw mode and for an image undo step otherwise.
static const ENABLERULE EnableRules[] = {
    RULE(2101, 2101, !s.busy),
    RULE(2103, 2103, !s.busy),
    RULE(2102, 2102, Unhindered(s) && !s.draw),
    RULE(2104, 2105, Unhindered(s) && !s.draw),
    RULE(2117, 2117, Unhindered(s) && !s.draw),
    RULE(2301, 2307, Unhindered(s) && !s.draw),
    RULE(2309, 2309, Unhindered(s) && !s.draw),
    RULE(2501, 2503, Unhindered(s) && !s.draw),
    RULE(2505, 2505, Unhindered(s) && !s.draw),
    RULE(2703, 2704, Unhindered(s) && !s.draw),
    RULE(2706, 2708, Unhindered(s) && !s.draw),
    RULE(2712, 2713, Unhindered(s) && !s.draw),
    RULE(2720, 2720, Unhindered(s) && !s.draw),
    RULE(3300, 3300, Unhindered(s) && !s.draw),
    RULE(3302, 3302, Unhindered(s) && !s.draw),
    RULE(2106, 2106, Unhindered(s)),
    RULE(2108, 2110, Unhindered(s)),
    RULE(2113, 2113, Unhindered(s)),
    RULE(2122, 2122, Unhindered(s)),
    RULE(2132, 2132, Unhindered(s)),
    RULE(2521, 2521, Unhindered(s)),
    RULE(2111, 2111, Unhindered(s) && !s.wand),
    RULE(2112, 2112, Unhindered(s) && !s.draw && !s.wand),
    RULE(2120, 2121, !s.busy && !s.fill),
    RULE(2123, 2123, Unhindered(s) && s.draw),
    RULE(2125, 2126, Unhindered(s) && s.draw),
    RULE(2133, 2133, Unhindered(s) && s.draw),
    RULE(2531, 2531, Unhindered(s) && s.draw),
    RULE(2533, 2533, Unhindered(s) && s.draw),
    RULE(2128, 2129, s.image && !s.busy && !s.wand),
    RULE(30904, 30905, s.image && !s.busy && !s.wand),
    RULE(2601, 2601, !s.draw),
    RULE(6131, 6131, !s.draw),
    RULE(6506, 6506, !s.draw),
    RULE(6510, 6510, !s.draw),
    RULE(2605, 2612, !s.draw && FreeImage(s) && s.objectTool),
    RULE(6002, 6002, s.draw && s.image && !s.busy),
    RULE(6045, 6045, s.draw && s.image && !s.busy),
    RULE(6048, 6049, s.draw && s.image && !s.busy),
    RULE(6003, 6003, s.image && !s.busy),
    RULE(6006, 6006, s.image && !s.busy),
    RULE(6009, 6010, s.image && !s.busy),
    RULE(6050, 6054, s.image && !s.busy),
    RULE(6200, 6201, s.image && !s.busy),
    RULE(6400, 6401, s.image && !s.busy),
    RULE(30901, 30901, s.image && !s.busy),
    RULE(30906, 30908, s.image && !s.busy),
    RULE(30911, 30911, s.image && !s.busy),
    RULE(6005, 6005, !s.draw && s.image && !s.busy && (s.record->windowFlags & WIN_MODIFIED)),
    RULE(6007, 6007, !s.draw && s.image && !s.busy),
    RULE(6011, 6011, s.image && (!s.busy || !s.record->printerDC)),
    RULE(6069, 6069, s.image && (!s.busy || !s.record->printerDC)),
    RULE(6016, 6017, s.image && !s.busy && HasObjects(s.record)),
    RULE(6032, 6032, s.image && !s.busy && (s.record->formatFlags & FMT_CMYK)),
    RULE(6046, 6046, s.draw && s.image && !s.busy && HasSelection(s.record)),
    RULE(6060, 6060, !s.overlay && !ClipBusy()),
    RULE(6061, 6062, !s.overlay && !ClipBusy() && ClipFull()),
    RULE(6063, 6063, !SysOpen() && !ClipBusy() && ClipFull()),
    RULE(6064, 6064, !SysOpen() && !ClipBusy() && SysPicture()),
    RULE(6100, 6100, s.draw ? HasObjectUndo(s.record) != 0 : RasterUndo(s, WIN_NOUNDO)),
    RULE(6101, 6101, RasterUndo(s, WIN_NOREDO)),
    RULE(6102, 6103, s.draw ? HasSelection(s.record) != 0 : FreeImage(s) && !ClipBusy()),
    RULE(6104, 6104, PasteEnabled(s)),
    RULE(6105, 6105, s.draw && HasSelection(s.record)),
    RULE(6106, 6106, s.draw ? HasSelection(s.record) || TextTypingActive : FreeImage(s)),
    RULE(6107, 6107, false),
    RULE(6109, 6109, false),
    RULE(6118, 6118, false),
    RULE(31107, 31109, false),
    RULE(6110, 6110, s.draw ? HasObjects(s.record) != 0 : FreeImage(s)),
    RULE(6111, 6111, s.draw && HasObjects(s.record)),
    RULE(6702, 6703, s.draw && HasObjects(s.record)),
    RULE(6112, 6114, s.draw && HasSelection(s.record)),
    RULE(6600, 6603, s.draw && HasSelection(s.record)),
    RULE(6612, 6613, s.draw && HasSelection(s.record)),
    RULE(6115, 6115, s.draw && HasSelection(s.record) && IsTextSelected(s.record)),
    RULE(6119, 6119, RasterUndo(s, WIN_NOUNDO)),
    RULE(6121, 6121, !s.draw && FreeImage(s)),
    RULE(6123, 6123, s.draw ? !SysOpen() && IsClipboardFormatAvailable(CF_TEXT)
                            : FreeImage(s) && !SysOpen() && (SysPicture() || IsClipboardFormatAvailable(CF_TEXT))),
    RULE(6125, 6125, CancelEnabled(s)),
    RULE(6126, 6126, s.image && !s.busy && s.record->undoCount && UndoPreference),
    RULE(6128, 6128, s.image && !s.busy && s.record->undoCount && UndoPreference),
    RULE(6127, 6127, s.image && !s.busy && s.record->undoCount &&
                         (s.record->windowFlags & (WIN_NOUNDO | WIN_NOREDO)) != (WIN_NOUNDO | WIN_NOREDO)),
    RULE(6132, 6132, tlsQueue && QueueHasLines(tlsQueue)),
    RULE(6135, 6135, IsAnyQueueSuspended()),
    RULE(6136, 6136, IsAnyQueueRunning() || IsAnyQueueSuspended()),
    RULE(6140, 6140, !s.draw && FreeImage(s) && !SysOpen()),
    RULE(6160, 6160, s.image),
    RULE(6514, 6514, s.image),
    RULE(6235, 6235, ZoomIn(s)),
    RULE(6236, 6236, ZoomOut(s)),
    RULE(6237, 6237, !AnyImageWindowBusy(s.record)),
    RULE(6238, 6238, !s.busy),
    RULE(6239, 6239, !s.busy || s.record->queue),
    RULE(6300, 6302, !s.draw && s.image && !s.busy && !s.fill),
    RULE(6304, 6308, !s.draw && s.image && !s.busy && !s.fill &&
                         (id != IDM_EFX_REMAP || s.record->colorModel != MODEL_CMYK)),
    RULE(6320, 6328, !s.draw && s.image && !s.busy && !s.fill),
    RULE(6402, 6402, !s.draw && !s.overlay && !s.fill),
    RULE(6403, 6404, WarpEnabled(s, id)),
    RULE(6410, 6410, WarpEnabled(s, id)),
    RULE(6430, 6438, s.image && !s.busy && !s.draw),
    RULE(6500, 6500, s.image && !s.busy && ImageWindowCountAtLeast(2, true)),
    // An image gets a link record only when WINDOW:LINK applies one.
    RULE(6501, 6501, s.image && !s.busy && HasWindowLink(s.record)),
    RULE(6502, 6503, s.image && !s.busy && !AnyImageWindowBusy(s.record) && !FullScreenView),
    RULE(6504, 6505, s.image && !s.busy && !AnyImageWindowBusy(s.record)),
    RULE(6516, 6516, RestoreEnabled(s)),
    RULE(6518, 6518, s.draw),
    RULE(6519, 6520, ImageWindowCountAtLeast(2, false)),
    RULE(6604, 6604, s.draw && HasMultiSelection(s.record)),
    RULE(6606, 6606, s.draw && HasMultiSelection(s.record)),
    RULE(6608, 6608, s.draw && HasMultiSelection(s.record)),
    RULE(6605, 6605, s.draw && HasSingleSelection(s.record) && IsGroupSelected(s.record)),
    RULE(6607, 6607, s.draw && HasSingleSelection(s.record) &&
                         (IsCompoundSelected(s.record) || IsTextSelected(s.record))),
    RULE(6609, 6609, s.draw && CanCropSelection(s.record)),
    RULE(6611, 6611, s.draw && CanCropSelection(s.record)),
    RULE(6610, 6610, s.draw && IsCroppedSelected(s.record)),
    RULE(6700, 6701, s.draw && !s.busy),
    RULE(31106, 31106, !s.draw && FreeImage(s)),
};

#undef RULE

// Looks for the row first and gathers the state after a match, so ids without a rule cost no state
// queries. Id 2502 falls into the row 2501 to 2503 and is judged there.
int IsCommandEnabled(IMAGEWINSTRUCT *record, int id)
{
    for (const ENABLERULE &rule : EnableRules)
        if (id >= rule.first && id <= rule.last)
            return rule.enabled(GetEnableState(record), id) ? 1 : 0;
    // An id without a row is enabled: 2504 lies between two rows and gets 1. A new command that
    // needs a condition must therefore be given a row.
    return 1;
}

// ---- The menu handlers ----

static IMAGEWINSTRUCT *ActiveRecord(void)
{
    // With no active image window the handlers below work with a NULL record, and the rules then
    // judge by the tool state alone.
    HWND window = GetActiveImageWindow();
    return window ? (IMAGEWINSTRUCT *)GetWindowLongPtr(window, 0) : NULL;
}

static void EnableItem(HMENU menu, IMAGEWINSTRUCT *record, UINT id)
{
    // Greying uses the same rule as running the command, so a menu item and its shortcut agree.
    EnableMenuItem(menu, id, MF_BYCOMMAND | (IsCommandEnabled(record, (int)id) ? MF_ENABLED : MF_GRAYED));
}

static void SetItemText(HMENU menu, IMAGEWINSTRUCT *record, UINT id, const char *text)
{
    // ModifyMenu replaces the item together with its state, and without a grey flag the item comes
    // out enabled. The enabling must therefore follow the text change. In the texts the tab sets
    // off the shortcut and the ampersand marks the access key.
    ModifyMenu(menu, id, MF_BYCOMMAND | MF_STRING, id, text);
    EnableItem(menu, record, id);
}

static void CheckItem(HMENU menu, UINT id, bool checked)
{
    CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

// The ids whose items are only enabled or greyed.
static bool PlainlyEnabled(UINT id)
{
    // Pairs are first and last, both included. InitMenuPopup tests this list before its special
    // cases, so an id that needs a text or a check mark must stay out of it.
    static const UINT ranges[][2] = {
        {6003, 6003}, {6005, 6006}, {6010, 6011}, {6016, 6017}, {6032, 6032}, {6050, 6054}, {6060, 6064},
        {6069, 6069}, {6100, 6103}, {6105, 6107}, {6109, 6110}, {6121, 6121}, {6123, 6123}, {6127, 6127},
        {6132, 6132}, {6135, 6136}, {6140, 6140}, {6160, 6160}, {6235, 6236}, {6500, 6505}, {6514, 6514},
        {6516, 6516},
    };
    for (const auto &r : ranges)
        if (id >= r[0] && id <= r[1])
            return true;
    return false;
}

// The order of the tests decides which text wins when several things could be cancelled. With no
// image, or nothing to cancel, the text for applying is used and the item is greyed by its rule.
static const char *CancelText(IMAGEWINSTRUCT *record)
{
    TOOLSTATESTRUCT *t = tlsToolState;
    const char *text = "Ca&ncel Apply \tEsc";
    if (!record)
        return text;
    // Both conditions are needed: a task thread must exist and the image must still be held. A
    // printer device context in the record tells printing from other tasks.
    if (ImageTaskThread(record) && IsMutexBusy(record->busyMutex))
        return record->printerDC ? "Ca&ncel Printing\tEsc" : text;
    bool overlay = t && (t->overlayMode == OVERLAY_FRAME || t->overlayMode == OVERLAY_PASTE);
    if (overlay || IsFillMaskActive(record))
        return "Ca&ncel Tool  \tEsc";
    return TextTypingActive ? "Ca&ncel Typing\tEsc" : text;
}

static bool GridChecked(IMAGEWINSTRUCT *record)
{
    // An open image without a grid record shows no check mark even if GridState is on; the global
    // counts when no image is active.
    if (record)
        return record->grid && record->grid->state == GRID_ON;
    return GridState == GRID_ON;
}

static bool RulersChecked(IMAGEWINSTRUCT *record)
{
    // Works like GridChecked: the image's own record decides, and the global state stands in when
    // there is no image.
    if (record)
        return record->rulers && record->rulers->state == RULERS_ON;
    return RulerState == RULERS_ON;
}

// Walks the items of the menu that is about to open and brings enabling, texts and check marks up
// to date. Items with ids it does not know are left as they are.
int InitMenuPopup(HMENU menu)
{
    IMAGEWINSTRUCT *record = ActiveRecord();
    TOOLSTATESTRUCT *t = tlsToolState;
    bool drawMode = t && t->mode == DrawingMode;
    bool positionSet = false;
    // The sub-menu at a position follows the first item of its family.
    auto setPosition = [&](int position, UINT id) {
        // Later items of the same family arrive here too. The first one settles the state of the
        // sub-menu, and the flag holds for the whole menu, so one position is set per opening.
        if (positionSet)
            return;
        positionSet = true;
        // An entry that opens a sub-menu has no command id of its own, so it has to be addressed
        // by position.
        EnableMenuItem(menu, position, MF_BYPOSITION | (IsCommandEnabled(record, (int)id) ? MF_ENABLED : MF_GRAYED));
    };
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        UINT id = GetMenuItemID(menu, i);
        // GetMenuItemID gives -1 for an entry that opens a sub-menu, and a separator has id 0.
        // Neither is a command.
        if (id == (UINT)-1 || id == 0)
            continue;
        if (PlainlyEnabled(id)) {
            EnableItem(menu, record, id);
        } else if (id == IDM_EDIT_PASTEMENU) {
            // The same condition under which PasteEnabled allows the frame's options, apart from
            // the fill mask, which greys the item but keeps this text.
            bool options = record && !IsMutexBusy(record->busyMutex) && t && t->overlayMode == OVERLAY_FRAME;
            SetItemText(menu, record, id, options ? "Paste &Options...\tCtrl+V" : "From &Clipboard...\tCtrl+V");
        } else if (id == IDM_EDIT_CANCEL) {
            SetItemText(menu, record, id, CancelText(record));
        } else if (id == IDM_EDIT_UNDOSUSPEND) {
            // The text names what choosing the item will do, not the present state.
            bool suspended = record && (record->windowFlags & WIN_UNDOSUSPENDED);
            SetItemText(menu, record, id, suspended ? "Re&sume Undo" : "&Suspend Undo");
        } else if (id == IDM_EDIT_QUEUERECORD) {
            bool recording = tlsQueue && (tlsQueue->flags & QUEUE_RECORDING);
            SetItemText(menu, record, id, recording ? "&Record Off\tCtrl+F2" : "&Record On\tCtrl+F2");
        } else if (id == IDM_VIEW_PAGE || id == IDM_VIEW_1TO1) {
            EnableItem(menu, record, id);
            setPosition(2, id);
        } else if (id == IDM_VIEW_FULL) {
            SetItemText(menu, record, id, FullScreenView ? "&Full Menus\tF2" : "&Full Screen\tF2");
        } else if (id == IDM_VIEW_GRID) {
            EnableItem(menu, record, id);
            CheckItem(menu, id, GridChecked(record));
        } else if (id == IDM_VIEW_RULERS) {
            EnableItem(menu, record, id);
            CheckItem(menu, id, RulersChecked(record));
        } else if (id >= IDM_EFX_FIRST && id <= IDM_EFX_LAST && id != IDM_EFX_DEFAULT) {
            // In draw mode the effect items keep the state they had, and the sub-menu at position
            // 4 is not touched either.
            if (drawMode)
                continue;
            EnableItem(menu, record, id);
            LONG effect = t ? t->rememberedIds[0] : 0;
            // IDM_EFX_DEFAULT is excluded from this branch, so its check mark goes on the sub-menu
            // entry instead. The test must come before setPosition, which sets positionSet and
            // would otherwise hide the first pass.
            if (!positionSet) {
                setPosition(4, id);
                CheckMenuItem(menu, 4, MF_BYPOSITION | (effect == IDM_EFX_DEFAULT ? MF_CHECKED : MF_UNCHECKED));
            }
            CheckItem(menu, id, effect == (LONG)id);
        } else if (id >= IDM_FILTER_FIRST && id <= IDM_FILTER_LAST) {
            EnableItem(menu, record, id);
            // Element 6 of the preset's values holds the id of the chosen filter. Without a preset
            // no filter is checked.
            CheckItem(menu, id, t && t->currentPreset && t->currentPreset->values[6] == (LONG)id);
        } else if (id == IDM_IMAGE_ALPHAMASK || id == IDM_IMAGE_COLORPLANE) {
            EnableItem(menu, record, id);
            setPosition(2, id);
        } else if (id >= IDM_IMAGE_RESIZE && id <= IDM_IMAGE_SHADE) {
            if (!drawMode)
                EnableItem(menu, record, id);
        } else if (id >= IDM_CALC_FIRST && id <= IDM_CALC_LAST) {
            EnableItem(menu, record, id);
            // MergeMode stores the command id itself as the mode, which is why the two can be
            // compared directly.
            CheckItem(menu, id, t && t->mergeMode == (LONG)id);
        } else if (id == IDM_VIEW_LAYOUT) {
            // The text offers the view that is not showing. Without an object document it offers
            // the outline.
            bool outlines = record && record->objDoc && record->objDoc->outlineView;
            SetItemText(menu, record, id, outlines ? "&Layout\tCtrl+L" : "Out&line\tCtrl+L");
        }
    }
    return 1;
}

// The ids of the drawing mode's own items.
static bool DrawModeItem(UINT id)
{
    // Inclusive pairs again. IDM_EDIT_CANCEL is kept out because InitDrawMenuPopup also sets its
    // text.
    static const UINT ranges[][2] = {
        {6002, 6002}, {6006, 6006}, {6009, 6009}, {6016, 6017}, {6046, 6046}, {6048, 6049}, {6100, 6100},
        {6102, 6106}, {6111, 6115}, {6123, 6123}, {6600, 6613}, {6702, 6703},
    };
    for (const auto &r : ranges)
        if (id >= r[0] && id <= r[1])
            return true;
    return false;
}

// The counterpart of InitMenuPopup for draw mode. It reports whether it knew all the commands of
// the menu, so a caller can tell a menu it covered completely from one it did not.
int InitDrawMenuPopup(HMENU menu)
{
    IMAGEWINSTRUCT *record = ActiveRecord();
    // Cleared by the first command that is neither in the list nor the cancel item. Separators and
    // sub-menus are skipped and do not count against it, so an empty menu returns 1.
    int all = 1;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        UINT id = GetMenuItemID(menu, i);
        if (id == (UINT)-1 || id == 0)
            continue;
        if (DrawModeItem(id))
            EnableItem(menu, record, id);
        else if (id == IDM_EDIT_CANCEL)
            SetItemText(menu, record, id, record && TextTypingActive ? "Cancel Typing\tEsc" : "Cancel Render\tEsc");
        else
            all = 0;
    }
    return all;
}
