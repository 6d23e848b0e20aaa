// Fuzz target: the wildcard name match and the name order of the
// directory search (qpi::portable::MatchesPattern and CompareNames), and
// how qpi-info check says Windows' own search sees a name
// (tools/qpi-info/windows_names.h).
//
// Input layout:
//   field       pattern (bytes up to a NUL)
//   field       name
//   the rest    a second name, for the order checks
//
// Checks, on every input:
//  - the match agrees with a run-by-run reading of the rule: a run of k
//    '?' takes min(k, r) characters, r being the length of the run of
//    characters other than '.' that starts there; any other pattern byte
//    must equal the next name byte, ASCII letters in either case;
//  - every name matches the pattern made of itself;
//  - swapping the ASCII case of pattern or name changes nothing;
//  - a pattern without '?' matches exactly the names equal to it,
//    case-blind over ASCII;
//  - against the description file pattern, a name matches exactly when it
//    is Q_P, zero to five characters other than '.', and .DAT, any case;
//  - the name order is antisymmetric, ties only equal names, and follows
//    the ASCII upper-cased names whenever those differ;
//  - a short name Windows makes for the name is a valid 8.3 name of its
//    own (at most 12 characters of the 8.3 set, a base of one to six
//    characters and "~1", one dot at most), for which it makes none; over an
//    ASCII name its long-name match is the Linux one; and a difference between
//    the two searches is, for a name Linux lists, only a character Windows
//    names cannot hold, and for one it does not, never such a character.
//
// Every field is a heap block of exactly its size and is handed over as a
// view of exactly its bytes, so a read past the end of either is an
// AddressSanitizer report.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <cstring>
#include <optional>
#include <string>

#include "descfile/descfile.h"
#include "fuzz_common.h"
#include "portable/wildcard.h"
#include "windows_names.h"

namespace {

using qpi::portable::CompareNames;
using qpi::portable::MatchesPattern;
using qpifuzz::Field;
using qpifuzz::Lower;

// The rule read run by run, written apart from the search's loop.
bool ReferenceMatch(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0;
    std::size_t n = 0;
    while (p < pattern.size()) {
        if (pattern[p] == '?') {
            std::size_t k = pattern.find_first_not_of('?', p);
            k = (k == std::string_view::npos ? pattern.size() : k) - p;
            std::size_t dot = name.find('.', n);
            std::size_t r =
                (dot == std::string_view::npos ? name.size() : dot) - n;
            n += std::min(k, r);
            p += k;
            continue;
        }
        if (n >= name.size() || Lower(static_cast<unsigned char>(pattern[p])) !=
                                    Lower(static_cast<unsigned char>(name[n])))
            return false;
        p++;
        n++;
    }
    return n == name.size();
}

// Equal when ASCII case is ignored.
bool EqualCaseBlind(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return Lower(static_cast<unsigned char>(x)) ==
               Lower(static_cast<unsigned char>(y));
    });
}

// "Q_P" + 0..5 characters other than '.' + ".DAT", any ASCII case.
bool IsDescriptionName(std::string_view name)
{
    std::size_t len = name.size();
    if (len < 7 || len > 12)
        return false;
    if (!EqualCaseBlind(name.substr(0, 3), "Q_P") ||
        !EqualCaseBlind(name.substr(len - 4), ".DAT"))
        return false;
    return name.substr(3, len - 7).find('.') == std::string_view::npos;
}

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// Order of two names by their ASCII upper-cased bytes alone (a name that
// is a prefix of the other first), or 0.
int UpperOrder(std::string_view a, std::string_view b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); i++) {
        unsigned char x = qpifuzz::Upper(static_cast<unsigned char>(a[i]));
        unsigned char y = qpifuzz::Upper(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

void CheckOrder(std::string_view a, std::string_view b)
{
    int ab = CompareNames(a, b);
    int ba = CompareNames(b, a);
    FUZZ_CHECK(ab >= -1 && ab <= 1);
    FUZZ_CHECK(ab == -ba);
    FUZZ_CHECK((ab == 0) == (a == b));
    int upper = UpperOrder(a, b);
    if (upper != 0)
        FUZZ_CHECK(ab == upper);
    else
        FUZZ_CHECK(ab == Sign(a.compare(b)));
    FUZZ_CHECK(CompareNames(a, a) == 0);
}

// The characters a short name is made of.
bool InShortName(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c != 0 && std::strchr("!#$%&'()-@^_`{}~.", c) != nullptr);
}

void CheckWindowsView(std::string_view pattern, std::string_view name)
{
    std::optional<std::string> shortName = qpiinfo::WindowsShortName(name);
    if (shortName) {
        FUZZ_CHECK(shortName->size() <= 12);
        std::string_view base(*shortName);
        base = base.substr(0, base.find('.'));
        FUZZ_CHECK(base.size() >= 3 && base.size() <= 8 &&
                   base.ends_with("~1"));
        FUZZ_CHECK(std::ranges::all_of(*shortName, InShortName));
        FUZZ_CHECK(std::ranges::count(*shortName, '.') <= 1);
        FUZZ_CHECK(!qpiinfo::WindowsShortName(*shortName));
    }
    bool ascii = std::ranges::all_of(
        name, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    bool lists = MatchesPattern(pattern, name);
    if (ascii)
        FUZZ_CHECK(qpiinfo::WindowsLongNameMatches(pattern, name) == lists);
    std::optional<std::string> differs =
        qpiinfo::WindowsDifference(pattern, name, lists);
    bool forbidden = qpiinfo::ForbiddenOnWindows(name).has_value();
    if (differs)
        FUZZ_CHECK(forbidden == lists);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    qpifuzz::Input in(data, size);
    Field pattern = in.Next();
    Field name = in.Next();
    Field other = in.Next();

    bool match = MatchesPattern(pattern.view(), name.view());
    FUZZ_CHECK(match == ReferenceMatch(pattern.view(), name.view()));

    FUZZ_CHECK(MatchesPattern(name.view(), name.view()));
    FUZZ_CHECK(MatchesPattern(pattern.view(), pattern.view()));

    Field swappedPattern = qpifuzz::SwapCase(pattern);
    Field swappedName = qpifuzz::SwapCase(name);
    FUZZ_CHECK(MatchesPattern(swappedPattern.view(), name.view()) == match);
    FUZZ_CHECK(MatchesPattern(pattern.view(), swappedName.view()) == match);
    FUZZ_CHECK(MatchesPattern(swappedName.view(), name.view()));

    if (pattern.view().find('?') == std::string_view::npos)
        FUZZ_CHECK(match == EqualCaseBlind(pattern.view(), name.view()));

    FUZZ_CHECK(MatchesPattern(qpi::kDescPattern, name.view()) ==
               IsDescriptionName(name.view()));
    FUZZ_CHECK(MatchesPattern(qpi::kDescPattern, other.view()) ==
               IsDescriptionName(other.view()));

    CheckOrder(name.view(), other.view());
    CheckOrder(pattern.view(), name.view());
    CheckOrder(name.view(), swappedName.view());

    CheckWindowsView(pattern.view(), name.view());
    CheckWindowsView(qpi::kDescPattern, name.view());
    return 0;
}
