// `qpi-info check`: the lines of one description file that a lookup does
// not use, as the traces of the library's own reads report them, and what
// the tool finds in the bytes the library never reads (a byte-order mark,
// the text behind a Ctrl-Z). check_read.cpp drives them over each file.
#ifndef QPI_TOOL_CHECK_LINES_H
#define QPI_TOOL_CHECK_LINES_H

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check.h"
#include "library_internals.h"

namespace qpiinfo {

// The bytes of `s` begin (end) with `prefix` (`suffix`), compared as the
// library compares driver names, section names and keys (qpi::NamesDriver).
bool StartsWithCaseBlind(std::string_view s, std::string_view prefix);
bool EndsWithCaseBlind(std::string_view s, std::string_view suffix);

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
    void MoveTo(FileReport &f);

  private:
    std::array<std::vector<Pending>, kReasonCount> kept_;
    std::array<unsigned long, kReasonCount> byReason_{};
    std::array<unsigned long, qpi::kComponentCount> byComponent_{};
};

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

// One line event of read `run`, the read for component
// qpi::kComponentKeys[run], into `f`, `digest` and `ignored`.
void OnLine(const qpi::LineEvent &e, std::size_t run, FileReport &f,
            ReadDigest &digest, IgnoredLines &ignored);

// The tool's own look at a file's bytes, fed block by block in file
// order: whether it begins with a byte-order mark and the section header
// behind it, where its first Ctrl-Z is, and which lines behind it would
// be entries.
class ByteScan {
  public:
    ByteScan(FileReport &f, IgnoredLines &ignored) : f_(f), ignored_(ignored) {}
    // `last`: no block follows, so that lines need not be counted where
    // no Ctrl-Z comes after them.
    void Feed(std::string_view block, bool last = false);
    void Finish();

  private:
    // Counts `part` into the current line and keeps its first bytes.
    void Keep(std::string_view part);

    FileReport &f_;
    IgnoredLines &ignored_;
    unsigned long line_ = 1;
    bool behind_ = false;
    std::string text_;
    std::size_t length_ = 0;
    bool firstBlock_ = true, firstLine_ = true;
};

} // namespace qpiinfo

#endif
