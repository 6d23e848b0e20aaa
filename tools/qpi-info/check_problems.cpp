// `qpi-info check --format=line`: each problem on a line of its own, as
// compilers and linters write theirs, so that editors and CI jump to it:
//
//   DIR/Q_P00002.DAT:4: error: Q_PENV is missing: a lookup gives -1 [...]
//   DIR/Q_P00002.DAT:4: warning: blank between REGENTER and "=" [...]
//
// "error" is what makes check exit 1, "warning" what --problems shows
// beside it; the identifier in brackets says which kind it is.
#include <string>

#include "check.h"
#include "library_internals.h"
#include "output.h"

namespace qpiinfo {

namespace {

using qpi::kComponentCount;
using qpi::kComponentKeys;

// "PATH:LINE: KIND: WHAT [ID]"; no LINE for line 0.
void Problem(Out &out, const std::string &path, unsigned long line,
             const char *kind, const std::string &what, const char *id)
{
    // `path` and `what` pass through Shown, while `kind` and `id` are written as they are, so
    // callers pass fixed words for those two.
    out << Shown(path);
    if (line > 0)
        out << ':' << line;
    out << ": " << kind << ": " << Shown(what) << " [" << id << "]\n";
}

// The line a missing component points to: its first ignored line, else
// the section's header; 0 for none.
unsigned long MissingLine(const FileReport &f, std::size_t component)
{
    // IgnoredLines::MoveTo has sorted the lines by line and piece, so the first match is the
    // earliest in the file. A line without a component equals no index and is passed over.
    for (const IgnoredLine &l : f.lines) {
        if (l.component == component)
            return l.line;
    }
    return f.sectionLine;
}

void LookupProblems(Out &out, const std::string &path, const FileReport &f)
{
    // `winner` is also false for a file without a driver, which Winners::Place never sees; the
    // driver test keeps such a file from being reported as shadowed by a file with no name.
    if (!f.driver.empty() && !f.winner)
        Problem(out, path, 0, "warning",
                "never read: " + f.shadowedByName +
                    " names the same driver and comes first",
                "shadowed");
    // PredictLookup runs for winners alone, so `lookupResult` says something about the file only
    // when `winner` is set.
    if (!f.winner || f.lookupResult == QPI_OK)
        return;
    for (std::size_t c = 0; c < kComponentCount; c++) {
        if (!f.components[c].found)
            Problem(out, path, MissingLine(f, c), "error",
                    std::string(kComponentKeys[c]) +
                        " is missing: a lookup gives -1",
                    "missing-value");
    }
}

void LineProblems(Out &out, const std::string &path, const FileReport &f)
{
    // OnLine sets `line` and `shifted` together from the same event, so the number printed is that
    // of the entry whose pieces moved.
    for (std::size_t c = 0; c < kComponentCount; c++) {
        if (f.components[c].shifted)
            Problem(out, path, f.components[c].line, "warning",
                    std::string(kComponentKeys[c]) +
                        ": adjacent quotes moved the pieces along",
                    "shifted");
    }
    for (const IgnoredLine &l : f.lines) {
        // The reason is written into an Out of its own and taken as a string, because Problem
        // needs the whole text as one argument.
        Out why;
        PrintLineReason(why, f, l);
        Problem(out, path, l.line, "warning", why.str(),
                std::string(ReasonId(l.reason)).c_str());
    }
    // MoveTo sets `notListed` to the lines counted less the lines kept: 23 counted and 20 kept
    // give "3 more lines". They share one message without a line number, since their positions
    // were not kept.
    for (int reason = 0; reason < kReasonCount; reason++) {
        if (unsigned long more = f.notListed[reason])
            Problem(
                out, path, 0, "warning",
                std::to_string(more) + " more line" + (more == 1 ? "" : "s") +
                    ", not listed: " + ReasonText(static_cast<Reason>(reason)),
                std::string(ReasonId(static_cast<Reason>(reason))).c_str());
    }
}

} // namespace

// The errors here are the faults of the directory as a whole that FindsFault tests; the faults of
// single files are printed as errors by PrintProblems.
void PrintProblemsHead(Out &out, const Report &r)
{
    // A path counts as too long from kMaxPath characters on, hence the "- 1": were the limit 100,
    // a path of 99 would fit and one of 100 would be reported.
    if (r.libraryPathTooLong)
        Problem(out, r.libraryPath, 0, "error",
                "the library's path has " +
                    std::to_string(r.libraryPath.size()) +
                    " characters, more than the " +
                    std::to_string(qpi::kMaxPath - 1) +
                    " the library can handle: every lookup gives -1",
                "library-path-too-long");
    if (r.directoryAccess && !r.directoryAccess->othersMayRead)
        Problem(out, r.directory, 0, "error",
                AccessWords(*r.directoryAccess) +
                    ": other users cannot read the directory, and their "
                    "programs' lookups find no description file in it",
                "directory-access");
    if (r.fileCount == 0)
        Problem(out, r.directory, 0, "error",
                std::string("holds no description file (") + qpi::kDescPattern +
                    "): every lookup gives 0",
                "no-description-file");
    for (const NearMiss &m : r.notSearched) {
        const std::string path = InDirectory(r.directory, m.name);
        Problem(out, path, 0, "warning", "not searched: " + m.reason,
                "not-searched");
        // A second line for the same path, with an identifier of its own, so that the two findings
        // can be told apart.
        if (m.windows)
            Problem(out, path, 0, "warning", *m.windows, "windows-search");
    }
}

// `r` supplies only the directory here. `f` need not be in `r.files`, since CheckDirectory can
// hand over findings one by one without keeping them.
void PrintProblems(Out &out, const Report &r, const FileReport &f)
{
    const std::string path = InDirectory(r.directory, f.name);
    // This comes before the early returns because CheckDirectory sets `windows` for every listed
    // entry, regular or not.
    if (f.windows)
        Problem(out, path, 0, "warning", *f.windows, "windows-search");
    if (!f.regular) {
        Problem(out, path, 0, "warning",
                "never read: " + AttributeWords(f.attributes), "not-regular");
        // CheckDirectory examines only regular files, so the remaining fields hold no findings for
        // this one.
        return;
    }
    // Tested before `readable`: access is looked up apart from the file's text, so a file that
    // this run could not read still gets its error.
    if (f.access && !f.access->othersMayRead)
        Problem(out, path, 0, "error",
                AccessWords(*f.access) +
                    ": other users cannot read the file, and their "
                    "programs' lookups pass it over",
                "file-access");
    // What could not be read says nothing of the file's text.
    if (!f.readable) {
        Problem(out, path, 0, "warning", "cannot be read: " + f.readError,
                "unreadable");
        return;
    }
    if (f.driver.empty())
        Problem(out, path, f.sectionLine, "warning",
                std::string("names no driver (no ") + qpi::kDriverKey +
                    "): the file is never used",
                "no-driver");
    // `driver` holds what the library keeps and `driverFullLength` what the file gives; they
    // differ only when the value was cut.
    if (f.driverFullLength > f.driver.size())
        Problem(out, path, 0, "warning",
                std::string(qpi::kDriverKey) + " is cut: the file gives " +
                    std::to_string(f.driverFullLength) +
                    " characters, the library reads " +
                    std::to_string(qpi::kFieldMax),
                "drvname-cut");
    // The line is always 1, because ByteScan looks for the mark at the start of the first block
    // and compares only the first line with the header.
    if (f.markHidesSection)
        Problem(out, path, 1, "warning",
                "a UTF-8 byte-order mark hides the " + SectionHeader() +
                    " header from the entry reader",
                "byte-order-mark");
    LookupProblems(out, path, f);
    LineProblems(out, path, f);
}

} // namespace qpiinfo
