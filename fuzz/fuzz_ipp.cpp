// Fuzz target: the reader of the scheduler's IPP answer
// (qpi::ipp::ReadMessage, ReadAnswer, ValueText), against libcups.
//
// Input layout: the IPP message, as a scheduler sends it (the body of its
// HTTP answer).
//
// Checks, on every input:
//  - libcups' ippReadIO and the reader agree on whether the message is
//    whole and well formed; when it is, on its version, status and
//    request id, and on the make-and-model the client takes: the first
//    printer-make-and-model of the printer group that ippFindAttribute and
//    ippFindNextAttribute give, when ippGetValueTag says text or name
//    (with or without a language), as ippGetString gives it;
//  - every attribute handed out lies inside the message, in order, and
//    its first value's text inside that value's bytes;
//  - an answer refused as beyond the reader's own limits is not compared
//    (libcups has none of them);
//  - reading the message again gives the same, and so does reading it
//    with a stop that is asked before every tag and never says yes; one
//    that says yes half-way stops it there, the attributes handed out
//    those of the whole reading up to that point.
//
// The message is copied into a heap block of exactly its size, so a read
// past it is an AddressSanitizer report.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_common.h"
#include "ipp_oracle.h"
#include "platform/cups/ipp.h"

namespace {

struct Walk {
    qpi::ipp::Bytes message;
    std::size_t attributes = 0;
    const unsigned char *last = nullptr;
};

void CheckAttribute(void *context, const qpi::ipp::Attribute &a) noexcept
{
    auto *w = static_cast<Walk *>(context);
    const unsigned char *begin = w->message.data();
    const unsigned char *end = begin + w->message.size();
    FUZZ_CHECK(a.values >= 1);
    FUZZ_CHECK(a.first.data() >= begin &&
               a.first.data() + a.first.size() <= end);
    const auto *n = reinterpret_cast<const unsigned char *>(a.name.data());
    FUZZ_CHECK(a.name.empty() || (n > w->last && n + a.name.size() <= end));
    FUZZ_CHECK(a.name.find('\0') == std::string_view::npos);
    w->last = n;
    std::string_view text;
    if (qpi::ipp::FirstText(a, &text)) {
        const auto *t = reinterpret_cast<const unsigned char *>(text.data());
        FUZZ_CHECK(text.empty() ||
                   (t >= a.first.data() &&
                    t + text.size() <= a.first.data() + a.first.size()));
        FUZZ_CHECK(text.find('\0') == std::string_view::npos);
    }
    w->attributes++;
}

// Attributes as handed out, by where their names lie.
void Record(void *context, const qpi::ipp::Attribute &a) noexcept
{
    static_cast<std::vector<const char *> *>(context)->push_back(a.name.data());
}

// A stop that says yes at its `at`-th question (never for 0).
struct Asker {
    std::size_t at = 0;
    std::size_t asked = 0;
};

bool AskOnce(void *context) noexcept
{
    auto *a = static_cast<Asker *>(context);
    return ++a->asked == a->at;
}

// A stop asked before every tag: never saying yes, the reading is the
// same; saying yes half-way, it is kReadStopped with the attributes of
// the whole reading up to there.
void CheckStops(qpi::ipp::Bytes message, int result)
{
    std::vector<const char *> whole, seen, part;
    qpi::ipp::Header header;
    FUZZ_CHECK(qpi::ipp::ReadMessage(message, &header, Record, &whole) ==
               result);
    Asker never;
    FUZZ_CHECK(qpi::ipp::ReadMessage(message, &header, Record, &seen,
                                     {0, AskOnce, &never}) == result);
    FUZZ_CHECK(seen == whole);
    if (never.asked == 0)
        return;
    Asker half{(never.asked + 1) / 2};
    FUZZ_CHECK(qpi::ipp::ReadMessage(message, &header, Record, &part,
                                     {0, AskOnce, &half}) ==
               qpi::ipp::kReadStopped);
    FUZZ_CHECK(half.asked == half.at && part.size() <= whole.size());
    FUZZ_CHECK(std::equal(part.begin(), part.end(), whole.begin()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    std::unique_ptr<unsigned char[]> copy(new unsigned char[size ? size : 1]);
    std::memcpy(copy.get(), data, size);
    const qpi::ipp::Bytes message(copy.get(), size);

    qpi::ipp::Answer answer;
    const int result = qpi::ipp::ReadAnswer(message, &answer);
    const bool ok = result == qpi::ipp::kReadOk;
    const qpiipp::OracleAnswer oracle = qpiipp::ReadWithLibcups(message);
    // Past the reader's own limits: refused, where libcups may take it.
    if (result == qpi::ipp::kReadTooLarge)
        return 0;
    if (ok != oracle.ok) {
        std::fprintf(stderr, "reader %d, libcups %d\n", ok, oracle.ok);
        FUZZ_CHECK(ok == oracle.ok);
    }
    if (ok) {
        FUZZ_CHECK(answer.header.major == oracle.major);
        FUZZ_CHECK(answer.header.minor == oracle.minor);
        FUZZ_CHECK(answer.header.status == oracle.status);
        FUZZ_CHECK(answer.header.id == oracle.id);
        FUZZ_CHECK(answer.hasMakeAndModel == oracle.hasMakeAndModel);
        FUZZ_CHECK(answer.makeAndModel == oracle.makeAndModel);
    }

    Walk walk{message};
    qpi::ipp::Header header;
    FUZZ_CHECK(qpi::ipp::ReadMessage(message, &header, CheckAttribute, &walk) ==
               result);
    qpi::ipp::Answer again;
    FUZZ_CHECK(qpi::ipp::ReadAnswer(message, &again) == result);
    if (ok) {
        FUZZ_CHECK(header.id == answer.header.id);
        FUZZ_CHECK(again.makeAndModel.data() == answer.makeAndModel.data());
    }
    CheckStops(message, result);
    return 0;
}
