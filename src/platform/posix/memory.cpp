// Zero-filled scratch memory from the C heap.
#include <stdlib.h>

#include "platform/platform.h"

namespace qpi::os {

void *PlatAlloc(std::size_t size) noexcept
{
    return calloc(1, size == 0 ? 1 : size);
}

void PlatFree(void *block) noexcept
{
    free(block);
}

} // namespace qpi::os
