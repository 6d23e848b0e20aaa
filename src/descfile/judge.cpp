// The decision for one line of a description file.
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
#include "descfile/judge.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/ascii.h"

namespace qpi {
namespace {

constexpr bool IsBlank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

// The query's strings hold no terminator within their lengths, so a line
// that holds one among the bytes compared differs from them.

// True when `line` (`len` characters) starts with `key` (any case) directly
// followed by '='.
bool IsEntryLine(const char *line, std::size_t len, const LineQuery &q) noexcept
{
    return len > q.entryKeyLen && line[q.entryKeyLen] == '=' &&
           SameCaseBlind(line, q.entryKey, q.entryKeyLen);
}

// True when `line` is the header "[section]" (any case, any text after).
bool IsSectionHeader(const char *line, std::size_t len,
                     const LineQuery &q) noexcept
{
    return len > 1 + q.sectionLen && line[1 + q.sectionLen] == ']' &&
           SameCaseBlind(line + 1, q.section, q.sectionLen);
}

// For a trace: a line that is not an entry line but looks like one. True,
// with the verdict, when it looks like one.
bool LooksLikeEntry(const char *line, std::size_t len, const LineQuery &q,
                    LineVerdict *verdict) noexcept
{
    const char *p = line;
    while (IsBlank(*p))
        p++;
    if (static_cast<std::size_t>(line + len - p) < q.entryKeyLen ||
        !SameCaseBlind(p, q.entryKey, q.entryKeyLen))
        return false;
    if (p != line) {
        *verdict = LineVerdict::BlankBeforeKey;
        return true;
    }
    // The key directly followed by "=" is an entry line, not this.
    p += q.entryKeyLen;
    while (IsBlank(*p))
        p++;
    *verdict =
        *p == '=' ? LineVerdict::BlankBeforeEquals : LineVerdict::NoEquals;
    return true;
}

// The first quote or terminator in [p, end), else end; a word at a time
// where the bytes' order in a word is known.
const char *FindQuoteOrNul(const char *p, const char *end) noexcept
{
    if constexpr (std::endian::native == std::endian::little) {
        using W = std::uintptr_t;
        constexpr W kOnes = ~W{0} / 0xFF;
        constexpr W kHigh = kOnes * 0x80;
        constexpr W kQuotes = kOnes * '"';
        for (; end - p >= static_cast<std::ptrdiff_t>(sizeof(W));
             p += sizeof(W)) {
            W w;
            std::memcpy(&w, p, sizeof w);
            W q = w ^ kQuotes;
            // The lowest set bit marks the first zero byte of either.
            W hit = ((w - kOnes) & ~w) | ((q - kOnes) & ~q);
            hit &= kHigh;
            if (hit != 0)
                return p + std::countr_zero(hit) / 8;
        }
    }
    while (p < end && *p != '"' && *p != '\0')
        p++;
    return p;
}

// The pieces of a line, one after another. Remembers the first piece
// (from the third on) that stands behind two or more quotes: an empty
// field there moved the pieces along.
class Cutter {
  public:
    Cutter(const char *line, std::size_t len) noexcept
        : cursor_(line), end_(line + len)
    {
    }

    // The next piece into *piece; false at the end of the line.
    bool Next(std::string_view *piece) noexcept
    {
        const char *p = cursor_;
        while (*p == '"')
            p++;
        bool more = *p != '\0';
        if (firstRun_ == 0 && count_ >= 2 && p - cursor_ >= 2)
            firstRun_ = count_;
        if (!more) {
            cursor_ = p;
            return false;
        }
        const char *start = p;
        p = FindQuoteOrNul(p, end_);
        *piece = {start, static_cast<std::size_t>(p - start)};
        cursor_ = p;
        count_++;
        return true;
    }

    // Why the line came up short after `count()` pieces.
    LineVerdict Missing() const noexcept
    {
        constexpr LineVerdict kMissing[5] = {
            LineVerdict::NoKey, LineVerdict::NoKey, LineVerdict::NoSeparator,
            LineVerdict::NoValue, LineVerdict::NoTextAfter};
        constexpr LineVerdict kEmptyField[5] = {
            LineVerdict::NoKey, LineVerdict::NoKey, LineVerdict::NoSeparator,
            LineVerdict::EmptyQuotes, LineVerdict::NoTextAfter};
        return firstRun_ != 0 ? kEmptyField[firstRun_] : kMissing[count_];
    }
    int count() const noexcept { return count_; }
    bool shifted() const noexcept { return firstRun_ != 0; }

  private:
    const char *cursor_;
    const char *const end_; // the line's terminator
    int count_ = 0;
    int firstRun_ = 0;
};

// The key needs only to begin with the component key.
bool NamesComponent(std::string_view key, const LineQuery &q) noexcept
{
    return key.size() >= q.componentLen &&
           SameCaseBlind(key.data(), q.component, q.componentLen);
}

// An entry line inside the section.
void JudgeEntry(const char *line, std::size_t len, const LineQuery &q,
                bool decided, LineJudgement *j) noexcept
{
    Cutter cut(line, len);
    std::string_view piece;
    if (cut.Next(&piece) && cut.Next(&j->key) && !q.traced &&
        !NamesComponent(j->key, q)) {
        j->verdict = LineVerdict::OtherComponent;
        return;
    }
    while (cut.count() >= 2 && cut.count() < 5 &&
           cut.Next(cut.count() == 3 ? &j->value : &piece)) {
    }
    if (cut.count() < 5) {
        j->value = {};
        j->verdict = cut.Missing();
        return;
    }
    if (j->value.front() == '\\')
        j->value.remove_prefix(1);
    j->shifted = cut.shifted();
    if (j->key.size() > kFieldMax || j->value.size() > kFieldMax)
        j->verdict = LineVerdict::FieldTooLong;
    else if (!NamesComponent(j->key, q))
        j->verdict = LineVerdict::OtherComponent;
    // An empty value leaves room for a later entry of the same key.
    else if (j->value.empty())
        j->verdict = LineVerdict::EmptyValue;
    else if (decided)
        j->verdict = LineVerdict::Shadowed;
    // The first usable entry wins, even when it does not fit.
    else if (j->value.size() < q.cbDest)
        j->verdict = LineVerdict::Used;
    else
        j->verdict = LineVerdict::TooBig;
}

} // namespace

LineJudgement JudgeLine(const char *line, std::size_t len, const LineQuery &q,
                        SectionState state, bool decided) noexcept
{
    LineJudgement j{};
    j.state = state;
    if (line[0] == '[') {
        // Only the first such section counts: any header after it ends
        // the search.
        j.reported = true;
        if (state == SectionState::In) {
            j.verdict = LineVerdict::SectionEnd;
            j.state = SectionState::After;
        } else if (state == SectionState::After) {
            j.verdict = LineVerdict::HeaderAfter;
        } else if (IsSectionHeader(line, len, q)) {
            j.verdict = LineVerdict::SectionEntered;
            j.state = SectionState::In;
        } else {
            j.verdict = LineVerdict::SectionOther;
        }
        return j;
    }
    bool entry = IsEntryLine(line, len, q);
    if (state == SectionState::In && entry) {
        j.reported = true;
        JudgeEntry(line, len, q, decided, &j);
        return j;
    }
    // Outside the section, or not an entry line: only a trace has anything
    // to say, and only of lines that look like entries.
    if (q.traced && (entry || LooksLikeEntry(line, len, q, &j.verdict))) {
        j.reported = true;
        if (state != SectionState::In)
            j.verdict = state == SectionState::Before
                            ? LineVerdict::OutsideSection
                            : LineVerdict::AfterSection;
    }
    return j;
}

} // namespace qpi
