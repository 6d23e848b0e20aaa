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
//  - reading the message again gives the same.
//
// The message is copied into a heap block of exactly its size, so a read
// past it is an AddressSanitizer report.
#include <cstddef>
#include <cstdint>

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
    return 0;
}
