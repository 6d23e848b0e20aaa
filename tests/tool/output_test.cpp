// How qpi-info writes the library's bytes: for a terminal, and as the
// UTF-8 that its JSON documents need.
#include <gtest/gtest.h>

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

TEST(Shown, ControlBytesAreEscapedAndWidthsCountCharacters)
{
    const std::string bytes = "a\tb\x1A\\\xC3\xA9";
    EXPECT_EQ(qpiinfo::Shown(bytes), "a\\tb\\x1A\\\xC3\xA9");
    EXPECT_EQ(qpiinfo::ShownWidth(bytes),
              qpiinfo::Shown("a\\tb\\x1A\\").size() + 1);
    EXPECT_EQ(qpiinfo::Padded("ab", 4), "ab  ");
    EXPECT_EQ(qpiinfo::Padded("abcde", 4), "abcde");
}

} // namespace
