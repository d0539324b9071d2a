// The file commands' entries into the image store: new image, open, export
// to a file or the Windows clipboard, and the print dialog. Each one is
// cancelled until its dialog and file code exist.
#include "imagestore/imagestore.h"
#include "shell/shell.h"

int ImageDialogMaskChoice = MASKCHOICE_NONE;

int NewImageDialog(HWND, NEWIMAGESTRUCT *)
{
    NoteUnbuilt("NewImageDialog");
    return 0;
}

int OpenImageFile(HWND, int)
{
    NoteUnbuilt("OpenImageFile");
    return 0;
}

int SaveImageCommand(HWND, int)
{
    NoteUnbuilt("SaveImageCommand");
    return 0;
}

int ExportBitmapToClipboard(HWND)
{
    NoteUnbuilt("ExportBitmapToClipboard");
    return 0;
}

int ChooseBitmapObjectFile(HWND, LONG *)
{
    NoteUnbuilt("ChooseBitmapObjectFile");
    return 0;
}

int PrintSetupDialog(HWND, int)
{
    NoteUnbuilt("PrintSetupDialog");
    return 0;
}
