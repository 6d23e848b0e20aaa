// How qpi-info writes the library's bytes: for a terminal, and as the
// UTF-8 that its JSON documents need.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

#include "output.h"

namespace {

struct Utf8Case {
    const char *name;
    std::string bytes;
    std::string utf8;
};

void PrintTo(const Utf8Case &c, std::ostream *os)
{
    *os << c.name;
}

// Well-formed UTF-8 passes; every other byte of 0x80 and above stands for
// U+0080 to U+00FF, written in two bytes.
const Utf8Case kUtf8Cases[] = {
    {"ascii_and_controls", std::string("a\x01\t\x7F\0b", 6),
     std::string("a\x01\t\x7F\0b", 6)},
    {"two_bytes", "\xC3\xA9", "\xC3\xA9"},
    {"three_bytes", "\xE2\x82\xAC", "\xE2\x82\xAC"},
    {"four_bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"latin1_bytes", "\x80\xE9\xFF", "\xC2\x80\xC3\xA9\xC3\xBF"},
    {"overlong", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
    {"overlong_three", "\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},
    {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
    {"past_u10ffff", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
    {"cut_at_the_end", "x\xE2\x82", "x\xC3\xA2\xC2\x82"},
    {"broken_by_ascii", "\xE2\x41\xA9", "\xC3\xA2\x41\xC2\xA9"}, // 0x41: A
    {"lone_continuation", "\xBF", "\xC2\xBF"},
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, BytesBecomeValidUtf8)
{
    EXPECT_EQ(qpiinfo::ToUtf8(GetParam().bytes), GetParam().utf8);
    // nlohmann refuses invalid UTF-8; the converted text always passes,
    // and reads back as it went in.
    std::string dumped = qpiinfo::JsonText(GetParam().bytes).dump();
    EXPECT_EQ(qpiinfo::Json::parse(dumped), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8, ::testing::ValuesIn(kUtf8Cases),
                         [](const auto &info) { return info.param.name; });

struct ShownCase {
    const char *name;
    std::string bytes;
    std::string shown;
    std::size_t width; // columns on a terminal
};

void PrintTo(const ShownCase &c, std::ostream *os)
{
    *os << c.name;
}

// Nothing that a terminal takes for a control reaches it: C0 controls,
// DEL, the C1 controls in UTF-8 and as bare bytes, and bytes that are not
// UTF-8, which a terminal could join to a character of its own choosing.
const ShownCase kShownCases[] = {
    {"plain", "C:\\RUN.EXE x", "C:\\RUN.EXE x", 12},
    {"tab", "a\tb", "a\\tb", 4},
    {"escape_sequence", "Q_P\x1B[8m.DAT", "Q_P\\x1B[8m.DAT", 14},
    {"cr_lf_forge_a_line", "a\r\nb", "a\\x0D\\x0Ab", 10},
    {"nul_and_ctrl_z", std::string("\0\x1A", 2), "\\x00\\x1A", 8},
    {"del", "\x7F", "\\x7F", 4},
    {"csi_in_utf8",
     "\xC2\x9B"
     "2J",
     "\\u009B2J", 8},
    {"nel_in_utf8", "\xC2\x85", "\\u0085", 6},
    {"first_and_last_c1", "\xC2\x80\xC2\x9F", "\\u0080\\u009F", 12},
    {"bare_c1_byte", "\x9B", "\\x9B", 4},
    {"latin1_byte", "Caf\xE9", "Caf\\xE9", 7},
    {"overlong_escape", "\xC0\x9B", "\\xC0\\x9B", 8},
    {"cut_sequence", "\xE2\x82", "\\xE2\\x82", 8},
    {"nbsp_and_accents_pass", "\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9", 2},
    {"euro_and_emoji_pass", "\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\xE2\x82\xAC\xF0\x9F\x98\x80", 2},
};

class Shown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(Shown, NothingReachesTheTerminalRaw)
{
    const ShownCase &c = GetParam();
    std::string shown = qpiinfo::Shown(c.bytes);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(qpiinfo::ShownWidth(c.bytes), c.width);
    EXPECT_TRUE(qpiinfo::IsUtf8(shown));
    for (std::size_t i = 0; i < shown.size(); i++) {
        auto b = static_cast<unsigned char>(shown[i]);
        EXPECT_TRUE(b >= 0x20 && b != 0x7F) << i;
        if (b == 0xC2 && i + 1 < shown.size()) {
            EXPECT_GE(static_cast<unsigned char>(shown[i + 1]), 0xA0) << i;
        }
    }
    // Shown text shows itself again unchanged: nothing is escaped twice.
    EXPECT_EQ(qpiinfo::Shown(shown), shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, Shown, ::testing::ValuesIn(kShownCases),
                         [](const auto &info) { return info.param.name; });

TEST(Utf8Check, WellFormedOnly)
{
    EXPECT_TRUE(qpiinfo::IsUtf8(""));
    EXPECT_TRUE(qpiinfo::IsUtf8("Caf\xC3\xA9"));
    EXPECT_FALSE(qpiinfo::IsUtf8("Caf\xE9"));
    for (const Utf8Case &c : kUtf8Cases)
        EXPECT_EQ(qpiinfo::IsUtf8(c.bytes), c.bytes == c.utf8) << c.name;
}

TEST(Padded, FillsToTheWidth)
{
    EXPECT_EQ(qpiinfo::Padded("ab", 4), "ab  ");
    EXPECT_EQ(qpiinfo::Padded("abcde", 4), "abcde");
}

} // namespace
