// How check tells that Windows' own search sees a name otherwise than the
// Linux library's: the short names Windows makes, its count of characters
// where Linux counts bytes, the names it cannot hold, and, over a real
// directory, where each warning lands on Linux and on Windows (Wine).
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "check.h"
#include "temp_dir.h"
#include "windows_names.h"

namespace {

using qpitest::TempDir;
using qpitest::WriteFile;

constexpr const char *kPattern = "Q_P?????.DAT";

struct NameCase {
    const char *label;
    const char *name;
    const char *shortName; // nullptr: Windows makes none
    bool linuxLists;       // the Linux library's own match
    const char *windows;   // the beginning of the warning; nullptr: none
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.label;
}

const char kShort[] =
    "Windows may list it through its 8.3 short name (such as ";

const NameCase kNameCases[] = {
    // Valid 8.3 names have no short name, in any case.
    {"plain", "Q_P00001.DAT", nullptr, true, nullptr},
    {"lower_case", "q_p00007.dat", nullptr, true, nullptr},
    {"fewer_characters", "Q_PABC.DAT", nullptr, true, nullptr},
    {"no_prefix", "XQ_P1.DAT", nullptr, false, nullptr},
    {"no_extension", "Q_P12345", nullptr, false, nullptr},
    // Too long, or more than one dot: the short name fits the pattern.
    {"six_characters", "Q_P123456.DAT", "Q_P123~1.DAT", false, kShort},
    {"longer_extension", "Q_P12345.DATX", "Q_P123~1.DAT", false, kShort},
    {"dot_inside", "Q_P1.2.DAT", "Q_P12~1.DAT", false, kShort},
    {"two_extensions", "Q_P1.DAT.DAT", "Q_P1DA~1.DAT", false, kShort},
    {"lower_case_long", "q_p123456.dat", "Q_P123~1.DAT", false, kShort},
    // An 8.3 name cannot hold '+': it becomes '_', and the prefix fits.
    {"plus_for_underscore", "Q+P1.DAT", "Q_P1~1.DAT", false, kShort},
    // Blanks are left out; the long name already fits on both.
    {"blank", "Q_P 1.DAT", "Q_P1~1.DAT", true, nullptr},
    // The short name's extension is the last one's.
    {"other_last_extension", "Q_P1234.DAT.bak", "Q_P123~1.BAK", false, nullptr},
    // Three characters of two bytes each: six bytes for Linux, three
    // characters for Windows.
    {"characters_not_bytes", "Q_P\xC3\x89\xC3\x89\xC3\x89.DAT", "Q_P___~1.DAT",
     false, "Windows lists it: it counts the characters"},
    // Beyond U+FFFF a character takes two of Windows' units: three of
    // them are six, too many, but the short name still fits.
    {"beyond_the_bmp",
     "Q_P\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80.DAT", "Q_P___~1.DAT",
     false, kShort},
    // Names Windows cannot hold.
    {"colon", "Q_P:1.DAT", "Q_P_1~1.DAT", true,
     "no Windows file name may hold ':'"},
    {"control", "Q_P\x1B.DAT", "Q_P_~1.DAT", true,
     "no Windows file name may hold a control character"},
    // Bytes that are not UTF-8 say nothing of Windows' characters.
    {"not_utf8", "Q_P\xFF.DAT", nullptr, true, nullptr},
    {"not_utf8_long", "Q_P\xFF\xFF\xFF\xFF\xFF\xFF.DAT", nullptr, false,
     nullptr},
};

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, WindowsSeesThemAsItDoes)
{
    const NameCase &c = GetParam();
    std::optional<std::string> shortName = qpiinfo::WindowsShortName(c.name);
    if (c.shortName == nullptr)
        EXPECT_FALSE(shortName) << *shortName;
    else
        EXPECT_EQ(shortName.value_or("(none)"), c.shortName);
    EXPECT_EQ(qpi::portable::MatchesPattern(kPattern, c.name), c.linuxLists);
    std::optional<std::string> windows =
        qpiinfo::WindowsDifference(kPattern, c.name, c.linuxLists);
    if (c.windows == nullptr) {
        EXPECT_FALSE(windows) << *windows;
    } else {
        ASSERT_TRUE(windows);
        EXPECT_EQ(windows->rfind(c.windows, 0), 0u) << *windows;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Names, ::testing::ValuesIn(kNameCases),
                         [](const auto &info) { return info.param.label; });

// What Windows' search takes as the long name: Linux's rule, over
// characters; never a name that is not UTF-8.
TEST(Names, LongNamesMatchOverCharacters)
{
    EXPECT_TRUE(qpiinfo::WindowsLongNameMatches(kPattern, "Q_P.DAT"));
    EXPECT_TRUE(qpiinfo::WindowsLongNameMatches(kPattern, "q_p12.dat"));
    EXPECT_FALSE(qpiinfo::WindowsLongNameMatches(kPattern, "Q_P1.DAT.DAT"));
    EXPECT_FALSE(qpiinfo::WindowsLongNameMatches(kPattern, "Q_P123456.DAT"));
    EXPECT_TRUE(
        qpiinfo::WindowsLongNameMatches(kPattern, "Q_P\xC3\xA9\xC3\xA9.DAT"));
    EXPECT_FALSE(qpiinfo::WindowsLongNameMatches(kPattern, "Q_P\xE9.DAT"));
    EXPECT_FALSE(qpiinfo::WindowsLongNameMatches(kPattern, "\xC3\x89_P1.DAT"));
    // Only well-formed UTF-8: no overlong form, no surrogate, nothing cut.
    for (const char *bad :
         {"Q_P\xC0\xAF.DAT", "Q_P\xE0\x80\xAF.DAT", "Q_P\xED\xA0\x80.DAT",
          "Q_P\xF4\x90\x80\x80.DAT", "Q_P\xC3.DAT", "Q_P.DAT\xE2\x82"}) {
        EXPECT_FALSE(qpiinfo::WindowsLongNameMatches(kPattern, bad)) << bad;
        EXPECT_FALSE(qpiinfo::WindowsShortName(bad)) << bad;
    }
    EXPECT_TRUE(
        qpiinfo::WindowsLongNameMatches(kPattern, "Q_P\xF4\x8F\xBF\xBF.DAT"));
}

// Over a real directory: the Linux check warns about the name Windows
// finds through its short name, and about two names that are one file on
// Windows; the Windows check (under Wine) about the file its own search
// lists through the short name alone, and about the name that fits but
// Wine's search does not list.
TEST(Names, CheckWarnsWhereTheSearchesDiffer)
{
    TempDir dir("qpi-winnames");
    // Whole files, each naming a driver of its own.
    auto write = [&](const std::string &name) {
        WriteFile(dir.file(name), "[Install]\nDRVNAME=" + name + "\n" +
                                      "REGENTER=\"Q_PRUN\",\"r\"\n"
                                      "REGENTER=\"Q_PENV\",\"e\"\n"
                                      "REGENTER=\"Q_PTMS\",\"t\"\n"
                                      "REGENTER=\"Q_PRCV\",\"c\"\n");
    };
    write("Q_P00001.DAT");
    write("Q_PABC.DAT");
    write("Q_P123456.DAT");
#ifndef _WIN32
    write("q_p00001.dat");
#endif
    qpiinfo::Report r = qpiinfo::CheckDirectory(dir.str());
    std::string listed, notSearched;
    for (const auto &f : r.files)
        listed += f.name + (f.windows ? ": " + *f.windows : "") + "\n";
    for (const auto &m : r.notSearched)
        notSearched += m.name + (m.windows ? ": " + *m.windows : "") + "\n";
#ifndef _WIN32
    EXPECT_EQ(listed, "Q_P00001.DAT\n"
                      "q_p00001.dat: Windows' file names ignore case: there "
                      "this file and Q_P00001.DAT are one, and only one of "
                      "them can be there\n"
                      "Q_PABC.DAT\n");
    EXPECT_EQ(notSearched, "Q_P123456.DAT: " + std::string(kShort) +
                               "Q_P123~1.DAT), on a volume that makes short "
                               "names; the Linux library never looks at "
                               "short names\n");
#else
    // Wine's search: exactly five characters, or the short name.
    EXPECT_EQ(listed, "Q_P00001.DAT\n"
                      "Q_P123456.DAT: listed through its 8.3 short name "
                      "alone: the Linux library never lists it, nor does "
                      "Windows on a volume that makes no short names\n");
    EXPECT_EQ(notSearched,
              "Q_PABC.DAT: Windows' own search and the Linux library list "
              "this name; this system's does not (Wine takes each ? for "
              "exactly one character)\n");
#endif
    // A warning makes a file one that --problems shows; it does not make
    // check fail.
    for (const auto &f : r.files)
        EXPECT_EQ(qpiinfo::HasProblem(f), f.windows.has_value()) << f.name;
    EXPECT_FALSE(qpiinfo::FindsFault(r));
}

} // namespace
