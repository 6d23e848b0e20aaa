// The last error of the Windows backend; see error.h.
#include "platform/win32/error.h"

#include <windows.h>

#include "platform/platform.h"

namespace qpi::os {

int Fail(unsigned long error) noexcept
{
    SetLastError(static_cast<DWORD>(error));
    return 0;
}

unsigned long PlatLastError() noexcept
{
    return static_cast<unsigned long>(GetLastError());
}

} // namespace qpi::os
