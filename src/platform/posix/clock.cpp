// The clock for deadlines on POSIX systems.
#include <time.h>

#include "platform/platform.h"

namespace qpi::os {

// CLOCK_MONOTONIC: never set back, and not the time of day.
unsigned long long PlatClockMs() noexcept
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long long>(now.tv_sec) * 1000u +
           static_cast<unsigned long long>(now.tv_nsec) / 1000000u;
}

} // namespace qpi::os
