// The profile reader is the system's own.
#include <windows.h>

#include "platform/platform.h"

namespace qpi::os {

unsigned long PlatReadProfileString(const char *section, const char *key,
                                    const char *deflt, char *buf,
                                    unsigned long size,
                                    const char *path) noexcept
{
    if (buf == nullptr || size == 0)
        return 0;
    return static_cast<unsigned long>(GetPrivateProfileStringA(
        section, key, deflt, buf, static_cast<DWORD>(size), path));
}

} // namespace qpi::os
