// The command families beside the tools and files: edit and queue, view,
// image and merge modes, window and tool windows, the objects view, help,
// layers, nodes and masks. Each handler follows the dispatcher's shared
// steps (command.cpp).
#include "shell/command.h"
#include "resources/commands.h"
#include "imagestore/imagestore.h"
#include "display/display.h"
#include "objects/objects.h"
#include "raster/filltool.h"
#include "raster/raster.h"

#include <string.h>

// ---- Edit and queue ----

static LRESULT EditClear(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    if (!TextTypingActive)
        return CmdDefault(c);
    ObjectWindowMessage(c->target, c->message, c->wParam, c->lParam);
    UpdateToolbarButtons(c->record);
    return 0;
}

// Ctrl+A selects every object in draw mode.
static LRESULT ApplyTool(CMDSTRUCT *c)
{
    // The id is replaced before the default handling runs, so that handling sees a select-all
    // command.
    if (CmdDrawMode(c))
        c->id = IDM_EDIT_SELECTALL;
    return CmdDefault(c);
}

static LRESULT EditPaste(CMDSTRUCT *c)
{
    // In draw mode the command is turned into IDM_EDIT_PASTEMENU first, so the enabling test
    // judges that id and not the one that arrived.
    if (CmdDrawMode(c)) {
        c->id = IDM_EDIT_PASTEMENU;
        if (!CmdEnabled(c))
            return 0;
    }
    return CmdDefault(c);
}

static LRESULT PasteSystem(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    bool text = IsClipboardFormatAvailable(CF_TEXT);
    bool picture = IsClipboardFormatAvailable(CF_DIB) || IsClipboardFormatAvailable(CF_BITMAP);
    // Draw mode takes text whenever there is some; paint mode takes it when there is no picture. A
    // clipboard holding both CF_TEXT and CF_DIB therefore pastes text in draw mode and goes to the
    // default handling in paint mode.
    if (CmdDrawMode(c) ? !text : picture || !text)
        return CmdDefault(c);
    CloseSystemClipboardImage();
    PasteClipboardText(c->target);
    CmdRecord(c, c->id);
    UpdateToolbarButtons(c->record);
    return 0;
}

static LRESULT EditCancel(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    // A queue is cancelled before anything else. A result of 1 ends the command here, so one Esc
    // does not stop the queue and the typing together.
    if (CancelQueue(c->record) == 1)
        return 0;
    if (!TextTypingActive)
        return CmdDefault(c);
    // A plain WM_COMMAND is built instead of passing the original message on, so the object window
    // gets the same command however the cancel arrived.
    ObjectWindowMessage(c->target, WM_COMMAND, IDM_EDIT_CANCEL, 0);
    UpdateToolbarButtons(c->record);
    return 0;
}

static LRESULT UndoSuspend(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    // A reference, so the toggle below changes the image's record itself.
    DWORD &flags = c->record->windowFlags;
    bool suspended = (flags & WIN_UNDOSUSPENDED) != 0;
    // A queue says what it wants: suspend leaves a suspended image so.
    if (CmdPlaying(c) && suspended == (c->id == IDM_EDIT_UNDOSUSPEND))
        return 0;
    // Toggling serves both ids. During play the test above has dropped the commands that would
    // change nothing: a resume on an image that is not suspended returns there, since both sides
    // are false.
    flags ^= WIN_UNDOSUSPENDED;
    UpdateImageUI(c->record);
    CmdRecord(c, c->id);
    return 0;
}

static LRESULT NothingToDo(CMDSTRUCT *)
{
    return 0;
}

static LRESULT QueueEdit(CMDSTRUCT *c)
{
    EditQueueHook(c->target, c->queue);
    // The editor may just have given an empty queue its first lines, so the play item in the
    // frame's menu is enabled at once.
    if (c->queue && QueueHasLines(c->queue))
        EnableMenuItem(GetMenu(hwndFrame), IDM_EDIT_QUEUEPLAY, MF_BYCOMMAND | MF_ENABLED);
    UpdateImageUI(c->record);
    return 0;
}

static LRESULT QueueRecord(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    RecordQueueCommand(c->target, c->queue, NULL, 0, 4);
    UpdateImageUI(c->record);
    return 0;
}

static LRESULT QueuePlay(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    PlayQueue(c->target, c->queue);
    return 0;
}

static LRESULT QueueSuspend(CMDSTRUCT *c)
{
    // The queue to suspend comes in lParam, and there is no enabling test here. Resuming and
    // cancelling a suspended queue pass NULL instead.
    SuspendResumeQueue((QUEUESTRUCT *)c->lParam, IDM_EDIT_QUEUESUSPEND);
    return 0;
}

static LRESULT QueueResume(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    SuspendResumeQueue(NULL, IDM_EDIT_QUEUERESUME);
    return 0;
}

static LRESULT QueueCancel(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    // A suspended queue takes precedence. When none is suspended the queue of this image is
    // cancelled.
    if (IsAnyQueueSuspended())
        SuspendResumeQueue(NULL, IDM_EDIT_QUEUECANCEL);
    else
        CancelQueue(c->record);
    return 0;
}

static LRESULT UserProgram(CMDSTRUCT *c)
{
    RunUserProgram(c->target, c->tools->userProgram);
    return 0;
}

static LRESULT WindowRefresh(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    // The window is marked for repainting without erasing its background first, which avoids a
    // flash. The painting itself comes with a later paint message.
    RedrawWindow(c->target, NULL, NULL, RDW_INVALIDATE | RDW_NOERASE);
    CmdRecord(c, c->id);
    return 0;
}

// ---- View ----

static POINT ClientCentre(HWND window)
{
    // Left and top of a client rectangle are zero, so half of right and bottom is the centre: a
    // client 801 wide gives 400. The zero start values make the result 0, 0 if the call fails.
    RECT client = {0, 0, 0, 0};
    GetClientRect(window, &client);
    POINT centre = {client.right / 2, client.bottom / 2};
    return centre;
}

static LRESULT ViewZoom(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    POINT point = {0, 0};
    if (c->id != IDM_VIEW_PAGE)
        point = ClientCentre(c->target);
    // With a non-zero code the zoom centres on the mouse position that belongs to the current
    // message; otherwise it centres on the middle of the window.
    if ((c->id == IDM_VIEW_ZOOMIN || c->id == IDM_VIEW_ZOOMOUT) && c->code) {
        DWORD pos = GetMessagePos();
        // Screen coordinates can be negative on a monitor left of or above the primary one. An x
        // of -200 arrives as 65336 in the low word, and the cast to SHORT restores it.
        point.x = (SHORT)LOWORD(pos);
        point.y = (SHORT)HIWORD(pos);
        ScreenToClient(c->target, &point);
    }
    ZoomImageWindow(c->target, c->id, -1, &point);
    CmdRecord(c, c->id);
    return 0;
}

// Not recorded, and nothing while a task holds the image.
static LRESULT ViewSelect(CMDSTRUCT *c)
{
    if (!c->record || IsMutexBusy(c->record->busyMutex))
        return 0;
    POINT point = ClientCentre(c->target);
    // The distance from the first id is the index of the zoom choice, so IDM_VIEW_SELECT itself
    // gives 0. ViewZoom passes -1 in this place.
    ZoomImageWindow(c->target, IDM_VIEW_SELECT, c->id - IDM_VIEW_SELECT, &point);
    return 0;
}

static LRESULT ViewFull(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    ToggleFullScreen(c->target);
    CmdRecord(c, c->id);
    UpdateToolbarButtons(c->record);
    return 0;
}

static LRESULT ViewGrid(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    IMAGEWINSTRUCT *r = c->record;
    // The dialog edits the shared default record, so the image's own settings are loaded into it
    // first. When the dialog is skipped the record is used as it stands.
    if (r && r->grid && !CmdSkipDialog(c))
        DefaultGridRecord = *r->grid;
    if (!CmdSkipDialog(c) && GridOptionsDialog(c->target, &DefaultGridRecord) != 1)
        return 0;
    // Without an image the command ends up changing just the defaults. A cancelled dialog has
    // returned above, before the image is touched.
    if (r) {
        GRIDSTRUCT *grid = r->grid ? r->grid : AllocGridRecord(r, 1);
        if (grid)
            *grid = DefaultGridRecord;
        // The window flag must follow the state in the record; the two are kept in step here.
        if (DefaultGridRecord.state == GRID_OFF)
            r->windowFlags &= ~(DWORD)WIN_GRID;
        else
            r->windowFlags |= WIN_GRID;
        RedrawWindow(c->target, NULL, NULL, RDW_INVALIDATE | RDW_NOERASE);
    }
    CmdClearDialog(c);
    CmdRecord(c, c->id);
    return 0;
}

// Runs on the user-interface thread for queues: lParam is the queue.
static LRESULT ViewRulers(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    QUEUESTRUCT *queue = (QUEUESTRUCT *)c->lParam;
    // Worked out from the queue in lParam, because on this thread c->queue need not be the queue
    // that sent the command. A playing queue skips the dialog unless it asks for one.
    bool skip = queue && (queue->flags & QUEUE_PLAYING) && !(queue->flags & QUEUE_DIALOG);
    IMAGEWINSTRUCT *r = c->record;
    if (r && r->rulers && !skip)
        DefaultRulerRecord = *r->rulers;
    if (!skip && RulerOptionsDialog(c->target, &DefaultRulerRecord) != 1)
        return 0;
    if (r) {
        RULERSTRUCT *rulers = r->rulers ? r->rulers : AllocRulerRecord(r, 1);
        if (rulers)
            *rulers = DefaultRulerRecord;
        DWORD before = r->windowFlags;
        if (DefaultRulerRecord.state == RULERS_OFF)
            r->windowFlags &= ~(DWORD)WIN_RULERS;
        else
            r->windowFlags |= WIN_RULERS;
        // An unchanged flag means the rulers stay shown or hidden, and redrawing is enough. A
        // changed flag has to go through ShowHideRulers.
        if (r->windowFlags == before) {
            RedrawRulers(r, 12);
            RedrawWindow(c->target, NULL, NULL, RDW_INVALIDATE | RDW_NOERASE);
        } else {
            ShowHideRulers(c->child);
        }
    }
    CmdClearDialog(c);
    CmdRecord(c, c->id);
    return 0;
}

// ---- Image and merge modes ----

static void NotifyBrush(const CMDSTRUCT *c)
{
    // Called after a change of mask, color plane, merge mode or window link, so that an active
    // brush tool learns of the new setting. Other tools are not told.
    if (c->tools->currentTool == IDM_TOOL_BRUSH)
        BrushToolNotify(c->target, 0);
}

static LRESULT AlphaMask(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    IMAGEWINSTRUCT *r = c->record;
    LONG *mask = c->tools->alphaMaskState;  // state, mode, refresh flag, VALUE
    // Cleared on every run, so a refresh left over from an earlier dialog is not repeated.
    mask[2] = 0;
    bool ran = true;
    if (!CmdSkipDialog(c)) {
        // The dialog starts from the image's present settings. Element 2 is left at 0 for the
        // dialog to set.
        mask[0] = r->maskState, mask[1] = r->maskMode, mask[3] = r->maskValue;
        ran = AlphaMaskDialog(c->target, mask) == 1;
    }
    if (ran) {
        // The state value is itself a command id and is run as one. This must come before the
        // assignment below, which makes the two equal and would hide the change.
        if (mask[0] != r->maskState)
            CmdAgain(c, mask[0], 0, 0);
        r->maskState = mask[0], r->maskMode = mask[1], r->maskRefresh = mask[2], r->maskValue = mask[3];
        NotifyBrush(c);
        CmdClearDialog(c);
        CmdRecord(c, c->id);
    }
    // Stands outside the block above, so a refresh asked for in the dialog is carried out even if
    // the dialog did not end with 1.
    if (mask[2] == 1 && r->maskState != MASK_BUILD)
        CmdAgain(c, IDM_MASK_REFRESH, 0, 0);
    UpdateImageUI(r);
    return 0;
}

static LRESULT ColorPlane(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    IMAGEWINSTRUCT *r = c->record;
    // Ten values: the color model first, then the channel values. When the dialog is skipped they
    // are taken from the tool state as they stand.
    LONG block[10];
    memcpy(block, c->tools->colorPlane, sizeof block);
    if (!CmdSkipDialog(c)) {
        block[0] = r->colorModel;
        memcpy(block + 1, r->channelValues, sizeof r->channelValues);
        memcpy(c->tools->colorPlane, block, sizeof block);
        if (ColorPlaneDialog(c->target, c->tools->colorPlane) != 1)
            return 0;
        // The dialog writes its result into the tool state, so the local copy has to be read again
        // before it is applied to the image.
        memcpy(block, c->tools->colorPlane, sizeof block);
    }
    r->colorModel = block[0];
    memcpy(r->channelValues, block + 1, sizeof r->channelValues);
    UpdateImageUI(r);
    NotifyBrush(c);
    CmdClearDialog(c);
    CmdRecord(c, c->id);
    return 0;
}

static LRESULT RenderObjects(CMDSTRUCT *c)
{
    IMAGEWINSTRUCT *r = c->record;
    // These tests replace CmdEnabled here and amount to FreeImage outside draw mode: an image no
    // task holds, with no overlay and no fill mask. The command is not recorded.
    if (!r || IsMutexBusy(r->busyMutex) || CmdDrawMode(c))
        return 0;
    LONG overlay = c->tools->overlayMode;
    if (overlay == OVERLAY_FRAME || overlay == OVERLAY_PASTE || IsFillMaskActive(r))
        return 0;
    RenderObjectsInPaintMode(c->tools->fileNames[ToolFileObjects], r);
    return 0;
}

static LRESULT MergeMode(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    // The command id is stored as the mode, and InitMenuPopup checks the item whose id equals it.
    c->tools->mergeMode = c->id;
    NotifyBrush(c);
    UpdateImageUI(c->record);
    CmdRecord(c, c->id);
    return 0;
}

// ---- Window and tool windows ----

// The window-link block: thirteen values, MODE= first and RESIZE= second.
enum { LINK_DEFAULT = 31301, LINK_ZOOM = 31308 };

static LRESULT WindowLink(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    BYTE *block = c->tools->windowLink;
    if (!CmdSkipDialog(c)) {
        // The dialog starts from fresh defaults and not from the link last used: the first two
        // values are set and the remaining eleven are zero.
        LONG fresh[13] = {LINK_DEFAULT, LINK_ZOOM};
        memcpy(block, fresh, sizeof fresh);
        if (WindowLinkDialog(c->target, block) != 1) {
            UpdateImageUI(c->record);
            return 0;
        }
    }
    // A non-zero result leaves before the dialog state is cleared and the command recorded.
    if (ApplyWindowLink(c->record, block, 1))
        return 0;
    NotifyBrush(c);
    CmdClearDialog(c);
    CmdRecord(c, c->id);
    UpdateImageUI(c->record);
    return 0;
}

static LRESULT WindowUnlink(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    // A NULL block together with 0 takes the link away.
    ApplyWindowLink(c->record, NULL, 0);
    NotifyBrush(c);
    CmdRecord(c, c->id);
    UpdateImageUI(c->record);
    return 0;
}

static LRESULT WindowArrange(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    // Recorded before the windows are moved. The id selects one of three standard messages for the
    // MDI client, which does the arranging.
    CmdRecord(c, c->id);
    UINT message = c->id == IDM_WINDOW_TILE ? WM_MDITILE : c->id == IDM_WINDOW_CASCADE ? WM_MDICASCADE : WM_MDIICONARRANGE;
    SendMessage(hwndMDIClient, message, 0, 0);
    return 0;
}

static LRESULT CloseAll(CMDSTRUCT *c)
{
    bool forFrame = c->id == IDM_WINDOW_CLOSEFRAME;
    // When the frame itself is closing the rules are not asked, and the image is not released for
    // a player either.
    if (!forFrame && !CmdEnabled(c))
        return 0;
    // Recording comes before the closing, since the image record in c may be gone afterwards.
    CmdRecord(c, c->id);
    // The player holds the image while it plays: the close must not wait for it.
    if (!forFrame && CmdPlaying(c) && c->record)
        ReleaseMutex(c->record->busyMutex);
    return CloseAllImageWindows(forFrame ? 1 : 0);
}

static void ResizeFrame(void)
{
    RECT client;
    // Sends the frame its present size as if it had just changed, so its layout runs again around
    // a bar that appeared or went. Width goes in the low word and height in the high word.
    GetClientRect(hwndFrame, &client);
    SendMessage(hwndFrame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

// The tool windows the Window menu shows and hides: the shown flag, whether
// a queue runs the command on the user-interface thread (the queue is then
// in lParam), and the calls for shown and hidden; a row without a hide
// call shows by the flag itself and has the frame laid out again.
struct TOOLWINDOWROW {
    int id;
    int *shown;
    bool onUiThread;
    void (*show)(void);
    void (*hide)(void);
};

// The flag holds the new state before a row's call is made. That is why the toolbar can use the
// same call for showing and hiding.
static const TOOLWINDOWROW ToolWindowRows[] = {
    {IDM_SHOW_BRUSHES, &BrushToolboxVisible, false, [] {}, [] {}},
    {IDM_SHOW_COLORBAR, &PaletteWindowVisible, true, [] { ShowPaletteBar(); }, NULL},
    {IDM_SHOW_DENSITOMETER, &DensitometerVisible, false, [] { DensitometerShow(); }, DensitometerHide},
    {IDM_SHOW_TOOLBAR, &ToolbarVisible, true, [] { ShowToolbar(GetMenu(hwndFrame)); }, [] { ShowToolbar(GetMenu(hwndFrame)); }},
    {IDM_SHOW_LASSOEDIT, &LassoToolboxVisible, false, [] { ShowLassoToolbox(); }, HideLassoToolbox},
    {IDM_SHOW_TOOLBOX, &ToolboxVisible, false, [] { ShowToolbox(); }, HideToolbox},
    {IDM_SHOW_STATUSBAR, &StatusWindowVisible, true, [] { ShowStatusBar(); }, NULL},
    {IDM_SHOW_TASKMAN, &TaskManagerVisible, false, [] { ShowTaskManager(); }, HideTaskManager},
    {IDM_SHOW_LAYERS, &LayersToolboxVisible, false, [] {}, [] {}},
};

static LRESULT ShowToolWindow(CMDSTRUCT *c)
{
    // The Lasso editor of draw mode is the layers toolbox; the rules grey
    // the Lasso editor itself there.
    if (c->id == IDM_SHOW_LASSOEDIT && CmdDrawMode(c))
        return CmdAgain(c, IDM_SHOW_LAYERS, c->code, c->lParam);
    if (!CmdEnabled(c))
        return 0;
    for (const TOOLWINDOWROW &row : ToolWindowRows) {
        if (row.id != c->id)
            continue;
        // While a queue plays, VISIBLE= of its line has set the flag already.
        const QUEUESTRUCT *queue = row.onUiThread ? (const QUEUESTRUCT *)c->lParam : c->queue;
        // Any value other than 1 counts as hidden and becomes 1. While a queue plays, a second
        // toggle here would undo what its line asked for.
        if (!(queue && (queue->flags & QUEUE_PLAYING)))
            *row.shown = *row.shown == 1 ? 0 : 1;
        // A NULL hide marks a bar that takes up room in the frame, so one call serves both states
        // and the layout follows it.
        if (!row.hide) {
            row.show();
            ResizeFrame();
        } else if (*row.shown == 1) {
            row.show();
        } else {
            row.hide();
        }
    }
    CmdRecord(c, c->id);
    return 0;
}

static LRESULT ImageInfo(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    ImageInfoCommand(c->record);
    CmdRecord(c, c->id);
    return 0;
}

static LRESULT WindowRestore(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    CmdRecord(c, c->id);
    // The MDI client restores the child window named in wParam to its normal size.
    SendMessage(hwndMDIClient, WM_MDIRESTORE, (WPARAM)c->child, 0);
    UpdateToolbarButtons(c->record);
    return 0;
}

static LRESULT WindowSelect(CMDSTRUCT *c)
{
    return CmdDefault(c);
}

// Not recorded.
static LRESULT WindowNext(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    // With lParam 0 the MDI client activates the window after this child, with 1 the one before
    // it.
    SendMessage(hwndMDIClient, WM_MDINEXT, (WPARAM)c->child, c->id == IDM_WINDOW_PREVIOUS ? 1 : 0);
    return 0;
}

// ---- Objects view, help, layers, nodes and masks ----

char HelpTopic[256];

static LRESULT OutlineOrLayout(CMDSTRUCT *c)
{
    if (!CmdEnabled(c) || !c->doc)
        return 0;
    bool outlines = c->doc->outlineView != 0;
    // A queue names the view it wants, so a view that is already showing is left alone. From the
    // menu either id simply switches.
    if (CmdPlaying(c) && outlines == (c->id == IDM_VIEW_OUTLINE))
        return 0;
    // Applying the object preferences with the other edit mode switches the view.
    int saved = ObjectEditMode;
    // The value is set to the view being left: 1 while outlines show, 0 while the layout shows.
    ObjectEditMode = outlines ? 1 : 0;
    ObjectWindowMessage(c->target, WM_COMMAND, IDM_PREFS_OBJECTS, 0);
    // The change was needed just for the message above; putting the old value back leaves the
    // user's preference as it was.
    ObjectEditMode = saved;
    UpdateToolbarButtons(c->record);
    CmdRecord(c, c->id);
    return 0;
}

// These commands are neither tested for enabling nor recorded. The help windows belong to the
// frame, not to an image window, so they do not depend on an open image.
static LRESULT Help(CMDSTRUCT *c)
{
    switch (c->id) {
    case IDM_HELP_CONTENTS:
        WinHelp(hwndFrame, HelpFile, HELP_CONTENTS, 0);
        break;
    case IDM_HELP_SEARCH:
        WinHelp(hwndFrame, HelpFile, HELP_PARTIALKEY, (ULONG_PTR) "");
        break;
    case IDM_HELP_ONHELP:
        WinHelp(hwndFrame, HelpFile, HELP_HELPONHELP, 0);
        break;
    case IDM_HELP_FIND:
        WinHelp(hwndFrame, HelpFile, HELP_KEY, (ULONG_PTR)HelpTopic);
        break;
    case IDM_HELP_ABOUT:
        ShowAboutDialog((LPARAM)hwndFrame);
        break;
    case IDM_HELP_CONTEXT:
        WinHelp(hwndFrame, HelpFile, HELP_CONTEXT, IDM_HELP_CONTEXT);
        break;
    }
    return 0;
}

static LRESULT LayersOptions(CMDSTRUCT *c)
{
    // A dialog that does not end with 1 leaves nothing recorded. A queue that skips it goes
    // straight on to the recording steps.
    if (!CmdSkipDialog(c) && LayersOptionsDialog(c->target, NULL) != 1)
        return 0;
    CmdClearDialog(c);
    CmdRecord(c, c->id);
    return 0;
}

static LRESULT NodeCommand(CMDSTRUCT *c)
{
    // The object window does the work, and its result is passed back to the sender after the
    // toolbar is updated and the command recorded.
    LRESULT result = ObjectWindowMessage(c->target, c->message, c->wParam, c->lParam);
    UpdateToolbarButtons(c->record);
    CmdRecord(c, c->id);
    return result;
}

static LRESULT MaskOperation(CMDSTRUCT *c)
{
    if (!CmdEnabled(c))
        return 0;
    TOOLSTATESTRUCT *t = c->tools;
    if (t->overlayMode == OVERLAY_PASTE)
        WarpToolHook(t->warp, c->target, 5);
    // The wipe value travels in opposite directions. A playing queue supplies it through the tool
    // state, so it is copied to the image. A recording queue needs the image's value in the tool
    // state before CmdRecord runs below.
    if (c->id == IDM_MASK_WIPE) {
        if (CmdPlaying(c))
            c->record->maskValue = t->alphaMaskState[3];
        else if (c->queue && (c->queue->flags & QUEUE_RECORDING))
            t->alphaMaskState[3] = c->record->maskValue;
    }
    AlphaMaskOpCmd(c->target, c->id);
    // A refresh is left out of the recording; AlphaMask also issues it by itself as a follow-up.
    if (c->id != IDM_MASK_REFRESH)
        CmdRecord(c, c->id);
    return 0;
}

// Rows give the first and last id, both included, so ids sharing a row must stay consecutive.
// Handlers that serve several rows tell the commands apart by c->id. An id that reaches
// ShowToolWindow also needs a row in ToolWindowRows, or nothing is shown or hidden for it.
const CMDHANDLER FamilyHandlers[] = {
    {IDM_EDIT_CLEAR, IDM_EDIT_CLEAR, EditClear},
    {IDM_EDIT_APPLYTOOL, IDM_EDIT_APPLYTOOL, ApplyTool},
    {IDM_EDIT_PASTE, IDM_EDIT_PASTE, EditPaste},
    {IDM_EDIT_PASTESYSTEM, IDM_EDIT_PASTESYSTEM, PasteSystem},
    {IDM_EDIT_CANCEL, IDM_EDIT_CANCEL, EditCancel},
    {IDM_EDIT_UNDOSUSPEND, IDM_EDIT_UNDOSUSPEND, UndoSuspend},
    {IDM_EDIT_UNDORESUME, IDM_EDIT_UNDORESUME, UndoSuspend},
    {IDM_EDIT_UNDOFLUSH, IDM_EDIT_UNDOFLUSH, NothingToDo},
    {IDM_EDIT_QUEUEEDIT, IDM_EDIT_QUEUEEDIT, QueueEdit},
    {IDM_EDIT_QUEUERECORD, IDM_EDIT_QUEUERECORD, QueueRecord},
    {IDM_EDIT_QUEUEPLAY, IDM_EDIT_QUEUEPLAY, QueuePlay},
    {IDM_EDIT_QUEUESUSPEND, IDM_EDIT_QUEUESUSPEND, QueueSuspend},
    {IDM_EDIT_QUEUERESUME, IDM_EDIT_QUEUERESUME, QueueResume},
    {IDM_EDIT_QUEUECANCEL, IDM_EDIT_QUEUECANCEL, QueueCancel},
    {IDM_EXEC_USER, IDM_EXEC_USER, UserProgram},
    {IDM_WINDOW_REFRESH, IDM_WINDOW_REFRESH, WindowRefresh},
    {IDM_VIEW_PAGE, IDM_VIEW_1TO1, ViewZoom},
    {IDM_VIEW_SELECT, IDM_VIEW_SELECTLAST, ViewSelect},
    {IDM_VIEW_ZOOMIN, IDM_VIEW_ZOOMOUT, ViewZoom},
    {IDM_VIEW_FULL, IDM_VIEW_FULL, ViewFull},
    {IDM_VIEW_GRID, IDM_VIEW_GRID, ViewGrid},
    {IDM_VIEW_RULERS, IDM_VIEW_RULERS, ViewRulers},
    {IDM_IMAGE_ALPHAMASK, IDM_IMAGE_ALPHAMASK, AlphaMask},
    {IDM_IMAGE_COLORPLANE, IDM_IMAGE_COLORPLANE, ColorPlane},
    {IDM_RENDER_OBJECTS, IDM_RENDER_OBJECTS, RenderObjects},
    {IDM_CALC_FIRST, IDM_CALC_LAST, MergeMode},
    {IDM_WINDOW_LINK, IDM_WINDOW_LINK, WindowLink},
    {IDM_WINDOW_UNLINK, IDM_WINDOW_UNLINK, WindowUnlink},
    {IDM_WINDOW_TILE, IDM_WINDOW_ARRANGE, WindowArrange},
    {IDM_WINDOW_CLOSEALL, IDM_WINDOW_CLOSEALL, CloseAll},
    {IDM_SHOW_BRUSHES, IDM_SHOW_TASKMAN, ShowToolWindow},
    {IDM_SHOW_IMAGEINFO, IDM_SHOW_IMAGEINFO, ImageInfo},
    {IDM_WINDOW_CLOSEFRAME, IDM_WINDOW_CLOSEFRAME, CloseAll},
    {IDM_WINDOW_RESTORE, IDM_WINDOW_RESTORE, WindowRestore},
    {IDM_WINDOW_SELECT, IDM_WINDOW_SELECT, WindowSelect},
    {IDM_SHOW_LAYERS, IDM_SHOW_LAYERS, ShowToolWindow},
    {IDM_WINDOW_NEXT, IDM_WINDOW_PREVIOUS, WindowNext},
    {IDM_VIEW_OUTLINE, IDM_VIEW_LAYOUT, OutlineOrLayout},
    {IDM_HELP_CONTENTS, IDM_HELP_FIND, Help},
    {IDM_HELP_ABOUT, IDM_HELP_CONTEXT, Help},
    {IDM_LAYERS_OPTIONS, IDM_LAYERS_OPTIONS, LayersOptions},
    {IDM_NODE_FIRST, IDM_NODE_LAST, NodeCommand},
    {IDM_MASK_INVERT, IDM_MASK_ERASE, MaskOperation},
    {IDM_MASK_REFRESH, IDM_MASK_REFRESH, MaskOperation},
};
// Computed here because the array's size is known where its rows are listed, so adding a row needs
// no change to the count.
const int FamilyHandlerCount = sizeof FamilyHandlers / sizeof FamilyHandlers[0];
