// IPP messages, as pure functions over bytes: the requests the CUPS
// client sends, and the reading of the scheduler's answer.
//
// The writer puts a request's operation attributes in the order and with
// the value tags a CUPS client sends them: attributes-charset "utf-8",
// attributes-natural-language "en", then printer-uri, requesting-user-name
// and requested-attributes.
//
// The reader walks an answer once, front to back, keeps a fixed state and
// reads no byte outside it: every byte comes from a scheduler that may be
// hostile. It takes what libcups' ippReadIO takes and refuses what it
// refuses (a value whose length does not fit its tag, a value without an
// attribute, values of one attribute whose tags do not mix, a group tag
// or the end inside a collection, an answer that ends before its end tag),
// and gives the attributes as libcups then holds them; beyond that, it
// refuses at once an answer past the fixed limits below. Names and string
// values end at their first NUL, as libcups reads them.
#ifndef QPI_CUPS_IPP_H
#define QPI_CUPS_IPP_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qpi::ipp {

using Bytes = std::span<const unsigned char>;

// Operations and status codes the client names.
inline constexpr int kGetPrinterAttributes = 0x000B;
inline constexpr int kCupsGetPrinters = 0x4002;
inline constexpr int kStatusOkLast = 0x00FF; // every status above fails
inline constexpr int kStatusNotAuthenticated = 0x0401;
inline constexpr int kStatusNotAuthorized = 0x0402;
inline constexpr int kStatusForbidden = 0x0403;
inline constexpr int kStatusNotFound = 0x0406;
inline constexpr int kStatusServiceUnavailable = 0x0502;
inline constexpr int kStatusAuthenticationCanceled = 0x1000;

// Tags of the wire.
inline constexpr std::uint32_t kTagOperationGroup = 0x01;
inline constexpr std::uint32_t kTagPrinterGroup = 0x04;
inline constexpr std::uint32_t kTagText = 0x41;
inline constexpr std::uint32_t kTagName = 0x42;
inline constexpr std::uint32_t kTagTextLanguage = 0x35;
inline constexpr std::uint32_t kTagNameLanguage = 0x36;

// The fixed limits of an answer. libcups takes a name or a value of up
// to 32768 bytes and refuses longer ones; the rest are the reader's own:
// above what fits in an answer the client reads at all (1 MiB: an
// attribute or a value takes 5 bytes at the least), so that an answer
// libcups reads is read here too, and no longer one can make the reader
// keep more state or take longer than its size does.
inline constexpr std::size_t kMaxLength = 32768; // of a name or a value
inline constexpr std::size_t kMaxAttributes = std::size_t{1} << 18;
inline constexpr std::size_t kMaxValues = std::size_t{1} << 18; // of one
inline constexpr int kMaxDepth = 10; // collections in collections

// A request: its operation, number and operation attributes. An empty
// printerUri or requested leaves that attribute out.
struct Request {
    int operation;
    std::int32_t id;
    std::string_view printerUri;
    std::string_view user;
    std::string_view requested;
};

// Writes `request` into `out`: its length, or 0 when it does not fit or a
// value is longer than kMaxLength.
std::size_t WriteRequest(const Request &request,
                         std::span<unsigned char> out) noexcept;

// An answer's header.
struct Header {
    int major;
    int minor;
    int status; // 0 to 65535
    std::int32_t id;
};

// An attribute outside any collection, once its last value has been
// read, as libcups holds it: the value tag that ippGetValueTag gives
// (libcups turns some mixes of tags into one, see ipp.cpp), and its first
// value, whose own tag says how to read its bytes.
struct Attribute {
    std::uint32_t group;   // the group's tag; 0 before any group
    std::string_view name; // up to its first NUL
    std::uint32_t tag;
    std::size_t values;
    std::uint32_t firstTag;
    Bytes first; // as sent; for an out-of-band value, its bytes if any
};

// Called for each attribute; `context` is ReadMessage's.
using OnAttribute = void (*)(void *context,
                             const Attribute &attribute) noexcept;

// ReadMessage's results.
inline constexpr int kReadOk = 1;
inline constexpr int kReadInvalid = 0;   // malformed, or cut short
inline constexpr int kReadTooLarge = -1; // beyond the reader's own limits
inline constexpr int kReadStopped = -2;  // given up when its Stop said so

// How a long reading is given up: `asked` (when not null) is called with
// `context` before a tag once `every` more bytes of the message have been
// read since it was last called (before every tag for 0), and true stops
// the reading. The reader looks at no clock; its caller's `asked` may, so
// that a reading as slow as its machine makes it ends at the caller's
// deadline (exchange.h).
struct Stop {
    std::size_t every = 0;
    bool (*asked)(void *context) noexcept = nullptr;
    void *context = nullptr;
};

// Reads the message `data` whole, calling onAttribute (when not null) for
// each attribute in order: kReadOk with *header set, or why not (and
// onAttribute may have been called before). Asked to stop, it has read
// no more than it would have without `stop`, and ends there.
int ReadMessage(Bytes data, Header *header, OnAttribute onAttribute,
                void *context, Stop stop = {}) noexcept;

// The first value's text as ippGetString gives it: its bytes up to the
// first NUL; for textWithLanguage and nameWithLanguage, the text behind
// the language. False when libcups keeps no string for it (an
// out-of-band value without bytes, a value of a tag it keeps no string
// of).
bool FirstText(const Attribute &attribute, std::string_view *text) noexcept;

// Whether two attribute names are the same to ippFindAttribute: equal but
// for the case of ASCII letters.
bool SameName(std::string_view a, std::string_view b) noexcept;

// What the client reads from an answer to Get-Printer-Attributes.
struct Answer {
    Header header;
    // The first printer-make-and-model of the printer attributes group,
    // when its value tag is text or a name (with or without a language)
    // and its first value has a text; else none.
    bool hasMakeAndModel;
    std::string_view makeAndModel;
};

// Reads the answer `data`: ReadMessage's result.
int ReadAnswer(Bytes data, Answer *answer, Stop stop = {}) noexcept;

} // namespace qpi::ipp

#endif // QPI_CUPS_IPP_H
