// The program's own clipboard image. Empty until an image is loaded or
// copied into it.
#include "imagestore/imagestore.h"

CLIPBOARDSTRUCT ClipboardImage;

// Nothing of the system clipboard is held yet.
void CloseSystemClipboardImage(void) {}
void ResetClipboardWindow(HWND) {}

// Least form until the brush tool exists: nothing is told.
void BrushToolNotify(HWND, int) {}
