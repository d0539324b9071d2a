// Ordinary allocation for the whole program.
#include "imagestore/imagestore.h"

#include <stdlib.h>

// Wraps malloc, calloc and free; zero-size requests become one byte, so a null result means only
// failure.
void *MemAlloc(size_t size)
{
    return malloc(size ? size : 1);
}

void *MemCalloc(size_t count, size_t size)
{
    if (count == 0 || size == 0)
        count = size = 1;
    return calloc(count, size);
}

void MemFree(void *p)
{
    free(p);
}
