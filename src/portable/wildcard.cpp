// Wildcard match and name order of the directory search (portable: the
// POSIX backend searches with them; the tests and fuzzers run them anywhere).
#include "portable/wildcard.h"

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

} // namespace qpi::portable
