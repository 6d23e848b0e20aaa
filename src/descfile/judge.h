// What one line of a description file means to a read of one component
// entry: the decision the entry reader makes for each line it looks at,
// as a function of the line and of where the read stands, and nothing
// else. The reader acts on it; a trace reports it.
#ifndef QPI_DESCFILE_JUDGE_H
#define QPI_DESCFILE_JUDGE_H

#include <cstddef>
#include <string_view>

#include "descfile/trace.h"

namespace qpi {

// Where a read stands: before, inside or after the section searched.
enum class SectionState : unsigned char { Before, In, After };

// What a read looks for. The strings are terminated and not empty.
struct LineQuery {
    const char *section;
    std::size_t sectionLen;
    const char *entryKey;
    std::size_t entryKeyLen;
    const char *component;
    std::size_t componentLen;
    std::size_t cbDest; // room for the value and its terminator
    // Every verdict exact, and lines that only look like entries judged
    // too. Without it, a line that cannot be used may be given the first
    // verdict that rules it out: an entry for another component is passed
    // over as soon as its key has been read.
    bool traced;
};

struct LineJudgement {
    LineVerdict verdict;
    bool reported;        // a header, or a line that is or looks like an entry
    bool shifted;         // adjacent quotes moved the pieces along
    SectionState state;   // where the read stands after the line
    std::string_view key; // inside the line, when it was cut
    std::string_view value; // inside the line, one leading backslash dropped
};

// Judges `line` (`len` characters, terminated behind them; a NUL of its
// own ends it early) for a read that stands at `state` and has `decided`
// its result already. A Used verdict's value fits cbDest. Reads no byte
// past the terminator.
LineJudgement JudgeLine(const char *line, std::size_t len,
                        const LineQuery &query, SectionState state,
                        bool decided) noexcept;

} // namespace qpi

#endif // QPI_DESCFILE_JUDGE_H
