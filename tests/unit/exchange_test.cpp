// Decoding the scheduler's IPP answer: only the answer to the request
// made, and only until the call's deadline, however long the answer takes
// to decode.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/cups/exchange.h"
#include "platform/cups/libcups.h"
#include "platform/platform.h"

namespace {

using namespace qpi;

void Put16(std::string &out, unsigned v)
{
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

void Attr(std::string &out, int tag, const std::string &name,
          const std::string &value)
{
    out += static_cast<char>(tag);
    Put16(out, static_cast<unsigned>(name.size()));
    out += name;
    Put16(out, static_cast<unsigned>(value.size()));
    out += value;
}

// A Get-Printer-Attributes answer numbered `id`, with `extra` more
// attributes of one integer each (as many attributes, not as many values
// of one: libcups grows an attribute's values one by one, which costs
// time in the square of their number).
std::string Answer(int id, int extra)
{
    std::string out("\x02\x00\x00\x00", 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((id >> shift) & 0xFF);
    out += '\x01';
    Attr(out, 0x47, "attributes-charset", "utf-8");
    Attr(out, 0x48, "attributes-natural-language", "en");
    out += '\x04';
    Attr(out, 0x41, "printer-make-and-model", "Fake Laser 1");
    for (int i = 0; i < extra; i++)
        Attr(out, 0x21, "p", std::string("\0\0\0\1", 4));
    out += '\x03';
    return out;
}

class Decode : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (!os::LoadCups(&cups_))
            GTEST_SKIP() << "libcups: " << os::CupsLoadError();
    }
    ipp_t *Run(const std::string &body, int id, unsigned long long deadline,
               unsigned long *error)
    {
        return os::DecodeAnswer(
            cups_, reinterpret_cast<const unsigned char *>(body.data()),
            body.size(), id, deadline, error);
    }
    os::CupsApi cups_{};
};

TEST_F(Decode, OnlyTheAnswerToTheRequestMade)
{
    const std::string body = Answer(7, 0);
    const unsigned long long later = PlatClockMs() + kSpoolerBoundMs;
    unsigned long error = 12345;
    ipp_t *message = Run(body, 7, later, &error);
    ASSERT_NE(message, nullptr);
    ipp_attribute_t *a =
        cups_.ippFindAttribute(message, "printer-make-and-model", IPP_TAG_ZERO);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(cups_.ippGetString(a, 0, nullptr), "Fake Laser 1");
    cups_.ippDelete(message);

    for (int other : {0, 6, 8, 7 + (1 << 24)}) {
        error = 0;
        EXPECT_EQ(Run(body, other, later, &error), nullptr) << other;
        EXPECT_EQ(error, kErrorGenFailure) << other;
    }
}

TEST_F(Decode, StopsAtTheDeadline)
{
    // Long to decode: a million attributes.
    const std::string body = Answer(3, 1000000);
    unsigned long error = 0;
    auto start = std::chrono::steady_clock::now();
    ipp_t *whole = Run(body, 3, PlatClockMs() + 60000, &error);
    const auto wholeTime = std::chrono::steady_clock::now() - start;
    ASSERT_NE(whole, nullptr) << error;
    cups_.ippDelete(whole);

    // A deadline already past: not a byte is decoded.
    error = 0;
    EXPECT_EQ(Run(body, 3, PlatClockMs(), &error), nullptr);
    EXPECT_EQ(error, kErrorServerUnavailable);

    // A deadline that passes while decoding, well before the whole answer
    // would have been decoded.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(wholeTime)
            .count();
    if (ms < 8)
        GTEST_SKIP() << "the answer decoded in " << ms << " ms";
    error = 0;
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(body, 3, PlatClockMs() + ms / 4, &error), nullptr);
    const auto cutTime = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error, kErrorServerUnavailable);
    EXPECT_LT(cutTime, wholeTime);
}

} // namespace
