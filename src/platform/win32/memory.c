/* Scratch blocks from global memory: moveable, zero-filled, locked while
 * in use. */
#include <windows.h>

#include "platform/platform.h"

void *PlatAlloc(size_t size)
{
    HGLOBAL handle =
        GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size == 0 ? 1 : size);
    if (handle == NULL)
        return NULL;
    void *block = GlobalLock(handle);
    if (block == NULL)
        GlobalFree(handle);
    return block;
}

void PlatFree(void *block)
{
    if (block == NULL)
        return;
    HGLOBAL handle = GlobalHandle(block);
    if (handle == NULL)
        return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}
