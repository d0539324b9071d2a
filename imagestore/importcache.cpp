// The images of bitmap objects, as far as the reclaim of block memory
// sees them. The table is empty until import images are made.
#include "imagestore/imagestore.h"

LONG FindImportLRUBlock(VIMAGESTRUCT **vi, DWORD *lowest)
{
    (void)lowest;
    *vi = NULL;
    return -1;
}

void ClearImportImageStamps(void)
{
}
