// Printing an image and its page setup. Until the print task and the page
// setup dialog exist nothing is printed and the dialog is cancelled.
#include "display/display.h"
#include "shell/shell.h"

int PrintImage(IMAGEWINSTRUCT *)
{
    NoteUnbuilt("PrintImage");
    return 0;
}

int PageSetupDialog(HWND, BYTE *)
{
    NoteUnbuilt("PageSetupDialog");
    return 0;
}

PAGESETUPSTRUCT *AllocPageSetup(IMAGEWINSTRUCT *, int)
{
    return NULL;
}
