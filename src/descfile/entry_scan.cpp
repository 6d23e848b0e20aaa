// The block loop of an entry read (entry_read.h): each block scanned a
// chunk at a time, the lines that can matter copied out and judged, and
// the line the scan cannot settle judged piece by piece
// (entry_pieces.cpp cuts the pieces).
#include <cstring>

#include "descfile/entry_read.h"
#include "descfile/trace.h"

namespace qpi {
namespace {

// The masks of the chunk at `c`, of which `*valid` bytes (at most
// kScanChunk) are in the block.
inline ChunkMasks MasksAt(const char *c, std::size_t *valid,
                          const ScanBytes &bytes) noexcept
{
    if (*valid >= kScanChunk) {
        *valid = kScanChunk;
        return ScanChunk(reinterpret_cast<const unsigned char *>(c), bytes);
    }
    // The block's last bytes, and no line feed behind them.
    unsigned char tail[kScanChunk];
    std::memcpy(tail, c, *valid);
    std::memset(tail + *valid, 0, kScanChunk - *valid);
    return ScanChunk(tail, bytes);
}

// The line feed of the line at `s` when it lies past `from`, within a
// piece of `s`, before `end` and before any Ctrl-Z; else null.
inline const char *FindLineEnd(const char *s, const char *from,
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

} // namespace

void EntryRead::Start() noexcept
{
    const char *entryKey = query_.entryKey;
    scan_.keyFolded = static_cast<unsigned char>(entryKey[0]) | 0x20u;
    scan_.blanks = trace_ != nullptr || queries_ != nullptr;
    // A line of a carriage return and a line feed begins, as text, with
    // the line feed, which the scan does not take for a line's first
    // byte: an entry key that begins with one (which no entry line can
    // have) is looked for line by line.
    lineByLine_ = entryKey[0] == '\n';
    // Every piece is judged where a trace or that key needs it; else only
    // one that begins with a byte of the scan's.
    judgeAll_ = trace_ != nullptr || queries_ != nullptr || lineByLine_;
}

int EntryRead::Run() noexcept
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

// Judges the piece in line_ and acts on the verdict. True when the read is
// over.
bool EntryRead::Judge(std::size_t len, unsigned long lineNo,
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
    if (j.reported &&
        (j.verdict == LineVerdict::Used || j.verdict == LineVerdict::TooBig ||
         j.verdict == LineVerdict::SectionEnd))
        decided_ = true;
    if (trace_ == nullptr)
        return decided_;
    if (j.reported)
        Report(trace_, j, len, lineNo, piece);
    return false;
}

// Reports the piece in line_, judged `j`, to `trace`.
void EntryRead::Report(const Trace *trace, const LineJudgement &j,
                       std::size_t len, unsigned long lineNo,
                       unsigned long piece) const noexcept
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

// Judges the piece in line_ for one of several components, and reports it
// to that component's trace.
void EntryRead::JudgeFor(std::size_t i, std::size_t len, unsigned long lineNo,
                         unsigned long piece) noexcept
{
    EntryQuery &q = queries_[i];
    LineQuery query = query_;
    query.component = q.pComponentKey;
    query.componentLen = std::strlen(q.pComponentKey);
    query.cbDest = q.cbDest;
    LineJudgement j = JudgeLine(line_, len, query, states_[i], decidedFor_[i]);
    states_[i] = j.state;
    if (!j.reported)
        return;
    if (j.verdict == LineVerdict::Used) {
        std::memcpy(q.pDest, j.value.data(), j.value.size());
        q.pDest[j.value.size()] = '\0';
        q.result = static_cast<int>(j.value.size());
    }
    if (j.verdict == LineVerdict::Used || j.verdict == LineVerdict::TooBig ||
        j.verdict == LineVerdict::SectionEnd)
        decidedFor_[i] = true;
    Report(q.trace, j, len, lineNo, piece);
}

// Scans the block from rest_, a line start, judging the lines that can
// matter, up to where the scan cannot settle a line.
EntryRead::Step EntryRead::ScanBlock() noexcept
{
    const bool traced = trace_ != nullptr || queries_ != nullptr;
    const char *const begin = rest_;
    ScanAt at{rest_ + restLen_, begin, begin, lineNo_, lineNo_};
    for (const char *c = begin; c < at.end; c += kScanChunk) {
        // Past the first chunk, where the byte before is in the block too,
        // the stretch where nothing can matter is passed over.
        if (skip_ != nullptr && c != begin) {
            const char *from = c;
            c = skip_(c, at.end, &at.lineStart, scan_);
            // A trace numbers the lines: those passed over count too.
            if (traced && c != from)
                at.lineAtChunk += CountLineFeeds(from, c);
            if (c == at.end)
                break;
        }
        std::size_t valid = static_cast<std::size_t>(at.end - c);
        ChunkMasks m = MasksAt(c, &valid, scan_);
        if (m.ctrlZ != 0) {
            // The text ends here: nothing from the Ctrl-Z on is read.
            valid = LowestBit(m.ctrlZ);
            m.lf &= BitsBelow(static_cast<unsigned>(valid));
            at.end = c + valid;
            ended_ = true;
        }
        // A line longer than a piece has further pieces, which begin no
        // line: read it piece by piece.
        if (at.lineStart >= at.judged &&
            (m.lf != 0 ? static_cast<std::size_t>(c + LowestBit(m.lf) -
                                                  at.lineStart) >= kLineMax
                       : static_cast<std::size_t>(c + valid - at.lineStart) >
                             kLineMax))
            return Piecewise(at.lineStart, at.lineAtChunk, at.end);
        Step step;
        if (JudgeStarts(c, valid, m, traced, &at, &step))
            return step;
        if (m.lf != 0)
            at.lineStart = c + HighestBit(m.lf) + 1;
        if (traced)
            at.lineAtChunk += CountBits(m.lf);
    }
    // What is left is the start of a line that goes on in the next block,
    // or the last line, without a line feed.
    if (at.judged > at.lineStart)
        return Piecewise(at.judged, at.lineAtJudged, at.end);
    return Piecewise(at.lineStart, at.lineAtChunk, at.end);
}

// Judges the lines that begin in the chunk at `c` (masks `m`, `valid`
// bytes) and can matter. True, with the step that follows, when the
// scan of the block ends there.
bool EntryRead::JudgeStarts(const char *c, std::size_t valid,
                            const ChunkMasks &m, bool traced, ScanAt *at,
                            Step *step) noexcept
{
    std::uint64_t starts = ((m.lf << 1) | (at->lineStart == c ? 1u : 0u)) &
                           m.first & BitsBelow(static_cast<unsigned>(valid));
    while (starts != 0) {
        unsigned i = LowestBit(starts);
        starts &= starts - 1;
        const char *s = c + i;
        unsigned long lineNo =
            traced ? at->lineAtChunk + CountBits(m.lf & BitsBelow(i)) : 0;
        // Its line feed: in this chunk, or found past it.
        std::uint64_t after = m.lf & ~BitsBelow(i);
        const char *lf = after != 0 ? c + LowestBit(after)
                                    : FindLineEnd(s, c + valid, at->end);
        if (lf == nullptr) {
            *step = Piecewise(s, lineNo, at->end);
            return true;
        }
        std::size_t len = CopyLine(s, lf);
        if (Judge(len, lineNo, 0)) {
            *step = Step::Over;
            return true;
        }
        at->judged = lf + 1;
        at->lineAtJudged = lineNo + 1;
    }
    return false;
}

// Copies the line from `s` to its line feed at `lf` into line_ as text (a
// carriage return before the line feed dropped), terminated, and returns
// its length.
std::size_t EntryRead::CopyLine(const char *s, const char *lf) noexcept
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

// Hands the line at `at` over to ReadLineInPieces; at the block's end, a
// line start with nothing left.
EntryRead::Step EntryRead::Piecewise(const char *at, unsigned long lineNo,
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
EntryRead::Step EntryRead::ReadLineInPieces() noexcept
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

} // namespace qpi
