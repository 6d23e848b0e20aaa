// Wildcard match and name order of the directory search (portable: the
// POSIX backend searches with them; the tests and fuzzers run them anywhere).
#include "portable/wildcard.h"

#include <cstring>

#include "common/ascii.h"

namespace qpi::portable {

bool MatchesPattern(std::string_view pattern, std::string_view name) noexcept
{
    std::size_t n = 0;
    for (char p : pattern) {
        if (p == '?') {
            if (n < name.size() && name[n] != '.')
                n++;
        } else if (n == name.size() ||
                   !EqualCaseBlind(static_cast<unsigned char>(p),
                                   static_cast<unsigned char>(name[n]))) {
            return false;
        } else {
            n++;
        }
    }
    return n == name.size();
}

int CompareNames(std::string_view a, std::string_view b) noexcept
{
    std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; i++) {
        unsigned char ca = UpperAscii(static_cast<unsigned char>(a[i]));
        unsigned char cb = UpperAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void UpperName(std::string_view name, char *out) noexcept
{
    for (std::size_t i = 0; i < name.size(); i++)
        out[i] =
            static_cast<char>(UpperAscii(static_cast<unsigned char>(name[i])));
}

std::uint64_t NameHead(std::string_view upper) noexcept
{
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; i++)
        head = (head << 8) |
               (i < upper.size() ? static_cast<unsigned char>(upper[i]) : 0u);
    return head;
}

int CompareFoldedNames(const FoldedName &a, const FoldedName &b) noexcept
{
    if (a.head != b.head)
        return a.head < b.head ? -1 : 1;
    // Equal heads: the first eight bytes of the shorter name are equal,
    // and the longer one has zeros where the shorter has ended.
    std::size_t common =
        a.upper.size() < b.upper.size() ? a.upper.size() : b.upper.size();
    if (common > 8) {
        int order =
            std::memcmp(a.upper.data() + 8, b.upper.data() + 8, common - 8);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    if (a.upper.size() != b.upper.size())
        return a.upper.size() < b.upper.size() ? -1 : 1;
    int order = a.name.compare(b.name);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace qpi::portable
