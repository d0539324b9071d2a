// The layer records of an image window. Index 0 of a list is the top layer
// (drawn last), the last index the bottom layer.
#ifndef PELLORA_OBJECTS_LAYERS_H
#define PELLORA_OBJECTS_LAYERS_H

#include "win32.h"

// Layer flags.
#define LAYER_ACTIVE 0x1
#define LAYER_EDITABLE 0x2
#define LAYER_VISIBLE 0x4
#define LAYER_EDITABLEKEPT 0x8

typedef struct tagLAYERSTRUCT {
    INT id;
    char name[256];
    DWORD flags;  // LAYER_*
} LAYERSTRUCT;

struct LAYERLISTSTRUCT {
    INT count;
    INT activeIndex;
    LAYERSTRUCT *layers;
};

struct IMAGEWINSTRUCT;

// make = 1 gives the record a list of the default layer (0 when out of
// memory), make = 0 frees it.
int LayerListInitFree(IMAGEWINSTRUCT *image, int make);
// Refills the layers toolbox's list from the window's layers.
void RefreshLayersList(IMAGEWINSTRUCT *image);
void DestroyLayersToolbox(void);

#endif
