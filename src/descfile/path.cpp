// Joining a directory and a file name into a bounded path buffer.
#include <cstring>

#include "descfile/descfile.h"

namespace qpi {

int JoinPath(char *buf, std::size_t cap, const char *dir,
             const char *name) noexcept
{
    if (buf == nullptr || cap == 0)
        return 0;
    buf[0] = '\0';
    if (dir == nullptr || name == nullptr)
        return 0;
    std::size_t dirLen = std::strlen(dir);
    std::size_t nameLen = std::strlen(name);
    // dir, one separator, name and the terminator must all fit.
    if (dirLen >= cap || nameLen >= cap - dirLen - 1)
        return 0;
    std::memcpy(buf, dir, dirLen);
    buf[dirLen] = PlatPathSeparator();
    std::memcpy(buf + dirLen + 1, name, nameLen + 1);
    return 1;
}

} // namespace qpi
