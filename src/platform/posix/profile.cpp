// The profile-reading service of the POSIX backend: the project's own
// reader, which follows the rules Windows applies (portable/profile.cpp).
#include "platform/platform.h"
#include "portable/profile.h"

namespace qpi::os {

unsigned long PlatReadProfileString(const char *section, const char *key,
                                    const char *deflt, char *buf,
                                    unsigned long size,
                                    const char *path) noexcept
{
    return portable::ReadProfileString(section, key, deflt, buf, size, path);
}

} // namespace qpi::os
