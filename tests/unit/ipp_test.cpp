// The client's IPP messages (src/platform/cups/ipp.h): the request's bytes
// against libcups' ippWriteIO, and the reading of answers against a table
// and against libcups' ippReadIO and ippFindAttribute (ipp_oracle.h), over
// the table and the fuzz corpus.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ipp_oracle.h"
#include "platform/cups/ipp.h"

namespace {

using namespace qpi;

// A view, not a copy: the string has to outlive the span. Passing a temporary, as in
// AsBytes(Message(...)), works because the temporary lives until the end of the full expression,
// but such a span must not be kept.
std::span<const unsigned char> AsBytes(const std::string &s)
{
    return {reinterpret_cast<const unsigned char *>(s.data()), s.size()};
}

// High byte first, as IPP writes its lengths: 300 becomes 01 2C. Bits above the lower 16 are
// dropped without notice, so a longer value would get a wrong length.
std::string Short(std::size_t v)
{
    return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

// Tag, name length, name, value length, value. An empty name makes it a further value of the
// attribute before it: Attr(0x41, "", "Two") is 41 00 00 00 03 and the three letters. Neither tag
// nor value is checked, which lets the tables build malformed messages too.
std::string Attr(int tag, const std::string &name, const std::string &value)
{
    return std::string(1, static_cast<char>(tag)) + Short(name.size()) + name +
           Short(value.size()) + value;
}

// The value of a text or name that carries its language, each part with its own length. Attr puts
// the total length in front: Lang("en", "L") is 7 bytes, 00 02 "en" 00 01 "L".
std::string Lang(const std::string &language, const std::string &text)
{
    return Short(language.size()) + language + Short(text.size()) + text;
}

// An answer numbered `id` with status `status`: the operation group, then
// `printer` as the printer group's bytes, then the end tag.
std::string Message(const std::string &printer, int status = 0, int id = 7)
{
    // The explicit length keeps the second byte, a NUL, which would otherwise end the literal.
    std::string out("\x02\x00", 2);
    out += Short(static_cast<std::size_t>(status));
    // The number goes out as four bytes, highest first, so the default 7 becomes 00 00 00 07 and
    // completes the 8 bytes of the header.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((id >> shift) & 0xFF);
    out += '\x01';
    out += Attr(0x47, "attributes-charset", "utf-8");
    out += Attr(0x48, "attributes-natural-language", "en");
    // Opens the printer group, so the caller's bytes fall into it without naming a group
    // themselves. A caller that passes nothing gets a group with no attributes.
    out += '\x04';
    return out + printer + '\x03';
}

const std::string kModel = "printer-make-and-model";

// Two lower-case digits for each byte, so that a mismatch between two requests prints as
// comparable text: 0x2F gives "2f".
std::string Hex(const std::vector<unsigned char> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// What ippWriteIO writes for the request libcups builds with the same
// operation, number and attributes.
std::vector<unsigned char> LibcupsRequest(const ipp::Request &r)
{
    // ippNewRequest itself adds the charset and the natural language and picks a request number.
    // The number is then replaced by the caller's, or the two requests could not match.
    ipp_t *request = ippNewRequest(static_cast<ipp_op_t>(r.operation));
    ippSetRequestId(request, r.id);
    // An empty URI or an empty attribute list leaves its attribute out, while an empty user name
    // is still written, as an attribute without a value. The order of the additions is the order
    // of the bytes, so it has to be that of WriteRequest.
    if (!r.printerUri.empty())
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri",
                     nullptr, std::string(r.printerUri).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME,
                 "requesting-user-name", nullptr, std::string(r.user).c_str());
    if (!r.requested.empty())
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD,
                     "requested-attributes", nullptr,
                     std::string(r.requested).c_str());
    std::vector<unsigned char> out;
    // Captures nothing, so that it converts to the plain function pointer that libcups takes; the
    // vector comes in through the context instead. Returning the full count tells libcups that
    // nothing is left to write.
    auto write = [](void *context, ipp_uchar_t *buffer,
                    size_t bytes) -> ssize_t {
        auto *v = static_cast<std::vector<unsigned char> *>(context);
        v->insert(v->end(), buffer, buffer + bytes);
        return static_cast<ssize_t>(bytes);
    };
    // The blocking mode lets a single call write the whole message, and IPP_STATE_DATA is the
    // state of a finished one. The request is freed only after that, as the bytes come from it.
    EXPECT_EQ(ippWriteIO(&out, write, 1, nullptr, request), IPP_STATE_DATA);
    ippDelete(request);
    return out;
}

TEST(IppRequest, TheBytesLibcupsWrites)
{
    // libcups names the natural language after the locale: "en" in C's.
    setenv("LC_ALL", "C", 1);
    // More than 255 bytes, so that the length needs both of its bytes: 300 is 01 2C. A writer that
    // filled only the low byte would pass with the short names.
    const std::string longUser(300, 'u');
    // The numbers reach different bytes of the request's id: 1 the lowest, 256 the second, 65536
    // the third, and 0x7FFFFFFF the greatest value of a signed 32-bit number.
    const struct {
        int operation;
        std::int32_t id;
        const char *uri;
        std::string user;
        const char *requested;
    } cases[] = {
        {ipp::kGetPrinterAttributes, 1, "ipp://localhost/printers/Laser",
         "alice", "printer-make-and-model"},
        {ipp::kGetPrinterAttributes, 0x7FFFFFFF,
         "ipp://localhost/printers/%C3%A9t%C3%A9", longUser,
         "printer-make-and-model"},
        {ipp::kGetPrinterAttributes, 256, "ipp://localhost/printers/x", "",
         "printer-make-and-model"},
        {ipp::kCupsGetPrinters, 65536, "", "bob", "printer-name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri + std::string(" ") + std::to_string(c.id));
        const ipp::Request r{c.operation, c.id, c.uri, c.user, c.requested};
        std::vector<unsigned char> want = LibcupsRequest(r);
        unsigned char out[2048];
        // Returns the number of bytes written, or 0 if the request could not be written. That is
        // ruled out first, so n - 1 below cannot wrap around.
        std::size_t n = ipp::WriteRequest(r, out);
        ASSERT_NE(n, 0u);
        EXPECT_EQ(Hex({out, out + n}), Hex(want));
        // Any room short of the whole: nothing.
        for (std::size_t room : {std::size_t{0}, std::size_t{8}, n - 1})
            EXPECT_EQ(ipp::WriteRequest(r, {out, room}), 0u) << room;
    }
    // A value longer than any IPP value.
    const std::string huge(ipp::kMaxLength + 1, 'u');
    // Twice the size of the value leaves ample space for the rest, so a result of 0 can only come
    // from the value's length and not from a lack of room.
    std::vector<unsigned char> room(2 * huge.size());
    EXPECT_EQ(ipp::WriteRequest({ipp::kGetPrinterAttributes, 1, "ipp://x/",
                                 huge, "printer-make-and-model"},
                                room),
              0u);
}

// The reader's answer and libcups' agree on `message`; the reader's result.
int CheckAgainstLibcups(const std::string &message, ipp::Answer *answer)
{
    // The same bytes go to both readers. The exact result is returned rather than judged here,
    // since libcups only tells accepted from refused, and the caller may expect a particular kind
    // of refusal.
    int r = ipp::ReadAnswer(AsBytes(message), answer);
    qpiipp::OracleAnswer o = qpiipp::ReadWithLibcups(AsBytes(message));
    if (r == ipp::kReadTooLarge)
        return r; // libcups has no such limits
    EXPECT_EQ(r == ipp::kReadOk, o.ok);
    // The fields are compared only if both readers accept the message. If just one of them does,
    // the check above has already failed and the fields would add nothing.
    if (r == ipp::kReadOk && o.ok) {
        EXPECT_EQ(answer->header.status, o.status);
        EXPECT_EQ(answer->header.id, o.id);
        EXPECT_EQ(answer->header.major, o.major);
        EXPECT_EQ(answer->header.minor, o.minor);
        EXPECT_EQ(answer->hasMakeAndModel, o.hasMakeAndModel);
        EXPECT_EQ(std::string(answer->makeAndModel), o.makeAndModel);
    }
    return r;
}

// An attribute as handed out, by where its bytes lie in the message.
struct Seen {
    const char *name;
    std::uint32_t tag;
    std::size_t values;
    const unsigned char *first;
    // The defaulted comparison compares the two pointers as addresses, not the text behind them.
    // Two lists can therefore match only if both readings ran over the same buffer, which
    // CheckStops sees to by viewing one string throughout.
    bool operator==(const Seen &) const = default;
};

// The context must be the vector of Seen that the caller passes along with this function. Being
// noexcept, it ends the program if the vector cannot grow, instead of throwing through the reader.
void Record(void *context, const ipp::Attribute &a) noexcept
{
    static_cast<std::vector<Seen> *>(context)->push_back(
        {a.name.data(), a.tag, a.values, a.first.data()});
}

// A stop that says yes at its `at`-th question (never for 0), counting
// them.
struct Asker {
    // Counted from 1: AskOnce adds to `asked` before comparing, so 0 here is never matched.
    std::size_t at = 0;
    std::size_t asked = 0;
};

bool AskOnce(void *context) noexcept
{
    auto *a = static_cast<Asker *>(context);
    // Says yes at one question only, not from there on. A reader that ignored the yes and asked
    // again would get a no, and its count would then pass `at`, which CheckStops notices.
    return ++a->asked == a->at;
}

// Reading `message` with a stop asked before every tag (and every third
// of it): a stop that never says yes changes nothing, and one that says
// yes at any of its questions gives kReadStopped, having handed out the
// attributes of the whole reading up to there and no other.
void CheckStops(const std::string &message)
{
    ipp::Header header{};
    std::vector<Seen> whole;
    // The reading without a stop is the reference for the others, whatever its result: messages
    // that are refused are checked in the same way as valid ones.
    const int result =
        ipp::ReadMessage(AsBytes(message), &header, Record, &whole);
    // An interval of 0 asks before each tag. The added 1 keeps the other from becoming 0 for a
    // message of less than 3 bytes; for 100 bytes it is 34.
    for (std::size_t every : {std::size_t{0}, message.size() / 3 + 1}) {
        SCOPED_TRACE("every " + std::to_string(every));
        Asker never;
        std::vector<Seen> seen;
        ipp::Header again{};
        ASSERT_EQ(ipp::ReadMessage(AsBytes(message), &again, Record, &seen,
                                   {every, AskOnce, &never}),
                  result);
        EXPECT_EQ(seen, whole);
        // Both headers start out as {}, so they also compare equal where the message is refused
        // before its header has been filled in.
        EXPECT_EQ(std::memcmp(&again, &header, sizeof header), 0);
        if (every != 0) {
            EXPECT_LE(never.asked, 3u);
            continue;
        }
        // `never` has counted the questions of a complete reading, so this loop stops at each of
        // them in turn. It costs one more reading per question, which is why only the interval of
        // 0 gets here.
        for (std::size_t at = 1; at <= never.asked; at++) {
            Asker stop{at};
            std::vector<Seen> part;
            ASSERT_EQ(ipp::ReadMessage(AsBytes(message), &again, Record, &part,
                                       {every, AskOnce, &stop}),
                      ipp::kReadStopped)
                << at;
            // The yes has to be the last question: the reader must stop at once, not ask again
            // first.
            EXPECT_EQ(stop.asked, at);
            // Has to come before std::equal, which takes its length from the first range alone and
            // would run past the end of `whole` if `part` were longer.
            ASSERT_LE(part.size(), whole.size());
            EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin()));
        }
    }
}

constexpr int kNone = -100; // no make-and-model

// The last two fields are compared only for kReadOk; the refused rows carry 0 and an empty string
// there.
struct ReadCase {
    const char *what;
    std::string message;
    int result;
    int driverOrNone; // 1: `driver` is the make-and-model; kNone: none
    std::string driver;
};

TEST(IppAnswer, TheTableAgainstLibcups)
{
    const std::string one = Attr(0x41, kModel, "One");
    // A whole collection: its begin tag with the name, a member's name sent as the value of a
    // nameless attribute, the member's integer, and the end tag. The row using it shows that an
    // attribute behind a collection is still found.
    const std::string collection =
        Attr(0x34, "media-col", "") + Attr(0x4A, "", "x") +
        Attr(0x21, "", std::string("\0\0\0\1", 4)) + Attr(0x37, "", "");
    // Malformed values are built by cutting or by lengths that lie. Lang("en", "Acme") has 10
    // bytes; its first 7 still announce a text of 4 bytes but hold only the "A". The last two rows
    // fix the longest value accepted, 32768 bytes, and the first one refused.
    const ReadCase cases[] = {
        {"text", Message(one), ipp::kReadOk, 1, "One"},
        {"name", Message(Attr(0x42, kModel, "N")), ipp::kReadOk, 1, "N"},
        {"keyword", Message(Attr(0x44, kModel, "k")), ipp::kReadOk, kNone, ""},
        {"no value", Message(Attr(0x13, kModel, "")), ipp::kReadOk, kNone, ""},
        {"out-of-band with bytes, read as text",
         Message(Attr(0x13, kModel, "Oob")), ipp::kReadOk, 1, "Oob"},
        {"empty", Message(Attr(0x41, kModel, "")), ipp::kReadOk, 1, ""},
        {"cut at NUL", Message(Attr(0x41, kModel, std::string("A\0B", 3))),
         ipp::kReadOk, 1, "A"},
        {"name cut at NUL",
         Message(Attr(0x41, kModel + std::string("\0x", 2), "A")), ipp::kReadOk,
         1, "A"},
        {"name in capitals", Message(Attr(0x41, "Printer-Make-And-Model", "C")),
         ipp::kReadOk, 1, "C"},
        {"text with language", Message(Attr(0x35, kModel, Lang("en", "L"))),
         ipp::kReadOk, 1, "L"},
        {"name with language", Message(Attr(0x36, kModel, Lang("de", "D"))),
         ipp::kReadOk, 1, "D"},
        {"language longer than its value",
         Message(Attr(0x35, kModel, Short(9) + "en")), ipp::kReadInvalid, 0,
         ""},
        {"text longer than its value",
         Message(Attr(0x35, kModel, Lang("en", "Acme").substr(0, 7))),
         ipp::kReadInvalid, 0, ""},
        {"language of 64 bytes",
         Message(Attr(0x35, kModel, Lang(std::string(64, 'e'), "x"))),
         ipp::kReadInvalid, 0, ""},
        {"second value", Message(one + Attr(0x41, "", "Two")), ipp::kReadOk, 1,
         "One"},
        {"second attribute", Message(one + Attr(0x41, kModel, "Two")),
         ipp::kReadOk, 1, "One"},
        {"first not text", Message(Attr(0x44, kModel, "k") + one), ipp::kReadOk,
         kNone, ""},
        {"keyword, then a name: a name",
         Message(Attr(0x44, kModel, "k") + Attr(0x42, "", "n")), ipp::kReadOk,
         1, "k"},
        // libcups makes the attribute text, its first value without one.
        {"no-value, then a no-value with bytes: no first value",
         Message(Attr(0x13, kModel, "") + Attr(0x13, "", "Late")), ipp::kReadOk,
         kNone, ""},
        {"no-value among strings takes their place",
         Message(one + Attr(0x13, "", "Last")), ipp::kReadOk, 1, "Last"},
        {"values that do not mix",
         Message(one + Attr(0x21, "", std::string("\0\0\0\1", 4))),
         ipp::kReadInvalid, 0, ""},
        {"in the operation group only",
         std::string("\x02\x00\x00\x00\x00\x00\x00\x07\x01", 9) + one + "\x03",
         ipp::kReadOk, kNone, ""},
        {"value before any attribute", Message(Attr(0x41, "", "x")),
         ipp::kReadInvalid, 0, ""},
        {"collection, then the model", Message(collection + one), ipp::kReadOk,
         1, "One"},
        // An end tag in a collection closes it, as libcups reads it.
        {"collection closed by the end tag", Message(Attr(0x34, "c", "")),
         ipp::kReadInvalid, 0, ""},
        {"collection closed by one end tag, the message by another",
         Message(Attr(0x34, "c", "")) + "\x03", ipp::kReadOk, kNone, ""},
        {"member outside a collection", Message(Attr(0x4A, "", "m")),
         ipp::kReadInvalid, 0, ""},
        {"end of collection ends the message",
         Message(Attr(0x37, "", "") + "\x99garbage" + one), ipp::kReadOk, kNone,
         ""},
        {"integer of 3 bytes", Message(Attr(0x21, "n", "abc")),
         ipp::kReadInvalid, 0, ""},
        {"no end tag", Message(one).substr(0, Message(one).size() - 1),
         ipp::kReadInvalid, 0, ""},
        {"header cut", "\x02\x00\x00", ipp::kReadInvalid, 0, ""},
        {"not found", Message("", 0x0406), ipp::kReadOk, kNone, ""},
        {"operation group after the printer group", Message(one + "\x01"),
         ipp::kReadInvalid, 0, ""},
        {"value of 32768 bytes",
         Message(Attr(0x41, kModel, std::string(32768, 'v'))), ipp::kReadOk, 1,
         std::string(32768, 'v')},
        {"value of 32769 bytes",
         Message(Attr(0x41, kModel, std::string(32769, 'v'))),
         ipp::kReadInvalid, 0, ""},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        ipp::Answer answer;
        ASSERT_EQ(CheckAgainstLibcups(c.message, &answer), c.result);
        // Runs for the refused messages as well, before the row is left, since a stop must also
        // work in a reading that would end in an error.
        CheckStops(c.message);
        if (c.result != ipp::kReadOk)
            continue;
        EXPECT_EQ(answer.header.id, 7);
        // Presence is checked apart from the text, because an empty make-and-model and a missing
        // one both give an empty string.
        EXPECT_EQ(answer.hasMakeAndModel, c.driverOrNone == 1);
        EXPECT_EQ(std::string(answer.makeAndModel), c.driver);
    }
}

TEST(IppAnswer, TheFixedLimits)
{
    // Repeating `value` adds attributes, since each copy has a name, while repeating the nameless
    // `more` adds values to the attribute before it. The two limits can so be reached
    // independently.
    const std::string value = Attr(0x21, "p", std::string("\0\0\0\1", 4));
    const std::string more = Attr(0x21, "", std::string("\0\0\0\1", 4));
    const std::string attribute = Attr(0x41, kModel, "One");
    auto many = [](const std::string &piece, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; i++)
            out += piece;
        return out;
    };
    // The first collection is named; each deeper one follows a member name. nested(2) is begin
    // "c", member "m", begin, end, end. There are as many end tags as begin tags, so only the
    // depth can be the reason for a refusal.
    auto nested = [](int depth) {
        std::string out = Attr(0x34, "c", "");
        for (int i = 1; i < depth; i++)
            out += Attr(0x4A, "", "m") + Attr(0x34, "", "");
        for (int i = 0; i < depth; i++)
            out += Attr(0x37, "", "");
        return out;
    };
    ipp::Answer answer;
    // Two attributes are the charset and the language. (libcups is not
    // asked: it takes time in the square of the number of values.)
    const std::string full =
        Message(attribute + many(value, ipp::kMaxAttributes - 3));
    // The make-and-model, the charset, the language and kMaxAttributes - 3 more make exactly the
    // limit, which is still accepted. One more attribute must give kReadTooLarge, not
    // kReadInvalid.
    EXPECT_EQ(ipp::ReadAnswer(AsBytes(full), &answer), ipp::kReadOk);
    EXPECT_EQ(std::string(answer.makeAndModel), "One");
    EXPECT_EQ(
        ipp::ReadAnswer(
            AsBytes(Message(attribute + many(value, ipp::kMaxAttributes - 2))),
            &answer),
        ipp::kReadTooLarge);
    // A million attributes: refused at their limit, not read on.
    EXPECT_EQ(ipp::ReadAnswer(AsBytes(Message(many(value, 1000000))), &answer),
              ipp::kReadTooLarge);
    // The named value is the first, so kMaxValues - 1 nameless ones fill the attribute exactly;
    // the next check adds one more.
    EXPECT_EQ(
        ipp::ReadAnswer(
            AsBytes(Message(value + many(more, ipp::kMaxValues - 1))), &answer),
        ipp::kReadOk);
    EXPECT_EQ(
        ipp::ReadAnswer(AsBytes(Message(value + many(more, ipp::kMaxValues))),
                        &answer),
        ipp::kReadTooLarge);
    // At the greatest depth accepted, libcups is asked as well and has to agree. One level deeper
    // only the reader is, since the limit is its own.
    EXPECT_EQ(CheckAgainstLibcups(Message(nested(ipp::kMaxDepth)), &answer),
              ipp::kReadOk);
    EXPECT_EQ(
        ipp::ReadAnswer(AsBytes(Message(nested(ipp::kMaxDepth + 1))), &answer),
        ipp::kReadTooLarge);
}

// A long answer read against a clock that moves on at each question, its
// make-and-model last: given up once the clock reaches the deadline, at
// the slice where it does, and read whole before a deadline it does not
// reach.
TEST(IppAnswer, ALongReadingEndsAtItsDeadline)
{
    struct Clock {
        unsigned long long now;
        unsigned long long deadline;
    };
    // The clock moves only when it is asked, so the outcome does not depend on the machine's
    // speed. The first question sees 1, and the answer is yes from the deadline on.
    auto passed = [](void *context) noexcept {
        auto *c = static_cast<Clock *>(context);
        return ++c->now >= c->deadline;
    };
    const std::string value = Attr(0x21, "p", std::string("\0\0\0\1", 4));
    std::string values;
    while (values.size() < 300 * 1024)
        values += value;
    // The make-and-model comes last, so a reading that is given up early cannot have met it. Each
    // value before it takes 10 bytes, 30720 of them in all.
    const std::string message = Message(values + Attr(0x41, kModel, "One"));
    constexpr std::size_t kSlice = 64 * 1024;
    for (unsigned long long deadline : {1, 3, 4}) {
        SCOPED_TRACE(deadline);
        Clock clock{0, deadline};
        ipp::Answer answer;
        EXPECT_EQ(ipp::ReadAnswer(AsBytes(message), &answer,
                                  {kSlice, passed, &clock}),
                  ipp::kReadStopped);
        // Shows that the reader stopped at the first yes: one more question would have moved the
        // clock past the deadline.
        EXPECT_EQ(clock.now, deadline);
        EXPECT_FALSE(answer.hasMakeAndModel);
    }
    // Four questions, one at each 64 KiB of the 300 read.
    Clock clock{0, 5};
    ipp::Answer answer;
    ASSERT_EQ(
        ipp::ReadAnswer(AsBytes(message), &answer, {kSlice, passed, &clock}),
        ipp::kReadOk);
    // About 300 KiB divided by 64 KiB gives 4 questions, one short of the deadline of 5, so the
    // reading goes through to the end.
    EXPECT_EQ(clock.now, message.size() / kSlice);
    EXPECT_EQ(std::string(answer.makeAndModel), "One");
}

TEST(IppAnswer, TheFuzzCorpusAgainstLibcups)
{
    std::size_t files = 0;
    for (const auto &entry :
         std::filesystem::recursive_directory_iterator(QPI_IPP_CORPUS)) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        // Binary mode keeps the bytes as they are on platforms that would otherwise translate line
        // ends.
        std::ifstream in(entry.path(), std::ios::binary);
        std::string message((std::istreambuf_iterator<char>(in)), {});
        ipp::Answer answer;
        // The result is ignored, as these files come with no expected one. What counts is that the
        // two readers agree, which is checked inside unless the reader's own limits refuse the
        // file.
        CheckAgainstLibcups(message, &answer);
        CheckStops(message);
        files++;
    }
    // Without this an empty directory would pass with nothing tested.
    EXPECT_GT(files, 0u) << QPI_IPP_CORPUS;
}

} // namespace
