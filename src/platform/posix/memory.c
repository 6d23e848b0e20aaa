/* Zero-filled scratch memory from the C heap. */
#include <stdlib.h>

#include "platform/platform.h"

void *PlatAlloc(size_t size)
{
    return calloc(1, size == 0 ? 1 : size);
}

void PlatFree(void *block)
{
    free(block);
}
