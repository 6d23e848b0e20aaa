// `qpi-info check`, the model: what the library's own reader and search
// say about each file in a directory (check.h). Four traced reads per file
// (one per component key, exactly the library's reads) and one traced
// search of the directory; the report is written by check_report.cpp.
#include "check.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <set>
#include <utility>

#include "core.h"
#include "os.h"

namespace qpiinfo {

namespace {

using qpi::kComponentCount;
using qpi::kComponentKeys;
using qpi::LineVerdict;

// The bytes of `a` and `b` are the same with A-Z taken as a-z, as the
// library compares names and keys; a NUL is a byte like any other.
bool EqualCaseBlind(std::string_view a, std::string_view b)
{
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return qpi::EqualCaseBlind(static_cast<unsigned char>(x),
                                       static_cast<unsigned char>(y));
        });
}

bool StartsWithCaseBlind(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() &&
           EqualCaseBlind(s.substr(0, prefix.size()), prefix);
}

bool EndsWithCaseBlind(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() &&
           EqualCaseBlind(s.substr(s.size() - suffix.size()), suffix);
}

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

// A trace that hands line events to `onLine` and file events to `onFile`.
// The library is built without exceptions and its callbacks are noexcept:
// nothing may be thrown through it, so the first exception is kept, the
// rest of the read's events are dropped, and Done() throws it once the
// read is over.
class Tracer {
  public:
    std::function<void(const qpi::LineEvent &)> onLine;
    std::function<void(const qpi::FileEvent &)> onFile;

    Tracer() = default;
    Tracer(const Tracer &) = delete;
    Tracer &operator=(const Tracer &) = delete;

    const qpi::Trace *trace() const { return &trace_; }
    void Done()
    {
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

  private:
    template <typename Event>
    static void Forward(void *context, const Event &event,
                        std::function<void(const Event &)> Tracer::*handler)
    {
        auto *self = static_cast<Tracer *>(context);
        if (self->failure_ || !(self->*handler))
            return;
        try {
            (self->*handler)(event);
        } catch (...) {
            self->failure_ = std::current_exception();
        }
    }
    static void Line(void *context, const qpi::LineEvent &event) noexcept
    {
        Forward(context, event, &Tracer::onLine);
    }
    static void File(void *context, const qpi::FileEvent &event) noexcept
    {
        Forward(context, event, &Tracer::onFile);
    }

    std::exception_ptr failure_;
    qpi::Trace trace_{&Tracer::Line, &Tracer::File, this};
};

// ---- The ignored lines, bounded -------------------------------------------

// An ignored line on its way into the report: whether it ends without its
// line feed is known when it is read, what that means only once the whole
// file has been scanned for its Ctrl-Z.
struct Pending {
    IgnoredLine line;
    bool endsWithoutFeed = false;
};

// The ignored lines of one file, as the reads find them (each read in file
// order, one read after another): the first kListedPerReason of each
// reason in file order are kept, and every one is counted. What is held
// does not grow with the file.
class IgnoredLines {
  public:
    // Adds the line at `line` and `piece` for `reason`. `fill` completes
    // the rest of a line that is kept; it is called for those alone, so
    // that a line that is only counted costs no text.
    template <typename Fill>
    void Add(Reason reason, std::optional<std::size_t> component,
             unsigned long line, unsigned long piece, Fill fill)
    {
        auto r = static_cast<std::size_t>(reason);
        byReason_[r]++;
        if (component)
            byComponent_[*component]++;
        std::vector<Pending> &kept = kept_[r];
        auto at = static_cast<std::size_t>(
            std::lower_bound(kept.begin(), kept.end(), std::pair(line, piece),
                             [](const Pending &p, const auto &key) {
                                 return std::pair(p.line.line, p.line.piece) <
                                        key;
                             }) -
            kept.begin());
        if (kept.size() == kListedPerReason) {
            if (at == kept.size())
                return;
            kept.pop_back();
        }
        Pending p;
        p.line.line = line;
        p.line.piece = piece;
        p.line.reason = reason;
        p.line.component = component;
        fill(p);
        kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at),
                    std::move(p));
    }

    // Forgets every line: the reads did not agree.
    void Clear() { *this = IgnoredLines(); }

    // The lines in file order, and the counts, into `f`; the Ctrl-Z line
    // must be known by then.
    void MoveTo(FileReport &f)
    {
        f.lines.clear();
        for (auto &kept : kept_) {
            for (Pending &p : kept) {
                if (p.endsWithoutFeed) {
                    // Only the text's last line ends without its line
                    // feed: at the end of the file, or at the Ctrl-Z.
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

  private:
    std::array<std::vector<Pending>, kReasonCount> kept_;
    std::array<unsigned long, kReasonCount> byReason_{};
    std::array<unsigned long, kComponentCount> byComponent_{};
};

// ---- The entry reads ------------------------------------------------------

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

// The reason for a line that is not a header and not a well-formed entry.
Reason ReasonOfVerdict(LineVerdict v)
{
    switch (v) {
    case LineVerdict::OutsideSection:
        return Reason::OutsideSection;
    case LineVerdict::AfterSection:
        return Reason::AfterSection;
    case LineVerdict::BlankBeforeKey:
        return Reason::BlankBeforeKey;
    case LineVerdict::BlankBeforeEquals:
        return Reason::BlankBeforeEquals;
    case LineVerdict::NoEquals:
        return Reason::NoEquals;
    case LineVerdict::NoKey:
        return Reason::NoKey;
    case LineVerdict::NoSeparator:
        return Reason::NoSeparator;
    case LineVerdict::NoValue:
        return Reason::NoValue;
    case LineVerdict::EmptyQuotes:
        return Reason::EmptyQuotes;
    case LineVerdict::NoTextAfter:
        return Reason::NoTextAfter;
    case LineVerdict::FieldTooLong:
        return Reason::FieldTooLong;
    default:
        return Reason::UnknownKey;
    }
}

// What one of the four reads of a file saw, in a size that does not grow
// with the file: every read must report the same headers and lines with
// the same verdicts (but for well-formed entries, whose verdict depends on
// the component looked for), so a count and a digest of them tell whether
// the reads agree.
struct ReadDigest {
    std::size_t events = 0;
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a

    void Mix(unsigned long value)
    {
        for (int i = 0; i < 8; i++, value >>= 8) {
            hash ^= value & 0xFF;
            hash *= 1099511628211ull;
        }
    }
    bool operator==(const ReadDigest &) const = default;
};

constexpr unsigned long kEntryMark = 0xE;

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
        reason = ReasonOfVerdict(e.verdict);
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

// ---- What the library never reads: the text behind a Ctrl-Z ---------------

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

// Reads the file as bytes: whether it begins with a byte-order mark and
// the section header behind it, where its first Ctrl-Z is, and which lines
// behind it would be entries. It is opened as the library opens its files,
// so that a FIFO or device put in its place since the search listed it
// neither blocks nor feeds the scan. False when the file cannot be opened
// or read.
bool ScanBytes(const std::string &path, FileReport &f, IgnoredLines &ignored)
{
    qpi::portable::File file(qpi::portable::OpenRegularFile(path.c_str()));
    if (!file)
        return false;
    unsigned long line = 1;
    bool behind = false;
    std::string text;
    std::size_t length = 0;
    bool firstBlock = true, firstLine = true;
    char block[16384];
    long got;
    while ((got = qpi::portable::ReadFile(file.get(), block, sizeof block)) >
           0) {
        long i = 0;
        if (firstBlock &&
            std::string_view(block, static_cast<std::size_t>(got))
                    .substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            f.byteOrderMark = true;
            i = static_cast<long>(kByteOrderMark.size());
        }
        firstBlock = false;
        for (; i < got; i++) {
            char c = block[i];
            if (!behind && c == 0x1A) {
                behind = true;
                f.ctrlZLine = line;
                // The rest of the Ctrl-Z's own line is behind it too.
                text.clear();
                length = 0;
                firstLine = false;
                continue;
            }
            if (c == '\n') {
                if (behind)
                    AddBehindCtrlZ(ignored, line, text, length);
                else if (firstLine && f.byteOrderMark)
                    f.markHidesSection =
                        StartsWithCaseBlind(text, SectionHeader());
                firstLine = false;
                line++;
                text.clear();
                length = 0;
                continue;
            }
            length++;
            if (text.size() < kKeptText)
                text += c;
        }
    }
    if (got < 0)
        return false;
    if (behind && length > 0)
        AddBehindCtrlZ(ignored, line, text, length);
    else if (firstLine && f.byteOrderMark)
        f.markHidesSection = StartsWithCaseBlind(text, SectionHeader());
    return true;
}

// Everything about one regular file.
void ExamineFile(const std::string &dir, FileReport &f)
{
    char driver[qpi::kFieldMax + 1];
    char full[4096];
    unsigned long n =
        qpi::ReadDriverName(dir.c_str(), f.name.c_str(), driver, sizeof driver);
    f.driver.assign(driver, n);
    f.driverFullLength =
        qpi::ReadDriverName(dir.c_str(), f.name.c_str(), full, sizeof full);

    IgnoredLines ignored;
    std::array<ReadDigest, kComponentCount> digests;
    for (std::size_t run = 0; run < kComponentCount; run++) {
        Tracer tracer;
        tracer.onLine = [&](const qpi::LineEvent &e) {
            OnLine(e, run, f, digests[run], ignored);
        };
        char value[qpi::kMaxPath];
        int length = qpi::ReadComponentEntry(kComponentKeys[run], value,
                                             sizeof value, dir.c_str(),
                                             f.name.c_str(), tracer.trace());
        tracer.Done();
        if (length > 0) {
            f.components[run].found = true;
            f.components[run].value.assign(value,
                                           static_cast<std::size_t>(length));
        }
    }
    // When the reads do not agree, one of them could not open or finish
    // the file, or the file changed in between: what the reads found is
    // kept, but no line is explained, and the file is marked as not read.
    bool agree =
        std::all_of(digests.begin(), digests.end(),
                    [&](const ReadDigest &d) { return d == digests[0]; });
    if (!agree)
        ignored.Clear();

    char path[qpi::kMaxPath];
    bool scanned =
        qpi::JoinPath(path, sizeof path, dir.c_str(), f.name.c_str()) &&
        ScanBytes(path, f, ignored);
    f.readable = agree && scanned;
    // A mark the section reader does not skip hides a header on line 1;
    // with a section found after all, it hid nothing that counts.
    f.markHidesSection = f.markHidesSection && f.sectionLine == 0;
    ignored.MoveTo(f);
}

// ---- Which file wins for each driver --------------------------------------

// The search takes the first file, in its order, that names the driver
// (qpi::NamesDriver): in each group of files that name the same driver, the
// first wins.
void FindWinners(std::vector<FileReport> &files)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < files.size(); i++) {
        if (files[i].regular && !files[i].driver.empty())
            order.push_back(i);
    }
    // By DRVNAME without regard to case, then in the search's order.
    auto before = [&](std::size_t x, std::size_t y) {
        const std::string &a = files[x].driver, &b = files[y].driver;
        if (a.size() != b.size())
            return a.size() < b.size();
        int diff = qpi::CompareCaseBlind(a.c_str(), b.c_str(), a.size());
        return diff != 0 ? diff < 0 : x < y;
    };
    std::sort(order.begin(), order.end(), before);
    std::size_t first = 0;
    for (std::size_t i = 0; i < order.size(); i++) {
        FileReport &f = files[order[i]];
        if (i == 0 || !qpi::NamesDriver(f.driver, files[order[first]].driver)) {
            first = i;
            f.winner = true;
        } else {
            f.shadowedBy = order[first];
        }
    }
}

void PredictLookup(FileReport &f)
{
    f.lookupResult = QPI_FAILED;
    f.needed = QPI_SIZE_UNKNOWN;
    std::array<std::size_t, kComponentCount> lengths;
    for (std::size_t i = 0; i < kComponentCount; i++) {
        if (!f.components[i].found)
            return;
        lengths[i] = f.components[i].value.size();
    }
    f.lookupResult = QPI_OK;
    f.needed = qpi::RecordSize(f.name.size(), lengths);
}

// ---- Names the search does not list ---------------------------------------

// The library's file name pattern, cut at its wildcards.
constexpr const qpi::NamePattern &kNamePattern = qpi::kDescName;

// A name that the search might be expected to list: it has the pattern's
// beginning or its end.
bool LooksLikeDescriptionFile(std::string_view name)
{
    return StartsWithCaseBlind(name, kNamePattern.prefix) ||
           EndsWithCaseBlind(name, kNamePattern.suffix);
}

std::string WhyNotListed(const DirEntry &e)
{
    const std::string prefix(kNamePattern.prefix);
    const std::string suffix(kNamePattern.suffix);
    if (e.kind == EntryKind::Broken)
        return "a link that leads nowhere";
    if (e.kind == EntryKind::Other)
        return "not a regular file";
    if (!StartsWithCaseBlind(e.name, prefix))
        return "does not begin with " + prefix;
    if (!EndsWithCaseBlind(e.name, suffix) ||
        e.name.size() < prefix.size() + suffix.size())
        return "does not end in " + suffix;
    std::string_view middle = std::string_view(e.name).substr(prefix.size());
    middle.remove_suffix(suffix.size());
    if (middle.find('.') != std::string_view::npos)
        return "a dot between " + prefix + " and " + suffix;
    if (middle.size() > kNamePattern.wildcards)
        return "more than " + std::to_string(kNamePattern.wildcards) +
               " characters between " + prefix + " and " + suffix;
    return "the wildcard search " + std::string(qpi::kDescPattern) +
           " does not list it";
}

std::vector<NearMiss> FindNearMisses(const std::vector<FileReport> &files,
                                     const std::vector<DirEntry> &entries)
{
    std::set<std::string_view> listed;
    for (const auto &f : files)
        listed.insert(f.name);
    std::vector<NearMiss> misses;
    for (const auto &e : entries) {
        if (listed.count(e.name) == 0 && LooksLikeDescriptionFile(e.name))
            misses.push_back({e.name, WhyNotListed(e)});
    }
    std::sort(
        misses.begin(), misses.end(),
        [](const NearMiss &a, const NearMiss &b) { return a.name < b.name; });
    return misses;
}

} // namespace
bool FindsFault(const Report &r)
{
    return r.failing > 0 || r.libraryPathTooLong || r.files.empty() ||
           r.unreadableByOthers > 0 ||
           (r.directoryAccess && !r.directoryAccess->othersMayRead);
}

Report CheckDirectory(const std::string &directory,
                      const std::optional<std::string> &library)
{
    Report report;
    if (directory.size() >= qpi::kMaxPath)
        throw Unavailable("the directory's path is too long");
    report.directory = directory;
    // The library starts from its own path, which must fit where the
    // description files' paths fit: on Linux its file name is longer than
    // theirs.
    report.libraryPath =
        library ? *library : InDirectory(directory, QPI_TOOL_LIBRARY_FILE);
    report.libraryPathTooLong = report.libraryPath.size() >= qpi::kMaxPath;
    std::vector<DirEntry> entries = ListDirectory(directory);

    Tracer tracer;
    tracer.onFile = [&](const qpi::FileEvent &e) {
        FileReport f;
        f.name = e.name;
        f.attributes = e.attributes;
        f.regular = e.regular;
        report.files.push_back(std::move(f));
    };
    char unused[qpi::kMaxPath];
    int searched = qpi::FindDescriptionFile(nullptr, directory.c_str(), unused,
                                            tracer.trace());
    tracer.Done();
    if (searched < 0)
        throw std::bad_alloc();
    report.directoryAccess = AccessOf(directory, true);
    for (auto &f : report.files) {
        if (!f.regular)
            continue;
        ExamineFile(directory, f);
        f.access = AccessOf(InDirectory(directory, f.name), false);
        if (f.access && !f.access->othersMayRead)
            report.unreadableByOthers++;
    }
    FindWinners(report.files);
    for (auto &f : report.files) {
        if (!f.winner)
            continue;
        PredictLookup(f);
        if (f.lookupResult != QPI_OK)
            report.failing++;
    }
    report.notSearched = FindNearMisses(report.files, entries);
    return report;
}

} // namespace qpiinfo
