// The image store and image files: what other subsystems may call.
#ifndef PELLORA_IMAGESTORE_H
#define PELLORA_IMAGESTORE_H

#include "win32.h"

// Ordinary allocation of every subsystem. MemCalloc zero-fills; all three
// accept and answer NULL as malloc, calloc and free do.
void *MemAlloc(size_t size);
void *MemCalloc(size_t count, size_t size);
void MemFree(void *p);

#endif
