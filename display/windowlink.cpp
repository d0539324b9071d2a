// Linked image windows.
#include "display/display.h"
#include "shell/shell.h"

// No image is linked until WINDOW:LINK can apply a link.
int HasWindowLink(IMAGEWINSTRUCT *)
{
    return 0;
}

// The window-link dialog: cancelled until it exists.
int WindowLinkDialog(HWND, BYTE *)
{
    NoteUnbuilt("WindowLinkDialog");
    return 0;
}

// Links the image's window as the block says (on 1) or unlinks it (0); 0
// when done. Nothing follows a link yet.
int ApplyWindowLink(IMAGEWINSTRUCT *, const BYTE *, int)
{
    NoteUnbuilt("ApplyWindowLink");
    return 1;
}
