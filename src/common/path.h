// Paths as strings: the directory part of a path.
#ifndef QPI_COMMON_PATH_H
#define QPI_COMMON_PATH_H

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

} // namespace qpi

#endif // QPI_COMMON_PATH_H
