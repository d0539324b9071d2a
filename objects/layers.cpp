// The layer list of an image window.
#include <string.h>

#include "objects/layers.h"

#include "imagestore/imagestore.h"
#include "imagestore/records.h"

// make 0 frees the list; make 1 gives the record a list of one layer, id 1,
// "A Layer", active, editable and visible.
int LayerListInitFree(IMAGEWINSTRUCT *image, int make)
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

// Least form until the layers toolbox exists: there is no list to refill.
void RefreshLayersList(IMAGEWINSTRUCT *image)
{
    (void)image;
}

// Least form until the layers toolbox exists: there is none to destroy.
void DestroyLayersToolbox(void) {}
