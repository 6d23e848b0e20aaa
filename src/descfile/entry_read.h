// One read of a description file's bytes for component entries, as the
// front doors of entry.cpp start it. The text rules (a carriage return
// directly before a line feed is dropped, a Ctrl-Z ends the contents) are
// applied here, on the way, to the lines that are judged.
//
// Each block the source hands out is scanned once, 64 bytes at a time
// (block_scan.h), for its line feeds, its Ctrl-Z and the bytes that can
// begin a line that matters; only those lines are copied and judged
// (judge.h). An untraced read passes over the stretches where no such
// line begins first (line_skip.h) and scans exactly only the chunks
// where one may (entry_scan.cpp). What the scan cannot settle is read a
// piece at a time (entry_pieces.cpp): a line that runs over a block's
// end, a line longer than a piece, a line a Ctrl-Z cuts.
#ifndef QPI_DESCFILE_ENTRY_READ_H
#define QPI_DESCFILE_ENTRY_READ_H

#include <cstddef>

#include "descfile/block_scan.h"
#include "descfile/descfile.h"
#include "descfile/judge.h"
#include "descfile/line_skip.h"

namespace qpi {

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

    // The traced reads of `count` (1 to kMaxEntryQueries) components; each
    // query's own fields are its component, destination and trace.
    EntryRead(const ByteSource &source, const LineQuery &query,
              EntryQuery *queries, std::size_t count) noexcept
        : source_(source), query_(query), dest_(queries[0].pDest),
          trace_(queries[0].trace), skip_(SkipTracedLines), queries_(queries),
          count_(count)
    {
        Start();
    }

    // Whether a read of the source failed, so that what was judged is not
    // the whole text.
    bool failed() const noexcept { return failed_; }

    // Reads to the end of the text, or of the read; the value's length
    // (the single read's result), or 0.
    int Run() noexcept;

  private:
    // What comes next: a line start (with bytes in the block or not), the
    // line at rest_ read piece by piece, or the end of the read.
    enum class Step { Line, Piecewise, Over };

    // Where the scan of a block stands.
    struct ScanAt {
        const char *end;           // of the block, or of the text at a Ctrl-Z
        const char *lineStart;     // of the line the scan is in
        const char *judged;        // lines before this are judged
        unsigned long lineAtChunk; // of the chunk's first byte
        unsigned long lineAtJudged;
    };

    void Start() noexcept;

    // entry_scan.cpp: the block loop and the judgement of each line. The
    // ones declared inline are called there alone, and stay inlined
    // there as they would in one file.
    inline bool Judge(std::size_t len, unsigned long lineNo,
                      unsigned long piece) noexcept;
    void Report(const Trace *trace, const LineJudgement &j, std::size_t len,
                unsigned long lineNo, unsigned long piece) const noexcept;
    void JudgeFor(std::size_t i, std::size_t len, unsigned long lineNo,
                  unsigned long piece) noexcept;
    inline Step ScanBlock() noexcept;
    inline bool JudgeStarts(const char *c, std::size_t valid,
                            const ChunkMasks &m, bool traced, ScanAt *at,
                            Step *step) noexcept;
    inline std::size_t CopyLine(const char *s, const char *lf) noexcept;
    inline Step Piecewise(const char *at, unsigned long lineNo,
                          const char *end) noexcept;
    inline Step ReadLineInPieces() noexcept;

    // entry_pieces.cpp: the line at rest_, a piece at a time.
    bool NextPiece(std::size_t *len, bool *complete, bool *judged) noexcept;
    int Peek() noexcept;
    int Refill() noexcept;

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

} // namespace qpi

#endif // QPI_DESCFILE_ENTRY_READ_H
