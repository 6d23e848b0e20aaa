// The framing of an HTTP/1.x response, as pure functions over bytes.
//
// The scheduler's answer is read into one block; these functions find
// where its header ends, read the status and the two fields that frame the
// body (Content-Length, Transfer-Encoding), say when the body is complete,
// whether or not the peer then closes, and cut the body out of what
// follows the header. They serve the CUPS client alone (exchange.h). None
// of them does any I/O, keeps any state of its own or reads a byte outside
// the span it is given: every byte comes from a peer that may be hostile.
//
// The rules are strict where leniency would let two readers disagree on
// where a message ends:
//  - the status line is "HTTP/1." and one digit, a blank, three digits
//    from 100 to 599, and then a blank or the line's end;
//  - a line ends with LF, a CR right before it dropped; a CR anywhere
//    else in the status line or a header line (which a reader that ends
//    lines at a bare CR would split there), or a NUL, makes the header
//    invalid;
//  - a header line that starts with a blank (an obsolete folded
//    continuation), or one with no colon, or a field name that is not a
//    token (one or more of the letters, digits and !#$%&'*+-.^_`|~; no
//    blank, control byte, separator or byte above 0x7F), makes the header
//    invalid;
//  - Content-Length is one or more decimal digits, blanks around them
//    allowed and nothing else; a value larger than the caller's limit
//    refuses the answer before its body is read; repeated, it must repeat
//    the same number;
//  - Transfer-Encoding must be "chunked" (the only coding read) and may
//    not be repeated; a header with both it and Content-Length is refused;
//    a chunked body ends at the blank line behind its trailer, and a chunk
//    size beyond the limit refuses it at once, as such a length does;
//  - without either, the body runs to the connection's end.
#ifndef QPI_CUPS_HTTP_FRAMING_H
#define QPI_CUPS_HTTP_FRAMING_H

#include <cstddef>
#include <span>

namespace qpi::http {

using Bytes = std::span<const unsigned char>;

// Where the search for the header's end resumes: bytes before `next`
// have been looked at. Starts at 0 for a new response.
struct HeadScan {
    std::size_t next = 0;
};

// The size of the header in `data` (the bytes received so far, always
// from the response's first byte), its blank line included; 0 while the
// blank line has not come. Each call looks only at bytes the last call
// did not settle, so feeding a header of n bytes in any number of pieces
// costs O(n) in all. The blank line is LF LF or LF CR LF.
std::size_t FindHeadEnd(Bytes data, HeadScan *scan) noexcept;

// How the body is delimited.
enum class BodyFraming {
    kLength,  // Content-Length bytes
    kChunked, // chunked transfer coding
    kClose,   // up to the connection's end
};

struct Head {
    int status = 0;
    BodyFraming framing = BodyFraming::kClose;
    std::size_t length = 0; // with kLength
};

// ParseHead's results.
inline constexpr int kHeadOk = 1;
inline constexpr int kHeadInvalid = 0;   // not a valid response header
inline constexpr int kHeadTooLarge = -1; // a body longer than the limit

// Reads the header `head` (as FindHeadEnd measured it, blank line
// included). A Content-Length above `maxBody` gives kHeadTooLarge.
int ParseHead(Bytes head, std::size_t maxBody, Head *out) noexcept;

// The reading of a chunked body, the results of ScanChunked and
// DecodeChunked.
inline constexpr int kChunksDone = 1;     // the last chunk and the trailer
inline constexpr int kChunksCut = 0;      // not all there yet
inline constexpr int kChunksInvalid = -1; // malformed, or over the limit

// Where the reading of a chunked body resumes: what the bytes read so
// far settled. Starts as it is made for a new body.
struct ChunkScan {
    std::size_t next = 0;    // bytes of the body read
    std::size_t payload = 0; // chunk data among them
    std::size_t left = 0;    // the chunk size so far, or its data to come
    int state = 0;
    int afterLf = 0; // behind a CR: the state once its LF has come
};

// Reads on in the chunked body `body` (the bytes received behind the
// header so far, always from the body's first). A chunk line is
// hexadecimal digits, then optionally ';' and an extension, then the
// line's end; each chunk's data is followed by a line end; a chunk of size
// 0 is the last, and the body ends with the blank line behind the trailer
// fields that may follow it, each a field line as in the header (a token,
// a colon, no CR but the line's own, no NUL). kChunksDone once that blank
// line has come (scan->next is then the body's size, and bytes behind it
// are not read); kChunksInvalid as soon as a byte makes the body
// malformed, or a chunk size would take the payload beyond `maxBody`,
// before that chunk's line ends; kChunksCut before either. Each call looks
// only at bytes the last call did not, so a body of n bytes fed in any
// number of pieces costs O(n) in all.
int ScanChunked(Bytes body, std::size_t maxBody, ChunkScan *scan) noexcept;

// Decodes a whole chunked body in place, by the rules of ScanChunked: on
// kChunksDone, data[0, *length) is the payload; *length is not written
// otherwise.
int DecodeChunked(std::span<unsigned char> data, std::size_t maxBody,
                  std::size_t *length) noexcept;

// DecodeChunkedStep's result when it stopped at its step's end.
inline constexpr int kChunksMore = 2;

// The same in steps, so that its caller can look at a clock between them:
// decodes on from scan->next (`scan` carried from step to step, fresh for
// a new body) over at most `step` (1 or more) further bytes of the whole
// body `data`. kChunksMore while it goes on, else DecodeChunked's result,
// the payload being data[0, scan->payload) on kChunksDone; the steps end
// as the one call does, with the same bytes.
int DecodeChunkedStep(std::span<unsigned char> data, std::size_t maxBody,
                      std::size_t step, ChunkScan *scan) noexcept;

// CheckBody's results.
inline constexpr int kBodyComplete = 1;
inline constexpr int kBodyOpen = 0;     // more may come
inline constexpr int kBodyInvalid = -1; // refused as it stands

// Whether `body`, the bytes received behind the header so far, is the
// whole body, so that reading can stop: with a length, once that many
// have come; chunked, once ScanChunked says so (with `scan` carried from
// call to call), or kBodyInvalid at once; up to the connection's end,
// only its end says so.
int CheckBody(const Head &head, Bytes body, std::size_t maxBody,
              ChunkScan *scan) noexcept;

} // namespace qpi::http

#endif // QPI_CUPS_HTTP_FRAMING_H
