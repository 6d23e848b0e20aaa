// `qpi-info check`: the ignored lines of a file, from the traces of the
// library's reads and from the tool's scan of its bytes (check_lines.h).
#include "check_lines.h"

namespace qpiinfo {

namespace {

using qpi::kComponentCount;
using qpi::kComponentKeys;
using qpi::LineVerdict;

} // namespace

bool StartsWithCaseBlind(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() &&
           qpi::NamesDriver(s.substr(0, prefix.size()), prefix);
}

bool EndsWithCaseBlind(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() &&
           qpi::NamesDriver(s.substr(s.size() - suffix.size()), suffix);
}

namespace {

// The component whose key `key` begins with.
std::optional<std::size_t> ComponentOfKey(std::string_view key)
{
    for (std::size_t i = 0; i < kComponentCount; i++) {
        if (StartsWithCaseBlind(key, kComponentKeys[i]))
            return i;
    }
    return std::nullopt;
}

// For a line the reader did not cut into pieces: the component whose key
// stands first in quotes, so that a missing value can point at it.
std::optional<std::size_t> ComponentNamedIn(std::string_view text)
{
    std::size_t quote = text.find('"');
    if (quote == std::string_view::npos)
        return std::nullopt;
    std::string_view key = text.substr(quote + 1);
    return ComponentOfKey(key.substr(0, key.find('"')));
}

// The bytes of `text` up to its first NUL: a line may hold one, and the
// report shows the line up to there.
std::string UpToNul(std::string_view text)
{
    return std::string(text.substr(0, text.find('\0')));
}

} // namespace

void IgnoredLines::MoveTo(FileReport &f)
{
    f.lines.clear();
    for (auto &kept : kept_) {
        for (Pending &p : kept) {
            if (p.endsWithoutFeed) {
                // Only the text's last line ends without its line feed: at
                // the end of the file, or at the Ctrl-Z.
                p.line.ctrlZFollows = f.ctrlZLine == p.line.line;
                p.line.lastLineWithoutFeed = !p.line.ctrlZFollows;
            }
            f.lines.push_back(std::move(p.line));
        }
    }
    std::stable_sort(f.lines.begin(), f.lines.end(),
                     [](const IgnoredLine &a, const IgnoredLine &b) {
                         return std::pair(a.line, a.piece) <
                                std::pair(b.line, b.piece);
                     });
    f.ignoredByReason = byReason_;
    f.ignoredByComponent = byComponent_;
    for (std::size_t r = 0; r < kept_.size(); r++)
        f.notListed[r] = byReason_[r] - kept_[r].size();
}

namespace {

bool IsHeaderVerdict(LineVerdict v)
{
    return v == LineVerdict::SectionEntered || v == LineVerdict::SectionOther ||
           v == LineVerdict::SectionEnd || v == LineVerdict::HeaderAfter;
}

bool IsEntryVerdict(LineVerdict v)
{
    return v == LineVerdict::OtherComponent || v == LineVerdict::EmptyValue ||
           v == LineVerdict::Used || v == LineVerdict::TooBig ||
           v == LineVerdict::Shadowed;
}

constexpr unsigned long kEntryMark = 0xE;

} // namespace

// One line event of read `run`, the read for component kComponentKeys[run].
//
// A line that is not a well-formed entry gets the same verdict in every
// read, and the first read reports it. A well-formed entry is used,
// passed over as empty, or shadowed only in the read for the component its
// key names, and that read reports it; every other read sees it as
// another component's entry. An entry whose key names no component is an
// unknown key, and the first read reports it.
void OnLine(const qpi::LineEvent &e, std::size_t run, FileReport &f,
            ReadDigest &digest, IgnoredLines &ignored)
{
    digest.events++;
    digest.Mix(e.line);
    digest.Mix(e.piece);
    digest.Mix(e.complete);
    digest.Mix(e.text.size());
    bool entry = IsEntryVerdict(e.verdict);
    digest.Mix(entry ? kEntryMark : static_cast<unsigned long>(e.verdict));
    if (IsHeaderVerdict(e.verdict)) {
        if (run == 0 && e.verdict == LineVerdict::SectionEntered)
            f.sectionLine = e.line;
        if (run == 0 && e.verdict == LineVerdict::SectionEnd) {
            f.sectionEndLine = e.line;
            f.sectionEndIsInstall =
                StartsWithCaseBlind(e.text, SectionHeader());
        }
        return;
    }
    if (e.verdict == LineVerdict::Used || e.verdict == LineVerdict::TooBig) {
        f.components[run].line = e.line;
        f.components[run].shifted = e.shifted;
        return;
    }
    // A line that was cut into pieces has a key, maybe an empty one; its
    // view then points into the line.
    bool hasKey = e.key.data() != nullptr;
    std::optional<std::size_t> named =
        hasKey ? ComponentOfKey(e.key) : ComponentNamedIn(e.text);
    std::optional<std::size_t> component = named;
    Reason reason;
    unsigned long usedLine = 0;
    bool longLine =
        e.piece > 0 || (e.text.size() == qpi::kLineMax && !e.complete);
    if (e.verdict == LineVerdict::EmptyValue) {
        reason = Reason::EmptyValue;
        component = run;
    } else if (e.verdict == LineVerdict::Shadowed) {
        reason = Reason::Duplicate;
        component = run;
        usedLine = f.components[run].line;
    } else if (entry) {
        if (named ? *named != run : run != 0)
            return;
        reason = Reason::UnknownKey;
    } else {
        if (run != 0)
            return;
        std::optional<Reason> passed = ReasonOf(e.verdict);
        if (!passed)
            return;
        reason = *passed;
        if (longLine && reason >= Reason::BlankBeforeKey &&
            reason <= Reason::NoTextAfter)
            reason = Reason::LineTooLong;
    }
    ignored.Add(reason, component, e.line, e.piece, [&](Pending &p) {
        std::size_t keep = e.text.find_last_not_of("\r\n");
        keep = keep == std::string_view::npos ? 0 : keep + 1;
        p.line.text = UpToNul(e.text.substr(0, std::min(keep, kKeptText)));
        p.line.textLength = e.text.size();
        p.line.usedLine = usedLine;
        p.endsWithoutFeed = !e.complete && !longLine;
    });
}

namespace {

// Whether `line` has the entry key after blanks.
bool MentionsEntryKey(std::string_view line)
{
    std::size_t start = line.find_first_not_of(" \t");
    return start != std::string_view::npos &&
           StartsWithCaseBlind(line.substr(start), qpi::kEntryKey);
}

// Records line `line` behind the Ctrl-Z when it would be an entry: `text`
// holds its first bytes, of `length` in all.
void AddBehindCtrlZ(IgnoredLines &ignored, unsigned long line,
                    std::string_view text, std::size_t length)
{
    if (!MentionsEntryKey(text))
        return;
    ignored.Add(
        Reason::BehindCtrlZ, ComponentNamedIn(text), line, 0, [&](Pending &p) {
            std::size_t keep = text.find_last_not_of('\r');
            p.line.text = UpToNul(
                text.substr(0, keep == std::string_view::npos ? 0 : keep + 1));
            p.line.textLength = length;
        });
}

// The UTF-8 byte-order mark.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

void ByteScan::Keep(std::string_view part)
{
    length_ += part.size();
    if (text_.size() < kKeptText)
        text_.append(part.substr(0, kKeptText - text_.size()));
}

void ByteScan::Feed(std::string_view block, bool last)
{
    std::size_t i = 0;
    if (firstBlock_ &&
        block.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        f_.byteOrderMark = true;
        i = kByteOrderMark.size();
    }
    firstBlock_ = false;
    constexpr auto npos = std::string_view::npos;
    while (i < block.size()) {
        if (behind_) {
            // Behind the Ctrl-Z, line by line: each may be an entry.
            std::size_t feed = block.find('\n', i);
            Keep(block.substr(i, (feed == npos ? block.size() : feed) - i));
            if (feed == npos)
                return;
            AddBehindCtrlZ(ignored_, line_, text_, length_);
            line_++;
            text_.clear();
            length_ = 0;
            i = feed + 1;
            continue;
        }
        // Before it, only the first line's text matters; the others are
        // counted.
        std::size_t ctrlZ = block.find('\x1A', i);
        std::size_t end = ctrlZ == npos ? block.size() : ctrlZ;
        if (firstLine_) {
            std::size_t feed = block.substr(0, end).find('\n', i);
            Keep(block.substr(i, (feed == npos ? end : feed) - i));
            i = feed == npos ? end : feed + 1;
            if (feed != npos) {
                if (f_.byteOrderMark)
                    f_.markHidesSection =
                        StartsWithCaseBlind(text_, SectionHeader());
                firstLine_ = false;
                line_++;
                text_.clear();
                length_ = 0;
            }
        }
        if (!firstLine_ && last && ctrlZ == npos)
            return; // nothing behind: the count would not be used
        if (!firstLine_) {
            line_ += qpi::CountLineFeeds(block.data() + i, block.data() + end);
            i = end;
        }
        if (i == ctrlZ) {
            behind_ = true;
            f_.ctrlZLine = line_;
            // The rest of the Ctrl-Z's own line is behind it too.
            text_.clear();
            length_ = 0;
            firstLine_ = false;
            i++;
        }
    }
}

void ByteScan::Finish()
{
    if (behind_ && length_ > 0)
        AddBehindCtrlZ(ignored_, line_, text_, length_);
    else if (firstLine_ && f_.byteOrderMark)
        f_.markHidesSection = StartsWithCaseBlind(text_, SectionHeader());
}

} // namespace qpiinfo
