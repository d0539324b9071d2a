// The command dispatcher's working record and the steps its handlers
// share; private to the shell's command modules.
#ifndef PELLORA_SHELL_COMMAND_H
#define PELLORA_SHELL_COMMAND_H

#include "shell/shell.h"
#include "shell/queue.h"

struct OBJDOCSTRUCT;

// One command as DoCommand sees it.
struct CMDSTRUCT {
    IMAGEWINSTRUCT *record;      // the image, or null
    HWND target;                 // the command window: the image's canvas, else the window given
    HWND child;                  // the image's MDI child
    OBJDOCSTRUCT *doc;
    TOOLSTATESTRUCT *tools;      // the calling thread's
    QUEUESTRUCT *queue;          // the calling thread's, or null
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int id;                      // may be taken as another id on the way
    int code;                    // the notification code: 1 from an accelerator
};

// A range of command ids and the handler that runs them.
struct CMDHANDLER {
    int first, last;
    LRESULT (*run)(CMDSTRUCT *c);
};

extern const CMDHANDLER FamilyHandlers[];
extern const int FamilyHandlerCount;

bool CmdDrawMode(const CMDSTRUCT *c);
bool CmdPlaying(const CMDSTRUCT *c);
// While a queue plays and no [DIALOG] line is pending, dialogs are skipped.
bool CmdSkipDialog(const CMDSTRUCT *c);
void CmdClearDialog(const CMDSTRUCT *c);
void CmdRecord(const CMDSTRUCT *c, int id);
bool CmdEnabled(const CMDSTRUCT *c);
// The command as it stands, handed on to the object layer.
LRESULT CmdToObjects(const CMDSTRUCT *c);
// Not handled here: to the object layer in draw mode, else 1.
LRESULT CmdDefault(CMDSTRUCT *c);
// DoCommand again for the command window with another id.
LRESULT CmdAgain(const CMDSTRUCT *c, int id, int code, LPARAM lParam);
// The toolbox (or fill flyout) checks the id within first..last.
void ToolGroup(HWND toolWindow, int first, int last, int id, bool always);

#endif
