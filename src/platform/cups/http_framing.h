// The framing of an HTTP/1.x response, as pure functions over bytes.
//
// The scheduler's answer is read into one block; these functions find
// where its header ends, read the status and the two fields that frame the
// body (Content-Length, Transfer-Encoding), say when the body is complete,
// and cut the body out of what follows the header. They serve the CUPS
// client alone (exchange.h). None of them does any I/O, keeps any state of its
// own or reads a byte outside the span it is given: every byte comes from
// a peer that may be hostile.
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

// Whether `received` bytes behind the header are the whole body, so that
// reading can stop: with a length, once that many have come; with any
// other framing only the connection's end says so.
bool BodyComplete(const Head &head, std::size_t received) noexcept;

// DecodeChunked's results.
inline constexpr int kChunksDone = 1;
inline constexpr int kChunksCut = 0;      // ends before the last chunk
inline constexpr int kChunksInvalid = -1; // malformed, or over the limit

// Decodes a chunked body in place: on kChunksDone, data[0, *length) is
// the payload. A chunk line is hexadecimal digits, then optionally ';' and
// an extension, then the line's end; each chunk's data is followed by a
// line end; a chunk of size 0 ends the body (trailer fields behind it are
// not read). A payload of more than `maxBody` bytes is invalid.
int DecodeChunked(std::span<unsigned char> data, std::size_t maxBody,
                  std::size_t *length) noexcept;

} // namespace qpi::http

#endif // QPI_CUPS_HTTP_FRAMING_H
