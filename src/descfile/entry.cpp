// Component entries of a description file, read from its bytes as they are
// in the file. The text rules (a carriage return directly before a line
// feed is dropped, a Ctrl-Z ends the contents) are applied here, on the
// way, to the lines that are judged.
//
// Each block the source hands out is scanned once, 64 bytes at a time
// (block_scan.h), for its line feeds, its Ctrl-Z and the bytes that can
// begin a line that matters; only those lines are copied and judged
// (judge.h). An untraced read passes over the stretches where no such
// line begins first (line_skip.h) and scans exactly only the chunks
// where one may. What the scan cannot settle is read a piece at a time: a
// line that runs over a block's end, a line longer than a piece, a line a
// Ctrl-Z cuts.
#include <cstring>

#include "descfile/block_scan.h"
#include "descfile/descfile.h"
#include "descfile/judge.h"
#include "descfile/line_skip.h"
#include "descfile/trace.h"
#include "platform/owners.h"

namespace qpi {
namespace {

constexpr char kCtrlZ = 0x1A;

inline unsigned LowestBit(std::uint64_t m) noexcept
{
    return static_cast<unsigned>(__builtin_ctzll(m));
}

inline unsigned HighestBit(std::uint64_t m) noexcept
{
    return 63u - static_cast<unsigned>(__builtin_clzll(m));
}

// Set bits, without the run-time library's helper that 32-bit x86 would
// call.
inline unsigned long CountBits(std::uint64_t m) noexcept
{
    m = m - ((m >> 1) & 0x5555555555555555ull);
    m = (m & 0x3333333333333333ull) + ((m >> 2) & 0x3333333333333333ull);
    m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<unsigned long>((m * 0x0101010101010101ull) >> 56);
}

inline std::uint64_t BitsBelow(unsigned n) noexcept
{
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

bool Usable(const char *s) noexcept
{
    return s != nullptr && *s != '\0';
}

// One read of one file for one component entry, or, traced, for several
// at once: the lines the reads judge are the same (the section and the
// entry key are), and each is judged for each component.
class EntryRead {
  public:
    EntryRead(const ByteSource &source, const LineQuery &query, char *dest,
              const Trace *trace, LineSkip skip) noexcept
        : source_(source), query_(query), dest_(dest), trace_(trace),
          skip_(skip)
    {
        Start();
    }

    // The traced reads of `count` (1 to kComponentCount) components; each
    // query's own fields are its component, destination and trace.
    EntryRead(const ByteSource &source, const LineQuery &query,
              EntryQuery *queries, std::size_t count) noexcept
        : source_(source), query_(query), dest_(queries[0].pDest),
          trace_(queries[0].trace), skip_(SkipTracedLines), queries_(queries),
          count_(count)
    {
        Start();
    }

    void Start() noexcept
    {
        const char *entryKey = query_.entryKey;
        scan_.keyFolded = static_cast<unsigned char>(entryKey[0]) | 0x20u;
        scan_.blanks = trace_ != nullptr || queries_ != nullptr;
        // A line of a carriage return and a line feed begins, as text,
        // with the line feed, which the scan does not take for a line's
        // first byte: an entry key that begins with one (which no entry
        // line can have) is looked for line by line.
        lineByLine_ = entryKey[0] == '\n';
        // Every piece is judged where a trace or that key needs it; else
        // only one that begins with a byte of the scan's.
        judgeAll_ = trace_ != nullptr || queries_ != nullptr || lineByLine_;
    }

    // Whether a read of the source failed, so that what was judged is not
    // the whole text.
    bool failed() const noexcept { return failed_; }

    int Run() noexcept
    {
        for (;;) {
            if (restLen_ == 0) {
                if (Refill() <= 0)
                    return result_;
            }
            Step step = lineByLine_ ? Step::Piecewise : ScanBlock();
            while (step == Step::Piecewise)
                step = ReadLineInPieces();
            if (step != Step::Line)
                return result_;
        }
    }

  private:
    // What comes next: a line start (with bytes in the block or not), the
    // line at rest_ read piece by piece, or the end of the read.
    enum class Step { Line, Piecewise, Over };

    // Judges the piece in line_ and acts on the verdict. True when the read
    // is over.
    bool Judge(std::size_t len, unsigned long lineNo,
               unsigned long piece) noexcept
    {
        if (queries_ != nullptr) {
            for (std::size_t i = 0; i < count_; i++)
                JudgeFor(i, len, lineNo, piece);
            return false;
        }
        LineJudgement j = JudgeLine(line_, len, query_, state_, decided_);
        state_ = j.state;
        if (j.verdict == LineVerdict::Used && j.reported) {
            std::memcpy(dest_, j.value.data(), j.value.size());
            dest_[j.value.size()] = '\0';
            result_ = static_cast<int>(j.value.size());
        }
        if (j.reported && (j.verdict == LineVerdict::Used ||
                           j.verdict == LineVerdict::TooBig ||
                           j.verdict == LineVerdict::SectionEnd))
            decided_ = true;
        if (trace_ == nullptr)
            return decided_;
        if (j.reported)
            Report(trace_, j, len, lineNo, piece);
        return false;
    }

    // Reports the piece in line_, judged `j`, to `trace`.
    void Report(const Trace *trace, const LineJudgement &j, std::size_t len,
                unsigned long lineNo, unsigned long piece) const noexcept
    {
        LineEvent event{};
        event.line = lineNo;
        event.piece = piece;
        event.complete = line_[len - 1] == '\n';
        event.text = {line_, len};
        event.verdict = j.verdict;
        event.shifted = j.shifted;
        event.key = j.key;
        event.value = j.value;
        TraceReport(trace, event);
    }

    // Judges the piece in line_ for one of several components, and reports
    // it to that component's trace.
    void JudgeFor(std::size_t i, std::size_t len, unsigned long lineNo,
                  unsigned long piece) noexcept
    {
        EntryQuery &q = queries_[i];
        LineQuery query = query_;
        query.component = q.pComponentKey;
        query.componentLen = std::strlen(q.pComponentKey);
        query.cbDest = q.cbDest;
        LineJudgement j =
            JudgeLine(line_, len, query, states_[i], decidedFor_[i]);
        states_[i] = j.state;
        if (!j.reported)
            return;
        if (j.verdict == LineVerdict::Used) {
            std::memcpy(q.pDest, j.value.data(), j.value.size());
            q.pDest[j.value.size()] = '\0';
            q.result = static_cast<int>(j.value.size());
        }
        if (j.verdict == LineVerdict::Used ||
            j.verdict == LineVerdict::TooBig ||
            j.verdict == LineVerdict::SectionEnd)
            decidedFor_[i] = true;
        Report(q.trace, j, len, lineNo, piece);
    }

    // Scans the block from rest_, a line start, judging the lines that can
    // matter, up to where the scan cannot settle a line.
    Step ScanBlock() noexcept
    {
        const bool traced = trace_ != nullptr || queries_ != nullptr;
        const char *const begin = rest_;
        const char *end = rest_ + restLen_;
        const char *lineStart = begin;       // of the line the scan is in
        const char *judged = begin;          // lines before this are judged
        unsigned long lineAtChunk = lineNo_; // of the chunk's first byte
        unsigned long lineAtJudged = lineNo_;
        for (const char *c = begin; c < end; c += kScanChunk) {
            // Past the first chunk, where the byte before is in the block
            // too, the stretch where nothing can matter is passed over.
            if (skip_ != nullptr && c != begin) {
                const char *from = c;
                c = skip_(c, end, &lineStart, scan_);
                // A trace numbers the lines: those passed over count too.
                if (traced && c != from)
                    lineAtChunk += CountLineFeeds(from, c);
                if (c == end)
                    break;
            }
            std::size_t valid = static_cast<std::size_t>(end - c);
            auto p = reinterpret_cast<const unsigned char *>(c);
            unsigned char tail[kScanChunk];
            if (valid >= kScanChunk) {
                valid = kScanChunk;
            } else {
                // The block's last bytes, and no line feed behind them.
                std::memcpy(tail, c, valid);
                std::memset(tail + valid, 0, kScanChunk - valid);
                p = tail;
            }
            ChunkMasks m = ScanChunk(p, scan_);
            if (m.ctrlZ != 0) {
                // The text ends here: nothing from the Ctrl-Z on is read.
                valid = LowestBit(m.ctrlZ);
                m.lf &= BitsBelow(static_cast<unsigned>(valid));
                end = c + valid;
                ended_ = true;
            }
            // A line longer than a piece has further pieces, which begin
            // no line: read it piece by piece.
            if (lineStart >= judged &&
                (m.lf != 0 ? static_cast<std::size_t>(c + LowestBit(m.lf) -
                                                      lineStart) >= kLineMax
                           : static_cast<std::size_t>(c + valid - lineStart) >
                                 kLineMax))
                return Piecewise(lineStart, lineAtChunk, end);
            // The lines that begin here and can matter.
            std::uint64_t starts = ((m.lf << 1) | (lineStart == c ? 1u : 0u)) &
                                   m.first &
                                   BitsBelow(static_cast<unsigned>(valid));
            while (starts != 0) {
                unsigned i = LowestBit(starts);
                starts &= starts - 1;
                const char *s = c + i;
                unsigned long lineNo =
                    traced ? lineAtChunk + CountBits(m.lf & BitsBelow(i)) : 0;
                // Its line feed: in this chunk, or found past it.
                std::uint64_t after = m.lf & ~BitsBelow(i);
                const char *lf = after != 0 ? c + LowestBit(after)
                                            : FindLineEnd(s, c + valid, end);
                if (lf == nullptr)
                    return Piecewise(s, lineNo, end);
                std::size_t len = CopyLine(s, lf);
                if (Judge(len, lineNo, 0))
                    return Step::Over;
                judged = lf + 1;
                lineAtJudged = lineNo + 1;
            }
            if (m.lf != 0)
                lineStart = c + HighestBit(m.lf) + 1;
            if (traced)
                lineAtChunk += CountBits(m.lf);
        }
        // What is left is the start of a line that goes on in the next
        // block, or the last line, without a line feed.
        if (judged > lineStart)
            return Piecewise(judged, lineAtJudged, end);
        return Piecewise(lineStart, lineAtChunk, end);
    }

    // The line feed of the line at `s` when it lies past `from`, within a
    // piece of `s`, before `end` and before any Ctrl-Z; else null.
    static const char *FindLineEnd(const char *s, const char *from,
                                   const char *end) noexcept
    {
        const char *limit =
            end - s > static_cast<long>(kLineMax) ? s + kLineMax : end;
        if (from >= limit)
            return nullptr;
        auto n = static_cast<std::size_t>(limit - from);
        const char *lf = static_cast<const char *>(std::memchr(from, '\n', n));
        if (lf == nullptr ||
            std::memchr(from, kCtrlZ, static_cast<std::size_t>(lf - from)))
            return nullptr;
        return lf;
    }

    // Copies the line from `s` to its line feed at `lf` into line_ as text
    // (a carriage return before the line feed dropped), terminated, and
    // returns its length.
    std::size_t CopyLine(const char *s, const char *lf) noexcept
    {
        std::size_t len = static_cast<std::size_t>(lf - s) + 1;
        std::memcpy(line_, s, len);
        if (len >= 2 && line_[len - 2] == '\r') {
            line_[len - 2] = '\n';
            len--;
        }
        line_[len] = '\0';
        return len;
    }

    // Hands the line at `at` over to ReadLineInPieces; at the block's end,
    // a line start with nothing left.
    Step Piecewise(const char *at, unsigned long lineNo,
                   const char *end) noexcept
    {
        rest_ = at;
        restLen_ = static_cast<std::size_t>(end - at);
        lineNo_ = lineNo;
        piece_ = 0;
        if (restLen_ == 0)
            return ended_ ? Step::Over : Step::Line;
        return Step::Piecewise;
    }

    // The line at rest_, one piece after another, each judged. Line at the
    // next line's start; Over at the end of the text or of the read.
    Step ReadLineInPieces() noexcept
    {
        for (;;) {
            std::size_t len;
            bool complete, judged;
            if (!NextPiece(&len, &complete, &judged) || len == 0)
                return Step::Over;
            if (judged && Judge(len, lineNo_, piece_))
                return Step::Over;
            if (complete) {
                lineNo_++;
                piece_ = 0;
                return Step::Line;
            }
            piece_++;
        }
    }

    // The next piece of the text: at most kLineMax characters, up to and
    // including a line feed, cut with memchr. Into line_ when it is to be
    // judged (*judged); a piece whose first byte is none of the scan's is
    // only counted. False on a read error.
    bool NextPiece(std::size_t *len, bool *complete, bool *judged) noexcept
    {
        std::size_t have = 0;
        *complete = false;
        *judged = judgeAll_;
        while (have < kLineMax) {
            int more = Peek();
            if (more < 0)
                return false;
            if (more == 0)
                break;
            if (have == 0 && !judgeAll_)
                *judged =
                    MayBeginLine(static_cast<unsigned char>(*rest_), scan_);
            std::size_t n = kLineMax - have;
            n = n < restLen_ ? n : restLen_;
            auto lf = static_cast<const char *>(std::memchr(rest_, '\n', n));
            std::size_t take = lf != nullptr ? lf + 1 - rest_ : n;
            // Up to a Ctrl-Z at most, where the next Peek ends the text.
            if (auto z = static_cast<const char *>(
                    std::memchr(rest_, kCtrlZ, take))) {
                take = static_cast<std::size_t>(z - rest_);
                lf = nullptr;
            }
            if (*judged)
                std::memcpy(line_ + have, rest_, take);
            const char last = rest_[take - 1];
            const char beforeLast = take >= 2 ? rest_[take - 2] : '\0';
            have += take;
            rest_ += take;
            restLen_ -= take;
            if (lf != nullptr) {
                // A carriage return before the line feed is dropped.
                if (beforeLast == '\r') {
                    have--;
                    line_[have - 1] = '\n';
                }
                *complete = true;
                break;
            }
            if (last == '\r') {
                // Dropped when a line feed follows, wherever that lies.
                more = Peek();
                if (more < 0)
                    return false;
                if (more > 0 && *rest_ == '\n') {
                    Advance();
                    line_[have - 1] = '\n';
                    *complete = true;
                    break;
                }
            }
        }
        if (*judged)
            line_[have] = '\0';
        *len = have;
        return true;
    }

    // 1 with a byte of text at rest_, 0 at the end of the text, -1 on a
    // read error.
    int Peek() noexcept
    {
        if (restLen_ == 0) {
            int more = Refill();
            if (more <= 0)
                return more;
        }
        if (*rest_ == kCtrlZ) {
            ended_ = true;
            restLen_ = 0;
            return 0;
        }
        return 1;
    }

    void Advance() noexcept
    {
        rest_++;
        restLen_--;
    }

    // 1 with a new block in rest_, 0 at the end, -1 on a read error.
    int Refill() noexcept
    {
        if (ended_)
            return 0;
        long n = source_.Next(&rest_);
        if (n <= 0) {
            ended_ = true;
            restLen_ = 0;
            failed_ = n < 0;
            return n < 0 ? -1 : 0;
        }
        restLen_ = static_cast<std::size_t>(n);
        return 1;
    }

    const ByteSource &source_;
    const LineQuery query_;
    char *const dest_;
    const Trace *const trace_;
    const LineSkip skip_;                 // null: every chunk scanned exactly
    EntryQuery *const queries_ = nullptr; // several reads at once, or none
    const std::size_t count_ = 1;
    SectionState states_[kMaxEntryQueries] = {};
    bool decidedFor_[kMaxEntryQueries] = {};
    ScanBytes scan_{};
    bool lineByLine_ = false;
    bool judgeAll_ = false;
    SectionState state_ = SectionState::Before;
    bool decided_ = false; // the result is known; only a trace reads on
    int result_ = 0;
    bool ended_ = false;         // no block follows: the end, or a Ctrl-Z
    bool failed_ = false;        // a read of the source failed
    const char *rest_ = nullptr; // unread part of the current block
    std::size_t restLen_ = 0;
    unsigned long lineNo_ = 1; // the line at rest_, from 1
    unsigned long piece_ = 0;  // which piece of it, from 0
    char line_[kLineMax + 1];
};

int ReadQuoted(const ByteSource &source, const char *pSection,
               const char *pEntryKey, const char *pComponentKey, char *pDest,
               std::size_t cbDest, const Trace *trace, LineSkip skip) noexcept
{
    if (!Usable(pSection) || !Usable(pEntryKey) || !Usable(pComponentKey) ||
        pDest == nullptr)
        return 0;
    const LineQuery query{pSection,      std::strlen(pSection),
                          pEntryKey,     std::strlen(pEntryKey),
                          pComponentKey, std::strlen(pComponentKey),
                          cbDest,        trace != nullptr};
    EntryRead read(source, query, pDest, trace, skip);
    return read.Run();
}

} // namespace

int ReadQuotedEntryFrom(const ByteSource &source, const char *pSection,
                        const char *pEntryKey, const char *pComponentKey,
                        char *pDest, std::size_t cbDest,
                        const Trace *trace) noexcept
{
    return ReadQuoted(source, pSection, pEntryKey, pComponentKey, pDest, cbDest,
                      trace, trace == nullptr ? SkipLines : SkipTracedLines);
}

int ReadQuotedEntrySkipping(const ByteSource &source, const char *pSection,
                            const char *pEntryKey, const char *pComponentKey,
                            char *pDest, std::size_t cbDest, LineSkip skip,
                            const Trace *trace) noexcept
{
    return ReadQuoted(source, pSection, pEntryKey, pComponentKey, pDest, cbDest,
                      trace, skip);
}

int ReadQuotedEntriesFrom(const ByteSource &source, const char *pSection,
                          const char *pEntryKey, EntryQuery *queries,
                          std::size_t count) noexcept
{
    if (!Usable(pSection) || !Usable(pEntryKey) || queries == nullptr ||
        count == 0 || count > kMaxEntryQueries)
        return 0;
    for (std::size_t i = 0; i < count; i++) {
        if (!Usable(queries[i].pComponentKey) || queries[i].pDest == nullptr)
            return 0;
        queries[i].result = 0;
    }
    const LineQuery query{pSection,  std::strlen(pSection),
                          pEntryKey, std::strlen(pEntryKey),
                          "",        0,
                          0,         true};
    EntryRead read(source, query, queries, count);
    read.Run();
    return read.failed() ? -1 : 1;
}

namespace {

// A text file of the platform as a source.
ByteSource TextFileSource(PlatTextFile *file) noexcept
{
    return {[](void *context, const char **data) noexcept {
                return PlatTextRead(static_cast<PlatTextFile *>(context), data);
            },
            file};
}

} // namespace

int ReadQuotedEntry(const char *pSection, const char *pEntryKey,
                    const char *pComponentKey, char *pDest, std::size_t cbDest,
                    const char *pPath, const Trace *trace) noexcept
{
    if (!Usable(pSection) || !Usable(pEntryKey) || !Usable(pComponentKey) ||
        pDest == nullptr || !Usable(pPath))
        return 0;
    TextFile file(PlatTextOpen(pPath));
    if (!file)
        return 0;
    ByteSource source = TextFileSource(file.get());
    return ReadQuotedEntryFrom(source, pSection, pEntryKey, pComponentKey,
                               pDest, cbDest, trace);
}

int ReadComponentEntry(const char *pComponentKey, char *pDest,
                       std::size_t cbDest, const char *pDirectory,
                       const char *pFileName, const Trace *trace) noexcept
{
    char path[kMaxPath];
    if (!JoinPath(path, sizeof path, pDirectory, pFileName,
                  PlatPathSeparator()))
        return 0;
    return ReadQuotedEntry(kSection, kEntryKey, pComponentKey, pDest, cbDest,
                           path, trace);
}

} // namespace qpi
