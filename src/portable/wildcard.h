// The name rules of the directory search: which names a wildcard pattern
// takes, and the order names come back in. The POSIX backend's search uses
// them; they hold no system call, so they build everywhere.
#ifndef QPI_PORTABLE_WILDCARD_H
#define QPI_PORTABLE_WILDCARD_H

#include <cstdint>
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

// The same order over names folded once, for a sort: each name beside its
// upper-cased copy (UpperName) and the head of that copy (NameHead).
struct FoldedName {
    std::string_view name, upper;
    std::uint64_t head;
};

// Writes `name` upper-cased (A-Z only) to `out`, name.size() bytes.
void UpperName(std::string_view name, char *out) noexcept;

// The first eight bytes of an upper-cased name as one number, the first
// byte highest, zeros past the end: heads in number order are names in
// CompareNames' order, where they differ.
std::uint64_t NameHead(std::string_view upper) noexcept;

// CompareNames(a.name, b.name): <0, 0 or >0.
int CompareFoldedNames(const FoldedName &a, const FoldedName &b) noexcept;

} // namespace qpi::portable

#endif // QPI_PORTABLE_WILDCARD_H
