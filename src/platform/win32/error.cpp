// The last error of the Windows backend; see error.h.
#include "platform/win32/error.h"

#include "platform/platform.h"

namespace qpi::os {

unsigned long PlatLastError() noexcept
{
    return static_cast<unsigned long>(GetLastError());
}

} // namespace qpi::os
