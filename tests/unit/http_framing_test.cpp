// The HTTP framing of the scheduler's answer, case by case: what CUPS
// really sends, and the ways a hostile scheduler frames an answer so that
// two readers would disagree on it. Each header is handed over in a heap
// block of exactly its size (a std::vector), so that a read past it is a
// sanitizer's report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cups/settings.h"
#include "platform/cups/http_framing.h"

namespace {

using namespace qpi::http;

// The copy follows the string's own size rather than a terminator, so a NUL inside a case reaches
// the parser, provided that the std::string was itself built with an explicit length.
std::vector<unsigned char> Bytes(const std::string &s)
{
    return {s.begin(), s.end()};
}

// 1 MiB: 1048576 in the decimal of a Content-Length, 100000 in the hexadecimal of a chunk size.
// The rows at and one past the limit spell it out in both notations, so a change here means
// changing them too.
constexpr std::size_t kLimit = 1024 * 1024;

// Status, framing and length are compared only where the result is kHeadOk. In the other rows they
// merely fill the aggregate, and what ParseHead leaves in its Head after a refusal is not looked
// at.
struct HeadCase {
    const char *name;
    std::string response; // header and what follows it
    int result;           // of ParseHead, when a header end is found
    int status;
    BodyFraming framing;
    std::size_t length;
};

// The header of a CUPS 2.4 scheduler's answer to the library's request,
// as received, without its Content-Length.
const std::string kCupsFields =
    "Content-Language: en\r\nContent-Type: application/ipp\r\n"
    "Date: Thu, 24 Dec 2026 23:36:59 GMT\r\n"
    "Accept-Encoding: gzip, deflate, identity\r\n"
    "Server: CUPS/2.4 IPP/2.1\r\nX-Frame-Options: DENY\r\n"
    "Content-Security-Policy: frame-ancestors 'none'\r\n";
// Built from kCupsFields when the program starts, and used in turn by kHeads. Objects in one
// source file are initialized in the order of their definitions, so these three must stay in this
// order.
const std::string kCups = "HTTP/1.1 200 OK\r\n" + kCupsFields;

// The two rows with a NUL pass the byte count to std::string, since the literal alone would end at
// the NUL. The count has to follow the text: 17 bytes for the status line and its CR LF, 4 for "X:
// a", 1 for the NUL, 1 for "b" and 4 for the two line ends make 27.
const HeadCase kHeads[] = {
    {"cups as received",
     "HTTP/1.0 200 OK\r\n" + kCupsFields + "Content-Length: 112\r\n\r\n\x02",
     kHeadOk, 200, BodyFraming::kLength, 112},
    {"cups length", kCups + "Content-Length: 91\r\n\r\n", kHeadOk, 200,
     BodyFraming::kLength, 91},
    {"cups chunked", kCups + "Transfer-Encoding: chunked\r\n\r\n5\r\n", kHeadOk,
     200, BodyFraming::kChunked, 0},
    {"close delimited, LF only", "HTTP/1.0 200 OK\nServer: x\n\nbody", kHeadOk,
     200, BodyFraming::kClose, 0},
    {"no reason", "HTTP/1.0 200\r\nContent-Length: 0\r\n\r\n", kHeadOk, 200,
     BodyFraming::kLength, 0},
    {"unauthorized", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n",
     kHeadOk, 401, BodyFraming::kLength, 0},
    {"blanks around the length, any case",
     "HTTP/1.1 200 OK\r\ncontent-LENGTH: \t 12 \r\n\r\n", kHeadOk, 200,
     BodyFraming::kLength, 12},
    {"the same length twice",
     "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Length: 007\r\n\r\n",
     kHeadOk, 200, BodyFraming::kLength, 7},
    {"length at the limit",
     "HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n", kHeadOk, 200,
     BodyFraming::kLength, kLimit},
    {"length one past the limit",
     "HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n", kHeadTooLarge, 200,
     BodyFraming::kClose, 0},
    {"length beyond any size",
     "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n",
     kHeadTooLarge, 200, BodyFraming::kClose, 0},
    {"empty length, last field",
     "HTTP/1.1 200 OK\r\nX-Pad: p\r\nContent-Length:\r\n\r\n", kHeadInvalid, 0,
     BodyFraming::kClose, 0},
    {"blank length", "HTTP/1.1 200 OK\r\nContent-Length:   \r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"folded length", "HTTP/1.1 200 OK\r\nContent-Length:\r\n 91\r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"folded other field", "HTTP/1.1 200 OK\r\nX-A: b\r\n\tc\r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"length with junk", "HTTP/1.1 200 OK\r\nContent-Length: 91xyz\r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"signed length", "HTTP/1.1 200 OK\r\nContent-Length: +91\r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"two lengths",
     "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"
     "Content-Length: 6\r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"length and chunked",
     "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"
     "Transfer-Encoding: chunked\r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"chunked and length",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
     "Content-Length: 5\r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"another coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"chunked twice",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
     "Transfer-Encoding: chunked\r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"four-digit status", "HTTP/1.0 2000 OK\r\nContent-Length: 0\r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"status out of range", "HTTP/1.0 099 OK\r\n\r\n", kHeadInvalid, 0,
     BodyFraming::kClose, 0},
    {"not HTTP/1", "HTTP/2.0 200 OK\r\n\r\n", kHeadInvalid, 0,
     BodyFraming::kClose, 0},
    {"no colon", "HTTP/1.1 200 OK\r\nContent-Length 5\r\n\r\n", kHeadInvalid, 0,
     BodyFraming::kClose, 0},
    {"blank before colon", "HTTP/1.1 200 OK\r\nContent-Length : 5\r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    // A bare CR: a reader that ends lines there reads another header (and
    // here another body: 1 byte where this one would read 4).
    {"bare CR in a header line",
     "HTTP/1.1 200 OK\r\nX: a\rContent-Length: 1\r\n\r\nabcd", kHeadInvalid, 0,
     BodyFraming::kClose, 0},
    {"bare CR before a length's value",
     "HTTP/1.1 200 OK\r\nContent-Length:\r4\r\n\r\n", kHeadInvalid, 0,
     BodyFraming::kClose, 0},
    {"bare CR in the status line", "HTTP/1.1 200 OK\rContent-Length: 1\r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"bare CR after the code", "HTTP/1.1 200\r OK\r\n\r\n", kHeadInvalid, 0,
     BodyFraming::kClose, 0},
    {"CR CR LF", "HTTP/1.1 200 OK\r\nX: a\r\r\n\r\n", kHeadInvalid, 0,
     BodyFraming::kClose, 0},
    {"NUL in a value", std::string("HTTP/1.1 200 OK\r\nX: a\0b\r\n\r\n", 27),
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    // Field names are tokens.
    {"every token byte in a name",
     "HTTP/1.1 200 OK\r\n!#$%&'*+-.^_`|~09AZaz: x\r\n\r\n", kHeadOk, 200,
     BodyFraming::kClose, 0},
    {"NUL in a name",
     std::string("HTTP/1.1 200 OK\r\nX\0Y: 1\r\nContent-Length: 0\r\n\r\n", 46),
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"DEL in a name", "HTTP/1.1 200 OK\r\nX\x7fY: 1\r\n\r\n", kHeadInvalid, 0,
     BodyFraming::kClose, 0},
    {"parenthesis in a name", "HTTP/1.1 200 OK\r\nX(Y): 1\r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"byte above 0x7F in a name",
     "HTTP/1.1 200 OK\r\nContent\xe9Length: 1\r\n\r\n", kHeadInvalid, 0,
     BodyFraming::kClose, 0},
    {"tab in a name", "HTTP/1.1 200 OK\r\nContent\tLength: 1\r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"blank inside a name", "HTTP/1.1 200 OK\r\nContent Length: 1\r\n\r\n",
     kHeadInvalid, 0, BodyFraming::kClose, 0},
    {"empty name", "HTTP/1.1 200 OK\r\n: 1\r\n\r\n", kHeadInvalid, 0,
     BodyFraming::kClose, 0},
    {"separator in a name", "HTTP/1.1 200 OK\r\nX/Y: 1\r\n\r\n", kHeadInvalid,
     0, BodyFraming::kClose, 0},
};

// Takes the two steps a reader takes: FindHeadEnd locates the end of the header, then ParseHead
// judges the bytes up to there. The ASSERT macros leave the whole test at the first failure, so
// the rows behind a failing one are not run, while a failing EXPECT lets the loop go on.
TEST(HttpFraming, HeadersAreReadStrictly)
{
    for (const HeadCase &c : kHeads) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> all = Bytes(c.response);
        HeadScan scan;
        std::size_t end = FindHeadEnd(all, &scan);
        // An end of 0 means that no blank line was found. Each row has one, even those whose
        // header is refused, because finding the end and judging the fields are separate matters.
        ASSERT_NE(end, 0u);
        // Cuts off what follows the header, such as the "abcd" of the bare CR row, so that
        // ParseHead gets the header with its blank line and nothing of the body.
        std::vector<unsigned char> head(all.begin(), all.begin() + end);
        Head h;
        // The exact result counts, not just success or failure: a well-formed length of 1048577
        // must give kHeadTooLarge, while "91xyz" must give kHeadInvalid.
        ASSERT_EQ(ParseHead(head, kLimit, &h), c.result);
        if (c.result != kHeadOk)
            continue;
        EXPECT_EQ(h.status, c.status);
        EXPECT_EQ(h.framing, c.framing);
        EXPECT_EQ(h.length, c.length);
    }
}

// Reading stops once a length-framed body is all there, or a chunked one
// has ended (or broken), and only the connection's end completes a body
// framed by it.
TEST(HttpFraming, BodyCompleteAtItsLengthOrItsLastChunk)
{
    Head length;
    length.status = 200;
    length.framing = BodyFraming::kLength;
    length.length = 91;
    // One buffer serves for each length tried, as a prefix of it. The content does not matter for
    // the two framings checked with it, which go by the number of bytes or by the connection's
    // end.
    const std::vector<unsigned char> bytes(1 << 20, 'x');
    // Each call gets a new ChunkScan, so the checks do not depend on one another or on their
    // order. The chunked body below does the opposite and carries one scan along.
    auto check = [&](const Head &h, std::size_t n) {
        ChunkScan scan;
        return CheckBody(h, {bytes.data(), n}, kLimit, &scan);
    };
    // A body of 91 bytes is open at 90 and complete at 91. It stays complete at 92: surplus bytes
    // do not turn a finished body into an invalid one.
    EXPECT_EQ(check(length, 0), kBodyOpen);
    EXPECT_EQ(check(length, 90), kBodyOpen);
    EXPECT_EQ(check(length, 91), kBodyComplete);
    EXPECT_EQ(check(length, 92), kBodyComplete);
    Head empty = length;
    empty.length = 0;
    // With a length of 0 the body is complete before a single byte has come, so a reader need not
    // wait for more.
    EXPECT_EQ(check(empty, 0), kBodyComplete);
    // Relies on a Head left at its defaults being framed by the connection's end. Even 1 << 20
    // bytes, which is exactly kLimit, leave such a body open.
    Head close;
    EXPECT_EQ(check(close, 0), kBodyOpen);
    EXPECT_EQ(check(close, 1 << 20), kBodyOpen);

    Head chunked;
    chunked.framing = BodyFraming::kChunked;
    std::vector<unsigned char> body = Bytes("3\r\nabc\r\n0\r\n\r\n");
    // Kept from one prefix to the next, so the loop also checks that a scan can be resumed. The
    // body has 13 bytes: the prefixes of 0 to 12 must be open, and the whole, given to the same
    // scan afterwards, complete.
    ChunkScan scan;
    for (std::size_t n = 0; n < body.size(); n++)
        ASSERT_EQ(CheckBody(chunked, {body.data(), n}, kLimit, &scan),
                  kBodyOpen);
    EXPECT_EQ(CheckBody(chunked, body, kLimit, &scan), kBodyComplete);
    ChunkScan broken;
    // Hexadecimal 100001 is 1048577, one more than kLimit. The size is refused although its line
    // has not ended, so a reader does not go on waiting for a body it could not accept.
    std::vector<unsigned char> huge = Bytes("100001");
    EXPECT_EQ(CheckBody(chunked, huge, kLimit, &broken), kBodyInvalid);
}

// The blank line that ends the header, and the scan's resumption: bytes
// given one at a time are each looked at once.
struct EndCase {
    // Shown by SCOPED_TRACE when a check fails, so the failing row can be told from the others.
    const char *name;
    std::string bytes;
    std::size_t end; // 0: not yet
};

// The end is the offset just behind the blank line, so it is also the header's size. In the first
// row 17 bytes of status line, 4 of "A: b" and 4 of line ends give 25, and "body" begins there.
const EndCase kEnds[] = {
    {"CR LF CR LF", "HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody", 25},
    {"LF LF", "HTTP/1.1 200 OK\n\nbody", 17},
    {"LF CR LF", "HTTP/1.1 200 OK\n\r\n", 18},
    {"CR alone is no line end", "HTTP/1.1 200 OK\r\r\r\r", 0},
    {"cut after CR LF CR", "HTTP/1.1 200 OK\r\n\r", 0},
    {"no blank line", "HTTP/1.1 200 OK\r\nX-Padding: xxxxxxxx", 0},
};

// Searches each text twice, once in one call and once over growing prefixes with a scan that is
// kept. Both must give the same end, so the result cannot depend on how the bytes were split on
// arrival.
TEST(HttpFraming, HeadEndFoundWholeOrPieceByPiece)
{
    for (const EndCase &c : kEnds) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> all = Bytes(c.bytes);
        HeadScan once;
        EXPECT_EQ(FindHeadEnd(all, &once), c.end);
        HeadScan scan;
        std::size_t found = 0;
        // Stops at the first prefix in which an end is found. For the rows that have none it runs
        // through the whole text, and found stays 0 as the table says.
        for (std::size_t n = 1; n <= all.size() && found == 0; n++) {
            // A new block for each prefix, as when a growing buffer moves. The scan therefore has
            // to remember its place as an offset, not as a pointer into the previous block.
            std::vector<unsigned char> part(all.begin(), all.begin() + n);
            found = FindHeadEnd(part, &scan);
            // Everything but a line end that may yet begin the blank line
            // (LF, or LF CR) is settled: the next call starts behind it.
            if (found == 0) {
                // At most two bytes may be left to look at again. For "HTTP/1.1 200 OK\r\n\r" n is
                // 18 and the LF lies at offset 16, so next may be 16 but not less.
                EXPECT_GE(scan.next + 2, n);
            }
        }
        EXPECT_EQ(found, c.end);
    }
}

TEST(HttpFraming, LongHeaderWithoutEndIsNotRescanned)
{
    // 512 KiB of one field and no end, then one more byte at a time: each
    // call resumes where the last one stopped.
    std::vector<unsigned char> data = Bytes("HTTP/1.1 200 OK\r\nX-Pad: ");
    data.resize(512 * 1024, 'x');
    HeadScan scan;
    ASSERT_EQ(FindHeadEnd(data, &scan), 0u);
    // The data ends in an "x", which cannot begin a blank line, so nothing is held back and the
    // scan stands at the very end. Checking the position shows the absence of rescanning without
    // measuring time.
    EXPECT_EQ(scan.next, data.size());
    for (int i = 0; i < 3; i++) {
        data.push_back('y');
        ASSERT_EQ(FindHeadEnd(data, &scan), 0u);
        EXPECT_EQ(scan.next, data.size());
    }
    for (char c : std::string("\r\n\r\n"))
        data.push_back(static_cast<unsigned char>(c));
    // The end is found from the resumed position: 512 KiB, three more bytes and the four of the
    // line ends give 524295, the size of the data.
    EXPECT_EQ(FindHeadEnd(data, &scan), data.size());
}

// The payload is compared only where the result is kChunksDone. The default for the last field
// lets the rows with nothing behind the body leave it out.
struct ChunkCase {
    const char *name;
    std::string body;
    std::size_t limit;
    int result;
    std::string payload;
    std::string after = ""; // behind the body, not read
};

// The rows around the limit count the sum of the sizes, not each chunk alone: after 5 bytes, FFFFB
// (1048571) reaches 1048576 and may still go on, while FFFFC passes it. A kChunksCut row is a
// valid beginning that more bytes could complete; a kChunksInvalid row is beyond repair.
const ChunkCase kChunks[] = {
    {"pieces", "7\r\nabcdefg\r\n3\r\nhij\r\n0\r\n\r\n", kLimit, kChunksDone,
     "abcdefghij"},
    {"LF only, hex in either case", "A\nabcdefghij\na\n0123456789\n0\n\n",
     kLimit, kChunksDone, "abcdefghij0123456789"},
    {"extension and trailer", "5;name=x\r\nhello\r\n0\r\nTrailer: y\r\n\r\n",
     kLimit, kChunksDone, "hello"},
    {"trailer fields, LF only", "3\nabc\n0\nA: 1\nB-c: x y\n\n", kLimit,
     kChunksDone, "abc"},
    {"empty", "0\r\n\r\n", kLimit, kChunksDone, ""},
    {"bytes behind the end are not read", "5\r\nhello\r\n0\r\n\r\n", kLimit,
     kChunksDone, "hello", "XYZ\r\n\0\r"},
    {"the last chunk without the trailer's end", "5\r\nhello\r\n0\r\n", kLimit,
     kChunksCut, ""},
    {"a trailer field without the blank line", "0\r\nX: y\r\n", kLimit,
     kChunksCut, ""},
    {"cut in the blank line", "0\r\n\r", kLimit, kChunksCut, ""},
    {"cut in the data", "5\r\nhel", kLimit, kChunksCut, ""},
    {"cut before the last chunk", "5\r\nhello\r\n", kLimit, kChunksCut, ""},
    {"cut in a size", "5", kLimit, kChunksCut, ""},
    {"a chunk size at the limit", "100000", kLimit, kChunksCut, ""},
    {"sizes that add up to the limit", "5\r\nhello\r\nFFFFB", kLimit,
     kChunksCut, ""},
    // Refused at the digit that passes the limit, before the line ends.
    {"a chunk size beyond the limit", "100001", kLimit, kChunksInvalid, ""},
    {"sizes that add up beyond the limit", "5\r\nhello\r\nFFFFC", kLimit,
     kChunksInvalid, ""},
    {"size beyond any size", "ffffffffffffffffffff\r\n", kLimit, kChunksInvalid,
     ""},
    {"payload over the limit", "5\r\nhello\r\n0\r\n", 4, kChunksInvalid, ""},
    {"no size", "\r\nhello\r\n0\r\n", kLimit, kChunksInvalid, ""},
    {"junk after the size", "5x\r\nhello\r\n0\r\n", kLimit, kChunksInvalid, ""},
    {"blank after the size", "5 \r\nhello\r\n0\r\n\r\n", kLimit, kChunksInvalid,
     ""},
    {"data longer than its size", "3\r\nhello\r\n0\r\n", kLimit, kChunksInvalid,
     ""},
    {"a CR behind the data without its LF", "3\r\nabc\rX", kLimit,
     kChunksInvalid, ""},
    {"a trailer line without a colon", "0\r\nX\r\n\r\n", kLimit, kChunksInvalid,
     ""},
    {"a trailer field without a name", "0\r\n: y\r\n\r\n", kLimit,
     kChunksInvalid, ""},
    {"a folded trailer field", "0\r\nX: y\r\n z\r\n\r\n", kLimit,
     kChunksInvalid, ""},
    {"a bare CR in a trailer field", "0\r\nX: a\rb: c\r\n\r\n", kLimit,
     kChunksInvalid, ""},
    {"a NUL in a trailer field", std::string("0\r\nX: a\0b\r\n\r\n", 14),
     kLimit, kChunksInvalid, ""},
    {"CR CR LF for the blank line", "0\r\n\r\r\n", kLimit, kChunksInvalid, ""},
};

// Whole, by the decoder and by the scan, by the decoder in steps, and
// then one byte at a time by the scan: the same result, the body complete
// exactly at its last byte, a refusal at the byte that makes it one and from
// there on.
TEST(HttpFraming, ChunkedBodiesDecodedOrRefused)
{
    for (const ChunkCase &c : kChunks) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> body = Bytes(c.body + c.after);
        // DecodeChunked works in place and moves the payload to the front of its buffer. It gets a
        // copy, since the scans and the stepped decoding below need the body as it was.
        std::vector<unsigned char> copy = body;
        // A value that no row would produce. If the body is cut or refused it must still be there
        // afterwards, which shows that the decoder sets the length only on success.
        std::size_t length = 12345;
        ASSERT_EQ(DecodeChunked(copy, c.limit, &length), c.result);
        if (c.result == kChunksDone) {
            EXPECT_EQ(std::string(copy.begin(), copy.begin() + length),
                      c.payload);
        } else {
            EXPECT_EQ(length, 12345u);
        }
        // In steps: each reads its step (but the last), and together they
        // leave the bytes the one call leaves.
        for (std::size_t step : {1, 2, 5}) {
            std::vector<unsigned char> stepped = body;
            ChunkScan at;
            std::size_t steps = 0;
            int r;
            // Each kChunksMore must have moved the scan by exactly one step: with a step of 5,
            // next is 5, then 10. The assertion also counts the steps, and it ends the test if the
            // decoder makes no progress, where the loop would otherwise run on.
            while ((r = DecodeChunkedStep(stepped, c.limit, step, &at)) ==
                   kChunksMore)
                ASSERT_EQ(at.next, ++steps * step);
            EXPECT_EQ(r, c.result) << step;
            // The call that settles the result may read less than a full step, since the body can
            // end or break within it, but not more.
            EXPECT_LE(at.next, (steps + 1) * step);
            // Compares the whole buffers, including what is left behind the payload and what a
            // refused body looks like afterwards, not just the decoded bytes.
            EXPECT_EQ(stepped, copy) << step;
            if (r == kChunksDone) {
                EXPECT_EQ(at.payload, length);
            }
        }
        ChunkScan whole;
        ASSERT_EQ(ScanChunked(body, c.limit, &whole), c.result);
        if (c.result == kChunksDone) {
            // The scan must stop at the end of the body proper, without counting the bytes of
            // `after` that follow it in the same buffer.
            EXPECT_EQ(whole.next, c.body.size());
            EXPECT_EQ(whole.payload, c.payload.size());
        }
        ChunkScan scan;
        // Starting with kChunksCut makes the empty prefix an ordinary step: it is scanned like the
        // others and has to come out as cut.
        int last = kChunksCut;
        std::size_t settled = 0; // the prefix that settled it
        for (std::size_t n = 0; n <= body.size(); n++) {
            std::vector<unsigned char> part(body.begin(), body.begin() + n);
            int r = ScanChunked(part, c.limit, &scan);
            // Once the result is something other than cut it is final: the longer prefixes are
            // still scanned with the same state and must repeat it. Skipping this would let a
            // refused body be taken up again when more bytes come.
            if (last != kChunksCut) {
                ASSERT_EQ(r, last) << "at " << n;
                continue;
            }
            last = r;
            settled = n;
        }
        EXPECT_EQ(last, c.result);
        if (c.result == kChunksDone) {
            // For "0\r\n\r\n" the verdict has to fall at the prefix of 5 bytes, no earlier and no
            // later.
            EXPECT_EQ(settled, c.body.size());
        }
    }
}

// The scheduler's name and port, as libcups' settings give them.
struct ServerCase {
    const char *name;
    long defaultPort; // what ippPort() gives
    // What ParseServer must return. The three fields after it are compared only where this is
    // true.
    bool usable;
    bool local;
    const char *host;
    int port;
};

// A port in the name takes precedence: "[::1]:631" is usable although the default is 0. Without
// brackets, "fe80::1" is an address as a whole and gets the default port. A path is a local socket
// with port 0, the one case where 0 is accepted.
const ServerCase kServers[] = {
    {"/run/cups/cups.sock", 631, true, true, "/run/cups/cups.sock", 0},
    {"printsrv", 631, true, false, "printsrv", 631},
    {"printsrv:8631", 631, true, false, "printsrv", 8631},
    {"127.0.0.1:65535", 631, true, false, "127.0.0.1", 65535},
    {"[::1]:631", 0, true, false, "::1", 631},
    {"fe80::1", 631, true, false, "fe80::1", 631},
    {"127.0.0.1:99999", 631, false, false, "", 0},
    {"127.0.0.1:0", 631, false, false, "", 0},
    {"127.0.0.1:", 631, false, false, "", 0},
    {"127.0.0.1:63x", 631, false, false, "", 0},
    {"127.0.0.1", 99999, false, false, "", 0},
    {"127.0.0.1", 0, false, false, "", 0},
    {"127.0.0.1", -1, false, false, "", 0},
    {"[::1", 631, false, false, "", 0},
    {"[::1]x", 631, false, false, "", 0},
    {":631", 631, false, false, "", 0},
    {"", 631, false, false, "", 0},
};

TEST(SchedulerSettings, PortsOutsideTheRangeAreRefused)
{
    for (const ServerCase &c : kServers) {
        SCOPED_TRACE(std::string(c.name) + " with " +
                     std::to_string(c.defaultPort));
        // Zeroed for each row, so that nothing from the row before, nor an indeterminate value,
        // can be taken for a result.
        qpi::os::Server server{};
        ASSERT_EQ(qpi::os::ParseServer(c.name, c.defaultPort, &server),
                  c.usable);
        if (!c.usable)
            continue;
        EXPECT_EQ(server.local, c.local);
        EXPECT_STREQ(server.address, c.host);
        EXPECT_EQ(server.port, c.port);
    }
}

} // namespace
