// Fuzz target: the framing of the scheduler's HTTP answer
// (qpi::http::FindHeadEnd, ParseHead, CheckBody, ScanChunked,
// DecodeChunked, DecodeChunkedStep).
//
// Input layout:
//   byte 0      the size of the pieces the answer arrives in (1 to 256)
//   byte 1      the body limit: 0, 16, 4096 or 1 MiB, by its low two bits
//   the rest    the answer as the scheduler sends it
//
// Checks, on every input:
//  - the header's end found piece by piece equals the one found at once,
//    and equals the end of the first blank line (LF LF or LF CR LF) as a
//    plain search finds it;
//  - a header that parses has a status from 100 to 599, equal to the
//    three digits of its status line; a length body's length is within the
//    limit; a header refused as too large under the limit parses under
//    the largest one with a length beyond it (or is too large for any),
//    and one framed otherwise parses alike under every limit;
//  - a header that parses holds no CR but the one right before a line's
//    LF, and no NUL, and each field line's name is a token (checked by a
//    reading of the rule written apart);
//  - a length body is complete exactly from its length on, and one up to
//    the connection's end never is;
//  - the chunked decoder and the chunked scan agree with a reference
//    decoder written apart from them: the same result and, when done, the
//    same payload (never longer than the input or the limit) and the same
//    end of the body, the blank line behind the trailer;
//  - the decoder in steps of the piece size reads a whole step at a time
//    and ends as the one call, leaving the same bytes;
//  - the scan fed piece by piece gives the result it gives at once, at
//    the piece that settles it: a done body is done exactly at its end,
//    a refused one exactly at the byte that refuses it (a chunk size
//    beyond the limit at its digit), and nothing changes after that;
//  - a chunked body cut short anywhere never decodes as done with a
//    payload the whole body would not begin with.
//
// The header and the body are each copied into a heap block of exactly
// their size before a call, so a read past either is an AddressSanitizer
// report.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "platform/cups/http_framing.h"

namespace {

using qpi::http::Bytes;

constexpr std::size_t kLimits[] = {0, 16, 4096, 1024 * 1024};

// An exact-size heap copy of `bytes`.
struct Copy {
    explicit Copy(Bytes bytes)
        : data(new unsigned char[bytes.size() == 0 ? 1 : bytes.size()]),
          size(bytes.size())
    {
        std::copy(bytes.begin(), bytes.end(), data.get());
    }
    std::span<unsigned char> span() { return {data.get(), size}; }
    Bytes bytes() const { return {data.get(), size}; }
    std::unique_ptr<unsigned char[]> data;
    std::size_t size;
};

// The end of the first blank line, by a plain search; 0 without one.
std::size_t ReferenceHeadEnd(Bytes d)
{
    for (std::size_t e = 2; e <= d.size(); e++) {
        if (d[e - 1] != '\n')
            continue;
        if (d[e - 2] == '\n')
            return e;
        if (e >= 3 && d[e - 2] == '\r' && d[e - 3] == '\n')
            return e;
    }
    return 0;
}

int Hex(unsigned char c)
{
    std::string digits = "0123456789abcdef";
    auto at = digits.find(static_cast<char>(qpifuzz::Lower(c)));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

bool IsTokenByte(unsigned char c)
{
    static const std::string kSigns = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z') ||
           (c != 0 && kSigns.find(static_cast<char>(c)) != std::string::npos);
}

// A trailer line (without its LF) of the chunked coding: -1 when it is
// refused as far as it goes, 0 when it is fine so far; `whole` says
// whether its LF has come.
int ReferenceTrailerLine(const std::string &line, bool whole)
{
    if (!line.empty() && line[0] == '\r')
        return line.size() == 1 ? 0 : -1;
    std::size_t colon = line.find(':');
    std::size_t nameEnd = colon == std::string::npos ? line.size() : colon;
    if (colon == 0)
        return -1;
    for (std::size_t k = 0; k < nameEnd; k++)
        if (!IsTokenByte(static_cast<unsigned char>(line[k])))
            return -1;
    if (colon == std::string::npos)
        return whole ? -1 : 0;
    for (std::size_t k = colon + 1; k < line.size(); k++) {
        if (line[k] == '\0')
            return -1;
        // A CR only right before the LF.
        if (line[k] == '\r' && k + 1 != line.size())
            return -1;
    }
    return 0;
}

// The chunked coding read with std::string, apart from the library's
// state machine: the result and, when done, the payload and where the
// body ends.
int ReferenceChunked(const std::string &in, std::size_t limit,
                     std::string *payload, std::size_t *end)
{
    std::size_t i = 0;
    payload->clear();
    for (;;) {
        std::size_t start = i;
        unsigned long long size = 0;
        while (i < in.size() && Hex(static_cast<unsigned char>(in[i])) >= 0) {
            size = size * 16 + static_cast<unsigned>(
                                   Hex(static_cast<unsigned char>(in[i])));
            // Refused at the digit that takes it past the limit.
            if (size > limit - payload->size())
                return -1;
            i++;
        }
        if (i == in.size())
            return 0;
        if (i == start)
            return -1;
        if (in[i] == ';') {
            std::size_t lf = in.find('\n', i);
            if (lf == std::string::npos)
                return 0;
            i = lf;
        } else if (in[i] == '\r') {
            if (++i == in.size())
                return 0;
        }
        if (in[i] != '\n')
            return -1;
        i++;
        if (size == 0)
            break;
        if (size > in.size() - i)
            return 0;
        payload->append(in, i, size);
        i += size;
        if (i < in.size() && in[i] == '\r')
            i++;
        if (i == in.size())
            return 0;
        if (in[i] != '\n')
            return -1;
        i++;
    }
    // The trailer, up to its blank line.
    for (;;) {
        if (i == in.size())
            return 0;
        std::size_t lf = in.find('\n', i);
        bool whole = lf != std::string::npos;
        std::string line = in.substr(i, (whole ? lf : in.size()) - i);
        if (line.empty() || line == "\r") {
            if (!whole)
                return 0;
            *end = lf + 1;
            return 1;
        }
        if (ReferenceTrailerLine(line, whole) < 0)
            return -1;
        if (!whole)
            return 0;
        i = lf + 1;
    }
}

// The lines of a header that parsed, apart from the library's reading:
// only a line's last CR, no NUL, and token names.
void CheckLines(Bytes head)
{
    std::string text(qpifuzz::AsText(head));
    std::size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        FUZZ_CHECK(lf != std::string::npos);
        std::string line = text.substr(pos, lf - pos);
        pos = lf + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        FUZZ_CHECK(line.find('\r') == std::string::npos);
        FUZZ_CHECK(line.find('\0') == std::string::npos);
        if (line.empty())
            break;
        if (!first) {
            std::size_t colon = line.find(':');
            FUZZ_CHECK(colon != std::string::npos && colon > 0);
            for (std::size_t i = 0; i < colon; i++)
                FUZZ_CHECK(IsTokenByte(static_cast<unsigned char>(line[i])));
        }
        first = false;
    }
}

void CheckHead(Bytes head, std::size_t limit)
{
    Copy copy(head);
    qpi::http::Head h;
    int r = qpi::http::ParseHead(copy.bytes(), limit, &h);
    FUZZ_CHECK(r == qpi::http::kHeadOk || r == qpi::http::kHeadInvalid ||
               r == qpi::http::kHeadTooLarge);
    if (r == qpi::http::kHeadInvalid)
        return;
    FUZZ_CHECK(head.size() >= 14);
    FUZZ_CHECK(std::memcmp(head.data(), "HTTP/1.", 7) == 0);
    int digits = (head[9] - '0') * 100 + (head[10] - '0') * 10 + head[11] - '0';
    FUZZ_CHECK(h.status == digits && h.status >= 100 && h.status <= 599);
    CheckLines(head);
    std::string folded;
    for (unsigned char c : head)
        folded += static_cast<char>(qpifuzz::Lower(c));
    if (r == qpi::http::kHeadTooLarge) {
        // Under the largest limit: a length beyond this one, or one that
        // no size can hold.
        qpi::http::Head wide;
        int w = qpi::http::ParseHead(copy.bytes(), SIZE_MAX, &wide);
        FUZZ_CHECK(w != qpi::http::kHeadInvalid);
        if (w == qpi::http::kHeadOk) {
            FUZZ_CHECK(wide.framing == qpi::http::BodyFraming::kLength);
            FUZZ_CHECK(wide.length > limit);
        }
        return;
    }
    // Bytes enough for any body within the largest limit.
    static const std::vector<unsigned char> kBody(1024 * 1024, 'x');
    qpi::http::ChunkScan scan;
    switch (h.framing) {
    case qpi::http::BodyFraming::kLength:
        FUZZ_CHECK(h.length <= limit);
        FUZZ_CHECK(folded.find("content-length") != std::string::npos);
        FUZZ_CHECK(qpi::http::CheckBody(h, {kBody.data(), h.length}, limit,
                                        &scan) == qpi::http::kBodyComplete);
        FUZZ_CHECK(h.length == 0 ||
                   qpi::http::CheckBody(h, {kBody.data(), h.length - 1}, limit,
                                        &scan) == qpi::http::kBodyOpen);
        break;
    case qpi::http::BodyFraming::kChunked:
        FUZZ_CHECK(folded.find("chunked") != std::string::npos);
        FUZZ_CHECK(h.length == 0);
        break;
    case qpi::http::BodyFraming::kClose:
        FUZZ_CHECK(h.length == 0);
        FUZZ_CHECK(qpi::http::CheckBody(h, kBody, limit, &scan) ==
                   qpi::http::kBodyOpen);
        break;
    }
    if (h.framing != qpi::http::BodyFraming::kLength) {
        // A framing that is not a length holds for every limit.
        qpi::http::Head other;
        FUZZ_CHECK(qpi::http::ParseHead(copy.bytes(), 0, &other) ==
                   qpi::http::kHeadOk);
        FUZZ_CHECK(other.framing == h.framing && other.status == h.status);
    }
}

// ScanChunked over the first `n` bytes of `body` alone, from a new scan.
int ScanPrefix(Bytes body, std::size_t n, std::size_t limit)
{
    Copy part(body.first(n));
    qpi::http::ChunkScan scan;
    return qpi::http::ScanChunked(part.bytes(), limit, &scan);
}

void CheckChunked(Bytes body, std::size_t limit, std::size_t piece)
{
    std::string text(qpifuzz::AsText(body));
    std::string expected;
    std::size_t end = 0;
    int want = ReferenceChunked(text, limit, &expected, &end);

    Copy copy(body);
    std::size_t length = SIZE_MAX;
    int r = qpi::http::DecodeChunked(copy.span(), limit, &length);
    FUZZ_CHECK(r == want);
    if (r == qpi::http::kChunksDone) {
        FUZZ_CHECK(length <= body.size() && length <= limit);
        FUZZ_CHECK(qpifuzz::AsText({copy.data.get(), length}) == expected);
    } else {
        FUZZ_CHECK(length == SIZE_MAX); // not written
    }
    // In steps of `piece` bytes: each but the last reads a whole step, and
    // the bytes left are the one call's.
    Copy stepped(body);
    qpi::http::ChunkScan steps;
    std::size_t count = 0;
    int s;
    while ((s = qpi::http::DecodeChunkedStep(stepped.span(), limit, piece,
                                             &steps)) == qpi::http::kChunksMore)
        FUZZ_CHECK(steps.next == ++count * piece);
    FUZZ_CHECK(s == r && steps.next <= (count + 1) * piece);
    FUZZ_CHECK(std::memcmp(stepped.data.get(), copy.data.get(), body.size()) ==
               0);
    FUZZ_CHECK(r != qpi::http::kChunksDone || steps.payload == length);

    // The scan at once, and as CheckBody gives it.
    Copy source(body);
    qpi::http::ChunkScan once;
    FUZZ_CHECK(qpi::http::ScanChunked(source.bytes(), limit, &once) == want);
    FUZZ_CHECK(once.next <= body.size());
    if (want == qpi::http::kChunksDone) {
        FUZZ_CHECK(once.next == end && once.payload == expected.size());
        // Done exactly at its end.
        FUZZ_CHECK(ScanPrefix(body, end - 1, limit) == qpi::http::kChunksCut);
    } else if (want == qpi::http::kChunksInvalid) {
        // Refused exactly at the byte that refuses it.
        FUZZ_CHECK(once.next < body.size());
        FUZZ_CHECK(ScanPrefix(body, once.next, limit) == qpi::http::kChunksCut);
        FUZZ_CHECK(ScanPrefix(body, once.next + 1, limit) ==
                   qpi::http::kChunksInvalid);
    } else {
        FUZZ_CHECK(once.next == body.size());
    }
    qpi::http::Head chunked;
    chunked.framing = qpi::http::BodyFraming::kChunked;
    qpi::http::ChunkScan checked;
    int state = qpi::http::CheckBody(chunked, source.bytes(), limit, &checked);
    FUZZ_CHECK(state ==
               (want == qpi::http::kChunksDone  ? qpi::http::kBodyComplete
                : want == qpi::http::kChunksCut ? qpi::http::kBodyOpen
                                                : qpi::http::kBodyInvalid));

    // Piece by piece: open until the piece that settles it, and settled
    // alike from there on.
    qpi::http::ChunkScan scan;
    int last = qpi::http::kChunksCut;
    std::size_t prev = 0;
    do {
        std::size_t got = std::min(body.size(), prev + piece);
        int now =
            qpi::http::ScanChunked(source.bytes().first(got), limit, &scan);
        FUZZ_CHECK(scan.next <= got);
        if (last != qpi::http::kChunksCut) {
            FUZZ_CHECK(now == last);
        } else if (now == qpi::http::kChunksDone) {
            FUZZ_CHECK(prev < end && end <= got);
        }
        last = now;
        prev = got;
    } while (prev < body.size());
    FUZZ_CHECK(last == want);
    FUZZ_CHECK(scan.next == once.next && scan.payload == once.payload);

    // Cut short at half: done only with a payload the whole one begins
    // with, and only when the whole one is done too.
    Copy half(body.first(body.size() / 2));
    std::size_t halfLength = 0;
    if (qpi::http::DecodeChunked(half.span(), limit, &halfLength) ==
        qpi::http::kChunksDone) {
        FUZZ_CHECK(want == qpi::http::kChunksDone);
        FUZZ_CHECK(expected.compare(
                       0, halfLength,
                       qpifuzz::AsText({half.data.get(), halfLength})) == 0);
        FUZZ_CHECK(halfLength == expected.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    qpifuzz::Input in(data, size);
    const std::size_t piece = in.Byte(0) + 1;
    const std::size_t limit = kLimits[in.Byte(3) & 3];
    Copy answer(in.Rest());
    const Bytes all = answer.bytes();

    // The header's end, at once and piece by piece.
    qpi::http::HeadScan once;
    const std::size_t end = qpi::http::FindHeadEnd(all, &once);
    FUZZ_CHECK(end == ReferenceHeadEnd(all));
    qpi::http::HeadScan scan;
    std::size_t found = 0;
    for (std::size_t got = 0; found == 0 && got < all.size();) {
        got = std::min(all.size(), got + piece);
        found = qpi::http::FindHeadEnd(all.first(got), &scan);
        FUZZ_CHECK(scan.next <= got);
        FUZZ_CHECK(found == 0 || found <= got);
    }
    FUZZ_CHECK(found == end);

    if (end != 0)
        CheckHead(all.first(end), limit);
    // The bytes behind the header, or the whole input without one, as a
    // chunked body.
    CheckChunked(all.subspan(end), limit, piece);
    return 0;
}
