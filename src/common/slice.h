// Cutting slices out of bounded byte strings. These never throw and never
// reach outside the string: a position past its end is taken as its end.
// (std::string_view::substr would throw, and bring the C++ run-time's
// exception code into the library.)
#ifndef QPI_COMMON_SLICE_H
#define QPI_COMMON_SLICE_H

#include <cstddef>
#include <cstring>
#include <string_view>

namespace qpi {

// The first `n` bytes of `s`, or all of it.
constexpr std::string_view Head(std::string_view s, std::size_t n) noexcept
{
    return {s.data(), n < s.size() ? n : s.size()};
}

// `s` from byte `from` on; empty when `from` is at or past the end.
constexpr std::string_view Tail(std::string_view s, std::size_t from) noexcept
{
    return from < s.size() ? std::string_view(s.data() + from, s.size() - from)
                           : std::string_view(s.data() + s.size(), 0);
}

// The bytes of a buffer of `cap` bytes up to its first NUL, or all `cap`
// of them when it holds none.
inline std::string_view Terminated(const char *buf, std::size_t cap) noexcept
{
    const void *nul = std::memchr(buf, '\0', cap);
    return {buf, nul != nullptr ? static_cast<std::size_t>(
                                      static_cast<const char *>(nul) - buf)
                                : cap};
}

} // namespace qpi

#endif // QPI_COMMON_SLICE_H
