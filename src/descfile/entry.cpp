// The front doors of the entry reader: one component entry from a file or
// from bytes, several at once for a trace, and the REGENTER entry of a
// file in a directory. Each checks its arguments and starts one read of
// the text (entry_read.h).
#include <cstring>

#include "descfile/descfile.h"
#include "descfile/entry_read.h"
#include "descfile/line_skip.h"
#include "platform/owners.h"

namespace qpi {
namespace {

// A string with at least one character: what every key, section and path
// the reader is asked for must be.
bool IsNonEmpty(const char *s) noexcept
{
    return s != nullptr && *s != '\0';
}

// Returns the length of the value copied to pDest. Refused arguments, no usable entry and a read
// error before one is found all give 0, and pDest then keeps its old contents, because EntryRead
// writes to it only for a line judged Used.
int ReadQuoted(const ByteSource &source, const char *pSection,
               const char *pEntryKey, const char *pComponentKey, char *pDest,
               std::size_t cbDest, const Trace *trace, LineSkip skip) noexcept
{
    if (!IsNonEmpty(pSection) || !IsNonEmpty(pEntryKey) ||
        !IsNonEmpty(pComponentKey) || pDest == nullptr)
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
    // A traced read must also stop at lines that begin with a blank, since EntryRead::Start sets
    // scan_.blanks for it, so it takes a different skip.
    return ReadQuoted(source, pSection, pEntryKey, pComponentKey, pDest, cbDest,
                      trace, trace == nullptr ? SkipLines : SkipTracedLines);
}

int ReadQuotedEntrySkipping(const ByteSource &source, const char *pSection,
                            const char *pEntryKey, const char *pComponentKey,
                            char *pDest, std::size_t cbDest, LineSkip skip,
                            const Trace *trace) noexcept
{
    // A null skip is allowed: ScanBlock then scans every chunk exactly.
    return ReadQuoted(source, pSection, pEntryKey, pComponentKey, pDest, cbDest,
                      trace, skip);
}

// Returns 1 when the text was read through, 0 for refused arguments and -1 when the source failed.
// After -1 the results cover only the lines judged before the failure.
int ReadQuotedEntriesFrom(const ByteSource &source, const char *pSection,
                          const char *pEntryKey, EntryQuery *queries,
                          std::size_t count) noexcept
{
    // EntryRead reads queries[0] in its constructor and keeps one state per query in arrays of
    // kMaxEntryQueries, so count must lie between 1 and that limit.
    if (!IsNonEmpty(pSection) || !IsNonEmpty(pEntryKey) || queries == nullptr ||
        count == 0 || count > kMaxEntryQueries)
        return 0;
    for (std::size_t i = 0; i < count; i++) {
        if (!IsNonEmpty(queries[i].pComponentKey) ||
            queries[i].pDest == nullptr)
            return 0;
        // JudgeFor sets result only for a Used line, so it has to start at 0. If queries[2] is
        // refused, queries[0] and queries[1] have already been reset.
        queries[i].result = 0;
    }
    // The empty component and the size 0 are placeholders: JudgeFor puts in each query's own
    // before it judges a line.
    const LineQuery query{pSection,  std::strlen(pSection),
                          pEntryKey, std::strlen(pEntryKey),
                          "",        0,
                          0,         true};
    EntryRead read(source, query, queries, count);
    // The return value is of no use here, as result_ stays 0 when there are several queries.
    read.Run();
    return read.failed() ? -1 : 1;
}

namespace {

// A file of the platform as a source.
ByteSource FileSource(PlatFile *file) noexcept
{
    return {[](void *context, const char **data) noexcept {
                return PlatFileRead(static_cast<PlatFile *>(context), data);
            },
            file};
}

} // namespace

int ReadQuotedEntry(const char *pSection, const char *pEntryKey,
                    const char *pComponentKey, char *pDest, std::size_t cbDest,
                    const char *pPath, const Trace *trace) noexcept
{
    // Checked before the open, so that bad arguments never touch the file.
    if (!IsNonEmpty(pSection) || !IsNonEmpty(pEntryKey) ||
        !IsNonEmpty(pComponentKey) || pDest == nullptr || !IsNonEmpty(pPath))
        return 0;
    FileHandle file(PlatFileOpen(pPath));
    if (!file)
        return 0;
    // EntryRead keeps a reference to the source, which in turn only borrows the file, so both must
    // outlive the read.
    ByteSource source = FileSource(file.get());
    return ReadQuotedEntryFrom(source, pSection, pEntryKey, pComponentKey,
                               pDest, cbDest, trace);
}

int ReadComponentEntry(const char *pComponentKey, char *pDest,
                       std::size_t cbDest, const char *pDirectory,
                       const char *pFileName, const Trace *trace) noexcept
{
    char path[kMaxPath];
    // A path that cannot be joined gives 0, just like a missing entry.
    if (!JoinPath(path, sizeof path, pDirectory, pFileName,
                  PlatPathSeparator()))
        return 0;
    return ReadQuotedEntry(kSection, kEntryKey, pComponentKey, pDest, cbDest,
                           path, trace);
}

} // namespace qpi
