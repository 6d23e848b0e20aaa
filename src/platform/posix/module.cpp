// The library's own file on POSIX systems. There are no module handles:
// the handle is the library's absolute path, recorded once at load time
// (see entry.cpp).
#include <cstring>

#include "platform/platform.h"
#include "platform/sys/error.h"

namespace qpi::os {

unsigned long PlatGetModuleFileName(PlatModule module, char *buf,
                                    unsigned long cap) noexcept
{
    if (module == nullptr || buf == nullptr || cap == 0)
        return static_cast<unsigned long>(Fail(kErrorInvalidParameter));
    const char *path = static_cast<const char *>(module);
    std::size_t len = std::strlen(path);
    if (len >= cap) {
        // Like the Windows call: cut, terminated, and reported as a result
        // equal to the capacity, with the last error
        // kErrorInsufficientBuffer.
        std::memcpy(buf, path, cap - 1);
        buf[cap - 1] = '\0';
        Fail(kErrorInsufficientBuffer);
        return cap;
    }
    std::memcpy(buf, path, len + 1);
    return static_cast<unsigned long>(len);
}

char PlatPathSeparator() noexcept
{
    return '/';
}

} // namespace qpi::os
