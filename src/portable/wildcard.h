// The name rules of the directory search: which names a wildcard pattern
// takes, and the order names come back in. The POSIX backend's search uses
// them; they hold no system call, so they build everywhere.
#ifndef QPI_PORTABLE_WILDCARD_H
#define QPI_PORTABLE_WILDCARD_H

#include <string_view>

namespace qpi::portable {

// True when `name` matches `pattern`, a name pattern of literal characters
// and '?'. A '?' matches one character, or none where the name has a '.'
// or has ended, and never a '.' itself: so "AB??.C" takes "AB", zero to
// two characters other than '.', and ".C". Letters match without regard
// to ASCII case.
bool MatchesPattern(std::string_view pattern, std::string_view name) noexcept;

// The search's order: by the ASCII-upper-cased names, ties broken by plain
// byte order. <0, 0 or >0.
int CompareNames(std::string_view a, std::string_view b) noexcept;

} // namespace qpi::portable

#endif // QPI_PORTABLE_WILDCARD_H
