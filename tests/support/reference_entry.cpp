// The reference entry reader: the library's reader as it was before it
// scanned whole blocks, kept to check the block reader against. It reads
// text (the carriage return and Ctrl-Z rules already applied) one line at
// a time, each line found by memchr and copied before it is judged.
//
// In the section [Install], each component entry is one line:
//
//     REGENTER="Q_PRUN","C:\PROGRA~1\QPRINT\RUN.EXE"
//
// The line is cut at every double quote into the maximal runs that hold no
// quote (empty runs are skipped): piece 1 is REGENTER, "=" and anything up
// to the first quote; piece 2 the component key; piece 3 the separator;
// piece 4 the value; piece 5 whatever follows the value's closing quote,
// normally the line feed. One leading backslash of the value is dropped.
#include "reference_entry.h"

#include <cstring>

#include "common/ascii.h"
#include "descfile/descfile.h"
#include "descfile/trace.h"
#include "desc_files.h"
#include "memory_source.h"

namespace qpiref {

using namespace qpi;

namespace {

// The next maximal run of non-quote characters at or after *cursor, in a
// terminated line.
bool NextPiece(const char **cursor, std::string_view *piece) noexcept
{
    const char *p = *cursor;
    while (*p == '"')
        p++;
    if (*p == '\0') {
        *cursor = p;
        return false;
    }
    const char *start = p;
    while (*p != '\0' && *p != '"')
        p++;
    *piece = {start, static_cast<std::size_t>(p - start)};
    *cursor = p;
    return true;
}

// Lines of a text, up to and including their line feed, of at most
// kLineMax characters each: a longer line comes in pieces of that many
// characters, each of which counts as a line. A piece is handed out where
// it lies in the source's block when it can be; one that runs over the end
// of a block is put together in `joined`.
class LineReader {
  public:
    explicit LineReader(const ByteSource &source) noexcept : source_(source) {}

    // The next line, not terminated: its length, 0 at the end of the text,
    // or -1 on a read error.
    long Next(const char **line) noexcept
    {
        int more = Refill();
        if (more <= 0)
            return more;
        bool complete;
        std::size_t n = Take(kLineMax, &complete);
        if (complete || n == kLineMax) {
            *line = rest_;
            Advance(n);
            return static_cast<long>(n);
        }
        // The line goes on in the next block.
        std::size_t have = 0;
        for (;;) {
            std::memcpy(joined_ + have, rest_, n);
            have += n;
            Advance(n);
            if (complete || have == kLineMax)
                break;
            more = Refill();
            if (more < 0)
                return -1;
            if (more == 0)
                break; // the last line, without a line feed
            n = Take(kLineMax - have, &complete);
        }
        *line = joined_;
        return static_cast<long>(have);
    }

    // Where the piece handed out last belongs: its line, from 1, and which
    // piece of that line it is, from 0.
    unsigned long line() const noexcept { return line_; }
    unsigned long piece() const noexcept { return piece_; }
    // Counts the piece handed out last.
    void Count(bool complete) noexcept
    {
        if (complete) {
            line_++;
            piece_ = 0;
        } else {
            piece_++;
        }
    }

  private:
    // 1 with more text in rest_, 0 at the end, -1 on a read error.
    int Refill() noexcept
    {
        if (restLen_ > 0)
            return 1;
        long n = source_.Next(&rest_);
        if (n < 0)
            return -1;
        restLen_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        return n > 0 ? 1 : 0;
    }

    // Up to `max` characters, through the first line feed, of the block:
    // how many, and whether the line feed was among them.
    std::size_t Take(std::size_t max, bool *complete) const noexcept
    {
        std::size_t take = restLen_ < max ? restLen_ : max;
        const void *lf = std::memchr(rest_, '\n', take);
        *complete = lf != nullptr;
        if (lf != nullptr)
            take = static_cast<std::size_t>(static_cast<const char *>(lf) -
                                            rest_) +
                   1;
        return take;
    }

    void Advance(std::size_t n) noexcept
    {
        rest_ += n;
        restLen_ -= n;
    }

    const ByteSource &source_;
    unsigned long line_ = 1;
    unsigned long piece_ = 0;
    const char *rest_ = nullptr; // unread part of the current block
    std::size_t restLen_ = 0;
    char joined_[kLineMax];
};

// True when `line` starts with `key` (any case) directly followed by '='.
bool IsEntryLine(const char *line, const char *key, std::size_t keyLen) noexcept
{
    return CompareCaseBlind(line, key, keyLen) == 0 && line[keyLen] == '=';
}

// True when `line` is the header "[section]" (any case, any text after).
bool IsSectionHeader(const char *line, const char *section,
                     std::size_t sectionLen) noexcept
{
    return CompareCaseBlind(line + 1, section, sectionLen) == 0 &&
           line[1 + sectionLen] == ']';
}

constexpr bool IsBlank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

// The pieces of an entry line that matter: the component key and the
// value, and whether an empty field moved the pieces along.
struct EntryPieces {
    std::string_view key;
    std::string_view value;
    bool shifted = false;
};

// Cuts an entry line into its pieces. Returns Used when all five are there
// (`e` then holds the key and the value), else the verdict that says which
// is missing. Two quotes in a row mean an empty field that is no piece:
// when the line comes up short, the first such place is the reason.
LineVerdict CutEntry(const char *line, EntryPieces *e) noexcept
{
    const char *cursor = line;
    std::string_view pieces[5];
    int count = 0;
    int firstRun = 0; // first piece (index 2 on) behind two or more quotes
    for (; count < 5; count++) {
        const char *before = cursor;
        bool more = NextPiece(&cursor, &pieces[count]);
        std::size_t run = static_cast<std::size_t>(
            (more ? pieces[count].data() : cursor) - before);
        if (firstRun == 0 && count >= 2 && run >= 2)
            firstRun = count;
        if (!more)
            break;
    }
    if (count < 5) {
        constexpr LineVerdict kMissing[5] = {
            LineVerdict::NoKey, LineVerdict::NoKey, LineVerdict::NoSeparator,
            LineVerdict::NoValue, LineVerdict::NoTextAfter};
        constexpr LineVerdict kEmptyField[5] = {
            LineVerdict::NoKey, LineVerdict::NoKey, LineVerdict::NoSeparator,
            LineVerdict::EmptyQuotes, LineVerdict::NoTextAfter};
        if (count >= 2)
            e->key = pieces[1];
        return firstRun != 0 ? kEmptyField[firstRun] : kMissing[count];
    }
    e->key = pieces[1];
    e->value = pieces[3];
    if (e->value.front() == '\\')
        e->value.remove_prefix(1);
    e->shifted = firstRun != 0;
    return LineVerdict::Used;
}

// Where the reader stands: before, inside or after the section.
enum class SectionState { Before, In, After };

void ReportLine(const Trace *trace, const LineReader &r, const char *text,
                std::size_t len, LineVerdict verdict,
                const EntryPieces *e) noexcept
{
    LineEvent event{};
    event.line = r.line();
    event.piece = r.piece();
    event.complete = text[len - 1] == '\n';
    event.text = {text, len};
    event.verdict = verdict;
    if (e != nullptr) {
        event.shifted = e->shifted;
        event.key = e->key;
        event.value = e->value;
    }
    TraceReport(trace, event);
}

// For a trace: a line that is not an entry line but looks like one. `line`
// is terminated. True, with the verdict, when it looks like one.
bool LooksLikeEntry(const char *line, const char *key, std::size_t keyLen,
                    LineVerdict *verdict) noexcept
{
    const char *p = line;
    while (IsBlank(*p))
        p++;
    if (CompareCaseBlind(p, key, keyLen) != 0)
        return false;
    if (p != line) {
        *verdict = LineVerdict::BlankBeforeKey;
        return true;
    }
    // The key directly followed by "=" is an entry line, not this.
    p += keyLen;
    while (IsBlank(*p))
        p++;
    *verdict =
        *p == '=' ? LineVerdict::BlankBeforeEquals : LineVerdict::NoEquals;
    return true;
}

bool IsNonEmpty(const char *s) noexcept
{
    return s != nullptr && *s != '\0';
}

} // namespace

int ReadQuotedEntryFrom(const ByteSource &source, const char *pSection,
                        const char *pEntryKey, const char *pComponentKey,
                        char *pDest, std::size_t cbDest,
                        const Trace *trace) noexcept
{
    if (!IsNonEmpty(pSection) || !IsNonEmpty(pEntryKey) ||
        !IsNonEmpty(pComponentKey) || pDest == nullptr)
        return 0;

    LineReader reader(source);
    const std::size_t sectionLen = std::strlen(pSection);
    const std::size_t entryKeyLen = std::strlen(pEntryKey);
    const std::size_t componentLen = std::strlen(pComponentKey);
    char line[kLineMax + 1];
    SectionState state = SectionState::Before;
    bool decided = false; // the result is known; only a trace reads on
    int result = 0;

    const char *text;
    long len;
    for (; (len = reader.Next(&text)) > 0;
         reader.Count(text[len - 1] == '\n')) {
        // Only a section header or an entry line can matter: anything else
        // is passed over unread.
        bool candidate =
            text[0] == '[' ||
            EqualCaseBlind(static_cast<unsigned char>(text[0]),
                           static_cast<unsigned char>(pEntryKey[0]));
        if (!candidate && trace == nullptr)
            continue;
        std::memcpy(line, text, static_cast<std::size_t>(len));
        line[len] = '\0';
        LineVerdict verdict;

        if (line[0] == '[') {
            // Only the first such section counts: any header after it ends
            // the search.
            if (state == SectionState::In) {
                verdict = LineVerdict::SectionEnd;
                state = SectionState::After;
                decided = true;
            } else if (state == SectionState::After) {
                verdict = LineVerdict::HeaderAfter;
            } else if (IsSectionHeader(line, pSection, sectionLen)) {
                verdict = LineVerdict::SectionEntered;
                state = SectionState::In;
            } else {
                verdict = LineVerdict::SectionOther;
            }
            if (trace == nullptr) {
                if (decided)
                    break;
                continue;
            }
            ReportLine(trace, reader, line, static_cast<std::size_t>(len),
                       verdict, nullptr);
            continue;
        }

        // Outside the section, or not an entry line: only a trace has
        // anything to say, and only of lines that look like entries.
        bool entry = IsEntryLine(line, pEntryKey, entryKeyLen);
        if (state != SectionState::In || !entry) {
            if (trace != nullptr &&
                (entry ||
                 LooksLikeEntry(line, pEntryKey, entryKeyLen, &verdict))) {
                if (state != SectionState::In)
                    verdict = state == SectionState::Before
                                  ? LineVerdict::OutsideSection
                                  : LineVerdict::AfterSection;
                ReportLine(trace, reader, line, static_cast<std::size_t>(len),
                           verdict, nullptr);
            }
            continue;
        }

        EntryPieces e;
        verdict = CutEntry(line, &e);
        if (verdict == LineVerdict::Used) {
            if (e.key.size() > kFieldMax || e.value.size() > kFieldMax)
                verdict = LineVerdict::FieldTooLong;
            // The key needs only to begin with the component key.
            else if (e.key.size() < componentLen ||
                     CompareCaseBlind(e.key.data(), pComponentKey,
                                      componentLen) != 0)
                verdict = LineVerdict::OtherComponent;
            // An empty value leaves room for a later entry of the same
            // key.
            else if (e.value.empty())
                verdict = LineVerdict::EmptyValue;
            else if (decided)
                verdict = LineVerdict::Shadowed;
            else {
                // The first usable entry wins, even when it does not fit.
                if (e.value.size() < cbDest) {
                    std::memcpy(pDest, e.value.data(), e.value.size());
                    pDest[e.value.size()] = '\0';
                    result = static_cast<int>(e.value.size());
                } else {
                    verdict = LineVerdict::TooBig;
                }
                decided = true;
            }
        }
        if (trace == nullptr) {
            if (decided)
                break;
            continue;
        }
        ReportLine(trace, reader, line, static_cast<std::size_t>(len), verdict,
                   &e);
    }
    return result;
}

int ReadQuotedEntryRaw(std::string_view raw, const char *pSection,
                       const char *pEntryKey, const char *pComponentKey,
                       char *pDest, std::size_t cbDest,
                       const qpi::Trace *trace) noexcept
{
    const std::string text = qpitest::AsText(std::string(raw));
    MemorySource memory(text);
    return qpiref::ReadQuotedEntryFrom(memory.source(), pSection, pEntryKey,
                                       pComponentKey, pDest, cbDest, trace);
}

} // namespace qpiref
