// The search's name order and wildcard match, as pure functions: the
// pairs a directory listing cannot hold (names that differ in length only
// behind a common prefix) included.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "portable/wildcard.h"

namespace {

using qpi::portable::CompareFoldedNames;
using qpi::portable::CompareNames;
using qpi::portable::FoldedName;
using qpi::portable::MatchesPattern;
using qpi::portable::NameHead;
using qpi::portable::UpperName;

// The search's sort takes each name folded once; its order must be
// CompareNames' for every pair: differences inside the first eight bytes,
// behind them, in length only, and in case only.
TEST(Wildcard, FoldedNamesSortAsCompareNames)
{
    const std::string_view names[] = {"",
                                      "a",
                                      "A",
                                      "_",
                                      "Q_P00001.DAT",
                                      "q_p00001.dat",
                                      "Q_P00001.DAT2",
                                      "Q_P00002.DAT",
                                      "Q_P0000",
                                      "Q_P00001",
                                      "Q_P00001.",
                                      "Q_P00001.daT",
                                      "q_P00001.DAT",
                                      std::string_view("a\0", 2),
                                      std::string_view("Q_P0000\0x", 9),
                                      "Q_P00001.DAT.DAT.DAT.x",
                                      "Q_P00001.DAT.DAT.DAT.X",
                                      "\xff",
                                      "z{"};
    for (std::string_view a : names) {
        for (std::string_view b : names) {
            std::string ua(a.size(), '\0'), ub(b.size(), '\0');
            UpperName(a, ua.data());
            UpperName(b, ub.data());
            FoldedName fa{a, ua, NameHead(ua)}, fb{b, ub, NameHead(ub)};
            SCOPED_TRACE(std::string(a) + " vs " + std::string(b));
            EXPECT_EQ(CompareFoldedNames(fa, fb), CompareNames(a, b));
            if (fa.head != fb.head) {
                EXPECT_EQ(fa.head < fb.head, CompareNames(a, b) < 0);
            }
        }
    }
}

// Letters are compared without case; names equal but for case are then
// taken in byte order; a name that is a prefix of another comes first.
TEST(Wildcard, CompareNamesOrdersWholeNames)
{
    const struct {
        std::string_view a, b;
        int order;
    } cases[] = {
        {"", "", 0},
        {"Q_P1.DAT", "Q_P1.DAT", 0},
        {"a", "B", -1},
        {"_", "a", 1}, // letters compare as upper case, below '_' (0x5F)
        {"AB", "ab", -1},
        {"aB", "Ab", 1},
        {"Q_P1.DAT", "Q_P1.DATX", -1},
        {"q_p1", "Q_P1.DAT", -1},
        {"", "a", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
        EXPECT_EQ(CompareNames(c.a, c.b), c.order);
        EXPECT_EQ(CompareNames(c.b, c.a), -c.order);
    }
}

// '?' stands for one character, or none before a '.' or at the end.
TEST(Wildcard, QuestionMarksMayStandForNothingOnlyBeforeADotOrTheEnd)
{
    const struct {
        std::string_view name;
        bool matches;
    } cases[] = {
        {"Q_P12345.DAT", true},   {"q_p1.dat", true},   {"Q_P.DAT", true},
        {"Q_P123456.DAT", false}, {"Q_P", false},       {"Q_P1", false},
        {"Q_P1.DA", false},       {"Q_P1.DATA", false}, {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(MatchesPattern("Q_P?????.DAT", c.name), c.matches);
    }
    EXPECT_TRUE(MatchesPattern("A??", "A"));
    EXPECT_TRUE(MatchesPattern("", ""));
}

} // namespace
