// Scratch blocks from global memory: moveable, zero-filled, locked while
// in use.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/error.h"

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

// Freeing keeps the thread's last error: GlobalUnlock sets it to 0 when
// the lock count reaches zero, and a block freed on the way out of a
// failed call must not erase why the call failed.
void PlatFree(void *block) noexcept
{
    if (block == nullptr)
        return;
    KeptLastError kept;
    HGLOBAL handle = GlobalHandle(block);
    if (handle != nullptr) {
        GlobalUnlock(handle);
        GlobalFree(handle);
    }
}

} // namespace qpi::os
