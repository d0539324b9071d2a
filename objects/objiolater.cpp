// The least behaviour of the objects file code's neighbours until their
// modules are written:
// - the import-image cache only checks that the file can be opened, and
//   hands out handles that hold nothing (size 0 x 0);
// - a new objects window is a record without windows (no canvas, no
//   title), of the size and colour asked for, with the default layer;
// - the layers toolbox does not exist, so refreshing it does nothing;
// - no undo copy is taken (taking it always succeeds);
// - the selection bounds only recount the selection.
// They are weak, so that an owner's definition takes their place.
#include <stdio.h>
#include <string.h>

#include "objects/objiolater.h"

#include "imagestore/imagestore.h"
#include "imagestore/records.h"
#include "objects/layers.h"
#include "objects/object.h"
#include "objects/objxform.h"

#define WEAK __attribute__((weak))

WEAK int SaveBitmapsWithObjects = 0;

static LONG NextImportHandle;

WEAK int LoadImportImage(IMAGEWINSTRUCT *image, const char *path, int zero, int *width, int *height,
                         LONG *option1, LONG *option2)
{
    (void)image;
    (void)zero;
    (void)option1;
    (void)option2;
    FILE *f = CrtFopen(path, "rb");
    if (!f)
        return 0;
    fclose(f);
    *width = *height = 0;
    return (int)InterlockedIncrement(&NextImportHandle);
}

WEAK int OpenImportImage(IMAGEWINSTRUCT *image, IMAGEWINSTRUCT **record, const char *path, int zero,
                         LONG option1, LONG option2)
{
    (void)image;
    (void)zero;
    (void)option1;
    (void)option2;
    *record = nullptr;
    FILE *f = CrtFopen(path, "rb");
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

WEAK void CloseImportImageFile(IMAGEWINSTRUCT *record)
{
    (void)record;
}

WEAK void ReleaseImportImage(INT handle)
{
    (void)handle;
}

WEAK IMAGEWINSTRUCT *NewObjectsWindow(DWORD width, DWORD height, const COLORSTRUCT *colour, int set)
{
    (void)set;
    IMAGEWINSTRUCT *img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
    if (!img)
        return nullptr;
    strcpy(img->sourcePath, "(untitled)");
    img->width = width;
    img->height = height;
    img->background = *colour;
    img->bytesPerPixel = 4;
    img->sourceHandle = INVALID_HANDLE_VALUE;
    img->scaleX = img->scaleY = img->aspectBase = img->pixelAspect = 100;
    img->zoomX = img->zoomY = (DWORD)MAKELONG(1, 1);
    img->viewRect = {0, 0, (LONG)width - 1, (LONG)height - 1};
    if (!LayerListInitFree(img, 1)) {
        MemFree(img);
        return nullptr;
    }
    return img;
}

WEAK void ImageCentreToObject(INT *x, INT *y, IMAGEWINSTRUCT *image)
{
    *x = (INT)(image->width >> 1);
    *y = (INT)(image->height >> 1);
    PixelsToUnits(image, x, y);
}

WEAK int LayerListInitFree(IMAGEWINSTRUCT *image, int make)
{
    if (image->layers) {
        MemFree(image->layers->layers);
        MemFree(image->layers);
        image->layers = nullptr;
    }
    if (!make)
        return 1;
    LAYERLISTSTRUCT *list = (LAYERLISTSTRUCT *)MemCalloc(1, sizeof(LAYERLISTSTRUCT));
    LAYERSTRUCT *layer = (LAYERSTRUCT *)MemCalloc(1, sizeof(LAYERSTRUCT));
    if (!list || !layer) {
        MemFree(list);
        MemFree(layer);
        return 0;
    }
    layer->id = 1;
    strcpy(layer->name, "A Layer");
    layer->flags = LAYER_ACTIVE | LAYER_EDITABLE | LAYER_VISIBLE | LAYER_EDITABLEKEPT;
    list->count = 1;
    list->layers = layer;
    image->layers = list;
    return 1;
}

WEAK void RefreshLayersList(IMAGEWINSTRUCT *image)
{
    (void)image;
}

WEAK int SaveObjectUndoAll(IMAGEWINSTRUCT *image)
{
    (void)image;
    return 1;
}

// The current object becomes the last selected object in document order.
WEAK void UpdateSelectionBounds(int accumulate, IMAGEWINSTRUCT *image)
{
    (void)accumulate;
    SelectedCount = 0;
    CurrentObject = nullptr;
    if (!image->objDoc)
        return;
    for (OBJSTRUCT *o = image->objDoc->objects.head; o; o = o->next)
        if (o->selected) {
            SelectedCount++;
            CurrentObject = o;
        }
}
