// Paths as strings: the directory part of a path, and a directory and a
// file name joined.
#ifndef QPI_COMMON_PATH_H
#define QPI_COMMON_PATH_H

#include <cstddef>
#include <cstring>
#include <string_view>

#include "common/slice.h"

namespace qpi {

// The part of `path` before its last `separator`; empty when it has none,
// so that a bare file name lies in "" (the caller decides what that
// means). A path whose last separator is its first character gives "".
constexpr std::string_view DirectoryOfPath(std::string_view path,
                                           char separator) noexcept
{
    std::string_view::size_type last = path.rfind(separator);
    if (last == std::string_view::npos)
        return {};
    return Head(path, last);
}

// Joins dir, `separator` and name into buf (capacity cap); 1, or 0 when it
// would not fit (buf then empty).
inline int JoinPath(char *buf, std::size_t cap, const char *dir,
                    const char *name, char separator) noexcept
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
    buf[dirLen] = separator;
    std::memcpy(buf + dirLen + 1, name, nameLen + 1);
    return 1;
}

} // namespace qpi

#endif // QPI_COMMON_PATH_H
