// Description files: the component entry reader and the file search.
#ifndef QPI_DESCFILE_H
#define QPI_DESCFILE_H

#include <cstddef>
#include <string_view>

#include "common/ascii.h"
#include "common/byte_source.h"
#include "common/path.h"
#include "platform/platform.h"

namespace qpi {

// The section read and the key of its entry lines, as literals too, for
// text put together at compile time.
#define QPI_SECTION "Install"
#define QPI_ENTRY_KEY "REGENTER"
// Longest component key or value, and longest entry line, in characters.
#define QPI_FIELD_MAX 63
#define QPI_LINE_MAX 309
#define QPI_STRING_OF(x) #x
#define QPI_STRING(x) QPI_STRING_OF(x)

// Section, keys and file name pattern of a description file.
inline constexpr char kSection[] = QPI_SECTION;
inline constexpr char kEntryKey[] = QPI_ENTRY_KEY;
inline constexpr char kDriverKey[] = "DRVNAME";
inline constexpr char kDescPattern[] = "Q_P?????.DAT";

// The name pattern cut at its wildcards: the fixed text before and after
// them, and how many there are ("Q_P", ".DAT", 5).
struct NamePattern {
    std::string_view prefix, suffix;
    std::size_t wildcards;
};

constexpr NamePattern SplitNamePattern(std::string_view pattern) noexcept
{
    std::size_t first = 0;
    while (first < pattern.size() && pattern[first] != '?')
        first++;
    std::size_t end = first;
    while (end < pattern.size() && pattern[end] == '?')
        end++;
    // Slices by pointer and length: both ends are inside the pattern, and
    // string_view::substr would bring its out-of-range throw along.
    return {std::string_view(pattern.data(), first),
            std::string_view(pattern.data() + end, pattern.size() - end),
            end - first};
}

inline constexpr NamePattern kDescName = SplitNamePattern(kDescPattern);

inline constexpr std::size_t kFieldMax = QPI_FIELD_MAX;
inline constexpr std::size_t kLineMax = QPI_LINE_MAX;

struct Trace;

// Finds the first usable `pEntryKey` entry for `pComponentKey` in the first
// `pSection` section of the file `pPath` and copies its value, with its
// terminator, to `pDest` (capacity `cbDest`). Returns the value's length,
// or 0 when there is none or it does not fit `pDest`.
//
// With a trace, every header and every line that looks like an entry is
// reported with its verdict, to the end of the file, and the result stays
// the same.
int ReadQuotedEntry(const char *pSection, const char *pEntryKey,
                    const char *pComponentKey, char *pDest, std::size_t cbDest,
                    const char *pPath, const Trace *trace = nullptr) noexcept;

// ReadQuotedEntry over the bytes of `source`, as they are in the file:
// the text rules (a carriage return directly before a line feed dropped,
// the contents ended at a Ctrl-Z) are applied here.
int ReadQuotedEntryFrom(const ByteSource &source, const char *pSection,
                        const char *pEntryKey, const char *pComponentKey,
                        char *pDest, std::size_t cbDest,
                        const Trace *trace = nullptr) noexcept;

// One of the component entries that ReadQuotedEntriesFrom reads at once.
struct EntryQuery {
    const char *pComponentKey;
    char *pDest;
    std::size_t cbDest;
    const Trace *trace; // where this read's verdicts go, or null
    int result;         // on return: the value's length, or 0
};

inline constexpr std::size_t kMaxEntryQueries = 8;

// The traced reads of ReadQuotedEntryFrom for `count` (1 to
// kMaxEntryQueries) components in one pass over `source`: each query gets
// the result and the trace events its own read would give. 1 when the
// text was read to its end, -1 when a read of the source failed part-way
// (what was read until then is judged and reported), 0 for arguments that
// ask for nothing.
int ReadQuotedEntriesFrom(const ByteSource &source, const char *pSection,
                          const char *pEntryKey, EntryQuery *queries,
                          std::size_t count) noexcept;

// ReadQuotedEntry for a REGENTER entry of the file pDirectory/pFileName.
int ReadComponentEntry(const char *pComponentKey, char *pDest,
                       std::size_t cbDest, const char *pDirectory,
                       const char *pFileName,
                       const Trace *trace = nullptr) noexcept;

// Puts the directory of the module `hModule` into `pBuffer`, whose capacity
// is `*pcbSize`: its full path cut before the last separator, or "" when it
// has none. Returns 1, or 0 when the path is unknown or does not fit.
int GetLibraryDirectory(PlatModule hModule, char *pBuffer,
                        const unsigned long *pcbSize) noexcept;

// Searches pDirectory for the first description file that names the driver
// pDriverName and copies its name to pFileName (kMaxPath bytes). Returns 1
// when found, 0 when no file names the driver, -1 when the search ran out
// of memory or file handles before it could tell: for its pattern, for the
// listing of the directory, or for the DRVNAME of a file it came to. A
// directory that does not exist, or that the process may not list, holds
// no file that names the driver.
//
// With a trace, every entry the wildcard search yields is reported in the
// search's order, those after the winner too, and a null pDriverName
// matches no file, so that the whole directory is listed.
int FindDescriptionFile(const char *pDriverName, const char *pDirectory,
                        char *pFileName, const Trace *trace = nullptr) noexcept;

// Whether a file whose DRVNAME reads `drvname` names the driver `driver`:
// the same bytes, A-Z and a-z taken as equal. Of the files that name a
// driver, the first in the search's order is the driver's file.
constexpr bool NamesDriver(std::string_view drvname,
                           std::string_view driver) noexcept
{
    if (drvname.size() != driver.size())
        return false;
    for (std::size_t i = 0; i < drvname.size(); i++) {
        if (!EqualCaseBlind(static_cast<unsigned char>(drvname[i]),
                            static_cast<unsigned char>(driver[i])))
            return false;
    }
    return true;
}

// 1 when the file pDirectory/pFileName names the driver pDriverName, 0
// when it does not or cannot be read.
int MatchDriverName(const char *pDriverName, const char *pDirectory,
                    const char *pFileName) noexcept;

// The DRVNAME of the file pDirectory/pFileName, read as the search reads
// it, into `buf` (capacity `cap`). Returns its length, 0 when there is
// none. The search reads it into kFieldMax + 1 bytes; a larger buffer shows
// whether the value is longer than that.
unsigned long ReadDriverName(const char *pDirectory, const char *pFileName,
                             char *buf, unsigned long cap) noexcept;

} // namespace qpi

#endif // QPI_DESCFILE_H
