// Profile (INI) files, read with the rules Windows applies
// when it looks up one key in one section.
//
// How a file is read:
//  - A UTF-8 byte order mark (EF BB BF) at the very start is skipped; the
//    same bytes anywhere else are ordinary characters. All bytes are handed
//    back as they are. (Windows reads a file that starts with the mark as
//    UTF-8 and converts values to the ANSI code page; this reader does not.)
//  - Any run of CR and LF bytes ends a line, and empty lines mean nothing.
//    Ctrl-Z is an ordinary byte, not an end-of-file mark.
//  - A NUL byte does not end its line: the line is still split at its
//    first '=' and a header still ends at its last ']', wherever they lie.
//    It ends the piece it falls in (section name, key or value) instead,
//    and that piece keeps any blanks before the NUL: trimming works on the
//    whole line and stops at a NUL, which is no blank. Only the first NUL
//    of a piece counts; what follows it, more NULs included, is ignored.
//  - Blanks are space, TAB, VT, FF and Ctrl-Z; text is trimmed of blanks at
//    both ends, never inside.
//  - A line whose first non-blank byte is ';' is a comment.
//  - A line whose first non-blank byte is '[' and which holds a ']' is a
//    section header; its name is the trimmed text between that '[' and the
//    last ']'. A '[' line without ']' is ignored and changes no section.
//  - Any other line is split at its first '=' into a trimmed key and a
//    trimmed value. A line without '=' is a key without a value.
//  - Section names and keys compare case-blind over ASCII letters only.
//
// Only the first section with the wanted name is looked at, and in it the
// first line that names the key decides. A value that is one pair of equal
// quotes around its text loses that pair.
//
// The bytes come from a byte source a block at a time (a file, or memory in
// the tests), and each line is judged by small matchers while it streams
// past, so neither long lines nor long files cost memory; lines that cannot
// matter are skipped with memchr. Only the value is kept, and only as much
// of it as the caller's buffer holds. Calls on many threads at once share
// nothing.
#include "portable/profile.h"

#include <cstring>

#include "common/ascii.h"

namespace qpi::portable {
namespace {

constexpr int kCtrlZ = 0x1A;
constexpr int kEndOfData = -1; // the end of the bytes, or a read error

constexpr bool IsBlank(int c) noexcept
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == kCtrlZ;
}

// The bytes of a source, one block at a time. A few bytes can be put back
// in front of the rest (the start of a file that held no byte order
// mark); they are read before the rest of the block they came from.
class Reader {
  public:
    explicit Reader(const ByteSource &source) noexcept : source_(source) {}

    bool failed() const noexcept { return failed_; }

    int ReadByte() noexcept
    {
        if (pos_ == len_ && !Fill())
            return kEndOfData;
        return block_[pos_++];
    }

    // Consumes the rest of the current line, its line end included.
    void SkipLine() noexcept
    {
        for (;;) {
            if (pos_ == len_ && !Fill())
                return;
            const unsigned char *p = block_ + pos_;
            std::size_t n = len_ - pos_;
            // The line ends at the first CR or LF. Most files have no CR, or
            // one per line: the next CR of the block is looked up once and
            // kept until the reader passes it.
            const void *lf = std::memchr(p, '\n', n);
            std::size_t upto =
                lf != nullptr ? static_cast<std::size_t>(
                                    static_cast<const unsigned char *>(lf) - p)
                              : n;
            if (!crKnown_ || cr_ < pos_) {
                const void *cr = std::memchr(p, '\r', n);
                cr_ = cr != nullptr
                          ? static_cast<std::size_t>(
                                static_cast<const unsigned char *>(cr) - block_)
                          : len_;
                crKnown_ = true;
            }
            if (cr_ < pos_ + upto) {
                pos_ = cr_ + 1;
                return;
            }
            if (lf != nullptr) {
                pos_ += upto + 1;
                return;
            }
            pos_ = len_;
        }
    }

    // From a line start, passes over the lines of the block that cannot
    // open a section: up to the next line whose first byte after blanks
    // is '[', or else to the block's last line, which may go on in the
    // next block and is read as usual. Only lines before the section
    // searched are passed over so: nothing on them but a header matters.
    void SkipToHeader() noexcept
    {
        const unsigned char *p = block_ + pos_;
        const unsigned char *end = block_ + len_;
        while (p < end) {
            const void *found = std::memchr(p, '[', end - p);
            if (found == nullptr)
                break;
            const auto *bracket = static_cast<const unsigned char *>(found);
            const unsigned char *start = bracket;
            while (start > block_ + pos_ && IsBlank(start[-1]))
                start--;
            if (start == block_ + pos_ || start[-1] == '\n' ||
                start[-1] == '\r') {
                pos_ = static_cast<std::size_t>(start - block_);
                return;
            }
            p = bracket + 1;
        }
        const unsigned char *last = end;
        while (last > block_ + pos_ && last[-1] != '\n' && last[-1] != '\r')
            last--;
        pos_ = static_cast<std::size_t>(last - block_);
    }

    // Skips a UTF-8 byte order mark (EF BB BF) at the very start, whatever
    // blocks it comes in.
    void SkipByteOrderMark() noexcept
    {
        static constexpr unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
        std::size_t have = 0;
        while (have < sizeof kMark) {
            int c = ReadByte();
            if (c == kEndOfData)
                break;
            head_[have++] = static_cast<unsigned char>(c);
            if (c != kMark[have - 1])
                break;
        }
        if (have == sizeof kMark && std::memcmp(head_, kMark, have) == 0)
            return;
        // Not a mark: the bytes taken are read again, then the rest.
        savedBlock_ = block_;
        savedPos_ = pos_;
        savedLen_ = len_;
        crKnown_ = false;
        block_ = head_;
        pos_ = 0;
        len_ = have;
        restoring_ = true;
    }

  private:
    // The next block; false at the end of the bytes or on a read error.
    bool Fill() noexcept
    {
        crKnown_ = false;
        if (restoring_) {
            restoring_ = false;
            block_ = savedBlock_;
            pos_ = savedPos_;
            len_ = savedLen_;
            if (pos_ < len_)
                return true;
        }
        const char *data;
        long got = source_.Next(&data);
        pos_ = 0;
        if (got <= 0) {
            if (got < 0)
                failed_ = true;
            len_ = 0;
            return false;
        }
        block_ = reinterpret_cast<const unsigned char *>(data);
        len_ = static_cast<std::size_t>(got);
        return true;
    }

    const ByteSource &source_;
    bool failed_ = false;
    const unsigned char *block_ = nullptr;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    unsigned char head_[3] = {};
    // The block's next CR at or after the offset it was looked up from, or
    // the block's length when it has none. Forgotten with each new block:
    // a file's blocks share one buffer.
    bool crKnown_ = false;
    std::size_t cr_ = 0;
    bool restoring_ = false;
    const unsigned char *savedBlock_ = nullptr;
    std::size_t savedPos_ = 0;
    std::size_t savedLen_ = 0;
};

constexpr bool IsLineEnd(int c) noexcept
{
    return c == '\r' || c == '\n' || c == kEndOfData;
}

// The first non-blank byte of the line.
int SkipBlanks(Reader &r) noexcept
{
    int c;
    while (IsBlank(c = r.ReadByte()))
        ;
    return c;
}

// Decides, one byte at a time, whether the text seen so far is the name
// with blanks around it: "blanks* name blanks*", case-blind. The name
// itself is trimmed, so every step has exactly one way to go on.
class Matcher {
  public:
    Matcher(const char *name, std::size_t len) noexcept : name_(name), len_(len)
    {
    }

    void Byte(int c) noexcept
    {
        if (state_ == State::Closed || state_ == State::Failed)
            return;
        if (state_ == State::Lead) {
            if (IsBlank(c))
                return;
            state_ = State::Name;
        }
        if (state_ == State::Name) {
            if (matched_ < len_ &&
                EqualCaseBlind(static_cast<unsigned char>(c),
                               static_cast<unsigned char>(name_[matched_])))
                matched_++;
            else if (matched_ == len_ && IsBlank(c))
                state_ = State::Trail;
            else
                state_ = State::Failed;
        } else if (state_ == State::Trail && !IsBlank(c)) {
            state_ = State::Failed;
        }
    }

    // A NUL ends the text being matched. Blanks before it are part of that
    // text, so only the bare name matches; later bytes no longer count, and
    // neither do later NULs: the verdict of the first one stands.
    void Nul() noexcept
    {
        if (state_ == State::Closed || state_ == State::Failed)
            return;
        bool bare = state_ == State::Lead || state_ == State::Name;
        state_ = bare && matched_ == len_ ? State::Closed : State::Failed;
    }

    bool Complete() const noexcept
    {
        return state_ != State::Failed && matched_ == len_;
    }

  private:
    enum class State { Lead, Name, Trail, Closed, Failed };

    const char *name_;
    std::size_t len_;
    std::size_t matched_ = 0; // bytes of name matched so far
    State state_ = State::Lead;
};

enum class Header { None, Other, Wanted };

// Reads a line after its leading '['. The name ends at the last ']', which
// is only known at the end of the line, so the verdict is taken at every
// ']' and the last one taken stands.
Header ReadHeader(Reader &r, const char *section, std::size_t len) noexcept
{
    Matcher m(section, len);
    bool closed = false;
    bool wanted = false;
    for (;;) {
        int c = r.ReadByte();
        if (IsLineEnd(c))
            break;
        if (c == '\0') {
            m.Nul();
            continue;
        }
        if (c == ']') {
            closed = true;
            wanted = m.Complete();
        }
        m.Byte(c); // a ']' may yet turn out to be part of the name
    }
    if (!closed)
        return Header::None;
    return wanted ? Header::Wanted : Header::Other;
}

enum class Key { Other, WithoutValue, WithValue };

// Reads a key line from its first non-blank byte `c`. With WithValue the
// reader stands just after the '='; otherwise the line is consumed.
Key ReadKey(Reader &r, int c, const char *key, std::size_t len) noexcept
{
    Matcher m(key, len);
    for (;; c = r.ReadByte()) {
        if (c == '=') {
            if (m.Complete())
                return Key::WithValue;
            r.SkipLine();
            return Key::Other;
        }
        if (IsLineEnd(c))
            return m.Complete() ? Key::WithoutValue : Key::Other;
        if (c == '\0')
            m.Nul();
        else
            m.Byte(c);
    }
}

// Reads the value after the '=' into buf (size >= 1): trimmed, without one
// pair of enclosing quotes, cut to size - 1 bytes and terminated. Returns
// the bytes copied.
//
// Byte p of the trimmed value is stored at buf[p] while p < size. That is
// enough either way: the plain value needs bytes 0 .. size-2 and a quoted
// one bytes 1 .. size-1. Trailing blanks are stored too, because whether a
// blank is trailing shows only at the end of the line; `end` marks where
// the last non-blank byte ended.
unsigned long ReadValue(Reader &r, char *buf, unsigned long size) noexcept
{
    unsigned long long p = 0;
    unsigned long long end = 0;
    int first = 0;
    int last = 0;
    int prev = 0; // the value's latest byte, blank or not
    for (;;) {
        int c = r.ReadByte();
        if (IsLineEnd(c))
            break;
        if (c == '\0') {
            // The value ends here, blanks before the NUL included.
            if (p > 0) {
                end = p;
                last = prev;
            }
            r.SkipLine();
            break;
        }
        if (p == 0 && IsBlank(c))
            continue;
        if (p == 0)
            first = c;
        if (p < size)
            buf[p] = static_cast<char>(c);
        p++;
        prev = c;
        if (!IsBlank(c)) {
            end = p;
            last = c;
        }
    }

    unsigned long from = 0;
    unsigned long long len = end;
    if (end >= 2 && (first == '"' || first == '\'') && last == first) {
        from = 1;
        len = end - 2;
    }
    unsigned long n =
        len < size - 1 ? static_cast<unsigned long>(len) : size - 1;
    std::memmove(buf, buf + from, n);
    buf[n] = '\0';
    return n;
}

// Walks the text; true with *count set when the key has a value.
bool ScanFile(Reader &r, const char *section, std::size_t sectionLen,
              const char *key, std::size_t keyLen, char *buf,
              unsigned long size, unsigned long *count) noexcept
{
    bool inside = false; // in the first section with the wanted name
    for (;;) {
        int c = SkipBlanks(r);
        if (c == kEndOfData)
            return false;
        if (c == '\r' || c == '\n')
            continue; // an empty line, or the rest of a line end
        if (c == ';' || c == '\0') {
            r.SkipLine();
            if (!inside)
                r.SkipToHeader();
            continue;
        }
        if (c == '[') {
            Header header = ReadHeader(r, section, sectionLen);
            if (header == Header::None)
                continue;
            if (inside)
                return false; // later sections are never merged in
            inside = header == Header::Wanted;
            continue;
        }
        if (!inside) {
            r.SkipLine();
            r.SkipToHeader();
            continue;
        }
        Key kind = ReadKey(r, c, key, keyLen);
        if (kind == Key::WithoutValue)
            return false; // a key without a value hides any later one
        if (kind == Key::WithValue) {
            *count = ReadValue(r, buf, size);
            return true;
        }
    }
}

bool Lookup(const ByteSource &source, const char *section,
            std::size_t sectionLen, const char *key, std::size_t keyLen,
            char *buf, unsigned long size, unsigned long *count) noexcept
{
    Reader r(source);
    r.SkipByteOrderMark();
    bool found =
        ScanFile(r, section, sectionLen, key, keyLen, buf, size, count);
    // A file that could not be read to the end counts as missing, even if a
    // value was already seen.
    return found && !r.failed();
}

// Start of s without blanks at either end; its length goes to *len.
const char *Trim(const char *s, std::size_t *len) noexcept
{
    while (IsBlank(static_cast<unsigned char>(*s)))
        s++;
    std::size_t n = std::strlen(s);
    while (n > 0 && IsBlank(static_cast<unsigned char>(s[n - 1])))
        n--;
    *len = n;
    return s;
}

// Copies text, cut to size - 1 bytes, and a terminator (size >= 1).
unsigned long CopyCut(char *buf, unsigned long size, const char *text) noexcept
{
    std::size_t len = std::strlen(text);
    unsigned long n =
        len < size - 1 ? static_cast<unsigned long>(len) : size - 1;
    std::memmove(buf, text, n);
    buf[n] = '\0';
    return n;
}

} // namespace

// A null section or key would ask Windows to list sections or keys; this
// library never asks for that, so such a call just copies the default and
// returns 0. The section and key are trimmed like the file's text.
unsigned long ReadProfileStringFrom(const ByteSource *source,
                                    const char *section, const char *key,
                                    const char *deflt, char *buf,
                                    unsigned long size) noexcept
{
    if (buf == nullptr || size == 0)
        return 0;
    if (deflt == nullptr)
        deflt = "";
    if (section == nullptr || key == nullptr) {
        CopyCut(buf, size, deflt);
        return 0;
    }
    std::size_t sectionLen;
    std::size_t keyLen;
    section = Trim(section, &sectionLen);
    key = Trim(key, &keyLen);
    unsigned long count = 0;
    if (source != nullptr &&
        Lookup(*source, section, sectionLen, key, keyLen, buf, size, &count))
        return count;
    return CopyCut(buf, size, deflt);
}

} // namespace qpi::portable
