// Scratch blocks from global memory: moveable, zero-filled, locked while
// in use.
#include <windows.h>

#include "platform/platform.h"

namespace qpi::os {

void *PlatAlloc(std::size_t size) noexcept
{
    HGLOBAL handle =
        GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size == 0 ? 1 : size);
    if (handle == nullptr)
        return nullptr;
    void *block = GlobalLock(handle);
    if (block == nullptr)
        GlobalFree(handle);
    return block;
}

void PlatFree(void *block) noexcept
{
    if (block == nullptr)
        return;
    HGLOBAL handle = GlobalHandle(block);
    if (handle == nullptr)
        return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}

} // namespace qpi::os
