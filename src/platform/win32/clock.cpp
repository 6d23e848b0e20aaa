// The clock for deadlines on Windows.
#include <windows.h>

#include "platform/platform.h"

namespace qpi::os {

// The performance counter: monotonic, and present on every Windows the
// DLL loads on.
unsigned long long PlatClockMs() noexcept
{
    LARGE_INTEGER count, frequency;
    if (!QueryPerformanceCounter(&count) ||
        !QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return 0;
    unsigned long long ticks = static_cast<unsigned long long>(count.QuadPart);
    unsigned long long hz = static_cast<unsigned long long>(frequency.QuadPart);
    return ticks / hz * 1000 + ticks % hz * 1000 / hz;
}

} // namespace qpi::os
