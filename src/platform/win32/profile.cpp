// The profile reader is the system's own.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/error.h"

namespace qpi::os {

unsigned long PlatReadProfileString(const char *section, const char *key,
                                    const char *deflt, char *buf,
                                    unsigned long size,
                                    const char *path) noexcept
{
    if (buf == nullptr || size == 0)
        return static_cast<unsigned long>(Fail(kErrorInvalidParameter));
    // The reader sets the last error when it fails, but need not clear it
    // when it succeeds: cleared first, an error left by an earlier call of
    // the caller's cannot pass for this read's.
    SetLastError(ERROR_SUCCESS);
    return static_cast<unsigned long>(GetPrivateProfileStringA(
        section, key, deflt, buf, static_cast<DWORD>(size), path));
}

} // namespace qpi::os
