// Passing over the lines of a block that cannot matter to an untraced
// read, ahead of the exact chunk scan (block_scan.h). Almost no line of a
// description file begins with "[" or with the entry key's first letter,
// so most of a file needs only the test that no such line begins in it
// and that it holds no Ctrl-Z.
//
// Ways of passing over, with the same results:
//   * SSE2, 32 bytes a step, and AVX2, 64 bytes a step, on x86. Where the
//     loader resolves indirect functions (QPI_SCAN_LOADER_CHOICE), it
//     picks the best one the processor allows when the library is loaded,
//     AVX2, SSE2, or memchr on an x86 without SSE2; the library keeps no
//     record of the choice. Elsewhere the build's baseline decides.
//   * memchr from line feed to line feed, on any processor.
#ifndef QPI_DESCFILE_LINE_SKIP_H
#define QPI_DESCFILE_LINE_SKIP_H

#include "descfile/block_scan.h"
#include "common/byte_source.h"

namespace qpi {
struct Trace;
}

namespace qpi {

// Passes over the bytes from `c` on, up to `end`, in which no line that
// matters begins and no Ctrl-Z lies. `*lineStart` is the start of the
// line that holds byte c (c itself when a line begins there); the byte
// before c is in the block too. For untraced reads only: `bytes.blanks`
// is not looked at (a traced read scans every chunk exactly).
//
// Returns where the exact scan takes over, between c and end, with
// `*lineStart` set for that byte. There a line that matters may begin
// within a chunk, a Ctrl-Z may lie within a chunk, or the line at
// `*lineStart` is one to read in pieces and the scan of the chunk there
// finds it so; or it is `end`, where the line at `*lineStart` runs on.
// A line longer than a piece is passed over whole when none of its
// further pieces can begin a line that matters.
using LineSkip = const char *(*)(const char *c, const char *end,
                                 const char **lineStart,
                                 const ScanBytes &bytes) noexcept;

// The way of this build and processor.
const char *SkipLines(const char *c, const char *end, const char **lineStart,
                      const ScanBytes &bytes) noexcept;

// The same for a traced read, to which a line that begins with a blank
// can matter as well.
const char *SkipTracedLines(const char *c, const char *end,
                            const char **lineStart,
                            const ScanBytes &bytes) noexcept;

// The ways, for the tests: null for a way this build or processor lacks;
// with `blanks`, the way for traced reads.
enum class SkipWay { Memchr, Sse2, Avx2 };
LineSkip SkipOf(SkipWay way, bool blanks = false) noexcept;

// The line feeds from `from` up to `to`: the lines a traced read passed
// over, which it numbers.
unsigned long CountLineFeeds(const char *from, const char *to) noexcept;

// ReadQuotedEntryFrom that passes over lines with `skip`, or with none:
// the exact scan over every chunk. A traced read needs a way for traced
// reads (SkipOf with blanks).
int ReadQuotedEntrySkipping(const ByteSource &source, const char *pSection,
                            const char *pEntryKey, const char *pComponentKey,
                            char *pDest, std::size_t cbDest, LineSkip skip,
                            const Trace *trace = nullptr) noexcept;

} // namespace qpi

#endif // QPI_DESCFILE_LINE_SKIP_H
