// The framing of an HTTP/1.x response; see http_framing.h.
#include "platform/cups/http_framing.h"

#include <algorithm>
#include <cstring>

#include "common/ascii.h"

namespace qpi::http {

namespace {

bool IsBlank(unsigned char c) noexcept
{
    return c == ' ' || c == '\t';
}

bool IsDigit(unsigned char c) noexcept
{
    return c >= '0' && c <= '9';
}

int HexValue(unsigned char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A byte of a token (RFC 9110's tchar).
bool IsTokenByte(unsigned char c) noexcept
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c))
        return true;
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// The offset of the first LF in data[from, size), or size.
std::size_t FindLf(Bytes data, std::size_t from) noexcept
{
    if (from >= data.size())
        return data.size();
    const void *lf = std::memchr(data.data() + from, '\n', data.size() - from);
    return lf != nullptr
               ? static_cast<std::size_t>(
                     static_cast<const unsigned char *>(lf) - data.data())
               : data.size();
}

// One line without its line end: data[begin, end).
struct Line {
    std::size_t begin;
    std::size_t end;
};

// The line data[begin, lf) without the CR of its line end, if any.
Line LineTo(Bytes data, std::size_t begin, std::size_t lf) noexcept
{
    Line line = {begin, lf};
    if (line.end > line.begin && data[line.end - 1] == '\r')
        line.end--;
    return line;
}

// Whether data[line) holds no CR and no NUL: a line's own CR has been
// taken off, and any other one is bare.
bool IsClean(Bytes data, Line line) noexcept
{
    for (std::size_t i = line.begin; i < line.end; i++)
        if (data[i] == '\r' || data[i] == '\0')
            return false;
    return true;
}

// Whether data[line) is one or more bytes, each of which Is accepts.
template <bool (*Is)(unsigned char) noexcept>
bool AllOf(Bytes data, Line line) noexcept
{
    if (line.begin == line.end)
        return false;
    for (std::size_t i = line.begin; i < line.end; i++)
        if (!Is(data[i]))
            return false;
    return true;
}

// Whether data[name) is a token: one or more token bytes.
bool IsToken(Bytes data, Line name) noexcept
{
    return AllOf<IsTokenByte>(data, name);
}

// `line` with the blanks at both ends taken off.
Line Trim(Bytes data, Line line) noexcept
{
    while (line.begin < line.end && IsBlank(data[line.begin]))
        line.begin++;
    while (line.end > line.begin && IsBlank(data[line.end - 1]))
        line.end--;
    return line;
}

// Whether data[line) is `word`, without regard to ASCII case.
bool Equals(Bytes data, Line line, const char *word) noexcept
{
    std::size_t n = std::strlen(word);
    if (line.end - line.begin != n)
        return false;
    for (std::size_t i = 0; i < n; i++)
        if (!EqualCaseBlind(data[line.begin + i],
                            static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// The status line, data[line): its code, or 0 when it is not one.
int ParseStatus(Bytes data, Line line) noexcept
{
    static constexpr char kVersion[] = "HTTP/1.";
    constexpr std::size_t kVersionLen = sizeof kVersion - 1;
    // "HTTP/1.x NNN"
    if (line.end - line.begin < kVersionLen + 5)
        return 0;
    const unsigned char *p = data.data() + line.begin;
    if (std::memcmp(p, kVersion, kVersionLen) != 0 ||
        !IsDigit(p[kVersionLen]) || p[kVersionLen + 1] != ' ')
        return 0;
    int status = 0;
    for (std::size_t i = kVersionLen + 2; i < kVersionLen + 5; i++) {
        if (!IsDigit(p[i]))
            return 0;
        status = status * 10 + (p[i] - '0');
    }
    // The code ends at a blank before the reason, or at the line's end.
    if (line.end - line.begin > kVersionLen + 5 && p[kVersionLen + 5] != ' ')
        return 0;
    return status >= 100 && status <= 599 ? status : 0;
}

// Whether data[value) is one or more decimal digits and nothing else.
bool IsNumber(Bytes data, Line value) noexcept
{
    return AllOf<IsDigit>(data, value);
}

// The digits of a number from its first one that is not a leading zero.
Line Significant(Bytes data, Line number) noexcept
{
    while (number.end - number.begin > 1 && data[number.begin] == '0')
        number.begin++;
    return number;
}

// Whether the numbers data[a) and data[b) are equal, however long.
bool SameNumber(Bytes data, Line a, Line b) noexcept
{
    a = Significant(data, a);
    b = Significant(data, b);
    return a.end - a.begin == b.end - b.begin &&
           std::memcmp(data.data() + a.begin, data.data() + b.begin,
                       a.end - a.begin) == 0;
}

// The number data[number), when it is at most `limit`; false otherwise.
bool NumberWithin(Bytes data, Line number, std::size_t limit,
                  std::size_t *value) noexcept
{
    std::size_t n = 0;
    for (std::size_t i = number.begin; i < number.end; i++) {
        std::size_t digit = static_cast<std::size_t>(data[i] - '0');
        if (digit > limit || n > (limit - digit) / 10)
            return false;
        n = n * 10 + digit;
    }
    *value = n;
    return true;
}

} // namespace

std::size_t FindHeadEnd(Bytes data, HeadScan *scan) noexcept
{
    std::size_t i = scan->next;
    for (;;) {
        i = FindLf(data, i);
        if (i == data.size()) {
            scan->next = i;
            return 0;
        }
        // An LF at i: the blank line is an LF or CR LF right behind it.
        if (i + 1 == data.size()) {
            scan->next = i;
            return 0;
        }
        if (data[i + 1] == '\n')
            return i + 2;
        if (data[i + 1] == '\r') {
            if (i + 2 == data.size()) {
                scan->next = i;
                return 0;
            }
            if (data[i + 2] == '\n')
                return i + 3;
        }
        i++;
    }
}

int ParseHead(Bytes head, std::size_t maxBody, Head *out) noexcept
{
    *out = Head{};
    std::size_t lf = FindLf(head, 0);
    if (lf == head.size())
        return kHeadInvalid;
    Line status = LineTo(head, 0, lf);
    if (!IsClean(head, status))
        return kHeadInvalid;
    out->status = ParseStatus(head, status);
    if (out->status == 0)
        return kHeadInvalid;

    bool haveLength = false;
    Line length = {0, 0};
    bool chunked = false;
    std::size_t pos = lf + 1;
    for (;;) {
        lf = FindLf(head, pos);
        if (lf == head.size())
            return kHeadInvalid; // no blank line
        Line line = LineTo(head, pos, lf);
        pos = lf + 1;
        if (line.begin == line.end)
            break; // the blank line
        if (!IsClean(head, line))
            return kHeadInvalid; // a bare CR, or a NUL
        if (IsBlank(head[line.begin]))
            return kHeadInvalid; // a folded continuation
        const void *colon =
            std::memchr(head.data() + line.begin, ':', line.end - line.begin);
        if (colon == nullptr)
            return kHeadInvalid;
        std::size_t c = static_cast<std::size_t>(
            static_cast<const unsigned char *>(colon) - head.data());
        Line name = {line.begin, c};
        if (!IsToken(head, name))
            return kHeadInvalid;
        Line value = Trim(head, {c + 1, line.end});
        if (Equals(head, name, "Content-Length")) {
            if (!IsNumber(head, value) ||
                (haveLength && !SameNumber(head, length, value)))
                return kHeadInvalid;
            length = value;
            haveLength = true;
        } else if (Equals(head, name, "Transfer-Encoding")) {
            if (chunked || !Equals(head, value, "chunked"))
                return kHeadInvalid;
            chunked = true;
        }
    }
    if (pos != head.size())
        return kHeadInvalid; // bytes behind the blank line
    if (haveLength && chunked)
        return kHeadInvalid;
    if (haveLength && !NumberWithin(head, length, maxBody, &out->length))
        return kHeadTooLarge;
    out->framing = chunked      ? BodyFraming::kChunked
                   : haveLength ? BodyFraming::kLength
                                : BodyFraming::kClose;
    return kHeadOk;
}

namespace {

// Where a chunked body's reading stands.
enum ChunkState : int {
    kSizeStart,     // a chunk line's first digit
    kSize,          // its further digits
    kExtension,     // behind ';', up to the line's end
    kData,          // scan->left bytes of data to come
    kDataEnd,       // the line end behind the data
    kTrailerStart,  // a trailer field line, or the blank line that ends all
    kTrailerName,   // a trailer field's name, up to its colon
    kTrailerValue,  // its value, up to the line's end
    kLf,            // the LF behind a line's CR, then scan->afterLf
    kChunkedDone,   // the body has ended
    kChunkedBroken, // the body is refused
};

// The state behind a chunk line's end: the data of a chunk, or the
// trailer behind the last one.
ChunkState AfterSizeLine(const ChunkScan &scan) noexcept
{
    return scan.left == 0 ? kTrailerStart : kData;
}

// Byte `c` where a line may end: an LF ends it (`next`), a CR is a line
// end only with the LF behind it (kLf), any other byte is `other`.
ChunkState LineEnd(ChunkScan *scan, unsigned char c, ChunkState next,
                   ChunkState other) noexcept
{
    if (c == '\r') {
        scan->afterLf = next;
        return kLf;
    }
    return c == '\n' ? next : other;
}

// The next state after byte `c` in any state but kData; a chunk size
// beyond `room` (the limit less the payload so far) breaks the body.
ChunkState StepChunked(ChunkScan *scan, unsigned char c,
                       std::size_t room) noexcept
{
    switch (scan->state) {
    case kSizeStart:
    case kSize: {
        int v = HexValue(c);
        if (v >= 0) {
            std::size_t digit = static_cast<std::size_t>(v);
            if (digit > room || scan->left > (room - digit) / 16)
                return kChunkedBroken;
            scan->left = scan->left * 16 + digit;
            return kSize;
        }
        if (scan->state == kSizeStart)
            return kChunkedBroken; // no digit
        if (c == ';')
            return kExtension;
        return LineEnd(scan, c, AfterSizeLine(*scan), kChunkedBroken);
    }
    case kExtension:
        return c == '\n' ? AfterSizeLine(*scan) : kExtension;
    case kDataEnd:
        return LineEnd(scan, c, kSizeStart, kChunkedBroken);
    case kTrailerStart:
        return LineEnd(scan, c, kChunkedDone,
                       IsTokenByte(c) ? kTrailerName : kChunkedBroken);
    case kTrailerName:
        if (c == ':')
            return kTrailerValue;
        return IsTokenByte(c) ? kTrailerName : kChunkedBroken;
    case kTrailerValue:
        return LineEnd(scan, c, kTrailerStart,
                       c == '\0' ? kChunkedBroken : kTrailerValue);
    case kLf:
        return c == '\n' ? static_cast<ChunkState>(scan->afterLf)
                         : kChunkedBroken;
    default:
        return kChunkedBroken;
    }
}

// Reads on in data[scan->next, size), copying each chunk's data to
// out + scan->payload when `out` is given (out may be `data`: no byte is
// written ahead of the one being read).
int RunChunked(const unsigned char *data, std::size_t size, std::size_t maxBody,
               ChunkScan *scan, unsigned char *out) noexcept
{
    std::size_t i = scan->next;
    while (i < size && scan->state != kChunkedDone &&
           scan->state != kChunkedBroken) {
        if (scan->state == kData) {
            std::size_t n = std::min(scan->left, size - i);
            if (out != nullptr)
                std::memmove(out + scan->payload, data + i, n);
            scan->payload += n;
            scan->left -= n;
            i += n;
            if (scan->left == 0)
                scan->state = kDataEnd;
            continue;
        }
        scan->state = StepChunked(scan, data[i], maxBody - scan->payload);
        if (scan->state != kChunkedBroken)
            i++;
    }
    scan->next = i;
    if (scan->state == kChunkedDone)
        return kChunksDone;
    return scan->state == kChunkedBroken ? kChunksInvalid : kChunksCut;
}

} // namespace

int ScanChunked(Bytes body, std::size_t maxBody, ChunkScan *scan) noexcept
{
    return RunChunked(body.data(), body.size(), maxBody, scan, nullptr);
}

int DecodeChunked(std::span<unsigned char> data, std::size_t maxBody,
                  std::size_t *length) noexcept
{
    ChunkScan scan;
    int r = RunChunked(data.data(), data.size(), maxBody, &scan, data.data());
    if (r == kChunksDone)
        *length = scan.payload;
    return r;
}

int DecodeChunkedStep(std::span<unsigned char> data, std::size_t maxBody,
                      std::size_t step, ChunkScan *scan) noexcept
{
    std::size_t end = data.size();
    if (step == 0)
        step = 1;
    if (scan->next < end && end - scan->next > step)
        end = scan->next + step;
    int r = RunChunked(data.data(), end, maxBody, scan, data.data());
    return r == kChunksCut && end < data.size() ? kChunksMore : r;
}

int CheckBody(const Head &head, Bytes body, std::size_t maxBody,
              ChunkScan *scan) noexcept
{
    switch (head.framing) {
    case BodyFraming::kLength:
        return body.size() >= head.length ? kBodyComplete : kBodyOpen;
    case BodyFraming::kChunked:
        switch (ScanChunked(body, maxBody, scan)) {
        case kChunksDone:
            return kBodyComplete;
        case kChunksInvalid:
            return kBodyInvalid;
        default:
            return kBodyOpen;
        }
    case BodyFraming::kClose:
        break;
    }
    return kBodyOpen;
}

} // namespace qpi::http
